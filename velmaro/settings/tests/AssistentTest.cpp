// The set-up wizard: its pages per edition, the company check on "Weiter", finishing and
// cancelling, the bank buttons.
#include "platform/fb/Query.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenAssistent01.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uFirmendatenSeite.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>

using firmendaten_test::FirmendatenTest;

namespace {

const QString kWizard = QStringLiteral("FO_KonfigurationFirmendatenAssistent01");

// Runs the wizard against the test database with its outside services replaced, so neither the
// postcode lookup nor the banking dialog of the program is needed. The replacements live in a
// shared object and must be undone after each test.
class AssistentTest : public FirmendatenTest
{
protected:
    // Starts without a company row and without option 120, so whatever a test later finds there
    // was written by the wizard.
    QString vorlagenDaten() const override
    {
        return FirmendatenTest::vorlagenDaten()
            + QStringLiteral("delete from BAS_COMPANY; delete from SYS_OPTIONS where ID = 120;");
    }
    void SetUp() override
    {
        FirmendatenTest::SetUp();
        if (IsSkipped())
            return;
        // Copied before the first replacement, because TearDown puts this copy back.
        alt_ = KonfigurationFirmendatenDienste();
        KonfigurationFirmendatenDienste().LayoutFelderVorbelegen = [](fb::Query&) { return 1; };
        // The default lookup finds nothing, so tests that type an address keep the town and
        // postcode they typed.
        KonfigurationFirmendatenDienste().OrtPLZSuche
            = [](const QString&, const QString&, const QString&, QString& ergebnis, int) { ergebnis.clear(); };
        // the banking settings store an own account on a connection of their own
        KonfigurationFirmendatenDienste().BankingEinstellungenZeigen = [this] {
            // Counts before the insert, so the first call stores ID 9001, the row that the cancel
            // test looks for.
            ++bankAufrufe_;
            sql(QStringLiteral("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, LABEL) values (%1, 2, 'Giro')")
                    .arg(9000 + bankAufrufe_));
            return true;
        };
    }
    void TearDown() override
    {
        // Without this the shared object would keep a function that captured `this` after the
        // fixture is destroyed.
        KonfigurationFirmendatenDienste() = alt_;
        FirmendatenTest::TearDown();
    }
    static TFO_KonfigurationFirmendatenAssistent01& wizard(QDialog& d)
    {
        // The cast is unchecked; it holds because the handlers are registered under the wizard's
        // dialog name.
        return static_cast<TFO_KonfigurationFirmendatenAssistent01&>(d);
    }
    static void tippen(QLineEdit* e, const QString& t)
    {
        // setText emits textChanged but not textEdited, so the signal of a typing user is sent by
        // hand.
        e->setText(t);
        emit e->textEdited(t);
    }
    static void firmaTippen(TFirmendatenSeite& s)
    {
        // The trailing space is deliberate: the finish test expects the stored name without it.
        tippen(s.EditFirmenname, QStringLiteral("Muster GmbH "));
        tippen(s.EditStrasse, QStringLiteral("Hauptstr. 1"));
        tippen(s.EditArt, QStringLiteral("GmbH"));
        tippen(s.EditPLZ, QStringLiteral("77654"));
        tippen(s.EditOrt, QStringLiteral("Offenburg"));
    }

    TKonfigurationFirmendatenDienste alt_;
    int bankAufrufe_ = 0;
};

TEST_F(AssistentTest, PagesPerEdition)
{
    // Editions 1 and 2 share the start page, the bank page and the button text; edition 3 has its
    // own.
    struct Fall
    {
        unsigned char edition;
        const char* start;
        const char* bank;
        const char* knopf;
    };
    const Fall faelle[] = {
        { 1, "JvWizardWelcomePageStartVelmaro", "JvWizardInteriorPageBankverbindungVelmaro",
            "Eigene Bankkonten einrichten..." },
        { 2, "JvWizardWelcomePageStartVelmaro", "JvWizardInteriorPageBankverbindungVelmaro",
            "Eigene Bankkonten einrichten..." },
        { 3, "JvWizardWelcomePageStart", "JvWizardInteriorPageBankverbindung", "Eigenes Bankkonto einrichten..." },
    };
    for (const Fall& fall : faelle) {
        // Set before the wizard is opened, since each round opens a new one and checks the pages
        // it was built with.
        Global->Frontend->Edition = fall.edition;
        ui::test::ModalScript modal;
        modal.on(kWizard, [&](QDialog& d) {
            auto& w = wizard(d);
            EXPECT_EQ(w.windowTitle(), "Einrichtungs-Assistent");
            EXPECT_EQ(w.pageIds().size(), 3);
            EXPECT_EQ(w.page(w.SeiteStart)->objectName(), fall.start);
            EXPECT_EQ(w.page(w.SeiteFirmendaten)->objectName(), "JvWizardInteriorPageFirmendaten");
            EXPECT_EQ(w.page(w.SeiteBank)->objectName(), fall.bank);
            EXPECT_EQ(w.ButtonBank->text(), fall.knopf);
            if (fall.edition == 3)
                grab(&w, QStringLiteral("wizard-1"));
            // Ends the modal run, which is why AssistentAnzeigen returns false below.
            w.reject();
        });
        EXPECT_FALSE(AssistentAnzeigen(nullptr)) << int(fall.edition);
    }
}

TEST_F(AssistentTest, CompanyCheckOnNextThenFinishCommits)
{
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Das Feld \"Firmenname\" darf nicht leer sein!"), ui::Ok);
    ui::test::ModalScript modal;
    modal.on(kWizard, [&](QDialog& d) {
        auto& w = wizard(d);
        EXPECT_EQ(w.currentId(), w.SeiteStart);
        w.next();
        EXPECT_EQ(w.currentId(), w.SeiteFirmendaten);
        w.next(); // refused: no company name
        EXPECT_EQ(w.currentId(), w.SeiteFirmendaten);
        EXPECT_EQ(w.focusWidget(), w.Firmendaten->EditFirmenname);
        firmaTippen(*w.Firmendaten);
        grab(&w, QStringLiteral("wizard-2"));
        w.next();
        EXPECT_EQ(w.currentId(), w.SeiteBank);
        // On the bank page the wizard can no longer be cancelled with its button; the cancel test
        // has to go back first.
        EXPECT_FALSE(w.button(QWizard::CancelButton)->isEnabled());
        w.ButtonBank->click();
        EXPECT_TRUE(w.ButtonBank->isEnabled()); // editions 1 and 2: several accounts
        grab(&w, QStringLiteral("wizard-3"));
        w.button(QWizard::FinishButton)->click();
    });
    EXPECT_TRUE(AssistentAnzeigen(nullptr));
    EXPECT_EQ(meldungen.pending(), 0);
    // Proves two things at once: the data was committed and the trailing space was trimmed.
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_COMPANY where ID = 1")), "Muster GmbH");
    // The option row did not exist at the start, so finishing has to create it.
    EXPECT_EQ(text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 120")), "false");
}

TEST_F(AssistentTest, PostcodeAndTownLookUpEachOther)
{
    // what the lookup was asked and what it answers
    QStringList fragen;
    QString antwort;
    // Replaces the fixture's silent lookup. The lambda refers to locals of this test, which
    // outlive the modal run.
    KonfigurationFirmendatenDienste().OrtPLZSuche
        = [&](const QString&, const QString& plz, const QString& ort, QString& ergebnis, int richtung) {
              // Records postcode, town and direction: leaving the postcode field gives "77654||0",
              // leaving the town field "|Offenburg|1".
              fragen << QStringLiteral("%1|%2|%3").arg(plz, ort).arg(richtung);
              ergebnis = antwort;
          };
    struct Fall
    {
        bool plzVerlassen; // else the town
        const char *eingabe, *andere, *antwort;
        const char *frage, *spalte, *erwartet;
    };
    // In the first case the town is empty and "77654" is typed; the answer "Offenburg" must end up
    // in CITY. The last case mirrors the second: an empty answer must not overwrite the postcode
    // already there.
    const Fall faelle[] = {
        { true, "77654", "", "Offenburg", "77654||0", "CITY", "Offenburg" },
        { true, "77656", "Kehl", "", "77656|Kehl|0", "CITY", "Kehl" }, // nothing found: the town typed stays
        { false, "Offenburg", "", "77652", "|Offenburg|1", "ZIPCODE", "77652" },
        { false, "Kehl", "77694", "", "77694|Kehl|1", "ZIPCODE", "77694" },
    };
    ui::test::ModalScript modal;
    modal.on(kWizard, [&](QDialog& d) {
        auto& w = wizard(d);
        w.next();
        firmaTippen(*w.Firmendaten);
        fb::Query& q = *FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY;
        for (const Fall& f : faelle) {
            QLineEdit* eingabe = f.plzVerlassen ? w.Firmendaten->EditPLZ : w.Firmendaten->EditOrt;
            QLineEdit* andere = f.plzVerlassen ? w.Firmendaten->EditOrt : w.Firmendaten->EditPLZ;
            // Sets the counterpart without textEdited, so only the field under test reports
            // typing.
            andere->setText(QLatin1String(f.andere));
            antwort = QLatin1String(f.antwort);
            // Emptied before typing, so the comparison below also fails if typing alone already
            // asks or if leaving the field asks twice.
            fragen.clear();
            tippen(eingabe, QLatin1String(f.eingabe));
            emit eingabe->editingFinished();
            EXPECT_EQ(fragen, QStringList { QLatin1String(f.frage) }) << f.eingabe;
            // Reads the field of the query and not the edit, so the answer must have reached the
            // data set.
            EXPECT_EQ(q.fieldByName(QLatin1String(f.spalte)).asString(), QLatin1String(f.erwartet)) << f.eingabe;
            // leaving it unchanged asks nothing
            fragen.clear();
            emit eingabe->editingFinished();
            EXPECT_TRUE(fragen.isEmpty()) << f.eingabe;
        }
        w.reject();
    });
    EXPECT_FALSE(AssistentAnzeigen(nullptr));
}

TEST_F(AssistentTest, CancelRollsBackButKeepsBankAccounts)
{
    Global->Frontend->Edition = 3;
    ui::test::ModalScript modal;
    modal.on(kWizard, [&](QDialog& d) {
        auto& w = wizard(d);
        w.next();
        firmaTippen(*w.Firmendaten);
        w.next();
        w.ButtonBank->click();
        EXPECT_FALSE(w.ButtonBank->isEnabled()); // the single account only once
        // Two steps back lead over the company page to the start page, and the wizard is rejected
        // there.
        w.back();
        w.back();
        w.reject();
    });
    EXPECT_FALSE(AssistentAnzeigen(nullptr));
    EXPECT_EQ(bankAufrufe_, 1);
    // The company data was entered and passed the check on "Weiter", yet no row remains after the
    // cancel.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_OPTIONS where ID = 120")), 0);
    // The account survives because it was stored outside the wizard's transaction.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where ID = 9001")), 1);
}

} // namespace
