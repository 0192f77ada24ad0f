#pragma once
#include <QPointer>
#include <QPushButton>

class QAction;

namespace ui {

// A footer button of an action: shows the action's caption, its hint with the key below,
// follows its enabled and visible state and triggers it when clicked.
class ActionButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ActionButton(QAction* action, QWidget* parent = nullptr);
    QAction* action() const { return action_; }

private:
    void sync();
    QPointer<QAction> action_;
};

} // namespace ui
