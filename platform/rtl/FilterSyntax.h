#pragma once
// The filter texts of data sets and in-memory tables, read into one syntax tree:
//   NAME1 starting with 'A' and (CITY like 'M_nchen%' or upper(ZIP) = '80331')
// or / and / not, parentheses, comparisons = <> != < > <= >=, "like" (% and _), "starting
// [with]", "containing", each also after "not", "is [not] null", upper(...). Operands: field
// names (plain, qualified "T.NAME" or "quoted"), 'text' literals ('' for a quote), numbers.
// The data-access layer writes the tree as a WHERE condition and tests fetched rows with it,
// the in-memory tables test their rows; both match "like" and read number literals with the
// routines below and date literals with rtl::StrToDateTime, so a filter selects the same rows in
// either.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace rtl {

struct FilterNode
{
    enum Kind { Or, And, Not, Compare, Like, Starting, Containing, IsNull, IsNotNull, Field, Literal, Upper };
    Kind kind = Literal;
    QString op; // Compare: "=", "<>", "<", ">", "<=" or ">=" ("!=" is read as "<>")
    int field = -1; // Field: the index the resolver gave
    QVariant value; // Literal: a QString, a qlonglong (no decimal point) or a double
    std::unique_ptr<FilterNode> a, b; // the operands; Not, IsNull, IsNotNull and Upper have a only
};

// A filter text that cannot be read: what is wrong and where (0-based character offset).
class FilterSyntaxError : public std::runtime_error
{
public:
    FilterSyntaxError(const QString& reason, int position);
    const QString& reason() const { return reason_; }
    int position() const { return position_; }

private:
    QString reason_;
    int position_;
};

// The index of a field name (quoted: it stood in double quotes and is matched exactly), or
// -1 when the data has no such field.
using FilterFieldResolver = std::function<int(const QString& name, bool quoted)>;

// Reads a filter text; nullptr for an empty one. Throws FilterSyntaxError on a syntax error
// or a field the resolver does not know.
std::unique_ptr<FilterNode> ParseFilter(const QString& text, const FilterFieldResolver& field);

// "like": "%" stands for any run of characters, "_" for one; the whole text must match
bool FilterLike(const QString& text, const QString& pattern, bool caseInsensitive);
// the number a text compared with a number names: "12.5" as written in a filter, or "12,5" and
// "1.234,5" as typed; nullopt when it names none
std::optional<double> FilterNumberLiteral(const QString& text);

} // namespace rtl
