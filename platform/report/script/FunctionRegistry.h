#pragma once
// The functions the program offers to scripts, beside the built-in ones: registered at
// start-up (and removed at exit) by the program's subsystems, listed by category in the
// designer. Process-wide; main thread only. Names compare case-insensitively.
#include "platform/report/script/Script.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace report::script {

struct Function
{
    QString name; // e.g. "SonderaktionStarten"
    QString category; // e.g. "Sonderaktionen"
    QString signature; // as shown, e.g. "SonderaktionStarten(Aktionsname: string): boolean"
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    std::function<QVariant(const QVariantList& args, Context& context)> fn;
};

class FunctionRegistry
{
public:
    static FunctionRegistry& instance();

    // adds or replaces the function of that name; false for an empty name, no routine or
    // the name of a built-in function
    bool add(Function f);
    // false when no function of that name was registered
    bool remove(const QString& name);
    const Function* find(const QString& name) const;
    // all registered functions, by category and name
    QList<Function> functions() const;

private:
    QList<Function> functions_;
};

// the built-in function of that name (Copy, Pos, Length, UpperCase, LowerCase, Trim,
// IntToStr, StrToInt, FloatToStr, FormatFloat, FormatDateTime, DateToStr, Date, Now,
// IsNull, IIf); null for none
const Function* builtin(const QString& name);
// a built-in or else a registered function
const Function* findFunction(const QString& name);

} // namespace report::script
