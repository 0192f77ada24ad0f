// The engine's paid marking with the receivables' slots filled: the payment group it books on
// an own account gets its statement line in the engine's transaction.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/receivables/uZahlungenDienste.h"

#ifdef VELMARO_VORGANGSMASKEN
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#endif

using namespace zahlungen_test;

class DiensteTest : public ZahlungenTest
{
protected:
    void TearDown() override
    {
        VorgaengeDienste().BankingPaymentZuMainPaymentIDErstellen = nullptr;
        VorgaengeDienste().BankingPaymentsAktualisieren = nullptr;
        VorgaengeDienste().ZahlungsherkunftAuswaehlen = nullptr;
#ifdef VELMARO_VORGANGSMASKEN
        VorgangsMaskenDienste() = {};
        RechnungenDienste() = {};
#endif
        ZahlungenTest::TearDown();
    }
};

TEST_F(DiensteTest, TheEnginesPaidMarkingGetsItsStatementLine)
{
    ZahlungenDiensteEinrichten();
    rechnung(6001, KundeA, 119);
    rechnung(6002, KundeA, 50);
    TDataModuleVorgaenge engine(DataModuleMain->IB_ConnectionMain);
    ASSERT_EQ(engine.Versteckt_RechnungAufBezahltSetzen(6001, Hausbank, 0, 0, 0, 0, 0, nullptr, 0, 2.5, 0), 1);
    const auto l = zeile(QStringLiteral("select * from MOV_BANKINGPAYMENTS"));
    ASSERT_FALSE(l.empty());
    EXPECT_DOUBLE_EQ(l.at("AMOUNT").toDouble(), 119.0); // the discount row is linked, not counted
    EXPECT_EQ(l.at("CATEGORY").toString(), "Zahlung vom Kunden");
    EXPECT_EQ(l.at("RECIEVERNAME").toString(), "Anna Amsel");
    // both groups, the payment and its cash discount, point at the line
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 6001 and BANKINGPAYMENTID = %1")
                       .arg(l.at("ID").toInt()))
                  .toInt(),
        2);

    // cash: the payment is booked, no line is made
    ASSERT_EQ(engine.Versteckt_RechnungAufBezahltSetzen(6002, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS")).toInt(), 1);
    EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6002")).toInt(), 30);

    // the re-evaluation slot: the invoice's rows gone, its line keeps its amount unassigned
    sql(QStringLiteral("delete from MOV_PAYMENTS where INVID = 6001;"));
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    EXPECT_EQ(VorgaengeDienste().BankingPaymentsAktualisieren(t, { l.at("ID").toInt() }), 1);
    t.commit();
    EXPECT_EQ(wert(QStringLiteral("select CATEGORY from MOV_BANKINGPAYMENTS")).toString(), "Keine");
}

#ifdef VELMARO_VORGANGSMASKEN
TEST_F(DiensteTest, TheDocumentScreensDeletePaymentGroupsThroughReceivables)
{
    ZahlungenDiensteEinrichten();
    TVorgangsMaskenDienste& m = VorgangsMaskenDienste();
    ASSERT_TRUE(m.Neu_NachZahlungsstatusaenderungInDerRechnung);
    ASSERT_TRUE(m.LoeschenKomplett);
    rechnung(6001, KundeA, 119, 30);
    zahlung(61001, 7, 6001, KundeA, 100);
    zahlung(61002, 8, 6001, KundeA, 19, 1);
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    int status = 0;
    EXPECT_EQ(m.LoeschenKomplett(7, status, false, t), 1);
    t.commit();
    // the invoice fell back to open: its cash discount went with the group
    EXPECT_EQ(status, 10);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 6001")).toInt(), 0);
}
#endif
