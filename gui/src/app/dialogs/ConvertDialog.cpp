/*
 * Writes a new image from existing ones, for both the convert and the merge command, under one
 * progress dialog. RunMerge supplies the source image to RunConvertChoice, which obtains an image
 * parameter from the engine, fills a job and passes it to RunConvertJob. The dialog starts its
 * worker while it is being initialised, and the worker converts and then validates. The job and
 * its parameter must stay alive until the modal loop has ended; only then are the password wiped
 * and the parameter released.
 */
#include "gui/src/app/dialogs/ConvertDialog.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/dialogs/SelectMergeDialog.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/ui/core/Modal.h"

#include <QPushButton>

namespace gui {

CDlgConvert::CDlgConvert(
    CONVERTIMAGE_JOB* job, const QString& sources, COperationDocument* document, uint32_t helpContext, QWidget* parent)
    : CDlgNewImage(job, kCmdConvert, kStrConverted, sources, document, parent)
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
    // The base is named explicitly, so an override of OnInitDialog in CDlgNewImage would not run
    // here.
    CDlgProcess::OnInitDialog();
    setWindowIcon(CommandIcon(IconCommand()));
    SetHeading(MakeResString(kStrImageFileLabel) + QLatin1Char(':'));
    SetPath(job_->targetPath);
    {
        std::lock_guard guard(texts_);
        report_ = sources_;
    }
    RefreshControls();
    startButton()->hide();
    StartOperation();
}

bool CDlgConvert::StartOperation()
{
    if (!CDlgProcess::StartOperation())
        return false;
    CONVERTIMAGE_JOB* job = job_;
    StartWorker([job]() -> int32_t { return ConvertImageThreadProc(job); });
    return true;
}

int32_t ConvertImageThreadProc(CONVERTIMAGE_JOB* job)
{
    // The engine call takes no mode: a merge and a convert differ here only by the sources already
    // stored in job->parameter. The fixed true asks for validation on each run.
    return WriteAndValidateImage(job, kCmdConvert, true, [job] {
        return job->engine->ConvertImage(job->compression, job->encryption, job->deviceKind, Wide(job->targetPath),
            job->parameter, Wide(job->password), Wide(job->comment), job->SplitMiB());
    });
}

int64_t RunConvertJob(
    CONVERTIMAGE_JOB* job, const QString& sources, COperationDocument* document, uint32_t helpContext, QWidget* owner)
{
    CDlgConvert dialog(job, sources, document, helpContext, owner);
    dialog.OnInitDialog();
    ui::execModal(dialog);
    // A nonzero GUI status takes precedence; the operation's own result is answered only when that
    // status is 0.
    return dialog.guiStatus() != 0 ? dialog.guiStatus() : dialog.result();
}

int64_t RunConvertChoice(const CDlgSelectNewImage& choice, const QString& mode, uint32_t helpContext,
    const std::function<void(image::CSectorImageParameter*)>& addSources, COperationDocument* document, QWidget* owner)
{
    if (choice.kind < 1 || choice.kind > 3)
        return 87;
    image::CImageEngine* engine = Engine();
    if (!engine)
        return 87;
    image::CBaseImageParameter* parameter = nullptr;
    // A call that succeeds but yields no parameter still ends with 87, so 0 is not reported for
    // work that was not started.
    if (const native::NTSTATUS s = engine->CreateImageParameter(choice.kind, &parameter); s != 0 || !parameter)
        return s ? int64_t(s) : 87;
    if (auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter))
        addSources(sector);
    // The masks are held by the engine and not by the job, so they are emptied before the run.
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
    // The 64-bit split size is stored in two halves: 5368709120 bytes (5 GiB) gives low 1073741824
    // and high 1.
    job.splitSizeLow = uint32_t(choice.splitSize);
    job.splitSizeHigh = uint32_t(choice.splitSize >> 32);
    job.mode = mode;
    const int64_t result = RunConvertJob(&job, choice.description, document, helpContext, owner);
    // Both clean-up steps wait for the dialog's return, since the worker reads the password and
    // the parameter through the job.
    job.WipePassword();
    engine->ReleaseImageParameter(&parameter);
    return result;
}

int64_t RunMerge(const CDlgSelectMerge& choice, COperationDocument* document, QWidget* owner)
{
    // the whole chain: the source image with no object list
    return RunConvertChoice(
        choice, QStringLiteral("M"), kHelpMerge,
        [&choice](image::CSectorImageParameter* sector) {
            sector->AddConvertInfo(image::CConvertInfo(2, Wide(choice.sourcePath), basement::CUString(), nullptr));
        },
        document, owner);
}

} // namespace gui
