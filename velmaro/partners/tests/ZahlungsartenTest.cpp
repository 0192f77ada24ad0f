// The payment-term editor: defaults of a new term per kind, the paid flag and its moves, the
// lock of the standard term, deletion with its resets undone by Abbrechen, the closing
// question of the window's button.
#include "platform/fb/Query.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormStammdatenZahlungsarten.h"
#include "velmaro/partners/uStammdatenBefehle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

using partner_test::mitDialog;

// Runs the payment-term editor against a test database. Tests drive the open dialog through
// editor() and then check the stored rows with SQL, so they cover both what the window shows and
// what OK or Abbrechen leaves behind.
class ZahlungsartenTest : public partner_test::PartnerTest
{
protected:
    // the standard term as the schema update creates it
    QString vorlagenDaten() const override
    {
        // Extends the base data instead of replacing it. "update or insert ... matching (ID)"
        // yields exactly these values for ID 0 whether or not the row already exists.
        return partner_test::PartnerTest::vorlagenDaten()
            + QStringLiteral("update or insert into SUP_PAYCONDITIONS (ID, LOCATION, KIND, LABEL, BANKINGDAYS, "
                             "BANKCHARGE, REPEATS, REPEATDAYS, PAYDAYS, PAYED, CASHBOOK, REMINDDAYS1, REMINDDAYS2, "
                             "REMINDDAYS3, REMINDDAYS4, REMINDTEXTID1, REMINDTEXTID2, REMINDTEXTID3, REMINDTEXTID4, "
                             "NOREMINDACTIONS) values (0, 1000, 5, '(keine Angabe)', 7, 5, 2, 7, 7, 0, 0, 7, 14, 21, "
                             "28, 5, 6, 7, 8, 0) matching (ID);");
    }
    // Opens the editor through ZahlungsartenBearbeiten and lets fn act on the dialog while that
    // call is running. The result is true after ActionOK and false after ActionAbbrechen, so fn
    // has to end the dialog itself. An ASSERT inside fn leaves only fn, not the calling test.
    bool editor(const std::function<void(TFormStammdatenZahlungsarten&)>& fn)
    {
        bool ergebnis = false;
        mitDialog<TFormStammdatenZahlungsarten>(
            QStringLiteral("FormStammdatenZahlungsarten"), [&] { ergebnis = ZahlungsartenBearbeiten(); }, fn);
        return ergebnis;
    }
    static void name(TFormStammdatenZahlungsarten& f, const QString& text)
    {
        // Kinds count from 1 but the array of name fields from 0, hence the minus 1. The old text
        // is selected first so that typing replaces it.
        QLineEdit* e = f.DBEditName[f.AktuelleArt() - 1];
        e->setFocus();
        e->selectAll();
        ui::test::typeInto(e, text);
    }
};

} // namespace

TEST_F(ZahlungsartenTest, NewTermTakesTheKindOfItsTabAndTheDefaults)
{
    EXPECT_TRUE(editor([&](TFormStammdatenZahlungsarten& f) {
        // The tab has to be chosen before ActionNeu, because the new term takes its kind from it:
        // here KIND = 4 in the query below.
        f.ArtZeigen(zbKreditkarte);
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        // The box shows one less than the column holds: "2" here, while REPEATS is stored as 3.
        EXPECT_EQ(f.DBComboBoxVersuche->currentText(), QStringLiteral("2"));
        name(f, QStringLiteral("Visa"));
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenZahlungsarten"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    }));
    // Only the label was typed, so everything else in this condition is a default the editor
    // filled in, including the four reminder steps and the two bank description lines.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PAYCONDITIONS where LABEL = 'Visa' and KIND = 4 and "
                                  "REPEATS = 3 and PAYDAYS = 7 and REPEATDAYS = 7 and BANKCHARGE = 5 and "
                                  "BANKINGDAYS = 7 and REMINDDAYS1 = 14 and REMINDDAYS4 = 35 and REMINDTEXTID1 = 5 "
                                  "and REMINDTEXTID4 = 8 and PAYED = 0 and CASHBOOK = 0 and "
                                  "BANKINGDESC1 = 'Re.Nr. <RENR>' and BANKINGDESC2 = 'vom <REDAT>'")),
        1);
}

TEST_F(ZahlungsartenTest, PaidFlagGoesToTheCashBookAndAMoveClearsIt)
{
    editor([&](TFormStammdatenZahlungsarten& f) {
        f.ArtZeigen(zbDirekterAusgleich);
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        name(f, QStringLiteral("Bar"));
        ui::test::click(f.DBRadioGroupBezahlt->button(1));
        ui::test::trigger(f, QStringLiteral("ActionNeu")); // saves the first
        // Drops the second new term, which was started only to get the first one saved, and frees
        // the dataset to look for "Bar".
        f.IBOQuerySUP_PAYCONDITIONS->cancel();
        ASSERT_TRUE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("LABEL"), QStringLiteral("Bar")));
        // CASHBOOK was not touched by the test; choosing "paid" sets it as well.
        EXPECT_EQ(f.IBOQuerySUP_PAYCONDITIONS->fieldByName(QStringLiteral("CASHBOOK")).asInteger(), 1);
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PAYCONDITIONS where LABEL = 'Bar' and KIND = 2 and "
                                  "PAYED = 1 and CASHBOOK = 1")),
        1);
    // A second session, so the move starts from the stored row and not from the state left in the
    // first window.
    editor([&](TFormStammdatenZahlungsarten& f) {
        f.ArtZeigen(zbDirekterAusgleich);
        ASSERT_TRUE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("LABEL"), QStringLiteral("Bar")));
        // The move to the kind the term already has is hidden. The array is indexed by kind minus
        // 1, whereas the number in the action name is the kind itself: ActionAendernIn1 moves to
        // KIND = 1.
        EXPECT_FALSE(f.ActionAendernIn[zbDirekterAusgleich - 1]->isVisible());
        ui::test::trigger(f, QStringLiteral("ActionAendernIn1"));
        // The dataset holds only the terms of the tab shown, so the moved term can no longer be
        // found on the old tab.
        EXPECT_FALSE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("LABEL"), QStringLiteral("Bar")));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    // The move clears both flags along with changing the kind: PAYED and CASHBOOK go from 1 back
    // to 0.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PAYCONDITIONS where LABEL = 'Bar' and KIND = 1 and "
                                  "PAYED = 0 and CASHBOOK = 0")),
        1);
}

TEST_F(ZahlungsartenTest, StandardTermCanNeitherBeRenamedDeletedNorMoved)
{
    editor([&](TFormStammdatenZahlungsarten& f) {
        f.ArtZeigen(zbSonstiges);
        // The lock hangs on ID 0, the standard term from vorlagenDaten, which lies on the tab of
        // kind 5.
        ASSERT_TRUE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("ID"), 0));
        EXPECT_FALSE(f.DBEditName[zbSonstiges - 1]->isEnabled());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        EXPECT_FALSE(f.RzMenuButtonVerschieben->isEnabled());
        for (QAction* a : f.ActionAendernIn)
            EXPECT_FALSE(a->isEnabled());
        // trigger reports false for a disabled action, so the move is refused and not merely
        // greyed out.
        EXPECT_FALSE(ui::test::trigger(f, QStringLiteral("ActionAendernIn1")));
        // The Delete key is tried separately because it reaches the grid directly and not through
        // ActionLoeschen.
        ui::test::pressKey(f.GridView[zbSonstiges - 1], Qt::Key_Delete); // asks nothing
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PAYCONDITIONS where ID = 0 and KIND = 5")), 1);
}

TEST_F(ZahlungsartenTest, DeleteThenAbbrechenKeepsTermAndEveryReference)
{
    // Term 901 gets one reference each from a customer, an order and an invoice. With option 7 set
    // below, that makes four places a deletion has to reset.
    sql(QStringLiteral("insert into SUP_PAYCONDITIONS (ID, KIND, LABEL) values (901, 1, '30 Tage netto');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS) values (801, 20001, 'K', 901);"
                       "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PAYCONDITION) values (802, 5001, 1, "
                       "801, 901);"
                       "insert into MOV_INVOICES (ID, INVNO, CUSTID, PAYCONDITION) values (803, 9001, 801, 901);"));
    DataModuleMain->SchreibeOptionsWert(7, QStringLiteral("901"));
    // Adds up the four kinds of reference in one number. arg() replaces every %1 at once, and
    // RDB$DATABASE is Firebird's one-row system table, so the sum comes back as a single row.
    const QString verweise = QStringLiteral(
        "select (select count(*) from BAS_CUSTOMERS where PAYCONDITIONS = %1) + (select count(*) from MOV_ORDERS "
        "where PAYCONDITION = %1) + (select count(*) from MOV_INVOICES where PAYCONDITION = %1) + (select count(*) "
        "from SYS_OPTIONS where ID = 7 and OPTIONVALUE = '%1') from RDB$DATABASE");
    // Deletes term 901 in a new editor session and closes it with the action named in ende, so
    // both endings go through identical steps. The term must already be gone from the open dialog
    // before the ending decides whether that lasts.
    auto loeschen = [&](const char* ende) {
        return editor([&](TFormStammdatenZahlungsarten& f) {
            ASSERT_TRUE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("ID"), 901));
            ui::test::MessageScript boxes;
            boxes.expect(QStringLiteral("Möchten Sie die aktuelle Zahlungsbedingung wirklich löschen?"), ui::Yes);
            ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
            EXPECT_FALSE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("ID"), 901));
            ui::test::trigger(f, QString::fromLatin1(ende));
        });
    };
    EXPECT_FALSE(loeschen("ActionAbbrechen"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PAYCONDITIONS where ID = 901")), 1);
    // All four references still point to 901, so Abbrechen takes back the resets as well as the
    // deletion.
    EXPECT_EQ(zahl(verweise.arg(901)), 4);

    EXPECT_TRUE(loeschen("ActionOK"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PAYCONDITIONS where ID = 901")), 0);
    EXPECT_EQ(zahl(verweise.arg(901)), 0);
    // The references are moved to the standard term 0 and not left pointing at a missing row. A
    // sum of exactly 4 also relies on the test data having no other references to 0.
    EXPECT_EQ(zahl(verweise.arg(0)), 4);
}

TEST_F(ZahlungsartenTest, WindowButtonAsksEvenWithoutChanges)
{
    // Yes ends the editor like OK and No like Abbrechen. Cancel leaves it open, so its false
    // result comes from the Abbrechen that follows.
    const struct
    {
        ui::Button antwort;
        bool ergebnis;
        bool offen; // Cancel keeps the dialog: it is then closed with Abbrechen
    } faelle[] = { { ui::Yes, true, false }, { ui::No, false, false }, { ui::Cancel, false, true } };
    for (const auto& fall : faelle) {
        const bool ergebnis = editor([&](TFormStammdatenZahlungsarten& f) {
            ui::test::MessageScript boxes;
            // The answer must be set up before closeWindow, which brings up the question although
            // nothing was edited.
            boxes.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), fall.antwort);
            ui::test::closeWindow(&f);
            EXPECT_EQ(f.isVisible(), fall.offen);
            // After Cancel the editor is still running; without this trigger the call inside
            // editor() would not return.
            if (fall.offen)
                ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
        });
        EXPECT_EQ(ergebnis, fall.ergebnis);
    }
}

TEST_F(ZahlungsartenTest, MainWindowCommandOpensTheEditor)
{
    StammdatenBefehleEinrichten();
    const auto& befehle = MenueDienste().Dialoge;
    const auto it = befehle.find(QStringLiteral("ActionZahlungsbedingungen"));
    // Has to stop the test here, because it is dereferenced below and an end iterator would be
    // undefined behaviour.
    ASSERT_NE(it, befehle.end());
    ui::test::ModalScript script;
    // Registered before the command is called, since the command returns only once the dialog has
    // been closed by this handler.
    script.on(QStringLiteral("FormStammdatenZahlungsarten"),
        [](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionAbbrechen")); });
    EXPECT_EQ(it->second(), 0); // cancelled
    EXPECT_EQ(script.opened(), QStringList { QStringLiteral("FormStammdatenZahlungsarten") });
    // The command table is shared by the whole process, so the entries are removed again for the
    // tests that follow. it and befehle refer to that table, so it must not be used after this.
    MenueDienste().Dialoge.clear();
}

TEST_F(ZahlungsartenTest, PlaceholdersGoIntoTheTextShownAndTheTargetDateOnlyIntoInvoiceTexts)
{
    editor([&](TFormStammdatenZahlungsarten& f) {
        // The target-date entries need both conditions: the invoice page and a fitting kind. Kind
        // zbDebitorisch fails on the quotes page, and zbKreditkarte fails even on the invoice
        // page.
        const struct
        {
            int art;
            int seite; // 0 quotes, 1 order confirmations, 2 invoices
            bool zahlungsziel;
        } faelle[] = {
            { zbDebitorisch, 2, true },
            { zbSonstiges, 2, true },
            { zbDebitorisch, 0, false },
            { zbKreditkarte, 2, false },
        };
        for (const auto& fall : faelle) {
            f.ArtZeigen(fall.art);
            f.PageControlTexte->setActivePageIndex(fall.seite);
            // The visibility of the menu entries is worked out in reaction to this signal, so the
            // test sends it itself for the chosen page.
            emit f.PageControlTexte->changed(fall.seite);
            for (QAction* a : f.MenuZahlungsziel)
                EXPECT_EQ(a->isVisible(), fall.zahlungsziel) << fall.art << "/" << fall.seite;
        }
        // a kind without terms gets a new one for the placeholder
        f.ArtZeigen(zbKreditkarte);
        f.PageControlTexte->setActivePageIndex(2);
        // With no term to write to, the call starts an insert by itself. The placeholder lands in
        // TEXT_INVOICE because page 2 is active.
        f.MenuVarEinfuegen(QStringLiteral("<M_DATE>"));
        EXPECT_EQ(f.IBOQuerySUP_PAYCONDITIONS->state(), fb::DataSetState::Insert);
        EXPECT_EQ(f.IBOQuerySUP_PAYCONDITIONS->fieldByName(QStringLiteral("TEXT_INVOICE")).asString(),
            QStringLiteral("<M_DATE>"));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Sie müssen den Namen der Zahlungsbedingung eingeben!"), ui::Ok);
        // Changing the tab first has to store the pending term, and a term without a label is
        // refused. The old kind therefore stays active.
        EXPECT_FALSE(f.ArtZeigen(zbDebitorisch)); // refused without a name
        EXPECT_EQ(f.AktuelleArt(), zbKreditkarte);
        // Discards the unnamed insert, so no half-finished term is pending when the dialog is
        // closed.
        f.IBOQuerySUP_PAYCONDITIONS->cancel();
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
}

// A term without "Text auf Rechnungen" shows the sentence its invoices print as the field's
// proposal, built from its days and Skonto by the routine the invoices use.
TEST_F(ZahlungsartenTest, AnEmptyInvoiceTextShowsTheStandardSentenceAsItsProposal)
{
    // Term 31 allows 2 % Skonto within 7 days and full payment within 14, which calls for a
    // sentence with two dates. Term 32 is of the direct kind and already paid, so it has no
    // deadline to name.
    sql(QStringLiteral("insert into SUP_PAYCONDITIONS (ID, LOCATION, KIND, LABEL, PAYDAYS, CASHDISCDAYS, "
                       "CASHDISCPERC) values (31, 1000, 1, '14 Tage, 2 % Skonto 7 Tage', 14, 7, 2);"
                       "insert into SUP_PAYCONDITIONS (ID, LOCATION, KIND, LABEL, PAYDAYS, PAYED) values (32, 1000, "
                       "2, 'Bar', 0, 1);"));
    editor([&](TFormStammdatenZahlungsarten& f) {
        f.ArtZeigen(zbDebitorisch);
        ASSERT_TRUE(f.IBOQuerySUP_PAYCONDITIONS->locate(QStringLiteral("ID"), 31));
        // The memo itself must stay empty. The sentence is only its placeholder text and does not
        // become the term's own invoice text.
        EXPECT_TRUE(f.DBMemoText[2]->toPlainText().isEmpty());
        // The date and percentage markers stay unfilled in the proposal; the term's days and
        // Skonto decide only which sentence is chosen.
        EXPECT_EQ(f.DBMemoText[2]->placeholderText(),
            QStringLiteral(
                "Zahlbar bis <SKONTO DATUM> mit <SKONTO PROZENT> % Skonto, bis <ZAHLUNGSZIEL DATUM> ohne Abzug."));
        // a kind whose invoices need no deadline proposes none
        f.ArtZeigen(zbDirekterAusgleich);
        // The field must also lose the proposal left from term 31 when the tab changes, not just
        // start without one.
        EXPECT_TRUE(f.DBMemoText[2]->placeholderText().isEmpty());
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
}
