/*
 * Keeps the cursor shape as process-wide state and passes changes to an optional presenter;
 * WaitCursor saves the shape when built and puts it back when destroyed, so nested ones must end
 * in reverse order.
 */
#include "platform/ui/core/ScreenCursor.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace ui {

namespace {
ScreenCursor::Shape g_shape = ScreenCursor::Default;

ScreenCursor::Presenter& presenterSlot()
{
    static ScreenCursor::Presenter presenter;
    return presenter;
}

// the cursor belongs to the screen: work done in another thread leaves it alone
bool bildschirmThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Before an application object exists there is no thread to compare with, so any caller counts
    // as the screen's.
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

void ScreenCursor::set(Shape shape)
{
    // A WaitCursor nested in another one stops here on entry and on exit, so the hourglass doesn't
    // flicker.
    if (shape == g_shape)
        return;
    g_shape = shape;
    if (presenterSlot())
        presenterSlot()(shape);
}

ScreenCursor::Shape ScreenCursor::current()
{
    return g_shape;
}

ScreenCursor::Presenter ScreenCursor::setPresenter(Presenter presenter)
{
    // The new presenter isn't told the current shape; it first hears of the next change.
    return std::exchange(presenterSlot(), std::move(presenter));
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
