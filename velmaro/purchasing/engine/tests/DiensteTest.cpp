// The slots of the sales-document engine, filled by the purchasing engine.
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.h"
#include "velmaro/purchasing/engine/uEinkaufLagerDienste.h"

#include <QDateTime>

using einkauf_test::EinkaufLagerTest;

namespace {

// Fills the slots the way the program does and then calls the purchasing functions through them,
// as the document engine would.
class DiensteTest : public EinkaufLagerTest
{
protected:
    QString vorlagenDaten() const override
    {
        return EinkaufLagerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (501, 'D-1', 1);"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) "
                "values (1001, 5001, 2, '2025-03-01', '2025-03-01 10:00', 1);"
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT, DELDATE) "
                "values (2001, 1001, 5001, 1, 501, 3, '2026-06-20');"
                "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION) "
                "values (3001, 7001, '2025-03-02', '2025-03-02 10:00', 1);"
                "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) "
                "values (3101, 3001, 1, 2001, 5001, 3, 3);"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, PURCHASESTATE, EDITDATE, LOCATION) "
                "values (801, 9001, '2025-03-01', 10, '2025-03-01 10:00', 1);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) "
                "values (811, 801, 1, 501, 4, 1, 0);");
    }
    void SetUp() override
    {
        EinkaufLagerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns to this function without ending it, so
        // it has to be checked here.
        if (!IsSkipped() && !HasFatalFailure())
            EinkaufLagerDiensteEinrichten();
    }
    void TearDown() override
    {
        // The slots outlive the fixture and would stay filled for later tests in the same process.
        VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen = nullptr;
        VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = nullptr;
        VorgaengeDienste().BestellungKomplettlieferung = nullptr;
        EinkaufLagerTest::TearDown();
    }
};

TEST_F(DiensteTest, TheDocumentEngineBooksStockReceiptsAndProposalsInItsTransaction)
{
    const TVorgaengeDienste& d = VorgaengeDienste();
    // ASSERT, since calling an empty slot below would end the whole run.
    ASSERT_TRUE(d.LagerbewegungenAusLieferscheinErzeugen && d.BestellVorschlagAusAuftragErzeugen
        && d.BestellungKomplettlieferung);
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.setIsolation(fb::Isolation::Concurrency);
    EXPECT_EQ(d.LagerbewegungenAusLieferscheinErzeugen(t, 3001, 7001, QDateTime(QDate(2025, 3, 2), QTime(9, 30))), 1);
    // The result is not checked here; the proposal row counted after the commit shows that the
    // call worked.
    d.BestellVorschlagAusAuftragErzeugen(1001, t, false);
    EXPECT_EQ(d.BestellungKomplettlieferung(801, false, t), 1);
    // nothing is committed before the document engine commits
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"), QStringLiteral("1 = 1")), 0);
    t.commit();
    // A withdrawal is booked as a negative amount, and the time 9:30 does not show in MOVDATE.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"),
                  QStringLiteral("DELPOSID = 3101 and ARTID = 501 and AMOUNT = -3 and MOVDATE = '2025-03-02'")),
        1);
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("ORDERPOSID = 2001 and AMOUNT = 3")), 1);
    // The receipt books the open remainder, 4 - 1 = 3, as a positive movement.
    EXPECT_EQ(
        zeilen(QStringLiteral("MOV_STOCKMOVEMENTS"),
            QStringLiteral("PURCHASEPOSID = 811 and ARTID = 501 and AMOUNT = 3 and DESCRIPTION = 'Wareneingang'")),
        1);
    // Receiving the last open line moves the purchase from state 10 to 30.
    EXPECT_EQ(wert(QStringLiteral("select PURCHASESTATE from MOV_PURCHASE where ID = 801")), 30);
}

} // namespace
