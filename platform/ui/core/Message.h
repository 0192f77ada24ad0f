#pragma once
// The program's message boxes. Every box goes through showMessage(), which a
// test replaces with a script (ui::test::MessageScript) to answer it. The requests
// need no window system; the widget layer shows them (MessageBox.h).
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

class QWidget;

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };

// Button values are the dialog results the system code works with.
enum Button : unsigned { NoButton = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// a set of buttons as a bit mask (bit n for button n)
constexpr unsigned buttonBit(Button b)
{
    return 1u << static_cast<unsigned>(b);
}
constexpr unsigned buttons(std::initializer_list<Button> list)
{
    unsigned m = 0;
    for (Button b : list)
        m |= buttonBit(b);
    return m;
}
template<class... B> constexpr unsigned buttons(B... b)
{
    return (0u | ... | buttonBit(b));
}
constexpr bool hasButton(unsigned set, Button b)
{
    return (set & buttonBit(b)) != 0;
}

struct MessageRequest
{
    Icon icon = Icon::None;
    QString caption {};
    QString text {};
    unsigned buttons = buttonBit(Ok);
    Button defaultButton = NoButton; // NoButton: OK when present, else Yes
    Button escapeButton = NoButton; // NoButton: Cancel when present, else No, else OK
    QWidget* parent = nullptr; // nullptr: the main window
};

// The buttons a request ends up with after the default rules.
Button defaultButtonOf(const MessageRequest& r);
Button escapeButtonOf(const MessageRequest& r);
// The buttons in the order they are shown.
std::initializer_list<Button> buttonOrder();
// The German button caption ("OK", "Abbrechen", "Ja", "Nein", ...).
QString buttonCaption(Button b);

// CR LF and LF CR (and a lone CR) become one line break.
QString normalizeLineBreaks(QString text);

// Shows a message box and returns the button pressed: the handler answers when one
// is set, else the presenter shows the box. Without either (a program without
// windows) the message goes to the log and is answered with its escape button.
Button showMessage(const MessageRequest& request);

using MessageHandler = std::function<Button(const MessageRequest&)>;
// Replaces the handler; an empty function restores the presenter.
// Returns the handler that was installed before.
MessageHandler setMessageHandler(MessageHandler handler);

// Installs what shows the boxes on the screen (ui::installScreenPresenters, by the
// application object). Returns the presenter installed before.
MessageHandler setMessagePresenter(MessageHandler presenter);

} // namespace ui
