/*
 * Keeps the actions of one owner widget and can switch them all off and back on. While suspended,
 * an action is really disabled and its intended flag sits in a dynamic property on it; setEnabled,
 * ownEnabled and add choose between the two by suspended_. A direct QAction::setEnabled during a
 * suspension bypasses the stored flag, and resume overwrites it.
 */
#include "platform/ui/core/ActionList.h"

#include <QActionGroup>
#include <QWidget>

namespace ui {

namespace {
constexpr const char* kOwnEnabled = "uiOwnEnabled";
constexpr const char* kGroupIndex = "uiGroupIndex";
} // namespace

ActionList::ActionList(QWidget* owner)
    : QObject(owner)
    , owner_(owner)
{
    setObjectName(QStringLiteral("ActionList1"));
}

QAction* ActionList::add(
    const QString& name, const QString& caption, const QKeySequence& key, std::function<void()> onTrigger)
{
    auto* a = new QAction(caption, owner_);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (onTrigger)
        connect(a, &QAction::triggered, this, [fn = std::move(onTrigger)] { fn(); });
    owner_->addAction(a);
    actions_.append(a);
    // An action added during a suspension starts disabled with true stored, so resume enables it.
    if (suspended_) {
        a->setProperty(kOwnEnabled, true);
        a->setEnabled(false);
    }
    return a;
}

QAction* ActionList::action(const QString& name) const
{
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void ActionList::setGroup(QAction* action, int groupIndex)
{
    QActionGroup* group = nullptr;
    // An index without a group yet falls through and gets a new one, owned by this list.
    for (QActionGroup* g : groups_)
        if (g->property(kGroupIndex).toInt() == groupIndex)
            group = g;
    if (!group) {
        group = new QActionGroup(this);
        group->setProperty(kGroupIndex, groupIndex);
        group->setExclusive(true);
        groups_.append(group);
    }
    action->setCheckable(true);
    group->addAction(action);
}

void ActionList::suspend()
{
    // A second pass would store the already cleared flags as the actions' own, and resume would
    // then leave them disabled.
    if (suspended_)
        return;
    suspended_ = true;
    for (QAction* a : actions_) {
        a->setProperty(kOwnEnabled, a->isEnabled());
        a->setEnabled(false);
    }
}

void ActionList::resume()
{
    if (!suspended_)
        return;
    suspended_ = false;
    for (QAction* a : actions_)
        a->setEnabled(a->property(kOwnEnabled).toBool());
}

void ActionList::setEnabled(QAction* action, bool enabled)
{
    if (suspended_)
        action->setProperty(kOwnEnabled, enabled);
    else
        action->setEnabled(enabled);
}

bool ActionList::ownEnabled(const QAction* action) const
{
    return suspended_ ? action->property(kOwnEnabled).toBool() : action->isEnabled();
}

} // namespace ui
