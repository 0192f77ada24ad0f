// The disk-imaging program: the start-up of the application object, then the message loop.
// A termination request (SIGTERM, Ctrl+C) closes the main window without the question, so
// the settings are written as at a normal end.
#include "gui/src/app/program/GuiApp.h"
#include "platform/registry/Store.h"
#include "platform/ui/core/Application.h"

#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };
constexpr int kRetryMs = 50; // how often a pending termination looks for the main window

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// A request that comes during the start-up waits in the pipe until the main window is up.
void CatchTermination()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // a parent may hand down a mask that blocks them
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The main window closes as its close button would, without the question. Before it is up
// (or in the mount and unmount modes) every open window closes, and the request stays until
// the main window exists or the program has ended, so one that comes during the start-up is
// not lost.
void EndAsRequested(QObject* owner, const gui::CGuiApp& app)
{
    if (gui::CMainFrame* frame = app.mainFrame()) {
        frame->CloseWithoutAsking();
        return;
    }
    QApplication::closeAllWindows();
    QTimer::singleShot(kRetryMs, owner, [owner, &app] { EndAsRequested(owner, app); });
}

void CloseOnTermination(QObject* owner, const gui::CGuiApp& app)
{
    if (g_signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [owner, &app] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) { }
        EndAsRequested(owner, app);
    });
}

} // namespace

int main(int argc, char** argv)
{
    CatchTermination();
    ui::Application application(argc, argv);
    application.setApplicationName(QStringLiteral("Kelvo Kastervol"));
    ui::installGermanQtTexts();
    registry::Store::setPaths(registry::Paths::forHalvard());

    gui::CGuiApp app;
    CloseOnTermination(&application, app);
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments)) {
        app.ExitInstance();
        return app.exitCode();
    }
    const int rc = application.exec();
    app.ExitInstance();
    return rc;
}
