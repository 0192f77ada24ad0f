#pragma once
// The dialog in which a new image is written: it proposes the image file, checks the
// target when the user presses Start, and runs the creation (and the check of the new
// image when asked) on its worker thread.
#include "gui/src/app/dialogs/NewImageDialog.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace gui {

// texts of the dialog and its worker
inline constexpr uint32_t kStrNamePrefix = 213;
inline constexpr uint32_t kStrFrom = 204;
inline constexpr uint32_t kStrImageCreated = 216;
inline constexpr uint32_t kStrIncrementalKind = 228;
inline constexpr uint32_t kStrNotValidated = 615;
inline constexpr uint32_t kMsgTargetOnSource = 577;
inline constexpr uint32_t kMsgTargetReadOnly = 578;
inline constexpr uint32_t kCmdCreateImage = 33004;

// What the create model hands to the dialog; the model owns it while the dialog runs.
struct CREATEIMAGE_JOB : NEWIMAGE_JOB
{
    // the folder in targetPath at first, the first image file once Start has been accepted;
    // the password is also the parent's of an incremental image
    QString parentPath;
    uint32_t engineFlag = 0;
    uint32_t validateAfterCreate = 0;
    uint16_t sourceDriveLetter = 0;
    // the block devices of every volume being imaged: the image must lie on none of them
    std::vector<dev_t> imagedVolumes;
};

// A volume the image may be written to: its drive number (0 = A:), where it is mounted
// and its block device.
struct CreateTargetDrive
{
    int drive = -1;
    QString root;
    dev_t device = 0;
};

// "<folder>/<prefix>YYYYMMDD.kzi", or with "[1]", "[2]" ... before the dot while a file of
// the name exists; an invalid date prints zeros
QString ProposeImageName(const QString& folder, const QDate& date);
// whether a folder lies on a network file system (NFS, SMB/CIFS, sshfs)
bool IsNetworkFolder(const QString& folder);
// the block device of the volume that holds a path (its nearest existing folder), 0 when
// unknown
dev_t VolumeOfPath(const QString& path);
class CDlgCreateImage : public CDlgNewImage
{
    Q_OBJECT

public:
    CDlgCreateImage(CREATEIMAGE_JOB* job, const std::vector<CreateTargetDrive>& allowedTargetDrives,
        const QString& sources, COperationDocument* document, QWidget* parent = nullptr);

    // the proposal of the target and the description of the sources
    void OnInitDialog() override;
    // the checks of the target, then the worker
    bool StartOperation() override;
    // the line of an image that was not checked, then the base's report
    void ShowErrorReport() override;
    QString GetTargetPath() const { return path(); }
    const std::vector<CreateTargetDrive>& allowedTargetDrives() const { return allowed_; }
    const QString& sources() const { return sources_; }
    QString descriptionText() const;

    // the base's step of checking the new image, with the wait line
    void BeginValidationStep() override;

private:
    // false (after its message) when the target must not be written
    bool CheckTarget();
    void Refuse(uint32_t messageId);

    CREATEIMAGE_JOB* job_;
    std::vector<CreateTargetDrive> allowed_;
    QString sources_;
};

// The worker: creates the image, checks it when the job asks and answers a failed check
// with Abort, Retry or Ignore. Returns 0 or the failing status.
int32_t CreateImageThreadProc(CREATEIMAGE_JOB* job);

} // namespace gui
