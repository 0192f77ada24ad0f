#pragma once
// The check of a volume's file system: the progress dialog that runs the report-only check
// of the file-system tool on its worker and shows the tool's lines in its log box, and the
// command that lets the user choose the volume.
#include "gui/src/app/dialogs/EngineDialog.h"

#include <cstdint>

namespace gui {

class CDevice;
class CDeviceList;

inline constexpr uint32_t kStrCheckClean = 334;

// the four switches in the order of the system's check routine
struct CHECKDISK_JOB
{
    image::CImageEngine* engine = nullptr;
    CDevice* device = nullptr;
    uint32_t fixErrors = 0;
    uint32_t verbose = 1;
    uint32_t onlyIfDirty = 0;
    uint32_t scanSurface = 0;
};

class CDlgCheckDisk : public CDlgProcess
{
    Q_OBJECT

public:
    CDlgCheckDisk(CHECKDISK_JOB* job, COperationDocument* document, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool StartOperation() override;
    void ShowErrorReport() override;
    // the lines of the tool as the log box shows them
    QString logText() const;

private:
    CHECKDISK_JOB* job_;
};

// the worker: the engine's check of the job's volume with the job's switches
int32_t CheckVolumeThreadProc(CHECKDISK_JOB* job);

// The check-disk command: the volume chooser over the device list, then the check of the
// chosen volume (never with the fix switch). Answers the dialog's result; 1223 when the
// user chose nothing.
int64_t RunCheckDisk(
    image::CImageEngine* engine, const CDeviceList* devices, COperationDocument* document, QWidget* owner);

} // namespace gui
