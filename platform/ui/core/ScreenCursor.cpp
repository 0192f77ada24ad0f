#include "platform/ui/core/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace ui {

namespace {
ScreenCursor::Shape g_shape = ScreenCursor::Default;

// the application with a screen, if any: a command-line tool's QCoreApplication has no cursor
QGuiApplication* bildschirm()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// the cursor belongs to the screen: work done in another thread leaves it alone
bool bildschirmThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

void ScreenCursor::set(Shape shape)
{
    if (shape == g_shape)
        return;
    g_shape = shape;
    if (!bildschirm())
        return;
    if (shape == Wait)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

ScreenCursor::Shape ScreenCursor::current()
{
    return g_shape;
}

WaitCursor::WaitCursor(ScreenCursor::Shape shape)
    : active_(bildschirmThread())
    , previous_(active_ ? ScreenCursor::current() : ScreenCursor::Default)
{
    if (active_)
        ScreenCursor::set(shape);
}

WaitCursor::~WaitCursor()
{
    if (active_)
        ScreenCursor::set(previous_);
}

} // namespace ui
