// The difference, paid-invoice, reversal-fee and origin dialogs, worked offscreen; each layout
// is grabbed into the test output.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFormZahlungseingangOptionen.h"
#include "velmaro/receivables/uFormZahlungseingangOptionenBezahlteRechnung.h"
#include "velmaro/receivables/uFormZahlungseingangRueckbuchungGebuehren.h"
#include "velmaro/receivables/uFormZahlungseingangsHerkunft.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QRadioButton>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

// A label that is not found gives an empty text, so the comparison with the expected wording fails
// instead of reading through a null pointer.
QString text(QDialog& d, const char* name)
{
    auto* l = t::find<QLabel>(d, QString::fromLatin1(name));
    return l ? l->text() : QString();
}

// n is the number in the button's object name, and the dialogs' return values are checked against
// the same numbering.
QRadioButton* option(QDialog& d, int n)
{
    return t::find<QRadioButton>(d, QStringLiteral("RadioButtonOption%1").arg(n));
}

QComboBox* mwst(QDialog& d)
{
    return t::find<QComboBox>(d, QStringLiteral("ComboBoxMehrwertsteuer"));
}

} // namespace

class ZahlungsdialogeTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The two rates become entries 1 and 2 of the VAT box, after "0 %" at index 0. The codes
        // expected below are these indexes: 1 is 19 %, 2 is 7 %.
        Global->Anwendungsparameter->MehrwertSteuerSatz1 = 19;
        Global->Anwendungsparameter->MehrwertSteuerSatz2 = 7;
    }
};

TEST_F(ZahlungsdialogeTest, AnUnderpaymentOffersPartPaymentDiscountAndFee)
{
    // The script is set up before the call, because the dialog is worked and closed by the handler
    // while the call is still running.
    t::ModalScript modals;
    modals.on(QStringLiteral("FormZahlungseingangOptionen"), [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Abgleich...");
        EXPECT_EQ(text(d, "LabelDifferenz"), "Es ergibt sich ein Minderbetrag von: ");
        // 119 open less 100 received leaves 19 short.
        EXPECT_EQ(text(d, "LabelDifferenzWert"), "19,00 EUR");
        EXPECT_EQ(text(d, "LabelOffenerBetragWert"), "119,00 EUR");
        EXPECT_EQ(text(d, "LabelZahlungseingangsbetragWert"), "100,00 EUR");
        EXPECT_TRUE(text(d, "LabelErklaerung").contains("unterscheidet sich von dem Betrag des Zahlungseingangs"));
        EXPECT_EQ(option(d, 1)->text(), "Als Teilzahlung behandeln (Rechnungsstatus : teilweise bezahlt)");
        EXPECT_EQ(
            option(d, 2)->text(), "Minderbetrag als Skontoabzug behandeln (Rechnungsstatus : vollständig bezahlt)");
        EXPECT_EQ(
            option(d, 3)->text(), "Minderbetrag als Bankgebühr behandeln (Rechnungsstatus : vollständig bezahlt)");
        EXPECT_TRUE(option(d, 1)->isChecked());
        EXPECT_TRUE(mwst(d)->isHidden());
        bildSichern(d, QStringLiteral("Abgleich_Minderbetrag"));
        // Moves away from the preselected part payment, so that the 2 returned below must come
        // from the click.
        t::click(option(d, 2));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    // -7 is no index of the VAT box; finding it unchanged afterwards shows that the function did
    // not write the code.
    int code = -7;
    EXPECT_EQ(ZahlungseingangoptionenAnzeigen(false, code, 1, 119, 100, 119, 0), 2);
    EXPECT_EQ(code, -7); // no VAT in this layout
}

TEST_F(ZahlungsdialogeTest, AnOverpaymentOffersCreditSurchargeAndOffsetting)
{
    struct Fall
    {
        const char* name;
        int wahl; // the choice clicked
        int mwstIndex; // the VAT entry chosen while it is enabled
        // The return value and the VAT code expected after the call; a code of -7 means it was
        // left as it was.
        int ergebnis, code;
    };
    // First row traced: choice 1 with entry 2 returns 1 and sets the code to 2. The surcharge also
    // gets entry 2 but leaves the code at -7, since that choice uses no VAT.
    const Fall faelle[] = {
        { "credit with 7 %", 1, 2, 1, 2 },
        { "surcharge: no VAT", 2, 2, 2, -7 },
        { "offsetting with 0 %", 3, 0, 3, 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        t::ModalScript modals;
        // Taking f by reference is fine here, as the handler runs inside the call made in the same
        // round of the loop.
        modals.on(QStringLiteral("FormZahlungseingangOptionen"), [&f](QDialog& d) {
            EXPECT_EQ(text(d, "LabelDifferenz"), "Es ergibt sich ein Mehrbetrag von: ");
            EXPECT_EQ(text(d, "LabelDifferenzWert"), "31,00 EUR");
            EXPECT_EQ(option(d, 1)->text(), "Mehrbetrag als Guthaben des Kunden verbuchen");
            EXPECT_EQ(option(d, 2)->text(), "Mehrbetrag als Zuschlag behandeln und nicht weiter verbuchen");
            EXPECT_EQ(option(d, 3)->text(),
                "Mehrbetrag mit offenen Rechnungen verrechnen (falls vorhanden) und den "
                "Rest ggf. als Guthaben des Kunden verbuchen");
            EXPECT_TRUE(option(d, 1)->isChecked());
            QComboBox* m = mwst(d);
            EXPECT_FALSE(m->isHidden());
            EXPECT_TRUE(m->isEnabled());
            // Leaves just the handler when it fails, so the entry texts are not read from a box of
            // another size.
            ASSERT_EQ(m->count(), 3);
            EXPECT_EQ(m->itemText(0), "0 %");
            EXPECT_EQ(m->itemText(1), "19,00 %");
            EXPECT_EQ(m->itemText(2), "7,00 %");
            EXPECT_EQ(m->currentIndex(), 1);
            EXPECT_EQ(
                text(d, "LabelMehrwertsteuer"), "Beim etwaigen Kundenguthaben zu verwendender Mehrwertsteuersatz:");
            // One picture is enough for the three cases, and it is taken before any click changes
            // the layout.
            if (f.wahl == 1)
                bildSichern(d, QStringLiteral("Abgleich_Mehrbetrag"));
            // The entry is chosen while choice 1 still keeps the box enabled. Clicking choice 2
            // must then disable it, and going on to choice 1 or 3 must enable it again with the
            // entry kept: the third case comes back with code 0, not the preselected 1.
            m->setCurrentIndex(f.mwstIndex);
            t::click(option(d, 2));
            EXPECT_FALSE(m->isEnabled());
            t::click(option(d, f.wahl));
            EXPECT_EQ(m->isEnabled(), f.wahl != 2);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
        });
        int code = -7;
        // 150 received on 119 open gives the 31,00 EUR surplus shown in the dialog.
        EXPECT_EQ(ZahlungseingangoptionenAnzeigen(false, code, 1, 119, 150, 119, 0), f.ergebnis);
        EXPECT_EQ(code, f.code);
    }
}

// Three separate scenes, each in its own block so that each has its own script: offsetting, credit
// alone, and cancelling.
TEST_F(ZahlungsdialogeTest, ACustomerAccount)
{
    {
        // five open invoices and the payment that covers them: offsetting is preselected
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangOptionen"), [](QDialog& d) {
            EXPECT_TRUE(text(d, "LabelErklaerung").startsWith("Zu diesem Kunden wurden offene Rechnungen gefunden."));
            EXPECT_EQ(option(d, 1)->text(), "Betrag als Guthaben des Kunden verbuchen");
            // Treating the amount as a surcharge belongs to a single invoice, so a customer
            // account shows choices 1 and 3 alone.
            EXPECT_TRUE(option(d, 2)->isHidden());
            EXPECT_TRUE(option(d, 3)->isChecked());
            EXPECT_TRUE(option(d, 3)->text().endsWith(
                "\n(Anzahl Rechnungen: 5, offener Betrag dieser Rechnung(en): 830,00 EUR)"));
            bildSichern(d, QStringLiteral("Abgleich_Kundenkonto"));
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
        });
        int code = -7;
        EXPECT_EQ(ZahlungseingangoptionenAnzeigen(true, code, 5, 830, 830, 830, 0), 3);
        // Nothing was picked in the VAT box, so the preselected entry 1 (19 %) comes back.
        // Offsetting needs a rate too, because a rest may end up as credit.
        EXPECT_EQ(code, 1);
    }
    {
        // no open invoices: only the credit with its VAT rate
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangOptionen"), [](QDialog& d) {
            EXPECT_TRUE(text(d, "LabelErklaerung").startsWith("Der ausgewählte Kunde hat keine offenen Rechnungen."));
            // With nothing to offset there is no choice to make. The result is still 1, the number
            // of the credit choice, although its button is hidden.
            for (int i = 1; i <= 3; ++i)
                EXPECT_TRUE(option(d, i)->isHidden());
            EXPECT_EQ(text(d, "LabelMehrwertsteuer"), "Zu verwendender Mehrwertsteuersatz:");
            bildSichern(d, QStringLiteral("Abgleich_KundenkontoOhneRechnungen"));
            // Entry 2 is the 7 % rate, and it comes back as code 2.
            mwst(d)->setCurrentIndex(2);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
        });
        int code = -7;
        EXPECT_EQ(ZahlungseingangoptionenAnzeigen(true, code, 0, 0, 50, 0, 0), 1);
        EXPECT_EQ(code, 2);
    }
    {
        // Cancelling returns 0, which is no choice number, and leaves the code untouched, so a
        // caller can tell it from every booking choice.
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangOptionen"),
            [](QDialog& d) { EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen"))); });
        int code = -7;
        EXPECT_EQ(ZahlungseingangoptionenAnzeigen(true, code, 2, 300, 100, 300, 0), 0);
        EXPECT_EQ(code, -7);
    }
}

TEST_F(ZahlungsdialogeTest, AnAmountForAPaidInvoice)
{
    struct Fall
    {
        const char* name;
        // False stands for a payment that cannot be deleted; the dialog then explains this and
        // hides the choices.
        bool optionen;
        // The sign picks the layout: positive offers surcharge or booking anew, negative offers
        // bank fee or negative credit.
        double zahlung;
        int wahl; // 0: as preselected
        int mwstIndex;
        int ergebnis, code;
        const char* bild;
    };
    // The result depends on the layout as well as on the choice. Choices 1 and 2 return 1 and 2
    // for a positive amount but 3 and 4 for a negative one. The VAT code is written for the
    // negative credit alone; the bank fee row picks entry 2 and still expects -7.
    const Fall faelle[] = {
        { "surcharge", true, 20, 0, 0, 1, -7, "BezahlteRechnung_Positiv" },
        { "book anew", true, 20, 2, 0, 2, -7, nullptr },
        { "no options", false, 20, 0, 0, 1, -7, "BezahlteRechnung_OhneOptionen" },
        { "bank fee", true, -150, 0, 2, 3, -7, "BezahlteRechnung_Negativ" },
        { "negative credit", true, -150, 2, 0, 4, 0, nullptr },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangOptionenBezahlteRechnung"), [&f](QDialog& d) {
            const QString erklaerung = text(d, "LabelErklaerung");
            if (f.zahlung > 0) {
                EXPECT_TRUE(erklaerung.contains("Der Betrag des Zahlungseingangs ist positiv."));
                EXPECT_EQ(option(d, 1)->text(), "Den Betrag als Zuschlag zur ausgewählten Rechnung verbuchen");
                EXPECT_TRUE(mwst(d)->isHidden());
                // The choice is hidden without options but stays checked, as the check after the
                // branches shows, so "OK" returns 1.
                EXPECT_EQ(option(d, 1)->isHidden(), !f.optionen);
                EXPECT_EQ(erklaerung.contains("können nicht gelöscht werden, da sie entweder von einem Onlinekonto "
                                              "oder aus dem Kassenbuch stammen."),
                    !f.optionen);
                // 100 invoiced less 20 received: the dialog shows 80,00.
                EXPECT_EQ(text(d, "LabelDifferenzWert"), "80,00 EUR");
            } else {
                EXPECT_TRUE(erklaerung.contains("ist negativ und übersteigt den Rechnungsbetrag."));
                EXPECT_EQ(option(d, 1)->text(), "Den verbleibenden Betrag als Bankgebühr verbuchen");
                EXPECT_FALSE(mwst(d)->isHidden());
                // -150 taken back against 100 invoiced leaves -50.
                EXPECT_EQ(text(d, "LabelDifferenzWert"), "-50,00 EUR");
            }
            EXPECT_TRUE(option(d, 1)->isChecked());
            if (f.bild)
                bildSichern(d, QString::fromLatin1(f.bild));
            if (f.wahl)
                t::click(option(d, f.wahl));
            // Set in every case, also where the box is hidden, to show that the surcharge and
            // booking anew ignore it.
            mwst(d)->setCurrentIndex(f.mwstIndex);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
        });
        int code = -7;
        EXPECT_EQ(OptionenZurBezahltenRechnungAnzeigen(f.optionen, code, f.zahlung, 100), f.ergebnis);
        EXPECT_EQ(code, f.code);
    }
}

TEST_F(ZahlungsdialogeTest, TheReversalFee)
{
    struct Fall
    {
        const char* name;
        const char* eingabe;
        // True closes the dialog with "OK"; false goes through cancel and the question whether to
        // save.
        bool ueberOk;
        std::vector<ui::Button> antworten; // to the question on closing
        double ergebnis;
    };
    // Answering yes on cancel returns the amount as "OK" would, 7.25 for "7,25". Refusing returns
    // -99999, which stays apart from 0, the valid result when nothing was typed.
    const Fall faelle[] = {
        { "OK", "12,50", true, {}, 12.5 },
        { "cancel, then no", "12,50", false, { ui::No }, -99999 },
        { "cancel, then yes", "7,25", false, { ui::Yes }, 7.25 },
        { "cancel kept open, then no", "3", false, { ui::Cancel, ui::No }, -99999 },
        { "nothing typed", "", true, {}, 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // One question is expected for each cancel press. Rows closed with "OK" list no answers,
        // as that way asks nothing.
        t::MessageScript boxen;
        for (ui::Button b : f.antworten)
            boxen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), b);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangRueckbuchungGebuehren"), [&f](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Bankgebühren");
            EXPECT_TRUE(
                text(d, "LabelText").endsWith("Bitte geben Sie ggf. die Höhe der entstanden Bankgebühren ein:"));
            auto* e = t::find<ui::DbNumberEdit>(d, QStringLiteral("EditGebuehr"));
            // Emptied first, so that the typed text is the whole content and not added to what the
            // field held on opening.
            e->clear();
            t::typeInto(e, QString::fromLatin1(f.eingabe));
            // The second condition tests the first character and so leaves out the empty input;
            // the picture and the balloon are checked in the "12,50" case closed with "OK".
            if (f.ueberOk && *f.eingabe) {
                bildSichern(d, QStringLiteral("Bankgebuehren"));
                // F1 explains the field in a balloon
                t::pressKey(e, Qt::Key_F1);
                // The cast is not checked at run time; it relies on the handler being bound to
                // this one dialog, which has to derive from ui::DialogBase.
                ui::BalloonHint* b = static_cast<ui::DialogBase&>(d).helpBalloon()->balloon();
                ASSERT_NE(b, nullptr);
                EXPECT_TRUE(b->isShowing());
                EXPECT_TRUE(b->text().contains(QStringLiteral("Bankgebühren ein,")));
            }
            if (f.ueberOk) {
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
                // "OK" has closed the dialog, so no cancel press may follow.
                return;
            }
            // One press per prepared answer. With Cancel and then No, the first press leaves the
            // dialog open and the second closes it without a fee.
            for (size_t i = 0; i < f.antworten.size(); ++i)
                t::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        EXPECT_DOUBLE_EQ(RueckbuchungGebuehren(), f.ergebnis);
        // The caption is read from the first box shown, so there has to be at least one; the "OK"
        // rows show none.
        if (!f.antworten.empty()) {
            EXPECT_EQ(boxen.shown().first().caption, "Daten wurden geändert...");
        }
    }
}

TEST_F(ZahlungsdialogeTest, TheOriginOfAPayment)
{
    // Neither of these accounts may turn up in the lists below: 9003 is an online account and 9004
    // has KIND 1 instead of 2. Option 50 is removed so that the first case starts without a
    // default.
    sql(QStringLiteral("update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values "
                       "(9003, 2, 1, 'Online-Konto', 1) matching (ID);"
                       "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL) values (9004, 1, 1, "
                       "'Kundenkonto') matching (ID);"
                       "delete from SYS_OPTIONS where ID = 50;"));
    struct Fall
    {
        const char* name;
        const char* option50; // nullptr: none
        // -1 means that the caller gives no origin.
        int vorgabe;
        // Whether cash is offered; it decides if "Kasse" is in the list.
        bool bar;
        QStringList liste;
        int vorgewaehlt; // -1: none
        int ergebnis;
    };
    // the sample database brings an own account of its own
    const QStringList mitKasse { "Bankverbindung 1", "Hausbank", "Kasse", "Sparkasse" };
    const QStringList ohneKasse { "Bankverbindung 1", "Hausbank", "Sparkasse" };
    // The rows fix the order of precedence. A given origin beats option 50 (9001 over 9002),
    // option 50 beats cash, and cash is the last resort where it is offered. A given origin that
    // is not listed, like 9003, selects nothing and does not fall back to cash.
    const Fall faelle[] = {
        { "default cash", nullptr, -1, true, mitKasse, 0, 0 },
        { "default cash not offered", nullptr, -1, false, ohneKasse, -1, -1 },
        { "option 50", "9002", -1, true, mitKasse, 9002, 9002 },
        { "given origin", "9002", 9001, false, ohneKasse, 9001, 9001 },
        { "given origin not listed", nullptr, 9003, true, mitKasse, -1, -1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The cases share one database, so each writes or removes option 50 itself and does not
        // inherit it from the case before.
        sql(f.option50 ? QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (50, '%1') "
                                        "matching (ID);")
                             .arg(QString::fromLatin1(f.option50))
                       : QStringLiteral("delete from SYS_OPTIONS where ID = 50;"));
        t::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangsHerkunft"), [&f](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Herkunft des Zahlungseingangs");
            EXPECT_EQ(text(d, "LabelHinweis"), "Geben Sie bitte an, wo die Zahlung eingegangen ist.");
            auto* c = t::find<QComboBox>(d, QStringLiteral("ComboBoxHerkunft"));
            QStringList liste;
            for (int i = 0; i < c->count(); ++i)
                liste << c->itemText(i);
            EXPECT_EQ(liste, f.liste);
            // The index is looked at first: without a selection currentData() is invalid and
            // toInt() gives 0, which is the ID of "Kasse".
            EXPECT_EQ(c->currentIndex() < 0 ? -1 : c->currentData().toInt(), f.vorgewaehlt);
            if (f.vorgewaehlt == 0)
                bildSichern(d, QStringLiteral("Herkunft"));
            // "OK" only with a listed account
            EXPECT_EQ(t::trigger(d, QStringLiteral("ActionOK")), f.vorgewaehlt >= 0);
            // "OK" was refused and the dialog is still open; cancelling closes it and yields -1.
            if (f.vorgewaehlt < 0) {
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            }
        });
        EXPECT_EQ(uFormZahlungseingangsHerkunft::Auswaehlen(f.vorgabe, f.bar), f.ergebnis);
    }
}
