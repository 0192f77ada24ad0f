#include "platform/ui/grid/ColumnFilterPopup.h"

#include "platform/ui/grid/GridView.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace ui {

namespace {
const QString kAll = QStringLiteral("(Alle)");
constexpr int kVisibleItems = 12;
} // namespace

ColumnFilterPopup::ColumnFilterPopup(GridView* view, const QString& field, const QStringList& items)
    : QFrame(view, Qt::Popup)
    , ListFilterValues(new QListWidget(this))
    , EditFilterPattern(new QLineEdit(this))
    , view_(view)
    , field_(field)
{
    setObjectName(QStringLiteral("ColumnFilterPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    ListFilterValues->setObjectName(QStringLiteral("ListFilterValues"));
    EditFilterPattern->setObjectName(QStringLiteral("EditFilterPattern"));
    EditFilterPattern->setPlaceholderText(QStringLiteral("Muster, z. B. m*er"));
    EditFilterPattern->setClearButtonEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(ListFilterValues, 1);
    layout->addWidget(EditFilterPattern);
    ListFilterValues->addItems(items);

    // what the column filters by now is shown chosen
    const auto& filters = view->sortFilterModel()->columnFilters();
    const auto it = filters.find(view->columnIndex(field));
    if (it != filters.end()) {
        EditFilterPattern->setText(it->second.pattern);
        for (int i = 0; i < ListFilterValues->count(); ++i)
            if (it->second.values.count(ListFilterValues->item(i)->text()))
                ListFilterValues->item(i)->setSelected(true);
    }
    const int rowH = ListFilterValues->sizeHintForRow(0) > 0 ? ListFilterValues->sizeHintForRow(0) : 18;
    ListFilterValues->setMinimumHeight(rowH * std::min<int>(kVisibleItems, std::max<int>(3, int(items.size()))) + 6);
    connect(ListFilterValues, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { choose(i->text()); });
    connect(ListFilterValues, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) { choose(i->text()); });
    connect(EditFilterPattern, &QLineEdit::returnPressed, this, &ColumnFilterPopup::applyPattern);
}

void ColumnFilterPopup::choose(const QString& itemText)
{
    if (view_) {
        ColumnFilter f;
        if (itemText != kAll)
            f.values = { itemText };
        view_->setColumnFilter(field_, f);
    }
    close();
}

void ColumnFilterPopup::applyPattern()
{
    if (view_) {
        ColumnFilter f;
        f.pattern = EditFilterPattern->text().trimmed();
        view_->setColumnFilter(field_, f);
    }
    close();
}

} // namespace ui
