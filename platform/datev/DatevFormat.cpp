/*
 * Writes and reads DATEV's semicolon-separated EXTF files through calls that name record templates
 * and fields. A Writer takes Open, then CreateTempSet, SetField and WriteTempSet for each record,
 * and gathers the rows in memory; Close puts them into a temporary file, which publish moves to
 * its final name and discard deletes. A Reader loads a whole file in Open, CreateTempSet chooses
 * between header line and data rows, ReadTempSet steps on, and GetField turns cells back into the
 * form the Writer accepts. Both rest on the same heading tables and column numbers. The Writer
 * also collects its errors in a list that outlives the single file set.
 */
#include "platform/datev/DatevFormat.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"

#include <QDir>
#include <QFile>

namespace datev {

namespace {

// Close() builds file names from these two parts and fileSets() searches by them, so a change
// reaches both sides at once. The temporary file ends in ".csv.tmp" and therefore does not match
// the search.
const QString kPrefix = QStringLiteral("EXTF_");
const QString kSuffix = QStringLiteral(".csv");

// The column headings of the two formats as DATEV's sample files of header version 700 give
// them (booking batch format version 13: 125 columns; debtors/creditors format version 5:
// 254 columns), and per column its kind: 'T' a text column, written in double quotes also
// when empty, 'N' a number or date, written bare.
const char* const kBookingHeadings
    = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz;Kurs;Basis-Umsatz;WKZ Basis-Umsatz;"
      "Konto;Gegenkonto (ohne BU-Schlüssel);BU-Schlüssel;Belegdatum;Belegfeld 1;Belegfeld 2;Skonto;"
      "Buchungstext;Postensperre;Diverse Adressnummer;Geschäftspartnerbank;Sachverhalt;Zinssperre;"
      "Beleglink;Beleginfo - Art 1;Beleginfo - Inhalt 1;Beleginfo - Art 2;Beleginfo - Inhalt 2;"
      "Beleginfo - Art 3;Beleginfo - Inhalt 3;Beleginfo - Art 4;Beleginfo - Inhalt 4;Beleginfo - Art 5;"
      "Beleginfo - Inhalt 5;Beleginfo - Art 6;Beleginfo - Inhalt 6;Beleginfo - Art 7;Beleginfo - Inhalt 7;"
      "Beleginfo - Art 8;Beleginfo - Inhalt 8;KOST1 - Kostenstelle;KOST2 - Kostenstelle;Kost-Menge;"
      "EU-Land u. UStID (Bestimmung);EU-Steuersatz (Bestimmung);Abw. Versteuerungsart;Sachverhalt L+L;"
      "Funktionsergänzung L+L;BU 49 Hauptfunktionstyp;BU 49 Hauptfunktionsnummer;BU 49 Funktionsergänzung;"
      "Zusatzinformation - Art 1;Zusatzinformation- Inhalt 1;Zusatzinformation - Art 2;"
      "Zusatzinformation- Inhalt 2;Zusatzinformation - Art 3;Zusatzinformation- Inhalt 3;"
      "Zusatzinformation - Art 4;Zusatzinformation- Inhalt 4;Zusatzinformation - Art 5;"
      "Zusatzinformation- Inhalt 5;Zusatzinformation - Art 6;Zusatzinformation- Inhalt 6;"
      "Zusatzinformation - Art 7;Zusatzinformation- Inhalt 7;Zusatzinformation - Art 8;"
      "Zusatzinformation- Inhalt 8;Zusatzinformation - Art 9;Zusatzinformation- Inhalt 9;"
      "Zusatzinformation - Art 10;Zusatzinformation- Inhalt 10;Zusatzinformation - Art 11;"
      "Zusatzinformation- Inhalt 11;Zusatzinformation - Art 12;Zusatzinformation- Inhalt 12;"
      "Zusatzinformation - Art 13;Zusatzinformation- Inhalt 13;Zusatzinformation - Art 14;"
      "Zusatzinformation- Inhalt 14;Zusatzinformation - Art 15;Zusatzinformation- Inhalt 15;"
      "Zusatzinformation - Art 16;Zusatzinformation- Inhalt 16;Zusatzinformation - Art 17;"
      "Zusatzinformation- Inhalt 17;Zusatzinformation - Art 18;Zusatzinformation- Inhalt 18;"
      "Zusatzinformation - Art 19;Zusatzinformation- Inhalt 19;Zusatzinformation - Art 20;"
      "Zusatzinformation- Inhalt 20;Stück;Gewicht;Zahlweise;Forderungsart;Veranlagungsjahr;"
      "Zugeordnete Fälligkeit;Skontotyp;Auftragsnummer;Buchungstyp;USt-Schlüssel (Anzahlungen);"
      "EU-Land (Anzahlungen);Sachverhalt L+L (Anzahlungen);EU-Steuersatz (Anzahlungen);"
      "Erlöskonto (Anzahlungen);Herkunft-Kz;Buchungs GUID;KOST-Datum;SEPA-Mandatsreferenz;Skontosperre;"
      "Gesellschaftername;Beteiligtennummer;Identifikationsnummer;Zeichnernummer;Postensperre bis;"
      "Bezeichnung SoBil-Sachverhalt;Kennzeichen SoBil-Buchung;Festschreibung;Leistungsdatum;"
      "Datum Zuord. Steuerperiode;Fälligkeit;Generalumkehr (GU);Steuersatz;Land;Abrechnungsreferenz;"
      "BVV-Position;EU-Land u. UStID (Ursprung);EU-Steuersatz (Ursprung);Abw. Skontokonto";
// One letter per heading, in the same order. A heading added or removed above needs its letter at
// the same position here, or the columns behind it are quoted by the wrong kind.
const char* const kBookingKinds
    = "NTTNNTNNTNTTNTNTNNNTTTTTTTTTTTTTTTTTTTNTNTNNNNNTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTNNNTNNNTTNTNN"
      "NTTNTNTNTTNTNNNNNTNTTNTNN";
// "Leerfeld" stands here many times, so a search by heading finds just the first one. The headings
// that DebtorColumn points to occur once each, which Reader::GetField depends on.
const char* const kDebtorHeadings
    = "Konto;Name (Adressattyp Unternehmen);Unternehmensgegenstand;Name (Adressattyp natürl. Person);"
      "Vorname (Adressattyp natürl. Person);Name (Adressattyp keine Angabe);Adressattyp;Kurzbezeichnung;"
      "EU-Land;EU-UStID;Anrede;Titel/Akad. Grad;Adelstitel;Namensvorsatz;Adressart;Straße;Postfach;"
      "Postleitzahl;Ort;Land;Versandzusatz;Adresszusatz;Abweichende Anrede;Abw. Zustellbezeichnung 1;"
      "Abw. Zustellbezeichnung 2;Kennz. Korrespondenzadresse;Adresse Gültig von;Adresse Gültig bis;Telefon;"
      "Bemerkung (Telefon);Telefon GL;Bemerkung (Telefon GL);E-Mail;Bemerkung (E-Mail);Internet;"
      "Bemerkung (Internet);Fax;Bemerkung (Fax);Sonstige;Bemerkung (Sonstige);Bankleitzahl 1;"
      "Bankbezeichnung 1;Bank-Kontonummer 1;Länderkennzeichen 1;IBAN-Nr. 1;Leerfeld;SWIFT-Code 1;"
      "Abw. Kontoinhaber 1;Kennz. Hauptbankverb. 1;Bankverb 1 Gültig von;Bankverb 1 Gültig bis;"
      "Bankleitzahl 2;Bankbezeichnung 2;Bank-Kontonummer 2;Länderkennzeichen 2;IBAN-Nr. 2;Leerfeld;"
      "SWIFT-Code 2;Abw. Kontoinhaber 2;Kennz. Hauptbankverb. 2;Bankverb 2 Gültig von;"
      "Bankverb 2 Gültig bis;Bankleitzahl 3;Bankbezeichnung 3;Bank-Kontonummer 3;Länderkennzeichen 3;"
      "IBAN-Nr. 3;Leerfeld;SWIFT-Code 3;Abw. Kontoinhaber 3;Kennz. Hauptbankverb. 3;Bankverb 3 Gültig von;"
      "Bankverb 3 Gültig bis;Bankleitzahl 4;Bankbezeichnung 4;Bank-Kontonummer 4;Länderkennzeichen 4;"
      "IBAN-Nr. 4;Leerfeld;SWIFT-Code 4;Abw. Kontoinhaber 4;Kennz. Hauptbankverb. 4;Bankverb 4 Gültig von;"
      "Bankverb 4 Gültig bis;Bankleitzahl 5;Bankbezeichnung 5;Bank-Kontonummer 5;Länderkennzeichen 5;"
      "IBAN-Nr. 5;Leerfeld;SWIFT-Code 5;Abw. Kontoinhaber 5;Kennz. Hauptbankverb. 5;Bankverb 5 Gültig von;"
      "Bankverb 5 Gültig bis;Leerfeld;Briefanrede;Grußformel;Kunden-/Lief.-Nr.;Steuernummer;Sprache;"
      "Ansprechpartner;Vertreter;Sachbearbeiter;Diverse-Konto;Ausgabeziel;Währungssteuerung;"
      "Kreditlimit (Debitor);Zahlungsbedingung;Fälligkeit in Tagen (Debitor);Skonto in Prozent (Debitor);"
      "Kreditoren-Ziel 1 Tg.;Kreditoren-Skonto 1 %;Kreditoren-Ziel 2 Tg.;Kreditoren-Skonto 2 %;"
      "Kreditoren-Ziel 3 Brutto Tg.;Kreditoren-Ziel 4 Tg.;Kreditoren-Skonto 4 %;Kreditoren-Ziel 5 Tg.;"
      "Kreditoren-Skonto 5 %;Mahnung;Kontoauszug;Mahntext 1;Mahntext 2;Mahntext 3;Kontoauszugstext;"
      "Mahnlimit Betrag;Mahnlimit %;Zinsberechnung;Mahnzinssatz 1;Mahnzinssatz 2;Mahnzinssatz 3;"
      "Lastschrift;Leerfeld;Mandantenbank;Zahlungsträger;Indiv. Feld 1;Indiv. Feld 2;Indiv. Feld 3;"
      "Indiv. Feld 4;Indiv. Feld 5;Indiv. Feld 6;Indiv. Feld 7;Indiv. Feld 8;Indiv. Feld 9;Indiv. Feld 10;"
      "Indiv. Feld 11;Indiv. Feld 12;Indiv. Feld 13;Indiv. Feld 14;Indiv. Feld 15;"
      "Abweichende Anrede (Rechnungsadresse);Adressart (Rechnungsadresse);Straße (Rechnungsadresse);"
      "Postfach (Rechnungsadresse);Postleitzahl (Rechnungsadresse);Ort (Rechnungsadresse);"
      "Land (Rechnungsadresse);Versandzusatz (Rechnungsadresse);Adresszusatz (Rechnungsadresse);"
      "Abw. Zustellbezeichnung 1 (Rechnungsadresse);Abw. Zustellbezeichnung 2 (Rechnungsadresse);"
      "Adresse Gültig von (Rechnungsadresse);Adresse Gültig bis (Rechnungsadresse);Bankleitzahl 6;"
      "Bankbezeichnung 6;Bank-Kontonummer 6;Länderkennzeichen 6;IBAN-Nr. 6;Leerfeld;SWIFT-Code 6;"
      "Abw. Kontoinhaber 6;Kennz. Hauptbankverb. 6;Bankverb 6 Gültig von;Bankverb 6 Gültig bis;"
      "Bankleitzahl 7;Bankbezeichnung 7;Bank-Kontonummer 7;Länderkennzeichen 7;IBAN-Nr. 7;Leerfeld;"
      "SWIFT-Code 7;Abw. Kontoinhaber 7;Kennz. Hauptbankverb. 7;Bankverb 7 Gültig von;"
      "Bankverb 7 Gültig bis;Bankleitzahl 8;Bankbezeichnung 8;Bank-Kontonummer 8;Länderkennzeichen 8;"
      "IBAN-Nr. 8;Leerfeld;SWIFT-Code 8;Abw. Kontoinhaber 8;Kennz. Hauptbankverb. 8;Bankverb 8 Gültig von;"
      "Bankverb 8 Gültig bis;Bankleitzahl 9;Bankbezeichnung 9;Bank-Kontonummer 9;Länderkennzeichen 9;"
      "IBAN-Nr. 9;Leerfeld;SWIFT-Code 9;Abw. Kontoinhaber 9;Kennz. Hauptbankverb. 9;Bankverb 9 Gültig von;"
      "Bankverb 9 Gültig bis;Bankleitzahl 10;Bankbezeichnung 10;Bank-Kontonummer 10;Länderkennzeichen 10;"
      "IBAN-Nr. 10;Leerfeld;SWIFT-Code 10;Abw. Kontoinhaber 10;Kennz. Hauptbankverb. 10;"
      "Bankverb 10 Gültig von;Bankverb 10 Gültig bis;Nummer Fremdsystem;Insolvent;SEPA-Mandatsreferenz 1;"
      "SEPA-Mandatsreferenz 2;SEPA-Mandatsreferenz 3;SEPA-Mandatsreferenz 4;SEPA-Mandatsreferenz 5;"
      "SEPA-Mandatsreferenz 6;SEPA-Mandatsreferenz 7;SEPA-Mandatsreferenz 8;SEPA-Mandatsreferenz 9;"
      "SEPA-Mandatsreferenz 10;Verknüpftes OPOS-Konto;Mahnsperre bis;Lastschriftsperre bis;"
      "Zahlungssperre bis;Gebührenberechnung;Mahngebühr 1;Mahngebühr 2;Mahngebühr 3;Pauschalenberechnung;"
      "Verzugspauschale 1;Verzugspauschale 2;Verzugspauschale 3;Alternativer Suchname;Status;"
      "Anschrift manuell geändert (Korrespondenzadresse);Anschrift individuell (Korrespondenzadresse);"
      "Anschrift manuell geändert (Rechnungsadresse);Anschrift individuell (Rechnungsadresse);"
      "Fristberechnung bei Debitor;Mahnfrist 1;Mahnfrist 2;Mahnfrist 3;Letzte Frist";
const char* const kDebtorKinds
    = "NTTTTTTTTTTTTTTTTTTTTTTTTNNNTTTTTTTTTTTTTTTTTTTTTNNTTTTTTTTTNNTTTTTTTTTNNTTTTTTTTTNNTTTTTTTTTNNTTTTT"
      "TTTTNNTNNNNNNNNNNNNNNNNNNNNNNNNNTTNTTTTTTTTTTTTTTTTTTTTTTTTTTTNNTTTTTTTTTNNTTTTTTTTTNNTTTTTTTTTNNTTT"
      "TTTTTTNNTTTTTTTTTNNTNTTTTTTTTTTNNNNNNNNNNNNTNNTNTNNNNN";

// Two parallel lists: index i in names and in kinds means the same column.
struct Layout
{
    QStringList names;
    QString kinds;
};

// Splits at each semicolon, so a heading must not contain one. The headings hold umlauts and are
// decoded as UTF-8; the kinds are plain ASCII. The assertion compares the counts in debug builds
// and cannot notice two swapped letters.
Layout layout(const char* headings, const char* kinds)
{
    Layout l { QString::fromUtf8(headings).split(QLatin1Char(';')), QString::fromLatin1(kinds) };
    Q_ASSERT(l.names.size() == l.kinds.size());
    return l;
}

// The table is split on the first call and then kept until the program ends, so references to it
// and to its lists stay valid.
const Layout& bookingLayout()
{
    static const Layout l = layout(kBookingHeadings, kBookingKinds);
    return l;
}

const Layout& debtorLayout()
{
    static const Layout l = layout(kDebtorHeadings, kDebtorKinds);
    return l;
}

const QStringList& bookingColumns()
{
    return bookingLayout().names;
}

const QStringList& debtorColumns()
{
    return debtorLayout().names;
}

// Zero-based positions in kBookingHeadings: BookingText = 13 is the fourteenth heading,
// "Buchungstext". The numbers must move along when a column is inserted before them.
enum BookingColumn {
    Amount = 0,
    DebitCredit = 1,
    Currency = 2,
    Account = 6,
    Contra = 7,
    TaxKey = 8,
    DocDate = 9,
    DocNo = 10,
    BookingText = 13,
    EuVatId = 39
};

// Zero-based positions in kDebtorHeadings, for example DBankCode = 40 for "Bankleitzahl 1". The
// values also serve as keys of masterRow_ until flushMasterRow() lays the row out.
enum DebtorColumn {
    DAccount = 0,
    DName = 1,
    DAddresseeType = 6,
    DEuCountry = 8,
    DEuVatId = 9,
    DStreet = 15,
    DZip = 17,
    DCity = 18,
    DCountry = 19,
    DAddition = 21,
    DBankCode = 40,
    DBankName = 41,
    DBankAccount = 42
};

// the longest text the format takes in a debtor column (Straße 36, Ort 30 ...); 0: no limit
// kept here. Longer texts are cut and the cut is listed as a corrected warning.
int debtorLengthOf(int column)
{
    switch (column) {
    case DName:
        return 50;
    case DStreet:
    case DAddition:
        return 36;
    case DZip:
        return 10;
    case DCity:
    case DBankName:
        return 30;
    default:
        return 0;
    }
}

// field numbers ("Kennziffer") of the master-data records and their column; -1: the
// format has no column for it, the value is accepted and not written
int debtorColumnOf(int code)
{
    switch (code) {
    case 101:
        return -1; // processing mark of the older format
    case 102:
        return DAccount;
    case 103:
        return DName;
    case 104:
        return -1; // customer number: the account is the key of the format
    case 106:
        return DZip;
    case 107:
        return DCity;
    case 108:
        return DStreet;
    case 130:
        return DBankName;
    case 132:
        return DBankAccount;
    case 133:
        return DBankCode;
    case 203:
        return DAddition;
    case 500:
        return DEuVatId;
    case 702:
        return DCountry;
    default:
        // Unknown codes need a value of their own: WriteTempSet refuses -2 with NotFound but
        // accepts -1 without storing anything. Reader::GetField treats both as not found.
        return -2;
    }
}

// Doubles the quotes inside the text before putting quotes around it: 5" Rohr becomes "5"" Rohr",
// and an empty text becomes "". splitLines() undoes this on reading.
QString quoted(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// An empty text is refused, so the callers need no separate check for a missing field. Just the
// ASCII digits pass; a sign, a blank or a digit of another script does not.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "ddmmyy" -> "yyyymmdd" (years 20yy)
QString fullDate(const QString& ddmmyy)
{
    // "311224" gives "20" + "24" + "12" + "31" = "20241231". The text must have six characters,
    // the length WriteTempSet demands of a date that is not empty.
    return QStringLiteral("20") + ddmmyy.mid(4, 2) + ddmmyy.mid(2, 2) + ddmmyy.left(2);
}

} // namespace

// Supplies the German description that fail() stores with each error. A code without a text of its
// own gets the one for undefined exceptions.
QString resultText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Verarbeitung ohne Fehler beendet.");
    case 1:
        return QStringLiteral("Fehler beim Öffnen von Dateien/Objekten.");
    case 2:
        return QStringLiteral("Fehler beim Zugriff auf die Programmumgebung.");
    case 3:
        return QStringLiteral("Die angegebene Gruppe konnte nicht gefunden werden.");
    case 4:
        return QStringLiteral("Es existiert bereits eine Gruppe mit diesem Namen.");
    case 5:
        return QStringLiteral("Fehler beim Schließen von Dateien/Objekten.");
    case 6:
        return QStringLiteral("Der angegebene Schlüssel konnte nicht gefunden werden");
    case 7:
        return QStringLiteral("Die Datenquelle passt nicht zum Objekt.");
    case 8:
        return QStringLiteral("Datei/Objekt ist nicht geöffnet.");
    case 9:
        return QStringLiteral("Der Gruppenname ist ungültig.");
    case 10:
        return QStringLiteral("Der Schlüsselname ist ungültig.");
    case 11:
        return QStringLiteral("Der Name ist ungültig.");
    case 12:
        return QStringLiteral("Kein Objekt mit diesem Namen/Index gefunden.");
    case 13:
        return QStringLiteral("Das Element existiert bereits.");
    case 14:
        return QStringLiteral("Zwischen GetFirstxxx und GetNextxxx wurde die Delete-Methode aufgerufen.");
    case 15:
        return QStringLiteral("Das Ziel für das Verschieben ist ungültig.");
    case 50:
        return QStringLiteral("Der Open-Aufruf der SELFWrite-Klasse ist fehlgeschlagen.");
    case 51:
        return QStringLiteral("Der Schreibversuch ist fehlgeschlagen.");
    case 52:
        return QStringLiteral("Kein TempSet für Schreibzugriff vorhanden.");
    case 53:
        return QStringLiteral("Muss-Datensätze fehlen. Schreibvorgang konnte nicht geschlossen werden.");
    case 54:
        return QStringLiteral("Die Verwaltungsdatei wird gerade benutzt.");
    case 55:
        return QStringLiteral("Low-Level-IO-Fehler (z.B. Diskette voll)");
    case 60:
        return QStringLiteral("Der Open-Aufruf der SELFRead-Klasse ist fehlgeschlagen.");
    case 61:
        return QStringLiteral("Der Leseversuch ist fehlgeschlagen.");
    case 62:
        return QStringLiteral("Kein TempSet für Lesezugriff vorhanden.");
    default:
        return QStringLiteral("Diese Exception ist nicht definiert.");
    }
}

QStringList fileSets(const QString& folder)
{
    QDir dir(folder);
    QStringList out;
    // Hidden and system files are asked for too, since entryList() would otherwise skip them.
    // Sorting by name also puts files of the same kind and year in order of time, because their
    // names differ in the stamp alone.
    const QStringList names = dir.entryList(
        { kPrefix + QStringLiteral("*") + kSuffix }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        out << dir.filePath(name);
    return out;
}

// After a successful publish() no pending path is left, so the published file is not touched here.
Writer::~Writer()
{
    // a file set left unpublished is incomplete
    discard();
}

// Adds an entry to errors_ and hands the code back, so a caller can report and leave in one
// statement. Open() does not empty the list; entries stay until DeleteAllErrors().
std::int16_t Writer::fail(std::int16_t code, const QString& field, const QString& content)
{
    FieldError e;
    e.number = code;
    // the record being assembled counts after the rows already written
    const bool dataRecord = masterRowOpen_ || record_ == QLatin1String("Datev-FBOP-Buchungssatz-KNE");
    // With two bookings written, an error in the third is listed under record 3. An error in a
    // header record before the first row gets 0.
    e.recordNumber = int(rows_.size()) + (dataRecord ? 1 : 0);
    // Category 2 goes with a refused call. The shortened texts in WriteTempSet are listed with
    // category 1, and their call still succeeds.
    e.category = 2;
    e.fieldName = field;
    e.description = resultText(code);
    e.content = content;
    errors_ << e;
    return code;
}

// Starts a new file set and resets what belongs to the one before. For a booking or debtor set
// this includes deleting a finished file that is still unpublished, so publish() has to come
// between Close() and the next such Open().
std::int16_t Writer::Open(const QString& setTemplate, int, const QString& target, int, int)
{
    if (setTemplate == QLatin1String("Datev-DVSW-KNE")) {
        // the format has no carrier file: the file set written before stays pending
        kind_ = Kind::Carrier;
        // Without a record template, SetField and WriteTempSet answer NoTempSetForWrite until
        // CreateTempSet has been called.
        record_.clear();
        fields_.clear();
        return Ok;
    }
    // Has to run before pending_ is cleared further down; afterwards the path would be lost and
    // the temporary file would stay on disk.
    discard();
    kind_ = Kind::None;
    rows_.clear();
    fields_.clear();
    masterRow_.clear();
    masterRowOpen_ = false;
    record_.clear();
    // Becomes true once a header record has passed its checks; Close() writes no file without it.
    header_ = false;
    // Applies when the set brings no version record, which may set 4 to 9.
    accountLength_ = 4;
    consultant_.clear();
    client_.clear();
    dateFrom_.clear();
    dateTo_.clear();
    accountingNo_.clear();
    pending_.clear();
    final_.clear();
    if (setTemplate == QLatin1String("Datev-FBOP-BW-KNE"))
        kind_ = Kind::Bookings;
    else if (setTemplate == QLatin1String("Datev-OPOS-ST-KNE"))
        kind_ = Kind::Debtors;
    else
        return fail(WriterOpenFailed, QString(), setTemplate);
    // Qt works with forward slashes. The error entry below still shows the target as the caller
    // gave it.
    QString folder = target;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.isEmpty() || !QDir(folder).exists()) {
        // The kind was already set above; taking it back makes the following calls answer NotOpen.
        kind_ = Kind::None;
        return fail(WriterOpenFailed, QString(), target);
    }
    folder_ = folder;
    return Ok;
}

// Turns the values gathered for one account into a full row, with an empty text for each column
// that was not set. Without an open account it does nothing, so CreateTempSet and Close can call
// it whatever record came before.
void Writer::flushMasterRow()
{
    if (!masterRowOpen_)
        return;
    QStringList row;
    for (int i = 0; i < debtorColumns().size(); ++i)
        row << masterRow_.value(i);
    if (!row[DName].isEmpty())
        row[DAddresseeType] = QStringLiteral("2"); // a firm
    rows_ << row;
    masterRow_.clear();
    masterRowOpen_ = false;
}

// Chooses the record that the next SetField calls fill. A refused template name returns before
// anything is changed, so the record chosen earlier stays in use.
std::int16_t Writer::CreateTempSet(const QString& recordTemplate)
{
    if (kind_ == Kind::None)
        return fail(NotOpen, QString(), recordTemplate);
    static const QStringList known { "Datev-FBOP-Vollvorlauf-KNE", "Datev-FBOP-Versionssatz",
        "Datev-FBOP-Buchungssatz-KNE", "Datev-OPOS-Kurzvorlauf-KNE", "Datev-OPOS-Versionssatz", "Datev-Stammsatz-KNE",
        "Datev-Mandantenende" };
    if (kind_ != Kind::Carrier && !known.contains(recordTemplate))
        return fail(NotFound, QString(), recordTemplate);
    // One debtor record template stands for one account, filled by several WriteTempSet calls. The
    // next template of whatever kind ends that account, so its row must be stored before record_
    // changes.
    if (kind_ == Kind::Debtors)
        flushMasterRow();
    record_ = recordTemplate;
    // WriteTempSet does not empty the fields. Several bookings written under one CreateTempSet
    // keep earlier values unless SetField replaces them.
    fields_.clear();
    if (record_ == QLatin1String("Datev-Stammsatz-KNE"))
        masterRowOpen_ = true;
    return Ok;
}

// Stores the value without looking at its content; a second value under the same name replaces the
// first. Whether the name and value suit the record is found out in WriteTempSet.
std::int16_t Writer::SetField(const QString& name, const QString& value, int* out)
{
    if (out)
        *out = 0;
    if (kind_ == Kind::None)
        return fail(NotOpen, name, value);
    if (record_.isEmpty())
        return fail(NoTempSetForWrite, name, value);
    if (name.isEmpty())
        return fail(NameInvalid, name, value);
    fields_.insert(name, value);
    return Ok;
}

// Checks the gathered fields and moves them to where the record belongs: header members, a new
// booking row or the open account. It stops at the first fault and returns that code. A booking
// row is built locally and appended last, so a refused booking leaves rows_ unchanged.
std::int16_t Writer::WriteTempSet(int* out)
{
    if (out)
        *out = 0;
    if (kind_ == Kind::None)
        return fail(NotOpen, QString(), QString());
    if (record_.isEmpty())
        return fail(NoTempSetForWrite, QString(), QString());
    if (kind_ == Kind::Carrier)
        return Ok;
    // The ending fits both "Vollvorlauf" and "Kurzvorlauf", so bookings and debtors share this
    // branch.
    if (record_.endsWith(QLatin1String("vorlauf-KNE"))) {
        // A field that was not set arrives as an empty text. For consultant, client and accounting
        // number that fails the checks below, while the two dates may stay empty.
        consultant_ = fields_.value(QStringLiteral("Berater"));
        client_ = fields_.value(QStringLiteral("Mandant"));
        accountingNo_ = fields_.value(QStringLiteral("Abrechnungsnummer"));
        dateFrom_ = fields_.value(QStringLiteral("Datum-von"));
        dateTo_ = fields_.value(QStringLiteral("Datum-bis"));
        // the password of the older format has no place in this one and is not kept
        if (!allDigits(consultant_))
            return fail(WriteFailed, QStringLiteral("Berater"), consultant_);
        if (!allDigits(client_))
            return fail(WriteFailed, QStringLiteral("Mandant"), client_);
        // Six digits are needed because the last two are the year: "000124" stands for 2024 and
        // later yields the fiscal year start "20240101" in Close().
        if (accountingNo_.size() != 6 || !allDigits(accountingNo_))
            return fail(WriteFailed, QStringLiteral("Abrechnungsnummer"), accountingNo_);
        // The loop runs over pointers so that the address tells which field name belongs in the
        // error. For bookings, "311224" fits the accounting number "000124" since both end in 24;
        // debtor sets skip this comparison.
        for (const QString* d : { &dateFrom_, &dateTo_ }) {
            const QString name = d == &dateFrom_ ? QStringLiteral("Datum-von") : QStringLiteral("Datum-bis");
            if (!d->isEmpty() && (d->size() != 6 || !allDigits(*d)))
                return fail(WriteFailed, name, *d);
            // a booking batch belongs to one fiscal year, the one of its accounting number
            if (kind_ == Kind::Bookings && !d->isEmpty() && d->right(2) != accountingNo_.right(2))
                return fail(WriteFailed, name, *d);
        }
        // Set after all checks, so a refused header record does not by itself allow Close() to
        // write.
        header_ = true;
    } else if (record_.endsWith(QLatin1String("Versionssatz"))) {
        const QString v = fields_.value(QStringLiteral("Versionskennzeichen"));
        const QStringList p = v.split(QLatin1Char(','));
        // Stays false when the text does not have four parts, which the check below then refuses.
        // From "1,5,5,SELF" the second part gives an account length of 5.
        bool ok = false;
        const int len = p.size() == 4 ? p[1].toInt(&ok) : 0;
        if (!ok || len < 4 || len > 9)
            return fail(WriteFailed, QStringLiteral("Versionskennzeichen"), v);
        accountLength_ = len;
    } else if (record_ == QLatin1String("Datev-FBOP-Buchungssatz-KNE")) {
        // The row starts with an empty cell for each column, so the fields can arrive in whatever
        // order and still land at their fixed positions.
        QStringList row;
        for (int i = 0; i < bookingColumns().size(); ++i)
            row << QString();
        for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) {
            const QString& v = it.value();
            const QString& f = it.key();
            if (f == QLatin1String("Umsatz")) {
                // The amount comes in cents without a comma, and a minus sign means credit. The
                // sign moves into the separate "H" or "S" column, as the amount column itself
                // carries none.
                QString digits = v.startsWith(QLatin1Char('-')) ? v.mid(1) : v;
                // toLongLong() also answers 0 for a number too large for it, so such an amount is
                // refused together with zero.
                if (!allDigits(digits) || digits.toLongLong() == 0)
                    return fail(WriteFailed, f, v);
                // Converting to a number drops leading zeros; padding to three digits then
                // guarantees one digit before the comma. "-5" becomes "005" and then "0,05" with
                // "H"; "12345" becomes "123,45" with "S".
                digits = QString::number(digits.toLongLong()).rightJustified(3, QLatin1Char('0'));
                row[Amount] = digits.left(digits.size() - 2) + QLatin1Char(',') + digits.right(2);
                row[DebitCredit] = v.startsWith(QLatin1Char('-')) ? QStringLiteral("H") : QStringLiteral("S");
            } else if (f == QLatin1String("Konto") || f == QLatin1String("Gegenkonto")) {
                if (!allDigits(v))
                    return fail(WriteFailed, f, v);
                row[f == QLatin1String("Konto") ? Account : Contra] = v;
            } else if (f == QLatin1String("BU-Schluessel")) {
                if (!allDigits(v))
                    return fail(WriteFailed, f, v);
                // Leading zeros go, and zero means no key: "03" is written as "3", "00" as an
                // empty cell. Reader::GetField pads the key to two digits again.
                const int key = v.toInt();
                row[TaxKey] = key > 0 ? QString::number(key) : QString();
            } else if (f == QLatin1String("Datum")) {
                if (!allDigits(v) || v.size() < 3 || v.size() > 4)
                    return fail(WriteFailed, f, v);
                // Day and month without a year. A day below 10 may come without its zero: "105"
                // becomes "0105", the first of May.
                row[DocDate] = v.rightJustified(4, QLatin1Char('0'));
            } else if (f == QLatin1String("Belegfeld1")) {
                // Document number, text and VAT id are shortened without an entry in the error
                // list, unlike the debtor columns below.
                row[DocNo] = v.left(36);
            } else if (f == QLatin1String("Text")) {
                row[BookingText] = v.left(60);
            } else if (f == QLatin1String("EG-ID")) {
                row[EuVatId] = v.left(15);
            } else if (f == QLatin1String("Waehrungskennung")) {
                row[Currency] = v;
            } else {
                // SetField takes names unchecked, so an unknown one shows up here, and the whole
                // booking is refused rather than written without that value.
                return fail(NotFound, f, v);
            }
        }
        // Amount, account and date must be there; a missing contra account is accepted.
        if (row[Amount].isEmpty() || row[Account].isEmpty() || row[DocDate].isEmpty())
            return fail(MandatoryRecordsMissing, QStringLiteral("Umsatz"), QString());
        rows_ << row;
    } else if (record_ == QLatin1String("Datev-Stammsatz-KNE")) {
        // Each call brings one pair, the field number in "Kennziffer" and its content in "Wert".
        // The pairs collect in masterRow_ until the account is flushed.
        bool ok = false;
        const QString codeText = fields_.value(QStringLiteral("Kennziffer"));
        const int column = debtorColumnOf(codeText.toInt(&ok));
        if (!ok || column == -2)
            return fail(NotFound, QStringLiteral("Kennziffer"), codeText);
        const QString v = fields_.value(QStringLiteral("Wert"));
        if (column == DEuVatId) {
            // The format keeps country and number apart: "DE 123456789" loses its blank and is
            // stored as "DE" and "123456789". The Reader joins the two again.
            const QString id = QString(v).remove(QLatin1Char(' '));
            masterRow_.insert(DEuCountry, id.left(2));
            masterRow_.insert(DEuVatId, id.mid(2));
        } else if (column >= 0) {
            if (column == DAccount && !allDigits(v))
                return fail(WriteFailed, QStringLiteral("Wert"), v);
            const int length = debtorLengthOf(column);
            // A name of 53 characters is stored with its first 50 and listed with both versions.
            // The call still returns Ok, so the caller learns of the cut from the error list
            // alone.
            if (length > 0 && v.size() > length) {
                FieldError e;
                // The open account is not in rows_ yet, hence the one added, as in fail().
                e.recordNumber = int(rows_.size()) + 1;
                e.category = 1;
                e.corrected = 1;
                e.fieldName = debtorColumns()[column];
                e.description = QStringLiteral("Der Wert wurde auf %1 Zeichen gekürzt.").arg(length);
                e.content = v;
                e.correctedContent = v.left(length);
                errors_ << e;
            }
            // A field number given twice for one account keeps the later value.
            masterRow_.insert(column, length > 0 ? v.left(length) : v);
        }
    }
    // "Datev-Mandantenende" closes the client's data: nothing to write
    return Ok;
}

// Ends the set and writes it in one go under a temporary name. The set counts as closed even when
// this fails, so a second Close() answers NotOpen instead of trying again.
std::int16_t Writer::Close()
{
    if (kind_ == Kind::None)
        return fail(NotOpen, QString(), QString());
    // Returns before the file handling, so a file finished by an earlier Close() still waits for
    // publish().
    if (kind_ == Kind::Carrier) {
        kind_ = Kind::None;
        return Ok;
    }
    // No further CreateTempSet follows the last account, so its row is stored here.
    if (kind_ == Kind::Debtors)
        flushMasterRow();
    // Remembered because the next line resets kind_, while the layout and the file name still
    // depend on it.
    const bool bookings = kind_ == Kind::Bookings;
    kind_ = Kind::None;
    if (!header_)
        return fail(MandatoryRecordsMissing, QStringLiteral("Berater"), QString());

    // A time that is already valid is kept, and Open() leaves it alone. Sets closed one after the
    // other by the same Writer thus share one stamp in header and file name.
    if (!created_.isValid())
        created_ = QDateTime::currentDateTime();
    const QString stamp = created_.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // the fiscal year is taken as the calendar year of the period (its last two digits
    // end the accounting number)
    const QString fiscalStart = QStringLiteral("20") + accountingNo_.right(2) + QStringLiteral("0101");
    // The header is read by position, so fields without content must be written as well.
    // Reader::GetField takes consultant and client from index 10 and 11, the fiscal year start
    // from 12, the account length from 13 and the dates from 14 and 15.
    QStringList h;
    if (bookings) {
        h << quoted("EXTF") << "700"
          << "21" << quoted("Buchungsstapel") << "13" << stamp << "" << quoted("RE") << quoted("") << quoted("")
          << consultant_ << client_ << fiscalStart << QString::number(accountLength_)
          << (dateFrom_.isEmpty() ? QString() : fullDate(dateFrom_))
          << (dateTo_.isEmpty() ? QString() : fullDate(dateTo_)) << quoted("") << quoted("") << "1"
          << "0"
          << "0" << quoted("EUR") << "" << quoted("") << ""
          << "" << quoted("") << ""
          << "" << quoted("") << quoted("");
    } else {
        // Same positions as above, but index 14 and 15 stay empty here even if the header record
        // held dates.
        h << quoted("EXTF") << "700"
          << "16" << quoted("Debitoren/Kreditoren") << "5" << stamp << "" << quoted("RE") << quoted("") << quoted("")
          << consultant_ << client_ << fiscalStart << QString::number(accountLength_) << ""
          << "" << quoted("") << quoted("") << ""
          << ""
          << "" << quoted("") << "" << quoted("") << ""
          << "" << quoted("") << ""
          << "" << quoted("") << quoted("");
    }
    // The first line is the header, the second the headings, and data starts with the third.
    // Reader::CreateTempSet counts on this order when it begins the rows at index 2.
    QString text = h.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    text += (bookings ? bookingColumns() : debtorColumns()).join(QLatin1Char(';')) + QStringLiteral("\r\n");
    const QString& kinds = bookings ? bookingLayout().kinds : debtorLayout().kinds;
    for (const QStringList& row : rows_) {
        QStringList cells;
        // Rows are created with the full number of columns of their format, so the index fits the
        // kinds. An empty text cell comes out as "", an empty number as nothing between two
        // semicolons.
        for (int i = 0; i < row.size(); ++i)
            cells << (kinds[i] == QLatin1Char('T') ? quoted(row[i]) : row[i]);
        text += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }

    // one booking batch per fiscal year: the year in the name keeps the batches of one run apart
    final_ = QDir(folder_).filePath(kPrefix
        + (bookings ? QStringLiteral("Buchungsstapel_WJ") + fiscalStart.left(4) + QLatin1Char('_')
                    : QStringLiteral("Debitoren_Kreditoren_"))
        + stamp + kSuffix);
    // Placed beside the final file, so publishing stays within one folder. The path is set before
    // the file is opened, which lets discard() find a partly written one.
    pending_ = final_ + QStringLiteral(".tmp");
    QFile file(pending_);
    const QByteArray bytes = rtl::toCp1252(text);
    // A short write counts as a failure. flush() passes Qt's buffer on to the system here, so that
    // an error at that point is noticed before the file is taken as finished.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        // Closed before discard(), because Windows does not delete a file that is still held open
        // this way.
        file.close();
        discard();
        return fail(LowLevelIo, QString(), file.errorString());
    }
    file.close();
    return Ok;
}

// Answers false when no finished file is waiting. If the move fails, the pending path is kept, so
// the call can be repeated or the file discarded.
bool Writer::publish()
{
    if (pending_.isEmpty())
        return false;
    // the finished batch takes the place of one of the same name in one step
    const bool ok = rtl::publishFile(pending_, final_) == 0;
    if (ok)
        pending_.clear();
    return ok;
}

// Deletes just the temporary file, not one under the final name. The path is forgotten even when
// the deletion fails, and a call with nothing pending has no effect.
void Writer::discard()
{
    if (!pending_.isEmpty())
        QFile::remove(pending_);
    pending_.clear();
}

std::int16_t Writer::GetFirstError(FieldError& error)
{
    nextError_ = 0;
    return GetNextError(error);
}

// Walks the list from where the last call stopped. At the end it answers NotFound and leaves the
// caller's error object as it was.
std::int16_t Writer::GetNextError(FieldError& error)
{
    if (nextError_ >= errors_.size())
        return NotFound;
    error = errors_[nextError_++];
    return Ok;
}

std::int16_t Writer::DeleteAllErrors()
{
    errors_.clear();
    // The position must go back together with the list, or new entries would be passed over.
    nextError_ = 0;
    return Ok;
}

} // namespace datev

namespace datev {

namespace {

// the lines of the text, split into fields; quoted fields may hold ';', doubled quotes and
// line breaks
QList<QStringList> splitLines(const QString& text)
{
    // Goes through the text once and remembers whether it is inside quotes, where semicolons and
    // line breaks are ordinary characters. The input "a;""b""";5 yields two fields, a;"b" and 5.
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    // Tells whether the current line has begun. A text ending in a line break therefore gives no
    // extra empty line, whereas an empty line in the middle gives one empty field.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row stand for one in the content, and the second is skipped. A
                // single one ends the quoted part.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        any = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Takes "\r\n" as one break; a lone "\r" or "\n" ends a line as well.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // Stores the last line when the text ends without a line break.
    if (any || !field.isEmpty() || !fields.isEmpty()) {
        fields << field;
        lines << fields;
    }
    return lines;
}

// "yyyymmdd" -> "ddmmyy"
QString shortDate(const QString& yyyymmdd)
{
    // Reverses fullDate(): "20241231" gives "31" + "12" + "24" = "311224". A text of another
    // length, such as an empty header date, gives an empty one.
    return yyyymmdd.size() == 8 ? yyyymmdd.mid(6, 2) + yyyymmdd.mid(4, 2) + yyyymmdd.mid(2, 2) : QString();
}

} // namespace

std::int16_t Reader::Open(const QString& setTemplate, int, const QString& path, int)
{
    // Clears the state of an earlier file first, so a failed Open() leaves the Reader closed
    // rather than answering from old lines.
    Close();
    if (setTemplate == QLatin1String("Datev-DVSW-KNE")) {
        // no carrier file in this format: every read answers empty fields
        carrier_ = true;
        open_ = true;
        return Ok;
    }
    bool bookings;
    if (setTemplate == QLatin1String("Datev-FBOP-BW-KNE"))
        bookings = true;
    else if (setTemplate == QLatin1String("Datev-OPOS-ST-KNE"))
        bookings = false;
    else
        return ReaderOpenFailed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReaderOpenFailed;
    const QList<QStringList> lines = splitLines(rtl::fromCp1252(file.readAll()));
    const QString category = bookings ? QStringLiteral("21") : QStringLiteral("16");
    // GetField reads the header up to index 15 without checking again, hence the 16 fields, and
    // the second line must exist for the headings. The category keeps a debtor file from being
    // opened as bookings and the other way round.
    if (lines.size() < 2 || lines[0].size() < 16 || lines[0][0] != QLatin1String("EXTF") || lines[0][2] != category)
        return ReaderOpenFailed;
    lines_ = lines;
    // The headings come from the file itself, so cells are found by name even if its columns stand
    // in another order than in the tables above.
    columns_ = lines[1];
    bookings_ = bookings;
    open_ = true;
    return Ok;
}

std::int16_t Reader::CreateTempSet(const QString& recordTemplate)
{
    if (!open_)
        return NotOpen;
    if (carrier_) {
        record_ = recordTemplate;
        return Ok;
    }
    const bool header = recordTemplate.endsWith(QLatin1String("vorlauf-KNE"))
        || recordTemplate.endsWith(QLatin1String("Versionssatz"));
    const QString data
        = bookings_ ? QStringLiteral("Datev-FBOP-Buchungssatz-KNE") : QStringLiteral("Datev-Stammsatz-KNE");
    if (!header && recordTemplate != data)
        return NotFound;
    record_ = recordTemplate;
    // Index 0 selects the header; data begins at 2, behind the headings. Choosing the data
    // template again at index 5 goes on from there, but choosing a header template in between sets
    // 0 and so restarts the rows at 2.
    next_ = header ? 0 : (next_ < 2 ? 2 : next_);
    // Requires a new ReadTempSet before GetField answers, so no value of the former record is
    // returned for the new template.
    current_ = -1;
    return Ok;
}

// Makes the next record current. ReadFailed marks the end: for data after the last line, for the
// header on the second call, since next_ stays 0 there and current_ shows that it was read. At the
// end of the data the last record remains current.
std::int16_t Reader::ReadTempSet(int* out)
{
    if (out)
        *out = 0;
    if (!open_ || record_.isEmpty())
        return NoTempSetForRead;
    // Succeeds on each call, so a loop that waits for ReadFailed would not end on a carrier set.
    if (carrier_)
        return Ok;
    const bool header = next_ == 0;
    if (header ? current_ == 0 : next_ >= lines_.size())
        return ReadFailed;
    current_ = next_;
    if (!header)
        ++next_;
    return Ok;
}

std::int16_t Reader::GetField(const QString& name, QString& value) const
{
    // A refused call thus leaves an empty value rather than the one from the call before.
    value.clear();
    if (carrier_)
        return record_.isEmpty() ? NoTempSetForRead : Ok;
    if (!open_ || current_ < 0)
        return NoTempSetForRead;
    const QStringList& h = lines_[0];
    if (current_ == 0) {
        // "20240101" gives "24". The header holds no accounting number, so it is put together from
        // four fixed digits for the format and this year, for example "000124" for bookings.
        const QString year = h[12].mid(2, 2);
        if (name == QLatin1String("Berater"))
            value = h[10];
        else if (name == QLatin1String("Mandant"))
            value = h[11];
        else if (name == QLatin1String("Abrechnungsnummer"))
            value = (bookings_ ? QStringLiteral("0001") : QStringLiteral("0189")) + year;
        else if (name == QLatin1String("Datum-von"))
            value = shortDate(h[14]);
        else if (name == QLatin1String("Datum-bis"))
            value = shortDate(h[15]);
        else if (name == QLatin1String("Versionskennzeichen"))
            value = QStringLiteral("1,%1,%1,SELF").arg(h[13]);
        else
            return NotFound;
        return Ok;
    }
    const QStringList& line = lines_[current_];
    // Looks the cell up by its heading. A heading missing from the file, or a line shorter than
    // the headings, gives an empty text instead of an error.
    auto cell = [&](const QString& column) {
        const qsizetype i = columns_.indexOf(column);
        return i >= 0 && i < line.size() ? line[i] : QString();
    };
    if (bookings_) {
        if (name == QLatin1String("Umsatz")) {
            const QString amount = cell(bookingColumns()[Amount]);
            bool ok = false;
            // Removing the comma gives cents, "123,45" becoming 12345, and "H" makes it -12345.
            // This needs two digits after the comma, as the Writer puts them. An empty amount
            // cannot be converted and ends in ReadFailed.
            const qlonglong cents = QString(amount).remove(QLatin1Char(',')).toLongLong(&ok);
            if (!ok)
                return ReadFailed;
            const bool credit = cell(bookingColumns()[DebitCredit]) == QLatin1String("H");
            value = QString::number(credit ? -cents : cents);
        } else if (name == QLatin1String("BU-Schluessel")) {
            // "3" comes back as "03", and an empty cell counts as 0 and gives "00".
            value = QStringLiteral("%1").arg(cell(bookingColumns()[TaxKey]).toInt(), 2, 10, QLatin1Char('0'));
        } else if (name == QLatin1String("Datum")) {
            // "0105" comes back as "105", without the zero the Writer added; an empty cell gives
            // "0".
            value = QString::number(cell(bookingColumns()[DocDate]).toInt());
        } else {
            // Fields whose cells are handed over unchanged; the map is built once, on the first
            // use.
            static const QMap<QString, int> plain { { "Konto", Account }, { "Gegenkonto", Contra },
                { "Belegfeld1", DocNo }, { "Text", BookingText }, { "EG-ID", EuVatId },
                { "Waehrungskennung", Currency } };
            const auto it = plain.constFind(name);
            if (it == plain.cend())
                return NotFound;
            value = cell(bookingColumns()[it.value()]);
        }
        return Ok;
    }
    // In debtor files the name is the field number itself, such as "103" for the name of the firm.
    // One row answers for all its field numbers, where the Writer needs a WriteTempSet for each.
    bool ok = false;
    const int column = debtorColumnOf(name.toInt(&ok));
    if (!ok || column < 0)
        return NotFound;
    // Joins "DE" and "123456789" to "DE123456789", the counterpart of the split in WriteTempSet.
    value = column == DEuVatId ? cell(debtorColumns()[DEuCountry]) + cell(debtorColumns()[DEuVatId])
                               : cell(debtorColumns()[column]);
    return Ok;
}

// Puts the Reader back to its closed state and may be called when nothing is open, as Open() does
// at its start.
std::int16_t Reader::Close()
{
    open_ = false;
    carrier_ = false;
    record_.clear();
    lines_.clear();
    columns_.clear();
    next_ = 0;
    current_ = -1;
    return Ok;
}

} // namespace datev
