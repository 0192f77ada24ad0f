/*
 * Runs the key sender against a live widget that records its key events, and compares the record
 * with what the key string should produce. Focused supplies a shown, active and focused recorder;
 * its send() passes the string on, lets pending events arrive and returns the presses. Other tests
 * cover the order of presses and releases, the message for an unclosed brace, the exception for a
 * bad count, the lookup functions on their own, and targets that lack the focus or are deleted
 * during a stroke.
 */
#include "velmaro/core/dialogs/MySendKeys.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

// readable failure output for the recorded events
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A widget that writes down every key event it receives: "+" press, "-" release, then the
// key name, the modifiers (S, C, A) and the text in brackets.
class KeyRecorder : public QWidget
{
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QStringList log;

    // the presses of keys other than the modifier keys, as "[mods]key:text"
    QStringList presses() const
    {
        // Events of the modifier keys are recognised by their key name. Held modifiers appear only
        // as S, C and A, so "+[S]A:A" is kept and becomes "[S]A:A".
        QStringList out;
        for (const QString& e : log)
            if (e.startsWith(u'+') && !e.contains(QStringLiteral("Shift")) && !e.contains(QStringLiteral("Control"))
                && !e.contains(QStringLiteral("Alt")))
                out << e.mid(1);
        return out;
    }

protected:
    bool event(QEvent* e) override
    {
        // Key events are taken before QWidget::event sees them, since that would use a Tab to move
        // the focus.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            QString mods;
            if (k->modifiers() & Qt::ShiftModifier)
                mods += u'S';
            if (k->modifiers() & Qt::ControlModifier)
                mods += u'C';
            if (k->modifiers() & Qt::AltModifier)
                mods += u'A';
            const QString name = QKeySequence(k->key()).toString();
            // Name and text go into one arg call, so that a percent sign in the name cannot be
            // taken for the placeholder of the text.
            log << QStringLiteral("%1%2%3:%4")
                       .arg(e->type() == QEvent::KeyPress ? QStringLiteral("+") : QStringLiteral("-"))
                       .arg(mods.isEmpty() ? QString() : u'[' + mods + u']')
                       .arg(name, k->text());
            return true;
        }
        return QWidget::event(e);
    }
};

struct Focused
{
    KeyRecorder w;
    Focused()
    {
        // The focus settles only in a shown and active window, hence the order show, activate,
        // focus, and then the events that carry it out.
        w.show();
        w.activateWindow();
        ui::test::activate(&w);
        w.setFocus();
        ui::test::processEvents();
    }
    QStringList send(const QString& keys)
    {
        // Confirms that the recorder itself will be the target before any key is sent.
        EXPECT_EQ(GetFocusWindow(&w), &w);
        SendKeys(&w, keys);
        // SendKeys leaves the last releases in the queue; they are delivered here.
        ui::test::processEvents();
        return w.presses();
    }
};

TEST(SendKeys, KeyStringsBecomeKeyEvents)
{
    struct Case
    {
        const char* keys;
        QStringList presses;
    };
    // Each expected entry gives modifiers, key and text. The zero count in "{TAB 0}x" drops the
    // Tab, "{+}" needs Shift on the "=" key, and in "^a%{F4}" Ctrl ends with the a, so that F4 has
    // Alt alone.
    const Case cases[] = {
        { "{ENTER}", { "Return:\r" } },
        { "~", { "Pause:" } },
        { "+(ab)c", { "[S]A:A", "[S]B:B", "[S]C:C" } },
        { "+(ab)cd", { "[S]A:A", "[S]B:B", "[S]C:C", "D:d" } },
        { "{TAB 3}", { "Tab:\t", "Tab:\t", "Tab:\t" } },
        { "{tab 3}", { "Tab:\t", "Tab:\t", "Tab:\t" } },
        { "{}}", { "[S]}:}" } },
        { "{a 3}", { "A:a", "A:a", "A:a" } },
        { "{+}", { "[S]+:+" } },
        { "aB1!", { "A:a", "[S]B:B", "1:1", "[S]!:!" } },
        { "^a%{F4}", { "[C]A:", "[A]F4:" } },
        { "{TAB 0}x", { "X:x" } },
        { "\t\r", { "Tab:\t", "Return:\r" } },
        { "ä{ENTER}", { QString::fromUtf8("Ä:ä"), "Return:\r" } },
        { "(x)", { "[S](:(", "X:x", "[S]):)" } },
        { "{BS}{ESC}{HOME}^{ESC}", { "Backspace:\b", "Esc:\x1b", "Home:", "[C]Esc:" } },
    };
    // A new recorder for each case starts with an empty log.
    for (const Case& c : cases) {
        Focused f;
        EXPECT_EQ(f.send(QString::fromUtf8(c.keys)), c.presses) << c.keys;
    }
}

TEST(SendKeys, EveryPressHasItsReleaseAndModifiersWrapTheKey)
{
    Focused f;
    f.send(QStringLiteral("{ENTER}"));
    EXPECT_EQ(f.w.log, (QStringList { "+Return:\r", "-Return:\r" }));

    // The log keeps growing from one send to the next, so it is emptied before the second
    // comparison.
    f.w.log.clear();
    // Written as Shift, Ctrl, Alt, but pressed as Alt, Shift, Ctrl and released in reverse: the
    // order comes from SendOneKey, not from the string.
    f.send(QStringLiteral("+^%x"));
    // a modifier key's own event reports the modifiers held before it
    EXPECT_EQ(f.w.log,
        (QStringList { "+Alt:", "+[A]Shift:", "+[SA]Control:", "+[SCA]X:", "-[SCA]X:", "-[SCA]Control:", "-[SA]Shift:",
            "-[A]Alt:" }));
}

TEST(SendKeys, UnclosedBraceShowsTheBoxAndStops)
{
    Focused f;
    ui::test::MessageScript script;
    script.expect(QStringLiteral("Illegal string "), ui::Ok);
    // The x goes out before the brace is reached and stays in the record; the letters of "ENTER"
    // must not arrive as single keys.
    EXPECT_EQ(f.send(QStringLiteral("x{ENTER")), QStringList { "X:x" });
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().icon, ui::Icon::Error);
}

TEST(SendKeys, BadRepeatCountThrowsAfterTheKeysBeforeIt)
{
    Focused f;
    EXPECT_THROW(SendKeys(&f.w, QStringLiteral("ab{TAB x}c")), EConvertError);
    // The exception leaves the release of b in the queue. The c after the bad brace is not sent.
    ui::test::processEvents();
    EXPECT_EQ(f.w.presses(), (QStringList { "A:a", "B:b" }));
}

TEST(SendKeys, NamesAndCharacters)
{
    // F0 and F25 lie just outside the accepted range of 1 to 24, and a single letter such as "X"
    // is a character, not a name.
    const std::pair<const char*, int> names[] = {
        { "ENTER", 13 },
        { "enter", 13 },
        { "BS", 8 },
        { "bksp", 8 },
        { "BREAK", 19 },
        { "DEL", 46 },
        { "PGDN", 34 },
        { "F1", 112 },
        { "f24", 135 },
        { "F25", 0 },
        { "F0", 0 },
        { "X", 0 },
    };
    for (const auto& [name, key] : names)
        EXPECT_EQ(RecognizeChar(QString::fromLatin1(name)), key) << name;

    bool shift = false, ctrl = false, alt = false;
    int count = 0;
    EXPECT_EQ(GetSpecialChar(QStringLiteral("TAB 3"), count, shift, ctrl, alt), 9);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetSpecialChar(QStringLiteral("+"), count, shift, ctrl, alt), 0xBB);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(shift);
    // The lookups only add modifiers, so the Shift left over from "+" would make the check after
    // "a" fail.
    ClearAddKey(shift, ctrl, alt);
    EXPECT_FALSE(shift || ctrl || alt);
    EXPECT_EQ(CharToVirtualKey(u'a', shift, ctrl, alt), 'A');
    EXPECT_FALSE(shift);
    EXPECT_EQ(CharToVirtualKey(QChar(0xE4), shift, ctrl, alt), 0);
}

TEST(SendKeys, WithoutFocusTheFirstEnabledLineEditGetsTheKeys)
{
    // no widget can take the focus: the keys go to the first line edit, else to the window
    for (bool enabled : { true, false }) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(second);
        // Neither the edits nor the window may take the focus, or showing the window could hand it
        // to one of them and the fallback would not be reached.
        edit->setFocusPolicy(Qt::NoFocus);
        second->setFocusPolicy(Qt::NoFocus);
        edit->setEnabled(enabled);
        window.setFocusPolicy(Qt::NoFocus);
        window.show();
        ui::test::processEvents();
        if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), nullptr);

        EXPECT_EQ(GetFocusWindow(&window), enabled ? static_cast<QWidget*>(edit) : &window);
        SendKeys(&window, QStringLiteral("ab+c"));
        ui::test::processEvents();
        // With the edit enabled, "+c" arrives as a capital C. With it disabled both edits stay
        // empty, because the keys go to the window and not on to the second edit.
        EXPECT_EQ(edit->text(), enabled ? QStringLiteral("abC") : QString());
        EXPECT_EQ(second->text(), QString());
    }
}

TEST(SendKeys, EnterThatClosesTheTargetEndsSafely)
{
    // the focus widget is deleted by the key down; the key up and further keys must not reach it
    auto* w = new KeyRecorder;
    w->show();
    w->activateWindow();
    ui::test::activate(w);
    w->setFocus();
    ui::test::processEvents();
    struct Closer : QObject
    {
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // The filter runs before the recorder's own event() and returns false, so the press is
            // still handled while the deletion is pending. The recorder is on the heap because
            // deleteLater deletes it.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
                o->deleteLater();
            return false;
        }
    } closer;
    w->installEventFilter(&closer);
    SendKeys(w, QStringLiteral("{ENTER}{ENTER}x"));
    ui::test::processEvents();
    // The recorder may be gone by now, so its log cannot be read; reaching this line without a
    // crash is the check.
    SUCCEED();
}

} // namespace
