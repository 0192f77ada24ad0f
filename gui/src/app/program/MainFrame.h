#pragma once
// The main window: menu bar, tool bar and status bar, the task panel on the left and, on
// the right, the view of the current page above the tab row with the page's windows.
// Whenever the document switches page the frame rebuilds its bars, menus, task panel and
// tabs from the current operation model.
#include "gui/src/app/operations/GuiDoc.h"

#include <QMap>
#include <QPointer>
#include <cstdint>
#include <map>
#include <utility>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolBar;

namespace gui {

class CColoredSplitterWnd;
class CGuiDoc;
class CGuiView;
class CImageOperation;
class CImageOperationView;
class CTabCtrlEx;
class CTaskPanel;

// sizes of the frame
inline constexpr int kTaskPanelWidth = 230;
inline constexpr int kTabRowHeight = 236;
inline constexpr int kUpperRowMinimum = 82;
inline constexpr int kInnerSplitLimit = 318;
inline constexpr int kFrameMinWidth = 710;
inline constexpr int kFrameMinHeight = 480;
inline constexpr int kFrameStartWidth = 720;
inline constexpr int kFrameStartHeight = 580;
inline constexpr int kTabControlId = 1012;

// commands of the frame
inline constexpr uint32_t kCmdAbout = 57664;
inline constexpr uint32_t kCmdToggleStatusBar = 59393;
inline constexpr uint32_t kCmdToggleTaskPanel = 33503;
inline constexpr uint32_t kCmdContextHelp = 57669;
inline constexpr uint32_t kCmdFrameHelp = 57670;
inline constexpr uint32_t kCmdHelpFinder = 57671;
inline constexpr uint32_t kMsgCloseQuestion = 373;
// the tool-bar controls of the page label and the stretch before the fixed tail
inline constexpr uint32_t kCtrlPageLabel = 1;
inline constexpr uint32_t kCtrlStretch = 2;

class CMainFrame : public CDocumentFrame
{
    Q_OBJECT

public:
    explicit CMainFrame(CGuiDoc* document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // the view that receives the start-up message
    CGuiView* GetActiveView() const { return startView_; }
    CGuiDoc* GetDocument() const { return document_; }

    // 0 when the view, tool bar, menus, task panel and tabs were built for the current page
    uint64_t RebuildForPage() override;
    // the task panel column and the two rows on the right
    void LayoutSplitters();
    // the rows of the right-hand side for an inner height: below 318 the upper row shrinks
    // first (82 - (318 - height) / 2), the tab row stays 236
    static std::pair<int, int> RowHeights(int innerHeight);
    std::pair<int, int> lastRowHeights() const { return lastRows_; }

    // a command of the menus, tool bar and task panel (and those the document posts)
    void OnCommand(uint32_t id) override;
    // enabled and checked states of every command from the current model
    void UpdateCommandStates();

    // a dialog minimises the frame; restoring it gives that dialog the focus back
    void MinimiseFrom(QWidget* window);
    void RestoreFromMinimised();
    // closing without the question (a termination request)
    void CloseWithoutAsking();

    CTaskPanel* taskPanel() const { return taskPanel_; }
    CTabCtrlEx* tabControl() const { return tabs_; }
    QToolBar* toolBar() const { return toolBar_; }
    QMenu* firstMenu() const { return firstMenu_; }
    QMenu* secondMenu() const { return secondMenu_; }
    bool tabsShown() const { return tabsShown_; }
    bool taskPanelHidden() const { return taskPanelHidden_; }
    QWidget* upperPane() const;
    QWidget* lowerPane() const;
    CColoredSplitterWnd* outerSplitter() const { return outer_; }
    CColoredSplitterWnd* innerSplitter() const { return inner_; }
    // the view of a page, once made
    CImageOperationView* OperationView(uint32_t pageId) const;
    // the window under a tab of a page, once made
    QWidget* PageWindow(uint32_t pageId, uint32_t tabId) const;
    // the action of a command in the bars and menus
    QAction* CommandAction(uint32_t id);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void CreateMenus();
    void RebuildToolBar(CImageOperation* model, bool changed);
    void RebuildMenus(CImageOperation* model, bool changed);
    void RebuildTaskPanel(CImageOperation* model, bool changed);
    bool RebuildTabs(CImageOperation* model, bool changed);
    void ShowTabRow(bool show);
    void ToggleTaskPanel();
    void OnTaskPanelClick(uint32_t id);
    void OnTabChanged(int index);
    void Mount();
    void Validate();
    void Unmount();
    // the details pages of an image file the user chooses
    void ImageDetails();
    // the report-only check of a volume the user chooses
    void CheckDisk();
    // a chain of images into one new image
    void Merge();
    // objects of images into one new image
    void Convert();
    void RestoreFocus();

    CGuiDoc* document_;
    CColoredSplitterWnd* outer_;
    CColoredSplitterWnd* inner_;
    QScrollArea* taskArea_;
    CTaskPanel* taskPanel_;
    QStackedWidget* upperStack_;
    CGuiView* startView_;
    CGuiView* lowerView_;
    CTabCtrlEx* tabs_;
    QStackedWidget* tabPages_;
    QToolBar* toolBar_;
    QLabel* pageLabel_ = nullptr;
    QMenu* firstMenu_ = nullptr;
    QMenu* secondMenu_ = nullptr;
    std::map<uint32_t, QAction*> actions_;
    std::map<uint32_t, CImageOperationView*> views_;
    std::map<uint32_t, QWidget*> pageWindows_; // key: tab id + (page id - 33001) × 36
    std::pair<int, int> lastRows_ { 0, 0 };
    bool taskPanelHidden_ = false;
    bool tabsShown_ = false;
    bool tabNotificationsBlocked_ = false;
    bool closeWithoutAsking_ = false;
    bool wasMinimised_ = false;
    QPointer<QWidget> focusToRestore_;
};

} // namespace gui
