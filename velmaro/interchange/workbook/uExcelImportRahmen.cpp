/*
 * Runs the import analysis that both modes share: it opens the workbook, walks the rows of the
 * data sheet and writes marks, messages and a status back into the same file. The mode selects a
 * layout record and a set of steps; the steps check and write one row, while the code here counts,
 * colours and saves. Rows go into the caller's transaction, which is neither committed nor rolled
 * back here. After a take-over a marked copy is first written beside the workbook and then put in
 * its place, and while that copy exists the workbook counts as taken over.
 */
#include "velmaro/interchange/workbook/uExcelImportRahmen.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/workbook/uExcelArtikelImport.h"
#include "velmaro/interchange/workbook/uExcelKundenImport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace excelimport {

namespace {

// The marks are saved while the run goes on at least this far apart, and so much further that
// saving takes at most a twentieth of the run: a long sheet takes a while to write.
constexpr qint64 kSpeicherAbstandMs = 1000;
// The duration of the last save times this value gives the next gap: a save of 200 ms gives 4000
// ms, one of 30 ms gives 600 ms and is raised to the minimum of 1000 ms.
constexpr qint64 kSpeicherAnteil = 20;

// The values are positional and must follow the member order of TImportBlatt; two neighbours of
// the same type would still compile if swapped. Cell CD1 lies in column 82 (3 * 26 + 4), the
// number that follows it, so a moved column means changing both. The true lets the messages of a
// row add up.
const TImportBlatt kunden { QStringLiteral("Allgemein"), QStringLiteral("Titel"), QStringLiteral("Name 1"), 5,
    QStringLiteral("CD1"), 82, 83, 83, true, QStringLiteral("Kunden"), QStringLiteral("ExcelKundenImport"),
    QStringLiteral("CUSTTEMP.VLG"), QStringLiteral("Kundenimport Vorlage.xls"),
    QStringLiteral("Kundenimport Protokoll.xlsx"), QStringLiteral("Kundenimport vom ") };
// Here cell Q1 goes with column 17. The false makes each new message of a row replace the one
// before, so the sheet shows the last one.
const TImportBlatt artikel { QStringLiteral("Artikelgrunddaten"), QStringLiteral("Einkauf"), QStringLiteral("VK"), 1,
    QStringLiteral("Q1"), 17, 18, 16, false, QStringLiteral("Artikel"), QStringLiteral("ExcelArtikelImport"),
    QStringLiteral("ARTICLETEMP.VLG"), QStringLiteral("Artikelimport Vorlage.xls"),
    QStringLiteral("Artikelimport Protokoll.xlsx"), QStringLiteral("Artikelimport vom ") };

// Empty as long as Global or its layout is not set; the headings built from it then begin with a
// blank.
QString kurzname()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameKurz : QString();
}

// a data row: its key cell is filled, or holds a formula whose value the file lacks (the
// row is then refused, not taken as the end of the data)
bool datenzeile(const desktop::CellSheet& blatt, const TImportBlatt& rahmen, int zeile)
{
    return !blatt.text(zeile, rahmen.schluesselSpalte).trimmed().isEmpty()
        || blatt.isFormulaWithoutValue(zeile, rahmen.schluesselSpalte);
}

// The first row without a key ends the data, whatever follows it: keys in the first three rows, a
// blank fourth and a filled fifth give 3.
int anzahlDatenzeilen(const desktop::CellSheet& blatt, const TImportBlatt& rahmen)
{
    int n = 0;
    while (datenzeile(blatt, rahmen, kErsteDatenzeile + n))
        ++n;
    return n;
}

// Refuses a row with a formula cell whose result the file does not hold: read as empty it
// would end the data or give a price of 0.
void formelnOhneWertAblehnen(TImportZeile& zeile, const TImportBlatt& rahmen)
{
    // Runs over the columns left of the result column, so the program's own marks are not looked
    // at. Each hit refuses the row again, and where messages replace one another the sheet names
    // the last such column.
    for (int spalte = 1; spalte < rahmen.ergebnisSpalte; ++spalte)
        if (zeile.blatt().isFormulaWithoutValue(zeile.zeile(), spalte))
            zeile.ablehnen(spalte,
                QStringLiteral("Spalte %1: Formel ohne gespeicherten Wert, bitte die Datei in der Tabellenkalkulation "
                               "neu berechnen und speichern")
                    .arg(desktop::columnLetters(spalte)));
}

// a file the program may write (it exists and opens for writing)
bool beschreibbar(const QString& datei)
{
    // ReadWrite does not truncate the content, but Qt creates a file that is missing. Both callers
    // therefore load the workbook before they ask.
    QFile f(datei);
    return f.open(QIODevice::ReadWrite);
}

// Turns a failed save into code 9, which the handler in ImportAnalysieren recognises and answers
// without a second save.
void speichern(const desktop::CellWorkbook& mappe, const QString& datei)
{
    if (!mappe.save(datei))
        throw TImportFehler { 9, datei };
}

} // namespace

// The caller owns the new object, so what the steps collect belongs to one analysis. A mode other
// than ImportArtikel gets the customer steps; ImportBlatt must decide the same way, or the steps
// would work on the wrong columns.
std::unique_ptr<TImportSchritte> ImportSchritte(TImportModus modus)
{
    return modus == ImportArtikel ? ArtikelImportSchritte() : KundenImportSchritte();
}

// The reference points to a constant of this file and stays valid until the program ends.
const TImportBlatt& ImportBlatt(TImportModus modus)
{
    return modus == ImportArtikel ? artikel : kunden;
}

QString ErgebnisUeberschrift(bool uebernommen)
{
    return kurzname() + (uebernommen ? QStringLiteral(" Importergebnis") : QStringLiteral(" Importmöglichkeiten"));
}

QString MeldungsUeberschrift(bool uebernommen)
{
    return kurzname() + (uebernommen ? QStringLiteral(" Meldung") : QStringLiteral(" Analysemeldung"));
}

// Fills the map under keys of the form table.column. Types 14 and 37 are CHAR and VARCHAR in
// Firebird, and the length is taken in characters, not bytes. The system table pads its names,
// hence the trim; without it breite would not find the key.
void TFeldbreiten::laden(fb::Transaction& t, const QStringList& tabellen)
{
    fb::Cursor q(t.connection(), &t);
    q.setSql(QStringLiteral("select trim(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS RF "
                            "join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "where RF.RDB$RELATION_NAME = :TABELLE and F.RDB$FIELD_TYPE in (14, 37) "
                            "and F.RDB$CHARACTER_LENGTH is not null"));
    for (const QString& tabelle : tabellen) {
        q.paramByName(QStringLiteral("TABELLE")).setString(tabelle);
        for (q.open(); !q.eof(); q.next())
            breiten_[tabelle + u'.' + q.fields(0).asString()] = q.fields(1).asInteger();
        // The same cursor is opened again for the next table name, so it has to be closed first.
        q.close();
    }
}

// 0 means that no width is known, and feldText then accepts text of whatever length. The tables
// must therefore be loaded before their rows are checked.
int TFeldbreiten::breite(const QString& tabelle, const QString& spalte) const
{
    const auto it = breiten_.find(tabelle + u'.' + spalte);
    return it == breiten_.end() ? 0 : it->second;
}

// One object stands for one row. ImportAnalysieren builds a new one each time, so a refusal does
// not carry over to the next row.
TImportZeile::TImportZeile(
    desktop::CellSheet& blatt, const TImportBlatt& rahmen, const TFeldbreiten& breiten, int zeile)
    : blatt_(blatt)
    , rahmen_(rahmen)
    , breiten_(breiten)
    , zeile_(zeile)
{
}

// Nothing here sets importierbar back to true, so one refusal settles the row while later checks
// can still add their messages.
void TImportZeile::ablehnen(int spalte, const QString& meldungText, bool fett)
{
    importierbar = false;
    if (fett)
        blatt_.setBold(zeile_, spalte);
    meldung(meldungText);
}

// The row stays importable. If another check refuses it as well, it is counted as faulty and not
// as corrected.
void TImportZeile::korrigieren(int spalte, const QString& meldungText)
{
    korrigiert = true;
    blatt_.setBold(zeile_, spalte);
    meldung(meldungText);
}

// The cell itself is the store: with appending, "A" followed by "B" reads "A, B". Text left in it
// by an earlier analysis counts as a previous message too, unless ersetzen is set.
void TImportZeile::meldung(const QString& text, bool ersetzen)
{
    const QString bisher = blatt_.text(zeile_, rahmen_.meldungsSpalte);
    if (ersetzen || !rahmen_.meldungenAnhaengen || bisher.isEmpty())
        blatt_.setValue(zeile_, rahmen_.meldungsSpalte, text);
    else
        blatt_.setValue(zeile_, rahmen_.meldungsSpalte, bisher + QStringLiteral(", ") + text);
}

// An error value in the cell refuses the row and returns an empty text. A text that is too long
// also refuses it but comes back uncut, so callers must go by importierbar and not by the result.
// With a width of 30, 30 characters pass and 31 do not.
QString TImportZeile::feldText(int spalte, const QString& tabelle, const QString& feld, const QString& ungueltig)
{
    if (fehlerwert(spalte)) {
        ablehnen(spalte,
            ungueltig.isEmpty() ? QStringLiteral("Spalte %1: Wert ungültig").arg(desktop::columnLetters(spalte))
                                : ungueltig);
        return {};
    }
    const QString t = text(spalte);
    const int breite = breiten_.breite(tabelle, feld);
    if (breite > 0 && t.size() > breite)
        ablehnen(spalte,
            QStringLiteral("Spalte %1: Text länger als %2 Zeichen").arg(desktop::columnLetters(spalte)).arg(breite));
    return t;
}

// 12.0 passes, 12.5 does not. The range is tested on the double because converting a value outside
// the int range is undefined; the limit is symmetric, so -2147483648 is refused. On false, zahl
// keeps its old value.
bool alsGanzzahl(const QVariant& wert, int& zahl)
{
    double d = 0;
    if (!alsZahl(wert, d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
        return false;
    zahl = int(d);
    return true;
}

// Numeric cells are taken as they are, other types except Bool by their text, so "1.234,5" is read
// as 1234.5. Callers may use zahl only after true: an infinite cell value has already been stored
// in it when false is returned.
bool alsZahl(const QVariant& wert, double& zahl)
{
    if (!wert.isValid() || wert.isNull())
        return false;
    if (wert.typeId() == QMetaType::Double || wert.typeId() == QMetaType::Int) {
        zahl = wert.toDouble();
        return std::isfinite(zahl);
    }
    if (wert.typeId() == QMetaType::Bool)
        return false;
    // a comma is taken as the decimal mark, dots then as thousands marks
    const std::optional<double> z = rtl::StrToFloatPlainOrGerman(wert.toString());
    if (!z || !std::isfinite(*z))
        return false;
    zahl = *z;
    return true;
}

// Going through the bare line feed first keeps an existing CR LF from ending up with two carriage
// returns. Mixed line ends come out uniform, while a lone carriage return stays.
QString mitZeilenwechseln(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\n', QStringLiteral("\r\n"));
    return t;
}

// Every text has to end with the words before the number, since the code is appended once at the
// end; cases 3 and 4 get them through anleitung. Code 7 has no case of its own and takes the
// general database text.
QString FehlerText(TImportModus modus, int code)
{
    const TImportBlatt& b = ImportBlatt(modus);
    const QString anleitung = ProgrammOrdner() + b.anleitung + QStringLiteral("! Fehlernummer: ");
    QString text;
    switch (code) {
    case 1:
        text = QStringLiteral(
            "Es konnte keine Verbindung zu Microsoft-Excel hergestellt werden. !\r\nMicrosoft-Excel ist "
            "nicht korrekt installiert oder liegt in der falschen Version vor. Fehlernummer: ");
        break;
    case 2:
    case 5:
        text = QStringLiteral("MS-Excel konnte die Datei nicht öffnen. Fehlernummer: ");
        break;
    case 3:
        text = QStringLiteral(
                   "MS-Excel konnte in der Datei das Tabellenblatt Importdaten nicht finden!\r\nDie Datei ist "
                   "nicht verwendbar!  Eine Anleitung finden Sie in der Datei:\r\n")
            + anleitung;
        break;
    case 4:
        text = QStringLiteral("In der MS-Exceldatei wurden keine ") + b.modusWort
            + QStringLiteral("daten gefunden.\r\nStellen Sie sicher, dass die Daten korrekt eingegeben wurden. Eine "
                             "Anleitung finden Sie in der Datei:\r\n")
            + anleitung;
        break;
    case 6:
        text = QStringLiteral("Während der Analyse ist ein Fehler aufgetreten. Fehlernummer: ");
        break;
    case 8:
        text = QStringLiteral("Ein Datenbankfehler ist aufgetreten. Es konnten keine Daten angehängt bzw. editiert "
                              "werden. Fehlernummer: ");
        break;
    case 9:
        text = QStringLiteral("MS-Excel konnte die Datei nicht speichern. Fehlernummer: ");
        break;
    default:
        text = QStringLiteral("Ein Datenbankfehler ist aufgetreten. Fehlernummer: ");
        break;
    }
    return text + QString::number(code);
}

QString FehlerUeberschrift(TImportModus modus)
{
    return QStringLiteral("Fehler in Function: ") + ImportBlatt(modus).funktion
        + QStringLiteral(" in Unit: uFormExcelImport");
}

// A TImportFehler ends up in the result instead of reaching the caller. An ergebnis of 1 means the
// run ended in order, which includes a cancelled one, so abgebrochen has to be looked at as well
// before the transaction is committed.
TAnalyse ImportAnalysieren(
    TImportModus modus, const QString& datei, fb::Transaction& t, const TImportRueckmeldung& rueckmeldung)
{
    const TImportBlatt& rahmen = ImportBlatt(modus);
    TAnalyse a;
    // Steps and workbook are created outside the try block because both are still needed after an
    // error: the one for its new keys, the other for the last save.
    std::unique_ptr<TImportSchritte> schritte = ImportSchritte(modus);
    desktop::CellWorkbook mappe;
    try {
        // open, prove write access, find the sheet
        if (!mappe.load(datei))
            throw TImportFehler { 2, datei };
        // Tested before the first database access, since every mark has to go back into this very
        // file.
        if (!beschreibbar(datei))
            throw TImportFehler { 9, datei };
        desktop::CellSheet* blatt = mappe.sheet(QString::fromLatin1(kBlattName));
        if (!blatt)
            throw TImportFehler { 3, datei };
        // Counted once before a row is touched, so the marks written later cannot change the end
        // of the loop or the total shown as progress.
        const int anzahl = anzahlDatenzeilen(*blatt, rahmen);
        if (anzahl == 0)
            throw TImportFehler { 4, datei };

        TFeldbreiten breiten;
        try {
            schritte->vorbereiten(t, *blatt, anzahl, rueckmeldung, breiten);
        } catch (const fb::Error& e) {
            // The code lies above 4, so the handler below still tries to save the workbook, and
            // the server's message goes along in the error.
            throw TImportFehler { 7, e.message() };
        }

        // Not started yet, so isValid is false and the first row is saved at once; the time that
        // takes sets the first real gap.
        QElapsedTimer gespeichert;
        qint64 speicherAbstand = kSpeicherAbstandMs;
        // Status and headings reach the file with the first save. A run cancelled before its first
        // row writes them too, through the save after the loop.
        blatt->setValue(rahmen.statusZelle, QString::fromUtf8(kStatusAnalyse));
        blatt->setValue(2, rahmen.ergebnisSpalte, ErgebnisUeberschrift(false));
        blatt->setValue(2, rahmen.meldungsSpalte, MeldungsUeberschrift(false));

        for (int i = 1; i <= anzahl; ++i) {
            // Asked between rows only, so a row is either handled completely or not at all.
            if (rueckmeldung.abbruchGewuenscht && rueckmeldung.abbruchGewuenscht()) {
                a.abgebrochen = true;
                break;
            }
            if (rueckmeldung.fortschrittText)
                rueckmeldung.fortschrittText(QStringLiteral("analysiere Datensatz %1 von %2...").arg(i).arg(anzahl));
            if (rueckmeldung.fortschritt)
                rueckmeldung.fortschritt(i, anzahl);

            TImportZeile zeile(*blatt, rahmen, breiten, kErsteDatenzeile + i - 1);
            try {
                schritte->zeilePruefen(zeile);
                // Comes after the steps so that, where messages replace one another, the formula
                // message is the one that stays. It also overrides a row the steps accepted,
                // because importierbar is read afterwards.
                formelnOhneWertAblehnen(zeile, rahmen);
            } catch (const TImportFehler&) {
                throw;
            } catch (const std::exception& e) {
                // An unexpected exception in one row ends the whole analysis; the rows after it
                // are not checked.
                throw TImportFehler { 6, QString::fromLocal8Bit(e.what()) };
            }
            ++a.zaehler.analysiert;
            if (zeile.importierbar) {
                // Stands outside the inner try block, so an error of the write step is recorded in
                // the result only if it arrives as TImportFehler.
                schritte->zeileSchreiben(zeile, t);
                // The counters overlap: a row can be both updated and corrected. With 10 rows
                // analysed, 2 faulty and 3 updated, 5 are new.
                if (zeile.vorhanden)
                    ++a.zaehler.aktualisiert;
                if (zeile.korrigiert)
                    ++a.zaehler.korrigiert;
            } else {
                ++a.zaehler.fehlerhaft;
                blatt->setFontColor(zeile.zeile(), 1, rahmen.letzteFarbSpalte, kFarbeFehler);
                // Overwrites whatever the steps left as the result. UebernahmeKopieSchreiben
                // compares with exactly this text to keep going past a refused row whose key is
                // blank.
                blatt->setValue(zeile.zeile(), rahmen.ergebnisSpalte, QString::fromUtf8(kErgebnisFehler));
            }
            // the marks written so far survive an interrupted run; the whole file is written each
            // time, so a long sheet is saved now and then (and always at the end)
            if (!gespeichert.isValid() || gespeichert.elapsed() >= speicherAbstand) {
                QElapsedTimer dauer;
                dauer.start();
                speichern(mappe, datei);
                speicherAbstand = std::max(kSpeicherAbstandMs, dauer.elapsed() * kSpeicherAnteil);
                // Started after the save, so the gap counts from its end: a save of 500 ms is
                // followed by at least 10 seconds of work.
                gespeichert.start();
            }
            if (rueckmeldung.zaehler)
                rueckmeldung.zaehler(a.zaehler);
        }
        // Also reached after a cancellation. If this save fails, ergebnis is not set to 1 although
        // the rows are already written in the transaction.
        speichern(mappe, datei);
        a.ergebnis = 1;
    } catch (const TImportFehler& f) {
        // Codes 2 to 4 arise before anything is marked, and with 9 writing has just failed, so
        // neither leads to another save. The outcome of that save is not evaluated; the first
        // error stays the reported one.
        a.fehler = f;
        // the marks written so far stay in the workbook where it can still be written
        if (f.code != 9 && f.code > 4)
            mappe.save(datei);
    }
    // Handed over after a cancellation or a TImportFehler as well, then with the keys collected up
    // to that point.
    a.neueSchluessel = schritte->neueSchluessel;
    return a;
}

// InOrdnung gives an empty text. The switch has no default, so a compiler can warn when a new
// value of the enumeration lacks its case.
QString PruefungsText(TImportModus modus, TDateiPruefung pruefung, const QString& datei)
{
    switch (pruefung) {
    case TDateiPruefung::InOrdnung:
        return {};
    case TDateiPruefung::NichtLesbar:
        return QStringLiteral("MS-Excel konnte die Datei:\r\n\r\n") + datei
            + QStringLiteral("\r\n\r\nnicht öffnen. Sie ist evtl. beschädigt.");
    case TDateiPruefung::NichtBeschreibbar:
        return QStringLiteral("MS-Excel konnte die Datei nicht mit Schreibrechten öffnen!\r\nSie ist evtl. bereits "
                              "geöffnet oder Sie verfügen nicht über die nötigen Rechte!");
    case TDateiPruefung::KeinBlatt:
        return QStringLiteral("MS-Excel konnte in der Datei das Tabellenblatt Importdaten nicht finden!\r\nDie Datei "
                              "ist nicht verwendbar!");
    case TDateiPruefung::FalscheDatei:
        return QStringLiteral("Die gewählte Datei ist keine ")
            + (modus == ImportArtikel ? QStringLiteral("Artikel") : QStringLiteral("Kunden"))
            + QStringLiteral("importdatei!\r\nDie Datei ist nicht verwendbar!");
    case TDateiPruefung::AlteVersion:
        return QStringLiteral("Die MS-Exceldatei wurde aus einer älteren Version erzeugt.\r\nErstellen Sie eine neue "
                              "Importdatei in dieser Version und füllen Sie sie mit den Importdaten.\r\nIm Anschluß "
                              "starten Sie den Import erneut.");
    }
    return {};
}

// The first obstacle decides the answer. Loading comes first because the write test would create a
// missing file.
TDateiPruefung DateiOeffnenPruefen(const QString& datei)
{
    desktop::CellWorkbook mappe;
    if (!mappe.load(datei))
        return TDateiPruefung::NichtLesbar;
    if (!beschreibbar(datei))
        return TDateiPruefung::NichtBeschreibbar;
    if (!mappe.sheet(QString::fromLatin1(kBlattName)))
        return TDateiPruefung::KeinBlatt;
    return TDateiPruefung::InOrdnung;
}

// status may be null, and it is written only when the file is in order; with any other answer the
// caller's text stays as it was.
TDateiPruefung DateiPruefen(TImportModus modus, const QString& datei, QString* status)
{
    const TDateiPruefung p = DateiOeffnenPruefen(datei);
    if (p != TDateiPruefung::InOrdnung)
        return p;
    desktop::CellWorkbook mappe;
    mappe.load(datei);
    const desktop::CellSheet& blatt = *mappe.sheet(QString::fromLatin1(kBlattName));
    const TImportBlatt& rahmen = ImportBlatt(modus);
    const QString d2 = blatt.text(QStringLiteral("D2"));
    if (blatt.text(QStringLiteral("A1")) != rahmen.kennungA1)
        return TDateiPruefung::FalscheDatei;
    // A1 has to match exactly, D2 only in its beginning. The old mark is tried after the current
    // one has failed, so a file that fits both counts as current.
    if (!d2.startsWith(rahmen.kennungD2)) {
        if (d2.startsWith(rahmen.kennungD2Alt))
            return TDateiPruefung::AlteVersion;
        return TDateiPruefung::FalscheDatei;
    }
    if (status) {
        *status = blatt.text(rahmen.statusZelle);
        // a take-over whose marked copy could not be put in place still counts as done
        if (QFileInfo::exists(UebernahmeKopiePfad(datei)))
            *status = QString::fromUtf8(kStatusUebernommen);
    }
    return TDateiPruefung::InOrdnung;
}

// "/daten/Kunden.xls" becomes "/daten/.Kunden.importiert.xlsx"; only the last extension is
// dropped. Writing the copy and asking for it in DateiPruefen both rely on this one rule, so a
// change here makes copies already lying there go unnoticed.
QString UebernahmeKopiePfad(const QString& datei)
{
    const QFileInfo info(datei);
    return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral(".importiert.xlsx");
}

// The workbook itself is only read. An empty result means that loading, finding the sheet or
// saving the copy failed.
QString UebernahmeKopieSchreiben(TImportModus modus, const QString& datei)
{
    const TImportBlatt& rahmen = ImportBlatt(modus);
    desktop::CellWorkbook mappe;
    if (!mappe.load(datei))
        return {};
    desktop::CellSheet* blatt = mappe.sheet(QString::fromLatin1(kBlattName));
    if (!blatt)
        return {};
    blatt->setValue(rahmen.statusZelle, QString::fromUtf8(kStatusUebernommen));
    blatt->setValue(2, rahmen.ergebnisSpalte, ErgebnisUeberschrift(true));
    blatt->setValue(2, rahmen.meldungsSpalte, MeldungsUeberschrift(true));
    // The whole cell is compared, so the long forms are not caught by the short ones. The left
    // texts must equal what the steps write, letter for letter; other results, such as that of a
    // refused row, stay as they are.
    static const std::pair<const char*, const char*> formen[] = { { "geändert aktualisieren", "geändert aktualisiert" },
        { "geändert anlegen", "geändert angelegt" }, { "aktualisieren", "aktualisiert" }, { "anlegen", "angelegt" } };
    // a refused row whose key formula had no value is blank now: its result still marks it
    for (int z = kErsteDatenzeile;
         datenzeile(*blatt, rahmen, z) || blatt->text(z, rahmen.ergebnisSpalte) == QString::fromUtf8(kErgebnisFehler);
         ++z) {
        const QString ergebnis = blatt->text(z, rahmen.ergebnisSpalte);
        for (const auto& [vorher, nachher] : formen)
            if (ergebnis == QString::fromUtf8(vorher)) {
                blatt->setValue(z, rahmen.ergebnisSpalte, QString::fromUtf8(nachher));
                break;
            }
    }
    const QString kopie = UebernahmeKopiePfad(datei);
    return mappe.save(kopie) ? kopie : QString();
}

// The workbook keeps its name, extension included; only its content is exchanged. PublishFile
// reports success with 0.
bool UebernahmeKopieEinsetzen(const QString& kopie, const QString& datei)
{
    // the copy takes the workbook's place in one step and keeps the workbook's permissions
    const std::string ziel = QFile::encodeName(datei).toStdString();
    return rtl::PublishFile(QFile::encodeName(kopie).toStdString(), ziel, rtl::ModeOf(ziel, 0644)) == 0;
}

// "Liste.xls" becomes "Liste.xlsx", or "Liste (1).xlsx" if that name is taken, then (2) and so on.
// A source that is already .xlsx finds its own name taken and so gets a numbered copy.
QString AlsArbeitsmappeSpeichern(const QString& datei)
{
    desktop::CellWorkbook mappe;
    if (!mappe.load(datei))
        return {};
    const QFileInfo info(datei);
    const QString anfang = info.absolutePath() + u'/' + info.completeBaseName();
    QString ziel = anfang + QStringLiteral(".xlsx");
    for (int n = 1; QFileInfo::exists(ziel); ++n)
        ziel = anfang + QStringLiteral(" (%1).xlsx").arg(n);
    return mappe.save(ziel) ? ziel : QString();
}

QString ProtokollPfad(TImportModus modus)
{
    return ProgrammOrdner() + ImportBlatt(modus).protokoll;
}

// Each step runs only if the one before succeeded: load, save in place, then save as the protocol.
// There is one protocol path per mode, so the next run writes to the same file.
bool ProtokollSchreiben(TImportModus modus, const QString& datei)
{
    desktop::CellWorkbook mappe;
    return mappe.load(datei) && mappe.save(datei) && mappe.save(ProtokollPfad(modus));
}

// Returns the values that a committed row with another ID already holds. A key given twice can
// appear twice in the result.
QStringList VergebeneSchluessel(fb::Connection& verbindung, const std::vector<TNeuerSchluessel>& schluessel)
{
    // Table and column become part of the SQL text because names cannot be bound as parameters, so
    // only these pairs get through and others are skipped without a report. The customer number
    // must stay first, since the loop refers to it by position.
    static const QStringList erlaubt = { QStringLiteral("BAS_CUSTOMERS.CUSTNO"), QStringLiteral("BAS_ARTICLES.ARTNO") };
    QStringList vergeben;
    // A transaction of its own sees what other connections have committed and leaves the import's
    // transaction alone. Declared before the statements, it is destroyed after them, on an
    // exception too.
    fb::Transaction t(verbindung);
    t.setIsolation(fb::Isolation::ReadCommitted);
    t.setReadOnly(true);
    // The customer numbers have no index: the committed ones are read once (number and ID)
    // instead of a scan of the table for every new customer.
    std::multimap<int, int> kundennummern; // CUSTNO -> ID
    // An empty map would not do as the sign: with no customers in the table, it would be read
    // again for every key.
    bool kundennummernGelesen = false;
    // one statement per table, executed for each of its keys
    std::map<QString, std::unique_ptr<fb::Statement>> abfragen;
    for (const TNeuerSchluessel& s : schluessel) {
        const QString spalte = s.tabelle + u'.' + s.spalte;
        if (!erlaubt.contains(spalte))
            continue;
        if (spalte == erlaubt.at(0)) {
            if (!kundennummernGelesen) {
                fb::Cursor q(verbindung, &t);
                q.setSql(QStringLiteral("select CUSTNO, ID from BAS_CUSTOMERS where CUSTNO is not null"));
                for (q.open(); !q.eof(); q.next())
                    kundennummern.emplace(q.fields(0).asInteger(), q.fields(1).asInteger());
                q.close();
                kundennummernGelesen = true;
            }
            // A value that is not a whole number is not reported. Several customers may share a
            // number, so all entries are looked at: if IDs 7 and 9 both hold 1001, the key of ID 7
            // is reported because of 9; if only 7 holds it, it is free.
            bool ok = false;
            const int nummer = s.wert.toInt(&ok);
            const auto [von, bis] = kundennummern.equal_range(nummer);
            if (ok && std::any_of(von, bis, [&s](const auto& e) { return e.second != s.id; }))
                vergeben << s.wert.toString();
            continue;
        }
        // The first access puts an empty pointer into the map. As q refers to that place, the
        // statement made below is kept for the next key of the column.
        std::unique_ptr<fb::Statement>& q = abfragen[spalte];
        if (!q) {
            q = std::make_unique<fb::Statement>(verbindung, &t);
            q->setSql(
                QStringLiteral("select count(*) from %1 where %2 = :WERT and ID <> :ID").arg(s.tabelle, s.spalte));
        }
        q->paramByName(QStringLiteral("WERT")).setValue(s.wert);
        q->paramByName(QStringLiteral("ID")).setInteger(s.id);
        q->execute();
        if (q->hasRow() && q->fields(0).asInteger() > 0)
            vergeben << s.wert.toString();
    }
    // Nothing was written; this only ends the reading.
    t.commit();
    return vergeben;
}

} // namespace excelimport
