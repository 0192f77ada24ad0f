#pragma once
// The banking engine's documents: the requests the program sends (root "ZR_REQUEST"), the
// responses it reads (root "ZR_RESPONSE"), the records that carry payment batches, own
// accounts, bank parameters and statements, and the text conversions on the way.
//
// Requests are written by an XML writer that escapes every text exactly once: the engine
// reads back the text the user typed.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace banking {

inline constexpr const char* kKontoTypGiro = "ktGiro";
inline constexpr const char* kWaehrungEUR = "EUR";
inline constexpr const char* kSecurityModel = "smHigh";
inline constexpr const char* kTransactionID = "1";
// the program's identifier in every request header
inline constexpr const char* kClientKennung = "Velmaro";

inline constexpr const char* RC_OK = "RC_OK";
inline constexpr const char* RC_WARNING = "RC_WARNING";
inline constexpr const char* RC_PARTIALERROR = "RC_PARTIALERROR";
inline constexpr const char* RC_USER_CANCELLED = "RC_USER_CANCELLED";
inline constexpr const char* RC_ERRVALIDATIONAS2 = "RC_ERRVALIDATIONAS2";
// the engine failed as a whole (no connection, no set-up); counts as no answer
inline constexpr const char* RC_ERROR = "RC_ERROR";

inline constexpr const char* kZugangsArtHbciPlus = "HBCI_PLUS";
// The access kinds the program knows, in their fixed order.
const QStringList& ZugangsArten();

// days back a bank serves statements when it says nothing
inline constexpr int kOnlineZeitraumStandard = 30;
inline constexpr int kZweckZeilen = 12;
inline constexpr int kUmsatzZeilen = 15;
inline constexpr int kZeilenLaenge = 27;
inline constexpr int kOnlineParamAnzahl = 4;

// the date "zero": the bank sent none
QDate DatumNull();

// One transfer or direct debit.
struct TZahlung
{
    QString Name;
    QString BLZ;
    QString KontoNummer;
    std::array<QString, kZweckZeilen> Zweck {};
    double Betrag = 0;
};

// 1 transfers, 2 direct debits, 3 direct debits of the second kind (sent as 2).
struct TZahlungen
{
    std::uint8_t Art = 1;
    QList<TZahlung> Zahlungen;
};

// One own bank account as the engine bridge needs it.
struct TBankverbindung
{
    std::int32_t ID = 0;
    bool Aktiv = true;
    QString Bezeichnung;
    QString Inhaber;
    QString Kontonummer;
    QString BLZ;
    bool BLZSuche = false;
    QString Bankname;
    std::int32_t FibuKonto = 0;
    bool Online = false;
};

// One input field a bank demands when an account is set up.
struct TOnlineParam
{
    QString ParamName;
    QString ParamType = QStringLiteral("an");
    std::int32_t MaxLength = 30;
    bool Optional = false;
    bool Crypted = false;
    QString DefaultValue;
};
using TOnlineParams = std::array<TOnlineParam, kOnlineParamAnzahl>;

struct TSaldo
{
    double Betrag = 0;
    QString Waehrung;
    QDate Datum;
};

struct TUmsatz
{
    QDate Wertstellungsdatum;
    QDate Buchungsdatum;
    double Betrag = 0;
    QString Waehrung;
    std::int32_t Textschluessel = 0;
    QString GVCode;
    QString BLZ;
    QString Kontonummer;
    QString Name;
    std::array<QString, kUmsatzZeilen> Zeilen {};
    // the statement the line stands in (account, reference and statement number); empty when
    // the bank names none. AuszugNr counts the statements of the answer: a statement the bank
    // sends twice has the same Auszug under another AuszugNr.
    QString Auszug;
    int AuszugNr = 0;
};

struct TUmsaetze
{
    TSaldo Anfangssaldo;
    TSaldo Endsaldo;
    std::int32_t Anzahl = 0;
    QList<TUmsatz> Umsaetze;
};

// ---- value formats

// 2008-03-31; an empty text for a date without a four-digit year
QString DateToXml(const QDate& date);
// The response forms 2008-03-31, 2008-03-1, 2008-3-31 and 2008-3-1; nothing for anything else.
std::optional<QDate> XmlToDate(const QString& text);
// 1234.5 → "1234.50"
QString AmountToXml(double amount);
// "-12.30" → -12.3; nothing for a text that is no amount
std::optional<double> XmlToAmount(const QString& text);
QString DotToComma(QString text);
QString CommaToDot(QString text);
// tabs, double quotes and apostrophes become blanks
QString NonSqlCharToSpace(QString text);

// ---- builders (each answers the serialised root element, no XML declaration)

QString CreateXmlAccountSetup1(const QString& BLZ, const QString& KontoTyp);
QString CreateXmlAccountSetup2(const QString& BLZ, const QString& KontoNummer, const QString& KontoTyp,
    const QString& Waehrung, const QString& ZugangsArt, const QString& KontoName, const TOnlineParams& params);
// the statement from `Von` to `Bis` (today, as the program calls it)
QString CreateXmlUmsatz(const QString& BLZ, const QString& KontoNummer, const QString& ZugangsArt,
    const QString& KontoTyp, const QString& Bankname, const QString& Inhabername, const QDate& Von,
    const QDate& Bis = QDate::currentDate());
QString CreateXmlZahlungen(const QString& BLZ, const QString& KontoNummer, const QString& ZugangsArt,
    const QString& KontoTyp, const QString& Bankname, const QString& Inhabername, const TZahlungen& zahlungen);
// the element name a batch is sent under ("UEBERWEISUNG", "SAMMELLASTSCHRIFT", ...)
QString ZahlungenElementName(const TZahlungen& zahlungen);

// ---- response helpers

struct TZrErgebnis
{
    QString Ergebnis;
    QString Meldung;
    // true for RC_OK, RC_WARNING and RC_PARTIALERROR
    bool beantwortet() const;
};

// ---- parsers (out-values are filled on every path)

// The known access kinds the bank offers; nothing when the answer names none.
std::optional<QStringList> ParseXmlAccountSetup1(const QString& response);
// The number of "Params" the bank demands for the access kind; the first four fill `params`.
int ParseAccountSetupParams(const QString& response, const QString& ZugangsArt, TOnlineParams& params);
// the days back the bank serves statements (30 when it says nothing)
int ParseAccountSetup1ForOnlineZeitraum(const QString& response, const QString& ZugangsArt);
bool ParseXmlAccountSetup2(const QString& response);
bool ParseXmlZahlungen(const QString& response, const QString& elementName, QString& meldung);
bool ParseXmlUmsatz(const QString& response, TUmsaetze& umsaetze, QString& meldung, bool& abgebrochen);

} // namespace banking
