/*
 * Turns a filter text into a syntax tree once and then uses that tree in two ways: to test fetched
 * rows in memory, or to write a WHERE condition with named parameters. Parsing resolves field
 * names to indexes into the filter's own column copy, and both the row test and SqlWriter look
 * columns up there by index. A blank text leaves no tree, which lets all rows through and gives an
 * empty condition.
 */
#include "platform/fb/Filter.h"

#include "platform/fb/Error.h"
#include "platform/fb/Identifier.h"
#include "platform/rtl/FilterSyntax.h"
#include "platform/rtl/GermanFormat.h"

#include <QDateTime>

namespace fb {

using Node = rtl::FilterNode;

namespace {

// Null travels as a null QVariant, also through UPPER, because evalCond tests for it after the
// operand is computed. Field indexes are used unchecked, so cols has to be the list the text was
// parsed against.
QVariant evalOperand(const Node& n, const std::vector<Column>& cols, const uint8_t* row, const BlobStore& blobs)
{
    switch (n.kind) {
    case Node::Field:
        return values::get(cols[size_t(n.field)], row, blobs);
    case Node::Literal:
        return n.value;
    case Node::Upper: {
        QVariant v = evalOperand(*n.a, cols, row, blobs);
        return v.isNull() ? v : QVariant(v.toString().toUpper());
    }
    default:
        return QVariant();
    }
}

bool isNumber(const QVariant& v)
{
    // Bool counts as a number, so in a comparison true equals 1 and false equals 0.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// <0, 0, >0; the operands are both not null
int compare(const QVariant& a, const QVariant& b, bool ci)
{
    // The readings are tried in order: numbers, then dates, then text. The ci flag has an effect
    // only in the last one.
    if (isNumber(a) && isNumber(b)) {
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // One side is a number and the other is not, such as a numeric column against the literal
    // '10'. Both go through the same number reader, so 9 sorts before '10', while as text it would
    // come after. If either is no number, the readings below decide.
    if (isNumber(a) || isNumber(b)) {
        const auto x = rtl::FilterNumberLiteral(a.toString());
        const auto y = rtl::FilterNumberLiteral(b.toString());
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    auto asDate = [](const QVariant& v) -> QDateTime {
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime();
        // A plain date counts as midnight, so it sorts before a timestamp of 08:00 on the same
        // day.
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        return rtl::StrToDateTime(v.toString());
    };
    const bool da = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool db = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    // A date on one side is enough to have the other side read as a date too; if that fails, both
    // are compared as text.
    if (da || db) {
        QDateTime x = asDate(a), y = asDate(b);
        if (x.isValid() && y.isValid())
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool evalCond(const Node& n, const std::vector<Column>& cols, const uint8_t* row, const BlobStore& blobs, bool ci)
{
    switch (n.kind) {
    case Node::Or:
        return evalCond(*n.a, cols, row, blobs, ci) || evalCond(*n.b, cols, row, blobs, ci);
    case Node::And:
        return evalCond(*n.a, cols, row, blobs, ci) && evalCond(*n.b, cols, row, blobs, ci);
    case Node::Not:
        return !evalCond(*n.a, cols, row, blobs, ci);
    case Node::IsNull:
        return evalOperand(*n.a, cols, row, blobs).isNull();
    case Node::IsNotNull:
        return !evalOperand(*n.a, cols, row, blobs).isNull();
    default:
        break;
    }
    QVariant a = evalOperand(*n.a, cols, row, blobs);
    QVariant b = evalOperand(*n.b, cols, row, blobs);
    // A null operand makes the operators below false, so a NOT around such a condition turns true.
    // The null tests have already returned above and do not get here.
    if (a.isNull() || b.isNull())
        return false;
    switch (n.kind) {
    case Node::Like:
        return sqlLike(a.toString(), b.toString(), ci);
    case Node::Starting:
        return a.toString().startsWith(b.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case Node::Containing:
        return a.toString().contains(b.toString(), Qt::CaseInsensitive);
    case Node::Compare: {
        int c = compare(a, b, ci);
        if (n.op == QLatin1String("="))
            return c == 0;
        if (n.op == QLatin1String("<>"))
            return c != 0;
        if (n.op == QLatin1String("<"))
            return c < 0;
        if (n.op == QLatin1String(">"))
            return c > 0;
        if (n.op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    default:
        return false;
    }
}

} // namespace

bool sqlLike(const QString& text, const QString& pattern, bool caseInsensitive)
{
    return rtl::FilterLike(text, pattern, caseInsensitive);
}

namespace {

// the syntax tree of text over the columns; a qualified name ("T.NAME") names the column after
// the last dot, a quoted one is matched exactly
std::unique_ptr<Node> parseText(const QString& text, const std::vector<Column>& cols)
{
    // For an unquoted T.NAME the last dot is at 1, so mid(2) leaves NAME; without a dot
    // lastIndexOf gives -1 and mid(0) keeps the whole name. When several columns share a name, the
    // first one wins.
    const auto field = [&cols](const QString& written, bool quoted) {
        const QString name = quoted ? written : written.mid(written.lastIndexOf(QLatin1Char('.')) + 1);
        for (int i = 0; i < int(cols.size()); ++i) {
            const QString& cn = cols[size_t(i)].name;
            if (quoted ? cn == name : cn.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    try {
        return rtl::ParseFilter(text, field);
    } catch (const rtl::FilterSyntaxError& e) {
        // The parser's own exception is turned into fb::Error, with its zero-based position shown
        // counting from 1. The filter text is filled in last, so a % followed by a digit inside it
        // is not taken for a place marker.
        throw Error(QStringLiteral("Filter: %1 at position %2: %3").arg(e.reason()).arg(e.position() + 1).arg(text));
    }
}

} // namespace

// These are defaulted here and not in the header because the header only forward-declares
// FilterNode, and unique_ptr needs the complete type to destroy it.
Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::parse(const QString& text, const std::vector<Column>& columns, bool caseInsensitive)
{
    Filter f;
    // The tree stores column indexes, and reading a row uses the offsets of these copies. The
    // filter therefore outlives the caller's vector, but the rows given to matches must still have
    // the layout described here.
    f.ownColumns_ = columns;
    f.caseInsensitive_ = caseInsensitive;
    if (!text.trimmed().isEmpty())
        f.root_ = parseText(text, f.ownColumns_);
    return f;
}

bool Filter::matches(const uint8_t* row, const BlobStore& blobs) const
{
    if (!root_)
        return true;
    return evalCond(*root_, ownColumns_, row, blobs, caseInsensitive_);
}

namespace {
// Walks the tree once and collects the condition's text together with its parameters. Each toSql
// call uses a fresh writer, so numbering restarts at 0.
struct SqlWriter
{
    const std::vector<Column>& cols;
    QString prefix, qualifier;
    bool ci;
    bool quote;
    Filter::Sql out;

    bool isTextOperand(const Node& n) const
    {
        if (n.kind == Node::Field)
            return cols[size_t(n.field)].isText();
        if (n.kind == Node::Upper)
            return true;
        return n.kind == Node::Literal && n.value.typeId() == QMetaType::QString;
    }
    // the value a text literal names for a column of a date or number type (itself for other
    // columns); invalid when it names none
    static QVariant typedLiteral(const Node& literal, const Column& c)
    {
        const QString text = literal.value.toString();
        if (c.type == FieldType::Date || c.type == FieldType::TimeStamp) {
            const QDateTime d = rtl::StrToDateTime(text);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        if (c.isNumeric() && !c.isText()) {
            const auto v = rtl::FilterNumberLiteral(text);
            return v ? QVariant(*v) : QVariant();
        }
        return literal.value;
    }
    QString operand(const Node& n, bool upper)
    {
        QString s;
        switch (n.kind) {
        case Node::Field: {
            QString name = cols[size_t(n.field)].name;
            if (quote) {
                s = qualifier + quoteIdentifier(name);
            } else {
                // Without quotes the name goes into the statement as it stands, so anything but a
                // plain identifier is refused.
                if (!isPlainIdentifier(name))
                    throw Error(QStringLiteral("Filter: field name %1 cannot be used in SQL dialect 1").arg(name));
                s = qualifier + name;
            }
            break;
        }
        case Node::Literal: {
            // The number is the count before the push: with prefix FLT_ the first literal becomes
            // FLT_0 and the second FLT_1. Names and values grow together, so equal positions
            // belong together; the colon appears only in the SQL text.
            QString pn = prefix + QString::number(out.names.size());
            out.names.push_back(pn);
            out.values.push_back(n.value);
            s = QLatin1Char(':') + pn;
            break;
        }
        // Returns early and passes false inward, so a case-insensitive filter does not wrap the
        // operand in UPPER twice.
        case Node::Upper:
            return QStringLiteral("UPPER(") + operand(*n.a, false) + QLatin1Char(')');
        default:
            break;
        }
        return upper ? QStringLiteral("UPPER(") + s + QLatin1Char(')') : s;
    }
    QString cond(const Node& n)
    {
        switch (n.kind) {
        case Node::Or:
        case Node::And: {
            // Two separate statements are needed because C++ does not fix the order in which the
            // operands of + are evaluated. The parentheses around each result keep the grouping of
            // the tree.
            const QString l = cond(*n.a); // parameters are numbered from left to right
            const QString r = cond(*n.b);
            return QLatin1Char('(') + l + (n.kind == Node::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + r
                + QLatin1Char(')');
        }
        case Node::Not:
            return QStringLiteral("(NOT ") + cond(*n.a) + QLatin1Char(')');
        case Node::IsNull:
            return QLatin1Char('(') + operand(*n.a, false) + QStringLiteral(" IS NULL)");
        case Node::IsNotNull:
            return QLatin1Char('(') + operand(*n.a, false) + QStringLiteral(" IS NOT NULL)");
        default:
            break;
        }
        // a text compared with a date or number column is bound as the value it names, read as
        // the rows are tested; one that names none matches no row, as in the rows
        if (n.kind == Node::Compare) {
            const Node* field = n.a->kind == Node::Field ? n.a.get() : (n.b->kind == Node::Field ? n.b.get() : nullptr);
            const Node* text = n.a->kind == Node::Literal && n.a->value.typeId() == QMetaType::QString
                ? n.a.get()
                : (n.b->kind == Node::Literal && n.b->value.typeId() == QMetaType::QString ? n.b.get() : nullptr);
            if (field && text && !typedLiteral(*text, cols[size_t(field->field)]).isValid())
                return QStringLiteral("(1 = 0)");
        }
        // Case is folded on both sides or on neither, and only between texts, so numbers and dates
        // stay out of UPPER. With ci set, NAME = 'abc' becomes (UPPER("NAME") = UPPER(:FLT_0)).
        // CONTAINING ignores case in the server already.
        const bool up = ci && n.kind != Node::Containing && isTextOperand(*n.a) && isTextOperand(*n.b);
        QString a = operand(*n.a, up);
        QString b = operand(*n.b, up);
        switch (n.kind) {
        case Node::Like:
            return QLatin1Char('(') + a + QStringLiteral(" LIKE ") + b + QLatin1Char(')');
        case Node::Starting:
            return QLatin1Char('(') + a + QStringLiteral(" STARTING WITH ") + b + QLatin1Char(')');
        case Node::Containing:
            return QLatin1Char('(') + a + QStringLiteral(" CONTAINING ") + b + QLatin1Char(')');
        default:
            return QLatin1Char('(') + a + QLatin1Char(' ') + n.op + QLatin1Char(' ') + b + QLatin1Char(')');
        }
    }
};
} // namespace

Filter::Sql Filter::toSql(const QString& paramPrefix, const QString& qualifier, bool quoteNames) const
{
    // The condition is empty here, so a caller has to leave out the WHERE keyword as well.
    if (!root_)
        return {};
    // Two filters used in one statement need different prefixes, since both would start with
    // number 0.
    SqlWriter w { ownColumns_, paramPrefix, qualifier, caseInsensitive_, quoteNames, {} };
    w.out.where = w.cond(*root_);
    // A member of a local object is not moved implicitly on return, so without std::move the
    // strings and values would be copied.
    return std::move(w.out);
}

} // namespace fb
