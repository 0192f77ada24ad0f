// The moves of the partial delivery and partial invoice dialogs on the client database: each
// runs in the engine's document transaction, which is committed, and the rows are read back
// through an attachment of their own; an invariant check of orders, notes and invoices
// follows every move.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"
#include "velmaro/documents/partial/uFormMeldungKomplettlieferung.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"
#include "velmaro/documents/partial/uFramePositionenAnzeigen.h"
#include "velmaro/documents/partial/uTeilmengen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace vorgang_test;
using teilmengen::Ergebnis;

namespace {

// The same numbers stand as literals in the script of vorlagenDaten() and in many of the select
// texts below, so a changed constant has to be changed there too. The 70xx values belong to the
// order, 71xx to the delivery note and 72xx to the invoice.
constexpr int Auftrag = 7001, Position = 7011, Position2 = 7012, Lieferschein = 7101, Rechnung = 7201;

} // namespace

// Fixture of the database tests here. The usual course is to mark rows with markieren(), run a
// move through bewegen(), which commits and checks the invariants, and compare single rows
// afterwards. Tests that open a dialog handle the transaction themselves or leave it to the
// routine under test, and call invariantenPruefen() on their own where they need it.
class TeilmengenTest : public KopfTest
{
protected:
    // an order of two lines (10 and 4, price 10, purchase 6), an empty delivery note and an
    // empty invoice of the same customer
    QString vorlagenDaten() const override
    {
        // Each arg() fills the lowest placeholder still left, at every place it occurs, so the one
        // quantity goes into INPUTAMOUNT, AMOUNT and TMPAMOUNT. TMPAMOUNT has to start at the full
        // quantity because it holds what is still open, and nothing is delivered yet.
        auto position = [](int id, int posid, double menge) {
            return QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, INPUTAMOUNT, AMOUNT, "
                                  "PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, PURCHASEPRICE, VATCODE, "
                                  "DELINPUTAMOUNT, DELAMOUNT, DELCOMPLETE, TMPAMOUNT, TMPSELECT) values (%1, 7001, "
                                  "7001, %2, %3, %3, 10, 10, 11.9, 11.9, 6, 1, 0, 0, 0, %3, 0);")
                .arg(id)
                .arg(posid)
                .arg(menge);
        };
        // The pieces are joined into one script, so each statement ends with its own semicolon.
        // The order's header comes before its lines, and all states start at 0, meaning nothing
        // delivered and nothing invoiced.
        return KopfTest::vorlagenDaten()
            + QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PRICEKIND, ORDERDELSTATE, "
                             "LOCATION) values (7001, 7001, 2, 501, 1, 0, 1);")
            + position(Position, 1, 10) + position(Position2, 2, 4)
            + "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, CUSTID, CUSTKIND, DELINVSTATE, LOCATION) values "
              "(7101, 7101, '2026-03-01', 501, 1, 0, 1);"
              "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, LOCATION) values (7201, 7201, '2026-03-02', "
              "501, 1);";
    }

    // runs a move in the document transaction and commits it, then checks the invariants
    template<class F> auto bewegen(F&& f)
    {
        // A transaction that is already running is joined rather than started a second time. It is
        // committed here in either case, so a caller must not expect to roll it back afterwards.
        fb::Transaction& t = engine().IB_TransactionVorgang;
        if (!t.started())
            t.start();
        // The result is kept in a variable, so the callable must return a value; a step without a
        // result returns a dummy such as 0. If it throws, neither the commit nor the check is
        // reached.
        auto ergebnis = f(t);
        // The commit has to come before the check: the check reads through another attachment and
        // would otherwise still see the rows as they were before the move.
        t.commit();
        invariantenPruefen();
        return ergebnis;
    }
    // Ticks a row as the user would in the dialog's grid. A quantity of 0 stands for "leave the
    // proposal alone", so the row moves with whatever is open in TMPAMOUNT; a proposal of 0 can't
    // be set this way.
    void markieren(const char* tabelle, int id, double menge = 0)
    {
        sql(QStringLiteral("update %1 set TMPSELECT = 1%2 where ID = %3")
                .arg(QLatin1String(tabelle), menge != 0 ? QStringLiteral(", TMPAMOUNT = %1").arg(menge) : QString())
                .arg(id));
    }
    // Takes the first entry of the row's map, which is sorted by column name and not by select
    // order. The query must therefore return exactly one column, and at least one row.
    double wert(const QString& select) const { return zeile(select).first().toDouble(); }

    // Recomputes the running totals from the rows below them instead of trusting the stored ones:
    // order lines against their delivery positions, and the positions of note 7101 against their
    // invoice positions. With 3 of 10 delivered the order line must read DELINPUTAMOUNT 3,
    // TMPAMOUNT 7 and DELCOMPLETE 0.
    void invariantenPruefen() const
    {
        for (int p : { Position, Position2 }) {
            SCOPED_TRACE(p);
            const QVariantMap a = zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = %1").arg(p));
            // The sum runs over all delivery notes, since an order line may be spread over
            // several; coalesce turns the null of an undelivered line into 0.
            const double geliefert
                = wert(QStringLiteral("select coalesce(sum(INPUTAMOUNT), 0) as S from MOV_DELIVERIES_POSITIONS "
                                      "where ORDPOSID = %1")
                           .arg(p));
            const double menge = a.value(QStringLiteral("INPUTAMOUNT")).toDouble();
            EXPECT_DOUBLE_EQ(a.value(QStringLiteral("DELINPUTAMOUNT")).toDouble(), geliefert);
            EXPECT_EQ(a.value(QStringLiteral("DELCOMPLETE")).toInt(), geliefert == menge ? 1 : 0);
            EXPECT_DOUBLE_EQ(a.value(QStringLiteral("TMPAMOUNT")).toDouble(), menge - geliefert);
            // A move has to use up its marks. One left standing on an order line would be
            // delivered along with the next selection.
            EXPECT_EQ(a.value(QStringLiteral("TMPSELECT")).toInt(), 0);
            // A further delivery onto the same note must raise the existing position, not add a
            // second one for the same order line. The largest group comes first, so one row is
            // enough to judge them all.
            EXPECT_LE(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where ORDPOSID = %1 group "
                                          "by DELID order by 1 desc rows 1")
                               .arg(p)),
                1);
        }
        // every delivery position: invoiced = the sum of its invoice positions, the rest open
        const int positionen = zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101"));
        // Looking up each number from 1 to the count finds gaps and duplicates alike: two
        // positions numbered 1 and 1 would fail at number 2. Only note 7101 is examined here, so
        // positions on other notes are covered by the order lines' half alone.
        for (int n = 1; n <= positionen; ++n) {
            SCOPED_TRACE(n);
            const QVariantMap dz = zeile(
                QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where DELID = 7101 and POSID = %1").arg(n));
            // A failed ASSERT leaves only this helper, not the test that called it, but it keeps
            // the comparisons below from running on an empty row.
            ASSERT_FALSE(dz.isEmpty()) << "the positions are numbered 1.." << positionen;
            const double menge = dz.value(QStringLiteral("INPUTAMOUNT")).toDouble();
            const double abgerechnet = dz.value(QStringLiteral("INVINPUTAMOUNT")).toDouble();
            // Summed by the delivery position's own ID and over all invoices, because the parts of
            // one position may be billed on different invoices.
            EXPECT_DOUBLE_EQ(abgerechnet,
                wert(QStringLiteral(
                    "select coalesce(sum(INPUTAMOUNT), 0) from MOV_INVOICES_POSITIONS where DELPOSID = %1")
                         .arg(dz.value(QStringLiteral("ID")).toInt())));
            // Completeness must agree with the quantities: 3 of 10 gives 0 and 10 of 10 gives 1.
            // TMPAMOUNT is the remainder that the next invoice will propose.
            EXPECT_EQ(dz.value(QStringLiteral("INVCOMPLETE")).toInt(), abgerechnet == menge ? 1 : 0);
            EXPECT_DOUBLE_EQ(dz.value(QStringLiteral("TMPAMOUNT")).toDouble(), menge - abgerechnet);
        }
        const int rechnungsPositionen
            = zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = 7201"));
        // The maximum of no rows is null, so an empty invoice is left out. Otherwise the highest
        // number must equal the count: if position 1 of two is taken back without renumbering, the
        // maximum stays 2 with one row left.
        if (rechnungsPositionen > 0) {
            EXPECT_EQ(zahl(QStringLiteral("select max(POSID) from MOV_INVOICES_POSITIONS where INVID = 7201")),
                rechnungsPositionen);
        }
    }
};

// Works on the plain function and needs no database, hence no fixture. The limit applies to the
// size and not to the numeric value: -12 of -10 gives -10.
TEST(TeilmengenMenge, TheTypedQuantityKeepsTheSignAndSizeOfTheOpenOne)
{
    struct Fall
    {
        double eingabe, offen;
        // An empty value means the entry is refused. That differs from a result of 0, which no
        // case here expects.
        std::optional<double> soll;
    };
    // Three kinds of entry are covered: a fitting one is kept, one too large is cut to the open
    // quantity, and one of the opposite sign or of no size is refused. 0.004 is refused just like
    // 0, while 10.004 of 10 comes back as exactly 10.
    const Fall faelle[] = {
        { 3, 10, 3 },
        { 12, 10, 10 },
        { -12, -10, -10 },
        { -6, -4, -4 },
        { 7, 5, 5 },
        { -5, 10, std::nullopt },
        { -12, 10, std::nullopt },
        { 0, 10, std::nullopt },
        { 0.004, 10, std::nullopt },
        { 10.004, 10, 10 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.eingabe << " of " << f.offen);
        EXPECT_EQ(teilmengen::MengeBegrenzen(f.eingabe, f.offen), f.soll);
    }
}

TEST_F(TeilmengenTest, ThreeThenSevenOfTenGiveOneDeliveryPosition)
{
    // Only part of the line is chosen: 3 replaces the proposal of 10, and 7 must be left as the
    // new proposal.
    markieren("MOV_ORDERS_POSITIONS", Position, 3);
    EXPECT_EQ(bewegen([](fb::Transaction& t) {
        // The last argument selects the rows: false takes the marked ones, true takes whatever is
        // still open regardless of marks.
        return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false);
    }),
        Ergebnis::Erledigt);
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = 7011")),
        { { "DELINPUTAMOUNT", 3 }, { "TMPAMOUNT", 7 }, { "DELCOMPLETE", 0 } });
    // The order's state is 0 while nothing is delivered, 1 for a part and 2 once every line is
    // complete.
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 7001")), 1);

    // Marked without a quantity, so the 7 left over by the first move is delivered as proposed.
    markieren("MOV_ORDERS_POSITIONS", Position);
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false); });
    // The second delivery is added to the position of the first, 3 + 7 = 10, and a single row
    // remains.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101")), 1);
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where DELID = 7101")),
        { { "POSID", 1 }, { "ORDPOSID", Position }, { "ORDERNO", 7001 }, { "INPUTAMOUNT", 10 }, { "AMOUNT", 10 },
            { "TMPAMOUNT", 10 }, { "INVCOMPLETE", 0 } });
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = 7011")),
        { { "DELINPUTAMOUNT", 10 }, { "TMPAMOUNT", 0 }, { "DELCOMPLETE", 1 } });

    // all: the second line follows as position 2
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    // The finished first line has nothing open and is passed over even though all are asked for,
    // so the new position takes the next number on the note.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7012")),
        { { "POSID", 2 }, { "INPUTAMOUNT", 4 } });
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 7001")), 2);
}

// The three moves must tell the user and report the empty selection instead of quietly doing
// nothing. Asking for all positions counts as no selection too when the note has none.
TEST_F(TeilmengenTest, NothingChosenMovesNothing)
{
    ui::test::MessageScript boxen;
    // One expectation for each of the three moves below, in the order in which they show their
    // box.
    boxen.expect(QStringLiteral("Sie haben keine Positionen ausgewählt!"), ui::Ok);
    boxen.expect(QStringLiteral("Sie haben keine Positionen ausgewählt!"), ui::Ok);
    boxen.expect(QStringLiteral("Sie haben keine Positionen ausgewählt!"), ui::Ok);
    EXPECT_EQ(bewegen([](fb::Transaction& t) {
        return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false);
    }),
        Ergebnis::KeineAuswahl);
    EXPECT_EQ(
        bewegen([](fb::Transaction& t) { return teilmengen::LieferpositionenRueckgaengig(t, Lieferschein, true); }),
        Ergebnis::KeineAuswahl);
    EXPECT_EQ(bewegen([](fb::Transaction& t) {
        return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, true);
    }),
        Ergebnis::KeineAuswahl);
    // Ends the test if a box did not appear, because the next line reads the first one shown.
    ASSERT_EQ(boxen.shown().size(), 3);
    EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehlende Angaben..."));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101")), 0);
}

TEST_F(TeilmengenTest, ALeftoverMarkIsClearedWhenADialogOpens)
{
    // Plays a selection that an earlier dialog left behind on the second line.
    markieren("MOV_ORDERS_POSITIONS", Position2);
    bewegen([](fb::Transaction& t) {
        // Clears the marks on the order, the note and the invoice in one call. The 0 returned
        // afterwards only gives bewegen() a value to hand on.
        teilmengen::AuswahlAufheben(t, Auftrag, Lieferschein, Rechnung);
        return 0;
    });
    markieren("MOV_ORDERS_POSITIONS", Position, 5);
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false); });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select DELINPUTAMOUNT from MOV_ORDERS_POSITIONS where ID = 7012")), 0);
}

TEST_F(TeilmengenTest, InvoicingThreeOfTenThenTheRest)
{
    // Invoicing starts from delivery positions, so the whole order is put on the note first, as
    // positions of 10 and 4.
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    // Delivery positions get their ID during the move, so the row to mark is found through the
    // order line it came from.
    markieren("MOV_DELIVERIES_POSITIONS",
        zahl(QStringLiteral("select ID from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")), 3);
    EXPECT_EQ(bewegen([](fb::Transaction& t) {
        return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, false);
    }),
        Ergebnis::Erledigt);
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")),
        { { "TMPAMOUNT", 7 }, { "INVINPUTAMOUNT", 3 }, { "INVAMOUNT", 3 }, { "INVCOMPLETE", 0 } });
    // The invoice state of the note is counted like the delivery state of the order: 0 nothing, 1
    // a part, 2 everything invoiced.
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 1);
    // The total is 3 x 10 = 30, and the gross profit is that less the purchase value, 30 - 3 x 6 =
    // 12.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = 7201")),
        { { "POSID", 1 }, { "INPUTAMOUNT", 3 }, { "AMOUNT", 3 }, { "TOTAL", 30 }, { "TOTALGROSSPROFIT", 12 },
            { "DELNO", 7101 }, { "ORDERNO", 7001 }, { "VATCODE", 1 }, { "TMPSELECT", 0 } });

    // a proposal above the open rest is cut to it
    markieren("MOV_DELIVERIES_POSITIONS",
        zahl(QStringLiteral("select ID from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")), 12);
    // 12 is written straight into the table, past the dialog's own limit, so the move itself has
    // to cut it to the 7 still open.
    bewegen(
        [](fb::Transaction& t) { return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, false); });
    // The rest joins the existing invoice line: 3 + 7 = 10 and a total of 100, not 3 + 12 = 15.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = 7201")), 1);
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = 7201")),
        { { "INPUTAMOUNT", 10 }, { "TOTAL", 100 } });
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")),
        { { "INVCOMPLETE", 1 }, { "TMPAMOUNT", 0 } });

    bewegen(
        [](fb::Transaction& t) { return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, true); });
    // Only the second position was still open; with it the whole note is invoiced.
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 2);
}

// The invoice line of a partial quantity is the line arithmetic's: 3,29 at 0,31155 is
// 1,0249995 and bills 1,02 (the product in doubles read 1,025 and billed 1,03).
TEST_F(TeilmengenTest, APartialInvoiceLineIsComputedAsASalesLine)
{
    // The order line's price is changed only after the delivery. The expected total therefore also
    // shows that invoicing takes the price from the order line at the time of billing.
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set PRICENET_AD = 0.31155 where ID = 7011;"));
    markieren("MOV_DELIVERIES_POSITIONS",
        zahl(QStringLiteral("select ID from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")), 3.29);
    EXPECT_EQ(bewegen([](fb::Transaction& t) {
        return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, false);
    }),
        Ergebnis::Erledigt);
    // The purchase value is 3.29 x 6 = 19.74, so the profit is negative, 1.02 - 19.74 = -18.72. It
    // starts from the rounded line total, not from the unrounded product.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = 7201")),
        { { "INPUTAMOUNT", 3.29 }, { "AMOUNT", 3.29 }, { "TOTAL", 1.02 }, { "TOTALGROSSPROFIT", 1.02 - 19.74 } });
}

// Taking back is the reverse of invoicing: the quantity becomes open on the delivery position
// again, the invoice line goes, and the lines after it move up.
TEST_F(TeilmengenTest, TakingInvoicePositionsBackRenumbers)
{
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    bewegen(
        [](fb::Transaction& t) { return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, true); });
    markieren("MOV_INVOICES_POSITIONS",
        zahl(QStringLiteral("select ID from MOV_INVOICES_POSITIONS where INVID = 7201 and POSID = 1")));
    // This move returns the ID of the delivery note the positions went back to, not an Ergebnis
    // like the moves in the other direction.
    EXPECT_EQ(
        bewegen([](fb::Transaction& t) { return teilmengen::RechnungspositionenRueckgaengig(t, Rechnung, false); }),
        Lieferschein);
    // The second line was number 2 and must now be number 1, so that the invoice stays numbered
    // without a gap.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = 7201")),
        { { "POSID", 1 }, { "ORDPOSID", Position2 } });
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")),
        { { "INVINPUTAMOUNT", 0 }, { "INVAMOUNT", 0 }, { "TMPAMOUNT", 10 }, { "INVCOMPLETE", 0 } });
    // The note is still partly invoiced, because the position of 4 remains on the invoice.
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 1);

    // With true the marks play no part and the invoice is emptied, which also brings the note back
    // to state 0.
    bewegen([](fb::Transaction& t) { return teilmengen::RechnungspositionenRueckgaengig(t, Rechnung, true); });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = 7201")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 0);
}

TEST_F(TeilmengenTest, ReturningAPartlyInvoicedPositionKeepsTheInvoicedPart)
{
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    // The ID is read before the return, so the later check shows that the same row was reduced and
    // not replaced by a new one that the invoice line would not point to.
    const int dl = zahl(QStringLiteral("select ID from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011"));
    markieren("MOV_DELIVERIES_POSITIONS", dl, 4);
    bewegen(
        [](fb::Transaction& t) { return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, false); });
    // position 1 (4 of 10 invoiced) and position 2 (nothing invoiced) go back
    bewegen([](fb::Transaction& t) { return teilmengen::LieferpositionenRueckgaengig(t, Lieferschein, true); });
    // What is invoiced can't go back. Of the 10 only the open 6 return, and the remaining 4 are
    // fully invoiced with nothing left to propose.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ID = %1").arg(dl)),
        { { "POSID", 1 }, { "INPUTAMOUNT", 4 }, { "AMOUNT", 4 }, { "TMPAMOUNT", 0 }, { "INVCOMPLETE", 1 } });
    // The 6 returned pieces are open on the order again: 10 - 6 = 4 delivered.
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = 7011")),
        { { "DELINPUTAMOUNT", 4 }, { "TMPAMOUNT", 6 }, { "DELCOMPLETE", 0 } });
    // The second position had nothing invoiced and was therefore removed altogether.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101")), 1);
    // the note is completely invoiced now that only the invoiced part is left
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 7001")), 1);
}

// the order's delivery state is counted under the hourglass: once for a delivery, once per
// order line for a return, and the cursor is back to the default afterwards
TEST_F(TeilmengenTest, TheOrdersDeliveryStateIsCountedUnderTheHourglass)
{
    using ui::ScreenCursor;
    // Collects each cursor shape in the order it is set, so that a missing reset or an additional
    // count shows up as a different sequence.
    std::vector<ScreenCursor::Shape> formen;
    // The presenter is shared by the whole program and now writes into a local vector. The
    // previous one is kept so that it can be put back before that vector goes out of scope.
    const auto vorher = ScreenCursor::setPresenter([&formen](ScreenCursor::Shape s) { formen.push_back(s); });
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    EXPECT_EQ(formen, (std::vector { ScreenCursor::Wait, ScreenCursor::Default }));
    formen.clear();
    bewegen([](fb::Transaction& t) { return teilmengen::LieferpositionenRueckgaengig(t, Lieferschein, true); });
    // Both order lines are returned and each brings its own pair of shapes, two pairs in all.
    EXPECT_EQ(
        formen, (std::vector { ScreenCursor::Wait, ScreenCursor::Default, ScreenCursor::Wait, ScreenCursor::Default }));
    ScreenCursor::setPresenter(vorher);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 7001")), 0);
}

TEST_F(TeilmengenTest, ADeliveryKeepsTheSignAndSizeOfTheOpenQuantity)
{
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Vorzeichen"), ui::Ok);
        markieren("MOV_ORDERS_POSITIONS", Position, -5);
        // Started by hand because bewegen() would commit and check the invariants, which cannot
        // hold here: the mark and the quantity of -5 are already stored, and the check expects 10
        // as the open rest.
        fb::Transaction& t = engine().IB_TransactionVorgang;
        t.start();
        // The open quantity is positive, so -5 is refused with a message instead of being turned
        // into a return. The result differs from that of an empty selection.
        EXPECT_EQ(teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false), Ergebnis::Abgelehnt);
        t.rollback();
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehlende Daten..."));
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101")), 0);
    // more than is open delivers what is open
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set TMPAMOUNT = 12 where ID = 7011"));
    // The mark from the first part is still set, since it was stored outside the transaction that
    // was rolled back. That is why only the quantity had to be changed to 12.
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false); });
    pruefen(
        zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where DELID = 7101")), { { "INPUTAMOUNT", 10 } });
}

TEST_F(TeilmengenTest, TheInvoiceDialogMovesAPartOfANotesPosition)
{
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    // a mark left by an earlier run is not honoured
    sql(QStringLiteral("update MOV_DELIVERIES_POSITIONS set TMPSELECT = 1 where ORDPOSID = 7012"));
    // The dialog works in this transaction without ending it, so the test starts it before and
    // commits it after. The block makes sure that the form and its queries are gone before the
    // commit.
    fb::Transaction& t = engine().IB_TransactionVorgang;
    t.start();
    {
        // The query passed in fills the choice of delivery notes; here it offers just the one of
        // customer 501.
        TFormRechnungserstellung form(
            t, QStringLiteral("select ID, DELNO, DELDATE, NAME1 from MOV_DELIVERIES where CUSTID = 501 and ID = 7101"));
        // The invoice and the customer have to be set before Oeffnen(), which shows the invoice's
        // number and loads the note.
        form.RechnungsID = Rechnung;
        form.KundenID = 501;
        form.Oeffnen();
        EXPECT_EQ(form.LieferscheinID(), Lieferschein);
        EXPECT_EQ(form.LabelRechnungsnummer->text(), QStringLiteral("7201"));
        EXPECT_TRUE(form.ActionEinzelnAbrechnen->isEnabled());
        // An invoice without positions can't be confirmed, so OK becomes available only after the
        // first move.
        EXPECT_FALSE(form.ActionOK->isEnabled());
        EXPECT_FALSE(form.ActionSeitenvorschau->isVisible());

        // 12 with 10 open becomes 10 and ticks the row; then 3 is moved
        fb::Query& q = *form.IBOQueryLieferpositionen;
        q.first();
        ASSERT_EQ(q.fieldByName(QStringLiteral("ORDPOSID")).asInteger(), Position);
        q.edit();
        // Setting the field is enough to trigger the dialog's reaction: the value is cut to 10 and
        // the row is ticked, before anything is posted.
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(12);
        EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("TMPAMOUNT")).asDouble(), 10);
        EXPECT_EQ(q.fieldByName(QStringLiteral("TMPSELECT")).asInteger(), 1);
        // Lowers the quantity within the same edit. It is not posted here, so the action that
        // follows has to take over the pending value itself.
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(3);
        form.ActionEinzelnAbrechnen->trigger();
        EXPECT_EQ(form.IBOQueryRechnungspositionen->recordCount(), 1);
        EXPECT_TRUE(form.ActionOK->isEnabled());
        form.show();
        q.last(); // the partly invoiced row shows its colour
        EXPECT_TRUE(form.grab().save(
            QString::fromStdString(testing_support::TestOutputFile("documents/partial", "rechnungserstellung.png"))));
        form.ActionOK->trigger();
    }
    t.commit();
    invariantenPruefen();
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7011")),
        { { "INVINPUTAMOUNT", 3 }, { "TMPAMOUNT", 7 } });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = 7201")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 1);
}

// a collective invoice: the positions of two delivery notes reassigned into one invoice, and a
// cancelled reassignment that leaves every row as it was
TEST_F(TeilmengenTest, PositionsOfTwoNotesAreReassignedToOneInvoice)
{
    sql(QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, CUSTID, CUSTKIND, DELINVSTATE, LOCATION) "
                       "values (7102, 7102, '2026-03-01', 501, 1, 0, 1)"));
    // The order is split over two notes: the line of 10 goes to 7101, and what is still open, the
    // line of 4, goes to 7102.
    markieren("MOV_ORDERS_POSITIONS", Position, 10);
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false); });
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, 7102, true); });

    struct Fall
    {
        const char* name;
        bool ok;
        int positionen;
    };
    // The cancelled run must come first. It has to leave the data unchanged, which gives the
    // confirmed run the same starting point.
    for (const Fall& f : { Fall { "cancelled", false, 0 }, Fall { "confirmed", true, 2 } }) {
        SCOPED_TRACE(f.name);
        fb::Transaction& t = engine().IB_TransactionVorgang;
        t.start();
        ui::test::ModalScript dialoge;
        // The handler must be registered before the call that opens the dialog, as that call does
        // not return until the dialog is closed. The handler then plays the user.
        dialoge.on(QStringLiteral("FormRechnungserstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormRechnungserstellung&>(d);
            EXPECT_FALSE(form.ActionDrucken->isVisible());
            ASSERT_GE(form.ComboLieferschein->findData(7102), 0);
            // Changing to another note must keep what was already moved, so one position from each
            // note adds up to the two expected below.
            form.LieferscheinLaden(Lieferschein);
            form.ActionAlleAbrechnen->trigger();
            form.LieferscheinLaden(7102);
            form.ActionAlleAbrechnen->trigger();
            EXPECT_EQ(form.IBOQueryRechnungspositionen->recordCount(), 2);
            if (f.ok) {
                EXPECT_TRUE(form.grab().save(QString::fromStdString(
                    testing_support::TestOutputFile("documents/partial", "positionen-zuordnen.png"))));
                form.ActionOK->trigger();
            } else {
                form.ActionAbbrechen->trigger();
            }
        });
        PositionsZuordnungZuRechnung(Rechnung);
        // Committed in both runs. After a cancel this is the real proof: anything the dialog had
        // not undone itself would now be stored and found by the checks.
        t.commit();
        invariantenPruefen();
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = 7201")), f.positionen);
        EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7102")), f.ok ? 2 : 0);
    }
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = 7201 and POSID = 2")),
        { { "DELNO", 7102 }, { "INPUTAMOUNT", 4 }, { "TOTAL", 40 } });
    // The confirmed dialog also writes the header's totals: 10 x 10 from the first note and 4 x 10
    // from the second make 140.
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select TOTALNET from MOV_INVOICES where ID = 7201")), 140);
}

TEST_F(TeilmengenTest, TheDeliveryDialogMovesPartsAndDeliversChangedQuantitiesOnClosing)
{
    fb::Transaction& t = engine().IB_TransactionVorgang;
    t.start();
    {
        TFormLieferscheinerstellung form(t);
        // The note to fill is set before Oeffnen() receives the order, so that its number can be
        // shown at once.
        form.LieferscheinID = Lieferschein;
        form.Oeffnen(Auftrag);
        EXPECT_EQ(form.AuftragID(), Auftrag);
        EXPECT_EQ(form.LabelLieferscheinnummer->text(), QStringLiteral("7101"));
        EXPECT_FALSE(form.ActionOK->isEnabled());

        // 3 of 10 by the arrow, then the second line changed to 2 without one
        fb::Query& q = *form.IBOQueryAuftrag;
        q.first();
        q.edit();
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(3);
        // Moves the 3 pieces straight away; the note then has a position and OK becomes available.
        form.ActionEinzelnLiefern->trigger();
        EXPECT_EQ(form.IBOQueryLieferschein->recordCount(), 1);
        EXPECT_TRUE(form.ActionOK->isEnabled());
        q.last();
        ASSERT_EQ(q.fieldByName(QStringLiteral("ID")).asInteger(), Position2);
        q.edit();
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(2);
        // The changed quantity is only posted in the grid and not moved. It must not be lost when
        // the dialog is confirmed.
        q.post();
        q.first();
        form.show();
        EXPECT_TRUE(form.grab().save(QString::fromStdString(
            testing_support::TestOutputFile("documents/partial", "lieferscheinerstellung.png"))));
        // OK delivers the changed 2 of the second line but leaves the first line's remaining 7
        // alone, because that is only the proposal and nobody changed it.
        form.ActionOK->trigger();
    }
    t.commit();
    invariantenPruefen();
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = 7011")),
        { { "DELINPUTAMOUNT", 3 }, { "TMPAMOUNT", 7 } });
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ORDPOSID = 7012")),
        { { "POSID", 2 }, { "INPUTAMOUNT", 2 } });
}

TEST_F(TeilmengenTest, TheDeliveryQuestionGivesTheChoiceAndRemembersTheStates)
{
    QTemporaryDir einstellungen, anderer;
    // The settings path is read and replaced through this object right below, so the test can't go
    // on without it.
    ASSERT_TRUE(Global->Pfade);
    // The dialog's settings file is redirected to a temporary folder for this test. The old path
    // is kept because the object is global and outlives it.
    const QString vorher = Global->Pfade->Settings;
    Global->Pfade->Settings = einstellungen.path();
    using Form = TFormMeldungKomplettlieferung;
    struct Fall
    {
        const char* name;
        std::function<void(Form&)> klicken;
        // The dialog's answer: 1 for a printed note without an invoice, 2 for note and invoice
        // without printing the note, 3 for both with the note printed, 4 for a partial delivery.
        int soll;
    };
    // The partial case must stay last: the form opened after the loop expects to find that choice
    // remembered.
    const Fall faelle[] = {
        { "defaults", [](Form&) {}, 2 },
        { "printed with invoice", [](Form& f) { f.RzCheckBoxLSP->click(); }, 3 },
        { "printed without invoice", [](Form& f) { f.RzCheckBoxRE->click(); }, 1 },
        { "partial", [](Form& f) { f.RzRadioButtonTeil->click(); }, 4 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The dialog stores its states when it is confirmed, so without this each case would start
        // from the choice of the one before and a click would switch the wrong way.
        QFile::remove(Form::Einstellungsdatei());
        // This case starts with the print box already ticked from the settings and then switches
        // only the invoice off, which leads to 1. The temporary QSettings writes its file when it
        // is destroyed at the end of the statement.
        if (std::string(f.name) == "printed without invoice")
            QSettings(Form::Einstellungsdatei(), QSettings::IniFormat)
                .setValue(QStringLiteral("FormMeldungKomplettlieferung/LSP"), true);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormMeldungKomplettlieferung"), [&](QDialog& d) {
            auto& form = static_cast<Form&>(d);
            f.klicken(form);
            if (f.soll == 4) {
                // The boxes for note and invoice belong to the complete delivery and are locked
                // while the partial one is chosen.
                EXPECT_FALSE(form.RzCheckBoxLS->isEnabled());
                form.show();
                EXPECT_TRUE(form.grab().save(QString::fromStdString(
                    testing_support::TestOutputFile("documents/partial", "auswahl-teillieferung.png"))));
            }
            form.ActionWeiter->trigger();
        });
        EXPECT_EQ(Anzeigen_FormMeldungKomplettlieferung(), f.soll);
    }

    // the partial choice is offered again, also when the program starts in another folder
    const QString arbeitsordner = QDir::currentPath();
    // The settings must be found through the configured path; a path relative to the working
    // folder would now lead to an empty directory.
    QDir::setCurrent(anderer.path());
    {
        Form form;
        EXPECT_TRUE(form.RzRadioButtonTeil->isChecked());
        EXPECT_FALSE(form.RzCheckBoxRE->isEnabled());
        // without a delivery note nothing can be made: the user is told and the dialog stays
        form.RzRadioButtonKomplett->click();
        form.RzCheckBoxLS->click();
        // The invoice depends on the delivery note, so switching the note off locks the invoice
        // box as well and leaves no action to choose.
        EXPECT_FALSE(form.RzCheckBoxRE->isEnabled());
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Bitte geben Sie die gewünschte Aktion an!"), ui::Ok);
        form.ActionWeiter->trigger();
        // 0 means no choice was made, so a caller can tell this state from the four answers.
        EXPECT_EQ(form.Auswahl, 0);
        form.show();
        EXPECT_TRUE(form.grab().save(
            QString::fromStdString(testing_support::TestOutputFile("documents/partial", "auswahl-leer.png"))));
    }
    // Left again before the temporary folder is removed at the end of the test; the next line then
    // makes sure no settings file was written there.
    QDir::setCurrent(arbeitsordner);
    EXPECT_FALSE(QFile::exists(QDir(anderer.path()).filePath(QStringLiteral("QVFormMain.ini"))));
    Global->Pfade->Settings = vorher;
}

// a partial invoice from the delivery note: a new header for the customer, filled in the
// dialog, confirmed with totals, number check, terms and the payment of terms paid on issue
TEST_F(TeilmengenTest, APartialInvoicePaidOnIssueIsWrittenInOneUnitOfWork)
{
    // The delivery is committed beforehand because Teilrechnung() below runs its own transaction
    // from start to end.
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    // cash terms on the order; reminder option 10 does not fit a byte and falls back
    sql(QStringLiteral("update MOV_ORDERS set PAYCONDITION = 13, BANKNAME = 'Bank', CUSTACCNAME = 'Kunde', "
                       "CUSTACCNO = '4711' where ID = 7001;"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (10, '300') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (11, '8') matching (ID);"));
    // The invoice is created inside the routine and its ID is visible only in the dialog, so the
    // handler stores it here for the checks that follow.
    int rechnung = 0;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormRechnungserstellung"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungserstellung&>(d);
        rechnung = form.RechnungsID;
        EXPECT_EQ(form.LieferscheinID(), Lieferschein);
        EXPECT_TRUE(form.ActionDrucken->isVisible());
        EXPECT_TRUE(form.MemoRechnungsanschrift->toPlainText().contains(QStringLiteral("Kunde Buchhaltung")));
        // 3 of the first position by the arrow, the whole second one by a typed quantity that is
        // transferred when the dialog closes
        fb::Query& q = *form.IBOQueryLieferpositionen;
        q.first();
        q.edit();
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(3);
        form.ActionEinzelnAbrechnen->trigger();
        q.last();
        q.edit();
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(2);
        // Posted but not moved: confirming the dialog has to transfer the changed quantity, as the
        // delivery dialog does.
        q.post();
        form.show();
        EXPECT_TRUE(form.grab().save(
            QString::fromStdString(testing_support::TestOutputFile("documents/partial", "teilrechnung.png"))));
        form.ActionOK->trigger();
    });
    EXPECT_TRUE(Teilrechnung(Lieferschein, 0, QStringLiteral("LieferscheinFrame")));
    EXPECT_EQ(RechnungserstellungStatus, 0);
    // Called from the list, the routine finishes its own transaction. Header, positions, totals
    // and payment are therefore stored together by the time it returns.
    EXPECT_FALSE(engine().IB_TransactionVorgang.started());
    invariantenPruefen();
    ASSERT_GT(rechnung, 0);
    const QVariantMap kopf = zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(rechnung));
    // The net total is 3 x 10 + 2 x 10 = 50. REMINDDAYS1 shows the fallback of 14 for the unusable
    // 300, while REMINDDAYS2 takes the 8 as set. With 0 days to pay, the next reminder date is
    // today plus 14.
    pruefen(kopf,
        { { "CUSTID", 501 }, { "NAME1", "Kunde Buchhaltung" }, { "CITY", "Graz" }, { "CONTACTID", 602 },
            { "CONTACTNAME1", "Rechnung" }, { "VATID", "ATU1" }, { "TEXT1", "Rechnung Anfang" },
            { "EMPLID", Mitarbeiter }, { "EMPLNAME1", "Muster" }, { "LOCATION", Standort }, { "INVDATE", Heute },
            { "PRICEKIND", 1 }, { "BANKNAME", "Bank" }, { "CUSTACCNO", "4711" }, { "REMINDDAYS1", 14 },
            { "REMINDDAYS2", 8 }, { "PAYCONDITION", 13 }, { "PAYDAYS", 0 }, { "PAYSTATE", 30 }, { "REMIND", 0 },
            { "NEXTREMINDDATE", Heute.addDays(14) }, { "TOTALNET", 50 } });
    const double brutto = kopf.value(QStringLiteral("TOTALGROSS")).toDouble();
    EXPECT_GT(brutto, 50);
    // The automatic payment must cover the gross amount; the net 50 would leave the tax open on an
    // invoice marked as paid.
    pruefen(zeile(QStringLiteral("select * from MOV_PAYMENTS where INVID = %1").arg(rechnung)),
        { { "CUSTID", 501 }, { "AMOUNT", brutto }, { "EMPLNAME", "Muster" }, { "PAYDATE", Heute },
            { "NOTES", "Dieser Zahlungseingang wurde automatisch erfasst." }, { "ACCOUNTNOID", 0 } });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = %1").arg(rechnung)), 2);
    // The note is only partly invoiced, with 3 of 10 and 2 of 4.
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 1);
}

// the ways a partial invoice ends without being kept, and a number taken meanwhile
TEST_F(TeilmengenTest, APartialInvoiceThatIsNotConfirmedLeavesNothing)
{
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_INVOICES"));
    // A second holder of the number lock, used to play the other workstation.
    TNummernSperre andere(engine().Verbindung());
    struct Fall
    {
        const char* name;
        std::function<void(TFormRechnungserstellung&)> dialog;
        bool behalten;
        int status;
    };
    // The status tells the endings apart: 1000 when the user gives up or leaves the invoice empty,
    // 0 when an exception passes through. The loop uses the 0 to decide whether an exception is
    // expected.
    const Fall faelle[] = {
        { "cancelled after a move",
            [](TFormRechnungserstellung& f) {
                f.ActionAlleAbrechnen->trigger();
                f.ActionAbbrechen->trigger();
            },
            false, 1000 },
        { "left empty", [](TFormRechnungserstellung& f) { f.reject(); }, false, 1000 },
        // another workstation is saving an invoice: the lock of the number check is not
        // reached in time and the error passes with everything rolled back
        { "failing after the header",
            [&](TFormRechnungserstellung& f) {
                f.ActionAlleAbrechnen->trigger();
                // The lock is taken only once the dialog is open. The header has been created by
                // then, so the failure falls into the confirmation and must remove work already
                // done.
                andere.sperren({ TDataModuleVorgaenge::nummernOption(vaRechnung) });
                f.ActionOK->trigger();
            },
            false, 0 },
    };
    // Keeps the wait for the held lock short, so that the failing case ends quickly.
    engine().NummernSperre.wartezeit = 1;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormRechnungserstellung"),
            [&](QDialog& d) { f.dialog(static_cast<TFormRechnungserstellung&>(d)); });
        bool fehler = false;
        try {
            EXPECT_FALSE(Teilrechnung(Lieferschein, 0, QStringLiteral("LieferscheinFrame")));
        } catch (const std::exception&) {
            fehler = true;
        }
        // Released after each case, because the next case and the successful invoice at the end
        // need the lock themselves.
        andere.freigeben();
        EXPECT_EQ(fehler, f.status == 0);
        EXPECT_EQ(RechnungserstellungStatus, f.status);
        EXPECT_FALSE(engine().IB_TransactionVorgang.started());
        // The new header must be gone again in every case; the count from before includes the
        // invoice of the test data.
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES")), vorher);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS")), 0);
        EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 0);
        invariantenPruefen();
    }

    // another workstation keeps the number shown meanwhile: the invoice gets the next one and
    // the user is told
    int nummer = 0;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormRechnungserstellung"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungserstellung&>(d);
        nummer = form.LabelRechnungsnummer->text().toInt();
        // Takes the shown number while the dialog is still open. The number check on OK has to
        // notice it and move on to the next one.
        sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, LOCATION) values (7299, %1, "
                           "'2026-03-02', 501, 1)")
                .arg(nummer));
        form.ActionAlleAbrechnen->trigger();
        form.ActionOK->trigger();
    });
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("wurde inzwischen bereits anderweitig vergeben."), ui::Ok);
    EXPECT_TRUE(Teilrechnung(Lieferschein, 0, QStringLiteral("LieferscheinerstellungFormular")));
    ASSERT_GT(nummer, 0);
    EXPECT_TRUE(boxen.shown().first().text.contains(
        QStringLiteral("Es wurde die Rechnungsnummer %1 zugewiesen.").arg(nummer + 1)));
    // The other workstation keeps its number, and it must not exist twice.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES where INVNO = %1").arg(nummer)), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES where INVNO = %1").arg(nummer + 1)), 1);
    // the customer's terms (not paid on issue) when the order has none
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where INVNO = %1").arg(nummer + 1)),
        { { "PAYSTATE", 10 }, { "REMIND", 1 } });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS")), 0);
}

TEST_F(TeilmengenTest, APartialInvoiceNeedsSomethingLeftToInvoice)
{
    struct Fall
    {
        const char* name;
        bool liefern, abrechnen;
        const char* meldung;
    };
    // The cases build on each other: the first finds the note still empty, the second delivers and
    // invoices everything before it asks.
    const Fall faelle[] = {
        { "no positions", false, false, "Bei diesem Lieferschein sind keine Positionen angelegt worden!" },
        { "all invoiced", true, true, "Diese Rechnung ist bereits komplett abgerechnet worden!" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        if (f.liefern)
            bewegen([](fb::Transaction& t) {
                return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true);
            });
        if (f.abrechnen)
            bewegen([](fb::Transaction& t) {
                return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, true);
            });
        const int vorher = zahl(QStringLiteral("select count(*) from MOV_INVOICES"));
        ui::test::MessageScript boxen;
        boxen.expect(QString::fromUtf8(f.meldung), ui::Ok);
        EXPECT_FALSE(Teilrechnung(Lieferschein, 0, QStringLiteral("LieferscheinFrame")));
        // -1000 stands for a note with nothing to invoice. It is distinct from the 1000 of a
        // cancelled dialog and is reported before a header is created.
        EXPECT_EQ(RechnungserstellungStatus, -1000);
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Komplettrechnung erstellen..."));
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES")), vorher);
    }
}

// the partial delivery from the order list: a new note, its number checked once more on OK,
// its stock issues booked once; then changed again from the document editor
TEST_F(TeilmengenTest, TheDeliveryDialogOffersTheCustomersNumbersAndGoesFromTheOrderBoxToItsPositions)
{
    sql(QStringLiteral("update MOV_ORDERS set CUSTORDERNO = 'BE-4711' where ID = 7001"));
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set CUSTARTNO = 'K-100' where ID = 7011"));
    // This test only looks at the dialog, so the transaction is rolled back at the end and the
    // moved 3 pieces are never stored.
    fb::Transaction& t = engine().IB_TransactionVorgang;
    t.start();
    {
        TFormLieferscheinerstellung form(t);
        form.LieferscheinID = Lieferschein;
        form.Oeffnen(Auftrag);
        fb::Query& q = *form.IBOQueryAuftrag;
        q.first();
        q.edit();
        q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(3);
        form.ActionEinzelnLiefern->trigger();

        // the customer's numbers are hidden columns, offered in the column chooser
        struct Fall
        {
            ui::GridView* view;
            const char* feld;
            QString erwartet;
        } faelle[] = {
            { form.cxGridAuftragView, "CUSTARTNO", QStringLiteral("K-100") },
            { form.cxGridAuftragView, "CUSTORDERNO", QStringLiteral("BE-4711") },
            { form.cxGridLieferscheinView, "xCustartno", QStringLiteral("K-100") },
            { form.cxGridLieferscheinView, "CUSTORDERNO", QStringLiteral("BE-4711") },
            { form.cxGridLieferscheinView, "INVCOMPLETE", QStringLiteral("0") },
        };
        for (const Fall& f : faelle) {
            SCOPED_TRACE(f.feld);
            ui::GridColumn* c = f.view->column(QLatin1String(f.feld));
            ASSERT_NE(c, nullptr);
            // Offered means hidden but selectable. The column must exist in this state, because a
            // column that was simply absent could not be switched on by the user.
            EXPECT_EQ(c->visibility, ui::ColumnVisibility::Offered);
            // Does what the column chooser would do; applyColumns() has to follow for the view to
            // take up the changed visibility.
            c->visibility = ui::ColumnVisibility::Shown;
            f.view->applyColumns();
            EXPECT_EQ(f.view->cellText(0, QLatin1String(f.feld)), f.erwartet);
        }

        form.show();
        // the panel headers take the edition layout's gradient
        TAnwendungslayout layout;
        EXPECT_EQ(form.PanelKopfAuftrag->startColor(), ui::toQColor(layout.Farbe_BackgroundFrameHeaderStart));
        EXPECT_EQ(form.PanelKopfLieferschein->endColor(), ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd));
        EXPECT_TRUE(form.grab().save(QString::fromStdString(
            testing_support::TestOutputFile("documents/partial", "lieferscheinerstellung-spalten.png"))));

        // Enter in the order box goes on to the order's positions
        QApplication::setActiveWindow(&form);
        form.ComboAuftrag->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form.ComboAuftrag, &enter);
        QWidget* fokus = QApplication::focusWidget();
        // The focus may rest on the grid itself or on one of its inner widgets; both count as
        // having reached the positions.
        EXPECT_TRUE(fokus == form.cxGridAuftragView || form.cxGridAuftragView->isAncestorOf(fokus));
        form.ActionAbbrechen->trigger();
    }
    t.rollback();
}

TEST_F(TeilmengenTest, APartialDeliveryMakesANoteAndBooksItsStockOnce)
{
    int buchungen = 0;
    // the stock routine books one issue per position of the note
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen
        = [&](fb::Transaction& t, int lieferscheinID, int nummer, const QDateTime&) {
              ++buchungen;
              // Runs in the transaction handed over, so the issues are stored or discarded
              // together with the delivery note.
              fb::Statement s(t.connection(), &t);
              s.setSql(QStringLiteral(
                  "insert into MOV_STOCKMOVEMENTS (ID, DELPOSID, AMOUNT, DESCRIPTION) select next value for "
                  "MOV_STOCK_PRIMARYKEY, ID, -INPUTAMOUNT, 'LS-Nr. ' || cast(:NR as varchar(12)) from "
                  "MOV_DELIVERIES_POSITIONS where DELID = :ID"));
              s.paramByName(QStringLiteral("NR")).setInteger(nummer);
              s.paramByName(QStringLiteral("ID")).setInteger(lieferscheinID);
              s.execute();
              return 1;
          };
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_DELIVERIES"));
    int lieferschein = 0, nummer = 0;
    {
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLieferscheinerstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormLieferscheinerstellung&>(d);
            lieferschein = form.LieferscheinID;
            nummer = form.LabelLieferscheinnummer->text().toInt();
            EXPECT_TRUE(form.ActionKomplettrechnung->isVisible());
            EXPECT_FALSE(form.ActionDrucken->isEnabled());
            EXPECT_TRUE(form.MemoKundenname->toPlainText().contains(QStringLiteral("Auftrag")));
            fb::Query& q = *form.IBOQueryAuftrag;
            q.first();
            q.edit();
            q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(3);
            form.ActionEinzelnLiefern->trigger();
            q.last();
            q.edit();
            q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(2);
            q.post();
            // Printing is offered only once the note has a position.
            EXPECT_TRUE(form.ActionDrucken->isEnabled());
            form.show();
            EXPECT_TRUE(form.grab().save(
                QString::fromStdString(testing_support::TestOutputFile("documents/partial", "teillieferung.png"))));
            // another workstation keeps the number meanwhile
            sql(QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, CUSTID, LOCATION) values (7199, %1, "
                               "'2026-03-02', 501, 1)")
                    .arg(nummer));
            form.ActionOK->trigger();
        });
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("wurde inzwischen bereits anderweitig vergeben."), ui::Ok);
        EXPECT_TRUE(Teillieferung(Auftrag, 0, QStringLiteral("AuftragsFrame")));
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_TRUE(boxen.shown().first().text.contains(
            QStringLiteral("Es wurde die Lieferscheinnummer %1 zugewiesen.").arg(nummer + 1)));
    }
    EXPECT_FALSE(engine().IB_TransactionVorgang.started());
    ASSERT_GT(lieferschein, 0);
    // Two more notes: the one made here and the one with which the other workstation took the
    // number.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES")), vorher + 2);
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES where ID = %1").arg(lieferschein)),
        { { "DELNO", nummer + 1 }, { "CUSTID", 501 }, { "DELDATE", Heute }, { "DELINVSTATE", 0 },
            { "TEXT1", "Lieferschein Anfang" }, { "EMPLNAME1", "Muster" }, { "CONTACTID", 601 },
            { "CONTACTNAME1", "Auftrag" } });
    EXPECT_EQ(buchungen, 1);
    auto bewegungen = [&] {
        return zahl(QStringLiteral("select count(*) from MOV_STOCKMOVEMENTS where DELPOSID in (select ID from "
                                   "MOV_DELIVERIES_POSITIONS where DELID = %1)")
                        .arg(lieferschein));
    };
    auto summe = [&] {
        return wert(QStringLiteral("select sum(AMOUNT) from MOV_STOCKMOVEMENTS where DELPOSID in (select ID from "
                                   "MOV_DELIVERIES_POSITIONS where DELID = %1)")
                        .arg(lieferschein));
    };
    EXPECT_EQ(bewegungen(), 2);
    // Issues are negative: -3 - 2 = -5 for the two positions of the new note.
    EXPECT_DOUBLE_EQ(summe(), -5);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 7001")), 1);

    // from the editor: the order is found from the note, the rest delivered, the stock issues
    // replaced; the editor's transaction is left open for it
    fb::Transaction& t = engine().IB_TransactionVorgang;
    {
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLieferscheinerstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormLieferscheinerstellung&>(d);
            EXPECT_EQ(form.AuftragID(), Auftrag);
            EXPECT_FALSE(form.ActionDrucken->isVisible());
            form.ActionAlleLiefern->trigger();
            form.ActionOK->trigger();
        });
        // Without an order ID but with a note, the routine has to find the order through the
        // note's positions. The caller's name makes it work inside the editor's transaction, which
        // is still open afterwards.
        EXPECT_TRUE(Teillieferung(0, lieferschein, QStringLiteral("LieferscheinFormular")));
    }
    EXPECT_TRUE(t.started());
    t.commit();
    EXPECT_EQ(buchungen, 2);
    EXPECT_EQ(bewegungen(), 2);
    // The complete order is now issued, -10 - 4 = -14. Had the earlier issues stayed, there would
    // be four movements with a sum of -19.
    EXPECT_DOUBLE_EQ(summe(), -14);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 7001")), 2);

    // emptied in the editor and closed with the window's button: the dialog stays open
    {
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLieferscheinerstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormLieferscheinerstellung&>(d);
            // Puts every position back on the order, which leaves a note that may not be kept.
            form.ActionAlleHoch->trigger();
            ui::test::MessageScript boxen;
            boxen.expect(QStringLiteral("Ein Lieferschein muss mindestens eine Artikelposition besitzen!"), ui::Ok);
            // Closing by the window's button counts as confirming, so the empty note is refused
            // and the dialog stays open. The cancel action below is the way out.
            form.reject();
            EXPECT_TRUE(form.isVisible());
            form.ActionAbbrechen->trigger();
        });
        EXPECT_FALSE(Teillieferung(0, lieferschein, QStringLiteral("LieferscheinFormular")));
    }
    t.rollback();
    // The cancelled change must not book again; the two movements from before remain.
    EXPECT_EQ(buchungen, 2);
    EXPECT_EQ(bewegungen(), 2);
    // The service table is global and the function above refers to local variables of this test,
    // so it must not stay in place beyond it.
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen = nullptr;
}

TEST_F(TeilmengenTest, APartialDeliveryThatIsNotConfirmedLeavesNoNote)
{
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_DELIVERIES"));
    {
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLieferscheinerstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormLieferscheinerstellung&>(d);
            form.ActionAlleLiefern->trigger();
            form.ActionAbbrechen->trigger();
        });
        // A cancelled dialog returns false, and the routine must have ended its own transaction
        // without keeping the new note.
        EXPECT_FALSE(Teillieferung(Auftrag, 0, QStringLiteral("AuftragsFrame")));
    }
    EXPECT_FALSE(engine().IB_TransactionVorgang.started());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES")), vorher);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS")), 0);
    invariantenPruefen();

    // an order delivered completely opens no dialog
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Dieser Auftrag ist bereits komplett geliefert worden!"), ui::Ok);
    // No dialog handler is set here: the routine has to stop at the message, before a note is
    // created.
    EXPECT_FALSE(Teillieferung(Auftrag, 0, QStringLiteral("AuftragsFrame")));
    EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Lieferschein erstellen..."));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES")), vorher);
}

// the read-only position frames of the editor: a cancelled reassignment restores every row
// and keeps a pending header change; a confirmed partial delivery shows its rows at once
TEST_F(TeilmengenTest, ThePositionFramesRebuildOrRestoreThePositions)
{
    bewegen([](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, true); });
    bewegen(
        [](fb::Transaction& t) { return teilmengen::GewaehltePositionenAbrechnen(t, Lieferschein, Rechnung, true); });
    // a mark left on an invoice position by an earlier run
    sql(QStringLiteral("update MOV_INVOICES_POSITIONS set TMPSELECT = 1 where INVID = 7201 and POSID = 1"));
    TDataModuleVorgaenge& e = engine();
    // Sets up what the editor would have: a running transaction, the invoice open for editing and
    // an unsaved change of its date. The frame works on this state.
    e.IB_TransactionVorgang.start();
    bearbeiten(vaRechnung, e.IBOQueryMOV_INVOICES, Rechnung);
    e.RechnungID = Rechnung;
    e.IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("INVDATE")).setValue(QDateTime(QDate(2026, 3, 5), QTime()));
    e.Report_DatenFuellen();
    {
        TFrameRechnungsPositionenAnzeigen frame;
        frame.Aktivieren();
        EXPECT_FALSE(frame.cxGrid->isEnabled());
        EXPECT_EQ(frame.cxGridView->viewRowCount(), 2);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormRechnungserstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormRechnungserstellung&>(d);
            {
                ui::test::MessageScript boxen;
                boxen.expect(QStringLiteral("Sie haben keine Positionen ausgewählt!"), ui::Ok);
                // Nothing is selected although a mark was stored beforehand, which shows that
                // opening the dialog cleared it.
                form.ActionEinzelnHoch->trigger();
            }
            form.ActionAlleHoch->trigger();
            EXPECT_EQ(form.IBOQueryRechnungspositionen->recordCount(), 0);
            // All positions have already been taken off the invoice within the editor's
            // transaction, so cancelling must undo exactly that and not the date changed before
            // the dialog.
            form.ActionAbbrechen->trigger();
        });
        frame.ActionPositionenZuordnen->trigger();
        EXPECT_EQ(frame.cxGridView->viewRowCount(), 2);
        frame.resize(900, 300);
        frame.show();
        EXPECT_TRUE(frame.grab().save(QString::fromStdString(
            testing_support::TestOutputFile("documents/partial", "rechnungspositionen-anzeigen.png"))));
    }
    // Committing after the cancel brings to light anything left of the dialog's work; only the new
    // date may have been stored.
    e.IB_TransactionVorgang.commit();
    invariantenPruefen();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = 7201")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 7101")), 2);
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = 7201")), { { "INVDATE", QDate(2026, 3, 5) } });

    // the delivery note: the position of 4 goes back to the order in the dialog, cancelled and
    // then confirmed
    sql(QStringLiteral("delete from MOV_INVOICES_POSITIONS; update MOV_DELIVERIES_POSITIONS set INVINPUTAMOUNT = 0, "
                       "INVAMOUNT = 0, INVCOMPLETE = 0, TMPAMOUNT = INPUTAMOUNT; update MOV_DELIVERIES set "
                       "DELINVSTATE = 0"));
    // Cancelled first, so that the confirmed run finds both positions again.
    for (bool bestaetigen : { false, true }) {
        SCOPED_TRACE(bestaetigen);
        e.IB_TransactionVorgang.start();
        bearbeiten(vaLieferschein, e.IBOQueryDELIVERIES, Lieferschein);
        e.LieferscheinID = Lieferschein;
        e.Report_DatenFuellen();
        TFrameLieferscheinPositionenAnzeigen frame;
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLieferscheinerstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormLieferscheinerstellung&>(d);
            fb::Query& q = *form.IBOQueryLieferschein;
            q.last();
            q.edit();
            // The last position is the one of 4. It is ticked without changing its quantity, so it
            // goes back to the order as a whole.
            q.fieldByName(QStringLiteral("TMPSELECT")).setValue(1);
            q.post();
            form.ActionEinzelnHoch->trigger();
            (bestaetigen ? form.ActionOK : form.ActionAbbrechen)->trigger();
        });
        frame.ActionPositionenZuordnen->trigger();
        // Read before the commit: the frame has to reload its rows when the dialog closes and not
        // wait for the transaction to end.
        EXPECT_EQ(frame.cxGridView->viewRowCount(), bestaetigen ? 1 : 2);
        e.IB_TransactionVorgang.commit();
        invariantenPruefen();
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 7101")),
            bestaetigen ? 1 : 2);
    }
}

// printing from the dialogs commits what they hold: "Abbrechen" is of no use afterwards, and
// closing the delivery dialog any way confirms the printed note
TEST_F(TeilmengenTest, PrintingFromTheDialogsCommitsTheirWork)
{
    QStringList drucke;
    // Replaces printing by a record of its arguments, in the order preview, dialog, save.
    VorgaengeDienste().Vorgangsdruck_Lieferschein = [&](bool vorschau, bool dialog, bool speichern) {
        drucke << QStringLiteral("Lieferschein %1 %2 %3").arg(vorschau).arg(dialog).arg(speichern);
        return 1;
    };
    VorgaengeDienste().Vorgangsdruck_Rechnung = [&](bool vorschau, bool dialog, bool speichern) {
        drucke << QStringLiteral("Rechnung %1 %2 %3").arg(vorschau).arg(dialog).arg(speichern);
        return 1;
    };
    int lieferschein = 0;
    {
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLieferscheinerstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormLieferscheinerstellung&>(d);
            lieferschein = form.LieferscheinID;
            form.ActionAlleLiefern->trigger();
            form.ActionDrucken->trigger();
            // Printed work is already committed and can no longer be taken back, so cancelling is
            // locked.
            EXPECT_FALSE(form.ActionAbbrechen->isEnabled());
            form.reject();
        });
        // Returns true although the dialog was closed with reject(): after printing, that too
        // counts as confirmed.
        EXPECT_TRUE(Teillieferung(Auftrag, 0, QStringLiteral("AuftragsFrame")));
    }
    EXPECT_EQ(
        zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = %1").arg(lieferschein)), 2);
    {
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormRechnungserstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormRechnungserstellung&>(d);
            form.ActionAlleAbrechnen->trigger();
            // The preview commits just as printing does, hence the same locked cancel action; the
            // two positions must still be shown after it.
            form.ActionSeitenvorschau->trigger();
            EXPECT_FALSE(form.ActionAbbrechen->isEnabled());
            EXPECT_EQ(form.IBOQueryRechnungspositionen->recordCount(), 2);
            form.ActionOK->trigger();
        });
        EXPECT_TRUE(Teilrechnung(lieferschein, 0, QStringLiteral("LieferscheinFrame")));
    }
    // a delivery note is always printed with issue; the invoice from the dialog is not issued
    EXPECT_EQ(drucke, QStringList({ QStringLiteral("Lieferschein 0 1 1"), QStringLiteral("Rechnung 1 1 0") }));
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = %1").arg(lieferschein)), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where DELPOSID in (select ID from "
                                  "MOV_DELIVERIES_POSITIONS where DELID = %1)")
                       .arg(lieferschein)),
        2);
    // Both functions write into the local list, so they are taken out of the global table before
    // it goes out of scope.
    VorgaengeDienste().Vorgangsdruck_Lieferschein = nullptr;
    VorgaengeDienste().Vorgangsdruck_Rechnung = nullptr;
}

// the new invoice header by the customer of the note: a VAT-free customer gets no VAT, a
// deleted customer's note keeps its own address and the current rates; a credit is due at once
TEST_F(TeilmengenTest, ThePartialInvoiceHeaderFollowsTheCustomerOfTheNote)
{
    struct Fall
    {
        const char* name;
        int kunde;
        double menge;
        const char* name1;
        bool mwst;
    };
    // The negative quantity makes the invoice a credit: -4 x 10 gives a net total of -40. Customer
    // -1000 marks a note whose customer was deleted, so the name must come from the note itself.
    const Fall faelle[] = {
        { "VAT-free customer", 503, 10, "", false },
        { "deleted customer", -1000, 10, "Alte Firma", true },
        { "credit", 501, -4, "Kunde Buchhaltung", true },
    };
    sql(QStringLiteral("update MOV_ORDERS set PAYCONDITION = 11 where ID = 7001"));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Brings note and order line back to the start between the cases. The first order line
        // gets the quantity of the case, and the note gets its customer and a name of its own. The
        // placeholders are filled by number, so %2 may stand before %1 in the text.
        sql(QStringLiteral("delete from MOV_INVOICES_POSITIONS; delete from MOV_DELIVERIES_POSITIONS;"
                           "update MOV_ORDERS_POSITIONS set INPUTAMOUNT = %2, AMOUNT = %2, TMPAMOUNT = %2, "
                           "DELINPUTAMOUNT = 0, DELAMOUNT = 0, DELCOMPLETE = 0 where ID = 7011;"
                           "update MOV_DELIVERIES set CUSTID = %1, NAME1 = 'Alte Firma', DELINVSTATE = 0 where ID = "
                           "7101;")
                .arg(f.kunde)
                .arg(f.menge));
        markieren("MOV_ORDERS_POSITIONS", Position);
        bewegen(
            [](fb::Transaction& t) { return teilmengen::GewaehltePositionenLiefern(t, Auftrag, Lieferschein, false); });
        int rechnung = 0;
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormRechnungserstellung"), [&](QDialog& d) {
            auto& form = static_cast<TFormRechnungserstellung&>(d);
            rechnung = form.RechnungsID;
            form.ActionAlleAbrechnen->trigger();
            form.ActionOK->trigger();
        });
        EXPECT_TRUE(Teilrechnung(Lieferschein, 0, QStringLiteral("LieferscheinFrame")));
        const QVariantMap kopf = zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(rechnung));
        // A credit has 0 days to pay where the others have 14. The next reminder date is 28 days
        // ahead in all three cases, the credit included.
        pruefen(kopf,
            { { "CUSTID", f.kunde }, { "NAME1", f.name1 }, { "TOTALNET", 10 * f.menge }, { "PAYCONDITION", 11 },
                { "PAYDAYS", f.menge < 0 ? 0 : 14 }, { "NEXTREMINDDATE", Heute.addDays(14 + 14) } });
        EXPECT_EQ(kopf.value(QStringLiteral("VAT1PERC")).toDouble() > 0, f.mwst);
        // Without VAT the gross total equals the net total; with VAT it must differ, for the
        // negative credit as well.
        EXPECT_EQ(kopf.value(QStringLiteral("TOTALGROSS")).toDouble() == 10 * f.menge, !f.mwst);
    }
}
