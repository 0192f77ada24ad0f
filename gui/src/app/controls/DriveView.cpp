/*
 * Shows drives, with their volumes and areas beneath them, as a tree of rows in two layouts: this
 * machine's devices with check boxes, and the objects of an image with their assigned targets.
 * Initialize builds the columns, Fill turns a device list into records, and Populate then sorts
 * and expands the rows. A record ties the cells of one row to its device; the model owns the
 * cells, the view owns the records. Clicks and keys change a tick first, then OnItemChecked
 * settles the rows that depend on it, and the itemChecked signal goes out last. Ticks are written
 * back into the marked field of the devices, so the caller's list holds the selection.
 */
#include "gui/src/app/controls/DriveView.h"

#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QSysInfo>
#include <optional>

namespace gui {

namespace {

constexpr int kFixedColumnWidth = 18;
// The part of the check cell that reacts to a press is this value plus 4, which gives 18 pixels,
// the same as kFixedColumnWidth.
constexpr int kCheckBoxArea = 14;
const QColor kDriveRowColour(240, 240, 255);
const QColor kLockedTextColour(192, 192, 192);

QStandardItem* TextItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

QStandardItem* EmptyItem()
{
    return TextItem(QString());
}

// size, free and file-system items of a drive, volume or area
void AddSizeItems(
    QList<QStandardItem*>* items, bool isDrive, bool isVolume, uint64_t size, uint64_t used, const QString& fileSystem)
{
    // Appends exactly three cells, which the record constructors rely on to keep later cells in
    // their columns. The used share is capped at 1.0 and set only for a size above zero, so there
    // is no division by zero. A volume with 25 of 100 bytes used gets 0.25.
    items->append(CDriveViewColNumber::FromBytes(size));
    if (isVolume && size > 0)
        items->back()->setData(std::min(1.0, double(used) / double(size)), kRoleUsedShare);
    if (isDrive) {
        items->append(CDriveViewColNumber::FromText(nullptr));
        items->append(TextItem(QString()));
    } else if (isVolume) {
        // The comparison keeps the unsigned subtraction from wrapping when more bytes are reported
        // used than the volume holds; free space is then 0.
        items->append(CDriveViewColNumber::FromBytes(size > used ? size - used : 0));
        items->append(TextItem(fileSystem));
    } else {
        items->append(CDriveViewColNumber::FromBytes(size));
        items->append(TextItem(QStringLiteral("-")));
    }
}

// whether the view's flags lock the row of a device
bool LockedByFlags(const CDevice& d, uint16_t flags)
{
    // The virtual disk test comes first because it applies to drives, volumes and areas alike.
    // After it each kind answers to its own flags, except that kLockVolumes locks areas too.
    // kLockUnusableAreas reaches only regions that carry the RegionUnusableGap flag.
    if ((flags & kLockVirtualDisks) && d.onVirtualDisk)
        return true;
    if (d.drive)
        return (flags & kLockDrives) != 0;
    if (d.kind == kDeviceVolume)
        return (flags & kLockVolumes) != 0;
    if (flags & (kLockAreas | kLockVolumes))
        return true;
    return (flags & kLockUnusableAreas) && d.region && (d.region->flags & storage::RegionUnusableGap);
}

} // namespace

// ---- items

void CDriveViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The normal cell is painted first so that the bar lies on top of it. Only cells with
    // kRoleUsedShare get one, which AddSizeItems sets on the size cell of volumes. In a cell 75
    // pixels wide the bar is 67 wide and 3 high, and a share of 0.25 darkens 16 of them.
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant share = index.data(kRoleUsedShare);
    if (!share.isValid())
        return;
    // a thin bar along the bottom of the cell: used part dark, the rest light
    const QRect r = option.rect.adjusted(4, option.rect.height() - 4, -4, -1);
    painter->save();
    painter->fillRect(r, QColor(220, 228, 240));
    QRect used = r;
    used.setWidth(static_cast<int>(r.width() * share.toDouble()));
    painter->fillRect(used, QColor(70, 110, 190));
    painter->restore();
}

CDriveViewColNumber::CDriveViewColNumber(const QString& text)
    : QStandardItem(text)
{
    setEditable(false);
    setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

CDriveViewColNumber* CDriveViewColNumber::FromBytes(uint64_t bytes)
{
    // Whole mebibytes, rounded down: 500107862016 bytes become 476940, and anything below 1048576
    // bytes shows as 0. Sorting reads this text, so sizes that differ by less than one unit can
    // compare as equal.
    return new CDriveViewColNumber(QString::number(static_cast<int>(bytes >> 20)));
}

CDriveViewColNumber* CDriveViewColNumber::FromInt(int value)
{
    return new CDriveViewColNumber(QString::number(value));
}

CDriveViewColNumber* CDriveViewColNumber::FromText(const QString* text)
{
    // A null pointer gives an empty cell, used for the free space of drives. Compare reads it as
    // 0, so drives sort as if they had nothing free.
    return new CDriveViewColNumber(text ? *text : QString());
}

int CDriveViewColNumber::Compare(const CDriveViewColNumber& other) const
{
    // leading digits as _wtol reads them; an empty text is 0
    auto read = [](const QString& t) -> uint64_t {
        // Reads an optional sign and the digits after it, and stops at the first other character:
        // "12 x" gives 12 and "x" gives 0.
        const QString s = t.trimmed();
        int64_t v = 0;
        int i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            negative = s[i++] == u'-';
        for (; i < s.size() && s[i].isDigit(); ++i)
            v = v * 10 + (s[i].unicode() - u'0');
        // The value is cut to 32 bits, sign-extended and then compared unsigned, so a negative
        // number ranks above every positive one: -1 becomes the largest 64-bit value.
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(negative ? -v : v)));
    };
    const uint64_t a = read(text());
    const uint64_t b = read(other.text());
    return a == b ? 0 : (a > b ? 1 : -1);
}

bool CDriveViewColNumber::operator<(const QStandardItem& other) const
{
    // Called by the model's sort, which would otherwise compare the texts and put "100" before
    // "75". Against a cell of another type the answer is false, meaning not less.
    const auto* number = dynamic_cast<const CDriveViewColNumber*>(&other);
    return number ? Compare(*number) < 0 : false;
}

CDriveViewColCheck::CDriveViewColCheck(bool checked, bool editable)
{
    setEditable(false);
    setCheckable(false); // the view changes checks by its own rules
    // The state is stored as plain data, so the delegate still draws the box although the item is
    // not checkable and Qt will not toggle it. Whether the user may change it is kept apart, in
    // kRoleEditable.
    setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    setData(editable, kRoleEditable);
}

CDriveViewColTarget::CDriveViewColTarget(int value, const QString& text)
    : value_(value)
{
    setEditable(false);
    SetValue(value, text);
}

void CDriveViewColTarget::SetValue(int value, const QString& text)
{
    value_ = value;
    // The value only tells whether there is a target. With 0 the given text is ignored and the "no
    // target" string is shown after one blank.
    setText(value ? text : u' ' + MakeResString(kStrNoTarget));
}

// ---- records

CDriveViewRecord::CDriveViewRecord(CDevice* d, const QString& computerName, uint16_t viewFlags)
    : driveRow(d->parent == nullptr)
    , device(d)
{
    // The disabled field is read here, once, so FillRecords has to set it before it builds the
    // record.
    const bool usable = !d->notSelectable && !d->disabled;
    const bool editable = usable && !LockedByFlags(*d, viewFlags) && !(viewFlags & kDisplayOnly);
    check = new CDriveViewColCheck(d->marked != 0, editable);
    auto* name = TextItem(d->DisplayText());
    // The name cell carries the bare device pointer for code that works from the model. The device
    // list must therefore outlive the rows.
    name->setData(QVariant::fromValue(static_cast<void*>(d)), kRoleDevice);
    name->setIcon(DeviceIcon(d->kind));
    name->setToolTip(d->ToolTip());
    // The order of the cells must match the AddColumn calls of the create layout: computer, check,
    // tree, name, size, free, file system and the empty stretch cell, eight in all.
    items << TextItem(computerName) << check << EmptyItem() << name;
    const uint64_t used = d->volume ? d->volume->usedBytes : 0;
    AddSizeItems(&items, d->drive != nullptr, d->kind == kDeviceVolume, d->Size(), used,
        d->kind == kDeviceVolume ? d->FileSystemText() : QString());
    items << EmptyItem();
    ApplyMetrics();
}

CDriveViewRecord::CDriveViewRecord(CImageDevice* d, const QString& computerName)
    : driveRow(d->parent == nullptr)
    , imageDevice(d)
{
    // The number comes from whichever of drive, volume or region is set, tested in that order;
    // with none of them it stays 0.
    uint32_t id = 0;
    if (d->drive)
        id = d->drive->GetObjectNumber();
    else if (d->volume)
        id = d->volume->GetObjectNumber();
    else if (d->region)
        id = d->region->GetObjectNumber();
    auto* idItem = CDriveViewColNumber::FromInt(static_cast<int>(id));
    idItem->setTextAlignment(Qt::AlignCenter);
    auto* name = TextItem(d->DisplayText());
    name->setData(QVariant::fromValue(static_cast<void*>(d)), kRoleDevice);
    name->setIcon(DeviceIcon(d->kind));
    items << TextItem(computerName) << idItem << EmptyItem() << name;
    const uint64_t used = d->volume ? d->volume->usedBytes : 0;
    AddSizeItems(&items, d->drive != nullptr, d->kind == kDeviceVolume, d->Size(), used,
        d->kind == kDeviceVolume ? d->FileSystemText() : QString());
    // The target cell follows the three size cells and so lands in column 7. OnItemChecked of the
    // restore view casts the cell at TargetColumn() back to this type, so the order here, the
    // columns of Initialize and that index must stay in step.
    items << new CDriveViewColTarget(d->targets.empty() ? 0 : 1, d->TargetsText().trimmed()) << EmptyItem();
    ApplyMetrics();
}

void CDriveViewRecord::ApplyMetrics()
{
    // Must run again after a change to the tick or its editable state, because the text colour
    // depends on both: grey only for a row that is neither editable nor checked. Rows without a
    // check box keep their default colour.
    for (QStandardItem* item : items) {
        if (driveRow)
            item->setBackground(kDriveRowColour);
        item->setData(driveRow, kRoleDriveRow);
        if (check)
            item->setForeground(check->IsEditable() || check->IsChecked() ? QColor(Qt::black) : kLockedTextColour);
    }
}

// ---- expand button

CExpandButton::CExpandButton(uint32_t captionId, QWidget* parent)
    : QPushButton(MakeResString(captionId), parent)
{
    setObjectName(QStringLiteral("ExpandButton"));
}

void CExpandButton::Place(const QRect& cell)
{
    // The width is measured once, at the first placement, and kept for later rows.
    if (!measured_) {
        width_ = fontMetrics().horizontalAdvance(text()) + 8;
        measured_ = true;
    }
    // QRect::right() is the last pixel inside the cell, hence the + 1 for a flush right edge. For
    // a cell from 100 to 249 and a button 20 wide, the left edge is 230 and the button ends at
    // 249.
    setGeometry(cell.right() - width_ + 1, cell.top(), width_, cell.height());
    show();
}

void CExpandButton::paintEvent(QPaintEvent* e)
{
    QPushButton::paintEvent(e);
}

// ---- the view

CDriveView::CDriveView(QWidget* parent)
    : QTreeView(parent)
    , model_(new QStandardItemModel(this))
{
    setModel(model_);
    setObjectName(QStringLiteral("DriveView"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // A view does not take ownership of its delegate; the parent passed here is what gets it
    // deleted with the view.
    setItemDelegate(new CDriveViewDelegate(this));
}

void CDriveView::AddColumn(const QString& header, int width, bool fixed, Qt::Alignment alignment)
{
    // Columns are numbered in the order of the calls, and the fixed indices used by Initialize and
    // the records depend on that order. The width of every column is added to fixedWidth_, not
    // just that of the fixed ones.
    const int column = model_->columnCount();
    model_->setColumnCount(column + 1);
    auto* item = new QStandardItem(header);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    model_->setHorizontalHeaderItem(column, item);
    setColumnWidth(column, width);
    if (fixed)
        this->header()->setSectionResizeMode(column, QHeaderView::Fixed);
    // the first fit of the stretch column starts from the widths as built
    fixedWidth_ += width;
}

void CDriveView::FinishInitialize(uint32_t noItemsId, bool firstLineOnly)
{
    // Must follow the AddColumn calls, since hiding column 0 has no effect before that column
    // exists. If the first line of the string is empty, the whole string is used as the hint for
    // an empty view.
    noItemsText_ = firstLineOnly ? LoadStringLine1(noItemsId) : MakeResString(noItemsId);
    if (noItemsText_.isEmpty())
        noItemsText_ = MakeResString(noItemsId);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setRootIsDecorated(true);
    // Draws the branch lines and expand arrows in the narrow third column, not in column 0, which
    // is hidden and still holds the child rows.
    setTreePosition(2);
    setColumnHidden(0, true);
    // no order until the user clicks a sortable header (name, size, free, file system, target)
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setSortIndicatorShown(true);
    header()->setSectionsClickable(true);
    // Initialize can run more than once on the same view. A second connection would call the
    // handler twice per click and reverse the sort order again at once, so the connection is made
    // unique.
    connect(header(), &QHeaderView::sectionClicked, this, &CDriveView::OnHeaderClicked, Qt::UniqueConnection);
}

void CDriveView::FitStretchColumn(int clientWidth)
{
    // Does nothing while the view has no stretch column or no width yet, which can happen on an
    // early resize.
    if (clientWidth <= 0 || stretchColumn_ < 0)
        return;
    int width = 0;
    // The first fit uses the sum of the widths as built, later fits the current widths, so columns
    // the user has resized are respected. In the create layout the sum is 411: a client width of
    // 600 gives the stretch column 189. Widened to 700, the visible columns total 600 and it gets
    // 700 + 189 - 600 = 289.
    if (fixedWidth_ != 0) {
        width = clientWidth - fixedWidth_;
        fixedWidth_ = 0;
    } else {
        int total = 0;
        for (int c = 0; c < model_->columnCount(); ++c)
            if (!isColumnHidden(c))
                total += columnWidth(c);
        width = clientWidth + columnWidth(stretchColumn_) - total;
    }
    // When the other columns already need more than the client width, the result is negative and
    // the stretch column shrinks to 0.
    setColumnWidth(stretchColumn_, std::max(width, 0));
}

void CDriveView::ClearRecords()
{
    // Removing the rows deletes their items. The map and the records hold bare pointers to those
    // items, so they are emptied in the same step.
    model_->removeRows(0, model_->rowCount());
    byItem_.clear();
    records_.clear();
}

void CDriveView::AddRecord(std::unique_ptr<CDriveViewRecord> record, CDriveViewRecord* parent)
{
    // Every cell of the row is registered, so RecordOf finds the record from whichever column was
    // hit.
    for (QStandardItem* item : record->items)
        byItem_[item] = record.get();
    // A tree view shows only children of the item in column 0, so that cell is the parent even
    // though its column is hidden.
    if (parent)
        parent->items.at(0)->appendRow(record->items);
    else
        model_->appendRow(record->items);
    // Records stay in the order they were added, however the model is sorted later. OnItemChecked
    // of the create view needs this order: each drive directly before its children.
    records_.push_back(std::move(record));
}

void CDriveView::Populate()
{
    // Fits the stretch column here if no resize has done so since the columns were built.
    if (fixedWidth_ != 0)
        FitStretchColumn(viewport()->width());
    // New rows arrive in list order, so the order chosen in the header is applied again. A section
    // of -1 means the user has not chosen one yet.
    const int sortColumn = header()->sortIndicatorSection();
    if (sortColumn >= 0)
        model_->sort(sortColumn, header()->sortIndicatorOrder());
    // drives start expanded unless they are virtual disks of a view that locks them
    for (const auto& r : records_) {
        if (!r->driveRow)
            continue;
        bool expand = true;
        if (r->device)
            expand = r->device->expanded && !((flags_ & kLockVirtualDisks) && r->device->onVirtualDisk);
        setExpanded(r->items.at(0)->index(), expand);
    }
    viewport()->update();
}

void CDriveView::OnHeaderClicked(int column)
{
    // the hidden, check, tree and stretch columns do not sort
    if (column <= 2 || column == stretchColumn_) {
        // Qt's header has already moved its arrow to the clicked section, so the arrow goes back
        // to the column that is really sorted.
        header()->setSortIndicator(sortColumn_, sortOrder_);
        return;
    }
    // Only a second click on the same column turns the order round; a click on another column
    // starts ascending.
    sortOrder_ = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    header()->setSortIndicator(sortColumn_, sortOrder_);
    model_->sort(sortColumn_, sortOrder_);
}

CDriveViewRecord* CDriveView::RecordOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const QStandardItem* item = model_->itemFromIndex(index);
    auto it = byItem_.find(item);
    return it == byItem_.end() ? nullptr : it->second;
}

void CDriveView::NotifyChecked(CDriveViewRecord* record, const QPoint& point)
{
    // The dependent rows are settled before the signal is sent, so receivers see the final ticks
    // and marks.
    OnItemChecked(record);
    emit itemChecked(record, point);
}

void CDriveView::mousePressEvent(QMouseEvent* e)
{
    // The base class goes first, so the press also selects the row. The tick changes only for a
    // press on the box itself. In the restore view checkColumn_ is -1 and the press does nothing
    // more.
    QTreeView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || checkColumn_ < 0 || (flags_ & kDisplayOnly))
        return;
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid() || index.column() != checkColumn_)
        return;
    CDriveViewRecord* record = RecordOf(index);
    if (!record || !record->check)
        return;
    QRect box = visualRect(index);
    box.setWidth(kCheckBoxArea + 4);
    if (!box.contains(e->position().toPoint()))
        return;
    if (record->check->IsEditable()) {
        record->check->SetChecked(!record->check->IsChecked());
        NotifyChecked(record, e->position().toPoint());
    } else if (record->check->IsChecked()) {
        // a locked box can be unchecked, never checked
        record->check->SetChecked(false);
        NotifyChecked(record, e->position().toPoint());
    }
}

void CDriveView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTreeView::mouseDoubleClickEvent(e);
    if (flags_ & kDisplayOnly)
        return;
    const QModelIndex index = indexAt(e->position().toPoint());
    CDriveViewRecord* record = RecordOf(index);
    // The check column is left out because mousePressEvent has already toggled the box on the
    // first press; toggling here as well would undo it. A double click elsewhere in the row
    // toggles its box.
    if (!record || !record->check || index.column() == checkColumn_)
        return;
    record->check->SetChecked(!record->check->IsChecked());
    NotifyChecked(record, visualRect(record->check->index()).center());
}

void CDriveView::keyPressEvent(QKeyEvent* e)
{
    QTreeView::keyPressEvent(e);
    if (e->key() != Qt::Key_Space || checkColumn_ < 0 || (flags_ & kDisplayOnly))
        return;
    CDriveViewRecord* record = RecordOf(currentIndex());
    if (!record || !record->check)
        return;
    record->check->SetChecked(!record->check->IsChecked());
    // A key press has no pointer position, so the centre of the check cell is reported instead.
    NotifyChecked(record, visualRect(record->check->index()).center());
}

void CDriveView::resizeEvent(QResizeEvent* e)
{
    QTreeView::resizeEvent(e);
    FitStretchColumn(viewport()->width());
}

void CDriveView::paintEvent(QPaintEvent* e)
{
    QTreeView::paintEvent(e);
    if (model_->rowCount() == 0 && !noItemsText_.isEmpty()) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, noItemsText_);
    }
}

// ---- create layout

CCreateImageDeviceView::CCreateImageDeviceView(QWidget* parent)
    : CDriveView(parent)
{
    setObjectName(QStringLiteral("CreateImageDeviceView"));
}

void CCreateImageDeviceView::Initialize(uint16_t flags)
{
    flags_ = flags;
    // Clearing the model drops the old columns too, so the numbering starts again at 0.
    // fixedWidth_ restarts with it, which makes the next fit work from the new widths.
    model_->clear();
    fixedWidth_ = 0;
    AddColumn(MakeResString(kStrComputerColumn), 0, true);
    AddColumn(QString(), kFixedColumnWidth, true);
    checkColumn_ = 1;
    if (!(flags & kLockVirtualDisks))
        model_->horizontalHeaderItem(1)->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton));
    AddColumn(QString(), kFixedColumnWidth, true);
    AddColumn(MakeResString(kStrNameColumn), 150, false);
    AddColumn(MakeResString(kStrSizeColumn), 75, false, Qt::AlignRight);
    AddColumn(MakeResString(kStrFreeColumn), 75, false, Qt::AlignRight);
    AddColumn(MakeResString(kStrFileSystemColumn), 75, false, Qt::AlignRight);
    AddColumn(QString(), 0, false);
    // The index of the last column added above; it has to change if a column is inserted or
    // removed.
    stretchColumn_ = 7;
    FinishInitialize(kStrNoDevices, false);
}

bool CCreateImageDeviceView::Fill(CDeviceList& devices, bool showAll)
{
    QString computer = QSysInfo::machineHostName();
    if (computer.isEmpty())
        computer = MakeResString(kStrComputer);
    return FillRecords(devices, computer, showAll);
}

void CCreateImageDeviceView::Fill(CDeviceList& devices, const QString& computerName)
{
    FillRecords(devices, computerName, true);
}

bool CCreateImageDeviceView::FillRecords(CDeviceList& devices, const QString& computerName, bool showAll)
{
    ClearRecords();
    CDriveViewRecord* drive = nullptr;
    bool skipDrive = false;
    // Relies on the list order: an entry without a parent is a drive, and the entries up to the
    // next such entry belong to it. The disabled and expanded fields are written into the caller's
    // devices.
    for (size_t i = 0; i < devices.size(); ++i) {
        CDevice* d = devices.at(i);
        if (!d->parent) {
            // without show-all: no empty drive that has no volume under it, no CD or DVD
            const bool nextIsDrive = i + 1 >= devices.size() || !devices.at(i + 1)->parent;
            skipDrive = !showAll && ((d->notSelectable && nextIsDrive) || d->kind == kDeviceCdDvd);
            if (skipDrive)
                continue;
            d->disabled = (flags_ & kLockDrives) ? 1 : 0;
            if ((flags_ & kLockVirtualDisks) && d->onVirtualDisk) {
                d->disabled = 1;
                d->expanded = 0;
            } else {
                d->expanded = 1;
            }
            auto record = std::make_unique<CDriveViewRecord>(d, computerName, flags_);
            drive = record.get();
            AddRecord(std::move(record), nullptr);
            continue;
        }
        // The children of a skipped drive are skipped with it, as are children that come before
        // any drive.
        if (skipDrive || !drive)
            continue;
        d->disabled = (flags_ & kLockVolumes) ? 1 : 0;
        const bool area = d->kind != kDeviceVolume;
        if (area
            && ((flags_ & kLockAreas)
                || ((flags_ & kLockUnusableAreas) && d->region && (d->region->flags & storage::RegionUnusableGap))))
            d->disabled = 1;
        if ((flags_ & kLockVirtualDisks) && d->onVirtualDisk)
            d->disabled = 1;
        AddRecord(std::make_unique<CDriveViewRecord>(d, computerName, flags_), drive);
    }
    return true;
}

CDriveViewRecord* CCreateImageDeviceView::RecordOfDevice(const CDevice* device) const
{
    // Returns null for a device that has no row, for example one under a drive that FillRecords
    // left out.
    for (const auto& r : records_)
        if (r->device == device)
            return r.get();
    return nullptr;
}

void CCreateImageDeviceView::OnItemChecked(CDriveViewRecord* record)
{
    // A null record means no row was clicked: every tick is then rebuilt from the marks of the
    // devices. With a record, its new tick is first copied into the device, except in a
    // display-only view, where the tick goes back to the mark.
    if (record && record->device && record->check) {
        if (flags_ & kDisplayOnly) {
            record->check->SetChecked(record->device->marked != 0);
            record->ApplyMetrics();
            return;
        }
        record->device->marked = record->check->IsChecked() ? 1 : 0;
    }
    std::vector<CDriveViewRecord*> touched;
    CDriveViewRecord* drive = nullptr;
    auto usable = [](const CDevice* d) { return !d->notSelectable && !d->disabled; };

    // the rows in list order: each drive, then its children
    // the rows of the current drive that cannot be chosen (a partition without a file
    // system): a whole drive's image holds them, so they show its tick, never editable
    std::vector<CDriveViewRecord*> fixedRows;
    auto showFixedRows = [&](const CDriveViewRecord* r) {
        // Only a full tick counts; under a partly selected drive these rows stay unticked. Just
        // the box changes, the device's marked stays 0.
        const bool whole = r->check->checkState() == Qt::Checked;
        for (CDriveViewRecord* f : fixedRows) {
            f->check->SetChecked(whole);
            f->ApplyMetrics();
        }
        fixedRows.clear();
    };
    // Sets the box of a drive once all its children have been seen. Here n holds a value if the
    // drive itself was clicked. Otherwise, with kLinkDriveAndVolumes, the children decide: two
    // ticked and none unticked ticks the drive, one of each makes it partly checked, none ticked
    // clears it. A drive without usable children keeps its own mark.
    auto finishDriveBox = [&](CDriveViewRecord* r, std::optional<bool> n, int checked, int unchecked, bool children) {
        CDevice* d = r->device;
        CDriveViewColCheck* box = r->check;
        if (usable(d)) {
            box->SetEditable(true);
            if (flags_ & kLinkDriveAndVolumes) {
                // a partly selected drive: shown checked, not changed directly
                const bool partly = !n && checked > 0 && unchecked > 0;
                box->SetEditable(!partly);
                if (!n && children)
                    n = checked > 0;
                if (partly) {
                    box->SetPartlyChecked();
                    // A partly selected drive counts as marked. This does not tick its other
                    // volumes on the next pass, because n is set only from a click on the drive.
                    d->marked = 1;
                    r->ApplyMetrics();
                    return;
                }
            }
            if (flags_ & kDisplayOnly) {
                box->SetEditable(false);
                box->SetChecked(d->marked != 0);
            }
            if (n)
                box->SetChecked(*n);
            d->marked = box->IsChecked() ? 1 : 0;
        }
        r->ApplyMetrics();
    };
    auto finishDrive = [&](CDriveViewRecord* r, std::optional<bool> n, int checked, int unchecked, bool children) {
        finishDriveBox(r, n, checked, unchecked, children);
        showFixedRows(r);
    };

    std::optional<bool> n;
    int checked = 0, unchecked = 0;
    bool children = false;
    // One pass over all records. A drive can be finished only when the next drive starts or the
    // list ends, since its box may depend on the counts of its children.
    for (const auto& owned : records_) {
        CDriveViewRecord* r = owned.get();
        if (!r->device || !r->check)
            continue;
        if (r->driveRow) {
            if (drive)
                finishDrive(drive, n, checked, unchecked, children);
            drive = r;
            n.reset();
            checked = unchecked = 0;
            children = false;
            CDevice* d = r->device;
            if (!usable(d)) {
                r->check->SetChecked(false);
                r->check->SetEditable(false);
                d->marked = 0;
            }
            // A click on the drive puts its tick into n, which the linked children below then take
            // over. In any other case the box is set from the mark.
            if (record == r)
                n = r->check->IsChecked();
            else
                r->check->SetChecked(d->marked != 0);
            continue;
        }
        if (!drive)
            continue;
        CDevice* c = r->device;
        CDriveViewColCheck* box = r->check;
        if (!usable(c)) {
            box->SetChecked(false);
            box->SetEditable(false);
            c->marked = 0;
            // Collects rows that are barred only by notSelectable. Disabled rows are left out, so
            // they stay unticked even when the whole drive is chosen.
            if (c->notSelectable && !c->disabled && (flags_ & kLinkDriveAndVolumes))
                fixedRows.push_back(r);
        } else {
            children = true;
            box->SetEditable(true);
            if (record == r)
                c->marked = box->IsChecked() ? 1 : 0;
            else
                box->SetChecked(c->marked != 0);
            if (flags_ & kLinkDriveAndVolumes) {
                // The drive's tick is applied before counting, so the counts describe the final
                // state of the children.
                if (n)
                    box->SetChecked(*n);
                (box->IsChecked() ? checked : unchecked) += 1;
            }
            if (flags_ & kDriveExcludesVolumes) {
                // A ticked drive clears and locks its volumes; once it is unticked they can be
                // edited again.
                const bool driveOn = n ? *n : drive->check->IsChecked();
                box->SetEditable(!driveOn);
                if (driveOn)
                    box->SetChecked(false);
            }
            if (flags_ & kDisplayOnly) {
                box->SetEditable(false);
                box->SetChecked(c->marked != 0);
            }
            c->marked = box->IsChecked() ? 1 : 0;
        }
        r->ApplyMetrics();
        // Collects the rows whose twins may now differ: the clicked row, all children of a clicked
        // drive or, without a record, each marked child.
        if (record == drive || record == r || (!record && c->marked))
            touched.push_back(r);
    }
    if (drive)
        finishDrive(drive, n, checked, unchecked, children);

    // a volume on several disks is shown under each: its rows follow each other
    if (flags_ & kVolumesNotInStep)
        return;
    for (CDriveViewRecord* r : touched) {
        const CDevice* c = r->device;
        for (CDevice* twin : c->siblings) {
            // The first twin already in step ends the search, which also ends the recursion.
            // Ticking a volume under disk 0 finds its twin under disk 1 unmarked, ticks it and
            // calls OnItemChecked for it; that call finds the first row marked as well and stops.
            if ((twin->marked != 0) == (c->marked != 0))
                break;
            CDriveViewRecord* other = RecordOfDevice(twin);
            if (!other || !other->check)
                continue;
            other->check->SetChecked(!other->check->IsChecked());
            // The nested call runs the whole pass again, so the drive box above the twin is
            // updated too.
            OnItemChecked(other);
        }
    }
}

// ---- restore layout

CRestoreImageDeviceView::CRestoreImageDeviceView(QWidget* parent)
    : CDriveView(parent)
{
    setObjectName(QStringLiteral("RestoreImageDeviceView"));
    // Without tracking Qt reports pointer moves only while a mouse button is held, and the button
    // in the target cell would not appear on hover.
    setMouseTracking(true);
}

void CRestoreImageDeviceView::mouseMoveEvent(QMouseEvent* e)
{
    QTreeView::mouseMoveEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    CDriveViewRecord* record = RecordOf(index);
    if (record && index.column() == TargetColumn()) {
        if (hot_ == record)
            return;
        // Comes before hot_ is set, because LeaveHotRow clears it.
        LeaveHotRow();
        if (!button_) {
            // Created at the first hover and reused for later rows. It is a child of the viewport,
            // so the rectangle from visualRect can be used as it is.
            button_ = new CExpandButton(kStrExpandButton, viewport());
            connect(button_, &QPushButton::clicked, this, [this] {
                if (hot_)
                    emit inplaceButtonPressed(hot_);
            });
        }
        button_->Place(visualRect(index));
        hot_ = record;
        return;
    }
    LeaveHotRow();
}

void CRestoreImageDeviceView::leaveEvent(QEvent* e)
{
    // Moving onto the button also leaves the view. Hiding the button then would take it away
    // before it could be clicked.
    QTreeView::leaveEvent(e);
    // the pointer may have moved onto the button itself
    if (button_ && button_->underMouse())
        return;
    LeaveHotRow();
}

void CRestoreImageDeviceView::LeaveHotRow()
{
    if (button_)
        button_->hide();
    hot_ = nullptr;
}

void CRestoreImageDeviceView::Initialize(uint16_t flags)
{
    flags_ = flags;
    model_->clear();
    fixedWidth_ = 0;
    // There are no check boxes in this layout; -1 turns off the check handling for mouse presses
    // and the space key in the base class.
    checkColumn_ = -1;
    AddColumn(MakeResString(kStrComputerColumn), 0, true);
    AddColumn(QStringLiteral("ID"), kFixedColumnWidth, true, Qt::AlignHCenter);
    AddColumn(QString(), kFixedColumnWidth, true);
    AddColumn(MakeResString(kStrNameColumn), 150, false);
    AddColumn(MakeResString(kStrSizeColumn), 75, false, Qt::AlignRight);
    AddColumn(MakeResString(kStrFreeColumn), 75, false, Qt::AlignRight);
    AddColumn(MakeResString(kStrFileSystemColumn), 75, false, Qt::AlignRight);
    AddColumn(MakeResString(kStrTargetColumn), 150, false);
    AddColumn(QString(), 0, false);
    stretchColumn_ = 8;
    FinishInitialize(kStrNoImageDevices, true);
}

void CRestoreImageDeviceView::Fill(CImageDeviceList& devices, const QString& computerName, bool keepTargets)
{
    ClearRecords();
    CDriveViewRecord* drive = nullptr;
    for (const auto& d : devices) {
        // The targets are dropped before the record is built, because its constructor reads them
        // for the target cell.
        if (!keepTargets)
            d->SetTargets(nullptr);
        auto record = std::make_unique<CDriveViewRecord>(d.get(), computerName);
        CDriveViewRecord* r = record.get();
        // A child goes under the last drive seen, so a drive has to come before its children in
        // the list.
        AddRecord(std::move(record), d->parent ? drive : nullptr);
        if (!d->parent)
            drive = r;
    }
}

void CRestoreImageDeviceView::OnItemChecked(CDriveViewRecord* record)
{
    // Nothing is ticked here: the target cells are rewritten from the targets of the image
    // devices. With a record, only its row and the rows directly under its device are refreshed,
    // so assigning a target to a drive updates its volumes too; null refreshes all rows.
    for (const auto& r : Records()) {
        if (record && r.get() != record && !(r->imageDevice && r->imageDevice->parent == record->imageDevice))
            continue;
        if (!r->imageDevice || r->items.size() <= TargetColumn())
            continue;
        auto* cell = static_cast<CDriveViewColTarget*>(r->items.at(TargetColumn()));
        const CImageDevice* d = r->imageDevice;
        cell->SetValue(d->targets.empty() ? 0 : 1, d->TargetsText().trimmed());
    }
}

} // namespace gui
