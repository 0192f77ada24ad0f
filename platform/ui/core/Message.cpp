/*
 * Decides who answers a message and which buttons stand for Enter and Escape, without needing a
 * window. showMessage() tries the handler, then the presenter, and falls back to the log and the
 * escape button. The two setters return what was installed before, so a caller can put it back.
 */
#include "platform/ui/core/Message.h"

#include <QDebug>

#include <utility>

namespace ui {

namespace {

MessageHandler& handlerSlot()
{
    // A static inside a function is built on first use, so a handler can be set even while other
    // static objects are being built.
    static MessageHandler handler;
    return handler;
}

MessageHandler& presenterSlot()
{
    static MessageHandler presenter;
    return presenter;
}

} // namespace

std::initializer_list<Button> buttonOrder()
{
    // The list has to be static: an initializer_list does not own its elements, and the returned
    // copy would point to an array that ended with the call.
    static constexpr std::initializer_list<Button> order = { Yes, No, Ok, Cancel, Abort, Retry, Ignore };
    return order;
}

QString buttonCaption(Button b)
{
    switch (b) {
    case Ok:
        return QStringLiteral("OK");
    case Cancel:
    case Abort:
        return QStringLiteral("Abbrechen");
    case Retry:
        return QStringLiteral("Wiederholen");
    case Ignore:
        return QStringLiteral("Ignorieren");
    case Yes:
        return QStringLiteral("Ja");
    case No:
        return QStringLiteral("Nein");
    case NoButton:
        break;
    }
    return {};
}

Button defaultButtonOf(const MessageRequest& r)
{
    // A wished button counts only if the box has it. Without a wish, Yes, No and Cancel give Yes;
    // Retry and Ignore reach the loop and give Retry, the first in display order.
    if (r.defaultButton != NoButton && hasButton(r.buttons, r.defaultButton))
        return r.defaultButton;
    if (hasButton(r.buttons, Ok))
        return Ok;
    if (hasButton(r.buttons, Yes))
        return Yes;
    for (Button b : buttonOrder())
        if (hasButton(r.buttons, b))
            return b;
    return Ok;
}

Button escapeButtonOf(const MessageRequest& r)
{
    if (r.escapeButton != NoButton && hasButton(r.buttons, r.escapeButton))
        return r.escapeButton;
    if (hasButton(r.buttons, Cancel))
        return Cancel;
    if (hasButton(r.buttons, No))
        return No;
    if (hasButton(r.buttons, Ok))
        return Ok;
    // a box without any of the three: the last button answers Escape
    Button last = Ok;
    // Runs to the end on purpose, so a later match replaces an earlier one: Abort, Retry and
    // Ignore give Ignore.
    for (Button b : buttonOrder())
        if (hasButton(r.buttons, b))
            last = b;
    return last;
}

QString normalizeLineBreaks(QString text)
{
    // The pairs must go before the lone CR, or one break would become two. In LF CR LF CR the
    // first step leaves LF LF CR and the second LF LF: two breaks, that is one blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

Button showMessage(const MessageRequest& request)
{
    if (handlerSlot())
        return handlerSlot()(request);
    if (presenterSlot())
        return presenterSlot()(request);
    // nobody to ask: the log keeps the text, and the box ends as Escape would end it
    qWarning().noquote() << "ui: message without a screen to show it on:" << request.caption << "-" << request.text;
    return escapeButtonOf(request);
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    return std::exchange(handlerSlot(), std::move(handler));
}

MessageHandler setMessagePresenter(MessageHandler presenter)
{
    return std::exchange(presenterSlot(), std::move(presenter));
}

} // namespace ui
