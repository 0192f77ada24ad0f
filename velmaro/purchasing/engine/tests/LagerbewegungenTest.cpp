// The stock withdrawal of delivery notes: bills of material exploded into their components, one
// movement per delivery line and article, and the lines that book nothing.
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include <QDate>

using einkauf_test::EinkaufLagerTest;

namespace {

// The template holds a delivery note for each situation, so a test picks its case by the note's
// id.
class LagerbewegungenTest : public EinkaufLagerTest
{
protected:
    QString vorlagenDaten() const override
    {
        // A delivery line has no article of its own: it points through ORDPOSID to the order line
        // that names it. Article 501 consists of 2 x 502 and 0.5 x 503. Articles 507 and 508
        // contain each other. Among the order lines, 2003 has an article of stock kind 0, 2004
        // names article 9999, which is not inserted here, and 2005 has no article.
        QString s = EinkaufLagerTest::vorlagenDaten()
            + QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (501, 'BOM-P', 3);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (502, 'C-1', 2);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (503, 'C-2', 1);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (504, 'BOM-D', 3);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (505, 'SUB-S', 3);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (506, 'OHNE', 0);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (507, 'CYC-A', 3);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (508, 'CYC-B', 3);"
                             "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (509, 'LAGER', 2);"
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (601, "
                             "501, 502, 2, 1);"
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (602, "
                             "501, 503, 0.5, 2);"
                             // 502 directly (2 per unit) and through the sub-assembly 505 (3 per unit)
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (603, "
                             "504, 502, 2, 1);"
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (604, "
                             "504, 505, 1, 2);"
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (605, "
                             "505, 502, 3, 1);"
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (606, "
                             "507, 508, 1, 1);"
                             "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (607, "
                             "508, 507, 1, 1);"
                             "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) "
                             "values (1001, 5001, 2, '2025-03-01', '2025-03-01 10:00', 1);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2001, 1001, 5001, 1, 501, 4);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2002, 1001, 5001, 2, 504, 2);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2003, 1001, 5001, 3, 506, 1);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2004, 1001, 5001, 4, 9999, 1);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2005, 1001, 5001, 5, null, 1);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2006, 1001, 5001, 6, 507, 1);"
                             "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT) "
                             "values (2007, 1001, 5001, 7, 509, 1);");
        // Creates notes 3001 to 3005 with numbers 7001 to 7005. The number is always the id plus
        // 4000, which the first test uses; 3005 gets no lines below.
        for (int n = 1; n <= 5; ++n)
            s += QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION) "
                                "values (%1, %2, '2025-03-02', '2025-03-02 10:00', 1);")
                     .arg(3000 + n)
                     .arg(7000 + n);
        // In note 3004 the plain stock article 509 comes before the cyclic 507. A movement for 509
        // may thus already be written when the cycle is found, and it must not remain.
        s += QStringLiteral(
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3101, 3001, 1, 2001, 5001, 4, 4);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3201, 3002, 1, 2002, 5001, 2, 2);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3301, 3003, 1, 2003, 5001, 1, 1);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3302, 3003, 2, 2004, 5001, 1, 1);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3303, 3003, 3, 2005, 5001, 1, 1);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3401, 3004, 1, 2007, 5001, 1, 1);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
            "values (3402, 3004, 2, 2006, 5001, 1, 1);");
        return s;
    }

    std::map<int, double> bewegungenDes(int delId) const
    {
        // A movement stores the delivery line, not the note, so the note's lines are looked up
        // first.
        return bewegungen(
            QStringLiteral("DELPOSID in (select ID from MOV_DELIVERIES_POSITIONS where DELID = %1)").arg(delId));
    }
};

// Runs one note after the other in the same database. This works because the movements are read
// per note, so earlier cases do not disturb later ones.
TEST_F(LagerbewegungenTest, DeliveryNotesIssueTheirArticlesAndComponents)
{
    struct Fall
    {
        const char* was;
        int delId;
        // 1 means the note was processed, even if it booked nothing; 0 means it has no lines; -1
        // means an error that was shown in a box.
        int ergebnis;
        // Article id to summed amount, negative because goods leave the stock.
        std::map<int, double> bewegungen;
        const char* meldung; // a box the case shows, or nullptr
    };
    // Note 3001 delivers 4 of article 501: 4 x 2 = 8 of 502 and 4 x 0.5 = 2 of 503. Note 3002
    // delivers 2 of article 504, which needs 502 twice directly and three times through 505: 2 x
    // (2 + 3) = 10.
    const Fall faelle[] = {
        { "components 2 and 0.5 delivered 4 times, none for the parent", 3001, 1, { { 502, -8 }, { 503, -2 } },
            nullptr },
        { "a component reached directly and through a sub-assembly is summed", 3002, 1, { { 502, -10 } }, nullptr },
        { "stock kind 0, a missing article and a text line book nothing", 3003, 1, {}, nullptr },
        { "a cycle in the bills of material fails and nothing stays", 3004, -1, {},
            "Die Stückliste des Artikels \"CYC-A\" enthält den Artikel selbst" },
        { "a note without lines", 3005, 0, {}, nullptr },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        ui::test::MessageScript boxen;
        if (f.meldung)
            boxen.expect(QString::fromUtf8(f.meldung), ui::Ok);
        // Without a transaction from the caller the function has to commit its own work, or the
        // second connection used in the next check would see no movements.
        EXPECT_EQ(
            LagerbewegungenAusLieferscheinErzeugen(nullptr, f.delId, f.delId + 4000, QDate(2025, 3, 2)), f.ergebnis);
        EXPECT_EQ(bewegungenDes(f.delId), f.bewegungen);
    }
    // one row per delivery line and article, with the note's number and date
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("DELPOSID = 3201")), 1);
    EXPECT_EQ(text(QStringLiteral("select DESCRIPTION from MOV_STOCKMOVEMENTS where DELPOSID = 3101 and ARTID = 502")),
        QStringLiteral("(automatisch erfasst) LS-Nr. 7001"));
    // The two rows are those of the components 502 and 503.
    EXPECT_EQ(
        zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("DELPOSID = 3101 and MOVDATE = '2025-03-02'")), 2);
    // Withdrawals must not look like goods receipts, which carry the id of a purchase line.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("PURCHASEPOSID is not null")), 0);
}

// Issues note 3001 twice with a changed amount, number and date. The second run must remove the
// old movements, or the stock would be reduced twice.
TEST_F(LagerbewegungenTest, IssuingANoteAgainReplacesItsMovements)
{
    ASSERT_EQ(LagerbewegungenAusLieferscheinErzeugen(nullptr, 3001, 7001, QDate(2025, 3, 2)), 1);
    // Changes INPUTAMOUNT and leaves AMOUNT at 4, so the result also shows which of the two
    // columns is booked: 5 x 2 = 10 and 5 x 0.5 = 2.5.
    sql(QStringLiteral("update MOV_DELIVERIES_POSITIONS set INPUTAMOUNT = 5 where ID = 3101;"));
    ASSERT_EQ(LagerbewegungenAusLieferscheinErzeugen(nullptr, 3001, 7011, QDate(2025, 3, 9)), 1);
    // Two rows, one per component; added to the old ones there would be four.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("DELPOSID = 3101")), 2);
    EXPECT_EQ(bewegungenDes(3001), (std::map<int, double> { { 502, -10 }, { 503, -2.5 } }));
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"),
                  QStringLiteral("DELPOSID = 3101 and MOVDATE = '2025-03-09' and DESCRIPTION = '(automatisch erfasst) "
                                 "LS-Nr. 7011'")),
        2);
}

// With a transaction passed in, its end belongs to the caller, who can then commit or discard the
// movements together with other changes.
TEST_F(LagerbewegungenTest, TheCallersTransactionIsNeitherCommittedNorRolledBack)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    ASSERT_EQ(LagerbewegungenAusLieferscheinErzeugen(&t, 3001, 7001, QDate(2025, 3, 2)), 1);
    // Still active after the call, so the function has neither committed nor rolled back.
    EXPECT_TRUE(t.inTransaction());
    EXPECT_EQ(bewegungenDes(3001), (std::map<int, double> {})); // not committed yet
    t.commit();
    // The same amounts as in the first case of the table above, visible to the second connection
    // once the caller has committed.
    EXPECT_EQ(bewegungenDes(3001), (std::map<int, double> { { 502, -8 }, { 503, -2 } }));
}

} // namespace
