#include "platform/ui/core/Termination.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ui {

namespace {

constexpr int kSignals[] = { SIGTERM, SIGINT };

int wakePipe[2] = { -1, -1 };
std::atomic<bool> requested { false };

// The signal handler: one byte into the pipe, nothing else (async-signal-safe).
void onSignal(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(wakePipe[1], &c, 1);
    errno = saved;
}

// Puts the handler (back) in place where another one took its place.
void installHandlers()
{
    for (int s : kSignals) {
        struct sigaction current
        {
        };
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == onSignal)
            continue;
        struct sigaction sa
        {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(s, &sa, nullptr);
    }
}

void endApplication()
{
    requested = true;
    // every running loop, the nested ones of modal dialogs included, ends; a loop started
    // from here on returns at once until the application's own loop runs again
    QCoreApplication::exit(0);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal())
                w->hide();
        // the other windows close as by their close buttons: they store what they keep
        QApplication::closeAllWindows();
    }
    // an application loop that starts only after the start-up ends as well
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Watches the pipe on the application's thread and keeps the handlers in place.
class TerminationWatch : public QObject
{
public:
    explicit TerminationWatch(QCoreApplication* app)
        : QObject(app)
        , notifier_(wakePipe[0], QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [] {
            char buffer[16];
            while (::read(wakePipe[0], buffer, sizeof buffer) > 0) { }
            endApplication();
        });
        app->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            installHandlers();
        return false;
    }

private:
    QSocketNotifier notifier_;
};

// Runs with every new application object: the watch starts once its loop runs.
void watchApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            // one watch per application object
            static QPointer<QObject> watch;
            if (!watch)
                watch = new TerminationWatch(QCoreApplication::instance());
            installHandlers();
        },
        Qt::QueuedConnection);
}

} // namespace

void endOnTerminationRequest()
{
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installHandlers();
    static const bool registered = [] {
        qAddPreRoutine(watchApplication);
        return true;
    }();
    (void)registered;
    watchApplication();
}

bool terminationRequested()
{
    return requested;
}

} // namespace ui
