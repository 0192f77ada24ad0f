#include "platform/ui/core/ScreenCursor.h"

#include <QApplication>
#include <QCursor>

namespace ui {

namespace {
ScreenCursor::Shape g_shape = ScreenCursor::Default;
}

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
    : previous_(ScreenCursor::current())
{
    ScreenCursor::set(shape);
}

WaitCursor::~WaitCursor()
{
    ScreenCursor::set(previous_);
}

} // namespace ui
