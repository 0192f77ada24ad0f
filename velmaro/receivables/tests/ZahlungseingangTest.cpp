// The incoming-payment editor worked offscreen: saving to one invoice with the under- and
// overpayment answers, the cash-book stamp, the invoice opening, and the two collective modes.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFormZahlungseingang.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

const QString Editor = QStringLiteral("FormZahlungseingang");
const QString Abgleich = QStringLiteral("FormZahlungseingangOptionen");

// An unchecked cast, so it may be used just in handlers registered under the editor's name.
TFormZahlungseingang& editor(QDialog& d)
{
    return static_cast<TFormZahlungseingang&>(d);
}

// Builds the choice the invoice picker would hand over. Number and ID are the same, as in
// rechnung(); a test that wants them to differ overwrites the number afterwards.
TOffeneRechnungenAuswahl einzelneRechnung(int id, int kunde, double brutto, const QString& name)
{
    TOffeneRechnungenAuswahl a;
    a.RechnungsNr = id;
    a.RechnungsID = id;
    a.KundeID = kunde;
    a.KundeName = name;
    a.Gesamtbetrag = brutto;
    return a;
}

// answers the difference dialog with a choice
void antworten(t::ModalScript& modals, int wahl)
{
    // wahl is captured by value because the handler runs after this function has returned.
    modals.on(Abgleich, [wahl](QDialog& d) {
        t::click(t::find<QRadioButton>(d, QStringLiteral("RadioButtonOption%1").arg(wahl)));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
}

} // namespace

class ZahlungseingangTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The cash book of the user; the cash payment test looks for this 3 in CASHBOOKID.
        Global->User->KassenbuchID = 3;
    }

    // runs Neu: fills the editor, hands it the choice and presses "OK", answering the
    // difference dialog with wahl; offen: the editor is expected to stay open, and is cancelled
    int neu(double betrag, const TOffeneRechnungenAuswahl& a, int wahl = 0, int herkunft = Hausbank, bool offen = false)
    {
        t::ModalScript modals;
        // wahl 0 registers no handler for the difference dialog and so states that none is
        // expected.
        if (wahl)
            antworten(modals, wahl);
        // Capturing everything by reference works because Neu below runs the handler before the
        // arguments go out of scope.
        modals.on(Editor, [&](QDialog& d) {
            TFormZahlungseingang& f = editor(d);
            f.EditBetrag->setValue(betrag);
            // An account that is not in the list gives findData -1 and leaves the box without a
            // selection.
            f.ComboBoxHerkunft->setCurrentIndex(f.ComboBoxHerkunft->findData(herkunft));
            // "OK" stays disabled until a choice has been applied, so this comes before the
            // trigger.
            f.AuswahlAnwenden(a);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            EXPECT_EQ(d.isVisible(), offen);
            if (offen) {
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            }
        });
        // Returns the payment's group ID, or kZahlungseingangAbgebrochen when the editor was
        // cancelled.
        return Neu(nullptr);
    }
    // The condition is put into the SQL as it stands; "1 = 1" counts the whole table and is used
    // to show that nothing was written.
    int anzahl(const QString& where) const
    {
        return wert(QStringLiteral("select count(*) from MOV_PAYMENTS where ") + where).toInt();
    }
    double summe(const QString& where) const
    {
        // A sum over no rows is null and becomes 0 here. A result of 0 therefore does not tell a
        // missing row from rows that cancel out; anzahl does.
        return wert(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where ") + where).toDouble();
    }
    // The states met in these tests: 10 unpaid, 20 partly paid, 30 paid, 40 under review.
    int status(int rechnung) const
    {
        return wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(rechnung)).toInt();
    }
};

TEST_F(ZahlungseingangTest, OneInvoiceWithTheUnderAndOverpaymentAnswers)
{
    struct Fall
    {
        const char* name;
        double betrag;
        int wahl; // 0: no difference dialog
        const char* meldung; // the information box, or nullptr
        int status;
        double zahlung; // the row in the main group on the invoice
        const char* weitere; // the other rows as "<where>=<amount>"
        double weitererBetrag;
        // Has a default, so that the rows without a question can leave it out.
        const char* frage = nullptr; // a question answered "Ja"
    };
    // For a shortfall, 100 goes on the invoice in the main group and the missing 19 into a row
    // outside that group, since it was not received. For a surplus, 119 goes on the invoice and 31
    // into a second row of the same group, because both are part of the 150 that came in.
    const Fall faelle[] = {
        { "exact", 119, 0, "Die Rechnung ist vollständig bezahlt.", 30, 119, nullptr, 0 },
        // the invoice's term grants no discount: the user confirms it
        { "cash discount", 100, 2, nullptr, 30, 100, "FINANCIALACCOUNTING = 1 and MAINPAYMENTID <> %1", 19,
            "Soll der Minderbetrag trotzdem als Skontoabzug behandelt werden?" },
        { "bank fee", 100, 3, nullptr, 30, 100, "FINANCIALACCOUNTING = 4 and MAINPAYMENTID <> %1", 19 },
        { "part payment", 100, 1, nullptr, 20, 100, nullptr, 0 },
        { "credit", 150, 1, "als Guthaben des Kunden vermerkt", 30, 119,
            "INVID = -100 and MAINPAYMENTID = %1 and NOTES = 'Guthaben des Kunden' and VATCODE = 1", 31 },
        { "surcharge", 150, 2, nullptr, 30, 119,
            "FINANCIALACCOUNTING = 2 and MAINPAYMENTID = %1 and NOTES = 'Zuschlag zur Rechnung-Nr.: 17'", 31 },
    };
    // Each case gets its own invoice ID, 17 to 22, while the number shown stays 17, so the
    // expected notes are the same in every case.
    int rechnung = 17;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // this-> is needed because the local variable rechnung hides the method of that name.
        this->rechnung(rechnung, KundeA, 119);
        t::MessageScript meldungen;
        if (f.meldung)
            meldungen.expect(QString::fromUtf8(f.meldung), ui::Ok);
        if (f.frage)
            meldungen.expect(QString::fromUtf8(f.frage), ui::Yes);
        TOffeneRechnungenAuswahl a = einzelneRechnung(rechnung, KundeA, 119, QStringLiteral("Anna Amsel"));
        a.RechnungsNr = 17; // the number shown in the notes
        const int gruppe = neu(f.betrag, a, f.wahl);
        ASSERT_GT(gruppe, 0);
        EXPECT_EQ(status(rechnung), f.status);
        // The payment itself has no kind; discount, fee and surcharge rows carry one and fall out
        // of this condition.
        const QString r = QStringLiteral("INVID = %1 and MAINPAYMENTID = %2 and (FINANCIALACCOUNTING is null)")
                              .arg(rechnung)
                              .arg(gruppe);
        EXPECT_EQ(anzahl(r), 1);
        EXPECT_DOUBLE_EQ(summe(r), f.zahlung);
        // Counts from the main group upwards, because discount and fee rows have a group of their
        // own that is expected to be numbered after it. Credit is found under INVID -100.
        const int alle
            = anzahl(QStringLiteral("(INVID = %1 or INVID = -100) and MAINPAYMENTID >= %2").arg(rechnung).arg(gruppe));
        if (f.weitere) {
            // The group is filled in before the second part is added. That part has a %1 of its
            // own for the invoice, and a single arg over the joined text would put the same value
            // into both.
            const QString w = QString::fromUtf8(f.weitere).arg(gruppe)
                + QStringLiteral(" and (INVID = %1 or INVID = -100)").arg(rechnung);
            EXPECT_EQ(anzahl(w), 1);
            EXPECT_DOUBLE_EQ(summe(w), f.weitererBetrag);
            // The payment and one further row; a third would be a double booking.
            EXPECT_EQ(alle, 2);
        } else {
            EXPECT_EQ(alle, 1);
        }
        // a payment on an own account gets its statement line
        EXPECT_EQ(anzahl(r + QStringLiteral(" and BANKINGPAYMENTID > 0 and CASHBOOKID = 0")), 1);
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES;"));
        ++rechnung;
    }
}

// A shortfall is a discount only as the invoice's payment term grants it (2 % within 10 days
// of 1 March): exactly that discount in time is proposed; more, or after the days, or without
// a term, is asked about first with amount and percentage, and "Nein" keeps the choice open.
TEST_F(ZahlungseingangTest, AShortfallIsADiscountOnlyAsTheTermGrantsIt)
{
    struct Fall
    {
        const char* name;
        double prozent; // the term's discount, 0 none
        double betrag;
        const char* datum;
        int vorgeschlagen; // the choice preselected
        const char* frage; // the question, nullptr none
        ui::Button antwort;
        double skonto; // the discount row written, -1 nothing saved
    };
    // The invoice of 100 is dated 1 March, so ten days end on 11 March: 98 paid that day is
    // proposed as discount, 98 paid on the 12th is not. Paying 99 proposes part payment, yet
    // taking the 1 as discount raises no question, because it stays below the 2 granted. Paying 95
    // leaves 5, more than granted, and is asked about.
    const Fall faelle[] = {
        { "the term's discount in time", 2, 98, "2026-03-05", 2, nullptr, ui::NoButton, 2 },
        { "the term's discount on its last day", 2, 98, "2026-03-11", 2, nullptr, ui::NoButton, 2 },
        { "less than the term's discount", 2, 99, "2026-03-05", 1, nullptr, ui::NoButton, 1 },
        { "more than the term's discount", 2, 95, "2026-03-05", 1,
            "Der Minderbetrag von 5,00 EUR sind 5,00 % des Rechnungsbetrags. Die Zahlungsbedingung der Rechnung "
            "gewährt 2,00 % Skonto, das sind 2,00 EUR.",
            ui::Yes, 5 },
        { "after the days", 2, 98, "2026-03-12", 1,
            "Die Zahlungsbedingung der Rechnung gewährt 2,00 % Skonto nur bis zum 11.03.2026; gezahlt wurde am "
            "12.03.2026.",
            ui::Yes, 2 },
        { "no discount in the term", 0, 50, "2026-03-05", 1,
            "Der Minderbetrag von 50,00 EUR sind 50,00 % des Rechnungsbetrags. Die Zahlungsbedingung der Rechnung "
            "gewährt kein Skonto.",
            ui::Yes, 50 },
        { "refused", 0, 50, "2026-03-05", 1, "Soll der Minderbetrag trotzdem als Skontoabzug behandelt werden?", ui::No,
            -1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        rechnung(17, KundeA, 100);
        // Without a percentage the term fields stay as rechnung() left them, which is the case of
        // a term granting no discount.
        if (f.prozent > 0)
            sql(QStringLiteral("update MOV_INVOICES set CASHDISCPERC = %1, CASHDISCDAYS = 10 where ID = 17")
                    .arg(f.prozent, 0, 'f', 2));
        t::MessageScript meldungen;
        if (f.frage)
            meldungen.expect(QString::fromUtf8(f.frage), f.antwort);
        t::ModalScript modals;
        // Stays 0 if the difference dialog does not come up, which matches none of the expected
        // choices.
        int vorgeschlagen = 0;
        modals.on(Abgleich, [&](QDialog& d) {
            // Reads the preselection before the click below changes it.
            for (int i = 1; i <= 3; ++i)
                if (t::find<QRadioButton>(d, QStringLiteral("RadioButtonOption%1").arg(i))->isChecked())
                    vorgeschlagen = i;
            // Discount is picked whatever was proposed, so that each case reaches the check of the
            // term.
            t::click(t::find<QRadioButton>(d, QStringLiteral("RadioButtonOption2")));
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            // After "Nein" the choice stays open and nothing is saved. It has to be cancelled
            // here, and the editor behind it in its own handler.
            EXPECT_EQ(d.isVisible(), f.skonto < 0);
            if (d.isVisible()) {
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            }
        });
        modals.on(Editor, [&](QDialog& d) {
            TFormZahlungseingang& e = editor(d);
            // The term's days are measured against this payment date, so it is set before "OK".
            e.DateEditZahlungsdatum->setValue(QDate::fromString(QString::fromLatin1(f.datum), Qt::ISODate));
            e.EditBetrag->setValue(f.betrag);
            e.ComboBoxHerkunft->setCurrentIndex(e.ComboBoxHerkunft->findData(Hausbank));
            e.AuswahlAnwenden(einzelneRechnung(17, KundeA, 100, QStringLiteral("Anna Amsel")));
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            if (d.isVisible()) {
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            }
        });
        Neu(nullptr);
        EXPECT_EQ(vorgeschlagen, f.vorgeschlagen);
        // Shows that an expected question was really asked; without this a missing question would
        // pass unnoticed.
        EXPECT_EQ(meldungen.pending(), 0);
        // A refusal leaves no trace: no payment row at all and the invoice still unpaid.
        if (f.skonto < 0) {
            EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 0);
            EXPECT_EQ(status(17), 10);
        } else {
            // Payment and discount together make up the 100, for instance 95 and 5, so the invoice
            // counts as paid.
            EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and FINANCIALACCOUNTING = 1")), f.skonto);
            EXPECT_EQ(status(17), 30);
        }
        // The next case inserts invoice 17 again, and the refused case counts the whole payment
        // table, so both have to be empty.
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES;"));
    }
}

TEST_F(ZahlungseingangTest, CreditNeedsAStoredCustomerAndCancelWritesNothing)
{
    rechnung(17, KundeA, 119);
    // Customer 0 stands for one who is not in the master data; rechnung() itself is given a stored
    // customer first.
    sql(QStringLiteral("update MOV_INVOICES set CUSTID = 0 where ID = 17;"));
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("wenn der Kunde in den Stammdaten gespeichert wurde"), ui::Ok);
    // The 31 left over from 150 are to become credit, which needs a stored customer. The editor
    // therefore stays open after the message, and neu cancels it.
    const int gruppe = neu(150, einzelneRechnung(17, 0, 119, QStringLiteral("Laufkunde")), 1, Hausbank, true);
    EXPECT_EQ(gruppe, kZahlungseingangAbgebrochen);
    // The 119 that would fit the invoice are not written either; the payment is saved as a whole
    // or not at all.
    EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 0);
    EXPECT_EQ(status(17), 10);
}

TEST_F(ZahlungseingangTest, ACashPaymentGoesIntoTheCashBookWithoutStatementLine)
{
    rechnung(17, KundeA, 119);
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("als Guthaben des Kunden vermerkt"), ui::Ok);
    // Same surplus as in the credit case, but received in cash, which is account 0.
    const int gruppe = neu(150, einzelneRechnung(17, KundeA, 119, QStringLiteral("Anna Amsel")), 1, kKontoKasse);
    ASSERT_GT(gruppe, 0);
    // The 119 on the invoice and the 31 of credit. The next check wants the cash book on both
    // rows, the credit included.
    EXPECT_EQ(anzahl(QStringLiteral("MAINPAYMENTID = %1").arg(gruppe)), 2);
    EXPECT_EQ(anzahl(QStringLiteral("MAINPAYMENTID = %1 and CASHBOOKID = 3 and ACCOUNTNOID = 0").arg(gruppe)), 2);
    // A payment on an own bank account gets a statement line; for cash neither the link nor the
    // line itself may exist.
    EXPECT_EQ(anzahl(QStringLiteral("BANKINGPAYMENTID is not null")), 0);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS")).toInt(), 0);
}

TEST_F(ZahlungseingangTest, TheRestOfAnOverpaymentSettlesFurtherInvoices)
{
    rechnung(17, KundeA, 119);
    rechnung(18, KundeA, 20);
    // Dated after invoice 17, so that it is a further open invoice and not an older one.
    sql(QStringLiteral("update MOV_INVOICES set INVDATE = '2026-03-03' where ID = 18;"));
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("als Guthaben des Kunden vermerkt"), ui::Ok);
    // 150 less 119 leaves 31; choice 3 puts 20 of it on invoice 18, and the remaining 11 become
    // credit, which the message announces.
    const int gruppe = neu(150, einzelneRechnung(17, KundeA, 119, QStringLiteral("Anna Amsel")), 3);
    EXPECT_EQ(status(17), 30);
    EXPECT_EQ(status(18), 30);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17 and MAINPAYMENTID = %1").arg(gruppe)), 119);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 18 and MAINPAYMENTID = %1 and NOTES = 'Zahlung zur Rechnung-Nr.: "
                                          "18 (automatisch erfasst)'")
                               .arg(gruppe)),
        20);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = -100 and MAINPAYMENTID = %1").arg(gruppe)), 11);
}

TEST_F(ZahlungseingangTest, AnInvoiceOpeningPrefillsTheOpenRest)
{
    // State 20 goes with the 50 paid in the next line: 119 less 50 leaves the 69,00 the editor has
    // to propose.
    rechnung(17, KundeA, 119, 20);
    zahlung(100, 1, 17, KundeA, 50);
    t::ModalScript modals;
    modals.on(Editor, [](QDialog& d) {
        TFormZahlungseingang& f = editor(d);
        EXPECT_EQ(f.EditBetrag->text(), "69,00");
        // The invoice is given by the caller, so there is nothing to search for.
        EXPECT_FALSE(f.ActionRechnungFinden->isVisible());
        EXPECT_EQ(f.LabelRechnungsnummerWert->text(), "17");
        EXPECT_EQ(f.LabelKundeWert->text(), "Anna Amsel");
        f.ComboBoxHerkunft->setCurrentIndex(f.ComboBoxHerkunft->findData(Hausbank));
        bildSichern(d, QStringLiteral("Zahlungseingang_Rechnung"));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Die Rechnung ist vollständig bezahlt."), ui::Ok);
    // The caller owns the transaction: the function writes into it, and the commit has to come
    // before the checks below, which read committed data.
    fb::Transaction tr(DataModuleMain->IB_ConnectionMain);
    // Unlike Neu, this returns the new payment state of the invoice, here 30, and no group ID. The
    // local name hides the fixture's neu.
    const int neu
        = Neu_NachZahlungsstatusaenderungInDerRechnung(17, 17, KundeA, 119, QStringLiteral("Anna Amsel"), 20, tr);
    tr.commit();
    EXPECT_EQ(neu, 30);
    EXPECT_EQ(status(17), 30);
    // The 50 paid before plus the 69 entered now.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 17")), 119);
}

TEST_F(ZahlungseingangTest, TheEditorWaitsForAMatchAndCancelWritesNothing)
{
    rechnung(17, KundeA, 119);
    t::ModalScript modals;
    modals.on(Editor, [](QDialog& d) {
        TFormZahlungseingang& f = editor(d);
        EXPECT_EQ(d.windowTitle(), "Zahlungseingänge");
        // Two separate conditions are checked from here on: the search needs an amount, while "OK"
        // also needs a matched invoice, so the amount alone does not enable it.
        EXPECT_FALSE(f.ActionOK->isEnabled());
        EXPECT_FALSE(f.ActionRechnungFinden->isEnabled());
        f.EditBetrag->setValue(119.0);
        EXPECT_TRUE(f.ActionRechnungFinden->isEnabled());
        EXPECT_FALSE(f.ActionOK->isEnabled());
        f.AuswahlAnwenden(einzelneRechnung(17, KundeA, 119, QStringLiteral("Anna Amsel")));
        EXPECT_TRUE(f.ActionOK->isEnabled());
        bildSichern(d, QStringLiteral("Zahlungseingang_Neu"));
        // F1 explains the focused field
        t::pressKey(f.EditBetrag, Qt::Key_F1);
        ui::BalloonHint* b = f.helpBalloon()->balloon();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->text().contains(QStringLiteral("Betrag ein,")));
        // A choice as constructed, with nothing set, takes the match back: the number is cleared
        // and "OK" is disabled again.
        TOffeneRechnungenAuswahl keine;
        f.AuswahlAnwenden(keine);
        EXPECT_FALSE(f.ActionOK->isEnabled());
        EXPECT_TRUE(f.LabelRechnungsnummerWert->text().isEmpty());
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    EXPECT_EQ(Neu(nullptr), kZahlungseingangAbgebrochen);
    EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 0);
}

TEST_F(ZahlungseingangTest, ACustomerAccountIsSettledOldestFirst)
{
    // the account as the picker's "Kundenkonten" tab shows it: two issued invoices of 100.00 and
    // 50.00 (one under review) and an older draft of 40.00 that nobody owes yet
    struct Fall
    {
        const char* name;
        double betrag;
        // The amounts expected on invoice 21, on invoice 22 and as credit.
        double erste, zweite, guthaben;
        int status1, status2;
    };
    // 120 pays the 100 of invoice 21 and 20 of the 50 on invoice 22, giving states 30 and 20. 200
    // pays both and leaves 50 as credit. An amount of 0 changes nothing: invoice 21 keeps its 40
    // and invoice 22 its 10.
    const Fall faelle[] = {
        { "part of the second", 120, 100, 20, 0, 30, 20 },
        { "rest as credit", 200, 100, 50, 50, 30, 30 },
        { "nothing", 0, 0, 0, 0, 40, 10 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        rechnung(21, KundeA, 100);
        rechnung(22, KundeA, 50);
        rechnung(23, KundeA, 40);
        // Invoice 21 keeps 1 March and so comes before 22. The draft gets the earliest date on
        // purpose: if drafts counted, it would be paid first.
        sql(QStringLiteral("update MOV_INVOICES set INVDATE = '2026-03-02' where ID = 22;"
                           "update MOV_INVOICES set PAYSTATE = 40 where ID = 21;"
                           "update MOV_INVOICES set INVDATE = '2026-02-27', LOCKED = 0 where ID = 23;"));
        t::MessageScript meldungen;
        if (f.guthaben > 0)
            meldungen.expect(QStringLiteral("als Guthaben des Kunden vermerkt"), ui::Ok);
        t::ModalScript modals;
        TOffeneRechnungenAuswahl gewaehlt;
        if (f.betrag > 0)
            modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [&](QDialog& d) {
                auto& p = static_cast<TFormZahlungseingangRechnungsUebersicht&>(d);
                p.PageControl->setActivePageIndex(1);
                ui::GridView* v = p.GridKundenkontenView;
                // The row is looked up by customer ID, as the order of the grid is not taken for
                // granted; -1 means not found.
                int zeile = -1;
                for (int i = 0; i < v->viewRowCount(); ++i)
                    if (v->cellValue(i, QStringLiteral("ID")).toInt() == KundeA)
                        zeile = i;
                ASSERT_GE(zeile, 0);
                ASSERT_TRUE(v->focusRow(zeile));
                // 100 and 50 make 150 in two invoices; with the draft it would be 190 in three.
                EXPECT_EQ(v->cellValue(zeile, QStringLiteral("ANZAHLDERRECHNUNGEN")).toInt(), 2);
                EXPECT_EQ(v->cellText(zeile, QStringLiteral("OFFENERSALDO")), "150,00");
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            });
        modals.on(Editor, [&](QDialog& d) {
            TFormZahlungseingang& e = editor(d);
            e.EditBetrag->setValue(f.betrag);
            e.ComboBoxHerkunft->setCurrentIndex(e.ComboBoxHerkunft->findData(Hausbank));
            if (f.betrag > 0) {
                // Opens the picker from inside the editor; its handler above runs and closes it
                // before this call returns, and the choice is then already applied.
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionRechnungFinden")));
            } else {
                // no amount, no search: the account chosen as the picker would hand it over
                gewaehlt.RechnungsNr = gewaehlt.RechnungsID = kMarkeKundenkonto;
                gewaehlt.KundeID = KundeA;
                gewaehlt.KundeName = QStringLiteral("Anna Amsel");
                gewaehlt.Gesamtbetrag = 150;
                e.AuswahlAnwenden(gewaehlt);
            }
            EXPECT_EQ(e.LabelRechnungsnummerWert->text(), "(Sammelzahlung)");
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            EXPECT_FALSE(d.isVisible());
        });
        const int gruppe = Neu(nullptr);
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 21 and MAINPAYMENTID = %1").arg(gruppe)), f.erste);
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 22 and MAINPAYMENTID = %1").arg(gruppe)), f.zweite);
        // Selected by customer and not by group, which works because the payment table is emptied
        // after each case.
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = -100 and CUSTID = %1").arg(KundeA)), f.guthaben);
        // The draft may get no row in any case, not even when 50 are left over.
        EXPECT_EQ(anzahl(QStringLiteral("INVID = 23")), 0);
        EXPECT_EQ(status(21), f.status1);
        EXPECT_EQ(status(22), f.status2);
        EXPECT_EQ(status(23), 10);
        if (f.erste > 0) {
            EXPECT_EQ(anzahl(QStringLiteral("INVID = 21 and NOTES = 'Zahlung zur Rechnung-Nr.: 21 (automatisch "
                                            "erfasst)'")),
                1);
        }
        // The next case inserts the same three IDs again, and the credit sum above would also
        // count rows left by this one.
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_INVOICES;"));
    }
}

// A customer with 364,87 open and 20,00 of credit owes 344,87: the account list says so, and a
// collective payment of that sum settles the invoice with the credit, leaving neither credit
// nor an open rest. The credit row moves onto the invoice; no money moves.
TEST_F(ZahlungseingangTest, ACollectivePaymentUsesTheCustomersCredit)
{
    rechnung(21, KundeA, 364.87);
    // The credit is a payment row on the credit invoice ID, in a group of its own and on the
    // default account "Hausbank".
    zahlung(9901, 9901, kGuthabenRechnungID, KundeA, 20);
    t::ModalScript modals;
    modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [&](QDialog& d) {
        auto& p = static_cast<TFormZahlungseingangRechnungsUebersicht&>(d);
        p.PageControl->setActivePageIndex(1);
        ui::GridView* v = p.GridKundenkontenView;
        int zeile = -1;
        for (int i = 0; i < v->viewRowCount(); ++i)
            if (v->cellValue(i, QStringLiteral("ID")).toInt() == KundeA)
                zeile = i;
        ASSERT_GE(zeile, 0);
        ASSERT_TRUE(v->focusRow(zeile));
        // 364,87 less the 20,00 of credit.
        EXPECT_EQ(v->cellText(zeile, QStringLiteral("OFFENERSALDO")), "344,87");
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    modals.on(Editor, [&](QDialog& d) {
        TFormZahlungseingang& e = editor(d);
        e.EditBetrag->setValue(344.87);
        e.ComboBoxHerkunft->setCurrentIndex(e.ComboBoxHerkunft->findData(Hausbank));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionRechnungFinden")));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
        EXPECT_FALSE(d.isVisible());
    });
    const int gruppe = Neu(nullptr);
    EXPECT_EQ(status(21), 30);
    // 344.87 received now and the 20 moved over from the credit add up to the full invoice.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 21")), 364.87);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = -100 and CUSTID = %1").arg(KundeA)), 0);
    // the money received is the payment's group; the credit row now pays the invoice, its money
    // (booked when it came in) unchanged
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("MAINPAYMENTID = %1").arg(gruppe)), 344.87);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("ACCOUNTNOID = %1").arg(Hausbank)), 364.87);
    // It is still the row with ID 9901 and its 20; the invoice it belongs to and its note are what
    // changed.
    EXPECT_EQ(anzahl(QStringLiteral("ID = 9901 and INVID = 21 and AMOUNT = 20 and NOTES = 'Verrechnetes Guthaben "
                                    "(automatisch erfasst)'")),
        1);
}

TEST_F(ZahlungseingangTest, TheRestOfAnOverpaymentSkipsDrafts)
{
    // 150.00 on an invoice of 119.00, the rest set against the customer's further invoices: the
    // draft is passed over, the issued one paid, the rest kept as credit
    rechnung(17, KundeA, 119);
    rechnung(18, KundeA, 20);
    rechnung(19, KundeA, 25);
    // The draft is older than invoice 19 and would be next in line, so skipping it cannot be put
    // down to the date order.
    sql(QStringLiteral("update MOV_INVOICES set INVDATE = '2026-03-02', LOCKED = 0 where ID = 18;"
                       "update MOV_INVOICES set INVDATE = '2026-03-03' where ID = 19;"));
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("als Guthaben des Kunden vermerkt"), ui::Ok);
    // 150 less 119 leaves 31; 25 of it pay invoice 19 and 6 stay as credit. Had the draft been
    // paid, its 20 would have left just 11 for invoice 19.
    const int gruppe = neu(150, einzelneRechnung(17, KundeA, 119, QStringLiteral("Anna Amsel")), 3);
    EXPECT_EQ(status(17), 30);
    EXPECT_EQ(status(18), 10);
    EXPECT_EQ(status(19), 30);
    EXPECT_EQ(anzahl(QStringLiteral("INVID = 18")), 0);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = 19 and MAINPAYMENTID = %1").arg(gruppe)), 25);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = -100 and MAINPAYMENTID = %1").arg(gruppe)), 6);
}

TEST_F(ZahlungseingangTest, ACardBatchBooksCommissionsPerInvoice)
{
    const int ids[] = { 31, 32, 33 };
    const double betraege[] = { 100, 200, 300 };
    for (int i = 0; i < 3; ++i) {
        // The middle invoice belongs to the other customer: a card batch is put together by
        // payment condition and period, not by customer.
        rechnung(ids[i], i == 1 ? KundeB : KundeA, betraege[i]);
        // %1 supplies the last digit of the day, giving 10, 11 and 12 February, all inside the
        // period chosen below.
        sql(QStringLiteral("update MOV_INVOICES set PAYCONDITION = 77, INVDATE = '2026-02-1%1' where ID = %2;")
                .arg(i)
                .arg(ids[i]));
    }
    TOffeneRechnungenAuswahl a;
    // The same mark in number and ID tells the editor that this is a card batch; the invoices are
    // found through the payment condition and the period.
    a.RechnungsNr = kMarkeKreditkarte;
    a.RechnungsID = kMarkeKreditkarte;
    a.ZahlungsbedingungID = 77;
    a.ZeitraumVon = QDate(2026, 2, 1);
    a.ZeitraumBis = QDate(2026, 2, 28);
    // The sum of the three invoices, 100 + 200 + 300, and the most the batch accepts.
    a.Gesamtbetrag = 600;

    {
        // more than the period's invoices: refused, the editor stays open
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Auswahlfehler"), ui::Ok);
        // One cent above the total is already refused, and nothing is written.
        EXPECT_EQ(neu(600.01, a, 0, Hausbank, true), kZahlungseingangAbgebrochen);
        EXPECT_EQ(anzahl(QStringLiteral("1 = 1")), 0);
    }

    // 582 of 600 leaves a commission of 18, which is 3 %. It is spread by invoice amount: 97 + 3,
    // 194 + 6 and 291 + 9.
    const int gruppe = neu(582, a);
    ASSERT_GT(gruppe, 0);
    const double netto[] = { 97, 194, 291 }, provision[] = { 3, 6, 9 };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = %1 and MAINPAYMENTID = %2").arg(ids[i]).arg(gruppe)), netto[i]);
        // The commission was not received, so its row lies outside the payment's group. %1 fills
        // both the ID and the number in the note, which are equal here.
        EXPECT_DOUBLE_EQ(summe(QStringLiteral("INVID = %1 and FINANCIALACCOUNTING = 3 and MAINPAYMENTID <> %2 and "
                                              "NOTES = 'Provision zur Rechnung-Nr.: %1'")
                                   .arg(ids[i])
                                   .arg(gruppe)),
            provision[i]);
        // Net amount and commission together cover each invoice in full.
        EXPECT_EQ(status(ids[i]), 30);
    }
}

TEST_F(ZahlungseingangTest, ACardBatchCorrectsTheRounding)
{
    for (int i = 0; i < 3; ++i) {
        // Three equal amounts that do not divide evenly: 97.00 spread over them is 32.333 each.
        rechnung(41 + i, KundeA, 33.33);
        sql(QStringLiteral("update MOV_INVOICES set PAYCONDITION = 77, INVDATE = '2026-02-1%1' where ID = %2;")
                .arg(i)
                .arg(41 + i));
    }
    TOffeneRechnungenAuswahl a;
    a.RechnungsNr = kMarkeKreditkarte;
    a.RechnungsID = kMarkeKreditkarte;
    a.ZahlungsbedingungID = 77;
    a.ZeitraumVon = QDate(2026, 2, 1);
    a.ZeitraumBis = QDate(2026, 2, 28);
    a.Gesamtbetrag = 99.99;
    const int gruppe = neu(97.00, a);
    // Rounded one by one, the shares would be 3 x 32.33 = 96.99 and the commissions 3 x 1.00 =
    // 3.00, each a cent off. The sums must still be exactly 97.00 and 2.99, together the 99.99
    // invoiced; which invoice takes the cent is not fixed here.
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("MAINPAYMENTID = %1").arg(gruppe)), 97.00);
    EXPECT_DOUBLE_EQ(summe(QStringLiteral("FINANCIALACCOUNTING = 3")), 2.99);
}
