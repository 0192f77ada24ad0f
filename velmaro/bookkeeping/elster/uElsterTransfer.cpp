/*
 * Checks finished ELSTER records, shows or posts them and prints the receipt. SetInitDefaults has
 * to come first; then Check99 (annual return) or CheckA (pre-return) tests the records position by
 * position and keeps them in saetze_ only if no error was found. Print99 and ComA99 work on these
 * kept records, so a failed check leaves nothing to preview or send. Errors made here are texts of
 * fields separated by bars, the message being the fifth field. TElsterTeleModul wraps a Transfer
 * and turns exceptions from its checks, output and printing into such texts. The settings and the
 * version entry are small ini files beside this.
 */
#include "velmaro/bookkeeping/elster/uElsterTransfer.h"

#include "platform/net/HttpGet.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTime>
#include <QUrl>

#include <exception>
#include <utility>

namespace elster {

// --- settings ------------------------------------------------------------------------------

QString TElsterEinstellungen::Ordner()
{
    // The generic location does not depend on the application name set in Qt, so the fixed
    // "velmaro" alone decides the folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmaro");
}

QString TElsterEinstellungen::StandardDatei()
{
    return Ordner() + QStringLiteral("/elster.ini");
}

TElsterEinstellungen TElsterEinstellungen::Lesen(const QString& datei)
{
    rtl::IniFile ini(datei);
    TElsterEinstellungen e;
    // Trimming makes an address of blanks count as empty, which is what LadeDLLTeleModul tests
    // before a send.
    e.Endpunkt = ini.readString(QStringLiteral("ELSTER"), QStringLiteral("Endpunkt")).trimmed();
    e.Ausgabeordner = ini.readString(QStringLiteral("ELSTER"), QStringLiteral("Ausgabeordner")).trimmed();
    bool ok = false;
    const int ms = ini.readString(QStringLiteral("ELSTER"), QStringLiteral("Zeitlimit")).toInt(&ok);
    // Milliseconds. A missing entry, a text, 0 or a negative number leaves the default of the
    // struct in force.
    if (ok && ms > 0)
        e.ZeitlimitMs = ms;
    return e;
}

bool TElsterEinstellungen::Schreiben(const QString& datei) const
{
    // The folder may not exist on the first run. The chain below stops at the first refused value,
    // so save() runs only when all three were accepted.
    QDir().mkpath(QFileInfo(datei).absolutePath());
    rtl::IniFile ini(datei);
    return ini.writeString(QStringLiteral("ELSTER"), QStringLiteral("Endpunkt"), Endpunkt)
        && ini.writeString(QStringLiteral("ELSTER"), QStringLiteral("Zeitlimit"), QString::number(ZeitlimitMs))
        && ini.writeString(QStringLiteral("ELSTER"), QStringLiteral("Ausgabeordner"), Ausgabeordner) && ini.save();
}

bool SetzeVersionsPfad(const QString& ordner)
{
    try {
        const QString datei = ordner + QStringLiteral("/tdf.dii");
        // In an existing file only the one entry is set and the others stay; a new file gets the
        // whole section below.
        if (QFileInfo::exists(datei))
            return rtl::IniFile::write(
                datei, QStringLiteral("DUMP"), QStringLiteral("VInfoPath"), QStringLiteral("#tmdoc_self#"));
        if (!QDir().mkpath(ordner))
            return false;
        QFile f(datei);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("[DUMP]\r\nCommProtPath=\r\nVInfoPath=#tmdoc_self#\r\n");
        // Closing first writes out the buffer, so the file is complete on disk before its
        // existence is tested.
        f.close();
        return QFileInfo::exists(datei);
    } catch (...) {
        return false;
    }
}

// --- record checks -------------------------------------------------------------------------

namespace {

// collects the errors of one record in the list format
struct Pruefung
{
    // Held by reference, so the record has to outlive the check. Positions count characters from
    // 1, while QString counts from 0; feld() makes the shift.
    const QString& satz;
    QString vdnr;
    // Grows by one entry per finding; empty at the end means that the record passed.
    QString fehler;

    // the text at position `pos` (from 1) of length `laenge`
    QString feld(int pos, int laenge) const { return satz.mid(pos - 1, laenge); }
    // Appends one entry of five fields, for instance "102|25|UST|Jahr|Position 25: 2 Ziffern
    // erwartet|". The three texts go into a single arg() call so that a percent sign in one of
    // them is not taken for a placeholder.
    void melden(int nr, int pos, const QString& feldName, const QString& text)
    {
        fehler += QStringLiteral("%1|%2|%3|%4|%5|").arg(nr).arg(pos).arg(vdnr, feldName, text);
    }
    void gleich(int pos, const QString& soll, const QString& feldName)
    {
        // Past the end of the record feld() returns a shorter text, which then differs from `soll`
        // and is reported like a wrong value.
        if (feld(pos, int(soll.size())) != soll)
            melden(101, pos, feldName, QStringLiteral("Position %1: \"%2\" erwartet").arg(pos).arg(soll));
    }
    void ziffern(int pos, int laenge, const QString& feldName)
    {
        const QString t = feld(pos, laenge);
        // The size is compared too, because a field cut off by the end of the record would
        // otherwise pass with the digits it still has.
        bool ok = t.size() == laenge;
        for (QChar c : t)
            ok = ok && c.isDigit();
        if (!ok)
            melden(102, pos, feldName, QStringLiteral("Position %1: %2 Ziffern erwartet").arg(pos).arg(laenge));
    }
    void leer(int pos, int laenge, const QString& feldName)
    {
        if (feld(pos, laenge) != QString(laenge, QLatin1Char(' ')))
            melden(103, pos, feldName, QStringLiteral("Position %1: %2 Leerzeichen erwartet").arg(pos).arg(laenge));
    }
    // a record shorter than `mindest` is not checked further
    bool mindestens(int mindest)
    {
        // Stops early because with missing text nearly every later position would add an error of
        // its own.
        if (satz.size() >= mindest)
            return true;
        melden(100, 0, QStringLiteral("Laenge"), QStringLiteral("Der Datensatz ist zu kurz"));
        return false;
    }
    // the tax office, tax number and period of an annual declaration (positions 6 to 47)
    void jahresKopf()
    {
        ziffern(6, 4, QStringLiteral("Finanzamt"));
        gleich(10, QStringLiteral("S"), QStringLiteral("Steuerart"));
        ziffern(11, 13, QStringLiteral("Steuernummer"));
        // The period is one fixed text, so a record for a different one is reported.
        // quittungDrucken relies on this when it names 2005 for annual records.
        gleich(24, QStringLiteral("50200501"), QStringLiteral("Zeitraum"));
        leer(32, 14, QStringLiteral("Frei"));
        gleich(46, QStringLiteral("SU"), QStringLiteral("Verfahren"));
    }
    bool laenge(int soll)
    {
        // For records of fixed size. A longer record is refused as well, since all positions are
        // counted from its start.
        if (satz.size() == soll)
            return true;
        melden(100, 0, QStringLiteral("Laenge"),
            QStringLiteral("Satzlänge %1 statt %2 Zeichen").arg(satz.size()).arg(soll));
        return false;
    }
    void datum(int pos, const QString& feldName)
    {
        ziffern(pos, 8, feldName);
        // Eight digits need not be a date: "20051301" passes ziffern() and fails here with 104
        // because there is no month 13. A field with letters gets both 102 and 104.
        if (!QDate::fromString(feld(pos, 8), QStringLiteral("yyyyMMdd")).isValid())
            melden(104, pos, feldName, QStringLiteral("Position %1: kein gültiges Datum").arg(pos));
    }
    void zeit(int pos, const QString& feldName)
    {
        ziffern(pos, 6, feldName);
        // As with the date, "240000" consists of digits but is no time of day and is reported with
        // 104.
        if (!QTime::fromString(feld(pos, 6), QStringLiteral("HHmmss")).isValid())
            melden(104, pos, feldName, QStringLiteral("Position %1: keine gültige Uhrzeit").arg(pos));
    }
};

} // namespace

QString HttpTransfer::PruefeVorsatz(const QString& satz, const QString& vdnr)
{
    Pruefung p { satz, vdnr, {} };
    // "UST" stands for the pre-return and any other text for the annual return. The two layouts
    // differ in positions 6 to 47 and 56 to 68; the rest is checked alike.
    const bool jahr = vdnr != QLatin1String("UST");
    if (!p.laenge(2665))
        return p.fehler;
    p.gleich(1, QStringLiteral("V0004"), QStringLiteral("Satzart"));
    if (jahr) {
        p.jahresKopf();
        p.leer(56, 13, QStringLiteral("Frei"));
    } else {
        p.ziffern(6, 2, QStringLiteral("Land"));
        p.leer(8, 38, QStringLiteral("Frei"));
        p.gleich(46, QStringLiteral("UV"), QStringLiteral("Verfahren"));
        p.gleich(56, QStringLiteral("0001"), QStringLiteral("Version"));
        p.leer(60, 9, QStringLiteral("Frei"));
    }
    p.gleich(48, QStringLiteral("EDS-V   "), QStringLiteral("Datenart"));
    p.datum(69, QStringLiteral("Datum"));
    p.zeit(77, QStringLiteral("Uhrzeit"));
    p.ziffern(83, 5, QStringLiteral("Hersteller"));
    // A name field of 45 blanks counts as missing. The name itself is not judged, and positions
    // 133 to 256 behind it are not looked at.
    if (p.feld(88, 45).trimmed().isEmpty())
        p.melden(105, 88, QStringLiteral("Name"), QStringLiteral("Der Name des Absenders fehlt"));
    const QString test = p.feld(257, 9);
    if (test != QLatin1String("700000001") && test != QLatin1String("000000000"))
        p.melden(101, 257, QStringLiteral("Testmerker"), QStringLiteral("Position 257: Testmerker erwartet"));
    // The blanks fill the record exactly: 266 + 2400 - 1 = 2665, the length demanded above.
    // Whoever moves a field has to change both numbers.
    p.leer(266, 2400, QStringLiteral("Frei"));
    return p.fehler;
}

QString HttpTransfer::PruefePruefsatz(const QString& satz)
{
    Pruefung p { satz, QStringLiteral("UST"), {} };
    // The last field starts at 269 and has 728 characters, which ends at 996. Positions 16 to 132
    // are not checked.
    if (!p.laenge(996))
        return p.fehler;
    p.gleich(1, QStringLiteral("1000002"), QStringLiteral("Satzart"));
    p.leer(8, 8, QStringLiteral("Frei"));
    p.leer(133, 110, QStringLiteral("Frei"));
    p.gleich(243, QStringLiteral("UST"), QStringLiteral("Verfahren"));
    p.datum(246, QStringLiteral("Datum"));
    p.leer(254, 13, QStringLiteral("Frei"));
    p.gleich(267, QStringLiteral("04"), QStringLiteral("Version"));
    p.leer(269, 728, QStringLiteral("Frei"));
    return p.fehler;
}

QString HttpTransfer::PruefeDatensatzUStVA(const QString& satz)
{
    Pruefung p { satz, QStringLiteral("UST"), {} };
    // The fixed head has 35 characters and the first element starts at 36. A record with the head
    // alone gets through here and is reported at the end for the missing Kennzahl 09.
    if (!p.mindestens(35))
        return p.fehler;
    p.gleich(1, QStringLiteral("200000111"), QStringLiteral("Satzart"));
    p.ziffern(10, 13, QStringLiteral("Steuernummer"));
    p.gleich(23, QStringLiteral("58"), QStringLiteral("Steuerart"));
    p.ziffern(25, 2, QStringLiteral("Jahr"));
    // toInt gives 0 for anything that is no number, and 0 lies outside both ranges, so letters
    // need no test of their own.
    const int zeitraum = p.feld(27, 2).toInt();
    if (!((zeitraum >= 1 && zeitraum <= 12) || (zeitraum >= 41 && zeitraum <= 44)))
        p.melden(
            106, 27, QStringLiteral("Zeitraum"), QStringLiteral("Position 27: Zeitraum 01-12 oder 41-44 erwartet"));
    p.gleich(29, QStringLiteral("1"), QStringLiteral("Kennung"));
    p.ziffern(30, 4, QStringLiteral("Satzlaenge"));
    // The stated length counts from its own first digit at position 30, so the 29 characters
    // before it are taken off. A head of 35 and one element of 17 make 52 characters, and the
    // field must read "0023".
    if (p.feld(30, 4).toInt() != satz.size() - 29)
        p.melden(107, 30, QStringLiteral("Satzlaenge"),
            QStringLiteral("Satzlänge %1 angegeben, %2 vorhanden").arg(p.feld(30, 4)).arg(satz.size() - 29));
    p.gleich(34, QStringLiteral("00"), QStringLiteral("Frei"));
    // the data elements: two-digit length (counting itself), Kennzahl and value
    int pos = 36;
    bool kz09 = false;
    // After the last element `pos` stands one behind the end: an element of 17 at 36 ends at 52
    // and leads to 53.
    while (pos <= satz.size()) {
        const int laenge = p.feld(pos, 2).toInt();
        // Two places for the length, two for the Kennzahl and at least one for the value make 5.
        // The lower bound also keeps the loop moving, since a length that is no number reads as 0.
        if (laenge < 5 || pos + laenge - 1 > satz.size()) {
            p.melden(
                108, pos, QStringLiteral("Element"), QStringLiteral("Position %1: ungültige Elementlänge").arg(pos));
            // Without a usable length the start of the next element is unknown, so the walk ends
            // with this one error.
            break;
        }
        const QString kz = p.feld(pos + 2, 2);
        // Kennzahl 09 has to be the first element. Its value holds a vendor number and a name, so
        // the number test leaves it out; other values are digits with an optional minus, and a
        // comma is an error.
        if (pos == 36)
            kz09 = kz == QLatin1String("09");
        else if (kz != QLatin1String("09")
            && !p.feld(pos + 4, laenge - 4).contains(QRegularExpression(QStringLiteral("^-?[0-9]+$"))))
            p.melden(109, pos, kz, QStringLiteral("Kennzahl %1: kein gültiger Wert").arg(kz));
        pos += laenge;
    }
    if (!kz09)
        p.melden(110, 36, QStringLiteral("09"), QStringLiteral("Das Element der Kennzahl 09 fehlt"));
    return p.fehler;
}

QString HttpTransfer::PruefeDatensatzUStErklaerung(const QString& satz)
{
    Pruefung p { satz, QStringLiteral("USTE"), {} };
    // The annual head takes 68 characters, and the elements follow from 69.
    if (!p.mindestens(68))
        return p.fehler;
    p.gleich(1, QStringLiteral("D0004"), QStringLiteral("Satzart"));
    p.jahresKopf();
    p.gleich(48, QStringLiteral("EDS-D   "), QStringLiteral("Datenart"));
    p.leer(56, 13, QStringLiteral("Frei"));
    // the data elements: key, "01", "00001", ten blanks, three-digit length, value
    int pos = 69;
    while (pos <= satz.size()) {
        // The length stands behind 7 characters of key, 7 of fixed marks and 10 blanks, so at
        // offset 24. The key itself is not compared with the form; the marks and blanks show
        // whether an element starts here.
        const int laenge = p.feld(pos + 24, 3).toInt();
        if (pos + 26 > satz.size() || p.feld(pos + 7, 7) != QLatin1String("0100001")
            || p.feld(pos + 14, 10) != QString(10, QLatin1Char(' ')) || pos + 26 + laenge > satz.size() + 1) {
            p.melden(108, pos, QStringLiteral("Element"), QStringLiteral("Position %1: ungültiges Element").arg(pos));
            break;
        }
        // The part before the value has 27 characters: at 69 with the length "008" the next
        // element starts at 104.
        pos += 27 + laenge;
    }
    return p.fehler;
}

// --- the program's transfer ----------------------------------------------------------------

namespace {

// a text as a PDF "<titel>.pdf" in `ordner` (the documents folder when empty)
int alsPdfSchreiben(QString ordner, const QString& titel, const QString& text, QString& fehlerText)
{
    if (ordner.isEmpty())
        ordner = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may return an empty path when it knows no documents folder, so the test is made again
    // after the fallback.
    if (ordner.isEmpty() || !QDir().mkpath(ordner)) {
        fehlerText = QStringLiteral("Kein Ordner für die Ausgabe vorhanden.");
        return 1;
    }
    // The title alone makes the name, so a later output with the same title replaces the earlier
    // file.
    const QString datei = ordner + QLatin1Char('/') + titel + QStringLiteral(".pdf");
    {
        // The inner block destroys the writer, which finishes the file, before its existence is
        // tested below.
        QPdfWriter pdf(datei);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setTitle(titel);
        QTextDocument dokument;
        dokument.setPlainText(text);
        dokument.print(&pdf);
    }
    if (!QFileInfo::exists(datei)) {
        fehlerText = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(datei);
        return 1;
    }
    return 0;
}

} // namespace

int HttpTransfer::drucken(const QString& titel, const QString& text, QString& fehlerText)
{
    // The program's hook replaces the PDF file completely. Both ways return 0 for success and
    // otherwise leave their reason in `fehlerText`.
    return Drucken ? Drucken(titel, text, fehlerText)
                   : alsPdfSchreiben(einstellungen_.Ausgabeordner, titel, text, fehlerText);
}

int HttpTransfer::quittungDrucken(QString& fehlerText)
{
    // what the acknowledgement names: federal number and period of the records
    const bool voranmeldung = saetze_.size() == 3;
    // CheckA keeps three records and Check99 two, which tells the forms apart. mid() counts from
    // 0, so these are positions 10 to 22 of the pre-return record and 11 to 23 of the annual head.
    const QString nummer = voranmeldung ? saetze_[2].mid(9, 13) : saetze_[0].mid(10, 13);
    // Year and period stand side by side at 25 to 28 and are swapped for reading: "0503" becomes
    // "03/2005".
    const QString zeitraum
        = voranmeldung ? saetze_[2].mid(26, 2) + QStringLiteral("/20") + saetze_[2].mid(24, 2) : QStringLiteral("2005");
    const QString text = QStringLiteral(
        "Übertragungsprotokoll\n\n%1\nSteuernummer: %2\nZeitraum: %3\nÜbermittelt an: %4\n\nEmpfangsbestätigung: %5")
                             .arg(voranmeldung ? QStringLiteral("Umsatzsteuer-Voranmeldung")
                                               : QStringLiteral("Umsatzsteuererklärung"),
                                 nummer, zeitraum, einstellungen_.Endpunkt, quittung_);
    QString druckFehler;
    if (drucken(QStringLiteral("ELSTER-Uebertragungsprotokoll"), text, druckFehler) == 0)
        return 0;
    // The records have already gone out at this point. The message therefore carries the receipt,
    // and the code differs from that of a failed send, so that nobody sends again because of a
    // printer.
    return fehler(DruckFehlgeschlagen,
        QStringLiteral("Die Daten wurden übermittelt (%1), der Ausdruck ist fehlgeschlagen: %2")
            .arg(quittung_, druckFehler),
        fehlerText);
}

HttpTransfer::HttpTransfer(TElsterEinstellungen einstellungen)
    : einstellungen_(std::move(einstellungen))
{
}

int HttpTransfer::fehler(int code, const QString& text, QString& ausgabe) const
{
    // Same five fields as in Pruefung::melden, with 0 for position and field name because no place
    // in a record is meant. Before the first check vdnr_ is empty and "UST" stands in. The code
    // comes back so that callers can return it directly.
    ausgabe = QStringLiteral("%1|0|%2|0|%3|").arg(code).arg(vdnr_.isEmpty() ? QStringLiteral("UST") : vdnr_, text);
    return code;
}

int HttpTransfer::SetInitDefaults()
{
    // Check99 and CheckA refuse to work until this has run, and again after ResetDB. Printing the
    // declaration does without it. Records from an earlier check are dropped.
    initialisiert_ = true;
    saetze_.clear();
    quittung_.clear();
    return 0;
}

int HttpTransfer::ResetDB()
{
    initialisiert_ = false;
    saetze_.clear();
    vdnr_.clear();
    return 0;
}

int HttpTransfer::Check99(const QString& vorsatz, const QString& datensatz, QString& fehlerText)
{
    fehlerText.clear();
    // Records of an earlier check go first, so that after any error ausgeben() finds nothing to
    // send.
    saetze_.clear();
    vdnr_ = QStringLiteral("USTE");
    if (!initialisiert_)
        return fehler(NichtInitialisiert, QStringLiteral("Das Modul ist nicht initialisiert."), fehlerText);
    // Both records are checked even if the first has errors, so the caller gets the whole list in
    // one text.
    fehlerText = PruefeVorsatz(vorsatz, vdnr_) + PruefeDatensatzUStErklaerung(datensatz);
    if (!fehlerText.isEmpty())
        return DatenFehlerhaft;
    // The order counts: ausgeben() posts the records as they stand here, and quittungDrucken reads
    // the tax number from the first.
    saetze_ = { vorsatz, datensatz };
    return 0;
}

int HttpTransfer::CheckA(const QString& vorsatz, const QString& datei, QString& fehlerText)
{
    fehlerText.clear();
    saetze_.clear();
    vdnr_ = QStringLiteral("UST");
    if (!initialisiert_)
        return fehler(NichtInitialisiert, QStringLiteral("Das Modul ist nicht initialisiert."), fehlerText);
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        return fehler(DateiNichtLesbar,
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(datei, f.errorString()), fehlerText);
    // Windows-1252 has one byte per character, so the positions in the decoded text match those in
    // the file.
    const QString inhalt = rtl::fromCp1252(f.readAll());
    QStringList zeilen = inhalt.split(QStringLiteral("\r\n"));
    // A line end after the last record leaves an empty piece behind it, which is no record. An
    // empty file ends up with 0 lines and is refused below.
    if (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    if (zeilen.size() != 2)
        return fehler(DatenFehlerhaft,
            QStringLiteral("Die Datei muss einen Prüfsatz und einen Datensatz enthalten (%1 Zeilen)")
                .arg(zeilen.size()),
            fehlerText);
    fehlerText = PruefeVorsatz(vorsatz, vdnr_) + PruefePruefsatz(zeilen[0]) + PruefeDatensatzUStVA(zeilen[1]);
    if (!fehlerText.isEmpty())
        return DatenFehlerhaft;
    // Three entries mark a pre-return for quittungDrucken, which takes number and period from the
    // last one.
    saetze_ = { vorsatz, zeilen[0], zeilen[1] };
    return 0;
}

int HttpTransfer::vorschau(QString& fehlerText)
{
    // The preview has no fallback of its own: without the hook of the program it is an error,
    // whereas printing can fall back to a PDF.
    if (!Vorschau)
        return fehler(
            VorschauFehlgeschlagen, QStringLiteral("Die Vorschau ist in diesem Programm nicht verfügbar."), fehlerText);
    QString text;
    if (Vorschau(saetze_, text) != 0)
        return fehler(VorschauFehlgeschlagen,
            text.isEmpty() ? QStringLiteral("Die Vorschau konnte nicht angezeigt werden.") : text, fehlerText);
    return 0;
}

int HttpTransfer::senden(QString& fehlerText)
{
    const QUrl url(einstellungen_.Endpunkt);
    // Tested before the body is built, so no tax data leave the program for an address that is not
    // accepted, an unset one included.
    if (!net::isSecureEndpoint(url))
        return fehler(UnsichereAdresse,
            QStringLiteral("Die Adresse \"%1\" ist keine sichere Empfangsadresse (nur https).")
                .arg(einstellungen_.Endpunkt),
            fehlerText);
    // Each record is closed by a line end, the last one too, in the order in which the check kept
    // them.
    QByteArray body;
    for (const QString& s : saetze_)
        body += rtl::toCp1252(s) + "\r\n";
    const net::HttpAntwort a = net::httpPost(url, body, QStringLiteral("text/plain; charset=windows-1252"),
        std::chrono::milliseconds(einstellungen_.ZeitlimitMs));
    if (!a.ok)
        return fehler(
            VersandFehlgeschlagen, QStringLiteral("Der Versand ist fehlgeschlagen: %1").arg(a.error), fehlerText);
    const QString antwort = rtl::fromCp1252(a.body).trimmed();
    // The beginning "OK" alone decides. The whole answer is kept as the receipt, because
    // quittungDrucken prints it and repeats it in its error text.
    if (antwort.startsWith(QLatin1String("OK"))) {
        quittung_ = antwort;
        return 0;
    }
    if (antwort.isEmpty())
        return fehler(Abgelehnt, QStringLiteral("Die Gegenstelle hat ohne Antwort geschlossen."), fehlerText);
    // Another answer goes on as it came, without the bar format of fehler(), so a reader of this
    // text cannot count on five fields.
    fehlerText = antwort;
    return Abgelehnt;
}

int HttpTransfer::ausgeben(int modus, int vorschauModus, int sendeModus, QString& fehlerText)
{
    fehlerText.clear();
    // Comes before the test of the mode, so without checked records even an unknown mode is
    // answered with KeineDaten.
    if (saetze_.isEmpty())
        return fehler(KeineDaten, QStringLiteral("Es wurden keine geprüften Daten übergeben."), fehlerText);
    // A preview sends nothing and leaves the records in place, so a send can follow without a new
    // check.
    if (modus == vorschauModus)
        return vorschau(fehlerText);
    if (modus != sendeModus)
        return fehler(UnbekannterModus, QStringLiteral("Unbekannter Modus %1").arg(modus), fehlerText);
    // The receipt is printed only after a successful send, since it needs the answer that senden()
    // stored.
    if (const int r = senden(fehlerText))
        return r;
    return quittungDrucken(fehlerText);
}

int HttpTransfer::Print99(int modus, QString& fehlerText)
{
    // Print99 knows 1 for the preview and 11 for sending; ComA99 does the same work with 8 and 9.
    // Swapped numbers end as an unknown mode.
    return ausgeben(modus, 1, 11, fehlerText);
}

int HttpTransfer::ComA99(int modus, QString& fehlerText, int option)
{
    // The option is accepted for the sake of the interface and changes nothing in this transfer.
    Q_UNUSED(option)
    return ausgeben(modus, 8, 9, fehlerText);
}

int HttpTransfer::PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung& d, QString& fehlerText)
{
    fehlerText.clear();
    // TElsterSchnittstelle passes "" when office or number is missing and "0" when no federal
    // number could be built. Neither may end up on a signed paper.
    if (d.Bundessteuernummer.isEmpty() || d.Bundessteuernummer == QLatin1String("0"))
        return fehler(DatenFehlerhaft, QStringLiteral("Die Steuernummer des Absenders ist ungültig."), fehlerText);
    const QDate datum = d.Datum.isValid() ? d.Datum : QDate::currentDate();
    // %7, the town, is used twice, in the address and before the date. All nine texts go into one
    // arg() call, so a percent sign in a name does no harm.
    const QString text
        = QStringLiteral("Teilnahmeerklärung zur elektronischen Übermittlung von Steuererklärungen (ELSTER)\n\n"
                         "Steuernummer: %1\nFinanzamt: %2\n\n%3\n%4\n%5\n%6 %7\n\n"
                         "Ich nehme an der elektronischen Übermittlung von Umsatzsteuer-Voranmeldungen teil.%8\n\n"
                         "%7, den %9\n\n\n______________________________\nUnterschrift")
              .arg(d.Bundessteuernummer, d.Finanzamt, d.Name1, d.Name2, d.Strasse, d.PLZ, d.Ort,
                  d.Flag2 ? QStringLiteral("\nIch nehme auch an der Übermittlung der Jahreserklärung teil.")
                          : QString(),
                  rtl::DateToStr(datum));
    QString druckFehler;
    const int r = drucken(QStringLiteral("ELSTER-Teilnahmeerklaerung"), text, druckFehler);
    if (r != 0)
        return fehler(DruckFehlgeschlagen,
            QStringLiteral("Der Ausdruck ist fehlgeschlagen: %1")
                .arg(druckFehler.isEmpty() ? QStringLiteral("unbekannter Fehler") : druckFehler),
            fehlerText);
    return 0;
}

int HttpTransfer::ErrorMessage(int code, QString& text)
{
    static const std::pair<int, const char*> texte[] = { { DatenFehlerhaft, "Die Daten enthalten Fehler." },
        { NichtInitialisiert, "Das Modul ist nicht initialisiert." },
        { KeineDaten, "Es wurden keine geprüften Daten übergeben." },
        { VersandFehlgeschlagen, "Der Versand der Daten ist fehlgeschlagen." },
        { Abgelehnt, "Die Daten wurden von der Gegenstelle abgelehnt." }, { UnbekannterModus, "Unbekannter Modus." },
        { VorschauFehlgeschlagen, "Die Vorschau konnte nicht angezeigt werden." },
        { DateiNichtLesbar, "Die Datei der Datensätze kann nicht gelesen werden." },
        { DruckFehlgeschlagen, "Der Ausdruck ist fehlgeschlagen." },
        { UnsichereAdresse, "Die Empfangsadresse ist nicht sicher." } };
    for (const auto& [nummer, meldung] : texte) {
        if (nummer == code) {
            // The table holds UTF-8 bytes, and without this conversion the umlauts would be
            // garbled.
            text = QString::fromUtf8(meldung);
            return 0;
        }
    }
    // An unknown code gives 1 and an empty text, for which the wrapper puts in a sentence of its
    // own.
    text.clear();
    return 1;
}

// --- the wrapper ---------------------------------------------------------------------------

namespace {

// blanks and control characters around a module text go
QString getrimmt(const QString& t)
{
    // trimmed() would leave control characters such as a zero byte standing, hence the own loops.
    // A text of blanks alone ends with a == e and becomes empty.
    qsizetype a = 0, e = t.size();
    while (a < e && (t[a].unicode() <= 32))
        ++a;
    while (e > a && (t[e - 1].unicode() <= 32))
        --e;
    return t.mid(a, e - a);
}

} // namespace

// Takes over the transfer. A null pointer is allowed, since the calls below test for it and answer
// with InternerFehler.
TElsterTeleModul::TElsterTeleModul(std::unique_ptr<Transfer> transfer)
    : transfer_(std::move(transfer))
{
}

// Runs one call of the transfer so that no exception gets out. An exception becomes InternerFehler
// with a text of the usual five fields, so callers can cut out the message in the same way.
template<class F> int TElsterTeleModul::rufen(QString& fehlerText, F&& f)
{
    fehlerText.clear();
    QString text;
    int r = InternerFehler;
    try {
        // Thrown inside the try on purpose: the handler below turns it into the same kind of text
        // as an error of the transfer itself.
        if (!transfer_)
            throw std::runtime_error("kein Übertragungsmodul geladen");
        r = f(text);
    } catch (const std::exception& e) {
        fehlerText = QStringLiteral("???????|??|?????|0|Interner Fehler des Übertragungsmoduls: %1|")
                         .arg(QString::fromUtf8(e.what()));
        return InternerFehler;
    } catch (...) {
        fehlerText = QStringLiteral("???????|??|?????|0|Interner Fehler des Übertragungsmoduls|");
        return InternerFehler;
    }
    // On success the caller's text stays empty, even if the transfer wrote something into its own.
    if (r != 0)
        fehlerText = getrimmt(text);
    return r;
}

int TElsterTeleModul::Check99(const QString& vorsatz, const QString& datensatz, QString& fehler)
{
    return rufen(fehler, [&](QString& t) { return transfer_->Check99(vorsatz, datensatz, t); });
}

int TElsterTeleModul::CheckA(const QString& vorsatz, const QString& datei, QString& fehler)
{
    return rufen(fehler, [&](QString& t) { return transfer_->CheckA(vorsatz, datei, t); });
}

int TElsterTeleModul::Print99(int modus, QString& fehler)
{
    return rufen(fehler, [&](QString& t) { return transfer_->Print99(modus, t); });
}

int TElsterTeleModul::ComA99(int modus, QString& fehler, int option)
{
    return rufen(fehler, [&](QString& t) { return transfer_->ComA99(modus, t, option); });
}

int TElsterTeleModul::PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung& daten, QString& fehler)
{
    return rufen(fehler, [&](QString& t) { return transfer_->PrintTeilnahmeerklaerung(daten, t); });
}

int TElsterTeleModul::ErrorMessage(int code, QString& text)
{
    // Does not use rufen(), which hands on a text only for a failure, while here the text is
    // wanted when r is 0.
    QString t;
    int r = 1;
    try {
        if (transfer_)
            r = transfer_->ErrorMessage(code, t);
    } catch (...) {
        r = 1;
    }
    // Code 99 without an entry reads "Für den Fehler 99 ist keine Fehlermeldung vorhanden.", so
    // the caller has a sentence to show even when 1 is returned.
    text = r == 0 ? getrimmt(t)
                  : QStringLiteral("Für den Fehler %d ist keine Fehlermeldung vorhanden.")
                        .replace(QLatin1String("%d"), QString::number(code));
    return r;
}

int TElsterTeleModul::SetInitDefaults()
{
    // There is no text parameter here, so a missing transfer shows only in the return value.
    return transfer_ ? transfer_->SetInitDefaults() : InternerFehler;
}

int TElsterTeleModul::ResetDB()
{
    return transfer_ ? transfer_->ResetDB() : InternerFehler;
}

} // namespace elster
