/*
 * Restores an image in the progress dialog and checks the file systems it wrote. The dialog shows
 * the targets first; starting it takes the instance lock and hands the job to a worker thread. The
 * worker validates the image if parts were chosen for that, restores it, then checks each written
 * volume read-only, reporting its steps through the functions that reach the current dialog. The
 * job structure is shared by both threads and must outlive the run: the worker leaves its warning
 * flag there, and the dialog reads it for the final report after the worker has been joined.
 */
#include "gui/src/app/dialogs/RestoreImageDialog.h"
#include "gui/src/app/resources/OperationHelpers.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/dialogs/OperationDocument.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/fmifs/Library.h"
#include "platform/native/BlockDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <chrono>
#include <cstring>
#include <thread>

namespace gui {

namespace {

// the engine's code for a linkage whose source found no target (a disk left uncleared)
constexpr int32_t kCodeNoTargetForSource = 142;

enum class FileSystemKind { Unknown, Fat, Ntfs, Ext };

// the file system by its boot sector or superblock
FileSystemKind ProbeFileSystem(const QString& device)
{
    QFile f(device);
    if (!f.open(QIODevice::ReadOnly))
        return FileSystemKind::Unknown;
    // Enough for every test below: the ext superblock starts at byte 1024, and its magic number
    // lies 56 bytes further, at 1080.
    const QByteArray head = f.read(2048);
    if (head.size() >= 1082 && uint8_t(head[1080]) == 0x53 && uint8_t(head[1081]) == 0xEF)
        return FileSystemKind::Ext;
    if (head.size() >= 512 && head.mid(3, 8) == "NTFS    ")
        return FileSystemKind::Ntfs;
    // The signature 55 AA alone also ends a partition table, so the type name is required too: at
    // 54 for FAT12 and FAT16, at 82 for FAT32.
    if (head.size() >= 512 && uint8_t(head[510]) == 0x55 && uint8_t(head[511]) == 0xAA
        && (head.mid(54, 3) == "FAT" || head.mid(82, 3) == "FAT"))
        return FileSystemKind::Fat;
    return FileSystemKind::Unknown;
}

// the verdict of the last check on this thread (command 11 of the format library)
thread_local int g_checkSuccess = -1;

bool OnCheckProgress(uint32_t command, uint32_t, void* argument)
{
    if (command == fmifs::CommandDone && argument)
        g_checkSuccess = *static_cast<uint8_t*>(argument);
    // Returning true lets the check go on; only the final command carries the verdict.
    return true;
}

} // namespace

void _RESTORE_PROPERTIES::WipePassword()
{
    // Overwritten before it is cleared, because clear() alone only gives the memory back with the
    // characters still in it. Other copies of the password are not touched.
    password.fill(QChar(u'\0'));
    password.clear();
}

QStringList PartitionsOfDrive(const QString& drive)
{
    // Links are resolved first, as the partitions are looked up by the kernel's name: a link to
    // /dev/sda gives "sda", and its partitions come back as "/dev/sda1" and so on.
    const QString name = QFileInfo(QFileInfo(drive).canonicalFilePath()).fileName();
    QStringList out;
    for (const std::string& partition : native::PartitionNames(QFile::encodeName(name).toStdString()))
        out << QStringLiteral("/dev/") + QFile::decodeName(QByteArray::fromStdString(partition));
    // A drive without partitions may hold a file system directly, so it stands for itself.
    if (out.isEmpty())
        out << drive;
    return out;
}

// Returns 0 if the check found nothing wrong or the file system is not known, the library's status
// if the check could not run, and 1 if it reported errors.
int32_t CheckVolumeReadOnly(const QString& device)
{
    std::u16string fileSystem;
    switch (ProbeFileSystem(device)) {
    case FileSystemKind::Fat:
        fileSystem = u"FAT";
        break;
    case FileSystemKind::Ntfs:
        fileSystem = u"NTFS";
        break;
    case FileSystemKind::Ext:
        fileSystem = u"EXT4";
        break;
    case FileSystemKind::Unknown:
        return 0; // nothing to check it with
    }
    // check only: no repair, not verbose, not only when dirty, no surface scan
    g_checkSuccess = -1;
    const fmifs::Library library;
    const native::NTSTATUS status
        = library.Chkdsk(device.toStdU16String(), fileSystem, false, false, false, false, &OnCheckProgress);
    if (status != 0)
        return static_cast<int32_t>(status);
    // A check that ended without a verdict leaves -1 and counts as a finding, like 0.
    return g_checkSuccess == 1 ? 0 : 1;
}

// Hands the target list to the base as its title; OnInitDialog sets the real caption. The job is
// not copied, so it must stay alive as long as the dialog and its worker.
CDlgRestoreImage::CDlgRestoreImage(_RESTORE_PROPERTIES* job, const QString& targets, const QString& notes,
    COperationDocument* document, QWidget* parent)
    : CDlgProcess(targets, job->engine, document, parent)
    , job_(job)
    , notes_(notes)
{
    setObjectName(QStringLiteral("CDlgRestoreImage"));
    SetModes(kModeExclusive);
    SetHelpContext(kCmdRestoreImage);
    SetPasswordRequestFlag(true);
    SetFileRequestFlag(true);
    QString overwritten = targets;
    // The list may start with a line break, which would show as an empty first line: "\r\nDisk 1"
    // becomes "Disk 1".
    if (overwritten.startsWith(QStringLiteral("\r\n")))
        overwritten.remove(0, 2);
    SetConfirmationDetail(overwritten);
}

void CDlgRestoreImage::OnInitDialog()
{
    // Set before the base method runs, which makes the window title from it.
    SetBaseCaption(LoadStringTitle(kPageRestoreImage));
    setWindowIcon(CommandIcon(kPageRestoreImage));
    CDlgProcess::OnInitDialog();
    SetHeading(MakeResString(kStrImageFile) + u':');
    SetPath(job_->imagePath);
    QString targets = title_;
    if (targets.startsWith(QStringLiteral("\r\n")))
        targets.remove(0, 2);
    {
        std::lock_guard guard(texts_);
        report_ = QStringLiteral("%1\r\n%2").arg(MakeResString(kStrObjectsAndTargets), targets);
        // The base method has set the "running" text, but nothing runs until Start is pressed.
        status_.clear();
    }
    reportEdit_->show();
    RefreshControls();
    reportEdit_->verticalScrollBar()->setValue(0);
}

bool CDlgRestoreImage::StartOperation()
{
    if (!CDlgProcess::StartOperation())
        return false;
    // The worker gets the job pointer alone and reaches the dialog only through the step and event
    // functions.
    _RESTORE_PROPERTIES* job = job_;
    StartWorker([job]() -> int32_t { return RestoreImageThreadProc(job); });
    return true;
}

// Adds what is special to a restore, then lets the base method finish. The additions to report_
// last only after a success, because the base replaces the report on failure.
void CDlgRestoreImage::ShowErrorReport()
{
    const bool ok = guiStatus_ == 0 && result_ == 0;
    const QStringList notCleared = DeclinedClears();
    auto lines = [](uint32_t id, const QStringList& items) {
        QString out;
        for (const QString& item : items)
            out += QStringLiteral("\r\n") + MakeResString(id).replace(QStringLiteral("%s"), item);
        return out;
    };
    // A disk the user would not have cleared: a whole-disk image then ends before it writes
    // (the engine finds no target for it), which is the user's choice, not a failure.
    if (!ok && !notCleared.isEmpty() && engine_ && engine_->HasError()
        && engine_->GetErrorCode() == kCodeNoTargetForSource) {
        // Returns without the base method, so the targets stay in the report and no error code is
        // shown.
        endedByDecline_ = true;
        {
            std::lock_guard guard(texts_);
            status_ = MakeResString(kStrOperationCancelled);
            resultText_ = status_;
            report_ += QStringLiteral("\r\n") + lines(kStrLeftUnchanged, notCleared);
        }
        SetBaseCaption(LoadStringTitle(kPageRestoreImage));
        return;
    }
    if (ok) {
        // what differs from the image because the user chose so
        const QString declined = lines(kStrNotCleared, notCleared) + lines(kStrNotMadeActive, DeclinedActive());
        if (!declined.isEmpty()) {
            std::lock_guard guard(texts_);
            report_ += QStringLiteral("\r\n") + declined;
        }
    }
    if (ok) {
        std::lock_guard guard(texts_);
        // Set before the base method, which may append the number of events to this status.
        status_ = MakeResString(job_->checkWarnings ? kStrRestoredWithWarnings : kStrSucceeded);
    }
    // Called without holding texts_, since AddEventLine takes it itself.
    if (ok && job_->validationList.empty())
        AddEventLine(MakeResString(kStrNothingValidated));
    if (ok && !notes_.isEmpty()) {
        std::lock_guard guard(texts_);
        report_ += QStringLiteral("\r\n%1").arg(notes_);
    }
    if (ok) {
        // what was read: the parts of the image and of the images it builds on, their bytes
        // and the time it took
        const QString summary = ImageFilesSummary(
            QStringLiteral("Wiederhergestellt aus"), ImageChain(), clock_.isValid() ? clock_.elapsed() : 0);
        std::lock_guard guard(texts_);
        report_ += QStringLiteral("\r\n\r\n") + summary;
    }
    SetBaseCaption(LoadStringTitle(kPageRestoreImage));
    CDlgProcess::ShowErrorReport();
}

// Lists the image first, then the parents it names. If the image's information cannot be read, the
// image stands alone; a parent that is listed already or does not exist in the folder is left out.
QStringList CDlgRestoreImage::ImageChain() const
{
    QStringList chain { job_->imagePath };
    image::CImageInformation info;
    if (!job_->engine
        || job_->engine->GetImageInformation(job_->deviceKind, Wide(job_->imagePath), &info) != native::STATUS_SUCCESS)
        return chain;
    // the parents lie beside the image
    const QDir folder = QFileInfo(job_->imagePath).dir();
    for (const basement::CUString& name : info.GetParentNames()) {
        const QString path = folder.filePath(QString::fromUtf16(name.c_str(), qsizetype(name.GetLengthInChars())));
        if (!chain.contains(path) && QFileInfo::exists(path))
            chain << path;
    }
    return chain;
}

// ---- the worker

int32_t RestoreImageThreadProc(_RESTORE_PROPERTIES* job)
{
    // An empty list means that no validation was asked for, and the restore starts at once.
    if (!job->validationList.empty()) {
        SetOperationStepIds(kCmdValidateImage, kStrValidateCaption, kStrCancelQuestion);
        native::NTSTATUS status = job->engine->ValidateImageWithPassword(
            job->deviceKind, Wide(job->imagePath), 1, std::vector<uint32_t>(job->validationList), Wide(job->password));
        if (status != 0 && WasCancelledByUser() == 1) {
            // a cancelled check does not stop the restore
            AddEventLineToDialog(MakeResString(kStrValidationSkipped));
            status = 0;
        }
        // A cancel meant for the validation must not reach the restore, whose first notification
        // would otherwise end it. The request is cleared first, then an open question is waited
        // out, so that its late answer is dropped as well.
        ConsumeCancelRequest();
        while (IsCancelQuestionShowing() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Any failure of the validation other than a cancel ends the job before anything is
        // written.
        if (status != 0)
            return static_cast<int32_t>(status);
    }
    SetOperationStepIds(kCmdRestoreImage, kStrRestoreTitle, kStrCancelQuestion);
    if (const native::NTSTATUS status
        = job->engine->RestoreImage(job->deviceKind, Wide(job->imagePath), job->parameter, Wide(job->password));
        status != 0)
        return static_cast<int32_t>(status);

    // the file systems written, read-only; what they find is a warning, never a failure
    SetOperationStep(kCmdCheckDisk, nullptr, 0);
    // The volumes named directly, plus all partitions of each drive that was restored as a whole.
    QStringList volumes = job->checkVolumes;
    for (const QString& drive : job->checkDrives)
        volumes << PartitionsOfDrive(drive);
    for (const QString& volume : volumes) {
        // A check function supplied with the job takes the place of the built-in one; 0 means
        // nothing found for both.
        const int32_t found = job->checkVolume ? job->checkVolume(volume) : CheckVolumeReadOnly(volume);
        if (found != 0) {
            job->checkWarnings = true;
            AddEventLineToDialog(MakeResString(kStrCheckReportsErrors).replace(QStringLiteral("%s"), volume));
        }
    }
    // Reached only after a successful restore, so findings of the check change the status text
    // through checkWarnings but not the result.
    return 0;
}

} // namespace gui
