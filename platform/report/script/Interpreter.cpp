/*
 * Runs parsed scripts by walking their node tree. compile() and compileExpression() wrap the
 * parser's tree in a Program; run() executes it as statements and evaluate() computes it as a
 * value, each with a fresh Interpreter, so local variables end with the call. A fault travels as
 * an exception that carries its node and leaves as report::Error with the program's name, line and
 * column; Exit unwinds by a signal of its own. check() parses without running and reports either a
 * syntax error or the calls to unknown functions.
 */
#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/script/Script.h"
#include "platform/report/script/internal/Parser.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <limits>

namespace report::script {

// The defaults of Context answer "not known". The interpreter turns nullopt or false into a fault
// at the node in question, so a context overrides just the lookups it supports.
std::optional<QVariant> Context::field(const QString&, const QString&)
{
    return std::nullopt;
}
std::optional<QVariant> Context::variable(const QString&)
{
    return std::nullopt;
}
bool Context::setVariable(const QString&, const QVariant&)
{
    return false;
}
std::optional<QVariant> Context::property(const QString&, const QString&)
{
    return std::nullopt;
}
bool Context::setProperty(const QString&, const QString&, const QVariant&)
{
    return false;
}

namespace {

using Kind = Node::Kind;
using Op = Node::Op;

// a fault at a node; run() turns it into report::Error naming the program
struct RunFault
{
    const Node* at;
    QString message;
};

// Thrown by the Exit statement to leave however many nested blocks at once; run() catches it and
// ends normally.
struct ExitSignal
{
};

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}
// Bool is left out on purpose of the operators: not, and, or work on bits for integers and on
// truth values otherwise.
bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}
bool isNumber(const QVariant& v)
{
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}
bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}
bool isDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

QString typeName(const QVariant& v)
{
    if (isNull(v))
        return QStringLiteral("Null");
    if (isText(v))
        return QStringLiteral("Text");
    if (v.typeId() == QMetaType::Bool)
        return QStringLiteral("Wahrheitswert");
    if (isNumber(v))
        return QStringLiteral("Zahl");
    if (isDate(v))
        return QStringLiteral("Datum");
    return QString::fromLatin1(v.typeName());
}

class Interpreter
{
public:
    Interpreter(Context& c)
        : ctx_(c)
    {
    }

    // Each entry has the form NAME:TYPE, so "SUMME:DOUBLE" creates SUMME with 0.0. The name must
    // arrive in upper case, because identifier() and assign() look it up that way. A type not
    // listed here starts as null.
    void declare(const QStringList& locals)
    {
        for (const QString& l : locals) {
            const QString name = l.section(QLatin1Char(':'), 0, 0);
            const QString type = l.section(QLatin1Char(':'), 1);
            QVariant init;
            if (type == QLatin1String("INTEGER") || type == QLatin1String("LONGINT"))
                init = qlonglong(0);
            else if (type == QLatin1String("DOUBLE") || type == QLatin1String("EXTENDED")
                || type == QLatin1String("CURRENCY") || type == QLatin1String("REAL"))
                init = 0.0;
            else if (type == QLatin1String("STRING"))
                init = QString();
            else if (type == QLatin1String("BOOLEAN"))
                init = false;
            locals_.insert(name, init);
        }
    }

    void execute(const Node& n)
    {
        switch (n.kind) {
        case Kind::Block:
            for (const auto& c : n.children)
                execute(*c);
            return;
        case Kind::If:
            // The children are the condition, the branch for true and, if present, the one for
            // false. A null condition counts as false.
            if (truth(*n.children[0], value(*n.children[0])))
                execute(*n.children[1]);
            else if (n.children.size() > 2)
                execute(*n.children[2]);
            return;
        case Kind::Assign:
            assign(n);
            return;
        case Kind::CallStatement:
            call(n);
            return;
        case Kind::Exit:
            throw ExitSignal {};
        default:
            return;
        }
    }

    QVariant value(const Node& n)
    {
        switch (n.kind) {
        case Kind::Literal:
            return n.value;
        case Kind::Identifier:
            return identifier(n);
        case Kind::Field: {
            // The field name is an expression itself and is computed before the context is asked.
            const QString field = text(value(*n.children[0]));
            if (auto v = ctx_.field(n.text, field))
                return *v;
            throw RunFault { &n, QStringLiteral("Unbekanntes Feld %1['%2']").arg(n.text, field) };
        }
        case Kind::Property:
            if (auto v = ctx_.property(n.text, n.name))
                return *v;
            throw RunFault { &n, QStringLiteral("Unbekannte Eigenschaft %1.%2").arg(n.text, n.name) };
        case Kind::Call:
            return call(n);
        case Kind::Unary:
            return unary(n);
        case Kind::Binary:
            return binary(n);
        default:
            throw RunFault { &n, QStringLiteral("Kein Ausdruck") };
        }
    }

private:
    QVariant identifier(const Node& n)
    {
        const QString key = n.text.toUpper();
        // A local variable hides a context variable of the same name, and both hide a function, so
        // a local called Date makes the built-in unreachable without parentheses.
        if (auto it = locals_.constFind(key); it != locals_.constEnd())
            return *it;
        if (auto v = ctx_.variable(n.text))
            return *v;
        // functions without arguments may stand without parentheses (Date, Now)
        if (const Function* f = findFunction(n.text); f && f->minArgs == 0)
            return call(n);
        throw RunFault { &n, QStringLiteral("Unbekannter Bezeichner '%1'").arg(n.text) };
    }

    void assign(const Node& n)
    {
        // Computed before the target is looked up, so a fault on the right leaves the target as it
        // was.
        const QVariant v = value(*n.children[0]);
        if (!n.name.isEmpty()) {
            if (!ctx_.setProperty(n.text, n.name, v))
                throw RunFault { &n, QStringLiteral("Unbekannte Eigenschaft %1.%2").arg(n.text, n.name) };
            return;
        }
        const QString key = n.text.toUpper();
        // The local takes over the type of the new value as well; the declared type only decides
        // its initial value.
        if (auto it = locals_.find(key); it != locals_.end()) {
            *it = v;
            return;
        }
        if (!ctx_.setVariable(n.text, v))
            throw RunFault { &n, QStringLiteral("Unbekannter Bezeichner '%1'").arg(n.text) };
    }

    QVariant call(const Node& n)
    {
        const Function* f = findFunction(n.text);
        if (!f)
            throw RunFault { &n, QStringLiteral("Unbekannte Funktion '%1'").arg(n.text) };
        const int count = int(n.children.size());
        if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs))
            throw RunFault { &n, QStringLiteral("Falsche Anzahl von Argumenten für '%1'").arg(f->name) };
        // Arguments are computed outside the try block. A fault inside one keeps its own position
        // and is not prefixed with the name of the outer function: in IntToStr(StrToInt('x')) the
        // message names StrToInt.
        QVariantList args;
        for (const auto& c : n.children)
            args.append(value(*c));
        try {
            return f->fn(args, ctx_);
        } catch (const ExitSignal&) {
            throw;
        } catch (const RunFault&) {
            throw;
        } catch (const Error& e) {
            // An error from the routine knows no place in the script, so it gets the position of
            // the call and the function's name.
            throw RunFault { &n, QStringLiteral("%1: %2").arg(f->name, e.message()) };
        } catch (const std::exception& e) {
            throw RunFault { &n, QStringLiteral("%1: %2").arg(f->name, QString::fromLocal8Bit(e.what())) };
        }
    }

    static QString text(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }

    bool truth(const Node& at, const QVariant& v)
    {
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (isNumber(v))
            return v.toDouble() != 0;
        if (isNull(v))
            return false;
        throw RunFault { &at, QStringLiteral("Wahrheitswert erwartet, aber %1 gefunden").arg(typeName(v)) };
    }

    // Null is 0 and True is 1; text is not converted, so '5' - 1 raises a fault. `at` is usually
    // the operand's node, which makes the message point at the operand instead of the operator.
    double number(const Node& at, const QVariant& v)
    {
        if (isNumber(v) || v.typeId() == QMetaType::Bool)
            return v.toDouble();
        if (isNull(v))
            return 0;
        throw RunFault { &at, QStringLiteral("Zahl erwartet, aber %1 gefunden").arg(typeName(v)) };
    }

    QVariant unary(const Node& n)
    {
        const QVariant v = value(*n.children[0]);
        if (n.op == Op::Neg) {
            // An integer stays an integer, except the smallest one: its positive counterpart does
            // not fit into 64 bits, so it is negated as a real number.
            if (isInteger(v) && v.toLongLong() != std::numeric_limits<qlonglong>::min())
                return -v.toLongLong();
            return -number(n, v);
        }
        // Integers have their bits inverted, so not 5 gives -6. Other values are negated as truth
        // values, which makes not null True.
        if (isInteger(v))
            return ~v.toLongLong();
        return !truth(n, v);
    }

    QVariant binary(const Node& n)
    {
        const Node& ln = *n.children[0];
        const Node& rn = *n.children[1];
        // and / or of truth values stop as soon as the result is known
        if (n.op == Op::And || n.op == Op::Or) {
            const QVariant l = value(ln);
            // The type of the left side picks the meaning. If it is no integer, the right side is
            // computed only when still needed: with X = 0, (X <> 0) and (10 / X > 1) yields False
            // without dividing.
            if (!isInteger(l)) {
                const bool lb = truth(ln, l);
                if (n.op == Op::And ? !lb : lb)
                    return lb;
                return truth(rn, value(rn));
            }
            // With an integer on the left both sides are always computed and combined bit by bit:
            // 6 and 3 gives 2, 6 or 3 gives 7.
            const QVariant r = value(rn);
            if (!isInteger(r))
                throw RunFault { &n, QStringLiteral("Ganzzahl erwartet, aber %1 gefunden").arg(typeName(r)) };
            return n.op == Op::And ? (l.toLongLong() & r.toLongLong()) : (l.toLongLong() | r.toLongLong());
        }
        const QVariant l = value(ln);
        const QVariant r = value(rn);
        switch (n.op) {
        case Op::Add:
            // Text joins only with text or null, which adds nothing. 'Nr. ' + 5 raises a fault;
            // the script has to write IntToStr(5).
            if (isText(l) || isText(r)) {
                if (!(isText(l) || isNull(l)) || !(isText(r) || isNull(r)))
                    throw RunFault { &n,
                        QStringLiteral("%1 und %2 lassen sich nicht addieren").arg(typeName(l), typeName(r)) };
                return text(l) + text(r);
            }
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul:
            return arithmetic(n, l, r);
        case Op::Div: {
            // The result is a real number even for integers: 7 / 2 gives 3.5. A null divisor
            // counts as 0 and raises the fault.
            const double d = number(rn, r);
            if (d == 0)
                throw RunFault { &n, QStringLiteral("Division durch Null") };
            return number(ln, l) / d;
        }
        case Op::IntDiv:
        case Op::Mod: {
            if (!(isInteger(l) || isNull(l)) || !(isInteger(r) || isNull(r)))
                throw RunFault { &n,
                    QStringLiteral("Ganzzahlen erwartet, aber %1 und %2 gefunden").arg(typeName(l), typeName(r)) };
            // Null converts to 0, so it is refused as a divisor but accepted as a dividend.
            const qlonglong b = r.toLongLong();
            if (b == 0)
                throw RunFault { &n, QStringLiteral("Division durch Null") };
            const qlonglong a = l.toLongLong();
            if (b == -1)
                return n.op == Op::IntDiv ? -a : qlonglong(0); // no overflow for the smallest value
            // C++ truncates toward zero: -7 gives -3 for IntDiv by 2 and -1 for Mod.
            return n.op == Op::IntDiv ? a / b : a % b;
        }
        default:
            return compare(n, l, r);
        }
    }

    QVariant arithmetic(const Node& n, const QVariant& l, const QVariant& r)
    {
        // Integers are calculated exactly, with a single null counting as 0, so null + 5 is the
        // integer 5. Two nulls take the path below and give the real number 0.
        if ((isInteger(l) || isNull(l)) && (isInteger(r) || isNull(r)) && !(isNull(l) && isNull(r))) {
            const qlonglong a = l.toLongLong(), b = r.toLongLong();
            qlonglong out = 0;
            bool overflow = false;
            if (n.op == Op::Add)
                overflow = __builtin_add_overflow(a, b, &out);
            else if (n.op == Op::Sub)
                overflow = __builtin_sub_overflow(a, b, &out);
            else
                overflow = __builtin_mul_overflow(a, b, &out);
            // On overflow the calculation is repeated with real numbers: 9223372036854775807 + 1
            // becomes about 9.22e18 instead of wrapping to a negative value.
            if (!overflow)
                return out;
        }
        const double a = number(*n.children[0], l), b = number(*n.children[1], r);
        return n.op == Op::Add ? a + b : n.op == Op::Sub ? a - b : a * b;
    }

    // Reduces both values to an order c below, equal to or above 0, which the operator then reads.
    // The order of the branches matters, since null is accepted by several of them.
    QVariant compare(const Node& n, const QVariant& l, const QVariant& r)
    {
        int c = 0;
        if (isNull(l) && isNull(r)) {
            c = 0;
        } else if (isText(l) || isText(r)) {
            // Null compares as empty text here, so null = '' is True.
            if (!(isText(l) || isNull(l)) || !(isText(r) || isNull(r)))
                throw RunFault { &n,
                    QStringLiteral("%1 und %2 lassen sich nicht vergleichen").arg(typeName(l), typeName(r)) };
            // Case counts and no language rules apply: 'Z' comes before 'a'.
            c = QString::compare(text(l), text(r));
        } else if (isDate(l) && isDate(r)) {
            // A date without a time converts to midnight, so it equals a date-time at 00:00 of
            // that day and comes before any later time.
            const QDateTime a = l.toDateTime(), b = r.toDateTime();
            c = a < b ? -1 : b < a ? 1 : 0;
        } else if (l.typeId() == QMetaType::Bool && r.typeId() == QMetaType::Bool) {
            c = int(l.toBool()) - int(r.toBool());
        } else {
            // What remains is compared as numbers: True = 1 and null = 0 both hold, while a date
            // against a number raises a fault.
            const double a = number(*n.children[0], l), b = number(*n.children[1], r);
            c = a < b ? -1 : b < a ? 1 : 0;
        }
        switch (n.op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Le:
            return c <= 0;
        case Op::Gt:
            return c > 0;
        default:
            return c >= 0;
        }
    }

    Context& ctx_;
    QHash<QString, QVariant> locals_;
};

[[noreturn]] void raise(const Program& p, const RunFault& f)
{
    throw Error(f.message, p.name(), f.at ? f.at->line : 0, f.at ? f.at->column : 0);
}

} // namespace

// A syntax error is not caught here; it reaches the caller as the parser throws it.
Program compile(const QString& body, const QString& name)
{
    Program p;
    p.root_ = parseProgram(body);
    p.name_ = name;
    return p;
}

// evaluate() needs a tree made here: one with a block at its root has no value and ends in "Kein
// Ausdruck".
Program compileExpression(const QString& expression, const QString& name)
{
    Program p;
    p.root_ = parseExpression(expression);
    p.name_ = name;
    return p;
}

void run(const Program& program, Context& context)
{
    if (!program.root_)
        return;
    Interpreter in(context);
    try {
        // The declarations of the local variables are stored as the value of the root block, and
        // must be in place before the first statement runs.
        if (program.root_->kind == Node::Kind::Block)
            in.declare(program.root_->value.toStringList());
        in.execute(*program.root_);
    } catch (const ExitSignal&) {
    } catch (const RunFault& f) {
        raise(program, f);
    }
}

QVariant evaluate(const Program& expression, Context& context)
{
    if (!expression.root_)
        return {};
    Interpreter in(context);
    try {
        return in.value(*expression.root_);
    } catch (const ExitSignal&) {
        return {};
    } catch (const RunFault& f) {
        raise(expression, f);
    }
}

namespace {
// Looks at call nodes only. A bare name such as Date may just as well be a variable, which cannot
// be decided without a context.
void unknownFunctions(const Node& n, QList<Fault>& out)
{
    if ((n.kind == Node::Kind::Call || n.kind == Node::Kind::CallStatement) && !findFunction(n.text))
        out.append(Fault { n.line, n.column, QStringLiteral("Unbekannte Funktion '%1'").arg(n.text) });
    for (const auto& c : n.children)
        unknownFunctions(*c, out);
}
} // namespace

// A syntax error ends the parse, so it is the only entry; otherwise there is one entry per unknown
// call. The result depends on what is registered at that moment, so subsystems have to register
// their functions first.
QList<Fault> check(const QString& body)
{
    QList<Fault> out;
    try {
        const auto root = parseProgram(body);
        unknownFunctions(*root, out);
    } catch (const CompileError& e) {
        out.append(Fault { e.line(), e.column(), e.message() });
    }
    return out;
}

} // namespace report::script
