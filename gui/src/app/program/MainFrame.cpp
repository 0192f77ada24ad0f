/*
 * Builds the main window and keeps its menus, tool bar, task panel and tabs in step with the
 * document's current operation, called the model here. Commands from actions and panel links reach
 * OnCommand or go straight to the document; RebuildForPage then fetches the model and refreshes
 * each part from it. Views, tab windows and actions are made on first use and kept in maps, so a
 * return to a page finds them as they were. The pageChanged flag decides between a full rebuild
 * and a light refresh, and UpdateCommandStates comes last because rebuilding may add actions.
 */
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/operations/OperationView.h"

#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/CustomControls.h"
#include "gui/src/app/controls/DetailsPages.h"
#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/controls/TaskPanel.h"
#include "gui/src/app/dialogs/CheckDiskDialog.h"
#include "gui/src/app/dialogs/ConvertDialog.h"
#include "gui/src/app/dialogs/SelectConvertDialog.h"
#include "gui/src/app/dialogs/SelectMergeDialog.h"
#include "gui/src/app/dialogs/ValidateDialog.h"
#include "gui/src/app/foundation/HelpService.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/GuiView.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace gui {

namespace {

constexpr uint32_t kStrMenuBar = 208;
constexpr uint32_t kStrToolBar = 209;
constexpr uint32_t kStrMenuFile = 240;
constexpr uint32_t kStrMenuTasks = 241;
constexpr uint32_t kStrMenuView = 242;
constexpr uint32_t kStrMenuHelp = 243;
// Page and tab are packed into one key: tab id + (page id - kPageStart) * 36. Tab 5 of the page
// two after the start page gets 77; 77 / 36 gives back 2 and 77 % 36 gives 5. This works while tab
// ids stay below 36.
constexpr int kPageWindowsPerPage = 36;

bool IsPageCommand(uint32_t id)
{
    // Both ends belong to the range. Ids inside it take their state from the model; the others are
    // the frame's own.
    return id >= kFirstPageCommand && id <= kLastPageCommand;
}

} // namespace

// The widgets are nested through their parents, so a parent has to be initialised before its
// children. C++ follows the order of the member declarations in the class for this, not the order
// of this list, so moving a declaration can pass on a pointer that is not set yet.
CMainFrame::CMainFrame(CGuiDoc* document, QWidget* parent)
    : CDocumentFrame(parent)
    , document_(document)
    , outer_(new CColoredSplitterWnd(Qt::Horizontal, this))
    , inner_(new CColoredSplitterWnd(Qt::Vertical, outer_))
    , taskArea_(new QScrollArea(outer_))
    , taskPanel_(new CTaskPanel(taskArea_))
    , upperStack_(new QStackedWidget(inner_))
    , startView_(new CGuiView(document, upperStack_))
    , lowerView_(new CGuiView(document, inner_))
    , tabs_(new CTabCtrlEx(lowerView_))
    , tabPages_(new QStackedWidget(lowerView_))
    , toolBar_(new QToolBar(this))
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromLatin1(kProductName));
    setMinimumSize(kFrameMinWidth, kFrameMinHeight);
    // The document gets a plain pointer back to the frame; the destructor withdraws it.
    if (document_)
        document_->SetMainFrame(this);

    // menus, tool bar and status bar
    menuBar()->setObjectName(QStringLiteral("MenuBar"));
    menuBar()->setAccessibleName(MakeResString(kStrMenuBar));
    CreateMenus();
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setWindowTitle(MakeResString(kStrToolBar));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(toolBar_);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->showMessage(QStringLiteral("Bereit"));

    // the task panel on the left, the page view above the tab row on the right
    outer_->setObjectName(QStringLiteral("OuterSplitter"));
    inner_->setObjectName(QStringLiteral("InnerSplitter"));
    taskPanel_->setObjectName(QStringLiteral("TaskPanel"));
    // the panel scrolls when its groups are taller than the window
    taskArea_->setObjectName(QStringLiteral("TaskPanelArea"));
    taskArea_->setWidget(taskPanel_);
    taskArea_->setWidgetResizable(true);
    taskArea_->setFrameShape(QFrame::NoFrame);
    taskArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taskArea_->setMinimumWidth(kTaskPanelWidth);
    upperStack_->setObjectName(QStringLiteral("UpperPane"));
    startView_->setObjectName(QStringLiteral("UpperView"));
    upperStack_->addWidget(startView_);
    upperStack_->setMinimumHeight(0);
    lowerView_->setObjectName(QStringLiteral("LowerView"));
    tabs_->setObjectName(QStringLiteral("TabControl"));
    tabs_->setProperty("controlId", kTabControlId);
    tabs_->setFocusPolicy(Qt::TabFocus);
    tabPages_->setObjectName(QStringLiteral("TabPages"));
    auto* lower = new QVBoxLayout(lowerView_);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    lower->addWidget(tabs_);
    // The pages take the spare height, so the tab bar keeps the height it asks for.
    lower->addWidget(tabPages_, 1);
    outer_->addWidget(taskArea_);
    outer_->addWidget(inner_);
    // When the window widens, the right-hand part gets the gain and the task panel keeps its
    // width.
    outer_->setStretchFactor(0, 0);
    outer_->setStretchFactor(1, 1);
    inner_->addWidget(upperStack_);
    inner_->addWidget(lowerView_);
    inner_->setStretchFactor(0, 1);
    inner_->setStretchFactor(1, 0);
    // Neither row can be dragged shut with the handle.
    inner_->setChildrenCollapsible(false);
    lowerView_->hide(); // the tab row starts hidden
    setCentralWidget(outer_);

    connect(taskPanel_, &CTaskPanel::itemClicked, this, &CMainFrame::OnTaskPanelClick);
    connect(taskPanel_, &CTaskPanel::groupExpanded, this, [this](uint32_t groupId, bool expanded) {
        // The state is written back to the model because RebuildTaskPanel copies it from there;
        // otherwise a group would spring back at the next rebuild.
        if (CImageOperation* model = document_ ? document_->GetCurrentOperation() : nullptr)
            if (CTaskPanelGroup* g = model->Groups().Find(groupId))
                g->expanded = expanded;
    });
    // Answers the panel's question about a link's state. False means the current model does not
    // know the command, and then the outputs are left untouched.
    taskPanel_->SetUpdateHandler([this](uint32_t id, bool* enabled, bool* checked, QString*) {
        CImageOperation* model = document_ ? document_->GetCurrentOperation() : nullptr;
        if (!model || !model->HasCommand(id))
            return false;
        *enabled = model->CommandState(id) & kStateEnabled;
        *checked = model->CommandState(id) & kStateChecked;
        return true;
    });
    connect(tabs_, &QTabBar::currentChanged, this, &CMainFrame::OnTabChanged);
    if (document_) {
        connect(document_, &CGuiDoc::titleChanged, this, [this](const QString& t) { setWindowTitle(t); });
        // a command may change the states of others: the bars and the panel follow once
        // the command is done
        connect(document_, &CGuiDoc::commandExecuted, this, &CMainFrame::UpdateCommandStates, Qt::QueuedConnection);
    }

    // the first size: 720 × 580 within the work area, centred in it
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = std::min(area.right() + 1, kFrameStartWidth);
    const int h = std::min(area.bottom() + 1, kFrameStartHeight);
    // The minimum size wins over a work area that is smaller than it.
    resize(std::max(w, kFrameMinWidth), std::max(h, kFrameMinHeight));
    // In a work area 1920 wide starting at 0, a window of 720 is placed at x = 600.
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    outer_->setSizes({ kTaskPanelWidth, std::max(0, width() - kTaskPanelWidth) });
}

CMainFrame::~CMainFrame()
{
    // Withdraws the pointer only if it still names this frame, so a frame registered later stays
    // in place.
    if (document_ && document_->mainFrame() == this)
        document_->SetMainFrame(nullptr);
}

QWidget* CMainFrame::upperPane() const
{
    return upperStack_;
}

QWidget* CMainFrame::lowerPane() const
{
    return lowerView_;
}

CImageOperationView* CMainFrame::OperationView(uint32_t pageId) const
{
    // Only looks up; RebuildForPage is where a missing view is made.
    auto it = views_.find(pageId);
    return it == views_.end() ? nullptr : it->second;
}

QWidget* CMainFrame::PageWindow(uint32_t pageId, uint32_t tabId) const
{
    auto it = pageWindows_.find(tabId + (pageId - kPageStart) * kPageWindowsPerPage);
    return it == pageWindows_.end() ? nullptr : it->second;
}

QAction* CMainFrame::CommandAction(uint32_t id)
{
    // There is one action per id, shared by menus and tool bar, so a change of its text, state or
    // check mark shows in each place at once.
    auto it = actions_.find(id);
    if (it != actions_.end())
        return it->second;
    const QString text = MakeResString(id);
    // the title line of the command's text, with its access key
    auto* a = new QAction(text.mid(text.lastIndexOf(u'\n') + 1), this);
    a->setObjectName(QStringLiteral("Command%1").arg(id));
    a->setToolTip(StringLine2(text));
    a->setStatusTip(StringLine1(text));
    a->setIcon(CommandIcon(id));
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = a;
    return a;
}

// ---- menus and tool bar

void CMainFrame::CreateMenus()
{
    firstMenu_ = menuBar()->addMenu(MakeResString(kStrMenuFile));
    firstMenu_->setObjectName(QStringLiteral("MenuFile"));
    secondMenu_ = menuBar()->addMenu(MakeResString(kStrMenuTasks));
    secondMenu_->setObjectName(QStringLiteral("MenuTasks"));
    QMenu* view = menuBar()->addMenu(MakeResString(kStrMenuView));
    view->setObjectName(QStringLiteral("MenuView"));
    QAction* panel = CommandAction(kCmdToggleTaskPanel);
    panel->setCheckable(true);
    panel->setChecked(true);
    panel->setEnabled(false); // shown checked while the panel is visible
    panel->setIcon(QIcon());
    view->addAction(panel);
    QAction* status = CommandAction(kCmdToggleStatusBar);
    status->setCheckable(true);
    status->setChecked(true);
    status->setIcon(QIcon());
    view->addAction(status);
    QMenu* help = menuBar()->addMenu(MakeResString(kStrMenuHelp));
    help->setObjectName(QStringLiteral("MenuHelp"));
    help->addAction(CommandAction(kCmdHelpContents));
    help->addSeparator();
    help->addAction(CommandAction(kCmdAbout));
    // Fills the first two menus with their fixed entries, so they are usable before a page exists.
    RebuildMenus(nullptr, true);
}

void CMainFrame::RebuildMenus(CImageOperation* model, bool changed)
{
    // The contents depend on the page alone, so a refresh of the same page leaves the menus as
    // they are.
    if (!changed)
        return;
    auto addGroupLinks = [this, model](QMenu* menu, uint32_t groupId) {
        CTaskPanelGroup* g = model ? model->Groups().Find(groupId) : nullptr;
        if (!g)
            return;
        for (const auto& item : g->items) {
            // Text items and links not marked as shown have no place in a menu.
            if (item->type != CTaskPanelGroupItem::Link || !(item->flags & kItemShown))
                continue;
            QAction* a = CommandAction(item->id);
            // This changes the shared action, so a tool bar button with the same id takes the new
            // text too.
            if (item->flags & kItemTextResourceCaption)
                a->setText(item->GetText(2));
            // Adding an action a second time would move it to the end of the menu; the test keeps
            // its first position.
            if (!menu->actions().contains(a))
                menu->addAction(a);
        }
    };
    // The command actions belong to the frame and survive clear(); the separators belong to the
    // menu and are deleted.
    firstMenu_->clear();
    addGroupLinks(firstMenu_, kGroupPages);
    addGroupLinks(firstMenu_, kGroupTasks);
    if (!firstMenu_->isEmpty())
        firstMenu_->addSeparator();
    firstMenu_->addAction(CommandAction(kCmdAppExit));

    secondMenu_->clear();
    addGroupLinks(secondMenu_, kGroupOptions);
    if (!secondMenu_->isEmpty())
        secondMenu_->addSeparator();
    secondMenu_->addAction(CommandAction(kCmdMountImage));
    secondMenu_->addAction(CommandAction(kCmdUnmountImage));
    // the tools on image files
    secondMenu_->addAction(CommandAction(kCmdValidateImage));
    secondMenu_->addAction(CommandAction(kCmdImageDetails));
    secondMenu_->addAction(CommandAction(kCmdCheckDisk));
    secondMenu_->addAction(CommandAction(kCmdConvert));
    secondMenu_->addAction(CommandAction(kCmdMerge));
    // Refresh is left out on the start page, but is there while no page is set.
    if (!model || model->PageId() != kPageStart)
        secondMenu_->addAction(CommandAction(kCmdRefresh));
    secondMenu_->addSeparator();
    secondMenu_->addAction(CommandAction(kCmdSettings));
}

void CMainFrame::RebuildToolBar(CImageOperation* model, bool changed)
{
    // On the same page the buttons stay and just the label follows the operation's name, which may
    // have changed.
    if (!changed) {
        if (pageLabel_ && model)
            pageLabel_->setText(model->Name());
        return;
    }
    toolBar_->clear();
    // The old label is off the bar now; resetting the pointer keeps UpdateCommandStates and the
    // light refresh from working on it if no new one is made.
    pageLabel_ = nullptr;
    std::vector<uint32_t> buttons;
    if (model && model->PageId() == kPageStart) {
        // The start page supplies the whole list itself. Other pages get the button back to the
        // start page, a separator (id 0), their own commands and the page label.
        buttons = model->ToolBarCommands();
    } else {
        buttons = { kPageStart, 0 };
        if (model)
            for (uint32_t id : model->ToolBarCommands())
                buttons.push_back(id);
        buttons.push_back(kCtrlPageLabel);
    }
    for (uint32_t id : buttons) {
        if (id == 0) {
            toolBar_->addSeparator();
        } else if (id == kCtrlPageLabel) {
            pageLabel_ = new QLabel(model ? model->Name() : QString(), toolBar_);
            pageLabel_->setObjectName(QStringLiteral("PageLabel"));
            pageLabel_->setToolTip(model ? model->Tip() : QString());
            QFont f = pageLabel_->font();
            f.setBold(true);
            pageLabel_->setFont(f);
            pageLabel_->setContentsMargins(8, 0, 8, 0);
            toolBar_->addWidget(pageLabel_);
        } else {
            toolBar_->addAction(CommandAction(id));
        }
    }
    // the fixed tail: a stretch, then settings and help at the right end
    auto* stretch = new QWidget(toolBar_);
    stretch->setObjectName(QStringLiteral("Stretch"));
    // The empty widget takes up the spare width and so pushes the actions after it to the right
    // edge.
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(stretch);
    for (uint32_t id : { kCmdSettings, kCmdHelp }) {
        toolBar_->addAction(CommandAction(id));
        // The tool bar makes the button for an action itself, so the button can be looked up only
        // after addAction. These two drop the text the rest of the bar shows.
        if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(CommandAction(id))))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void CMainFrame::RebuildTaskPanel(CImageOperation* model, bool changed)
{
    // The panel holds copies of the model's groups. A new page starts from an empty panel; on the
    // same page the groups are found by id and refilled. The model must not be null, which
    // RebuildForPage checks first.
    if (changed) {
        taskPanel_->RemoveAll();
        taskPanel_->SetImages(model->Icons());
        taskPanel_->paintManager().SetCaptionColours(model->Colour1(), model->Colour2());
    }
    for (CTaskPanelGroup* source : model->Groups()) {
        // On the same page a group with refreshOnDemand is skipped until its changed flag is set;
        // the others are refilled at each call.
        if (!changed && source->refreshOnDemand && !source->changed)
            continue;
        CTaskPanelGroup* g = taskPanel_->FindGroup(source->id);
        if (!g)
            g = taskPanel_->AddGroup(source->id, source->iconIndex);
        g->caption = source->caption;
        g->tooltip = source->tooltip;
        g->iconIndex = source->iconIndex;
        g->expanded = source->expanded;
        g->special = source->special;
        for (const auto& item : g->items)
            if (item->action)
                delete item->action.data();
        g->ClearItems();
        for (const auto& i : source->items) {
            if (i->type == CTaskPanelGroupItem::Link) {
                if (!(i->flags & kItemShown))
                    continue;
                CTaskPanelGroupItem* link = taskPanel_->AddLink(g, i->id, i->iconIndex, i->flags);
                link->textResource = i->textResource;
                // The panel shows no access keys, so "&Open" becomes "Open"; captions taken from a
                // text resource come from GetText instead.
                link->caption
                    = (i->flags & kItemTextResourceCaption) ? i->GetText(2) : QString(i->caption).remove(u'&');
                link->tooltip = i->tooltip;
                link->bold = i->bold;
                // AddLink ran before the caption was set, so an action it made gets its text here.
                if (link->action)
                    link->action->setText(link->caption);
            } else {
                CTaskPanelGroupItem* text = g->AddText(i->caption);
                text->bold = i->bold;
            }
        }
        // Cleared after the copy, so the next refresh can skip this group until the model marks it
        // again.
        source->changed = false;
    }
    taskPanel_->Reposition();
}

bool CMainFrame::RebuildTabs(CImageOperation* model, bool)
{
    // Inserting, removing and selecting tabs makes QTabBar emit currentChanged. Without this block
    // OnTabChanged would run the tab command for selections the user did not make.
    tabNotificationsBlocked_ = true;
    uint32_t select = 0;
    for (const auto& tab : model->Tabs()) {
        const uint32_t key = tab->id + (model->PageId() - kPageStart) * kPageWindowsPerPage;
        QWidget* window = nullptr;
        // A window is made even for a tab that is not shown at present, and it stays in the map,
        // so its contents survive a change of page or a hidden tab.
        if (auto it = pageWindows_.find(key); it != pageWindows_.end()) {
            window = it->second;
        } else {
            window = model->CreateTabWindow(tab->id, tabPages_);
            // An empty widget stands in when the model makes no window, so each key leads to a
            // valid page.
            if (!window)
                window = new QWidget(tabPages_);
            window->setProperty("controlId", tab->id);
            tabPages_->addWidget(window);
            pageWindows_[key] = window;
        }
        int index = -1;
        // Tabs are found by their stored key, because positions shift as tabs come and go.
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->tabData(i).toUInt() == key)
                index = i;
        if (model->TabShown(tab->id)) {
            if (index < 0) {
                // kept sorted by id
                int at = 0;
                // With keys 37 and 39 in the row, 38 stops at position 1 and is inserted between
                // them.
                while (at < tabs_->count() && tabs_->tabData(at).toUInt() < key)
                    ++at;
                index = tabs_->insertTab(at, CommandIcon(tab->id), tab->text);
                tabs_->setTabData(index, key);
            }
            // The first shown tab is the fallback; the model's current tab replaces it if it is
            // shown as well.
            if (select == 0 || tab->id == model->CurrentTab())
                select = key;
        } else if (index >= 0) {
            tabs_->removeTab(index);
        }
    }
    // tabs of other pages leave the row
    for (int i = tabs_->count() - 1; i >= 0; --i) {
        // The loop runs from the end because removeTab moves the later tabs down by one; going
        // forward would skip a neighbour.
        const uint32_t key = tabs_->tabData(i).toUInt();
        const uint32_t page = kPageStart + key / kPageWindowsPerPage;
        if (page != model->PageId())
            tabs_->removeTab(i);
    }
    if (select != 0) {
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->tabData(i).toUInt() == select) {
                tabs_->setCurrentIndex(i);
                // Set directly, because setCurrentIndex emits nothing when that tab is already the
                // current one and the page below would stay the old one.
                tabPages_->setCurrentWidget(pageWindows_[select]);
            }
        ShowTabRow(true);
    } else {
        ShowTabRow(false);
    }
    tabNotificationsBlocked_ = false;
    return true;
}

void CMainFrame::ShowTabRow(bool show)
{
    if (show == tabsShown_)
        return;
    // Has to be set before LayoutSplitters, which leaves the rows alone while this is false.
    tabsShown_ = show;
    lowerView_->setVisible(show);
    if (show) {
        // tabs added while the row was hidden have not told the layout their height yet
        tabs_->updateGeometry();
        lowerView_->layout()->activate();
        LayoutSplitters();
    }
}

void CMainFrame::OnTabChanged(int index)
{
    // QTabBar reports -1 when the last tab has gone.
    if (index < 0)
        return;
    const uint32_t key = tabs_->tabData(index).toUInt();
    // The page below follows the tab even while notifications are blocked; the block holds back
    // just the command.
    if (auto it = pageWindows_.find(key); it != pageWindows_.end())
        tabPages_->setCurrentWidget(it->second);
    if (tabNotificationsBlocked_ || !document_)
        return;
    // The remainder turns the key back into the tab id: 77 gives 5. The page needs no mention,
    // since the row holds tabs of the current page.
    document_->ExecuteCommand(kCmdTabSelected, key % kPageWindowsPerPage);
    tabs_->update();
}

// ---- page rebuild and layout

uint64_t CMainFrame::RebuildForPage()
{
    // The result is 0 when the page is built and 1 when there is no document, model or view.
    if (!document_)
        return 1;
    // The flag is read before it is cleared. The copy is passed to each step, so they agree on
    // whether the page is new.
    const bool changed = document_->pageChanged();
    document_->ClearPageChanged();
    CImageOperation* model = document_->GetCurrentOperation();
    if (!model)
        return 1;

    // the page's view, made once
    CImageOperationView* view = OperationView(model->PageId());
    if (!view) {
        view = model->CreateView(upperStack_);
        if (!view)
            return 1;
        views_[model->PageId()] = view;
        // The view joins the stack before its first update, so it already has its place in the
        // window when it fills itself.
        upperStack_->addWidget(view);
        view->InitialUpdate(kInitialUpdateHint);
    }
    upperStack_->setCurrentWidget(view);

    // ShowTabRow lays the rows out only when the row appears. If it was visible on the last page,
    // this call does it.
    if (changed && tabsShown_)
        LayoutSplitters();
    RebuildToolBar(model, changed);
    RebuildMenus(model, changed);
    RebuildTaskPanel(model, changed);
    const bool tabsBuilt = RebuildTabs(model, changed);
    // Runs after the rebuilds because they may have created actions, which start out enabled
    // whatever the model says.
    UpdateCommandStates();
    return tabsBuilt ? 0 : 1;
}

std::pair<int, int> CMainFrame::RowHeights(int innerHeight)
{
    // From the limit upwards the upper row takes all but the tab row. Below it the upper row
    // shrinks by half of what is missing: 40 pixels under the limit leaves its minimum less 20.
    if (innerHeight >= kInnerSplitLimit)
        return { innerHeight - kTabRowHeight, kTabRowHeight };
    return { kUpperRowMinimum - (kInnerSplitLimit - innerHeight) / 2, kTabRowHeight };
}

void CMainFrame::LayoutSplitters()
{
    if (!taskPanelHidden_) {
        // The handle takes its share of the width, so it is subtracted before the rest goes to the
        // right-hand part.
        const int rest = std::max(0, outer_->width() - kTaskPanelWidth - outer_->handleWidth());
        outer_->setSizes({ kTaskPanelWidth, rest });
    }
    if (!tabsShown_)
        return;
    const int height = inner_->height() - inner_->handleWidth();
    lastRows_ = RowHeights(height);
    // In a very low window the computed upper height can be negative, hence the lower bound of 0.
    // If the two heights do not add up to the space there is, QSplitter scales them in proportion.
    inner_->setSizes({ std::max(0, lastRows_.first), lastRows_.second });
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // QSplitter would otherwise share out the new space by itself; setting the sizes again holds
    // the task panel and the tab row at their fixed measures.
    if (tabsShown_)
        LayoutSplitters();
    else if (!taskPanelHidden_)
        outer_->setSizes({ kTaskPanelWidth, std::max(0, outer_->width() - kTaskPanelWidth) });
}

void CMainFrame::UpdateCommandStates()
{
    CImageOperation* model = document_ ? document_->GetCurrentOperation() : nullptr;
    for (auto& [id, action] : actions_) {
        // The frame's own commands keep the state they were given; only page commands follow the
        // model, and without a model they are disabled.
        if (!IsPageCommand(id))
            continue;
        const uint8_t state = model ? model->CommandState(id) : 0;
        action->setEnabled(model && (state & kStateEnabled));
        // An action is checkable just while its command is checked. The mark comes from the model,
        // so whatever a click toggled is overwritten here.
        action->setCheckable(state & kStateChecked);
        action->setChecked(state & kStateChecked);
    }
    // The label is greyed only if the model knows its id and reports it as disabled.
    if (pageLabel_)
        pageLabel_->setEnabled(
            !model || !model->HasCommand(kCtrlPageLabel) || (model->CommandState(kCtrlPageLabel) & kStateEnabled));
    CommandAction(kCmdToggleTaskPanel)->setChecked(!taskPanelHidden_);
    CommandAction(kCmdToggleStatusBar)->setChecked(statusBar()->isVisible());
    taskPanel_->UpdateCommandUI();
}

// ---- commands

void CMainFrame::OnTaskPanelClick(uint32_t id)
{
    // Page commands go to the document without passing through the switch in OnCommand; the rest
    // are treated like a menu choice.
    if (IsPageCommand(id)) {
        if (document_)
            document_->ExecuteCommand(id, 0);
        UpdateCommandStates();
        return;
    }
    OnCommand(id);
}

void CMainFrame::OnCommand(uint32_t id)
{
    switch (id) {
    case kCmdAppExit:
        // This goes through closeEvent, so the user may still be asked and refuse.
        close();
        return;
    case kCmdHelpContents:
    case kCmdHelpFinder:
        HelpService::Open(HelpService::kContents);
        return;
    case kCmdContextHelp:
        // the next click names the control whose help is wanted
        QWhatsThis::enterWhatsThisMode();
        return;
    case kCmdFrameHelp:
        // the help of the main window's own context (125, as dialogs count it)
        HelpService::Open(0x20000 + 125);
        return;
    case kCmdAbout: {
        ShowProductMessage(ui::Icon::Information,
            QStringLiteral("%1\nVersion %2").arg(QString::fromLatin1(kProductName), QLatin1String(kProgramVersion)),
            this);
        return;
    }
    case kCmdToggleStatusBar:
        statusBar()->setVisible(!statusBar()->isVisible());
        // The frame keeps its size here, so no resizeEvent would lay out the rows for the changed
        // height.
        LayoutSplitters();
        UpdateCommandStates();
        return;
    case kCmdToggleTaskPanel:
        ToggleTaskPanel();
        return;
    case kCmdMountImage:
        Mount();
        return;
    case kCmdUnmountImage:
        Unmount();
        return;
    case kCmdValidateImage:
        Validate();
        return;
    case kCmdHelperProgram:
        StartHelperProgram();
        return;
    case kCmdImageDetails:
        ImageDetails();
        return;
    case kCmdCheckDisk:
        CheckDisk();
        return;
    case kCmdMerge:
        Merge();
        return;
    case kCmdConvert:
        Convert();
        return;
    default:
        break;
    }
    // What the switch does not handle is run by the document if it lies in the page range; other
    // ids are ignored.
    if (IsPageCommand(id) && document_) {
        document_->ExecuteCommand(id, 0);
        UpdateCommandStates();
    }
}

void CMainFrame::Mount()
{
    CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), QString(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
        BuildImageFileFilter(true), LoadStringTitle(kCmdMountImage), this);
    if (dialog.DoModal() != 1)
        return;
    CGuiApp* app = CGuiApp::GetApp();
    // The refresh follows only if the dialog answers 1; after a cancelled mount the document is
    // left as it is.
    if (app && app->runMountDialog && app->runMountDialog(dialog.GetPathName()) == 1 && document_)
        document_->ExecuteCommand(kCmdRefresh, 1);
}

void CMainFrame::Validate()
{
    CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), QString(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
        BuildImageFileFilter(true), LoadStringLine1(kCmdValidateImage), this);
    if (dialog.DoModal() != 1)
        return;
    CGuiApp* app = CGuiApp::GetApp();
    // The engine is asked for after the file is chosen, so cancelling does not touch it. Without
    // an engine the choice has no effect.
    if (image::CImageEngine* engine = app ? app->CreateEngine() : nullptr)
        RunValidateImage(engine, dialog.GetPathName(), document_, this);
}

void CMainFrame::ImageDetails()
{
    CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), QString(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
        BuildImageFileFilter(true), LoadStringLine1(kCmdImageDetails), this);
    if (dialog.DoModal() != 1)
        return;
    ShowImageDetails(dialog.GetPathName(), this);
}

void CMainFrame::CheckDisk()
{
    CGuiApp* app = CGuiApp::GetApp();
    image::CImageEngine* engine = app ? app->CreateEngine() : nullptr;
    // The check works on the document's own device list, so it needs a document as well as an
    // engine.
    if (engine && document_)
        RunCheckDisk(engine, &document_->GetDeviceList(), document_, this);
}

void CMainFrame::Convert()
{
    CDlgSelectConvert choice(this);
    // The choice dialog stays alive on the stack after it closes, because RunConvert reads the
    // selections from it.
    if (ui::execModal(choice) == QDialog::Accepted)
        RunConvert(choice, document_, this);
}

void CMainFrame::Merge()
{
    CDlgSelectMerge choice(this);
    if (ui::execModal(choice) == QDialog::Accepted)
        RunMerge(choice, document_, this);
}

void CMainFrame::Unmount()
{
    CGuiApp* app = CGuiApp::GetApp();
    // A null character means no drive is chosen in advance; the unmount mode of the command line
    // may pass a letter through the same callback.
    if (app && app->runUnmountDialog && app->runUnmountDialog(QChar()) == 1 && document_)
        document_->ExecuteCommand(kCmdRefresh, 1);
}

void CMainFrame::ToggleTaskPanel()
{
    // The flag flips first because LayoutSplitters and UpdateCommandStates below read it.
    taskPanelHidden_ = !taskPanelHidden_;
    // the column and the one splitter handle beside it: what the right-hand part gives up
    const int panelWidth = kTaskPanelWidth + outer_->handleWidth();
    // Painting is held back so that hiding the panel and moving the frame appear as one step.
    setUpdatesEnabled(false);
    taskArea_->setVisible(!taskPanelHidden_);
    // the right-hand part keeps its size: the frame's left edge moves by the panel width
    if (!isMaximized() && !isFullScreen()) {
        QRect g = geometry();
        // setLeft keeps the right edge in place. With a panel width of 204, hiding moves the left
        // edge from 100 to 304 and makes the frame 204 narrower; showing it reverses this. A
        // maximised or full-screen frame keeps its geometry, and the right-hand part changes
        // instead.
        g.setLeft(g.left() + (taskPanelHidden_ ? panelWidth : -panelWidth));
        setGeometry(g);
    }
    setUpdatesEnabled(true);
    LayoutSplitters();
    UpdateCommandStates();
}

// ---- minimise, restore and close

void CMainFrame::MinimiseFrom(QWidget* window)
{
    focusToRestore_ = window;
    // Set before minimising. The state change that follows does not trigger the restore, since
    // changeEvent also requires that the frame is no longer minimised.
    wasMinimised_ = true;
    showMinimized();
}

void CMainFrame::RestoreFromMinimised()
{
    showNormal();
    // showNormal may already have led to RestoreFocus through changeEvent; this second call then
    // finds no window and does nothing.
    RestoreFocus();
}

void CMainFrame::RestoreFocus()
{
    wasMinimised_ = false;
    if (QWidget* w = focusToRestore_.data()) {
        // Cleared before the window is raised, so events caused by raising it cannot start the
        // restore again.
        focusToRestore_ = nullptr;
        w->raise();
        w->activateWindow();
        // the control that had the focus in that window gets it back
        QWidget* inner = w->focusWidget();
        (inner ? inner : w)->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void CMainFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Covers a restore that does not come from RestoreFromMinimised, such as one made through the
    // window system.
    if (e->type() == QEvent::WindowStateChange && wasMinimised_ && !isMinimized())
        RestoreFocus();
}

void CMainFrame::CloseWithoutAsking()
{
    // Must be set before close(), which calls closeEvent before it returns.
    closeWithoutAsking_ = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The question is asked only at document status 0; with another status, without a document or
    // after CloseWithoutAsking the window closes at once.
    if (document_ && document_->status() == 0 && !closeWithoutAsking_) {
        if (ShowProductMessage(ui::Icon::Question, MakeResString(kMsgCloseQuestion), this, ui::buttons(ui::Yes, ui::No))
            != ui::Yes) {
            // Ignoring the event keeps the window open; any answer other than Yes ends here.
            e->ignore();
            return;
        }
    }
    e->accept();
}

} // namespace gui
