#pragma once
// The create-image page: the view that ties the page to its model, and the inner window
// that owns the device list with its check boxes and keeps it in step with the document's
// device list and the model's commands.
#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/DriveView.h"
#include "gui/src/app/operations/OperationView.h"

#include <cstdint>

namespace gui {

class CCreateImage;

// messages and commands of the page
inline constexpr uint32_t kMsgRescanLosesSelection = 602;
inline constexpr uint32_t kMsgSelectAll = 604;
inline constexpr uint32_t kCmdToggleFocusedCheck = 33517;
inline constexpr uint32_t kCmdDeviceDetails = 33515;
inline constexpr uint32_t kStrDetailsPage = 328;
inline constexpr uint32_t kHelpDeviceDetails = 33522;

class CCreateImageMainWnd : public CImageOperationWnd
{
    Q_OBJECT

public:
    explicit CCreateImageMainWnd(CGuiDoc* document, QWidget* parent = nullptr);

    // the linked check rules, then the list from the document
    void OnInitialUpdate() override;
    CCreateImageDeviceView* DeviceView() const { return view_; }

    // the device list again (read anew from the system when rescan is set)
    void Refresh(bool rescan);
    // asks 602 before a rescan loses a selection unless quiet
    void RequestRescan(bool rescan, bool quiet);
    // non-zero when the setting changed
    int SetShowAll(bool showAll);
    // toggle: the check column's click (all, or none when all are); else select all (604
    // when some are)
    void SelectAll(bool toggle);
    void InvertSelection();
    // kind 1 locks what the engine cannot read, 2 and 3 unlock it, 127 shows the base
    // image's devices and lets nothing change
    void ApplyImageKind(uint16_t kind, const CImageDeviceList* baseDevices);
    bool showAll() const { return showAll_; }
    bool volumesLocked() const { return volumesLocked_; }
    bool displayOnly() const { return displayOnly_; }

    // the focused row's check inverted (33517); the details of its device (33515)
    void ToggleFocusedCheck();
    void ShowDetails();

signals:
    // a page command for the view: (33012, 1) the check column's header, (32795, 0) a
    // check changed, (32796, device) the focused row changed
    void modelCommand(uint32_t commandId, uint64_t param);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void OnViewChecked(CDriveViewRecord* record);
    // locks (or unlocks) every area and every volume the engine cannot read
    void LockUnsupported(bool lock);
    void Redraw();

    CGuiDoc* document_;
    CCreateImageDeviceView* view_ = nullptr;
    bool showAll_ = false;
    bool volumesLocked_ = false;
    bool displayOnly_ = false;
};

class CCreateImageMainView : public CImageOperationView
{
    Q_OBJECT

public:
    explicit CCreateImageMainView(CGuiDoc* document, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // 32796 makes the device the model's current one; every command goes to the model
    void OnModelCommand(uint32_t commandId, uint64_t param) override;
    // the raised commands of the model (33014, 33015, 33012, 33013, 33010)
    void OnUpdate(uint32_t hint) override;
    CCreateImageMainWnd* MainWnd() const { return wnd_; }
    CCreateImage* model() const { return model_; }

private:
    CCreateImageMainWnd* wnd_;
    CCreateImage* model_ = nullptr;
};

} // namespace gui
