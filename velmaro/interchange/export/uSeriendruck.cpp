/*
 * Reads the customers with their order contacts from the database, writes them to a mail merge
 * file and hands that file to the word processor. WordSeriendruck is the entry: it picks the
 * folder, lets SeriendruckDateiSchreiben do the writing and turns the outcome into messages. The
 * writer walks the table of SeriendruckFelder once for the field names and once per customer, so
 * that table alone fixes the number and order of the columns. The merge calls follow a fixed
 * sequence: open, field names, then fields and end of record for each customer, and close. The
 * desktop steps can be replaced through SeriendruckDienste.
 */
#include "velmaro/interchange/export/uSeriendruck.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "mergefile/Quorlap.h"
#include "platform/desktop/OpenWith.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/documents/engine/uTextVariablen.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <exception>

namespace {

// the merge file's minor version 1
constexpr int kQuorlapVersion = 2;

// The outer join keeps customers without an order contact; their contact columns come back null
// and are written as empty fields. Both tables have PHONE1, PHONE2, FAX, MOBILE and EMAIL, so the
// contact's columns get aliases such as PHONE11, and the field table looks them up by these names.
// Rows with an ID of zero or less are left out.
const char* const kSeriendruckSql
    = "SELECT BAS_CUSTOMERS.ID, BAS_CUSTOMERS.CUSTKIND, BAS_CUSTOMERS.CUSTNO, BAS_CUSTOMERS.ADDRESS,"
      " BAS_CUSTOMERS.TITLE, BAS_CUSTOMERS.NAME1, BAS_CUSTOMERS.NAME2, BAS_CUSTOMERS.NAME3, BAS_CUSTOMERS.STREET,"
      " BAS_CUSTOMERS.COUNTRY, BAS_CUSTOMERS.ZIPCODE, BAS_CUSTOMERS.CITY, BAS_CUSTOMERS.PHONE1,"
      " BAS_CUSTOMERS.PHONE2, BAS_CUSTOMERS.FAX, BAS_CUSTOMERS.MOBILE, BAS_CUSTOMERS.EMAIL, BAS_CUSTOMERS.WEBSITE,"
      " BAS_CUSTOMERS.DEBITORNO, BAS_CUSTOMERS.DISCOUNT, BAS_CUSTOMERS.NOTES, BAS_CUSTOMERS.INDIVIDUAL1,"
      " BAS_CUSTOMERS.INDIVIDUAL2, BAS_CUSTOMERS.INDIVIDUAL3, BAS_CUSTOMERS.INDIVIDUAL4,"
      " BAS_CUSTOMERS.INDIVIDUAL5,"
      " BAS_CUSTOMERS_CONTACTS.CONTADDR, BAS_CUSTOMERS_CONTACTS.CONTTITLE, BAS_CUSTOMERS_CONTACTS.CONTNAME1,"
      " BAS_CUSTOMERS_CONTACTS.CONTNAME2, BAS_CUSTOMERS_CONTACTS.CONTPOS,"
      " BAS_CUSTOMERS_CONTACTS.PHONE1 AS PHONE11, BAS_CUSTOMERS_CONTACTS.PHONE2 AS PHONE21,"
      " BAS_CUSTOMERS_CONTACTS.FAX AS FAX1, BAS_CUSTOMERS_CONTACTS.MOBILE AS MOBILE1,"
      " BAS_CUSTOMERS_CONTACTS.EMAIL AS EMAIL1"
      " FROM BAS_CUSTOMERS"
      " LEFT OUTER JOIN BAS_CUSTOMERS_CONTACTS ON (BAS_CUSTOMERS.CONTACTIDORD = BAS_CUSTOMERS_CONTACTS.ID)"
      " WHERE BAS_CUSTOMERS.ID>0"
      " ORDER BY BAS_CUSTOMERS.CUSTNO";

void fehlerZeigen(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
        QStringLiteral("In der Funktion uDataModuleImportRoutinen.WordSeriendruck ist ein Fehler aufgetreten!\r\n"
                       "Meldung: ")
            + text,
        ui::buttons(ui::Ok) });
}

// The merge file writer's handle: closed when it goes, also after an exception.
class MergeDatei
{
public:
    explicit MergeDatei(const QString& datei)
        : h_(MRGInitDataFile(kQuorlapVersion, QFile::encodeName(datei).constData()))
    {
    }
    // Covers the early returns and exceptions; after schliessen the handle is 0 and nothing is
    // left to close here.
    ~MergeDatei()
    {
        if (h_ != 0)
            MRGCloseDataFile(h_);
    }
    // A copy would hold the same handle and close it a second time.
    MergeDatei(const MergeDatei&) = delete;
    MergeDatei& operator=(const MergeDatei&) = delete;
    MRGHandle handle() const { return h_; }
    // true when everything was written
    bool schliessen()
    {
        // The handle is given up before the close, so the destructor does not close it again even
        // when the close reports a failure. Call this once, and only with an open file.
        const MRGHandle h = h_;
        h_ = 0;
        return MRGCloseDataFile(h) != 0;
    }

private:
    MRGHandle h_;
};

} // namespace

const std::vector<TSeriendruckFeld>& SeriendruckFelder()
{
    using F = TSeriendruckFeld;
    // A new entry needs a column or alias of the same name in kSeriendruckSql, or a branch of its
    // own in SeriendruckDateiSchreiben as ADRESSCOMPLETE and LETTERADRESS have. Captions must not
    // contain a semicolon, because that separates the names in the header.
    static const std::vector<TSeriendruckFeld> felder = {
        { "CUSTNO", "Kundennummer", F::kGanzzahl },
        { "ADRESSCOMPLETE", "Adresse komplett", 500 },
        { "LETTERADRESS", "Briefanrede", 70 },
        { "ADDRESS", "Anrede", 30 },
        { "TITLE", "Titel", 30 },
        { "NAME1", "Nachname/Firmenname", 50 },
        { "NAME2", "Vorname", 50 },
        { "NAME3", "Namenszusatz", 50 },
        { "STREET", "Straße", 50 },
        { "COUNTRY", "Land", 5 },
        { "ZIPCODE", "PLZ", 10 },
        { "CITY", "Ort", 50 },
        { "PHONE1", "Telefon 1", 40 },
        { "PHONE2", "Telefon 2", 40 },
        { "FAX", "Fax", 40 },
        { "MOBILE", "Mobiltelefon", 40 },
        { "EMAIL", "Email", 50 },
        { "WEBSITE", "Internetadresse", 50 },
        { "DEBITORNO", "Debitorennummer", 10 },
        { "DISCOUNT", "Rabatt in %", F::kDezimal },
        { "INDIVIDUAL1", "Individuelles Feld 1", 50 },
        { "INDIVIDUAL2", "Individuelles Feld 2", 50 },
        { "INDIVIDUAL3", "Individuelles Feld 3", 50 },
        { "INDIVIDUAL4", "Individuelles Feld 4", 50 },
        { "INDIVIDUAL5", "Individuelles Feld 5", 50 },
        { "NOTES", "Anmerkungen", F::kMemo },
        { "CONTADDR", "Ansprechp. Anrede", 30 },
        { "CONTTITLE", "Ansprechp. Titel", 30 },
        { "CONTNAME1", "Ansprechp. Nachname", 30 },
        { "CONTNAME2", "Ansprechp. Vorname", 20 },
        { "CONTPOS", "Ansprechp. Position", 30 },
        { "PHONE11", "Ansprechp. Telefon 1", 40 },
        { "PHONE21", "Ansprechp. Telefon 2", 40 },
        { "FAX1", "Ansprechp. Fax", 40 },
        { "MOBILE1", "Ansprechp. Mobiltelefon", 40 },
        { "EMAIL1", "Ansprechp. Email", 50 },
    };
    return felder;
}

TSeriendruckDienste& SeriendruckDienste()
{
    // One instance for the whole process, handed out by reference: a function set here stays in
    // effect for later merges until it is reset.
    static TSeriendruckDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(SeriendruckDienste,
    { QStringLiteral("Ordner"), QStringLiteral("empty: the documents folder") },
    { QStringLiteral("TextverarbeitungGefunden"), QStringLiteral("empty: the desktop is asked") },
    { QStringLiteral("DateiOeffnen"), QStringLiteral("empty: the desktop opener") })

int SeriendruckDateiSchreiben(const QString& datei, int& ersetzteFelder, QString& fehler)
{
    ersetzteFelder = 0;
    if (!DataModuleMain) {
        fehler = QStringLiteral("Keine Verbindung zur Datenbank.");
        return -1;
    }
    fb::Transaction lesen(DataModuleMain->IB_ConnectionMain);
    lesen.setReadOnly(true);
    fb::Query q(DataModuleMain->IB_ConnectionMain, &lesen);
    q.setSql(QString::fromLatin1(kSeriendruckSql));
    q.open();

    // the texts go to the writer as Windows-1252; a character it cannot hold becomes "?"
    auto ansi = [&](const QString& text) {
        // Counts fields, not characters: a name with three characters that do not fit adds 1. The
        // captions are converted without this function and so do not count.
        if (!rtl::fitsCp1252(text))
            ++ersetzteFelder;
        return rtl::toCp1252(text);
    };

    // Created only after the query is open, so a query that throws does not begin a file.
    MergeDatei merge(datei);
    if (merge.handle() == 0) {
        fehler = QStringLiteral("Die Datei %1 konnte nicht angelegt werden.").arg(datei);
        return -1;
    }
    const auto& felder = SeriendruckFelder();
    QStringList namen;
    for (const auto& f : felder)
        namen << QString::fromUtf8(f.beschriftung);
    // The count passed here must match the number of MRGAddField calls per record; both come from
    // the same table.
    MRGCreateFieldNames(merge.handle(), rtl::toCp1252(namen.join(QLatin1Char(';'))).constData(), int(felder.size()));

    int anzahl = 0;
    for (q.first(); !q.eof(); q.next()) {
        auto text = [&](const char* feld) { return q.fieldByName(QString::fromLatin1(feld)).asString(); };
        for (const auto& f : felder) {
            const QString feld = QString::fromLatin1(f.feld);
            QString wert;
            if (feld == QLatin1String("ADRESSCOMPLETE")) {
                wert = AnschriftFormatierenNachVorlage(q.fieldByName(QStringLiteral("CUSTKIND")).asInteger(),
                    text("ADDRESS"), text("TITLE"), text("NAME1"), text("NAME2"), text("NAME3"), text("STREET"),
                    text("COUNTRY"), text("ZIPCODE"), text("CITY"), text("CONTADDR"), text("CONTTITLE"),
                    text("CONTNAME1"), text("CONTNAME2"));
            } else if (feld == QLatin1String("LETTERADRESS")) {
                wert = deFormatLetterAddress(text("ADDRESS"), text("TITLE"), text("NAME1"), text("CONTADDR"),
                    text("CONTTITLE"), text("CONTNAME1"), QStringLiteral("D"));
            } else {
                const fb::Field wertFeld = q.fieldByName(feld);
                // A null still ends in an added field, an empty one. Skipping it would shift the
                // later values of the record under the wrong names.
                if (wertFeld.isNull())
                    wert.clear();
                else if (f.breite == TSeriendruckFeld::kGanzzahl)
                    wert = QString::number(wertFeld.asInt64());
                else if (f.breite == TSeriendruckFeld::kDezimal)
                    wert = rtl::FormatFixed(wertFeld.asDouble(), 2);
                else
                    wert = wertFeld.asString();
            }
            // Only positive widths cut; the negative kinds, the memo among them, go through at
            // full length. A NAME1 of 60 characters keeps its first 50. The cut comes before the
            // conversion, so a character beyond the width is not counted as replaced.
            if (f.breite > 0)
                wert = wert.left(f.breite);
            MRGAddField(merge.handle(), ansi(wert).constData());
        }
        MRGEndRecord(merge.handle());
        ++anzahl;
    }
    q.close();
    lesen.commit();
    // The explicit close is what tells whether the data was written; the destructor drops that
    // result. A failure here turns the whole run into -1, whatever number of customers was passed
    // to the writer.
    if (!merge.schliessen()) {
        fehler = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(datei);
        return -1;
    }
    return anzahl;
}

int WordSeriendruck()
{
    const TSeriendruckDienste& d = SeriendruckDienste();
    try {
        QString ordner = d.Ordner ? d.Ordner() : TWindowsSystem::GetSpecialFolderPath();
        QDir().mkpath(ordner);
        const QString datei = QDir(ordner).filePath(QString::fromLatin1(kSeriendruckDatei));
        int ersetzt = 0;
        QString fehler;
        int anzahl = 0;
        {
            // The block ends the wait cursor before one of the messages below is shown.
            ui::WaitCursor sanduhr;
            anzahl = SeriendruckDateiSchreiben(datei, ersetzt, fehler);
        }
        if (anzahl < 0) {
            fehlerZeigen(fehler);
            return -1;
        }
        if (ersetzt > 0)
            ui::showMessage({ ui::Icon::Information, QStringLiteral("Seriendruck-Assistent"),
                QStringLiteral("%1 Feld(er) enthielten Zeichen, die im Seriendruck nicht dargestellt werden können. "
                               "Diese Zeichen wurden durch \"?\" ersetzt.")
                    .arg(ersetzt),
                ui::buttons(ui::Ok) });
        // Asked only after the file is written, so that without a word processor the user still
        // has the data and is told the path.
        const bool gefunden
            = d.TextverarbeitungGefunden ? d.TextverarbeitungGefunden() : desktop::hasApplicationFor(datei);
        if (!gefunden) {
            ui::showMessage({ ui::Icon::Information, QStringLiteral("Seriendruck-Assistent"),
                QStringLiteral("Es wurde kein Programm für Seriendruckdateien (*.wpd) auf Ihrem System gefunden.\r\n"
                               "Die Seriendruckdaten wurden in der Datei %1 gespeichert.")
                    .arg(QDir::toNativeSeparators(datei)),
                ui::buttons(ui::Ok) });
            return 0;
        }
        const bool geoeffnet = d.DateiOeffnen ? d.DateiOeffnen(datei) : desktop::openFile(datei);
        if (!geoeffnet) {
            fehlerZeigen(QStringLiteral("Die Datei %1 konnte nicht geöffnet werden.").arg(datei));
            return -1;
        }
        return 1;
    } catch (const std::exception& e) {
        // Database errors thrown while reading arrive here, since SeriendruckDateiSchreiben
        // reports only its own failures through fehler.
        fehlerZeigen(QString::fromUtf8(e.what()));
        return -1;
    }
}
