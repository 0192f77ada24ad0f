// The engine's messages and questions as the program's boxes: the cursor a box shows with
// when the engine asks for the normal one in the middle of work under the hourglass.
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/lists/uVorgangsBoxen.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Form = ui::ScreenCursor::Shape;

// Each case opens one box under the hourglass and looks at the cursor three times: inside the box,
// after the box while the hourglass's guard still lives, and after that guard is gone. Without
// normalerCursor the first two stay Wait. With it both are Default, so a closed box does not bring
// the hourglass back.
TEST(VorgangsBoxenTest, ABoxShowsWithTheNormalCursorOnlyWhenAskedAndKeepsIt)
{
    // Taken by value, so that the shared service table can be put back at the end whatever the
    // next call changes in it.
    const TVorgaengeDienste vorher = VorgaengeDienste();
    VorgangsBoxenEinsetzen();
    struct Fall
    {
        const char* name;
        std::function<void()> zeigen;
        Form imKasten, danach;
    };
    const Fall faelle[] = {
        { "error message", [] { VorgangMelden({ .titel = QStringLiteral("Fehler"), .text = QStringLiteral("x") }); },
            ui::ScreenCursor::Wait, ui::ScreenCursor::Wait },
        { "standard message", [] { VorgangMelden(QStringLiteral("x")); }, ui::ScreenCursor::Wait,
            ui::ScreenCursor::Wait },
        { "standard message with the normal cursor",
            [] {
                VorgangMelden(
                    { .art = TVorgangsMeldung::Art::Standard, .text = QStringLiteral("x"), .normalerCursor = true });
            },
            ui::ScreenCursor::Default, ui::ScreenCursor::Default },
        { "error message with the normal cursor",
            [] {
                VorgangMelden(
                    { .titel = QStringLiteral("Fehler"), .text = QStringLiteral("x"), .normalerCursor = true });
            },
            ui::ScreenCursor::Default, ui::ScreenCursor::Default },
        { "hint", [] { VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis, .text = QStringLiteral("x") }); },
            ui::ScreenCursor::Wait, ui::ScreenCursor::Wait },
        { "hint with the normal cursor",
            [] {
                VorgangFragen(
                    { .art = TVorgangsFrage::Art::Hinweis, .text = QStringLiteral("x"), .normalerCursor = true });
            },
            ui::ScreenCursor::Default, ui::ScreenCursor::Default },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        int kaesten = 0;
        Form imKasten = ui::ScreenCursor::Wait;
        // The handler stands in for the real box and answers at once, so the test never waits for
        // a user. The returned previous handler is put back after the case.
        const ui::MessageHandler handler = ui::setMessageHandler([&](const ui::MessageRequest&) {
            ++kaesten;
            imKasten = ui::ScreenCursor::current();
            return ui::Ok;
        });
        {
            // The guard lives only in this inner block, because the last check of the loop needs
            // its end.
            const auto warten = VorgangWarten();
            ASSERT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Wait);
            fall.zeigen();
            EXPECT_EQ(ui::ScreenCursor::current(), fall.danach);
        }
        ui::setMessageHandler(handler);
        // imKasten starts as Wait, so the Wait cases would pass the cursor check even without a
        // box. Only this count proves that exactly one was shown.
        EXPECT_EQ(kaesten, 1);
        EXPECT_EQ(imKasten, fall.imKasten);
        // the hourglass's guard puts back the cursor that was before it
        EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
    }
    VorgaengeDienste() = vorher;
}

} // namespace
