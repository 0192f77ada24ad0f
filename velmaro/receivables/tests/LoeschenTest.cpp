// Undoing payments: one row to credit, a whole group deleted, a group reversed with a fee.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uZahlungenLoeschen.h"

#include <QDialog>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

// answers the fee dialog with a fee, or cancels it (a negative fee), confirming the question
void gebuehr(t::ModalScript& modals, double betrag)
{
    modals.on(QStringLiteral("FormZahlungseingangRueckbuchungGebuehren"), [betrag](QDialog& d) {
        if (betrag < 0) {
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            return;
        }
        t::find<ui::DbNumberEdit>(d, QStringLiteral("EditGebuehr"))->setValue(betrag);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
}

} // namespace

class LoeschenTest : public ZahlungenTest
{
protected:
    int anzahl(const QString& where) const
    {
        return wert(QStringLiteral("select count(*) from MOV_PAYMENTS where ") + where).toInt();
    }
    double summe(const QString& where) const
    {
        return wert(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where ") + where).toDouble();
    }
    int status(int rechnung) const
    {
        return wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(rechnung)).toInt();
    }
    QVariant versuche(int rechnung) const
    {
        return wert(QStringLiteral("select ATTEMPTSFAIL from MOV_INVOICES where ID = %1").arg(rechnung));
    }
};

TEST_F(LoeschenTest, DeletingOneRowKeepsTheMoneyAsCredit)
{
    rechnung(17, KundeA, 119, 30);
    zahlung(101, 1, 17, KundeA, 69);
    zahlung(102, 2, 17, KundeA, 50);
    zahlung(103, 3, 17, KundeA, 2, 1); // a cash discount from earlier
    {
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("wirklich gelöscht"), ui::No);
        EXPECT_EQ(LoeschenEinzeln(102), 0);
    }
    EXPECT_EQ(anzahl(QStringLiteral("INVID = -100")), 0);

    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("wirklich gelöscht"), ui::Yes)
        .expect(QStringLiteral("als Guthaben des Kunden vermerkt"), ui::Ok);
    EXPECT_EQ(LoeschenEinzeln(102), 1);
    const auto z = zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = 102"));
    EXPECT_EQ(z.at("INVID").toInt(), -100);
    EXPECT_EQ(z.at("NOTES").toString(), "Guthaben des Kunden");
    EXPECT_DOUBLE_EQ(z.at("AMOUNT").toDouble(), 50);
    EXPECT_EQ(anzahl(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING > 0")), 0);
    EXPECT_EQ(status(17), 20);
}

TEST_F(LoeschenTest, DeletingAGroupRecomputesItsInvoicesAndLines)
{
    rechnung(17, KundeA, 100, 30);
    rechnung(18, KundeA, 50, 30);
    zahlung(101, 5, 17, KundeA, 100);
    zahlung(102, 5, 18, KundeA, 40);
    zahlung(103, 5, -100, KundeA, 10);
    zahlung(104, 6, 18, KundeA, 10, 1); // discount of another group
    int zeile = 0;
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 5, 0, zeile), 1);

    fb::Transaction tr(DataModuleMain->IB_ConnectionMain);
    int status = -1;
    {
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("wirklich gelöscht"), ui::No);
        EXPECT_EQ(LoeschenKomplett(5, status, true, tr), 0);
    }
    EXPECT_EQ(LoeschenKomplett(5, status, false, tr), 1);
    tr.commit();
    EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 0); // the discount of 18 went as it fell to 10
    EXPECT_EQ(this->status(17), 10);
    EXPECT_EQ(this->status(18), 10);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(wert(QStringLiteral("select ALLOCATION from MOV_BANKINGPAYMENTS where ID = %1").arg(zeile)).toInt(), 0);
}

TEST_F(LoeschenTest, AReversalWritesTheCounterGroupAndTheFee)
{
    rechnung(17, KundeA, 119, 30);
    zahlung(101, 5, 17, KundeA, 119, -1, Hausbank, QStringLiteral("2026-03-02"));
    t::ModalScript modals;
    gebuehr(modals, 5);
    const int gruppe = ZahlungseingangZurueckbuchen(5);
    ASSERT_GT(gruppe, 0);
    ASSERT_NE(gruppe, 5);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("MAINPAYMENTID = %1 and FINANCIALACCOUNTING is null and NOTES = "
                                          "'Rückbuchung der Zahlung vom 02.03.2026'")
                               .arg(gruppe)),
        -119);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("MAINPAYMENTID = %1 and FINANCIALACCOUNTING = 4 and INVID = 17 and NOTES = "
                                          "'Bankgebühr der Rückbuchung der Zahlung vom 02.03.2026'")
                               .arg(gruppe)),
        -5);
    EXPECT_EQ(status(17), 10);
    EXPECT_EQ(versuche(17).toInt(), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MAINPAYMENTID = %1 and BANKINGPAYMENTID > 0").arg(gruppe)), 2);
}

TEST_F(LoeschenTest, AReversalCountsEachInvoiceOnce)
{
    rechnung(17, KundeA, 100, 30);
    zahlung(101, 5, 17, KundeA, 100);
    zahlung(102, 5, 17, KundeA, 10, 2); // surcharge
    zahlung(103, 6, 17, KundeA, 1, 1); // an old discount: booked back when the invoice falls back
    sql(QStringLiteral("update MOV_INVOICES set ATTEMPTSFAIL = 2 where ID = 17;"));
    t::ModalScript modals;
    gebuehr(modals, 0);
    const int gruppe = ZahlungseingangZurueckbuchen(5);
    ASSERT_GT(gruppe, 0);
    EXPECT_EQ(versuche(17).toInt(), 3);
    EXPECT_EQ(anzahl(QStringLiteral("MAINPAYMENTID = %1").arg(gruppe)), 3);
    EXPECT_EQ(anzahl(QStringLiteral("ID = 103")), 1);
    EXPECT_DOUBLE_EQ(
        summe(QStringLiteral("MAINPAYMENTID = %1 and INVID = 17 and FINANCIALACCOUNTING = 1").arg(gruppe)), -1);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING = 1")), 0);
    EXPECT_EQ(status(17), 10);
}

TEST_F(LoeschenTest, ACancelledFeeDialogWritesNothing)
{
    rechnung(17, KundeA, 119, 30);
    zahlung(101, 5, 17, KundeA, 119);
    t::ModalScript modals;
    gebuehr(modals, -1);
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen"), ui::No);
    EXPECT_EQ(ZahlungseingangZurueckbuchen(5), kRueckbuchungAbgebrochen);
    EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 1);
    EXPECT_TRUE(versuche(17).isNull());
}

// A cash payment reversed stays in the cash book: the reversal is a counter-entry of the moment
// it is made, so a month already printed keeps its figures and the book equals the cash that
// came in and went out. A reversal the till cannot pay out is refused before anything is asked.
TEST_F(LoeschenTest, ACashPaymentReversedStaysInTheCashBookAsACounterEntry)
{
    struct Fall
    {
        const char* name;
        double ausgabe; // spent from the till after the payment came in
        bool gebucht;
    };
    const Fall faelle[] = {
        { "the till holds the money", 0, true },
        { "the money is spent", 100, false },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        rechnung(17, KundeA, 119, 30);
        zahlung(101, 5, 17, KundeA, 119, -1, 0, QStringLiteral("2026-03-02 10:00"));
        if (f.ausgabe > 0)
            zahlung(102, 6, 0, 0, -f.ausgabe, -1, 0, QStringLiteral("2026-03-03 10:00"));
        sql(QStringLiteral("update MOV_PAYMENTS set CASHBOOKID = -100"));
        const double maerz = summe(QStringLiteral("CASHBOOKID = -100 and PAYDATE < '2026-04-01'"));
        t::ModalScript modals;
        if (f.gebucht)
            gebuehr(modals, 0);
        t::MessageScript meldungen;
        if (!f.gebucht)
            meldungen.expect(QStringLiteral("Der Kassenbestand reicht für die Rückbuchung nicht aus"), ui::Ok);
        const int gruppe = ZahlungseingangZurueckbuchen(5);
        EXPECT_EQ(meldungen.pending(), 0);
        if (f.gebucht) {
            ASSERT_GT(gruppe, 0);
            EXPECT_DOUBLE_EQ(summe(QStringLiteral("MAINPAYMENTID = %1 and CASHBOOKID = -100").arg(gruppe)), -119);
            EXPECT_EQ(status(17), 10);
        } else {
            EXPECT_EQ(gruppe, kRueckbuchungAbgebrochen);
            EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 2);
            EXPECT_EQ(status(17), 30);
        }
        // the payment keeps its place in March; the book is the cash, never below zero
        EXPECT_EQ(anzahl(QStringLiteral("ID = 101 and CASHBOOKID = -100")), 1);
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("CASHBOOKID = -100 and PAYDATE < '2026-04-01'")), maerz);
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("CASHBOOKID = -100")), summe(QStringLiteral("ACCOUNTNOID = 0")));
        EXPECT_GE(summe(QStringLiteral("CASHBOOKID = -100")), 0);
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES;"));
    }
}

// A payment whose bookings were exported is neither deleted (group or row) nor moved; the
// correction is a reversal without fee or failed-collection count, whose rows are new and so go
// with the next export.
TEST_F(LoeschenTest, AnExportedPaymentIsOnlyReversed)
{
    rechnung(17, KundeA, 119, 30);
    zahlung(101, 5, 17, KundeA, 100);
    zahlung(102, 6, 17, KundeA, 19, 1); // its discount
    sql(QStringLiteral("insert into MOV_FINACC_ACCRECORDS (ID, PAYMENTID, EXPORT_JOBNO) values (1, 102, 3);"));
    fb::Transaction tr(DataModuleMain->IB_ConnectionMain);
    int status = -1;
    {
        // the group's discount row was handed over: the group stays
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("wurde bereits mit dem Export Nr. 3 an die Finanzbuchhaltung übergeben und "
                                        "kann nicht mehr gelöscht werden"),
            ui::Ok);
        EXPECT_EQ(LoeschenKomplett(5, status, true, tr), 0);
        meldungen.expect(QStringLiteral("Export Nr. 3"), ui::Ok);
        EXPECT_EQ(LoeschenEinzeln(101), 0);
    }
    tr.commit();
    EXPECT_EQ(anzahl(QStringLiteral("INVID = 17")), 2);
    EXPECT_EQ(this->status(17), 30);

    t::ModalScript modals; // no fee dialog may open
    const int gruppe = ZahlungseingangZurueckbuchen(5, raKorrektur);
    ASSERT_GT(gruppe, 0);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("MAINPAYMENTID = %1 and FINANCIALACCOUNTING is null").arg(gruppe)), -100);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING = 1")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("ID in (101, 102)")), 2);
    EXPECT_EQ(this->status(17), 10);
    EXPECT_TRUE(versuche(17).isNull());
    // none of the counter-rows is booked yet
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS R inner join MOV_PAYMENTS P on "
                                  "R.PAYMENTID = P.ID where P.MAINPAYMENTID = %1")
                       .arg(gruppe))
                  .toInt(),
        0);
}
