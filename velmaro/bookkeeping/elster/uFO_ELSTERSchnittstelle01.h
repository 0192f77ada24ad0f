#pragma once
// The ELSTER wizard: makes sure the program is current and an internet connection is there,
// then checks one stored VAT pre-return or annual VAT return and previews or sends it, and
// ends with a result page from which the processing log is saved and opened.
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"

#include <QWizard>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace fb {
class Transaction;
}

namespace elster {

// What the wizard takes from the online update and the internet functions; the program
// fills it at start, tests replace it. The comment says what an empty slot means.
struct TElsterAssistentDienste
{
    // the silent update check: 0 when the program is current. Empty: 0
    std::function<int()> UpdateVerfuegbar;
    // the update wizard: 2 when it ended with a restart. Empty: 0
    std::function<int(bool bereitsGeprueft)> OnlineUpdate;
    // the partner's internet library. Empty: false
    std::function<bool()> InternetVerbindung, InternetZugangKonfiguriert, InternetVerbindungAufbauen,
        InternetVerbindungAbbauen, InternetZugangKonfigurieren;
    // the plain network check when the library reports no connection. Empty: the host of
    // the configured endpoint answers on its port
    std::function<bool()> NetzVerbunden;
    // opens the saved log. Empty: the desktop's program for text files
    std::function<bool(const QString& datei)> ProtokollOeffnen;
    // the folder that holds "ElsterLog". Empty: the per-user data folder
    QString DatenOrdner;
    // ends the program after an update that needs a restart. Empty: nothing
    std::function<void()> ProgrammBeenden;
};
TElsterAssistentDienste& ElsterAssistentDienste();

class TFO_ELSTERSchnittstelle01 : public QWizard
{
    Q_OBJECT
public:
    // the page ids; page 2 is never shown
    enum Seite {
        SeitePruefungAktuelleVersion = 0,
        SeiteAuswahlAktuelleFunktion = 1,
        SeiteAuswahlUebertragungsArt = 2,
        SeiteVorbereitungInternetVerbindung = 3,
        SeiteStatusAktuelleFunktion = 4,
        SeiteErgebnisAktuelleFunktion = 5,
    };

    // `art` 0 annual return, 1 pre-return
    TFO_ELSTERSchnittstelle01(const TElsterFirma& firma, TElsterZeile zeile, int art, QWidget* parent = nullptr);
    ~TFO_ELSTERSchnittstelle01() override;

    int nextId() const override;
    void reject() override;

    bool UpdateAusstehend() const { return updateAusstehend_; }
    bool UpdateDurchgefuehrt() const { return updateDurchgefuehrt_; }
    int Funktion() const { return funktion_; }
    TElsterSchnittstelle& Schnittstelle() { return *schnittstelle_; }
    // true when the run ended with an error
    bool MitFehlern() const { return mitFehlern_; }

    // "Softwareaktualisierung jetzt durchführen"
    void SoftwareAktualisierenExecute();
    // "Internet-Verbindung konfigurieren"
    void InternetKonfigurierenExecute();
    // "Protokoll": saves the log under ElsterLog and opens it; the file's path, "" on failure
    QString ProtokollAnzeigenExecute();
    // the log file's name for the kind and a time
    static QString ProtokollDateiName(int art, const QDateTime& zeit);

    QLabel *LabelTitel[6] {}, *LabelStatusListe = nullptr, *LabelErgebnisStatus = nullptr,
                              *LabelErgebnisMeldung = nullptr, *LabelBestaetigung = nullptr;
    QRadioButton *RadioVorschau = nullptr, *RadioVersenden = nullptr;
    QLabel* LabelVersendenText = nullptr;
    QCheckBox* CheckBoxAutomatisch = nullptr;
    QPushButton *ButtonUpdate = nullptr, *ButtonKonfigurieren = nullptr, *ButtonProtokoll = nullptr;

private:
    void seiteGewechselt(int id);
    void verarbeiten();
    void schritt(const QString& text);
    bool verbindungOeffnen(TElsterVerarbeitungsProtokoll& p, bool& selbst);
    void ergebnisFuellen();

    std::unique_ptr<TElsterSchnittstelle> schnittstelle_;
    TElsterZeile zeile_;
    int art_;
    bool updateAusstehend_ = false;
    bool updateDurchgefuehrt_ = false;
    int funktion_ = 0;
    bool automatischVerbinden_ = true;
    bool verarbeitet_ = false;
    bool mitFehlern_ = false;
    bool abbrechenGedrueckt_ = false;
    QString bericht_;
};

// true when the firm's tax office and tax number are both there
bool FinanzamtUndSteuernummerDa(const TElsterFirma& firma);

// Shows the wizard modally: 2 after an update that needs a restart (the program is then asked
// to end through ProgrammBeenden), else 0. Kind 2 (profit statement) only shows a hint.
int ElsterAssistentZeigen(const TElsterFirma& firma, const TElsterZeile& zeile, int art);

// Reads row `id` of the return of kind `art` (0 annual return, 1 pre-return) in the
// transaction and shows the wizard: 0 done, 2 after an update that needs a restart (the
// program is then asked to end), 255 when an error ended it.
int ElsterExport(fb::Transaction& transaktion, int id, int art);

} // namespace elster
