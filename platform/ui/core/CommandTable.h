#pragma once
// A form's or frame's commands as a table: each row makes one named action of an action list
// and keeps it in a member of its owner.
#include "platform/ui/core/ActionList.h"

#include <QAction>
#include <QKeySequence>
#include <QLatin1String>
#include <QString>

#include <functional>
#include <span>
#include <type_traits>
#include <utility>

namespace ui {

// One command: the member that keeps its action (nullptr: the list alone keeps it), the object
// name, the text (UTF-8), the key (0: none) and what it does (nullptr: nothing, as for a
// setting that is only ticked).
template<class Owner> struct Command
{
    QAction* Owner::*action;
    const char* name;
    const char* text;
    int key = 0;
    void (*run)(Owner& owner) = nullptr;
};

// Adds one command to `list`, under another name or text where they are given.
template<class Owner>
QAction* addCommand(
    ActionList& list, Owner& owner, const Command<Owner>& c, const char* name = nullptr, const char* text = nullptr)
{
    std::function<void()> run;
    if (c.run)
        run = [&owner, fn = c.run] { fn(owner); };
    QAction* a = list.add(QLatin1String(name ? name : c.name), QString::fromUtf8(text ? text : c.text),
        c.key ? QKeySequence(c.key) : QKeySequence(), std::move(run));
    if (c.action)
        owner.*c.action = a;
    return a;
}

// Adds the commands of a table in its order (the owner alone names the table's type).
template<class Owner>
void addCommands(ActionList& list, Owner& owner, std::type_identity_t<std::span<const Command<Owner>>> commands)
{
    for (const Command<Owner>& c : commands)
        addCommand(list, owner, c);
}

} // namespace ui
