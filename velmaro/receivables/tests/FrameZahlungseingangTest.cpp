// Frame 16: the payment groups of a period with their assignment text and customer, the counted
// kinds, the change of origin with its statement line, and the printed list 27.
#include "testing/PdfText.h"
#include "velmaro/receivables/tests/ListenAusgabeTest.h"
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uESRWerte.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFrameZahlungseingang.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

using namespace zahlungen_test;
namespace t = ui::test;

// Needs no database. A row consists of amount, invoice number and note, with invoice number 0 for
// a row that belongs to no invoice.
TEST(ZuordnungsText, OneLinePerRowOrTheShortForms)
{
    const QString f = QStringLiteral("#,##0.00");
    // A single row leaves out its amount, since that equals the total of the group.
    EXPECT_EQ(ZuordnungsText({ { 119, 17, {} } }, f), "Re: 17");
    EXPECT_EQ(ZuordnungsText({ { 50, 0, QStringLiteral("Guthaben des Kunden") } }, f), "Guthaben des Kunden");
    // With several rows each line names its amount, and the line breaks separate the rows. The
    // separators of the mask come out in German style: 1060 becomes "1.060,00".
    EXPECT_EQ(ZuordnungsText({ { 1060, 17, {} }, { 40, 18, {} }, { 5, 0, QStringLiteral("Guthaben des Kunden") } }, f),
        "1.060,00 = Re: 17\n40,00 = Re: 18\n5,00 = Guthaben des Kunden");
    QList<TZuordnungsZeile> viele;
    for (int i = 0; i < 20; ++i)
        viele.append({ 10, 1000 + i, {} });
    // Too many rows to list give one fixed text. The limit lies somewhere between the three rows
    // above and these 20.
    EXPECT_EQ(ZuordnungsText(viele, f), "(diverse Rechnungen)");
}

// Fixture with five payment groups in March 2026 and a sixth in April. The second argument of
// zahlung() is the group (MAINPAYMENTID). The dates rise with the group number and the tests
// address groups by position, so row 0 is group 1 and row 4 is group 5. A new payment in March
// would shift these positions and the total of 409,00.
class FrameZahlungseingangTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        // Without a usable database nothing below may run; host_ then stays null, which TearDown()
        // copes with.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Five invoices of 119 each; only number 20 belongs to customer B.
        for (int i = 17; i <= 21; ++i)
            rechnung(i, i == 20 ? KundeB : KundeA, 119);
        // one invoice row
        zahlung(101, 1, 17, KundeA, 119, -1, Hausbank, QStringLiteral("2026-03-02"));
        // split over two invoices
        zahlung(102, 2, 17, KundeA, 60, -1, Hausbank, QStringLiteral("2026-03-03"));
        // 60 and 40 share group 2 and appear as one entry of 100,00 with two assignment lines.
        zahlung(103, 2, 18, KundeA, 40, -1, Hausbank, QStringLiteral("2026-03-03"));
        // two customers
        zahlung(104, 3, 19, KundeA, 10, -1, Hausbank, QStringLiteral("2026-03-04"));
        // The second customer in group 3 is what turns the customer name into "(diverse Kunden)".
        zahlung(105, 3, 20, KundeB, 20, -1, Hausbank, QStringLiteral("2026-03-04"));
        // a payment with a surcharge (counted) and a discount and a fee (not counted)
        zahlung(106, 4, 21, KundeA, 100, -1, Hausbank, QStringLiteral("2026-03-05"));
        // The sixth argument is the kind. Kinds -1 and 2 count, so group 4 shows 100 + 10 = 110,00
        // and two rows; kinds 1 and 4 below are left out of both figures.
        zahlung(107, 4, 21, KundeA, 10, 2, Hausbank, QStringLiteral("2026-03-05"));
        zahlung(108, 4, 21, KundeA, 5, 1, Hausbank, QStringLiteral("2026-03-05"));
        zahlung(109, 4, 21, KundeA, 3, 4, Hausbank, QStringLiteral("2026-03-05"));
        // a credit without invoice
        zahlung(110, 5, -100, KundeB, 50, -1, Hausbank, QStringLiteral("2026-03-06"));
        // Invoice number -100 marks credit that belongs to no invoice. The assignment column then
        // shows the note.
        sql(QStringLiteral("update MOV_PAYMENTS set NOTES = 'Guthaben des Kunden' where ID = 110;"));
        // outside the period
        zahlung(111, 6, 21, KundeA, 1, -1, Hausbank, QStringLiteral("2026-04-01"));
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(1100, 520);
    }
    void TearDown() override
    {
        // The frame sits on the host's panel and has to go before the host does.
        FrameZahlungseingangFreigeben();
        host_.reset();
        // The hook may still refer to locals of the test that printed, so it is cleared.
        ZahlungseingangDienste().ListeAusgeben = nullptr;
        ZahlungenTest::TearDown();
    }
    TFrameZahlungseingang& aktivieren()
    {
        FrameZahlungseingangActivate(host_->mainPanel(), host_.get());
        TFrameZahlungseingang& f = *FrameZahlungseingangHalter().frame();
        // A fixed period keeps the list independent of the day the test runs.
        f.ZeitraumSetzen(QDate(2026, 3, 1), QDate(2026, 3, 31));
        return f;
    }
    void bild(const QString& name)
    {
        host_->mainPanel()->show();
        bildSichern(*host_->mainPanel(), name);
    }
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(FrameZahlungseingangTest, GroupsOfThePeriodWithAssignmentAndCustomer)
{
    TFrameZahlungseingang& f = aktivieren();
    ui::GridView& v = *f.cxGrid1DBTableViewZahlungseingaenge;
    ASSERT_EQ(v.viewRowCount(), 5);
    EXPECT_EQ(host_->title(), "Zahlungseingänge (5 Einträge)");
    struct Soll
    {
        const char* zuordnung;
        const char* kunde;
        const char* betrag;
        int anzahl;
    };
    // One line per group in list order: assignment text, customer, total and number of counted
    // rows.
    const Soll soll[] = {
        { "Re: 17", "Anna Amsel", "119,00", 1 },
        { "60,00 = Re: 17\n40,00 = Re: 18", "Anna Amsel", "100,00", 2 },
        { "10,00 = Re: 19\n20,00 = Re: 20", "(diverse Kunden)", "30,00", 2 },
        { "Re: 21", "Anna Amsel", "110,00", 2 },
        { "Guthaben des Kunden", "Bernd Bussard", "50,00", 1 },
    };
    for (int i = 0; i < 5; ++i) {
        // Names the failing row in the output, since the checks in the loop are the same for all
        // five.
        SCOPED_TRACE(i);
        EXPECT_EQ(v.cellText(i, QStringLiteral("Zuordnung")), QString::fromUtf8(soll[i].zuordnung));
        EXPECT_EQ(v.cellText(i, QStringLiteral("NAME1")), QString::fromUtf8(soll[i].kunde));
        EXPECT_EQ(v.cellText(i, QStringLiteral("SUM")), QString::fromUtf8(soll[i].betrag));
        EXPECT_EQ(v.cellText(i, QStringLiteral("COUNT")).toInt(), soll[i].anzahl);
    }
    EXPECT_EQ(v.cellText(0, QStringLiteral("CUSTNO")), "10501");
    EXPECT_EQ(v.cellText(0, QStringLiteral("xHerkunft")), "Hausbank");

    // the rows of the current group below
    v.focusRow(3);
    f.ActionDetails->trigger();
    ASSERT_TRUE(f.Details->shown());
    // The details show all four rows of group 4, including the discount and the fee that its total
    // and its count of 2 leave out.
    EXPECT_EQ(f.cxGridDBTableView1->viewRowCount(), 4);
    EXPECT_EQ(f.cxGridDBTableView1->cellText(0, QStringLiteral("RECHNUNGSNR")), "21");
    bild(QStringLiteral("FrameZahlungseingang"));

    // the same period again does not reopen; another one does
    f.DateEditBis->setValue(QDate(2026, 3, 31));
    // An unchanged period must not reload the list, which the still open details show.
    f.ZeitraumPruefen();
    EXPECT_TRUE(f.Details->shown());
    f.DateEditBis->setValue(QDate(2026, 4, 30));
    f.ZeitraumPruefen();
    // Extending the period to the end of April adds group 6 with its payment of 1 April: 5 + 1 =
    // 6.
    EXPECT_EQ(v.viewRowCount(), 6);
}

TEST_F(FrameZahlungseingangTest, TheOriginChangeMovesRowsAndStatementLine)
{
    // Receives the id of the statement line created for group 1, which is needed below to see that
    // this line follows the change.
    int zeile = 0;
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 1, 0, zeile), 1);
    TFrameZahlungseingang& f = aktivieren();
    EXPECT_TRUE(f.ActionHerkunftBestimmen->isVisible());
    f.cxGrid1DBTableViewZahlungseingaenge->focusRow(0);
    t::ModalScript modals;
    modals.on(QStringLiteral("FormZahlungseingangsHerkunft"), [](QDialog& d) {
        auto* c = t::find<QComboBox>(d, QStringLiteral("ComboBoxHerkunft"));
        EXPECT_EQ(c->findData(0), -1); // no cash box here
        // The entry is picked by its account id, not by its position, so the order of the box does
        // not matter.
        c->setCurrentIndex(c->findData(Sparkasse));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    f.ActionHerkunftBestimmen->trigger();
    EXPECT_EQ(wert(QStringLiteral("select ACCOUNTNOID from MOV_PAYMENTS where ID = 101")).toInt(), Sparkasse);
    // Payment row and statement line have to name the same account, so one confirmation must
    // change both.
    EXPECT_EQ(wert(QStringLiteral("select BANKACCOUNT from MOV_BANKINGPAYMENTS where ID = %1").arg(zeile)).toInt(),
        Sparkasse);
    EXPECT_EQ(f.cxGrid1DBTableViewZahlungseingaenge->cellText(0, QStringLiteral("xHerkunft")), "Sparkasse");
}

TEST_F(FrameZahlungseingangTest, TwoOwnAccountsOfferNoOriginChange)
{
    // Leaves ids 0 and 9001 among the own accounts. Id 0 is the cash box, which the dialog does
    // not offer, so no other account remains to choose.
    sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where (KIND = 2) and (ID not in (0, 9001));"));
    TFrameZahlungseingang& f = aktivieren();
    EXPECT_FALSE(f.ActionHerkunftBestimmen->isVisible());
}

TEST_F(FrameZahlungseingangTest, DeletingAGroupFromTheList)
{
    TFrameZahlungseingang& f = aktivieren();
    f.cxGrid1DBTableViewZahlungseingaenge->focusRow(0);
    t::MessageScript meldungen;
    // Part of the message is enough for the script to match it.
    meldungen.expect(QStringLiteral("wirklich gelöscht"), ui::Yes);
    f.ActionLoeschenKomplett->trigger();
    // The whole group goes, not just one row; group 1 happens to have a single one.
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where MAINPAYMENTID = 1")).toInt(), 0);
    EXPECT_EQ(f.cxGrid1DBTableViewZahlungseingaenge->viewRowCount(), 4);
}

TEST_F(FrameZahlungseingangTest, TheListPrintsThePeriodsGroups)
{
    // the shipped template, rendered with the data the frame hands to the list service
    QStringList aufrufe;
    // Puts a service in place that renders the template to a file and notes each call in aufrufe,
    // which therefore has to live until the test ends.
    const QString pdf = listenausgabeAlsPdf(QStringLiteral("27"), QStringLiteral("Zahlungseingangsliste.01"),
        QStringLiteral("Zahlungseingangsliste.pdf"), aufrufe);
    ASSERT_FALSE(pdf.isEmpty());

    TFrameZahlungseingang& f = aktivieren();
    f.ActionSeitenansicht->trigger();
    f.ActionDrucken->trigger();
    // An entry is made up of template, list number and preview flag: 1 for the page view, 0 for
    // printing.
    EXPECT_EQ(aufrufe, QStringList({ "Zahlungseingangsliste.01/27/1", "Zahlungseingangsliste.01/27/0" }));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = testing_support::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Zahlungseingänge"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeitraum: 01.03.2026 - 31.03.2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Anna Amsel")));
    EXPECT_TRUE(text.contains(QStringLiteral("Re: 17")));
    EXPECT_TRUE(text.contains(QStringLiteral("(diverse Kunden)")));
    // The total of the five groups: 119 + 100 + 30 + 110 + 50.
    EXPECT_TRUE(text.contains(QStringLiteral("409,00"))) << text.toStdString();
}

TEST_F(FrameZahlungseingangTest, TheEsrImportRunsFromTheFrameForSwissFirms)
{
    if (!Global->ESREinstellungen)
        Global->ESREinstellungen = std::make_unique<TESREinstellungen>();
    // Set before aktivieren(), because the frame decides by it whether the import is offered.
    Global->ESREinstellungen->Aktiv = true;
    Global->ESREinstellungen->BankAccountID = Hausbank;
    TFrameZahlungseingang& f = aktivieren();
    EXPECT_TRUE(f.ActionESRImport->isVisible());
    EXPECT_FALSE(f.ActionWinDataOPOS->isVisible());
    rechnung(30, KundeB, 80);
    // 26 digits that end in the invoice number 30. The check digit appended below makes it the 27
    // digits of a full reference.
    const QString r = QStringLiteral("00000000000000000000000030");
    // A record has 100 characters with fields at fixed positions. Each replacement below is as
    // long as the piece it replaces, so nothing after it shifts.
    QString satz(100, QLatin1Char('0'));
    satz.replace(0, 3, QStringLiteral("002"));
    satz.replace(12, 27, r + QString::number(esr::Modulo10(r)));
    // The amount is in hundredths without a separator: 8000 stands for 80,00, the full amount of
    // invoice 30.
    satz.replace(39, 10, QStringLiteral("0000008000"));
    // Year, month and day with two digits each: 1 March 2026.
    satz.replace(71, 6, QStringLiteral("260301"));
    const QString pfad = ordner_.filePath(QStringLiteral("esr.v11"));
    {
        // The inner block closes the file, so its content is written out before the import reads
        // it.
        QFile d(pfad);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(satz.toLatin1() + "\r\n");
        // the total record that ends every file the bank sends: one credit of 80,00
        QByteArray total = "999" + QByteArray(97, '0');
        // The total has 12 digits where the single record has 10. Total and count have to agree
        // with the one record above.
        total.replace(39, 12, "000000008000");
        total.replace(51, 12, "000000000001");
        d.write(total + "\r\n");
    }
    t::ModalScript modals;
    modals.on(QStringLiteral("OpenFileDialog"), [&](QDialog& d) {
        // The dialog registered under this name is Qt's file dialog, so the cast gives access to
        // selectFile().
        auto& fd = static_cast<QFileDialog&>(d);
        fd.selectFile(pfad);
        d.accept();
    });
    // The second dialog of the same action. Both handlers are registered up front because one
    // trigger() runs through both.
    modals.on(QStringLiteral("FormESRImport"),
        [](QDialog& d) { EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionImportieren"))); });
    f.ActionESRImport->trigger();
    EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 30")).toInt(), 30);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where INVID = 30")).toDouble(), 80);
    // The settings belong to Global and not to the fixture, so the flag is taken back for later
    // tests.
    Global->ESREinstellungen->Aktiv = false;
    // This log folder lies under the program folder and not in ordner_, so the temporary folder
    // does not take it along.
    QDir(ProgrammOrdner() + QStringLiteral("ESRLog")).removeRecursively();
}

TEST_F(FrameZahlungseingangTest, ReversalAndSingleRowDeletionFromTheFrame)
{
    TFrameZahlungseingang& f = aktivieren();
    ui::GridView& v = *f.cxGrid1DBTableViewZahlungseingaenge;
    v.focusRow(0);
    {
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangRueckbuchungGebuehren"),
            [](QDialog& d) { EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK"))); });
        f.ActionRueckbuchung->trigger();
    }
    // The reversal adds a row of -119 and leaves the original payment. The filter on negative
    // amounts keeps the 119 and 60 already booked on invoice 17 out of the sum.
    EXPECT_DOUBLE_EQ(
        wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where INVID = 17 and AMOUNT < 0")).toDouble(), -119);
    // The reversal also counts a failed attempt on the invoice, the column the due rule of the
    // dunning list looks at.
    EXPECT_EQ(wert(QStringLiteral("select ATTEMPTSFAIL from MOV_INVOICES where ID = 17")).toInt(), 1);

    // the split group: its row on 18 becomes credit
    v.focusRow(1);
    f.ActionDetails->trigger();
    ui::GridView& d = *f.cxGridDBTableView1;
    ASSERT_EQ(d.viewRowCount(), 2);
    int zeile = -1;
    // Finds the row by its invoice number, since the order inside the group is not assumed.
    for (int i = 0; i < 2; ++i)
        if (d.cellText(i, QStringLiteral("RECHNUNGSNR")) == QStringLiteral("18"))
            zeile = i;
    // Stops here if the row was not found, because the deletion below acts on the focused row.
    ASSERT_GE(zeile, 0);
    d.focusRow(zeile);
    t::MessageScript meldungen;
    // Two messages in this order: the confirmation, then the notice that the money is kept as the
    // customer's credit.
    meldungen.expect(QStringLiteral("wirklich gelöscht"), ui::Yes)
        .expect(QStringLiteral("als Guthaben des Kunden vermerkt"), ui::Ok);
    f.LoeschenZeile();
    // The row itself stays and changes its invoice to -100, so the money received does not
    // disappear from the group.
    EXPECT_EQ(wert(QStringLiteral("select INVID from MOV_PAYMENTS where ID = 103")).toInt(), -100);
    // The 40 were the only payment on invoice 18, so it returns to the open state 10.
    EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 18")).toInt(), 10);
}
