// The dialog "Mandantenverwaltung" over the client-database entries of the settings file,
// worked by scripts.
#include "velmaro/dbadmin/uFormDatenbankRegistrieren.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/server/uFormServerWaehlen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// Folder for the pictures of the dialog: the one from VELMARO_TEST_OUTPUT, else one below the
// system's temporary folder. mkpath also succeeds if the folder is already there, so it can be
// called each time.
QString outputDir()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/dbadmin");
    QDir().mkpath(dir);
    return dir;
}

// Each test runs Mandantenverwaltung over a settings file with three entries: 0 the sample data, 1
// the main client and 2 a client in the network. The call is modal, so the script registered
// beforehand under the dialog's name does the user's work and has to end the dialog itself.
// Afterwards the tests compare the return value, 1 for written and 0 for given up, with the
// settings file and the two globals for the client in use.
class MandantenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eintrag(0, "Beispieldaten", "Local", "127.0.0.1");
        eintrag(1, "Meine Firma", "Local", "127.0.0.1");
        eintrag(2, "Filiale", "Remote", "server01");
        // A further key in the section of entry 2. The test of OK checks that it survives when the
        // entry is written back.
        WriteINI(ini(), "Database 2", "DatabasePath", "/daten/filiale.fdb");
        // These globals outlive a single test and are changed by the dialog, so they are set anew
        // each time.
        AktuelleDatenbankNummer = 1;
        AktuellerMandantenname = QStringLiteral("Meine Firma");
    }
    static QString ini() { return TPfade::EinstellungsDatei(); }
    static void eintrag(int n, const char* name, const char* typ, const char* server)
    {
        const QString a = QStringLiteral("Database %1").arg(n);
        WriteINI(ini(), a, "DBName", QString::fromUtf8(name));
        WriteINI(ini(), a, "ServerType", QString::fromUtf8(typ));
        WriteINI(ini(), a, "ServerIP", QString::fromUtf8(server));
    }
    // Reads from the settings file and not from the dialog, so it shows what was really written.
    static QString lies(int n, const char* key) { return ReadINI(ini(), QStringLiteral("Database %1").arg(n), key); }
    // The raw bytes of the settings file. Comparing them before and after reveals any change, even
    // one in order or spacing. A file that cannot be opened gives an empty array.
    static QByteArray datei()
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // a tab change as the user makes it (asks the dialog first)
    static void reiter(TFormDatenbankRegistrieren& f, int n) { f.RzPageControl1->setCurrentIndex(n); }
    // The cast is not checked at run time. It holds because it is used only in scripts registered
    // under the name of this dialog.
    static TFormDatenbankRegistrieren& form(QDialog& d) { return static_cast<TFormDatenbankRegistrieren&>(d); }

    testing_support::ProgramFolder home_;
};

} // namespace

// Edits several entries in one session. What is typed on one tab must survive the change to the
// next, because all of it is written together on OK.
TEST_F(MandantenTest, EntriesAreShownPerTabAndWrittenOnOk)
{
    ui::test::ModalScript script;
    ui::test::MessageScript meldungen;
    script.on("FormDatenbankRegistrieren", [](QDialog& d) {
        auto& f = form(d);
        EXPECT_EQ(f.RzPageControl1->count(), 10);
        EXPECT_EQ(f.RzPageControl1->tabText(0), QStringLiteral("Demodaten"));
        EXPECT_EQ(f.RzPageControl1->tabText(9), QStringLiteral("Mandant 9"));
        EXPECT_EQ(f.RzEditName->text(), QStringLiteral("Beispieldaten"));
        EXPECT_TRUE(f.RzRadioButtonLokal->isChecked());
        // The computer field is open only for network entries; a local entry keeps it locked.
        EXPECT_FALSE(f.RzButtonEditComputer->isEnabled());
        reiter(f, 2);
        EXPECT_EQ(f.RzEditName->text(), QStringLiteral("Filiale"));
        EXPECT_TRUE(f.RzRadioButtonRemote->isChecked());
        EXPECT_EQ(f.RzButtonEditComputer->text(), QStringLiteral("server01"));
        // The preferred size keeps the picture independent of the size the dialog opened with.
        f.resize(f.sizeHint());
        f.grab().save(outputDir() + "/FormDatenbankRegistrieren.png");

        // a new local entry switched to the network is offered the server in use
        reiter(f, 4);
        EXPECT_TRUE(f.RzEditName->text().isEmpty());
        f.RzEditName->setText(QStringLiteral("meine firma")); // differs only in case: accepted
        f.RzRadioButtonRemote->click();
        EXPECT_TRUE(f.RzButtonEditComputer->isEnabled());
        // server01 can only come from entry 2: entry 4 was empty and the client in use is a local
        // one.
        EXPECT_EQ(f.RzButtonEditComputer->text(), QStringLiteral("server01"));
        f.RzButtonEditComputer->setText(QStringLiteral("server02"));
        // the sample entry becomes inactive
        reiter(f, 0);
        // Emptying the name is allowed for the sample entry. Its type and server remain in the
        // file, as the row for number 0 in the table below expects.
        f.RzEditName->clear();
        f.ActionOK->trigger();
    });
    EXPECT_EQ(uFormDatenbankRegistrieren::Mandantenverwaltung(), 1);
    EXPECT_TRUE(meldungen.shown().isEmpty());

    // Expected file contents for an emptied entry, untouched ones, a newly filled one and ones
    // whose tab was never opened.
    const struct
    {
        int n;
        const char* name;
        const char* typ;
        const char* server;
    } erwartet[] = {
        { 0, "", "Local", "127.0.0.1" },
        { 1, "Meine Firma", "Local", "127.0.0.1" },
        { 2, "Filiale", "Remote", "server01" },
        { 3, "", "", "" }, // never shown: written back as read
        { 4, "meine firma", "Remote", "server02" },
        { 9, "", "", "" },
    };
    for (const auto& e : erwartet) {
        EXPECT_EQ(lies(e.n, "DBName"), QString::fromUtf8(e.name)) << e.n;
        EXPECT_EQ(lies(e.n, "ServerType"), QString::fromUtf8(e.typ)) << e.n;
        EXPECT_EQ(lies(e.n, "ServerIP"), QString::fromUtf8(e.server)) << e.n;
    }
    EXPECT_EQ(lies(2, "DatabasePath"), QStringLiteral("/daten/filiale.fdb"));
    // Emptying entry 0 must not touch the choice of the client in use, which is entry 1.
    EXPECT_EQ(AktuelleDatenbankNummer, 1);
}

TEST_F(MandantenTest, TabsStackFromTheBottomUpAndClicksFindTheirEntry)
{
    ui::test::ModalScript script;
    script.on("FormDatenbankRegistrieren", [](QDialog& d) {
        auto& f = form(d);
        // tabRect is not virtual, so through this pointer it gives Qt's own slots counted from the
        // top, while currentIndex and tabText go by the number of the entry. With ten tabs, entry
        // 2 is therefore clicked in slot 7.
        QTabBar* bar = f.RzPageControl1;
        const int x = bar->width() / 2;
        // the bar lays out its slots top down by index; the tab shown in slot k is 9 - k
        const struct
        {
            const char* wo;
            // The two edge points lie 2 pixels inside the first and last slot, so the outer tabs
            // are tried close to their rim and the others at their centre.
            QPoint punkt;
            int nummer;
            const char* name;
        } faelle[] = {
            { "top edge", QPoint(x, bar->tabRect(0).top() + 2), 9, "" },
            { "second slot from the bottom", bar->tabRect(8).center(), 1, "Meine Firma" },
            { "third slot from the bottom", bar->tabRect(7).center(), 2, "Filiale" },
            { "bottom edge", QPoint(x, bar->tabRect(9).bottom() - 2), 0, "Beispieldaten" },
        };
        for (const auto& c : faelle) {
            // Real mouse events are sent in place of setCurrentIndex, because the way from a point
            // to an entry is what is being tested. On release no button is held any more, hence
            // NoButton.
            for (QEvent::Type typ : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
                QMouseEvent e(typ, c.punkt, bar->mapToGlobal(c.punkt), Qt::LeftButton,
                    typ == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(bar, &e);
            }
            EXPECT_EQ(bar->currentIndex(), c.nummer) << c.wo;
            EXPECT_EQ(f.RzEditName->text(), QString::fromUtf8(c.name)) << c.wo;
        }
        EXPECT_EQ(bar->tabText(0), QStringLiteral("Demodaten"));
        // the arrow up walks to the tab above, the next higher number
        QKeyEvent hoch(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(bar, &hoch);
        // The last click selected entry 0 at the bottom, so one step up has to arrive at 1.
        EXPECT_EQ(bar->currentIndex(), 1);
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(uFormDatenbankRegistrieren::Mandantenverwaltung(), 0);
}

// Each case makes one wrong input and leaves the tab or presses OK. The expected message must
// appear, the dialog must stay open, and after cancelling the settings file must be the same byte
// for byte.
TEST_F(MandantenTest, RefusedEntriesKeepTheDialogOpen)
{
    const struct
    {
        const char* fall;
        std::function<void(TFormDatenbankRegistrieren&)> eingabe;
        bool perReiter; // refused by a tab change (else by OK)
        const char* meldung;
    } faelle[] = {
        { "same name as another entry", [](TFormDatenbankRegistrieren& f) { f.RzEditName->setText("Filiale"); }, false,
            "Der Name wird bereits von einem anderen Mandanten verwendet!" },
        { "main client without a name",
            [](TFormDatenbankRegistrieren& f) {
                // Entry 1 is the main client and may not lose its name, whereas entries 0 and 2
                // can be emptied in the other tests.
                reiter(f, 1);
                f.RzEditName->clear();
            },
            true, "Der Hauptmandant benötigt einen Namen!" },
        { "network entry without computer",
            [](TFormDatenbankRegistrieren& f) {
                reiter(f, 5);
                f.RzEditName->setText("Lager");
                f.RzRadioButtonRemote->click();
                // Has to come after the click, since switching to the network fills in a server by
                // itself.
                f.RzButtonEditComputer->clear();
            },
            true, "Bei dem Zugriff auf einen Computer im Netzwerk wird der Computername benötigt!" },
        { "network entry without computer on OK",
            [](TFormDatenbankRegistrieren& f) {
                // The same input as in the case before, this time refused by OK and not by the
                // change of tab.
                reiter(f, 5);
                f.RzEditName->setText("Lager");
                f.RzRadioButtonRemote->click();
                f.RzButtonEditComputer->clear();
            },
            false, "Bei dem Zugriff auf einen Computer im Netzwerk wird der Computername benötigt!" },
    };
    for (const auto& c : faelle) {
        const QByteArray vorher = datei();
        ui::test::ModalScript script;
        ui::test::MessageScript meldungen;
        meldungen.expect(QString::fromUtf8(c.meldung), ui::Ok);
        script.on("FormDatenbankRegistrieren", [&](QDialog& d) {
            auto& f = form(d);
            c.eingabe(f);
            // Read after the input, which may have changed the tab itself: in the network cases
            // the page to stay on is 5.
            const int seite = f.RzPageControl1->currentIndex();
            if (c.perReiter) {
                // None of the cases stands on tab 3, so this is a real change which the dialog has
                // to turn down.
                reiter(f, 3);
                EXPECT_EQ(f.RzPageControl1->currentIndex(), seite) << c.fall;
            } else {
                f.ActionOK->trigger();
            }
            EXPECT_TRUE(f.isVisible()) << c.fall;
            // The refused input left the dialog open, so it must be ended here for the modal call
            // to return.
            f.ActionAbbrechen->trigger();
        });
        EXPECT_EQ(uFormDatenbankRegistrieren::Mandantenverwaltung(), 0) << c.fall;
        // Nothing pending means that the expected message was really shown.
        EXPECT_EQ(meldungen.pending(), 0) << c.fall;
        EXPECT_EQ(datei(), vorher) << c.fall;
    }
}

// If the client in use loses its name, the dialog falls back to entry 1. Number, name and the
// stored Autologin entry have to change together, otherwise they would point to different clients.
TEST_F(MandantenTest, EmptyingTheEntryInUseMakesTheMainClientCurrent)
{
    // Replaces the choice made in SetUp, so that the entry emptied below is the one in use.
    AktuelleDatenbankNummer = 2;
    AktuellerMandantenname = QStringLiteral("Filiale");
    ui::test::ModalScript script;
    script.on("FormDatenbankRegistrieren", [](QDialog& d) {
        auto& f = form(d);
        reiter(f, 2);
        f.RzEditName->clear();
        f.ActionOK->trigger();
    });
    EXPECT_EQ(uFormDatenbankRegistrieren::Mandantenverwaltung(), 1);
    EXPECT_EQ(ReadINI(ini(), "Autologin", "DB"), QStringLiteral("1"));
    EXPECT_EQ(AktuelleDatenbankNummer, 1);
    EXPECT_EQ(AktuellerMandantenname, QStringLiteral("Meine Firma"));
    EXPECT_TRUE(lies(2, "DBName").isEmpty());
}

TEST_F(MandantenTest, ClosingOtherwiseAsksAndTheBrowseButtonAsksTheServerChoice)
{
    const QByteArray vorher = datei();
    ui::test::ModalScript script;
    ui::test::MessageScript meldungen;
    // Answered in this order: the first reject gets Cancel and returns to the dialog, the second
    // gets No and ends it.
    meldungen.expect("Möchten Sie diese Änderungen speichern?", ui::Cancel);
    meldungen.expect("Möchten Sie diese Änderungen speichern?", ui::No);
    script.on("FormDatenbankRegistrieren", [](QDialog& d) {
        auto& f = form(d);
        reiter(f, 6);
        f.RzRadioButtonRemote->click();
        f.RzButtonEditComputer->clear();
        // Opens the server choice as a second modal dialog inside this one. The script registered
        // below answers it before trigger returns, so the address can be checked on the next line.
        f.ActionComputerSuchen->trigger();
        EXPECT_EQ(f.RzButtonEditComputer->text(), QStringLiteral("127.0.0.1"));
        f.reject(); // Cancel: stays
        EXPECT_TRUE(f.isVisible());
        f.reject(); // No: ends without writing
    });
    // no computer in the network neighbourhood: the server dialog opens
    script.on("FormServerWaehlen", [](QDialog& d) {
        auto& f = static_cast<TFormServerWaehlen&>(d);
        f.RzButtonEditIP->setText(QStringLiteral("127.0.0.1"));
        // Ends the inner dialog as OK would, which carries its address over into the computer
        // field.
        f.setModalResult(TFormServerWaehlen::mrOk);
    });
    EXPECT_EQ(uFormDatenbankRegistrieren::Mandantenverwaltung(), 0);
    EXPECT_EQ(datei(), vorher);
}
