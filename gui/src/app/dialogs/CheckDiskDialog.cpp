/*
 * Lets the user pick a volume, then checks its file system in a modal progress dialog that also
 * shows the tool's lines. RunCheckDisk keeps the job on its stack and gives the dialog a pointer
 * to it, which the dialog passes on to a worker that calls the engine. The check starts during
 * OnInitDialog, so that call comes before the modal loop. The status and report texts are touched
 * here only under the texts_ lock.
 */
#include "gui/src/app/dialogs/CheckDiskDialog.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/dialogs/NewImageDialog.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "platform/ui/core/Modal.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace gui {

CDlgCheckDisk::CDlgCheckDisk(CHECKDISK_JOB* job, COperationDocument* document, QWidget* parent)
    : CDlgProcess(QString(), job->engine, document, parent)
    , job_(job)
{
    setObjectName(QStringLiteral("CDlgCheckDisk"));
    // the log box in place of the second bar; the tool's lines are UTF-8 already
    SetModes(kModeOemText);
    SetHelpContext(kCmdCheckDisk);
}

void CDlgCheckDisk::OnInitDialog()
{
    SetBaseCaption(MakeResString(kCmdCheckDisk).section(QLatin1Char('\n'), 0, 0));
    CDlgProcess::OnInitDialog();
    SetHeading(MakeResString(kStrProgressLabel) + QLatin1Char(':'));
    SetPath(job_->device ? job_->device->DisplayText() : QString());
    RefreshControls();
    // No Start button is needed, as the next call begins the check itself.
    startButton()->hide();
    StartOperation();
}

bool CDlgCheckDisk::StartOperation()
{
    if (!CDlgProcess::StartOperation())
        return false;
    {
        std::lock_guard guard(texts_);
        status_ = baseCaption_ + QStringLiteral("...");
    }
    // The worker captures the job pointer and not the dialog, so the job must outlive the worker.
    CHECKDISK_JOB* job = job_;
    StartWorker([job] { return CheckVolumeThreadProc(job); });
    return true;
}

void CDlgCheckDisk::ShowErrorReport()
{
    // The tool's lines are copied before the base call and appended after it, so they stand below
    // whatever error text the base leaves in report_.
    QString lines;
    {
        std::lock_guard guard(texts_);
        if (result_ == 0)
            status_ = MakeResString(kStrCheckClean);
        lines = report_;
    }
    CDlgProcess::ShowErrorReport();
    // a failed check keeps what the tool found below the error
    if (result_ != 0 && !lines.isEmpty()) {
        std::lock_guard guard(texts_);
        report_ += QStringLiteral("\r\n\r\n") + lines;
    }
}

QString CDlgCheckDisk::logText() const
{
    return logEdit_->toPlainText();
}

int32_t CheckVolumeThreadProc(CHECKDISK_JOB* job)
{
    // Checked link by link, because the call below dereferences both job->engine and job->device.
    if (!job || !job->engine || !job->device || !job->device->volume)
        return int32_t(0xC000000Du);
    return int32_t(job->engine->CheckVolume(
        job->device->volume, job->fixErrors != 0, job->verbose != 0, job->onlyIfDirty != 0, job->scanSurface != 0));
}

int64_t RunCheckDisk(
    image::CImageEngine* engine, const CDeviceList* devices, COperationDocument* document, QWidget* owner)
{
    CDevice* device = nullptr;
    {
        CDlgBrowseDevices chooser(devices, owner);
        // Accepting the chooser with no device selected counts as a cancel too.
        if (ui::execModal(chooser) != QDialog::Accepted || !(device = chooser.GetSelectedDevice()))
            return kStatusCancelled;
    }
    // report only: the fix switch stays off
    CHECKDISK_JOB job;
    job.engine = engine;
    job.device = device;
    CDlgCheckDisk dialog(&job, document, owner);
    dialog.OnInitDialog();
    ui::execModal(dialog);
    return dialog.result();
}

} // namespace gui
