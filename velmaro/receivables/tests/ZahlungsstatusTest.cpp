// The payment state of an invoice recomputed from its rows, in the caller's transaction.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/receivables/uZahlungsstatus.h"

using namespace zahlungen_test;

namespace {

struct Zeile
{
    // Signed: a reversal is entered as a negative amount.
    double betrag;
    int art; // -1 empty
};

} // namespace

class ZahlungsstatusTest : public ZahlungenTest
{
protected:
    // a transaction of the caller's on the main connection (the main transaction commits each change)
    fb::Transaction& haupt()
    {
        // Created on first use and then kept, so each call within one test gets the same
        // transaction and sees its own uncommitted work.
        if (!aufrufer_) {
            aufrufer_ = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
            aufrufer_->setIsolation(fb::Isolation::Concurrency);
        }
        return *aufrufer_;
    }
    void TearDown() override
    {
        // Released before the base class tears down, so it does not outlive what the base class
        // cleans up.
        aufrufer_.reset();
        ZahlungenTest::TearDown();
    }
    std::unique_ptr<fb::Transaction> aufrufer_;
};

// Each case books its rows on an invoice of its own, calls the recomputation and checks the state
// twice: as returned through the reference and as stored after the commit.
TEST_F(ZahlungsstatusTest, TheStateFollowsThePaidSumWithoutSurcharges)
{
    struct Fall
    {
        const char* name;
        double brutto;
        // PAYSTATE stored before the call. It differs from the expected state in most cases, so
        // that a write can be told from no write.
        int vorher;
        std::vector<Zeile> zeilen;
        int status;
    };
    // Surcharges stay out of the sum: 100 plus a surcharge of 5 gives 30, the 5 alone gives 10.
    // Discount, commission and fee count: 90 + 7 + 3 = 100 gives 30. In binary doubles 0.10 + 0.20
    // is not equal to 0.30, so an exact comparison of doubles would fail the cents case, while
    // 0.29 of 0.30 must remain a part payment.
    const Fall faelle[] = {
        { "payment and a surcharge", 100, 10, { { 100, -1 }, { 5, zpZuschlag } }, 30 },
        { "payment and cash discount", 100, 10, { { 60, -1 }, { 40, zpSkonto } }, 30 },
        { "part payment", 100, 10, { { 60, -1 } }, 20 },
        { "payment and its reversal", 100, 30, { { 100, -1 }, { -100, -1 } }, 10 },
        { "no rows", 100, 30, {}, 10 },
        { "zero invoice with one cent", 0, 10, { { 0.01, -1 } }, 30 },
        { "zero invoice without rows", 0, 30, {}, 10 },
        { "a state set by hand is recomputed", 100, 40, { { 60, -1 } }, 20 },
        { "uncollectable and paid", 100, 50, { { 100, -1 } }, 30 },
        { "cents summed exactly", 0.30, 10, { { 0.10, -1 }, { 0.20, -1 } }, 30 },
        { "one cent short", 0.30, 10, { { 0.10, -1 }, { 0.19, -1 } }, 20 },
        { "a surcharge alone pays nothing", 100, 30, { { 5, zpZuschlag } }, 10 },
        { "credit note refunded", -119, 10, { { -119, -1 } }, 10 },
        { "commission and fee count as paid", 100, 10, { { 90, -1 }, { 7, zpProvision }, { 3, zpBankgebuehr } }, 30 },
    };
    // Both counters run on across the cases because the rows of earlier cases stay in the
    // database. The first invoice is 4001, its first row 40001.
    int id = 4000, zeilenID = 40000;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++id;
        rechnung(id, KundeA, f.brutto, f.vorher);
        for (const Zeile& z : f.zeilen) {
            ++zeilenID;
            zahlung(zeilenID, zeilenID, id, KundeA, z.betrag, z.art);
        }
        // No case expects 0, so a call that leaves the reference untouched is noticed.
        int status = 0;
        ASSERT_EQ(ZahlungsstatusDerRechnungAktualisieren(id, status, haupt()), 1);
        EXPECT_EQ(status, f.status);
        // nothing is committed until the caller commits
        EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(id)).toInt(), f.vorher);
        // Ends the snapshot too, so that the next case can see the invoice and rows inserted after
        // it.
        haupt().commit();
        EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(id)).toInt(), f.status);
    }
    EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
}

// Invoice 4101 is fully paid, so its state would go from 10 to 30 and run into the trigger.
// Invoice 4102 carries the caller's unrelated change.
TEST_F(ZahlungsstatusTest, ADatabaseErrorGives255AndLeavesTheCallersTransaction)
{
    rechnung(4101, KundeA, 100, 10);
    rechnung(4102, KundeA, 100, 10);
    zahlung(41001, 1, 4101, KundeA, 100);
    // a trigger refuses every change of the state
    sql(QStringLiteral("create exception E_ZAHLSTATUS 'gesperrt';\n"
                       "set term ^ ;\n"
                       "create trigger T_ZAHLSTATUS for MOV_INVOICES before update as begin "
                       "if (new.PAYSTATE is distinct from old.PAYSTATE) then exception E_ZAHLSTATUS; end^\n"
                       "set term ; ^\n"));
    // the caller's own work in the same transaction
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &haupt());
    // Leaves PAYSTATE alone, so the trigger lets this update pass.
    s.setSql(QStringLiteral("update MOV_INVOICES set NAME1 = 'vorher' where ID = 4102"));
    s.execute();

    int status = 0;
    EXPECT_EQ(ZahlungsstatusDerRechnungAktualisieren(4101, status, haupt()), 255);
    EXPECT_EQ(status, 30); // computed before the write failed
    EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
    // The failed call may neither commit nor roll back. The caller's change to NAME1 must still be
    // pending here and arrive with the commit below.
    ASSERT_TRUE(haupt().started());
    haupt().commit();
    EXPECT_EQ(wert(QStringLiteral("select NAME1 from MOV_INVOICES where ID = 4102")).toString(), "vorher");
    EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 4101")).toInt(), 10);
}

TEST(Zahlungspositionen, NotesAndStateTexts)
{
    EXPECT_EQ(ZahlungNotiz(1234, true), "Zahlung zur Rechnung-Nr.: 1234 (automatisch erfasst)");
    EXPECT_EQ(SkontoNotiz(7, false), "Skonto zur Rechnung-Nr.: 7");
    EXPECT_EQ(ZuschlagNotiz(7, true), "Zuschlag zur Rechnung-Nr.: 7 (automatisch erfasst)");
    EXPECT_EQ(ProvisionNotiz(8), "Provision zur Rechnung-Nr.: 8");
    EXPECT_EQ(BankgebuehrNotiz(9), "Bankgebühr zur Rechnung-Nr.: 9");
    EXPECT_EQ(RueckbuchungNotiz(QDate(2026, 3, 5)), "Rückbuchung der Zahlung vom 05.03.2026");
    EXPECT_EQ(RueckbuchungBankgebuehrNotiz(QDate(2026, 3, 5)), "Bankgebühr der Rückbuchung der Zahlung vom 05.03.2026");
    EXPECT_EQ(ZahlungsstatusText(zsVollstaendigBezahlt), "vollständig bezahlt");
    EXPECT_EQ(ZahlungsstatusText(zsInPruefung), "in Prüfung");
    // An unknown state gives an empty text, not an error.
    EXPECT_EQ(ZahlungsstatusText(99), "");
}
