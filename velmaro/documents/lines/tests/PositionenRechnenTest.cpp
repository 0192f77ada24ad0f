// The line-item editor's arithmetic, article take-over, quantities and totals on the real
// engine and database.
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uAuftragAnlegen.h"
#include "velmaro/documents/lines/tests/PositionenTestDatenbank.h"
#include "velmaro/documents/lines/uFormVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionsFarben.h"

#include <QComboBox>
#include <QLabel>

using namespace positionen_test;

namespace {

// A NULL field reads as 0, so an expected 0 does not tell an empty field from a computed zero.
// Where a test needs the difference it asks the field for isNull itself.
double feld(TFrameVorgangsPositionenBearbeiten& f, const char* name)
{
    const fb::Field x = f.IBOQueryMOV_ORDERS_POSITIONS_Neukern->fieldByName(QString::fromUtf8(name));
    return x.isNull() ? 0 : x.asDouble();
}

QString textFeld(TFrameVorgangsPositionenBearbeiten& f, const char* name)
{
    return f.IBOQueryMOV_ORDERS_POSITIONS_Neukern->fieldByName(QString::fromUtf8(name)).asString();
}

} // namespace

// The expected values were computed with Python's decimal module (ROUND_HALF_UP to cents).
TEST_F(PositionenTest, LineArithmeticTable)
{
    // One expected amount: the field of the line and its value in euros. A case lists just the
    // fields it wants checked.
    struct Soll
    {
        const char* feld;
        double wert;
    };
    // The fields ending in _AD hold the amounts after discount, the others stay undiscounted. In
    // the first case 10 % of 10.00 is 1.00, which leaves 9.00 net; times 1.19 that is 10.71 gross,
    // and times 3 the totals are 27.00 and 32.13, while TOTALNET stays at 30.00.
    const struct Fall
    {
        const char* name;
        int kunde;
        int preisart; // 0 net, 1 gross entry
        double preis, menge, rabatt;
        std::vector<Soll> soll;
    } faelle[] = {
        { "net 10.00 x 3, 19 %, 10 % discount", 502, 0, 10.00, 3, 10,
            { { "TOTALNET", 30.00 }, { "TOTALGROSS", 35.70 }, { "DISCOUNT", 1.00 }, { "PRICENET_AD", 9.00 },
                { "TOTALNET_AD", 27.00 }, { "PRICEGROSS_AD", 10.71 }, { "TOTALGROSS_AD", 32.13 } } },
        { "gross 11.90 x 1", 502, 1, 11.90, 1, 0,
            { { "PRICENET", 10.00 }, { "TOTALNET", 10.00 }, { "TOTALGROSS", 11.90 }, { "TOTALGROSS_AD", 11.90 } } },
        { "quantity 0", 502, 0, 10.00, 0, 0,
            { { "PRICEGROSS", 0 }, { "TOTALNET", 0 }, { "TOTALGROSS", 0 }, { "TOTALNET_AD", 0 },
                { "TOTALGROSS_AD", 0 } } },
        // a customer free of VAT: the gross price he is given is his net price
        { "VAT-free customer, gross 11.90", 503, 1, 11.90, 1, 0,
            { { "PRICENET", 11.90 }, { "TOTALNET", 11.90 }, { "TOTALGROSS_AD", 11.90 } } },
    };
    // The cases share one order, so the end of the loop must undo whatever a case has entered
    // before the next one opens the header again.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        oeffnen(vaAuftrag, Auftrag, f.kunde, f.preisart);
        TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
        setzen("ARTNO", QStringLiteral("FREI"));
        setzen("ARTDESCR", QStringLiteral("freie Zeile"));
        setzen("INPUTAMOUNT", f.menge);
        // The price goes into the field that matches the price kind, and the editor derives the
        // other one. For customer 502 a gross 11.90 gives 11.90 / 1.19 = 10.00 net; for the
        // VAT-free customer 503 it stays 11.90.
        setzen(f.preisart == 1 ? "PRICEGROSS" : "PRICENET", f.preis);
        setzen("DISCPERC", f.rabatt);
        for (const Soll& s : f.soll) {
            SCOPED_TRACE(s.feld);
            // The field is rounded to cents first, so the table can state cent amounts even if the
            // field carries more decimals. The 1e-9 just absorbs the binary representation of the
            // doubles.
            EXPECT_NEAR(mySimpleRoundTo(feld(frame, s.feld), -2), s.wert, 1e-9);
        }
        // The line was not posted, so cancel drops it before the frame is deactivated. The
        // rollback then takes back the header change made by oeffnen, and the frame goes last so
        // that the next case builds a fresh one.
        frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->cancel();
        frame.Deaktivieren();
        engine().IB_TransactionVorgang.rollback();
        frame_.reset();
    }
}

// The same line typed into the editor and written from an outside record (a web-shop order, an
// import) gets the same stored amounts and document totals, to the cent.
TEST_F(PositionenTest, ATypedLineAndTheSameLineImportedAgree)
{
    // The values are picked to land between cents: 0.3 x 0.95 is 0.285, and 2.5 % of 10.10 is
    // 0.2525. A difference in where the two paths round shows up in the stored amounts.
    const struct Fall
    {
        const char* name;
        int preisart; // 0 net, 1 gross entry
        double menge, preis, rabatt;
    } faelle[] = {
        { "net 0,3 x 0,95: half a cent", 0, 0.3, 0.95, 0 },
        { "net 3 x 10,10 with 2,5 % discount", 0, 3, 10.10, 2.5 },
        { "gross 2,125 x 11,90 with 3 % discount", 1, 2.125, 11.90, 3 },
        { "gross 1,5 x 1,19", 1, 1.5, 1.19, 0 },
    };
    // The names serve twice: as the column list for the typed line and as keys into the imported
    // row. A column added here is therefore compared on both sides.
    const QStringList spalten = { QStringLiteral("AMOUNT"), QStringLiteral("PRICENET"), QStringLiteral("PRICEGROSS"),
        QStringLiteral("DISCOUNT"), QStringLiteral("PRICENET_AD"), QStringLiteral("PRICEGROSS_AD"),
        QStringLiteral("TOTALNET"), QStringLiteral("TOTALNET_AD"), QStringLiteral("TOTALGROSS"),
        QStringLiteral("TOTALGROSS_AD"), QStringLiteral("TOTALGROSSPROFIT") };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // written from the record of an outside order
        TAuftrag a;
        // The record is initialised before its fields are set, as is the position below, so the
        // members this test does not mention have defined values.
        AuftragskopfRecordBearbeitungInitialisieren(a.KOPF);
        a.KOPF.ID = 0;
        a.KOPF.ORDERTYPE = 2;
        a.KOPF.ORDERDATE = 0;
        a.KOPF.KUNDE.ID = 502;
        TAuftragsposition p;
        AuftragspositionRecordBearbeitungInitialisieren(p);
        // 805 is the article with number 1001, the one typed into the editor further down. It has
        // no formula, so the AMOUNT given here and the INPUTAMOUNT typed there mean the same
        // quantity.
        p.ARTID = 805;
        p.AMOUNT = f.menge;
        (f.preisart == 1 ? p.PRICEGROSS : p.PRICENET) = f.preis;
        p.DISCPERC = f.rabatt;
        a.POSITIONEN.push_back(p);
        TVorgangsMeldung fehler;
        const int id = AuftragAnlegen(nullptr, a, fehler);
        // Without a new order there is nothing to compare, so the test stops here and prints the
        // message that AuftragAnlegen left in fehler.
        ASSERT_GT(id, 0) << fehler.text.toStdString();
        // Committing the import keeps it apart from the typed line: the rollback at the end of the
        // loop undoes the typing alone. The imported orders pile up over the cases, which does no
        // harm because they are looked up by their id.
        engine().IB_TransactionVorgang.commit();
        const QVariantMap importiert
            = zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ORDERID = %1").arg(id));
        const QVariantMap importierterKopf = zeile(QStringLiteral("select * from MOV_ORDERS where ID = %1").arg(id));

        // typed into the editor
        oeffnen(vaAuftrag, Auftrag, 502, f.preisart);
        TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
        setzen("ARTNO", QStringLiteral("1001"));
        setzen("INPUTAMOUNT", f.menge);
        setzen(f.preisart == 1 ? "PRICEGROSS" : "PRICENET", f.preis);
        setzen("DISCPERC", f.rabatt);
        frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->post();
        std::vector<QVariantList> getippt;
        // ARTNO is appended behind the compared columns, so last() is the article number and the
        // indexes into spalten stay valid. The filter finds the typed line without relying on its
        // position in the order.
        for (const QVariantList& z : zeilen(Auftrag, QStringList(spalten) << QStringLiteral("ARTNO")))
            if (z.last().toString() == QLatin1String("1001"))
                getippt.push_back(z);
        // This has to be an ASSERT, because the loop below indexes getippt[0].
        ASSERT_EQ(getippt.size(), 1u);
        for (int i = 0; i < spalten.size(); ++i) {
            SCOPED_TRACE(spalten[i].toStdString());
            EXPECT_NEAR(getippt[0][i].toDouble(), importiert.value(spalten[i]).toDouble(), 1e-9);
        }
        // The document totals are compared as well, since equal lines could still be summed
        // differently. The typed side is read from the engine's open header, the imported side
        // from the stored row.
        for (const char* summe : { "TOTALNET", "TOTALGROSS", "VAT1", "GROSSPROFIT" }) {
            SCOPED_TRACE(summe);
            EXPECT_NEAR(engine().IBOQueryMOV_ORDERS.fieldByName(QString::fromLatin1(summe)).asDouble(),
                importierterKopf.value(QString::fromLatin1(summe)).toDouble(), 1e-9);
        }
        frame.Deaktivieren();
        engine().IB_TransactionVorgang.rollback();
        frame_.reset();
    }
}

// Checks that typing an article number pulls in description, id, sales price and purchase price,
// and that a later number without an article clears them again. The number is typed before the
// quantity, so the amounts are computed from the price just taken over.
TEST_F(PositionenTest, TypedArticleTakesItsDataAndPrice)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    setzen("ARTNO", QStringLiteral("SCH-M6"));
    setzen("INPUTAMOUNT", 100);
    EXPECT_EQ(textFeld(frame, "ARTDESCR"), QStringLiteral("Sechskantschraube M6"));
    EXPECT_EQ(feld(frame, "ARTID"), 801);
    EXPECT_DOUBLE_EQ(feld(frame, "PRICENET"), 0.25);
    // Customer 502 has no discount, so 100 x 0.25 gives 25.00. The purchase side is 100 x 0.10 =
    // 10.00, which leaves the profit of 15.00 below.
    EXPECT_DOUBLE_EQ(feld(frame, "TOTALNET_AD"), 25.00);
    EXPECT_DOUBLE_EQ(feld(frame, "PURCHASEPRICE"), 0.10);
    EXPECT_NEAR(feld(frame, "TOTALGROSSPROFIT"), 15.00, 1e-9);
    // the totals follow the posted line
    frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->post();
    EXPECT_DOUBLE_EQ(engine().IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("TOTALNET")).asDouble(), 25.00);
    // 25.00 x 1.19 = 29.75; the label shows the same figure in German notation.
    EXPECT_DOUBLE_EQ(engine().IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("TOTALGROSS")).asDouble(), 29.75);
    EXPECT_EQ(frame.LabelBruttobetrag->text(), QStringLiteral("29,75 €"));

    // a number no article has stays as free text; the article data go
    gehezu(1);
    setzen("ARTNO", QStringLiteral("XYZ-FREI"));
    EXPECT_TRUE(frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->fieldByName(QStringLiteral("ARTID")).isNull());
    EXPECT_TRUE(frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->fieldByName(QStringLiteral("ARTDESCR")).isNull());
    // The free line still carries a VAT code, so its price can be taxed. As feld returns 0 for
    // NULL, the 1 also shows that the field is filled.
    EXPECT_EQ(feld(frame, "VATCODE"), 1);
}

// The customer's discount comes into the line together with the article, unless the article has
// NO_DISCOUNT set.
TEST_F(PositionenTest, CustomerDiscountUnlessTheArticleIsLocked)
{
    oeffnen(vaAuftrag, Auftrag, 501); // 5 % discount
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    setzen("ARTNO", QStringLiteral("SCH-M6"));
    EXPECT_DOUBLE_EQ(feld(frame, "DISCPERC"), 5);
    // The number is changed on the same unposted line, so the 0 also shows that the 5 % from the
    // first article is replaced and not carried over.
    setzen("ARTNO", QStringLiteral("1000")); // NO_DISCOUNT
    EXPECT_DOUBLE_EQ(feld(frame, "DISCPERC"), 0);
    EXPECT_DOUBLE_EQ(feld(frame, "PRICENET"), 10.00);
}

// A formula article computes AMOUNT from its input values, and a formula that cannot be evaluated
// must not destroy the quantity already there.
TEST_F(PositionenTest, FormulaQuantityAndAFailingFormula)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    setzen("ARTNO", QStringLiteral("PL-1"));
    setzen("INPUTVALUE1", 250);
    setzen("INPUTVALUE2", 40);
    // The formula is (A/100)*(B/100), so 250 and 40 give 2.5 x 0.4 = 1. At 40.00 per unit the line
    // comes to 40.00.
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 1);
    EXPECT_DOUBLE_EQ(feld(frame, "TOTALNET_AD"), 40.00);
    frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->post();

    // a / b with b = 0: the text shows at the line and the quantity stays
    gehezu(2);
    setzen("ARTNO", QStringLiteral("TEIL-AB"));
    setzen("INPUTVALUE1", 6);
    setzen("INPUTVALUE2", 3);
    setzen("INPUTAMOUNT", 2);
    // The formula result is multiplied by the entered quantity: 6 / 3 = 2, times 2 is 4.
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 4);
    // The label is checked while empty, so the text found after the next entry must come from the
    // division by zero.
    EXPECT_TRUE(frame.LabelFormelfehler->text().isEmpty());
    setzen("INPUTVALUE2", 0);
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 4);
    EXPECT_FALSE(frame.LabelFormelfehler->text().isEmpty());
}

// A line cannot go below what was already delivered, and raising it reopens a completed delivery.
TEST_F(PositionenTest, DeliveredQuantityRefusesLess)
{
    // The line is stored before the frame is activated, so the editor loads it as an existing one:
    // 5 ordered, 5 delivered, marked complete.
    sql(QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTNO, ARTDESCR, INPUTAMOUNT, "
                       "AMOUNT, PRICENET, VATCODE, TOTALNET, DELAMOUNT, DELINPUTAMOUNT, DELCOMPLETE) values (11011, "
                       "1101, 6101, 1, 'F-1', 'geliefert', 5, 5, 10, 1, 50, 5, 5, 1);"));
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    gehezu(1);
    {
        // The script answers the refusal and covers just the drop to 4. The raise to 6 is made
        // after the block, with no answer prepared.
        ui::test::MessageScript boxen;
        boxen.expect("unter der gelieferten Anzahl", ui::Ok);
        setzen("INPUTAMOUNT", 4);
    }
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 5);
    // The typed quantity is put back along with the computed one; otherwise the line would show 4
    // and calculate with 5.
    EXPECT_DOUBLE_EQ(feld(frame, "INPUTAMOUNT"), 5);
    setzen("INPUTAMOUNT", 6);
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 6);
    frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->post();
    // With 6 ordered and 5 delivered the line is open again, so posting it has to clear the flag.
    EXPECT_EQ(zeilen(Auftrag, { QStringLiteral("DELCOMPLETE") })[0][0].toInt(), 0);
}

TEST_F(PositionenTest, CreditLimitLine)
{
    // 1000 limit, other invoices 900 gross, no payments
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALGROSS, EDITDATE, LOCATION) values "
                       "(1499, 9499, '2026-03-01', 502, 900, '2026-03-01 10:00', 1);"));
    // The other invoices and this order count against the limit together. 1000 - 900 - 47.60
    // leaves 52.40; 13 x 10 net is 154.70 gross, and 900 + 154.70 goes 54.70 over.
    const struct
    {
        double menge;
        const char* text;
    } faelle[] = {
        { 4, "verbleibendes Kundenlimit: 52,40 €" }, // 4 x 10 net = 47.60 gross
        { 13, "Überschreitung Kundenlimit: 54,70 € !" }, // 154.70 gross
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        oeffnen(vaAuftrag, Auftrag, 502);
        TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
        setzen("ARTNO", QStringLiteral("1000"));
        setzen("INPUTAMOUNT", f.menge);
        frame.IBOQueryMOV_ORDERS_POSITIONS_Neukern->post();
        EXPECT_EQ(frame.LabelKundenlimit->text(), QString::fromUtf8(f.text));
        // isHidden asks for the label's own state. isVisible would also be false when a parent
        // widget is not on the screen.
        EXPECT_FALSE(frame.LabelKundenlimit->isHidden());
        frame.Deaktivieren();
        // Without the rollback the line of the first case would still count against the limit in
        // the second. The invoice over 900 must survive it, as the second text depends on it too.
        engine().IB_TransactionVorgang.rollback();
        frame_.reset();
    }
    // quotes show no credit line
    oeffnen(vaAngebot, Angebot, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    EXPECT_TRUE(frame.LabelKundenlimit->isHidden());
}

TEST_F(PositionenTest, StockLineOfAStockArticle)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    setzen("ARTNO", QStringLiteral("SCH-M6"));
    // The labels are checked but not the figures, so the test does not depend on stock movements
    // in the data.
    EXPECT_TRUE(frame.LabelLagerbestand->text().startsWith(QStringLiteral("Lager = Aktuell: ")))
        << frame.LabelLagerbestand->text().toStdString();
    EXPECT_TRUE(frame.LabelLagerbestand->text().contains(QStringLiteral("   Reserviert: ")));
    EXPECT_TRUE(frame.LabelLagerbestand->text().contains(QStringLiteral("   Bestellt: ")));
    setzen("ARTNO", QStringLiteral("1000")); // keeps no stock
    EXPECT_TRUE(frame.LabelLagerbestand->text().isEmpty());
}

// Tests two plain functions without frame or database: one derives the delivery state from the
// quantities, the other turns that state into a background colour.
TEST(PositionsFarben, DeliveryStateColoursOrderLines)
{
    using namespace positionsfarben;
    const struct
    {
        double menge, geliefert;
        LieferZustand zustand;
        QColor farbe; // invalid: none
    } faelle[] = {
        { 0, 0, LieferZustand::OhneMenge, QColor() },
        { 5, 0, LieferZustand::NichtGeliefert, QColor(251, 200, 200) },
        { 5, 2, LieferZustand::TeilGeliefert, QColor(255, 255, 225) },
        { 5, 5, LieferZustand::KomplettGeliefert, QColor(223, 255, 223) },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.geliefert);
        EXPECT_EQ(PositionLieferZustand(f.menge, f.geliefert), f.zustand);
        const auto farbe = PositionHintergrund(f.zustand);
        // No colour is an empty optional on one side and an invalid QColor in the table, so the
        // two are compared by presence first.
        EXPECT_EQ(farbe.has_value(), f.farbe.isValid());
        // A failed EXPECT does not end the test, so the optional must be checked before it is
        // dereferenced.
        if (farbe) {
            EXPECT_EQ(*farbe, f.farbe);
        }
    }
}

TEST_F(PositionenTest, PriceKindSwitchesTheColumns)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    ui::GridView* view = frame.cxGridPositionsBearbeitungDBTableView1;
    EXPECT_TRUE(view->column(QStringLiteral("PRICENET"))->visible());
    frame.ComboBoxPreisart->setCurrentIndex(1);
    // Qt emits activated when the user picks an entry, not when code sets the index, so the test
    // has to send the signal itself.
    emit frame.ComboBoxPreisart->activated(1);
    EXPECT_EQ(engine().IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("PRICEKIND")).asInteger(), 1);
    EXPECT_TRUE(view->column(QStringLiteral("PRICEGROSS"))->visible());
    EXPECT_FALSE(view->column(QStringLiteral("PRICENET"))->visible());
    EXPECT_TRUE(view->column(QStringLiteral("TOTALGROSS_AD"))->visible());
    // entries go through the gross price from now on, converted with the header's rate
    engine().IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("VAT1PERC")).setDouble(16);
    setzen("ARTNO", QStringLiteral("1000"));
    // Net 10.00 at the 16 % just set in the header gives 11.60. The 19 % from the template data
    // would give 11.90, so the value shows which rate was used.
    EXPECT_NEAR(feld(frame, "PRICEGROSS"), 11.60, 1e-9);
    EXPECT_NEAR(feld(frame, "PRICENET"), 10.00, 1e-9);
    EXPECT_EQ(frame.Deaktivieren(), 1);
}

TEST_F(PositionenTest, OrderedProposalAsksBeforeTheQuantityDrops)
{
    zeilenAnlegen(Auftrag, 1);
    // The proposal ties the order line to purchase position 77, so the 5 pieces count as already
    // ordered from the supplier. That link is what makes the editor ask.
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set INPUTAMOUNT = 5, AMOUNT = 5 where ID = 11011;"
                       "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, PURCHASESTATE, EDITDATE, LOCATION) "
                       "values (71, 9071, '2026-03-01', 10, '2026-03-01 10:00', 1);"
                       "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT) values (77, 71, 1, "
                       "801, 5);"
                       "insert into MOV_PURCHASE_ADVICES (ID, ORDERPOSID, ARTID, PURCHASEPOSID, AMOUNT) values (1, "
                       "11011, 801, 77, 5);"));
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& frame = aktivieren();
    gehezu(1);
    {
        ui::test::MessageScript boxen;
        boxen.expect("Soll die Anzahl trotzdem geändert werden?", ui::No);
        setzen("INPUTAMOUNT", 3);
    }
    // Answering No leaves the old quantity in place.
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 5);
    // raising asks nothing
    setzen("INPUTAMOUNT", 8);
    EXPECT_DOUBLE_EQ(feld(frame, "AMOUNT"), 8);
}

// "Positionen bearbeiten..." fits the main window it is centred on: on a 1024 x 768 main
// window it opened 1,100 pixels wide with its left edge 38 pixels off the main window.
TEST_F(PositionenTest, TheLineDialogFitsTheMainWindow)
{
    struct Fall
    {
        int breite, hoehe;
    } faelle[] = { { 1024, 768 }, { 800, 600 }, { 1600, 1000 } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.breite);
        QWidget haupt;
        haupt.setGeometry(0, 0, f.breite, f.hoehe);
        haupt.show();
        // The previous main window is remembered and put back below, because haupt is destroyed at
        // the end of the round and must not stay registered.
        QWidget* vorher = ui::mainWindow();
        ui::setMainWindow(&haupt);
        oeffnen(vaAuftrag, Auftrag, 502);
        {
            // The dialog lives in its own block, so it is gone before the main window is switched
            // back and the transaction is rolled back.
            TFormVorgangsPositionenBearbeiten form(&haupt);
            ui::centreOnMainWindow(form);
            const QRect rahmen = form.frameGeometry(), fenster = haupt.frameGeometry();
            // A dialog cannot shrink below its minimum size, so on a small main window that
            // minimum is the limit instead of the window.
            EXPECT_LE(form.width(), std::max(f.breite, form.minimumWidth()));
            EXPECT_LE(form.height(), std::max(f.hoehe, form.minimumHeight()));
            // The edges can lie inside the main window only if the dialog is no wider than it;
            // otherwise centring has to let both sides stick out.
            if (form.width() <= f.breite) {
                EXPECT_GE(rahmen.left(), fenster.left());
                EXPECT_LE(rahmen.right(), fenster.right());
            }
            // a large main window keeps the dialog's own size
            if (f.breite >= 1600) {
                EXPECT_EQ(form.width(), 1100);
            }
        }
        ui::setMainWindow(vorher);
        engine().IB_TransactionVorgang.rollback();
    }
}
