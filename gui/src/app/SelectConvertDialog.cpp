/*
 * Lets the user collect objects from existing images and describe the new image they are converted
 * into, then runs the conversion. Each added file passes through a dialog that marks its objects;
 * the marked ones join one flat entry list, from which the tree is rebuilt after every change. On
 * OK the controls are read into the public result fields and the entries are grouped by source
 * file. RunConvert then hands these results to the engine and the job. Entries point into the
 * records held by the image map, so an entry must never outlive its record.
 */
#include "gui/src/app/SelectConvertDialog.h"

#include "gui/src/app/ConvertDialog.h"
#include "gui/src/app/FileDialogEx.h"
#include "gui/src/app/ImageOperation.h"
#include "gui/src/app/OperationHelpers.h"
#include "gui/src/app/OptionsDialog.h"
#include "gui/src/app/OptionsList.h"
#include "gui/src/app/PasswordDialog.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/app/ResourceText.h"
#include "gui/src/app/SelectMergeDialog.h"
#include "gui/src/app/SmallDialogs.h"
#include "gui/src/basement/CFactory.h"
#include "gui/src/image/CImageEngine.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gui {

namespace {

constexpr uint32_t kStrTargetPrefix = 214;
constexpr uint32_t kStrPasswordPrompt = 341;
constexpr uint32_t kStrConvertHeading = 354;
constexpr uint32_t kStrFromImage = 355;
constexpr uint32_t kStrMegabytes = 911;
constexpr uint32_t kStrGigabytes = 912;
constexpr uint16_t kDefaultEncryption = 0xAE51;
// Tree items carry an untyped pointer under this role: a CImageDevice in the object dialog, an
// Entry in the convert dialog. Code reading it must cast to the type its own dialog stored.
constexpr int kEntryRole = Qt::UserRole + 1;

// Each item keeps the implementation's id as its data, which is what the dialog later reads back.
// If the preselected id is not among the implementations, the box stays on its first item.
void Fill(QComboBox* box, const basement::RegistryGuid& group, uint16_t preselect)
{
    for (const auto& [id, name] : EngineImplementations(group)) {
        box->addItem(name, id);
        if (id == preselect)
            box->setCurrentIndex(box->count() - 1);
    }
}

void Box(ui::Icon icon, const QString& text, QWidget* parent)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = QString::fromLatin1(kProductName);
    r.text = text;
    r.parent = parent;
    ui::showMessage(r);
}

// The first object present decides, in the order volume, drive, region; 0 means the device has
// none of them.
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
        // Toggle works from the state before the click, so the change Qt has made is undone first.
        // Signals stay blocked throughout, since every setCheckState here would otherwise enter
        // this handler again. The blocker inside Toggle restores the blocked state it found, not
        // the unblocked one.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        Toggle(item);
    });
    connect(ok_, &QPushButton::clicked, this, &CDlgSelectImageDevices::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSelectImageDevices::reject);
}

// Reads the image into the record and shows its devices, all unticked. Must run before the dialog
// is shown, as the constructor leaves the tree empty. AddImage ignores the result: after a failed
// read the user faces an empty tree and can cancel.
bool CDlgSelectImageDevices::OnInitDialog()
{
    const QString path = Text(record_->info.sourcePath);
    setWindowTitle(QFileInfo(path).fileName());
    const QSignalBlocker block(tree_);
    tree_->clear();
    record_->devices.Clear();
    image::CImageEngine* engine = Engine();
    std::vector<image::CImageDrive*> drives;
    // The steps depend on each other from left to right: no engine, no information; no
    // information, no drive list; no drive list, no devices. The first failure skips the rest.
    if (!engine || engine->GetImageInformation(2, Wide(path), &record_->information) != 0
        || record_->information.GetDriveList(drives) != 0 || record_->devices.Build(drives) != kDeviceOk) {
        UpdateOk();
        return false;
    }
    QTreeWidgetItem* driveItem = nullptr;
    for (const auto& d : record_->devices) {
        QTreeWidgetItem* item = nullptr;
        if (!d->parent) {
            item = driveItem = new QTreeWidgetItem(tree_, { d->DisplayText() });
        } else if (driveItem) {
            // The device list is flat, with a drive ahead of its children, so a child belongs to
            // the drive item made last. A child with no drive before it is left out.
            item = new QTreeWidgetItem(driveItem, { d->DisplayText() });
        } else {
            continue;
        }
        item->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(d.get())));
        item->setCheckState(0, Qt::Unchecked);
        item->setExpanded(true);
    }
    UpdateOk();
    return true;
}

// Flips one item and keeps drive and children consistent, in the ticks as well as in the marks of
// the devices. Ticking a drive sets all its children. A changed child only adjusts its drive,
// which is ticked when every child is: with two of three volumes ticked, ticking the third ticks
// the drive, and clearing any one clears the drive but leaves the other two.
void CDlgSelectImageDevices::Toggle(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(item);
    const bool on = item->checkState(0) != Qt::Checked;
    auto set = [](QTreeWidgetItem* i, bool value) {
        i->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
        // The mark, not the tick, is what UpdateOk and accept go by, so both are set together.
        if (auto* d = static_cast<CImageDevice*>(i->data(0, kEntryRole).value<void*>()))
            d->marked = value ? 1 : 0;
    };
    set(item, on);
    if (!item->parent()) {
        for (int i = 0; i < item->childCount(); ++i)
            set(item->child(i), on);
    } else {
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
    bool any = false;
    for (const auto& d : record_->devices)
        any = any || d->marked;
    ok_->setEnabled(any);
}

// Pruning waits until OK because it removes devices that the tree items still point to. From here
// on the record holds what AddImage turns into entries.
void CDlgSelectImageDevices::accept()
{
    record_->devices.PruneUnmarked();
    CColoredDialog::accept();
}

// ---- the convert dialog

CDlgSelectConvert::CDlgSelectConvert(QWidget* parent)
    : CColoredDialog(160, Plain, parent)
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

    auto* targetGroup = new QGroupBox(MakeResString(328), this);
    kind_ = new QComboBox(targetGroup);
    Fill(kind_, basement::kImageRegistryGuid, 1);
    compressionOn_ = new QCheckBox(MakeResString(323), targetGroup);
    compressionOn_->setChecked(true);
    compression_ = new QComboBox(targetGroup);
    Fill(compression_, basement::kCompressionRegistryGuid, 1);
    encryptionOn_ = new QCheckBox(MakeResString(324), targetGroup);
    encryption_ = new QComboBox(targetGroup);
    Fill(encryption_, basement::kEncryptionRegistryGuid, kDefaultEncryption);
    splitOn_ = new QCheckBox(QStringLiteral("Aufteilen"), targetGroup);
    split_ = new QComboBox(targetGroup);
    // Index 0, which stands for no split, is not offered here: the check box beside the list
    // already says that. The preselection looks up index 4 by its data, because positions in the
    // box are shifted against the table.
    for (const SplitEntry& e : SplitTable())
        if (e.index >= 1)
            split_->addItem(MakeResString(e.labelId), e.index);
    split_->setCurrentIndex(split_->findData(4));
    custom_ = new QLineEdit(QStringLiteral("700"), targetGroup);
    custom_->setValidator(new QIntValidator(1, 2147483647, custom_));
    unit_ = new QComboBox(targetGroup);
    unit_->addItem(MakeResString(kStrMegabytes));
    unit_->addItem(MakeResString(kStrGigabytes));
    commentOn_ = new QCheckBox(MakeResString(321), targetGroup);
    commentButton_ = new QPushButton(QStringLiteral("..."), targetGroup);
    target_ = new QLineEdit(targetGroup);
    target_->setObjectName(QStringLiteral("target1091"));
    auto* browse = new QPushButton(QStringLiteral("..."), targetGroup);
    auto* grid = new QGridLayout(targetGroup);
    grid->addWidget(new QLabel(MakeResString(318), targetGroup), 0, 0);
    grid->addWidget(kind_, 0, 1, 1, 2);
    grid->addWidget(compressionOn_, 1, 0);
    grid->addWidget(compression_, 1, 1, 1, 2);
    grid->addWidget(encryptionOn_, 2, 0);
    grid->addWidget(encryption_, 2, 1, 1, 2);
    grid->addWidget(splitOn_, 3, 0);
    grid->addWidget(split_, 3, 1, 1, 2);
    grid->addWidget(custom_, 4, 1);
    grid->addWidget(unit_, 4, 2);
    grid->addWidget(commentOn_, 5, 0);
    grid->addWidget(commentButton_, 5, 2);
    grid->addWidget(new QLabel(MakeResString(294), targetGroup), 6, 0);
    grid->addWidget(target_, 6, 1);
    grid->addWidget(browse, 6, 2);

    ok_ = new QPushButton(ui::buttonCaption(ui::Ok), this);
    ok_->setObjectName(QStringLiteral("Button1019"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(ui::buttonCaption(ui::Cancel), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(objectsGroup, 1);
    layout->addWidget(targetGroup);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(540, 560);

    target_->setText(QStringLiteral("%1/%2%3.kzi")
                         .arg(QDir::homePath(), MakeResString(kStrTargetPrefix))
                         .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));

    // The signals are connected after the controls have been filled, so the setup above triggers
    // neither UpdateStates nor Rebuild. One explicit UpdateStates at the end sets the first state.
    for (QCheckBox* c : { compressionOn_, encryptionOn_, splitOn_, commentOn_ })
        connect(c, &QCheckBox::toggled, this, &CDlgSelectConvert::UpdateStates);
    connect(split_, &QComboBox::currentIndexChanged, this, &CDlgSelectConvert::UpdateStates);
    connect(target_, &QLineEdit::textChanged, this, &CDlgSelectConvert::UpdateStates);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CDlgSelectConvert::UpdateStates);
    connect(kind_, &QComboBox::currentIndexChanged, this, &CDlgSelectConvert::Rebuild);
    connect(custom_, &QLineEdit::editingFinished, this, [this] {
        if (custom_->text().toLongLong() <= 0)
            custom_->setText(QStringLiteral("1"));
    });
    connect(add, &QPushButton::clicked, this, [this] {
        CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), QString(),
            OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, BuildImageFileFilter(true), MakeResString(247), this);
        if (dialog.DoModal() == 1)
            AddImage(dialog.GetPathName());
    });
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveItem(tree_->currentItem()); });
    connect(browse, &QPushButton::clicked, this, [this] {
        CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), target_->text(), OFN_HIDEREADONLY,
            BuildImageFileFilter(true), QString(), this);
        if (dialog.DoModal() == 1)
            target_->setText(dialog.GetPathName());
    });
    connect(commentButton_, &QPushButton::clicked, this, [this] {
        CDlgComment d(comment, this);
        // How the dialog was closed is not looked at; the text it reports is taken over either
        // way.
        ui::execModal(d);
        comment = d.comment();
    });
    connect(ok_, &QPushButton::clicked, this, &CDlgSelectConvert::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSelectConvert::reject);
    UpdateStates();
}

CDlgSelectConvert::~CDlgSelectConvert() = default;

// Answers 0 for an unknown number or for an image whose information is not valid.
uint16_t CDlgSelectConvert::KindOfImage(uint32_t image) const
{
    const auto it = images.find(image);
    return it != images.end() && it->second->information.valid ? it->second->information.kind : 0;
}

// Adds the marked objects of one image file. Nothing changes in this dialog when the user cancels
// the object selection, since the record is still local then. The same file may be added more than
// once; Finish joins such records again.
bool CDlgSelectConvert::AddImage(const QString& path)
{
    auto record = std::make_unique<_CONVERT_PROPERTIES>();
    record->info.Set(2, Wide(path), basement::CUString(), nullptr);
    {
        // The inner block destroys the object dialog, whose tree points into the record, before
        // the record is used further.
        CDlgSelectImageDevices objects(record.get(), this);
        objects.OnInitDialog();
        if (ui::execModal(objects) != QDialog::Accepted)
            return false;
    }
    const uint16_t imageKind = record->information.valid ? record->information.kind : 0;
    const uint16_t chosen = uint16_t(kind_->currentData().toUInt());
    // One conversion handles a single kind. The first image in an empty list sets the kind box to
    // its own kind, if that is offered. Later images of another kind bring a warning but are still
    // added; Rebuild leaves them unticked until the kind box matches.
    if (imageKind != chosen) {
        if (tree_->topLevelItemCount() > 0)
            Box(ui::Icon::Warning,
                MakeResString(kMsgOtherKind)
                    .replace(QStringLiteral("%s"), path)
                    .replace(QStringLiteral("%s"), kind_->currentText()),
                this);
        else if (const int at = kind_->findData(imageKind); at >= 0) {
            // Without the blocker the new index would run Rebuild before the new entries exist.
            const QSignalBlocker block(kind_);
            kind_->setCurrentIndex(at);
        }
    }
    // The count is only a first guess at a free number. If the map held the numbers 0 and 2, the
    // guess 2 would be taken and the loop would move on to 3.
    uint32_t number = uint32_t(images.size());
    while (images.count(number))
        ++number;
    // The raw device pointers stay good when the record moves into the map, because only the
    // owning pointer moves and the record itself keeps its place on the heap.
    for (const auto& d : record->devices)
        entries_.push_back({ number, d.get(), false });
    images[number] = std::move(record);
    Rebuild();
    return true;
}

// Builds the tree and the selection anew from the entry list. Tree items point at elements of that
// vector, so this must follow every insertion or removal before an item is used again. Changing
// the kind box also leads here, as the kind alone decides which entries are selected.
void CDlgSelectConvert::Rebuild()
{
    const QSignalBlocker block(tree_);
    tree_->clear();
    selected_ = 0;
    const uint16_t chosen = uint16_t(kind_->currentData().toUInt());
    QTreeWidgetItem* driveItem = nullptr;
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
            // A drive entry is never selected itself. Its tick only shows that at least one child
            // is of the chosen kind, and selected_ counts children only.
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

// Removes a child, or a drive with all its children, from the entries. The image's record stays in
// the map even when no entry uses it any more; Finish drops it.
void CDlgSelectConvert::RemoveItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const Entry* entry = static_cast<Entry*>(item->data(0, kEntryRole).value<void*>());
    if (!entry)
        return;
    // The item points at an element of the vector, so the pointer difference is its index.
    const size_t at = size_t(entry - entries_.data());
    if (!entry->device->parent) {
        // A drive's children follow it directly, up to the next entry without a parent. In [A, a1,
        // a2, B, b1], removing A gives at = 0 and end = 3, which leaves [B, b1].
        size_t end = at + 1;
        while (end < entries_.size() && entries_[end].device->parent)
            ++end;
        entries_.erase(entries_.begin() + std::ptrdiff_t(at), entries_.begin() + std::ptrdiff_t(end));
    } else {
        entries_.erase(entries_.begin() + std::ptrdiff_t(at));
        // a drive left without volumes goes too
        const size_t drive = at - 1;
        // After the removal, index at holds the entry that followed the child. The drive goes if
        // it stands directly before that place and no other child follows. In [A, a1, a2, B, b1],
        // removing b1 takes B along, while removing a1 keeps A because a2 has moved up. A child
        // always has its drive somewhere before it, as Rebuild shows no others, so at is at least
        // 1.
        if (!entries_[drive].device->parent && (at >= entries_.size() || !entries_[at].device->parent))
            entries_.erase(entries_.begin() + std::ptrdiff_t(drive));
    }
    Rebuild();
}

void CDlgSelectConvert::UpdateStates()
{
    compression_->setEnabled(compressionOn_->isChecked());
    encryption_->setEnabled(encryptionOn_->isChecked());
    split_->setEnabled(splitOn_->isChecked());
    const bool custom = splitOn_->isChecked() && split_->currentData().toInt() == kSplitCustom;
    custom_->setEnabled(custom);
    unit_->setEnabled(custom);
    commentButton_->setEnabled(commentOn_->isChecked());
    remove_->setEnabled(tree_->currentItem() != nullptr);
    // OK needs a target longer than three characters and at least one selected child. Finish
    // relies on this and does not test for an empty selection.
    ok_->setEnabled(target_->text().size() > 3 && selected_ > 0);
}

// The size is in MiB, and all ones mean no split. For the user's own size the unit's position
// gives the shift: 700 stays 700 with the first unit and becomes 700 << 10 = 716800 with the
// second.
uint64_t CDlgSelectConvert::SplitSizeOfControls() const
{
    if (!splitOn_->isChecked())
        return ~uint64_t(0);
    const int index = split_->currentData().toInt();
    if (index == kSplitCustom)
        return uint64_t(custom_->text().toLongLong()) << (10 * unit_->currentIndex());
    return uint64_t(SplitSizeOfIndex(uint16_t(index)));
}

// Reads the controls into the result fields, asks for the password and assigns the selected
// objects to their images. False keeps the dialog open for another try. Everything that can refuse
// comes before the removal of unused images, so a refused OK leaves entries and tree intact.
bool CDlgSelectConvert::Finish()
{
    targetPath = target_->text().trimmed();
    kind = uint16_t(kind_->currentData().toUInt());
    compression = compressionOn_->isChecked() ? uint16_t(compression_->currentData().toUInt()) : 0;
    encryption = encryptionOn_->isChecked() ? uint16_t(encryption_->currentData().toUInt()) : 0;
    splitSize = SplitSizeOfControls();
    if (!commentOn_->isChecked())
        comment.clear();
    password.clear();
    // Encryption 0 means none, and then no password is asked for. Cancelling the password dialog
    // returns to this one.
    if (encryption) {
        CDlgPasswordSet set(kStrPasswordPrompt, this);
        if (ui::execModal(set) != QDialog::Accepted)
            return false;
        password = set.password();
        set.Wipe();
    }
    // the object lists start empty, so that a refused OK adds nothing twice
    for (auto& [number, record] : images)
        record->info.objects.clear();
    // Records of the same file are joined under the first one met. If images 0 and 1 come from
    // a.kzi and image 2 from b.kzi, the map becomes 0 -> 0, 1 -> 0, 2 -> 2, and image 0 receives
    // the objects of both selections.
    std::map<uint32_t, uint32_t> owner; // image number -> the first record of its file
    for (const Entry& e : entries_) {
        if (!e.selected || !e.device->parent)
            continue;
        uint32_t to = e.image;
        const QString path = Text(images[e.image]->info.sourcePath);
        if (const auto met = owner.find(e.image); met != owner.end()) {
            to = met->second;
        } else {
            // Only numbers that map to themselves are compared, since the others merely refer to
            // such a record. If no path matches, the image becomes its own owner.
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
        // Skips images without selected objects and those joined to another, so each source file
        // is named once, with the objects of all its records below it.
        if (!owner.count(number) || owner[number] != number)
            continue;
        const QString source = Text(record->info.sourcePath);
        // The target must not be one of the sources. Case is ignored, so a path differing only in
        // upper and lower case is refused too.
        if (source.compare(targetPath, Qt::CaseInsensitive) == 0) {
            Box(ui::Icon::Error, MakeResString(kMsgSameSourceAndTarget), this);
            target_->setFocus();
            return false;
        }
        description += QStringLiteral("\r\n%1 '%2'").arg(MakeResString(kStrFromImage), QFileInfo(source).fileName());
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
            // The entries go before the record, because they point to devices the record owns.
            // Joined images are dropped here as well; their object numbers have already been
            // copied to the owner.
            std::erase_if(entries_, [gone](const Entry& e) { return e.image == gone; });
            it = images.erase(it);
        }
    }
    return true;
}

void CDlgSelectConvert::accept()
{
    if (Finish())
        CColoredDialog::accept();
}

// Runs the conversion from the results of an accepted dialog. Answers 87 for a kind outside 1 to
// 3, without an engine or when the engine reports success but gives no parameter; a failing engine
// status is passed on as it is.
int64_t RunConvert(CDlgSelectConvert& choice, CGuiDoc* document, QWidget* owner)
{
    if (choice.kind < 1 || choice.kind > 3)
        return 87;
    image::CImageEngine* engine = Engine();
    if (!engine)
        return 87;
    image::CBaseImageParameter* parameter = nullptr;
    if (const native::NTSTATUS s = engine->CreateImageParameter(choice.kind, &parameter); s != 0 || !parameter)
        return s ? int64_t(s) : 87;
    // The map is walked by ascending image number, so the sources are passed on in that order.
    if (auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter))
        for (const auto& [number, record] : choice.images)
            sector->AddConvertInfo(record->info);
    // Masks live in the engine rather than in the job, so they are emptied before this run.
    engine->ClearExcludeMasks();
    engine->ClearNoCompressMasks();
    CONVERTIMAGE_JOB job;
    job.engine = engine;
    job.kind = choice.kind;
    job.compression = choice.compression;
    job.encryption = choice.encryption;
    job.deviceKind = 2;
    job.targetPath = choice.targetPath;
    job.parameter = parameter;
    job.password = choice.password;
    job.comment = choice.comment;
    // The 64-bit size is split into two halves. No split, all ones, gives 0xFFFFFFFF in both,
    // which is the job's own sign for it; 716800 gives low 716800 and high 0.
    job.splitSizeLow = uint32_t(choice.splitSize);
    job.splitSizeHigh = uint32_t(choice.splitSize >> 32);
    job.mode = QStringLiteral("C");
    const int64_t result = RunConvertJob(&job, choice.description, document, kHelpConvert, owner);
    job.password.fill(u'\0');
    choice.password.fill(u'\0');
    // The job only borrows the parameter, so it is released after the run has ended, whatever the
    // result.
    engine->ReleaseImageParameter(&parameter);
    return result;
}

} // namespace gui
