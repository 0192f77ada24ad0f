// The ESR import: both record layouts with their error texts, the booking of part and full
// payments, the log copy of the file and the lock test that leaves the file alone.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uESRWerte.h"
#include "velmaro/receivables/uESRImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

// the 27-digit reference of an invoice number with its check digit
QString referenz(int rechnungsNr)
{
    // Sixteen zeros and the number padded to ten digits make 26 digits, so invoice 17 stands as
    // 0000000017 at offsets 16 to 25. The error texts expected below quote these ten characters.
    const QString r
        = QStringLiteral("0000000000000000") + QStringLiteral("%1").arg(rechnungsNr, 10, 10, QLatin1Char('0'));
    // The check digit is computed over the 26 digits before it and lands at offset 26, where the
    // check digit case overwrites it.
    return r + QString::number(esr::Modulo10(r));
}

// a record of 128 characters (type "11")
QString satz128(const QString& ref, const QString& waehrung, qint64 cents, const QString& datum = "20260301")
{
    // Fields not set below stay zero, and the zero at offset 2 makes the record a credit for
    // datei(). Each replacement has to be as long as the field it covers, since QString::replace
    // would otherwise shift the fields behind it.
    QString z(128, QLatin1Char('0'));
    z.replace(0, 2, QStringLiteral("11"));
    z.replace(15, 27, ref);
    z.replace(42, 3, waehrung);
    // The amount is in hundredths, padded with zeros to twelve digits: 12345 becomes 000000012345
    // and is expected back as 123.45.
    z.replace(45, 12, QStringLiteral("%1").arg(cents, 12, 10, QLatin1Char('0')));
    z.replace(108, 8, datum);
    z.replace(116, 1, QStringLiteral("0"));
    return z;
}

// a record of 100 characters
QString satz100(const QString& ref, qint64 cents, const QString& datum = "260301", const QString& art = "002")
{
    // In the short layout the type takes three characters ("002" a credit, "005" a reversal), the
    // amount has ten digits instead of twelve and the date is written yyMMdd, so "260301" is read
    // as 1 March 2026.
    QString z(100, QLatin1Char('0'));
    z.replace(0, 3, art);
    z.replace(12, 27, ref);
    z.replace(39, 10, QStringLiteral("%1").arg(cents, 10, 10, QLatin1Char('0')));
    z.replace(71, 6, datum);
    return z;
}

// the total record of a layout's credits or reversals: their number and sum
QString totalrecord(bool lang, bool storno, qint64 anzahl, qint64 cents)
{
    // The first characters tell the kinds apart: 99 for credits and 98 for reversals in the long
    // layout, 999 and 995 in the short one. Sum and number take twelve digits each, also in the
    // short layout, whose single records have ten for the amount. The figures are written as
    // given, so a caller can build a total that disagrees with its records.
    QString z(lang ? 128 : 100, QLatin1Char('0'));
    const auto zahl = [](qint64 n) { return QStringLiteral("%1").arg(n, 12, 10, QLatin1Char('0')); };
    if (lang) {
        z.replace(0, 2, storno ? QStringLiteral("98") : QStringLiteral("99"));
        z.replace(42, 12, zahl(cents));
        z.replace(54, 12, zahl(anzahl));
    } else {
        z.replace(0, 3, storno ? QStringLiteral("995") : QStringLiteral("999"));
        z.replace(39, 12, zahl(cents));
        z.replace(51, 12, zahl(anzahl));
    }
    return z;
}

// the file of the records, ended by the total records that add them up (credits, and
// reversals when there are any) unless the records end with one already or `total` is false
// (a file cut short)
QByteArray datei(QStringList zeilen, bool total = true)
{
    // A last line starting with "99" counts as a total supplied by the caller and stays as it is,
    // right or wrong; the refusal tests depend on that. An empty list gets no total either.
    if (total && !zeilen.isEmpty() && !zeilen.last().startsWith(QLatin1String("99"))) {
        // The first line decides the layout of the whole file, 128 characters against 100, so it
        // has to be a full record and not an empty line.
        const bool lang = zeilen.first().size() > 126;
        // Index 0 collects the credits, index 1 the reversals.
        qint64 anzahl[2] = {}, cents[2] = {};
        for (const QString& z : zeilen) {
            // In the long layout only type 11 counts, which keeps the "01" record of the error
            // test out of the sum. In the short one every line counts that does not start with 9.
            if (z.isEmpty() || (lang ? !z.startsWith(QLatin1String("11")) : z.startsWith(QLatin1Char('9'))))
                continue;
            // The third character holds the kind, but its meaning depends on the layout: "112" is
            // a reversal in the long one and "005" in the short one, while the 2 in a short "002"
            // belongs to a credit.
            const int k = z.mid(2, 1) == (lang ? QLatin1String("2") : QLatin1String("5")) ? 1 : 0;
            ++anzahl[k];
            cents[k] += (lang ? z.mid(45, 12) : z.mid(39, 10)).toLongLong();
        }
        // The credit total is written even when it is zero, the reversal total only when there is
        // a reversal. Records of 95.00 and 100.00 give 2 credits and 19500 hundredths.
        zeilen << totalrecord(lang, false, anzahl[0], cents[0]);
        if (anzahl[1] > 0)
            zeilen << totalrecord(lang, true, anzahl[1], cents[1]);
    }
    // The last line ends with CR LF too, and Latin-1 gives one byte per character. Two short
    // records and their total thus take 3 x 102 = 306 bytes, which matters to the test that cuts
    // the file at byte positions.
    return (zeilen.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

} // namespace

// The tests work at two levels. lesen() shows what the parser makes of some bytes, while
// schreiben() and importieren() run the whole import with its dialog, after which summe() and
// status() look at the database. Invoices 17 and 18, each over 100.00 and still open, are set up
// before every test.
class ESRImportTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        // A skip or a failed ASSERT leaves only the function it stands in, so without this check
        // the set-up would go on after the base class has given up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The object is created only if it is missing, but both fields below are set in either
        // case, so no test depends on values left by another.
        if (!Global->ESREinstellungen)
            Global->ESREinstellungen = std::make_unique<TESREinstellungen>();
        Global->ESREinstellungen->BelegArt = QStringLiteral("01");
        // The part payment test expects its booking on this account.
        Global->ESREinstellungen->BankAccountID = Hausbank;
        rechnung(17, KundeA, 100);
        rechnung(18, KundeA, 100);
        // Log copies of an earlier run would shift the numbers 001 and 002 that a test expects,
        // and the lock test requires that the folder does not exist.
        QDir(ProgrammOrdner() + QStringLiteral("ESRLog")).removeRecursively();
    }
    void TearDown() override
    {
        QDir(ProgrammOrdner() + QStringLiteral("ESRLog")).removeRecursively();
        ZahlungenTest::TearDown();
    }
    // Parses without dialog or booking. The parser gets a transaction because its rows carry
    // invoice, customer and open amount from the database; the rollback ends it without keeping
    // anything, so a test can read the same content repeatedly.
    TESRDatei lesen(const QByteArray& inhalt)
    {
        fb::Transaction tr(DataModuleMain->IB_ConnectionMain);
        TESRDatei d = ESRDateiLesen(inhalt, Global->ESREinstellungen->BelegArt, tr);
        tr.rollback();
        return d;
    }
    // Every call within a test writes to the same name and replaces the content. The file is
    // closed when f goes out of scope, so it is complete before the import opens it.
    QString schreiben(const QByteArray& inhalt)
    {
        const QString pfad = ordner_.filePath(QStringLiteral("zahlungen.v11"));
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(inhalt);
        return pfad;
    }
    // runs the import; wahl: what "Neuer Status" of row 0 is set to (-1 untouched)
    int importieren(const QString& pfad, bool buchen = true, int wahl = -1, QString* anzahl = nullptr)
    {
        // The handler has to be registered before the import starts: the dialog is answered while
        // ESRDateiImportieren is still running.
        t::ModalScript modals;
        modals.on(QStringLiteral("FormESRImport"), [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "ESR-Zahlungsdateidaten");
            // The label is read and the status chosen before the action below, because that action
            // ends the dialog.
            if (anzahl)
                *anzahl = t::find<QLabel>(d, QStringLiteral("LabelAnzahl"))->text();
            // Callers pass esrVollstaendigBezahlt as the index, so the entries of the box have to
            // stand in the order of that enumeration's values.
            if (wahl >= 0)
                t::find<QComboBox>(d, QStringLiteral("NeuerStatus0"))->setCurrentIndex(wahl);
            bildSichern(d, QStringLiteral("ESRImport"));
            EXPECT_TRUE(
                t::trigger(d, buchen ? QStringLiteral("ActionImportieren") : QStringLiteral("ActionAbbrechen")));
        });
        // The tests expect 1 for an import that was carried out, even if all its rows were errors,
        // 0 for one cancelled or refused or a missing file, and 254 for a locked file.
        return ESRDateiImportieren(pfad);
    }
    // The condition goes into the SQL text as it is, so "1 = 1" adds up the whole table. Without a
    // matching row coalesce yields 0 instead of null.
    double summe(const QString& where) const
    {
        return wert(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where ") + where).toDouble();
    }
    // Three values matter here: 10 for open, 20 for partly paid and 30 for paid.
    int status(int rechnung) const
    {
        return wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(rechnung)).toInt();
    }
    // Each test runs on a fixture object of its own and so gets its own folder, which is removed
    // with the object.
    QTemporaryDir ordner_;
};

TEST_F(ESRImportTest, TheHundredCharacterLayoutSkipsTheTotalRecord)
{
    // The list already ends with a total, so datei() adds none; 9500 + 10000 = 19500 agrees with
    // it and the file counts as complete.
    const TESRDatei d = lesen(datei(
        { satz100(referenz(17), 9500), QString(), satz100(referenz(18), 10000), totalrecord(false, false, 2, 19500) }));
    EXPECT_TRUE(d.Unvollstaendig.isEmpty()) << d.Unvollstaendig.toStdString();
    EXPECT_EQ(d.Datensaetze, 3); // the empty line counts, the total record does not
    ASSERT_EQ(d.Zeilen.size(), 2);
    EXPECT_EQ(d.Fehler, 0);
    const TESRZeile& a = d.Zeilen.at(0);
    EXPECT_EQ(a.Zahlungsdatum, QDate(2026, 3, 1));
    EXPECT_EQ(a.RechnungID, 17);
    EXPECT_EQ(a.KundeID, KundeA);
    EXPECT_EQ(a.Name1, "Anna Amsel");
    EXPECT_DOUBLE_EQ(a.Zahlungsbetrag, 95);
    EXPECT_DOUBLE_EQ(a.OffenerBetrag, 100);
    // 95 received against 100 open is proposed as a part payment; the second record brings 100
    // against 100 and is proposed as full payment.
    EXPECT_EQ(a.DifferenzAktion, esrTeilzahlung);
    EXPECT_TRUE(a.Importieren);
    EXPECT_EQ(d.Zeilen.at(1).DifferenzAktion, esrVollstaendigBezahlt);
}

TEST_F(ESRImportTest, RecordErrorsOfTheHundredTwentyEightCharacterLayout)
{
    QString falschePruefziffer = referenz(17);
    // The replacement surely differs from the right digit: it is 1, or 2 where the right one is 1
    // already.
    falschePruefziffer[26] = QLatin1Char(falschePruefziffer.at(26) == QLatin1Char('1') ? '2' : '1');
    QString buchstaben = referenz(17);
    // Offsets 20 and 21 lie within the ten digits of the invoice number, which turns 0000000017
    // into 0000AB0017.
    buchstaben.replace(20, 2, QStringLiteral("AB"));
    struct Fall
    {
        const char* name;
        QString zeile;
        const char* fehler; // nullptr: an importable row
        double betrag;
    };
    // Each faulty case spoils one thing: the reference of invoice 99 has a matching check digit
    // but no invoice behind it, and 20261341 names month 13 and day 41. The amount is expected on
    // faulty rows as well, 100 hundredths as 1.
    const Fall faelle[] = {
        { "amount in hundredths", satz128(referenz(17), QStringLiteral("CHF"), 12345), nullptr, 123.45 },
        { "currency", satz128(referenz(17), QStringLiteral("EUR"), 100),
            "Referenznummer: 0000000017 enthält falsche Währung! (EUR)", 1 },
        { "invoice number", satz128(buchstaben, QStringLiteral("CHF"), 100),
            "Referenznummer: 0000AB0017 ist eine ungültige Rechnungsnummer!", 1 },
        { "check digit", satz128(falschePruefziffer, QStringLiteral("CHF"), 100),
            "Referenznummer: 0000000017 hat eine ungültige Prüfziffer!", 1 },
        { "unknown invoice", satz128(referenz(99), QStringLiteral("CHF"), 100),
            "Rechnungsnummer: 0000000099 wurde nicht gefunden!", 1 },
        { "date", satz128(referenz(17), QStringLiteral("CHF"), 100, QStringLiteral("20261341")),
            "Referenznummer: 0000000017 enthält falschen Datumswert! (20261341)", 1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // a record of another type before it is skipped and not counted
        const TESRDatei d = lesen(datei({ QStringLiteral("01") + QString(126, QLatin1Char('0')), f.zeile }));
        // Only the type 11 record counts, neither the "01" record before it nor the total that
        // datei() appends.
        EXPECT_EQ(d.Datensaetze, 1);
        ASSERT_EQ(d.Zeilen.size(), 1);
        const TESRZeile& z = d.Zeilen.first();
        EXPECT_DOUBLE_EQ(z.Zahlungsbetrag, f.betrag);
        // An error text, a row that cannot be imported and a raised error count belong together.
        if (f.fehler) {
            EXPECT_EQ(z.Fehlermeldung, QString::fromUtf8(f.fehler));
            EXPECT_FALSE(z.Importieren);
            EXPECT_EQ(d.Fehler, 1);
        } else {
            EXPECT_TRUE(z.Fehlermeldung.isEmpty());
            EXPECT_TRUE(z.Importieren);
        }
    }
}

TEST_F(ESRImportTest, APartPaymentIsBookedAndTheFileKeptAsLog)
{
    const QByteArray inhalt = datei({ satz100(referenz(17), 9500) });
    const QString pfad = schreiben(inhalt);
    struct stat vorher
    {
    };
    // The inode is noted before the import for the comparison at the end.
    ASSERT_EQ(::stat(QFile::encodeName(pfad).constData(), &vorher), 0);
    QString anzahl;
    EXPECT_EQ(importieren(pfad, true, -1, &anzahl), 1);
    EXPECT_EQ(anzahl, "Datensätze gesamt: 1   davon Fehler: 0");
    // FINANCIALACCOUNTING is null on the received money itself; in these tests 1 stands for a cash
    // discount and 2 for a surcharge. The missing 5.00 gets no row and leaves the invoice at
    // status 20.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING is null and ACCOUNTNOID = %1 and NOTES = "
                                          "'Zahlung zur Rechnung-Nr.: 17 (automatisch erfasst)'")
                               .arg(Hausbank)),
        95);
    EXPECT_EQ(status(17), 20);
    // One payment row refers to a bank statement line, so the booking has to set that link as
    // well.
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID > 0")).toInt(), 1);

    // the exact copy, a second import takes the next number
    const QString log
        = ProgrammOrdner() + QStringLiteral("ESRLog/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QFile kopie(log + QStringLiteral(" 001.LOG"));
    ASSERT_TRUE(kopie.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a copy with other line ends or another encoding would fail.
    EXPECT_EQ(kopie.readAll(), inhalt);
    {
        t::MessageScript m;
        // The question about the repeated file is answered with Yes and the dialog is then
        // cancelled. The result is 0, yet copy 002 exists afterwards: the log does not depend on
        // the user going on to book.
        m.expect(QStringLiteral("Diese ESR-Datei wurde bereits am"), ui::Yes);
        EXPECT_EQ(importieren(pfad, false), 0);
    }
    EXPECT_TRUE(QFile::exists(log + QStringLiteral(" 002.LOG")));
    // the file keeps its name and inode
    struct stat nachher
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(pfad).constData(), &nachher), 0);
    // Equal inodes show that the file was neither moved away nor replaced by a new one of the same
    // name.
    EXPECT_EQ(vorher.st_ino, nachher.st_ino);
}

TEST_F(ESRImportTest, AShortfallBookedAsFullPaymentAndAFileImportedTwice)
{
    // The first record is 5.00 short of invoice 17, the second 5.00 above invoice 18. Choosing
    // full payment for row 0 replaces the part payment that would otherwise be proposed.
    const QString pfad = schreiben(datei({ satz100(referenz(17), 9500), satz100(referenz(18), 10500) }));
    EXPECT_EQ(importieren(pfad, true, esrVollstaendigBezahlt), 1);
    // the received amount as payment, the difference as cash discount in a group of its own
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING is null")), 95);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING = 1")), 5);
    EXPECT_EQ(status(17), 30);
    // an overpayment keeps its surplus as surcharge in the same group
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 18 and FINANCIALACCOUNTING is null")), 100);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 18 and FINANCIALACCOUNTING = 2")), 5);
    EXPECT_EQ(
        wert(QStringLiteral("select count(distinct MAINPAYMENTID) from MOV_PAYMENTS where INVID = 18")).toInt(), 1);
    EXPECT_EQ(status(18), 30);

    QString anzahl;
    {
        // asked about the repeated file, the user imports it anyway
        t::MessageScript m;
        m.expect(QStringLiteral("Diese ESR-Datei wurde bereits am"), ui::Yes);
        // The import counts as carried out although both rows are errors by now, their invoices
        // being paid.
        EXPECT_EQ(importieren(pfad, true, -1, &anzahl), 1);
    }
    EXPECT_EQ(anzahl, "Datensätze gesamt: 2   davon Fehler: 2");
    fb::Transaction tr(DataModuleMain->IB_ConnectionMain);
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Parsed once more directly, because importieren() does not hand out the error text of a row.
    const TESRDatei d = ESRDateiLesen(f.readAll(), QStringLiteral("01"), tr);
    tr.rollback();
    EXPECT_EQ(d.Zeilen.at(0).Fehlermeldung, "Rechnung ist bereits vollständig bezahlt!");
    // 95 + 5 + 100 + 5 = 205 from the first run; the second added nothing.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("1 = 1")), 205);
}

TEST_F(ESRImportTest, ALockedFileIsLeftAlone)
{
    const QString pfad = schreiben(datei({ satz100(referenz(17), 9500) }));
    // A flock lock belongs to the open file description, so the lock on this descriptor conflicts
    // with one the import takes on its own, even within the same process.
    const int fd = ::open(QFile::encodeName(pfad).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    {
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Die Datei ist gesperrt."), ui::Ok);
        EXPECT_EQ(ESRDateiImportieren(pfad), 254);
    }
    ::close(fd);
    // A missing file gives 0, not the code of a locked one. No message is scripted for it.
    EXPECT_EQ(ESRDateiImportieren(ordner_.filePath(QStringLiteral("fehlt.v11"))), 0);
    // SetUp removed the folder, so its absence proves that neither attempt wrote a log copy.
    EXPECT_FALSE(QDir(ProgrammOrdner() + QStringLiteral("ESRLog")).exists());
}

// A reversal record takes a payment back: it is shown with its reason and never booked.
TEST_F(ESRImportTest, AReversalIsShownButNeverBookedAsPayment)
{
    QString storno128 = satz128(referenz(18), QStringLiteral("CHF"), 2000);
    // This turns the start "110" into "112". datei() then counts the record as a reversal and puts
    // a 98 total behind the 99 one.
    storno128.replace(2, 1, QStringLiteral("2"));
    const TESRDatei lang = lesen(datei({ satz128(referenz(17), QStringLiteral("CHF"), 1000), storno128 }));
    ASSERT_EQ(lang.Zeilen.size(), 2);
    EXPECT_TRUE(lang.Zeilen.at(0).Importieren);
    EXPECT_FALSE(lang.Zeilen.at(1).Importieren);
    EXPECT_EQ(lang.Zeilen.at(1).Fehlermeldung,
        "Referenznummer: 0000000018 ist eine Stornobuchung und wird nicht als Zahlung gebucht!");

    // The short layout marks the reversal by type 005. This time the whole import runs: the
    // reversal is the one error of the two records, and only the 95.00 is booked.
    const QString pfad = schreiben(
        datei({ satz100(referenz(17), 9500), satz100(referenz(18), 2000, QStringLiteral("260301"), "005") }));
    QString anzahl;
    EXPECT_EQ(importieren(pfad, true, -1, &anzahl), 1);
    EXPECT_EQ(anzahl, "Datensätze gesamt: 2   davon Fehler: 1");
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17")), 95);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 18")), 0);
    EXPECT_EQ(status(18), 10); // still open
}

// A part-payment file read a second time is recognised: answered "No", nothing is booked.
TEST_F(ESRImportTest, ARepeatedFileIsRecognisedBeforeItBooksTwice)
{
    const QString pfad = schreiben(datei({ satz100(referenz(17), 4000) }));
    EXPECT_EQ(importieren(pfad), 1);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17")), 40);
    {
        t::MessageScript m;
        m.expect(QStringLiteral("Diese ESR-Datei wurde bereits am"), ui::No);
        t::ModalScript modals;
        bool gezeigt = false;
        // Should the dialog appear after all, the handler notes it and presses import, so a missed
        // repetition would show in the sums below as well.
        modals.always(QStringLiteral("FormESRImport"), [&](QDialog& d) {
            gezeigt = true;
            t::trigger(d, QStringLiteral("ActionImportieren"));
        });
        EXPECT_EQ(ESRDateiImportieren(pfad), 0);
        // Nothing pending means the question was really asked; a result of 0 alone could also come
        // from another refusal.
        EXPECT_EQ(m.pending(), 0);
        EXPECT_FALSE(gezeigt);
    }
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17")), 40);
    EXPECT_EQ(status(17), 20);
    // another file of the same day is no repetition
    EXPECT_EQ(importieren(schreiben(datei({ satz100(referenz(17), 1000) }))), 1);
    // The second file has the same name but other content, so the name alone does not make a
    // repetition: 40 + 10 = 50.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17")), 50);
}

// A file cut short (inside a record, or only its total record missing) is refused before
// the dialog: nothing is booked.
TEST_F(ESRImportTest, AFileCutShortIsRefusedBeforeAnythingIsBooked)
{
    const QByteArray ganz = datei({ satz100(referenz(17), 9500), satz100(referenz(18), 10000) });
    struct Fall
    {
        const char* name;
        QByteArray inhalt;
        const char* grund;
    };
    const Fall faelle[] = {
        { "cut inside a record", ganz.left(100 + 2 + 60), "Zeile 2 ist unvollständig (60 statt 100 Zeichen)" },
        { "total record missing", datei({ satz100(referenz(17), 9500), satz100(referenz(18), 10000) }, false),
            "Der Totalrecord am Ende der Datei fehlt." },
        { "cut inside the total record", ganz.left(ganz.size() - 20), "Zeile 3 ist unvollständig" },
        { "128 characters without total record", datei({ satz128(referenz(17), QStringLiteral("CHF"), 1000) }, false),
            "Der Totalrecord am Ende der Datei fehlt." },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Only a part of the text is compared, since the case of the cut total record lists just
        // the beginning of the message.
        EXPECT_TRUE(lesen(f.inhalt).Unvollstaendig.contains(QString::fromUtf8(f.grund)))
            << lesen(f.inhalt).Unvollstaendig.toStdString();
        t::MessageScript m;
        m.expect(QStringLiteral("Die ESR-Datei ist unvollständig und wird nicht importiert"), ui::Ok);
        t::ModalScript modals;
        bool gezeigt = false;
        modals.always(QStringLiteral("FormESRImport"), [&](QDialog& d) {
            gezeigt = true;
            t::trigger(d, QStringLiteral("ActionImportieren"));
        });
        EXPECT_EQ(ESRDateiImportieren(schreiben(f.inhalt)), 0);
        EXPECT_EQ(m.pending(), 0);
        EXPECT_FALSE(gezeigt);
        // The sum covers the whole table and the cases share one database, so a booking made by an
        // earlier case would still show here.
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("1 = 1")), 0);
    }
    // Counter-check: the same content uncut is accepted, so the refusals come from the cuts.
    EXPECT_TRUE(lesen(ganz).Unvollstaendig.isEmpty());
}

// Two credits for one invoice in one file: the second is matched with what the first left
// open, so together they pay the invoice and the surplus becomes a surcharge.
TEST_F(ESRImportTest, TheSecondRecordOfAnInvoiceSeesWhatTheFirstLeftOpen)
{
    const QByteArray inhalt = datei({ satz100(referenz(17), 6000), satz100(referenz(17), 6000) });
    const TESRDatei d = lesen(inhalt);
    ASSERT_EQ(d.Zeilen.size(), 2);
    EXPECT_DOUBLE_EQ(d.Zeilen.at(0).OffenerBetrag, 100);
    EXPECT_EQ(d.Zeilen.at(0).DifferenzAktion, esrTeilzahlung);
    // The open amount is carried on within the file: 100 - 60 = 40 for the second record, although
    // nothing has been booked yet.
    EXPECT_DOUBLE_EQ(d.Zeilen.at(1).OffenerBetrag, 40);
    EXPECT_EQ(d.Zeilen.at(1).DifferenzAktion, esrVollstaendigBezahlt);

    EXPECT_EQ(importieren(schreiben(inhalt)), 1);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING is null")), 100);
    // Of the second 60, 40 settle the invoice and 20 are left as surcharge.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING = 2")), 20);
    EXPECT_EQ(status(17), 30);
}

// The booking reads the open amount again: with the first record left out, the second (shown
// as paying the rest) is a part payment, not a full payment with a discount.
TEST_F(ESRImportTest, ARecordLeftOutLeavesTheNextAPartPayment)
{
    const QString pfad = schreiben(datei({ satz100(referenz(17), 6000), satz100(referenz(17), 6000) }));
    // importieren() cannot leave out a row, so the dialog is scripted here.
    t::ModalScript modals;
    modals.on(QStringLiteral("FormESRImport"), [&](QDialog& d) {
        auto* import = t::find<QCheckBox>(d, QStringLiteral("Import0"));
        ASSERT_TRUE(import);
        import->setChecked(false);
        t::trigger(d, QStringLiteral("ActionImportieren"));
    });
    EXPECT_EQ(ESRDateiImportieren(pfad), 1);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17")), 60);
    // The dialog proposed full payment against 40 open. With row 0 left out 100 are open at
    // booking, so 60 is a part payment and no discount row may close the gap of 40.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING is not null")), 0);
    EXPECT_EQ(status(17), 20);
}

// A file whose total record does not add up its records (one repeated, one amount changed,
// a total of the wrong kind) is refused like a file cut short: nothing is booked.
TEST_F(ESRImportTest, AFileWhoseTotalRecordDisagreesIsRefused)
{
    const QString a = satz100(referenz(17), 6000), b = satz100(referenz(18), 4000);
    QString geaendert = b;
    // Offset 39 is the amount field of satz100(): 40.00 becomes 41.00 while the total keeps
    // counting 40.00.
    geaendert.replace(39, 10, QStringLiteral("0000004100"));
    struct Fall
    {
        const char* name;
        QByteArray inhalt;
        const char* grund;
    };
    // In the first case 60 + 40 + 40 = 140 in three records. In the third the credits agree with
    // their total and only the reversal of 5.00 lacks one. The last case is off by a single
    // hundredth, which is enough for a refusal.
    const Fall faelle[] = {
        { "record repeated", datei({ a, b, b, totalrecord(false, false, 2, 10000) }),
            "Der Totalrecord nennt 2 Gutschriften über 100,00, die Datei enthält 3 über 140,00." },
        { "amount changed", datei({ a, geaendert, totalrecord(false, false, 2, 10000) }),
            "Der Totalrecord nennt 2 Gutschriften über 100,00, die Datei enthält 2 über 101,00." },
        { "reversals without their total",
            datei(
                { a, satz100(referenz(18), 500, QStringLiteral("260301"), "005"), totalrecord(false, false, 1, 6000) }),
            "Der Totalrecord nennt 0 Stornobuchungen über 0,00, die Datei enthält 1 über 5,00." },
        { "128 characters",
            datei({ satz128(referenz(17), QStringLiteral("CHF"), 1000), totalrecord(true, false, 1, 999) }),
            "Der Totalrecord nennt 1 Gutschriften über 9,99, die Datei enthält 1 über 10,00." },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The whole text is compared, because both pairs of number and sum have to be right.
        EXPECT_EQ(lesen(f.inhalt).Unvollstaendig, QString::fromUtf8(f.grund));
        t::MessageScript m;
        m.expect(QStringLiteral("Die ESR-Datei ist unvollständig und wird nicht importiert"), ui::Ok);
        t::ModalScript modals;
        bool gezeigt = false;
        modals.always(QStringLiteral("FormESRImport"), [&](QDialog& d) {
            gezeigt = true;
            t::trigger(d, QStringLiteral("ActionImportieren"));
        });
        EXPECT_EQ(ESRDateiImportieren(schreiben(f.inhalt)), 0);
        EXPECT_EQ(m.pending(), 0);
        EXPECT_FALSE(gezeigt);
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("1 = 1")), 0);
    }
    // the same records with a total that adds them up are taken
    EXPECT_TRUE(lesen(datei({ a, b, b })).Unvollstaendig.isEmpty());
}
