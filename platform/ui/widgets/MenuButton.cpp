/*
 * Mirrors a menu's title, enabled state and visibility on a button, once at construction and again
 * when the menu's action reports a change.
 */
#include "platform/ui/widgets/MenuButton.h"

#include <QAction>
#include <QMenu>

namespace ui {

MenuButton::MenuButton(QMenu* menu, QWidget* parent)
    : QToolButton(parent)
    , menu_(menu)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(menu);
    // no drop-down arrow: the button reads like an entry of a menu bar
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    if (menu_) {
        setObjectName(menu_->objectName() + QStringLiteral("Button"));
        connect(menu_->menuAction(), &QAction::changed, this, &MenuButton::sync);
    }
    sync();
}

void MenuButton::sync()
{
    // menu_ becomes null when the menu is deleted; the button then keeps its last caption and
    // state.
    if (!menu_)
        return;
    setText(menu_->title());
    setEnabled(menu_->menuAction()->isEnabled());
    setVisible(menu_->menuAction()->isVisible());
}

} // namespace ui
