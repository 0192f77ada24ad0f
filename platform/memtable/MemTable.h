#pragma once
// In-memory tables: typed fields with presentation settings, rows kept in memory with a
// current row, append/insert/edit/post/cancel/delete, locate, one sort field, a RecId per
// row. Bound widgets and grids follow a table through its observer list (the same events
// as the data sets of the Firebird layer).
#include "platform/memtable/Filter.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <vector>

namespace memtable {

enum class FieldType { String, Integer, Float, Currency, Date, Time, DateTime, Boolean, Memo, Blob };
enum class State { Inactive, Browse, Edit, Insert };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // strings: longest text kept (characters); 0 is unlimited
    QString displayLabel; // defaults to the name
    QString displayFormat; // e.g. "#,##0.00 €"
    QString origin; // where the value comes from ("BAS_CUSTOMERS.NAME1")
    bool visible = true;
    bool readOnly = false;

    bool isText() const { return type == FieldType::String || type == FieldType::Memo; }
    bool isNumeric() const
    {
        return type == FieldType::Integer || type == FieldType::Float || type == FieldType::Currency;
    }
    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// errors of table use (no such field, not in edit, not open)
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Table;

class Observer
{
public:
    virtual ~Observer() = default;
    virtual void dataSetOpened(Table&) { }
    virtual void dataSetClosed(Table&) { }
    virtual void dataSetScrolled(Table&) { } // another current row
    virtual void dataSetFieldChanged(Table&, int /*field*/) { }
    virtual void dataSetStateChanged(Table&) { }
    virtual void dataSetRefreshed(Table&) { } // the rows were replaced (sort, empty)
    virtual void dataSetRowInserted(Table&, int /*row*/) { }
    virtual void dataSetRowRemoved(Table&, int /*row*/) { }
    virtual void dataSetRowChanged(Table&, int /*row*/) { } // a posted edit
    virtual void dataSetFlush(Table&) { } // before post: write pending input
    virtual void dataSetDestroyed(Table&) { }
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text fields: the value is a prefix
};

class Table
{
public:
    using RecId = qint64;

    Table() = default;
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    using Callback = std::function<void(Table&)>;
    Callback beforePost, afterPost, onNewRecord, beforeDelete, afterDelete, afterScroll, afterOpen, beforeClose;
    // runs after a field got a new value (may change other fields)
    void setFieldChange(const QString& field, std::function<void(Table&, int field)> fn);

    void addObserver(Observer* o);
    void removeObserver(Observer* o);

    // ---- fields (only while closed)
    int addField(const QString& name, FieldType type, int size = 0);
    int addField(const FieldDef& def);
    void clearFields();
    int fieldCount() const { return int(fields_.size()); }
    const FieldDef& field(int i) const { return fields_.at(size_t(i)); }
    FieldDef& fieldDef(int i) { return fields_.at(size_t(i)); }
    int fieldIndex(const QString& name) const; // -1 when missing; names compare without case
    int fieldByName(const QString& name) const; // throws when missing

    // ---- open and close
    void open();
    void close(); // drops all rows
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool readOnly() const { return readOnly_; }

    // ---- rows
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    int recNo() const { return recNo_; } // 0-based current row, -1 for none
    // where the row being inserted goes when it is posted unsorted; -1 outside insert
    int insertPosition() const { return state_ == State::Insert ? editPos_ : -1; }
    RecId recId(int row) const { return rows_.at(size_t(row)).id; }
    RecId currentRecId() const { return recNo_ >= 0 ? rows_[size_t(recNo_)].id : 0; }
    int rowOfRecId(RecId id) const; // -1 when gone
    QVariant value(int row, int field) const;
    bool isNull(int row, int field) const { return value(row, field).isNull(); }

    // ---- moving (posts a pending edit first)
    void first();
    void last();
    bool next(); // false (and eof) behind the last row
    bool prior();
    bool moveTo(int row);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool locate(const QStringList& fields, const QVariantList& values, LocateOptions opt = {});
    bool locate(const QString& field, const QVariant& value, LocateOptions opt = {})
    {
        return locate(QStringList { field }, QVariantList { value }, opt);
    }

    // ---- the current row
    QVariant value(int field) const; // in edit the edited value
    QVariant value(const QString& field) const { return value(fieldByName(field)); }
    // writes a field of the current row (edit or insert state); strings are cut to the size
    void setValue(int field, const QVariant& v);
    void setValue(const QString& field, const QVariant& v) { setValue(fieldByName(field), v); }

    // ---- editing
    void append();
    void insert(); // before the current row
    void edit();
    void post();
    void cancel();
    void remove(); // deletes the current row
    void emptyTable(); // deletes all rows
    bool modified() const { return modified_; }

    // ---- filter ("NAME1 starting with 'A'", see Filter.h): while filtered, first, last,
    // next, prior and locate pass over rows that do not match; readers ask accepts(row)
    void setFilter(const QString& text); // throws Error on a bad filter, keeping the old one
    const QString& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    void setFilterCaseInsensitive(bool on) { filterCi_ = on; }
    bool accepts(int row) const { return !filtered_ || filter_.matches(*this, row); }

    // ---- sorting: one field; rows stay in that order as they are posted
    void setSortField(const QString& field, bool descending = false);
    const QString& sortField() const { return sortField_; }

    // the value as the field stores it (strings cut, numbers converted); invalid: NULL
    QVariant normalized(int field, const QVariant& v) const;

private:
    struct Row
    {
        RecId id = 0;
        std::vector<QVariant> values;
    };
    void ensureActive() const;
    void ensureEditing() const;
    void setState(State s);
    void scrolled();
    void checkBrowse();
    int sortedPosition(const Row& r, int skip) const;
    int acceptedFrom(int row, int step) const; // the first accepted row from row on, -1 for none
    void filterChanged();
    bool lessThan(const Row& a, const Row& b) const;
    void sortRows();
    template<class F> void notify(F f)
    {
        const auto copy = observers_;
        for (Observer* o : copy)
            f(o);
    }

    std::vector<FieldDef> fields_;
    std::vector<Row> rows_;
    Row editRow_;
    int editPos_ = -1; // edit: row in edit; insert: insert position
    bool modified_ = false;
    State state_ = State::Inactive;
    bool readOnly_ = false;
    int recNo_ = -1;
    bool eof_ = true, bof_ = true;
    RecId nextId_ = 1;
    QString sortField_;
    QString filterText_;
    Filter filter_;
    bool filtered_ = false, filterCi_ = false;
    int sortIndex_ = -1;
    bool sortDesc_ = false;
    std::vector<Observer*> observers_;
    std::vector<std::pair<QString, std::function<void(Table&, int)>>> fieldChange_;
    bool inFieldChange_ = false;
};

// compares two values of a field the way sorting does: NULL first, text in German order
int compareValues(const FieldDef& def, const QVariant& a, const QVariant& b);

} // namespace memtable
