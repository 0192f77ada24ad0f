/*
 * Turns a message request into a QMessageBox, runs it and translates the clicked button back into
 * the program's values. buildMessageBox() only makes the box and messageBoxResult() only reads it;
 * showMessageBox() joins them around the modal run. What links the two is a property on each
 * button that holds its value.
 */
#include "platform/ui/core/MessageBox.h"

#include "platform/ui/core/Activation.h"

#include <QAbstractButton>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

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

// The role tells Qt where to place a button. The answer is not read from it, so Cancel and Abort
// can share one.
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
    // An empty set becomes OK alone, before the rules for Enter and Escape read it; otherwise the
    // loop below would add no button.
    if (!r.buttons)
        r.buttons = buttonBit(Ok);
    const unsigned set = r.buttons;
    const Button def = defaultButtonOf(r);
    const Button esc = escapeButtonOf(r);
    for (Button b : buttonOrder()) {
        if (!hasButton(set, b))
            continue;
        QPushButton* button = box->addButton(buttonCaption(b), role(b));
        // For buttons added by text, exec() returns a number without a fixed meaning, so the value
        // travels on the button.
        button->setProperty(kButtonProperty, static_cast<unsigned>(b));
        button->setObjectName(QStringLiteral("Button") + QString::number(static_cast<unsigned>(b)));
        // One button can take both parts: in a box with OK alone it answers Enter and Escape.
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
    // A box closed without a click is answered by its escape button; Cancel remains for a box that
    // has neither.
    if (!clicked)
        clicked = box.escapeButton();
    if (!clicked)
        return Cancel;
    return static_cast<Button>(clicked->property(kButtonProperty).toUInt());
}

Button showMessageBox(const MessageRequest& request)
{
    // Logged before exec(), which does not return until the box is closed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qWarning().noquote() << "ui: message box without a script on the offscreen platform (nobody can answer it):"
                             << request.caption << "-" << request.text;
    auto box = buildMessageBox(request);
    box->exec();
    return messageBoxResult(*box);
}

} // namespace ui
