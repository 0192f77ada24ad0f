#pragma once
// Converting and merging images: the job the convert and merge commands fill, the progress
// dialog that writes the new image from existing ones through the engine and then checks
// it, and its worker.
#include "gui/src/app/EngineDialog.h"

#include <QString>
#include <cstdint>

namespace image {
class CBaseImageParameter;
} // namespace image

namespace gui {

inline constexpr uint32_t kStrConverted = 278;
inline constexpr uint32_t kHelpConvert = 160;
inline constexpr uint32_t kHelpMerge = 162;

struct CONVERTIMAGE_JOB
{
    image::CImageEngine* engine = nullptr;
    uint16_t kind = 1;
    uint16_t compression = 0;
    uint16_t encryption = 0;
    uint16_t checksum = 0;
    uint16_t deviceKind = 2;
    QString targetPath;
    image::CBaseImageParameter* parameter = nullptr;
    QString password;
    QString comment;
    // split size in MiB; both all ones: no split
    uint32_t splitSizeLow = 0xFFFFFFFFu;
    uint32_t splitSizeHigh = 0xFFFFFFFFu;
    // "C" convert, "M" merge
    QString mode = QStringLiteral("C");
    // set by the worker when a failed validation was ignored
    bool validationIgnored = false;

    // the split size for the engine: 0 without split
    int64_t SplitMiB() const;
};

class CDlgConvert : public CDlgProcess
{
    Q_OBJECT

public:
    CDlgConvert(CONVERTIMAGE_JOB* job, const QString& sources, CGuiDoc* document, uint32_t helpContext,
        QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool StartOperation() override;
    void ShowErrorReport() override;
    // the command whose icon the dialog shows: 33025 for a convert, 33026 for a merge
    uint32_t IconCommand() const;
    // the validation step of the worker
    void BeginValidationStep();

private:
    CONVERTIMAGE_JOB* job_;
    QString sources_;
};

// the worker: convert (or merge), then always validate the new image; a failed validation
// asks Abort, Retry or Ignore (Abort and Retry delete every part of the new image)
int32_t ConvertImageThreadProc(CONVERTIMAGE_JOB* job);

class CDlgSelectMerge;

// The merge command after its selection dialog: the parameter of the chosen kind with the
// source chain, the job in mode "M" under the convert dialog. Answers the operation result;
// 87 for a kind outside 1 to 3, the engine's status when it gives no parameter.
int64_t RunMerge(const CDlgSelectMerge& choice, CGuiDoc* document, QWidget* owner);

// Runs the job under the dialog; answers the operation result (1223 when cancelled).
int64_t RunConvertJob(
    CONVERTIMAGE_JOB* job, const QString& sources, CGuiDoc* document, uint32_t helpContext, QWidget* owner);

} // namespace gui
