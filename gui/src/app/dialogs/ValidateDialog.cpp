/*
 * Runs the check of one image file and turns its end into a message. RunValidateImage keeps the
 * job on its stack and runs the dialog modally; the dialog starts the operation as soon as it is
 * initialised, and the worker takes its input from the job and leaves dataNotVerified there. Once
 * the dialog is gone, its two statuses, merged into one outcome, pick the log line or the message
 * box.
 */
#include "gui/src/app/dialogs/ValidateDialog.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/dialogs/OperationDocument.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CSectorImageReader.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

namespace gui {

namespace {
constexpr int32_t kOpenPartsByName = 1;
}

CDlgValidateImage::CDlgValidateImage(_VALIDATE_PROPERTIES* job, COperationDocument* document, QWidget* parent)
    : CDlgProcess(QString(), job->engine, document, parent)
    , job_(job)
{
    setObjectName(QStringLiteral("CDlgValidateImage"));
    SetAutoClose(true);
    SetHelpContext(kCmdValidateImage);
}

void CDlgValidateImage::OnInitDialog()
{
    // Only the part of the command's string before its first line break serves as the caption. It
    // is set before StartOperation, which builds the status text from baseCaption_.
    SetBaseCaption(MakeResString(kCmdValidateImage).section(QLatin1Char('\n'), 0, 0));
    CDlgProcess::OnInitDialog();
    SetHeading(MakeResString(kStrValidateHeading) + QLatin1Char(':'));
    SetPath(job_->imagePath);
    RefreshControls();
    startButton()->hide();
    StartOperation();
}

bool CDlgValidateImage::StartOperation()
{
    if (!CDlgProcess::StartOperation())
        return false;
    {
        // texts_ guards the status text; the block releases it before the worker starts.
        std::lock_guard guard(texts_);
        status_ = baseCaption_ + QStringLiteral("...");
    }
    _VALIDATE_PROPERTIES* job = job_;
    StartWorker([job]() -> int32_t {
        const QString& path = job->imagePath;
        // opened by name, so that the parts of a split image follow the first one
        const native::NTSTATUS status = job->engine->ValidateImage(job->deviceKind,
            basement::CUString(reinterpret_cast<const basement::WCHAR*>(path.utf16())), kOpenPartsByName, {});
        if (status == image::StatusDataNotVerified) {
            job->dataNotVerified = true; // no error: the outcome tells it
            return 0;
        }
        // After the user's stop a failing status counts as cancelled, whatever the engine
        // answered; a check that still ended with 0 stays valid.
        if (status != 0 && WasCancelledByUser())
            return kStatusCancelled;
        return static_cast<int32_t>(status);
    });
    return true;
}

int64_t RunValidateImage(image::CImageEngine* engine, const QString& path, COperationDocument* document, QWidget* owner)
{
    _VALIDATE_PROPERTIES job;
    job.engine = engine;
    job.imagePath = path;
    int64_t outcome = 0;
    {
        // The inner block destroys the dialog before a message box is shown, while job, declared
        // outside, outlives it.
        CDlgValidateImage dialog(&job, document, owner);
        dialog.OnInitDialog();
        ui::execModal(dialog);
        // The dialog's status goes before its result, but a real error beats a cancel: guiStatus
        // 1223 with result 0 gives 1223, with result 87 it gives 87.
        outcome = dialog.guiStatus() != 0 ? dialog.guiStatus() : dialog.result();
        if (dialog.guiStatus() == kStatusCancelled && dialog.result() != 0 && dialog.result() != kStatusCancelled)
            outcome = dialog.result();
    }
    if (outcome == kStatusCancelled) {
        // a check the user stopped gets no box; the log and the status bar say it was stopped
        if (document) {
            document->AddLogLine(kStrValidateCancelled, path);
            if (QMainWindow* frame = document->FrameWindow())
                frame->statusBar()->showMessage(MakeResString(kStrValidateCancelled) + QStringLiteral(": ") + path);
        }
        return outcome;
    }
    const bool unverified = outcome == 0 && job.dataNotVerified;
    // On failure the detail added below comes from the shared error record, not from outcome.
    QString text = MakeResString(outcome != 0 ? kStrValidateFailed
                           : unverified       ? kStrValidateUnverified
                                              : kStrValidateGood)
        + QStringLiteral(": %1").arg(path);
    // what is wrong, naming the file of the chain it is in
    if (outcome != 0)
        text += QStringLiteral("\n\n") + FailureText(basement::CErrorInformation::GetInstance().GetCode(), QString());
    ShowProductMessage(outcome != 0 ? ui::Icon::Error : unverified ? ui::Icon::Warning : ui::Icon::Information, text);
    return outcome;
}

} // namespace gui
