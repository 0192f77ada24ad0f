// The dialog "Konfiguration": company checks, tax offices and postcode assistance, the
// template drop-downs and the order of the option writes, the user-field group.
#include "platform/fb/Query.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

using firmendaten_test::FirmendatenTest;

namespace {

// Runs the whole configuration dialog against the test database, with a few of its services
// replaced by small predictable functions. The fixture prepares an empty company table and a
// temporary template folder and swaps the service table. Each test then scripts the expected
// messages, registers a handler for this form name and calls Anzeigen, which runs the handler
// while the dialog is open. Results are read from the noted option writes and from the database
// after Anzeigen has returned.
const QString kForm = QStringLiteral("FO_KonfigurationFirmendaten01");

class KonfigurationDialogTest : public FirmendatenTest
{
protected:
    QString vorlagenDaten() const override
    {
        // The company table starts empty, so a cancelled dialog can be recognised by the missing
        // row. Austria has to be in the country list because the base fixture sets the client's
        // country to "AT" and the first test expects it preselected.
        return FirmendatenTest::vorlagenDaten()
            + QStringLiteral("delete from BAS_COMPANY; delete from SYS_OPTIONS where ID = 120;"
                             "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9001, 'AT', 'Österreich');"
                             "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9002, 'DE', 'Deutschland');");
    }
    void SetUp() override
    {
        FirmendatenTest::SetUp();
        if (IsSkipped())
            return;
        // Comes before the first vorlage() call, so that the template files are made below the
        // temporary directory of this test.
        Global->Pfade->Reports = berichte_.path();
        // one template per category except "01"
        for (const char* k : { "02", "03", "04", "05", "06", "07" })
            vorlage(k, "Standard.01.rtm");
        // Gives category "04" a second file, so the invoice and credit-note drop-downs offer a
        // real choice beside the standard template.
        vorlage("04", "Rechnung.01.rtm");
        // The copy must be taken before the assignments below, since TearDown puts it back.
        alt_ = KonfigurationFirmendatenDienste();
        auto& d = KonfigurationFirmendatenDienste();
        // Reports success without touching the query, so the layout fields get no pre-set values.
        d.LayoutFelderVorbelegen = [](fb::Query&) { return 1; };
        // Only notes the write and reports success. Options passing through here do not reach
        // SYS_OPTIONS, so tests check them in geschrieben_ and werte_ and not by a query.
        d.OptionSchreiben = [this](fb::Transaction*, int id, const QString& wert) {
            geschrieben_.push_back(id);
            werte_[id] = wert;
            return 1;
        };
        // Knows one postcode in mode 0: "77654" gives "Offenburg". Other input empties the result,
        // so a town left from an earlier lookup cannot pass for a hit.
        d.OrtPLZSuche = [](const QString&, const QString& plz, const QString&, QString& ergebnis, int modus) {
            ergebnis = modus == 0 && plz == QLatin1String("77654") ? QStringLiteral("Offenburg") : QString();
        };
        // Refuses numbers that begin with 9 and accepts the rest, returning the text unformatted.
        // "99/123" is therefore refused by choice of the test, not by real tax rules.
        d.IstSteuernummerKorrekt = [](const QString& nummer, int, QString& formatiert) {
            formatiert = nummer;
            return nummer.startsWith(QLatin1Char('9')) ? 0 : 1;
        };
    }
    void TearDown() override
    {
        // The service table is shared beyond this fixture and one of the replaced functions
        // captures this, so it must not stay in place once the fixture is gone.
        KonfigurationFirmendatenDienste() = alt_;
        FirmendatenTest::TearDown();
    }
    // Creates an empty template file; only its name matters here. The name carries title and
    // language: "Rechnung.01.rtm" is listed as "Rechnung (deutsch)" and "Angebot.02.rtm" as
    // "Angebot (englisch)". A dialog that is already open shows a new file only after
    // VorlagenAuslesen.
    void vorlage(const char* kategorie, const char* datei)
    {
        const QString ordner
            = output::KategorieOrdner(output::TVorlagenKategorie(QString::fromLatin1(kategorie).toInt()));
        QDir().mkpath(ordner);
        // The file name is appended directly, so the folder text has to end with a separator.
        QFile f(ordner + QString::fromLatin1(datei));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static TFO_KonfigurationFirmendaten01& form(QDialog& d) { return static_cast<TFO_KonfigurationFirmendaten01&>(d); }
    // Puts the company data needed for a save straight into the dialog's query, bypassing the edit
    // fields. It works only while the dialog and its data module exist, that is inside a handler.
    static void firma(TFO_KonfigurationFirmendaten01& f, const QString& name)
    {
        fb::Query& q = *FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY;
        // A query that is already inserting or editing is left in that state, so values entered
        // earlier in the same record are kept.
        if (q.state() == fb::DataSetState::Browse)
            q.edit();
        q.fieldByName(QStringLiteral("NAME1")).setString(name);
        q.fieldByName(QStringLiteral("STREET")).setString(QStringLiteral("Hauptstr. 1"));
        q.fieldByName(QStringLiteral("COMPANYKIND")).setString(QStringLiteral("GmbH"));
        q.fieldByName(QStringLiteral("ZIPCODE")).setString(QStringLiteral("77654"));
        q.fieldByName(QStringLiteral("CITY")).setString(QStringLiteral("Offenburg"));
        (void)f;
    }
    // Fills only drop-downs without a selection, so a template the test has picked itself stays.
    // An empty list stays unselected, because index 0 does not exist there.
    static void vorlagenWaehlen(TFO_KonfigurationFirmendaten01& f)
    {
        for (QComboBox* c : f.ComboVorlagen)
            if (c->currentIndex() < 0)
                c->setCurrentIndex(0);
    }

    QTemporaryDir berichte_;
    TKonfigurationFirmendatenDienste alt_;
    // Keeps the order of the option writes, which the map beside it cannot show because it sorts
    // by ID. The map holds the last value written for each ID.
    std::vector<int> geschrieben_;
    std::map<int, QString> werte_;
};

// Four presses of OK walk through the checks: no name, no street, no quote template, then a
// successful save. Each of the first three uses up one scripted message and must leave the dialog
// open.
TEST_F(KonfigurationDialogTest, CompanyChecksInOrderThenSavesTemplatesInOptionOrder)
{
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Das Feld \"Firmenname\" darf nicht leer sein!"), ui::Ok);
    meldungen.expect(QStringLiteral("Das Feld \"Straße\" darf nicht leer sein!"), ui::Ok);
    meldungen.expect(QStringLiteral("Das Feld \"Standard-Vorlage Angebote\" darf nicht leer sein!"), ui::Ok);
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        EXPECT_EQ(f.windowTitle(), "Konfiguration");
        EXPECT_EQ(f.AktuelleGruppe(), kgFirmendaten);
        EXPECT_EQ(f.LabelTitel->text(), "Firmendaten");
        EXPECT_EQ(f.ComboLand->currentData().toString(), "AT");
        f.actions().action(QStringLiteral("Action_OK"))->trigger();
        EXPECT_TRUE(f.isVisible());
        // A failed check also puts the cursor into the field it complains about.
        EXPECT_EQ(f.focusWidget(), f.EditFirmenname);
        FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY->edit();
        FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("NAME1"))
            .setString(QStringLiteral("Muster GmbH"));
        f.actions().action(QStringLiteral("Action_OK"))->trigger();
        EXPECT_TRUE(f.isVisible());
        firma(f, QStringLiteral("Muster GmbH"));
        // the invoice and the credit-note drop-down list the same files of "04"
        for (QComboBox* c : { f.ComboVorlagen[3], f.ComboVorlagen[4] }) {
            const int i = c->findText(QStringLiteral("Rechnung (deutsch)"));
            EXPECT_GE(i, 0);
            c->setCurrentIndex(i);
        }
        // Category "01" got no file in SetUp, so the quotes list is empty and the next OK must
        // stop there.
        EXPECT_EQ(f.ComboVorlagen[0]->count(), 0);
        f.actions().action(QStringLiteral("Action_OK"))->trigger();
        EXPECT_TRUE(f.isVisible());
        // The missing template lies in another group than the company data, so the check has to
        // switch to that group for the user to see the field.
        EXPECT_EQ(f.AktuelleGruppe(), kgAusgabeoptionen);
        EXPECT_EQ(f.LabelTitel->text(), "Ausgabeoptionen");
        grab(&f, QStringLiteral("templates"));
        vorlage("01", "Angebot.02.rtm");
        f.VorlagenAuslesen(QStringLiteral("01"));
        EXPECT_EQ(f.ComboVorlagen[0]->itemText(0), "Angebot (englisch)");
        // Selects the new quote template and leaves the two invoice choices made above as they
        // are.
        vorlagenWaehlen(f);
        f.actions().action(QStringLiteral("Action_OK"))->trigger();
    });
    EXPECT_TRUE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(meldungen.pending(), 0);
    // The order is fixed and not ascending: 77 and 78 come before 75 and 76. A changed write order
    // fails here even when the values are right.
    EXPECT_EQ(geschrieben_, (std::vector<int> { 70, 71, 72, 73, 74, 77, 78, 75, 76 }));
    // The stored value is the file name without its extension: "Rechnung.01.rtm" becomes
    // "Rechnung.01". Options 73 and 74 belong to drop-downs 3 and 4, option 70 to drop-down 0.
    EXPECT_EQ(werte_[73], "Rechnung.01");
    EXPECT_EQ(werte_[74], "Rechnung.01");
    EXPECT_EQ(werte_[70], "Angebot.02");
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_COMPANY where ID = 1")), "Muster GmbH");
}

TEST_F(KonfigurationDialogTest, RejectedTaxNumberKeepsFocusUnlessConfirmed)
{
    // The No round is cancelled and leaves no company row, so the Yes round starts from the same
    // empty table.
    for (const ui::Button antwort : { ui::No, ui::Yes }) {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Soll sie trotzdem gespeichert werden?"), antwort);
        ui::test::ModalScript modal;
        modal.on(kForm, [&](QDialog& d) {
            auto& f = form(d);
            firma(f, QStringLiteral("Muster GmbH"));
            fb::Query& q = *FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY;
            q.fieldByName(QStringLiteral("TAXOFFICE")).setString(QStringLiteral("2801"));
            // Begins with 9, so the replaced check refuses it and the question appears.
            q.fieldByName(QStringLiteral("TAXNUMBER")).setString(QStringLiteral("99/123"));
            // Without a quote template the save would stop at the template check, even after Yes.
            vorlage("01", "Angebot.01.rtm");
            f.VorlagenAuslesen(QStringLiteral("01"));
            vorlagenWaehlen(f);
            f.actions().action(QStringLiteral("Action_OK"))->trigger();
            // Still open only after No. The cancel then ends the modal run, which would otherwise
            // not return.
            if (f.isVisible()) {
                EXPECT_EQ(antwort, ui::No);
                EXPECT_EQ(f.focusWidget(), f.EditSteuernummer);
                f.actions().action(QStringLiteral("Action_Abbrechen"))->trigger();
            }
        });
        EXPECT_EQ(Anzeigen(nullptr, 0, -1), antwort == ui::Yes);
        EXPECT_EQ(meldungen.pending(), 0);
        EXPECT_EQ(text(QStringLiteral("select TAXNUMBER from BAS_COMPANY where ID = 1")),
            antwort == ui::Yes ? QStringLiteral("99/123") : QStringLiteral("<none>"));
    }
}

TEST_F(KonfigurationDialogTest, PostcodeFillsTownAndTaxOfficeStateFiltersOffices)
{
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        f.EditFirmenname->setText(QStringLiteral("Muster GmbH"));
        // setText() does not emit textEdited, so the signal is sent by hand to make the change
        // count as the user's input.
        emit f.EditFirmenname->textEdited(f.EditFirmenname->text());
        f.EditPLZ->setText(QStringLiteral("77654"));
        emit f.EditPLZ->textEdited(f.EditPLZ->text());
        // Leaving the field is what starts the lookup: 77654 brings the town from the replaced
        // service and also the tax office 2801 with its address.
        emit f.EditPLZ->editingFinished();
        fb::Query& q = *FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY;
        EXPECT_EQ(q.fieldByName(QStringLiteral("CITY")).asString(), "Offenburg");
        EXPECT_EQ(q.fieldByName(QStringLiteral("TAXOFFICE")).asString(), "2801");
        EXPECT_EQ(f.ComboFinanzamt->currentData().toString(), "2801");
        EXPECT_EQ(f.LabelFinanzamt[0]->text(), "Zeller Str. 1- 3");
        // the state keeps only the offices whose number starts with its code
        f.ComboBundesland->setCurrentIndex(f.ComboBundesland->findData(QStringLiteral("28")));
        // Selecting by program does not emit activated, which stands for the user's choice, so it
        // is sent by hand.
        emit f.ComboBundesland->activated(f.ComboBundesland->currentIndex());
        ASSERT_EQ(f.ComboFinanzamt->count(), 3);
        for (int i = 0; i < f.ComboFinanzamt->count(); ++i)
            EXPECT_TRUE(f.ComboFinanzamt->itemData(i).toString().startsWith(QLatin1String("28")));
        grab(&f, QStringLiteral("company"));
        f.actions().action(QStringLiteral("Action_Abbrechen"))->trigger();
    });
    EXPECT_FALSE(Anzeigen(nullptr, 0, -1));
    // Town and tax office were already in the query, yet cancelling must not leave a company row.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 0);
}

TEST_F(KonfigurationDialogTest, InvoiceFieldsWithSharedValuesOpenQuotesAndOrders)
{
    sql(QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONNAME, OPTIONVALUE, GROUPID, DATATYPE) values "
                       "(120, 'Individuelle Felder Gemeinsam (AGB, AFT, LS, RE)', 'true', 100, 1)"));
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        EXPECT_EQ(f.AktuelleGruppe(), kgIndivFelder);
        // Anzeigen below asks for the invoice tab, which shared values disable, so the dialog has
        // to open on the quotes tab.
        EXPECT_EQ(f.TabIndivFelder->currentIndex(), fgAngebote);
        EXPECT_FALSE(f.TabIndivFelder->isTabEnabled(fgRechnungen));
        EXPECT_EQ(f.TabIndivFelder->tabBar()->tabTextColor(fgLieferscheine), QColor(0xC0, 0xC0, 0xC0));
        f.CheckBoxWerteUebergeben->setChecked(false);
        EXPECT_TRUE(f.TabIndivFelder->isTabEnabled(fgRechnungen));
        f.actions().action(QStringLiteral("Action_Abbrechen"))->trigger();
    });
    EXPECT_FALSE(Anzeigen(nullptr, 1, fgRechnungen));
    // The box was cleared before the cancel, so the old value "true" must still be stored.
    EXPECT_EQ(text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 120")), "true");
}

TEST_F(KonfigurationDialogTest, DistributorEditionSkipsOrdersDeliveryNotesAndAccountDunning)
{
    // Set before Anzeigen, because the handler expects the reduced set of fields as soon as the
    // dialog is open.
    Global->Frontend->Edition = 3;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Das Feld \"Standard-Vorlage Angebote\" darf nicht leer sein!"), ui::Ok);
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        // isHidden() tests the widget's own flag. isVisible() would also be false for a field that
        // merely lies on a page not shown at the moment.
        for (int i : { 1, 2, 6 })
            EXPECT_TRUE(f.ComboVorlagen[size_t(i)]->isHidden()) << i;
        EXPECT_FALSE(f.TabIndivFelder->isTabVisible(fgLieferscheine));
        firma(f, QStringLiteral("Muster GmbH"));
        f.actions().action(QStringLiteral("Action_OK"))->trigger(); // "01" has no template
        // Supplies the missing quote template only after the refused save, so that the scripted
        // message has been used up by then.
        for (int i : { 0, 3, 4, 5, 7, 8 })
            if (f.ComboVorlagen[size_t(i)]->count() == 0) {
                vorlage("01", "Angebot.01.rtm");
                f.VorlagenAuslesen(QStringLiteral("01"));
            }
        // Drop-downs 1, 2 and 6 are left out on purpose: the save must succeed without a choice in
        // the hidden ones.
        for (int i : { 0, 3, 4, 5, 7, 8 })
            f.ComboVorlagen[size_t(i)]->setCurrentIndex(0);
        f.actions().action(QStringLiteral("Action_OK"))->trigger(); // the hidden ones stay empty
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(meldungen.pending(), 0);
}

// Enters a town, closes the window and answers the question in each of the three ways. None of
// them saves: Cancel returns to the dialog, No drops the change, and Yes runs into the check for
// the empty company name.
TEST_F(KonfigurationDialogTest, ClosingTheWindowAsksAndYesRunsTheChecks)
{
    struct Fall
    {
        ui::Button antwort;
        bool offen; // still open after the close
        bool ergebnis;
    };
    // The rounds use two, one and three messages. For Yes these are the question, the refused
    // company name, and the question again on "Abbrechen", answered with No.
    const Fall faelle[] = { { ui::Cancel, true, false }, { ui::No, false, false }, { ui::Yes, true, false } };
    for (const Fall& fall : faelle) {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Möchten Sie"), fall.antwort);
        if (fall.antwort == ui::Yes) // the checks of OK run
            meldungen.expect(QStringLiteral("Das Feld \"Firmenname\" darf nicht leer sein!"), ui::Ok);
        if (fall.offen) // "Abbrechen" afterwards asks again, and No drops the change
            meldungen.expect(QStringLiteral("Möchten Sie"), ui::No);
        ui::test::ModalScript modal;
        modal.on(kForm, [&](QDialog& d) {
            auto& f = form(d);
            // a change of the user's: closing asks
            ui::test::typeInto(ui::test::find<QLineEdit>(d, QStringLiteral("DBEditOrt")), QStringLiteral("Kehl"));
            f.reject(); // the window's close button
            EXPECT_EQ(f.isVisible(), fall.offen) << int(fall.antwort);
            if (f.isVisible())
                f.actions().action(QStringLiteral("Action_Abbrechen"))->trigger();
        });
        EXPECT_EQ(Anzeigen(nullptr, 0, -1), fall.ergebnis);
        // Proves that the second question and the check message really came, since the result is
        // false in all rounds.
        EXPECT_EQ(meldungen.pending(), 0) << int(fall.antwort);
    }
}

} // namespace
