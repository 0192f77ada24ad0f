// The article form when its database server goes away: OK says in German that the connection
// is lost and keeps the form with what was typed. The form wrote its article row when it
// opened, by statement, in its own transaction; once the connection is taken up again that row
// is gone with the lost transaction, and OK says that the entries must be entered again and
// closes the form, instead of failing without a word. The client database runs on a server of
// the test's own, which the test stops and starts.
#include "platform/fb/ConnectionLost.h"
#include "platform/fb/testing/OwnServer.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/articles/tests/ArtikelGrab.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

class ArtikelVerbindungTest : public artikel_test::ArtikelTest
{
protected:
    void SetUp() override
    {
        artikel_test::ArtikelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        BenutzerRecht05 = true;
        aufEigenenServer();
    }
    void TearDown() override
    {
        BenutzerRecht05 = false;
        artikel_test::ArtikelTest::TearDown();
    }

    // the committed articles of that description
    int artikel(const QString& beschreibung) const
    {
        return zahl(QStringLiteral("select count(*) from BAS_ARTICLES where DESCRIPTION = '%1'").arg(beschreibung));
    }
};

TEST_F(ArtikelVerbindungTest, LostServerSaysSoAndTheLostNewRowIsNotPretended)
{
    const QString text = QStringLiteral("Mutter M8 verzinkt");
    const QString verlorenNeu = fb::writesLostText() + QStringLiteral(" Das Fenster wird geschlossen.");
    ui::test::MessageScript boxen;
    boxen.expect(fb::connectionLostText(), ui::Ok).expect(fb::connectionLostText(), ui::Ok).expect(verlorenNeu, ui::Ok);
    ui::test::ModalScript dialoge;
    bool offen = false;
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        auto* beschreibung = ui::test::find<QPlainTextEdit>(d, QStringLiteral("DBMemoBeschreibung"));
        ui::test::find<QLineEdit>(d, QStringLiteral("DBEditArtikelnummer"))->setText(QStringLiteral("88001"));
        beschreibung->setPlainText(text);
        ASSERT_TRUE(eigenerServer().stop()) << eigenerServer().output().toStdString();

        // OK with the server away: one German box, the form stays with what was typed
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        ui::test::processEvents(); // the quiet try finds no server
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(beschreibung->toPlainText(), text);
        EXPECT_EQ(boxen.pending(), 2);
        artikel_test::grab(d, QStringLiteral("artikel-verbindung-unterbrochen.png"));

        // the server back: the form's transaction held its new row, so OK meets the lost
        // connection once more, and the connection is taken up again on the next pass of the
        // event loop, without the row
        ASSERT_TRUE(eigenerServer().start()) << eigenerServer().output().toStdString();
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        EXPECT_EQ(boxen.pending(), 1);
        ui::test::processEvents();
        EXPECT_FALSE(DataModuleMain->VerbindungVerloren());
        EXPECT_TRUE(d.isVisible());

        // OK says that the entries are lost and the form closes
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        offen = d.isVisible();
    });
    EXPECT_EQ(uFormArtikel::Neu(nullptr, QStringLiteral("-1")), -1000);
    EXPECT_FALSE(offen);
    EXPECT_EQ(boxen.pending(), 0);
    for (const ui::MessageRequest& r : boxen.shown())
        EXPECT_FALSE(r.text.contains(QStringLiteral("ISC ERROR"))) << r.text.toStdString();
    EXPECT_EQ(artikel(text), 0);
    // the program goes on: the form opens again and stores the article
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        ui::test::find<QLineEdit>(d, QStringLiteral("DBEditArtikelnummer"))->setText(QStringLiteral("88001"));
        ui::test::find<QPlainTextEdit>(d, QStringLiteral("DBMemoBeschreibung"))->setPlainText(text);
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_GT(uFormArtikel::Neu(nullptr, QStringLiteral("-1")), 0);
    EXPECT_EQ(artikel(text), 1);
}

} // namespace
