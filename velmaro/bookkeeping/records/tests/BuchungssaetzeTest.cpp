// The booking-record generation on the fixture: invoice rows and their accounts and keys,
// payment and cash-book rows with their shares, the cash-basis split, the debtor records,
// the stop on missing settings, the rollback of a failed run and the error window.
#include "velmaro/bookkeeping/records/tests/BuchungsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/bookkeeping/records/uFO_FibuFehlerAnzeigen01.h"
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>

#include <cmath>

namespace {

// The period and day used by most tests lie in 2008, the year the fixture's chart is made for.
const QDate kVon(2008, 3, 1);
const QDate kBis(2008, 3, 31);
const QDate kTag(2008, 3, 10);

// An expected booking row, written in the case tables as account, contra account, net, gross, VAT
// key and DATEVUSE.
struct Zeile
{
    int konto, gegenkonto;
    QVariant netto, brutto, schluessel;
    int datevUse;
};

// An invalid QVariant, the same value buchungen() returns for a null column.
const QVariant kNull;

QString beschreibung(const Buchung& b)
{
    // Amounts are rounded to two decimals, so 83.3 and a stored 83.30 read alike, while null and
    // 0.00 stay different. IDs and texts are not part of the description; tests that care about
    // them check them separately.
    return QStringLiteral("%1 -> %2 netto %3 brutto %4 Schlüssel %5 DATEVUSE %6")
        .arg(b.konto)
        .arg(b.gegenkonto)
        .arg(b.netto.isNull() ? QStringLiteral("null") : QString::number(b.netto.toDouble(), 'f', 2))
        .arg(b.brutto.isNull() ? QStringLiteral("null") : QString::number(b.brutto.toDouble(), 'f', 2))
        .arg(b.schluessel.isNull() ? QStringLiteral("null") : b.schluessel.toString())
        .arg(b.datevUse);
}

QString beschreibung(const Zeile& z)
{
    // Goes through a Buchung so that both sides of a comparison are formatted by the same code.
    Buchung b;
    b.konto = z.konto;
    b.gegenkonto = z.gegenkonto;
    b.netto = z.netto;
    b.brutto = z.brutto;
    b.schluessel = z.schluessel;
    b.datevUse = z.datevUse;
    return beschreibung(b);
}

void vergleiche(const QList<Buchung>& ist, const QList<Zeile>& soll)
{
    QStringList a, e;
    for (const Buchung& b : ist)
        a << beschreibung(b);
    for (const Zeile& z : soll)
        e << beschreibung(z);
    // Compared as one text, a missing, extra, swapped or wrong row shows up in a single message
    // with both complete lists. Two empty lists are equal, which is how cases that expect no
    // booking pass.
    EXPECT_EQ(a.join(u'\n').toStdString(), e.join(u'\n').toStdString());
}

// the error window's text, when the run shows it
struct Fehlerfenster
{
    ui::test::ModalScript modals;
    QString text, beschreibung;
    explicit Fehlerfenster(bool erwartet)
    {
        // The handler keeps `this`, so the object has to stay in place and alive until the run
        // returns; tests create it before they call the run.
        auto lesen = [this, erwartet](QDialog& d) {
            text = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoMeldungen"))->toPlainText();
            beschreibung = ui::test::find<QLabel>(d, QStringLiteral("LabelBeschreibung"))->text();
            if (!erwartet)
                ADD_FAILURE() << "unexpected errors:\n" << text.toStdString();
            // Closes the window in the unexpected case as well, after the failure is recorded, so
            // that the run can return from it.
            ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
        };
        if (erwartet)
            modals.on(QStringLiteral("FO_FibuFehlerAnzeigen01"), lesen);
        else
            modals.always(QStringLiteral("FO_FibuFehlerAnzeigen01"), lesen);
    }
};

} // namespace

TEST_F(BuchungsTest, InvoicesGiveRevenueAndVatRows)
{
    struct Fall
    {
        // The case name goes into SCOPED_TRACE and tells which case failed.
        const char* name;
        int kunde;
        QList<Position> positionen;
        int gesperrt;
        QList<Zeile> zeilen;
    };
    // The first case states 16.00 VAT on 100.00, so the VAT row must follow the invoice and not
    // the 19 percent rate; account 8400 and key 3 follow from VAT code 1. A credit note swaps the
    // two accounts and books positive amounts. Net equal to gross moves the revenue to 8100 with
    // key 1 and gives no VAT row, even at code 1. The automatic account 8401 carries no key.
    const QList<Fall> faelle {
        { "Rechnung 19 %", kKunde, { { kArtikel, 1, 100, 116 } }, 1,
            { { 12345, 8400, 100.0, 116.0, 3, 1 }, { 12345, 1775, 16.0, kNull, kNull, 0 } } },
        { "Gutschrift", kKunde, { { kArtikel, 1, -100, -116 } }, 1,
            { { 8400, 12345, 100.0, 116.0, 3, 1 }, { 1775, 12345, 16.0, kNull, kNull, 0 } } },
        { "Rechnung ohne MwSt.", kKunde, { { kArtikel, 1, 100, 100 } }, 1, { { 12345, 8100, 100.0, 100.0, 1, 1 } } },
        { "ermäßigter Satz", kKunde, { { kArtikel, 2, 50, 53.5 } }, 1,
            { { 12345, 8300, 50.0, 53.5, 2, 1 }, { 12345, 1771, 3.5, kNull, kNull, 0 } } },
        { "Automatikkonto", kKunde, { { kArtikelAutomatik, 1, 100, 119 } }, 1,
            { { 12345, 8401, 100.0, 119.0, kNull, 1 }, { 12345, 1775, 19.0, kNull, kNull, 0 } } },
        { "ohne Debitorennummer", kKunde2, { { kArtikel, 0, 10, 10 }, { kArtikel, 1, 100, 119 } }, 1,
            { { 10000, 8100, 10.0, 10.0, 1, 1 }, { 10000, 8400, 100.0, 119.0, 3, 1 },
                { 10000, 1775, 19.0, kNull, kNull, 0 } } },
        { "nicht gesperrt", kKunde, { { kArtikel, 1, 100, 116 } }, 0, {} },
    };
    // Counts up per case, because the order lines of earlier cases stay in the database and their
    // IDs must not come up again.
    int id = 100;
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Takes away the invoice of the case before, which would otherwise be booked again. The
        // booking records are not deleted here: the expected lists count on a successful run
        // replacing the rows not yet exported.
        sql(QStringLiteral("delete from MOV_INVOICES_POSITIONS; delete from MOV_INVOICES;"));
        rechnung(++id, fall.kunde, kTag, fall.positionen, fall.gesperrt);
        Fehlerfenster keins(false);
        // The three flags choose invoices, bank payments and cash-book entries; the last argument
        // asks for the debtor records as well.
        EXPECT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, false), 1);
        const QList<Buchung> b = buchungen();
        vergleiche(b, fall.zeilen);
        // With no rows the loop body is not entered, so first() is not called on an empty list.
        for (const Buchung& x : b) {
            EXPECT_EQ(x.accountingId, b.first().accountingId);
            EXPECT_EQ(x.invId, id);
            // rechnung() numbers an invoice as its ID plus 10000.
            EXPECT_EQ(x.referenz, QString::number(id + 10000));
        }
    }
}

TEST_F(BuchungsTest, EachInvoiceGetsItsOwnAccountingId)
{
    rechnung(201, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
    rechnung(202, kKunde, kTag.addDays(1), { { kArtikel, 1, 10, 11.9 }, { kArtikel, 2, 10, 10.7 } });
    // Dated 1 April, one day past the end of the period, so it must add no row.
    rechnung(203, kKunde, kBis.addDays(1), { { kArtikel, 1, 10, 11.9 } }); // after the period
    ASSERT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, false), 1);
    const QList<Buchung> b = buchungen();
    // Invoice 201 has one rate and gives a revenue and a VAT row; 202 has two rates and gives four
    // rows. Rows 0 and 1 therefore share one ID and rows 2 to 5 another. The assertion guards the
    // indexes used below.
    ASSERT_EQ(b.size(), 6);
    EXPECT_EQ(b[0].accountingId, b[1].accountingId);
    EXPECT_NE(b[1].accountingId, b[2].accountingId);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(b[i].accountingId, b[2].accountingId);
}

TEST_F(BuchungsTest, PaymentsAndCashBookEntries)
{
    struct Fall
    {
        const char* name;
        // Which of the two payment sources the run is asked for; two cases pass the wrong one on
        // purpose and expect nothing.
        bool bank, kasse;
        // Writes the records of the case when its turn comes, after the data of the case before
        // has been deleted.
        std::function<void(BuchungsTest&)> daten;
        QList<Zeile> zeilen;
    };
    // Paying out 119.00 at 19 percent splits into 100.00 net and 19.00 input VAT. With 30 percent
    // non-deductible the cost is shared as 70.00/83.30 on 4650 and 30.00/35.70 on 4654, while the
    // VAT row stays whole at 19.00. For money coming in the cash account 1000 moves to the first
    // place, and a missing account is replaced by 8400.
    const QList<Fall> faelle {
        { "Kassenausgabe 19 % auf Vorsteuerkonto", false, true,
            [](BuchungsTest& t) { t.zahlung(301, kTag, -119, 0, 0, 0, 4930, 1); },
            { { 4930, 1000, 100.0, 119.0, 9, 1 }, { 1575, 1000, 19.0, kNull, kNull, 0 } } },
        { "30 % nicht abziehbar", false, true, [](BuchungsTest& t) { t.zahlung(302, kTag, -119, 0, 0, 0, 4650, 1); },
            { { 4650, 1000, 70.0, 83.3, 9, 1 }, { 4654, 1000, 30.0, 35.7, 9, 1 },
                { 1575, 1000, 19.0, kNull, kNull, 0 } } },
        { "Kasseneinnahme ohne Konto", false, true, [](BuchungsTest& t) { t.zahlung(303, kTag, 107, 0, 0, 0, 0, 2); },
            { { 1000, 8400, 100.0, 107.0, 2, 1 }, { 1000, 1771, 7.0, kNull, kNull, 0 } } },
        { "Bankzahlung nur mit Kassenbuch", false, true,
            [](BuchungsTest& t) { t.zahlung(304, kTag, 50, kKunde, 0, kBank, 0, 0); }, {} },
        { "Kassenzahlung nur mit Bank", true, false,
            [](BuchungsTest& t) { t.zahlung(305, kTag, -119, 0, 0, 0, 4930, 1); }, {} },
        { "Kundenzahlung auf Rechnung", true, false,
            [](BuchungsTest& t) {
                // With option 569 at "2" a part payment gives one row from bank to debtor and no
                // tax split; the cash-basis test covers the other setting.
                t.rechnung(306, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
                t.zahlung(306, kTag, 50, kKunde, 306, kBank, 0, 0);
            },
            { { 1200, 12345, kNull, 50.0, kNull, 1 } } },
        { "Erstattung", true, false, [](BuchungsTest& t) { t.zahlung(307, kTag, -20, kKunde, 0, kBank, 0, 0); },
            { { 12345, 1200, kNull, 20.0, kNull, 1 } } },
        { "Skonto mit und ohne MwSt.", true, false,
            [](BuchungsTest& t) {
                // The last argument of zahlung, 1, makes the payment a discount, booked on 8730.
                // Its key follows the invoice: 3 for the one with 19 percent VAT, 1 for the one
                // without.
                t.rechnung(308, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
                t.rechnung(309, kKunde, kTag, { { kArtikel, 0, 100, 100 } });
                t.zahlung(308, kTag, 3, kKunde, 308, kBank, 0, 0, 1);
                t.zahlung(309, kTag, 2, kKunde, 309, kBank, 0, 0, 1);
            },
            { { 8730, 12345, kNull, 3.0, 3, 1 }, { 8730, 12345, kNull, 2.0, 1, 1 } } },
        // the key sets the VAT the discount takes back: 2 % of 1.070,00 at 7 % reduce it by 1,40
        { "Skonto auf eine Rechnung zu 7 %", true, false,
            [](BuchungsTest& t) {
                t.rechnung(311, kKunde, kTag, { { kArtikel, 2, 1000, 1070 } });
                t.zahlung(311, kTag, 21.4, kKunde, 311, kBank, 0, 0, 1);
            },
            { { 8730, 12345, kNull, 21.4, 2, 1 } } },
        { "Skonto auf zwei Sätze, nach ihren Bruttobeträgen geteilt", true, false,
            [](BuchungsTest& t) {
                // The gross amounts 119 and 107 add up to 226. 4.53 * 119 / 226 is 2.385, rounded
                // 2.39, and the other rate gets 2.14; together they are 4.53 again.
                t.rechnung(312, kKunde, kTag, { { kArtikel, 1, 100, 119 }, { kArtikel, 2, 100, 107 } });
                t.zahlung(312, kTag, 4.53, kKunde, 312, kBank, 0, 0, 1);
            },
            { { 8730, 12345, kNull, 2.39, 3, 1 }, { 8730, 12345, kNull, 2.14, 2, 1 } } },
        { "Zahlung von 0", true, true, [](BuchungsTest& t) { t.zahlung(310, kTag, 0, kKunde, 0, kBank, 0, 0); }, {} },
        // 99,6 % of 26,25 is 26,145: the deductible part is 26,15, not the 26,14 of a double product
        { "0,4 % nicht abziehbar", false, true,
            [this](BuchungsTest& t) {
                // The changed percentage is not set back between cases, so a case on 4650 that
                // expects 30 percent has to come before this one.
                sql(QStringLiteral("update BAS_FINACC_PLAN set NONREMOVABLEPERC = 0.4 where ID = 4650;"));
                // Code 0 means no VAT row and no key, and net equals gross. The non-deductible
                // part is what remains: 26.25 - 26.15 = 0.10.
                t.zahlung(313, kTag, -26.25, 0, 0, 0, 4650, 0);
            },
            { { 4650, 1000, 26.15, 26.15, kNull, 1 }, { 4654, 1000, 0.10, 0.10, kNull, 1 } } },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Payments and invoices of the case before go first; its booking records are left to the
        // run, which replaces them.
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES_POSITIONS; delete from MOV_INVOICES;"));
        fall.daten(*this);
        Fehlerfenster keins(false);
        // The invoice flag is off, so the invoices some cases create for their payments add no
        // rows of their own.
        EXPECT_EQ(FibuTabelleFuellen(false, fall.bank, fall.kasse, kVon, kBis, false), 1);
        const QList<Buchung> b = buchungen();
        vergleiche(b, fall.zeilen);
    }
}

TEST_F(BuchungsTest, CashBasisSplitAddsUpToThePayment)
{
    // Switches the fixture from taxation on invoices issued to the cash basis, where a payment
    // also moves its share of revenue and VAT.
    option(569, QStringLiteral("1"));
    // 100.00 gross: 60.00 at 19 % and 40.00 at 7 %
    rechnung(401, kKunde, kTag, { { kArtikel, 1, 50.42, 60 }, { kArtikel, 2, 37.38, 40 } });
    // 60 percent of 33.33 is 19.998, rounded 20.00, which leaves 13.33 for the second rate. The
    // 20.00 split into 16.81 net and 3.19 VAT, the 13.33 into 12.46 and 0.87.
    zahlung(401, kTag, 33.33, kKunde, 401, kBank, 0, 0);
    // an invoice of no gross amount has nothing to split
    rechnung(402, kKunde, kTag, { { kArtikel, 1, 0, 0 } });
    // The gross total would be the divisor of the shares. With 0 the money row of 5.00 is expected
    // alone.
    zahlung(402, kTag, 5, kKunde, 402, kBank, 0, 0);
    ASSERT_EQ(FibuTabelleFuellen(false, true, false, kVon, kBis, false), 1);
    const QList<Buchung> b = buchungen();
    // Per rate one row moves the revenue (8400 to 8405, 8300 to 8305) and one the VAT (1775 to
    // 1776, 1771 to 1772). The money row itself has neither net amount nor key.
    vergleiche(b,
        { { 1200, 12345, kNull, 33.33, kNull, 1 }, { 8400, 8405, 16.81, 20.0, kNull, 1 },
            { 1775, 1776, 3.19, kNull, kNull, 0 }, { 8300, 8305, 12.46, 13.33, kNull, 1 },
            { 1771, 1772, 0.87, kNull, kNull, 0 }, { 1200, 12345, kNull, 5.0, kNull, 1 } });
    ASSERT_EQ(b.size(), 6);
    // Compared in whole cents, 2000 + 1333, so that the sum does not depend on how doubles add up.
    EXPECT_EQ(std::llround(b[1].brutto.toDouble() * 100) + std::llround(b[3].brutto.toDouble() * 100), 3333);
    // Rows 1 to 4 are the split of payment 401 and share the accounting ID of its money row. Row 5
    // belongs to payment 402 and is left out.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(b[i].accountingId, b[0].accountingId);
        EXPECT_EQ(b[i].paymentId, 401);
        EXPECT_EQ(b[i].invId, 401);
    }
}

TEST_F(BuchungsTest, CashBasisRowsPassTheRecordCheck)
{
    option(569, QStringLiteral("1"));
    // With this account empty the split of a payment at rate 1 has no target.
    option(571, QString()); // no cash-basis revenue account for rate 1
    rechnung(411, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
    zahlung(411, kTag, 119, kKunde, 411, kBank, 0, 0);
    Fehlerfenster fenster(true);
    EXPECT_EQ(FibuTabelleFuellen(false, true, false, kVon, kBis, false), -1);
    EXPECT_TRUE(fenster.text.contains(QStringLiteral("Standardkonto Ist-Erlöse (19,00% MwSt.) ist nicht definiert!")))
        << fenster.text.toStdString();
    // The money row from 1200 to 12345 does not need the missing account, yet it must not remain
    // either: the run is undone as a whole.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 0);
}

TEST_F(BuchungsTest, MissingSettingsStopTheRunAndChangeNothing)
{
    // Empties the standard debtor account, one of the settings the run needs.
    option(551, QString());
    rechnung(501, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
    // an unexported row of an earlier run and an exported one
    sql(QStringLiteral(
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTNO, CONTRA_ACCOUNTNO, AMOUNTGROSS) values (-1, 1, 2, 3);\n"
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTNO, CONTRA_ACCOUNTNO, AMOUNTGROSS, EXPORT_JOBNO) values (-2, 1, "
        "2, 3, 7);"));
    // The two rows inserted above have negative IDs, which keeps them apart from generated ones.
    // The second carries a job number and so counts as exported.
    Fehlerfenster fenster(true);
    EXPECT_EQ(FibuTabelleFuellen(true, true, true, kVon, kBis, false), -1);
    const QStringList zeilen = fenster.text.split(u'\n');
    // Stops the test before the fixed indexes below could reach past the end of a short message.
    ASSERT_GE(zeilen.size(), 4);
    // The frame is as long as the heading inside it, 47 characters.
    EXPECT_EQ(zeilen[0], QString(47, u'#'));
    EXPECT_EQ(zeilen[1], QStringLiteral("Folgende Standard-Einstellungen sind fehlerhaft"));
    EXPECT_EQ(zeilen[2], QString(47, u'#'));
    EXPECT_EQ(zeilen[3], QStringLiteral("Standardkonto Debitoren ist nicht definiert!"));
    EXPECT_EQ(fenster.beschreibung,
        QStringLiteral("Es sind Fehler beim Erzeugen der Buchungssätze aufgetreten!\r\n\r\nExport kann nicht erzeugt "
                       "werden."));
    // Both inserted rows are still there. The unexported one is the real check, since a successful
    // run would have replaced it.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 2);
}

TEST_F(BuchungsTest, AccountsMissingInTheChartAreListed)
{
    // The article brings its own revenue account 8999, so the error lies in the master data and is
    // reported with the article number "A-3".
    rechnung(511, kKunde, kTag, { { kArtikelFremd, 1, 100, 119 } });
    // A cash expense booked straight to 4999. There is no article to name, so the message
    // identifies the payment by date, text and account.
    zahlung(512, kTag, -10, 0, 0, 0, 4999, 0, 0, QStringLiteral("Porto"));
    Fehlerfenster fenster(true);
    EXPECT_EQ(FibuTabelleFuellen(true, true, true, kVon, kBis, false), -1);
    EXPECT_TRUE(fenster.text.contains(QStringLiteral("Stammdaten: \"A-3\" - Erlöskonto: 8999")))
        << fenster.text.toStdString();
    EXPECT_TRUE(fenster.text.contains(QStringLiteral("Datum: 10.03.08, Text: \"Porto\", Konto: 4999")));
    // The standard accounts are complete here, so their section must not appear.
    EXPECT_FALSE(fenster.text.contains(QStringLiteral("Folgende Standard-Einstellungen")));
}

TEST_F(BuchungsTest, AFailedRunKeepsTheEarlierRows)
{
    // the first run succeeds and leaves its unexported rows
    rechnung(521, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
    // Invoice 521 gives a revenue and a VAT row, the two rows that have to outlive the second run.
    ASSERT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, false), 1);
    ASSERT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 2);
    // the standard revenue account leaves the chart: the second run fails while booking
    sql(QStringLiteral("delete from BAS_FINACC_PLAN where ID = 8400;"));
    // Uses the standard article, whose revenue goes to 8400, the account just deleted.
    rechnung(522, kKunde, kTag, { { kArtikel, 1, 10, 11.9 } });
    Fehlerfenster fenster(true);
    EXPECT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, false), -1);
    EXPECT_TRUE(fenster.text.contains(QStringLiteral("Verarbeitungsfehler")));
    EXPECT_TRUE(fenster.text.contains(QStringLiteral("Kontonummer: 8400 wurde im Kontenplan nicht gefunden!")));
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 2);
    // The count of 2 alone would also fit if two rows of invoice 522 had taken the place of the
    // old ones, so the invoice ID is checked too.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where INVID = 521")), 2);
}

TEST_F(BuchungsTest, DebtorRecords)
{
    struct Fall
    {
        const char* name;
        QString vorher; // statements before the run
        // What DebitorUebergeben returns: 1 when a record is written, 0 when none is.
        int ergebnis;
        // 1 marks a debtor handed over for the first time, 2 one whose data has changed since.
        int code; // PROCEEDING_CODE of the new row, 0 for none
    };
    // A record of an earlier job, equal to customer 9001 apart from the city filled in for %1. The
    // negative ID keeps it out of the check below, which looks at IDs above 0.
    const QString exportiert = QStringLiteral(
        "insert into MOV_FINACC_DEBTCRED (ID, ACCOUNTNO, PROCEEDING_CODE, PROCEEDING_JOBNO, NAME1, NAME2, STREET, "
        "COUNTRY, ZIPCODE, CITY, VATID) values (-1, 12345, 1, 3, 'Kunde Eins', 'Erika', 'Hauptstr. 1', 'D', '10115', "
        "'%1', 'DE123456789');");
    // "Bonn" differs from the customer's "Berlin" and gives a change record; with "Berlin" nothing
    // differs and nothing is written. Two customers sharing the number 12345 do not say whose
    // address counts, and no record is expected.
    const QList<Fall> faelle {
        { "neuer Kunde", QString(), 1, 1 },
        { "Ort geändert", exportiert.arg(QStringLiteral("Bonn")), 1, 2 },
        { "unverändert", exportiert.arg(QStringLiteral("Berlin")), 0, 0 },
        { "zwei Kunden mit einer Nummer",
            QStringLiteral("update BAS_CUSTOMERS set DEBITORNO = '12345' where ID = 9002;"), 0, 0 },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Also takes the number away from customer 9002 again, so that a case does not inherit the
        // duplicate.
        sql(QStringLiteral(
            "delete from MOV_FINACC_DEBTCRED; update BAS_CUSTOMERS set DEBITORNO = '' where ID = 9002;"));
        if (!fall.vorher.isEmpty())
            sql(fall.vorher);
        // A new data module per case: its transaction is started and the parameters are taken over
        // before the debtor is handed in.
        TFO_FibuTabelleFuellenDM dm;
        dm.IB_TransactionFibuTabelle().start();
        dm.ParameterUebernehmen();
        EXPECT_EQ(dm.DebitorUebergeben(12345), fall.ergebnis);
        // Committed before the check, so that the new record can be seen outside this transaction.
        dm.IB_TransactionFibuTabelle().commit();
        // The highest code over no rows is null, and the test expects zahl() to return -1 for
        // that.
        EXPECT_EQ(zahl(QStringLiteral("select max(PROCEEDING_CODE) from MOV_FINACC_DEBTCRED where ID > 0")),
            fall.code ? fall.code : -1);
    }
    // the standard debtor gets none
    TFO_FibuTabelleFuellenDM dm;
    dm.IB_TransactionFibuTabelle().start();
    dm.ParameterUebernehmen();
    // 10000 stands for all customers without a number of their own, so there is no single address
    // to hand over.
    EXPECT_EQ(dm.DebitorUebergeben(10000), 0);
}

TEST_F(BuchungsTest, InvoiceRunWritesTheDebtorsInvolved)
{
    rechnung(531, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
    rechnung(532, kKunde2, kTag, { { kArtikel, 1, 100, 119 } });
    // The last argument is true here, so the run also writes the debtors of the invoices it books.
    ASSERT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, true), 1);
    // Two invoices but one record: customer 9002 has no debtor number and is booked on the
    // standard debtor.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_DEBTCRED")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_DEBTCRED where ACCOUNTNO = 12345 and "
                                  "PROCEEDING_CODE = 1 and CITY = 'Berlin'")),
        1);
}

TEST_F(BuchungsTest, ErrorWindowSavesWhatItShows)
{
    const QString datei
        = QString::fromStdString(testing_support::TestOutputFile("bookkeeping", "Fibuexportfehler.txt"));
    // Removes the file of an earlier run, so that the content read at the end must come from this
    // one.
    QFile::remove(datei);
    const QStringList zeilen { QString(47, u'#'), QStringLiteral("Folgende Standard-Einstellungen sind fehlerhaft"),
        QString(47, u'#'), QStringLiteral("Standardkonto Debitoren ist nicht definiert!"), QString(), QString(20, u'#'),
        QStringLiteral("Verarbeitungsfehler"), QString(20, u'#'),
        QStringLiteral("Kontonummer: 8400 wurde im Kontenplan nicht gefunden!") };
    QString vorschlag;
    ui::test::ModalScript modals;
    // The handlers use the local variables by reference, which works because FibuFehlerAnzeigen
    // returns before they go out of scope.
    modals.on(QStringLiteral("FO_FibuFehlerAnzeigen01"), [&](QDialog& d) {
        d.resize(640, 420);
        auto* memo = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoMeldungen"));
        EXPECT_EQ(memo->toPlainText(), zeilen.join(u'\n'));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Fehler beim Fibu-Export..."));
        EXPECT_TRUE(ui::test::grabTo(
            &d, QString::fromStdString(testing_support::TestOutputFile("bookkeeping", "error-window.png"))));
        // what the user changed in the field is what gets saved
        memo->appendPlainText(QStringLiteral("Notiz"));
        // Saving opens the file dialog from inside this handler, so the second handler has to be
        // registered before the window is shown.
        ui::test::trigger(d, QStringLiteral("ActionProtokollSpeichern"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    modals.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        // Read before selectFile replaces the proposed name.
        vorschlag = fd.selectedFiles().value(0);
        EXPECT_EQ(fd.windowTitle(), QStringLiteral("Protokoll speichern..."));
        fd.selectFile(datei);
        // Ends the dialog with the file just selected. The call goes through the QDialog reference
        // because QFileDialog declares done as protected.
        d.done(QDialog::Accepted);
    });
    EXPECT_EQ(FibuFehlerAnzeigen(QStringLiteral("Es sind Fehler beim Erzeugen der Buchungssätze aufgetreten!\r\n\r\n"
                                                "Export kann nicht erzeugt werden."),
                  zeilen),
        1);
    EXPECT_TRUE(vorschlag.contains(QStringLiteral("Fibuexportfehler"))) << vorschlag.toStdString();
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Opened without text mode, so the bytes are compared as written: UTF-8, "\n" between the
    // lines and one more after the last, with the added "Notiz" included.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), (zeilen + QStringList { QStringLiteral("Notiz") }).join(u'\n') + u'\n');
}

// One order line of 100 x 0,25 (25,00 net, 29,75 gross) invoiced as 40 and as 60: each invoice
// books its own lines and the VAT it states, so the two add up to the order line once
TEST_F(BuchungsTest, PartialInvoicesBookTheirOwnLines)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS_POSITIONS (ID, ARTID, VATCODE, AMOUNT, PRICENET_AD, PRICEGROSS_AD, TOTALNET, "
        "TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD) values (9100, 9001, 1, 100, 0.25, 0.2975, 25, 25, 29.75, 29.75);\n"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, TOTALNET, VAT1, TOTALGROSS, LOCKED) values "
        "(601, 10601, '2008-03-10', 9001, 'Teil 40', 10, 1.9, 11.9, 1);\n"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ARTID, VATCODE, AMOUNT, TOTAL) values "
        "(60101, 601, 1, 9100, 9001, 1, 40, 10);\n"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, TOTALNET, VAT1, TOTALGROSS, LOCKED) values "
        "(602, 10602, '2008-03-11', 9001, 'Teil 60', 15, 2.85, 17.85, 1);\n"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ARTID, VATCODE, AMOUNT, TOTAL) values "
        "(60201, 602, 1, 9100, 9001, 1, 60, 15);\n"));
    Fehlerfenster keins(false);
    ASSERT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, false), 1);
    const QList<Buchung> b = buchungen();
    // 40 x 0.25 gives 10.00 and 1.90 VAT, 60 x 0.25 gives 15.00 and 2.85. Together that is 25.00
    // net and 29.75 gross, the totals of the order line.
    vergleiche(b,
        { { 12345, 8400, 10.0, 11.9, 3, 1 }, { 12345, 1775, 1.9, kNull, kNull, 0 }, { 12345, 8400, 15.0, 17.85, 3, 1 },
            { 12345, 1775, 2.85, kNull, kNull, 0 } });
    ASSERT_EQ(b.size(), 4);
    // Rows 0 and 1 come from the first invoice, rows 2 and 3 from the second.
    EXPECT_EQ(b[0].invId, 601);
    EXPECT_EQ(b[2].invId, 602);
    EXPECT_NE(b[0].accountingId, b[2].accountingId);
}

// An invoice whose lines do not add up to the totals it states (a line changed behind its
// back) is not booked: the run stops and names it, the other invoice is not booked either
TEST_F(BuchungsTest, AnInvoiceWhoseBookingsDifferFromItsTotalsStopsTheRun)
{
    rechnung(611, kKunde, kTag, { { kArtikel, 1, 100, 119 } });
    rechnung(612, kKunde, kTag, { { kArtikel, 1, 10, 11.9 } });
    // The line now says 25.00 while the invoice still states 10.00 net and 1.90 VAT. Booked would
    // be 25.00 + 1.90 = 26.90 gross against 11.90 stated, the figures in the expected message.
    sql(QStringLiteral("update MOV_INVOICES_POSITIONS set TOTAL = 25 where INVID = 612;"));
    Fehlerfenster fenster(true);
    EXPECT_EQ(FibuTabelleFuellen(true, false, false, kVon, kBis, false), -1);
    EXPECT_TRUE(fenster.text.contains(QStringLiteral("Rechnung 10612: Die Buchungen (netto 25,00, brutto 26,90) "
                                                     "weichen von den Summen der Rechnung (netto 10,00, brutto 11,90) "
                                                     "ab!")))
        << fenster.text.toStdString();
    // Invoice 611 adds up and must not be named, although it is not booked either.
    EXPECT_FALSE(fenster.text.contains(QStringLiteral("10611"))) << fenster.text.toStdString();
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 0);
}

// A booking year without a chart (a new client, a new year): the run offers the chart of the
// year before, as the chart window does; "Ja" copies it and the invoice is booked, "Nein"
// leaves the year without chart and the run stops at the missing account
TEST_F(BuchungsTest, ABookingYearWithoutChartIsOfferedTheChartOfTheYearBefore)
{
    const QString frage = QStringLiteral("Für das Buchungsjahr 2009 ist noch kein Kontenplan angelegt.\r\n\r\nSoll der "
                                         "Kontenplan des Buchungsjahres 2008 übernommen werden?");
    struct Fall
    {
        ui::Button antwort;
        short ergebnis;
        int konten2009;
    };
    // The same invoice is run once per answer. 25 is the number of accounts the fixture puts into
    // the 2008 chart.
    for (const Fall& fall : { Fall { ui::No, -1, 0 }, Fall { ui::Yes, 1, 25 } }) {
        SCOPED_TRACE(int(fall.antwort));
        // Both rounds create invoice 701, whose line gets the ID 70101, so the order line has to
        // go too or the second insert would meet the same ID. Deleting the 2009 accounts makes
        // each round start without a chart.
        sql(QStringLiteral("delete from BAS_FINACC_PLAN where BOOKINGYEAR = 2009; delete from MOV_INVOICES_POSITIONS; "
                           "delete from MOV_INVOICES; delete from MOV_ORDERS_POSITIONS where ID = 70101;"));
        // The current year is kept in option 14 and in the parameters in memory; both are changed
        // so that they agree.
        option(14, QStringLiteral("2009"));
        Global->Anwendungsparameter->AktuellesBuchungsjahr = 2009;
        rechnung(701, kKunde, QDate(2009, 1, 10), { { kArtikel, 1, 100, 119 } });
        ui::test::MessageScript meldungen;
        meldungen.expect(frage, fall.antwort);
        // The error window is expected after "Nein"; after "Ja" its appearance fails the test.
        Fehlerfenster fenster(fall.antwort == ui::No);
        EXPECT_EQ(FibuTabelleFuellen(true, false, false, QDate(2009, 1, 1), QDate(2009, 1, 31), false), fall.ergebnis);
        EXPECT_EQ(
            zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR = 2009")), fall.konten2009);
        if (fall.antwort == ui::No)
            EXPECT_TRUE(fenster.text.contains(QStringLiteral("Kontonummer: 8400 wurde im Kontenplan nicht gefunden!")))
                << fenster.text.toStdString();
        else
            EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 2);
    }
}
