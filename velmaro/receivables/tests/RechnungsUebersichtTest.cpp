// The open-invoice picker: its filters, its three tabs and what it hands back.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QRadioButton>
#include <QTabBar>

#include <set>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

// Collects one column over the rows the view currently shows, so the result follows the active
// filter. A set ignores the row order and also swallows duplicates; where the number of rows
// matters, viewRowCount is checked as well.
std::set<int> werte(ui::GridView* v, const char* feld)
{
    std::set<int> s;
    for (int i = 0; i < v->viewRowCount(); ++i)
        s.insert(v->cellValue(i, QString::fromLatin1(feld)).toInt());
    return s;
}

// Focuses the first row whose column holds the value and returns false when there is none. Callers
// assert the result, because what they read or choose next depends on the focused row.
bool fokussieren(ui::GridView* v, const char* feld, int wert)
{
    for (int i = 0; i < v->viewRowCount(); ++i)
        if (v->cellValue(i, QString::fromLatin1(feld)).toInt() == wert)
            return v->focusRow(i);
    return false;
}

// The cast is unchecked. It holds because the callers are handlers registered under the name of
// exactly this form.
TFormZahlungseingangRechnungsUebersicht& picker(QDialog& d)
{
    return static_cast<TFormZahlungseingangRechnungsUebersicht&>(d);
}

} // namespace

// The invoices are laid out around the amount 100, with rests just inside and just outside the
// range of 95 to 105, so that a shifted bound or a filter that lets too much through changes the
// expected set of IDs.
class RechnungsUebersichtTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since the statements below need its database. A skip or
        // a fatal failure in there only ends the base SetUp, so it is asked for here before going
        // on.
        ZahlungenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // only the rows of the test
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES;"
                           "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (503, 10503, 'Carla Chen');"));
        // rests 94.99, 95.00, 100.00, 105.00 and 105.01; one paid, one overpaid, one not issued
        rechnung(7001, KundeA, 94.99);
        // 7002 and 7004 lie exactly on the bounds, 7001 and 7005 one cent outside. 7003 has a
        // total of 150 and comes into the range only through its payment: 150 - 50 = 100.
        rechnung(7002, KundeA, 95);
        rechnung(7003, KundeA, 150);
        zahlung(71001, 1, 7003, KundeA, 50);
        rechnung(7004, KundeB, 105);
        rechnung(7005, KundeB, 105.01);
        // 7006 has a rest of 0 and counts as settled. 7007 carries the same status 30, but 45 paid
        // on 40 leave -5, so it still appears among the open ones.
        rechnung(7006, KundeB, 80, 30);
        zahlung(71002, 2, 7006, KundeB, 80);
        rechnung(7007, KundeB, 40, 30);
        zahlung(71003, 3, 7007, KundeB, 45);
        rechnung(7008, KundeA, 100);
        // Its rest of 100 would put 7008 in the middle of the range; LOCKED = 0 alone keeps it out
        // of every list.
        sql(QStringLiteral("update MOV_INVOICES set LOCKED = 0 where ID = 7008;"));
    }
};

// The sign of the amount does not matter: 100 and -100 give the same caption, the same bounds and
// the same rows. With an amount given, the range is the filter chosen at the start.
TEST_F(RechnungsUebersichtTest, TheRangeAroundTheAmountIncludesItsBounds)
{
    for (double betrag : { 100.0, -100.0 }) {
        SCOPED_TRACE(betrag);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [betrag](QDialog& d) {
            auto& f = picker(d);
            EXPECT_EQ(d.windowTitle(), "Offene Rechnungen / Offene Kundenkonten");
            EXPECT_EQ(f.RadioButtonBereich->text(), "Offene Rechnungen zwischen 95,00 und 105,00");
            EXPECT_TRUE(f.RadioButtonBereich->isChecked());
            EXPECT_EQ(werte(f.GridRechnungenView, "ID"), (std::set<int> { 7002, 7003, 7004 }));
            // The picture is taken for one of the two amounts only, as both show the same list.
            if (betrag > 0)
                bildSichern(d, QStringLiteral("OffeneRechnungen_Bereich"));
            // the rest with a paid amount of all kinds
            ASSERT_TRUE(fokussieren(f.GridRechnungenView, "ID", 7003));
            EXPECT_DOUBLE_EQ(
                f.GridRechnungenView->cellValue(f.GridRechnungenView->focusedRow(), "PAYEDAMOUNT").toDouble(), 50.0);
            t::click(f.RadioButtonOffeneRechnungen);
            // The rest decides here and not the amount: 7001 and 7005 join from outside the range
            // and 7007 with its -5, while 7006 with a rest of 0 stays away.
            EXPECT_EQ(werte(f.GridRechnungenView, "ID"), (std::set<int> { 7001, 7002, 7003, 7004, 7005, 7007 }));
            t::click(f.RadioButtonAlleRechnungen);
            // Eight invoices were created, and 7008 is missing from the list.
            EXPECT_EQ(f.GridRechnungenView->viewRowCount(), 7); // the unissued invoice is never listed
            t::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        TOffeneRechnungenAuswahl a;
        EXPECT_EQ(OffeneRechnungenAnzeigen(false, false, false, nullptr, betrag, a), 0);
    }
}

// With the amount 0 there is no range to offer, so its button is hidden and the open invoices are
// preselected. The overpaid invoice is then chosen, to check that a negative rest is handed back
// with its sign: 40 - 45 = -5.
TEST_F(RechnungsUebersichtTest, NoAmountListsEveryInvoiceWithARest)
{
    t::ModalScript modals;
    modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [](QDialog& d) {
        auto& f = picker(d);
        EXPECT_TRUE(f.RadioButtonBereich->isHidden());
        EXPECT_TRUE(f.RadioButtonOffeneRechnungen->isChecked());
        // the overpaid invoice (rest -5.00) included
        EXPECT_EQ(werte(f.GridRechnungenView, "ID"), (std::set<int> { 7001, 7002, 7003, 7004, 7005, 7007 }));
        ASSERT_TRUE(fokussieren(f.GridRechnungenView, "ID", 7007));
        t::trigger(d, QStringLiteral("ActionOK"));
    });
    TOffeneRechnungenAuswahl a;
    // A value from before the call, which the chosen invoice has to overwrite.
    a.RechnungsNr = 77;
    ASSERT_EQ(OffeneRechnungenAnzeigen(false, true, false, nullptr, 0, a), 1);
    EXPECT_EQ(a.RechnungsNr, 7007);
    EXPECT_EQ(a.RechnungsID, 7007);
    EXPECT_EQ(a.KundeID, KundeB);
    EXPECT_EQ(a.KundeName, "Bernd Bussard");
    EXPECT_DOUBLE_EQ(a.Gesamtbetrag, 40.0);
    EXPECT_DOUBLE_EQ(a.OffenerBetrag, -5.0);
    EXPECT_DOUBLE_EQ(a.BezahlterBetrag, 45.0);
    EXPECT_EQ(a.AnzahlRechnungen, 1);
    EXPECT_FALSE(a.Kundenkonto);
}

// The balance of a customer is the open amount of the invoices less the payments that belong to no
// invoice. Both kinds count: the one under kGuthabenRechnungID gives 100 - 30 = 70, the one with
// invoice 0 gives 0 - 20 = -20 for a customer without invoices.
TEST_F(RechnungsUebersichtTest, CustomerAccountsSetTheCreditAgainstTheOpenAmount)
{
    // Replaces the invoices and payments of SetUp, whose amounts would enter the balances.
    sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES;"));
    rechnung(7101, KundeA, 100);
    zahlung(72001, 5, kGuthabenRechnungID, KundeA, 30);
    zahlung(72002, 6, 0, KundeB, 20);
    t::ModalScript modals;
    modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [](QDialog& d) {
        auto& f = picker(d);
        f.PageControl->setActivePageIndex(1);
        ui::GridView* v = f.GridKundenkontenView;
        // a customer with credit only is an open account too
        EXPECT_EQ(werte(v, "ID"), (std::set<int> { KundeA, KundeB }));
        ASSERT_TRUE(fokussieren(v, "ID", KundeA));
        // 100,00 open less 30,00 paid in advance
        EXPECT_EQ(v->cellText(v->focusedRow(), "OFFENERSALDO"), "70,00");
        EXPECT_EQ(v->cellValue(v->focusedRow(), "ANZAHLDERRECHNUNGEN").toInt(), 1);
        ASSERT_TRUE(fokussieren(v, "ID", KundeB));
        EXPECT_EQ(v->cellText(v->focusedRow(), "OFFENERSALDO"), "-20,00");
        EXPECT_EQ(v->cellValue(v->focusedRow(), "ANZAHLDERRECHNUNGEN").toInt(), 0);
        t::click(f.RadioButtonAlleKundenkonten);
        // Customer 503 has neither invoices nor payments, so it shows up only with the filter for
        // all accounts.
        EXPECT_TRUE(werte(v, "ID").count(503));
        bildSichern(d, QStringLiteral("OffeneRechnungen_Kundenkonten"));
        // The focus was last put on KundeB, and the double click hands over the current row, so
        // KundeA is focused again first.
        ASSERT_TRUE(fokussieren(v, "ID", KundeA));
        // a double click chooses like "OK"
        ASSERT_TRUE(v->onDblClick);
        v->onDblClick(v->currentIndex());
    });
    TOffeneRechnungenAuswahl a;
    ASSERT_EQ(OffeneRechnungenAnzeigen(false, false, false, nullptr, 130, a), 1);
    // A customer account has no single invoice. The mark stands in both the number and the ID, and
    // the customer is found through KundeID.
    EXPECT_EQ(a.RechnungsNr, kMarkeKundenkonto);
    EXPECT_EQ(a.RechnungsID, kMarkeKundenkonto);
    EXPECT_EQ(a.KundeID, KundeA);
    EXPECT_EQ(a.KundeName, "Anna Amsel");
    // The sum of the invoices of the customer, not the 130 the picker was opened with.
    EXPECT_DOUBLE_EQ(a.Gesamtbetrag, 100.0);
    EXPECT_DOUBLE_EQ(a.OffenerBetrag, 100.0); // without the credit
    EXPECT_DOUBLE_EQ(a.BezahlterBetrag, 0.0);
    EXPECT_EQ(a.AnzahlRechnungen, 1);
    EXPECT_TRUE(a.Kundenkonto);
}

// The period runs from the first to the last day of the month before the given day. The cases
// cover a February of 28 and one of 29 days, and January, which leads back into December of the
// year before.
TEST_F(RechnungsUebersichtTest, ACreditCardTermOfThePreviousMonth)
{
    struct Fall
    {
        QDate heute, von, bis;
    };
    const Fall faelle[] = {
        { QDate(2026, 3, 15), QDate(2026, 2, 1), QDate(2026, 2, 28) },
        { QDate(2024, 3, 15), QDate(2024, 2, 1), QDate(2024, 2, 29) },
        { QDate(2026, 1, 1), QDate(2025, 12, 1), QDate(2025, 12, 31) },
    };
    for (const Fall& f : faelle) {
        QDate von, bis;
        KreditkartenZeitraum(f.heute, von, bis);
        EXPECT_EQ(von, f.von);
        EXPECT_EQ(bis, f.bis);
    }

    // Matching on the ID makes the statement work whether or not the condition 9101 exists
    // already. 7001 and 7002 fall into February, 7004 lies one day after its end.
    sql(QStringLiteral("update or insert into SUP_PAYCONDITIONS (ID, LABEL, KIND) values (9101, 'Kreditkarte Visa', "
                       "4) matching (ID);"
                       "update MOV_INVOICES set PAYCONDITION = 9101, INVDATE = '2026-02-10' where ID in (7001, 7002);"
                       "update MOV_INVOICES set PAYCONDITION = 9101, INVDATE = '2026-03-01' where ID = 7004;"));
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // The form is built directly with 15 March 2026 as its day, so the period does not depend on
    // when the test runs. It is declared after the transaction it is given and is therefore
    // destroyed before it.
    TFormZahlungseingangRechnungsUebersicht f(false, false, false, t, 189.99, QDate(2026, 3, 15));
    EXPECT_EQ(f.DateEditVon->date(), QDate(2026, 2, 1));
    EXPECT_EQ(f.DateEditBis->date(), QDate(2026, 2, 28));
    f.PageControl->setActivePageIndex(2);
    ui::GridView* v = f.GridKreditkartenView;
    ASSERT_EQ(v->viewRowCount(), 1);
    EXPECT_EQ(v->cellText(0, "LABEL"), "Kreditkarte Visa");
    // Invoices are gathered into one row per payment condition, here the two of February; the one
    // of 1 March is left out.
    EXPECT_EQ(v->cellValue(0, "ANZAHLDERRECHNUNGEN").toInt(), 2);
    f.show();
    bildSichern(f, QStringLiteral("OffeneRechnungen_Kreditkarten"));
    TOffeneRechnungenAuswahl a;
    // A leftover name, which must be emptied because a card choice spans several customers.
    a.KundeName = QStringLiteral("vorher");
    f.AuswahlUebernehmen(a);
    EXPECT_EQ(a.RechnungsNr, kMarkeKreditkarte);
    EXPECT_EQ(a.RechnungsID, kMarkeKreditkarte);
    EXPECT_EQ(a.KundeID, 0);
    EXPECT_EQ(a.KundeName, "");
    // The two invoices of February add up to 94.99 + 95.00 = 189.99, which is also the amount the
    // form was opened with.
    EXPECT_DOUBLE_EQ(a.Gesamtbetrag, 189.99);
    EXPECT_EQ(a.AnzahlRechnungen, 2);
    EXPECT_EQ(a.ZahlungsbedingungID, 9101);
    EXPECT_EQ(a.ZeitraumBis, QDate(2026, 2, 28));

    // a wider period takes the invoice of March in
    f.DateEditBis->setDate(QDate(2026, 3, 31));
    EXPECT_EQ(v->cellValue(0, "ANZAHLDERRECHNUNGEN").toInt(), 3);
    // a period without invoices: no card, no marks
    f.DateEditVon->setDate(QDate(2025, 1, 1));
    f.DateEditBis->setDate(QDate(2025, 1, 31));
    EXPECT_EQ(v->viewRowCount(), 0);
    // The same record is filled again: with no row to choose, the mark and the condition from the
    // first choice have to be reset to 0.
    f.AuswahlUebernehmen(a);
    EXPECT_EQ(a.RechnungsNr, 0);
    EXPECT_EQ(a.ZahlungsbedingungID, 0);
    f.hide();
    t.commit();
}

// Which tabs are shown depends on the arguments of the call and on the edition; the picker opens
// on the first tab that is left.
TEST_F(RechnungsUebersichtTest, TheTabsOnOffer)
{
    struct Fall
    {
        const char* name;
        bool nurRechnungen, nurKundenkonten;
        int edition;
        // Indexed like the pages: 0 invoices, 1 customer accounts, 2 credit cards.
        bool tabs[3];
        int aktiv;
    };
    const Fall faelle[] = {
        { "all", false, false, 2, { true, true, true }, 0 },
        { "edition 3 without cards", false, false, 3, { true, true, false }, 0 },
        { "invoices only", true, false, 2, { true, false, false }, 0 },
        { "customer accounts only", false, true, 2, { false, true, false }, 1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The edition is global state and has to be set before the picker opens.
        Global->Frontend->Edition = static_cast<unsigned char>(f.edition);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [&f](QDialog& d) {
            auto& p = picker(d);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p.PageControl->tabBar()->isTabVisible(i), f.tabs[i]) << i;
            EXPECT_EQ(p.PageControl->activePageIndex(), f.aktiv);
            // Opening straight on the second tab must load its rows too, without a change of tab
            // to trigger it.
            if (f.nurKundenkonten) {
                EXPECT_GT(p.GridKundenkontenView->viewRowCount(), 0);
            }
            t::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        TOffeneRechnungenAuswahl a;
        a.RechnungsNr = 77;
        EXPECT_EQ(OffeneRechnungenAnzeigen(f.nurRechnungen, false, f.nurKundenkonten, nullptr, 50, a), 0);
        EXPECT_EQ(a.RechnungsNr, 0); // a cancelled picker hands back no invoice
    }
    // Puts the edition back for the tests that follow. A fatal assertion added to the body of this
    // test would return early and skip this line.
    Global->Frontend->Edition = 2;
}
