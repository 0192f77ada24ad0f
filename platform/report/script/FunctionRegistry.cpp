/*
 * Keeps the functions registered at run time and resolves script names, built-in ones first.
 * Because add() refuses the name of a built-in, no registered function can be hidden by one.
 */
#include "platform/report/script/FunctionRegistry.h"

#include <algorithm>

namespace report::script {

FunctionRegistry& FunctionRegistry::instance()
{
    static FunctionRegistry r;
    return r;
}

bool FunctionRegistry::add(Function f)
{
    if (f.name.trimmed().isEmpty() || !f.fn || builtin(f.name))
        return false;
    // Removing first keeps names unique regardless of case; the replacement moves to the end of
    // the list.
    remove(f.name);
    functions_.append(std::move(f));
    return true;
}

bool FunctionRegistry::remove(const QString& name)
{
    return functions_.removeIf([&](const Function& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; }) > 0;
}

// The pointer leads into functions_, so it holds only until the next add() or remove().
const Function* FunctionRegistry::find(const QString& name) const
{
    for (const Function& f : functions_)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QList<Function> FunctionRegistry::functions() const
{
    QList<Function> out = functions_;
    std::sort(out.begin(), out.end(), [](const Function& a, const Function& b) {
        const int c = a.category.compare(b.category, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

const Function* findFunction(const QString& name)
{
    if (const Function* f = builtin(name))
        return f;
    return FunctionRegistry::instance().find(name);
}

} // namespace report::script
