/*
 * Turns an ESR payment file into booked invoice payments. ESRDateiImportieren runs the whole path:
 * it reads the bytes, keeps a copy in the ESRLog folder, has ESRDateiLesen check the totals and
 * match the records with invoices, lets the user choose rows in TFormESRImport, and passes those
 * rows to ESRZahlungenBuchen. Reading and booking share one transaction that ESRDateiImportieren
 * alone commits or rolls back, so a file is booked as a whole or not at all. The fingerprint that
 * later warns of a second import is written after the commit.
 */
#include "velmaro/receivables/uESRImport.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uESRWerte.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace {

// the characters at positions von..bis, counted from 1
QString feld(const QString& zeile, int von, int bis)
{
    // The positions can be copied straight from a record description: feld(z, 13, 39) takes 27
    // characters from index 12. Past the end of the line mid() gives a shorter or empty text, so a
    // short record causes no access out of range.
    return zeile.mid(von - 1, bis - von + 1);
}

// Compares the last of the 27 digits with the Modulo10 value of the 26 before it. Any other length
// fails at once, which also keeps at(26) within the text.
bool pruefzifferStimmt(const QString& referenz)
{
    if (referenz.size() != 27)
        return false;
    // Modulo10 reports text it cannot compute by throwing; for the caller that is simply a wrong
    // check digit, an error of this one record and not of the file.
    try {
        return esr::Modulo10(referenz.left(26)) == referenz.at(26).digitValue();
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// the statements of one booking
struct Schreiber
{
    // The transaction is borrowed, so a Schreiber must not outlive it. It and konto come first
    // because ESRZahlungenBuchen fills these two by position; the members after them take their
    // defaults from the logged-in session, or 0 without one.
    fb::Transaction& t;
    int konto;
    int benutzer = Global && Global->User ? Global->User->ID : 0;
    int ort = Global && Global->Location ? Global->Location->ID : 0;
    int kassenbuch = Global && Global->User ? Global->User->KassenbuchID : 0;

    // Inserts one payment row dated today, not with the payment date from the file. A negative art
    // means an ordinary payment and is stored as null; surcharge and cash discount pass their own
    // code.
    void zeile(int gruppe, const TESRZeile& z, rtl::Money betrag, int art, const QString& notiz)
    {
        TNeueZahlungszeile n;
        n.gruppe = gruppe;
        n.standort = ort;
        n.benutzer = n.mitarbeiter = benutzer;
        n.datum = QDate::currentDate();
        n.kunde = z.KundeID > 0 ? z.KundeID : 0;
        n.rechnung = z.RechnungID;
        n.betrag = betrag.rounded().toDouble();
        n.art = art >= 0 ? QVariant(art) : QVariant();
        n.konto = konto;
        // The cash book is named just for an ordinary payment on the cash account. Surcharge and
        // discount rows carry 0 even there.
        n.kassenbuch = konto == kKontoKasse && art < 0 ? kassenbuch : 0;
        n.notiz = notiz;
        ZahlungszeileEinfuegen(t, n);
    }
};

// the error text next to the check box, where it is seen first
const QStringList Spalten { QStringLiteral("Import"), QStringLiteral("Fehlermeldung"), QStringLiteral("Zahlungsdatum"),
    QStringLiteral("Rechnungs-Nr."), QStringLiteral("Rechnungsdatum"), QStringLiteral("Kunde"),
    QStringLiteral("Namenszusatz"), QStringLiteral("Ort"), QStringLiteral("Rechnungsbetrag"),
    QStringLiteral("Offener Betrag"), QStringLiteral("Zahlungsbetrag"), QStringLiteral("Reject"),
    QStringLiteral("Neuer Status") };
// The values are column indexes of the grid and must keep the order of Spalten above; a column
// added to one list has to be added at the same place in the other, or texts land under the wrong
// heading.
enum Spalte {
    spImport,
    spFehler,
    spDatum,
    spNr,
    spRechnungsdatum,
    spKunde,
    spZusatz,
    spOrt,
    spBrutto,
    spOffen,
    spZahlung,
    spReject,
    spStatus
};

} // namespace

namespace {

// The total record that ends every file: "999" (credits) or "995" (reversals) in the layout
// of 100 characters, "99" or "98" in that of 128. A file without it, or with a record shorter
// than its layout, was cut short.
QString vollstaendigkeitPruefen(const QStringList& zeilen, bool lang)
{
    // This is a minimum: a longer line passes, a shorter one is reported with its line number.
    const int laenge = lang ? 128 : 100;
    int total = 0; // the line of the first total record, 0 none yet
    for (int i = 0; i < zeilen.size(); ++i) {
        const QString& z = zeilen.at(i);
        if (z.isEmpty())
            continue;
        if (z.size() < laenge)
            return QStringLiteral("Der Datensatz in Zeile %1 ist unvollständig (%2 statt %3 Zeichen).")
                .arg(i + 1)
                .arg(z.size())
                .arg(laenge);
        const bool totalrecord = lang ? (z.startsWith(QLatin1String("99")) || z.startsWith(QLatin1String("98")))
                                      : (z.startsWith(QLatin1String("999")) || z.startsWith(QLatin1String("995")));
        // Several total records may follow one another, for instance one for credits and one for
        // reversals; total keeps the line of the first. Any other non-empty record after it makes
        // the file invalid.
        if (totalrecord && total == 0)
            total = i + 1;
        else if (!totalrecord && total > 0)
            return QStringLiteral("Nach dem Totalrecord in Zeile %1 folgen weitere Datensätze.").arg(total);
    }
    if (total == 0)
        return QStringLiteral("Der Totalrecord am Ende der Datei fehlt.");
    return {};
}

// The total records name the number and the sum of the records of their kind: the credits
// ("999", in the layout of 128 "99") and the reversals ("995", "98"). A file whose records do
// not add up to them lost or gained a record, or an amount was changed.
QString totalPruefen(const QStringList& zeilen, bool lang)
{
    // Count and sum of one kind of record, in whole cents so that the comparison below is exact.
    // The flag total tells a total record that names zero from one that is absent.
    struct Summe
    {
        qint64 anzahl = 0, cents = 0;
        bool total = false;
    };
    Summe saetze[2], totale[2]; // 0 credits, 1 reversals
    auto zahl = [](const QString& text, bool& ok) { return text.trimmed().toLongLong(&ok); };
    for (int i = 0; i < zeilen.size(); ++i) {
        const QString& z = zeilen.at(i);
        if (z.trimmed().isEmpty())
            continue;
        bool ok = true, ok2 = true;
        if (lang ? (z.startsWith(QLatin1String("99")) || z.startsWith(QLatin1String("98")))
                 : (z.startsWith(QLatin1String("999")) || z.startsWith(QLatin1String("995")))) {
            // The bool picks the array element: false is 0 for credits, true is 1 for reversals,
            // the same numbering as in saetze. Values are added, so two total records of one kind
            // count together.
            Summe& t = totale[lang ? z.startsWith(QLatin1String("98")) : z.startsWith(QLatin1String("995"))];
            t.total = true;
            t.cents += zahl(lang ? feld(z, 43, 54) : feld(z, 40, 51), ok);
            t.anzahl += zahl(lang ? feld(z, 55, 66) : feld(z, 52, 63), ok2);
            if (!ok || !ok2)
                return QStringLiteral("Der Totalrecord in Zeile %1 ist ungültig.").arg(i + 1);
            continue;
        }
        // Picks payment records by the same test as ESRDateiLesen: those starting with "11" in the
        // long layout, those not starting with 9 in the short one. If the two tests drift apart,
        // the totals no longer vouch for what is read.
        if (lang ? !z.startsWith(QLatin1String("11")) : z.startsWith(QLatin1Char('9')))
            continue;
        // Position 3 tells the kind in both layouts: a reversal is 2 in the long one and 5 in the
        // short one, everything else counts as a credit.
        Summe& s = saetze[feld(z, 3, 3) == (lang ? QLatin1String("2") : QLatin1String("5")) ? 1 : 0];
        ++s.anzahl;
        // an amount that is no number is the reader's error
        s.cents += zahl(lang ? feld(z, 46, 57) : feld(z, 40, 49), ok);
    }
    const char* art[2] = { "Gutschriften", "Stornobuchungen" };
    for (int k = 0; k < 2; ++k) {
        // A kind that appears neither as a record nor as a total needs no check. Records without a
        // total of their kind do go on and fail: three reversals beside a lone "999" are compared
        // with 0 and reported.
        if (!totale[k].total && saetze[k].anzahl == 0)
            continue;
        if (totale[k].anzahl == saetze[k].anzahl && totale[k].cents == saetze[k].cents)
            continue;
        return QStringLiteral("Der Totalrecord nennt %1 %2 über %3, die Datei enthält %4 über %5.")
            .arg(totale[k].anzahl)
            .arg(QString::fromLatin1(art[k]))
            .arg(rtl::Money::fromCents(totale[k].cents).toGerman())
            .arg(saetze[k].anzahl)
            .arg(rtl::Money::fromCents(saetze[k].cents).toGerman());
    }
    return {};
}

} // namespace

// Reports problems at three levels: Unvollstaendig for the file as a whole, Lesefehler for an
// amount that stops the reading, and Fehlermeldung for a single row. Records are still read when
// Unvollstaendig is set, so the caller must test it before using Zeilen. It only queries the
// database and leaves the transaction open.
TESRDatei ESRDateiLesen(const QByteArray& inhalt, const QString& belegArt, fb::Transaction& transaktion)
{
    TESRDatei d;
    // Latin-1 maps each byte to one character, so the fixed positions in the record stay valid
    // whatever bytes a file holds.
    QStringList zeilen = QString::fromLatin1(inhalt).split(QLatin1Char('\n'));
    if (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast(); // the line break after the last record
    // With a CR LF file the CR would otherwise count as a character of the record and could hide
    // that it is one short.
    for (QString& z : zeilen)
        if (z.endsWith(QLatin1Char('\r')))
            z.chop(1);
    if (zeilen.isEmpty()) {
        d.Unvollstaendig = QStringLiteral("Die Datei ist leer.");
        return d;
    }
    // The first line decides the layout for all lines. A first line of 127 characters is taken as
    // the long layout and then refused as one character short, rather than read with the positions
    // of the short one.
    const bool lang = zeilen.first().size() > 126;
    d.Unvollstaendig = vollstaendigkeitPruefen(zeilen, lang);
    if (d.Unvollstaendig.isEmpty())
        d.Unvollstaendig = totalPruefen(zeilen, lang);
    // what the records before have paid on an invoice, in cents: each record is matched with
    // the amount still open after them
    QHash<int, qint64> vorher;
    // For any other belegArt the currency stays empty, and the test below then rejects every
    // record of the long layout. The short layout has no currency check.
    const QString waehrung = belegArt == QLatin1String("01") ? QStringLiteral("CHF")
        : belegArt == QLatin1String("21")                    ? QStringLiteral("EUR")
                                                             : QString();
    fb::Statement s(transaktion.connection(), &transaktion);
    for (const QString& z : zeilen) {
        QString referenz, nummer, betragText, datumText, fehler;
        bool reject = false;
        // a reversal (transaction type 5 of the 100-character layout, 2 of the 128) takes a
        // payment back: it is shown, never booked as a payment
        bool storno = false;
        QDate datum;
        if (lang) {
            if (!z.startsWith(QLatin1String("11")))
                continue;
            storno = feld(z, 3, 3) == QLatin1String("2");
            referenz = feld(z, 16, 42);
            nummer = feld(z, 32, 41);
            const QString w = feld(z, 43, 45);
            betragText = feld(z, 46, 57);
            datumText = feld(z, 109, 116);
            reject = feld(z, 117, 117) == QLatin1String("1");
            datum = QDate::fromString(datumText, QStringLiteral("yyyyMMdd"));
            if (w != waehrung || waehrung.isEmpty())
                fehler = QStringLiteral("Referenznummer: ") + nummer + QStringLiteral(" enthält falsche Währung! (") + w
                    + QStringLiteral(")");
        } else {
            if (z.startsWith(QLatin1Char('9')))
                continue;
            storno = feld(z, 3, 3) == QLatin1String("5");
            referenz = feld(z, 13, 39);
            nummer = feld(z, 29, 38);
            betragText = feld(z, 40, 49);
            datumText = feld(z, 72, 77);
            reject = feld(z, 87, 87) == QLatin1String("1");
            // The date has a two-digit year, placed in the years from 2000: "240315" becomes
            // "20240315". Text that does not parse leaves datum invalid, which is reported further
            // down.
            bool ok = datumText.size() == 6;
            const int jahr = ok ? datumText.left(2).toInt(&ok) : 0;
            if (ok)
                datum = QDate::fromString(QString::number(2000 + jahr) + datumText.mid(2), QStringLiteral("yyyyMMdd"));
        }
        // Counted before the next test, so Datensaetze can be higher than the number of rows: a
        // record with a blank invoice number and no currency error gets no row.
        ++d.Datensaetze;
        if (nummer.trimmed().isEmpty() && fehler.isEmpty())
            continue;
        bool zahl = false;
        // The amount is in cents without a decimal point: "0000012345" is 12345 cents, that is
        // 123.45.
        const qint64 cents = betragText.trimmed().toLongLong(&zahl);
        if (!zahl) {
            d.Lesefehler = QStringLiteral("Ungültiger Betrag: ") + betragText;
            // Ends the reading here. The rows collected so far stay in d, and the records behind
            // this one are not looked at.
            break;
        }
        TESRZeile r;
        r.ID = int(d.Zeilen.size()) + 1;
        r.Zahlungsbetrag = rtl::Money::fromCents(cents).toDouble();
        r.Reject = reject;
        bool nummerOk = false;
        // Leading zeros vanish, "0000004711" gives 4711. Ten digits can exceed an int: a number
        // above 2147483647 fails the conversion and is reported as an invalid invoice number.
        const int rechnungsNr = nummer.trimmed().toInt(&nummerOk);
        if (!nummer.trimmed().isEmpty() && !nummerOk)
            fehler
                = QStringLiteral("Referenznummer: ") + nummer + QStringLiteral(" ist eine ungültige Rechnungsnummer!");
        if (fehler.isEmpty() && !pruefzifferStimmt(referenz))
            fehler = QStringLiteral("Referenznummer: ") + nummer + QStringLiteral(" hat eine ungültige Prüfziffer!");
        int paystate = 0;
        // The database is asked only for a record that has passed the currency, number and check
        // digit tests, so a misread reference cannot hit a stranger's invoice by chance.
        if (fehler.isEmpty()) {
            s.setSql(QStringLiteral("select ID, CUSTID, INVNO, INVDATE, NAME1, NAME3, CITY, TOTALGROSS, PAYSTATE from "
                                    "MOV_INVOICES WHERE INVNO=:INVNO"));
            s.paramByName(QStringLiteral("INVNO")).setInteger(rechnungsNr);
            s.execute();
            if (!s.hasRow()) {
                fehler = QStringLiteral("Rechnungsnummer: ") + nummer + QStringLiteral(" wurde nicht gefunden!");
            } else {
                r.RechnungID = s.fields(0).asInteger();
                r.KundeID = s.fields(1).isNull() ? 0 : s.fields(1).asInteger();
                r.RechnungsNr = s.fields(2).asInteger();
                r.Rechnungsdatum = s.fields(3).asDate();
                r.Name1 = s.fields(4).asString();
                r.Name3 = s.fields(5).asString();
                r.Ort = s.fields(6).asString();
                r.Rechnungsbetrag = s.fields(7).isNull() ? 0.0 : s.fields(7).asDouble();
                paystate = s.fields(8).isNull() ? 0 : s.fields(8).asInteger();
            }
        }
        // Replaces an error found earlier, so a record with both a wrong check digit and a bad
        // date shows the date error.
        if (!datum.isValid())
            fehler = QStringLiteral("Referenznummer: ") + nummer + QStringLiteral(" enthält falschen Datumswert! (")
                + datumText + QStringLiteral(")");
        // Tested last, so the reversal notice appears on a record that is otherwise in order. As
        // an error it keeps the row from being ticked and booked.
        if (storno && fehler.isEmpty())
            fehler = QStringLiteral("Referenznummer: ") + nummer
                + QStringLiteral(" ist eine Stornobuchung und wird nicht als Zahlung gebucht!");
        if (!fehler.isEmpty()) {
            // Starts the row afresh with its ID, which drops invoice data already loaded, for
            // example when the invoice was found but the date is bad. Amount and reject mark are
            // put back so the user can still identify the payment.
            r = TESRZeile { r.ID };
            r.Zahlungsbetrag = rtl::Money::fromCents(cents).toDouble();
            r.Reject = reject;
            r.Fehlermeldung = fehler;
            ++d.Fehler;
            d.Zeilen.append(r);
            continue;
        }
        r.Zahlungsdatum = datum;
        // A sum over no rows yields null, not zero, hence the null test when it is read.
        s.setSql(QStringLiteral(
            "select sum(AMOUNT) as ZAHLSUMME from MOV_PAYMENTS where (CUSTID=:CUSTID) and (INVID = :INVID)"));
        s.paramByName(QStringLiteral("CUSTID")).setInteger(r.KundeID);
        s.paramByName(QStringLiteral("INVID")).setInteger(r.RechnungID);
        s.execute();
        const double bezahlt = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
        // Gross less what is booked less what earlier rows of this file bring: gross 100.00,
        // booked 30.00 and 50.00 from a row above leave 20.00. The result can be zero or negative
        // when the file overpays.
        r.OffenerBetrag = (rtl::Money::fromDouble(r.Rechnungsbetrag) - rtl::Money::fromDouble(bezahlt)
            - rtl::Money::fromCents(vorher.value(r.RechnungID)))
                              .rounded()
                              .toDouble();
        // This error keeps the invoice data in the row, unlike those above, so the user sees which
        // invoice is meant. Its amount is not added to vorher because the row cannot be booked.
        if (paystate >= zsVollstaendigBezahlt) {
            r.Fehlermeldung = QStringLiteral("Rechnung ist bereits vollständig bezahlt!");
            ++d.Fehler;
        } else {
            // The proposal for the form: 98.00 on 100.00 open is offered as a part payment, 100.00
            // or more as paid in full. The user can change it where there is a shortfall.
            r.DifferenzAktion = rtl::Money::fromAmount(r.OffenerBetrag) > rtl::Money::fromCents(cents)
                ? esrTeilzahlung
                : esrVollstaendigBezahlt;
            r.Importieren = true;
            vorher[r.RechnungID] += cents;
        }
        d.Zeilen.append(r);
    }
    return d;
}

namespace {

QString registerDatei(const QString& ordner)
{
    return QDir(ordner).filePath(QStringLiteral("Importiert.txt"));
}

// Computed from the content alone, so a renamed or moved file is still recognised. The hex form
// contains no ';' and no line break, which the register uses as separators.
QByteArray fingerabdruck(const QByteArray& inhalt)
{
    return QCryptographicHash::hash(inhalt, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Returns the time of the first matching entry, that is the earliest import, or an empty text when
// there is none. A register that cannot be opened counts as no earlier import.
QString ESRFrueherImportiert(const QString& ordner, const QByteArray& inhalt)
{
    QFile f(registerDatei(ordner));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray gesucht = fingerabdruck(inhalt);
    // one line per import: fingerprint ';' time of the import
    while (!f.atEnd()) {
        const QList<QByteArray> teile = f.readLine().trimmed().split(';');
        if (teile.size() >= 2 && teile.at(0) == gesucht)
            return QString::fromLatin1(teile.at(1));
    }
    return {};
}

// Appends, so that the entries of former imports stay. The time is written in the form in which
// the warning later shows it.
void ESRImportVermerken(const QString& ordner, const QByteArray& inhalt, const QDateTime& wann)
{
    QDir().mkpath(ordner);
    QFile f(registerDatei(ordner));
    // the bookings are committed: a register that cannot be written loses only the warning
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(fingerabdruck(inhalt) + ';' + wann.toString(QStringLiteral("dd.MM.yyyy hh:mm")).toLatin1() + '\n');
}

// Keeps the bytes unchanged under a name of day and running number, such as "20240315 001.LOG".
// Returns the path, or an empty text when all 999 numbers failed or the copy could not be written
// in full.
QString ESRLogSichern(const QString& ordner, const QByteArray& inhalt, const QDate& heute)
{
    QDir().mkpath(ordner);
    for (int n = 1; n <= 999; ++n) {
        const QString datei = QDir(ordner).filePath(
            heute.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(" %1.LOG").arg(n, 3, 10, QLatin1Char('0')));
        // NewOnly makes testing and creating one step, so two programs saving at the same moment
        // cannot get the same name.
        QFile f(datei);
        // the first name not yet taken, created exclusively
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        if (f.write(inhalt) != inhalt.size())
            return {};
        return datei;
    }
    return {};
}

// Books the ticked rows in order and sets the state of their invoices. On the first exception it
// returns false and leaves the rows already written in the transaction, so the caller must roll
// back; on success the caller must commit.
bool ESRZahlungenBuchen(const QList<TESRZeile>& zeilen, int kontoID, fb::Transaction& transaktion)
{
    Schreiber w { transaktion, kontoID };
    for (const TESRZeile& z : zeilen) {
        if (!z.Fehlermeldung.isEmpty() || !z.Importieren)
            continue;
        try {
            fb::Connection& v = transaktion.connection();
            // The generator number ties the rows of one payment together: a payment and its
            // surcharge share it, a cash discount gets a number of its own below.
            const int gruppe = int(v.genId(QStringLiteral("MOV_PAYM_MAINPAYMENT")));
            // the amount open now, after the records booked before this one; a shortfall takes the
            // row's choice only when the row was shown as one
            fb::Statement s(v, &transaktion);
            // Queried again because this sum includes the rows that this loop has just inserted in
            // the same transaction, and leaves out those the user has unticked.
            s.setSql(QStringLiteral(
                "select sum(AMOUNT) as ZAHLSUMME from MOV_PAYMENTS where (CUSTID=:CUSTID) and (INVID = :INVID)"));
            s.paramByName(QStringLiteral("CUSTID")).setInteger(z.KundeID);
            s.paramByName(QStringLiteral("INVID")).setInteger(z.RechnungID);
            s.execute();
            const double bezahlt = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
            const rtl::Money brutto = rtl::Money::fromDouble(z.Rechnungsbetrag);
            const rtl::Money offen = OffenerBetrag(z.Rechnungsbetrag, bezahlt);
            const rtl::Money betrag = rtl::Money::fromAmount(z.Zahlungsbetrag);
            const bool unterzahlt = offen > betrag;
            // Example: an invoice of 100.00 with records of 60.00 and 40.00. The second is shown
            // with 40.00 open, so no shortfall. If the user unticks the first, 100.00 is open now
            // and the 40.00 falls short without the user having been asked.
            const bool gezeigtUnterzahlt = rtl::Money::fromAmount(z.OffenerBetrag) > betrag;
            // Stays 0 unless a cash discount is booked; the status likewise stays fully paid
            // except in the part payment branch.
            int skontogruppe = 0;
            int status = zsVollstaendigBezahlt;
            // Part payment when the user chose it, or when the shortfall arose only after display.
            // Without the second condition the 60.00 of the example would be written off as
            // discount.
            if (unterzahlt && (z.DifferenzAktion == esrTeilzahlung || !gezeigtUnterzahlt)) {
                w.zeile(gruppe, z, betrag, -1, ZahlungNotiz(z.RechnungsNr, true));
                // Gross less open is what was paid before, so adding this payment gives the new
                // total: 100.00 - 70.00 + 40.00 = 70.00 paid.
                status = ZahlungsstatusErmitteln(z.Rechnungsbetrag, (brutto - offen + betrag).toDouble());
            } else if (betrag > offen) {
                // the surplus stays on the invoice as surcharge
                if (offen.sign() > 0)
                    w.zeile(gruppe, z, offen, -1, ZahlungNotiz(z.RechnungsNr, true));
                // With 40.00 open and 50.00 received, 40.00 is the payment and 10.00 the
                // surcharge. When nothing is open, or the invoice is already overpaid, the max()
                // takes zero and the whole amount becomes surcharge, without a payment row.
                w.zeile(
                    gruppe, z, betrag - std::max(offen, rtl::Money()), zpZuschlag, ZuschlagNotiz(z.RechnungsNr, true));
            } else {
                // what was received is the payment, a shortfall the cash discount
                w.zeile(gruppe, z, betrag, -1, ZahlungNotiz(z.RechnungsNr, true));
                // Reached with a shortfall only if it was shown and the user chose paid in full:
                // 98.00 on 100.00 open gives a payment of 98.00 and a discount of 2.00. An exact
                // payment needs no second row.
                if (betrag < offen) {
                    skontogruppe = int(v.genId(QStringLiteral("MOV_PAYM_MAINPAYMENT")));
                    w.zeile(skontogruppe, z, offen - betrag, zpSkonto, SkontoNotiz(z.RechnungsNr, true));
                }
            }
            s.setSql(QStringLiteral("update MOV_INVOICES set PAYSTATE = :PAYSTATE where ID = :ID"));
            s.paramByName(QStringLiteral("PAYSTATE")).setInteger(status);
            s.paramByName(QStringLiteral("ID")).setInteger(z.RechnungID);
            s.execute();
            int zeile = 0;
            BankingPaymentZuMainPaymentIDErstellen(&transaktion, gruppe, skontogruppe, zeile);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// Works on its own copy of the rows. The controls write the user's choices back into that copy by
// row index, so grid row r must remain zeilen_[r]; sorting the grid or removing rows would need
// another mapping.
TFormESRImport::TFormESRImport(const QString& datei, const TESRDatei& daten, QWidget* parent)
    : ui::DialogBase(parent)
    , zeilen_(daten.Zeilen)
{
    setObjectName(QStringLiteral("FormESRImport"));
    setWindowTitle(QStringLiteral("ESR-Zahlungsdateidaten"));
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    LabelDatei = ui::make<QLabel>(c, QStringLiteral("LabelDatei"), QStringLiteral("ESR-Zahlungsdatei: ") + datei);
    LabelAnzahl = ui::make<QLabel>(c, QStringLiteral("LabelAnzahl"),
        QStringLiteral("Datensätze gesamt: ") + QString::number(daten.Datensaetze) + QStringLiteral("   davon Fehler: ")
            + QString::number(daten.Fehler));
    spalte->addWidget(LabelDatei);
    spalte->addWidget(LabelAnzahl);
    GridZahlungen = ui::make<QTableWidget>(c, QStringLiteral("GridZahlungen"));
    GridZahlungen->setColumnCount(int(Spalten.size()));
    GridZahlungen->setHorizontalHeaderLabels(Spalten);
    GridZahlungen->setRowCount(int(zeilen_.size()));
    GridZahlungen->verticalHeader()->hide();
    GridZahlungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridZahlungen->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QString format = QStringLiteral("#,##0.00");
    auto text = [&](int r, int s, const QString& t, bool rechts = false) {
        auto* i = new QTableWidgetItem(t);
        if (rechts)
            i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        GridZahlungen->setItem(r, s, i);
    };
    // Rows with an error are shown too, with their check box disabled, so that the user learns of
    // payments to be handled by hand.
    for (int r = 0; r < zeilen_.size(); ++r) {
        const TESRZeile& z = zeilen_.at(r);
        auto* import = new QCheckBox(GridZahlungen);
        import->setObjectName(QStringLiteral("Import%1").arg(r));
        import->setChecked(z.Importieren);
        import->setEnabled(z.Fehlermeldung.isEmpty());
        // Captures the index and not the reference z, which is valid only while this loop runs and
        // the list is unchanged.
        connect(import, &QCheckBox::toggled, this, [this, r](bool an) { zeilen_[r].Importieren = an; });
        GridZahlungen->setCellWidget(r, spImport, import);
        text(r, spDatum, rtl::DateToStr(z.Zahlungsdatum));
        text(r, spNr, z.RechnungsNr > 0 ? QString::number(z.RechnungsNr) : QString());
        text(r, spRechnungsdatum, rtl::DateToStr(z.Rechnungsdatum));
        text(r, spKunde, z.Name1);
        text(r, spZusatz, z.Name3);
        text(r, spOrt, z.Ort);
        // An error row has an invoice only when that invoice is already fully paid. The other
        // error rows leave both columns empty instead of showing 0.00.
        if (z.Fehlermeldung.isEmpty() || z.RechnungID > 0) {
            text(r, spBrutto, rtl::FormatFloat(format, z.Rechnungsbetrag), true);
            text(r, spOffen, rtl::FormatFloat(format, z.OffenerBetrag), true);
        }
        text(r, spZahlung, rtl::FormatFloat(format, z.Zahlungsbetrag), true);
        text(r, spReject, z.Reject ? QStringLiteral("Reject-Meldung!") : QString());
        // item() returns the cell created by the text() call just before; without that call there
        // would be no item to take the icon.
        if (z.Reject)
            GridZahlungen->item(r, spReject)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        auto* status = new QComboBox(GridZahlungen);
        status->setObjectName(QStringLiteral("NeuerStatus%1").arg(r));
        // The position of an entry is stored directly as DifferenzAktion, so the order must match
        // the values of esrVollstaendigBezahlt and esrTeilzahlung.
        status->addItems({ QStringLiteral("vollständig bezahlt"), QStringLiteral("Teilzahlung") });
        status->setCurrentIndex(z.DifferenzAktion);
        // only an underpayment may be booked either way
        status->setEnabled(z.Fehlermeldung.isEmpty()
            && rtl::Money::fromAmount(z.OffenerBetrag) > rtl::Money::fromAmount(z.Zahlungsbetrag));
        connect(status, &QComboBox::currentIndexChanged, this, [this, r](int i) { zeilen_[r].DifferenzAktion = i; });
        GridZahlungen->setCellWidget(r, spStatus, status);
        text(r, spFehler, z.Fehlermeldung);
    }
    GridZahlungen->resizeColumnsToContents();
    spalte->addWidget(GridZahlungen, 1);

    // Both actions just close the dialog with a result. Nothing is booked here; the caller does
    // that after the form has returned mrOk.
    ActionImportieren = actions().add(QStringLiteral("ActionImportieren"), QStringLiteral("Zahlungen importieren"),
        QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionImportieren, QStringLiteral("RzBitBtnImportieren"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(1000, 420);
}

// The rows with the user's ticks and choices. Unticked and faulty rows are included;
// ESRZahlungenBuchen skips them.
QList<TESRZeile> TFormESRImport::Zeilen() const
{
    return zeilen_;
}

// Returns 1 when the payments are committed, 0 when nothing was imported (no such file, refused,
// cancelled or booking failed), 254 when another process has locked the file, and 255 after an
// exception.
int ESRDateiImportieren(const QString& datei)
{
    if (!QFileInfo(datei).isFile())
        return 0;
    // the file is only read: a shared lock tells whether another process holds it
    // exclusively (its name and inode stay as they are)
    const int fd = ::open(QFile::encodeName(datei).constData(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes the call return at once instead of freezing the program until the other
    // process is done. A file that could not be opened passes this point and is reported below as
    // a read error.
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Information"),
            QStringLiteral("Die Datei ist gesperrt. Sie wird evtl. von einem anderen Prozess verwendet."),
            ui::buttons(ui::Ok) });
        return 254;
    }
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // In Firebird this isolation is a snapshot: the amounts read for the form and those read again
    // while booking differ by this transaction's own rows, not by what other users commit while
    // the form is open.
    t.setIsolation(fb::Isolation::Concurrency);
    try {
        QByteArray inhalt;
        QString lesefehler;
        {
            QFile f;
            // DontCloseHandle leaves the descriptor to this function, so the lock lasts until the
            // close below and the content cannot change under a process that respects it.
            if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                lesefehler = QStringLiteral("Die Datei kann nicht gelesen werden.");
            else
                inhalt = f.readAll();
        }
        if (fd >= 0)
            ::close(fd);
        // Copied before any check, so a file that is refused or cancelled afterwards has its copy
        // as well.
        const QString logOrdner = ProgrammOrdner() + QStringLiteral("ESRLog");
        ESRLogSichern(logOrdner, inhalt, QDate::currentDate());
        const QString belegArt = Global && Global->ESREinstellungen ? Global->ESREinstellungen->BelegArt : QString();
        // After a failed read the content is empty and would be called incomplete; the test of
        // lesefehler that follows keeps that message from hiding the real cause.
        TESRDatei daten = ESRDateiLesen(inhalt, belegArt, t);
        // a file cut short is refused as a whole, before anything is shown for booking
        if (lesefehler.isEmpty() && !daten.Unvollstaendig.isEmpty()) {
            t.rollback();
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
                QStringLiteral("Die ESR-Datei ist unvollständig und wird nicht importiert: ") + daten.Unvollstaendig,
                ui::buttons(ui::Ok) });
            return 0;
        }
        // the same file a second time would book its payments twice
        const QString frueher = lesefehler.isEmpty() ? ESRFrueherImportiert(logOrdner, inhalt) : QString();
        if (!frueher.isEmpty()
            && ui::showMessage({ ui::Icon::Warning, QStringLiteral("Warnung..."),
                   QStringLiteral("Diese ESR-Datei wurde bereits am %1 importiert.\n\nSoll sie trotzdem noch einmal "
                                  "importiert werden? Ihre Zahlungen würden dann ein zweites Mal gebucht.")
                       .arg(frueher),
                   ui::buttons(ui::Yes, ui::No), ui::No })
                != ui::Yes) {
            t.rollback();
            return 0;
        }
        // An error from reading the records takes precedence; the one from opening the file fills
        // in only if there is none.
        if (daten.Lesefehler.isEmpty())
            daten.Lesefehler = lesefehler;
        // The message does not end the import: the form still opens with the rows read up to the
        // error, and the user decides there.
        if (!daten.Lesefehler.isEmpty())
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
                QStringLiteral("Beim Auslesen der Datei ist ein Fehler aufgetreten: ") + daten.Lesefehler,
                ui::buttons(ui::Ok) });
        TFormESRImport form(datei, daten);
        if (ui::execModal(form) != ui::DialogBase::mrOk) {
            t.rollback();
            return 0;
        }
        // The inner block ends the wait cursor before a message can appear.
        bool gebucht = false;
        {
            ui::WaitCursor warten;
            const int konto = Global && Global->ESREinstellungen ? Global->ESREinstellungen->BankAccountID : 0;
            gebucht = ESRZahlungenBuchen(form.Zeilen(), konto, t);
        }
        // The rollback also takes back the rows booked before the failing one, so the file can be
        // imported again in full.
        if (!gebucht) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
                QStringLiteral("Beim Importieren der Zahlungen ist ein Fehler aufgetreten!"), ui::buttons(ui::Ok) });
            t.rollback();
            return 0;
        }
        // The order matters: an entry made before the commit would, if the commit failed, warn of
        // an import that never took place.
        t.commit();
        ESRImportVermerken(logOrdner, inhalt, QDateTime::currentDateTime());
        return 1;
    } catch (const std::exception&) {
        // The error may have come before the transaction began or after it ended, and then there
        // is nothing to roll back.
        if (t.inTransaction())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("In der Funktion \"ESRDateiImportieren\" ist ein Fehler aufgetreten."),
            ui::buttons(ui::Ok) });
        return 255;
    }
}
