// The payments made on an invoice and the direct-debit data of a document.
#include "velmaro/documents/header/tests/MaskenTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/documents/header/uFormGeleisteteZahlungen.h"
#include "velmaro/documents/header/uFrameVorgangLastschrift.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace masken_test;

// The insert helpers have to run before dokument(), so that the header is opened with the changed
// customer, state and term.
class ZahlungenLastschriftTest : public MaskenTest
{
protected:
    void zahlungenAnlegen()
    {
        // Payment 802 is the cash discount, marked by FINANCIALACCOUNTING 1. The other two carry 0
        // and null, so both ways of not being a discount occur. With the discount the sum is
        // 71.75, without it 70.25.
        sql(QStringLiteral(
            "update MOV_INVOICES set PAYSTATE = 20, CUSTID = 501 where ID = 4101;"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, FINANCIALACCOUNTING, "
            "EMPLNAME) values (801, 1, 4101, 501, '2026-03-05', 50, 0, 'Muster');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, FINANCIALACCOUNTING) "
            "values (802, 1, 4101, 501, '2026-03-05', 1.5, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, FINANCIALACCOUNTING, "
            "EMPLNAME) values (803, 2, 4101, 501, '2026-03-09', 20.25, null, 'Kasse');"));
    }
    void kontenAnlegen()
    {
        // Accounts 901 and 902 are active, 903 has STATE 0 and must not show up. The account
        // holder of 902 differs from the customer's name, so a test can tell which of the two was
        // copied.
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, LABEL, CUSTNAME, CUSTACCNO, BANKNAME, "
            "BANKCODE) "
            "values (901, 501, 1, 'Hausbank', 'Kunde GmbH', '123456', 'Sparkasse Wien', '20111');"
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, LABEL, CUSTNAME, CUSTACCNO, BANKNAME, "
            "BANKCODE) "
            "values (902, 501, 1, 'Zweitkonto', 'K. GmbH Filiale', '987654', 'Volksbank', '43000');"
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, LABEL, CUSTNAME, CUSTACCNO, BANKNAME, "
            "BANKCODE) "
            "values (903, 501, 0, 'Alt', 'alt', '555', 'Alte Bank', '1');"
            "update MOV_INVOICES set CUSTID = 501, NAME1 = 'Kunde GmbH', PAYCONDITION = 14 where ID = 4101;"));
    }
};

// The list hides the cash discount row, the footer sums the rest, and a deletion works on the
// group of the focused row.
TEST_F(ZahlungenLastschriftTest, ThePaymentsListLeavesOutTheCashDiscountAndSumsThePayments)
{
    zahlungenAnlegen();
    dokument(vaRechnung);
    int geloescht = 0;
    // Replaces the fixture's fake for this test, since it needs the group and a recomputed state
    // of 20 instead of 10.
    VorgangsMaskenDienste().LoeschenKomplett = [&](int gruppe, int& status, bool fragen, fb::Transaction&) {
        geloescht = gruppe;
        // Deleting from this list must let the routine ask the user. Resetting the payment state
        // in the header data passes false, as the question was put there already.
        EXPECT_TRUE(fragen);
        status = 20; // what receivables recomputed
        return 1;
    };
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormGeleisteteZahlungen"), [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Geleistete Zahlungen zur Rechnung 9101"));
        auto* liste = ui::test::find<ui::GridView>(d, QStringLiteral("cxGridZahlungenDBTableView1"));
        // Three payments exist and two are listed. Payment 803 has a null FINANCIALACCOUNTING and
        // must stay: in SQL a plain "<> 1" would drop it, because a comparison with null is not
        // true.
        EXPECT_EQ(ui::test::rowCount(liste), 2);
        EXPECT_EQ(ui::test::cell(liste, 0, QStringLiteral("EMPLNAME")), QStringLiteral("Muster"));
        // 50 + 20.25, written with a decimal comma. Only the start is compared, so whatever the
        // footer puts behind the number does not matter.
        EXPECT_TRUE(ui::test::footerText(liste, QStringLiteral("AMOUNT")).startsWith(QStringLiteral("70,25")))
            << ui::test::footerText(liste, QStringLiteral("AMOUNT")).toStdString();
        aufnehmen(&d, QStringLiteral("geleistete-zahlungen.png"));
        // Moves the focus to payment 803 of group 2. Deleting the first row instead would report
        // group 1 and fail the check on geloescht.
        ASSERT_TRUE(ui::test::focusRowWhere(liste, QStringLiteral("EMPLNAME"), QStringLiteral("Kasse")));
        ui::test::trigger(d, QStringLiteral("ActionLoeschen"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    // The call is given state 30 and must return 20, so the result comes from the deletion and is
    // not the input handed back.
    EXPECT_EQ(GeleisteteZahlungenAnzeigen(4101, 9101, 30, engine().IB_TransactionVorgang), 20);
    EXPECT_EQ(geloescht, 2);
    engine().IB_TransactionVorgang.rollback();
}

// Recording a payment that settles the invoice must end the dialog without a further click.
TEST_F(ZahlungenLastschriftTest, APaymentThatSettlesTheInvoiceClosesTheDialog)
{
    dokument(vaRechnung);
    // Stands in for the payment entry and reports "fully paid" at once, without writing a row.
    VorgangsMaskenDienste().Neu_NachZahlungsstatusaenderungInDerRechnung
        = [](int, int, int, int, double, const QString&, fb::Transaction&) { return 30; };
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormGeleisteteZahlungen"), [&](QDialog& d) {
        EXPECT_FALSE(ui::test::trigger(d, QStringLiteral("ActionLoeschen"))); // no rows, nothing to delete
        // The script does not trigger ActionSchliessen here. The dialog has to close by itself on
        // the returned 30.
        ui::test::trigger(d, QStringLiteral("ActionNeu"));
    });
    // Goes in with 10 and comes out with 30, the state from the slot.
    EXPECT_EQ(GeleisteteZahlungenAnzeigen(4101, 9101, 10, engine().IB_TransactionVorgang), 30);
    engine().IB_TransactionVorgang.rollback();
}

// Follows the frame from the choice of an account through a purpose line to the fixed date,
// reading the header record after each step.
TEST_F(ZahlungenLastschriftTest, ChoosingAnAccountCopiesItIntoTheHeader)
{
    kontenAnlegen();
    fb::Query& kopf = dokument(vaRechnung);
    TFrameVorgangLastschrift frame;
    frame.show();
    frame.Aktivieren();
    ASSERT_EQ(frame.ComboBoxBankverbindung->count(), 2); // the inactive account is not offered
    EXPECT_TRUE(frame.ComboBoxBankverbindung->isEnabled());
    // Index 1 is the second active account, 902. As with any QComboBox, activated has to be sent
    // by hand after the index was set in code.
    frame.ComboBoxBankverbindung->setCurrentIndex(1);
    emit frame.ComboBoxBankverbindung->activated(1);
    auto wert = [&](const char* f) { return kopf.fieldByName(QLatin1String(f)).asString(); };
    EXPECT_EQ(wert("CUSTACCNO"), QStringLiteral("987654"));
    EXPECT_EQ(wert("BANKNAME"), QStringLiteral("Volksbank"));
    EXPECT_EQ(wert("BANKCODE"), QStringLiteral("43000"));
    // The holder's name is CUSTNAME in the account table but CUSTACCNAME in the header. The value
    // must be the account's holder, not the customer "Kunde GmbH".
    EXPECT_EQ(wert("CUSTACCNAME"), QStringLiteral("K. GmbH Filiale"));
    // The edit has to show the new number too, so the change reaches the bound widgets and not
    // just the record.
    EXPECT_EQ(frame.wwDBEditKontoNr->text(), QStringLiteral("987654"));

    // a purpose line takes 27 characters, the width of the banking format's field
    frame.wwDBEditVerwendungszweck1->selectAll();
    // This text has exactly 27 characters, the X being the last. The Y typed next would be the
    // 28th and must be dropped, which the comparison below proves.
    ui::test::typeInto(frame.wwDBEditVerwendungszweck1, QStringLiteral("Rechnung 9101 vom 02.03.26X"));
    ui::test::typeInto(frame.wwDBEditVerwendungszweck1, QStringLiteral("Y"));
    ui::test::pressKey(frame.wwDBEditVerwendungszweck1, Qt::Key_Return);
    EXPECT_EQ(wert("BANKINGDESC1"), QStringLiteral("Rechnung 9101 vom 02.03.26X"));

    // a fixed date is today's until the user changes it; unticking clears it
    ui::test::click(frame.CheckBoxFesterTermin);
    // Checks only that a date is there, not which one, so the test does not depend on the day it
    // runs.
    EXPECT_FALSE(kopf.fieldByName(QStringLiteral("BANKINGDATE")).isNull());
    EXPECT_TRUE(frame.wwDBDateTimePickerTermin->isEnabled());
    frame.resize(420, 300);
    aufnehmen(&frame, QStringLiteral("lastschrift.png"));
    ui::test::click(frame.CheckBoxFesterTermin);
    EXPECT_TRUE(kopf.fieldByName(QStringLiteral("BANKINGDATE")).isNull());
    frame.Deaktivieren();
    engine().IB_TransactionVorgang.rollback();
}

// For a paid invoice the frame is only a display: all inputs are disabled, and opening and closing
// it must not alter the stored date.
TEST_F(ZahlungenLastschriftTest, APaidInvoiceShowsTheFrameDisabledAndKeepsItsDate)
{
    kontenAnlegen();
    sql(QStringLiteral("update MOV_INVOICES set PAYSTATE = 30, BANKINGDATE = '2026-03-20', CUSTACCNO = '123456' "
                       "where ID = 4101"));
    fb::Query& kopf = dokument(vaRechnung);
    TFrameVorgangLastschrift frame;
    frame.show();
    frame.Aktivieren();
    EXPECT_FALSE(frame.RzGroupBoxLastschrift->isEnabled());
    EXPECT_FALSE(frame.RzURLLabelBankverbindungen->isEnabled());
    EXPECT_FALSE(frame.CheckBoxFesterTermin->isEnabled());
    // The combo finds its entry through the account number: CUSTACCNO "123456" in the header
    // belongs to account 901, "Hausbank".
    EXPECT_EQ(frame.ComboBoxBankverbindung->currentText(), QStringLiteral("Hausbank"));
    EXPECT_EQ(kopf.fieldByName(QStringLiteral("BANKINGDATE")).asDate(), QDate(2026, 3, 20));
    frame.resize(420, 300);
    aufnehmen(&frame, QStringLiteral("lastschrift-bezahlt.png"));
    frame.Deaktivieren();
    // Commits where the other tests roll back. If activating or deactivating the frame had changed
    // the date, the change would now be stored and the query below would find it.
    engine().IB_TransactionVorgang.commit();
    // Reads the table instead of the open header. Extracting the day gives a plain number, 20 for
    // the 20th of March.
    EXPECT_EQ(zahl(QStringLiteral("select extract(day from BANKINGDATE) from MOV_INVOICES where ID = 4101")), 20);
}

// Covers both outcomes of the bank dialog: a chosen account is copied into the header and becomes
// the customer's default, and without any active account the header is cleared.
TEST_F(ZahlungenLastschriftTest, TheBankDialogsChoiceBecomesTheCustomersDefault)
{
    kontenAnlegen();
    struct Fall
    {
        const char* name;
        const char* nachDialog; // what the bank dialog changed
        int konto;
        const char* kontoNr; // in the header afterwards; empty: cleared
    } faelle[] = {
        { "chosen account", "", 902, "987654" },
        { "last account removed", "update BAS_CUSTOMERS_BANKACCOUNTS set STATE = 0 where CUSTID = 501", 0, "" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QVariantList gesehen;
        // Plays the dialog: it notes its arguments, changes the accounts as the user would have
        // done there, and gives the chosen account back through konto. It uses f and gesehen of
        // this pass, so it is set anew each time.
        VorgangsMaskenDienste().BankverbindungenBearbeiten
            = [&](int kunde, const QString& name, int modus, fb::Transaction* t, int& konto, int wert, bool blz) {
                  gesehen = { kunde, name, modus, t == nullptr, wert, blz };
                  if (*f.nachDialog)
                      sql(QLatin1String(f.nachDialog));
                  konto = f.konto;
                  return 1;
              };
        fb::Query& kopf = dokument(vaRechnung);
        TFrameVorgangLastschrift frame;
        frame.show();
        frame.Aktivieren();
        emit frame.RzURLLabelBankverbindungen->linkActivated(QStringLiteral("#"));
        // The first true is the result of t == nullptr: the frame must call the dialog without a
        // transaction of its own.
        EXPECT_EQ(gesehen, (QVariantList { 501, QStringLiteral("Kunde GmbH"), 1, true, 1, false }));
        // Account 902 brings "987654" into the header. With konto 0 and all accounts inactive the
        // number must be empty.
        EXPECT_EQ(kopf.fieldByName(QStringLiteral("CUSTACCNO")).asString(), QLatin1String(f.kontoNr));
        if (f.konto > 0) {
            EXPECT_EQ(zahl(QStringLiteral("select BANKACCOUNT from BAS_CUSTOMERS where ID = 501")), f.konto);
        } else {
            // With no active account left there is nothing to choose, so the combo must be
            // disabled as well.
            EXPECT_FALSE(frame.ComboBoxBankverbindung->isEnabled());
        }
        frame.Deaktivieren();
        engine().IB_TransactionVorgang.rollback();
    }
}
