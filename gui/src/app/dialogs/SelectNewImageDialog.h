#pragma once
// What the convert and merge selection dialogs share: the settings of the new image (kind,
// compression, encryption, split size, comment and file), their enable rules, the password
// of an enciphered image, and the OK and Cancel row.
#include "gui/src/app/controls/ColoredDialog.h"

#include <QString>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace gui {

inline constexpr uint32_t kMsgSameSourceAndTarget = 590;
// the encryption offered while the image has none
inline constexpr uint16_t kDefaultNewImageEncryption = 0xAE51;

class CDlgSelectNewImage : public CColoredDialog
{
    Q_OBJECT

public:
    // the results
    uint16_t kind = 1;
    uint16_t compression = 0;
    uint16_t encryption = 0;
    // MiB; all ones: no split
    uint64_t splitSize = ~uint64_t(0);
    QString comment, password, description, targetPath;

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
    QPushButton* okButton() const { return ok_; }
    // the split size the controls give now: the convert mapping (index 0 no split, index 7
    // the user's size in MiB or GiB)
    uint64_t SplitSizeOfControls() const;

protected:
    CDlgSelectNewImage(uint32_t templateId, QWidget* parent);

    // The group of the new image's settings. `offerNoSplit` lists split index 0 too;
    // `splitIndex` is preselected. Made after the caller's own controls, so that the tab
    // order runs from the sources to the new image.
    QGroupBox* BuildTargetGroup(bool offerNoSplit, uint16_t splitIndex);
    // the dialog's layout: the sources over the new image over OK and Cancel
    void LayOut(QWidget* sources, QGroupBox* target);
    // the enable rules of the new image's controls; OK also needs `sourcesReady`
    void UpdateTargetStates(bool sourcesReady);
    // kind, compression, encryption, split size and comment from the controls, then the
    // password of an enciphered image; false when the user cancelled the password
    bool ReadTargetSettings();
    // picks another file for the new image
    void Browse();
    // follows every change of the controls
    virtual void UpdateStates() = 0;

    QComboBox* kind_ = nullptr;
    QCheckBox* compressionOn_ = nullptr;
    QComboBox* compression_ = nullptr;
    QCheckBox* encryptionOn_ = nullptr;
    QComboBox* encryption_ = nullptr;
    QCheckBox* splitOn_ = nullptr;
    QComboBox* split_ = nullptr;
    QLineEdit* custom_ = nullptr;
    QComboBox* unit_ = nullptr;
    QCheckBox* commentOn_ = nullptr;
    QPushButton* commentButton_ = nullptr;
    QLineEdit* target_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace gui
