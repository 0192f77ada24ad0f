// The shared context menus, their clicks and services, and the parameter dialog, on a copy
// of the client database with small fixtures.
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"

#include "platform/fb/Query.h"
#include "platform/net/testing/LocalHttpServer.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// the captions of a menu's entries, groups as "group > entry"
QStringList beschriftungen(const QMenu& m, const QString& vor = {})
{
    // Groups are walked recursively and pass their caption on as the prefix, so a contact's number
    // comes out as "Frau Berg > Telefon 1: 0221 3". The caption of a group is not listed on its
    // own: a group without entries leaves no trace in the result.
    QStringList l;
    for (QAction* a : m.actions()) {
        if (a->menu())
            l << beschriftungen(*a->menu(), vor + a->text() + QStringLiteral(" > "));
        else
            l << vor + a->text();
    }
    return l;
}

// Searches the top level only and does not enter groups. The result is null in two cases: no entry
// has exactly this caption, or the entry that has it is of another class than T.
template<class T> T* eintragMit(const QMenu& m, const QString& text)
{
    for (QAction* a : m.actions())
        if (a->text() == text)
            return qobject_cast<T*>(a);
    return nullptr;
}

// Gives each test the same customers, switched-on telephony and SMS, and empty service tables. A
// test then fills just the services it wants to watch, triggers an entry and looks at what reached
// its lambda.
class Kontextmenues : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, not this one.
        // Without the check the lines below would work on a database and globals that were not set
        // up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both switches hide their branch when off, so they are on for every test; the one about
        // hidden branches turns them off itself.
        Global->Anwendungsparameter->SetTapi(true);
        Global->SMSVersand->Aktiv = true;
        // The service tables are static and outlive a test. Emptying them here means a slot the
        // test does not fill is skipped by the click code.
        AnwendungsFunktionenDienste() = {};
        FormEingabeParameterDienste() = {};
        // 9001 has a mobile number only and a contact without any number, 9002 has an email, two
        // numbers and a contact with phone and email but no mobile. 9003 carries the customer
        // number 1234, different from its ID, so a mix-up of the two shows.
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PHONE1, PHONE2, MOBILE, EMAIL) values (9001, 9001, "
            "'Nur Mobil', '', '', '0171 111', '');\n"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PHONE1, MOBILE, EMAIL) values (9002, 9002, 'Voll', "
            "'0221 1', '0171 2', 'voll@example.org');\n"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (9003, 1234, 'Gesucht');\n"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTNAME1, PHONE1, MOBILE, EMAIL) values "
            "(9101, 9001, 'Herr', 'Ohne', '', '', '');\n"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTNAME1, PHONE1, MOBILE, EMAIL) values "
            "(9102, 9002, 'Frau', 'Berg', '0221 3', '', 'berg@example.org');\n"));
    }
    void TearDown() override
    {
        // The lambdas hold references to local variables of the test body, which are gone by now,
        // so they must not stay in the static tables.
        AnwendungsFunktionenDienste() = {};
        FormEingabeParameterDienste() = {};
        ClientDatenbankTest::TearDown();
    }

    // a one-row data set whose field CUSTID holds the id
    std::unique_ptr<fb::Query> kundeMitId(int id)
    {
        // RDB$DATABASE has exactly one row in Firebird, so this yields one row with any wanted id,
        // even one without a customer such as 0.
        auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
        q->setSql(QStringLiteral("select cast(%1 as integer) as CUSTID from RDB$DATABASE").arg(id));
        q->open();
        return q;
    }
    // The shared instance, the same one the program's menus use.
    TAnwendungsFunktionen& f = AnwendungsFunktionen();
};

// The id 0 stands for a row whose customer is not stored. Each builder must then name the reason
// in the title, disable the branch and add no entry.
TEST_F(Kontextmenues, OhneKundeSindAlleFuenfZweigeGesperrt)
{
    auto daten = kundeMitId(0);
    QMenu brief, vorgang, anruf, sms, email;
    // The name "X" is passed to see that it does not turn up in the title when the id is missing.
    f.BriefeMenusAnpassen(0, QStringLiteral("X"), &brief, *daten, QStringLiteral("CUSTID"));
    f.VorgangMenusAnpassen(
        0, QStringLiteral("X"), &vorgang, *daten, QStringLiteral("CUSTID"), nullptr, nullptr, nullptr, nullptr);
    f.AnrufMenusAnpassen(0, QStringLiteral("X"), &anruf, *daten, QStringLiteral("CUSTID"));
    f.SMSMenusAnpassen(0, QStringLiteral("X"), &sms, *daten, QStringLiteral("CUSTID"));
    f.EmailMenusAnpassen(0, QStringLiteral("X"), &email, *daten, QStringLiteral("CUSTID"));
    // Pairs each menu with its full title, because the wording differs per branch and is not put
    // together from a common part.
    const std::pair<QMenu*, const char*> erwartet[] = {
        { &brief, "Neuer Brief nicht möglich (Kunde nicht im Kundenstamm)" },
        { &vorgang, "Neuer Vorgang nicht möglich (Kunde nicht im Kundenstamm)" },
        { &anruf, "Anruf nicht möglich (Kunde nicht im Kundenstamm)" },
        { &sms, "SMS nicht möglich (Kunde nicht im Kundenstamm)" },
        { &email, "E-Mail senden nicht möglich (Kunde nicht im Kundenstamm)" },
    };
    for (const auto& [menu, text] : erwartet) {
        EXPECT_EQ(menu->title(), QString::fromUtf8(text));
        EXPECT_FALSE(menu->isEnabled()) << text;
        EXPECT_TRUE(menu->actions().isEmpty()) << text;
    }
    // The picture number is kept as a property of the menu's action, so it can be checked without
    // an image list. The document branch has no picture and is left out here.
    EXPECT_EQ(brief.menuAction()->property("ImageIndex").toInt(), kBildBriefGrau);
    EXPECT_EQ(anruf.menuAction()->property("ImageIndex").toInt(), kBildAnrufGrau);

    // a supplier says so
    QMenu lieferant;
    // Any art other than 0 selects the supplier's wording. With the id 0 the builder returns
    // before it reads a supplier table.
    f.AnrufMenusAnpassen(1, QStringLiteral("X"), &lieferant, *daten, QStringLiteral("CUSTID"));
    EXPECT_EQ(lieferant.title(), QStringLiteral("Anruf nicht möglich (Lieferant nicht im Lieferantenstamm)"));
}

// Follows stored numbers and addresses from the tables into the captions, and from a triggered
// entry into the service. Customer 9001 covers the gaps in the data, 9002 the full case with a
// contact group.
TEST_F(Kontextmenues, AnrufSmsUndEmailListenDieGespeichertenNummern)
{
    QStringList gewaehlt, gesendet;
    // The lambdas only record the number, so nothing is dialled or sent.
    AnwendungsFunktionenDienste().TelefonNummmerWaehlen = [&](const QString& n) {
        gewaehlt << n;
        return true;
    };
    AnwendungsFunktionenDienste().SMSSenden = [&](const QString& n) { gesendet << n; };

    auto nurMobil = kundeMitId(9001);
    QMenu anruf, sms, email;
    // PHONE1 and PHONE2 of 9001 are empty strings and yield no entry, which leaves the mobile
    // number alone.
    f.AnrufMenusAnpassen(0, QStringLiteral("Nur Mobil"), &anruf, *nurMobil, QStringLiteral("CUSTID"));
    EXPECT_EQ(anruf.title(), QStringLiteral("Anrufen: Nur Mobil..."));
    EXPECT_TRUE(anruf.isEnabled());
    // the contact without a number is left out
    EXPECT_EQ(beschriftungen(anruf), QStringList { QStringLiteral("Mobil: 0171 111") });
    EXPECT_EQ(anruf.menuAction()->property("ImageIndex").toInt(), kBildAnruf);
    // Triggering runs the same connection as a click by the user. The service must get the bare
    // number "0171 111", without the caption "Mobil: ".
    eintragMit<TAnrufMenuItem>(anruf, QStringLiteral("Mobil: 0171 111"))->trigger();
    EXPECT_EQ(gewaehlt, QStringList { QStringLiteral("0171 111") });

    f.EmailMenusAnpassen(0, QStringLiteral("Nur Mobil"), &email, *nurMobil, QStringLiteral("CUSTID"));
    // The customer exists here, so the title names the missing address and not the missing
    // customer.
    EXPECT_EQ(email.title(), QStringLiteral("E-Mail senden nicht möglich (keine E-Mail Adresse gespeichert)"));
    EXPECT_FALSE(email.isEnabled());

    auto voll = kundeMitId(9002);
    // The menu already holds the entry of 9001. The exact comparison below also proves that the
    // builder removed it first.
    f.AnrufMenusAnpassen(0, QStringLiteral("Voll"), &anruf, *voll, QStringLiteral("CUSTID"));
    EXPECT_EQ(beschriftungen(anruf),
        QStringList({ QStringLiteral("Telefon 1: 0221 1"), QStringLiteral("Mobil: 0171 2"),
            QStringLiteral("Frau Berg > Telefon 1: 0221 3") }));
    // SMS reads the MOBILE column only. Frau Berg has just a PHONE1, so her group, present in the
    // call menu, is missing here.
    f.SMSMenusAnpassen(0, QStringLiteral("Voll"), &sms, *voll, QStringLiteral("CUSTID"));
    EXPECT_EQ(sms.title(), QStringLiteral("SMS schicken: Voll..."));
    EXPECT_EQ(beschriftungen(sms), QStringList { QStringLiteral("Mobil: 0171 2") });
    eintragMit<TAnrufMenuItem>(sms, QStringLiteral("Mobil: 0171 2"))->trigger();
    EXPECT_EQ(gesendet, QStringList { QStringLiteral("0171 2") });
    f.EmailMenusAnpassen(0, QStringLiteral("Voll"), &email, *voll, QStringLiteral("CUSTID"));
    // The customer's own address stands directly in the menu, that of the contact one level deeper
    // in her group.
    EXPECT_EQ(beschriftungen(email),
        QStringList({ QStringLiteral("E-Mail Adresse: voll@example.org"),
            QStringLiteral("Frau Berg > E-Mail Adresse: berg@example.org") }));
    EXPECT_TRUE(email.isEnabled());
}

// A feature that is switched off hides its branch, even for a customer who has numbers.
TEST_F(Kontextmenues, OhneSmsAnbieterUndOhneTelefonieVerborgen)
{
    auto voll = kundeMitId(9002);
    QMenu anruf, sms;
    // The SMS branch needs both the setting and an active provider; taking the provider away is
    // enough to hide it.
    Global->SMSVersand->Aktiv = false;
    f.SMSMenusAnpassen(0, QStringLiteral("Voll"), &sms, *voll, QStringLiteral("CUSTID"));
    EXPECT_FALSE(sms.menuAction()->isVisible());
    Global->Anwendungsparameter->SetTapi(false);
    f.AnrufMenusAnpassen(0, QStringLiteral("Voll"), &anruf, *voll, QStringLiteral("CUSTID"));
    EXPECT_FALSE(anruf.menuAction()->isVisible());
    // hidden, not merely disabled: the entry keeps its state otherwise
    EXPECT_TRUE(anruf.isEnabled());
}

// The configured email kind decides whether a click sends or shows an error. Every case checks
// both sides: a message goes with no sending, a sending with no message.
TEST_F(Kontextmenues, EmailArtenOhneVersandZeigenIhreMeldung)
{
    // Both services raise the same counter, so a click that used both would show up as a step of
    // two.
    int versendet = 0;
    AnwendungsFunktionenDienste().SendMailMAPI = [&](auto&&...) { return ++versendet; };
    AnwendungsFunktionenDienste().SendEMailByMAPI = [&](auto&&...) { ++versendet; };
    // The entry needs no menu, because the click handler reads nothing but its address.
    TEmailMenuItem eintrag;
    eintrag.Adresse = QStringLiteral("voll@example.org");
    const struct
    {
        short art;
        const char* meldung; // nullptr: sent
    } faelle[] = {
        { 3, "Email-Art 3 ist nicht integriert" },
        { 5, "Email-Art 5 ist nicht integriert" },
        { 7, "Email-Art 7 ist nur aus Vorgängen und Listen verfügbar." },
        { 1, nullptr },
        { 6, nullptr },
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.art);
        Global->Anwendungsparameter->SetEMailArt(fall.art);
        const int vorher = versendet;
        // A new script for each case, so shown() holds the messages of this case only and the
        // count of one below is exact.
        ui::test::MessageScript meldungen;
        if (fall.meldung)
            meldungen.expect(QString::fromUtf8(fall.meldung), ui::Ok);
        f.EmailClick(&eintrag);
        // The counter runs on over all cases, hence the comparison with its value before the
        // click: plus 0 with a message, plus 1 without.
        EXPECT_EQ(versendet, vorher + (fall.meldung ? 0 : 1));
        if (fall.meldung) {
            // An assertion that ends the test, since the next lines read element 0 of the list.
            ASSERT_EQ(meldungen.shown().size(), 1);
            EXPECT_EQ(meldungen.shown()[0].caption, QStringLiteral("Email-Fehler..."));
            EXPECT_EQ(meldungen.shown()[0].icon, ui::Icon::Error);
        }
    }
}

// Checks the order of the arguments handed to the two mail services, where several neighbouring
// strings could be swapped without the compiler noticing.
TEST_F(Kontextmenues, DerVersandBekommtAdresseUndFirmenname)
{
    // A global of the program, so it is cleared again at the end of the test.
    FirmenName = QStringLiteral("Muster & Söhne");
    QStringList mapi;
    std::vector<int> flags;
    // All seven arguments go into one list, with the flag as "1" or "0", so a single comparison
    // covers values and order.
    AnwendungsFunktionenDienste().SendMailMAPI
        = [&](const QString& betreff, const QString& text, const QString& absender, bool zeigen,
              const QStringList& anhaenge, const QString& adresse, const QString& name) {
              mapi = QStringList { betreff, text, absender, zeigen ? QStringLiteral("1") : QStringLiteral("0"),
                  anhaenge.join(QLatin1Char(',')), adresse, name };
              return 1;
          };
    // Only the fourth argument matters here. The parameter f hides the fixture's f inside this
    // lambda.
    AnwendungsFunktionenDienste().SendEMailByMAPI
        = [&](const QString&, const QString&, const QString&, const std::vector<int>& f, auto&&...) { flags = f; };
    Global->Anwendungsparameter->SetEMailArt(1);
    // The address is expected twice at the end of the list: it is passed as the recipient's
    // address and again as the name, since no separate name is known.
    f.EmailSenden(QStringLiteral("a@example.org"), QStringLiteral("Rechnung"), QStringLiteral("Text"),
        { QStringLiteral("/tmp/r.pdf") });
    EXPECT_EQ(mapi,
        QStringList(
            { QStringLiteral("Rechnung"), QStringLiteral("Text"), QStringLiteral("Muster & Söhne"), QStringLiteral("1"),
                QStringLiteral("/tmp/r.pdf"), QStringLiteral("a@example.org"), QStringLiteral("a@example.org") }));
    Global->Anwendungsparameter->SetEMailArt(6);
    // Kind 6 takes the other service; empty subject, text and attachments must not keep it from
    // being called.
    f.EmailSenden(QStringLiteral("a@example.org"), {}, {}, {});
    EXPECT_EQ(flags, (std::vector<int> { 64, 0, 0, 1 }));
    FirmenName.clear();
}

// Of four accounts in one category just the first may be listed. 98002 is the excluded one, 98003
// has priority 3 above the limit of 2, and 98004 is moved to the year 2025.
TEST_F(Kontextmenues, BuchungskategorieOhneDasAusgeschlosseneKonto)
{
    // The builder takes the year from this setting, not from an argument, so it must match the
    // rows inserted below.
    Global->Anwendungsparameter->AktuellesBuchungsjahr = 2026;
    sql(QStringLiteral(
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, TERNVERSION, PRIORITY, CATEGORY) values (98001, "
        "2026, 'Bürobedarf', 1, 1, 'Testkat');\n"
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, TERNVERSION, PRIORITY, CATEGORY) values (98002, "
        "2026, 'Ausgeschlossen', 1, 1, 'Testkat');\n"
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, TERNVERSION, PRIORITY, CATEGORY) values (98003, "
        "2026, 'Zu selten', 1, 3, 'Testkat');\n"
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, TERNVERSION, PRIORITY, CATEGORY) values (98004, "
        "2026, 'Anderes Jahr', 1, 1, 'Testkat');\n"
        "update BAS_FINACC_PLAN set BOOKINGYEAR = 2025 where ID = 98004;\n"));
    QMenu m;
    m.setTitle(QStringLiteral("Testkat"));
    // With an empty list of bookings the branch is disabled and its title replaced, before any
    // account is read.
    f.FibuKategorieMenusAnpassen(1, QStringLiteral("Testkat"), &m, {}, nullptr, 98002);
    EXPECT_EQ(m.title(), QStringLiteral("Testkat nicht möglich (keine Buchung gewählt!)"));
    EXPECT_FALSE(m.isEnabled());

    // The builder leaves the title alone when it succeeds, so the hint from the call above has to
    // be overwritten here. The later check of the title relies on this.
    m.setTitle(QStringLiteral("Testkat"));
    std::pair<TBankingRecordIDs, int> zugeordnet;
    // Returning 1 reports success. No query to refresh was passed, so the click must also cope
    // with a null pointer there.
    AnwendungsFunktionenDienste().DirekteZuordnungDurchfuehren
        = [&](fb::Transaction*, const TBankingRecordIDs& z, const QString&, int konto) {
              zugeordnet = { z, konto };
              return 1;
          };
    // The limit 2 admits the priorities 1 and 2. The bookings 5 and 6 are a temporary list, which
    // is gone when the entry is triggered below.
    f.FibuKategorieMenusAnpassen(2, QStringLiteral("Testkat"), &m, { 5, 6 }, nullptr, 98002);
    EXPECT_EQ(beschriftungen(m), QStringList { QStringLiteral("Bürobedarf") });
    EXPECT_TRUE(m.isEnabled());
    EXPECT_EQ(m.title(), QStringLiteral("Testkat"));
    eintragMit<TFibuKategorieMenuItem>(m, QStringLiteral("Bürobedarf"))->trigger();
    EXPECT_EQ(zugeordnet.first, (TBankingRecordIDs { 5, 6 }));
    EXPECT_EQ(zugeordnet.second, 98001);
}

// Shows both outcomes of creating something from a menu: a positive id moves the list to the new
// row, 0 leaves it where it was.
TEST_F(Kontextmenues, NeuerVorgangUndBriefStellenDieListeAufDieNeueZeile)
{
    // Customer 17 is there because the offer service below returns 17 as the new id, and the list
    // can only move to a row it contains.
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, KIND, LABEL) values (9201, 6, 'Anschreiben');\n"
                       "insert into SYS_TEXTMODULES (ID, KIND, LABEL) values (9202, 1, 'Kein Brief');\n"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (17, 17017, 'Siebzehn');\n"));
    fb::Query kunden(DataModuleMain->IB_ConnectionMain);
    // In descending order the rows are 9002, 9001 and 17, so the wanted row is neither the first
    // one nor the one selected before the click.
    kunden.setSql(QStringLiteral("select ID, NAME1 from BAS_CUSTOMERS where ID in (17, 9001, 9002) order by ID desc"));
    kunden.open();
    ASSERT_TRUE(kunden.locate(QStringLiteral("ID"), 9001));

    int erhalten = 0;
    // The stub keeps the customer id it is given and answers with the id of the supposedly new
    // offer.
    AnwendungsFunktionenDienste().AngebotNeu = [&](int id) {
        erhalten = id;
        return 17;
    };
    QMenu vorgang;
    // The customer query serves as data source and as the list of offers, so the click reads 9001
    // from it and then looks for 17 in it. The other lists are null, which the builder accepts.
    f.VorgangMenusAnpassen(
        0, QStringLiteral("Nur Mobil"), &vorgang, kunden, QStringLiteral("ID"), &kunden, nullptr, nullptr, nullptr);
    EXPECT_EQ(vorgang.title(), QStringLiteral("Neuer Vorgang für: Nur Mobil..."));
    EXPECT_EQ(beschriftungen(vorgang),
        QStringList({ QStringLiteral("Angebot"), QStringLiteral("Auftrag"), QStringLiteral("Rechnung") }));
    eintragMit<TVorgangMenuItem>(vorgang, QStringLiteral("Angebot"))->trigger();
    // The id comes from the row that is current at the moment of the click; only afterwards does
    // the list move to 17.
    EXPECT_EQ(erhalten, 9001);
    EXPECT_EQ(kunden.fieldByName(QStringLiteral("ID")).asInteger(), 17);

    QMenu lieferant;
    // With art 1 the branch offers just the order to a supplier. The id comes from the customer
    // query, as any value from 1 up lets the builder go on.
    f.VorgangMenusAnpassen(
        1, QStringLiteral("L"), &lieferant, kunden, QStringLiteral("ID"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(beschriftungen(lieferant), QStringList { QStringLiteral("Bestellung") });

    // a letter: only text modules of kind 6; a cancelled letter (0) leaves the row alone
    ASSERT_TRUE(kunden.locate(QStringLiteral("ID"), 9002));
    std::tuple<int, int, int> brief {};
    // Returns 0, as for a letter that was given up, after noting its three arguments.
    AnwendungsFunktionenDienste().BriefNeu = [&](int art, int id, int text) {
        brief = { art, id, text };
        return 0;
    };
    QMenu briefe;
    f.BriefeMenusAnpassen(0, QStringLiteral("Voll"), &briefe, kunden, QStringLiteral("ID"));
    EXPECT_EQ(briefe.title(), QStringLiteral("Neuer Brief an: Voll..."));
    EXPECT_EQ(briefe.menuAction()->property("ImageIndex").toInt(), kBildBrief);
    // The copied database may bring letters of its own, so the test asks whether the caption is
    // present and does not compare the whole list. It stops here if not, because the entry is used
    // below.
    ASSERT_TRUE(beschriftungen(briefe).contains(QStringLiteral("Anschreiben")));
    EXPECT_FALSE(beschriftungen(briefe).contains(QStringLiteral("Kein Brief")));
    eintragMit<TBriefNeuMenuItem>(briefe, QStringLiteral("Anschreiben"))->trigger();
    // Kind 0 for a customer, the id of the current row and the id of the text module, in this
    // order.
    EXPECT_EQ(brief, std::make_tuple(0, 9002, 9201));
    EXPECT_EQ(kunden.fieldByName(QStringLiteral("ID")).asInteger(), 9002);
}

// The box must offer the accounts of kind 2 and the cash desk as its last entry, each with its id
// as item data.
TEST_F(Kontextmenues, ZahlungsquellenSindDieEigenenKontenUndDieKasse)
{
    sql(QStringLiteral("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, LABEL) values (9301, 2, 'Sparkasse');\n"
                       "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, LABEL) values (9302, 1, 'Kundenkonto');\n"));
    QComboBox auswahl;
    // A leftover entry, to see that the flag for clearing first takes effect.
    auswahl.addItem(QStringLiteral("alt"));
    f.ZahlungseingangHerkunftFuellen(nullptr, &auswahl, true, true);
    // At least Sparkasse and Kasse; more are allowed, since the database may hold further accounts
    // of kind 2.
    ASSERT_GE(auswahl.count(), 2);
    EXPECT_EQ(auswahl.findText(QStringLiteral("alt")), -1);
    EXPECT_EQ(auswahl.findText(QStringLiteral("Kundenkonto")), -1);
    EXPECT_EQ(auswahl.itemData(auswahl.findText(QStringLiteral("Sparkasse"))).toInt(), 9301);
    EXPECT_EQ(auswahl.itemText(auswahl.count() - 1), QStringLiteral("Kasse"));
    EXPECT_EQ(auswahl.itemData(auswahl.count() - 1).toInt(), 0);
    EXPECT_EQ(auswahl.findData(0), auswahl.count() - 1); // row 0 itself is not listed
    f.ZahlungseingangHerkunftFuellen(nullptr, nullptr, true, true); // only the query
}

// Needs no database. A local server records path and query of what arrives, so the encoding is
// checked as it goes over the wire.
TEST(CallUrl, AnfragenErreichenDenServerWieGebildet)
{
    net::test::LocalHttpServer server;
    TAnwendungsFunktionen f;
    const QString basis = QStringLiteral("127.0.0.1:%1").arg(server.port());
    f.CallUrl(server.url(QStringLiteral("/zaehler")), QStringLiteral("Herbst Aktion"), QStringLiteral("a&b=c"));
    f.CallUrl(basis + QStringLiteral("/ohne-schema"), QStringLiteral("k"), QString());
    // A group without a campaign is dropped, so the server sees the bare path.
    f.CallUrl(server.url(QStringLiteral("/nur-gruppe")), QString(), QStringLiteral("g"));
    // Neither this call with its empty address nor the refused one below may appear in the list:
    // five calls leave three requests.
    f.CallUrl(QString(), QStringLiteral("k"), QStringLiteral("g"));
    f.CallUrl(QStringLiteral("http://127.0.0.1:1/verweigert"), {}, {}); // errors are swallowed
    EXPECT_EQ(server.anfragen(),
        QStringList({ QStringLiteral("/zaehler?campaign=Herbst%20Aktion&group=a%26b%3Dc"),
            QStringLiteral("/ohne-schema?campaign=k"), QStringLiteral("/nur-gruppe") }));
}

// The results keep their closing slash. A slash at the end of the input does not count as a level,
// so both spellings of the Vorlagen folder give "/opt/velmaro/". "/opt" has just the four
// characters needed to be searched.
TEST(GetPreviousDirectory, TabelleDerPfade)
{
    const std::pair<const char*, const char*> faelle[] = {
        { "/opt/velmaro/Vorlagen/", "/opt/velmaro/" },
        { "/opt/velmaro/Vorlagen", "/opt/velmaro/" },
        { "/opt", "/" },
        { "/ab", "/ab" }, // shorter than four characters
        { "abcdef", "abcdef" },
        { "", "" },
    };
    for (const auto& [pfad, eltern] : faelle)
        EXPECT_EQ(TAnwendungsFunktionen::GetPreviousDirectory(QLatin1String(pfad)), QLatin1String(eltern)) << pfad;
}

// ---------------------------------------------------------------------------------------
// the parameter dialog

class ParameterDialog : public Kontextmenues
{
protected:
    // The query is not opened: the dialog deals with its parameters, and these come from the SQL
    // text.
    std::unique_ptr<fb::Query> abfrage(const QString& sql)
    {
        auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
        q->setSql(sql);
        return q;
    }
};

// The type of the compared column decides which editor appears. A date parameter takes the chosen
// day, a timestamp parameter the same day at midnight.
TEST_F(ParameterDialog, DatumMitBeschriftungUndDatumZeitUmMitternacht)
{
    auto q = abfrage(QStringLiteral("select ID from MOV_PAYMENTS where PAYDATE = :LIEFER_DATUM"));
    ui::test::ModalScript dialoge;
    QString beschriftung;
    // The handler has to be registered before FuelleParameter is called, since that call returns
    // only after the dialog was closed. The cast relies on this dialog name belonging to
    // TFormEingabeParameter.
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        // The caption is copied out of the dialog for the comparison after it has closed.
        beschriftung = form.LabelParamName->text();
        EXPECT_FALSE(form.RzEditString->isVisibleTo(&form));
        EXPECT_TRUE(form.RzDateTimeEditDate->isVisibleTo(&form));
        form.RzDateTimeEditDate->setDate(QDate(2026, 3, 31));
        form.ActionOK->trigger();
    });
    EXPECT_TRUE(FuelleParameter(*q, 0, QString(), 0));
    // The label is built from the parameter's name: the underscore becomes a space and a colon
    // follows.
    EXPECT_EQ(beschriftung, QStringLiteral("LIEFER DATUM:"));
    EXPECT_EQ(q->params(0).value().toDate(), QDate(2026, 3, 31));

    // A plain statement this time, as FuelleParameter takes both kinds.
    fb::Statement s(DataModuleMain->IB_ConnectionMain);
    s.setSql(QStringLiteral("select ID from MOV_CALENDARITEMS where ITEMBEGIN >= :BEGINN"));
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        form.RzDateTimeEditDate->setDate(QDate(2026, 12, 24));
        form.ActionOK->trigger();
    });
    EXPECT_TRUE(FuelleParameter(s, 0, QString(), 0));
    EXPECT_EQ(s.params(0).value().toDateTime(), QDateTime(QDate(2026, 12, 24), QTime(0, 0)));
}

// The exact name KUNDENNUMMER brings the preset number and the search button. The search returns
// an ID, which the dialog must turn into the customer number.
TEST_F(ParameterDialog, KundennummerMitVorgabeUndSuche)
{
    int gesucht = 0;
    // The dialog must start the search without any text, for customers and without a transaction
    // of its own.
    FormEingabeParameterDienste().KundenLieferantenSuche
        = [&](const QString& a, const QString& b, int art, fb::Transaction* t) {
              EXPECT_TRUE(a.isEmpty() && b.isEmpty() && art == 0 && t == nullptr);
              ++gesucht;
              return 9003; // the customer with number 1234
          };
    auto q = abfrage(QStringLiteral("select ID from BAS_CUSTOMERS where CUSTNO = :KUNDENNUMMER"));
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        // The fourth argument of FuelleParameter arrives as the preset.
        EXPECT_EQ(form.RzNumericEditInteger->value(), 4711);
        // the dialog as the user sees it
        const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        QDir().mkpath(ordner);
        EXPECT_TRUE(form.grab().save(ordner + QStringLiteral("/parameterdialog.png")));
        EXPECT_TRUE(form.RzBitBtnKundensuche->isVisibleTo(&form));
        EXPECT_EQ(form.RzBitBtnKundensuche->text(), QStringLiteral("Suchen..."));
        // The click replaces the preset 4711 by 1234, the number of customer 9003, and not by the
        // returned ID.
        form.RzBitBtnKundensuche->click();
        EXPECT_EQ(form.RzNumericEditInteger->value(), 1234);
        form.ActionOK->trigger();
    });
    EXPECT_TRUE(FuelleParameter(*q, 0, QString(), 4711));
    EXPECT_EQ(gesucht, 1);
    EXPECT_EQ(q->params(0).value().toInt(), 1234);

    // a name that only resembles it gets no search button and no preset
    auto aehnlich = abfrage(QStringLiteral("select ID from BAS_CUSTOMERS where CUSTNO = :KUNDEN_NUMMER"));
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        EXPECT_FALSE(form.RzBitBtnKundensuche->isVisibleTo(&form));
        EXPECT_EQ(form.RzNumericEditInteger->value(), 0);
        form.ActionOK->trigger();
    });
    // The same 4711 is passed, yet the field showed 0: the preset depends on the name, not on the
    // type of the column.
    EXPECT_TRUE(FuelleParameter(*aehnlich, 0, QString(), 4711));
}

// Cancelling returns false but still writes the typed text to the parameter. Callers therefore
// have to go by the return value and cannot tell from the parameter whether the user agreed.
TEST_F(ParameterDialog, AbbrechenSpeichertDenWertUndGibtFalsch)
{
    auto q = abfrage(QStringLiteral("select ID from BAS_ARTICLES where ARTNO = :artikelnummer"));
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        // For a text parameter the preset is the third argument.
        EXPECT_EQ(form.RzEditString->text(), QStringLiteral("A-100"));
        form.RzEditString->setText(QStringLiteral("B-200"));
        form.ActionAbbrechen->trigger();
    });
    EXPECT_FALSE(FuelleParameter(*q, 0, QStringLiteral("A-100"), 0));
    EXPECT_EQ(q->params(0).value().toString(), QStringLiteral("B-200"));
}

TEST_F(ParameterDialog, KommazahlBehaeltIhreNachkommastellenUndFehlerWerdenGemeldet)
{
    auto q = abfrage(QStringLiteral("select ID from MOV_PAYMENTS where AMOUNT = :BETRAG"));
    ui::test::ModalScript dialoge;
    // One value with decimals and one without; the comma is the decimal separator the user types.
    for (const char* eingabe : { "12,5", "12" }) {
        dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
            auto& form = static_cast<TFormEingabeParameter&>(d);
            EXPECT_TRUE(form.RzNumericEditFloat->isVisibleTo(&form));
            form.RzNumericEditFloat->setText(QString::fromLatin1(eingabe));
            form.ActionOK->trigger();
        });
        EXPECT_TRUE(FuelleParameter(*q, 0, QString(), 0));
        EXPECT_DOUBLE_EQ(q->params(0).value().toDouble(), QString::fromLatin1(eingabe).replace(',', '.').toDouble());
    }
    ui::test::MessageScript meldungen;
    // The answer to the message has to be ready before the dialog runs, because the message
    // appears within the call below.
    meldungen.expect(QStringLiteral("Die eingegebenen Parameterwerte sind fehlerhaft."), ui::Ok);
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        // A word cannot be converted to a number, so even a confirmed dialog ends with the message
        // and false.
        form.RzNumericEditFloat->setText(QStringLiteral("zwölf"));
        form.ActionOK->trigger();
    });
    EXPECT_FALSE(FuelleParameter(*q, 0, QString(), 0));
}

} // namespace
