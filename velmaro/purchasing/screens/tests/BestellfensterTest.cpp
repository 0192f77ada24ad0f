// The purchase-order window, its address frame and header dialog on the engine's document
// transaction, with a page view that records what the window asks of it.
#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/purchasing/screens/tests/BestellungTestDatenbank.h"
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"

#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/documents/editor/uFormVorgangsTexte.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

namespace bestellung_test {
namespace {

// records the window's calls and lets the test click a field of the page
class FalscheVorschau : public TBestellVorschau
{
public:
    // The list is held by reference and belongs to the fixture, so it can still be read after the
    // window and this view are gone. The label is a child of the given parent.
    explicit FalscheVorschau(QStringList& aufrufe, QWidget* parent)
        : aufrufe_(aufrufe)
        , widget_(new QLabel(S("Seitenansicht"), parent))
    {
    }
    QWidget* widget() override { return widget_; }
    void BestellungAnzeigen(int id, bool, const QString& modus, fb::Transaction*) override
    {
        // Each call leaves one text in the list, here for example "Anzeigen 1501 PREVIEW", so that
        // tests can compare both the calls and their order.
        aufrufe_ << S("Anzeigen %1 %2").arg(id).arg(modus);
    }
    void RechnungReportAktualisieren() override { aufrufe_ << S("Aktualisieren"); }
    void Drucken() override { aufrufe_ << S("Drucken"); }

private:
    QStringList& aufrufe_;
    QLabel* widget_;
};

class BestellfensterTest : public BestellungTest
{
protected:
    void SetUp() override
    {
        BestellungTest::SetUp();
        // A skip or failure in the base only ends the base's own SetUp. Without this return the
        // hooks would be set for a test that does not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window asks this hook for its page view, so the hook has to be set before a window
        // is created.
        uFormBestellungen::VorschauErzeugen() = [this](QWidget* parent) {
            auto v = std::make_unique<FalscheVorschau>(aufrufe, parent);
            vorschau = v.get();
            return v;
        };
        // Stands in for creating a supplier: it inserts a row with the fixed ID 799 and returns
        // that ID. It works in the caller's transaction, so a rollback of the document also takes
        // the supplier back.
        BestellMaskenDienste().LieferantenAnlegen = [this](fb::Transaction* t, TLieferantenRecord& l) {
            fb::Statement s(engine().Verbindung(), t);
            s.setSql(S("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, STREET, CITY) values (799, 799, :NAME1, :STREET, "
                       ":CITY)"));
            s.paramByName(S("NAME1")).setString(l.NAME1);
            s.paramByName(S("STREET")).setString(l.STREET);
            s.paramByName(S("CITY")).setString(l.CITY);
            s.execute();
            return 799;
        };
    }
    void TearDown() override
    {
        // Both hooks are global and hold a pointer to this fixture. They are emptied here,
        // otherwise a later window would call into a destroyed object.
        uFormBestellungen::VorschauErzeugen() = nullptr;
        BestellMaskenDienste() = {};
        BestellungTest::TearDown();
    }
    QString kopfText(const char* feld) { return engine().IBOQueryMOV_PURCHASE.fieldByName(S(feld)).asString(); }
    QStringList aufrufe;
    FalscheVorschau* vorschau = nullptr;
};

// "Abbrechen" as a user who keeps nothing: No when the window asks whether to keep the changes
// the engine reports; other boxes go to the handler in place
void abbrechenOhneSpeichern(QWidget& fenster)
{
    ui::MessageHandler vorher;
    // The handler refers to the local variable that receives the previous handler, so it must not
    // outlive this function. That is why the previous one is put back at the end.
    vorher = ui::setMessageHandler([&vorher](const ui::MessageRequest& r) {
        if (r.caption == QStringLiteral("Daten wurden geändert..."))
            return ui::No;
        // Without an earlier handler the box is answered with its default button, so no real box
        // can block the test.
        return vorher ? vorher(r) : ui::defaultButtonOf(r);
    });
    ui::test::trigger(fenster, QStringLiteral("ActionAbbrechen"));
    ui::setMessageHandler(vorher);
}

} // namespace

TEST_F(BestellfensterTest, SwitchingTabsAloneClosesWithoutAQuestion)
{
    zeilenAnlegen(2);
    oeffnen();
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellungen"), [this](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        // Opening already shows the page, before any tab is touched, with the order's ID and the
        // preview mode.
        EXPECT_EQ(aufrufe.value(0), S("Anzeigen 1501 PREVIEW"));
        // LOCKED 0: no goods receipt
        EXPECT_FALSE(f.ActionKomplettlieferung->isEnabled());
        EXPECT_FALSE(f.ActionTeillieferung->isEnabled());
        f.PageControl->setCurrentIndex(1);
        ablegen(d, "fenster-eingabe.png");
        f.PageControl->setCurrentIndex(2);
        ablegen(d, "fenster-erweitert.png");
        f.PageControl->setCurrentIndex(0);
        ablegen(d, "fenster-vorschau.png");
        // Changing tabs writes input back into the header. With nothing typed this must not look
        // like a change, so closing may not ask.
        ui::test::MessageScript keineFrage;
        d.reject(); // the close box
    });
    // 3 means left without saving. A saved order gives 1, and the two goods receipts give 20 and
    // 21.
    EXPECT_EQ(BestellungZeigen(), 3);
}

TEST_F(BestellfensterTest, TheWindowReopensWhereItWasLeft)
{
    zeilenAnlegen(1);
    oeffnen();
    // Differs from the sizes and places a window would get by itself, so a match in the second
    // window can only come from the remembered values.
    const QRect platz(30, 40, 900, 620);
    {
        // The first script ends with this block, because the second one answers a dialog of the
        // same name.
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormBestellungen"), [&](QDialog& d) {
            auto& f = static_cast<TFormBestellungen&>(d);
            f.PageControl->setCurrentIndex(1);
            d.resize(platz.size());
            d.move(platz.topLeft());
            ui::test::MessageScript keineFrage;
            d.reject();
        });
        EXPECT_EQ(BestellungZeigen(), 3);
    }
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellungen"), [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        EXPECT_EQ(f.PageControl->currentIndex(), 1);
        EXPECT_EQ(d.size(), platz.size());
        EXPECT_EQ(d.pos(), platz.topLeft());
        ui::test::MessageScript keineFrage;
        d.reject();
    });
    // The order is not opened again in between: leaving the window keeps the engine's document
    // usable for the next one.
    EXPECT_EQ(BestellungZeigen(), 3);
}

TEST_F(BestellfensterTest, LeavingTheInputTabRefreshesThePreviewWithTheTypedValues)
{
    zeilenAnlegen(1);
    oeffnen();
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellungen"), [this](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        f.PageControl->setCurrentIndex(1);
        ui::test::typeInto(f.FrameBestellungAdresseingabe1->EditStrasse, S("Neue Straße 9"));
        // The entry from opening the window is dropped, so the comparison below sees only what the
        // change of tab caused.
        aufrufe.clear();
        f.PageControl->setCurrentIndex(0);
        EXPECT_EQ(aufrufe, QStringList { S("Aktualisieren") });
        // The typed street is in the header without being saved. Leaving the tab has to write the
        // fields first, otherwise the refreshed page would show the old street.
        EXPECT_EQ(kopfText("STREET"), S("Neue Straße 9"));
        {
            ui::test::MessageScript boxen;
            // Cancel takes back the closing, not the input: the window stays open and the OK
            // action can still end it with result 1.
            boxen.expect(S("Möchten Sie diese Änderungen speichern?"), ui::Cancel);
            d.reject();
        }
        ui::test::trigger(d, S("ActionOK"));
    });
    EXPECT_EQ(BestellungZeigen(), 1);
}

TEST_F(BestellfensterTest, DeliveryActionsNeedAnIssuedOpenOrder)
{
    struct Fall
    {
        // LOCKED 10 alone does not free the delivery actions, as the pair 10 and 30 shows; they
        // also need state 20.
        int gesperrt, status;
        bool frei;
    } faelle[] = { { 0, 10, false }, { 10, 30, false }, { 10, 20, true } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.status);
        // The header is changed before the order is opened, since the window decides on the values
        // it finds in the engine's header.
        sql(S("update MOV_PURCHASE set LOCKED = %1, PURCHASESTATE = %2 where ID = 1501")
                .arg(fall.gesperrt)
                .arg(fall.status));
        oeffnen();
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormBestellungen"), [&](QDialog& d) {
            auto& f = static_cast<TFormBestellungen&>(d);
            EXPECT_EQ(f.ActionKomplettlieferung->isEnabled(), fall.frei);
            EXPECT_EQ(f.ActionTeillieferung->isEnabled(), fall.frei);
            abbrechenOhneSpeichern(d);
        });
        EXPECT_EQ(BestellungZeigen(), 3);
        // Ends the document transaction, so the next pass can change the same header row and then
        // reads it anew.
        engine().IB_TransactionVorgang.rollback();
    }
}

TEST_F(BestellfensterTest, AnotherTextModuleReplacesBothTexts)
{
    sql(S("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
          "values (908, 1, 8, 0, 'Kurz', 'Bitte liefern Sie:', null)"));
    // Both texts start with a value, so it shows whether each of them is really replaced.
    sql(S("update MOV_PURCHASE set TEXT1 = 'alt', TEXT2 = 'alt' where ID = 1501"));
    oeffnen();
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellungen"), [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        f.PageControl->setCurrentIndex(2);
        // The picker opens on top of the order window while the outer handler is still running, so
        // it needs a script of its own.
        ui::test::ModalScript auswahl;
        auswahl.on(S("FormTextbausteineAuswahl"), [](QDialog& a) {
            auto& picker = static_cast<TFormTextbausteineAuswahl&>(a);
            ASSERT_TRUE(picker.IBOQuerySYS_TEXTMODULES->locate(S("ID"), 908));
            ui::test::trigger(a, S("ActionUebernehmen"));
        });
        ui::test::MessageScript boxen;
        boxen.expect(S("Möchten Sie wirklich beide Texte ersetzen?"), ui::Yes);
        // Opens the picker and asks before replacing, which is why both answers are prepared above
        // this call.
        f.TextbausteinWechseln();
        // the closing text of the module is empty, it replaces the old one all the same
        EXPECT_EQ(kopfText("TEXT1"), S("Bitte liefern Sie:"));
        EXPECT_TRUE(engine().IBOQueryMOV_PURCHASE.fieldByName(S("TEXT2")).isNull());
        abbrechenOhneSpeichern(d);
    });
    BestellungZeigen();
}

TEST_F(BestellfensterTest, ATypedSupplierIsMinus1000AndTheSaveBoxCreatesIt)
{
    // The order starts without a supplier and without a name, so whatever appears in these fields
    // comes from the typing below.
    sql(S("update MOV_PURCHASE set SUPPLIERID = null, NAME1 = null where ID = 1501"));
    oeffnen();
    TFrameBestellungAdresseingabe f;
    f.Aktivieren();
    ablegen(f, "adresse-ohne-lieferant.png");
    ui::test::typeInto(f.EditFirmenname, S("Ganz Neu GmbH"));
    f.KundeneingabePruefen();
    // -1000 marks a supplier that exists only as typed text in this order and has no row in the
    // supplier table.
    EXPECT_EQ(engine().IBOQueryMOV_PURCHASE.fieldByName(S("SUPPLIERID")).asInteger(), -1000);
    ablegen(f, "adresse-getippt.png");
    f.CheckBoxSpeichern->setChecked(true);
    // With the box ticked, closing the frame calls the hook that creates suppliers and puts the
    // returned 799 in place of -1000.
    EXPECT_EQ(f.Deaktivieren(true), 1);
    EXPECT_EQ(engine().IBOQueryMOV_PURCHASE.fieldByName(S("SUPPLIERID")).asInteger(), 799);
    // The new row is not committed yet, so it has to be read in the document transaction; another
    // transaction would not see it.
    fb::Statement s(engine().Verbindung(), &engine().IB_TransactionVorgang);
    s.setSql(S("select NAME1 from BAS_SUPPLIER where ID = 799"));
    s.execute();
    ASSERT_TRUE(s.hasRow());
    EXPECT_EQ(s.fields(0).asString(), S("Ganz Neu GmbH"));
}

TEST_F(BestellfensterTest, TakingOverAnotherSupplierWarnsOfItsDiscount)
{
    struct Fall
    {
        // The two suppliers lead to different warnings. A fragment of the text is enough to tell
        // which of them appeared.
        int lieferant;
        const char* warnung;
    } faelle[] = { { 702, "voreingestellten Rabatt" }, { 703, "Beachten Sie bitte, dass dieser Lieferant" } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.lieferant);
        oeffnen();
        TFrameBestellungAdresseingabe f;
        f.Aktivieren();
        {
            ui::test::MessageScript boxen;
            boxen.expect(S(fall.warnung), ui::Ok);
            f.LieferantenUebernehmen(fall.lieferant);
        }
        // The warning only informs: after OK the new supplier is in the header.
        EXPECT_EQ(engine().IBOQueryMOV_PURCHASE.fieldByName(S("SUPPLIERID")).asInteger(), fall.lieferant);
        f.Deaktivieren(false);
        // Takes the new supplier back, so the second case starts from the original one again.
        engine().IB_TransactionVorgang.rollback();
    }
}

TEST_F(BestellfensterTest, ContactLinkNewThenBackRestoresTheContact)
{
    // The order begins with a stored contact, since only then is there something the second click
    // can bring back.
    sql(S("update MOV_PURCHASE set CONTACTID = 801, CONTACTNAME1 = 'Einkauf' where ID = 1501"));
    oeffnen();
    TFrameBestellungAdresseingabe f;
    f.Aktivieren();
    ablegen(f, "adresse-stamm.png");
    // the call and e-mail menus name the supplier
    f.KontextmenueAnpassen();
    EXPECT_FALSE(f.MenuLieferantenAnrufen->title().isEmpty());
    EXPECT_FALSE(f.MenuEmailSenden->title().isEmpty());
    EXPECT_EQ(f.LinkKontakt->linkText(), S("(neu...)"));
    f.KontaktLinkKlick();
    // -1000 is used for contacts in the same way as for suppliers: a typed one without a stored
    // row. The link changes its caption and now leads back.
    EXPECT_EQ(engine().IBOQueryMOV_PURCHASE.fieldByName(S("CONTACTID")).asInteger(), -1000);
    EXPECT_EQ(f.LinkKontakt->linkText(), S("(zurück)"));
    f.KontaktLinkKlick();
    // The second click restores the number together with the name, so the frame has to remember
    // the old contact while the new one is being entered.
    EXPECT_EQ(engine().IBOQueryMOV_PURCHASE.fieldByName(S("CONTACTID")).asInteger(), 801);
    EXPECT_EQ(kopfText("CONTACTNAME1"), S("Einkauf"));
    // "Felder leeren": the client firm's country
    sql(S("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (61, 'A') matching (ID)"));
    // Emptying the fields does not leave the country blank; it is set from option 61, while the
    // link to the supplier becomes null.
    f.FelderLeeren();
    EXPECT_EQ(kopfText("COUNTRY"), S("A"));
    EXPECT_TRUE(engine().IBOQueryMOV_PURCHASE.fieldByName(S("SUPPLIERID")).isNull());
    // a supplier number that is no whole number
    f.EditLieferantennummer->setText(S("abc"));
    ui::test::MessageScript boxen;
    boxen.expect(S("Geben Sie bitte einen ganzzahligen Wert ein!"), ui::Ok);
    // Setting the text alone checks nothing, so the check is called here directly. It has to catch
    // the letters before they are used as a number.
    f.LieferantennummerPruefen();
}

TEST_F(BestellfensterTest, GoodsReceiptResultsOnlyWhenTheCheckPasses)
{
    // Unlocks the two receipt actions; otherwise they would be disabled and the check behind them
    // would not be reached.
    sql(S("update MOV_PURCHASE set LOCKED = 10 where ID = 1501"));
    for (const auto& [aktion, ergebnis] :
        { std::pair { "ActionKomplettlieferung", 21 }, std::pair { "ActionTeillieferung", 20 } }) {
        SCOPED_TRACE(aktion);
        // without a line of an article the check refuses, the window stays open
        oeffnen();
        ui::test::ModalScript dialoge;
        // The name from the structured binding is copied into a capture of its own, because C++17
        // does not allow a lambda to capture the binding itself.
        dialoge.on(S("FormBestellungen"), [&, aktion = aktion](QDialog& d) {
            {
                ui::test::MessageScript boxen;
                boxen.expect(S("Geben Sie bitte mindestens einen Artikel an!"), ui::Ok);
                ui::test::trigger(d, S(aktion));
            }
            // The refusal must not end the dialog, so the user can still add an article.
            EXPECT_TRUE(d.isVisible());
            abbrechenOhneSpeichern(d);
        });
        EXPECT_EQ(BestellungZeigen(), 3);
        engine().IB_TransactionVorgang.rollback();
    }
    zeilenAnlegen(1);
    // The line now names an article by its ID, which is what the check asks for.
    sql(S("update MOV_PURCHASE_POSITIONS set ARTID = 811 where PURCHASEID = 1501"));
    for (const auto& [aktion, ergebnis] :
        { std::pair { "ActionKomplettlieferung", 21 }, std::pair { "ActionTeillieferung", 20 } }) {
        SCOPED_TRACE(aktion);
        oeffnen();
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormBestellungen"), [aktion = aktion](QDialog& d) { ui::test::trigger(d, S(aktion)); });
        // The window closes itself and only reports the choice, 21 for the complete and 20 for the
        // partial receipt, so the caller learns from the number what was asked for.
        EXPECT_EQ(BestellungZeigen(), ergebnis);
        engine().IB_TransactionVorgang.rollback();
    }
}

TEST_F(BestellfensterTest, AFailedAddressDialogRollsBackAndKeepsTheHeader)
{
    sql(S("update MOV_PURCHASE set SUPPLIERID = -1000, NAME1 = 'Vorher' where ID = 1501"));
    // Replaces the fixture's hook by one that fails: -1 in place of an ID means that no supplier
    // was created.
    BestellMaskenDienste().LieferantenAnlegen = [](fb::Transaction*, TLieferantenRecord&) { return -1; };
    oeffnen();
    // The window is built but not shown; the click on the page is passed to it directly below.
    TFormBestellungen fenster;
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellAdresse"), [](QDialog& d) {
        auto& f = *static_cast<TFormBestellAdresse&>(d).FrameBestellungAdresseingabe1;
        ui::test::typeInto(f.EditFirmenname, S("Nachher"));
        f.CheckBoxSpeichern->setChecked(true);
        ui::test::trigger(d, S("ActionOK"));
    });
    ui::test::MessageScript boxen;
    boxen.expect(S("Beim Speichern des Lieferanten ist ein Fehler aufgetreten."), ui::Ok);
    // A click on the name on the page opens the address dialog. Its OK first writes the new name
    // and then fails to create the supplier, so a written header has to be undone.
    fenster.ReportKlickVerarbeiten(S("M_NAME1"));
    // The old name is back although the document transaction is still open: only the work since
    // the dialog's savepoint was undone.
    EXPECT_EQ(kopfText("NAME1"), S("Vorher"));
    EXPECT_EQ(engine().IBOQueryMOV_PURCHASE.fieldByName(S("SUPPLIERID")).asInteger(), -1000);
    // the savepoint is gone, another one of the name can be set
    EXPECT_NO_THROW(engine().SavepointSetzen(S("FormAdresse")));
}

TEST_F(BestellfensterTest, ARenamedSupplierFolderFollowsOnlyACommit)
{
    const QString dokumente = QString::fromStdString((*home_ / "Dokumente").string());
    // The document folder is moved into the test's own directory, so that no real folders are
    // touched.
    Global->Pfade->Dokumente = dokumente;
    // Number and name together make up the folder's name, so renaming the supplier calls for
    // another folder.
    const QString alt = LieferantenDokumenteOrdner(S("701"), S("Lieferant KG"));
    const QString neu = LieferantenDokumenteOrdner(S("701"), S("Lieferant AG"));
    ASSERT_TRUE(QDir().mkpath(alt));
    // The rollback comes first, because it leaves the supplier and the folder as they were. After
    // the commit both carry the new name and the case could not be repeated.
    for (const bool speichern : { false, true }) {
        SCOPED_TRACE(speichern);
        oeffnen();
        {
            TFrameBestellungAdresseingabe f;
            f.Aktivieren();
            f.EditFirmenname->setText(S("Lieferant AG"));
            // In Qt, setText() does not emit textEdited, which is kept for input by the user. It
            // is emitted by hand so the frame learns of the change.
            emit f.EditFirmenname->textEdited(S("Lieferant AG"));
            ASSERT_TRUE(f.LieferantGeaendert());
            f.CheckBoxSpeichern->setChecked(true);
            // The frame is destroyed at the end of this block, before the transaction ends. The
            // pending move must therefore not depend on it.
            EXPECT_EQ(f.Deaktivieren(true), 1);
        }
        // nothing moves before the document transaction ends
        EXPECT_TRUE(QDir(alt).exists());
        // The same saved frame leads to either ending, so only the end of the transaction decides
        // whether the folder follows.
        if (speichern)
            engine().IB_TransactionVorgang.commit();
        else
            engine().IB_TransactionVorgang.rollback();
        EXPECT_EQ(zeile(S("select NAME1 from BAS_SUPPLIER where ID = 701"))[S("NAME1")].toString(),
            speichern ? S("Lieferant AG") : S("Lieferant KG"));
        EXPECT_EQ(QDir(alt).exists(), !speichern);
        EXPECT_EQ(QDir(neu).exists(), speichern);
    }
}

TEST_F(BestellfensterTest, PrintingNeedsThePassedCheckElseThePreviewIsRefreshed)
{
    oeffnen();
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellungen"), [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        // Starts on another tab than the preview, so it can be seen whether printing switches to
        // it.
        f.PageControl->setCurrentIndex(2);
        aufrufe.clear();
        {
            ui::test::MessageScript boxen;
            boxen.expect(S("Geben Sie bitte mindestens einen Artikel an!"), ui::Ok);
            ui::test::trigger(d, S("ActionDrucken"));
        }
        // After a refusal the page is refreshed once, nothing is printed and the tab stays where
        // it was.
        EXPECT_EQ(aufrufe, QStringList { S("Aktualisieren") });
        EXPECT_EQ(f.PageControl->currentIndex(), 2);
        // The line is inserted in the document transaction, so the window's check can see it
        // without a commit.
        fb::Statement s(engine().Verbindung(), &engine().IB_TransactionVorgang);
        s.setSql(S("insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, ARTNO, AMOUNT) values (15099, "
                   "1501, 1, 811, 'EK-SCH', 1)"));
        s.execute();
        aufrufe.clear();
        ui::test::trigger(d, S("ActionDrucken"));
        EXPECT_EQ(f.PageControl->currentIndex(), 0);
        // Only the last entry is compared, because moving to the preview may record calls of its
        // own before the printing.
        EXPECT_EQ(aufrufe.value(aufrufe.size() - 1), S("Drucken"));
        abbrechenOhneSpeichern(d);
    });
    EXPECT_EQ(BestellungZeigen(), 3);
}

TEST_F(BestellfensterTest, ClosingAChangedOrderAsksAndSavesOnlyAfterTheCheck)
{
    oeffnen();
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellungen"), [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        f.PageControl->setCurrentIndex(2);
        // Typing alone changes just the input field; leaving the tab afterwards brings the value
        // into the header, and so closing has something to ask about.
        ui::test::typeInto(f.EditIndividuell[0], S("Projekt 7"));
        f.PageControl->setCurrentIndex(0);
        {
            // "Ja", but the order has no article yet: the window stays open
            ui::test::MessageScript boxen;
            boxen.expect(S("Möchten Sie diese Änderungen speichern?"), ui::Yes);
            boxen.expect(S("Geben Sie bitte mindestens einen Artikel an!"), ui::Ok);
            // The two boxes come in this order: the question about saving first and the article
            // check only after Yes. Its refusal cancels the closing too.
            d.reject();
        }
        EXPECT_TRUE(d.isVisible());
        fb::Statement s(engine().Verbindung(), &engine().IB_TransactionVorgang);
        s.setSql(S("insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, ARTNO, AMOUNT) values (15098, "
                   "1501, 1, 811, 'EK-SCH', 1)"));
        s.execute();
        ui::test::MessageScript boxen;
        boxen.expect(S("Möchten Sie diese Änderungen speichern?"), ui::Yes);
        // The same answer now passes the check, so the window closes and the result is 1.
        d.reject();
    });
    EXPECT_EQ(BestellungZeigen(), 1);
    // The typed value is still in the engine's header after the window has gone.
    EXPECT_EQ(kopfText("INDIVIDUAL1"), S("Projekt 7"));
}

} // namespace bestellung_test
