/*
 * Answers F1 and the title-bar help click of one form by showing a widget's tool tip in a balloon.
 * eventFilter(), installed on the application, finds the control and calls showHelpFor(), which
 * lets helpTarget() choose the widget whose tool tip counts and hintText() prepare the text. One
 * balloon serves all hints of the form.
 */
#include "platform/ui/core/HelpBalloon.h"

#include "platform/ui/core/BalloonHint.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QWhatsThis>
#include <QWidget>

namespace ui {

HelpBalloon::HelpBalloon(QWidget* form)
    : QObject(form)
    , form_(form)
    , balloon_(new BalloonHint(form))
{
    setObjectName(QStringLiteral("HelpBalloon"));
    balloon_->setObjectName(QStringLiteral("BalloonHintEingabeHilfe"));
    qApp->installEventFilter(this);
}

QWidget* HelpBalloon::helpTarget(QWidget* control)
{
    if (!control)
        return nullptr;
    // Reading the parent's tool tip lets the radio buttons of a group share one hint.
    if (qobject_cast<QRadioButton*>(control) && control->parentWidget())
        return control->parentWidget();
    // a grid's viewport, header or the view itself: the grid's parent
    for (QWidget* w = control; w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(w))
            return w->parentWidget() ? w->parentWidget() : w;
    }
    return control;
}

QString HelpBalloon::hintText(const QString& hint)
{
    QString t = hint;
    // The balloon shows plain text, where a newline breaks the line: "von|bis" takes two lines.
    t.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return t;
}

bool HelpBalloon::showHelpFor(QWidget* control)
{
    QWidget* target = helpTarget(control);
    if (!target || target->toolTip().isEmpty())
        return false;
    balloon_->showFor(target, QStringLiteral("Eingabe-Hilfe"), hintText(target->toolTip()), Icon::Information);
    return true;
}

bool HelpBalloon::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != form_)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (balloon_->isShowing()) {
            // The key that closes the balloon is not swallowed and still does its work. A plain F1
            // goes on below and opens the balloon again for the control focused now.
            balloon_->cancel();
            if (key->key() != Qt::Key_F1)
                break;
        }
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            // Without a focused widget the receiver of the key stands in. F1 is swallowed even
            // when there is no hint to show.
            showHelpFor(QApplication::focusWidget() ? QApplication::focusWidget() : w);
            return true;
        }
        break;
    }
    case QEvent::WhatsThis: {
        // the title-bar help button, then a click: the control under the mouse
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != form_)
            break;
        // The help mode has to be ended here, as the click is swallowed and Qt does not handle it
        // further.
        QWhatsThis::leaveWhatsThisMode();
        showHelpFor(w);
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace ui
