#pragma once
// The choice of a merge: the last image of a chain (an image with parent images), the kind,
// compression, encryption, split size and comment of the new image and its file.
#include "gui/src/app/dialogs/SelectNewImageDialog.h"

#include <QString>
#include <cstdint>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace image {
class CImageInformation;
} // namespace image

namespace gui {

inline constexpr uint32_t kMsgNoParentImages = 573;

class CDlgSelectMerge : public CDlgSelectNewImage
{
    Q_OBJECT

public:
    explicit CDlgSelectMerge(QWidget* parent = nullptr);
    ~CDlgSelectMerge() override;

    // Reads the source image; false (with 557 or 573) when it cannot be read or has no
    // parents. The settings of the image are taken over.
    bool SetSource(const QString& path);
    // kind, compression and encryption of the source
    void TakeOverSettings();
    // the checks of OK; false when the dialog stays open
    bool Finish();
    void accept() override;

    // the chain's last image
    QString sourcePath;

    QListWidget* parentList() const { return parents_; }
    bool validSource() const { return valid_; }

private:
    void UpdateStates() override;
    void ChooseSource();

    std::unique_ptr<image::CImageInformation> information_;
    bool valid_ = false;
    QLabel* source_;
    QListWidget* parents_;
    QPushButton* takeOver_;
};

} // namespace gui
