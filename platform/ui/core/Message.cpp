#include "platform/ui/core/Message.h"

#include "platform/ui/core/Activation.h"

#include <QAbstractButton>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

MessageHandler& handlerSlot()
{
    static MessageHandler handler;
    return handler;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole role(Button b)
{
    switch (b) {
    case Ok:
    case Yes:
        return QMessageBox::AcceptRole;
    case No:
        return QMessageBox::NoRole;
    case Cancel:
    case Abort:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::ActionRole;
    }
}

constexpr const char* kButtonProperty = "uiButton";

} // namespace

std::initializer_list<Button> buttonOrder()
{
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
    for (Button b : buttonOrder())
        if (hasButton(r.buttons, b))
            last = b;
    return last;
}

QString normalizeLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::unique_ptr<QMessageBox> buildMessageBox(const MessageRequest& request)
{
    QWidget* parent = request.parent ? request.parent : mainWindow();
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setIcon(qtIcon(request.icon));
    box->setWindowTitle(request.caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(normalizeLineBreaks(request.text));
    MessageRequest r = request;
    if (!r.buttons)
        r.buttons = buttonBit(Ok);
    const unsigned set = r.buttons;
    const Button def = defaultButtonOf(r);
    const Button esc = escapeButtonOf(r);
    for (Button b : buttonOrder()) {
        if (!hasButton(set, b))
            continue;
        QPushButton* button = box->addButton(buttonCaption(b), role(b));
        button->setProperty(kButtonProperty, static_cast<unsigned>(b));
        button->setObjectName(QStringLiteral("Button") + QString::number(static_cast<unsigned>(b)));
        if (b == def)
            box->setDefaultButton(button);
        if (b == esc)
            box->setEscapeButton(button);
    }
    return box;
}

Button messageBoxResult(const QMessageBox& box)
{
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        clicked = box.escapeButton();
    if (!clicked)
        return Cancel;
    return static_cast<Button>(clicked->property(kButtonProperty).toUInt());
}

Button showMessage(const MessageRequest& request)
{
    if (handlerSlot())
        return handlerSlot()(request);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qWarning().noquote() << "ui: message box without a script on the offscreen platform (nobody can answer it):"
                             << request.caption << "-" << request.text;
    auto box = buildMessageBox(request);
    box->exec();
    return messageBoxResult(*box);
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    MessageHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

} // namespace ui
