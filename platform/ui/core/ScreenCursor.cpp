#include "platform/ui/core/ScreenCursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

namespace ui {

namespace {
ScreenCursor::Shape g_shape = ScreenCursor::Default;

// the cursor belongs to the screen: work done in another thread leaves it alone
bool bildschirmThread()
{
    return !qApp || QThread::currentThread() == qApp->thread();
}
} // namespace

void ScreenCursor::set(Shape shape)
{
    if (shape == g_shape)
        return;
    g_shape = shape;
    if (!qApp)
        return;
    if (shape == Wait)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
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
