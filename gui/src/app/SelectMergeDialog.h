#pragma once
// The choice of a merge: the last image of a chain (an image with parent images), the kind,
// compression, encryption, split size and comment of the new image and its file.
#include "gui/src/app/ColoredDialog.h"

#include <QString>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace image {
class CImageInformation;
} // namespace image

namespace gui {

inline constexpr uint32_t kMsgSameSourceAndTarget = 590;
inline constexpr uint32_t kMsgNoParentImages = 573;

class CDlgSelectMerge : public CColoredDialog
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

    // the results
    uint16_t kind = 1;
    uint16_t compression = 0;
    uint16_t encryption = 0;
    // MiB; all ones: no split
    uint64_t splitSize = ~uint64_t(0);
    QString comment, password, description, sourcePath, targetPath;

    // the controls a test drives
    QComboBox* kindBox() const { return kind_; }
    QCheckBox* compressionCheck() const { return compressionOn_; }
    QComboBox* compressionBox() const { return compression_; }
    QCheckBox* encryptionCheck() const { return encryptionOn_; }
    QComboBox* encryptionBox() const { return encryption_; }
    QCheckBox* splitCheck() const { return splitOn_; }
    QComboBox* splitBox() const { return split_; }
    QLineEdit* customNumber() const { return custom_; }
    QComboBox* customUnit() const { return unit_; }
    QLineEdit* targetEdit() const { return target_; }
    QListWidget* parentList() const { return parents_; }
    QPushButton* okButton() const { return ok_; }
    bool validSource() const { return valid_; }
    // the split size the controls give now
    uint64_t SplitSizeOfControls() const;

private:
    void UpdateStates();
    void ChooseSource();
    void Browse();

    std::unique_ptr<image::CImageInformation> information_;
    bool valid_ = false;
    QComboBox* kind_;
    QCheckBox* compressionOn_;
    QComboBox* compression_;
    QCheckBox* encryptionOn_;
    QComboBox* encryption_;
    QCheckBox* splitOn_;
    QComboBox* split_;
    QLineEdit* custom_;
    QComboBox* unit_;
    QCheckBox* commentOn_;
    QPushButton* commentButton_;
    QLineEdit* target_;
    QLabel* source_;
    QListWidget* parents_;
    QPushButton* takeOver_;
    QPushButton* ok_;
};

} // namespace gui
