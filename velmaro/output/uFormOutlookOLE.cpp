/*
 * Exchanges customer and supplier addresses with a folder of vCard files. On export a database row
 * is written to a card, the file is shown, and the card's UID is stored in the row's
 * OUTLOOKENTRYID. Import reads the cards of the folder and uses the same UID to tell a known
 * customer from a new one. Showing a card and saving a customer go through replaceable functions.
 * Helpers report failures as exceptions, which the export and import functions turn into a message
 * and a return number.
 */
#include "velmaro/output/uFormOutlookOLE.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/desktop/OpenWith.h"
#include "platform/fb/Field.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uUN_Recordtypen.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/output/uKontaktKunde.h"
#include "velmaro/output/uVisitenkarte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace output {

namespace {

const QString kFehler = QStringLiteral("Es ist folgender Fehler aufgetreten: ");

void fehlerZeigen(const QString& meldung)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."), kFehler + meldung, ui::buttons(ui::Ok) });
}

// A missing column and a null value both give an empty text, so the same export code can read
// customer and supplier rows whose columns differ.
QString feld(fb::RowSet& d, const char* spalte)
{
    const fb::Field f = d.findField(QString::fromLatin1(spalte));
    return f.isValid() && !f.isNull() ? f.asString().trimmed() : QString();
}

// the files of the contacts folder, by name
QFileInfoList kartenDateien(const QString& ordner)
{
    QDir d(ordner);
    d.setSorting(QDir::Name);
    return d.entryInfoList({ QStringLiteral("*.vcf"), QStringLiteral("*.VCF") }, QDir::Files | QDir::Readable);
}

// Throws instead of returning an empty array, so an unreadable file cannot be mistaken for an
// empty one.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Die Datei " + pfad.toStdString() + " kann nicht gelesen werden.");
    return f.readAll();
}

// the file of the card with this id (its own name first, then every card of the folder) and
// the card's position in that file
QString karteSuchen(const QString& ordner, const QString& uid, TVisitenkarte& karte, int& position)
{
    QFileInfoList dateien = kartenDateien(ordner);
    // Export names a new file after the last part of its UID: "urn:uuid:12ab" is looked for in
    // "12ab.vcf" first. The other files follow because a card may have been moved or renamed.
    const QString eigene = uid.section(QLatin1Char(':'), -1) + QStringLiteral(".vcf");
    // The stable form keeps the remaining files in name order, so the search order stays
    // predictable.
    std::stable_partition(dateien.begin(), dateien.end(), [&](const QFileInfo& fi) { return fi.fileName() == eigene; });
    for (const QFileInfo& fi : dateien) {
        try {
            const std::vector<TVisitenkarte> karten = VCardsLesen(lesen(fi.absoluteFilePath()));
            for (size_t i = 0; i < karten.size(); ++i)
                if (karten[i].UID == uid) {
                    karte = karten[i];
                    position = static_cast<int>(i);
                    return fi.absoluteFilePath();
                }
        } catch (const std::exception&) {
            // a file that is no card cannot hold it
        }
    }
    // An empty path means not found; karte and position are then unchanged.
    return QString();
}

// the text of a file of cards with card `position` replaced by `karte`; the other cards
// stay as they were written
QByteArray karteErsetzen(const QByteArray& roh, int position, const QByteArray& karte)
{
    // Splitting only at the line feed leaves a carriage return in the line, so the sizes added up
    // below match the bytes of the original text.
    const QList<QByteArray> zeilen = roh.split('\n');
    int karteNr = -1;
    qsizetype anfang = -1, offset = 0;
    for (const QByteArray& z : zeilen) {
        // Trimming and upper case are for the comparison only; they drop the carriage return and
        // accept lower-case markers.
        const QByteArray t = z.trimmed().toUpper();
        // The counter moves only on a BEGIN line. For position 1 the first BEGIN makes it 0 and
        // the second makes it 1, where the start is noted.
        if (t == "BEGIN:VCARD" && ++karteNr == position)
            anfang = offset;
        // The offset passes the line and its line feed before END is tested, so the rest begins
        // after the replaced card. If the last line has no line feed, the offset is one too large,
        // which std::min corrects.
        offset += z.size() + 1;
        if (t == "END:VCARD" && anfang >= 0)
            return roh.left(anfang) + karte + roh.mid(std::min(offset, roh.size()));
    }
    // If the card's start or end is not found, the new card is appended and the existing text is
    // kept whole.
    return roh + karte;
}

void schreiben(const QString& pfad, const QByteArray& inhalt)
{
    if (!rtl::replaceFileContent(pfad, inhalt))
        throw std::runtime_error("Die Datei " + pfad.toStdString() + " kann nicht geschrieben werden.");
}

} // namespace

// Reads the folder from the settings or falls back to the user's data location, and creates it if
// needed. It does not report a failed creation, so callers test the folder themselves.
QString KontakteOrdner()
{
    QString ordner = ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, kKontakteOrdnerSchluessel).trimmed();
    if (ordner.isEmpty())
        ordner = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/velmaro/Kontakte");
    // Trailing slashes go because callers add their own: "/a//" becomes "/a". The size test leaves
    // the root "/" intact.
    while (ordner.size() > 1 && ordner.endsWith(QLatin1Char('/')))
        ordner.chop(1);
    QDir().mkpath(ordner);
    return ordner;
}

// Returns a reference to the one shared function object, so assigning to it replaces the viewer
// for later calls. It may also be emptied; the export tests for that before calling.
std::function<void(const QString& datei)>& KontaktAnzeigenDienst()
{
    static std::function<void(const QString&)> dienst = [](const QString& datei) { desktop::openFile(datei); };
    return dienst;
}
VELMARO_PLATZ_VERZEICHNEN(KontaktAnzeigenDienst, bool(KontaktAnzeigenDienst()))

std::function<int(TKundenRecord& kunde)>& KundenAnlegenDienst()
{
    // The import calls whatever is stored here for each customer record it has prepared.
    static std::function<int(TKundenRecord&)> dienst = KundeAusKontaktAnlegen;
    return dienst;
}
VELMARO_PLATZ_VERZEICHNEN(KundenAnlegenDienst, bool(KundenAnlegenDienst()))

short OutlookKontaktAnlegenUndZeigen(fb::RowSet& daten, QString& entryId)
{
    ui::WaitCursor sanduhr;
    try {
        const QString ordner = KontakteOrdner();
        if (!QFileInfo(ordner).isDir())
            throw std::runtime_error("Der Kontaktordner " + ordner.toStdString() + " kann nicht angelegt werden.");
        TVisitenkarte k;
        QString pfad;
        // Index of the card within its file, or -1 for a new card. It decides below whether the
        // file is written whole or only one card in it is exchanged: an index above 0 proves that
        // there are several cards, while 0 needs a count.
        int position = -1;
        // A card that is found is loaded into k, so values not set from the row below are carried
        // over from it.
        if (!entryId.trimmed().isEmpty())
            pfad = karteSuchen(ordner, entryId.trimmed(), k, position);
        if (pfad.isEmpty()) {
            position = -1;
            // a new card, also for a card that was deleted meanwhile
            k = TVisitenkarte();
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The UID ends with the file's base name, which lets karteSuchen try the right file
            // first on the next export.
            k.UID = QStringLiteral("urn:uuid:") + uuid;
            pfad = ordner + QLatin1Char('/') + uuid + QStringLiteral(".vcf");
        }
        // The old display name is dropped because the name fields below may have changed.
        k.Anzeigename.clear();
        k.Vorname = feld(daten, "NAME2");
        k.Nachname = feld(daten, "NAME1");
        k.Anrede = feld(daten, "ADDRESS");
        k.Email = feld(daten, "EMAIL");
        k.TelefonGeschaeft = feld(daten, "PHONE1");
        k.TelefonPrivat = feld(daten, "PHONE2");
        k.Mobil = feld(daten, "MOBILE");
        k.FaxGeschaeft = feld(daten, "FAX");
        k.Webseite = feld(daten, "WEBSITE");
        k.Strasse = feld(daten, "STREET");
        k.Ort = feld(daten, "CITY");
        k.PLZ = feld(daten, "ZIPCODE");
        k.Land = feld(daten, "COUNTRY");
        // The existence of the column decides, not its value: a customer row with an empty CUSTNO
        // still gets the category "Kunde". A row with neither column keeps the card's account and
        // categories.
        if (daten.findField(QStringLiteral("CUSTNO")).isValid()) {
            k.Konto = feld(daten, "CUSTNO");
            k.Kategorien = { QStringLiteral("Kunde") };
        } else if (daten.findField(QStringLiteral("SUPPNO")).isValid()) {
            k.Konto = feld(daten, "SUPPNO");
            k.Kategorien = { QStringLiteral("Lieferant") };
        }
        // a card inside a file of several cards is replaced there, the others kept
        schreiben(pfad,
            position > 0 || (position == 0 && VCardsLesen(lesen(pfad)).size() > 1)
                ? karteErsetzen(lesen(pfad), position, VCardSchreiben(k))
                : VCardSchreiben(k));
        // Set only after the file was written, so a failed write leaves the caller's id unchanged.
        entryId = k.UID;
        if (const auto& anzeigen = KontaktAnzeigenDienst())
            anzeigen(pfad);
        return 1;
    } catch (const std::exception& e) {
        fehlerZeigen(QString::fromStdString(e.what()));
        return -1;
    }
}

// Reads the partner, writes its card and stores the card's id, all in one transaction. The table
// name comes from two fixed texts, and the id is passed as a parameter.
short PartnerKontaktExportieren(int id, bool lieferant)
{
    const QString tabelle = lieferant ? QStringLiteral("BAS_SUPPLIER") : QStringLiteral("BAS_CUSTOMERS");
    try {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        fb::Statement q(DataModuleMain->IB_ConnectionMain, &t);
        q.setSql(QStringLiteral("select * from ") + tabelle + QStringLiteral(" where ID=:ID"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.execute();
        if (!q.hasRow())
            throw std::runtime_error("Der Datensatz ist nicht mehr vorhanden.");
        QString entryId = feld(q, "OUTLOOKENTRYID");
        // The called function has already shown its error, so this path only rolls back and
        // returns.
        if (OutlookKontaktAnlegenUndZeigen(q, entryId) != 1) {
            t.rollback();
            return -1;
        }
        // Storing the id makes the next export update the same card, and lets the import recognise
        // a customer.
        fb::Statement u(DataModuleMain->IB_ConnectionMain, &t);
        u.setSql(
            QStringLiteral("update ") + tabelle + QStringLiteral(" set OUTLOOKENTRYID=:OUTLOOKENTRYID where ID=:ID"));
        u.paramByName(QStringLiteral("OUTLOOKENTRYID")).setString(entryId);
        u.paramByName(QStringLiteral("ID")).setInteger(id);
        u.execute();
        t.commit();
        return 1;
    } catch (const std::exception& e) {
        fehlerZeigen(QString::fromStdString(e.what()));
        return -1;
    }
}

namespace TFormOutlookOLE {

// Gives the customer whose OUTLOOKENTRYID equals the card's UID, or 0 when there is none. The
// import treats 0 as a new customer.
int KundenId(const QString& entryId)
{
    fb::Statement q(DataModuleMain->IB_ConnectionMain);
    q.setSql(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS WHERE OUTLOOKENTRYID=:OUTLOOKENTRYID"));
    q.paramByName(QStringLiteral("OUTLOOKENTRYID")).setString(entryId);
    q.execute();
    return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asInteger() : 0;
}

} // namespace TFormOutlookOLE

// Returns 0 when the question is not answered with Yes and -1 when the folder cannot be read.
short OutlookKontakteImportieren()
{
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Kontakte importieren..."),
            QStringLiteral("Sind Sie sicher, dass Sie alle Kontakte aus dem \r\nStandard-Outlook-Kontaktordner "
                           "importieren wollen?"),
            ui::buttons(ui::Yes, ui::Cancel) })
        != ui::Yes)
        return 0;

    ui::WaitCursor sanduhr;
    const QString ordner = KontakteOrdner();
    if (!QFileInfo(ordner).isDir() || !QFileInfo(ordner).isReadable()) {
        fehlerZeigen(QStringLiteral("Der Kontaktordner ") + ordner + QStringLiteral(" kann nicht gelesen werden."));
        return -1;
    }
    // the files' texts first: the progress counts the cards
    std::vector<std::pair<QString, QByteArray>> dateien;
    int anzahl = 0;
    for (const QFileInfo& fi : kartenDateien(ordner)) {
        QFile f(fi.absoluteFilePath());
        // A file that cannot be opened stays in the list with an empty text.
        const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // Each file counts at least one step: files with 3 and 0 cards give 3 + 1 = 4. The loop
        // below matches this with one step for a file without cards.
        anzahl += std::max<int>(1, QString::fromUtf8(text).count(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive));
        dateien.emplace_back(fi.fileName(), text);
    }
    uFO_Statusanzeige01::Anzeigen(anzahl, QStringLiteral("Kontakte werden importiert..."), false);
    try {
        for (const auto& [name, text] : dateien) {
            std::vector<TVisitenkarte> karten;
            try {
                karten = VCardsLesen(text);
            } catch (const TVisitenkartenFehler& e) {
                // The file name is put in front so that the message tells which file is at fault.
                // The new exception leaves both loops, so the files after it are not imported.
                throw std::runtime_error(name.toStdString() + ": " + e.what());
            }
            if (karten.empty())
                uFO_Statusanzeige01::Aktualisieren();
            for (const TVisitenkarte& k : karten) {
                uFO_Statusanzeige01::Aktualisieren();
                // Cards without a last name are not imported. The progress step comes first
                // because they were counted too.
                if (k.Nachname.trimmed().isEmpty())
                    continue;
                TKundenRecord r;
                // A card without a UID is not looked up, since an empty id could match a customer
                // whose stored id is empty. It is treated as new.
                if (const int id = k.UID.isEmpty() ? 0 : TFormOutlookOLE::KundenId(k.UID); id > 0) {
                    // an imported customer again: only the fields of the card change
                    KundenRecordBearbeitungInitialisieren(r);
                    r.ID = id;
                } else {
                    r.ID = 0;
                    r.CUSTNO = 0;
                    r.PAYCONDITIONS = -1;
                    r.DELCONDITIONS = -1;
                }
                // Runs after both branches, so the card's values are laid over the prepared
                // record.
                KontaktInKundenRecord(k, r);
                // a customer that cannot be written has shown why; the next card follows
                KundenAnlegenDienst()(r);
            }
        }
    } catch (const std::exception& e) {
        // The progress window is closed before the message appears; the normal end below closes it
        // as well.
        uFO_Statusanzeige01::Schliessen();
        fehlerZeigen(QString::fromStdString(e.what()));
        return 1;
    }
    uFO_Statusanzeige01::Schliessen();
    return 1;
}

} // namespace output
