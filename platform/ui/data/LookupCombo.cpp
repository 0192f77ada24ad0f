/*
 * Fills a combo box from the rows of a lookup DataSource. setLookup keeps the set and its field
 * names, connects the set's signals and fills the list. Each of those signals later leads to
 * refreshLookup, which rebuilds rows_ and then chooses the former value again. The key lies under
 * Qt::UserRole in a row's first item, where value and setValue of the base class look for it.
 */
#include "platform/ui/data/LookupCombo.h"

#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

namespace ui {

LookupCombo::LookupCombo(QWidget* parent)
    : ValueListCombo(parent)
    , rows_(new QStandardItemModel(this))
{
    auto* list = new QTreeView(this);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->hide();
    list->header()->setStretchLastSection(true);
    setModel(rows_);
    setView(list);
    setModelColumn(0);
}

void LookupCombo::setLookup(DataSource* lookup, const QString& keyField, const QStringList& listFields)
{
    // Otherwise a set bound earlier would go on triggering refreshes of this box.
    if (lookup_)
        disconnect(lookup_, nullptr, this, nullptr);
    lookup_ = lookup;
    keyField_ = keyField;
    // Without list fields the key itself is shown, so a row has at least one item and row.front()
    // below is valid.
    listFields_ = listFields.isEmpty() ? QStringList { keyField } : listFields;
    if (lookup_) {
        for (auto signal :
            { &DataSource::opened, &DataSource::closed, &DataSource::refreshed, &DataSource::dataSetChanged })
            connect(lookup_, signal, this, &LookupCombo::refreshLookup);
        connect(lookup_, &DataSource::rowInserted, this, &LookupCombo::refreshLookup);
        connect(lookup_, &DataSource::rowRemoved, this, &LookupCombo::refreshLookup);
        connect(lookup_, &DataSource::rowChanged, this, &LookupCombo::refreshLookup);
    }
    refreshLookup();
}

void LookupCombo::refreshLookup()
{
    const QVariant kept = value();
    // Clearing and refilling moves the current index; blocked signals keep that from passing for a
    // new choice.
    const QSignalBlocker quiet(this);
    rows_->clear();
    RowSource* src = lookup_ ? lookup_->source() : nullptr;
    if (src && src->active()) {
        // The list needs the whole set; a fetch that brings no rows ends the loop even if
        // allFetched stays false.
        while (!src->allFetched())
            if (src->fetchMore(1000) == 0)
                break;
        const int key = src->fieldIndex(keyField_);
        std::vector<int> shown;
        for (const QString& f : listFields_)
            shown.push_back(src->fieldIndex(f));
        for (int r = 0; r < src->rowCount(); ++r) {
            QList<QStandardItem*> row;
            for (int f : shown) {
                auto* item = new QStandardItem(f < 0 ? QString() : fieldDisplayText(src->field(f), src->value(r, f)));
                item->setEditable(false);
                row << item;
            }
            row.front()->setData(key < 0 ? QVariant() : src->value(r, key), Qt::UserRole);
            rows_->appendRow(row);
        }
    }
    if (auto* list = qobject_cast<QTreeView*>(view()))
        for (int c = 0; c + 1 < rows_->columnCount(); ++c)
            list->resizeColumnToContents(c);
    // If the kept key is no longer among the rows, this leaves nothing chosen.
    setValue(kept);
}

} // namespace ui
