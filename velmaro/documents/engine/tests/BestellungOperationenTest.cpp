// The purchase-order operations and purchase orders from proposals on the client database:
// the purchase window, the goods receipts, the order choice and the supplier price are fakes,
// the message boxes are scripted and the stored rows are read through an attachment of their own.
#include "velmaro/documents/engine/tests/OperationenTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QStringList>

using namespace vorgang_test;

namespace {

// This exact text is expected when workstation B tries to delete an order that workstation A has
// open in its window.
const QString InBearbeitung = QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!");

// articles 611 (with the supplier's own number and text) and 612 (without), supplier 702 free
// of VAT with 10 % discount, and open proposals 901 to 903 from the customer order 5001
const char* const Stammdaten
    = "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (611, 'A-611', 'Schraube', 1);"
      "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (612, 'A-612', 'Mutter', 2);"
      "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (613, 'A-613', 'Scheibe', 7);"
      "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC) values (1, 611, "
      "701, 'L-611', 'Schraube M6 (Lieferant)');"
      "update BAS_SUPPLIER set DISCOUNT = 10 where ID = 701;"
      "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, DISCOUNT, VATFREE) values (702, 702, 'Ausland Ltd', 100, 1);"
      "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT) values (901, 611, 701, 3);"
      "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT) values (902, 612, 701, 12);"
      "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT) values (903, 613, 701, 1);";

// Builds the proposals in the form the order generation takes them. IDs, articles and quantities
// repeat the rows of the script above by hand, so a change in one place has to be made in the
// other too.
TBestellvorschlagspositionen vorschlaege()
{
    // The values are chosen to tell rules apart. The earliest date, 10 March, is not in the first
    // entry, so the order's planned date cannot simply be copied from there. Quantities 3 and 12
    // lie on both sides of the price step at ten pieces. Customer order 5001 must reach its line,
    // while 0 must leave that column null.
    return { { 901, 611, QDateTime(QDate(2026, 3, 20), QTime(0, 0)), 3, 5001 },
        { 902, 612, QDateTime(QDate(2026, 3, 10), QTime(0, 0)), 12, 0 },
        { 903, 613, QDateTime(QDate(2026, 3, 30), QTime(0, 0)), 1, 0 } };
}

} // namespace

// Runs the purchase-order operations of the engine on real tables, while the fakes stand in for
// windows, stock and printing. A test stores rows with sql or bestellung, sets the result a fake
// is to give, calls the operation and compares rows, return value and the log of calls. The
// helpers zeile, zahl and anzahl see committed rows; offen also sees what the engine's open
// transaction has written. That difference is how the tests tell a commit from pending work.
class BestellungOperationenTest : public OperationenTest
{
protected:
    // The base set-up has to come first, because the script below builds on rows it has stored,
    // and the fakes are put in last.
    void SetUp() override
    {
        OperationenTest::SetUp();
        // A skip or fatal failure in the base set-up only leaves that function. Without this check
        // the script would still run, although the fixture is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Supplier 701 is only updated here, so it must exist already; an update that finds no row
        // would pass without an error and the discount would be missing later.
        sql(QString::fromLatin1(Stammdaten));
        // The reference matters: the assignments below have to reach the shared table of services
        // that the engine calls, not a copy. The functions capture this fixture and are meant for
        // the running test only.
        TVorgaengeDienste& d = VorgaengeDienste();
        // A function in imFenster takes precedence over the fixed result. It runs while the
        // operation is waiting for its window, so a test can look at uncommitted rows, edit the
        // dataset or let a second workstation act at that moment.
        d.BestellungZeigen = [this] {
            aufrufe << QStringLiteral("Bestellung");
            return imFenster ? imFenster() : fensterErgebnis;
        };
        // Logs article and order and books nothing. The window's partial receipt is expected with
        // article 0, which gives the entry "Teillieferung 0 801".
        d.LagerbewegungenNeu = [this](int artikel, int bestellung, fb::Transaction&) {
            aufrufe << QStringLiteral("Teillieferung %1 %2").arg(artikel).arg(bestellung);
            return 1;
        };
        // The flag for messages is written into the log as 1 or 0, so "Komplettlieferung 801 1"
        // also proves that messages were switched on.
        d.BestellungKomplettlieferung = [this](int bestellung, bool meldungen, fb::Transaction&) {
            aufrufe << QStringLiteral("Komplettlieferung %1 %2").arg(bestellung).arg(meldungen);
            return 1;
        };
        // Returns the ID of the order to extend, or -1 for a cancelled choice. The log entry shows
        // whether the question was asked at all and for which supplier.
        d.BestellungAuswahlAnzeigen = [this](int lieferant) {
            aufrufe << QStringLiteral("Auswahl %1").arg(lieferant);
            return auswahl;
        };
        // the supplier's scale: 9.99 below ten pieces, 8.50 from ten
        d.ArtikelpreisErmitteln = [](fb::Transaction*, int, int, double menge) { return menge >= 10 ? 8.5 : 9.99; };
        // Logs preview and dialog as 1 or 0. The print test puts a function of its own in this
        // place, because it needs a write in the engine's transaction.
        d.Vorgangsdruck_Bestellung = [this](bool vorschau, bool dialog) {
            aufrufe << QStringLiteral("drucken %1 %2").arg(vorschau).arg(dialog);
            return druckErgebnis;
        };
    }
    // an order of supplier 701 with one line of 5 pieces
    void bestellung(int id, int nummer, int status = 10) const
    {
        sql(QStringLiteral("insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASESTATE, LOCKED, LOCATION, "
                           "TOTALNET) values (%1, %2, 701, %3, 0, 1, 50);"
                           "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, AMOUNT, "
                           "PRICE_AD, TOTAL_AD, VATCODE) values (%1, %1, %2, 4, 611, 5, 10, 50, 1);")
                .arg(id)
                .arg(nummer)
                .arg(status));
    }
    // A snapshot to compare before and after an operation that must change nothing. It covers IDs,
    // order numbers and the links of the proposals, not quantities or totals. The coalesce calls
    // are needed because joining a null to a text gives null in SQL, which would hide the whole
    // row's content.
    QStringList zustand() const
    {
        return zeilen({ "select ID || ':' || PURCHASENO from MOV_PURCHASE order by ID",
            "select ID || ':' || PURCHASEID from MOV_PURCHASE_POSITIONS order by ID",
            "select ID || ':' || coalesce(PURCHASEPOSID, 0) || ':' || coalesce(REALPURCHASEDATE, '-') from "
            "MOV_PURCHASE_ADVICES order by ID" });
    }

    // Calls of the fakes in the order they happened; a test that runs several cases has to clear
    // it between them.
    QStringList aufrufe;
    // The defaults are a cancelled window (2), no chosen order (0) and a successful print (1).
    int fensterErgebnis = 2, auswahl = 0, druckErgebnis = 1;
    // Empty unless a test sets it; it may change fensterErgebnis or other state between two calls,
    // since it is run anew each time.
    std::function<int()> imFenster;
};

// ---------------------------------------------------------------- new, edit, goods receipt

TEST_F(BestellungOperationenTest, ANewPurchaseOrderStartsWithOneEmptyLineAndACancelLeavesNothing)
{
    TDataModuleVorgaenge& e = engine();
    // While the window is open, the new order is there only for the engine's own transaction, so
    // its single empty line is counted with offen. The result is read from the fixture at the time
    // of the call, which lets the same function serve the cancel and the save below.
    imFenster = [&] {
        EXPECT_EQ(e.Vorgangsart, vaBestellung);
        EXPECT_EQ(e.AktuelleTextbausteinArt, tbBestellung);
        EXPECT_EQ(
            offen(QStringLiteral("select count(*) from MOV_PURCHASE_POSITIONS where POSID = 0 and PURCHASEID = %1")
                      .arg(e.BestellungID)),
            1);
        return fensterErgebnis;
    };
    // Starts with a value the operation would not return, so the 0 expected after the cancel
    // proves that the parameter was written.
    int id = -5;
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(BestellungNeu(id, 701), 0);
    }
    // A cancel has to undo three things: the returned ID, the rows in both tables and the engine's
    // current document kind.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS")), 0);
    EXPECT_EQ(e.Vorgangsart, vaKeiner);

    // Result 1 is the save. The rows are now counted with anzahl, so they must have been
    // committed, including the empty line nobody filled in.
    fensterErgebnis = 1;
    EXPECT_EQ(BestellungNeu(id, 701), 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE"), QStringLiteral("ID = %1 and SUPPLIERID = 701").arg(id)), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS"), QStringLiteral("PURCHASEID = %1").arg(id)), 1);
}

// The highest stored number ends in 999999 for the start year 2026, so no further number can be
// given. Both ways to a new order must stop there: the direct one before its window opens, the one
// from proposals without leaving links behind.
TEST_F(BestellungOperationenTest, AFullNumberRangeShowsOnlyItsMessage)
{
    TDataModuleVorgaenge& e = engine();
    e.Startjahr = 2026;
    // "update or insert" with matching works whether or not the base set-up has stored these
    // options already, so the test does not depend on it.
    sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (3, '2') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (4, '0') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (5, '6') matching (ID);"
                       "insert into MOV_PURCHASE (ID, PURCHASENO, LOCATION) values (11, 2026999999, 1);"));
    int id = -5;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Maximale Zahl für diesen Nummernkreis ist erreicht worden!"), ui::Ok);
        EXPECT_EQ(BestellungNeu(id, 701), 0);
    }
    // The ID is reset as after a cancel, the empty call log shows that no window was opened, and
    // the one order left is the row stored above.
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(aufrufe.isEmpty());
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS")), 0);

    // proposals cannot make a new order either: nothing of them is kept, no number is stored
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Maximale Zahl"), ui::Ok);
        // The failure is reported as -1 here, while BestellungNeu reports the same situation as 0.
        EXPECT_EQ(e.BestellungAusBestellvorschlagGenerieren(702, vorschlaege(), 1, e.IB_TransactionVorgang, id), -1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("PURCHASEPOSID is null")), 3);
}

// Window results 20 and 21 both save the order first; 20 then calls the partial receipt and 21 the
// complete one. The last case checks that a refused receipt does not take the save back.
TEST_F(BestellungOperationenTest, TheWindowsGoodsReceiptButtonsSaveAndThenReceive)
{
    bestellung(801, 8801);
    // State 30 is the one a completely received order gets, so result 21 must lead to the message
    // instead of a second receipt.
    bestellung(802, 8802, 30);
    struct Fall
    {
        int bestellung, fenster;
        const char* aufruf; // the receipt called after the save, empty: none
        bool schonGeliefert;
    };
    const Fall faelle[] = { { 801, 20, "Teillieferung 0 801", false }, { 801, 21, "Komplettlieferung 801 1", false },
        { 802, 21, "", true } };
    TDataModuleVorgaenge& e = engine();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fenster);
        // The log belongs to the fixture; without this the second case would also find the calls
        // of the first.
        aufrufe.clear();
        // The function leaves the dataset in edit mode and does not post. The note can therefore
        // reach the table only if the operation itself posts and commits after the window has
        // closed.
        imFenster = [&] {
            e.IBOQueryMOV_PURCHASE.edit();
            e.IBOQueryMOV_PURCHASE.fieldByName(QStringLiteral("NOTES")).setString(QStringLiteral("gespeichert"));
            return f.fenster;
        };
        ui::test::MessageScript boxen;
        if (f.schonGeliefert)
            boxen.expect(QStringLiteral("Diese Bestellung ist bereits komplett geliefert worden!"), ui::Ok);
        // The window's own result comes back to the caller, even when the receipt was refused.
        EXPECT_EQ(BestellungBearbeiten(f.bestellung), f.fenster);
        QStringList soll { QStringLiteral("Bestellung") };
        if (*f.aufruf)
            soll << QString::fromLatin1(f.aufruf);
        // The whole list is compared, so a receipt that is missing, called twice or called before
        // the window fails the test.
        EXPECT_EQ(aufrufe, soll);
        EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE"),
                      QStringLiteral("ID = %1 and NOTES = 'gespeichert'").arg(f.bestellung)),
            1);
    }
}

// Each case stores one order with one line and its stock movements, and the routine then derives
// the line's delivered quantity and the order's state from them. Starting from state 10, a part
// received gives 20 and everything received gives 30.
TEST_F(BestellungOperationenTest, DeliveredQuantitiesAndStateFromTheGoodsReceipts)
{
    struct Fall
    {
        const char* name;
        double menge;
        std::vector<double> eingaenge;
        double geliefert;
        int komplett;
        // Applies to the line's delivery date only. The order's own date follows the state and is
        // expected just for 30.
        bool datum;
        int status;
    };
    // Movements 4 and 6 add up to the 10 ordered, so line and order are complete; 4 alone leaves
    // both open. With 12 against 10 the surplus is kept in the quantity and the line still counts
    // as complete. With 0 ordered and nothing received the line is complete and dated, yet the
    // order stays at 10 and gets no date.
    const Fall faelle[] = {
        { "received completely", 10, { 4, 6 }, 10, 1, true, 30 },
        { "received in part", 10, { 4 }, 4, 0, false, 20 },
        { "over-delivered", 10, { 12 }, 12, 1, true, 30 },
        { "nothing ordered, nothing received", 0, {}, 0, 1, true, 10 },
    };
    TDataModuleVorgaenge& e = engine();
    // Raised before use, so the cases run on orders 811 to 814 and need no clean-up between them.
    // The same value serves as order number and line ID.
    int id = 810;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++id;
        QString s = QStringLiteral("insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASESTATE, LOCATION) values (%1, "
                                   "%1, 10, 1);"
                                   "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, AMOUNT) values (%1, %1, "
                                   "1, %2);")
                        .arg(id)
                        .arg(f.menge);
        // Gives each order its own block of movement IDs: order 811 starts at 8111, order 812 at
        // 8121. Up to ten movements per case fit before two blocks would meet.
        int bewegung = id * 10;
        for (double eingang : f.eingaenge)
            s += QStringLiteral("insert into MOV_STOCKMOVEMENTS (ID, PURCHASEPOSID, AMOUNT) values (%1, %2, %3);")
                     .arg(++bewegung)
                     .arg(id)
                     .arg(eingang);
        sql(s);
        fb::Transaction& t = e.IB_TransactionVorgang;
        ui::test::MessageScript boxen;
        Bestellung_PositionenUndStatusAktualisieren(id, true, t);
        // The checks read through another attachment and would still find the old values without
        // this commit.
        t.commit();
        pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where ID = %1").arg(id)),
            { { "DELAMOUNT", f.geliefert }, { "DELCOMPLETE", f.komplett },
                { "DELDATE_REAL", f.datum ? QVariant(Heute) : QVariant() } });
        // The stored state decides about the header's date, so the case with nothing ordered
        // expects null here although its line carries today's date.
        pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE where ID = %1").arg(id)),
            { { "PURCHASESTATE", f.status }, { "DELDATE_REAL", f.status == 30 ? QVariant(Heute) : QVariant() } });
    }
}

// ---------------------------------------------------------------- delete

TEST_F(BestellungOperationenTest, ADeletedPurchaseOrderProposesItsProposalsAgain)
{
    bestellung(801, 8801);
    sql(QStringLiteral("update MOV_PURCHASE_ADVICES set PURCHASEPOSID = 801, REALPURCHASEDATE = '2026-03-01' where "
                       "ID = 901;"));
    // another workstation holds a line: the delete fails in the middle and changes nothing
    const QStringList vorher = zustand();
    {
        auto verbindungB = zweiteVerbindung();
        fb::Transaction b(*verbindungB);
        // Everything runs in one thread, so nobody could release a lock while this transaction
        // waits; a conflict has to fail at once instead of stalling the test.
        b.setLockWait(false);
        fb::Statement s(*verbindungB, &b);
        // Setting the quantity to itself changes no value, but the uncommitted update still holds
        // the row against other transactions until the rollback below.
        s.setSql(QStringLiteral("update MOV_PURCHASE_POSITIONS set AMOUNT = AMOUNT where ID = 801"));
        s.execute();
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes);
        boxen.expect(QStringLiteral("In der Funktion \"BestellungLoeschen\" ist ein Fehler aufgetreten."), ui::Ok);
        EXPECT_FALSE(BestellungLoeschen(801, nullptr, true));
        // Compared while B still holds the line. Neither the order nor the link of proposal 901
        // may have changed, even though the delete had begun when it met the locked row.
        EXPECT_EQ(zustand(), vorher);
        // Frees the line; the later delete of the same order could not succeed otherwise.
        b.rollback();
    }
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::No);
        EXPECT_FALSE(BestellungLoeschen(801, nullptr, true));
    }
    EXPECT_EQ(zustand(), vorher);
    {
        ui::test::MessageScript boxen; // ask false: no box
        // The tables are read right afterwards without a commit in the test, so the function has
        // to commit its own work.
        EXPECT_TRUE(BestellungLoeschen(801, nullptr, false));
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS")), 0);
    // The proposal itself survives. Both its link and its purchase date must be emptied, because
    // generating an order fills the two together.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_ADVICES"),
                  QStringLiteral("ID = 901 and PURCHASEPOSID is null and REALPURCHASEDATE is null")),
        1);
}

// The order of the answers matters: No comes first and must leave proposal 901 in place, so that
// the round with Yes still has a row to delete.
TEST_F(BestellungOperationenTest, AProposalIsDeletedWhenConfirmed)
{
    for (const ui::Button antwort : { ui::No, ui::Yes }) {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Soll dieser Bestellvorschlag wirklich gelöscht werden?"), antwort);
        EXPECT_EQ(BestellVorschlagLoeschen(901, nullptr, true), antwort == ui::Yes ? 1 : 0);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("ID = 901")), 0);
}

// ---------------------------------------------------------------- orders from proposals

TEST_F(BestellungOperationenTest, ProposalsBecomeLinesOfANewPurchaseOrder)
{
    TDataModuleVorgaenge& e = engine();
    int id = 0;
    {
        ui::test::MessageScript boxen; // no order to extend: no question
        // The results of this call across the tests: 1 is a new order, 2 an extended one, 3 an
        // order without supplier left uncommitted, 0 a chosen order in use elsewhere and -1 a
        // cancelled choice or an exhausted number range.
        EXPECT_EQ(e.BestellungAusBestellvorschlagGenerieren(701, vorschlaege(), 1, e.IB_TransactionVorgang, id), 1);
    }
    ASSERT_GT(id, 0);
    // Supplier 701 has no order yet, so the choice must not even be opened.
    EXPECT_TRUE(aufrufe.isEmpty());
    // The planned delivery date is the earliest of the three proposals, 10 March, although the
    // first one asks for 20 March. Address, contact, closing text and employee are filled in
    // without a window.
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE where ID = %1").arg(id)),
        { { "SUPPLIERID", 701 }, { "NAME1", QStringLiteral("Lieferant KG") }, { "CONTACTID", 801 },
            { "CONTACTNAME1", QStringLiteral("Einkauf") }, { "TEXT2", QStringLiteral("Bestellung Ende") },
            { "EMPLID", Mitarbeiter }, { "EMPLNAME1", QStringLiteral("Muster") }, { "PURCHASESTATE", 10 },
            { "LOCKED", 0 }, { "DELDATE_PLANNED", QDate(2026, 3, 10) } });

    // 3 × 9.99 with 10 %: discount 0.999 per piece, 8.991 after it, 29.97 and 26.97 in all
    const QVariantMap schraube
        = zeile(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where PURCHASEID = %1 and POSID = 1").arg(id));
    pruefen(schraube,
        { { "ARTID", 611 }, { "ARTNO", QStringLiteral("A-611") }, { "SUPARTNO", QStringLiteral("L-611") },
            { "ARTDESCR", QStringLiteral("Schraube M6 (Lieferant)") }, { "KOMMISSIONNO", QStringLiteral("5001") },
            { "AMOUNT", 3 }, { "PRICE", 9.99 }, { "DISCPERC", 10 }, { "VATCODE", 1 }, { "DELAMOUNT", 0 },
            { "DELCOMPLETE", 0 }, { "DELDATE_PLANNED", QDate(2026, 3, 20) } });
    // The amounts per piece stay unrounded, the line totals have two decimals: 3 × 8.991 = 26.973
    // is stored as 26.97. The narrow tolerance would notice a discount rounded to 1.00.
    EXPECT_NEAR(schraube.value(QStringLiteral("DISCOUNT")).toDouble(), 0.999, 1e-12);
    EXPECT_NEAR(schraube.value(QStringLiteral("PRICE_AD")).toDouble(), 8.991, 1e-12);
    EXPECT_NEAR(schraube.value(QStringLiteral("TOTAL")).toDouble(), 29.97, 1e-12);
    EXPECT_NEAR(schraube.value(QStringLiteral("TOTAL_AD")).toDouble(), 26.97, 1e-12);
    // no supplier row: the article's text; the scale price for twelve pieces; no customer order
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where PURCHASEID = %1 and POSID = 2").arg(id)),
        { { "SUPARTNO", QVariant() }, { "ARTDESCR", QStringLiteral("Mutter") }, { "KOMMISSIONNO", QVariant() },
            { "PRICE", 8.5 }, { "VATCODE", 2 } });
    // an unknown VAT code counts as without VAT
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where PURCHASEID = %1 and POSID = 3").arg(id)),
        { { "VATCODE", 0 } });
    // All three proposals must point to lines of this order and carry the purchase date, which
    // takes them out of the open ones.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_ADVICES"),
                  QStringLiteral("PURCHASEPOSID in (select ID from MOV_PURCHASE_POSITIONS where PURCHASEID = %1) and "
                                 "REALPURCHASEDATE = '2026-03-02'")
                      .arg(id)),
        3);

    // the totals are those of the totals routine over the stored lines
    double mwst1 = 0, mwst2 = 0, netto = 0, brutto = 0;
    // Calculates the totals again from the stored lines with 19 and 7 percent, to have values the
    // header can be compared with.
    ASSERT_EQ(SummenBerechnen_Bestellung(e.IB_TransactionVorgang, id, false, 19, 7, mwst1, mwst2, netto, brutto), 1);
    e.IB_TransactionVorgang.commit();
    const QVariantMap kopf = zeile(QStringLiteral("select * from MOV_PURCHASE where ID = %1").arg(id));
    EXPECT_DOUBLE_EQ(kopf.value(QStringLiteral("TOTALNET")).toDouble(), netto);
    EXPECT_DOUBLE_EQ(kopf.value(QStringLiteral("VAT1")).toDouble(), mwst1);
    EXPECT_DOUBLE_EQ(kopf.value(QStringLiteral("TOTALGROSS")).toDouble(), brutto);
    // The second line is 12 × 8.50 = 102, less 10 % = 91.80; the third is 9.99 less 10 %, 8.991,
    // rounded to 8.99. The net total is therefore 127.76.
    EXPECT_NEAR(netto, 26.97 + 91.8 + 8.99, 1e-9);
}

TEST_F(BestellungOperationenTest, AVatFreeSupplierWithFullDiscountAndProposalsWithoutSupplier)
{
    TDataModuleVorgaenge& e = engine();
    int id = 0;
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(
            e.BestellungAusBestellvorschlagGenerieren(702, { vorschlaege().front() }, 1, e.IB_TransactionVorgang, id),
            1);
    }
    // With 100 % discount the discount equals the price of 9.99 and everything after it is 0,
    // while TOTAL keeps the amount before discount, 3 × 9.99 = 29.97.
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where PURCHASEID = %1").arg(id)),
        { { "PRICE_AD", 0 }, { "TOTAL_AD", 0 }, { "TOTAL", 29.97 }, { "DISCOUNT", 9.99 } });
    // Being free of VAT makes the amounts 0 but leaves the two rates in the header.
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE where ID = %1").arg(id)),
        { { "VAT1", 0 }, { "VAT2", 0 }, { "VAT1PERC", 19 }, { "VAT2PERC", 7 } });

    // without supplier: result 3, nothing committed (the caller opens the order)
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(
            e.BestellungAusBestellvorschlagGenerieren(0, { vorschlaege()[1] }, 1, e.IB_TransactionVorgang, id), 3);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE"), QStringLiteral("ID = %1").arg(id)), 0);
    // Only the engine's open transaction sees the order. Together with the count of 0 above this
    // proves that it was written but not committed.
    EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_PURCHASE where ID = %1").arg(id)), 1);
    // The test takes the caller's part here and drops the pending order, so that no open
    // transaction is left at the end.
    e.IB_TransactionVorgang.rollback();
}

// Two orders of the same supplier exist, so the choice has a meaning: 802 must grow and 801 must
// stay as it was.
TEST_F(BestellungOperationenTest, AnExtendedOrderKeepsItsNumberAndGetsTotalsOverAllLines)
{
    bestellung(801, 8801);
    bestellung(802, 8802);
    TDataModuleVorgaenge& e = engine();
    auswahl = 802;
    int id = 0;
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(e.BestellungAusBestellvorschlagGenerieren(701, vorschlaege(), 1, e.IB_TransactionVorgang, id), 2);
    }
    EXPECT_EQ(id, 802);
    EXPECT_EQ(aufrufe, QStringList { QStringLiteral("Auswahl 701") });
    // Numbering goes on after the highest existing line, POSID 4, instead of starting again at 1.
    EXPECT_EQ(
        anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS"), QStringLiteral("PURCHASEID = 802 and POSID in (5, 6, 7)")), 3);
    // The old line and the three new ones must all carry 8802; a freshly drawn number would show
    // up here.
    EXPECT_EQ(
        anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS"), QStringLiteral("PURCHASEID = 802 and PURCHASENO = 8802")), 4);
    EXPECT_EQ(zahl(QStringLiteral("select PURCHASENO from MOV_PURCHASE where ID = 802")), 8802);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS"), QStringLiteral("PURCHASEID = 801")), 1);
    double mwst1 = 0, mwst2 = 0, netto = 0, brutto = 0;
    ASSERT_EQ(SummenBerechnen_Bestellung(e.IB_TransactionVorgang, 802, false, 19, 7, mwst1, mwst2, netto, brutto), 1);
    e.IB_TransactionVorgang.commit();
    // The old line counts as well: 50 + 26.97 + 91.80 + 8.99 = 177.76. A total over the new lines
    // alone would be 127.76.
    EXPECT_NEAR(netto, 50 + 26.97 + 91.8 + 8.99, 1e-9);
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE where ID = 802")),
        { { "TOTALNET", netto }, { "VAT1", mwst1 }, { "VAT2", mwst2 }, { "TOTALGROSS", brutto } });

    // the choice cancelled: nothing happens
    auswahl = -1;
    {
        ui::test::MessageScript boxen;
        // A cancelled choice gives -1 and must not fall back to making a new order.
        EXPECT_EQ(e.BestellungAusBestellvorschlagGenerieren(701, vorschlaege(), 1, e.IB_TransactionVorgang, id), -1);
    }
    // Four lines of order 802 and the one of 801, the same number as before the cancelled call.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS")), 5);
}

// ---------------------------------------------------------------- two workstations

TEST_F(BestellungOperationenTest, AnOrderInUseIsNeitherExtendedNorDeleted)
{
    bestellung(801, 8801);
    TDataModuleVorgaenge& a = engine();
    auto verbindungB = zweiteVerbindung();
    // A second engine on its own connection plays the other workstation, so the lock conflicts
    // between the two are real ones in the database.
    TDataModuleVorgaenge b(*verbindungB);
    // The new engine has its own source for the day and needs the fixed one as well.
    b.Heute = [] { return Heute; };
    const QStringList vorher = zustand();

    // B edits the order A chooses to extend
    ASSERT_FALSE(b.BestellungDatenSatzInBearbeitung(801, nullptr, true));
    // B's check above returned false, meaning nobody else had the order, and B holds it from then
    // on. A now picks that same order.
    auswahl = 801;
    int id = 0;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Die ausgewählte Bestellung konnte nicht um eine weitere Position erweitert "
                                    "werden,\nda sie derzeit von einem anderen Benutzer bearbeitet wird!"),
            ui::Ok);
        // An order in use gives 0, which a caller can tell from the -1 of a cancelled choice.
        EXPECT_EQ(a.BestellungAusBestellvorschlagGenerieren(701, vorschlaege(), 1, a.IB_TransactionVorgang, id), 0);
    }
    // Both transactions are ended before the comparison: B's to release the order for the second
    // half, A's to drop whatever the refused attempt left open.
    b.IB_TransactionVorgang.rollback();
    a.IB_TransactionVorgang.rollback();
    EXPECT_EQ(zustand(), vorher);

    // A edits the order B wants to delete
    imFenster = [&] {
        // The operations work on the engine in this global pointer. Exchanging it lets the delete
        // run as workstation B in the middle of A's edit.
        DataModuleVorgaenge = &b;
        {
            ui::test::MessageScript boxen;
            // The only expected box is the one about the other user, so the lock must be noticed
            // before the question about deleting is asked.
            boxen.expect(InBearbeitung, ui::Ok);
            EXPECT_FALSE(BestellungLoeschen(801, nullptr, true));
        }
        // Has to be set back before the function returns, because A's edit goes on from here and
        // needs its own engine.
        DataModuleVorgaenge = &a;
        return 2;
    };
    {
        ui::test::MessageScript boxen;
        // The window was cancelled with 2, which the edit reports as 0, just as BestellungNeu
        // does.
        EXPECT_EQ(BestellungBearbeiten(801), 0);
    }
    EXPECT_EQ(zustand(), vorher);
}

// ---------------------------------------------------------------- print

TEST_F(BestellungOperationenTest, APrintCommitsWhenAskedAndRollsBackWhenItFailed)
{
    bestellung(801, 8801);
    TDataModuleVorgaenge& e = engine();
    // Prints order 801 with a given window result and returns what the operation makes of it. The
    // substitute writes LOCKED through the engine's transaction, so the stored value shows
    // afterwards whether that transaction was committed or rolled back.
    auto ausgeben = [&](int fenster, bool festschreiben) {
        druckErgebnis = fenster;
        // The result is captured by value because this function stays installed after the helper
        // has returned and its parameters are gone.
        VorgaengeDienste().Vorgangsdruck_Bestellung = [&, fenster](bool, bool) {
            fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
            s.setSql(QStringLiteral("update MOV_PURCHASE set LOCKED = 10 where ID = 801"));
            s.execute();
            return fenster;
        };
        ui::test::MessageScript boxen;
        return BestellungDrucken(801, false, true, festschreiben);
    };
    // The failed print comes first on purpose. LOCKED is still 0 at this point, so finding 0 again
    // proves the rollback, even though a commit was asked for; after a successful print it would
    // be 10 already.
    EXPECT_EQ(ausgeben(255, true), -1);
    EXPECT_EQ(zahl(QStringLiteral("select LOCKED from MOV_PURCHASE where ID = 801")), 0);
    // The same write is kept once the window reports 1.
    EXPECT_EQ(ausgeben(1, true), 1);
    EXPECT_EQ(zahl(QStringLiteral("select LOCKED from MOV_PURCHASE where ID = 801")), 10);
    EXPECT_EQ(e.Vorgangsart, vaKeiner);

    sql(QStringLiteral("insert into MOV_PURCHASE (ID, PURCHASENO, LOCATION) values (803, 8803, 1);"));
    ui::test::MessageScript boxen;
    boxen.expect(
        QStringLiteral("Der aktuelle Vorgang enthält keine Positionen und kann nicht ausgegeben werden."), ui::Ok);
    // An order without lines is refused with -1 and the message, in this case with a preview
    // requested.
    EXPECT_EQ(BestellungDrucken(803, true, true, false), -1);
}
