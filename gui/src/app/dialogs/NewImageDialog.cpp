/*
 * Carries a new image from writing through checking to the final report. WriteAndValidateImage
 * runs the caller's write callback, then optionally has the engine validate the result, reaching
 * the open dialog only through g_pCurrentEngineDialog. The job struct links the two sides: the
 * loop records a kept but failed image in it, and the dialog reads that mark when it words the
 * result. Status texts are changed under the texts_ lock, because worker and GUI both use them.
 */
#include "gui/src/app/dialogs/NewImageDialog.h"

#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/format/SegmentNames.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/ui/core/Message.h"

#include <QFileInfo>
#include <QMetaObject>

namespace gui {

int64_t NEWIMAGE_JOB::SplitMiB() const
{
    // Only both halves together mean one file; a single half of all ones still counts as part of a
    // size.
    if (splitSizeLow == 0xFFFFFFFFu && splitSizeHigh == 0xFFFFFFFFu)
        return 0;
    // The high half is widened before the shift, which would be undefined on 32 bits: high 1 and
    // low 0 give 4294967296.
    return static_cast<int64_t>((uint64_t(splitSizeHigh) << 32) | splitSizeLow);
}

void NEWIMAGE_JOB::WipePassword()
{
    // Overwriting comes first, since clear() alone would release the buffer with the characters
    // still in it.
    password.fill(QChar(u'\0'));
    password.clear();
    password.squeeze();
}

bool DeleteImageParts(const QString& firstPart, uint16_t deviceKind)
{
    // the last part that exists: the engine deletes from there down to the first
    std::u16string last = firstPart.toStdU16String();
    if (!QFileInfo::exists(firstPart))
        return true;
    for (;;) {
        // The walk ends at the first gap: with x.kzi, x(1).kzi and x(3).kzi present, last stays
        // x(1).kzi. An empty or unchanged next name also ends it, so it can't loop forever.
        const std::u16string next = image::GetNextPartName(last);
        if (next.empty() || next == last || !QFileInfo::exists(QString::fromStdU16String(next)))
            break;
        last = next;
    }
    windows_system::CDeviceFactory devices;
    devices.Register<windows_system::CNativeFileSystem>(deviceKind, native::UNICODE_STRING {});
    image::CImageFileAccess access(&devices, nullptr);
    access.DeleteImageParts(basement::CUString(last.c_str()), deviceKind);
    return !QFileInfo::exists(firstPart);
}

// The job is read here and kept as a bare pointer, so it must not be null and must outlive the
// dialog.
CDlgNewImage::CDlgNewImage(NEWIMAGE_JOB* job, uint32_t titleCommand, uint32_t doneText, const QString& title,
    COperationDocument* document, QWidget* parent)
    : CDlgProcess(title, job->engine, document, parent)
    , newImage_(job)
    , titleCommand_(titleCommand)
    , doneText_(doneText)
{
}

void CDlgNewImage::BeginValidationStep()
{
    {
        std::lock_guard guard(texts_);
        status_ = MakeResString(kStrValidatingNew);
        mainLine_.clear();
    }
    mainPercent_ = 0;
    subPercent_ = 0;
    // Window captions belong to the GUI thread, so the call is handed to the thread that owns the
    // dialog.
    QMetaObject::invokeMethod(this, [this] { SetBaseCaption(MakeResString(kStrValidateTitle)); });
}

void CDlgNewImage::ShowErrorReport()
{
    if (guiStatus_ == 0 && result_ == 0) {
        // what was written: the parts, their bytes and the time it took
        const QString summary = ImageFilesSummary(
            QStringLiteral("Geschrieben"), newImage_->targetPath, clock_.isValid() ? clock_.elapsed() : 0);
        std::lock_guard guard(texts_);
        // A kept image also ends with status 0, so only the job's mark tells it from a real
        // success.
        status_ = MakeResString(newImage_->validationIgnored ? kStrCreatedValidationFailed : doneText_);
        report_ += QStringLiteral("\r\n\r\n") + summary;
    }
    SetBaseCaption(LoadStringTitle(titleCommand_));
    // the validation step had its own title
    setWindowTitle(baseCaption_);
    CDlgProcess::ShowErrorReport();
}

int32_t WriteAndValidateImage(
    NEWIMAGE_JOB* job, uint32_t stepCommand, bool validate, const std::function<native::NTSTATUS()>& write)
{
    for (;;) {
        SetOperationStep(stepCommand, nullptr, 0);
        const native::NTSTATUS status = write();
        if (status != 0 || !validate)
            return static_cast<int32_t>(status);

        if (auto* dialog = dynamic_cast<CDlgNewImage*>(g_pCurrentEngineDialog.load()))
            dialog->BeginValidationStep();
        const native::NTSTATUS checked = job->engine->ValidateImageWithPassword(
            job->deviceKind, Wide(job->targetPath), 1, {}, Wide(job->password));
        if (checked == 0 || checked == image::StatusDataNotVerified) // written without digests
            return 0;
        // Cancelling must be tested before the question is asked, or a fully written image could
        // be deleted over an unfinished check.
        if (WasCancelledByUser()) {
            AddEventLineToDialog(MakeResString(kStrValidationCancelled));
            return 0;
        }
        const int answer = RunOnGuiThread([] {
            return static_cast<int>(ShowProductMessage(ui::Icon::Error, MakeResString(kMsgValidationFailed),
                dynamic_cast<QWidget*>(g_pCurrentEngineDialog.load()), ui::buttons(ui::Abort, ui::Retry, ui::Ignore)));
        });
        if (answer == ui::Ignore) {
            // the image stays, but is never reported as a plain success (and gets no
            // last-backup date)
            job->validationIgnored = true;
            AddEventLineToDialog(MakeResString(kStrKeptDespiteValidation) + u' ' + job->targetPath);
            return 0;
        }
        // Abort and Retry take every part of the failed image away
        DeleteImageParts(job->targetPath, job->deviceKind);
        // Any answer but Ignore and Retry ends here with the validation status, after the parts
        // are deleted.
        if (answer != ui::Retry)
            return static_cast<int32_t>(checked);
    }
}

} // namespace gui
