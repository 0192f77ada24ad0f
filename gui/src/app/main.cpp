// The disk-imaging program: the start-up of the application object, then the message loop.
// A termination request (SIGTERM, Ctrl+C) closes the main window without the question, so
// the settings are written as at a normal end.
#include "gui/src/app/GuiApp.h"
#include "platform/registry/Store.h"
#include "platform/ui/core/Application.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

void CloseOnTermination(gui::CMainFrame* frame)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, frame);
    QObject::connect(notifier, &QSocketNotifier::activated, frame, [frame] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) { }
        frame->CloseWithoutAsking();
    });
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ui::Application application(argc, argv);
    application.setApplicationName(QStringLiteral("Kelvo Kastervol"));
    registry::Store::setPaths(registry::Paths::forHalvard());

    gui::CGuiApp app;
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments)) {
        app.ExitInstance();
        return app.exitCode();
    }
    CloseOnTermination(app.mainFrame());
    const int rc = application.exec();
    app.ExitInstance();
    return rc;
}
