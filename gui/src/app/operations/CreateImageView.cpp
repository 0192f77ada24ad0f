/*
 * Shows the drives and volumes to choose from and carries choices between the tree and the
 * create-image model. The inner window turns ticks, header clicks and row changes into
 * modelCommand signals, which the main view passes to the model's Execute. The way back runs
 * through bits in the model's command states: OnUpdate reads them, clears the one-shot ones and
 * has the window rescan, mark or apply the image kind. The marks themselves live in the document's
 * device list, shared with the model, so the tree is brought up to date after changes there. Until
 * OnInitialUpdate has found the model, commands and updates have no effect.
 */
#include "gui/src/app/operations/CreateImageView.h"

#include "gui/src/app/controls/DetailsPages.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>

namespace gui {

// ---- inner window

CCreateImageMainWnd::CCreateImageMainWnd(CGuiDoc* document, QWidget* parent)
    : CImageOperationWnd([](QWidget* p) { return new CCreateImageDeviceView(p); }, QColor(), parent)
    , document_(document)
{
    setObjectName(QStringLiteral("CCreateImageMainWnd"));
    // The cast holds because the factory given to the base class above creates exactly this type.
    view_ = static_cast<CCreateImageDeviceView*>(InnerWindow());
    connect(view_, &CDriveView::itemChecked, this, [this](CDriveViewRecord* record) { OnViewChecked(record); });
    connect(view_, &QTreeView::clicked, this, [this](const QModelIndex&) { view_->setFocus(); });
    // a click beside the rows on the check column's header: select all or none
    connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == view_->CheckColumn()) {
            // The 1 asks for toggling, so a click marks everything and a click with everything
            // marked clears it.
            emit modelCommand(kCmdSelectAll, 1);
            view_->setFocus();
        }
    });
    setFocusProxy(view_);
}

void CCreateImageMainWnd::OnInitialUpdate()
{
    CImageOperationWnd::OnInitialUpdate();
    view_->Initialize(kLinkDriveAndVolumes);
    // Connected here and not in the constructor: a tree view gets a new selection model whenever a
    // model is set on it, and an earlier connection would stay with the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        CDriveViewRecord* record = view_->RecordOf(index);
        // The device travels as an integer; 0 tells the model that no device has the focus.
        emit modelCommand(kCmdDeviceFocused, record ? reinterpret_cast<uintptr_t>(record->device) : 0);
    });
    Refresh(false);
}

void CCreateImageMainWnd::Redraw()
{
    view_->viewport()->update();
}

// Unlocking resets only entries with a parent, so a drive's own disabled state is left as it is.
void CCreateImageMainWnd::LockUnsupported(bool lock)
{
    if (!document_)
        return;
    CDeviceList& list = document_->GetDeviceList();
    if (lock) {
        list.RestrictToFileVolumes(1);
        return;
    }
    for (const auto& d : list)
        if (d->parent)
            d->disabled = 0;
}

void CCreateImageMainWnd::Refresh(bool rescan)
{
    if (!document_)
        return;
    {
        // The wait cursor ends with this block, before the signal below sets off further work in
        // the model.
        ui::WaitCursor wait;
        CDeviceList& list = document_->GetDeviceList(rescan);
        const bool filled = view_->Fill(list, showAll_);
        if (filled)
            view_->OnItemChecked(nullptr);
        view_->Populate();
        if (filled) {
            // The locks sit in the list's entries, so they are set again after filling, and the
            // check rules then run a second time to take them into account.
            if (volumesLocked_)
                LockUnsupported(true);
            view_->OnItemChecked(nullptr);
            Redraw();
        }
    }
    // After a rescan the model may still point to a device of the former list, so the focus is
    // taken back.
    if (rescan)
        emit modelCommand(kCmdDeviceFocused, 0);
}

void CCreateImageMainWnd::RequestRescan(bool rescan, bool quiet)
{
    // The question comes only when marks would really be lost: on a true rescan, not asked to be
    // quiet, with something marked. A refusal leaves list and view untouched.
    if (rescan && !quiet && document_ && document_->GetDeviceList().CountMarked() > 0
        && !AskYesNo(kMsgRescanLosesSelection, this))
        return;
    Refresh(rescan);
}

int CCreateImageMainWnd::SetShowAll(bool showAll)
{
    // OnUpdate calls this on each update, so an unchanged value must not fill the list again. The
    // result 1 tells the caller that it was refilled.
    if (showAll == showAll_)
        return 0;
    showAll_ = !showAll_;
    Refresh(false);
    return 1;
}

void CCreateImageMainWnd::SelectAll(bool toggle)
{
    if (!document_)
        return;
    CDeviceList& list = document_->GetDeviceList();
    const int selected = list.CountMarked();
    // With 2 of 4 entries marked, toggling marks all; with 4 of 4 it clears them. Without
    // toggling, 2 of 4 brings the question first, 0 of 4 marks all at once and 4 of 4 does
    // nothing.
    const bool all = selected >= static_cast<int>(list.size());
    if (!toggle) {
        if (all)
            return;
        if (selected > 0 && !AskYesNo(kMsgSelectAll, this))
            return;
        list.MarkAll();
    } else if (!all) {
        list.MarkAll();
    } else {
        list.ClearMarks();
    }
    view_->OnItemChecked(nullptr);
    Redraw();
}

void CCreateImageMainWnd::InvertSelection()
{
    if (!document_)
        return;
    document_->GetDeviceList().InvertMarks();
    view_->OnItemChecked(nullptr);
    Redraw();
}

void CCreateImageMainWnd::ApplyImageKind(uint16_t kind, const CImageDeviceList* baseDevices)
{
    if (!document_)
        return;
    CDeviceList& list = document_->GetDeviceList();
    // Remembered for Refresh, which has to lock a newly filled list in the same way.
    volumesLocked_ = kind != 2 && kind != 3;
    if (kind == 3) {
        view_->ModifyFlags(0, kVolumesNotInStep);
    } else {
        view_->ModifyFlags(kVolumesNotInStep, 0);
        if (kind == kImageKindIncremental) {
            // Only the change into display-only mode drops the user's marks; applying the
            // incremental kind again just renews the marks from the base.
            if (!displayOnly_) {
                view_->ModifyFlags(0, kDisplayOnly);
                list.ClearMarks();
                displayOnly_ = true;
            }
            if (baseDevices && !baseDevices->empty())
                list.MarkMatches(*baseDevices);
            else
                list.ClearMarks();
            view_->OnItemChecked(nullptr);
            Redraw();
            return;
        }
    }
    // On leaving the incremental kind the marks are those of the base image and not the user's
    // choice, so they are dropped.
    if (displayOnly_) {
        view_->ModifyFlags(kDisplayOnly, 0);
        list.ClearMarks();
        displayOnly_ = false;
    }
    // the locks follow the kind: what kind 1 locked, kinds 2 and 3 let choose
    LockUnsupported(volumesLocked_);
    view_->OnItemChecked(nullptr);
    Redraw();
}

void CCreateImageMainWnd::OnViewChecked(CDriveViewRecord*)
{
    // the view has run the check rules for the row already
    Redraw();
    emit modelCommand(kCmdSelectionChanged, 0);
    view_->setFocus();
}

void CCreateImageMainWnd::ToggleFocusedCheck()
{
    CDriveViewRecord* record = view_->RecordOf(view_->currentIndex());
    if (!record || !record->check || !record->check->IsEditable())
        return;
    record->check->SetChecked(!record->check->IsChecked());
    // Setting the check from code bypasses the path of a mouse click, so the check rules are run
    // here before the model is told.
    view_->OnItemChecked(record);
    OnViewChecked(record);
}

void CCreateImageMainWnd::ShowDetails()
{
    CDriveViewRecord* record = view_->RecordOf(view_->currentIndex());
    if (!record || !record->device)
        return;
    const CDevice* device = record->device;
    CDlgDetails::Page page;
    page.title = MakeResString(kStrDetailsPage);
    page.create = [device](QWidget* parent) {
        auto* details = new CDetailsPageDevice(device, parent);
        details->OnInitDialog();
        return details;
    };
    CDlgDetails dialog({ page }, QStringLiteral("%1 - %2").arg(device->DisplayText(), MakeResString(kGroupDetails)),
        kHelpDeviceDetails, this);
    // When the initialisation reports failure the dialog is not shown.
    if (dialog.OnInitDialog())
        ui::execModal(dialog);
}

void CCreateImageMainWnd::contextMenuEvent(QContextMenuEvent* e)
{
    // indexAt expects viewport coordinates, so the global position is converted; beside the rows
    // there is no record and no menu.
    CDriveViewRecord* record = view_->RecordOf(view_->indexAt(view_->viewport()->mapFromGlobal(e->globalPos())));
    if (!record)
        return;
    // Both menu actions work on the current row, so the clicked row has to become current first.
    // This also reports its device to the model.
    view_->setCurrentIndex(record->items.at(3)->index());
    QMenu menu(this);
    QAction* toggle = menu.addAction(LoadStringTitle(kCmdToggleFocusedCheck));
    toggle->setCheckable(true);
    toggle->setChecked(record->device && record->device->marked);
    toggle->setEnabled(record->check && record->check->IsEditable());
    QAction* details = menu.addAction(LoadStringTitle(kCmdDeviceDetails));
    // Closing the menu without a choice gives null, which matches neither action.
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == toggle)
        ToggleFocusedCheck();
    else if (chosen == details)
        ShowDetails();
}

// ---- the view

CCreateImageMainView::CCreateImageMainView(CGuiDoc* document, QWidget* parent)
    : CImageOperationView(document, parent)
    , wnd_(new CCreateImageMainWnd(document, this))
{
    setObjectName(QStringLiteral("CCreateImageMainView"));
    HoldWindow(wnd_, true);
    connect(wnd_, &CCreateImageMainWnd::modelCommand, this,
        [this](uint32_t id, uint64_t param) { OnModelCommand(id, param); });
}

void CCreateImageMainView::OnInitialUpdate()
{
    // Looked up before the base class runs, so that an update set off there already finds the
    // model.
    model_ = GetDocument() ? dynamic_cast<CCreateImage*>(GetDocument()->FindOperation(kPageCreateImage)) : nullptr;
    CImageOperationView::OnInitialUpdate();
}

void CCreateImageMainView::OnModelCommand(uint32_t commandId, uint64_t param)
{
    if (!model_)
        return;
    if (commandId == kCmdDeviceFocused) {
        // The device is stored in the model first, because Execute then fills the details from it
        // and takes no device as argument.
        model_->SetCurrentDevice(reinterpret_cast<CDevice*>(static_cast<uintptr_t>(param)));
        model_->Execute(kCmdDeviceFocused, 0);
        return;
    }
    model_->Execute(commandId, param);
}

void CCreateImageMainView::OnUpdate(uint32_t)
{
    if (!model_)
        return;
    CCreateImage* m = model_;
    auto raised = [m](uint32_t id) { return (m->CommandState(id) & kStateChecked) != 0; };
    auto argument = [m](uint32_t id) { return (m->CommandState(id) & kStateThird) != 0; };
    auto clear = [m](uint32_t id, uint8_t bit) { m->SetCommandState(id, m->CommandState(id) & ~bit); };
    // Counted before the steps below and compared at the end, which also catches marks changed by
    // a step that does not set changed.
    const int before = GetDocument()->GetDeviceList().CountMarked();
    bool changed = false;

    if (raised(kCmdRefresh)) {
        // Cleared before the work starts: a rescan sends a command to the model, which asks for a
        // rebuild, and a bit still raised could start the rescan again.
        clear(kCmdRefresh, kStateChecked);
        wnd_->RequestRescan(argument(kCmdRefresh), argument(kCmdShowAll));
        clear(kCmdRefresh, kStateThird);
        clear(kCmdShowAll, kStateThird);
        changed = true;
    }
    // Unlike the others this bit is not cleared, as it holds the lasting show-all setting. When
    // the list was refilled, the focused device is dropped.
    if (wnd_->SetShowAll(raised(kCmdShowAll)) != 0)
        m->SetCurrentDevice(nullptr);
    if (raised(kCmdSelectAll)) {
        clear(kCmdSelectAll, kStateChecked);
        // Here the bit marks an incremental image, whose marks the user may not change. It is used
        // up by this, so the kind is not applied again further down.
        if (argument(kCmdOptions))
            clear(kCmdOptions, kStateThird);
        else
            wnd_->SelectAll(argument(kCmdSelectAll));
        clear(kCmdSelectAll, kStateThird);
    }
    if (raised(kCmdInvertSelection)) {
        clear(kCmdInvertSelection, kStateChecked);
        wnd_->InvertSelection();
        changed = true;
    }
    if (argument(kCmdOptions)) {
        clear(kCmdOptions, kStateThird);
        wnd_->ApplyImageKind(m->imageKind(), &m->baseDevices());
        changed = true;
    }
    // the model's states follow the new selection once this update is over
    if (changed || GetDocument()->GetDeviceList().CountMarked() != before)
        QMetaObject::invokeMethod(
            this, [this] { OnModelCommand(kCmdSelectionChanged, 0); }, Qt::QueuedConnection);
}

} // namespace gui
