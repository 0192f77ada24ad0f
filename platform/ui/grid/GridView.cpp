#include "platform/ui/grid/GridView.h"

#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/ColumnFilterPopup.h"
#include "platform/ui/grid/GridHeader.h"

#include "platform/ui/core/Message.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace ui {

GridView::GridView(QWidget* parent)
    : QTreeView(parent)
    , rows_(new RowSourceModel(this))
    , proxy_(new SortFilterModel(this))
    , groups_(nullptr)
    , header_(new GridHeader(this))
    , editors_(new CellEditors(this))
{
    setHeader(header_);
    setItemDelegate(editors_);
    // connected first: the footer texts are summed again before anyone shows them
    connect(this, &GridView::footerChanged, this, [this] { footerTexts_.clear(); });
    proxy_->setSourceModel(rows_);
    groups_ = new GroupModel(proxy_, this);
    groups_->setFooterItems(&footer_);
    setRootIsDecorated(false);
    setIndentation(0);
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
        if (!fitting_ && section >= 0 && size_t(section) < cols.size() && size > 0 && !isColumnHidden(section))
            cols[size_t(section)].width = size;
    });
    installModel(proxy_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!resetting_)
            keptScroll_ = v;
    });
    // after the rows were replaced (a refresh) the focus goes where the data set stands
    // and selection and scroll position stay as they were
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (grouped())
            expanded_.insert(groups_->groupPath(groups_->groupOf(i)));
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (grouped())
            expanded_.erase(groups_->groupPath(groups_->groupOf(i)));
    });
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, [this] { emit footerChanged(); });
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] { emit footerChanged(); });
    connect(proxy_, &QAbstractItemModel::dataChanged, this, [this] { emit footerChanged(); });
}

void GridView::installModel(QAbstractItemModel* m)
{
    if (model() == m)
        return;
    QItemSelectionModel* old = selectionModel();
    if (QAbstractItemModel* before = model())
        disconnect(before, nullptr, this, nullptr);
    setModel(m);
    delete old;
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridView::selectionChangedByUser);
    // connected after the tree view's own handlers: the view has forgotten its rows when the
    // focus goes where the data set stands and selection and scroll position come back
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(m, &QAbstractItemModel::modelReset, this, [this] {
        restorePosition();
        resetting_ = false;
        emit footerChanged();
    });
    // the texts of the rows count for the widths their columns need: the widths are fitted
    // again once the rows have changed (once per turn of the event loop)
    auto spaeter = [this] {
        if (refitPending_)
            return;
        refitPending_ = true;
        QTimer::singleShot(0, this, [this] {
            refitPending_ = false;
            setAutoColumnWidth(autoWidth_);
        });
    };
    connect(m, &QAbstractItemModel::modelReset, this, spaeter);
    connect(m, &QAbstractItemModel::rowsInserted, this, spaeter);
    connect(m, &QAbstractItemModel::layoutChanged, this, spaeter);
}

void GridView::selectionChangedByUser()
{
    if (resetting_)
        return;
    keptSelection_.clear();
    if (rows_->rowSource())
        for (const QModelIndex& i : selectionModel()->selectedRows()) {
            const int r = viewRowOf(i);
            if (r >= 0)
                keptSelection_ << rows_->key(sourceRowOf(r)).toString();
        }
    if (onSelectionChanged)
        onSelectionChanged();
}

QModelIndex GridView::viewIndex(int viewRow, int column) const
{
    return grouped() ? groups_->indexOfRow(viewRow, column) : proxy_->index(viewRow, column);
}

int GridView::viewRowOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    return index.model() == groups_ ? groups_->rowOf(index) : index.row();
}

int GridView::dataRowOf(const QModelIndex& index) const
{
    const int viewRow = viewRowOf(index);
    return viewRow < 0 ? -1 : rows_->dataRow(sourceRowOf(viewRow));
}

void GridView::setDataSource(DataSource* source)
{
    if (DataSource* old = rows_->dataSource())
        disconnect(old, nullptr, this, nullptr);
    if (source && source->source() && gridMode())
        source->source()->setServerFilter(true);
    rows_->setDataSource(source);
    if (source) {
        connect(source, &DataSource::scrolled, this, &GridView::followDataSet);
        // the row being inserted becomes the current row, the posted one takes its place
        connect(source, &DataSource::stateChanged, this, &GridView::followDataSet);
        connect(source, &DataSource::rowInserted, this, &GridView::followDataSet);
    }
    applyColumns();
    followDataSet();
}

void GridView::restorePosition()
{
    restoreExpansion();
    followDataSet();
    RowSource* src = rows_->rowSource();
    if (src && !keptSelection_.isEmpty()) {
        QItemSelection sel;
        for (int r = 0; r < proxy_->rowCount(); ++r)
            if (keptSelection_.contains(rows_->key(sourceRowOf(r)).toString()))
                sel.select(viewIndex(r, 0), viewIndex(r, proxy_->columnCount() - 1));
        selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (!isVisible()) {
        // a hidden view lays its rows out once, when it is shown
        layoutPending_ = true;
        return;
    }
    doItemsLayout(); // the scroll range of the new rows
    verticalScrollBar()->setValue(keptScroll_);
}

void GridView::showEvent(QShowEvent* e)
{
    QTreeView::showEvent(e);
    if (layoutPending_) {
        doItemsLayout();
        verticalScrollBar()->setValue(keptScroll_);
    }
    if (scrollPending_ && currentIndex().isValid())
        scrollTo(currentIndex());
    layoutPending_ = scrollPending_ = false;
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
    const std::vector<int>& grouped = groups_->groupColumns();
    for (size_t i = 0; i < cols.size(); ++i) {
        // a grouped column shows in its group rows, not as a column
        const bool inGroups = std::find(grouped.begin(), grouped.end(), int(i)) != grouped.end();
        // so does the preview's column in the previews
        setColumnHidden(int(i), !cols[i].visible() || inGroups || isPreviewColumn(int(i)));
    }
    setAutoColumnWidth(autoWidth_);
}

void GridView::resizeEvent(QResizeEvent* e)
{
    QTreeView::resizeEvent(e);
    fitColumns();
}

bool GridView::passGridMode(const std::function<void()>& hook)
{
    if (gridMode() && hook)
        hook();
    return !gridMode();
}

void GridView::groupBy(const QString& field, int index)
{
    const int target = rows_->columnOfField(field);
    if (target < 0)
        return;
    if (!passGridMode(onSortingChanged))
        return;
    QStringList order = groupedFields();
    order.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    order.insert(index < 0 || index > order.size() ? order.size() : index, rows_->columns()[size_t(target)].field);
    for (auto& c : rows_->columns())
        c.groupIndex = int(order.indexOf(c.field));
    applyGrouping();
    if (onSortingChanged)
        onSortingChanged();
}

void GridView::ungroup(const QString& field)
{
    QStringList order = groupedFields();
    if (!order.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; }))
        return;
    for (auto& c : rows_->columns())
        c.groupIndex = int(order.indexOf(c.field));
    applyGrouping();
    if (onSortingChanged)
        onSortingChanged();
}

void GridView::clearGrouping()
{
    for (auto& c : rows_->columns())
        c.groupIndex = -1;
    applyGrouping();
}

QStringList GridView::groupedFields() const
{
    std::vector<const GridColumn*> grouped;
    for (const GridColumn& c : rows_->columns())
        if (c.groupIndex >= 0)
            grouped.push_back(&c);
    std::stable_sort(grouped.begin(), grouped.end(),
        [](const GridColumn* a, const GridColumn* b) { return a->groupIndex < b->groupIndex; });
    QStringList out;
    for (const GridColumn* c : grouped)
        out << c->field;
    return out;
}

void GridView::applyGrouping()
{
    std::vector<int> cols;
    if (!gridMode())
        for (const QString& f : groupedFields())
            cols.push_back(rows_->columnOfField(f));
    const bool wasResetting = resetting_;
    resetting_ = true;
    proxy_->setGroupColumns(cols);
    if (!gridMode())
        proxy_->applySorting();
    groups_->setGroupColumns(cols);
    // group rows draw their own open mark; data rows keep their columns unindented
    setItemsExpandable(!cols.empty());
    installModel(cols.empty() ? static_cast<QAbstractItemModel*>(proxy_) : groups_);
    applyColumns();
    resetting_ = wasResetting;
    restorePosition();
    emit groupingChanged();
    emit footerChanged();
}

void GridView::restoreExpansion()
{
    if (!grouped())
        return;
    const auto& nodes = groups_->groups();
    for (size_t n = 0; n < nodes.size(); ++n)
        if (expanded_.count(groups_->groupPath(int(n))))
            setExpanded(groups_->indexOfGroup(int(n)), true);
}

void GridView::expandAllGroups()
{
    if (!grouped())
        return;
    for (size_t n = 0; n < groups_->groups().size(); ++n)
        setExpanded(groups_->indexOfGroup(int(n)), true);
}

void GridView::collapseAllGroups()
{
    if (!grouped())
        return;
    for (size_t n = 0; n < groups_->groups().size(); ++n)
        setExpanded(groups_->indexOfGroup(int(n)), false);
    expanded_.clear();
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
    if (!headerSorting_)
        return;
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
    if (!passGridMode(onSortingChanged))
        return;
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
    if (!passGridMode(onFilterChanged))
        return;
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

ColumnFilterPopup* GridView::showFilterPopup(const QString& field)
{
    const QStringList items = filterValueList(field);
    if (items.isEmpty())
        return nullptr; // cancelled by the system code (grid mode)
    const int col = columnIndex(field);
    auto* popup = new ColumnFilterPopup(this, field, items);
    const int x = header_->sectionViewportPosition(col);
    popup->resize(std::max(header_->sectionSize(col), 180), popup->sizeHint().height());
    popup->move(header_->viewport()->mapToGlobal(QPoint(x, header_->height())));
    popup->show();
    return popup;
}

void GridView::setEditable(bool on)
{
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

bool GridView::event(QEvent* e)
{
    // the key of an open editor comes here too when the editor does not want it
    if (e->type() == QEvent::ShortcutOverride && f2OpensCell_ && editable()) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F2 && k->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
            e->accept();
            return true;
        }
    }
    return QTreeView::event(e);
}

void GridView::setFilterButtonsShown(bool on)
{
    header_->setFilterButtonsShown(on);
}

void GridView::setGridMode(bool on, int bufferCount)
{
    if (on) {
        proxy_->clearColumnFilters();
        proxy_->setGroupColumns({});
        clearSorting();
        if (RowSource* src = rows_->rowSource())
            src->setServerFilter(true); // a data-set filter goes to the server as parameters
    }
    rows_->setGridMode(on, bufferCount);
    // a set that fits one buffer needs no grid mode
    if (on && rows_->rowSource() && rows_->rowSource()->allFetched())
        rows_->setGridMode(false, bufferCount);
    applyGrouping(); // no groups in grid mode
    emit footerChanged();
}

QVariant GridView::summaryValue(const SummaryItem& item) const
{
    const int col = rows_->columnOfField(item.field);
    if (col < 0)
        return {};
    Summarizer sum(item.kind);
    const int n = proxy_->rowCount();
    if (n == rows_->rowCount()) {
        for (int r = 0; r < n; ++r) // no row filtered out: in the data set's order
            sum.add(rows_->value(r, col));
    } else {
        for (int r = 0; r < n; ++r)
            sum.add(rows_->value(sourceRowOf(r), col));
    }
    return sum.result();
}

QString GridView::footerText(const QString& field) const
{
    const QString key = field.toUpper();
    if (auto it = footerTexts_.find(key); it != footerTexts_.end())
        return it->second;
    QString text;
    for (const SummaryItem& item : footer_)
        if (item.field.compare(field, Qt::CaseInsensitive) == 0) {
            const int col = rows_->columnOfField(field);
            text = summaryText(item, summaryValue(item), [&](const QVariant& v) { return rows_->displayText(col, v); });
            break;
        }
    footerTexts_[key] = text;
    return text;
}

int GridView::focusedRow() const
{
    return viewRowOf(currentIndex());
}

int GridView::sourceRowOf(int viewRow) const
{
    return viewRow >= 0 && viewRow < proxy_->rowCount() ? proxy_->sourceRow(viewRow) : -1;
}

bool GridView::focusRow(int viewRow)
{
    if (viewRow < 0 || viewRow >= proxy_->rowCount())
        return false;
    const QModelIndex i = viewIndex(viewRow, 0);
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
        if (rows_->key(sourceRowOf(r)) == key)
            return focusRow(r);
    return false;
}

QVariant GridView::focusedKey() const
{
    RowSource* src = rows_->rowSource();
    const int r = focusedRow();
    return src && r >= 0 ? rows_->key(sourceRowOf(r)) : QVariant();
}

QVariantList GridView::selectedKeys() const
{
    QVariantList out;
    RowSource* src = rows_->rowSource();
    if (!src)
        return out;
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (const int r = viewRowOf(i); r >= 0)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        out << rows_->key(sourceRowOf(r));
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
        return rows_->key(sourceRowOf(r + 1));
    if (r > 0)
        return rows_->key(sourceRowOf(r - 1));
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
    if (isVisible())
        QTreeView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous); // no repaint, so no layout of every row
    // a row the data set is changing that the filter hides or the sorting moves takes the
    // current index along: the data set stays on the row it edits
    if (syncing_ || rows_->shifting() || proxy_->followingChange()
        || (current.row() == previous.row() && current.parent() == previous.parent()
            && previous.isValid() == current.isValid()))
        return;
    RowSource* src = rows_->rowSource();
    const int viewRow = viewRowOf(current);
    // the row being inserted is where the data set stands already
    if (src && viewRow >= 0 && rows_->dataRow(sourceRowOf(viewRow)) >= 0) {
        const int row = rows_->dataRow(sourceRowOf(viewRow));
        if (row != src->currentRow() || rows_->newRow() >= 0) {
            syncing_ = true;
            try {
                if (rows_->newRow() >= 0) {
                    // leaving the new row posts it first; it takes its place and the rows
                    // around it move, the current index with them
                    src->post();
                }
                src->moveTo(rows_->dataRow(sourceRowOf(viewRowOf(currentIndex()))));
            } catch (const std::exception& e) {
                // a pending edit that cannot be posted keeps the data set where it is; a refusal
                // without text was told by the one who refused
                syncing_ = false;
                if (*e.what())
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
    const int row = rows_->newRow() >= 0 ? rows_->newRow() : rows_->modelRow(src->currentRow());
    if (row < 0 || row >= rows_->rowCount())
        return;
    const QModelIndex i = viewIndex(proxy_->mapFromSource(rows_->index(row, 0)).row(), 0);
    // the focused row already: its focused cell (and an open cell editor) stays
    if (!i.isValid() || i == currentIndex() || (currentIndex().isValid() && viewRowOf(currentIndex()) == viewRowOf(i)))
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
    if (isVisible()) {
        scrollTo(i); // opens the groups around the row
        return;
    }
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        expand(p);
    scrollPending_ = scrollPending_ || !wasResetting; // shown later with the row in view
}

void GridView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTreeView::mouseDoubleClickEvent(e);
    if (onDblClick)
        onDblClick(indexAt(e->position().toPoint()));
}

void GridView::mousePressEvent(QMouseEvent* e)
{
    // the mark of a group row opens and closes it
    const QModelIndex i = indexAt(e->position().toPoint());
    if (grouped() && groups_->kind(i) == GroupModel::GroupRow && e->button() == Qt::LeftButton
        && groupMarkRect(visualRect(i), i.data(GroupLevelRole).toInt())
               .contains(e->position().toPoint().x(), visualRect(i).center().y())) {
        setExpanded(i, !isExpanded(i));
        return;
    }
    QTreeView::mousePressEvent(e);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Tab and Backtab (an editor's "next item" too) go along the row to the next shown cell,
    // at its end on into the row below (the tree view would go down the column)
    const QModelIndex aktuell = currentIndex();
    if (tabAlongRow_ && (action == MoveNext || action == MovePrevious) && aktuell.isValid()
        && (!grouped() || groups_->kind(aktuell) == GroupModel::DataRow)) {
        const int schritt = action == MoveNext ? 1 : -1;
        const int anzahl = header()->count();
        int v = header()->visualIndex(aktuell.column());
        for (v += schritt; v >= 0 && v < anzahl; v += schritt) {
            const int spalte = header()->logicalIndex(v);
            if (!header()->isSectionHidden(spalte) && header()->sectionSize(spalte) > 0)
                return aktuell.siblingAtColumn(spalte);
        }
        QModelIndex zeile = action == MoveNext ? indexBelow(aktuell) : indexAbove(aktuell);
        while (zeile.isValid() && grouped() && groups_->kind(zeile) != GroupModel::DataRow)
            zeile = action == MoveNext ? indexBelow(zeile) : indexAbove(zeile);
        if (!zeile.isValid())
            return {};
        for (v = action == MoveNext ? 0 : anzahl - 1; v >= 0 && v < anzahl; v += schritt) {
            const int spalte = header()->logicalIndex(v);
            if (!header()->isSectionHidden(spalte) && header()->sectionSize(spalte) > 0)
                return zeile.siblingAtColumn(spalte);
        }
        return {};
    }
    QModelIndex i = QTreeView::moveCursor(action, modifiers);
    if (!skipGroupRows_ || !grouped())
        return i;
    // on to the next data row in the direction of the move, expanding groups on the way
    const bool down = action == MoveDown || action == MoveNext || action == MovePageDown || action == MoveHome;
    const QModelIndex from = currentIndex();
    if ((action == MoveDown || action == MoveNext) && groups_->kind(from) == GroupModel::GroupRow
        && !isExpanded(from)) {
        expand(from); // down from a closed group goes into it
        i = indexBelow(from);
    }
    for (int guard = 0; i.isValid() && groups_->kind(i) != GroupModel::DataRow && guard < 100000; ++guard) {
        if (groups_->kind(i) == GroupModel::GroupRow && down && !isExpanded(i))
            expand(i);
        const QModelIndex next = down ? indexBelow(i) : indexAbove(i);
        if (!next.isValid())
            return currentIndex();
        i = next;
    }
    return i;
}

} // namespace ui
