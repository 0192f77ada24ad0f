#include "platform/ui/grid/GridView.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ui {

GridView::GridView(QWidget* parent)
    : QTreeView(parent)
    , rows_(new RowSourceModel(this))
    , proxy_(new SortFilterModel(this))
{
    proxy_->setSourceModel(rows_);
    setModel(proxy_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &GridView::headerClicked);
    // widths the user drags are the columns' widths (stored with the layout)
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        auto& cols = rows_->columns();
        if (section >= 0 && size_t(section) < cols.size() && size > 0 && !isColumnHidden(section))
            cols[size_t(section)].width = size;
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (resetting_)
            return;
        keptSelection_.clear();
        if (RowSource* src = rows_->rowSource())
            for (const QModelIndex& i : selectionModel()->selectedRows())
                keptSelection_ << src->key(proxy_->mapToSource(i).row()).toString();
        if (onSelectionChanged)
            onSelectionChanged();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!resetting_)
            keptScroll_ = v;
    });
    // after the rows were replaced (a refresh) the focus goes where the data set stands
    // and selection and scroll position stay as they were
    connect(proxy_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] {
        restorePosition();
        resetting_ = false;
        emit footerChanged();
    });
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, [this] { emit footerChanged(); });
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] { emit footerChanged(); });
    connect(proxy_, &QAbstractItemModel::dataChanged, this, [this] { emit footerChanged(); });
}

void GridView::setDataSource(DataSource* source)
{
    if (DataSource* old = rows_->dataSource())
        disconnect(old, nullptr, this, nullptr);
    if (source && source->source() && gridMode())
        source->source()->setServerFilter(true);
    rows_->setDataSource(source);
    if (source)
        connect(source, &DataSource::scrolled, this, &GridView::followDataSet);
    applyColumns();
    followDataSet();
}

void GridView::restorePosition()
{
    followDataSet();
    RowSource* src = rows_->rowSource();
    if (src && !keptSelection_.isEmpty()) {
        QItemSelection sel;
        for (int r = 0; r < proxy_->rowCount(); ++r)
            if (keptSelection_.contains(src->key(sourceRowOf(r)).toString()))
                sel.select(proxy_->index(r, 0), proxy_->index(r, proxy_->columnCount() - 1));
        selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    doItemsLayout(); // the scroll range of the new rows
    verticalScrollBar()->setValue(keptScroll_);
}

void GridView::setColumns(std::vector<GridColumn> cols)
{
    rows_->setColumns(std::move(cols));
    applyColumns();
}

GridColumn* GridView::column(const QString& field)
{
    const int i = rows_->columnOfField(field);
    return i >= 0 ? &rows_->columns()[size_t(i)] : nullptr;
}

void GridView::applyColumns()
{
    const auto& cols = rows_->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        setColumnHidden(int(i), !cols[i].visible());
        header()->resizeSection(int(i), cols[i].width);
    }
}

std::vector<int> GridView::visualOrder() const
{
    std::vector<int> out;
    for (int v = 0; v < header()->count(); ++v)
        out.push_back(header()->logicalIndex(v));
    return out;
}

void GridView::headerClicked(int section)
{
    if (gridMode()) {
        // the view does not sort in grid mode; the system code may leave it
        if (onSortingChanged)
            onSortingChanged();
        return;
    }
    const GridColumn& c = rows_->columns()[size_t(section)];
    const SortDirection next
        = c.sort == SortDirection::Ascending ? SortDirection::Descending : SortDirection::Ascending;
    sortBy(c.field, next, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
}

void GridView::sortBy(const QString& field, SortDirection d, bool add)
{
    if (gridMode()) {
        if (onSortingChanged)
            onSortingChanged();
        if (gridMode())
            return;
    }
    auto& cols = rows_->columns();
    const int target = rows_->columnOfField(field);
    if (target < 0)
        return;
    int next = 0;
    for (auto& c : cols) {
        if (!add && &c != &cols[size_t(target)]) {
            c.sort = SortDirection::None;
            c.sortIndex = -1;
        } else if (&c != &cols[size_t(target)] && c.sort != SortDirection::None) {
            next = std::max(next, c.sortIndex + 1);
        }
    }
    GridColumn& t = cols[size_t(target)];
    if (t.sort == SortDirection::None || !add)
        t.sortIndex = d == SortDirection::None ? -1 : next;
    t.sort = d;
    if (d == SortDirection::None)
        t.sortIndex = -1;
    proxy_->applySorting();
    header()->setSortIndicatorShown(d != SortDirection::None);
    header()->setSortIndicator(target, d == SortDirection::Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (onSortingChanged)
        onSortingChanged();
}

void GridView::clearSorting()
{
    for (auto& c : rows_->columns()) {
        c.sort = SortDirection::None;
        c.sortIndex = -1;
    }
    proxy_->applySorting();
    header()->setSortIndicatorShown(false);
}

void GridView::setColumnFilter(const QString& field, const ColumnFilter& f)
{
    const int col = rows_->columnOfField(field);
    if (col < 0)
        return;
    if (gridMode()) {
        if (onFilterChanged)
            onFilterChanged();
        if (gridMode())
            return;
    }
    proxy_->setColumnFilter(col, f);
    emit footerChanged();
    if (onFilterChanged)
        onFilterChanged();
}

void GridView::clearColumnFilters()
{
    proxy_->clearColumnFilters();
    emit footerChanged();
    if (onFilterChanged)
        onFilterChanged();
}

QStringList GridView::filterValueList(const QString& field)
{
    const int col = rows_->columnOfField(field);
    if (col < 0)
        return {};
    bool cancel = false;
    if (onFilterGetValueList)
        onFilterGetValueList(col, cancel);
    if (cancel)
        return {};
    return QStringList { QStringLiteral("(Alle)") } + proxy_->distinctTexts(col);
}

void GridView::setGridMode(bool on, int bufferCount)
{
    if (on) {
        proxy_->clearColumnFilters();
        clearSorting();
        if (RowSource* src = rows_->rowSource())
            src->setServerFilter(true); // a data-set filter goes to the server as parameters
    }
    rows_->setGridMode(on, bufferCount);
    // a set that fits one buffer needs no grid mode
    if (on && rows_->rowSource() && rows_->rowSource()->allFetched())
        rows_->setGridMode(false, bufferCount);
    emit footerChanged();
}

QVariant GridView::summaryValue(const SummaryItem& item) const
{
    const int col = rows_->columnOfField(item.field);
    if (col < 0)
        return {};
    double sum = 0;
    int count = 0;
    QVariant best;
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const QVariant v = rows_->value(sourceRowOf(r), col);
        if (v.isNull() || !v.isValid())
            continue;
        ++count;
        if (item.kind == SummaryKind::Sum || item.kind == SummaryKind::Avg)
            sum += v.toDouble();
        else if (item.kind == SummaryKind::Min && (best.isNull() || compareGridValues(v, best) < 0))
            best = v;
        else if (item.kind == SummaryKind::Max && (best.isNull() || compareGridValues(v, best) > 0))
            best = v;
    }
    switch (item.kind) {
    case SummaryKind::Sum:
        return std::round(sum * 100.0) / 100.0;
    case SummaryKind::Count:
        return count;
    case SummaryKind::Avg:
        return count ? QVariant(sum / count) : QVariant();
    default:
        return best;
    }
}

QString GridView::footerText(const QString& field) const
{
    for (const SummaryItem& item : footer_) {
        if (item.field.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant v = summaryValue(item);
        if (v.isNull() || !v.isValid())
            return {};
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return rtl::FormatFloat(item.format.isEmpty() ? QStringLiteral("0.##") : item.format, v.toDouble());
        return rows_->displayText(rows_->columnOfField(field), v);
    }
    return {};
}

int GridView::focusedRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int GridView::sourceRowOf(int viewRow) const
{
    return proxy_->mapToSource(proxy_->index(viewRow, 0)).row();
}

bool GridView::focusRow(int viewRow)
{
    if (viewRow < 0 || viewRow >= proxy_->rowCount())
        return false;
    const QModelIndex i = proxy_->index(viewRow, 0);
    setCurrentIndex(i);
    scrollTo(i);
    return true;
}

bool GridView::focusFirst()
{
    return focusRow(0);
}

bool GridView::focusKey(const QVariant& key)
{
    RowSource* src = rows_->rowSource();
    if (!src)
        return false;
    for (int r = 0; r < proxy_->rowCount(); ++r)
        if (src->key(sourceRowOf(r)) == key)
            return focusRow(r);
    return false;
}

QVariant GridView::focusedKey() const
{
    RowSource* src = rows_->rowSource();
    const int r = focusedRow();
    return src && r >= 0 ? src->key(sourceRowOf(r)) : QVariant();
}

QVariantList GridView::selectedKeys() const
{
    QVariantList out;
    RowSource* src = rows_->rowSource();
    if (!src)
        return out;
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        out << src->key(proxy_->mapToSource(i).row());
    if (out.isEmpty() && focusedRow() >= 0)
        out << focusedKey();
    return out;
}

QVariant GridView::nextKeyAfterDelete() const
{
    RowSource* src = rows_->rowSource();
    const int r = focusedRow();
    if (!src || r < 0)
        return {};
    if (r + 1 < proxy_->rowCount())
        return src->key(sourceRowOf(r + 1));
    if (r > 0)
        return src->key(sourceRowOf(r - 1));
    return {};
}

QVariant GridView::cellValue(int viewRow, const QString& field) const
{
    const int col = rows_->columnOfField(field);
    return col < 0 ? QVariant() : rows_->value(sourceRowOf(viewRow), col);
}

QString GridView::cellText(int viewRow, const QString& field) const
{
    const int col = rows_->columnOfField(field);
    return col < 0 ? QString() : rows_->displayText(col, cellValue(viewRow, field));
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (syncing_ || (current.row() == previous.row() && previous.isValid() == current.isValid()))
        return;
    RowSource* src = rows_->rowSource();
    if (src && current.isValid()) {
        const int row = proxy_->mapToSource(current).row();
        if (row != src->currentRow()) {
            syncing_ = true;
            try {
                src->moveTo(row);
            } catch (const std::exception& e) {
                // a pending edit that cannot be posted keeps the data set where it is
                syncing_ = false;
                showMessage({ Icon::Error, QString(), QString::fromUtf8(e.what()) });
                followDataSet();
                return;
            }
            syncing_ = false;
        }
    }
    if (onFocusedRowChanged)
        onFocusedRowChanged();
}

void GridView::followDataSet()
{
    if (syncing_)
        return;
    RowSource* src = rows_->rowSource();
    if (!src)
        return;
    const int row = src->currentRow();
    if (row < 0 || row >= rows_->rowCount())
        return;
    const QModelIndex i = proxy_->mapFromSource(rows_->index(row, 0));
    if (!i.isValid() || i == currentIndex())
        return;
    syncing_ = true;
    // a move inside the selection keeps it; elsewhere the row becomes the selection
    const bool inSelection = selectionModel()->isRowSelected(i.row(), i.parent());
    // a move of the data set can come before a refresh of the rows: the selection kept for
    // the refresh stays the one the user made
    const bool wasResetting = resetting_;
    resetting_ = true;
    selectionModel()->setCurrentIndex(i,
        inSelection ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    resetting_ = wasResetting;
    syncing_ = false;
    scrollTo(i);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTreeView::mouseDoubleClickEvent(e);
    if (onDblClick)
        onDblClick(indexAt(e->position().toPoint()));
}

void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!onCellStyle)
        return QTreeView::drawRow(painter, option, index);
    QStyleOptionViewItem o = option;
    onCellStyle(proxy_->mapToSource(index).row(), o);
    QTreeView::drawRow(painter, o, index);
}

} // namespace ui
