/*
 * Keeps a push button in step with a QAction: each change of the action runs sync(), and a click
 * triggers the action if it still exists and is enabled. The action is held by a guarded pointer
 * and not owned, so it may be deleted before the button.
 */
#include "platform/ui/widgets/ActionButton.h"

#include <QAction>

namespace ui {

ActionButton::ActionButton(QAction* action, QWidget* parent)
    : QPushButton(parent)
    , action_(action)
{
    setFocusPolicy(Qt::TabFocus);
    setMinimumWidth(100);
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_ && action_->isEnabled())
            action_->trigger();
    });
    if (action_)
        connect(action_, &QAction::changed, this, &ActionButton::sync);
    // The changed signal reports later changes only, so the first state is copied here.
    sync();
}

void ActionButton::sync()
{
    if (!action_)
        return;
    QString caption = action_->text();
    caption.remove(QLatin1Char('&'));
    setText(caption);
    setIcon(action_->icon());
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
    // the key goes on a line of its own below the hint ("|" breaks hint lines)
    const QString hint = action_->toolTip() != action_->text() ? action_->toolTip() : QString();
    const QString key = action_->shortcut().toString(QKeySequence::NativeText);
    // With caption "Save", no hint and Ctrl+S, the tip becomes "Save|(Ctrl+S)".
    if (key.isEmpty())
        setToolTip(hint);
    else
        setToolTip((hint.isEmpty() ? caption : hint) + QStringLiteral("|(") + key + QLatin1Char(')'));
}

} // namespace ui
