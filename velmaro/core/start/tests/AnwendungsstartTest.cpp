// The start-up: colour depth, write test, data modules, server search, login dialog or
// automatic login, and the program entry up to the main window.
#include "velmaro/core/start/tests/StartTestUmgebung.h"

#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/login/uFormSplash.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include "platform/ui/core/Activation.h"

#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

using namespace start_test;

namespace {

// The two texts below differ in one blank and thereby tell the failing paths apart. The double
// blank is expected when no server was chosen or the plain login dialog was closed, the single
// blank when an automatic login was tried first. Evening out the blanks in one of them breaks
// those tests.
const QString LoginSettings = QStringLiteral("Login Settings");
const QString ZweiLeerzeichen = QStringLiteral("Es konnte keine Verbindung zur Datenbank  hergestellt werden.");
const QString EinLeerzeichen = QStringLiteral("Es konnte keine Verbindung zur Datenbank hergestellt werden.");

// what a start leaves behind, freed for the next start of the same test
void freigeben()
{
    // This also runs after starts that built no main window, and after one that was cancelled at
    // the colour depth question, so ProgrammBeenden has to cope with parts that do not exist.
    // Without the three calls the next row of a table would find the modules, settings object and
    // program values of the row before.
    ProgrammBeenden();
    GlobalFreigeben();
    core_test::programmWerteZuruecksetzen();
}

} // namespace

// The row without a key has to stay first. The loop writes ShowLogin from the second row on and
// does not remove it again, so a later row with nullptr would run with the value of its
// predecessor.
TEST_F(StartTest, OnlyTheExactValueFalseSelectsTheAutomaticLogin)
{
    struct Fall
    {
        const char* wert; // nullptr: no key
        bool dialog;
    } faelle[] = { { nullptr, true }, { "", true }, { "False", true }, { "FALSE", true }, { "true", true },
        { "0", true }, { "false", false } };
    // The stored automatic login is valid in each row. If a value such as "FALSE" selected it by
    // mistake, the start would still succeed, but as another user, and the name check below would
    // notice it.
    schreibe(QStringLiteral("Autologin"), QStringLiteral("DB"), QStringLiteral("1"));
    schreibe(QStringLiteral("Autologin"), QStringLiteral("Username"), QStringLiteral("ANNA"));
    schreibe(
        QStringLiteral("Autologin"), QStringLiteral("Userpassword"), PasswordVerschluesseln(QStringLiteral("Geheim1")));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wert ? f.wert : "(no key)");
        if (f.wert)
            schreibe(LoginSettings, QStringLiteral("ShowLogin"), QString::fromLatin1(f.wert));
        ui::test::MessageScript boxen;
        ui::test::ModalScript dialoge;
        // The dialog gets an answer just in the rows that expect it; the row with "false" has to
        // get through the start without one.
        if (f.dialog) {
            dialoge.on(QStringLiteral("FormLogin"), anmelden(QStringLiteral("kasse"), QStringLiteral("k")));
        }
        EXPECT_TRUE(AnwendungsstartDurchfuehren());
        // The user name shows which way was taken: the dialog logs in as kasse and gives "Kasse",
        // the automatic login uses ANNA and gives "Berger".
        EXPECT_EQ(AktuellerBenutzerName, f.dialog ? QStringLiteral("Kasse") : QStringLiteral("Berger"));
        EXPECT_TRUE(boxen.shown().isEmpty());
        freigeben();
    }
}

// Both reasons for a refusal are covered. The first row has a known name with a password that
// differs in the case of one letter, the second an unknown name with a password that is right for
// ANNA.
TEST_F(StartTest, AFailedAutomaticLoginForNameOrPasswordShowsTheDialogInTheSameStart)
{
    struct Fall
    {
        const char* name;
        const char* kennwort;
    } faelle[] = { { "ANNA", "geheim1" }, { "NIEMAND", "Geheim1" } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Needed in each row, because the failed automatic login of the row before has set the key
        // to "true" and the next start would go straight to the dialog.
        schreibe(LoginSettings, QStringLiteral("ShowLogin"), QStringLiteral("false"));
        schreibe(QStringLiteral("Autologin"), QStringLiteral("DB"), QStringLiteral("1"));
        schreibe(QStringLiteral("Autologin"), QStringLiteral("Username"), QString::fromLatin1(f.name));
        schreibe(QStringLiteral("Autologin"), QStringLiteral("Userpassword"),
            PasswordVerschluesseln(QString::fromLatin1(f.kennwort)));
        ui::test::MessageScript boxen;
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLogin"), [this](QDialog& d) {
            // switched to the dialog for good before the dialog shows
            EXPECT_EQ(lies(LoginSettings, QStringLiteral("ShowLogin")), QStringLiteral("true"));
            anmelden(QStringLiteral("ANNA"), QStringLiteral("Geheim1"))(d);
        });
        EXPECT_TRUE(AnwendungsstartDurchfuehren());
        // Exactly one dialog opened, in the same start. The missing message box is part of the
        // rule too: the refusal itself is not reported, the user simply gets the dialog.
        EXPECT_EQ(dialoge.opened(), QStringList { QStringLiteral("FormLogin") });
        EXPECT_EQ(AktuelleBenutzerID, 1);
        EXPECT_EQ(lies(LoginSettings, QStringLiteral("ShowLogin")), QStringLiteral("true"));
        freigeben();
    }
}

// Abbrechen is a decision of the user and ends the start silently. Closing the dialog by reject()
// counts as a failed login and brings one message, whose caption names the automatic login because
// that was tried first.
TEST_F(StartTest, TheDialogAfterAFailedAutomaticLoginEndsTheStartWhenNotCompleted)
{
    struct Fall
    {
        bool abbrechen;
        int boxen;
    } faelle[] = { { true, 0 }, { false, 1 } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.abbrechen ? "cancelled" : "closed");
        schreibe(LoginSettings, QStringLiteral("ShowLogin"), QStringLiteral("false"));
        schreibe(QStringLiteral("Autologin"), QStringLiteral("Username"), QStringLiteral("ANNA"));
        schreibe(QStringLiteral("Autologin"), QStringLiteral("DB"), QStringLiteral("1"));
        schreibe(
            QStringLiteral("Autologin"), QStringLiteral("Userpassword"), PasswordVerschluesseln(QStringLiteral("x")));
        ui::test::MessageScript boxen;
        if (!f.abbrechen)
            boxen.expect(EinLeerzeichen, ui::Ok);
        ui::test::ModalScript dialoge;
        if (f.abbrechen)
            dialoge.on(QStringLiteral("FormLogin"), abbrechen());
        else
            dialoge.on(QStringLiteral("FormLogin"), [](QDialog& d) { d.reject(); });
        EXPECT_FALSE(AnwendungsstartDurchfuehren());
        ASSERT_EQ(boxen.shown().size(), f.boxen);
        if (f.boxen) {
            EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Fehler beim Autologin..."));
        }
        // The switch to the dialog outlives the failed start: the next program start shows the
        // dialog even though nobody logged in here.
        EXPECT_EQ(lies(LoginSettings, QStringLiteral("ShowLogin")), QStringLiteral("true"));
        freigeben();
    }
}

TEST_F(StartTest, AnAutomaticLoginFailingForAnotherReasonEndsWithTheMessage)
{
    // Name and password stay valid while the database file does not exist, so the failure cannot
    // be blamed on the credentials and must not lead to the dialog.
    schreibe(
        QStringLiteral("Database 1"), QStringLiteral("DatabasePath"), umgebung->ordner() + QStringLiteral("fehlt.fdb"));
    schreibe(LoginSettings, QStringLiteral("ShowLogin"), QStringLiteral("false"));
    schreibe(QStringLiteral("Autologin"), QStringLiteral("DB"), QStringLiteral("1"));
    schreibe(QStringLiteral("Autologin"), QStringLiteral("Username"), QStringLiteral("ANNA"));
    schreibe(
        QStringLiteral("Autologin"), QStringLiteral("Userpassword"), PasswordVerschluesseln(QStringLiteral("Geheim1")));
    ui::test::MessageScript boxen;
    boxen.expect(EinLeerzeichen, ui::Ok);
    ui::test::ModalScript dialoge;
    EXPECT_FALSE(AnwendungsstartDurchfuehren());
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Fehler beim Anmelden an der Datenbank..."));
    EXPECT_EQ(boxen.shown().front().icon, ui::Icon::Error);
    // The key keeps "false", in contrast to a refused name or password. Once the database can be
    // reached again, the automatic login is tried as before.
    EXPECT_EQ(lies(LoginSettings, QStringLiteral("ShowLogin")), QStringLiteral("false"));
}

TEST_F(StartTest, AProgramFolderThatCannotBeWrittenEndsTheStart)
{
    // A plain file stands where a folder would be needed, so nothing can be created below it. This
    // works for an administrator account as well, which missing write permissions would not stop.
    const std::string datei = umgebung->ordner().toStdString() + "keinOrdner";
    // The stream is a temporary object and closes at the end of the statement, so the file is
    // complete before the start looks at the path.
    std::ofstream(datei) << "x";
    const std::string home = datei + "/velmaro";
    ::setenv("VELMARO_HOME", home.c_str(), 1);
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Im Anwendungsverzeichnis kann nicht geschrieben werden!"), ui::Ok);
    ui::test::ModalScript dialoge;
    // The result is kept and checked later so that the environment variable is restored first.
    // ASSERT_EQ leaves the function at once when it fails, and a restore placed behind it would be
    // skipped.
    const bool ergebnis = AnwendungsstartDurchfuehren();
    ::setenv("VELMARO_HOME", umgebung->ordner().toStdString().c_str(), 1);
    EXPECT_FALSE(ergebnis);
    ASSERT_EQ(boxen.shown().size(), 1);
    const ui::MessageRequest& m = boxen.shown().front();
    EXPECT_EQ(m.caption, QStringLiteral("Fehler"));
    EXPECT_EQ(m.icon, ui::Icon::Error);
    EXPECT_EQ(ui::normalizeLineBreaks(m.text),
        QStringLiteral("Im Anwendungsverzeichnis kann nicht geschrieben werden!\nStellen Sie sicher, dass Sie über die "
                       "nötigen Schreib-Lese-Rechte verfügen.\n\nDie Anwendung kann nicht ausgeführt werden!"));
    // nothing was created
    EXPECT_EQ(DataModuleMain, nullptr);
    EXPECT_EQ(FormSplash, nullptr);
}

TEST_F(StartTest, TheWriteTestLeavesNoFileBehind)
{
    ui::test::ModalScript dialoge;
    // Cancelling at the login ends the start well after the write test, so the test file was due
    // to be removed by then.
    dialoge.on(QStringLiteral("FormLogin"), abbrechen());
    EXPECT_FALSE(AnwendungsstartDurchfuehren());
    EXPECT_FALSE(QFileInfo::exists(umgebung->ordner() + QStringLiteral("AccessTest.tmp")));
    // the splash window came up before the login
    ASSERT_NE(FormSplash, nullptr);
    // AnwendungsstartDurchfuehren leaves the splash window standing when it fails, with its last
    // status text. Releasing it is the task of ProgrammStarten or ProgrammBeenden.
    EXPECT_EQ(FormSplash->LabelMeldung->text(), QStringLiteral("Zugangsberechtigung wird geprüft..."));
}

TEST_F(StartTest, TheColourDepthQuestionComesFirstBelowSixteenBits)
{
    // The limit lies between 15 and 16 bits: 15 still asks, 16 does not. Rows that get past the
    // question are cancelled at the login, so each start returns false and the existence of the
    // splash window shows how far it came.
    struct Fall
    {
        short bits;
        bool frage;
        ui::Button antwort;
        bool weiter; // the start reaches the login dialog
    } faelle[] = { { 8, true, ui::Cancel, false }, { 15, true, ui::Yes, true }, { 16, false, ui::NoButton, true },
        { 32, false, ui::NoButton, true } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.bits);
        // The value is copied into the lambda because the slot keeps the function beyond this
        // statement and the start calls it later.
        AnwendungsstartDienste().Farbtiefe = [b = f.bits] { return b; };
        ui::test::MessageScript boxen;
        if (f.frage)
            boxen.expect(QStringLiteral("Wollen Sie die Anwendung dennoch starten?"), f.antwort);
        ui::test::ModalScript dialoge;
        if (f.weiter)
            dialoge.on(QStringLiteral("FormLogin"), abbrechen());
        EXPECT_FALSE(AnwendungsstartDurchfuehren());
        if (f.frage) {
            // The script was given just the last sentence; the whole text, including the name of
            // the colour depth put into its middle, is compared here.
            ASSERT_EQ(boxen.shown().size(), 1);
            const ui::MessageRequest& m = boxen.shown().front();
            EXPECT_EQ(m.caption, QStringLiteral("Bestätigung"));
            EXPECT_EQ(m.buttons, ui::buttons(ui::Yes, ui::Cancel));
            EXPECT_EQ(ui::normalizeLineBreaks(m.text),
                QStringLiteral("Zur optimalen Ausführung der Anwendung sollten mind. 64k Farben (16-Bit Farbtiefe) "
                               "eingestellt sein.\nBei der derzeit eingestellten Farbtiefe (\"")
                    + TWindowsSystem::ColorSetNameFuer(f.bits)
                    + QStringLiteral("\") kann es zu Störungen der Darstellung kommen.\n\nWollen Sie die Anwendung "
                                     "dennoch starten?"));
        }
        // "Abbrechen" ends before anything else happened
        EXPECT_EQ(FormSplash != nullptr, f.weiter);
        // A splash window left over from this row would falsify the check of the next one.
        freigeben();
    }
}

TEST_F(StartTest, ASettingsFileWithoutServerSearchesOneAndWritesItIntoAllTenSections)
{
    // An empty ServerIP in section 1 is what triggers the search; the other sections are left as
    // they are.
    schreibe(QStringLiteral("Database 1"), QStringLiteral("ServerIP"), QString());
    int aufrufe = 0;
    AnwendungsstartDienste().ServerWaehlen = [&] {
        // The hook runs inside the start, so the local counter can be captured by reference. The
        // status text is checked at this moment because later steps overwrite it.
        ++aufrufe;
        EXPECT_EQ(FormSplash->LabelMeldung->text(), QStringLiteral("Datenbank-Server wird gesucht..."));
        return QStringLiteral("srv01");
    };
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), anmelden(QStringLiteral("ANNA"), QStringLiteral("Geheim1")));
    EXPECT_TRUE(AnwendungsstartDurchfuehren());
    EXPECT_EQ(aufrufe, 1);
    // Section 1 alone was emptied, yet sections 0 to 9 must all hold the chosen server afterwards.
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(lies(QStringLiteral("Database %1").arg(i), QStringLiteral("ServerIP")), QStringLiteral("srv01")) << i;
}

TEST_F(StartTest, OnlyDatabaseOneDecidesWhetherAServerIsSearched)
{
    // The reverse of the test before: section 0 is empty while section 1 keeps its server. There
    // must be no search, and the gap in section 0 is not filled either.
    schreibe(QStringLiteral("Database 0"), QStringLiteral("ServerIP"), QString());
    int aufrufe = 0;
    AnwendungsstartDienste().ServerWaehlen = [&] {
        ++aufrufe;
        return QStringLiteral("srv01");
    };
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), abbrechen());
    EXPECT_FALSE(AnwendungsstartDurchfuehren());
    EXPECT_EQ(aufrufe, 0);
    // Qt treats a null string and an empty one as equal, so this holds whether the key is empty or
    // absent.
    EXPECT_EQ(lies(QStringLiteral("Database 0"), QStringLiteral("ServerIP")), QString());
}

TEST_F(StartTest, NoServerChosenEndsTheStartWithTheMessage)
{
    schreibe(QStringLiteral("Database 1"), QStringLiteral("ServerIP"), QString());
    AnwendungsstartDienste().ServerWaehlen = [] { return QString(); };
    ui::test::MessageScript boxen;
    boxen.expect(ZweiLeerzeichen, ui::Ok);
    // The dialog gets no answer here, since the start has to end before the login when there is no
    // server to log in to.
    ui::test::ModalScript dialoge;
    EXPECT_FALSE(AnwendungsstartDurchfuehren());
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(ui::normalizeLineBreaks(boxen.shown().front().text),
        ZweiLeerzeichen + QStringLiteral("\n\nDas Programm kann nicht gestartet werden."));
    EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Fehler beim Anmelden an der Datenbank..."));
    // An empty choice must not be spread over the sections as a found server is.
    EXPECT_EQ(lies(QStringLiteral("Database 0"), QStringLiteral("ServerIP")), QString());
}

TEST_F(StartTest, TheLoginDialogClosedWithoutOkOrCancelEndsWithTheMessage)
{
    ui::test::MessageScript boxen;
    boxen.expect(ZweiLeerzeichen, ui::Ok);
    ui::test::ModalScript dialoge;
    // reject() stands for a dialog that ends by neither of its two buttons. The caption checked
    // below is that of the database login, not that of the automatic login, because none was
    // tried.
    dialoge.on(QStringLiteral("FormLogin"), [](QDialog& d) { d.reject(); });
    EXPECT_FALSE(AnwendungsstartDurchfuehren());
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Fehler beim Anmelden an der Datenbank..."));
}

TEST_F(StartTest, DataModulesAreCreatedInOrderAndTheFirstFailureEndsTheStart)
{
    // the hooks of later subsystems create nothing until they are filled
    EXPECT_EQ(DataModuleVorgaengeErzeugen(), 1);
    EXPECT_EQ(DataModuleWinDataSchnittstelleErzeugen(), 1);

    QStringList reihenfolge;
    // The return type has to be written out. The body only throws, so the compiler would deduce
    // void, and that does not fit a slot returning int.
    AnwendungsstartDienste().DataModuleVorgaengeErzeugen = [&]() -> int {
        reihenfolge << QStringLiteral("Vorgaenge");
        // The exception must not leave the start. The routine catches it and shows its text in a
        // box with the caption "Verbindungsfehler...".
        throw std::runtime_error("Die Datenbank ist nicht erreichbar.");
    };
    AnwendungsstartDienste().DataModuleWinDataSchnittstelleErzeugen = [&] {
        reihenfolge << QStringLiteral("WinData");
        return 1;
    };
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Die Datenbank ist nicht erreichbar."), ui::Ok);
    ui::test::ModalScript dialoge;
    EXPECT_FALSE(AnwendungsstartDurchfuehren());
    // The second module is not attempted once the first has failed.
    EXPECT_EQ(reihenfolge, QStringList { QStringLiteral("Vorgaenge") });
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Verbindungsfehler..."));
    EXPECT_NE(DataModuleMain, nullptr); // created before; the program entry frees it
}

TEST_F(StartTest, LoginReachesTheMainWindowWhichClosesCleanly)
{
    bool freigegeben = false;
    // The slot is called from ProgrammBeenden further down, while the flag it refers to still
    // exists.
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben = [&] { freigegeben = true; };
    ui::test::MessageScript boxen;
    ui::test::ModalScript dialoge;
    // The login name is accepted in lower case; the status bar below shows the full name of the
    // same user. The password, by contrast, is compared exactly.
    dialoge.on(QStringLiteral("FormLogin"), anmelden(QStringLiteral("anna"), QStringLiteral("Geheim1")));
    TFormMain* haupt = ProgrammStarten();
    ASSERT_NE(haupt, nullptr);
    EXPECT_EQ(haupt, FormMain);
    EXPECT_TRUE(haupt->isVisible());
    EXPECT_EQ(ui::mainWindow(), haupt);
    EXPECT_EQ(FormSplash, nullptr); // released when the main window showed
    EXPECT_EQ(haupt->StatusBar1Panel1->text(), QStringLiteral("Angemeldet: Anna Berger"));
    EXPECT_EQ(haupt->StatusBar1Panel0->text(), QStringLiteral(" Mandant: Testfirma"));
    // the right text keeps off the window's edge
    const QLabel* rechts = haupt->StatusBar1Panel1;
    // Both sides are in window coordinates. In a window 800 wide the last text column may be 794
    // at most, which leaves the columns 795 to 799 free.
    EXPECT_LE(rechts->mapTo(haupt, rechts->contentsRect().topRight()).x(), haupt->width() - 6);
    EXPECT_EQ(haupt->windowTitle(), QStringLiteral("Velmaro Business Software Edition 2007"));
    // Pictures are written just when the variable names a folder; a normal run skips this.
    if (const char* ordner = std::getenv("VELMARO_GRAB_DIR"))
        ui::test::grabTo(haupt, QString::fromLocal8Bit(ordner) + QStringLiteral("/FormMain.png"));

    // the main window brands itself when it is activated
    QList<bool> aktivierungen;
    // The hook is one for the whole program, so other windows are filtered out and the previous
    // hook is kept. It must be put back before the test ends, because this one refers to local
    // variables.
    const ui::ActivationHook vorher = ui::setActivationHook([&](QWidget* w, bool aktiv) {
        if (w == haupt)
            aktivierungen << aktiv;
    });
    ui::test::activate(haupt, true);
    ui::test::activate(haupt, false);
    ui::setActivationHook(vorher);
    EXPECT_EQ(aktivierungen, (QList<bool> { true, false }));

    // Closing hides the window but does not delete it, so it may still be asked for its
    // visibility. ProgrammBeenden deletes it and clears FormMain; haupt must not be used after
    // that.
    ui::test::closeWindow(haupt);
    EXPECT_FALSE(haupt->isVisible());
    ProgrammBeenden();
    EXPECT_EQ(FormMain, nullptr);
    EXPECT_EQ(DataModuleMain, nullptr);
    EXPECT_TRUE(freigegeben);
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST_F(StartTest, CancelInTheLoginDialogEndsTheProgramWithoutAMessage)
{
    ui::test::MessageScript boxen;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), abbrechen());
    // In contrast to AnwendungsstartDurchfuehren, which leaves the modules and the splash window
    // standing, the entry cleans up before it returns nullptr.
    EXPECT_EQ(ProgrammStarten(), nullptr);
    EXPECT_TRUE(boxen.shown().isEmpty());
    // the entry freed what the start had created
    EXPECT_EQ(DataModuleMain, nullptr);
    EXPECT_EQ(FormSplash, nullptr);
    EXPECT_EQ(FormMain, nullptr);
}

TEST_F(StartTest, AMainWindowThatFailsToBuildEndsTheProgramWithTheStartError)
{
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Aufgrund eines internen Fehlers kann die Anwendung nicht gestartet werden!"), ui::Ok);
    ui::test::ModalScript dialoge;
    // The setting is broken inside the dialog handler, after the login has gone through. That is
    // the last point the test can reach before the main window is built, so the start-up itself
    // succeeds and the failure falls into the window's construction.
    dialoge.on(QStringLiteral("FormLogin"), [this](QDialog& d) {
        anmelden(QStringLiteral("ANNA"), QStringLiteral("Geheim1"))(d);
        // a calendar colour that is no number: the settings cannot be loaded any more
        umgebung->sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'rot' where ID = 90;"));
    });
    EXPECT_EQ(ProgrammStarten(), nullptr);
    // The failure in the construction is reported through this flag as well as the box.
    // ProgrammStarten has to return nullptr and free the modules although the login was
    // successful.
    EXPECT_TRUE(HauptfensterStartFehler);
    ASSERT_EQ(boxen.shown().size(), 1);
    const ui::MessageRequest& m = boxen.shown().front();
    EXPECT_EQ(m.caption, QStringLiteral("Fehler beim Starten..."));
    EXPECT_TRUE(m.text.contains(QStringLiteral("(FormMain.Create Exception: "))) << m.text.toStdString();
    EXPECT_TRUE(m.text.endsWith(QStringLiteral("Bitte kontaktieren Sie Ihren Velmaro - Partner.")));
    EXPECT_EQ(FormMain, nullptr);
    EXPECT_EQ(DataModuleMain, nullptr);
}
