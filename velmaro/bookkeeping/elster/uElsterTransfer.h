#pragma once
// The transfer layer of the electronic filing: the calls the program makes to check, preview,
// print and send ELSTER records (`Transfer`), the wrapper that turns every failure into a
// result code with a text (`TElsterTeleModul`), and the program's implementation, which
// checks the records against their layouts itself, shows the preview through the tax-form
// viewer and sends the records by HTTPS POST to the endpoint of the settings.
//
// Every call returns 0 on success; any other value is an error code that ErrorMessage turns
// into a text. After a failed check, preview or send the error text holds an error list:
// fields separated by "|", five to an error (number, index, form number, Kennzahl, text).
#include <QDate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace elster {

// the transfer settings, kept in the per-user configuration folder (never beside the
// program or in a system folder)
struct TElsterEinstellungen
{
    QString Endpunkt; // https address that takes the records; empty: sending not set up
    int ZeitlimitMs = 15000;
    // where the transmission protocol and the participation declaration go as PDF; empty:
    // the documents folder
    QString Ausgabeordner;

    // "<per-user config folder>/velmaro"
    static QString Ordner();
    // Ordner() + "/elster.ini"
    static QString StandardDatei();
    // section "ELSTER", keys "Endpunkt", "Zeitlimit" (milliseconds) and "Ausgabeordner"
    static TElsterEinstellungen Lesen(const QString& datei);
    bool Schreiben(const QString& datei) const;
};

// Prepares the module settings file "tdf.dii" in `ordner`: an existing file gets the key
// "VInfoPath=#tmdoc_self#" in section "DUMP" (everything else stays); a missing one is
// created with the lines "[DUMP]", "CommProtPath=", "VInfoPath=#tmdoc_self#". False on error.
bool SetzeVersionsPfad(const QString& ordner);

// the data of the participation declaration
struct TTeilnahmeErklaerung
{
    QString Bundessteuernummer, Finanzamt, Name1, Name2, Strasse, PLZ, Ort;
    bool Flag1 = true, Flag2 = false;
    QDate Datum;
};

// The modes of the program: Print99 1 preview and 11 send and print (annual return);
// ComA99 8 preview and 9 send and print (pre-return), option 1.
class Transfer
{
public:
    virtual ~Transfer() = default;
    virtual int SetInitDefaults() = 0;
    virtual int ResetDB() = 0;
    // annual return: header and data record as texts
    virtual int Check99(const QString& vorsatz, const QString& datensatz, QString& fehler) = 0;
    // pre-return: header record as text, check and data record in the record file
    virtual int CheckA(const QString& vorsatz, const QString& datei, QString& fehler) = 0;
    virtual int Print99(int modus, QString& fehler) = 0;
    virtual int ComA99(int modus, QString& fehler, int option) = 0;
    virtual int PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung& daten, QString& fehler) = 0;
    // 0 and the text of a code; another value when the code is unknown
    virtual int ErrorMessage(int code, QString& text) = 0;
};

// The program's transfer: checks and sends over HTTP(S) to `einstellungen.Endpunkt`.
class HttpTransfer : public Transfer
{
public:
    enum Code {
        DatenFehlerhaft = 1,
        NichtInitialisiert = 2,
        KeineDaten = 3,
        VersandFehlgeschlagen = 4,
        Abgelehnt = 5,
        UnbekannterModus = 6,
        VorschauFehlgeschlagen = 7,
        DateiNichtLesbar = 8,
        DruckFehlgeschlagen = 9,
        UnsichereAdresse = 10,
    };

    explicit HttpTransfer(TElsterEinstellungen einstellungen);

    // shows the checked records in the tax-form viewer (print and PDF from there): 0 when
    // shown, else the error's text in `fehler`. Empty: the preview is not available
    std::function<int(const QStringList& saetze, QString& fehler)> Vorschau;
    // prints the transmission protocol of a sent return or the participation declaration (a
    // text): 0 when printed. Empty: written as "<titel>.pdf" into the output folder
    std::function<int(const QString& titel, const QString& text, QString& fehler)> Drucken;

    int SetInitDefaults() override;
    int ResetDB() override;
    int Check99(const QString& vorsatz, const QString& datensatz, QString& fehler) override;
    int CheckA(const QString& vorsatz, const QString& datei, QString& fehler) override;
    int Print99(int modus, QString& fehler) override;
    int ComA99(int modus, QString& fehler, int option) override;
    int PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung& daten, QString& fehler) override;
    int ErrorMessage(int code, QString& text) override;

    // the acknowledgement of the last accepted sending ("" before)
    const QString& Quittung() const { return quittung_; }

    // Checks records against their layouts; the errors in the module's list format, "" when
    // they are sound. `vdnr` is "UST" (pre-return) or "USTE" (annual return).
    static QString PruefeVorsatz(const QString& satz, const QString& vdnr);
    static QString PruefePruefsatz(const QString& satz);
    static QString PruefeDatensatzUStVA(const QString& satz);
    static QString PruefeDatensatzUStErklaerung(const QString& satz);

private:
    int senden(QString& fehler);
    int drucken(const QString& titel, const QString& text, QString& fehler);
    int quittungDrucken(QString& fehler);
    int vorschau(QString& fehler);
    // the checked records: shown in `vorschauModus`, sent and the acknowledgement printed in
    // `sendeModus`, any other mode refused
    int ausgeben(int modus, int vorschauModus, int sendeModus, QString& fehler);
    int fehler(int code, const QString& text, QString& ausgabe) const;

    TElsterEinstellungen einstellungen_;
    bool initialisiert_ = false;
    QStringList saetze_; // the checked records, header first
    QString vdnr_;
    QString quittung_;
};

// Wraps a transfer so that a failure before it answers is an error with a text, never
// success; the error texts are trimmed of blanks and control characters.
class TElsterTeleModul
{
public:
    explicit TElsterTeleModul(std::unique_ptr<Transfer> transfer);

    int Check99(const QString& vorsatz, const QString& datensatz, QString& fehler);
    int CheckA(const QString& vorsatz, const QString& datei, QString& fehler);
    int Print99(int modus, QString& fehler);
    int ComA99(int modus, QString& fehler, int option);
    int PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung& daten, QString& fehler);
    // the text of a code: the transfer's, else "Für den Fehler %d ist keine Fehlermeldung
    // vorhanden."
    int ErrorMessage(int code, QString& text);
    int SetInitDefaults();
    int ResetDB();

    Transfer& transfer() { return *transfer_; }

    // the code of a failure inside a wrapper
    static constexpr int InternerFehler = -1;

private:
    template<class F> int rufen(QString& fehler, F&& f);
    std::unique_ptr<Transfer> transfer_;
};

} // namespace elster
