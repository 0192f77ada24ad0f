/*
 * Shows the objects of an opened image in a list and lets the user choose the devices each is
 * restored onto. The inner window reacts to clicks, keys and the context menu, and reports to the
 * view with modelCommand; the view passes each command to the model. In the other direction the
 * model raises state bits, which the view's OnUpdate reads, clears and turns into calls on the
 * inner window. Targets are kept in the image device objects themselves, so the dialog, the list
 * and the model share them by pointer. The dialog works on its own device list and writes to the
 * object only when accepted.
 */
#include "gui/src/app/operations/RestoreImageView.h"

#include "gui/src/app/controls/DetailsPages.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

namespace {

QString ComputerName(image::CImageInformation* information)
{
    if (information) {
        std::vector<native::WCHAR> buffer(32768, 0);
        // The size is passed in bytes through 16 bits. With two-byte characters the buffer has
        // 65536 bytes, which would wrap to 0 as uint16_t, so it is capped at 65534. That also
        // leaves the last of the 32768 characters zero, and fromUtf16, which reads up to a zero,
        // finds its end.
        uint16_t size = uint16_t(std::min<size_t>(buffer.size() * sizeof(native::WCHAR), 0xFFFE));
        if (information->GetComputerName(buffer.data(), &size)) {
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
            if (!name.isEmpty())
                return name;
        }
    }
    return MakeResString(kStrNoComputerName);
}

// Passes a null record through as null, so callers can chain it onto RecordOf() without checking
// for a missing row first.
CImageDevice* ImageDeviceOf(const CDriveViewRecord* record)
{
    return record ? record->imageDevice : nullptr;
}

} // namespace

// ---- the target dialog

CDlgSelectDevices::CDlgSelectDevices(const CDeviceList& devices, CImageDevice* object, QWidget* parent)
    : CColoredDialog(kHelpSelectDevices, Plain, parent)
    , copy_(devices)
    , object_(object)
    , view_(new CCreateImageDeviceView(this))
    , objectLabel_(new QLabel(this))
    , sizeValue_(new QLabel(this))
    , selectionValue_(new QLabel(this))
{
    setObjectName(QStringLiteral("CDlgSelectDevices"));
    SetHelpContext(kHelpSelectDevices);
    // Drops marks that came along with the passed list; OnInitDialog() then marks just the
    // object's present targets.
    copy_.ClearMarks();
    QFont bold = objectLabel_->font();
    bold.setWeight(QFont::Bold);
    objectLabel_->setFont(bold);
    auto* properties = new QLabel(MakeResString(kStrDeviceProperties), this);
    properties->setFont(bold);

    auto* all = new QPushButton(CommandIcon(kCmdSelectAll), LoadStringTitle(kCmdSelectAll), this);
    auto* invert = new QPushButton(CommandIcon(kCmdInvertSelection), LoadStringTitle(kCmdInvertSelection), this);
    auto* none = new QPushButton(CommandIcon(kCmdClearTargets), LoadStringTitle(kCmdClearTargets), this);
    connect(all, &QPushButton::clicked, this, &CDlgSelectDevices::MarkAll);
    connect(invert, &QPushButton::clicked, this, &CDlgSelectDevices::InvertMarks);
    connect(none, &QPushButton::clicked, this, &CDlgSelectDevices::ClearMarks);
    // Push buttons in a QDialog are auto-default, so Enter would press whichever of these has the
    // focus. With that off, Enter stays with OK.
    for (QPushButton* b : { all, invert, none })
        b->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectDevices::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgSelectDevices::reject);

    auto* sizes = new QGridLayout;
    sizes->addWidget(objectLabel_, 0, 0, 1, 2);
    sizes->addWidget(new QLabel(MakeResString(303) + u':', this), 1, 0);
    sizes->addWidget(sizeValue_, 1, 1);
    sizes->addWidget(properties, 2, 0, 1, 2);
    sizes->addWidget(new QLabel(MakeResString(303) + u':', this), 3, 0);
    sizes->addWidget(selectionValue_, 3, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addWidget(invert);
    row->addWidget(none);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sizes);
    layout->addWidget(view_, 1);
    layout->addLayout(row);
    layout->addWidget(buttons);
    resize(640, 380);
    // the view has run its check rules (a click or Space on the row) when it tells
    connect(view_, &CDriveView::itemChecked, this, [this](CDriveViewRecord*, const QPoint&) {
        view_->viewport()->update();
        UpdateLabels();
    });
}

// Call this before showing the dialog, and don't show it on false, which means there is no object.
// The marks are set before Refresh() because the list is filled from copy_.
bool CDlgSelectDevices::OnInitDialog()
{
    if (!object_)
        return false;
    setWindowTitle(object_->DisplayText() + u' ' + MakeResString(kStrTargetDialog));
    // The targets and the entries of copy_ are different objects, so they are matched by text,
    // drive, volume and region instead of by address. A target without a match gets no mark and so
    // is not among those accept() stores.
    for (const auto& target : object_->targets)
        for (const auto& d : copy_)
            if (d->DisplayText() == target->DisplayText() && d->drive == target->drive && d->volume == target->volume
                && d->region == target->region)
                d->marked = 1;
    view_->Initialize(uint16_t(object_->drive ? 537 : 536));
    objectLabel_->setText(QStringLiteral("%1 (%2)").arg(MakeResString(kStrImageObjectLabel), object_->DisplayText()));
    // Bytes to whole MiB, rounded down: 1610612736 bytes show as 1536, anything under 1048576 as
    // 0.
    sizeValue_->setText(QString::asprintf("%u", uint32_t(object_->Size() >> 20)));
    Refresh();
    view_->setFocus();
    return true;
}

// Rebuilds the rows from copy_, so callers change the marks there first. The first row becomes
// current only if the view has no current row; the test for records guards front().
void CDlgSelectDevices::Refresh()
{
    view_->Fill(copy_, true);
    view_->Populate();
    view_->OnItemChecked(nullptr);
    if (!view_->currentIndex().isValid() && !view_->Records().empty())
        view_->setCurrentIndex(view_->Records().front()->items.at(3)->index());
    UpdateLabels();
}

// A marked device under a marked parent is not counted, as its space lies within the parent's: 100
// GiB with a marked 40 GiB child gives 102400, not 143360. Only the direct parent is looked at.
// The shift comes after the sum, so two devices of 1.5 MiB give 3 rather than 2.
uint32_t CDlgSelectDevices::SelectionMiB() const
{
    uint64_t bytes = 0;
    for (const auto& d : copy_)
        if (d->marked && !(d->parent && d->parent->marked))
            bytes += d->Size();
    return uint32_t(bytes >> 20);
}

void CDlgSelectDevices::UpdateLabels()
{
    selectionValue_->setText(QString::asprintf("%u", SelectionMiB()));
    // OK stays enabled with nothing marked, because accepting an empty selection is the way to
    // remove the object's targets.
    if (auto* buttons = findChild<QDialogButtonBox*>())
        buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
}

void CDlgSelectDevices::MarkAll()
{
    copy_.MarkAll();
    Refresh();
}

void CDlgSelectDevices::InvertMarks()
{
    copy_.InvertMarks();
    Refresh();
}

void CDlgSelectDevices::ClearMarks()
{
    copy_.ClearMarks();
    Refresh();
}

// Uses the same parent rule as SelectionMiB(); keep the two alike, or the size shown will not be
// that of the stored targets. With no marks SetTargets() gets nullptr instead of an empty list.
// The targets are set before the base class closes the dialog, so whoever sees Accepted finds them
// in place.
void CDlgSelectDevices::accept()
{
    CDeviceList chosen;
    for (const auto& d : copy_)
        if (d->marked && !(d->parent && d->parent->marked))
            chosen.AppendCopy(*d);
    object_->SetTargets(chosen.empty() ? nullptr : &chosen);
    CColoredDialog::accept();
}

// ---- inner window

CRestoreImageMainWnd::CRestoreImageMainWnd(CGuiDoc* document, QWidget* parent)
    : CImageOperationWnd([](QWidget* p) { return new CRestoreImageDeviceView(p); }, QColor(), parent)
    , document_(document)
{
    setObjectName(QStringLiteral("CRestoreImageMainWnd"));
    // The cast holds because the factory given to the base class creates exactly this type; change
    // both together.
    view_ = static_cast<CRestoreImageDeviceView*>(InnerWindow());
    connect(view_, &CRestoreImageDeviceView::inplaceButtonPressed, this, [this](CDriveViewRecord* record) {
        ChooseTarget(ImageDeviceOf(record), record);
        view_->LeaveHotRow();
        emit modelCommand(kCmdImageChanged, 0);
        view_->setFocus();
    });
    setFocusProxy(view_);
    // The filter sees the view's key presses before the view does, which lets eventFilter() take
    // Enter and Space away from it.
    view_->installEventFilter(this);
}

void CRestoreImageMainWnd::OnInitialUpdate()
{
    CImageOperationWnd::OnInitialUpdate();
    view_->Initialize(0);
    // Connected after Initialize() because a Qt item view gets a new selection model whenever a
    // model is set, and a connection made earlier would stay with the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        CImageDevice* d = ImageDeviceOf(view_->RecordOf(index));
        // The object travels as an integer and CRestoreImageMainView::OnModelCommand() casts it
        // back; 0 stands for no object.
        emit modelCommand(kCmdImageObjectFocused, reinterpret_cast<uintptr_t>(d));
        view_->setFocus();
    });
    ui::WaitCursor wait;
    view_->Clear();
    view_->Populate();
}

void CRestoreImageMainWnd::Redraw()
{
    view_->viewport()->update();
}

// Returns 1 on every path, also when the user refuses the rescan, so the result does not tell
// whether the list was filled. An empty path just empties the list, without a question.
int CRestoreImageMainWnd::Load(const QString& path, CImageDeviceList* devices, image::CImageInformation* information,
    bool rescan, bool keepTargets)
{
    if (path.isEmpty()) {
        ui::WaitCursor wait;
        view_->Clear();
        view_->Populate();
        return 1;
    }
    // Asked before anything is touched, so a No leaves list and targets as they are. No question
    // appears without a rescan, even if keepTargets is false.
    if (rescan && !keepTargets && devices && devices->CountWithTargets() > 0 && !AskYesNo(kMsgRescanLosesTargets, this))
        return 1;
    ui::WaitCursor wait;
    int result = 1;
    if (rescan && (!devices || !information)) {
        view_->Clear();
    } else if (devices && information) {
        // Skipped only when there is no rescan and the targets are kept, or without a document.
        // The model is told to let go of its current object before the rows are replaced; a row
        // that becomes current afterwards reports its own object.
        if ((rescan || !keepTargets) && document_) {
            document_->GetDeviceList(rescan);
            emit modelCommand(kCmdImageObjectFocused, 0);
        }
        view_->Fill(*devices, ComputerName(information), keepTargets);
        result = 1;
    }
    view_->Populate();
    view_->OnItemChecked(nullptr);
    if (!view_->Records().empty() && !view_->currentIndex().isValid())
        view_->setCurrentIndex(view_->Records().front()->items.at(3)->index());
    return result;
}

// Asks only if some object already has targets. The null record passed to OnItemChecked() stands
// for all rows, since any of them may have changed.
void CRestoreImageMainWnd::AssignAll(CImageDeviceList* devices)
{
    if (!devices || !document_)
        return;
    if (devices->CountWithTargets() > 0 && !AskYesNo(kMsgReplaceTargets, this))
        return;
    devices->Collate(document_->GetDeviceList());
    view_->OnItemChecked(nullptr);
    Redraw();
}

void CRestoreImageMainWnd::ClearAll(CImageDeviceList* devices)
{
    if (!devices)
        return;
    devices->ClearTargets();
    view_->OnItemChecked(nullptr);
    Redraw();
}

// The dialog's accept() has already changed the device when execModal() returns, so only the rows
// are brought up to date here. The result is 1 for accepted, cancelled and not opened alike;
// callers can't tell them apart.
int CRestoreImageMainWnd::ChooseTarget(CImageDevice* device, CDriveViewRecord* record)
{
    if (!device || !document_)
        return 1;
    CDlgSelectDevices dialog(document_->GetDeviceList(), device, this);
    if (dialog.OnInitDialog() && ui::execModal(dialog) == QDialog::Accepted) {
        view_->OnItemChecked(record);
        Redraw();
    }
    return 1;
}

void CRestoreImageMainWnd::ShowDetails()
{
    const CImageDevice* device = ImageDeviceOf(view_->RecordOf(view_->currentIndex()));
    if (!device)
        return;
    CDlgDetails::Page object;
    object.title = MakeResString(kStrImageObjectLabel);
    // Both callbacks hold the bare device pointer. The dialog is local and modal, so it is gone
    // before this method returns, but the device must live that long.
    object.create = [device](QWidget* parent) {
        auto* page = new CDetailsPageImageDevice(device, parent);
        page->OnInitDialog();
        return page;
    };
    CDlgDetails::Page targets;
    targets.title = MakeResString(kStrDeviceProperties);
    targets.create = [device](QWidget* parent) {
        auto* page = new CDetailsPageDevice(&device->targets, parent);
        page->OnInitDialog();
        return page;
    };
    CDlgDetails dialog({ object, targets },
        QStringLiteral("%1 - %2").arg(device->DisplayText(), MakeResString(kGroupDetails)), kHelpObjectDetails, this);
    if (dialog.OnInitDialog())
        ui::execModal(dialog);
}

// Enter, keypad Enter and Space are consumed even when no row is current, so the view's own
// handling of them never runs. The model is notified after a cancelled dialog too.
bool CRestoreImageMainWnd::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == view_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            CDriveViewRecord* record = view_->RecordOf(view_->currentIndex());
            if (CImageDevice* d = ImageDeviceOf(record)) {
                ChooseTarget(d, record);
                emit modelCommand(kCmdImageChanged, 0);
            }
            return true;
        }
    }
    return CImageOperationWnd::eventFilter(watched, e);
}

void CRestoreImageMainWnd::contextMenuEvent(QContextMenuEvent* e)
{
    // indexAt() expects viewport coordinates, while the event belongs to this window, hence the
    // way through the global position.
    CDriveViewRecord* record = view_->RecordOf(view_->indexAt(view_->viewport()->mapFromGlobal(e->globalPos())));
    if (!record)
        return;
    // The clicked row must become current first: ShowDetails() reads the current index, and the
    // row change hands the object to the model, which the commands sent below depend on. Closing
    // the menu without a choice returns null and matches no action.
    view_->setCurrentIndex(record->items.at(3)->index());
    QMenu menu(this);
    QAction* target = menu.addAction(LoadStringTitle(kCmdChooseTargetOfObject));
    QAction* details = menu.addAction(LoadStringTitle(kCmdObjectDetails));
    QAction* contents = menu.addAction(LoadStringTitle(kCmdImageContents));
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == target)
        emit modelCommand(kCmdChooseTargetOfObject, 0);
    else if (chosen == details)
        ShowDetails();
    else if (chosen == contents)
        emit modelCommand(kCmdImageContents, 0);
}

// ---- the view

CRestoreImageMainView::CRestoreImageMainView(CGuiDoc* document, QWidget* parent)
    : CImageOperationView(document, parent)
    , wnd_(new CRestoreImageMainWnd(document, this))
{
    setObjectName(QStringLiteral("CRestoreImageMainView"));
    HoldWindow(wnd_, true);
    connect(wnd_, &CRestoreImageMainWnd::modelCommand, this,
        [this](uint32_t id, uint64_t param) { OnModelCommand(id, param); });
}

void CRestoreImageMainView::OnInitialUpdate()
{
    // Looked up before the base class runs, so an update reached from there already finds the
    // model. It stays null without a document or when the operation is of another type, and then
    // commands and updates do nothing.
    model_ = GetDocument() ? dynamic_cast<CRestoreImage*>(GetDocument()->FindOperation(kPageRestoreImage)) : nullptr;
    CImageOperationView::OnInitialUpdate();
}

void CRestoreImageMainView::OnModelCommand(uint32_t commandId, uint64_t param)
{
    if (!model_)
        return;
    // Only this command uses param. The object is set before Execute(), so the command already
    // runs with the new one.
    if (commandId == kCmdImageObjectFocused)
        model_->SetCurrentImageDevice(reinterpret_cast<CImageDevice*>(static_cast<uintptr_t>(param)));
    model_->Execute(commandId, 0);
}

void CRestoreImageMainView::OnUpdate(uint32_t)
{
    if (!model_)
        return;
    CRestoreImage* m = model_;
    // The checked bit is a request waiting to be carried out. The third bit carries the arguments
    // of a refresh: on kCmdRefresh it means rescan, on kCmdClearTargets keep the targets.
    auto raised = [m](uint32_t id) { return (m->CommandState(id) & kStateChecked) != 0; };
    auto argument = [m](uint32_t id) { return (m->CommandState(id) & kStateThird) != 0; };
    auto clear = [m](uint32_t id, uint8_t bit) { m->SetCommandState(id, m->CommandState(id) & ~bit); };
    // Shared by all branches, so several requests handled in one update post a single
    // kCmdImageChanged.
    bool changed = false;

    // Comes first, so that requests raised along with a reload work on the newly loaded list.
    if (m->TakeReload()) {
        wnd_->Load(m->imagePath(), &m->imageDevices(), m->information(), false, false);
        changed = true;
    }
    if (raised(kCmdChooseTargetOfObject)) {
        // Cleared before the call, as in the branches below: a modal dialog runs its own event
        // loop, and an update arriving meanwhile would find the request still raised and start it
        // again.
        clear(kCmdChooseTargetOfObject, kStateChecked);
        wnd_->ChooseTarget(m->currentImageDevice(), nullptr);
        changed = true;
    }
    if (raised(kCmdAssignTargets)) {
        clear(kCmdAssignTargets, kStateChecked);
        wnd_->AssignAll(&m->imageDevices());
        changed = true;
    }
    if (raised(kCmdClearTargets)) {
        clear(kCmdClearTargets, kStateChecked);
        wnd_->ClearAll(&m->imageDevices());
        changed = true;
    }
    if (raised(kCmdRefresh)) {
        clear(kCmdRefresh, kStateChecked);
        wnd_->Load(
            m->imagePath(), &m->imageDevices(), m->information(), argument(kCmdRefresh), argument(kCmdClearTargets));
        // These bits are cleared only after they were passed to Load(), so the next refresh starts
        // with both off. Clearing the checked bit of kCmdClearTargets above leaves its third bit
        // intact for this branch.
        clear(kCmdRefresh, kStateThird);
        clear(kCmdClearTargets, kStateThird);
        changed = true;
    }
    // the model's states follow the targets once this update is over
    if (changed)
        QMetaObject::invokeMethod(
            this, [this] { OnModelCommand(kCmdImageChanged, 0); }, Qt::QueuedConnection);
}

} // namespace gui
