#pragma once
// What the dialogs that write a new image share, the create dialog and the convert dialog:
// the fields of their jobs that the engine's write calls take, the worker's check of the
// new image with its Abort, Retry and Ignore answers, and the report of the result.
#include "gui/src/app/dialogs/EngineDialog.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace image {
class CBaseImageParameter;
} // namespace image

namespace gui {

inline constexpr uint32_t kStrProgressLabel = 333;
// the label of the field that names the image file written
inline constexpr uint32_t kStrImageFileLabel = 332;
inline constexpr uint32_t kStrValidateTitle = 440;
inline constexpr uint32_t kStrValidatingNew = 612;
inline constexpr uint32_t kStrValidationCancelled = 613;
inline constexpr uint32_t kStrCreatedValidationFailed = 617;
inline constexpr uint32_t kStrKeptDespiteValidation = 618;
inline constexpr uint32_t kMsgValidationFailed = 569;

// The new image as the engine writes it, in the order of its write calls.
struct NEWIMAGE_JOB
{
    image::CImageEngine* engine = nullptr;
    uint16_t kind = 0;
    uint16_t compression = 0;
    uint16_t encryption = 0;
    uint16_t checksum = 0;
    uint16_t deviceKind = 2;
    QString targetPath;
    image::CBaseImageParameter* parameter = nullptr;
    QString password;
    QString comment;
    // MiB; both halves all ones: one file
    uint32_t splitSizeLow = 0xFFFFFFFFu;
    uint32_t splitSizeHigh = 0xFFFFFFFFu;
    // set by the worker: the check of the new image failed and the user kept it
    bool validationIgnored = false;

    // the split size as the engine takes it (0: one file)
    int64_t SplitMiB() const;
    // overwrites and forgets the password
    void WipePassword();
};

// deletes every part of an image (x.kzi, x(1).kzi, ...) through the engine's file access;
// false when a part stayed
bool DeleteImageParts(const QString& firstPart, uint16_t deviceKind);

class CDlgNewImage : public CDlgProcess
{
    Q_OBJECT

public:
    // the worker's step of checking the new image: title 440, status 612
    virtual void BeginValidationStep();
    // the result line (`doneText`, or 617 for a kept image that failed its check) under
    // the dialog's own title, then the base's report
    void ShowErrorReport() override;

protected:
    // `titleCommand` names the dialog's title, `doneText` the status of a success
    CDlgNewImage(NEWIMAGE_JOB* job, uint32_t titleCommand, uint32_t doneText, const QString& title,
        COperationDocument* document, QWidget* parent);

private:
    NEWIMAGE_JOB* newImage_;
    uint32_t titleCommand_;
    uint32_t doneText_;
};

// The worker's loop: `write` makes the image; with `validate` the new image is checked
// and a failed check asks Abort, Retry or Ignore. Abort and Retry delete every part of the
// new image (Retry writes it again); Ignore keeps it with the job's mark and an event line.
// Returns 0 or the failing status.
int32_t WriteAndValidateImage(
    NEWIMAGE_JOB* job, uint32_t stepCommand, bool validate, const std::function<native::NTSTATUS()>& write);

} // namespace gui
