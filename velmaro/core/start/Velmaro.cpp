/*
 * Starts the program, runs its event loop and takes it down again. VelmaroProgramm creates the
 * application object, then ProgrammStarten prepares the global units, lets
 * AnwendungsstartDurchfuehren work through the checks, data modules, server and login, and opens
 * the main window. Each step relies on the ones before it, and the first that fails ends the
 * start. ProgrammBeenden undoes whatever was reached, after a failed start as well as after the
 * event loop, guided by the two flags for the hooked modules and by the global pointers.
 */
#include "velmaro/core/start/Velmaro.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/login/uFormSplash.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString AnmeldeFehler = QStringLiteral("Fehler beim Anmelden an der Datenbank...");
// the text of a failed login; the dialog's way out has two blanks before "hergestellt"
QString keineVerbindung(bool zweiLeerzeichen)
{
    return QStringLiteral("Es konnte keine Verbindung zur Datenbank ")
        + (zweiLeerzeichen ? QStringLiteral(" ") : QString()) + QStringLiteral("hergestellt werden.") + CRLF + CRLF
        + QStringLiteral("Das Programm kann nicht gestartet werden.");
}

void fehler(const QString& text, const QString& caption)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
}

// runs a data-module hook: a raised error shows its text under "Verbindungsfehler..."
int modulErzeugen(const std::function<int()>& erzeugen)
{
    // An empty hook counts as success, so the start goes on without that module. Only 1 means
    // created; a std::exception is shown and becomes 255, while anything else thrown passes on to
    // ProgrammStarten.
    if (!erzeugen)
        return 1;
    try {
        return erzeugen();
    } catch (const std::exception& e) {
        fehler(QString::fromUtf8(e.what()), QStringLiteral("Verbindungsfehler..."));
        return 255;
    }
}

// Remember which modules were created, so that ProgrammBeenden releases only these. It sets them
// back to false, which keeps a second call from releasing twice.
bool vorgaengeErzeugt = false;
bool schnittstelleErzeugt = false;

} // namespace

TAnwendungsstartDienste& AnwendungsstartDienste()
{
    static TAnwendungsstartDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(
    AnwendungsstartDienste, { QStringLiteral("Farbtiefe"), QStringLiteral("empty: the depth of the primary screen") })

int DataModuleVorgaengeErzeugen()
{
    const int r = modulErzeugen(AnwendungsstartDienste().DataModuleVorgaengeErzeugen);
    // Once set, the flag survives a later call that fails, because the module from the earlier
    // call still has to be released.
    vorgaengeErzeugt = vorgaengeErzeugt || r == 1;
    return r;
}

int DataModuleWinDataSchnittstelleErzeugen()
{
    const int r = modulErzeugen(AnwendungsstartDienste().DataModuleWinDataSchnittstelleErzeugen);
    schnittstelleErzeugt = schnittstelleErzeugt || r == 1;
    return r;
}

QString ServerWaehlen()
{
    const auto& waehlen = AnwendungsstartDienste().ServerWaehlen;
    return waehlen ? waehlen() : QString();
}

bool AnwendungsstartDurchfuehren()
{
    const QString ini = TPfade::EinstellungsDatei();

    // colour depth
    const auto& tiefe = AnwendungsstartDienste().Farbtiefe;
    // The slot replaces the measured depth when it is filled. 16 bits and more pass without a
    // question; 15 asks the user, and anything but Yes ends the start.
    const short bits = tiefe ? tiefe() : TWindowsSystem::GetColorSetBitsPerPixel();
    if (bits < 16) {
        const QString name = TWindowsSystem::ColorSetNameFuer(bits);
        const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Bestätigung"),
            QStringLiteral("Zur optimalen Ausführung der Anwendung sollten mind. 64k Farben (16-Bit Farbtiefe) "
                           "eingestellt sein.")
                + CRLF + QStringLiteral("Bei der derzeit eingestellten Farbtiefe (\"") + name
                + QStringLiteral("\") kann es zu Störungen der Darstellung kommen.") + CRLF + CRLF
                + QStringLiteral("Wollen Sie die Anwendung dennoch starten?"),
            ui::buttons(ui::Yes, ui::Cancel), ui::Yes, ui::Cancel });
        if (antwort != ui::Yes)
            return false;
    }

    // write test of the program folder
    const QString test = rtl::programFile(QStringLiteral("AccessTest.tmp"));
    // Tests by really writing a small settings file, since the program keeps its files in this
    // folder. It comes before the splash and the data modules, so a refusal leaves little to undo.
    // The file is removed right after a successful test.
    if (!WriteINI(test, QStringLiteral("Test"), QStringLiteral("1"), QStringLiteral("0"))) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("Im Anwendungsverzeichnis kann nicht geschrieben werden!") + CRLF
                + QStringLiteral("Stellen Sie sicher, dass Sie über die nötigen Schreib-Lese-Rechte verfügen.") + CRLF
                + CRLF + QStringLiteral("Die Anwendung kann nicht ausgeführt werden!"),
            ui::buttons(ui::Ok) });
        return false;
    }
    QFile::remove(test);

    // from here on the failure mark decides
    GlobalErzeugen();

    // edition layout
    Global->Anwendungslayout->Laden();
    // Has to follow Laden(), which supplies the name. From here on the standard messages show this
    // name instead of the built-in one.
    Global->Frontend->Name = Global->Anwendungslayout->AnwendungsnameLang;
    QCoreApplication::setApplicationName(Global->Anwendungslayout->AnwendungsnameLang);

    // splash
    SplashErzeugen();
    SplashStatus(QStringLiteral("Dateien werden geladen..."));

    // data modules
    if (DataModuleMainErzeugen() != 1)
        return false;
    // The main module comes first, then the two hooked ones; ProgrammBeenden releases them in the
    // opposite order.
    if (DataModuleVorgaengeErzeugen() != 1)
        return false;
    if (DataModuleWinDataSchnittstelleErzeugen() != 1)
        return false;

    // database server
    if (ReadINI(ini, QStringLiteral("Database 1"), QStringLiteral("ServerIP")).isEmpty()) {
        // Only "Database 1" is looked at to decide whether a server is known. The search then
        // writes its result into all ten sections, so the next start finds it and skips this step.
        SplashStatus(QStringLiteral("Datenbank-Server wird gesucht..."));
        const QString server = ServerWaehlen();
        if (server.isEmpty()) {
            fehler(keineVerbindung(true), AnmeldeFehler);
            return false;
        }
        for (int i = 0; i <= 9; ++i)
            WriteINI(ini, QStringLiteral("Database %1").arg(i), QStringLiteral("ServerIP"), server);
    }

    // the connection to the client database
    SplashStatus(QStringLiteral("Datenbankverbindung wird hergestellt..."));
    const QString zeigeLogin = ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("ShowLogin"));

    // login
    try {
        // Only the exact text "false" leads to the automatic login; a missing entry or any other
        // value shows the dialog.
        if (zeigeLogin != QLatin1String("false")) {
            SplashStatus(QStringLiteral("Zugangsberechtigung wird geprüft..."));
            const int r = uFormLogin::CheckLogin();
            // A positive result goes on. 0 ends the start without a message here, a negative one
            // is reported as a failed connection.
            if (r < 1) {
                if (r < 0)
                    fehler(keineVerbindung(true), AnmeldeFehler);
                return false;
            }
        } else {
            QString meldung;
            if (!AutologinAnmeldung(meldung)) {
                // The two texts are compared word for word with what AutologinAnmeldung puts into
                // meldung. They mark a wrong name or password, which the user can correct in the
                // dialog; every other text ends the start. If the wording changes there, it must
                // change here too, or the dialog no longer appears after a wrong password.
                if (meldung != QStringLiteral("Der eingegebene Login-Name ist ungültig!")
                    && meldung != QLatin1String("Das eingegebene Kennwort ist falsch!")) {
                    fehler(keineVerbindung(false), AnmeldeFehler);
                    return false;
                }
                // from now on the dialog is shown at every start
                WriteINI(ini, QStringLiteral("Login Settings"), QStringLiteral("ShowLogin"), QStringLiteral("true"));
                // The entry was written before the dialog opens, so it stays "true" even when this
                // login fails or is given up.
                SplashStatus(QStringLiteral("Zugangsberechtigung wird geprüft..."));
                const int r = uFormLogin::CheckLogin();
                if (r < 1) {
                    if (r < 0)
                        fehler(keineVerbindung(false), QStringLiteral("Fehler beim Autologin..."));
                    return false;
                }
            }
        }
    } catch (...) {
        // Reports the error here and answers with false, so that ProgrammStarten takes the normal
        // way out and cleans up.
        ExceptionMelden(std::current_exception());
        return false;
    }

    // application icon
    const QString icon = rtl::programFile(QStringLiteral("qv.ico"));
    if (QFileInfo::exists(icon)) {
        const QIcon i(icon);
        if (!i.isNull())
            QApplication::setWindowIcon(i);
    }

    // the program files
    SplashStatus(QStringLiteral("Programmdateien werden geladen..."));
    return true;
}

void KernEinheitenInitialisieren()
{
    static bool erledigt = false;
    // A repeated call does nothing while Global exists. After Global has been released, the whole
    // set-up runs again.
    if (erledigt && Global)
        return;
    erledigt = true;
    // The log is switched on before the units are created, so that errors from their creation can
    // already be recorded.
    if (ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QStringLiteral("LOG_EXCEPTIONS")).toLower()
        == QLatin1String("true"))
        ExceptionLogEinschalten();
    GlobalErzeugen();
    // The functions handed over here are run later, whenever a message is built, so they look at
    // Global and DataModuleMain at that moment instead of keeping a copy. Before the layout is
    // loaded the name is still empty and the built-in one is used.
    SetzeStandardmeldungenAnbindung({ [] {
                                         // the long name from the start-up on
                                         return Global && !Global->Frontend->Name.isEmpty()
                                             ? Global->Frontend->Name
                                             : QString::fromLatin1(TAnwendungslayout::StandardNameLang);
                                     },
        [] { return DataModuleMain != nullptr; }, {},
        [] {
            // Messages may also be needed while Global does not exist; they then get an empty
            // layout.
            if (!Global)
                return TStatusanzeigeLayout {};
            const TAnwendungslayout& l = *Global->Anwendungslayout;
            return TStatusanzeigeLayout { Global->Frontend->Edition, l.Farbe_FormBorderStyleNone_RahmenFarbe,
                l.Farbe_BackgroundFrameHeaderStart, l.Farbe_BackgroundFrameHeaderEnd, l.ZeigeParvelinLogo };
        } });
    // Must be set before the start creates the main data module, so that its progress texts reach
    // the splash from the beginning.
    DataModuleMainDienste().SplashStatus = [](const QString& text) { SplashStatus(text); };
}

TFormMain* ProgrammStarten()
{
    // the toolkit's own dialogs (files, folders, colours) in German too
    ui::installGermanQtTexts();
    KernEinheitenInitialisieren();
    // Starts as true so that an exception, which skips the assignment below, counts as a failed
    // start.
    bool startFehler = true;
    try {
        startFehler = !AnwendungsstartDurchfuehren();
    } catch (...) {
        ExceptionMelden(std::current_exception());
    }
    if (!startFehler) {
        // Cleared just before the window is built, so that a mark found afterwards comes from its
        // construction. In that case the window is never shown, and ProgrammBeenden deletes it
        // through FormMain.
        HauptfensterStartFehler = false;
        FormMain = new TFormMain();
        if (!HauptfensterStartFehler) {
            ui::setMainWindow(FormMain);
            ui::installActivationHook(FormMain);
            FormMain->show();
            return FormMain;
        }
    }
    ProgrammBeenden();
    return nullptr;
}

// Takes things down against the order of their creation: the window before the data modules, the
// hooked modules before the main one with its connection. May be called at any stage of the start,
// since each step first checks whether there is something to release.
void ProgrammBeenden()
{
    if (FormMain) {
        // The toolkit must let go of the window before it is deleted, or it would keep a pointer
        // to freed memory.
        if (ui::mainWindow() == FormMain)
            ui::setMainWindow(nullptr);
        delete FormMain;
        FormMain = nullptr;
    }
    SplashFreigeben();
    auto& d = AnwendungsstartDienste();
    // The flag is also set for an empty creation hook, so the release hook needs its own test
    // before the call.
    if (schnittstelleErzeugt && d.DataModuleWinDataSchnittstelleFreigeben)
        d.DataModuleWinDataSchnittstelleFreigeben();
    schnittstelleErzeugt = false;
    if (vorgaengeErzeugt && d.DataModuleVorgaengeFreigeben)
        d.DataModuleVorgaengeFreigeben();
    vorgaengeErzeugt = false;
    if (DataModuleMain) {
        // An error while disconnecting must not keep the module from being released below.
        try {
            if (DataModuleMain->IB_ConnectionMain.connected())
                DataModuleMain->IB_ConnectionMain.disconnect();
        } catch (...) {
            // the program ends; the server drops the attachment and undoes what was not committed
        }
        DataModuleMainFreigeben();
    }
}

namespace {

// Carries a signal from the handler into the event loop: the handler writes to [1], the notifier
// reads from [0]. -1 means not yet created.
int signalRohr[2] = { -1, -1 };

void signalEmpfangen(int)
{
    // A signal can interrupt any code, so the handler does nothing but write one byte, which is
    // allowed there; closing a window is not. The result is ignored because a full pipe already
    // holds a wake-up.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalRohr[1], &c, 1);
}

// Ctrl+C and a termination request close the main window as its close button does (the
// database engine's own handlers, installed with the first connection, would keep the
// process running). Runs after the start-up, so these handlers are the last installed.
void beendenBeiSignal(QWidget* hauptfenster)
{
    // The pipe is created once and reused by later calls. Both ends do not block: the handler
    // cannot hang on a full pipe, and the reading loop ends when the pipe is empty. If no pipe can
    // be had, the existing signal handling stays in place.
    if (signalRohr[0] < 0 && ::pipe2(signalRohr, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Belongs to the main window and is deleted with it, so no signal is passed to a window that
    // is gone.
    auto* melder = new QSocketNotifier(signalRohr[0], QSocketNotifier::Read, hauptfenster);
    QObject::connect(melder, &QSocketNotifier::activated, hauptfenster, [hauptfenster] {
        char puffer[16];
        // Empties the pipe, so several signals in quick succession lead to one close() and the
        // notifier does not fire again for old bytes.
        while (::read(signalRohr[0], puffer, sizeof puffer) > 0) { }
        hauptfenster->close();
    });
    struct sigaction sa
    {
    };
    sa.sa_handler = signalEmpfangen;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls such as reads go on instead of failing with EINTR in code that
    // does not expect it.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int VelmaroProgramm(int argc, char** argv)
{
    // errors of event handlers are logged and shown; the program goes on
    ui::Application app(argc, argv);
    ui::setExceptionLogger([](std::exception_ptr e) { ExceptionMelden(e); });
    QApplication::setQuitOnLastWindowClosed(true);
    // Needs the application object above, because windows and message boxes cannot exist without
    // it. After a failed start everything has been released already, so only the exit code 1 is
    // left.
    TFormMain* hauptfenster = ProgrammStarten();
    if (!hauptfenster)
        return 1;
    beendenBeiSignal(hauptfenster);
    const int status = QApplication::exec();
    // Has to run before app goes out of scope, since it still deletes windows.
    ProgrammBeenden();
    return status;
}
