// The document editor on an invoice of the engine's fixture with a stand-in page view: the
// region map, the results of its buttons, the issued-state lock by user group and the
// window settings.
#include "velmaro/documents/editor/tests/FakeSeitenansicht.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/ActionButton.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/partial/uFramePositionenAnzeigen.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace vorgang_test;

namespace {

// The tests pass this path straight to the grabbed picture's save and expect true, so the output
// folder has to be writable, or a test fails although the window itself is right.
QString bild(const char* name)
{
    return QString::fromStdString(testing_support::TestOutputFile("documents/editor", name));
}

// "Abbrechen" as a user who keeps nothing: No when the window asks whether to keep the changes
// the engine reports; other boxes go to the handler in place
void abbrechenOhneSpeichern(QWidget& fenster)
{
    // The handler captures vorher by reference because setMessageHandler hands back the old
    // handler when the new one is already installed. The lambda reads vorher when a box comes up,
    // after the assignment is done.
    ui::MessageHandler vorher;
    vorher = ui::setMessageHandler([&vorher](const ui::MessageRequest& r) {
        if (r.caption == QStringLiteral("Daten wurden geändert..."))
            return ui::No;
        // With no earlier handler vorher tests false and the box gets its default button, so it is
        // answered without a person at the screen. An installed script keeps judging the boxes
        // that are not about the changes.
        return vorher ? vorher(r) : ui::defaultButtonOf(r);
    });
    ui::test::trigger(fenster, QStringLiteral("ActionAbbrechen"));
    // This has to happen before the function returns: the installed handler refers to the local
    // vorher, which a later box would otherwise read after its life has ended.
    ui::setMessageHandler(vorher);
}

} // namespace

TEST(EditorRegionen, EachFieldOfTheMapHasItsRegionAndOthersNone)
{
    struct Fall
    {
        const char* feld;
        const char* region;
    };
    // The prefix of a name does not decide the region. M_DATE belongs to Kopfdaten while
    // M_TOTALGROSS has none, and P_POSID belongs to Positionen while P_ADDINFO01 has none. An
    // unknown name such as GIBTESNICHT gives an empty string as well.
    const Fall faelle[] = {
        { "M_DATE", "Kopfdaten" },
        { "M_PAYCONDITION", "Kopfdaten" },
        { "M_ADDRESSCOMPLETE", "Vorgangsadresse" },
        { "M_CONTACT_NAME1", "Vorgangsadresse" },
        { "M_TEXT1", "Einleitungstext" },
        { "M_TEXT2", "Schlusstext" },
        { "P_POSID", "Positionen" },
        { "P_TOTALNET", "Positionen" },
        { "M_TOTALGROSS", "" },
        { "PT_TITLE", "" },
        { "P_ADDINFO01", "" },
        { "GIBTESNICHT", "" },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(TFormRechnungBearbeiten::Region(QLatin1String(f.feld)), QString::fromUtf8(f.region)) << f.feld;
}

class EditorTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // A skip or a fatal failure in the base's SetUp only returns from that function, so it has
        // to be asked for here. Without the check the lines below would use Global and the
        // database after a setup that did not finish.
        if (IsSkipped() || HasFatalFailure())
            return;
        SeitenansichtErzeugen() = [](QWidget* parent) { return new FakeSeitenansicht(parent); };
        // The list of calls is static and keeps its entries from one test to the next, so it is
        // emptied before a test counts or searches in it.
        FakeSeitenansicht::aufrufe.clear();
        vorher_ = Global->Pfade->Settings;
        Global->Pfade->Settings = einstellungen_.path();
        gruppe_ = Global->User->Group;
        // The tests look for these values again: 7201 appears in the recorded call of the page
        // view, and 'Anfang' has to show up in the memo of the intro text. LOCKED is set anew by
        // oeffnen.
        sql(QStringLiteral(
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, CUSTKIND, NAME1, STREET, ZIPCODE, "
            "CITY, EMPLID, LOCATION, LOCKED, PAYSTATE, PAYDAYS, TOTALGROSS, TEXT1, TEXT2, PAYCONDITION, ORDERCATEGORY) "
            "values (7201, 7201, '2026-03-02', 501, 0, 'Kunde GmbH', 'Ring 1', '1010', 'Wien', 7, 1, "
            "0, 10, 14, 119, 'Anfang', 'Ende', 11, 1)"));
    }
    // GoogleTest calls TearDown after a skipped or failed SetUp too, hence the checks on Global,
    // its paths and engine_. An open transaction is rolled back before the base cleans up, which
    // drops what a test changed in the engine's record.
    void TearDown() override
    {
        SeitenansichtErzeugen() = nullptr;
        if (Global && Global->Pfade) {
            Global->Pfade->Settings = vorher_;
            Global->User->Group = gruppe_;
        }
        if (engine_ && engine().IB_TransactionVorgang.started())
            engine().IB_TransactionVorgang.rollback();
        KopfTest::TearDown();
    }
    // the engine with the invoice open, as its operation opens it
    void oeffnen(int gesperrt = 0)
    {
        // a box nobody expected fails the test instead of waiting for an answer
        boxen_ = std::make_unique<ui::test::MessageScript>();
        // The lock value is written before the transaction starts and bearbeiten loads the record,
        // so the editor opens on the wanted state: 0 for a free invoice, 10 for the locked one of
        // the clerk and administrator test.
        sql(QStringLiteral("update MOV_INVOICES set LOCKED = %1 where ID = 7201").arg(gesperrt));
        TDataModuleVorgaenge& e = engine();
        e.IB_TransactionVorgang.start();
        bearbeiten(vaRechnung, e.IBOQueryMOV_INVOICES, 7201);
        // Posting ends the edit state that bearbeiten began. The editor therefore starts on a
        // settled record, and a change it reports later comes from the window or from the test.
        e.IBOQueryMOV_INVOICES.post();
        e.RechnungID = 7201;
        e.AuftragID = 0;
        e.AktuelleTextbausteinArt = tbRechnung;
        e.PositionenBearbeitbar = false;
        e.Report_DatenFuellen();
    }
    // The folder belongs to the fixture object, which GoogleTest destroys after TearDown. By then
    // the global path points to its old place again.
    QTemporaryDir einstellungen_;
    QString vorher_;
    int gruppe_ = 0;
    // A member and not a local of oeffnen, because the script has to stay in force after that
    // function returns, while the test opens its windows.
    std::unique_ptr<ui::test::MessageScript> boxen_;
};

TEST_F(EditorTest, RegionsOpenTheirDialogsAndTheButtonsGiveTheirResults)
{
    const QString format = Global->Anwendungsparameter->Preisformat;
    Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00 €");
    // The price format is a global setting that later tests share, so a destructor restores it
    // however this body is left. The old value was copied before the new one was set.
    struct Zurueck
    {
        QString format;
        ~Zurueck() { Global->Anwendungsparameter->Preisformat = format; }
    } zurueck { format };
    // the record's fields as the engine's first fill makes them (the invoice has no lines)
    ReportTabelleAnlegen(engine().dxMemDataReport);
    oeffnen();
    struct Fall
    {
        const char* feld;
        const char* dialog; // nullptr: nothing opens
    };
    // One field stands for each of the five regions, followed by two fields without a region.
    // M_TOTALGROSS and PT_TITLE have to leave the click without effect.
    const Fall faelle[] = {
        { "M_DATE", "FormVorgangsKopfDaten" },
        { "M_ADDRESSCOMPLETE", "FormAdresseAendern" },
        { "M_TEXT1", "FormRechnungBearbeitenEText" },
        { "M_TEXT2", "FormRechnungBearbeitenSText" },
        { "P_POSID", "FormRechnungserstellung" },
        { "M_TOTALGROSS", nullptr },
        { "PT_TITLE", nullptr },
    };
    ui::test::ModalScript dialoge;
    // The handler runs inside RechnungZeigen further down, when the modal window opens, and not at
    // this line. The script finds the window by its name, so the cast relies on that name
    // belonging to a TFormRechnungBearbeiten.
    dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeiten&>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Rechnungen erfassen / bearbeiten"));
        EXPECT_TRUE(FakeSeitenansicht::aufrufe.contains(QStringLiteral("Anzeigen 3 7201 1 PREVIEW")));
        // isHidden asks for a widget's own state and does not depend on whether the window is on
        // the screen. With PositionenBearbeitbar set to false by oeffnen, the frame that shows the
        // lines is expected and the one that edits them is hidden.
        EXPECT_FALSE(form.FrameRechnungsPositionenAnzeigen1->isHidden());
        EXPECT_TRUE(form.FrameVorgangsPositionenBearbeiten1->isHidden());
        EXPECT_EQ(form.LabelMeldungLinks->text(), QStringLiteral("Die Rechnung wurde noch nicht ausgegeben"));
        for (const Fall& f : faelle) {
            SCOPED_TRACE(f.feld);
            ui::test::ModalScript innen;
            if (f.dialog)
                innen.on(QString::fromLatin1(f.dialog), [](QDialog& dialog) {
                    // "Abbrechen" where the dialog has it (the close button may keep it open)
                    if (auto* a = dialog.findChild<QAction*>(QStringLiteral("ActionAbbrechen")))
                        a->trigger();
                    else
                        dialog.reject();
                });
            auto* seite = static_cast<FakeSeitenansicht*>(form.FrameSeitenansicht);
            seite->klicken(QLatin1String(f.feld));
            // The inner script is new for each field, so its count starts at zero: a click on
            // M_TEXT1 gives 1 and a click on PT_TITLE gives 0. A shared script would add up the
            // dialogs of the earlier fields.
            EXPECT_EQ(innen.opened().size(), f.dialog ? 1 : 0);
        }
        // the collective invoice's line prices in the currency format of the settings
        memtable::Table& report = DataModuleVorgaenge->dxMemDataReport;
        const int gesamt = report.fieldIndex(QStringLiteral("P_TOTALNET"));
        // A missing column gives an index below zero. The assertion then leaves the handler before
        // report.field is called with it.
        ASSERT_GE(gesamt, 0);
        EXPECT_EQ(report.field(gesamt).displayFormat, QStringLiteral("#,##0.00 €"));
        form.show();
        EXPECT_TRUE(form.grab().save(bild("editor-druckansicht.png")));
        abbrechenOhneSpeichern(form);
    });
    EXPECT_EQ(RechnungZeigen(), TFormRechnungBearbeiten::Verwerfen);

    dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeiten&>(d);
        // Changing the index sends the same signal as a click on the tab, and the flags follow it.
        // EingabemaskeAktiv is true on this page; after the move to Erweitert it is false and
        // ErweitertAktiv is true.
        form.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        EXPECT_TRUE(form.EingabemaskeAktiv);
        form.show();
        EXPECT_TRUE(form.grab().save(bild("editor-eingabemaske.png")));
        form.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Erweitert);
        EXPECT_FALSE(form.EingabemaskeAktiv);
        EXPECT_TRUE(form.ErweitertAktiv);
        form.SektionTexte->setChecked(true);
        EXPECT_EQ(form.MemoEinleitungstext->toPlainText(), QStringLiteral("Anfang"));
        EXPECT_TRUE(form.grab().save(bild("editor-erweitert.png")));
        form.ActionOK->trigger();
    });
    EXPECT_EQ(RechnungZeigen(), TFormRechnungBearbeiten::Speichern);

    // a document the engine refuses stays open; the window's button without changes discards
    engine().IBOQueryMOV_INVOICES.edit();
    // An invalid QVariant empties the customer name in the engine's own record, and the post makes
    // it the stored state the editor opens on. ActionOK then has to stop at the missing customer.
    // The change lives in the open transaction, which TearDown rolls back.
    engine().IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("NAME1")).setValue(QVariant());
    engine().IBOQueryMOV_INVOICES.post();
    dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeiten&>(d);
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Bitte geben Sie den Kunden an!"), ui::Ok);
        form.ActionOK->trigger();
        EXPECT_TRUE(form.isVisible());
        form.reject();
    });
    EXPECT_EQ(RechnungZeigen(), TFormRechnungBearbeiten::Verwerfen);
}

TEST_F(EditorTest, AnIssuedInvoiceIsLockedForAClerkAndReleasedByAnAdministrator)
{
    oeffnen(10);
    struct Fall
    {
        const char* name;
        int gruppe;
    };
    // The clerk has to come first. The administrator's release sets LOCKED to 0 in the engine's
    // record and this test does not set it to 10 again, so a clerk who came second might find
    // nothing locked.
    for (const Fall& f : { Fall { "clerk", 15 }, Fall { "administrator", 20 } }) {
        SCOPED_TRACE(f.name);
        Global->User->Group = f.gruppe;
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
            auto& form = static_cast<TFormRechnungBearbeiten&>(d);
            // a header control that was off before the lock stays off after the release
            QLineEdit* vorher = form.FrameVorgangAdresseingabe1->findChild<QLineEdit*>();
            form.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
            TFrameVorgangsKopfDaten& kd = *form.FrameVorgangsKopfDaten1;
            // The lock does not cover the whole header: the street field is off while the payment
            // status stays open, for the clerk as well as for the administrator. A change that
            // simply disables the whole frame would break the next expectation.
            EXPECT_FALSE(form.FrameVorgangAdresseingabe1->wwDBEditStrasseFirma->isEnabled());
            EXPECT_TRUE(reinterpret_cast<QWidget*>(kd.wwDBComboBoxZahlungsstatus)->isEnabled());
            EXPECT_EQ(form.RzBitBtnEntsperren->isVisibleTo(&form), f.gruppe == 20);
            EXPECT_TRUE(form.LabelMeldungLinks->text().startsWith(QStringLiteral("Die Zahlung wird zum ")));
            if (f.gruppe == 20) {
                (void)vorher;
                QLineEdit* aus = form.FrameVorgangAdresseingabe1->wwDBEditStrassePrivatkunde;
                // The mark is set by hand while the lock is already on, to stand for a control
                // that was off before it. After the release wwDBEditStrasseFirma is enabled again,
                // but the control tagged 99 has to stay off.
                ui::setTag(aus, 99);
                form.ActionEntsperren->trigger();
                EXPECT_TRUE(form.BearbeitungFreigegeben);
                EXPECT_EQ(engine().IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("LOCKED")).asInteger(), 0);
                EXPECT_TRUE(form.FrameVorgangAdresseingabe1->wwDBEditStrasseFirma->isEnabled());
                EXPECT_FALSE(aus->isEnabled());
                EXPECT_FALSE(form.RzBitBtnEntsperren->isVisibleTo(&form));
            } else {
                form.show();
                EXPECT_TRUE(form.grab().save(bild("editor-gesperrt.png")));
                // the handler refuses a clerk even when it is reached
                ui::test::MessageScript boxen;
                boxen.expect(QStringLiteral("Administrator"), ui::Ok);
                form.ActionEntsperren->trigger();
                EXPECT_FALSE(form.BearbeitungFreigegeben);
            }
            abbrechenOhneSpeichern(form);
        });
        EXPECT_EQ(RechnungZeigen(), TFormRechnungBearbeiten::Verwerfen);
    }
}

TEST_F(EditorTest, TheWindowSettingsKeepTabAndSideBar)
{
    oeffnen();
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeiten&>(d);
        // One section is switched on and the other off, so a restore that treats both alike fails
        // in one of the two checks. The window is then left by cancelling, which shows that its
        // settings are kept even when the document's changes are not.
        form.SektionIndividuell->setChecked(true);
        form.SektionSonstiges->setChecked(false);
        form.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        abbrechenOhneSpeichern(form);
    });
    RechnungZeigen();
    // Dropping the calls of the first opening lets the counts below start at zero, so 1 and 2
    // belong to the second window alone.
    FakeSeitenansicht::aufrufe.clear();
    dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeiten&>(d);
        EXPECT_EQ(form.PageControl->currentIndex(), TFormRechnungBearbeiten::Eingabemaske);
        EXPECT_TRUE(form.SektionIndividuell->isChecked());
        EXPECT_FALSE(form.SektionSonstiges->isChecked());
        // the preview was built at creation and is built again when the user returns to it
        EXPECT_EQ(FakeSeitenansicht::aufrufe.count(QStringLiteral("Anzeigen 3 7201 1 PREVIEW")), 1);
        EXPECT_TRUE(form.DruckansichtVeraltet);
        form.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        EXPECT_EQ(FakeSeitenansicht::aufrufe.count(QStringLiteral("Anzeigen 3 7201 1 PREVIEW")), 2);
        abbrechenOhneSpeichern(form);
    });
    RechnungZeigen();
}

// quotes and orders: the function buttons give 20 and 21 for a valid document; an order
// delivered completely offers no delivery
TEST_F(EditorTest, TheFunctionButtonsOfQuotesAndOrdersGiveTheirResults)
{
    // oeffnen normally installs this script, but it opens an invoice. This test opens orders
    // itself and so has to set the script up on its own.
    boxen_ = std::make_unique<ui::test::MessageScript>();
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, NAME1, EMPLID, PAYCONDITION, DELCONDITION, "
        "DELDATE, "
        "ORDERCATEGORY, ORDERDELSTATE, LOCATION) values (7001, 7001, 1, '2026-03-02', 501, 'Kunde GmbH', "
        "7, 11, 21, '2026-03-10', 1, 0, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTNO, INPUTAMOUNT, AMOUNT) "
        "values (7011, 7001, 7001, 1, 'SCH-M6', 1, 1)"));
    struct Fall
    {
        const char* name;
        TVorgangsart art;
        int lieferstatus;
        const char* funktion1;
        bool funktion2;
        std::function<int()> zeigen;
    };
    const Fall faelle[] = {
        { "quote", vaAngebot, 0, "&In Auftrag umwandeln...", true, [] { return AngebotZeigen(); } },
        { "order", vaAuftrag, 0, "Laufzettel drucken...", true, [] { return AuftragZeigen(); } },
        { "order delivered", vaAuftrag, 2, "Laufzettel drucken...", false, [] { return AuftragZeigen(); } },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // One arg call fills all three places of %3. For "order delivered" the row becomes
        // ORDERTYPE 2, ORDERDELSTATE 2 and the three delivery columns 1, which matches the ordered
        // amount of 1. The other two cases write 0 there, so no state is carried over between
        // cases.
        sql(QStringLiteral("update MOV_ORDERS set ORDERTYPE = %1, ORDERDELSTATE = %2 where ID = 7001;"
                           "update MOV_ORDERS_POSITIONS set DELINPUTAMOUNT = %3, DELAMOUNT = %3, DELCOMPLETE = %3 "
                           "where ID = 7011")
                .arg(f.art == vaAngebot ? 1 : 2)
                .arg(f.lieferstatus)
                .arg(f.lieferstatus == 2 ? 1 : 0));
        TDataModuleVorgaenge& e = engine();
        e.IB_TransactionVorgang.start();
        bearbeiten(f.art, e.IBOQueryMOV_ORDERS, 7001);
        e.IBOQueryMOV_ORDERS.post();
        e.AuftragID = 7001;
        e.AktuelleTextbausteinArt = f.art == vaAngebot ? tbAngebot : tbAuftrag;
        e.PositionenBearbeitbar = true;
        for (int ergebnis : { 20, 21 }) {
            // A completely delivered order does not show the second button, so there is no 21 to
            // ask for. The three cases therefore open the window five times: twice for the quote,
            // twice for the open order and once for the delivered one.
            if (ergebnis == 21 && !f.funktion2)
                continue;
            ui::test::ModalScript dialoge;
            dialoge.on(QStringLiteral("FormRechnungBearbeiten"), [&](QDialog& d) {
                auto& form = static_cast<TFormRechnungBearbeiten&>(d);
                EXPECT_EQ(form.ActionMR20->text(), QString::fromUtf8(f.funktion1));
                EXPECT_EQ(!form.RzBitBtnVorgangsFunktion2->isHidden(), f.funktion2);
                EXPECT_TRUE(form.PanelMeldungen->isHidden());
                (ergebnis == 20 ? form.ActionMR20 : form.ActionMR21)->trigger();
            });
            EXPECT_EQ(f.zeigen(), ergebnis);
        }
        // Ends the transaction of this case, so that the next one can change the same row 7001 and
        // start again from what it wrote.
        e.IB_TransactionVorgang.rollback();
    }
}
