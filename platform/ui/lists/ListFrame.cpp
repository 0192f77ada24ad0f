/*
 * Gives list frames their common behaviour: it ties a grid, its view and its data source to the
 * host window, which supplies the settings folder and grid switches and takes the title and the
 * published list. setList stores the pointers that publishing, titles, refreshing and locating
 * rows work on, so it has to come before them. A frame is built once in its panel, then shown and
 * hidden, and the title follows the source's signals. DetailsArea adds a pane below the list that
 * a button can show or hide.
 */
#include "platform/ui/lists/ListFrame.h"

#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "platform/ui/widgets/PropertyStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace ui {

DetailsArea::DetailsArea(QWidget* list, QWidget* details, QWidget* parent)
    : QObject(parent)
    , splitter_(new QSplitter(Qt::Vertical, parent))
    , details_(details)
{
    setObjectName(QStringLiteral("DetailsArea"));
    splitter_->setObjectName(QStringLiteral("SplitterDetails"));
    splitter_->setHandleWidth(kHandleWidth);
    // Neither pane can be dragged down to nothing, so dragging cannot make the details vanish
    // while shown() still reports them.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(list);
    splitter_->addWidget(details);
    details->hide();
}

// Listens to clicked, which setChecked does not emit; setShown can therefore set the button's
// state without starting another toggle.
void DetailsArea::setButton(QAbstractButton* b)
{
    button_ = b;
    if (b) {
        b->setCheckable(true);
        b->setChecked(shown());
        connect(b, &QAbstractButton::clicked, this, [this] { toggle(); });
    }
}

bool DetailsArea::shown() const
{
    // isHidden tells whether the pane itself was hidden. isVisible would also be false while the
    // window around it is not on screen.
    return !details_->isHidden();
}

void DetailsArea::setShown(bool on)
{
    details_->setVisible(on);
    if (on) {
        // The floor of 10 keeps the calculation going before the splitter has a height. The 0.5
        // rounds to the nearest pixel, and the list gets the rest, so both sizes add up to total:
        // of 500 with a share of 0.3, 150 go to the details and 350 to the list.
        const int total = std::max(splitter_->height(), 10) - kHandleWidth;
        const int detail = int(total * kShare + 0.5);
        splitter_->setSizes({ total - detail, detail });
    }
    if (button_)
        button_->setChecked(on);
}

void DetailsArea::toggle()
{
    setShown(!shown());
}

ListFrame::ListFrame(FrameHost* host, const QString& name, QWidget* parent)
    : Frame(parent)
    , host_(host)
    , name_(name)
    , actions_(new ActionList(this))
{
    setObjectName(QStringLiteral("Frame") + name);
}

ListFrame::~ListFrame() = default;

void ListFrame::setList(DataGrid* grid, GridView* view, DataSource* source)
{
    grid_ = grid;
    view_ = view;
    // Without this the previous source would go on calling AfterScroll, and setting the same
    // source twice would call it twice.
    if (scrollConn_)
        disconnect(scrollConn_);
    source_ = source;
    if (source)
        scrollConn_ = connect(source, &DataSource::scrolled, this, [this] {
            if (!scrollLocked())
                AfterScroll();
        });
    if (source) {
        // Qt can recognise a duplicate connection to a member function but not to a lambda, which
        // is why the scroll connection above keeps a handle instead.
        connect(source, &DataSource::refreshed, this, &ListFrame::updateTitle, Qt::UniqueConnection);
        connect(source, &DataSource::opened, this, &ListFrame::updateTitle, Qt::UniqueConnection);
    }
}

bool ListFrame::createOnce(QWidget* panel)
{
    if (created_)
        return false;
    // Set before createFrame runs, so a call from within it returns false instead of building the
    // frame again.
    created_ = true;
    setParent(panel);
    createFrame();
    return true;
}

QString ListFrame::settingsFile() const
{
    return QDir(host_->settingsFolder()).filePath(QStringLiteral("Frame%1.INI").arg(name_));
}

// Only takes note of the property. Declarations have to come before restoreSettings and
// storeSettings, which both walk this list.
void ListFrame::declareSetting(const QString& objectName, const char* property)
{
    settings_.append({ objectName, QByteArray(property) });
}

void ListFrame::restoreSettings()
{
    PropertyStore store(this, settingsFile());
    for (const auto& [name, property] : settings_)
        store.add(name, property.constData());
    store.restore();
}

bool ListFrame::storeSettings() const
{
    // The store takes a non-const frame because the same class also writes properties back when
    // restoring.
    PropertyStore store(const_cast<ListFrame*>(this), settingsFile());
    for (const auto& [name, property] : settings_)
        store.add(name, property.constData());
    return store.store();
}

QString ListFrame::layoutFile() const
{
    return QDir(host_->settingsFolder()).filePath(QStringLiteral("GridFrame%1.INI").arg(name_));
}

// Restoring goes straight to LayoutStore while storing goes through the host; both must use
// layoutFile() to meet in the same file.
void ListFrame::restoreLayouts()
{
    if (!grid_)
        return;
    for (GridView* v : grid_->views())
        LayoutStore::restore(*v, layoutFile());
}

void ListFrame::storeLayouts()
{
    if (!grid_)
        return;
    for (GridView* v : grid_->views())
        host_->storeGridView(*v, layoutFile());
}

// Depends on the row count, so it has to run once the source is active; before that grid mode is
// switched off. With a limit of 1000, a list of 1000 rows stays out of grid mode and one of 1001
// enters it.
void ListFrame::applyGridMode(GridView& view)
{
    const int limit = host_->optimizeRecordCount();
    RowSource* src = view.rowModel()->rowSource();
    if (limit <= 0 || !src || !src->active()) {
        view.setGridMode(false);
        return;
    }
    // kept only while the list is larger than the count
    view.setGridMode(src->totalCount() > limit, limit);
}

void ListFrame::applyHostSwitches(GridView& view)
{
    const GridSwitches s = host_->gridSwitches();
    view.setFooterVisible(s.footer);
    view.setAutoColumnWidth(s.autoWidth);
    view.setFilterButtonsShown(s.filterRow);
    if (grid_) {
        grid_->setGroupByBoxVisible(s.groupBox);
        grid_->updateFooter();
    }
}

// An embedded frame leaves the window's published list and title alone.
void ListFrame::publish()
{
    if (embedded_)
        return;
    host_->publish({ grid_, view_, source_, titleText(caption()) });
    host_->setTitle(titleText(caption()));
}

void ListFrame::registerEvent(const QString& name)
{
    if (!embedded_)
        host_->registerEvent(name);
}

void ListFrame::showInPanel(QWidget* panel)
{
    setParent(panel);
    if (panel && panel->layout())
        panel->layout()->addWidget(this);
    // Needed even for a frame that was visible before, because setParent hides a widget.
    show();
    actions_->resume();
    brand(true);
}

void ListFrame::hideFromPanel()
{
    actions_->suspend();
    hide();
}

// Gives "Kunden (1 Eintrag)" for one row and "Kunden (0 Einträge)" for none; without an active
// source the caption stands alone.
QString ListFrame::titleText(const QString& caption) const
{
    RowSource* src = source_ ? source_->source() : nullptr;
    if (!src || !src->active())
        return caption;
    const qint64 n = src->totalCount();
    return QStringLiteral("%1 (%2 %3)")
        .arg(caption)
        .arg(n)
        .arg(n == 1 ? QStringLiteral("Eintrag") : QStringLiteral("Einträge"));
}

void ListFrame::updateTitle()
{
    // isVisibleTo is true for a frame that is not hidden itself, even if its window is not on
    // screen yet. A frame hidden by hideFromPanel fails the test, so a refresh of its source does
    // not overwrite the title of the frame now shown.
    if (!embedded_ && host_ && isVisibleTo(parentWidget()))
        host_->setTitle(titleText(caption()));
}

void ListFrame::refreshKeepingPosition()
{
    if (!source_ || !source_->source())
        return;
    ScrollLock lock(*this);
    source_->source()->refresh(); // the view keeps focus, selection and scroll position
    updateTitle();
}

void ListFrame::refreshAndLocate(const QVariant& id)
{
    if (!source_ || !source_->source())
        return;
    {
        // The block releases the lock before a row is looked up. AfterScroll is then called
        // directly below, so it runs even if the focus ends on the row it was on and nothing
        // scrolls.
        ScrollLock lock(*this);
        source_->source()->refresh();
    }
    // The id may be missing after the refresh, for instance when a filter leaves its row out; the
    // first row takes the focus then.
    if (view_ && !view_->focusKey(id))
        view_->focusFirst();
    updateTitle();
    AfterScroll();
}

// Takes the key that neighbourKey() gave before the row was deleted; a null key, meaning there was
// no neighbour, leads to the first row.
void ListFrame::focusAfterDelete(const QVariant& nextKey)
{
    if (view_ && (nextKey.isNull() || !view_->focusKey(nextKey)))
        view_->focusFirst();
}

void ListFrame::filterList(const QString& filter)
{
    if (RowSource* src = source_ ? source_->source() : nullptr)
        src->setFilterText(filter);
    if (view_)
        view_->focusFirst();
    updateTitle();
}

QVariant ListFrame::neighbourKey() const
{
    if (!view_ || !source_)
        return {};
    const int row = view_->focusedRow();
    RowSource* src = source_->source();
    if (!src || row < 0)
        return {};
    // Prefers the row below, else the one above: of ten rows, row 4 gives 5 and the last row 9
    // gives 8. A single row gives -1 and so a null key.
    const int neighbour = row + 1 < view_->viewRowCount() ? row + 1 : row - 1;
    if (neighbour < 0)
        return {};
    // The neighbour is a row of the view, in its sorting and filtering, and has to be turned into
    // a source row before the source can give its key.
    return src->key(view_->sourceRowOf(neighbour));
}

QLabel* ListFrame::addTitleBar(QBoxLayout* layout, DataSource* source, QPushButton*& showAll,
    const std::function<void()>& update, std::initializer_list<QWidget*> right)
{
    auto* line = new QHBoxLayout;
    auto* title = make<QLabel>(this, QStringLiteral("LabelTitel"), caption());
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    line->addWidget(title);
    line->addStretch();
    showAll = make<QPushButton>(this, QStringLiteral("ButtonAlleAnzeigen"), QStringLiteral("Alle anzeigen"));
    showAll->hide();
    line->addWidget(showAll);
    for (QWidget* w : right)
        line->addWidget(w);
    layout->addLayout(line);
    // A given update replaces the standard text of caption and count. The title label is the
    // context either way, so the connections end with it and the lambda cannot reach a deleted
    // label.
    if (update)
        whenRead(source, title, update);
    else
        whenRead(source, title, [this, title] { title->setText(titleText(caption())); });
    return title;
}

// Covers both ways rows arrive, the first opening and later refreshes. fn runs until context is
// destroyed, so context should be an object that lives no longer than what fn captures.
void ListFrame::whenRead(DataSource* source, QObject* context, const std::function<void()>& fn)
{
    connect(source, &DataSource::refreshed, context, fn);
    connect(source, &DataSource::opened, context, fn);
}

DetailsArea* ListFrame::addDetailsArea(QBoxLayout* layout, QWidget* list, QWidget* details, QAbstractButton* button)
{
    auto* area = new DetailsArea(list, details, this);
    area->setButton(button);
    // The stretch of 1 gives the splitter the height that unstretched neighbours leave over.
    layout->addWidget(area->splitter(), 1);
    return area;
}

QMenu* ListFrame::addGridMenu(GridView* view, const QList<QAction*>& actions)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenuGrid"));
    menu->addActions(actions);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area this signal gives the position in viewport coordinates, so mapping it from
    // the view itself would shift the menu by the header and frame.
    connect(view, &QWidget::customContextMenuRequested, menu,
        [menu, view](const QPoint& p) { menu->popup(view->viewport()->mapToGlobal(p)); });
    return menu;
}

// Meant for an event filter: true tells the caller that the key is used up and should go no
// further.
bool ListFrame::searchKey(QObject* o, QEvent* e, QObject* searchField, const std::function<void()>& search)
{
    if (o != searchField || e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    search();
    return true;
}

bool ListFrame::listKey(QEvent* e, QAction* loeschen, QAction* bearbeiten, QAction* neu)
{
    // Combinations such as Shift+Delete are left to the other handlers.
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier)
        return false;
    QAction* aktion = nullptr;
    switch (static_cast<QKeyEvent*>(e)->key()) {
    case Qt::Key_Delete:
        aktion = loeschen;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        aktion = bearbeiten;
        break;
    case Qt::Key_Insert:
        aktion = neu;
        break;
    default:
        return false;
    }
    if (aktion && aktion->isEnabled())
        aktion->trigger();
    // The key counts as handled even when its action is missing or disabled, so it does not reach
    // the grid with another meaning.
    return true;
}

QString ListFrame::selectionCaption(const QString& single, const QString& all) const
{
    // The wording for several rows starts at two selected keys; none, one or no view at all gives
    // the single form.
    return view_ && view_->selectedKeys().size() >= 2 ? all : single;
}

// Runs fn for the ids in order on the calling thread. An exception from fn ends the run and passes
// to the caller without a count; nothing done for earlier ids is undone here.
int ListFrame::batch(const QVariantList& ids, const QString& text, const std::function<void(const QVariant&)>& fn)
{
    ProgressWindow progress(false, window());
    progress.setObjectName(QStringLiteral("ProgressBatch"));
    progress.captionLabel()->setText(text);
    progress.restart(int(ids.size()));
    progress.showAndPaint();
    int done = 0;
    // the window goes with the scope, also when fn throws
    for (const QVariant& id : ids) {
        fn(id);
        ++done;
        progress.step();
    }
    return done;
}

} // namespace ui
