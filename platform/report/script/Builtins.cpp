// The built-in functions of the script language, with the German number and date texts
// the program prints everywhere.
#include "platform/report/layout/ValueFormat.h"
#include "platform/report/script/FunctionRegistry.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace report::script {

namespace {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Null reads as empty text, so Length of a null is 0. Other types are converted, so Length(1250)
// is 4.
QString text(const QVariant& v)
{
    return isNullValue(v) ? QString() : v.toString();
}

// Null counts as 0. Text is refused even if it holds digits, because toLongLong() would accept it:
// IntToStr('12') raises an error, and the script has to convert with StrToInt first. `what` names
// the parameter in the message.
qlonglong integer(const QVariant& v, const char* what)
{
    if (isNullValue(v))
        return 0;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || v.typeId() == QMetaType::QString)
        throw Error(QStringLiteral("%1 muss eine Ganzzahl sein").arg(QLatin1String(what)));
    return n;
}

double number(const QVariant& v)
{
    if (isNullValue(v))
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || v.typeId() == QMetaType::QString)
        throw Error(QStringLiteral("Zahl erwartet, aber '%1' gefunden").arg(v.toString()));
    return d;
}

// A plain date becomes the start of its day. An invalid value raises the error, so callers that
// want empty text for a null must test for it first.
QDateTime dateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    throw Error(QStringLiteral("Datum erwartet, aber '%1' gefunden").arg(text(v)));
}

using Args = const QVariantList&;

// Built on the first call and not changed afterwards, so the pointers handed out by builtin() stay
// valid while the program runs.
const QList<Function>& builtins()
{
    static const QList<Function> list = [] {
        // Adapts a routine that needs no context to the registry's signature. The routines index
        // their arguments without checking, so minArgs must cover each index they use; the
        // interpreter compares the count with both limits before it calls.
        const auto f
            = [](const char* name, const char* signature, int minArgs, int maxArgs, std::function<QVariant(Args)> fn) {
                  return Function { QString::fromLatin1(name), QStringLiteral("Standard"),
                      QString::fromLatin1(signature), minArgs, maxArgs, [fn](Args a, Context&) { return fn(a); } };
              };
        // Positions in strings count from 1. Pos adds 1 to indexOf(), which turns its -1 for "not
        // found" into 0.
        return QList<Function> {
            f("Copy", "Copy(S: string; Index, Count: Integer): string", 3, 3,
                [](Args a) {
                    const QString s = text(a[0]);
                    // An index below 1 is raised to 1 without shortening the count:
                    // Copy('Bericht', 0, 3) gives 'Ber'.
                    const qlonglong index = std::max<qlonglong>(integer(a[1], "Index"), 1);
                    const qlonglong count = integer(a[2], "Count");
                    if (count <= 0 || index > s.size())
                        return QVariant(QString());
                    // A count that is too large stops at the end of the text: Copy('Bericht', 5,
                    // 99) starts at offset 4, has its count cut to 7 and yields 'cht'.
                    return QVariant(s.mid(qsizetype(index - 1), qsizetype(std::min<qlonglong>(count, s.size()))));
                }),
            f("Pos", "Pos(Substr, S: string): Integer", 2, 2,
                [](Args a) { return QVariant(qlonglong(text(a[1]).indexOf(text(a[0])) + 1)); }),
            f("Length", "Length(S: string): Integer", 1, 1,
                [](Args a) { return QVariant(qlonglong(text(a[0]).size())); }),
            f("UpperCase", "UpperCase(S: string): string", 1, 1, [](Args a) { return QVariant(text(a[0]).toUpper()); }),
            f("LowerCase", "LowerCase(S: string): string", 1, 1, [](Args a) { return QVariant(text(a[0]).toLower()); }),
            f("Trim", "Trim(S: string): string", 1, 1, [](Args a) { return QVariant(text(a[0]).trimmed()); }),
            f("IntToStr", "IntToStr(Value: Integer): string", 1, 1,
                [](Args a) { return QVariant(QString::number(integer(a[0], "Value"))); }),
            f("StrToInt", "StrToInt(S: string): Integer", 1, 1,
                [](Args a) {
                    bool ok = false;
                    // Blanks around the number are accepted, so ' 42 ' gives 42. Empty text and
                    // null raise the error, unlike in integer(), where null is 0.
                    const qlonglong n = text(a[0]).trimmed().toLongLong(&ok);
                    if (!ok)
                        throw Error(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text(a[0])));
                    return QVariant(n);
                }),
            f("FloatToStr", "FloatToStr(Value: Extended): string", 1, 1,
                [](Args a) { return QVariant(rtl::FloatToStr(number(a[0]))); }),
            f("FormatFloat", "FormatFloat(Format: string; Value: Extended): string", 2, 2,
                [](Args a) { return QVariant(rtl::FormatFloat(text(a[0]), number(a[1]))); }),
            f("FormatDateTime", "FormatDateTime(Format: string; DateTime: TDateTime): string", 2, 2,
                [](Args a) {
                    // Tested here because dateTime() would raise an error; a missing date prints
                    // as nothing.
                    if (isNullValue(a[1]))
                        return QVariant(QString());
                    return QVariant(formatDateTime(dateTime(a[1]), text(a[0])));
                }),
            f("DateToStr", "DateToStr(Date: TDateTime): string", 1, 1,
                [](Args a) {
                    if (isNullValue(a[0]))
                        return QVariant(QString());
                    return QVariant(rtl::DateToStr(dateTime(a[0]).date()));
                }),
            f("Date", "Date: TDateTime", 0, 0, [](Args) { return QVariant(QDate::currentDate()); }),
            f("Now", "Now: TDateTime", 0, 0, [](Args) { return QVariant(QDateTime::currentDateTime()); }),
            f("IsNull", "IsNull(Value: Variant): Boolean", 1, 1, [](Args a) { return QVariant(isNullValue(a[0])); }),
            f("IIf", "IIf(Condition: Boolean; TrueValue, FalseValue: Variant): Variant", 3, 3,
                [](Args a) {
                    // A condition that is no Boolean must be a number or null, which counts as
                    // false. Both values were computed before the call, so IIf(X <> 0, 10 / X, 0)
                    // still fails with a division by zero when X is 0.
                    const bool c = a[0].typeId() == QMetaType::Bool ? a[0].toBool() : number(a[0]) != 0;
                    return c ? a[1] : a[2];
                }),
        };
    }();
    return list;
}

} // namespace

const Function* builtin(const QString& name)
{
    for (const Function& f : builtins())
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace report::script
