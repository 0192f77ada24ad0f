#pragma once
// The one object through which an ELSTER run works: it owns the transfer module, the field
// and format tables and the processing log, turns the firm's tax number into the federal
// number and builds the data elements from which the records are assembled.
#include "velmaro/bookkeeping/elster/uElsterFeldTabellen.h"
#include "velmaro/bookkeeping/elster/uElsterTransfer.h"
#include "velmaro/bookkeeping/elster/uElsterVerarbeitungsProtokoll.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace elster {

// the firm's data of the records (BAS_COMPANY)
struct TElsterFirma
{
    QString NAME1, NAME2, STREET, ZIPCODE, CITY;
    QString TAXOFFICE; // the four-digit tax-office number as text
    QString TAXNUMBER; // the tax number as typed, with any separators
};

// the program's own vendor number of the electronic filing (the published test vendor
// number is used in test mode)
inline constexpr const char* kHerstellerNummer = "00000";
inline constexpr const char* kTestHerstellerNummer = "74931";

// what the ELSTER units take from the program; the program fills it at start, tests replace
// parts of it
struct TElsterUmgebung
{
    std::function<QDateTime()> Uhr; // empty: the current local time
    std::function<bool()> TestModus; // the program-wide ELSTER test flag; empty: off
    QString Herstellernummer = QString::fromLatin1(kHerstellerNummer);
    QString Herstellertext = QStringLiteral("Velmaro");
    QString Programmversion = QStringLiteral("6.00.000");
    QString Anwendungsname = QStringLiteral("Velmaro");
    // the long application name as it stands when a run starts; empty: Anwendungsname
    std::function<QString()> AnwendungsnameLesen;
    QString EinstellungsDatei; // empty: TElsterEinstellungen::StandardDatei()
    // folder below which the private folder of the record file is made; empty: the
    // system's temporary folder
    QString TempBasis;
    // sets up the program's transfer (preview and print hooks)
    std::function<void(HttpTransfer&)> TransferEinrichten;
    // creates the transfer; empty: the program's HTTP transfer from the settings. nullptr
    // (with a text) when none is available
    std::function<std::unique_ptr<Transfer>(QString& fehler)> TransferErzeugen;

    QDateTime Jetzt() const { return Uhr ? Uhr() : QDateTime::currentDateTime(); }
    bool Test() const { return TestModus && TestModus(); }
};
TElsterUmgebung& ElsterUmgebung();

class TElsterSchnittstelle
{
public:
    explicit TElsterSchnittstelle(TElsterFirma firma);
    ~TElsterSchnittstelle();
    TElsterSchnittstelle(const TElsterSchnittstelle&) = delete;
    TElsterSchnittstelle& operator=(const TElsterSchnittstelle&) = delete;

    const TElsterFirma& Firma() const { return firma_; }
    // the period of the log; an empty text changes nothing
    void esVeranlagungsZeitraumSetzen(const QString& zeitraum);
    const QString& Veranlagungszeitraum() const { return zeitraum_; }
    // the 13-digit federal number as text, "0" when it cannot be built, "" when office or
    // number are missing
    const QString& Bundessteuernummer() const { return bundessteuernummer_; }
    QString Herstellernummer = QString::fromLatin1(kTestHerstellerNummer);

    // Loads the transfer module: true when it is there. Check, preview and print work on
    // this machine; only `versand` needs the receiving address. When the module cannot be
    // created (for a send: no endpoint configured) the log receives return error 4 and
    // check error 7.
    bool LadeDLLTeleModul(bool versand = false);
    // removes the record file and its folder, unloads the module; always true
    bool EntladeDLLTeleModul();
    bool ModulGeladen() const { return modul_ != nullptr; }
    TElsterTeleModul* TeleModul() { return modul_.get(); }
    // the private folder (mode 0700) of the record file, made on first use; "" when it
    // cannot be made
    QString TemporaeresVerzeichnis();
    void LoescheTemporaeresVerzeichnisVoranmeldung();

    static qint64 ErzeugeElsterSteuerNummer(const QString& steuernummer, int finanzamt);
    static QString HoleLandesNummerVonElsterSteuerNummer(qint64 nummer);

    // the element of Kennzahl 09: length, "09", vendor number (five places), "*", name
    bool ErstelleBeraterKennzahlUmsatzSteuerVoranmeldung(const QString& name, QString& element) const;
    // one element of the pre-return: length, Kennzahl, value text
    bool ErstelleDatenTeilUmsatzSteuerVoranmeldung(
        const QString& spalte, const QVariant& wert, int jahr, QString& element) const;
    // one element of the annual return: key, "01", "00001", ten blanks, three-digit length,
    // value text
    bool ErstelleDatenTeilUmsatzSteuerErklaerung(const QString& spalte, const QVariant& wert, const QString& spalte2,
        const QVariant& wert2, int jahr, QString& element) const;

    // prints the participation declaration; false with a text on failure
    bool DruckeTeilnahmeErklaerung(QString& fehler);

    TElsterFeldZuordnungen& Zuordnungen() { return zuordnungen_; }
    TElsterFeldFormatierungen& Formatierungen() { return formatierungen_; }
    TElsterVerarbeitungsProtokoll& Protokoll() { return protokoll_; }

private:
    TElsterFirma firma_;
    QString zeitraum_;
    QString bundessteuernummer_;
    std::unique_ptr<TElsterTeleModul> modul_;
    TElsterFeldZuordnungen zuordnungen_;
    TElsterFeldFormatierungen formatierungen_;
    TElsterVerarbeitungsProtokoll protokoll_;
    std::unique_ptr<QTemporaryDir> temp_;
};

// prints the participation declaration of the firm; shows the error under "Fehler beim
// Drucken..." and returns false when it fails
bool TeilnahmeErklaerungAusdrucken(const TElsterFirma& firma, QWidget* parent = nullptr);

} // namespace elster
