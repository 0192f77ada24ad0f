#pragma once
// The restore-image page: the view that ties the page to its model, the inner window with
// the image's objects and their targets, and the dialog in which an object's targets are
// chosen among the computer's drives and volumes.
#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/DriveView.h"
#include "gui/src/app/operations/OperationView.h"
#include "gui/src/app/resources/DeviceList.h"

#include <cstdint>

class QLabel;

namespace image {
class CImageInformation;
}

namespace gui {

class CRestoreImage;

// messages, texts and commands of the page
inline constexpr uint32_t kMsgRescanLosesTargets = 603;
inline constexpr uint32_t kMsgReplaceTargets = 605;
inline constexpr uint32_t kStrNoComputerName = 215;
inline constexpr uint32_t kStrTargetDialog = 294;
inline constexpr uint32_t kStrDeviceProperties = 335;
inline constexpr uint32_t kStrImageObjectLabel = 332;
inline constexpr uint32_t kCmdObjectDetails = 33515;
inline constexpr uint32_t kCmdObjectContents = 33516;
inline constexpr uint32_t kHelpObjectDetails = 33523;
inline constexpr uint32_t kHelpSelectDevices = 156;

// The computer's drives and volumes to restore one object of the image onto.
class CDlgSelectDevices : public CColoredDialog
{
    Q_OBJECT

public:
    CDlgSelectDevices(const CDeviceList& devices, CImageDevice* object, QWidget* parent = nullptr);

    // the title, the marks of the object's targets and the list
    bool OnInitDialog();
    void MarkAll();
    void InvertMarks();
    void ClearMarks();
    // the marked devices become the object's targets
    void accept() override;

    CCreateImageDeviceView* view() const { return view_; }
    CDeviceList& devices() { return copy_; }
    // MiB of the marked devices
    uint32_t SelectionMiB() const;

private:
    void Refresh();
    void UpdateLabels();

    CDeviceList copy_;
    CImageDevice* object_;
    CCreateImageDeviceView* view_;
    QLabel* objectLabel_;
    QLabel* sizeValue_;
    QLabel* selectionValue_;
};

class CRestoreImageMainWnd : public CImageOperationWnd
{
    Q_OBJECT

public:
    explicit CRestoreImageMainWnd(CGuiDoc* document, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    CRestoreImageDeviceView* DeviceView() const { return view_; }

    // the image's objects into the list (the device list read anew when rescan is set;
    // asks 603 before a rescan forgets targets unless they are kept); the result of Fill,
    // else 1
    int Load(const QString& path, CImageDeviceList* devices, image::CImageInformation* information, bool rescan,
        bool keepTargets);
    // targets proposed from the device list (asks 605 when some are assigned)
    void AssignAll(CImageDeviceList* devices);
    void ClearAll(CImageDeviceList* devices);
    // the target dialog for one object; its row's cell follows (all rows without record)
    int ChooseTarget(CImageDevice* device, CDriveViewRecord* record);
    // the details of the focused row's object and its first target
    void ShowDetails();

signals:
    // (32798, 0) a target was chosen, (32799, object) the focused row changed,
    // (33034, 0) and (33035, 0) the inner window's commands
    void modelCommand(uint32_t commandId, uint64_t param);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Enter on a row chooses its targets
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Redraw();

    CGuiDoc* document_;
    CRestoreImageDeviceView* view_ = nullptr;
};

class CRestoreImageMainView : public CImageOperationView
{
    Q_OBJECT

public:
    explicit CRestoreImageMainView(CGuiDoc* document, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // 32799 makes the object the model's current one; every command goes to the model
    void OnModelCommand(uint32_t commandId, uint64_t param) override;
    // the model's reload and its raised commands (33034, 33016, 33017, 33014)
    void OnUpdate(uint32_t hint) override;
    CRestoreImageMainWnd* MainWnd() const { return wnd_; }
    CRestoreImage* model() const { return model_; }

private:
    CRestoreImageMainWnd* wnd_;
    CRestoreImage* model_ = nullptr;
};

} // namespace gui
