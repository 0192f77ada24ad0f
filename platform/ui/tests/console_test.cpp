// The screen helpers in a program without a window system: the command-line tools run the
// engine under a plain QCoreApplication, its own executable for that.
#include "platform/ui/core/ScreenCursor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(ScreenCursorWithoutScreen, AWaitCursorIsKeptButTouchesNoWindowSystem)
{
    int argc = 1;
    char name[] = "console";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    {
        const ui::WaitCursor warten;
        EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Wait);
        {
            const ui::WaitCursor innen;
            EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Wait);
        }
        EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Wait);
    }
    EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
}
