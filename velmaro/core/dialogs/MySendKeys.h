#pragma once
// Simulated key strokes for the program's own windows. A key string in the send-keys
// notation ("{ENTER}", "+(ab)c", "{TAB 3}", "~") becomes key events posted to the widget
// with the keyboard focus; nothing reaches the system's input stream.
//
// Keys are named by their virtual-key numbers (13 Enter, 9 Tab, 19 Pause, 65..90 the
// letters, 112..135 F1..F24) and mapped to Qt keys when they are posted. Every event
// carries its text, so characters need no keyboard-layout lookup.
#include <QChar>
#include <QString>
#include <stdexcept>

class QWidget;

// A repeat count between braces that is no decimal number ("{TAB x}").
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Virtual-key numbers the sender names.
namespace vk {
constexpr int Back = 8;
constexpr int Tab = 9;
constexpr int Clear = 12;
constexpr int Return = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Menu = 18; // Alt
constexpr int Pause = 19;
constexpr int Capital = 20;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Prior = 33;
constexpr int Next = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Snapshot = 44;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int Help = 47;
constexpr int F1 = 112;
constexpr int F24 = 135;
constexpr int NumLock = 144;
constexpr int Scroll = 145;
} // namespace vk

// Makes `window` the active window (when given), then parses and sends `keys`. `flag` has no
// effect. An unclosed brace shows "Illegal string "; a bad repeat count throws EConvertError
// after the keys before it were sent.
void SendKeys(QWidget* window, const QString& keys, bool flag = false);
// The parser behind SendKeys.
void ParseR(QWidget* window, const QString& keys, bool flag);
// Sends the virtual key count times (nothing below 1) with the given modifiers: modifier
// downs Alt, Shift, Ctrl, the key down, pending events, the key up, modifier ups Ctrl,
// Shift, Alt.
void SendOneKey(QWidget* window, int virtualKey, int count, bool flag, bool shift, bool ctrl, bool alt);
// Posts one character (press and release carrying it as text, no modifiers).
void SendOneChar(QWidget* window, QChar c, bool flag);
// The virtual key of a key name ("ENTER", "tab", "F5"; case-insensitive), 0 when none.
int RecognizeChar(const QString& name);
// The key of the text between braces: a name or a character, an optional blank and a repeat
// count. Adds the modifiers a character needs. Throws EConvertError for a bad count.
int GetSpecialChar(const QString& text, int& count, bool& shift, bool& ctrl, bool& alt);
// The virtual key of a character and the modifiers it needs ("A" adds Shift, "+" is Shift
// and the "=" key); 0 for a character no key of the US layout gives (sent as a character).
int CharToVirtualKey(QChar c, bool& shift, bool& ctrl, bool& alt);
// The widget keys go to: the focus widget; else the active window's first line edit when
// it is enabled; else the active window (or `window` when no window is active).
QWidget* GetFocusWindow(QWidget* window);
// Clears the three modifier flags.
void ClearAddKey(bool& shift, bool& ctrl, bool& alt);
