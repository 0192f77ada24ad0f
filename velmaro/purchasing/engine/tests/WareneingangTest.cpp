// Goods receipt of a whole purchase order and stocktaking corrections.
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include <QDate>

using einkauf_test::EinkaufLagerTest;

namespace {

// Both texts must match the strings in BestellungKomplettlieferung letter for letter in the
// script, so a change of wording there has to be made here as well.
const char* const Erfolg = "Die Bestellung wurde erfolgreich als \"komplett geliefert\" eingetragen.";
const char* const Fehlschlag
    = "Beim Versuch die Bestellung als komplett geliefert zu melden ist ein Fehler aufgetreten!";

// The fixture holds three purchase orders, one for each outcome of BestellungKomplettlieferung:
// 801 has lines in different delivery states, 802 has no line, and 803 has a line whose stock
// movement the database refuses.
class WareneingangTest : public EinkaufLagerTest
{
protected:
    QString vorlagenDaten() const override
    {
        // The base class's rows come first and this test's own rows are appended. The trigger
        // raises an exception for article 598 alone, so order 803 books its first line (831) and
        // fails on its second (832). The terminator is switched to ^ around the trigger because
        // its body contains semicolons.
        return EinkaufLagerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (511, 'W-1', 2);"
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (512, 'W-2', 2);"
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (513, 'W-3', 0);"
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (598, 'GESPERRT', 2);"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, PURCHASESTATE, EDITDATE, LOCATION) "
                "values (801, 9001, '2025-03-01', 20, '2025-03-01 10:00', 1);"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, PURCHASESTATE, EDITDATE, LOCATION) "
                "values (802, 9002, '2025-03-01', 10, '2025-03-01 10:00', 1);"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, PURCHASESTATE, EDITDATE, LOCATION) "
                "values (803, 9003, '2025-03-01', 10, '2025-03-01 10:00', 1);"
                // ordered/delivered 10/4, 5/5, 3/4 (over-delivered) and a text line
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (811, 801, 1, 511, 10, 4, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (812, 801, 2, 512, 5, 5, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (813, 801, 3, 513, 3, 4, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (814, 801, 4, null, 2, 0, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (831, 803, 1, 511, 7, 0, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (832, 803, 2, 598, 2, 0, 0);"
                "create exception E_LAGER_GESPERRT 'Lager gesperrt';"
                "set term ^;"
                "create trigger T_LAGER_GESPERRT for MOV_STOCKMOVEMENTS before insert as begin "
                "if (new.ARTID = 598) then exception E_LAGER_GESPERRT; end^"
                "set term ;^");
    }
};

// Runs order 801 in the engine's own transaction and then checks movements, lines, header and
// message box, so that every table the receipt touches is covered.
TEST_F(WareneingangTest, ACompleteReceiptBooksOnlyWhatIsOpen)
{
    ui::test::MessageScript boxen;
    boxen.expect(QString::fromUtf8(Erfolg), ui::Ok);
    ASSERT_EQ(BestellungKomplettlieferung(801, true, nullptr), 1);

    EXPECT_EQ(bewegungen(QStringLiteral("PURCHASEPOSID is not null")), (std::map<int, double> { { 511, 6 } }));
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"),
                  QStringLiteral("PURCHASEPOSID = 811 and DESCRIPTION = 'Wareneingang' and MOVDATE = current_date "
                                 "and DELPOSID is null")),
        1);
    struct Zeile
    {
        int id;
        double geliefert;
    };
    // the over-delivered line keeps what was booked; the text line is set delivered
    for (const Zeile& z : { Zeile { 811, 10 }, Zeile { 812, 5 }, Zeile { 813, 4 }, Zeile { 814, 2 } }) {
        // Names the purchase line in a failure message, since the checks below are the same for
        // all four lines.
        SCOPED_TRACE(z.id);
        EXPECT_EQ(
            wert(QStringLiteral("select DELAMOUNT from MOV_PURCHASE_POSITIONS where ID = %1").arg(z.id)), z.geliefert);
        EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_POSITIONS"),
                      QStringLiteral("ID = %1 and DELCOMPLETE = 1 and DELDATE_REAL = current_date").arg(z.id)),
            1);
    }
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE"),
                  QStringLiteral("ID = 801 and PURCHASESTATE = 30 and DELDATE_REAL = current_date")),
        1);
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown().at(0).caption, QStringLiteral("Aktion erfolgreich..."));
    EXPECT_EQ(boxen.shown().at(0).icon, ui::Icon::Information);
}

// An order without lines must return 0 and keep state 10 without a delivery date, whether or not
// messages are wanted.
TEST_F(WareneingangTest, AnOrderWithoutLinesStaysAsItIs)
{
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Diese Bestellung enthält keine Positionen!"), ui::Ok);
        EXPECT_EQ(BestellungKomplettlieferung(802, true, nullptr), 0);
        EXPECT_EQ(boxen.shown().at(0).caption, QStringLiteral("Fehler..."));
    }
    // without messages nothing is shown
    EXPECT_EQ(BestellungKomplettlieferung(802, false, nullptr), 0);
    EXPECT_EQ(wert(QStringLiteral("select PURCHASESTATE from MOV_PURCHASE where ID = 802")), 10);
    EXPECT_EQ(text(QStringLiteral("select DELDATE_REAL from MOV_PURCHASE where ID = 802")), QStringLiteral("<null>"));
}

// Checks the failure in both transaction modes: first in a transaction the test owns, where the
// test itself must roll back, then in the module's own, where mitTransaktion does it.
TEST_F(WareneingangTest, AFailedReceiptLeavesNothingAfterTheCallersRollback)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.setIsolation(fb::Isolation::Concurrency);
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("In der Funktion TDataModuleEinkaufLager.LagerbewegungSchreiben ist ein Fehler "
                                    "aufgetreten!"),
            ui::Ok);
        // Two boxes are expected in this order: the failed movement reports itself first with the
        // database's text, then the receipt adds its general message because meldungen is true.
        boxen.expect(QString::fromUtf8(Fehlschlag), ui::Ok);
        EXPECT_EQ(BestellungKomplettlieferung(803, true, &t), -1);
        EXPECT_TRUE(boxen.shown().at(0).text.contains(QStringLiteral("Lager gesperrt")));
    }
    // the engine neither committed nor rolled back the caller's transaction
    ASSERT_TRUE(t.inTransaction());
    t.rollback();
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("1 = 1")), 0);
    EXPECT_EQ(wert(QStringLiteral("select sum(DELAMOUNT) from MOV_PURCHASE_POSITIONS where PURCHASEID = 803")), 0);
    EXPECT_EQ(wert(QStringLiteral("select PURCHASESTATE from MOV_PURCHASE where ID = 803")), 10);

    // in the engine's own transaction the failure is rolled back by the engine; the failed
    // write has shown its box, the receipt none of its own without messages
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("LagerbewegungSchreiben"), ui::Ok);
    EXPECT_EQ(BestellungKomplettlieferung(803, false, nullptr), -1);
    EXPECT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("1 = 1")), 0);
}

// Article 521 starts with one movement of 12 pieces, a minimum stock of 10 and a replacement time
// of 7 days. The expected stock and proposal figures below follow from these numbers.
class KorrekturTest : public EinkaufLagerTest
{
protected:
    QString vorlagenDaten() const override
    {
        return EinkaufLagerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND, STOCK_MINIMUM, REPLACEMENT_DURATION) "
                "values (521, 'K-1', 2, 10, 7);"
                "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (gen_id(MOV_STOCK_PRIMARYKEY, 1), "
                "521, 12, '2025-01-01');");
    }
};

// The cases run one after another on the same database and build on each other, so their order
// matters: stock goes 12, 12, 9, 8.
TEST_F(KorrekturTest, ACorrectionBooksTheDifferenceAndMayProposeStock)
{
    struct Fall
    {
        const char* was;
        // The old and new stock as the caller states them. The engine books only their difference
        // and does not compare the old value with the real stock.
        double alt, neu;
        bool pruefen;
        int ergebnis;
        double bestandDanach;
        int vorschlaege;
    };
    // The third case states 8 to 7 while the movements add up to 9, so the booked -1 leaves 8, not
    // 7. That is below the minimum of 10 and leads to one proposal. The second case also falls
    // below the minimum, but without the check it proposes nothing.
    const Fall faelle[] = {
        { "equal stock writes nothing", 12, 12, true, 0, 12, 0 },
        { "12 to 9 books -3", 12, 9, false, 1, 9, 0 },
        { "8 to 7 with the proposal check falls below the minimum", 8, 7, true, 1, 8, 1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // No transaction is passed, so each case is committed by the engine itself before the sums
        // are read.
        EXPECT_EQ(ArtikelbestandAktualisieren(nullptr, 521, QStringLiteral("Einzelkorrektur"), f.alt, f.neu, f.pruefen),
            f.ergebnis);
        EXPECT_EQ(
            wert(QStringLiteral("select sum(AMOUNT) from MOV_STOCKMOVEMENTS where ARTID = 521")), f.bestandDanach);
        EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("ARTID = 521")), f.vorschlaege);
    }
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"),
                  QStringLiteral("ARTID = 521 and AMOUNT = -3 and MOVDATE = current_date and DESCRIPTION = "
                                 "'Einzelkorrektur' and PURCHASEPOSID is null and DELPOSID is null")),
        1);
    // stock 8 against the minimum 10: 2 to order, within the replacement time
    EXPECT_EQ(wert(QStringLiteral("select AMOUNT from MOV_PURCHASE_ADVICES where ARTID = 521")), 2);
    // A stock check has no delivery date to count back from, so the date is today plus the 7 days
    // of replacement time. Supplier and order line are null because neither was given.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"),
                  QStringLiteral("ARTID = 521 and LASTPURCHASEDATE = current_date + 7 and SUPPLIERID is null and "
                                 "ORDERPOSID is null")),
        1);
}

} // namespace
