#pragma once
// Filter texts of data sets, e.g.  NAME1 starting with 'A' and (CITY like 'M_nchen%' or upper(ZIP) = '80331')
// in the grammar of platform/rtl/FilterSyntax.h; "containing" is always without regard to
// case. A filter either tests fetched rows or compiles to a WHERE condition whose values are
// parameters; the text never reaches SQL as it stands (field names are checked against
// the data set's columns).
#include "platform/fb/Field.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace rtl {
struct FilterNode;
}

namespace fb {

class Filter
{
public:
    Filter();
    ~Filter();
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;

    // parses text; throws fb::Error on a syntax error or an unknown field
    static Filter parse(const QString& text, const std::vector<Column>& columns, bool caseInsensitive = false);

    bool isEmpty() const { return !root_; }
    // tests one row
    bool matches(const uint8_t* row, const BlobStore& blobs) const;

    struct Sql
    {
        QString where; // condition with :NAME parameters
        std::vector<QString> names; // parameter names, in order of values
        std::vector<QVariant> values;
    };
    // qualifier is put before each field name ("F." for a derived table); names are quoted
    // unless quoteNames is false (SQL dialect 1 has no quoted names)
    Sql toSql(const QString& paramPrefix = QStringLiteral("FLT_"), const QString& qualifier = QString(),
        bool quoteNames = true) const;

private:
    std::unique_ptr<rtl::FilterNode> root_;
    std::vector<Column> ownColumns_;
    bool caseInsensitive_ = false;
};

// "like" with % and _ on text
bool sqlLike(const QString& text, const QString& pattern, bool caseInsensitive);

} // namespace fb
