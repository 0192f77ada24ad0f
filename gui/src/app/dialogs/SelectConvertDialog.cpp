/*
 * Collects the objects of a convert in two steps. CDlgSelectImageDevices reads one image file,
 * shows its drives and volumes and copies the ticks into the marks of the devices.
 * CDlgSelectConvert runs that dialog for an added image, keeps the filled record in images and
 * appends its devices to entries_, where a drive stands before its volumes; Rebuild makes the tree
 * from that list and selects volumes by the chosen kind. On OK, Finish joins records of the same
 * file, fills their object ids and drops the rest, and RunConvert passes the remaining records on.
 * Entries point into the devices of a record, so they must go before it does.
 */
#include "gui/src/app/dialogs/SelectConvertDialog.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/dialogs/ConvertDialog.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "platform/ui/core/Modal.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gui {

namespace {

constexpr uint32_t kStrConvertHeading = 354;
constexpr uint32_t kStrFromImage = 355;
constexpr int kEntryRole = Qt::UserRole + 1;

// each "%s" of a text takes the next value, in order
QString FillPlaceholders(QString text, std::initializer_list<QString> values)
{
    // The search goes on behind the inserted value, so a "%s" inside a path is not taken for a
    // placeholder. With "%s is not %s" and the values "a%s.kzi" and "X", the first value goes in
    // at 0, from becomes 7, and "X" lands in the second placeholder of the text.
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        // Surplus values are dropped when the text has fewer placeholders.
        if (at < 0)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// The number comes from the most specific object the device has: the volume, then the drive, then
// the region. A device with none of them gives 0.
uint32_t ObjectId(const CImageDevice& d)
{
    if (d.volume)
        return d.volume->GetObjectNumber();
    if (d.drive)
        return d.drive->GetObjectNumber();
    return d.region ? d.region->GetObjectNumber() : 0;
}

} // namespace

// ---- the objects of one image

CDlgSelectImageDevices::CDlgSelectImageDevices(_CONVERT_PROPERTIES* record, QWidget* parent)
    : CColoredDialog(161, Plain, parent)
    , record_(record)
{
    setObjectName(QStringLiteral("CDlgSelectImageDevices"));
    SetHelpContext(161);
    record_->information.Clear();
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("Tree1153"));
    tree_->setHeaderHidden(true);
    ok_ = new QPushButton(ui::buttonCaption(ui::Ok), this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(ui::buttonCaption(ui::Cancel), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(420, 360);
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // a click on the box has turned it already: the rule follows from the new state
        const QSignalBlocker block(tree_);
        // Toggle inverts the state it finds, so the box is put back first. After a click that
        // ticked an empty box, it is unticked here and Toggle then ticks it together with its
        // relatives.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        Toggle(item);
    });
    connect(ok_, &QPushButton::clicked, this, &CDlgSelectImageDevices::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSelectImageDevices::reject);
}

bool CDlgSelectImageDevices::OnInitDialog()
{
    const QString path = Text(record_->info.sourcePath);
    setWindowTitle(QFileInfo(path).fileName());
    // Setting the check states below would emit itemChanged and run the tick rule on a half-built
    // tree.
    const QSignalBlocker block(tree_);
    tree_->clear();
    record_->devices.Clear();
    image::CImageEngine* engine = Engine();
    std::vector<image::CImageDrive*> drives;
    // The order matters: the drive list is read from the information the engine has just filled,
    // and the device list is built from those drives. The first failing step ends the chain.
    if (!engine || engine->GetImageInformation(2, Wide(path), &record_->information) != 0
        || record_->information.GetDriveList(drives) != 0 || record_->devices.Build(drives) != kDeviceOk) {
        UpdateOk();
        return false;
    }
    QTreeWidgetItem* driveItem = nullptr;
    // A device without a parent opens a new top-level item, and the devices after it go below that
    // item until the next one without a parent. This relies on the list having a drive before its
    // volumes.
    for (const auto& d : record_->devices) {
        QTreeWidgetItem* item = nullptr;
        if (!d->parent) {
            item = driveItem = new QTreeWidgetItem(tree_, { d->DisplayText() });
        } else if (driveItem) {
            item = new QTreeWidgetItem(driveItem, { d->DisplayText() });
        } else {
            continue;
        }
        // The item carries a plain pointer to the device in the record; Toggle uses it to set the
        // mark.
        item->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(d.get())));
        item->setCheckState(0, Qt::Unchecked);
        item->setExpanded(true);
    }
    UpdateOk();
    return true;
}

// Inverts the tick of an item and brings its relatives in line. It works with the tree's signals
// blocked, because the ticks it sets would otherwise come back through itemChanged.
void CDlgSelectImageDevices::Toggle(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(item);
    const bool on = item->checkState(0) != Qt::Checked;
    // Tick and mark are written together: UpdateOk looks at the marks alone, so a tick without its
    // mark would not count.
    auto set = [](QTreeWidgetItem* i, bool value) {
        i->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
        if (auto* d = static_cast<CImageDevice*>(i->data(0, kEntryRole).value<void*>()))
            d->marked = value ? 1 : 0;
    };
    set(item, on);
    if (!item->parent()) {
        for (int i = 0; i < item->childCount(); ++i)
            set(item->child(i), on);
    } else {
        // The drive is ticked only when none of its volumes is left out. With two volumes, ticking
        // the first leaves the drive unticked, ticking the second ticks it, and unticking either
        // one clears it again.
        QTreeWidgetItem* drive = item->parent();
        bool all = true;
        for (int i = 0; i < drive->childCount(); ++i)
            all = all && drive->child(i)->checkState(0) == Qt::Checked;
        set(drive, on && all);
    }
    UpdateOk();
}

void CDlgSelectImageDevices::UpdateOk()
{
    // One marked device is enough for OK; an empty list leaves the button disabled.
    bool any = false;
    for (const auto& d : record_->devices)
        any = any || d->marked;
    ok_->setEnabled(any);
}

void CDlgSelectImageDevices::accept()
{
    // Pruning comes before closing, so that AddImage finds only the reduced list once the dialog
    // has returned.
    record_->devices.PruneUnmarked();
    CColoredDialog::accept();
}

// ---- the convert dialog

CDlgSelectConvert::CDlgSelectConvert(QWidget* parent)
    : CDlgSelectNewImage(160, parent)
{
    setObjectName(QStringLiteral("CDlgSelectConvert"));
    SetHelpContext(160);
    setWindowTitle(LoadStringTitle(kCmdConvert));

    auto* objectsGroup = new QGroupBox(MakeResString(426), this);
    tree_ = new QTreeWidget(objectsGroup);
    tree_->setObjectName(QStringLiteral("Tree1153"));
    tree_->setHeaderHidden(true);
    auto* add = new QPushButton(QStringLiteral("Hinzufügen..."), objectsGroup);
    add->setObjectName(QStringLiteral("add1092"));
    remove_ = new QPushButton(QStringLiteral("Entfernen"), objectsGroup);
    remove_->setObjectName(QStringLiteral("remove1028"));
    auto* objectsLayout = new QGridLayout(objectsGroup);
    objectsLayout->addWidget(tree_, 0, 0, 3, 1);
    objectsLayout->addWidget(add, 0, 1);
    objectsLayout->addWidget(remove_, 1, 1);

    // The target group has to exist before the connections below, since it creates kind_, and
    // LayOut creates the OK button that UpdateStates needs. The false leaves the entry for no
    // splitting out of the split box.
    LayOut(objectsGroup, BuildTargetGroup(false, 4));
    resize(540, 560);

    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CDlgSelectConvert::UpdateStates);
    // Another kind selects other volumes, so the tree is built anew.
    connect(kind_, &QComboBox::currentIndexChanged, this, &CDlgSelectConvert::Rebuild);
    connect(add, &QPushButton::clicked, this, [this] {
        CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), QString(),
            OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, BuildImageFileFilter(true), MakeResString(247), this);
        if (dialog.DoModal() == 1)
            AddImage(dialog.GetPathName());
    });
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveItem(tree_->currentItem()); });
    UpdateStates();
}

CDlgSelectConvert::~CDlgSelectConvert() = default;

// Answers 0 for an unknown number and for an image whose information is not valid.
uint16_t CDlgSelectConvert::KindOfImage(uint32_t image) const
{
    const auto it = images.find(image);
    return it != images.end() && it->second->information.valid ? it->second->information.kind : 0;
}

bool CDlgSelectConvert::AddImage(const QString& path)
{
    // The record stays local until the user has confirmed the objects; on cancel it is destroyed
    // and neither images nor entries_ has changed.
    auto record = std::make_unique<_CONVERT_PROPERTIES>();
    record->info.Set(2, Wide(path), basement::CUString(), nullptr);
    {
        // The inner scope ends the dialog, which holds a pointer to the record, before the record
        // moves into the map.
        CDlgSelectImageDevices objects(record.get(), this);
        objects.OnInitDialog();
        if (ui::execModal(objects) != QDialog::Accepted)
            return false;
    }
    const uint16_t imageKind = record->information.valid ? record->information.kind : 0;
    const uint16_t chosen = uint16_t(kind_->currentData().toUInt());
    if (imageKind != chosen) {
        // With objects already listed, the chosen kind stays and the user is warned; Rebuild then
        // shows the new volumes unticked. In an empty tree the kind box follows the image instead,
        // provided it offers that kind. Removing the last object therefore frees the kind again.
        if (tree_->topLevelItemCount() > 0)
            ShowProductMessage(ui::Icon::Warning,
                FillPlaceholders(MakeResString(kMsgOtherKind), { path, kind_->currentText() }), this);
        else if (const int at = kind_->findData(imageKind); at >= 0) {
            // Rebuild runs at the end of this method anyway; a signal here would run it before the
            // new entries are in the list.
            const QSignalBlocker block(kind_);
            kind_->setCurrentIndex(at);
        }
    }
    // The count is only a first guess, because Finish can leave gaps. If image 0 of 0 and 1 was
    // dropped, the count is 1, which is taken, so the new image gets 2.
    uint32_t number = uint32_t(images.size());
    while (images.count(number))
        ++number;
    // The device pointers survive the move below, since only the ownership of the record changes
    // hands and the record itself stays where it is.
    for (const auto& d : record->devices)
        entries_.push_back({ number, d.get(), false });
    images[number] = std::move(record);
    Rebuild();
    return true;
}

void CDlgSelectConvert::Rebuild()
{
    // Clearing and filling the tree can emit itemSelectionChanged; the states are updated once at
    // the end, when selected_ is right.
    const QSignalBlocker block(tree_);
    tree_->clear();
    selected_ = 0;
    const uint16_t chosen = uint16_t(kind_->currentData().toUInt());
    QTreeWidgetItem* driveItem = nullptr;
    // The items keep pointers to elements of entries_, which go stale when the vector grows or
    // shrinks. AddImage and RemoveItem therefore end with a call of this method.
    for (Entry& e : entries_) {
        const bool ofKind = KindOfImage(e.image) == chosen;
        if (!e.device->parent) {
            const QString second = e.device->drive ? Text(e.device->drive->GetDisplayName()) : QString();
            driveItem = new QTreeWidgetItem(tree_, { QStringLiteral("%1 %2").arg(e.device->name, second) });
            driveItem->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(&e)));
            driveItem->setCheckState(0, Qt::Unchecked);
            // the ticks follow the kind alone
            driveItem->setFlags(driveItem->flags() & ~Qt::ItemIsUserCheckable);
            driveItem->setExpanded(true);
            // Drives do not count as selected; only volumes add to selected_. For chosen kind 1, a
            // drive with two volumes from an image of kind 1 gives 2, and the volumes of an image
            // of kind 2 stay listed but unticked.
            e.selected = false;
            continue;
        }
        if (!driveItem)
            continue;
        auto* item = new QTreeWidgetItem(driveItem, { e.device->DisplayText() });
        item->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(&e)));
        item->setCheckState(0, ofKind ? Qt::Checked : Qt::Unchecked);
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        e.selected = ofKind;
        if (ofKind) {
            driveItem->setCheckState(0, Qt::Checked);
            ++selected_;
        }
    }
    UpdateStates();
}

// Takes the entries out of the list but leaves their record in images; Finish drops it there if
// nothing of it is used.
void CDlgSelectConvert::RemoveItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const Entry* entry = static_cast<Entry*>(item->data(0, kEntryRole).value<void*>());
    if (!entry)
        return;
    // The pointer lies inside the vector, so its distance from the start is the index.
    const size_t at = size_t(entry - entries_.data());
    if (!entry->device->parent) {
        // The range runs to the next drive or the end of the list. For a drive at 2 with volumes
        // at 3 and 4, end becomes 5 and entries 2 to 4 go.
        size_t end = at + 1;
        while (end < entries_.size() && entries_[end].device->parent)
            ++end;
        entries_.erase(entries_.begin() + std::ptrdiff_t(at), entries_.begin() + std::ptrdiff_t(end));
    } else {
        // A volume appears in the tree only below an earlier drive entry, so at is at least 1 and
        // at - 1 is valid. After the erase, at names the following entry: with a drive at 0, its
        // only volume at 1 and another drive at 2, that second drive moves to 1 and entry 0 goes
        // as well.
        entries_.erase(entries_.begin() + std::ptrdiff_t(at));
        // a drive left without volumes goes too
        const size_t drive = at - 1;
        if (!entries_[drive].device->parent && (at >= entries_.size() || !entries_[at].device->parent))
            entries_.erase(entries_.begin() + std::ptrdiff_t(drive));
    }
    Rebuild();
}

void CDlgSelectConvert::UpdateStates()
{
    // Remove needs a current item, OK at least one selected volume.
    remove_->setEnabled(tree_->currentItem() != nullptr);
    UpdateTargetStates(selected_ > 0);
}

bool CDlgSelectConvert::Finish()
{
    targetPath = target_->text().trimmed();
    if (!ReadTargetSettings())
        return false;
    // the object lists start empty, so that a refused OK adds nothing twice
    for (auto& [number, record] : images)
        record->info.objects.clear();
    std::map<uint32_t, uint32_t> owner; // image number -> the first record of its file
    for (const Entry& e : entries_) {
        if (!e.selected || !e.device->parent)
            continue;
        // Records of the same file share one owner, which collects their ids. If a file was added
        // as 0 and again as 1, owner becomes 0 to 0 and 1 to 0, and the objects of both go into
        // record 0.
        uint32_t to = e.image;
        const QString path = Text(images[e.image]->info.sourcePath);
        if (const auto met = owner.find(e.image); met != owner.end()) {
            to = met->second;
        } else {
            for (const auto& [number, target] : owner)
                if (number == target && Text(images[number]->info.sourcePath) == path) {
                    to = number;
                    break;
                }
        }
        owner.emplace(e.image, to);
        images[to]->info.objects.push_back(ObjectId(*e.device));
    }
    description = MakeResString(kStrConvertHeading) + QStringLiteral("\r\n");
    for (const auto& [number, record] : images) {
        if (!owner.count(number) || owner[number] != number)
            continue;
        const QString source = Text(record->info.sourcePath);
        // The new image must not overwrite a file it is read from. Letter case is ignored here,
        // and returning now leaves images and entries_ as they were.
        if (source.compare(targetPath, Qt::CaseInsensitive) == 0) {
            ShowProductMessage(ui::Icon::Error, MakeResString(kMsgSameSourceAndTarget), this);
            target_->setFocus();
            return false;
        }
        description += QStringLiteral("\r\n%1 '%2'").arg(MakeResString(kStrFromImage), QFileInfo(source).fileName());
        // Volumes of joined records appear under the one heading of their owner.
        for (const Entry& e : entries_)
            if (e.device->parent && e.selected && owner.count(e.image) && owner[e.image] == number)
                description += QStringLiteral("\r\n   %1").arg(e.device->DisplayText());
    }
    // images none of whose objects are taken go
    for (auto it = images.begin(); it != images.end();) {
        if (owner.count(it->first) && owner[it->first] == it->first)
            ++it;
        else {
            const uint32_t gone = it->first;
            // The entries go first because they point to devices that the record owns. For a
            // joined record nothing is lost: its ids are already in the owner's list.
            std::erase_if(entries_, [gone](const Entry& e) { return e.image == gone; });
            it = images.erase(it);
        }
    }
    return true;
}

// The OK button calls the virtual QDialog::accept and so arrives here; a refused Finish keeps the
// dialog open.
void CDlgSelectConvert::accept()
{
    if (Finish())
        CDlgSelectNewImage::accept();
}

int64_t RunConvert(CDlgSelectConvert& choice, COperationDocument* document, QWidget* owner)
{
    const int64_t result = RunConvertChoice(
        choice, QStringLiteral("C"), kHelpConvert,
        [&choice](image::CSectorImageParameter* sector) {
            // The sources are added in ascending image number, the order of the map.
            for (const auto& [number, record] : choice.images)
                sector->AddConvertInfo(record->info);
        },
        document, owner);
    // The password is needed until the operation has returned, and is then overwritten whatever
    // the result.
    choice.password.fill(u'\0');
    return result;
}

} // namespace gui
