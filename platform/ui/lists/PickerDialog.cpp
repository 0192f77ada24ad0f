/*
 * Lets the user pick one row of a data source, opening the dialog where a choice is needed. Both
 * preSearch forms first set a filter, then answer() counts the rows left and either returns a
 * result at once or goes on to choose(). The chosen ID leaves the modal loop through chosen_,
 * which the two actions set before the modal result.
 */
#include "platform/ui/lists/PickerDialog.h"

#include "platform/ui/core/Modal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/lists/SearchBar.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace ui {

PickerDialog::PickerDialog(DataSource* source, const QString& caption, QWidget* parent)
    : DialogBase(parent)
    , source_(source)
{
    setObjectName(QStringLiteral("PickerDialog"));
    setWindowTitle(caption);
    resize(640, 420);
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);
    search_ = new SearchBar(client);
    letters_ = new LetterBar(QStringLiteral("NAME1"), client);
    grid_ = new DataGrid(client);
    grid_->setObjectName(QStringLiteral("GridPicker"));
    view_ = grid_->addView(QStringLiteral("GridPickerView"));
    view_->setDataSource(source);
    layout->addWidget(search_);
    layout->addWidget(letters_);
    layout->addWidget(grid_, 1);
    letters_->applyFilter = [this](const QString& f) {
        if (source_ && source_->source())
            source_->source()->setFilterText(f);
    };
    view_->onDblClick = [this](const QModelIndex& i) {
        if (i.isValid())
            ActionUebernehmenExecute();
    };
    QAction* take = actions().add(QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"),
        QKeySequence(Qt::Key_F11), [this] { ActionUebernehmenExecute(); });
    QAction* cancel = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { ActionAbbrechenExecute(); });
    addFooterButton(take, QStringLiteral("ButtonUebernehmen"), true);
    addFooterButton(cancel, QStringLiteral("ButtonAbbrechen"));
}

// The button, F11 and a double click all end here. Without a focused key it returns early and sets
// no modal result.
void PickerDialog::ActionUebernehmenExecute()
{
    const QVariant key = view_->focusedKey();
    if (!key.isValid() || key.isNull())
        return;
    chosen_ = key.toInt();
    setModalResult(mrOk);
}

void PickerDialog::ActionAbbrechenExecute()
{
    chosen_ = kNothingChosen;
    setModalResult(mrCancel);
}

int PickerDialog::choose()
{
    // Reset before each run, so a dialog left without either action gives kNothingChosen and not
    // the ID of an earlier run.
    chosen_ = kNothingChosen;
    if (!view_->columns().empty())
        search_->setView(view_);
    search_->RzEditSucheingabe->setFocus();
    view_->focusFirst();
    execModal(*this);
    return chosen_;
}

int PickerDialog::answer()
{
    RowSource* src = source_ ? source_->source() : nullptr;
    if (!src)
        return kNoMatch;
    const qint64 n = src->totalCount();
    if (n == 0)
        return kNoMatch;
    // The ID is read straight from the source; chosen_ keeps its earlier value here, so the return
    // value alone carries the match.
    if (n == 1) {
        view_->rowModel()->reset();
        return src->key(0).toInt();
    }
    return choose();
}

int PickerDialog::preSearch(const QString& text)
{
    // search() needs a column to search in, so the view is set first. An empty text removes the
    // filter, and answer() then counts the whole list.
    search_->setView(view_);
    search_->RzEditSucheingabe->setText(text);
    if (!search_->search())
        return kNothingChosen;
    return answer();
}

int PickerDialog::preSearch(qint64 id)
{
    RowSource* src = source_ ? source_->source() : nullptr;
    if (!src)
        return kNoMatch;
    src->setFilterText(u'"' + src->keyField() + QStringLiteral("\" = ") + QString::number(id));
    return answer();
}

} // namespace ui
