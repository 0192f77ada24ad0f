#pragma once
// The named actions of a form or frame, with their function-key shortcuts.
#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <functional>

class QActionGroup;
class QWidget;

namespace ui {

class ActionList : public QObject
{
    Q_OBJECT
public:
    // The actions get their shortcuts on `owner` and its children.
    explicit ActionList(QWidget* owner);

    // Creates an action named `name` (the component name, "ActionOK").
    QAction* add(const QString& name, const QString& caption, const QKeySequence& key = {},
        std::function<void()> onTrigger = {});
    QAction* action(const QString& name) const; // nullptr when there is none
    const QList<QAction*>& all() const { return actions_; }

    // Radio items: actions of one group index are exclusive.
    void setGroup(QAction* action, int groupIndex);

    // Disables every action without losing its own enabled flag; resuming brings
    // the flags back (including changes made while suspended through setEnabled).
    void suspend();
    void resume();
    bool isSuspended() const { return suspended_; }
    void setEnabled(QAction* action, bool enabled);
    bool ownEnabled(const QAction* action) const;

private:
    QWidget* owner_;
    QList<QAction*> actions_;
    QList<QActionGroup*> groups_;
    bool suspended_ = false;
};

} // namespace ui
