#pragma once
// The check of an image file: the progress dialog that reads every block of the image
// through the engine on its worker and closes itself when the check is over, and the
// command that picks the file and tells the outcome.
#include "gui/src/app/dialogs/EngineDialog.h"

#include <QString>
#include <cstdint>

namespace gui {

inline constexpr uint32_t kStrValidateFailed = 554;
inline constexpr uint32_t kStrValidateGood = 658;
// an image without block digests: its structure is sound, its data could not be checked
inline constexpr uint32_t kStrValidateUnverified = 659;
inline constexpr uint32_t kStrValidateCancelled = 660;
inline constexpr uint32_t kStrValidateHeading = 332;

struct _VALIDATE_PROPERTIES
{
    image::CImageEngine* engine = nullptr;
    uint16_t deviceKind = 2;
    QString imagePath;
    bool dataNotVerified = false; // set by the worker: the image holds no block digests
};

class CDlgValidateImage : public CDlgProcess
{
    Q_OBJECT

public:
    CDlgValidateImage(_VALIDATE_PROPERTIES* job, COperationDocument* document, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool StartOperation() override;

private:
    _VALIDATE_PROPERTIES* job_;
};

// Runs the check of the image at path under the progress dialog and shows its outcome
// (554 or 658 with the path; nothing after a cancel). Answers the dialog's outcome: 0
// valid, 1223 cancelled, else the engine's status.
int64_t RunValidateImage(
    image::CImageEngine* engine, const QString& path, COperationDocument* document, QWidget* owner);

} // namespace gui
