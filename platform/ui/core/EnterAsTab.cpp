/*
 * Turns a plain Enter within one window into a move of the focus, by a filter on the whole
 * application. eventFilter() first sorts out the keys and widgets it leaves alone, returning false
 * for them, then follows the focus chain to the next usable control. A handled Enter is swallowed,
 * so it does not press the dialog's default button.
 */
#include "platform/ui/core/EnterAsTab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace ui {

EnterAsTab::EnterAsTab(QWidget* window)
    : QObject(window)
    , window_(window)
{
    setObjectName(QStringLiteral("JvEnterAsTab1"));
    qApp->installEventFilter(this);
}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The Enter key of the number pad carries KeypadModifier, which is masked out; with Shift,
    // Ctrl or Alt the key is left alone.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != window_ || w == window_)
        return false;
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w) || qobject_cast<QTextEdit*>(w)
        || qobject_cast<QPlainTextEdit*>(w))
        return false;
    if (w->parentWidget()
        && (qobject_cast<QTextEdit*>(w->parentWidget()) || qobject_cast<QPlainTextEdit*>(w->parentWidget())))
        return false;
    // a grid and its cell editors have keys of their own: Enter confirms the cell there
    for (QWidget* p = w; p && p != window_; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p))
            return false;
    QWidget* next = w->nextInFocusChain();
    // The focus chain is a ring, so coming back to w means that no other control can take the
    // focus.
    while (next && next != w) {
        if (next->window() == window_ && (next->focusPolicy() & Qt::TabFocus) && next->isVisible()
            && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
        next = next->nextInFocusChain();
    }
    return true;
}

} // namespace ui
