/*
 * Feeds a Qt table view from a DataSource and keeps the shown rows in step with it. Opening,
 * closing and refreshing the source go through reset, while single rows that come, go or change
 * are passed on as the matching Qt row signals. A row being inserted stands among the fetched ones
 * at newRow_, so behind it the row numbers of model and data set differ by one, and dataRow and
 * modelRow translate between them. fetching_ marks the fetches the model makes itself, so that the
 * rowsFetched handler leaves them alone. Cell contents run from value through displayText to data.
 */
#include "platform/ui/grid/RowSourceModel.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

#include <cmath>

namespace ui {

RowSourceModel::RowSourceModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void RowSourceModel::setDataSource(DataSource* source)
{
    // The old source may live on, so its signals are cut before source_ changes; otherwise they
    // would go on shifting rows that belong to the new one.
    for (const auto& c : conns_)
        disconnect(c);
    conns_.clear();
    source_ = source;
    connectSource();
    reset();
}

void RowSourceModel::connectSource()
{
    if (!source_)
        return;
    auto doReset = [this] { reset(); };
    conns_ << connect(source_, &DataSource::opened, this, doReset);
    conns_ << connect(source_, &DataSource::closed, this, doReset);
    conns_ << connect(source_, &DataSource::refreshed, this, doReset);
    conns_ << connect(source_, &DataSource::dataSetChanged, this, doReset);
    conns_ << connect(source_, &DataSource::rowsFetched, this, [this](int, int) {
        // reset, fetchAll and fetchMore take up the new rows themselves once their fetch is done;
        // announcing them here too would put a row insertion inside a running model reset.
        if (fetching_)
            return;
        showFetchedRows(); // rows fetched by someone else (a locate, a move) come into view
    });
    conns_ << connect(source_, &DataSource::stateChanged, this, [this] { followInsert(); });
    conns_ << connect(source_, &DataSource::rowInserted, this, [this](int row) {
        // A number beyond the end means the model is out of step with the data set, so the rows
        // are counted anew.
        if (row > dataCount())
            return reset();
        // a row coming in before the new one pushes it down
        const int at = newRow_ >= 0 && row >= newRow_ ? row + 1 : row;
        // With newRow_ at 2, a data row coming in at 1 takes model row 1 and newRow_ becomes 3;
        // one coming in at 2 takes model row 3 and newRow_ stays.
        beginInsertRows({}, at, at);
        if (newRow_ >= 0 && row < newRow_)
            ++newRow_;
        ++rows_;
        endInsertRows();
    });
    conns_ << connect(source_, &DataSource::rowRemoved, this, [this](int row) {
        if (row >= dataCount())
            return reset();
        // Translated while newRow_ still has its old value; only then may the removal of a row
        // before it move it up.
        const int at = modelRow(row);
        beginRemoveRows({}, at, at);
        if (newRow_ >= 0 && row < newRow_)
            --newRow_;
        --rows_;
        endRemoveRows();
    });
    conns_ << connect(source_, &DataSource::rowChanged, this, [this](int row) {
        if (row < dataCount())
            emit dataChanged(index(modelRow(row), 0), index(modelRow(row), columnCount() - 1));
    });
    conns_ << connect(source_, &DataSource::fieldChanged, this, [this](int) {
        RowSource* src = rowSource();
        // A written field belongs to the new row while there is one, else to the current row. The
        // whole row is announced because computed columns may read the field.
        const int row = newRow_ >= 0 ? newRow_ : src ? modelRow(src->currentRow()) : -1;
        if (row >= 0 && row < rows_)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void RowSourceModel::setColumns(std::vector<GridColumn> cols)
{
    beginResetModel();
    columns_ = std::move(cols);
    // fieldOf_ runs parallel to columns_ and is read by column number, so both change within the
    // same model reset.
    fieldOf_.clear();
    RowSource* src = rowSource();
    for (const GridColumn& c : columns_)
        fieldOf_.push_back(src && !c.calc ? src->fieldIndex(c.field) : -1);
    endResetModel();
}

int RowSourceModel::columnOfField(const QString& field) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Fetches first and counts afterwards: up to buffer_ rows in grid mode, otherwise until the source
// has no more. The field numbers are looked up again too, as they depend on the source. A missing
// or inactive source leaves the model without rows.
void RowSourceModel::reset()
{
    beginResetModel();
    RowSource* src = rowSource();
    fieldOf_.clear();
    for (const GridColumn& c : columns_)
        fieldOf_.push_back(src && !c.calc ? src->fieldIndex(c.field) : -1);
    if (src && src->active()) {
        fetching_ = true;
        if (gridMode_) {
            // With a buffer of 100 and 30 rows already fetched, 70 more are asked for.
            if (src->rowCount() < buffer_ && !src->allFetched())
                src->fetchMore(buffer_ - src->rowCount());
            if (src->allFetched())
                gridMode_ = false; // the whole set fits one buffer
        } else {
            // A fetch that brings nothing ends the loop even if the source does not report its
            // end; without that it would spin forever.
            while (!src->allFetched())
                if (src->fetchMore(1000) == 0)
                    break;
        }
        fetching_ = false;
        rows_ = src->rowCount();
        newRow_ = src->insertRow();
        if (newRow_ >= 0) {
            // The new row can stand at most behind the last fetched one: with 3 rows and an insert
            // position of 7 it gets model row 3, and the model shows 4 rows.
            newRow_ = std::min(newRow_, rows_);
            ++rows_;
        }
    } else {
        rows_ = 0;
        newRow_ = -1;
    }
    endResetModel();
}

void RowSourceModel::followInsert()
{
    RowSource* src = rowSource();
    const int want = src && src->active() ? src->insertRow() : -1;
    // Only the coming or going of the new row counts here; a state change that leaves it as it was
    // has nothing to do.
    if ((want >= 0) == (newRow_ >= 0))
        return;
    // Set around the row signals, so that slots running on them can ask shifting().
    shifting_ = true;
    if (want < 0) {
        // posted (the row comes in by its own insert event) or cancelled
        beginRemoveRows({}, newRow_, newRow_);
        newRow_ = -1;
        --rows_;
        endRemoveRows();
    } else {
        // newRow_ is still -1 at this point, so rows_ counts data rows only and is the last
        // possible place.
        const int at = std::min(want, rows_);
        beginInsertRows({}, at, at);
        newRow_ = at;
        ++rows_;
        endInsertRows();
    }
    shifting_ = false;
}

// With newRow_ at 2, model rows 0, 1, 2, 3 are data rows 0, 1, -1, 2; modelRow takes data row 2
// back to 3.
int RowSourceModel::dataRow(int modelRow) const
{
    if (newRow_ < 0 || modelRow < newRow_)
        return modelRow;
    return modelRow == newRow_ ? -1 : modelRow - 1;
}

int RowSourceModel::modelRow(int dataRow) const
{
    if (dataRow < 0)
        return -1;
    return newRow_ >= 0 && dataRow >= newRow_ ? dataRow + 1 : dataRow;
}

QVariant RowSourceModel::key(int modelRow) const
{
    RowSource* src = rowSource();
    const int row = dataRow(modelRow);
    return src && row >= 0 ? src->key(row) : QVariant();
}

void RowSourceModel::setGridMode(bool on, int bufferCount)
{
    gridMode_ = on;
    // At least one row, since fetchMore asks for buffer_ rows and would otherwise ask for none.
    buffer_ = std::max(1, bufferCount);
    reset();
}

void RowSourceModel::fetchAll()
{
    RowSource* src = rowSource();
    if (!src || src->allFetched())
        return;
    fetching_ = true;
    while (!src->allFetched())
        if (src->fetchMore(1000) == 0)
            break;
    fetching_ = false;
    // The views get one insertion for the whole fetch instead of one per thousand rows.
    showFetchedRows();
}

void RowSourceModel::showFetchedRows()
{
    RowSource* src = rowSource();
    // With 100 data rows and a new row, rows_ is 101; once the source has 150, now is 151 and
    // model rows 101 to 150 are inserted at the end. A count that did not grow changes nothing.
    const int now = (src ? src->rowCount() : 0) + (newRow_ >= 0 ? 1 : 0);
    if (now > rows_) {
        beginInsertRows({}, rows_, now - 1);
        rows_ = now;
        endInsertRows();
    }
}

int RowSourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int RowSourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RowSourceModel::value(int row, int column) const
{
    RowSource* src = rowSource();
    if (!src || row < 0 || row >= rows_ || column < 0 || column >= int(columns_.size()))
        return {};
    const GridColumn& c = columns_[size_t(column)];
    const int f = fieldOf_[size_t(column)];
    QVariant v;
    // Outside insert newRow_ is -1, which no row that passed the check above can equal.
    if (row == newRow_) {
        // the new row has what was written so far; computed columns wait for the posted row
        if (!c.calc && f >= 0)
            v = src->currentValue(f);
    } else if (const int dr = dataRow(row); c.calc) {
        v = c.calc(*src, dr);
    } else if (f >= 0) {
        // the row in edit shows what was written so far
        v = src->state() == EditState::Edit && dr == src->currentRow() ? src->currentValue(f) : src->value(dr, f);
    }
    // Halves round away from zero: 0.125 becomes 12.5, then 13, then 0.13. A null stays null
    // instead of turning into 0.
    if (c.roundCents && !v.isNull() && v.canConvert<double>())
        v = std::round(v.toDouble() * 100.0) / 100.0;
    return v;
}

int RowSourceModel::valueCode(int row, int column) const
{
    RowSource* src = rowSource();
    if (!src || row < 0 || row >= rows_ || row == newRow_ || column < 0 || column >= int(columns_.size()))
        return -1;
    const GridColumn& c = columns_[size_t(column)];
    const int f = fieldOf_[size_t(column)];
    const int dr = dataRow(row);
    // SortFilterModel ranks rows by these codes instead of their values, so a cell whose value
    // here may differ from the stored one must not give a code.
    if (c.calc || c.roundCents || f < 0 || (src->state() == EditState::Edit && dr == src->currentRow()))
        return -1;
    return src->valueCode(dr, f);
}

int RowSourceModel::valueCodeCount(int column) const
{
    RowSource* src = rowSource();
    if (!src || column < 0 || column >= int(columns_.size()))
        return 0;
    const GridColumn& c = columns_[size_t(column)];
    const int f = fieldOf_[size_t(column)];
    // Zero makes SortFilterModel::codeRanks give up, and the column is ranked by its values.
    return c.calc || c.roundCents || f < 0 ? 0 : src->valueCodeCount(f);
}

// The value list comes before the null check, so an entry for null can supply a text. After it the
// column's format counts before the field's, and a currency field with neither gets two decimals.
QString RowSourceModel::displayText(int column, const QVariant& v) const
{
    const GridColumn& c = columns_.at(size_t(column));
    if (!c.valueList.empty()) {
        // The comparison as text lets an entry with the text "1" match the number 1. Null is kept
        // out of it, as its text is empty and would match an entry with an empty text.
        for (const ValueListItem& item : c.valueList)
            if (item.value == v || (!v.isNull() && item.value.toString() == v.toString()))
                return item.text;
    }
    if (v.isNull() || !v.isValid())
        return {};
    QString format = c.displayFormat;
    RowSource* src = rowSource();
    const int f = fieldOf_.size() > size_t(column) ? fieldOf_[size_t(column)] : -1;
    RowField field;
    if (src && f >= 0)
        field = src->field(f);
    if (format.isEmpty())
        format = field.displayFormat;
    if (format.isEmpty() && field.kind == FieldKind::Currency)
        format = QStringLiteral("#,##0.00"); // amounts show their cents
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return rtl::FormatFloat(format, v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Without a format the number is printed as an integer, so that large ones keep digits a
        // double could not hold.
        return format.isEmpty() ? QString::number(v.toLongLong()) : rtl::FormatFloat(format, v.toDouble());
    case QMetaType::QDate:
        return rtl::DateToStr(v.toDate());
    case QMetaType::QDateTime:
        return field.kind == FieldKind::Date ? rtl::DateToStr(v.toDateTime().date())
                                             : rtl::DateTimeToStr(v.toDateTime());
    case QMetaType::QTime:
        return rtl::TimeToStr(v.toTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    default:
        return v.toString();
    }
}

QVariant RowSourceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // check cells show a box, not a text
    const bool check = columns_[size_t(index.column())].editor == EditorKind::Check;
    switch (role) {
    case Qt::DisplayRole:
        return check ? QVariant(QString()) : QVariant(displayText(index.column(), value(index.row(), index.column())));
    case Qt::CheckStateRole:
        if (!check)
            return {};
        return value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::EditRole:
    case ValueRole:
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_[size_t(index.column())].alignment);
    default:
        return {};
    }
}

QVariant RowSourceModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size())) {
        const GridColumn& c = columns_[size_t(section)];
        if (!c.caption.isEmpty())
            return c.caption;
        RowSource* src = rowSource();
        // Looked up by name, because fieldOf_ holds -1 for computed columns; one that carries a
        // field's name still gets that field's label.
        const int f = src ? src->fieldIndex(c.field) : -1;
        return f >= 0 ? src->field(f).label : c.field;
    }
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags RowSourceModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    RowSource* src = rowSource();
    if (!index.isValid() || !src || src->readOnly())
        return f;
    // Computed columns and those whose field is missing have -1 here and so stay without the
    // editable flag.
    const int field = fieldOf_.size() > size_t(index.column()) ? fieldOf_[size_t(index.column())] : -1;
    if (field >= 0 && !columns_[size_t(index.column())].readOnly && !src->field(field).readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RowSourceModel::canFetchMore(const QModelIndex& parent) const
{
    RowSource* src = rowSource();
    return !parent.isValid() && gridMode_ && src && src->active() && !src->allFetched();
}

void RowSourceModel::fetchMore(const QModelIndex& parent)
{
    RowSource* src = rowSource();
    if (parent.isValid() || !src)
        return;
    // The source's own rowsFetched signal is ignored during the call; showFetchedRows then inserts
    // what came in, which may be fewer rows than asked for.
    fetching_ = true;
    src->fetchMore(buffer_);
    fetching_ = false;
    showFetchedRows();
}

} // namespace ui
