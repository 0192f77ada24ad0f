// The header data of a document: the page of each kind, the payment state with its payment
// questions and links, the term that a dunning run fixes, typed terms that do not exist, and
// the dialog "Weitere Daten...".
#include "velmaro/documents/header/tests/MaskenTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

using namespace masken_test;

namespace {

// Reads straight from the header query, so a check sees what the frame wrote into the record and
// not just what a widget displays.
int feld(fb::Query& kopf, const char* name)
{
    return kopf.fieldByName(QLatin1String(name)).asInteger();
}

// the user picks an item of the payment-state combo
void zahlungsstatusWaehlen(TFrameVorgangsKopfDaten& frame, int index)
{
    // The combo's index maps to PAYSTATE as (index + 1) * 10: 0 is state 10, 1 is 20 and 2 is 30.
    // The tests turn it around with status / 10 - 1.
    frame.wwDBComboBoxZahlungsstatus->setCurrentIndex(index);
    // QComboBox sends activated only for a choice made by the user. After setCurrentIndex it must
    // be emitted by hand, or a handler bound to that signal would not run.
    emit frame.wwDBComboBoxZahlungsstatus->activated(index);
}

} // namespace

// The tests share one cycle: open a document in edit state, activate a frame on it, act,
// deactivate the frame, then roll back the engine's transaction. Deactivation comes before the
// rollback, so the frame lets go of the header while its data is still there. A new case that
// skips either step would hand its changes on to the next pass of the loop.
class KopfDatenTest : public MaskenTest
{
protected:
    // invoice 4101 partly paid: a payment with its cash discount (group 1) and a bank
    // payment (group 2) linked to the statement line 77
    void zahlungenAnlegen()
    {
        sql(QStringLiteral(
            "update MOV_INVOICES set PAYSTATE = 20, CUSTID = 501, NAME1 = 'Kunde GmbH' where ID = 4101;"
            "insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT) values (77, null, 20);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, FINANCIALACCOUNTING, "
            "EMPLNAME) values (801, 1, 4101, 501, '2026-03-05', 50, 0, 'Muster');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, FINANCIALACCOUNTING) "
            "values (802, 1, 4101, 501, '2026-03-05', 1.5, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, FINANCIALACCOUNTING, "
            "BANKINGPAYMENTID, EMPLNAME) values (803, 2, 4101, 501, '2026-03-09', 20, null, 77, 'Muster');"));
    }
};

// Runs the same frame class over the five kinds of document and checks which page it selects after
// Aktivieren, together with the captions on that page.
TEST_F(KopfDatenTest, EachKindShowsItsOwnPage)
{
    struct Fall
    {
        TVorgangsart art;
        const char* seite;
        const char* nummer; // the caption of the number row; empty for letters
    } faelle[] = {
        { vaAngebot, "TabSheetAngebot", "Angebots-Nr.:" },
        { vaAuftrag, "TabSheetAuftrag", "Auftrags-Nr.:" },
        { vaLieferschein, "TabSheetLieferschein", "Lieferschein-Nr.:" },
        { vaRechnung, "TabSheetRechnung", "Rechnungs-Nr.:" },
        { vaBrief, "TabSheetBrief", "" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.seite);
        dokument(f.art);
        TFrameVorgangsKopfDaten frame;
        frame.show();
        frame.Aktivieren();
        // ASSERT_NE stops the test here on a null page, because the next lines dereference it.
        QWidget* seite = frame.PageControlKopfdaten->currentWidget();
        ASSERT_NE(seite, nullptr);
        EXPECT_EQ(seite->objectName(), QLatin1String(f.seite));
        QStringList texte;
        // Searches below the current page only. A caption that sits on one of the hidden pages
        // therefore cannot satisfy the check by accident.
        for (QLabel* l : seite->findChildren<QLabel*>())
            texte << l->text();
        if (*f.nummer) {
            EXPECT_TRUE(texte.contains(QLatin1String(f.nummer))) << texte.join(QLatin1Char('|')).toStdString();
        }
        // a delivery note has no payment term at all
        EXPECT_EQ(texte.contains(QStringLiteral("Zahlungsbedingung:")), f.art == vaAngebot || f.art == vaAuftrag);
        frame.Deaktivieren(true);
        engine().IB_TransactionVorgang.rollback();
    }
}

// Setting a partly paid invoice back to open has to ask first. "No" must leave state, combo and
// link as they were, and "Yes" must remove the payments and reset the state.
TEST_F(KopfDatenTest, SettingAnInvoiceWithPaymentsBackToOpenAsksFirst)
{
    // The rows are created once, before the loop, so they have to outlast the rollback that ends
    // the first pass. The second pass needs them again for its visible link.
    zahlungenAnlegen();
    struct Fall
    {
        ui::Button antwort;
        int status;
        bool linkSichtbar;
    } faelle[] = { { ui::No, 20, true }, { ui::Yes, 10, false } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.antwort);
        // The fixture's fakes append to this list and it lives as long as the test, so each pass
        // starts it empty.
        aufrufe.clear();
        fb::Query& kopf = dokument(vaRechnung);
        TFrameVorgangsKopfDaten frame;
        frame.show();
        frame.Aktivieren();
        ASSERT_TRUE(frame.RzURLLabelGeleisteteZahlungen->isVisibleTo(&frame));
        ui::test::MessageScript boxen;
        // The expected box and its answer must be in place before the state is picked, as the
        // question comes up inside that call.
        boxen.expect(QStringLiteral("Wollen Sie den Status dieser Rechnung wirklich auf \"offen\" setzen?"), f.antwort);
        zahlungsstatusWaehlen(frame, 0);
        EXPECT_EQ(feld(kopf, "PAYSTATE"), f.status);
        // After "No" the combo must go back to index 20 / 10 - 1 = 1, although the pick had
        // already moved it to 0. After "Yes" it stays at 10 / 10 - 1 = 0.
        EXPECT_EQ(frame.wwDBComboBoxZahlungsstatus->currentIndex(), f.status / 10 - 1);
        EXPECT_EQ(frame.RzURLLabelGeleisteteZahlungen->isVisibleTo(&frame), f.linkSichtbar);
        if (f.antwort == ui::Yes) {
            // each payment group through the receivables routine, then the statement line
            const QList<QVariantList> soll { { QStringLiteral("LoeschenKomplett"), 1, false },
                { QStringLiteral("LoeschenKomplett"), 2, false },
                { QStringLiteral("BankingPaymentInhaltPruefen"), 77 } };
            // QList compares in order, so group 1 has to go before group 2, and the statement line
            // is checked after both. Group 1 holds two payments yet appears once. The false is the
            // fragen argument: the user has already answered, so the routine must not ask again.
            EXPECT_EQ(aufrufe, soll);
        } else {
            EXPECT_TRUE(aufrufe.isEmpty());
        }
        frame.Deaktivieren(true);
        engine().IB_TransactionVorgang.rollback();
    }
}

// Picking "fully paid" does not write 30 by itself. The frame calls the receivables slot and takes
// over whatever state that returns, which may be the old one.
TEST_F(KopfDatenTest, FullyPaidTakesTheStateTheReceivablesDialogReturns)
{
    struct Fall
    {
        const char* name;
        int ergebnis; // what the payment dialog returns
        int status;
        bool linkSichtbar;
        int kunde; // the customer the dialog is opened for
    } faelle[] = {
        { "recorded", 30, 30, true, -1000 },
        { "nothing recorded", 10, 10, false, -1000 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QVariantList gesehen;
        // The lambda refers to gesehen and f of the current pass, so the slot has to be set anew
        // in each pass. TearDown empties it before another test can call it with dead references.
        VorgangsMaskenDienste().Neu_NachZahlungsstatusaenderungInDerRechnung
            = [&](int rechnung, int nummer, int kunde, int status, double brutto, const QString&, fb::Transaction&) {
                  gesehen = { rechnung, nummer, kunde, status, brutto };
                  return f.ergebnis;
              };
        fb::Query& kopf = dokument(vaRechnung);
        TFrameVorgangsKopfDaten frame;
        frame.show();
        frame.Aktivieren();
        EXPECT_FALSE(frame.RzURLLabelGeleisteteZahlungen->isVisibleTo(&frame));
        // The invoice carries PAYCONDITION 11, and the combo has to show that term's label instead
        // of its key.
        EXPECT_EQ(frame.wwDBLookupComboZahlungsbedingungRechnung->currentText(), QStringLiteral("Standard"));
        zahlungsstatusWaehlen(frame, 2);
        // The state handed over is 10, the one before the pick, and not the 30 that belongs to
        // index 2. The gross amount 119.0 comes from the invoice header.
        EXPECT_EQ(gesehen, (QVariantList { 4101, 9101, f.kunde, 10, 119.0 }));
        // In the second case the user picked index 2, but the dialog returned 10. The header must
        // hold 10 and the combo must return to index 0.
        EXPECT_EQ(feld(kopf, "PAYSTATE"), f.status);
        EXPECT_EQ(frame.wwDBComboBoxZahlungsstatus->currentIndex(), f.status / 10 - 1);
        // The faked dialog writes no payment, so the link's visibility follows the payment state
        // and not the number of payment rows.
        EXPECT_EQ(frame.RzURLLabelGeleisteteZahlungen->isVisibleTo(&frame), f.linkSichtbar);
        if (f.status == 30) {
            frame.resize(420, 320);
            aufnehmen(&frame, QStringLiteral("kopfdaten-rechnung.png"));
        }
        frame.Deaktivieren(true);
        engine().IB_TransactionVorgang.rollback();
    }
}

// The term combo of an invoice is enabled only while the invoice is neither issued nor dunned.
// Each case changes one column, so a failure points at one condition.
TEST_F(KopfDatenTest, TheTermOfADunnedOrIssuedInvoiceCannotChange)
{
    struct Fall
    {
        const char* name;
        const char* aenderung;
        bool frei;
    } faelle[] = {
        { "open", "LOCKED = 0", true },
        { "first reminder", "REMINDDATE1 = '2026-04-01'", false },
        { "issued", "LOCKED = 10", false },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The first statement puts both columns back, so a case does not inherit the change of the
        // one before. In "first reminder" LOCKED is 0 again and the reminder date alone must
        // disable the combo.
        sql(QStringLiteral("update MOV_INVOICES set LOCKED = 0, REMINDDATE1 = null where ID = 4101;"
                           "update MOV_INVOICES set %1 where ID = 4101")
                .arg(QLatin1String(f.aenderung)));
        dokument(vaRechnung);
        TFrameVorgangsKopfDaten frame;
        frame.show();
        frame.Aktivieren();
        EXPECT_EQ(frame.wwDBLookupComboZahlungsbedingungRechnung->isEnabled(), f.frei);
        frame.Deaktivieren(true);
        engine().IB_TransactionVorgang.rollback();
    }
}

// An unknown term must raise the message and leave both the field and the text as they were, while
// a known term is stored by its key.
TEST_F(KopfDatenTest, ATypedTermThatDoesNotExistIsRefused)
{
    fb::Query& kopf = dokument(vaAuftrag);
    TFrameVorgangsKopfDaten frame;
    frame.show();
    frame.Aktivieren();
    auto* liste = ui::test::find<ui::LookupCombo>(frame, QStringLiteral("wwDBLookupComboZahlungsbedingungAuftrag"));
    ASSERT_NE(liste, nullptr);
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Die eingegebene Zahlungsbedingung existiert nicht in Ihren Stammdaten!"), ui::Ok);
    // With the old text selected, the first key replaces it. Without this the typed characters
    // would be added to "Kundenziel".
    liste->lineEdit()->selectAll();
    ui::test::typeInto(liste->lineEdit(), QStringLiteral("Gibt es nicht"));
    // Typing alone does not leave the field, so the signal that ends the editing is sent by hand.
    emit liste->lineEdit()->editingFinished();
    // Order 1102 was inserted with term 12, "Kundenziel". Both the key and the displayed text must
    // come back after the refusal.
    EXPECT_EQ(feld(kopf, "PAYCONDITION"), 12);
    EXPECT_EQ(liste->currentText(), QStringLiteral("Kundenziel"));
    // a term of the list is taken
    liste->lineEdit()->selectAll();
    ui::test::typeInto(liste->lineEdit(), QStringLiteral("Bar"));
    emit liste->lineEdit()->editingFinished();
    // "Bar" is resolved to its key 13, so the header stores the key and not the typed text.
    EXPECT_EQ(feld(kopf, "PAYCONDITION"), 13);
    frame.Deaktivieren(true);
    engine().IB_TransactionVorgang.rollback();
}

// Both cases type the same number 5199, so the button alone decides the outcome: OK keeps 5199,
// cancel brings back 5102.
TEST_F(KopfDatenTest, TheDialogPostsOnOkAndCancelsOtherwise)
{
    struct Fall
    {
        const char* aktion;
        signed char ergebnis;
        const char* nummer;
    } faelle[] = { { "ActionOK", 1, "5199" }, { "ActionAbbrechen", 0, "5102" } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.aktion);
        fb::Query& kopf = dokument(vaAuftrag);
        // dokument() leaves the header in edit state. Posting it first gives the cancel case a
        // stored record to return to and lets the dialog start from Browse.
        kopf.post();
        ui::test::ModalScript dialoge;
        // The handler must be registered before VorgangsKopfDatenZeigen is called, because that
        // call is modal and comes back only once the dialog is closed.
        dialoge.on(QStringLiteral("FormVorgangsKopfDaten"), [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Weitere Daten..."));
            auto* nummer = ui::test::find<QLineEdit>(d, QStringLiteral("wwDBEditNummerAuftrag"));
            nummer->selectAll();
            ui::test::typeInto(nummer, QStringLiteral("5199"));
            ui::test::pressKey(nummer, Qt::Key_Return);
            if (f.ergebnis == 1)
                aufnehmen(&d, QStringLiteral("kopfdaten-dialog.png"));
            ui::test::trigger(d, QLatin1String(f.aktion));
        });
        EXPECT_EQ(VorgangsKopfDatenZeigen(), f.ergebnis);
        // Whichever button was used, the dialog must not leave the header in edit state.
        EXPECT_EQ(kopf.state(), fb::DataSetState::Browse);
        EXPECT_EQ(kopf.fieldByName(QStringLiteral("ORDERNO")).asString(), QLatin1String(f.nummer));
        engine().IB_TransactionVorgang.rollback();
    }
}

// The customer's reference is kept in the order, so the invoice page may edit it only if the
// invoice belongs to exactly one order.
TEST_F(KopfDatenTest, TheReferenceOfAOneToOneInvoiceBelongsToItsOrder)
{
    sql(QStringLiteral("update MOV_ORDERS set CUSTORDERNO = 'B-77' where ID = 1102"));
    struct Fall
    {
        const char* name;
        int auftrag; // the engine's order of the invoice; 0: a collective invoice
        bool frei;
        const char* text;
    } faelle[] = { { "1:1 invoice", 1102, true, "B-77" }, { "collective invoice", 0, false, "" } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TDataModuleVorgaenge& e = engine();
        // Opening an invoice through dokument() does not load its order, so order 1102 is opened
        // here by its key. It is open in both passes, which leaves AuftragID as the only
        // difference.
        e.IBOQueryMOV_ORDERS.close();
        e.IBOQueryMOV_ORDERS.params(0).setInteger(1102);
        e.IBOQueryMOV_ORDERS.open();
        dokument(vaRechnung);
        // Set before the frame is activated. With 0 the field must be empty and disabled, although
        // the order query still holds "B-77".
        e.AuftragID = f.auftrag;
        TFrameVorgangsKopfDaten frame;
        frame.show();
        frame.Aktivieren();
        EXPECT_EQ(frame.EditKundenReferenzRechnung->isEnabled(), f.frei);
        EXPECT_EQ(frame.EditKundenReferenzRechnung->text(), QLatin1String(f.text));
        if (f.frei) {
            frame.EditKundenReferenzRechnung->selectAll();
            ui::test::typeInto(frame.EditKundenReferenzRechnung, QStringLiteral("B-78"));
            // The typed text must reach the order's record with the last key, as nothing here ends
            // the editing first.
            EXPECT_EQ(
                e.IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("CUSTORDERNO")).asString(), QStringLiteral("B-78"));
        }
        frame.Deaktivieren(true);
        // Typing has put the order query into an unposted change. It is cancelled before the query
        // is closed and the transaction rolled back, so "B-78" does not reach the next pass.
        e.IBOQueryMOV_ORDERS.cancel();
        e.IBOQueryMOV_ORDERS.close();
        e.IB_TransactionVorgang.rollback();
    }
}

// The state that the payments dialog ends with must come back into header, combo and link.
TEST_F(KopfDatenTest, ThePaymentsLinkTakesTheStateOfThePaymentsDialog)
{
    zahlungenAnlegen();
    fb::Query& kopf = dokument(vaRechnung);
    TFrameVorgangsKopfDaten frame;
    frame.show();
    frame.Aktivieren();
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormGeleisteteZahlungen"), [](QDialog& d) {
        // the fake deletes each group and recomputes "offen"
        ui::test::trigger(d, QStringLiteral("ActionLoeschen"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    // Comes back only after the script has closed the dialog, so the checks below see the final
    // state.
    emit frame.RzURLLabelGeleisteteZahlungen->linkActivated(QStringLiteral("#"));
    // Starts at 20 from zahlungenAnlegen. The fixture's LoeschenKomplett reports 10 through its
    // status argument, and that value must arrive here.
    EXPECT_EQ(feld(kopf, "PAYSTATE"), 10);
    EXPECT_EQ(frame.wwDBComboBoxZahlungsstatus->currentIndex(), 0);
    EXPECT_FALSE(frame.RzURLLabelGeleisteteZahlungen->isVisibleTo(&frame));
    frame.Deaktivieren(true);
    engine().IB_TransactionVorgang.rollback();
}
