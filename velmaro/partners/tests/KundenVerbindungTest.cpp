// The customer dialog when its database server goes away: OK says in one German box that the
// connection is lost and keeps the dialog with what was typed; once the server is back, "Ja"
// connects again and the new customer is stored exactly once. Other actions say the same in
// German, and the first one after the server is back takes the main connection up again. The
// client database runs on a server of the test's own, which the tests stop and start.
#include "platform/fb/ConnectionLost.h"
#include "platform/fb/testing/OwnServer.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/tests/FormTestHilfen.h"
#include "velmaro/partners/tests/PartnerFormTest.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenDialog.h"

#include <QLineEdit>

#include <utility>

namespace {

using partner_test::tippenUndVerlassen;

class KundenVerbindungTest : public partner_test::PartnerFormTest<TFormKunden>
{
protected:
    QString partnerZeilen() const override
    {
        return QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, NAME1, COUNTRY, ZIPCODE, CITY, DISCOUNT, LOCATION) "
            "values (801, 20001, 0, 'Alt GmbH', 'D', '10115', 'Berlin', 0, 1);");
    }

    void SetUp() override
    {
        PartnerFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        aufEigenenServer();
    }

    // the committed customers of that name
    int kunden(const QString& name) const
    {
        return zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where NAME1 = '%1'").arg(name));
    }
};

const QString kVerloren
    = QStringLiteral("Die Verbindung zum Datenbankserver ist unterbrochen. Ihre Eingaben bleiben erhalten.\n\n"
                     "Soll die Verbindung wiederhergestellt werden?");

TEST_F(KundenVerbindungTest, LostServerKeepsTheTypedCustomerAndSavesItOnceWhenBack)
{
    const QString name = QStringLiteral("Verbindung & Söhne GmbH");
    const QString& verloren = kVerloren;
    ui::test::MessageScript fragen;
    fragen.expect(verloren, ui::No)
        .expect(verloren, ui::Yes)
        .expect(QStringLiteral("Der Datenbankserver antwortet noch nicht."), ui::Ok)
        .expect(verloren, ui::Yes);
    const QString k = QStringLiteral("keins");
    const int id = imDialog(
        QStringLiteral("FormKunden"), [&] { return uFormKunden::Neu(k, k, k, k, k, k, k, k, k, k); },
        [&](TFormKunden& f) {
            // number and name are posted into the dialog's transaction as they are typed
            tippenUndVerlassen(f.DBEditKundennummer, QStringLiteral("30001"));
            tippenUndVerlassen(f.DBEditName1, name);
            ASSERT_TRUE(eigenerServer().stop()) << eigenerServer().output().toStdString();

            // "Nein": the dialog stays with the typed name
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
            ui::test::processEvents();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.DBEditName1->text(), name);
            // "Ja" while the server is still away: it says so, and the dialog stays
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
            ui::test::processEvents();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.DBEditName1->text(), name);
            partner_test::grabForm(&f, QStringLiteral("kunde-verbindung-unterbrochen"));

            // back: "Ja" connects again and the customer is saved
            ASSERT_TRUE(eigenerServer().start()) << eigenerServer().output().toStdString();
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
        });
    EXPECT_EQ(fragen.pending(), 0);
    for (const ui::MessageRequest& r : fragen.shown())
        EXPECT_FALSE(r.text.contains(QStringLiteral("ISC ERROR"))) << r.text.toStdString();
    EXPECT_GT(id, 0);
    EXPECT_EQ(kunden(name), 1);
    EXPECT_FALSE(DataModuleMain->VerbindungVerloren());
    EXPECT_TRUE(DataModuleMain->IB_ConnectionMain.connected());
}

// An existing customer: the dialog locked its row at the open by an unchanged write, which the
// lost connection took with it. A lost lock is no lost entry: after "Ja" the changed name is
// stored.
TEST_F(KundenVerbindungTest, LostServerUnderAnEditedCustomerSavesWhenBack)
{
    const QString name = QStringLiteral("Neu & Alt GmbH");
    ui::test::MessageScript fragen;
    fragen.expect(kVerloren, ui::Yes);
    imDialog(
        QStringLiteral("FormKunden"), [&] { return uFormKunden::Bearbeiten(801); },
        [&](TFormKunden& f) {
            tippenUndVerlassen(f.DBEditName1, name);
            ASSERT_TRUE(eigenerServer().stop()) << eigenerServer().output().toStdString();
            ASSERT_TRUE(eigenerServer().start()) << eigenerServer().output().toStdString();
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
        });
    EXPECT_EQ(fragen.pending(), 0);
    EXPECT_EQ(fragen.shown().size(), 1) << "the question alone, no box of lost entries";
    EXPECT_EQ(kunden(name), 1);
}

// Any other action while the server is away fails with the German sentence; once the server
// is back, the first action takes the main connection up again, without a question, and works.
TEST_F(KundenVerbindungTest, AfterTheServerIsBackTheNextActionConnectsAgain)
{
    auto kundenZahl = [] {
        return DataModuleMain->ErmittleWert_Integer(
            nullptr, QStringLiteral("count(*)"), QStringLiteral("BAS_CUSTOMERS"), QString());
    };
    const int vorher = kundenZahl();
    ASSERT_TRUE(eigenerServer().stop()) << eigenerServer().output().toStdString();
    try {
        kundenZahl();
        ADD_FAILURE() << "read without a server";
    } catch (const fb::Error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), fb::connectionLostText());
    }
    EXPECT_TRUE(DataModuleMain->VerbindungVerloren());
    ui::test::processEvents(); // the quiet try finds no server
    EXPECT_TRUE(DataModuleMain->VerbindungVerloren());
    EXPECT_THROW(kundenZahl(), fb::Error);

    ASSERT_TRUE(eigenerServer().start()) << eigenerServer().output().toStdString();
    EXPECT_EQ(kundenZahl(), vorher);
    EXPECT_FALSE(DataModuleMain->VerbindungVerloren());
}

// The reminder poll meets the lost connection: no box (the poll runs every second), it waits,
// and it goes on once the connection is taken up again.
TEST_F(KundenVerbindungTest, TheReminderPollWaitsForTheConnection)
{
    struct Benutzer
    {
        int vorher = std::exchange(AktuelleBenutzerID, 1);
        ~Benutzer() { AktuelleBenutzerID = vorher; }
    } angemeldet;
    DataModuleMain->ErinnerungenSchalten(true);
    ASSERT_TRUE(DataModuleMain->ThreadTimerAktiv());
    ui::test::MessageScript keineBox;
    ASSERT_TRUE(eigenerServer().stop()) << eigenerServer().output().toStdString();
    DataModuleMain->JvThreadTimerKalenderErinnerungenTimer();
    EXPECT_FALSE(DataModuleMain->ThreadTimerAktiv());
    EXPECT_TRUE(DataModuleMain->VerbindungVerloren());
    ui::test::processEvents(); // the quiet try finds no server
    EXPECT_FALSE(DataModuleMain->ThreadTimerAktiv());

    ASSERT_TRUE(eigenerServer().start()) << eigenerServer().output().toStdString();
    DataModuleMain->ErmittleWert_Integer(
        nullptr, QStringLiteral("count(*)"), QStringLiteral("MOV_CALENDARITEMS"), QString());
    EXPECT_FALSE(DataModuleMain->VerbindungVerloren());
    EXPECT_TRUE(DataModuleMain->ThreadTimerAktiv());
    EXPECT_TRUE(keineBox.shown().isEmpty());
    DataModuleMain->ErinnerungenSchalten(false);
}

// The server stopped and started while the customer form stood open and untouched. The dialog
// posted its new row at the open, so the lost attachment held something of worth and the
// first action in the form meets it: one box says in German that the connection is lost (the
// program's handler of an error in an event shows it), the connection is taken up again on
// the next turn of the event loop with the form's row, and OK stores the customer once.
TEST_F(KundenVerbindungTest, ARestartUnderTheUntouchedFormSavesOnce)
{
    const QString name = QStringLiteral("Neustart & Co. KG");
    ui::test::MessageScript fragen;
    fragen.expect(fb::connectionLostText(), ui::Ok);
    const QString k = QStringLiteral("keins");
    const int id = imDialog(
        QStringLiteral("FormKunden"), [&] { return uFormKunden::Neu(k, k, k, k, k, k, k, k, k, k); },
        [&](TFormKunden& f) {
            ASSERT_TRUE(eigenerServer().stop()) << eigenerServer().output().toStdString();
            ASSERT_TRUE(eigenerServer().start()) << eigenerServer().output().toStdString();
            try {
                tippenUndVerlassen(f.DBEditKundennummer, QStringLiteral("30002"));
            } catch (...) {
                // as ui::Application::notify does with an error that leaves an event
                ui::reportException(std::current_exception());
            }
            EXPECT_EQ(fragen.pending(), 0);
            ui::test::processEvents();
            EXPECT_FALSE(DataModuleMain->VerbindungVerloren());
            tippenUndVerlassen(f.DBEditKundennummer, QStringLiteral("30002"));
            tippenUndVerlassen(f.DBEditName1, name);
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
        });
    EXPECT_EQ(fragen.pending(), 0);
    for (const ui::MessageRequest& r : fragen.shown())
        EXPECT_FALSE(r.text.contains(QStringLiteral("ISC ERROR"))) << r.text.toStdString();
    EXPECT_GT(id, 0);
    EXPECT_EQ(kunden(name), 1);
    EXPECT_FALSE(DataModuleMain->VerbindungVerloren());
}

} // namespace
