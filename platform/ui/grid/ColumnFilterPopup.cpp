/*
 * Shows the values of one grid column as a tickable list with a pattern line beneath and turns the
 * user's choice into that column's filter. A click on a value, the OK button and Enter in the
 * pattern line each build a fresh ColumnFilter, so values and pattern replace each other rather
 * than add up. All three end in apply(), which hands the filter to the view and closes the popup.
 * A flag shared by the list's signals tells a click into a check box from a click on the text.
 */
#include "platform/ui/grid/ColumnFilterPopup.h"

#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/SortFilterModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace ui {

namespace {
const QString kAll = QStringLiteral("(Alle)");
constexpr int kVisibleItems = 12;
} // namespace

ColumnFilterPopup::ColumnFilterPopup(GridView* view, const QString& field, const QStringList& items)
    : QFrame(view, Qt::Popup)
    , ListFilterValues(new QListWidget(this))
    , EditFilterPattern(new QLineEdit(this))
    , ButtonFilterOk(new QPushButton(QStringLiteral("OK"), this))
    , view_(view)
    , field_(field)
{
    setObjectName(QStringLiteral("ColumnFilterPopup"));
    // The popup is created per use and deletes itself on closing, so callers must not keep a plain
    // pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    ListFilterValues->setObjectName(QStringLiteral("ListFilterValues"));
    EditFilterPattern->setObjectName(QStringLiteral("EditFilterPattern"));
    EditFilterPattern->setPlaceholderText(QStringLiteral("Muster, z. B. m*er"));
    EditFilterPattern->setClearButtonEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    ButtonFilterOk->setObjectName(QStringLiteral("ButtonFilterOk"));
    ButtonFilterOk->setToolTip(QStringLiteral("Nach allen angekreuzten Werten filtern"));
    layout->addWidget(ListFilterValues, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    bottom->addWidget(EditFilterPattern, 1);
    bottom->addWidget(ButtonFilterOk);
    layout->addLayout(bottom);
    ListFilterValues->addItems(items);

    // what the column filters by now is shown chosen and ticked
    const auto& filters = view->sortFilterModel()->columnFilters();
    // Filters are keyed by column index, while the popup remembers the field name.
    const auto it = filters.find(view->columnIndex(field));
    if (it != filters.end())
        EditFilterPattern->setText(it->second.pattern);
    for (int i = 0; i < ListFilterValues->count(); ++i) {
        QListWidgetItem* item = ListFilterValues->item(i);
        // "(Alle)" gets no check box; having no check state it reads as unchecked, which keeps it
        // out of checkedValues().
        if (item->text() == kAll) {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            continue;
        }
        const bool chosen = it != filters.end() && it->second.values.count(item->text());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        item->setSelected(chosen);
    }
    const int rowH = ListFilterValues->sizeHintForRow(0) > 0 ? ListFilterValues->sizeHintForRow(0) : 18;
    // Room for 3 to 12 rows plus 6 pixels: with 18-pixel rows, one item gives 60 and forty items
    // give 222. The signals are connected only below, so the ticks set above don't count as
    // clicks.
    ListFilterValues->setMinimumHeight(rowH * std::min<int>(kVisibleItems, std::max<int>(3, int(items.size()))) + 6);
    // a click into a value's box ticks it and keeps the popup open; a click on its text filters
    connect(ListFilterValues, &QListWidget::itemChanged, this, [this] { toggled_ = true; });
    connect(ListFilterValues, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
        // The list changes the check state before it reports the click, so the flag is already set
        // here; exchange clears it for the next click.
        if (std::exchange(toggled_, false))
            return;
        choose(i->text());
    });
    connect(ButtonFilterOk, &QPushButton::clicked, this, &ColumnFilterPopup::applyChecked);
    connect(ListFilterValues, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) { choose(i->text()); });
    connect(EditFilterPattern, &QLineEdit::returnPressed, this, &ColumnFilterPopup::applyPattern);
}

void ColumnFilterPopup::apply(const ColumnFilter& f)
{
    if (view_)
        view_->setColumnFilter(field_, f);
    // Closing only schedules the deletion, so the members stay valid until the calling slot has
    // returned.
    close();
}

void ColumnFilterPopup::choose(const QString& itemText)
{
    ColumnFilter f;
    if (itemText != kAll)
        f.values = { itemText };
    apply(f);
}

void ColumnFilterPopup::applyPattern()
{
    ColumnFilter f;
    // Ticked values are left out of this filter; " m*er " filters as "m*er".
    f.pattern = EditFilterPattern->text().trimmed();
    apply(f);
}

QStringList ColumnFilterPopup::checkedValues() const
{
    QStringList out;
    for (int i = 0; i < ListFilterValues->count(); ++i)
        if (ListFilterValues->item(i)->checkState() == Qt::Checked)
            out << ListFilterValues->item(i)->text();
    return out;
}

void ColumnFilterPopup::setChecked(const QString& itemText, bool on)
{
    for (int i = 0; i < ListFilterValues->count(); ++i) {
        QListWidgetItem* item = ListFilterValues->item(i);
        if (item->text() == itemText && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Setting a check state above raised the flag through itemChanged; left set, it would swallow
    // the next click on a text.
    toggled_ = false;
}

void ColumnFilterPopup::applyChecked()
{
    ColumnFilter f;
    for (const QString& v : checkedValues())
        f.values.insert(v);
    apply(f);
}

} // namespace ui
