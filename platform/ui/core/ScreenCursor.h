#pragma once
// The program's one global cursor state (hourglass or default).
namespace ui {

class ScreenCursor
{
public:
    enum Shape { Default, Wait };
    static void set(Shape shape);
    static Shape current();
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
