/*
 * A dialog to show, hide and reorder the columns of a grid view. The constructor lists the columns
 * in their present visual order, a check mark standing for visible, and moveCurrent shifts entries
 * within that list only. The view stays untouched until OK runs apply, which writes visibility and
 * order back; cancelling therefore needs no undo.
 */
#include "platform/ui/grid/ColumnChooser.h"

#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/grid/GridView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

ColumnChooser::ColumnChooser(GridView& view, QWidget* parent)
    : DialogBase(parent)
    , ListColumns(new QListWidget)
    , view_(view)
{
    setObjectName(QStringLiteral("ColumnChooser"));
    setWindowTitle(QStringLiteral("Spalten definieren"));
    ListColumns->setObjectName(QStringLiteral("ListColumns"));
    const auto& cols = view.columns();
    for (int logical : view.visualOrder()) {
        const GridColumn& c = cols[size_t(logical)];
        // Such columns cannot be chosen; apply puts them behind the listed ones and leaves their
        // visibility alone.
        if (c.visibility == ColumnVisibility::Never)
            continue;
        auto* item = new QListWidgetItem(
            view.model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(), ListColumns);
        // The logical index ties the entry to its column however far it is moved in the list.
        item->setData(Qt::UserRole, logical);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(c.visible() ? Qt::Checked : Qt::Unchecked);
    }
    if (ListColumns->count() > 0)
        ListColumns->setCurrentRow(0);

    using C = ColumnChooser;
    static constexpr ui::Command<C> kBefehle[] = {
        { &C::ActionOK, "ActionOK", "OK", 0, [](C& c) { c.ActionOKExecute(); } },
        { &C::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", 0, [](C& c) { c.setModalResult(mrCancel); } },
        { &C::ActionNachOben, "ActionNachOben", "Nach oben", (Qt::CTRL | Qt::Key_Up).toCombined(),
            [](C& c) { c.ActionNachObenExecute(); } },
        { &C::ActionNachUnten, "ActionNachUnten", "Nach unten", (Qt::CTRL | Qt::Key_Down).toCombined(),
            [](C& c) { c.ActionNachUntenExecute(); } },
    };
    // Has to run before the buttons are built, which take their text, name and trigger from these
    // actions.
    ui::addCommands(actions(), *this, kBefehle);

    auto* side = new QVBoxLayout;
    for (QAction* a : { ActionNachOben, ActionNachUnten }) {
        auto* b = new QPushButton(a->text());
        // mid(6) cuts off "Action", so ActionNachOben gives ButtonNachOben.
        b->setObjectName(QStringLiteral("Button") + a->objectName().mid(6));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        side->addWidget(b);
    }
    side->addStretch(1);
    auto* row = new QHBoxLayout(clientArea());
    row->addWidget(ListColumns, 1);
    row->addLayout(side);
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    resize(360, 380);
}

void ColumnChooser::moveCurrent(int by)
{
    const int from = ListColumns->currentRow();
    const int to = from + by;
    // Without a current row, or at either end of the list, nothing moves.
    if (from < 0 || to < 0 || to >= ListColumns->count())
        return;
    // takeItem hands the item over and insertItem gives it back to the list, with its check mark
    // and column index. The target needs no correction for the gap: moving B down in A, B, C takes
    // it out of position 1 and inserts it at 2, giving A, C, B.
    QListWidgetItem* item = ListColumns->takeItem(from);
    ListColumns->insertItem(to, item);
    ListColumns->setCurrentRow(to);
}

void ColumnChooser::apply()
{
    auto& cols = view_.columns();
    std::vector<int> order; // the chosen order, the columns never offered behind it
    for (int i = 0; i < ListColumns->count(); ++i) {
        const QListWidgetItem* item = ListColumns->item(i);
        const int logical = item->data(Qt::UserRole).toInt();
        // An unchecked column becomes Offered, not Never, so the dialog lists it again next time.
        cols[size_t(logical)].visibility
            = item->checkState() == Qt::Checked ? ColumnVisibility::Shown : ColumnVisibility::Offered;
        order.push_back(logical);
    }
    // Adds the columns that were not listed, in their present relative order, so that the loop
    // below places them too.
    for (int logical : view_.visualOrder())
        if (std::find(order.begin(), order.end(), logical) == order.end())
            order.push_back(logical);
    QHeaderView* h = view_.header();
    // Places the sections from left to right; a later move comes from further right and leaves the
    // finished ones in place. The visual index is read anew each time because moves shift the
    // others. From 0, 1, 2 to the order 2, 0, 1, one move of section 2 to the front suffices and
    // the other passes find nothing to do.
    for (size_t visual = 0; visual < order.size(); ++visual) {
        const int from = h->visualIndex(order[visual]);
        if (from != int(visual))
            h->moveSection(from, int(visual));
    }
    // The callback comes last, so it finds visibility and order already in effect.
    view_.applyColumns();
    if (view_.onCustomization)
        view_.onCustomization();
}

void ColumnChooser::ActionOKExecute()
{
    apply();
    setModalResult(mrOk);
}

bool ColumnChooser::edit(GridView& view)
{
    // Returns true only after OK, and by then apply has already changed the view.
    ColumnChooser chooser(view, mainWindow());
    return execModal(chooser) == mrOk;
}

} // namespace ui
