/*
 * Turns a send-keys string into Qt key events and posts them to one of the program's own widgets.
 * SendKeys activates the window, then ParseR walks the string once and collects Shift, Ctrl and
 * Alt in three flags, which the lookup functions receive by reference. These turn a name or a
 * character into a virtual key number, or 0 when there is none. SendOneKey translates the number
 * for Qt and posts presses and releases, while SendOneChar posts a character that has no key.
 * Events are delivered during the run, so a target can vanish between two strokes and is held
 * through QPointer.
 */
#include "velmaro/core/dialogs/MySendKeys.h"

#include "platform/ui/core/Message.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace {

// Characters of the US layout that are no letter: the key and whether Shift is needed.
struct LayoutKey
{
    char16_t c;
    int key;
    bool shift;
};

// Read in both directions: CharToVirtualKey searches by character, qtKeyOf by key and Shift state.
// Digits use their character codes as key numbers, but punctuation needs numbers of its own, since
// codes such as 39 for the apostrophe and 40 for the opening parenthesis are already vk::Right and
// vk::Down.
constexpr LayoutKey kLayout[] = {
    { u'0', '0', false },
    { u'1', '1', false },
    { u'2', '2', false },
    { u'3', '3', false },
    { u'4', '4', false },
    { u'5', '5', false },
    { u'6', '6', false },
    { u'7', '7', false },
    { u'8', '8', false },
    { u'9', '9', false },
    { u')', '0', true },
    { u'!', '1', true },
    { u'@', '2', true },
    { u'#', '3', true },
    { u'$', '4', true },
    { u'%', '5', true },
    { u'^', '6', true },
    { u'&', '7', true },
    { u'*', '8', true },
    { u'(', '9', true },
    { u';', 0xBA, false },
    { u':', 0xBA, true },
    { u'=', 0xBB, false },
    { u'+', 0xBB, true },
    { u',', 0xBC, false },
    { u'<', 0xBC, true },
    { u'-', 0xBD, false },
    { u'_', 0xBD, true },
    { u'.', 0xBE, false },
    { u'>', 0xBE, true },
    { u'/', 0xBF, false },
    { u'?', 0xBF, true },
    { u'`', 0xC0, false },
    { u'~', 0xC0, true },
    { u'[', 0xDB, false },
    { u'{', 0xDB, true },
    { u'\\', 0xDC, false },
    { u'|', 0xDC, true },
    { u']', 0xDD, false },
    { u'}', 0xDD, true },
    { u'\'', 0xDE, false },
    { u'"', 0xDE, true },
    { u' ', vk::Space, false },
    { u'\t', vk::Tab, false },
    { u'\r', vk::Return, false },
    { u'\n', vk::Return, false },
    { u'\b', vk::Back, false },
    { u'\x1b', vk::Escape, false },
};

struct KeyName
{
    // Must be upper case, because RecognizeChar compares it with the upper-cased input.
    const char* name;
    int key;
};

constexpr KeyName kNames[] = {
    { "BS", vk::Back },
    { "BACKSPACE", vk::Back },
    { "BKSP", vk::Back },
    { "BREAK", vk::Pause },
    { "CAPSLOCK", vk::Capital },
    { "CLEAR", vk::Clear },
    { "DEL", vk::Delete },
    { "DELETE", vk::Delete },
    { "DOWN", vk::Down },
    { "END", vk::End },
    { "ENTER", vk::Return },
    { "ESC", vk::Escape },
    { "ESCAPE", vk::Escape },
    { "HELP", vk::Help },
    { "HOME", vk::Home },
    { "INSERT", vk::Insert },
    { "LEFT", vk::Left },
    { "NUMLOCK", vk::NumLock },
    { "PGDN", vk::Next },
    { "PGUP", vk::Prior },
    { "PRTSC", vk::Snapshot },
    { "RIGHT", vk::Right },
    { "SCROLLLOCK", vk::Scroll },
    { "TAB", vk::Tab },
    { "UP", vk::Up },
};

// A key as Qt sees it: the key code and the text it types.
struct QtKey
{
    int key = 0;
    QString text;
};

// the other keys Qt names: the virtual key, Qt's key and the text it types (none: nullptr)
const struct
{
    int virtualKey, key;
    const char* text;
} kQtTasten[] = { { vk::Back, Qt::Key_Backspace, "\b" }, { vk::Tab, Qt::Key_Tab, "\t" },
    { vk::Clear, Qt::Key_Clear, nullptr }, { vk::Return, Qt::Key_Return, "\r" }, { vk::Shift, Qt::Key_Shift, nullptr },
    { vk::Control, Qt::Key_Control, nullptr }, { vk::Menu, Qt::Key_Alt, nullptr },
    { vk::Pause, Qt::Key_Pause, nullptr }, { vk::Capital, Qt::Key_CapsLock, nullptr },
    { vk::Escape, Qt::Key_Escape, "\x1b" }, { vk::Space, Qt::Key_Space, " " }, { vk::Prior, Qt::Key_PageUp, nullptr },
    { vk::Next, Qt::Key_PageDown, nullptr }, { vk::End, Qt::Key_End, nullptr }, { vk::Home, Qt::Key_Home, nullptr },
    { vk::Left, Qt::Key_Left, nullptr }, { vk::Up, Qt::Key_Up, nullptr }, { vk::Right, Qt::Key_Right, nullptr },
    { vk::Down, Qt::Key_Down, nullptr }, { vk::Snapshot, Qt::Key_Print, nullptr },
    { vk::Insert, Qt::Key_Insert, nullptr }, { vk::Delete, Qt::Key_Delete, nullptr },
    { vk::Help, Qt::Key_Help, nullptr }, { vk::NumLock, Qt::Key_NumLock, nullptr },
    { vk::Scroll, Qt::Key_ScrollLock, nullptr } };

// Tries letters, function keys, the named keys and the layout table in that order. For digits and
// punctuation Shift changes the Qt key as well as the text: 0xBB becomes "=" without Shift and "+"
// with it.
QtKey qtKeyOf(int virtualKey, bool shift, bool ctrl, bool alt)
{
    // With Ctrl or Alt held the stroke is a command and carries no text; a widget that goes by the
    // text could otherwise insert an "a" for Ctrl+A.
    const bool typesText = !ctrl && !alt;
    auto withText = [&](int key, const QString& text) { return QtKey { key, typesText ? text : QString() }; };
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // The Qt key stays the upper-case code, 65 for both "a" and "A"; only the text follows
        // Shift.
        const QChar c(virtualKey);
        return withText(virtualKey, shift ? c : c.toLower());
    }
    if (virtualKey >= vk::F1 && virtualKey <= vk::F24)
        return { Qt::Key_F1 + (virtualKey - vk::F1), {} };
    // The layout search further down skips characters up to the blank, so Tab, Return, Back,
    // Escape and Space must get their text here.
    for (const auto& t : kQtTasten)
        if (t.virtualKey == virtualKey)
            return t.text ? withText(t.key, QString::fromLatin1(t.text)) : QtKey { t.key, {} };
    // digits and punctuation: the character the layout gives for the key and Shift
    for (const LayoutKey& k : kLayout)
        if (k.key == virtualKey && k.shift == shift && k.c > u' ')
            return withText(k.c, QString(QChar(k.c)));
    // No table knows the key: its number is passed on unchanged as the Qt key, without text.
    return { virtualKey, {} };
}

Qt::KeyboardModifiers modifiersOf(bool shift, bool ctrl, bool alt)
{
    Qt::KeyboardModifiers m;
    if (shift)
        m |= Qt::ShiftModifier;
    if (ctrl)
        m |= Qt::ControlModifier;
    if (alt)
        m |= Qt::AltModifier;
    return m;
}

void post(const QPointer<QWidget>& target, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
    const QString& text = QString())
{
    // The event is created only for a living target, because postEvent takes ownership of it and
    // deletes it after delivery.
    if (target)
        QCoreApplication::postEvent(target.data(), new QKeyEvent(type, key, mods, text));
}

// The key text is copied as it is; every character counts once (an umlaut is one character).
void sendCharacterKey(QWidget* window, QChar c, int count, bool flag, bool& shift, bool& ctrl, bool& alt)
{
    // May set shift, so the flags handed to SendOneKey already include what the character needs. A
    // character without a key, such as "ä", gives 0 and goes out as plain text.
    const int key = CharToVirtualKey(c, shift, ctrl, alt);
    if (key != 0)
        SendOneKey(window, key, count, flag, shift, ctrl, alt);
    else
        for (int i = 0; i < count; ++i)
            SendOneChar(window, c, flag);
}

} // namespace

void ClearAddKey(bool& shift, bool& ctrl, bool& alt)
{
    shift = ctrl = alt = false;
}

int RecognizeChar(const QString& name)
{
    const QString upper = name.toUpper();
    for (const KeyName& k : kNames)
        if (upper == QLatin1String(k.name))
            return k.key;
    // toInt alone would also accept a sign or a leading blank, as in "F+5", so the character after
    // the F is checked separately. "F5" gives 112 + 5 - 1 = 116, while "F25" falls through to 0.
    if (upper.size() >= 2 && upper.size() <= 3 && upper.at(0) == u'F') {
        bool ok = false;
        const int n = upper.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24 && !upper.at(1).isSpace() && upper.at(1) != u'+' && upper.at(1) != u'-')
            return vk::F1 + n - 1;
    }
    return 0;
}

int CharToVirtualKey(QChar c, bool& shift, bool& ctrl, bool& alt)
{
    (void)ctrl;
    (void)alt;
    // Plain ASCII ranges instead of a general letter test, so that "ä" is not taken for a key of
    // the layout.
    if (c >= u'a' && c <= u'z')
        return c.toUpper().unicode();
    if (c >= u'A' && c <= u'Z') {
        shift = true;
        return c.unicode();
    }
    for (const LayoutKey& k : kLayout)
        if (k.c == c.unicode()) {
            // Shift is only added here, not cleared, so a prefix already read stays in force. In
            // "+1" the digit needs no Shift, but the flag is set, and qtKeyOf later finds the "!"
            // row of the same key.
            shift = shift || k.shift;
            return k.key;
        }
    return 0;
}

int GetSpecialChar(const QString& text, int& count, bool& shift, bool& ctrl, bool& alt)
{
    // The first blank splits name and count: "TAB 3" becomes "TAB" and 3. Once there is a blank
    // the count is mandatory, so "TAB " throws; 0 and negative numbers pass and lead to no stroke.
    const qsizetype blank = text.indexOf(u' ');
    QString name = text;
    count = 1;
    if (blank >= 0) {
        name = text.left(blank);
        const QString number = text.mid(blank + 1).trimmed();
        bool ok = false;
        count = number.toInt(&ok, 10);
        if (!ok)
            throw EConvertError("'" + text.mid(blank + 1).toStdString() + "' ist kein gültiger Integerwert");
    }
    // Names win over characters. "a" is no name and becomes the A key below; an unknown longer
    // word is likewise reduced to its first character.
    if (const int key = RecognizeChar(name))
        return key;
    // Text that starts with a blank has an empty name. For " 3" this returns 0 with a count of 3,
    // and ParseR then sends the blank itself three times.
    if (name.isEmpty())
        return 0;
    return CharToVirtualKey(name.at(0), shift, ctrl, alt);
}

QWidget* GetFocusWindow(QWidget* window)
{
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    // Activation may still be pending, so the top-level window of the widget passed in stands in
    // when Qt reports no active one.
    QWidget* active = QApplication::activeWindow();
    if (!active)
        active = window ? window->window() : nullptr;
    if (!active)
        return nullptr;
    // Only one line edit is looked up; when it is disabled, the keys go to the window and not to a
    // further edit.
    if (auto* edit = active->findChild<QLineEdit*>(); edit && edit->isEnabled())
        return edit;
    return active;
}

void SendOneKey(QWidget* window, int virtualKey, int count, bool flag, bool shift, bool ctrl, bool alt)
{
    (void)flag;
    const QtKey key = qtKeyOf(virtualKey, shift, ctrl, alt);
    const Qt::KeyboardModifiers mods = modifiersOf(shift, ctrl, alt);
    const QPointer<QWidget> guard(window);
    for (int i = 0; i < count; ++i) {
        // The previous stroke may have deleted the widget; the guard then yields nullptr instead
        // of a dangling pointer.
        window = guard.data();
        // the target is looked up for each stroke: a Tab or an Enter may move the focus or
        // close the window that had it
        const QPointer<QWidget> target = GetFocusWindow(window);
        if (!target)
            return;
        // Each modifier press is built with its own bit already set and each release with it
        // already removed. QKeyEvent::modifiers() flips that bit for the modifier's own key, so a
        // receiver sees the state before the event.
        Qt::KeyboardModifiers down;
        if (alt)
            post(target, QEvent::KeyPress, Qt::Key_Alt, down |= Qt::AltModifier);
        if (shift)
            post(target, QEvent::KeyPress, Qt::Key_Shift, down |= Qt::ShiftModifier);
        if (ctrl)
            post(target, QEvent::KeyPress, Qt::Key_Control, down |= Qt::ControlModifier);
        post(target, QEvent::KeyPress, key.key, mods, key.text);
        // Delivers the press before the release is posted. If a handler deletes the target
        // meanwhile, the QPointer is null and the remaining posts do nothing. The releases are
        // only queued; the next stroke or the caller's event loop delivers them.
        QCoreApplication::processEvents();
        post(target, QEvent::KeyRelease, key.key, mods, key.text);
        if (ctrl)
            post(target, QEvent::KeyRelease, Qt::Key_Control, down &= ~Qt::ControlModifier);
        if (shift)
            post(target, QEvent::KeyRelease, Qt::Key_Shift, down &= ~Qt::ShiftModifier);
        if (alt)
            post(target, QEvent::KeyRelease, Qt::Key_Alt, down &= ~Qt::AltModifier);
    }
}

void SendOneChar(QWidget* window, QChar c, bool flag)
{
    (void)flag;
    const QPointer<QWidget> target = GetFocusWindow(window);
    // Qt numbers Latin-1 letter keys by their upper-case character: "ä" (0xE4) is sent as key
    // 0xC4, while the text keeps the original case.
    const int key = c.toUpper().unicode();
    post(target, QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    post(target, QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QCoreApplication::processEvents();
}

void ParseR(QWidget* target, const QString& keys, bool flag)
{
    // a key may close the window passed in; it is then no longer asked for
    const QPointer<QWidget> guard(target);
    auto window = [&] { return guard.data(); };
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool group = false;
    // Modifiers hold for a single key unless a group is open. In "+(ab)cd" the a, b and c go out
    // with Shift: closing the group keeps the flag, c then clears it, and d is plain.
    auto afterKey = [&] {
        if (!group)
            ClearAddKey(shift, ctrl, alt);
    };
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c == u'+') {
            shift = true;
        } else if (c == u'^') {
            ctrl = true;
        } else if (c == u'%') {
            alt = true;
        } else if (c == u'(' && (shift || ctrl || alt) && !group) {
            // A parenthesis opens a group only after a modifier and not inside another group;
            // otherwise it is sent as a character, so "(x)" types all three.
            group = true;
        } else if (c == u')' && group) {
            // the modifiers stay for the next key
            group = false;
        } else if (c == u'~') {
            SendOneKey(window(), vk::Pause, 1, flag, shift, ctrl, alt);
            afterKey();
        } else if (c == u'{') {
            // a closing brace right after the opening one is the character itself
            const qsizetype from = (i + 1 < keys.size() && keys.at(i + 1) == u'}') ? i + 2 : i + 1;
            // For "{}}" the search starts at index 2 and finds the second closing brace, which
            // leaves "}" as the text between the braces.
            const qsizetype close = keys.indexOf(u'}', from);
            if (close < 0) {
                ui::MessageRequest r;
                r.icon = ui::Icon::Error;
                r.text = QStringLiteral("Illegal string ");
                ui::showMessage(r);
                return;
            }
            int count = 1;
            const int key = GetSpecialChar(keys.mid(i + 1, close - i - 1), count, shift, ctrl, alt);
            if (key != 0)
                SendOneKey(window(), key, count, flag, shift, ctrl, alt);
            else if (close > i + 1)
                for (int n = 0; n < count; ++n)
                    SendOneChar(window(), keys.at(i + 1), flag);
            afterKey();
            // The loop's own increment steps over the closing brace: for "{TAB 3}x" i becomes 6
            // and the next character read is the x at 7.
            i = close;
        } else {
            sendCharacterKey(window(), c, 1, flag, shift, ctrl, alt);
            afterKey();
        }
    }
}

void SendKeys(QWidget* window, const QString& keys, bool flag)
{
    if (window)
        window->activateWindow();
    ParseR(window, keys, flag);
}
