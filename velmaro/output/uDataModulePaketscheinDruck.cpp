/*
 * Turns one order, delivery note, invoice or letter into a text file with one semicolon-separated
 * data line. PaketscheinDruck is the outer shell that turns an exception into a message and -1;
 * exportieren does the work in a fixed order: settings, document row, column values, file. The
 * values, the switches and the column table are matched by position, so the enum of indexes and
 * the table must keep the same order. The queries run in the caller's transaction when one is
 * given and so see its uncommitted changes.
 */
#include "velmaro/output/uDataModulePaketscheinDruck.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/engine/uTextVariablen.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace output {

namespace {

const QString kAllgemein = QStringLiteral("ALLGEMEIN");
const QString kFelder = QStringLiteral("EXPORTFELDER");

struct Spalte
{
    const char* name; // column name in the header line
    const char* schalter; // key of "EXPORTFELDER"; null: always written
    int laenge; // characters at most; 0: a number
};

// the columns in their order
const Spalte kSpalten[] = {
    { "Kundennummer", "KUNDENNUMMER", 15 },
    { "Name_1", "NAME1", 35 },
    { "Name_2", "NAME2", 35 },
    { "Name_3", "NAME3", 35 },
    { "Strasse", "STRASSE", 35 },
    { "Land", nullptr, 4 },
    { "Plz", nullptr, 0 },
    { "Ort", "ORT", 40 },
    { "Gewicht", "GEWICHT", 5 },
    { "Lieferscheinnummer", "LIEFERSCHEINNUMMER", 15 },
    { "Rechnungsnummer", "RECHNUNGSNUMMER", 15 },
    { "Nachnahme_Betrag", nullptr, 0 },
    { "Verwendungszweck", "VERWENDUNGSZWECK", 30 },
    { "Telefon", "TELEFON", 30 },
    { "Telefax", "TELEFAX", 30 },
};
// Indexes into kSpalten and into the value list, in the table's order. cAnzahl sizes the arrays
// and ends the loops, so a new column needs a row in the table and a name at the same place here.
enum : size_t {
    cKundennummer,
    cName1,
    cName2,
    cName3,
    cStrasse,
    cLand,
    cPlz,
    cOrt,
    cGewicht,
    cLieferschein,
    cRechnung,
    cNachnahme,
    cZweck,
    cTelefon,
    cTelefax,
    cAnzahl
};

// Shared by the order, delivery note and letter queries. The invoice query spells the same columns
// out with its table prefix, so a column added here and read in exportieren has to be added there
// too, in the SELECT and in the GROUP BY.
const char* const kKopfSpalten
    = "CUSTKIND, CUSTID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY,"
      " CONTACTADDR, CONTACTTITLE, CONTACTNAME1, CONTACTNAME2";

void meldung(const QString& text, ui::Icon icon = ui::Icon::Information)
{
    ui::showMessage({ icon, QString(), text });
}

// a value of the file: no separator and no line break inside, cut to its length
QString feld(QString wert, int laenge)
{
    // A semicolon inside a value would shift the columns after it and a line break would split the
    // record. Each such character becomes one space, so CR LF turns into two.
    for (QChar& c : wert)
        if (c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    // A length of 0 means uncut: a 40-character name in a column of 35 loses its last 5, while an
    // amount stays whole.
    return laenge > 0 ? wert.left(laenge) : wert;
}

// The query for the document's address row. An unknown source gives an empty text, which the
// caller reports as missing data.
QString sqlKopf(int quelle, int id)
{
    const QString spalten = QString::fromLatin1(kKopfSpalten);
    switch (quelle) {
    case pqAuftrag:
        return QStringLiteral("SELECT ID, ") + spalten + QStringLiteral(" FROM MOV_ORDERS WHERE ID=")
            + QString::number(id);
    case pqLieferschein:
        return QStringLiteral("SELECT ID, DELNO, DELDATE, ") + spalten
            + QStringLiteral(" FROM MOV_DELIVERIES WHERE ID=") + QString::number(id);
    case pqRechnung:
        // The address comes from the delivery note, reached through the invoice positions and the
        // delivery positions they point to. The grouping folds the many position rows into one per
        // delivery note. With inner joins, an invoice without such positions gives no row and ends
        // as missing data.
        return QStringLiteral(
            "SELECT D.CUSTKIND, D.CUSTID, D.ADDRESS, D.TITLE, D.NAME1, D.NAME2, D.NAME3, D.STREET, D.COUNTRY, "
            "D.ZIPCODE, D.CITY, D.CONTACTADDR, D.CONTACTTITLE, D.CONTACTNAME1, D.CONTACTNAME2, D.DELDATE, D.DELNO, "
            "I.ID, I.INVNO, I.TOTALGROSS, I.PAYCONDITION "
            "FROM MOV_INVOICES_POSITIONS IP INNER JOIN MOV_INVOICES I ON I.ID = IP.INVID "
            "INNER JOIN MOV_DELIVERIES_POSITIONS DP ON DP.ID = IP.DELPOSID "
            "INNER JOIN MOV_DELIVERIES D ON D.ID = DP.DELID "
            "WHERE I.ID = :REID "
            "GROUP BY D.CUSTKIND, D.CUSTID, D.ADDRESS, D.TITLE, D.NAME1, D.NAME2, D.NAME3, D.STREET, D.COUNTRY, "
            "D.ZIPCODE, D.CITY, D.CONTACTADDR, D.CONTACTTITLE, D.CONTACTNAME1, D.CONTACTNAME2, D.DELDATE, D.DELNO, "
            "I.ID, I.INVNO, I.TOTALGROSS, I.PAYCONDITION");
    case pqBrief:
        return QStringLiteral("SELECT ID, ") + spalten + QStringLiteral(" FROM MOV_LETTERS WHERE ID=")
            + QString::number(id);
    default:
        return QString();
    }
}

// First letter of the file name. It keeps documents of different kinds with the same ID apart:
// order 12 becomes O12.txt, delivery note 12 becomes D12.txt.
QChar quellBuchstabe(int quelle)
{
    switch (quelle) {
    case pqAuftrag:
        return QLatin1Char('O');
    case pqLieferschein:
        return QLatin1Char('D');
    case pqRechnung:
        return QLatin1Char('I');
    default:
        return QLatin1Char('L');
    }
}

// the settings file on first use: its folder asked for; false when cancelled
bool einstellungenAnlegen(const QString& ini)
{
    const QString ordner
        = ui::folderName({ QStringLiteral("Export-Pfad für die Paketscheindaten wählen"), TPfade::GetFrontendPath() });
    // Nothing is written before a folder is chosen, so after a cancel the settings file is still
    // missing and the next export asks again.
    if (ordner.isEmpty())
        return false;
    WriteINI(ini, kAllgemein, QStringLiteral("EXPORTPFAD"), ordner);
    WriteINI(ini, kAllgemein, QStringLiteral("ZAHLUNGSART_NACHNAME"), QStringLiteral("Nachnahme"));
    WriteINI(ini, kAllgemein, QStringLiteral("EXPORTUEBERSCHRIFTEN"), QStringLiteral("0"));
    // Switchable columns start switched on. Those without a switch get no key, since they cannot
    // be turned off.
    for (const Spalte& s : kSpalten)
        if (s.schalter)
            WriteINI(ini, kFelder, QString::fromLatin1(s.schalter), QStringLiteral("1"));
    return true;
}

std::int16_t exportieren(fb::Transaction* transaktion, int quelle, int id)
{
    const QString ini = QDir(TPfade::GetFrontendPath()).filePath(kPaketscheinEinstellungen);
    // The folder dialog appears only while the settings file is missing; an existing file with
    // gaps is completed by the steps below.
    if (!QFileInfo::exists(ini) && !einstellungenAnlegen(ini))
        return 0;
    QString ordner = ReadINI(ini, kAllgemein, QStringLiteral("EXPORTPFAD"));
    if (ordner.isEmpty()) {
        ordner = TPfade::GetFrontendPath();
        WriteINI(ini, kAllgemein, QStringLiteral("EXPORTPFAD"), ordner);
    }
    const QString nachnahme = ReadINI(ini, kAllgemein, QStringLiteral("ZAHLUNGSART_NACHNAME"));
    // An empty name would match payment terms with an empty label, so the export stops here, for
    // every kind of document. The key is written empty first so that the user finds it in the
    // file.
    if (nachnahme.isEmpty()) {
        WriteINI(ini, kAllgemein, QStringLiteral("ZAHLUNGSART_NACHNAME"), QString());
        meldung(QStringLiteral("Der Name der Zahlungsart Nachnahme wurde nicht definiert!\r\nÜberprüfen Sie die "
                               "Einstellungen in der qvPaketscheinDruck.ini"));
        return 0;
    }
    QString ueberschriften = ReadINI(ini, kAllgemein, QStringLiteral("EXPORTUEBERSCHRIFTEN"));
    if (ueberschriften.isEmpty()) {
        ueberschriften = QStringLiteral("0");
        WriteINI(ini, kAllgemein, QStringLiteral("EXPORTUEBERSCHRIFTEN"), ueberschriften);
    }
    bool geschrieben[cAnzahl];
    // Only the value "0" switches a column off; a missing key or any other text leaves it on.
    for (size_t i = 0; i < cAnzahl; ++i)
        geschrieben[i] = !kSpalten[i].schalter
            || ReadINI(ini, kFelder, QString::fromLatin1(kSpalten[i].schalter)) != QLatin1String("0");

    // the source
    const QString sql = sqlKopf(quelle, id);
    const QString keineDaten = QStringLiteral("Dei entsprechenden Daten konnten nicht ermittelt werden!");
    if (sql.isEmpty()) {
        meldung(keineDaten);
        return 0;
    }
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
    fb::Cursor q(c, &t);
    q.setSql(sql);
    // Only the invoice query has a parameter; the others carry the ID in their text.
    if (quelle == pqRechnung)
        q.paramByName(QStringLiteral("REID")).setInteger(id);
    // Closes the cursor on every way out, early returns and exceptions included. It is declared
    // after the cursor and is therefore destroyed before it.
    const fb::CloseAtEnd schliessen(q);
    q.open();
    if (q.eof()) {
        meldung(keineDaten);
        return 0;
    }
    const auto text = [&q](const char* name) { return q.fieldByName(QString::fromLatin1(name)).asString(); };

    // Starts with empty texts, so a column that gets no value below is still written as an empty
    // field and the later ones keep their place.
    std::vector<QString> werte(cAnzahl);
    // the name lines of the address format
    const QStringList alleZeilen
        = AnschriftFormatierenNachVorlage(q.fieldByName(QStringLiteral("CUSTKIND")).asInteger(), text("ADDRESS"),
            text("TITLE"), text("NAME1"), text("NAME2"), text("NAME3"), QString(), QString(), QString(), QString(),
            text("CONTACTADDR"), text("CONTACTTITLE"), text("CONTACTNAME1"), text("CONTACTNAME2"))
              .split(QStringLiteral("\r\n"));
    QStringList zeilen; // the lines that hold something
    for (const QString& z : alleZeilen)
        if (!z.trimmed().isEmpty())
            zeilen << z;
    // value() gives an empty text for an index beyond the list, so an address without lines, or a
    // third name missing from two lines, needs no check.
    werte[cName1] = zeilen.value(0);
    if (zeilen.size() == 2 || zeilen.size() == 3) {
        werte[cName2] = zeilen.value(1);
        werte[cName3] = zeilen.value(2);
    }
    werte[cStrasse] = text("STREET");
    bool zahl = false;
    // Converted here but judged only further down; text that is not a whole number leaves `zahl`
    // false.
    const int plz = text("ZIPCODE").trimmed().toInt(&zahl);
    werte[cOrt] = text("CITY");
    werte[cGewicht] = QStringLiteral("1");
    if (quelle == pqRechnung || quelle == pqLieferschein)
        werte[cLieferschein] = text("DELNO");
    if (quelle == pqRechnung) {
        werte[cRechnung] = text("INVNO");
        fb::Cursor z(c, &t);
        z.setSql(QStringLiteral("select LABEL from SUP_PAYCONDITIONS where ID = :ID"));
        z.paramByName(QStringLiteral("ID")).setInteger(q.fieldByName(QStringLiteral("PAYCONDITION")).asInteger());
        const fb::CloseAtEnd zs(z);
        z.open();
        const double brutto = q.fieldByName(QStringLiteral("TOTALGROSS")).asDouble();
        // An amount to collect needs both the exact label from the settings and a gross total
        // above zero. A credit note with a negative total therefore leaves amount and purpose
        // empty.
        if (!z.eof() && z.fieldByName(QStringLiteral("LABEL")).asString() == nachnahme && brutto > 0) {
            werte[cNachnahme] = rtl::FormatFixed(brutto, 2);
            werte[cZweck] = QStringLiteral("Rechnungsnr.: ") + text("INVNO");
        }
    }
    const int kunde = q.fieldByName(QStringLiteral("CUSTID")).asInteger();
    // The customer is looked up only when one of the three columns taken from it is switched on
    // and the document names a customer. Otherwise these columns stay empty.
    if ((geschrieben[cKundennummer] || geschrieben[cTelefon] || geschrieben[cTelefax]) && kunde >= 1) {
        fb::Cursor k(c, &t);
        k.setSql(QStringLiteral("select ID, CUSTNO, PHONE1, FAX, DELPHONE, DELFAX, INVPHONE, INVFAX from "
                                "BAS_CUSTOMERS where ID = :CUSTID"));
        k.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
        const fb::CloseAtEnd ks(k);
        k.open();
        if (!k.eof()) {
            werte[cKundennummer] = k.fieldByName(QStringLiteral("CUSTNO")).asString();
            const bool auftrag = quelle == pqAuftrag;
            // An order uses the customer's main numbers, the other kinds the numbers for
            // deliveries.
            werte[cTelefon] = k.fieldByName(auftrag ? QStringLiteral("PHONE1") : QStringLiteral("DELPHONE")).asString();
            werte[cTelefax] = k.fieldByName(auftrag ? QStringLiteral("FAX") : QStringLiteral("DELFAX")).asString();
        }
    }
    werte[cLand] = text("COUNTRY").isEmpty() ? QStringLiteral("D") : text("COUNTRY");
    // An empty, non-numeric or zero postcode ends the export before the file is touched or the
    // user is asked about replacing it.
    if (!zahl || plz < 1) {
        meldung(QStringLiteral("Die Postleitzahl wird benötigt!"));
        return 0;
    }
    werte[cPlz] = QString::number(plz);

    // the file
    const QString datei = QDir(ordner).filePath(QString(quellBuchstabe(quelle))
        + QString::number(quelle == pqRechnung ? q.fieldByName(QStringLiteral("ID")).asInteger() : id)
        + QStringLiteral(".txt"));
    // Any answer but Yes keeps the old file and still returns 1, because the export step counts as
    // done.
    if (QFileInfo::exists(datei)
        && ui::showMessage({ ui::Icon::Question, QStringLiteral("Paketscheindaten-Datei..."),
               QStringLiteral("Es exisitert bereits eine Paketscheindaten-Datei für diesen Vorgang. Soll diese ersetzt "
                              "werden?"),
               ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
        return 1;
    QStringList kopf, zeile;
    // Captions and values are collected in one pass, so both lines have the same columns. A
    // switched-off column vanishes from both instead of staying as an empty field.
    for (size_t i = 0; i < cAnzahl; ++i)
        if (geschrieben[i]) {
            kopf << QString::fromLatin1(kSpalten[i].name);
            zeile << feld(werte[i], kSpalten[i].laenge);
        }
    QByteArray inhalt;
    // The caption line is written only for exactly "1".
    if (ueberschriften == QLatin1String("1"))
        inhalt += kopf.join(QLatin1Char(';')).toUtf8() + "\r\n";
    inhalt += zeile.join(QLatin1Char(';')).toUtf8() + "\r\n";
    // written beside and renamed: a reader never sees half a file
    if (!rtl::replaceFileContent(datei, inhalt))
        throw std::runtime_error(("Die Datei " + datei + " kann nicht geschrieben werden.").toStdString());
    meldung(QStringLiteral("Die Paketscheindaten wurden erstellt!"));
    return 1;
}

} // namespace

std::int16_t PaketscheinDruck(fb::Transaction* transaktion, int quelle, int id)
{
    try {
        return exportieren(transaktion, quelle, id);
    } catch (const std::exception& e) {
        meldung(QStringLiteral("In der Funktion uDataModulePaketscheinDruck.PaketscheinDruck ist ein Fehler "
                               "aufgetreten!\r\nMeldung: ")
                + QString::fromUtf8(e.what()),
            ui::Icon::Error);
        // Tells a failure apart from 0, where the export ended without an error but wrote nothing.
        return -1;
    }
}

} // namespace output
