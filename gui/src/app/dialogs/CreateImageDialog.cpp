/*
 * Proposes a file for a new image, checks the target when the operation is started and creates the
 * image on a worker thread. The job's targetPath is a folder while the dialog is being set up and
 * becomes the full file path once the target has been accepted. Volumes are compared by device
 * number, where 0 means unknown and matches nothing, to keep the image off the volumes it holds.
 * Unlike a dialog that starts by itself, this one leaves OnInitDialog with nothing running, and
 * StartOperation repeats the volume check because the path can be edited in between.
 */
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/resources/OperationHelpers.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/dialogs/OperationDocument.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/OptionsList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "platform/native/MountTable.h"
#include "platform/ui/core/Message.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace gui {

namespace {

// the nearest folder of a path that exists
QString ExistingFolder(const QString& path)
{
    // With only /mnt/backup existing, /mnt/backup/new/a.kzi starts at /mnt/backup/new and climbs
    // one step to /mnt/backup.
    QFileInfo info(path);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        // The parent of the root is the root itself, so without this test the loop might not end.
        if (up == folder)
            break;
        folder = up;
    }
    return folder;
}

// the display name of an image kind: the engine's, else string 210
QString KindName(image::CImageEngine* engine, uint16_t kind)
{
    // The incremental kind has its own string and is answered before the engine is asked, so it
    // needs no engine.
    if (kind == kImageKindIncremental)
        return MakeResString(kStrIncrementalKind);
    const basement::CUString* name
        = engine ? engine->FindImplementationName(basement::kImageRegistryGuid, kind) : nullptr;
    return name ? QString::fromUtf16(name->c_str(), name->GetLengthInChars()) : MakeResString(210);
}

} // namespace

QString ProposeImageName(const QString& folder, const QDate& date)
{
    const bool valid = date.isValid();
    QString base = folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    // Month and day are padded to two digits, so 7 March 2024 gives 20240307 and the names sort by
    // date. The year is not padded: an invalid date gives 00000.
    base += MakeResString(kStrNamePrefix)
        + QStringLiteral("%1%2%3")
              .arg(valid ? date.year() : 0)
              .arg(valid ? date.month() : 0, 2, 10, QChar(u'0'))
              .arg(valid ? date.day() : 0, 2, 10, QChar(u'0'));
    const QString extension = QString::fromLatin1(kImageExtension);
    QString candidate = QStringLiteral("%1.%2").arg(base, extension);
    // The first free number wins: if the plain name and [1] both exist, [2] is returned. The file
    // is not created here, so the name is a proposal and not a reservation.
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = QStringLiteral("%1[%2].%3").arg(base).arg(n).arg(extension);
    return candidate;
}

bool IsNetworkFolder(const QString& folder)
{
    native::MountEntry mount;
    // The nearest existing folder is looked up, so a folder still to be created is judged by the
    // mount it would lie on. A mount that can't be found counts as not being a network one.
    const QString existing = ExistingFolder(folder);
    if (existing.isEmpty() || !native::MountOfPath(existing.toStdString(), mount))
        return false;
    static const char* const kNetworkTypes[] = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs" };
    for (const char* type : kNetworkTypes)
        if (mount.fsType == type)
            return true;
    return false;
}

dev_t VolumeOfPath(const QString& path)
{
    // Two paths on the same mounted file system give the same st_dev. Callers must test for 0
    // before comparing, or two unknown volumes would seem equal.
    const QString existing = ExistingFolder(path);
    struct stat st
    {
    };
    if (existing.isEmpty() || stat(existing.toLocal8Bit().constData(), &st) != 0)
        return 0;
    return st.st_dev;
}

// ---- the dialog

CDlgCreateImage::CDlgCreateImage(CREATEIMAGE_JOB* job, const std::vector<CreateTargetDrive>& allowedTargetDrives,
    const QString& sources, COperationDocument* document, QWidget* parent)
    : CDlgNewImage(job, kPageCreateImage, kStrImageCreated, QString(), document, parent)
    , job_(job)
    , allowed_(allowedTargetDrives)
    , sources_(sources)
{
    setObjectName(QStringLiteral("CDlgCreateImage"));
    SetModes(kModePathEntry | kModeImageExtension | kModeExclusive);
    SetHelpContext(kCmdCreateImage);
    // Both flags are set for an incremental image only, the kind whose creation also takes a
    // parent path and that parent's password.
    SetFileRequestFlag(job->kind == kImageKindIncremental);
    SetPasswordRequestFlag(job->kind == kImageKindIncremental);
}

QString CDlgCreateImage::descriptionText() const
{
    // the sources' lines begin with their break
    QString sources = sources_;
    // The format below puts its own break before the sources, so a leading one would leave an
    // empty line.
    if (sources.startsWith(QStringLiteral("\r\n")))
        sources.remove(0, 2);
    return QStringLiteral("%1 %2\r\n%3").arg(KindName(job_->engine, job_->kind), MakeResString(kStrFrom), sources);
}

void CDlgCreateImage::OnInitDialog()
{
    SetBaseCaption(LoadStringTitle(kPageCreateImage));
    setWindowIcon(CommandIcon(kPageCreateImage));
    CDlgProcess::OnInitDialog();

    // a folder on a volume that is being imaged moves to the lowest allowed drive
    QString target = job_->targetPath;
    // Network folders are left as they are, and with no allowed drive there is nowhere to move the
    // target.
    if (!allowed_.empty() && !target.isEmpty() && !IsNetworkFolder(target)) {
        const dev_t volume = VolumeOfPath(target);
        bool allowed = false;
        for (const CreateTargetDrive& d : allowed_)
            allowed = allowed || (volume != 0 && d.device == volume);
        bool imaged = false;
        for (dev_t v : job_->imagedVolumes)
            imaged = imaged || (volume != 0 && v == volume);
        // The target moves only if its volume is known to be imaged and is not on the allowed
        // list. With drives 4 and 3 allowed, it goes to the root of drive 3, whatever their order
        // in the list.
        if (!allowed && imaged) {
            const CreateTargetDrive* lowest = &allowed_.front();
            for (const CreateTargetDrive& d : allowed_)
                if (d.drive < lowest->drive)
                    lowest = &d;
            target = lowest->root;
        }
    }
    if (!target.endsWith(u'/'))
        target += u'/';
    // The job keeps the folder for now, while the path field gets the full proposed file name.
    job_->targetPath = target;
    SetHeading(MakeResString(kStrImageFileLabel) + u':');
    SetPath(ProposeImageName(target, QDate::currentDate()));

    // the sources in the description box until the run is over; nothing runs yet
    {
        std::lock_guard guard(texts_);
        report_ = descriptionText();
        status_.clear();
    }
    reportEdit_->show();
    RefreshControls();
    reportEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CDlgCreateImage::Refuse(uint32_t messageId)
{
    ShowProductMessage(ui::Icon::Error, MakeResString(messageId), this);
}

// Each test runs only if the ones before it passed, so at most one of the two refusals below is
// shown. Even a refused path is written back to the job and the field, and the focus goes there so
// that the user can correct it.
bool CDlgCreateImage::CheckTarget()
{
    QString path = this->path();
    QString folder, name;
    bool ok = CheckImagePath(&path, &folder, &name);
    if (ok) {
        // the image never goes onto a volume it holds: volumes compared by their device
        const dev_t volume = VolumeOfPath(folder);
        for (dev_t v : job_->imagedVolumes)
            if (volume != 0 && v == volume)
                ok = false;
        if (!ok)
            Refuse(kMsgTargetOnSource);
    }
    if (ok) {
        struct stat st
        {
        };
        struct statvfs vfs
        {
        };
        const QByteArray local = folder.toLocal8Bit();
        const bool readable = stat(local.constData(), &st) == 0 && statvfs(local.constData(), &vfs) == 0;
        // For root, access can grant writing in spite of the mode, so the write bits are tested as
        // well: a folder with mode 0555 has none of them and is refused. A folder that stat or
        // statvfs can't read gets the same message.
        if (!readable || !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || access(local.constData(), W_OK) != 0
            || (vfs.f_flag & ST_RDONLY)) {
            Refuse(kMsgTargetReadOnly);
            ok = false;
        }
    }
    if (ok)
        path = QDir(folder).filePath(name);
    job_->targetPath = path;
    SetPath(path);
    RefreshControls();
    if (!ok)
        pathEdit_->setFocus();
    return ok;
}

bool CDlgCreateImage::StartOperation()
{
    // The target is checked before the base starts, so a refusal leaves the dialog ready for
    // another try.
    if (!CheckTarget())
        return false;
    if (!CDlgProcess::StartOperation())
        return false;
    // The accepted path must be in the job before the worker starts, because the worker takes its
    // target from there.
    job_->targetPath = path();
    CREATEIMAGE_JOB* job = job_;
    StartWorker([job]() -> int32_t { return CreateImageThreadProc(job); });
    return true;
}

void CDlgCreateImage::BeginValidationStep()
{
    CDlgNewImage::BeginValidationStep();
    // The wait line is set after the base's step, so it replaces any sub-line the base has put
    // there.
    std::lock_guard guard(texts_);
    subLine_ = MakeResString(kStrPleaseWait);
}

void CDlgCreateImage::ShowErrorReport()
{
    // The line is added only after a success without validation, and before the base builds its
    // report.
    if (guiStatus_ == 0 && result_ == 0 && !job_->validateAfterCreate)
        AddEventLine(MakeResString(kStrNotValidated));
    CDlgNewImage::ShowErrorReport();
}

// ---- the worker

int32_t CreateImageThreadProc(CREATEIMAGE_JOB* job)
{
    // Validation follows the job's switch. The lambda reads the job when it is called, so the job
    // must stay unchanged and alive until the worker is done.
    return WriteAndValidateImage(job, kCmdCreateImage, job->validateAfterCreate != 0, [job] {
        if (job->kind == kImageKindIncremental)
            return job->engine->CreateIncrementalImage(job->deviceKind, Wide(job->parentPath), Wide(job->password),
                job->compression, job->encryption, job->deviceKind, Wide(job->targetPath), job->parameter,
                Wide(job->password), Wide(job->comment), job->SplitMiB(), static_cast<int32_t>(job->engineFlag));
        return job->engine->CreateImage(job->kind, job->compression, job->encryption, job->checksum, job->deviceKind,
            Wide(job->targetPath), job->parameter, Wide(job->password), Wide(job->comment), job->SplitMiB(),
            static_cast<int32_t>(job->engineFlag));
    });
}

} // namespace gui
