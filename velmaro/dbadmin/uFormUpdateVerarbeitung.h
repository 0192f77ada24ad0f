#pragma once
// The update window and the schema-update driver: VersionPruefen checks the version of
// the client database, has the backup tool save it, runs the chain of schema steps up to
// the program's version, brings the generators up to the table maxima and has the
// restore tool bring the saved database back after a failure. The window offers the
// step frame and the small routines every step shares, and the generator and data
// repairs.
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace fb {
class Statement;
class Transaction;
} // namespace fb

namespace ui {
class GradientPanel;
class Shape;
} // namespace ui

namespace dbadmin {

// Runs the version check and the schema update on the connection of the context with
// the program's chain. True: the database is at ProgrammVersion and all work is committed.
bool VersionPruefen(UpdateKontext& kontext);
// the same with a chain of one's own (tests)
bool VersionPruefen(UpdateKontext& kontext, const UpdateKette& kette);

// stand-alone repairs (service console): run one repair in its own update window and
// commit it; true when committed
bool GeneratorsAktualisieren(UpdateKontext& kontext);
bool NextRemindDateAktualisieren(UpdateKontext& kontext);
bool LieferscheindatumAktualisieren(UpdateKontext& kontext);
bool DELDATEinRechnungspositionenAktualisieren(UpdateKontext& kontext);

// the progress bar's text mode
enum class FortschrittText { Keiner, Caption };

class TFormUpdateVerarbeitung : public QWidget
{
    Q_OBJECT
public:
    TFormUpdateVerarbeitung(UpdateKontext& kontext, const UpdateKette& kette, QWidget* parent = nullptr);
    ~TFormUpdateVerarbeitung() override;

    // components (object names as the form names them)
    ui::Shape* Shape1 = nullptr;
    ui::Shape* Shape3 = nullptr;
    ui::Shape* Shape4 = nullptr;
    ui::Shape* Shape5 = nullptr;
    QLabel* ImageTop = nullptr;
    QLabel* ImageLogo = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* JvSpecialProgress1 = nullptr;
    QWidget* pnlStatus = nullptr;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* LabelMeldung = nullptr;
    QLabel* JvScrollTextUpdate = nullptr;
    QTimer* Timer1 = nullptr;

    UpdateKontext& kontext() { return kontext_; }
    fb::Connection& verbindung();
    // IB_TransactionUpdate: every step works in it
    fb::Transaction& IB_TransactionUpdate();

    // the version the driver has reached; steps compare against it
    const QString& aktuelleVersion() const { return aktuelleVersion_; }
    void setAktuelleVersion(const QString& v) { aktuelleVersion_ = v; }

    // --- the step frame -------------------------------------------------------------
    // Status line, the work on the update transaction, the version into option 17,
    // commit. On an error: rollback, the error's own text in a message box, false.
    bool SchrittRahmen(const QString& version, const std::function<void()>& arbeit);
    // one statement through IBOQueryUpdate, then messages are pumped
    void EinzelStatement(const QString& sql);
    // a query through IBOQueryRead: the first row's column as integer (null: 0)
    qint64 LeseInteger(const QString& sql, const QString& spalte);
    // runs a script of the SQL folder on the update transaction with script progress
    void SkriptAusfuehren(
        const QString& skriptDatei, const QString& caption = QStringLiteral("Skript wird ausgeführt..."));
    // runs script text on the update transaction with script progress
    void SkriptTextAusfuehren(const QString& text, const QString& caption);
    // a whole step made of one script
    bool SkriptSchritt(const QString& version, const QString& skriptDatei);

    bool NurVersionsnummerHochsetzen(const QString& version);
    void SettingsINILoeschen(const QString& dateiName);
    static bool DeleteFiles(const QString& ordner, const QString& maske, bool rekursiv);
    // YYYYMMDDnn document numbers give their date; anything else an invalid date
    static QDate DatumAusVorgangsnummerErmitteln(qint32 nummer);
    // Starts the program with its arguments (no shell) and waits for that process to
    // end while messages are pumped. Throws std::runtime_error when it cannot start.
    void StarteAnwendungUndWarte(const QString& programm, const QStringList& argumente);
    // the id of a running process with that executable name (case-insensitive), 0 for none
    static qint64 GetProcessID(const QString& name);

    // --- progress ---------------------------------------------------------------------
    void FortschrittSetzen(int maximum, int position, FortschrittText modus, const QString& caption = {});
    void Pumpen();

    // --- generator and data repairs (no commit, no message; errors become the result) --
    // fehlendeUeberspringen: generators and tables that do not exist yet are left out
    // (the schema steps use it; the driver and the service console do not)
    int AktualisiereGeneratoren(int modus, bool fehlendeUeberspringen = false);
    int SetzeGenerator(const QString& generator, const QString& tabelle, const QString& spalte);
    int AktualisiereNEXTREMINDDATE();
    int LieferscheindatumNeuSetzen();
    int DELDATEinRechnungspositionenNeuSetzen();
    int DatenIntegritaetPruefen();

    // --- the driver's parts (VersionPruefen) -------------------------------------------
    bool Ausfuehren();
    const QString& hinweis() const { return hinweis_; }

    void Timer1Timer();
    // progress of a data import: the number of records read
    void IB_Import1NotifyCount(int anzahl);
    void FormCreate();
    void FormShow();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void aufbauen();
    void layoutAnwenden();
    void nachricht(const QString& text, const QString& caption, int icon);
    void schrittFehlerMeldung(const QString& version);
    QString versionLesen();
    void versionLinkSchreiben(const QString& version);
    void verbindungOeffnen();
    void verbindungSchliessen();
    QString sicherungsDatei();
    void sicherungPruefen(const QDateTime& beginn);
    bool kette(bool& schrittGelaufen, bool& fehlgeschlagen);
    void abschluss(bool& ergebnis, bool sicherungGemacht, const QString& alteVersion);

    UpdateKontext& kontext_;
    const UpdateKette& kette_;
    std::unique_ptr<fb::Transaction> transaktion_;
    std::unique_ptr<fb::Statement> queryUpdate_;
    std::unique_ptr<fb::Statement> queryRead_;
    QString aktuelleVersion_;
    std::function<int()> laufendesSkript_; // current character position of the running script
    QString hinweis_;
    QTimer* scrollTimer_ = nullptr;
    QString scrollText_;
    int scrollPos_ = 0;
};

} // namespace dbadmin
