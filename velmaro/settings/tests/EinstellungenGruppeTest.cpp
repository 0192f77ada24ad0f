// The group "Einstellungen" of "Konfiguration": the price format and VAT rates as stored and
// read back, the checks that run before any write, and the calendar colours that only OK keeps.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/tests/KonfigurationsGruppeTest.h"
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <map>

using firmendaten_test::KonfigurationsGruppeTest;

namespace {

// Runs the settings dialog in scripted sessions: dialog() opens it, hands the form to a lambda
// that works on schritt_, and returns true when the lambda's ok(f) was accepted. Afterwards
// option() reads the stored SYS_OPTIONS rows, while werte_ shows what was written. The fixture
// seeds lookup rows and then points the in-memory defaults at the same IDs, so the numbers in both
// places belong together. The customer search and the bank account editor go through global hooks,
// which a test sets before the dialog opens and clears afterwards.
class EinstellungenGruppeTest : public KonfigurationsGruppeTest<TEinstellungenGruppe>
{
protected:
    EinstellungenGruppeTest()
        : KonfigurationsGruppeTest(kgEinstellungen)
    {
    }
    // Adds to the base's SQL one lookup row for each default ID that SetUp assigns; 9102 is the
    // second payment condition that a test switches to. Because of matching (ID), a row that
    // already has such an ID is overwritten instead of causing a duplicate key.
    QString vorlagenDaten() const override
    {
        return KonfigurationsGruppeTest::vorlagenDaten()
            + QStringLiteral(
                "update or insert into SUP_PAYCONDITIONS (ID, LABEL) values (9101, 'Sofort') matching (ID);"
                "update or insert into SUP_PAYCONDITIONS (ID, LABEL) values (9102, '30 Tage') matching (ID);"
                "update or insert into SUP_ARTICLES_UNITS (ID, LABEL) values (9201, 'Stück') matching (ID);"
                "update or insert into SUP_DELCONDITIONS (ID, LABEL) values (9301, 'frei Haus') matching (ID);");
    }
    void SetUp() override
    {
        KonfigurationsGruppeTest::SetUp();
        // A skip inside the base's SetUp leaves only that function, so this part has to stop by
        // itself before it touches Global.
        if (IsSkipped())
            return;
        auto& p = *Global->Anwendungsparameter;
        p.StandardZahlungsArt = 9101;
        p.StandardEinheit = 9201;
        p.StandardLieferbedingung = 9301;
        p.StandardLieferzeitInTagen = 3;
        p.Waehrung = QStringLiteral("EUR");
        p.Preisformat = QStringLiteral("#,##0.00 EUR");
        // Index 5 gets 'Art 6', which the colour test later finds in option 105. None of the ten
        // may be empty, because an empty label makes OK refuse.
        for (int i = 0; i < 10; ++i)
            Global->Kalender->EintragBeschriftung[i] = QStringLiteral("Art %1").arg(i + 1);
    }
};

// Each pass saves with OK, checks the stored options, then opens the dialog again without OK to
// see the same entry come back. The currency code is part of the format: index 1 puts CHF before
// the number, index 0 behind it.
TEST_F(EinstellungenGruppeTest, PriceFormatAndVatRateRoundTrip)
{
    struct Fall
    {
        int index;
        const char *lang, *kurz;
    };
    for (const Fall& fall : { Fall { 1, "CHF #,##0.00", "CHF #,##0" }, Fall { 0, "#,##0.00 CHF", "#,##0 CHF" } }) {
        EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
            EXPECT_EQ(schritt_->StdZahlungsart->currentText(), "Sofort");
            schritt_->Waehrungskuerzel->setText(QStringLiteral("CHF"));
            EXPECT_EQ(schritt_->LabelMahngebuehr[3]->text(), "CHF");
            schritt_->Preisformat->setCurrentIndex(fall.index);
            schritt_->MwSt1->setText(QStringLiteral("7,5"));
            // -1 is not kept: the field reads 2 right afterwards, and 2 is also what ends up in
            // option 62.
            schritt_->Nachkommastellen->setValue(-1);
            EXPECT_EQ(schritt_->Nachkommastellen->value(), 2);
            if (fall.index == 1) {
                f.GroupBarUmschalten(kgEinstellungen);
                grab(&f, QStringLiteral("einstellungen"));
            }
            ok(f);
        }));
        EXPECT_EQ(option(58), fall.lang);
        EXPECT_EQ(option(59), fall.kurz);
        // The rate typed as '7,5' is stored with '#' in place of the decimal comma, and after
        // HoleDaten the number in memory is 7.5. The reopened dialog shows the comma again, so the
        // three forms must stay convertible into each other.
        EXPECT_EQ(option(55), "7#5");
        EXPECT_EQ(option(54), "CHF");
        EXPECT_EQ(option(62), "2");
        Global->Anwendungsparameter->HoleDaten();
        EXPECT_DOUBLE_EQ(Global->Anwendungsparameter->MehrwertSteuerSatz1, 7.5);
        EXPECT_FALSE(dialog([&](TFO_KonfigurationFirmendaten01&) {
            EXPECT_EQ(schritt_->Preisformat->currentIndex(), fall.index);
            EXPECT_EQ(schritt_->MwSt1->text(), "7,5");
        }));
    }
}

// OK is pressed with two changes pending, a new currency code and an empty fifth label. The check
// has to run before the first write, otherwise the currency would already be in werte_. The dialog
// stays open with the empty field focused on its tab.
TEST_F(EinstellungenGruppeTest, EmptyCalendarLabelStopsBeforeAnyWrite)
{
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Felder für Beschriftungen der Kalendereinträge dürfen nicht leer sein!"), ui::Ok);
    EXPECT_FALSE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        schritt_->Waehrungskuerzel->setText(QStringLiteral("CHF"));
        schritt_->Beschriftungen[4]->clear();
        ok(f);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.AktuelleGruppe(), kgEinstellungen);
        EXPECT_EQ(schritt_->Tabs->currentIndex(), 2);
        EXPECT_EQ(f.focusWidget(), schritt_->Beschriftungen[4]);
    }));
    EXPECT_EQ(meldungen.pending(), 0);
    EXPECT_TRUE(werte_.empty());
}

TEST_F(EinstellungenGruppeTest, CalendarColoursOnlyKeptWithOk)
{
    // The colour number holds blue in the highest of its three bytes and red in the lowest:
    // 7012351 is hex 6AFFFF, so blue is 6A = 106, while green and red are FF = 255.
    EXPECT_EQ(ui::toQColor(7012351), QColor(255, 255, 106));
    EXPECT_EQ(ui::fromQColor(QColor(255, 255, 106)), 7012351);
    for (int art : { 1, 4, 7 })
        sql(QStringLiteral("insert into MOV_CALENDARITEMS (ID, EMPLID, ITEMBEGIN, ITEMEND, LABEL, ITEMKIND, EVENTTYPE, "
                           "OPTIONS, RECURRENCEINDEX, PRIVAT, ITEMCOLOR) values (gen_id(MOV_CALITEMS_PRIMARYKEY, 1), "
                           "-1000, '2026-01-05 10:00:00', '2026-01-05 11:00:00', 'Termin', %1, 0, 0, -1, 0, 5)")
                .arg(art));
    const QString rechnungsFarbe = QStringLiteral("select max(ITEMCOLOR) from MOV_CALENDARITEMS where ITEMKIND = 4");
    const QString vorher = option(94);
    EXPECT_FALSE(dialog([&](TFO_KonfigurationFirmendaten01&) { schritt_->FarbeSetzen(4, 7012351); }));
    EXPECT_EQ(option(94), vorher);
    EXPECT_EQ(zahl(rechnungsFarbe), 5);

    ui::test::MessageScript keine;
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        schritt_->FarbeSetzen(4, 7012351);
        ok(f);
    }));
    EXPECT_EQ(keine.pending(), 0);
    EXPECT_EQ(option(94), "7012351");
    // OK recolours existing appointments as well. Kind 4 takes the new number, and kind 7, whose
    // colour was not touched in the dialog, is brought to the current FarbeBriefe.
    EXPECT_EQ(zahl(rechnungsFarbe), 7012351);
    EXPECT_EQ(zahl(QStringLiteral("select max(ITEMCOLOR) from MOV_CALENDARITEMS where ITEMKIND = 7")),
        Global->Kalender->FarbeBriefe);
    EXPECT_EQ(option(105), "Art 6");
}

TEST_F(EinstellungenGruppeTest, ChangedPaymentConditionAsksBeforeUpdatingCustomers)
{
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS) values (9001, 9001, 'A', 9101);"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS) values (9002, 9002, 'B', 9102);"));
    const QString neue = QStringLiteral("select count(*) from BAS_CUSTOMERS where PAYCONDITIONS = 9102");
    // No has to come before Yes: after No customer 9001 still has 9101 and the count is 1, while
    // Yes moves it to 9102 and the count to 2. In the reverse order the No pass would already find
    // 2. Option 7 is stored with either answer, since the question concerns only the customers.
    for (const ui::Button antwort : { ui::No, ui::Yes }) {
        ui::test::MessageScript meldungen;
        meldungen.expect(
            QStringLiteral("Soll die Zahlungsart bei diesen Kunden auf '30 Tage' geändert werden?"), antwort);
        EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
            schritt_->StdZahlungsart->setCurrentIndex(schritt_->StdZahlungsart->findText(QStringLiteral("30 Tage")));
            ok(f);
        }));
        EXPECT_EQ(meldungen.pending(), 0);
        EXPECT_EQ(option(7), "9102");
        EXPECT_EQ(zahl(neue), antwort == ui::Yes ? 2 : 1);
    }
}

} // namespace

namespace {

// The session first fails the check and then passes it. With index '12345' and only the second
// bank name line filled, OK shows one message and puts the focus on BESRBankname1. The corrected
// values then go through pruefen and speichern directly and still vanish, because the session ends
// without an accepted OK.
TEST_F(EinstellungenGruppeTest, EsrChecksShowTheLastFailingConditionAndCancelKeepsEsrAndSms)
{
    sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2;"
                       "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, LABEL) values (9401, -100, 2, "
                       "'Hausbank');"));
    // Read beforehand, so the comparison at the end does not depend on what the template holds in
    // these two options.
    const QString esrVorher = option(111), smsVorher = option(701);
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Bei angegebenem Bankindex muss der Bankname angegeben werden!"), ui::Ok);
    EXPECT_FALSE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        schritt_->ESRAktiv->setChecked(true);
        schritt_->ESRKundennummer->setText(QStringLiteral("01-12345-6"));
        schritt_->ESRAbsender[0]->setText(QStringLiteral("Muster AG"));
        schritt_->BESRBankindex->setText(QStringLiteral("12345"));
        schritt_->BESRBankname2->setText(QStringLiteral("8000 Zürich"));
        schritt_->SMSBenutzer->setText(QStringLiteral("kunde7"));
        ok(f);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(schritt_->Tabs->currentIndex(), 3);
        EXPECT_EQ(f.focusWidget(), schritt_->BESRBankname1);
        // a valid entry is written, then cancelled with the rest of the dialog
        schritt_->BESRBankindex->setText(QStringLiteral("123456"));
        schritt_->BESRBankname1->setText(QStringLiteral("Kantonalbank"));
        EXPECT_TRUE(schritt_->pruefen());
        EXPECT_TRUE(schritt_->speichern());
        EXPECT_EQ(werte_[111], "01-12345-6");
        EXPECT_EQ(werte_[121], "123456");
    }));
    EXPECT_EQ(meldungen.pending(), 0);
    EXPECT_EQ(option(111), esrVorher);
    EXPECT_EQ(option(701), smsVorher);
}

TEST_F(EinstellungenGruppeTest, SmsPasswordIsSealedAndNeverShown)
{
    sql(QStringLiteral("delete from SYS_OPTIONS where ID = 702"));
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        EXPECT_EQ(schritt_->SMSPasswort->echoMode(), QLineEdit::Password);
        schritt_->SMSAnbieter->setCurrentIndex(1);
        schritt_->SMSBenutzer->setText(QStringLiteral("kunde7"));
        schritt_->SMSPasswort->setText(QStringLiteral("geheim-42"));
        ok(f);
    }));
    EXPECT_EQ(option(700), QString::fromUtf8(TSMSVersand::AnbieterAName));
    EXPECT_EQ(option(701), "kunde7");
    // The stored text must not contain the typed word but has to be reversible, since
    // PasswordEntschluesseln gets the entry back.
    EXPECT_FALSE(option(702).contains(QStringLiteral("geheim")));
    EXPECT_EQ(PasswordEntschluesseln(option(702)), "geheim-42");
    // reopened: the field is empty, the stored password is only named; OK keeps it
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        EXPECT_TRUE(schritt_->SMSPasswort->text().isEmpty());
        EXPECT_EQ(schritt_->SMSPasswortGespeichert->text(), "(gespeichert)");
        ok(f);
    }));
    EXPECT_EQ(PasswordEntschluesseln(option(702)), "geheim-42");
}

} // namespace

namespace {

TEST_F(EinstellungenGruppeTest, NetworkKeysAndDefaultInvoiceCustomer)
{
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (9001, 9001, 'Huber AG', 'Bern');"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (600, '0') matching (ID);"));
    // Decides how the dialog opens: with 0 the optimisation is off, so OptimierungAus is ticked
    // and the record count is disabled.
    GridModusDatensatzAnzahl = 0;
    // One answer per search, taken from the front: -1000 stands for a cancelled search, 9001 for
    // the customer inserted above. There must be an entry for each search, since front() on an
    // empty vector is undefined.
    std::vector<int> antworten { -1000, 9001 };
    EinstellungenKundenSuche() = [&] {
        const int id = antworten.front();
        antworten.erase(antworten.begin());
        return id;
    };
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        EXPECT_TRUE(schritt_->OptimierungAus->isChecked());
        EXPECT_FALSE(schritt_->AnzahlDatensaetze->isEnabled());
        schritt_->OptimierungAktiv->setChecked(true);
        schritt_->AnzahlDatensaetze->setValue(250);
        schritt_->Events->setChecked(false);
        // cancelled search: nothing chosen
        schritt_->VorgabeKunde->setChecked(true);
        EXPECT_FALSE(schritt_->VorgabeKunde->isChecked());
        EXPECT_EQ(schritt_->VorgabeKundeAnschrift->text(), " - ohne - ");
        schritt_->VorgabeKunde->setChecked(true);
        EXPECT_TRUE(schritt_->VorgabeKunde->isChecked());
        EXPECT_TRUE(schritt_->VorgabeKundeAnschrift->text().contains(QStringLiteral("Huber AG")));
        ok(f);
    }));
    // The hook refers to the local vector and must not outlive this test. The reopened dialog
    // below needs no search, as it shows the customer stored in option 600.
    EinstellungenKundenSuche() = nullptr;
    // These two network values go to the settings file instead of SYS_OPTIONS, in a section per
    // database: number 2 gives 'Database 2'. The unticked events box is stored as '0'.
    const QString abschnitt = QStringLiteral("Database ") + QString::number(AktuelleDatenbankNummer);
    EXPECT_EQ(ReadINI(TPfade::EinstellungsDatei(), abschnitt, QStringLiteral("OptimizeRecordCount")), "250");
    EXPECT_EQ(ReadINI(TPfade::EinstellungsDatei(), abschnitt, QStringLiteral("RefreshEvents")), "0");
    EXPECT_EQ(option(600), "9001");
    // reopened: the customer is shown again; clearing the box stores "0"
    EXPECT_TRUE(dialog([&](TFO_KonfigurationFirmendaten01& f) {
        EXPECT_TRUE(schritt_->VorgabeKunde->isChecked());
        EXPECT_TRUE(schritt_->OptimierungAktiv->isChecked());
        schritt_->VorgabeKunde->setChecked(false);
        EXPECT_EQ(schritt_->VorgabeKundeAnschrift->text(), " - ohne - ");
        ok(f);
    }));
    EXPECT_EQ(option(600), "0");
}

} // namespace

namespace {

TEST_F(EinstellungenGruppeTest, BankAccountEditorRefreshesAndSelectsTheEsrAccount)
{
    sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2;"
                       "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, LABEL) values (9401, -100, 2, "
                       "'Hausbank');"));
    EinstellungenBankverbindungen() = [](int& konto) {
        // the editor adds an account in the dialog's transaction and chooses it
        fb::Transaction* t = FO_KonfigurationFirmendatenDM->Transaktion;
        fb::Statement s(t->connection(), t);
        s.setSql(QStringLiteral("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, LABEL) values (9402, -100, "
                                "2, 'Postkonto')"));
        s.execute();
        konto = 9402;
        return 1;
    };
    EXPECT_FALSE(dialog([&](TFO_KonfigurationFirmendaten01&) {
        // isHidden asks only for the button's own state; isVisible would also be false while
        // another tab is in front.
        EXPECT_FALSE(schritt_->ButtonBankverbindungen->isHidden());
        EXPECT_EQ(schritt_->ESRBankverbindungen->count(), 1);
        schritt_->ButtonBankverbindungen->click();
        EXPECT_EQ(schritt_->ESRBankverbindungen->count(), 2);
        EXPECT_EQ(schritt_->ESRBankverbindungen->currentData().toInt(), 9402);
        EXPECT_TRUE(schritt_->ESRBankverbindungen->isEnabled());
    }));
    EinstellungenBankverbindungen() = nullptr;
}

} // namespace
