#pragma once
// Filter texts of in-memory tables, in the grammar of the data-set filters
// (platform/rtl/FilterSyntax.h):
//   NAME1 starting with 'A' and (CITY like 'M_nchen%' or upper(ZIP) = '80331')
// "starting [with]" and "containing" are without regard to case, an empty text counts as
// null. Dates compare with 'dd.mm.yyyy' or 'yyyy-mm-dd' literals.
#include <QString>

#include <memory>

namespace rtl {
struct FilterNode;
}

namespace memtable {

class Table;

class Filter
{
public:
    Filter();
    ~Filter();
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;

    // parses text against the table's fields; throws memtable::Error on a syntax error or an
    // unknown field; an empty text is no filter
    static Filter parse(const QString& text, const Table& table, bool caseInsensitive = false);

    bool isEmpty() const { return !root_; }
    // tests one row of the table (all rows pass an empty filter)
    bool matches(const Table& table, int row) const;

private:
    std::unique_ptr<rtl::FilterNode> root_;
    bool caseInsensitive_ = false;
};

} // namespace memtable
