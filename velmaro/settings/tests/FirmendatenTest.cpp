// The company data module: the defaults of a new company row, trimming, option 120, the
// transaction of one run and the tax-office table.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uKonfigurationDienste.h"

using firmendaten_test::FirmendatenTest;

namespace {

// Exercises runs of the company data module, with Anzeigen and AssistentAnzeigen as entry points
// and the visible dialog replaced by a lambda in KonfigurationFirmendatenDienste(). The lambda
// gets the module with its open queries, edits fields and returns mrOk or mrCancel. After OK the
// row is trimmed, posted and passed to the layout filler before the commit; after cancel nothing
// remains. zahl() looks from outside the run's transaction and so counts only committed rows. The
// services are global and their lambdas refer to locals, which is why the fixture restores them.
// Separate tests check the tax-office table and the list of states.
class KonfigurationTest : public FirmendatenTest
{
protected:
    // The company row and option 120 are both removed, so a run has to create them itself, and a
    // count of 0 afterwards proves a rollback.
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
        alt_ = KonfigurationFirmendatenDienste();
        KonfigurationFirmendatenDienste().LayoutFelderVorbelegen = [this](fb::Query& firma) {
            // the letterhead is filled before the commit: nothing is visible outside yet
            vorbelegt_.push_back(zahl(QStringLiteral("select count(*) from BAS_COMPANY")));
            // Browse means the new row is already posted when the filler is called. The recorded
            // count lets a test see both how often the filler ran and that the commit was still to
            // come.
            EXPECT_EQ(firma.state(), fb::DataSetState::Browse);
            return 1;
        };
    }
    void TearDown() override
    {
        KonfigurationFirmendatenDienste() = alt_;
        FirmendatenTest::TearDown();
    }
    static void setze(fb::Query& q, const char* feld, const QString& wert)
    {
        q.fieldByName(QString::fromLatin1(feld)).setString(wert);
    }

    TKonfigurationFirmendatenDienste alt_;
    std::vector<int> vorbelegt_;
};

// FO_KonfigurationFirmendatenDM is valid only during the run: inside the dialog it is the current
// module, afterwards null. Cancel must remove option 120 along with the company row, and the
// layout filler must not have been called.
TEST_F(KonfigurationTest, NewCompanyRowStartsWithDefaultsAndCancelLeavesNothing)
{
    int aufrufe = 0;
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        ++aufrufe;
        EXPECT_EQ(FO_KonfigurationFirmendatenDM, &dm);
        fb::Query& f = *dm.IBOQueryBAS_COMPANY;
        EXPECT_EQ(f.state(), fb::DataSetState::Insert);
        EXPECT_EQ(f.fieldByName(QStringLiteral("COUNTRY")).asString(), "AT");
        EXPECT_EQ(f.fieldByName(QStringLiteral("LOCATION")).asInteger(), 3);
        EXPECT_EQ(f.fieldByName(QStringLiteral("INSERTUSER")).asInteger(), 7);
        // option 120 is created "false" in the run's transaction
        EXPECT_EQ(dm.IBOQueryGemeinsameWerte->fieldByName(QStringLiteral("OPTIONVALUE")).asString(), "false");
        // Each field group has a query of its own: the one for invoices holds five rows starting
        // at ID 36, while the first customer field is the row with ID 1.
        EXPECT_EQ(dm.IBOQueryINDIVIDUALFIELDS[fgRechnungen]->recordCount(), 5);
        EXPECT_EQ(dm.IBOQueryINDIVIDUALFIELDS[fgRechnungen]->fieldByName(QStringLiteral("ID")).asInteger(), 36);
        setze(f, "NAME1", QStringLiteral("Muster GmbH"));
        return int(ui::DialogBase::mrCancel);
    };
    EXPECT_FALSE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(aufrufe, 1);
    EXPECT_EQ(FO_KonfigurationFirmendatenDM, nullptr);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_OPTIONS where ID = 120")), 0);
    EXPECT_TRUE(vorbelegt_.empty());
}

TEST_F(KonfigurationTest, OkPostsTrimmedRowWithLayoutDefaultsAndCommits)
{
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        fb::Query& f = *dm.IBOQueryBAS_COMPANY;
        setze(f, "NAME1", QStringLiteral("  Muster GmbH "));
        setze(f, "STREET", QStringLiteral(" Hauptstr. 1"));
        setze(f, "COMPANYKIND", QStringLiteral("GmbH  "));
        setze(f, "ZIPCODE", QStringLiteral(" 77654 "));
        setze(f, "CITY", QStringLiteral(" Offenburg "));
        // NAME2 is the counter-example: the five fields above lose their outer spaces, this one
        // keeps them.
        setze(f, "NAME2", QStringLiteral(" bleibt "));
        fb::Query& kunden = *dm.IBOQueryINDIVIDUALFIELDS[fgKunden];
        kunden.first();
        // No post() follows: the run itself must post this open edit when the dialog returns mrOk.
        kunden.edit();
        setze(kunden, "NAME", QStringLiteral("Branche"));
        return int(ui::DialogBase::mrOk);
    };
    EXPECT_TRUE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(vorbelegt_, std::vector<int> { 0 });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY where ID = 1")), 1);
    const QString w = QStringLiteral("select %1 from BAS_COMPANY where ID = 1");
    EXPECT_EQ(text(w.arg("NAME1")), "Muster GmbH");
    EXPECT_EQ(text(w.arg("STREET")), "Hauptstr. 1");
    EXPECT_EQ(text(w.arg("COMPANYKIND")), "GmbH");
    EXPECT_EQ(text(w.arg("ZIPCODE")), "77654");
    EXPECT_EQ(text(w.arg("CITY")), "Offenburg");
    EXPECT_EQ(text(w.arg("NAME2")), " bleibt ");
    EXPECT_EQ(text(w.arg("COUNTRY")), "AT");
    EXPECT_EQ(text(w.arg("LAYOUT_COMPANYNAME_FONT")), "Arial");
    EXPECT_EQ(zahl(w.arg("LAYOUT_COMPANYNAME_FONTSIZE")), 12);
    EXPECT_EQ(zahl(w.arg("LAYOUT_USE_ADDRESSROW")), 1);
    EXPECT_EQ(zahl(w.arg("LAYOUT_USE_FOOTER")), 1);
    EXPECT_EQ(zahl(w.arg("LAYOUT_USE_FOLDINGMARK")), 1);
    EXPECT_EQ(zahl(w.arg("LAYOUT_KIND")), 1);
    EXPECT_EQ(zahl(w.arg("LAYOUT_EDITED")), 0);
    EXPECT_EQ(text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 120")), "false");
    EXPECT_EQ(zahl(QStringLiteral("select EDITUSER from SYS_OPTIONS where ID = 120")), -100);
    EXPECT_EQ(text(QStringLiteral("select NAME from SYS_INDIVIDUAL_FIELDS where ID = 1")), "Branche");
}

TEST_F(KonfigurationTest, RealLetterheadFillerRunsOnTheNewRow)
{
    // With the stub removed, the built-in filler runs and copies NAME1 into the letterhead.
    KonfigurationFirmendatenDienste().LayoutFelderVorbelegen = nullptr;
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        fb::Query& f = *dm.IBOQueryBAS_COMPANY;
        setze(f, "NAME1", QStringLiteral("Muster GmbH"));
        setze(f, "STREET", QStringLiteral("Hauptstr. 1"));
        setze(f, "ZIPCODE", QStringLiteral("77654"));
        setze(f, "CITY", QStringLiteral("Offenburg"));
        return int(ui::DialogBase::mrOk);
    };
    EXPECT_TRUE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(text(QStringLiteral("select LAYOUT_COMPANYNAME from BAS_COMPANY where ID = 1")), "Muster GmbH");
}

TEST_F(KonfigurationTest, StartPageAndFieldGroup)
{
    struct Fall
    {
        int seite;
        signed char gruppe;
        signed char erwartet;
    };
    // A field group counts only on page 1: { 0, 3, -1 } asks for group 3 on page 0 and gets -1.
    // Group 0 is a real one and must not be taken for 'none', as { 1, 0, 0 } shows.
    const Fall faelle[] = { { 1, 6, 6 }, { 1, -1, -1 }, { 0, 3, -1 }, { 1, 0, 0 } };
    for (const Fall& fall : faelle) {
        // 99 is none of the expected values, so a dialog that was never shown fails the
        // comparison.
        signed char gesehen = 99;
        KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
            EXPECT_EQ(dm.Seite, fall.seite);
            gesehen = dm.Feldgruppe;
            return int(ui::DialogBase::mrCancel);
        };
        EXPECT_FALSE(Anzeigen(nullptr, fall.seite, fall.gruppe));
        EXPECT_EQ(gesehen, fall.erwartet) << fall.seite << "/" << int(fall.gruppe);
    }
}

// Cancel goes first, while the company table is still empty. The OK run then finds no row and
// creates one, and the single entry in vorbelegt_ comes from it alone.
TEST_F(KonfigurationTest, WizardLeavesUserFieldsClosedAndCancelRollsBack)
{
    KonfigurationFirmendatenDienste().AssistentZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        EXPECT_FALSE(dm.IBOQueryINDIVIDUALFIELDS[fgKunden]->active());
        EXPECT_TRUE(dm.IBOQueryGemeinsameWerte->active());
        EXPECT_EQ(dm.Seite, 0);
        setze(*dm.IBOQueryBAS_COMPANY, "NAME1", QStringLiteral("Muster GmbH"));
        return int(ui::DialogBase::mrCancel);
    };
    EXPECT_FALSE(AssistentAnzeigen(nullptr));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_OPTIONS where ID = 120")), 0);

    KonfigurationFirmendatenDienste().AssistentZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        setze(*dm.IBOQueryBAS_COMPANY, "NAME1", QStringLiteral("Muster GmbH "));
        return int(ui::DialogBase::mrOk);
    };
    EXPECT_TRUE(AssistentAnzeigen(nullptr));
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_COMPANY where ID = 1")), "Muster GmbH");
    EXPECT_EQ(text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 120")), "false");
    EXPECT_EQ(vorbelegt_.size(), 1u);
}

// mrOk posts into the transaction passed in but leaves its end to the caller: it is still started,
// and zahl() counts 0 until t.commit() makes the row visible, then 1.
TEST_F(KonfigurationTest, CallersTransactionIsNeitherCommittedNorRolledBack)
{
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        EXPECT_FALSE(dm.EigeneTransaktion());
        setze(*dm.IBOQueryBAS_COMPANY, "NAME1", QStringLiteral("Muster GmbH"));
        return int(ui::DialogBase::mrOk);
    };
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    EXPECT_TRUE(Anzeigen(&t, 0, -1));
    EXPECT_TRUE(t.started());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 0);
    t.commit();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 1);
}

// Defaults belong to new rows. An existing row opens in Browse, so the dialog has to call edit()
// itself; 'CH' is not replaced by 'AT' nor 'Times' by 'Arial', while the changed CITY is still
// trimmed.
TEST_F(KonfigurationTest, ExistingRowIsEditedNotReplaced)
{
    sql(QStringLiteral("insert into BAS_COMPANY (ID, NAME1, COUNTRY, LAYOUT_COMPANYNAME_FONT) values "
                       "(1, 'Alt AG', 'CH', 'Times')"));
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        fb::Query& f = *dm.IBOQueryBAS_COMPANY;
        EXPECT_EQ(f.state(), fb::DataSetState::Browse);
        EXPECT_EQ(f.fieldByName(QStringLiteral("COUNTRY")).asString(), "CH");
        f.edit();
        setze(f, "CITY", QStringLiteral(" Bern"));
        return int(ui::DialogBase::mrOk);
    };
    EXPECT_TRUE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(text(QStringLiteral("select CITY from BAS_COMPANY where ID = 1")), "Bern");
    EXPECT_EQ(text(QStringLiteral("select LAYOUT_COMPANYNAME_FONT from BAS_COMPANY where ID = 1")), "Times");
}

TEST_F(KonfigurationTest, FailedDialogLeavesNothingCommitted)
{
    // The lambda only throws, so its return type has to be written out; it would otherwise be
    // deduced as void.
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) -> int {
        setze(*dm.IBOQueryBAS_COMPANY, "NAME1", QStringLiteral("Muster GmbH"));
        throw std::runtime_error("Dialogfehler");
    };
    EXPECT_THROW(Anzeigen(nullptr, 0, -1), std::runtime_error);
    EXPECT_EQ(FO_KonfigurationFirmendatenDM, nullptr);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_COMPANY")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_OPTIONS where ID = 120")), 0);
}

TEST_F(KonfigurationTest, MainWindowAndFormsReachTheDialogThroughTheirSlots)
{
    KonfigurationDiensteEinrichten();
    std::vector<std::pair<int, int>> geoeffnet;
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        geoeffnet.emplace_back(dm.Seite, dm.Feldgruppe);
        return int(ui::DialogBase::mrCancel);
    };
    int assistent = 0;
    KonfigurationFirmendatenDienste().AssistentZeigen = [&](TFO_KonfigurationFirmendatenDM&) {
        ++assistent;
        return int(ui::DialogBase::mrCancel);
    };
    EXPECT_EQ(MenueDienste().Dialoge[QStringLiteral("ActionMeineFirma")](), 0);
    EXPECT_FALSE(MenueDienste().FirmendatenAnzeigen(1, 6));
    // 300 does not fit a signed char: cut to eight bits it would become 44. It has to arrive as -1
    // instead, the third pair in the list below.
    EXPECT_FALSE(MenueDienste().FirmendatenAnzeigen(1, 300)); // not a field group
    EXPECT_FALSE(HauptfensterDienste().AssistentAnzeigen());
    EXPECT_EQ(MenueDienste().Dialoge[QStringLiteral("EinrichtungsAssistent1")](), 0);
    EXPECT_EQ(geoeffnet, (std::vector<std::pair<int, int>> { { 0, -1 }, { 1, 6 }, { 1, -1 } }));
    EXPECT_EQ(assistent, 2);
    EXPECT_TRUE(MenueDienste().Dialoge.count(QStringLiteral("ActionEinstellungenIndividuelleFelder")));
    // These slots are global and were filled by KonfigurationDiensteEinrichten. TearDown puts back
    // only the services saved in alt_, so the test clears them here.
    MenueDienste() = TMenueDienste();
    HauptfensterDienste().AssistentAnzeigen = nullptr;
}

// A refused post does not end the run: the database text is shown and the dialog lambda is called
// again, this time with a name the constraint accepts, so aufrufe ends at 2.
TEST_F(KonfigurationTest, RefusedPostShowsTheDatabaseTextAndTheDialogAgain)
{
    sql(QStringLiteral("alter table BAS_COMPANY add constraint C_FIRMA_GEPRUEFT check (NAME1 <> 'Fehler')"));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("C_FIRMA_GEPRUEFT"), ui::Ok);
    int aufrufe = 0;
    KonfigurationFirmendatenDienste().DialogZeigen = [&](TFO_KonfigurationFirmendatenDM& dm) {
        ++aufrufe;
        fb::Query& f = *dm.IBOQueryBAS_COMPANY;
        // On the first call the row is in Insert and can be written at once; only if it comes back
        // in Browse is edit() needed.
        if (f.state() == fb::DataSetState::Browse)
            f.edit();
        setze(f, "NAME1", aufrufe == 1 ? QStringLiteral("Fehler") : QStringLiteral("Muster GmbH"));
        return int(ui::DialogBase::mrOk);
    };
    EXPECT_TRUE(Anzeigen(nullptr, 0, -1));
    EXPECT_EQ(aufrufe, 2);
    EXPECT_EQ(meldungen.pending(), 0);
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_COMPANY where ID = 1")), "Muster GmbH");
}

// ---- tax offices and federal states

TEST(Finanzaemter, ShippedTableByPostcodeAndState)
{
    const TFinanzaemter& fa = FinanzamtSuche();
    ASSERT_GT(fa.Anzahl(), 0);
    EXPECT_EQ(fa.SucheNachPLZ(QStringLiteral("77654")), "2801");
    EXPECT_EQ(fa.SucheNachPLZ(QStringLiteral("00000")), "");
    EXPECT_EQ(fa.SucheNachPLZ(QString()), "");
    const std::vector<int> bw = fa.ZeilenDesLandes(QStringLiteral("28"));
    ASSERT_EQ(bw.size(), 3u);
    for (int z : bw)
        EXPECT_TRUE(fa.Wert(z, QStringLiteral("BUFA_Nr")).startsWith(QLatin1String("28")));
    // An empty code selects the whole table, whereas an unknown one, even with SQL characters in
    // it, matches nothing.
    EXPECT_EQ(int(fa.ZeilenDesLandes(QString()).size()), fa.Anzahl());
    EXPECT_TRUE(fa.ZeilenDesLandes(QStringLiteral("' or 1=1")).empty());
    EXPECT_EQ(fa.Wert(fa.ZeileVon(QStringLiteral("2801")), QStringLiteral("Ort")), "Offenburg");
}

TEST(Finanzaemter, SharedPostcodeYieldsFirstInNameOrderAndBadLinesAreRefused)
{
    TFinanzaemter fa;
    QString fehler;
    // Header and rows have 31 columns each: 4 tabs in the text plus 26 appended make 30
    // separators. The data mixes \n and \r\n and contains a blank line, which does not count as a
    // row.
    const QString text = QStringLiteral("BUFA_Nr\tFinanzamtsname\t\t\tPLZ") + QString(26, QLatin1Char('\t'))
        + QStringLiteral("\n9999\tZell\t\t\t12345") + QString(26, QLatin1Char('\t'))
        + QStringLiteral("\r\n\n9998\tAchern\t\t\t12345") + QString(26, QLatin1Char('\t')) + QStringLiteral("\n");
    ASSERT_TRUE(fa.Laden(text, &fehler)) << fehler.toStdString();
    EXPECT_EQ(fa.Anzahl(), 2);
    // Both offices have 12345. Zell comes first in the text, but Achern precedes it by name, so
    // 9998 is the answer.
    EXPECT_EQ(fa.SucheNachPLZ(QStringLiteral("12345")), "9998");
    EXPECT_FALSE(fa.Laden(QStringLiteral("1\t2\t3\n"), &fehler));
    EXPECT_TRUE(fehler.contains(QLatin1String("Zeile 1")));
}

TEST(Finanzaemter, StatesListStartsWithAllAndKeepsCodes)
{
    const auto& l = Bundeslaender();
    // '(Alle)' plus 13 states. The code is what the BUFA_Nr begins with: 28 is also the one passed
    // to ZeilenDesLandes above.
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(l.front().second, "(Alle)");
    EXPECT_EQ(l[1], std::make_pair(QStringLiteral("28"), QStringLiteral("Baden-Württemberg")));
    EXPECT_EQ(l.back(), std::make_pair(QStringLiteral("21"), QStringLiteral("Schleswig-Holstein")));
}

TEST_F(KonfigurationTest, TaxOfficeOfPostcodeThroughTheModule)
{
    // The lookup works on a module that is merely constructed, without a run or a dialog.
    TFO_KonfigurationFirmendatenDM dm(nullptr);
    EXPECT_EQ(dm.SucheFinanzamtNummerNachPLZ(QStringLiteral("70173")), "2899");
    EXPECT_EQ(dm.SucheFinanzamtNummerNachPLZ(QStringLiteral("99999")), "");
}

} // namespace
