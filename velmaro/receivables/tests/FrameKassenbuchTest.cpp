// Frame 17: one month of the cash book with its balances and running balance, the enabling of
// the actions (invoice payments are shown but not changed here) and the printed list 28.
#include "testing/PdfText.h"
#include "velmaro/receivables/tests/ListenAusgabeTest.h"
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFrameKassenbuch.h"
#include "velmaro/receivables/uFrameZahlungseingang.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace zahlungen_test;
namespace t = ui::test;

// Every test starts from the same small cash book, and aktivieren() opens the frame on March 2026
// within a fake host. The frame belongs to its holder, not to the fixture, so TearDown has to
// release it there.
class FrameKassenbuchTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        // Without this return the inserts would still run after the base class had skipped or
        // failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        rechnung(801, KundeA, 30);
        // 100 from February form the opening balance of March; -50 and +30 fall into March, so it
        // closes at 80. Only row 9103 carries an invoice, which is what keeps it from being
        // changed in this frame.
        sql(QStringLiteral(
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, CUSTID, AMOUNT, ACCOUNTNOID, CASHBOOKID, PAYDATE, CONTACT, "
            "NOTES) values (9101, 9101, 0, 100, 0, -100, '2026-02-20 10:00', 'Bank', 'Wechselgeld');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, CUSTID, AMOUNT, ACCOUNTNOID, CASHBOOKID, PAYDATE, CONTACT, "
            "NOTES) values (9102, 9102, 0, -50, 0, -100, '2026-03-05 11:00', 'Bäckerei', 'Kaffee und Kuchen');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, ACCOUNTNOID, CASHBOOKID, PAYDATE) "
            "values (9103, 9103, 801, 501, 30, 0, -100, '2026-03-06 12:00');"));
        // The host gets the temporary folder as its path; the frame's settings file ends up there.
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(1100, 420);
    }
    void TearDown() override
    {
        // The frame sits on the host's panel, so it is released before the host goes.
        FrameKassenbuchHalter().Freigeben();
        host_.reset();
        // Cleared so that a print output set up by one test does not carry over into the next.
        ZahlungseingangDienste().ListeAusgeben = nullptr;
        ZahlungenTest::TearDown();
    }
    // Needs the host from SetUp. The reference is valid until the holder releases the frame; a
    // test that does so has to call this again.
    TFrameKassenbuch& aktivieren()
    {
        FrameKassenbuchActivate(host_->mainPanel(), host_.get());
        TFrameKassenbuch& f = *FrameKassenbuchHalter().frame();
        // A fixed month keeps the expected figures independent of the day the test runs.
        f.MonatSetzen(3, 2026);
        return f;
    }
    // Expects the object name of an existing label, as the result of findChild is used directly.
    QString text(TFrameKassenbuch& f, const char* name)
    {
        return f.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // Declared before host_, so the folder outlives the host when the members are destroyed in
    // reverse order.
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(FrameKassenbuchTest, TheMonthWithBalancesAndRunningBalance)
{
    TFrameKassenbuch& f = aktivieren();
    EXPECT_DOUBLE_EQ(f.Salden().Anfang, 100.0);
    // 100 - 50 + 30 = 80.
    EXPECT_DOUBLE_EQ(f.Salden().Ende, 80.0);
    // The balances are checked against the table too. The strict "<" on the first of a month
    // leaves that day out, so March entries count towards the closing balance only.
    EXPECT_DOUBLE_EQ(f.Salden().Anfang,
        wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where CASHBOOKID = "
                            "-100 and PAYDATE < '2026-03-01'"))
            .toDouble());
    EXPECT_DOUBLE_EQ(f.Salden().Ende,
        wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where CASHBOOKID = "
                            "-100 and PAYDATE < '2026-04-01'"))
            .toDouble());
    // Only the beginning is compared, which leaves open what the label shows after the number.
    EXPECT_TRUE(text(f, "LabelSaldoAnfang").startsWith(QStringLiteral("100,00")));
    EXPECT_TRUE(text(f, "LabelSaldoEnde").startsWith(QStringLiteral("80,00")));
    ui::GridView& v = *f.cxGrid1DBTableViewKassenbuch;
    ASSERT_EQ(v.viewRowCount(), 2);
    EXPECT_EQ(v.cellText(0, QStringLiteral("KINDDisplay")), "Ausgabe");
    EXPECT_EQ(v.cellText(0, QStringLiteral("xAusgabe")), "-50,00");
    // The running balance starts from the opening one: 100 - 50 = 50 here, and 50 + 30 = 80 in the
    // next row.
    EXPECT_EQ(v.cellText(0, QStringLiteral("Saldo")), "50,00");
    EXPECT_EQ(v.cellText(1, QStringLiteral("xEinnahme")), "30,00");
    EXPECT_EQ(v.cellText(1, QStringLiteral("Saldo")), "80,00");
    host_->mainPanel()->show();
    bildSichern(*host_->mainPanel(), QStringLiteral("FrameKassenbuch"));

    // own entries can be changed, an invoice's payment cannot
    v.focusRow(0);
    EXPECT_TRUE(f.ActionBearbeiten->isEnabled());
    EXPECT_TRUE(f.ActionLoeschen->isEnabled());
    v.focusRow(1);
    EXPECT_FALSE(f.ActionBearbeiten->isEnabled());
    EXPECT_FALSE(f.ActionLoeschen->isEnabled());

    // an empty month: equal balances, nothing to print
    f.MonatSetzen(5, 2026);
    // Nothing falls into May, so its opening and closing balance are the same. Without a row there
    // is nothing to edit either.
    EXPECT_DOUBLE_EQ(f.Salden().Anfang, f.Salden().Ende);
    EXPECT_FALSE(f.ActionDrucken->isEnabled());
    EXPECT_FALSE(f.ActionSeitenansicht->isEnabled());
    EXPECT_FALSE(f.ActionBearbeiten->isEnabled());
    // the years on offer
    f.MonatSetzen(1, 1999);
    // A year outside the range is moved to the nearest limit, here 1999 to 2000 and below 2031 to
    // 2030.
    EXPECT_EQ(f.Jahr(), 2000);
    f.MonatSetzen(1, 2031);
    EXPECT_EQ(f.Jahr(), 2030);
}

TEST_F(FrameKassenbuchTest, ReversingTheBankPaymentOfAnInvoiceKeepsItsCashPaymentInTheBook)
{
    // 86.87 owed: 50.00 paid in cash, 34.87 by bank with 2.00 discount granted; the bank
    // payment comes back and is reversed from the incoming-payments frame
    rechnung(802, KundeA, 86.87, 30);
    // This cash payment carries the cash book's number and so appears in the frame; the bank rows
    // that follow are not meant to. 50 + 34.87 + 2 = 86.87 pays the invoice in full.
    sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, ACCOUNTNOID, CASHBOOKID, "
                       "PAYDATE) values (9104, 9104, 802, 501, 50, 0, -100, '2026-03-07 09:00');"));
    zahlung(9105, 9105, 802, KundeA, 34.87, -1, Hausbank, QStringLiteral("2026-03-09"));
    // The discount has a group number of its own, 9106, so reversing group 9105 has to find it by
    // other means than the group.
    zahlung(9106, 9106, 802, KundeA, 2, 1, Hausbank, QStringLiteral("2026-03-09"));
    FrameZahlungseingangActivate(host_->mainPanel(), host_.get());
    {
        TFrameZahlungseingang& z = *FrameZahlungseingangHalter().frame();
        z.ZeitraumSetzen(QDate(2026, 3, 1), QDate(2026, 3, 31));
        ui::GridView& v = *z.cxGrid1DBTableViewZahlungseingaenge;
        int zeile = -1;
        // The row is looked up by its group number, so the test does not depend on the sorting of
        // the list.
        for (int i = 0; i < v.viewRowCount(); ++i)
            if (v.cellValue(i, QStringLiteral("MAINPAYMENTID")).toInt() == 9105)
                zeile = i;
        ASSERT_GE(zeile, 0);
        ASSERT_TRUE(v.focusRow(zeile));
        t::ModalScript modals;
        // The dialog about the fees is confirmed as it opens, without entering anything.
        modals.on(QStringLiteral("FormZahlungseingangRueckbuchungGebuehren"),
            [](QDialog& d) { EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK"))); });
        z.ActionRueckbuchung->trigger();
    }
    // The frame is closed and released before aktivieren() puts the cash book on the same panel.
    FrameZahlungseingangDeactivate();
    FrameZahlungseingangFreigeben();

    // the invoice owes the bank part again: the discount is booked back, not gone
    EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 802")).toInt(), 20);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where ID = 9106")).toInt(), 1);
    // The discount of 2 and its counter-entry of -2 cancel out. With 34.87 reversed as well only
    // the 50 in cash remain paid, hence status 20.
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where INVID = 802 and "
                                         "FINANCIALACCOUNTING = 1"))
                         .toDouble(),
        0.0);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 802 and FINANCIALACCOUNTING = 1 "
                                  "and AMOUNT = -2 and NOTES = 'Rückbuchung der Zahlung vom 09.03.2026'"))
                  .toInt(),
        1);
    // what the cash book holds of the invoice is what came in as cash
    EXPECT_DOUBLE_EQ(
        wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where INVID = 802 and CASHBOOKID <> 0")).toDouble(),
        wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where INVID = 802 and ACCOUNTNOID = 0")).toDouble());

    TFrameKassenbuch& f = aktivieren();
    // The usual 80 plus the 50 in cash. A reversal or discount row that slipped into the cash book
    // would change this figure.
    EXPECT_DOUBLE_EQ(f.Salden().Ende, 130.0);
    ui::GridView& v = *f.cxGrid1DBTableViewKassenbuch;
    ASSERT_TRUE(v.focusKey(9104));
    EXPECT_EQ(v.cellText(v.focusedRow(), QStringLiteral("xEinnahme")), "50,00");
    host_->mainPanel()->show();
    bildSichern(*host_->mainPanel(), QStringLiteral("FrameKassenbuch_NachRueckbuchung"));
}

TEST_F(FrameKassenbuchTest, TheListPrintsEntriesAndBothBalances)
{
    QStringList aufrufe;
    // This has to come before the action is triggered, as it prepares the output that writes the
    // PDF and notes each call in aufrufe.
    const QString pdf = listenausgabeAlsPdf(
        QStringLiteral("28"), QStringLiteral("Kassenbuch.01"), QStringLiteral("Kassenbuch.pdf"), aufrufe);
    ASSERT_FALSE(pdf.isEmpty());
    TFrameKassenbuch& f = aktivieren();
    f.ActionSeitenansicht->trigger();
    // One entry in the list means that the preview asked for the output exactly once.
    EXPECT_EQ(aufrufe, QStringList({ "Kassenbuch.01/28/1" }));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = testing_support::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Zeitraum: März 2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Bäckerei"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-50,00"))) << text.toStdString();
    // 100,00 is the opening balance and 80,00 the closing one; neither is the amount of a March
    // entry.
    EXPECT_TRUE(text.contains(QStringLiteral("100,00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("80,00"))) << text.toStdString();
}

TEST_F(FrameKassenbuchTest, AnEntryAnotherUserHoldsIsNeitherChangedNorDeleted)
{
    TFrameKassenbuch& f = aktivieren();
    ui::GridView& v = *f.cxGrid1DBTableViewKassenbuch;
    ASSERT_TRUE(v.focusKey(9102));
    auto andere = zweiteVerbindung();
    fb::Transaction offen(*andere);
    fb::Statement s(*andere, &offen);
    // The update stays uncommitted, so the second connection holds the row while the frame tries
    // to change it.
    s.setSql(QStringLiteral("update MOV_PAYMENTS set NOTES = 'anderswo' where ID = 9102"));
    s.execute();
    {
        t::MessageScript meldungen;
        // Two messages are expected, one for editing and one for deleting.
        meldungen.expect(QStringLiteral("von einem anderen Benutzer bearbeitet"), ui::Ok)
            .expect(QStringLiteral("von einem anderen Benutzer bearbeitet"), ui::Ok);
        f.ActionBearbeiten->trigger();
        f.ActionLoeschen->trigger();
    }
    // The rollback frees the row and drops the changed note, so the entry is as before.
    offen.rollback();
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where ID = 9102")).toInt(), 1);

    // free again: "Löschen" cancels it by a counter-entry of today; March keeps its figures and
    // the focus moves to the next row
    {
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Soll der ausgewählte Eintrag storniert werden?"), ui::Yes);
        f.ActionLoeschen->trigger();
    }
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where ID = 9102")).toInt(), 1);
    // The original -50 stays and a counter-entry of +50 joins its group. Removing the row instead
    // would have raised the closing balance of March from 80 to 130.
    EXPECT_DOUBLE_EQ(
        wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where MAINPAYMENTID = 9102")).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(f.Salden().Ende, 80.0);
    EXPECT_EQ(v.focusedKey().toInt(), 9103);
}

TEST_F(FrameKassenbuchTest, TheRowHeightChoiceIsKeptInTheFramesSettings)
{
    TFrameKassenbuch& f = aktivieren();
    host_->mainPanel()->show();
    EXPECT_TRUE(f.ActionEinzeilig->isChecked());
    EXPECT_FALSE(f.cxGrid1DBTableViewKassenbuch->wordWrap());
    // Triggering switches the checked action off, and rows may then wrap over several lines.
    f.ActionEinzeilig->trigger();
    EXPECT_TRUE(f.cxGrid1DBTableViewKassenbuch->wordWrap());
    // Deactivating writes the settings, so it has to come before the file is read.
    FrameKassenbuchDeactivate();
    QFile ini(QDir(ordner_.path()).filePath(QStringLiteral("FrameKassenbuch.INI")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString inhalt = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(inhalt.contains(QStringLiteral("ActionEinzeilig.checked"))) << inhalt.toStdString();
    // Releasing the frame makes the next activation build a new one, so the choice found there
    // comes from the settings file and not from the old object. f must not be used after this.
    FrameKassenbuchHalter().Freigeben();
    TFrameKassenbuch& g = aktivieren();
    EXPECT_FALSE(g.ActionEinzeilig->isChecked());
    EXPECT_TRUE(g.cxGrid1DBTableViewKassenbuch->wordWrap());
}
