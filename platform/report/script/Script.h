#pragma once
// The script language of templates: a small Pascal-flavoured language for the programs of
// bands and components (onPrint, onClick) and the expressions of calculated values.
//
//   begin
//     if Krel['P_TOTAL'] > 1000 then
//       Rabatt.Visible := false
//     else
//       Rabatt.Text := 'Rabatt: ' + FormatFloat('#,##0.00', Krel['P_DISCOUNT']);
//   end;
//
// Statements: begin ... end, if ... then ... else, assignments to variables and component
// properties, procedure calls, exit; an optional "var" section declares local variables.
// Expressions: numbers, 'strings', + - * / div mod, = <> < <= > >=, and or not, field
// access Pipeline['FIELD'], variables, component properties, built-in and registered
// functions. Identifiers compare case-insensitively. There are no loops and no access to
// files, processes or the database: a program reaches the program only through the
// functions registered for it.
#include "platform/report/Error.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace report::script {

struct Node;

// what a program reads and changes around it; every method may refuse (nullopt, false)
class Context
{
public:
    virtual ~Context() = default;
    // Pipeline['FIELD']; nullopt when the pipeline or field is unknown
    virtual std::optional<QVariant> field(const QString& pipeline, const QString& field);
    // Line, Page, PageCount and the template's variables; nullopt when unknown
    virtual std::optional<QVariant> variable(const QString& name);
    virtual bool setVariable(const QString& name, const QVariant& value);
    // Component.Property (Visible, Text, Color, FontColor, Left, Top, Width, Height)
    virtual std::optional<QVariant> property(const QString& component, const QString& property);
    virtual bool setProperty(const QString& component, const QString& property, const QVariant& value);
};

// a fault of a program's text or run: place and German message
struct Fault
{
    int line = 0, column = 0;
    QString message;
};

// thrown by compile() for a program that cannot be read
class CompileError : public Error
{
public:
    CompileError(const Fault& f)
        : Error(f.message, QString(), f.line, f.column)
    {
    }
};

// A compiled program or expression; cheap to copy.
class Program
{
public:
    Program() = default;
    bool isEmpty() const { return !root_; }
    const QString& name() const { return name_; }

private:
    friend Program compile(const QString&, const QString&);
    friend Program compileExpression(const QString&, const QString&);
    friend void run(const Program&, Context&);
    friend QVariant evaluate(const Program&, Context&);
    std::shared_ptr<const Node> root_;
    QString name_;
};

// a program body: statements, or one block with an optional var section before it;
// throws CompileError
Program compile(const QString& body, const QString& name = QString());
// one expression (calc components and variables); throws CompileError
Program compileExpression(const QString& expression, const QString& name = QString());

// runs a program; a run-time fault (unknown name, field or function, division by zero,
// wrong argument count or type) stops it with report::Error naming the program (as the
// file) and the line and column of the fault
void run(const Program& program, Context& context);
// the value of a compiled expression; faults as run()
QVariant evaluate(const Program& expression, Context& context);

// the faults of a body without running it: syntax and functions neither built in nor
// registered; empty when it compiles
QList<Fault> check(const QString& body);

} // namespace report::script
