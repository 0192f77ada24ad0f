#pragma once
// Converting and merging images: the job the convert and merge commands fill, the progress
// dialog that writes the new image from existing ones through the engine and then checks
// it, and its worker.
#include "gui/src/app/dialogs/NewImageDialog.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace image {
class CSectorImageParameter;
} // namespace image

namespace gui {

inline constexpr uint32_t kStrConverted = 278;
inline constexpr uint32_t kHelpConvert = 160;
inline constexpr uint32_t kHelpMerge = 162;

struct CONVERTIMAGE_JOB : NEWIMAGE_JOB
{
    CONVERTIMAGE_JOB() { kind = 1; }

    // "C" convert, "M" merge
    QString mode = QStringLiteral("C");
};

class CDlgConvert : public CDlgNewImage
{
    Q_OBJECT

public:
    CDlgConvert(CONVERTIMAGE_JOB* job, const QString& sources, COperationDocument* document, uint32_t helpContext,
        QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool StartOperation() override;
    // the command whose icon the dialog shows: 33025 for a convert, 33026 for a merge
    uint32_t IconCommand() const;

private:
    CONVERTIMAGE_JOB* job_;
    QString sources_;
};

// the worker: convert (or merge), then always validate the new image; a failed validation
// asks Abort, Retry or Ignore (Abort and Retry delete every part of the new image)
int32_t ConvertImageThreadProc(CONVERTIMAGE_JOB* job);

class CDlgSelectMerge;
class CDlgSelectNewImage;

// A convert or merge of the images a selection dialog chose: the parameter of the chosen
// kind, into which `addSources` puts the source images, the job in `mode` under the convert
// dialog. Answers the operation result; 87 for a kind outside 1 to 3, the engine's status
// when it gives no parameter.
int64_t RunConvertChoice(const CDlgSelectNewImage& choice, const QString& mode, uint32_t helpContext,
    const std::function<void(image::CSectorImageParameter*)>& addSources, COperationDocument* document, QWidget* owner);

// The merge command after its selection dialog: the parameter of the chosen kind with the
// source chain, the job in mode "M" under the convert dialog. Answers the operation result;
// 87 for a kind outside 1 to 3, the engine's status when it gives no parameter.
int64_t RunMerge(const CDlgSelectMerge& choice, COperationDocument* document, QWidget* owner);

// Runs the job under the dialog; answers the operation result (1223 when cancelled).
int64_t RunConvertJob(
    CONVERTIMAGE_JOB* job, const QString& sources, COperationDocument* document, uint32_t helpContext, QWidget* owner);

} // namespace gui
