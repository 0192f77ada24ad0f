#pragma once
// What bound widgets and grids see of a data set: fields with their presentation, a row
// buffer, the current row with its edit buffer, editing, locate and the data-set filter.
// FbRowSource puts it over an fb::Query, MemRowSource over a memtable::Table, both on
// DataSetRowSource.
#include <QString>
#include <QVariant>

namespace ui {

enum class FieldKind { Text, Integer, Float, Currency, Date, Time, DateTime, Boolean, Memo, Blob };
enum class EditState { Inactive, Browse, Edit, Insert };

struct RowField
{
    QString name;
    QString label; // display label
    FieldKind kind = FieldKind::Text;
    int size = 0; // text: longest text (characters), 0 unlimited
    QString displayFormat;
    QString editFormat;
    bool readOnly = false;
    bool visible = true;

    bool isText() const { return kind == FieldKind::Text || kind == FieldKind::Memo; }
    bool isNumber() const
    {
        return kind == FieldKind::Integer || kind == FieldKind::Float || kind == FieldKind::Currency;
    }
    bool isDate() const { return kind == FieldKind::Date || kind == FieldKind::DateTime; }
};

class RowSource
{
public:
    // the events of the data set underneath (one listener: the DataSource)
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sourceOpened() = 0;
        virtual void sourceClosed() = 0;
        virtual void sourceScrolled() = 0;
        virtual void sourceFieldChanged(int field) = 0;
        virtual void sourceStateChanged() = 0;
        virtual void sourceRefreshed() = 0;
        virtual void sourceRowsFetched(int first, int count) = 0;
        virtual void sourceRowInserted(int row) = 0;
        virtual void sourceRowRemoved(int row) = 0;
        virtual void sourceRowChanged(int row) = 0;
        virtual void sourceFlush() = 0;
        virtual void sourceDestroyed() = 0;
    };

    virtual ~RowSource() = default;
    void setListener(Listener* l) { listener_ = l; }

    virtual bool active() const = 0;
    virtual EditState state() const = 0;
    virtual bool readOnly() const = 0;

    virtual int fieldCount() const = 0;
    virtual RowField field(int i) const = 0;
    virtual int fieldIndex(const QString& name) const = 0; // -1 when missing

    // rows fetched so far (after the data-set filter)
    virtual int rowCount() const = 0;
    virtual bool allFetched() const { return true; }
    virtual int fetchMore(int /*n*/) { return 0; }
    // all rows of the set, counted where they live (the server) without fetching them
    virtual qint64 totalCount() { return rowCount(); }
    virtual QVariant value(int row, int field) const = 0;
    // a whole number below valueCodeCount(field) that the rows with the same value of a field
    // share, where the set keeps that value once (a customer's name on each of his invoices);
    // -1 for a row without one. Sorting ranks such a field's values once, not row by row.
    virtual int valueCode(int /*row*/, int /*field*/) const { return -1; }
    virtual int valueCodeCount(int /*field*/) const { return 0; }

    virtual int currentRow() const = 0;
    // in insert: the row the new row stands before (rowCount for an append); else -1
    virtual int insertRow() const { return state() == EditState::Insert ? rowCount() : -1; }
    virtual bool moveTo(int row) = 0;
    // the current row's value (in edit: what was written so far)
    virtual QVariant currentValue(int field) const = 0;
    virtual void setCurrentValue(int field, const QVariant& v) = 0;
    virtual void edit() = 0;
    virtual void post() = 0;
    virtual void cancel() = 0;
    virtual void remove() = 0;
    virtual void refresh() = 0;
    virtual bool locate(const QString& field, const QVariant& value) = 0;

    // the key of a row (the key field, e.g. ID) for keeping the focus across refreshes
    virtual QVariant key(int row) const = 0;
    virtual QString keyField() const = 0;
    virtual void setKeyField(const QString& f) = 0;

    // the data-set filter in the filter grammar ("NAME1 like '%x%'"); empty: none
    virtual void setFilterText(const QString& text) = 0;
    virtual QString filterText() const = 0;
    // the filter runs where the rows live (a server's WHERE with parameters)
    virtual void setServerFilter(bool /*on*/) { }

protected:
    Listener* listener_ = nullptr;
};

} // namespace ui
