/*
 * Turns Qt's warnings and critical messages into test failures. FailOnQtWarnings puts
 * handleMessage in front of the handler Qt had; a message is checked against the patterns in
 * kTolerated, reported if none fits, and passed on to the earlier handler. Outside a test it is
 * only counted, and the caller of QtWarningsOutsideTests has to act on that number.
 */
#include "testing/QtWarnings.h"

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Warnings of libraries outside this project that come whatever our code does; each with
// the reason it is no fault of ours. Everything else a test provokes is a fault to mend.
struct Tolerated
{
    const char* pattern; // a regular expression over the whole message
    const char* reason;
};

const Tolerated kTolerated[] = {
    { "^This plugin does not support (raise|lower|propagateSizeHints|grabbing the keyboard|grabbing the mouse)",
        "the offscreen platform of the tests has no window system to raise, lower or size top-level windows "
        "or grab input; it says so at each call, a display does these" },
    { "^QStandardPaths: (XDG_RUNTIME_DIR not set|runtime directory .* is not owned by UID|wrong permissions on "
      "runtime directory)",
        "the test machine's session (root in CI, no login session) has no runtime folder of its own; Qt "
        "falls back to one in /tmp" },
    { "^QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged\\(QScreen\\*\\)",
        "Qt's tray icon on X11 listens for the tray window through a signal of the X platform; the offscreen "
        "platform of the tests has no such signal (on a display it exists and the icon shows)" },
    { "^Mouse event \"(MousePress|MouseRelease|MouseClick|MouseDClick|MouseMove)\" not accepted by receiving widget",
        "Qt's test library says so whenever a simulated mouse event reaches a widget that passes it on to its "
        "parents, as a widget rightly does with a press or release it has no use for (the release after a "
        "handled press, a click beside every field); what a click did the test checks itself" },
};

// With a second FailOnQtWarnings this would hold handleMessage itself, which would then call
// itself without end.
QtMessageHandler previousHandler = nullptr;
// Atomic, as Qt can give messages from any thread.
std::atomic<int> outsideTests { 0 };

bool tolerated(const QString& text)
{
    // Compiled once, at the first warning or critical message. A pattern may match anywhere in the
    // text, so the leading ^ in the table ties it to the start; what follows the match is free.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> p;
        for (const Tolerated& t : kTolerated)
            p.emplace_back(QString::fromUtf8(t.pattern));
        return p;
    }();
    for (const QRegularExpression& p : patterns)
        if (p.match(text).hasMatch())
            return true;
    return false;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !tolerated(text)) {
        // Before, between and after the tests there is no current test to put a failure down to,
        // so such messages are counted instead. ADD_FAILURE lets the running test go on.
        if (::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << "Qt warning: " << text.toStdString();
        else {
            ++outsideTests;
            fprintf(stderr, "Qt warning outside a test (fails the program): %s\n", text.toLocal8Bit().constData());
        }
    }
    // Tolerated messages are passed on as well, so they are not lost from the output.
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

void FailOnQtWarnings()
{
    previousHandler = qInstallMessageHandler(handleMessage);
}

int QtWarningsOutsideTests()
{
    return outsideTests.load();
}

} // namespace testing_support
