// Saving an article: the purchase price taken into document lines saved without one, and
// the documents folder following a changed number.
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelSpeichern.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using artikel_test::ArtikelTest;

namespace {

// Exercises what happens around the saving of an article: open document lines are recalculated
// from its purchase price, a doubtful stock setting is confirmed, and its documents folder is
// renamed. The tests insert rows or create a folder, call a helper, commit where rows were
// changed, and read the result back from the database or the disk. Questions to the user are
// answered by a MessageScript, whose expected text and answer must be set before the call that
// asks. Two of the tests share the rows from anlegen.
class ArtikelSpeichernTest : public ArtikelTest
{
protected:
    // article 501 (purchase price 12.50) in order 701: line 711 without purchase price
    // (net 100 for 4), line 712 with one; invoice 801 carries 2 of line 711 for 60
    void anlegen() const
    {
        sql(QStringLiteral(
            "insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (501, '100', 12.5);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (701, 5001, 2);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD, TOTALGROSSPROFIT) values (711, "
            "701, 501, 4, 100, 100);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD, PURCHASEPRICE, "
            "TOTALGROSSPROFIT) values (712, 701, 501, 1, 30, 10, 20);"
            "insert into MOV_INVOICES (ID, INVNO) values (801, 9001);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ORDPOSID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values "
            "(811, 801, 711, 501, 2, 60, 60);"));
    }
};

TEST_F(ArtikelSpeichernTest, PurchasePriceIsTakenIntoLinesWithoutOneOnYes)
{
    anlegen();
    auto& t = DataModuleMain->IB_TransactionMain();
    {
        // The inner block ends this script before the second one below is created, so each answer
        // belongs to one call.
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Es existieren Vorgänge zu diesem Artikel bei denen keine Einkaufspreise gespeichert "
                                "wurden.\r\nSollen diese mit dem aktuellen Einkaufspreis kalkuliert werden?"),
            ui::No);
        EXPECT_FALSE(EinkaufspreisInVorgaengeUebernehmen(&t, 501));
    }
    t.commit();
    // A refused question leaves the line without a price, which wert reports as -2, not as 0. The
    // line therefore still qualifies for the second call.
    EXPECT_EQ(wert("select PURCHASEPRICE from MOV_ORDERS_POSITIONS where ID = 711"), -2);

    ui::test::MessageScript m;
    // Only the last sentence of the question is given, as the expected text may be a part of the
    // message.
    m.expect(QStringLiteral("Sollen diese mit dem aktuellen Einkaufspreis kalkuliert werden?"), ui::Yes);
    EXPECT_TRUE(EinkaufspreisInVorgaengeUebernehmen(&t, 501));
    t.commit();
    EXPECT_DOUBLE_EQ(wert("select PURCHASEPRICE from MOV_ORDERS_POSITIONS where ID = 711"), 12.5);
    // The profit is the net total less amount times purchase price: 100 - 4 * 12.50 = 50.
    EXPECT_DOUBLE_EQ(wert("select TOTALGROSSPROFIT from MOV_ORDERS_POSITIONS where ID = 711"), 50);
    EXPECT_DOUBLE_EQ(wert("select TOTALGROSSPROFIT from MOV_ORDERS_POSITIONS where ID = 712"), 20); // had a price
    // The order's profit is summed again from its lines, the recalculated 50 and the untouched 20.
    EXPECT_DOUBLE_EQ(wert("select GROSSPROFIT from MOV_ORDERS where ID = 701"), 70);
    // The invoice line has no price of its own in this data; its 2 pieces are costed at the same
    // 12.50, so 60 - 25 = 35.
    EXPECT_DOUBLE_EQ(wert("select TOTALGROSSPROFIT from MOV_INVOICES_POSITIONS where ID = 811"), 35);
    EXPECT_DOUBLE_EQ(wert("select GROSSPROFIT from MOV_INVOICES where ID = 801"), 35);

    // nothing left to ask about, and an article without purchase price never asks
    EXPECT_FALSE(EinkaufspreisInVorgaengeUebernehmen(&t, 501));
    sql(QStringLiteral("update BAS_ARTICLES set PURCHASEPRICE = 0 where ID = 501;"
                       "update MOV_ORDERS_POSITIONS set PURCHASEPRICE = null where ID = 711;"));
    EXPECT_FALSE(EinkaufspreisInVorgaengeUebernehmen(&t, 501));
}

TEST_F(ArtikelSpeichernTest, ALinesProfitIsKeptUnroundedAsTheLineEditorKeepsIt)
{
    // 3 pieces for 1,00 net at 0,3333 each: the profit is 0,0001, not rounded to 0,00; on the
    // invoice line 2 pieces for 0,67: 0,0034
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (502, '200', 0.3333);"
                       "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (702, 5002, 2);"
                       "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD, TOTALGROSSPROFIT) "
                       "values (721, 702, 502, 3, 1, 1);"
                       "insert into MOV_INVOICES (ID, INVNO) values (802, 9002);"
                       "insert into MOV_INVOICES_POSITIONS (ID, INVID, ORDPOSID, ARTID, AMOUNT, TOTAL, "
                       "TOTALGROSSPROFIT) values (821, 802, 721, 502, 2, 0.67, 0.67);"));
    auto& t = DataModuleMain->IB_TransactionMain();
    // The recalculation itself asks nothing, so no script is needed. It works in the caller's
    // transaction, and the commit stays with the caller.
    EXPECT_TRUE(EinkaufspreisInVorgaengeNeuKalkulieren(&t, 502));
    t.commit();
    // The tolerance allows only for binary floating point. A profit rounded to 0.00 would be off
    // by 0.0001 and fail.
    EXPECT_NEAR(wert("select TOTALGROSSPROFIT from MOV_ORDERS_POSITIONS where ID = 721"), 0.0001, 1e-12);
    EXPECT_NEAR(wert("select GROSSPROFIT from MOV_ORDERS where ID = 702"), 0.0001, 1e-12);
    EXPECT_NEAR(wert("select TOTALGROSSPROFIT from MOV_INVOICES_POSITIONS where ID = 821"), 0.0034, 1e-12);
}

TEST_F(ArtikelSpeichernTest, ExplosionWithoutBillOfMaterialsAsksFirst)
{
    anlegen();
    // Article 502 gets a bill of materials with 501 as its one part, while 501 has none, so the
    // two differ in just the point that is checked.
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (502, 'B');"
                       "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (601, 502, 1, "
                       "501, 1);"));
    // Neither call may ask: kind 2 needs no bill of materials, and 502 has one for kind 3.
    EXPECT_TRUE(StuecklistenaufloesungBestaetigt(nullptr, 501, 2));
    EXPECT_TRUE(StuecklistenaufloesungBestaetigt(nullptr, 502, 3));
    for (ui::Button antwort : { ui::No, ui::Yes }) {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sie haben \"Stücklistenauflösung\" als Bewirtschaftungsart ausgewählt,"), antwort);
        // Kind 3 without a bill of materials is a warning, not a ban: the user's answer becomes
        // the result.
        EXPECT_EQ(StuecklistenaufloesungBestaetigt(nullptr, 501, 3), antwort == ui::Yes);
        EXPECT_EQ(m.shown()[0].caption, "");
    }
}

TEST_F(ArtikelSpeichernTest, DocumentsFolderFollowsTheNumber)
{
    const fs::path alt = dokumente() / "0/Artikel/Art.Nr 100";
    fs::create_directories(alt);
    // The stream is a temporary and closes at the end of this statement, so no open handle is left
    // on the file when its folder is renamed.
    std::ofstream(alt / "Zeichnung.txt") << "x";
    const QString gemerkt = ArtikelOrdner(QStringLiteral("100"));
    // An unchanged number gives back the same path and leaves the folder where it is.
    EXPECT_EQ(ArtikelOrdnerNachfuehren(gemerkt, QStringLiteral("100")), gemerkt);
    const QString neu = ArtikelOrdnerNachfuehren(gemerkt, QStringLiteral("100a"));
    EXPECT_EQ(neu, ArtikelOrdner(QStringLiteral("100a")));
    EXPECT_FALSE(fs::exists(alt));
    // Finding the drawing under the new name shows that the folder was moved with its contents,
    // not created afresh.
    EXPECT_TRUE(fs::exists(dokumente() / "0/Artikel/Art.Nr 100a/Zeichnung.txt"));
    // no folder yet: nothing to rename
    EXPECT_EQ(ArtikelOrdnerNachfuehren(ArtikelOrdner(QStringLiteral("7")), QStringLiteral("8")),
        ArtikelOrdner(QStringLiteral("8")));
    // The new path is returned even so, but no empty folder is made for it.
    EXPECT_FALSE(fs::exists(dokumente() / "0/Artikel/Art.Nr 8"));
}

} // namespace
