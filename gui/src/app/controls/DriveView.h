#pragma once
// The list of disks with their volumes and unallocated areas: one top-level row per drive,
// its volumes and areas under it. The create layout shows the machine's devices with check
// boxes, the restore layout the contents of an image with a target cell each.
#include "gui/src/app/resources/DeviceList.h"

#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace gui {

// view flags: the selection rules of a view
enum DriveViewFlag : uint16_t {
    kLockVolumes = 0x0001,
    kLockDrives = 0x0002,
    kLockAreas = 0x0004,
    kLockUnusableAreas = 0x0008,
    kLockVirtualDisks = 0x0010,
    kLinkDriveAndVolumes = 0x0100,
    kDriveExcludesVolumes = 0x0200,
    kDisplayOnly = 0x0400,
    kVolumesNotInStep = 0x0800,
};

// column headers and texts
inline constexpr uint32_t kStrComputerColumn = 219;
inline constexpr uint32_t kStrNameColumn = 220;
inline constexpr uint32_t kStrSizeColumn = 221;
inline constexpr uint32_t kStrFreeColumn = 222;
inline constexpr uint32_t kStrFileSystemColumn = 223;
inline constexpr uint32_t kStrTargetColumn = 294;
inline constexpr uint32_t kStrNoDevices = 273;
inline constexpr uint32_t kStrComputer = 200;
inline constexpr uint32_t kStrNoImageDevices = 293;
inline constexpr uint32_t kStrNoFileSystem = 210;

// item roles of the view's model
inline constexpr int kRoleDevice = Qt::UserRole + 1; // CDevice* or CImageDevice* on the name item
inline constexpr int kRoleEditable = Qt::UserRole + 2; // check items: the box may change
inline constexpr int kRoleDriveRow = Qt::UserRole + 3; // every item of a drive row
inline constexpr int kRoleUsedShare = Qt::UserRole + 4; // size items of volumes: used bytes / size

// the caption of the button in a target cell
inline constexpr uint32_t kStrExpandButton = 295;
inline constexpr uint32_t kStrNoTarget = 367;

// Paints the size bar under a volume's size: the used share of the volume.
class CDriveViewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A right-aligned number shown as text; sorted as a number.
class CDriveViewColNumber : public QStandardItem
{
public:
    // whole MiB of a byte count
    static CDriveViewColNumber* FromBytes(uint64_t bytes);
    static CDriveViewColNumber* FromInt(int value);
    // null gives an empty text
    static CDriveViewColNumber* FromText(const QString* text);
    explicit CDriveViewColNumber(const QString& text);
    // 0 equal, 1 this greater, -1 else; both texts read as decimal (empty is 0) and compared
    // as unsigned 64-bit values of their sign-extended numbers
    int Compare(const CDriveViewColNumber& other) const;
    bool operator<(const QStandardItem& other) const override;
    QStandardItem* clone() const override { return new CDriveViewColNumber(text()); }
};

// A check-box item: checked and editable given at construction.
class CDriveViewColCheck : public QStandardItem
{
public:
    CDriveViewColCheck(bool checked, bool editable);
    // a partly checked box (a drive with some of its volumes) counts as checked
    bool IsChecked() const { return checkState() != Qt::Unchecked; }
    void SetChecked(bool checked) { setCheckState(checked ? Qt::Checked : Qt::Unchecked); }
    void SetPartlyChecked() { setCheckState(Qt::PartiallyChecked); }
    bool IsEditable() const { return data(kRoleEditable).toBool(); }
    void SetEditable(bool editable) { setData(editable, kRoleEditable); }
};

// The target cell of the restore layout: 0 no target (no text), 1 a target is set.
class CDriveViewColTarget : public QStandardItem
{
public:
    // value 0: no target (" " and string 367), 1: the target's name
    CDriveViewColTarget(int value, const QString& text);
    int Value() const { return value_; }
    void SetValue(int value, const QString& text);

private:
    int value_;
};

// One row's items: the create layout from a live device, the restore layout from an image
// device.
class CDriveViewRecord
{
public:
    CDriveViewRecord(CDevice* device, const QString& computerName, uint16_t viewFlags);
    CDriveViewRecord(CImageDevice* device, const QString& computerName);

    QList<QStandardItem*> items;
    bool driveRow = false;
    CDriveViewColCheck* check = nullptr; // none in the restore layout
    CDevice* device = nullptr;
    CImageDevice* imageDevice = nullptr;

    // row colours: drive rows on light blue, rows with a locked unchecked box in grey
    void ApplyMetrics();
};

// A text button at the right end of a target cell; its width is the caption's.
class CExpandButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CExpandButton(uint32_t captionId, QWidget* parent = nullptr);
    // at the right end of the cell, the cell's height
    void Place(const QRect& cell);
    int ButtonWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int width_ = 1;
    bool measured_ = false;
};

class CDriveView : public QTreeView
{
    Q_OBJECT
public:
    explicit CDriveView(QWidget* parent = nullptr);

    uint16_t Flags() const { return flags_; }
    void ModifyFlags(uint16_t remove, uint16_t add) { flags_ = static_cast<uint16_t>((flags_ & ~remove) | add); }
    // the stretch column takes the width the other columns leave
    void FitStretchColumn(int clientWidth);
    // builds the columns and sets the flags
    virtual void Initialize(uint16_t flags) = 0;
    // carries the check rules for a record; null brings every check in line with the devices
    virtual void OnItemChecked(CDriveViewRecord* record) = 0;
    // shows the records after Fill, sorted when a sort column is set
    void Populate();
    // a header click: sorts drives, then the rows under each drive, by that column
    void OnHeaderClicked(int column);

    QStandardItemModel* model() const { return model_; }
    int CheckColumn() const { return checkColumn_; }
    int StretchColumn() const { return stretchColumn_; }
    const std::vector<std::unique_ptr<CDriveViewRecord>>& Records() const { return records_; }
    // the record of a model row
    CDriveViewRecord* RecordOf(const QModelIndex& index) const;
    QString NoItemsText() const { return noItemsText_; }

signals:
    // a check changed by the user (the point: where it was changed)
    void itemChecked(gui::CDriveViewRecord* record, const QPoint& point);

protected:
    // the common end of both Initialize: texts, single selection, fixed header
    void FinishInitialize(uint32_t noItemsId, bool firstLineOnly);
    void AddColumn(const QString& header, int width, bool fixed, Qt::Alignment alignment = Qt::AlignLeft);
    void ClearRecords();
    void AddRecord(std::unique_ptr<CDriveViewRecord> record, CDriveViewRecord* parent);
    void NotifyChecked(CDriveViewRecord* record, const QPoint& point);

    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    uint16_t flags_ = 0;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int fixedWidth_ = 0;
    int checkColumn_ = -1;
    int stretchColumn_ = -1;
    QString noItemsText_;
    QStandardItemModel* model_;
    std::vector<std::unique_ptr<CDriveViewRecord>> records_;
    std::map<const QStandardItem*, CDriveViewRecord*> byItem_;
};

// The machine's devices with check boxes, from which an image is made.
class CCreateImageDeviceView : public CDriveView
{
    Q_OBJECT
public:
    explicit CCreateImageDeviceView(QWidget* parent = nullptr);
    void Initialize(uint16_t flags) override;
    // One record per device (the devices stay the list's); without showAll empty drives
    // followed by a drive and CD/DVD drives with their volumes are left out. The view flags
    // lock and unlock the devices. The computer name is this machine's.
    bool Fill(CDeviceList& devices, bool showAll);
    void Fill(CDeviceList& devices, const QString& computerName);
    // The check rules after the row's check changed (null: every row from the marks):
    // locked and unusable rows unchecked, a drive and its volumes linked (0x100) or
    // exclusive (0x200), nothing changeable in display-only views (0x400), the twins of a
    // volume on several disks in step unless 0x800.
    void OnItemChecked(CDriveViewRecord* record) override;

private:
    bool FillRecords(CDeviceList& devices, const QString& computerName, bool showAll);
    CDriveViewRecord* RecordOfDevice(const CDevice* device) const;
};

// The drives and volumes of an image, each with its target cell.
class CRestoreImageDeviceView : public CDriveView
{
    Q_OBJECT
public:
    explicit CRestoreImageDeviceView(QWidget* parent = nullptr);
    void Initialize(uint16_t flags) override;
    // the records of the image's objects; their targets are forgotten unless kept
    void Fill(CImageDeviceList& devices, const QString& computerName, bool keepTargets = true);
    // the target cells of the record and its children (of every record without one) in
    // line with the assignments
    void OnItemChecked(CDriveViewRecord* record) override;
    int TargetColumn() const { return 7; }
    // the row whose target cell shows its button, or none
    CDriveViewRecord* HotRecord() const { return hot_; }
    CExpandButton* expandButton() const { return button_; }
    // the target cell's button goes (the pointer left the cell)
    void LeaveHotRow();
    void Clear() { ClearRecords(); }

signals:
    // the button of a target cell was pressed
    void inplaceButtonPressed(gui::CDriveViewRecord* record);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    CExpandButton* button_ = nullptr;
    CDriveViewRecord* hot_ = nullptr;
};

} // namespace gui
