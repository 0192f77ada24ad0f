#pragma once
// The choice of a convert: objects from one or more image files (each picked in the image's
// own object dialog) and the kind, compression, encryption, split size, comment and file of
// the new image.
#include "gui/src/app/dialogs/SelectNewImageDialog.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace gui {

inline constexpr uint32_t kMsgOtherKind = 608;

// one source image of a convert
struct _CONVERT_PROPERTIES
{
    image::CConvertInfo info;
    image::CImageInformation information;
    // the drives and volumes of the image the user took over
    CImageDeviceList devices;
};

// The drives and volumes stored in one image, to tick the ones to take over.
class CDlgSelectImageDevices : public CColoredDialog
{
    Q_OBJECT

public:
    explicit CDlgSelectImageDevices(_CONVERT_PROPERTIES* record, QWidget* parent = nullptr);
    // reads the image; false when it cannot be read (the tree stays empty)
    bool OnInitDialog();
    // the tick rule: a drive takes its volumes along; a drive is ticked with its last volume
    void Toggle(QTreeWidgetItem* item);
    QTreeWidget* tree() const { return tree_; }
    QPushButton* okButton() const { return ok_; }
    void accept() override;

private:
    void UpdateOk();

    _CONVERT_PROPERTIES* record_;
    QTreeWidget* tree_;
    QPushButton* ok_;
};

class CDlgSelectConvert : public CDlgSelectNewImage
{
    Q_OBJECT

public:
    explicit CDlgSelectConvert(QWidget* parent = nullptr);
    ~CDlgSelectConvert() override;

    // adds an image: its object dialog, the kind warning 608, the objects; false when the
    // user cancelled
    bool AddImage(const QString& path);
    // removes the object of a tree item (a drive with its volumes)
    void RemoveItem(QTreeWidgetItem* item);
    // the checks and results of OK; false when the dialog stays open
    bool Finish();
    void accept() override;

    // image number -> source image; after OK every record holds its object ids
    std::map<uint32_t, std::unique_ptr<_CONVERT_PROPERTIES>> images;

    QTreeWidget* tree() const { return tree_; }
    int selectedCount() const { return selected_; }

private:
    struct Entry
    {
        uint32_t image;
        CImageDevice* device;
        bool selected;
    };
    void Rebuild();
    void UpdateStates() override;
    uint16_t KindOfImage(uint32_t image) const;

    std::vector<Entry> entries_;
    int selected_ = 0;
    QTreeWidget* tree_;
    QPushButton* remove_;
};

class COperationDocument;

// The convert command after its selection dialog: the parameter of the chosen kind with one
// description per source image, the job in mode "C" under the convert dialog. Answers the
// operation result; 87 for a kind outside 1 to 3.
int64_t RunConvert(CDlgSelectConvert& choice, COperationDocument* document, QWidget* owner);

} // namespace gui
