// The group "Nummernkreise" of "Konfiguration": proposals from the numbers in use and the
// stored starts, the refusal of a start below the last number, the article range and the
// debtor and creditor numbers.
#include "platform/fb/Query.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/tests/KonfigurationsGruppeTest.h"
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uNummernkreise.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <map>

using firmendaten_test::KonfigurationsGruppeTest;

namespace {

// Tests the number-range step inside the running configuration dialog. A test sets up the numbers
// in use by SQL and the stored starts in Global->Anwendungsparameter, both before dialog() is
// called, since the step makes its proposals from them. The steps passed to dialog() then work on
// the open form through schritt_, which the form owns, so it is used only in there. Afterwards
// option() reads what was stored, and werte_ tells which options were written at all.
class NummernkreiseTest : public KonfigurationsGruppeTest<TNummernkreiseSchritt>
{
protected:
    // The group must fit the step type, because SetUp installs the step under exactly this number.
    NummernkreiseTest()
        : KonfigurationsGruppeTest(kgNummernkreise)
    {
    }
};

TEST_F(NummernkreiseTest, ProposalIsNextNumberInUseAndLowerStartIsRefused)
{
    // the highest invoice number becomes 2004
    sql(QStringLiteral("update MOV_INVOICES set INVNO = 1 where ID > 0;"
                       "insert into MOV_INVOICES (ID, INVNO) values (9801, 2004);"
                       "insert into MOV_INVOICES (ID, INVNO) values (9802, 1999);"));
    // Guards the precondition: 2004 has to be the highest number although 1999 was inserted after
    // it. Otherwise the expected message text below would be wrong.
    ASSERT_EQ(zahl(QStringLiteral("select max(INVNO) from MOV_INVOICES where ID > 0")), 2004);
    // The stored start 1 lies below the numbers in use, so it must give way to 2004 + 1 = 2005.
    Global->Anwendungsparameter->NummernKreisRechnungenStartwert = 1;
    Global->Anwendungsparameter->NummernKreisRechnungen = 1;

    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Der Startwert darf nicht kleiner als die zuletzt von Ihnen vergebene "
                                    "Rechnungsnummer sein!\n\nDie letzte Rechnungsnummer ist: 2004.  Nächstmögliche "
                                    "Rechnungsnummer ist somit: 2005"),
        ui::Ok);
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        TBelegKreisFelder& r = schritt_->Belege[3];
        EXPECT_EQ(r.Startwert->text(), "2005");
        EXPECT_EQ(schritt_->Minimum(nkRechnungen), 2005);
        EXPECT_TRUE(r.Schema[0]->isChecked());
        EXPECT_TRUE(r.Startwert->isEnabled());
        // The first scheme counts on from a start value, so the start is open for input and the
        // digit count is locked.
        EXPECT_FALSE(r.Stellen->isEnabled());
        r.Startwert->setText(QStringLiteral("2000"));
        // Leaves the group before OK, so the refusal has to bring back both the group and the
        // right tab.
        f.GroupBarUmschalten(kgFirmendaten);
        ok(f);
        ASSERT_TRUE(f.isVisible());
        EXPECT_EQ(f.AktuelleGruppe(), kgNummernkreise);
        EXPECT_EQ(schritt_->Tabs->currentIndex(), 5);
        // The refused 2000 is replaced by the lowest allowed number, which is why the second OK
        // below passes without another correction.
        EXPECT_EQ(r.Startwert->text(), "2005");
        EXPECT_EQ(f.focusWidget(), r.Startwert);
        // the month scheme for quotes; the year scheme frees only the digit count
        schritt_->Belege[0].Schema[3]->click();
        EXPECT_FALSE(schritt_->Belege[0].Startwert->isEnabled());
        schritt_->Belege[1].Schema[1]->click();
        EXPECT_TRUE(schritt_->Belege[1].Stellen->isEnabled());
        schritt_->Belege[1].Stellen->setValue(6);
        grab(&f, QStringLiteral("ranges"));
        ok(f);
    }));
    EXPECT_EQ(meldungen.pending(), 0);
    EXPECT_EQ(option(38), "2005");
    // Schemes are stored counting from 1, the buttons count from 0: Schema[3] of the quotes gives
    // "4", and Schema[1] of the next document kind gives "2".
    EXPECT_EQ(option(27), "4");
    EXPECT_EQ(option(30), "2");
    EXPECT_EQ(option(41), "6");
}

TEST_F(NummernkreiseTest, StoredStartAndNumericArticleMaximumMakeTheProposal)
{
    sql(QStringLiteral("delete from BAS_ARTICLES_PRICES where ARTID > 0; delete from BAS_ARTICLES_MATERIAL;"
                       "delete from BAS_ARTICLES where ID > 0;"
                       "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (9501, '999', 'A');"
                       "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (9502, '1000', 'B');"
                       "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (9503, 'X-77', 'C');"));
    // Article numbers are text, and as text "999" would rank above "1000". The result 1000 shows
    // that they are compared as numbers and that "X-77" is passed over.
    EXPECT_EQ(HoechsteNummer(nullptr, nkArtikel), 1000);
    auto& p = *Global->Anwendungsparameter;
    p.AlphanumerischeArtikelnummer = false;
    p.NummernKreisArtikelStartwert = 1;
    // An empty customer table counts as 0, so the expected minimum would then be 1.
    const int kunden = zahl(QStringLiteral("select coalesce(max(CUSTNO), 0) from BAS_CUSTOMERS where ID > 0"));
    // a stored start above the numbers in use stays; the minimum stays the next number in use
    p.NummernKreisKundenStartwert = kunden + 1000;
    // A copy by value, while p refers to the live parameters, so a change made by the dialog would
    // show in the comparison below.
    const TAnwendungsparameter vorher = p;
    // The steps do not press OK, so dialog() cancels the open form itself and returns false.
    EXPECT_FALSE(dialog([&](TFO_KonfigurationFirmendaten01&) {
        EXPECT_EQ(schritt_->StartwertArtikelnummern->text(), "1001");
        EXPECT_EQ(schritt_->StartwertKundennummern->text(), QString::number(kunden + 1000));
        EXPECT_EQ(schritt_->Minimum(nkKunden), kunden + 1);
    }));
    // cancelling changes neither the options nor the parameters in memory
    EXPECT_EQ(p.NummernKreisKundenStartwert, vorher.NummernKreisKundenStartwert);
    EXPECT_EQ(p.NummernKreisArtikelStartwert, 1);
    // Cancelling must not even attempt an option write.
    EXPECT_TRUE(werte_.empty());

    // no numeric article number: the stored start
    sql(QStringLiteral("delete from BAS_ARTICLES where ID in (9501, 9502)"));
    // With only "X-77" left there is no numeric maximum, so the stored 1000 is proposed as it
    // stands and not raised by one.
    p.NummernKreisArtikelStartwert = 1000;
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        EXPECT_EQ(schritt_->StartwertArtikelnummern->text(), "1000");
        ok(f);
    }));
    EXPECT_EQ(option(47), "0");
    EXPECT_EQ(option(48), "1000");
}

TEST_F(NummernkreiseTest, AlphanumericArticlesLeaveTheStartUntouched)
{
    // Works whether or not option 48 already exists, as the row is matched by its ID.
    sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (48, '777') matching (ID)"));
    Global->Anwendungsparameter->AlphanumerischeArtikelnummer = true;
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        EXPECT_TRUE(schritt_->ArtikelnummerAlphanumerisch->isChecked());
        EXPECT_FALSE(schritt_->StartwertArtikelnummern->isEnabled());
        EXPECT_EQ(schritt_->StartwertArtikelnummern->text(), "");
        ok(f);
    }));
    EXPECT_EQ(option(47), "1");
    EXPECT_EQ(option(48), "777");
    // An unchanged 777 could also come from writing the same value again; the empty count shows
    // that option 48 was not written.
    EXPECT_EQ(werte_.count(48), 0u);
}

TEST_F(NummernkreiseTest, DebtorNumbersFollowCustomerNumbersOnlyWhenAnswered)
{
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (9001, 9001, 'Erster');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (9002, 9002, 'Zweiter');"));
    // "is distinct from" also counts customers whose debtor number is null. A plain <> would yield
    // null for them and miss exactly the rows this test resets.
    const QString abweichend
        = QStringLiteral("select count(*) from BAS_CUSTOMERS where ID > 0 and DEBITORNO is distinct from CUSTNO");
    for (const ui::Button antwort : { ui::No, ui::Yes }) {
        // Both rounds start with no debtor numbers and the setting off, because the question is
        // expected only when it is switched on.
        sql(QStringLiteral("update BAS_CUSTOMERS set DEBITORNO = null where ID > 0"));
        Global->Anwendungsparameter->FibuDebitorNummerGleichKundenNummer = false;
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Sollen nun bei allen Kunden die Debitorennummer gesetzt werden?"), antwort);
        EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
            schritt_->KundeGleichDebitor->setChecked(true);
            ok(f);
        }));
        EXPECT_EQ(meldungen.pending(), 0);
        // The setting itself is stored after either answer; the answer decides only about filling
        // the existing customers.
        EXPECT_EQ(option(565), "1");
        // The two inserted customers make sure that differing rows exist after No, so a count of
        // zero can only come from Yes.
        EXPECT_EQ(zahl(abweichend) == 0, antwort == ui::Yes);
    }
    // already following: no question
    Global->Anwendungsparameter->FibuDebitorNummerGleichKundenNummer = true;
    // No message is scripted, as the setting is already on and saving it unchanged must not ask.
    ui::test::MessageScript keine;
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) { ok(f); }));
    EXPECT_EQ(keine.pending(), 0);
}

} // namespace
