#pragma once
// The dialog in which an image is written back: it lists the objects with their targets,
// and on Start its worker checks the objects, restores them and checks the file systems
// it wrote, read-only.
#include "gui/src/app/dialogs/EngineDialog.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace image {
class CBaseImageParameter;
}

namespace gui {

// texts of the dialog and its worker
inline constexpr uint32_t kStrObjectsAndTargets = 207;
inline constexpr uint32_t kStrSucceeded = 217;
inline constexpr uint32_t kStrImageFile = 332;
inline constexpr uint32_t kStrRestoreTitle = 449;
inline constexpr uint32_t kStrValidateCaption = 440;
inline constexpr uint32_t kStrValidationSkipped = 614;
inline constexpr uint32_t kStrNothingValidated = 616;
inline constexpr uint32_t kStrRestoredWithWarnings = 721;
inline constexpr uint32_t kStrCheckReportsErrors = 722;
inline constexpr uint32_t kStrNotMadeActive = 880;
inline constexpr uint32_t kStrNotCleared = 881;
inline constexpr uint32_t kStrLeftUnchanged = 882;

// What the restore model hands to the dialog; the model owns it while the dialog runs.
struct _RESTORE_PROPERTIES
{
    image::CImageEngine* engine = nullptr;
    uint16_t deviceKind = 2;
    QString imagePath;
    image::CBaseImageParameter* parameter = nullptr;
    QString password;
    // the objects to check before restoring; empty when that option is off
    std::vector<uint32_t> validationList;
    // what the check step looks at: the volumes written, and the drives written whole
    // (each of their partitions)
    QStringList checkVolumes;
    QStringList checkDrives;
    // the read-only check of one volume by its device path; 0 when it is clean (the file
    // system tools unless a test puts its own)
    std::function<int32_t(const QString& device)> checkVolume;
    // set by the worker: a check found errors
    bool checkWarnings = false;

    void WipePassword();
};

// the partitions of a whole drive (by the kernel's list), else the drive itself
QStringList PartitionsOfDrive(const QString& drive);
// the check the worker runs when the job has none, through the format library (fsck.fat -n,
// ntfsfix -n, e2fsck -fn); 0 when clean or when no checker knows the file system
int32_t CheckVolumeReadOnly(const QString& device);

class CDlgRestoreImage : public CDlgProcess
{
    Q_OBJECT

public:
    CDlgRestoreImage(_RESTORE_PROPERTIES* job, const QString& targets, const QString& notes,
        COperationDocument* document, QWidget* parent = nullptr);

    // the caption, the image path and the objects with their targets
    void OnInitDialog() override;
    bool StartOperation() override;
    // the success text, note 616 when nothing was checked first, the notes of the targets
    void ShowErrorReport() override;
    // the image and the images it builds on that lie beside it, newest first
    QStringList ImageChain() const;
    const QString& notes() const { return notes_; }
    // the restore ended before it wrote because the user declined to clear a disk
    bool endedByDecline() const { return endedByDecline_; }

private:
    _RESTORE_PROPERTIES* job_;
    QString notes_;
    bool endedByDecline_ = false;
};

// The worker: validation (when asked), restore, read-only checks. Returns 0 or the failing
// status.
int32_t RestoreImageThreadProc(_RESTORE_PROPERTIES* job);

} // namespace gui
