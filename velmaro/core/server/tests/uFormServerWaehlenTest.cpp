/*
 * Drives the server choice through its public call, ServerWaehlen, and checks the text it returns.
 * Each test writes a list of computers to the settings if it needs one, registers a script for the
 * dialog by its object name and then makes the call; the script operates the controls while the
 * dialog is open. Messages don't appear on screen: the fixture's handler records their texts and
 * supplies the answers. Scripts and answers therefore have to be in place before the action that
 * needs them.
 */
#include "velmaro/core/server/uFormServerWaehlen.h"

#include "platform/fb/testing/TestDatabase.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Points VELMARO_HOME at a temporary folder and replaces the message handler for the length of one
// test. Recorded messages and prepared answers are members, so no test sees those of another.
class ServerWaehlenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMARO_HOME", QByteArray::fromStdString(home_.str()));
        vorher_ = ui::setMessageHandler([this](const ui::MessageRequest& r) {
            meldungen_ << r.text;
            // Prepared answers are used up in order; once they run out, or when none were given, a
            // message is answered with Ok.
            if (antworten_.isEmpty())
                return ui::Ok;
            return antworten_.takeFirst();
        });
    }
    void TearDown() override
    {
        // The installed handler captures this fixture, so the previous one must be back before the
        // fixture is destroyed.
        ui::setMessageHandler(vorher_);
        qunsetenv("VELMARO_HOME");
    }
    // Writes the computers of one workgroup, separated by blanks, to the settings. It must run
    // before ServerWaehlen is called.
    void rechner(const QString& liste)
    {
        ASSERT_TRUE(rtl::IniFile::write(ProgrammEinstellungsDatei(), "Network Neighborhood", "Buero", liste));
    }

    testing_support::TempDir home_ { "vwahl" };
    QStringList meldungen_;
    QList<ui::Button> antworten_;
    ui::MessageHandler vorher_;
};

} // namespace

TEST_F(ServerWaehlenTest, TheOnlyServerFoundIsTakenWithoutTheDialog)
{
    if (!testing_support::serverConfigured())
        GTEST_SKIP() << testing_support::noServerMessage();
    // the test server listens on 5143 of this machine
    rechner("127.0.0.1");
    ui::test::ModalScript script;
    EXPECT_EQ(uFormServerWaehlen::ServerWaehlen(), QStringLiteral("127.0.0.1"));
    // No dialog was opened, so the result came from the search alone.
    EXPECT_TRUE(script.opened().isEmpty());
}

TEST_F(ServerWaehlenTest, DialogSearchAndConfirmedName)
{
    ui::test::ModalScript script;
    // Runs inside the ServerWaehlen call further down. The cast relies on the object name
    // belonging to this dialog class.
    script.on("FormServerWaehlen", [this](QDialog& d) {
        auto& f = static_cast<TFormServerWaehlen&>(d);
        // The settings name no computer yet, so the list starts empty; with an empty edit there is
        // no connection to test either.
        EXPECT_EQ(f.ListBoxServer->count(), 0);
        EXPECT_FALSE(f.ActionTesteVerbindung->isEnabled());
        f.ActionSuchen->trigger();
        // ASSERT instead of EXPECT, because the next line reads the first message.
        ASSERT_EQ(meldungen_.size(), 1);
        EXPECT_TRUE(meldungen_[0].startsWith("Es wurde kein Computer im Netzwerk gefunden"));
        // a name that is no host: the test fails, "No" keeps the dialog, "Yes" takes it
        f.RzButtonEditIP->setText("kein rechner");
        EXPECT_TRUE(f.ActionTesteVerbindung->isEnabled());
        // Set only now, after the search message, which would otherwise have used up the first
        // answer. The first OK gets "No" and the dialog stays open, the second gets "Yes" and
        // closes it with the name.
        antworten_ = { ui::No, ui::Yes };
        f.ActionOK->trigger();
        EXPECT_TRUE(f.isVisible());
        f.ActionOK->trigger();
        EXPECT_TRUE(meldungen_.last().endsWith("Wollen Sie trotzdem speichern?"));
    });
    EXPECT_EQ(uFormServerWaehlen::ServerWaehlen(), QStringLiteral("kein rechner"));

    // a listed computer is taken into the edit; "Abbrechen" gives nothing
    rechner("kein-server-a kein-server-b");
    script.on("FormServerWaehlen", [](QDialog& d) {
        auto& f = static_cast<TFormServerWaehlen&>(d);
        ASSERT_EQ(f.ListBoxServer->count(), 2);
        // what a person sees
        const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        // The picture is saved only when the variable names a folder that exists or can be made;
        // otherwise the test goes on without it.
        if (!ordner.isEmpty() && QDir().mkpath(ordner))
            f.grab().save(ordner + "/FormServerWaehlen.png");
        // The signal stands in for a mouse click on the second row.
        emit f.ListBoxServer->itemClicked(f.ListBoxServer->item(1));
        EXPECT_EQ(f.RzButtonEditIP->text(), QStringLiteral("kein-server-b"));
        f.ActionAbbrechen->trigger();
    });
    // The edit held "kein-server-b" when the dialog was cancelled, yet the result is empty.
    EXPECT_EQ(uFormServerWaehlen::ServerWaehlen(), QString());
}

TEST_F(ServerWaehlenTest, TheBrowseButtonTakesAComputerOfTheNeighbourhood)
{
    rechner("rechner-a rechner-b");
    ui::test::ModalScript script;
    // Captures the script by reference, because the browse dialog opens from within this one and
    // its handlers are registered while this one runs.
    script.on("FormServerWaehlen", [&](QDialog& d) {
        auto& f = static_cast<TFormServerWaehlen&>(d);
        // cancelled: the edit stays as it is
        script.on("JvComputerNameDialog1", [](QDialog& b) { b.reject(); });
        f.ActionComputerSuchen->trigger();
        EXPECT_TRUE(f.RzButtonEditIP->text().isEmpty());
        script.on("JvComputerNameDialog1", [](QDialog& b) {
            EXPECT_EQ(b.windowTitle(), QStringLiteral("Datenbank-Server suchen..."));
            auto* liste = b.findChild<QListWidget*>(QStringLiteral("ListBoxComputer"));
            ASSERT_TRUE(liste);
            // At least two, as the list may hold more than the settings name; the rows read below
            // must exist.
            ASSERT_GE(liste->count(), 2);
            EXPECT_EQ(liste->item(1)->text(), QStringLiteral("rechner-b"));
            liste->setCurrentRow(1);
            const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
            if (!ordner.isEmpty() && QDir().mkpath(ordner))
                b.grab().save(ordner + "/ComputerSuchen.png");
            b.accept();
        });
        f.ActionComputerSuchen->trigger();
        EXPECT_EQ(f.RzButtonEditIP->text(), QStringLiteral("rechner-b"));
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(uFormServerWaehlen::ServerWaehlen(), QString());
}

// The footer follows the edition: its picture where the layout asks for one and the file is
// a picture, the header gradient otherwise.
TEST_F(ServerWaehlenTest, TheFooterShowsTheEditionsPicture)
{
    // The layout belongs to Global, so Global must exist first, and l must not be used after
    // GlobalFreigeben.
    GlobalErzeugen();
    TAnwendungslayout& l = *Global->Anwendungslayout;
    const QString bild = QString::fromStdString(home_.str()) + "/Footer.png";
    QPixmap p(200, 40);
    p.fill(Qt::darkGreen);
    ASSERT_TRUE(p.save(bild));
    const QString kaputt = QString::fromStdString(home_.str()) + "/Kaputt.jpg";
    {
        // The block closes the file, so its content is on disk before a dialog tries to load it.
        QFile f(kaputt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kein Bild");
    }
    // Only the first case meets all the conditions. The second has a good file but the switch off,
    // the last two have the switch on but nothing that can be loaded.
    const struct
    {
        const char* fall;
        bool zeigen;
        QString datei;
        bool bildSichtbar;
    } faelle[] = {
        { "picture asked for", true, bild, true },
        { "picture not asked for", false, bild, false },
        { "file missing", true, bild + ".weg", false },
        { "file no picture", true, kaputt, false },
    };
    for (const auto& c : faelle) {
        l.ShowFooterImage = c.zeigen;
        l.FileFooterImage = c.datei;
        ui::test::ModalScript script;
        script.on("FormServerWaehlen", [&](QDialog& d) {
            auto& f = static_cast<TFormServerWaehlen&>(d);
            // Checked while the dialog is open, since a widget in a window that isn't shown never
            // counts as visible. Picture and gradient must exclude each other.
            EXPECT_EQ(f.ImageFooter->isVisible(), c.bildSichtbar) << c.fall;
            EXPECT_EQ(f.RzBackgroundFrameFooter->isVisible(), !c.bildSichtbar) << c.fall;
            if (c.bildSichtbar) {
                const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
                if (!ordner.isEmpty() && QDir().mkpath(ordner))
                    f.grab().save(ordner + "/FormServerWaehlenFussbild.png");
            }
            f.ActionAbbrechen->trigger();
        });
        EXPECT_EQ(uFormServerWaehlen::ServerWaehlen(), QString()) << c.fall;
    }
    GlobalFreigeben();
}
