#pragma once
// The program's one global cursor state (hourglass or default). The state needs no
// window system; a presenter (ui::installScreenPresenters) shows it on the screen.
#include <functional>

namespace ui {

class ScreenCursor
{
public:
    enum Shape { Default, Wait };
    static void set(Shape shape);
    static Shape current();

    // Called with each change of the state. Returns the presenter installed before.
    using Presenter = std::function<void(Shape)>;
    static Presenter setPresenter(Presenter presenter);
};

// Sets the hourglass and restores the previous state when it goes out of scope,
// also when an exception passes. Outside the program's main thread it does nothing.
class WaitCursor
{
public:
    explicit WaitCursor(ScreenCursor::Shape shape = ScreenCursor::Wait);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_;
    ScreenCursor::Shape previous_;
};

} // namespace ui
