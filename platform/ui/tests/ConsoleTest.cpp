// The screen helpers in a program without a window system: the command-line tools run the
// engine under a plain QCoreApplication, its own executable for that (it links no widgets).
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>

namespace {

class Konsole : public ::testing::Test
{
protected:
    int argc_ = 1;
    char name_[8] = "console";
    char* argv_[2] = { name_, nullptr };
    QCoreApplication app_ { argc_, argv_ };
};

} // namespace

TEST_F(Konsole, AWaitCursorIsKeptButTouchesNoWindowSystem)
{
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

// Nobody can answer a box here: the text goes to the log and the box ends as Escape ends it,
// where a box of the widget layer could not even be made without a screen.
TEST_F(Konsole, AMessageWithoutAScreenIsAnsweredWithItsEscapeButton)
{
    struct Case
    {
        unsigned buttons;
        ui::Button escape;
    };
    const Case cases[] = {
        { ui::buttons(ui::Yes, ui::No, ui::Cancel), ui::Cancel },
        { ui::buttons(ui::Yes, ui::No), ui::No },
        { ui::buttons(ui::Ok), ui::Ok },
        { ui::buttons(ui::Abort, ui::Retry, ui::Ignore), ui::Ignore },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::showMessage(
                      { ui::Icon::Question, QStringLiteral("Frage..."), QStringLiteral("Speichern?"), c.buttons }),
            c.escape)
            << c.buttons;
    // a handler still answers first
    const ui::MessageHandler vorher = ui::setMessageHandler([](const ui::MessageRequest&) { return ui::Yes; });
    EXPECT_EQ(
        ui::showMessage({ ui::Icon::Question, QString(), QStringLiteral("?"), ui::buttons(ui::Yes, ui::No) }), ui::Yes);
    ui::setMessageHandler(vorher);
}
