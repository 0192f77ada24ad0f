/*
 * Runs the conversion or merge of an image in a progress dialog and then validates the new image.
 * RunMerge fills a CONVERTIMAGE_JOB from the user's choice, and RunConvertJob shows the dialog,
 * which starts ConvertImageThreadProc on a worker as soon as it is initialised. The worker
 * converts, validates and, if validation fails, asks on the GUI thread whether to abort, retry or
 * keep the image. Job, engine parameter and dialog are shared with the worker by plain pointers,
 * so they have to outlive it.
 */
#include "gui/src/app/ConvertDialog.h"

#include "gui/src/app/CreateImageDialog.h"
#include "gui/src/app/ImageOperation.h"
#include "gui/src/app/OperationHelpers.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/app/ResourceText.h"
#include "gui/src/app/SelectMergeDialog.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QPushButton>

namespace gui {

int64_t CONVERTIMAGE_JOB::SplitMiB() const
{
    // Both halves all ones is the mark for no splitting and becomes 0.
    if (splitSizeLow == 0xFFFFFFFFu && splitSizeHigh == 0xFFFFFFFFu)
        return 0;
    // The high half is widened before the shift, which would otherwise be undefined on 32 bits:
    // high 1 and low 0 give 4294967296.
    return static_cast<int64_t>((uint64_t(splitSizeHigh) << 32) | splitSizeLow);
}

CDlgConvert::CDlgConvert(
    CONVERTIMAGE_JOB* job, const QString& sources, CGuiDoc* document, uint32_t helpContext, QWidget* parent)
    : CDlgProcess(sources, job->engine, document, parent)
    , job_(job)
    , sources_(sources)
{
    setObjectName(QStringLiteral("CDlgConvert"));
    SetHelpContext(helpContext);
}

uint32_t CDlgConvert::IconCommand() const
{
    return job_->mode == QStringLiteral("M") ? kCmdMerge : kCmdConvert;
}

void CDlgConvert::OnInitDialog()
{
    // one title for both modes; the icon tells a merge from a convert
    SetBaseCaption(LoadStringTitle(kCmdConvert));
    CDlgProcess::OnInitDialog();
    setWindowIcon(CommandIcon(IconCommand()));
    SetHeading(MakeResString(kStrProgressLabel) + QLatin1Char(':'));
    SetPath(job_->targetPath);
    {
        // The worker writes these texts too, so they are touched only under the lock.
        std::lock_guard guard(texts_);
        report_ = sources_;
    }
    RefreshControls();
    startButton()->hide();
    // Comes last: from here on the worker may change texts and progress, so the controls must be
    // set up already. The hidden start button is not needed, as the operation starts by itself.
    StartOperation();
}

bool CDlgConvert::StartOperation()
{
    // If the base class refuses, no worker is started.
    if (!CDlgProcess::StartOperation())
        return false;
    CONVERTIMAGE_JOB* job = job_;
    // The worker gets only the job pointer; the caller of RunConvertJob owns the job and keeps it
    // until the dialog is done.
    StartWorker([job]() -> int32_t { return ConvertImageThreadProc(job); });
    return true;
}

// Called on the worker thread between conversion and validation, hence the lock for the texts and
// progress starting again at 0.
void CDlgConvert::BeginValidationStep()
{
    {
        std::lock_guard guard(texts_);
        status_ = MakeResString(kStrValidatingNew);
        mainLine_.clear();
    }
    mainPercent_ = 0;
    subPercent_ = 0;
    // Widgets may be changed only on the GUI thread; called from the worker, this queues the
    // caption change there.
    QMetaObject::invokeMethod(this, [this] { SetBaseCaption(MakeResString(kStrValidateTitle)); });
}

void CDlgConvert::ShowErrorReport()
{
    // The closing text is replaced only when both codes are 0; an image kept despite failed
    // validation gets its own wording.
    if (guiStatus_ == 0 && result_ == 0) {
        std::lock_guard guard(texts_);
        status_ = MakeResString(job_->validationIgnored ? kStrCreatedValidationFailed : kStrConverted);
    }
    SetBaseCaption(LoadStringTitle(kCmdConvert));
    // the validation step had its own title
    setWindowTitle(baseCaption_);
    CDlgProcess::ShowErrorReport();
}

// Each pass converts and validates once, and only Retry leads to another pass. A failed conversion
// ends the job at once with its status, without validation or question.
int32_t ConvertImageThreadProc(CONVERTIMAGE_JOB* job)
{
    for (;;) {
        SetOperationStep(kCmdConvert, nullptr, 0);
        const native::NTSTATUS status = job->engine->ConvertImage(job->compression, job->encryption, job->deviceKind,
            Wide(job->targetPath), job->parameter, Wide(job->password), Wide(job->comment), job->SplitMiB());
        if (status != 0)
            return static_cast<int32_t>(status);

        // the new image is always checked
        if (auto* dialog = dynamic_cast<CDlgConvert*>(g_pCurrentEngineDialog.load()))
            dialog->BeginValidationStep();
        const native::NTSTATUS checked = job->engine->ValidateImage(job->deviceKind, Wide(job->targetPath), 1, {});
        if (checked == 0)
            return 0;
        // Tested before the question, because a cancelled validation also returns nonzero but says
        // nothing about the image. The image is kept and the job ends with 0.
        if (WasCancelledByUser()) {
            AddEventLineToDialog(MakeResString(kStrValidationCancelled));
            return 0;
        }
        // The message box has to run on the GUI thread; the worker needs its answer before it can
        // go on.
        const int answer = RunOnGuiThread([] {
            ui::MessageRequest r;
            r.icon = ui::Icon::Error;
            r.caption = QString::fromLatin1(kProductName);
            r.text = MakeResString(kMsgValidationFailed);
            r.buttons = ui::buttons(ui::Abort, ui::Retry, ui::Ignore);
            r.parent = dynamic_cast<QWidget*>(g_pCurrentEngineDialog.load());
            return static_cast<int>(ui::showMessage(r));
        });
        if (answer == ui::Ignore) {
            // kept, but never reported as a plain success
            job->validationIgnored = true;
            AddEventLineToDialog(MakeResString(kStrKeptDespiteValidation) + u' ' + job->targetPath);
            return 0;
        }
        // Abort and Retry take every part of the failed image away
        DeleteImageParts(job->targetPath, job->deviceKind);
        // By now the parts are deleted, so a retry writes the image anew; any other answer returns
        // the validation status.
        if (answer != ui::Retry)
            return static_cast<int32_t>(checked);
    }
}

int64_t RunConvertJob(
    CONVERTIMAGE_JOB* job, const QString& sources, CGuiDoc* document, uint32_t helpContext, QWidget* owner)
{
    CDlgConvert dialog(job, sources, document, helpContext, owner);
    dialog.OnInitDialog();
    ui::execModal(dialog);
    // The dialog's own status goes before the worker's result, which is returned only when
    // guiStatus() is 0.
    return dialog.guiStatus() != 0 ? dialog.guiStatus() : dialog.result();
}

int64_t RunMerge(const CDlgSelectMerge& choice, CGuiDoc* document, QWidget* owner)
{
    if (choice.kind < 1 || choice.kind > 3)
        return 87;
    image::CImageEngine* engine = Engine();
    if (!engine)
        return 87;
    image::CBaseImageParameter* parameter = nullptr;
    // A success status without a parameter object is treated as a failure too and gives 87.
    if (const native::NTSTATUS s = engine->CreateImageParameter(choice.kind, &parameter); s != 0 || !parameter)
        return s ? int64_t(s) : 87;
    // the whole chain: the source image with no object list
    if (auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter))
        sector->AddConvertInfo(image::CConvertInfo(2, Wide(choice.sourcePath), basement::CUString(), nullptr));
    // Masks still set on the engine would otherwise also apply to this merge.
    engine->ClearExcludeMasks();
    engine->ClearNoCompressMasks();
    CONVERTIMAGE_JOB job;
    job.engine = engine;
    job.kind = choice.kind;
    job.compression = choice.compression;
    job.encryption = choice.encryption;
    job.checksum = 0;
    job.deviceKind = 2;
    job.targetPath = choice.targetPath;
    job.parameter = parameter;
    job.password = choice.password;
    job.comment = choice.comment;
    // The size is cut into halves that SplitMiB joins again: 5000000000 becomes low 705032704 and
    // high 1.
    job.splitSizeLow = uint32_t(choice.splitSize);
    job.splitSizeHigh = uint32_t(choice.splitSize >> 32);
    job.mode = QStringLiteral("M");
    const int64_t result = RunConvertJob(&job, choice.description, document, kHelpMerge, owner);
    job.password.fill(u'\0');
    // Released only after RunConvertJob has returned, since the conversion uses the parameter
    // through the job.
    engine->ReleaseImageParameter(&parameter);
    return result;
}

} // namespace gui
