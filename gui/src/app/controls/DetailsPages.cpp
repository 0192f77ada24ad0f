/*
 * Builds the pages that describe a drive, a partition, an unallocated area or an image file, and
 * the modal dialog that presents an image. The constructors only create empty controls and keep
 * plain pointers to the data; the texts are read in OnInitDialog, so the data must still be alive
 * when that runs. On the attribute pages OnInitDialog clears the stored strings, lets the derived
 * class's FillTexts store captions and numbered lines through Set, and then copies them into the
 * labels. The two list pages fill their controls directly in OnInitDialog. ShowImageDetails hands
 * the dialog one callback for each page, which creates the page and fills it at once.
 */
#include "gui/src/app/controls/DetailsPages.h"
#include "gui/src/app/controls/CustomControls.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gui {

namespace {

// String ids that MakeResString turns into text. The labels of the attribute lines are not listed
// here; they are passed as plain numbers in the Set calls.
constexpr uint32_t kStrUnknown = 210;
constexpr uint32_t kStrYes = 224;
constexpr uint32_t kStrNo = 225;
constexpr uint32_t kStrNoTarget = 227;
constexpr uint32_t kStrProperties = 297;
constexpr uint32_t kStrPartition = 298;
constexpr uint32_t kStrFileSystem = 299;
constexpr uint32_t kStrImage = 328;
constexpr uint32_t kStrComment = 321;
constexpr uint32_t kStrSelection = 336;
constexpr uint32_t kStrInformation = 422;
constexpr uint32_t kStrContents = 424;
constexpr uint32_t kStrPropertiesOfImage = 425;
constexpr uint32_t kStrImageObjects = 426;
constexpr uint32_t kStrImageContents = 427;
constexpr uint32_t kStrNoParents = 511;
constexpr uint32_t kStrUnreadable = 557;
constexpr uint32_t kStrMegabytes = 911;
constexpr uint32_t kStrImageInformation = 33509;
// Passed to CDlgDetails as a number, not turned into a text like the ids above.
constexpr uint32_t kHelpImageDetails = 33524;

// the page's rounded panel on the window colour, as a child of the dialog
void MakeChild(CColoredDialog* page)
{
    // Plain widget flags make the page lie inside its parent instead of opening as a window of its
    // own. Each of the three layout constructors calls this before it adds controls.
    page->setWindowFlags(Qt::Widget);
    page->SetBackgroundColour(QApplication::palette().color(QPalette::Base));
}

// Whole mebibytes, rounded down: 1572864 bytes (1.5 MiB) give "1", and a size below 1048576 bytes
// gives "0".
QString Mib(uint64_t bytes)
{
    return QString::number(uint32_t(bytes >> 20));
}

QString U32(uint64_t value)
{
    return QString::number(uint32_t(value));
}

// 441, 271 or 272 by the drive's icon index
uint32_t DriveKindText(int kind)
{
    if (kind == kDeviceCdDvd)
        return 271;
    if (kind == kDeviceFloppy)
        return 272;
    return 441;
}

// The name is empty both when there is no engine and when the key has no registered name, so
// callers cannot tell the two apart and treat both as an unknown kind.
QString RegisteredName(const basement::RegistryGuid& group, uint16_t key)
{
    image::CImageEngine* engine = Engine();
    const basement::CUString* name = engine ? engine->FindImplementationName(group, key) : nullptr;
    return name ? Text(*name) : QString();
}

// a text of the image; empty when it is missing
QString ImageText(const image::CImageInformation& info,
    bool (image::CImageInformation::*get)(native::WCHAR*, uint16_t*) const, size_t characters)
{
    // One element more than the getter is told about, all zero, so the text stays terminated even
    // when the getter fills the whole announced size.
    std::vector<native::WCHAR> buffer(characters + 1, 0);
    // The size is passed in bytes and must fit 16 bits. The callers' 32767 characters make 65534
    // bytes, exactly the cap 0xFFFE; a larger request would be cut to that size, not wrapped round
    // to a small one.
    uint16_t size = uint16_t(std::min<size_t>(0xFFFE, characters * sizeof(native::WCHAR)));
    if (!(info.*get)(buffer.data(), &size))
        return {};
    // Without a length argument the conversion stops at the first zero, so the unused rest of the
    // buffer does not get into the text.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
}

// The parent owns the box. The number goes only into the object name, for example "group1049"; the
// title stays empty until the page's OnInitDialog sets it.
CGroupBoxEx* MakeGroup(QWidget* parent, int id)
{
    auto* g = new CGroupBoxEx(QString(), parent);
    g->setObjectName(QStringLiteral("group%1").arg(id));
    return g;
}

} // namespace

// Splits at the first blank after the first character and drops all round brackets from the second
// part: "1 (basic)" gives "1" and "basic". The search starts at index 1, so a leading blank is not
// a split point. Without such a blank both parts are empty, not just the second.
std::pair<QString, QString> SplitDriveNumber(const QString& number)
{
    const int blank = number.indexOf(u' ', 1);
    if (blank < 0)
        return {};
    QString style = number.mid(blank + 1);
    style.remove(u'(');
    style.remove(u')');
    return { number.left(blank), style };
}

// ---- the attribute layout

CDetailsPageAttributes::CDetailsPageAttributes(QWidget* parent)
    : CColoredDialog(165, RoundedPanel, parent)
{
    setObjectName(QStringLiteral("CDetailsPageAttributes"));
    MakeChild(this);
    auto* layout = new QVBoxLayout(this);
    for (int g = 0; g < 2; ++g) {
        groups_[g] = MakeGroup(this, 1049 + g);
        auto* grid = new QGridLayout(groups_[g]);
        // Only the value column takes up extra width; the labels keep the width they need, and
        // long values wrap beside them.
        grid->setColumnStretch(1, 1);
        const int first = g == 0 ? 0 : 8;
        const int count = g == 0 ? 8 : 4;
        for (int i = 0; i < count; ++i) {
            const int line = first + i;
            labelControls_[line] = new QLabel(groups_[g]);
            valueControls_[line] = new QLabel(groups_[g]);
            valueControls_[line]->setObjectName(QStringLiteral("value%1").arg(line + 1));
            valueControls_[line]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            valueControls_[line]->setWordWrap(true);
            grid->addWidget(labelControls_[line], i, 0, Qt::AlignTop);
            grid->addWidget(valueControls_[line], i, 1);
        }
        layout->addWidget(groups_[g]);
    }
    layout->addStretch(1);
}

// Lines count from 1 to 12, and the number is not checked. Only the strings are stored; the labels
// on screen change when OnInitDialog copies them after FillTexts. Setting a line again replaces
// it.
void CDetailsPageAttributes::Set(int line, uint32_t labelId, const QString& value)
{
    labels[size_t(line - 1)] = MakeResString(labelId);
    values[size_t(line - 1)] = value;
}

// The strings are cleared first because a FillTexts sets only the lines it needs; otherwise a
// second run would keep lines of the earlier one. This cannot be done in the constructor, where a
// call to FillTexts would not reach the derived class.
void CDetailsPageAttributes::OnInitDialog()
{
    caption1.clear();
    caption2.clear();
    labels.fill(QString());
    values.fill(QString());
    FillTexts();
    groups_[0]->setTitle(caption1);
    groups_[1]->setTitle(caption2);
    bool secondUsed = false;
    for (size_t i = 0; i < kLines; ++i) {
        labelControls_[i]->setText(labels[i].isEmpty() ? QString() : labels[i] + u':');
        valueControls_[i]->setText(values[i]);
        const bool shown = !labels[i].isEmpty();
        labelControls_[i]->setVisible(shown);
        valueControls_[i]->setVisible(shown);
        if (i >= 8 && shown)
            secondUsed = true;
    }
    groups_[1]->setVisible(secondUsed || !caption2.isEmpty());
}

// Reads the stored strings, not the controls, so it gives a result only after OnInitDialog has
// run. The line counts from 1 as in Set; an unset line gives an empty text instead of a lone ": ".
QString CDetailsPageAttributes::Line(int line) const
{
    const size_t i = size_t(line - 1);
    if (labels[i].isEmpty() && values[i].isEmpty())
        return {};
    return labels[i] + QStringLiteral(": ") + values[i];
}

// ---- the text-list and tree-list layouts

CDetailsPageTextList::CDetailsPageTextList(QWidget* parent)
    : CColoredDialog(168, RoundedPanel, parent)
{
    setObjectName(QStringLiteral("CDetailsPageTextList"));
    MakeChild(this);
    auto* layout = new QVBoxLayout(this);
    groups_[0] = MakeGroup(this, 1049);
    groups_[1] = MakeGroup(this, 1050);
    text_ = new CStaticEx(QString(), groups_[0]);
    text_->setObjectName(QStringLiteral("text1159"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (new QVBoxLayout(groups_[0]))->addWidget(text_);
    list_ = new QListWidget(groups_[1]);
    list_->setObjectName(QStringLiteral("list1178"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    (new QVBoxLayout(groups_[1]))->addWidget(list_);
    layout->addWidget(groups_[0]);
    // Only the list box has a stretch factor, so it takes the remaining height while the text box
    // keeps what its text needs.
    layout->addWidget(groups_[1], 1);
}

CDetailsPageTreeList::CDetailsPageTreeList(QWidget* parent)
    : CColoredDialog(170, RoundedPanel, parent)
{
    setObjectName(QStringLiteral("CDetailsPageTreeList"));
    MakeChild(this);
    auto* layout = new QVBoxLayout(this);
    groups_[0] = MakeGroup(this, 1049);
    groups_[1] = MakeGroup(this, 1050);
    tree_ = new QTreeWidget(groups_[0]);
    tree_->setObjectName(QStringLiteral("tree1180"));
    tree_->setHeaderHidden(true);
    (new QVBoxLayout(groups_[0]))->addWidget(tree_);
    list_ = new QListWidget(groups_[1]);
    list_->setObjectName(QStringLiteral("list1178"));
    (new QVBoxLayout(groups_[1]))->addWidget(list_);
    // The stretch factors share the spare height two to one between the tree and the list below
    // it.
    layout->addWidget(groups_[0], 2);
    layout->addWidget(groups_[1], 1);
}

// ---- a device of this machine, or the targets of an image object

CDetailsPageDevice::CDetailsPageDevice(const CDevice* device, QWidget* parent)
    : CDetailsPageAttributes(parent)
    , device_(device)
{
    setObjectName(QStringLiteral("CDetailsPageDevice"));
}

// A page made this way describes the whole list, which FillTexts checks before it looks at a
// single device. The list is read there and not copied here.
CDetailsPageDevice::CDetailsPageDevice(const CDeviceList* targets, QWidget* parent)
    : CDetailsPageAttributes(parent)
    , targets_(targets)
{
    setObjectName(QStringLiteral("CDetailsPageDevice"));
}

// One target is shown in full, like a single device. An empty list gives only a caption, with no
// lines and no second box. Several targets are summed up in three lines. With neither a list nor a
// device the page stays empty.
void CDetailsPageDevice::FillTexts()
{
    if (targets_) {
        if (targets_->size() == 1) {
            FillDevice(*targets_->at(0));
        } else if (targets_->empty()) {
            caption1 = MakeResString(kStrNoTarget);
        } else {
            // the targets' common kind (or mixed), their bytes and file systems
            int kind = -2;
            // The sentinels: kind is -2 before the first target and -1 once two kinds differ; fs
            // is -1 until a volume has been seen. A disk followed by a volume takes kind from -2
            // to the disk's kind and then to -1, where it stays.
            uint64_t total = 0;
            int fs = -1;
            bool mixedFs = false;
            for (const auto& t : *targets_) {
                kind = kind == -2 ? t->kind : (kind == t->kind ? kind : -1);
                total += t->Size();
                if (t->kind == kDeviceVolume) {
                    if (fs < 0)
                        fs = t->FileSystem();
                    else if (fs != t->FileSystem())
                        mixedFs = true;
                }
            }
            // The dash remains when the kinds are mixed or when no target is a volume. A file
            // system is named only if the targets share one kind and their volumes agree on it.
            QString fileSystems = QStringLiteral("-");
            if (kind != -1 && mixedFs)
                fileSystems = MakeResString(kStrMixedFileSystems);
            else if (kind != -1 && fs >= 0)
                fileSystems = FileSystemName(uint16_t(fs));
            // The start value also serves as the text for mixed kinds, since -1 matches no case
            // below.
            uint32_t kindText = kStrMixedFileSystems;
            switch (kind) {
            case kDeviceDisk:
                kindText = kStrDiskName;
                break;
            case kDeviceVolume:
                kindText = kStrPartition;
                break;
            case kDeviceCdDvd:
                kindText = kStrCdDvdName;
                break;
            case kDeviceFloppy:
                kindText = kStrFloppyName;
                break;
            default:
                break;
            }
            caption1 = MakeResString(kStrSelection);
            Set(1, 318, MakeResString(kindText));
            Set(2, 317, Mib(total));
            Set(3, 308, fileSystems);
        }
        return;
    }
    if (device_)
        FillDevice(*device_);
}

// The branch depends on the links, not on the kind: a device without a parent but with a drive is
// a whole drive, one with a parent and a volume is a partition, and the rest is shown as an
// unallocated area. The order of the line numbers is the order on the page.
void CDetailsPageDevice::FillDevice(const CDevice& d)
{
    if (!d.parent && d.drive) {
        const storage::CDrive& drive = *d.drive;
        caption1 = MakeResString(DriveKindText(d.kind));
        caption2 = MakeResString(kStrProperties);
        const auto [number, style] = SplitDriveNumber(d.number);
        Set(1, 300, number);
        Set(2, 443, style);
        Set(3, 301, Text(drive.GetDisplayName()));
        Set(4, 302, Text(drive.GetThirdName()));
        Set(5, 303, Mib(drive.size));
        Set(7, 304, U32(drive.sectorCount));
        // Sectors per track, for example 32256 / 512 = 63, and on the next line cylinders, for
        // example 82252800000 / 8225280 = 10000. A drive that reports 0 for a divisor shows 0
        // instead of dividing by it.
        Set(8, 311, U32(drive.bytesPerSector ? drive.bytesPerTrack / drive.bytesPerSector : 0));
        Set(9, 312, U32(drive.bytesPerCylinder ? drive.size / drive.bytesPerCylinder : 0));
        Set(10, 316, U32(drive.bytesPerSector));
        return;
    }
    if (d.parent && d.volume) {
        const storage::CVolume& v = *d.volume;
        caption1 = MakeResString(kStrPartition);
        caption2 = MakeResString(kStrFileSystem);
        Set(1, 305, d.name);
        Set(2, 307, d.number);
        Set(3, 302, Text(v.GetDeviceName()));
        Set(4, 308, d.FileSystemText());
        Set(5, 303, Mib(d.Size()));
        Set(7, 310, U32(v.totalClusters));
        Set(8, 327, U32(v.freeClusters));
        const uint32_t sectorBytes = d.parent->drive ? d.parent->drive->bytesPerSector : 0;
        const uint32_t perCluster = sectorBytes ? v.clusterSize / sectorBytes : 0;
        Set(9, 314, U32(v.clusterSize));
        Set(10, 315, U32(v.clusterSize ? perCluster : 0));
        Set(11, 316, U32(v.clusterSize && perCluster ? v.clusterSize / perCluster : 0));
        return;
    }
    // an unallocated area
    caption1 = d.name;
    Set(1, 305, d.number);
    Set(2, 319, QString::number(d.region ? d.region->start : 0));
    Set(3, 303, Mib(d.Size()));
}

// ---- an image file

CDetailsPageImage::CDetailsPageImage(const QString& path, const image::CImageInformation* information, QWidget* parent)
    : CDetailsPageAttributes(parent)
    , path_(path)
    , information_(information)
{
    setObjectName(QStringLiteral("CDetailsPageImage"));
}

// The information may be null or not valid; the page then still shows the path, with "unknown" or
// "no" in the lines that depend on it. This is why each read of a field is guarded by valid or by
// a null check.
void CDetailsPageImage::FillTexts()
{
    caption1 = MakeResString(kStrImage);
    caption2 = MakeResString(kStrInformation);
    const image::CImageInformation* info = information_;
    const bool valid = info && info->valid;
    const QString unknown = MakeResString(kStrUnknown);
    Set(1, 306, path_);
    // A compression kind of 0 and a kind without a registered name both end as "unknown", unlike
    // the encryption and digest lines, where 0 reads "no".
    QString compression = valid && info->compression
        ? RegisteredName(basement::kCompressionRegistryGuid, info->compression)
        : QString();
    Set(2, 323, compression.isEmpty() ? unknown : compression);
    Set(3, 428, MakeResString(info && info->HasParentImages() ? kStrYes : kStrNo));
    // yes for a registered kind, unknown for one without a name, no for none
    auto kindText = [&](const basement::RegistryGuid& group, uint16_t kind) {
        if (!valid || kind == 0)
            return MakeResString(kStrNo);
        return MakeResString(RegisteredName(group, kind).isEmpty() ? kStrUnknown : kStrYes);
    };
    // The argument is evaluated before the lambda can test valid, so the null pointer has to be
    // kept out here as well.
    Set(4, 324, kindText(basement::kEncryptionRegistryGuid, valid ? info->encryption : 0));
    // the block digests: yes with the name of their kind
    const uint16_t checksum = valid ? info->GetChecksum() : 0;
    QString digests = kindText(basement::kCheckSumRegistryGuid, checksum);
    // The name is looked up a second time because kindText returns only yes, no or unknown.
    // Without a name no brackets are added.
    if (const QString name = checksum ? RegisteredName(basement::kCheckSumRegistryGuid, checksum) : QString();
        !name.isEmpty())
        digests += QStringLiteral(" (%1)").arg(name);
    Set(5, 326, digests);
    Set(6, 429, QString::number(valid ? info->format : 0u));
    image::ImageTimeFields t {};
    QString created = unknown;
    if (valid && info->GetCreationTime(&t)) {
        // The fields run from seconds up to years, so they are read backwards for the date: { 30,
        // 15, 9, 7, 3, 2021 } becomes "07.03.2021, 09:15:30". Values that form no real date or
        // time fail isValid and leave "unknown".
        const QDateTime when(
            QDate(t.fields[5], t.fields[4], t.fields[3]), QTime(t.fields[2], t.fields[1], t.fields[0]));
        if (when.isValid())
            created = when.toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss")); // as the program's German texts write it
    }
    Set(7, 320, created);
    const QString computer = valid ? ImageText(*info, &image::CImageInformation::GetComputerName, 32767) : QString();
    Set(8, 219, computer.isEmpty() ? unknown : computer);
    const QString user = valid ? ImageText(*info, &image::CImageInformation::GetUserName, 32767) : QString();
    Set(9, 322, user.isEmpty() ? unknown : user);
}

// ---- an object inside an image

CDetailsPageImageDevice::CDetailsPageImageDevice(const CImageDevice* device, QWidget* parent)
    : CDetailsPageAttributes(parent)
    , device_(device)
{
    setObjectName(QStringLiteral("CDetailsPageImageDevice"));
}

void CDetailsPageImageDevice::FillTexts()
{
    if (!device_)
        return;
    const CImageDevice& d = *device_;
    caption2 = MakeResString(kStrImageObjects);
    uint32_t id = 0;
    if (d.drive)
        id = d.drive->GetObjectNumber();
    else if (d.volume)
        id = d.volume->GetObjectNumber();
    else if (d.region)
        id = d.region->GetObjectNumber();
    Set(7, 430, QString::number(id));
    if (d.parent && d.volume) {
        caption1 = MakeResString(kStrPartition);
        Set(1, 305, d.name);
        Set(2, 307, d.number);
        Set(3, 308, d.FileSystemText());
        Set(4, 303, Mib(d.Size()));
        // Free space is the size less the used bytes. The min keeps a used count above the size
        // from wrapping into a huge number: 100 MiB with 120 MiB used shows 0.
        Set(5, 309, Mib(d.Size() - std::min(d.Size(), d.volume->usedBytes)));
    } else if (d.parent) {
        // An entry with a parent but no volume is an area without a partition. Its start is 0 when
        // no region is attached.
        caption1 = d.name;
        Set(1, 305, d.number);
        Set(2, 319, QString::number(int64_t(d.region ? d.region->start : 0)));
        Set(3, 303, Mib(d.Size()));
    } else if (d.drive) {
        caption1 = MakeResString(DriveKindText(d.kind));
        const auto [number, style] = SplitDriveNumber(d.number);
        Set(1, 300, number);
        Set(2, 443, style);
        Set(3, 301, Text(d.drive->GetDisplayName()));
        Set(4, 303, Mib(d.Size()));
        Set(5, 304, U32(d.drive->sectorCount));
        Set(6, 316, U32(d.drive->bytesPerSector));
    }
}

// ---- the comment and the parents of an image

CDetailsPageImageEx1::CDetailsPageImageEx1(const image::CImageInformation* information, QWidget* parent)
    : CDetailsPageTextList(parent)
    , information_(information)
{
    setObjectName(QStringLiteral("CDetailsPageImageEx1"));
}

// The list ends up with at least one entry: the parents' names, a note that they could not be read
// when the image has parents but no names came back, or a note that there are none.
void CDetailsPageImageEx1::OnInitDialog()
{
    groups_[0]->setTitle(MakeResString(kStrComment));
    groups_[1]->setTitle(MakeResString(kStrPropertiesOfImage));
    text_->setText(
        information_ ? ImageText(*information_, &image::CImageInformation::GetComment, 0xFFFE / 2) : QString());
    list_->clear();
    if (information_ && information_->HasParentImages()) {
        for (const basement::CUString& name : information_->GetParentNames())
            list_->addItem(Text(name));
        if (list_->count() == 0)
            list_->addItem(MakeResString(kStrUnreadable));
    } else {
        list_->addItem(MakeResString(kStrNoParents));
    }
}

// ---- the contents of an image

CDetailsPageImageEx2::CDetailsPageImageEx2(const image::CImageInformation* information, QWidget* parent)
    : CDetailsPageTreeList(parent)
    , information_(information)
{
    setObjectName(QStringLiteral("CDetailsPageImageEx2"));
}

// Fills the tree with drives and their areas, and the list with file masks. The two come from
// separate calls and can fail separately, each leaving its own "unreadable" entry.
void CDetailsPageImageEx2::OnInitDialog()
{
    groups_[0]->setTitle(MakeResString(kStrImageContents));
    groups_[1]->setTitle(MakeResString(kStrContents));
    tree_->clear();
    list_->clear();
    const QString mb = MakeResString(kStrMegabytes);
    std::vector<image::CImageDrive*> drives;
    // This list lives only until the method ends. That is enough, because the tree items take over
    // texts and icons and keep no pointer to the devices.
    CImageDeviceList devices;
    if (information_ && information_->GetDriveList(drives) == 0 && devices.Build(drives) == kDeviceOk) {
        // Holds the latest drive, under which the following entries are hung. The loop therefore
        // relies on each drive coming before its areas; areas met before the first drive are
        // skipped.
        QTreeWidgetItem* driveItem = nullptr;
        for (const auto& d : devices) {
            const qint64 mib = qint64(d->Size() >> 20);
            if (!d->parent) {
                const QString second = d->drive ? Text(d->drive->GetDisplayName()) : QString();
                driveItem = new QTreeWidgetItem(tree_);
                driveItem->setText(0,
                    QStringLiteral("%1 (%2, %3 %4)")
                        .arg(second.isEmpty() ? MakeResString(kStrVolumeNoLabel) : second, d->name)
                        .arg(mib)
                        .arg(mb));
                driveItem->setIcon(0, DeviceIcon(d->kind));
            } else if (!driveItem) {
                continue;
            } else if (d->volume) {
                auto* item = new QTreeWidgetItem(driveItem);
                item->setText(0,
                    QStringLiteral("%1 (%2, %3 %4)")
                        .arg(d->DisplayText(), MakeResString(kStrPartition))
                        .arg(mib)
                        .arg(mb));
                item->setIcon(0, DeviceIcon(d->kind));
                // Only a volume expands its drive, so a drive with nothing but unallocated areas
                // stays folded.
                driveItem->setExpanded(true);
            } else {
                auto* item = new QTreeWidgetItem(driveItem);
                item->setText(0, QStringLiteral("%1 (%2 %3)").arg(d->name).arg(mib).arg(mb));
                item->setIcon(0, DeviceIcon(d->kind));
            }
        }
    }
    // Covers a failed read as well as a successful one that yields no drive.
    if (tree_->topLevelItemCount() == 0)
        new QTreeWidgetItem(tree_, { MakeResString(kStrUnreadable) });
    // the file masks kept out of the image
    image::ImageInformationData flat {};
    if (information_ && information_->Export(&flat, false) == 0) {
        // Length counts bytes, so half of it is the number of UTF-16 units; passing it means the
        // mask needs no terminating zero. Both mask arrays go into the same list, which stays
        // empty if the image has no masks.
        for (uint32_t i = 0; i < flat.maskCount1; ++i)
            list_->addItem(QString::fromUtf16(
                reinterpret_cast<const char16_t*>(flat.masks1[i].Buffer), flat.masks1[i].Length / 2));
        for (uint32_t i = 0; i < flat.maskCount2; ++i)
            list_->addItem(QString::fromUtf16(
                reinterpret_cast<const char16_t*>(flat.masks2[i].Buffer), flat.masks2[i].Length / 2));
        // Releases what Export filled in. It must come after both loops, which read the mask
        // buffers; the list keeps its own copies.
        image::FreeImageInformation(flat, false);
    } else {
        list_->addItem(MakeResString(kStrUnreadable));
    }
}

// ---- the details dialog of an image file

void ShowImageDetails(const QString& path, const image::CImageInformation& information, QWidget* parent)
{
    // The callbacks keep a copy of the path but only a pointer to the information. That works
    // because the dialog is local and runs modally, so the caller's object outlives the pages.
    const image::CImageInformation* info = &information;
    CDlgDetails::Page image;
    image.title = MakeResString(kStrImage);
    image.create = [path, info](QWidget* p) {
        auto* page = new CDetailsPageImage(path, info, p);
        page->OnInitDialog();
        return page;
    };
    CDlgDetails::Page objects;
    objects.title = MakeResString(kStrImageObjects);
    objects.create = [info](QWidget* p) {
        auto* page = new CDetailsPageImageEx1(info, p);
        page->OnInitDialog();
        return page;
    };
    CDlgDetails::Page contents;
    contents.title = MakeResString(kStrImageContents);
    contents.create = [info](QWidget* p) {
        auto* page = new CDetailsPageImageEx2(info, p);
        page->OnInitDialog();
        return page;
    };
    CDlgDetails dialog({ image, objects, contents }, MakeResString(kStrImageInformation), kHelpImageDetails, parent);
    // The dialog is run only if its own initialisation succeeds; otherwise the function returns
    // without showing anything.
    if (dialog.OnInitDialog())
        ui::execModal(dialog);
}

// Reads the information from the file first. Without an engine, or when the read returns anything
// but 0, it reports the path as unreadable and returns false. True means that the image was read,
// and it comes back only after the modal dialog has closed, so the local information stays valid
// for the pages.
bool ShowImageDetails(const QString& path, QWidget* parent)
{
    image::CImageEngine* engine = Engine();
    image::CImageInformation information;
    if (!engine || engine->GetImageInformation(2, Wide(path), &information) != 0) {
        ShowProductMessage(ui::Icon::Error, MakeResString(kStrUnreadable) + u'\n' + path, parent);
        return false;
    }
    ShowImageDetails(path, information, parent);
    return true;
}

} // namespace gui
