/*
 * Drives widgets without a user by sending them synthetic mouse, key and activation events, and
 * runs the event loop for a limited time. The input helpers deliver through sendEvent, so the
 * widget has handled the input when they return, while posted events and timers still need
 * processEvents. Helpers taking a widget pointer ignore null.
 */
#include "platform/ui/testing/UiTest.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace ui::test {

QStringList childNames(const QObject& root)
{
    QStringList names;
    for (QObject* o : root.findChildren<QObject*>())
        if (!o->objectName().isEmpty())
            names << o->objectName();
    return names;
}

void click(QWidget* w)
{
    if (!w)
        return;
    // a button reacts to a click on its indicator or text, wherever that lies
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Hidden buttons are skipped as well as disabled ones, so the dialog or form has to be
        // shown before its buttons react.
        if (b->isEnabled() && b->isVisible())
            b->click();
        return;
    }
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The buttons argument is the state after the event, hence NoButton on release although the
    // left button caused it.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void typeInto(QWidget* w, const QString& text)
{
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        // Key code 0 leaves the text as the only content, which is enough for text fields;
        // handlers that look at the key code need pressKey.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    if (!w)
        return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

bool trigger(const QObject& root, const QString& actionName)
{
    // A missing action already fails the test inside find(), whereas a disabled one just returns
    // false, so a test can check for that.
    QAction* a = find<QAction>(root, actionName);
    if (!a)
        return false;
    if (!a->isEnabled())
        return false;
    a->trigger();
    return true;
}

void activate(QWidget* w, bool active)
{
    if (!w)
        return;
    QEvent e(active ? QEvent::WindowActivate : QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &e);
}

void closeWindow(QWidget* w)
{
    // close() sends a close event first, so the widget can refuse and stay open.
    if (w)
        w->close();
}

void processEvents(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms <= 0)
        return;
    // sleeps in the event loop until an event comes or the time is up, instead of spinning:
    // a waiting test then leaves the processor to the worker it waits for
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    if (!QAbstractEventDispatcher::instance()) {
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return;
    }
    // WaitForMoreEvents blocks until something arrives; this timer guarantees an event at the
    // deadline, so an idle wait still ends.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        // The timer is started again only after it has fired. With ms = 100 and an event at 30,
        // the loop goes round and sleeps on with the timer still set for the remaining 70. The
        // minimum of 1 avoids a zero interval when the timer fires just short of the deadline.
        if (!wake.isActive())
            wake.start(std::max<qint64>(1, deadline.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // One last pass without waiting handles what became due as the time ran out.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool grabTo(QWidget* w, const QString& path)
{
    if (!w)
        return false;
    // The format is fixed to PNG whatever the extension of the path.
    return w->grab().save(path, "PNG");
}

} // namespace ui::test
