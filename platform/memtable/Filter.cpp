#include "platform/memtable/Filter.h"

#include "platform/memtable/MemTable.h"
#include "platform/rtl/FilterSyntax.h"
#include "platform/rtl/GermanFormat.h"

#include <QDateTime>

#include <optional>

namespace memtable {

namespace {

using Node = rtl::FilterNode;

QVariant evaluate(const Node& n, const Table& t, int row)
{
    switch (n.kind) {
    case Node::Field:
        return t.value(row, n.field);
    case Node::Upper: {
        const QVariant v = evaluate(*n.a, t, row);
        return v.isNull() ? v : QVariant(v.toString().toUpper());
    }
    default:
        return n.value;
    }
}

// the field type an operand takes its comparisons from (-1: a literal or upper())
int fieldOf(const Node& n)
{
    return n.kind == Node::Field ? n.field : -1;
}

// a value compared with a number: a number, or a text that names one ("12,5")
std::optional<double> number(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return rtl::FilterNumberLiteral(v.toString());
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// a value compared with a date and time: a date (at midnight), a moment, or a text that names one
std::optional<QDateTime> moment(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QDateTime d = rtl::StrToDateTime(v.toString());
    return d.isValid() ? std::optional<QDateTime>(d) : std::nullopt;
}

// <0, 0, >0; nullopt where the two cannot be compared (NULL, a text that is no date)
std::optional<int> compareOperands(
    const Table& t, const Node& a, const QVariant& va, const Node& b, const QVariant& vb, bool ci)
{
    if (va.isNull() || vb.isNull() || !va.isValid() || !vb.isValid())
        return std::nullopt;
    const int fa = fieldOf(a), fb = fieldOf(b);
    const FieldType type = fa >= 0 ? t.field(fa).type : (fb >= 0 ? t.field(fb).type : FieldType::String);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency: {
        const auto x = number(va), y = number(vb);
        if (!x || !y)
            return std::nullopt;
        return sign(*x, *y);
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        const auto x = moment(va), y = moment(vb);
        if (!x || !y)
            return std::nullopt;
        return sign(*x, *y);
    }
    case FieldType::Boolean:
        return sign(int(va.toBool()), int(vb.toBool()));
    default:
        return sign(QString::compare(va.toString(), vb.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive), 0);
    }
}

// ci: comparisons, "like" and "starting" without regard to case; "containing" always is (as the
// database's CONTAINING)
bool test(const Node& n, const Table& t, int row, bool ci)
{
    switch (n.kind) {
    case Node::Or:
        return test(*n.a, t, row, ci) || test(*n.b, t, row, ci);
    case Node::And:
        return test(*n.a, t, row, ci) && test(*n.b, t, row, ci);
    case Node::Not:
        return !test(*n.a, t, row, ci);
    case Node::IsNull:
    case Node::IsNotNull: {
        // an empty text is a value, as in the database
        const QVariant v = evaluate(*n.a, t, row);
        return (n.kind == Node::IsNull) == (v.isNull() || !v.isValid());
    }
    default:
        break;
    }
    const Node& a = *n.a;
    const Node& b = *n.b;
    const QVariant va = evaluate(a, t, row), vb = evaluate(b, t, row);
    if (va.isNull() || vb.isNull())
        return false; // NULL matches no comparison
    switch (n.kind) {
    case Node::Like:
        return rtl::FilterLike(va.toString(), vb.toString(), ci);
    case Node::Starting:
        return va.toString().startsWith(vb.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case Node::Containing:
        return va.toString().contains(vb.toString(), Qt::CaseInsensitive);
    default: {
        const auto c = compareOperands(t, a, va, b, vb, ci);
        if (!c)
            return false;
        if (n.op == u"=")
            return *c == 0;
        if (n.op == u"<>")
            return *c != 0;
        if (n.op == u"<")
            return *c < 0;
        if (n.op == u">")
            return *c > 0;
        if (n.op == u"<=")
            return *c <= 0;
        return *c >= 0;
    }
    }
}

} // namespace

Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::parse(const QString& text, const Table& table, bool caseInsensitive)
{
    Filter f;
    f.caseInsensitive_ = caseInsensitive;
    try {
        f.root_ = rtl::ParseFilter(text, [&table](const QString& name, bool) { return table.fieldIndex(name); });
    } catch (const rtl::FilterSyntaxError& e) {
        throw Error(QStringLiteral("Filter: %1 in \"%2\"").arg(e.reason(), text).toStdString());
    }
    return f;
}

bool Filter::matches(const Table& table, int row) const
{
    return !root_ || test(*root_, table, row, caseInsensitive_);
}

} // namespace memtable
