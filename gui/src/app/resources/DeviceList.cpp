/*
 * Turns the drives of the running system, or those recorded in an image, into a flat list of
 * entries for the pages to show, mark and assign. Both Build methods put a drive first and its
 * volumes and free areas after it, up to the next drive; marking matches, pruning, inserting and
 * removing depend on that order. Entries belong to their list but point to each other and to the
 * storage or image objects by plain pointers, so those objects must outlive the list. Matches
 * decides whether two entries mean the same device, while Collate scores image entries against
 * live ones and stores the winners as targets.
 */
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/OperationHelpers.h"

#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/checksum/HashAlgorithms.h"
#include "platform/native/MountTable.h"
#include "platform/rtl/Endian.h"
#include "platform/ui/core/Message.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace gui {

namespace {

// The three partitioning styles fall into one device kind, and NameDrive tells them apart again by
// the drive kind. Whatever is not listed becomes kDeviceOther, the kind free areas carry too, so
// code that means an area must also check that the entry has no drive, as Score does.
int KindOfDrive(uint8_t driveKind)
{
    switch (driveKind) {
    case storage::DriveKindMbr:
    case storage::DriveKindGpt:
    case storage::DriveKindDynamic:
        return kDeviceDisk;
    case storage::DriveKindCdDvd:
        return kDeviceCdDvd;
    case storage::DriveKindFloppy:
        return kDeviceFloppy;
    default:
        return kDeviceOther;
    }
}

// region flags that make a volume entry, and those of regions shown as nothing
constexpr uint16_t kVolumeRegion = storage::RegionPartition | storage::RegionDynamicExtent;
// One of these bits is enough to keep a region from becoming an area entry in either Build.
constexpr uint16_t kNotAreaRegion = kVolumeRegion | storage::RegionExtended | storage::RegionTableTrack
    | storage::RegionSystemArea | storage::RegionGptReserved;

// Free space smaller than this (the slack a GPT disk keeps before its backup table, for
// one) holds no partition: it is no area to show or choose.
constexpr uint64_t kSmallestArea = 1024 * 1024;

// Names and numbers by the counters of one Build.
struct Counters
{
    // Disks, CD/DVD and floppy drives count from 0, because the number is used before it is
    // raised, while areas count from 1. The counters run on across all drives of a Build, so the
    // areas of the second disk continue the numbers of the first.
    uint32_t disk = 0, cd = 0, floppy = 0, area = 0;

    void NameDrive(const storage::CDrive& d, int kind, QString* name, QString* number)
    {
        switch (kind) {
        case kDeviceDisk: {
            // KindOfDrive lets three drive kinds through as disks, so what is neither MBR nor GPT
            // here is dynamic. A GPT disk that comes second gets the number 1 followed by the GPT
            // text in brackets.
            const uint32_t sub = d.kind == storage::DriveKindMbr ? kStrDiskMbr
                : d.kind == storage::DriveKindGpt                ? kStrDiskGpt
                                                                 : kStrDiskDynamic;
            *name = MakeResString(kStrDiskName);
            *number = QStringLiteral("%1 (%2)").arg(disk++).arg(MakeResString(sub));
            break;
        }
        case kDeviceCdDvd:
            *name = MakeResString(kStrCdDvdName);
            *number = QString::number(cd++);
            break;
        case kDeviceFloppy:
            *name = MakeResString(kStrFloppyName);
            *number = QString::number(floppy++);
            break;
        default:
            *name = MakeResString(kStrOtherDriveName);
            // With an empty number DeviceDisplayText shows the name alone.
            number->clear();
        }
    }

    // The number of a volume is its drive letter in upper case, or empty when driveLetter is 0. A
    // label of nothing but spaces counts as no label, and the text that replaces it depends on
    // whether there is a letter.
    void NameVolume(const storage::CVolume& v, QString* name, QString* number)
    {
        const QString label = Text(v.GetLabel()).trimmed();
        const QChar letter = QChar(v.driveLetter).toUpper();
        *number = v.driveLetter ? QString(letter) : QString();
        if (!label.isEmpty())
            *name = label;
        else
            *name = MakeResString(v.driveLetter ? kStrVolumeNoLabelLetter : kStrVolumeNoLabel);
    }

    void NameArea(QString* name, QString* number)
    {
        *name = MakeResString(kStrAreaName);
        *number = QString::number(++area);
    }
};

// the block device behind a volume's device name, 0 when it is none
dev_t DeviceNumberOf(const QString& path)
{
    struct stat st
    {
    };
    // st_rdev has a meaning for device nodes, not for ordinary files, hence the block device test.
    // Callers must read 0 as unknown and not take two zeros for the same device.
    if (path.isEmpty() || stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return 0;
    return st.st_rdev;
}

// the device that holds the running system: the one mounted at "/"
dev_t SystemDevice()
{
    native::MountEntry root;
    // When the mount of "/" cannot be found, the result is 0 and Build flags no entry as holding
    // the system.
    if (!native::MountOfPath("/", root))
        return 0;
    return makedev(root.major, root.minor);
}

bool SameText(const basement::CUString& a, const basement::CUString& b)
{
    return a.IsEqual(b);
}

// the drive rule of both Matches: sizes within a fiftieth, names, kinds and buses equal
bool DrivesMatch(const storage::CDrive& live, const storage::CDrive& image, bool compareNumbers)
{
    // Both bounds are exclusive. For a live size of 500 the fiftieth is 10, so image sizes from
    // 491 to 509 pass while 490 and 510 fail. Below 50 the fiftieth is 0 and no size passes, so an
    // empty drive matches nothing.
    const uint64_t v = live.size;
    const uint64_t t = v / 50;
    const uint64_t s = image.size;
    if (!(v - t < s && s < v + t))
        return false;
    if (!SameText(live.GetDisplayName(), image.GetDisplayName()))
        return false;
    if (live.kind != image.kind || live.busType != image.busType)
        return false;
    return !compareNumbers || live.diskNumber == image.diskNumber;
}

// All four values must be equal, the size exactly and not within a margin as for drives. Label and
// drive letter are left out, so a volume still matches after it was renamed or given another
// letter.
bool VolumeValuesMatch(const storage::VolumeData& a, const storage::VolumeData& b)
{
    return a.serialNumber == b.serialNumber && a.creationTime == b.creationTime && a.size == b.size
        && a.fileSystem == b.fileSystem;
}

} // namespace

QString FileSystemName(uint16_t kind)
{
    switch (kind) {
    case storage::FileSystemRaw:
        return QStringLiteral("RAW");
    case storage::FileSystemNtfs:
        return QStringLiteral("NTFS");
    case storage::FileSystemFat:
        return QStringLiteral("FAT");
    case storage::FileSystemFat32:
        return QStringLiteral("FAT32");
    case storage::FileSystemCdfs:
        return QStringLiteral("CDFS");
    case storage::FileSystemUdf:
        return QStringLiteral("UDF");
    case storage::FileSystemExt:
        return QStringLiteral("EXT");
    case storage::FileSystemExt2:
        return QStringLiteral("EXT2");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Volumes have no case of their own and get the hard disk icon by the default; free areas are
// kDeviceOther and get the file icon.
QIcon DeviceIcon(int kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case kDeviceCdDvd:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case kDeviceFloppy:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case kDeviceOther:
        return style->standardIcon(QStyle::SP_FileIcon);
    default:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

namespace {

constexpr uint8_t kPartitionLinuxSwap = 0x82;
constexpr qint64 kSwapPage = 4096;

// whether the volume starting at `start` of the disk holds a Linux swap signature at the
// end of its first page
bool HoldsSwapSignature(const QString& disk, uint64_t start)
{
    if (disk.isEmpty())
        return false;
    QFile f(disk);
    // The start is taken as a byte offset into the disk. A disk that cannot be opened, for lack of
    // rights for example, gives the same answer as one without a signature, so the caller falls
    // back to its other texts.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(start)))
        return false;
    const QByteArray page = f.read(kSwapPage);
    if (page.size() != kSwapPage)
        return false;
    // The mark fills the last 10 bytes of the page, from offset 4096 - 10 = 4086, and both known
    // marks are 10 characters long. This is why a short read was turned away before.
    const QByteArray mark = page.mid(kSwapPage - 10);
    return mark == "SWAPSPACE2" || mark == "SWAP-SPACE";
}

} // namespace

// A file system the storage recognised wins, then swap, then RAW or the unknown text. The
// partition type is tested before the disk is read, so the read happens just for volumes that are
// still undecided.
QString FileSystemText(const storage::CVolume* volume, const storage::CDrive* drive)
{
    const uint16_t kind = volume ? volume->fileSystem : 0;
    if (kind != 0 && kind != storage::FileSystemRaw)
        return FileSystemName(kind);
    // a swap area has no file system the storage knows
    bool swap = volume && volume->partitionType == kPartitionLinuxSwap;
    // Exactly one region is required: front() needs a region to exist, and with several regions
    // the start of the first on this drive need not be the start of the volume. Without a drive
    // the disk is not read, which is how image volumes are kept from being looked up on a live
    // disk.
    if (!swap && volume && drive && volume->GetRegionList().size() == 1)
        swap = HoldsSwapSignature(Text(drive->GetDeviceName()), volume->GetRegionList().front()->start);
    if (swap)
        return MakeResString(kStrLinuxSwap);
    return kind ? FileSystemName(kind) : MakeResString(kStrFileSystemUnknown);
}

QString DeviceDisplayText(int kind, const QString& name, const QString& number)
{
    if (number.isEmpty())
        return name;
    // A volume named Data with the number D becomes "Data (D:)"; other kinds put the number after
    // a space.
    if (kind == kDeviceVolume)
        return name + QStringLiteral(" (") + number + QStringLiteral(":)");
    return name + u' ' + number;
}

// The key is the MD5 of device name, serial number and label as 32 lower-case hex digits. The
// serial is written as a signed decimal, so 0xFFFFFFFF enters as "-1", and the text is hashed as
// UTF-16 in little-endian order. Changing either detail changes the keys. The serial gives at
// least one digit, so the buffer is never empty.
QString VolumeIdentityKey(const QString& deviceName, uint32_t serialNumber, const QString& label)
{
    const QString text = deviceName + QString::number(static_cast<int32_t>(serialNumber)) + label;
    std::vector<uint8_t> bytes(size_t(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        rtl::PutLe16(&bytes[size_t(i) * 2], text.at(i).unicode());
    checksum::detail::Md5Context ctx;
    checksum::detail::Md5Init(ctx);
    checksum::detail::Md5Update(ctx, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t digest[16];
    checksum::detail::Md5Final(digest, ctx);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 16).toHex());
}

// ---- live entries

uint64_t CDevice::Size() const
{
    // The drive comes first, then the partition length, then the volume's own size. A partition of
    // 1000 MB whose file system covers 998 MB counts as 1000 MB; a volume on two regions reports
    // the volume size, because one region is just a part of it.
    if (drive)
        return drive->size;
    // a volume on one partition is as long as the partition (the file system's clusters
    // may cover less of it)
    if (volume && region && volume->GetRegionCount() <= 1 && region->length)
        return region->length;
    if (volume)
        return volume->size;
    return region ? region->length : 0;
}

uint16_t CDevice::FileSystem() const
{
    return volume ? volume->fileSystem : 0;
}

QString CDevice::FileSystemText() const
{
    // The parent supplies the disk to probe for swap. A copy made by AppendCopy has no parent and
    // is judged by its recorded values alone.
    return gui::FileSystemText(volume, parent ? parent->drive : nullptr);
}

QString CDevice::ToolTip() const
{
    QString device;
    if (drive)
        device = Text(drive->GetDeviceName());
    else if (volume)
        device = Text(volume->GetDeviceName());
    else if (parent && parent->drive)
        device = Text(parent->drive->GetDeviceName());
    // A free area has no device name of its own and borrows that of its drive. If that is empty as
    // well, the display text stands in, so the tip still says something.
    if (device.isEmpty())
        return DisplayText();
    QStringList places;
    if (volume) {
        if (const dev_t rdev = DeviceNumberOf(device)) {
            const std::string place = native::MountPointOfDevice(rdev);
            if (!place.empty())
                places << QString::fromStdString(place);
        }
    }
    if (places.isEmpty())
        return device;
    return device + QStringLiteral(" \u2014 ") + places.join(QStringLiteral(", "));
}

char16_t CDevice::DriveLetter() const
{
    return volume && volume->driveLetter ? QChar(volume->driveLetter).toUpper().unicode() : 0;
}

dev_t CDevice::DeviceNumber() const
{
    return volume ? DeviceNumberOf(Text(volume->GetDeviceName())) : 0;
}

QString CDevice::MountPoint() const
{
    const dev_t rdev = DeviceNumber();
    return rdev ? QString::fromStdString(native::MountPointOfDevice(rdev)) : QString();
}

bool CDevice::Matches(const CImageDevice& image) const
{
    // Volumes and areas inherit this flag from their drive in Build, so nothing on a virtual disk
    // is ever matched with an image entry.
    if (onVirtualDisk)
        return false;
    if (drive) {
        return image.drive && DrivesMatch(*drive, *image.drive, true);
    }
    if (volume) {
        if (!image.volume || !VolumeValuesMatch(*volume, *image.volume))
            return false;
        // every region of the live volume on a drive that matches a drive of the image volume
        for (const storage::CRegion* r : volume->GetRegionList()) {
            // Equal volume values are not enough, since a cloned volume can carry the same serial
            // number and creation time on another disk. Drives are compared with their disk
            // numbers here. For a volume spread over two disks, both must find a partner.
            const storage::CDrive* liveDrive = r->GetOwner();
            bool found = false;
            for (image::CImageRegion* ir : image.volume->GetImageRegions()) {
                const image::CImageDrive* imageDrive = ir->GetImageOwner();
                if (liveDrive && imageDrive && DrivesMatch(*liveDrive, *imageDrive, true)) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }
    if (region) {
        // An area is known by start and length alone; the disk is not compared here. MarkMatches
        // makes up for it by trying areas under a marked drive.
        return image.region && !image.volume && image.kind != kDeviceVolume && region->start == image.region->start
            && region->length == image.region->length;
    }
    return false;
}

// ---- live list

CDeviceList& CDeviceList::operator=(const CDeviceList& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Entries are allocated one by one, so the pointers kept in parent, byVolume and siblings stay
// valid while the vector grows. Links that need the whole list, such as namesakes and siblings,
// are set in passes after the main loop.
int CDeviceList::Build(const storage::DriveList& drives)
{
    entries_.clear();
    Counters counters;
    const dev_t systemDevice = SystemDevice();
    std::map<const storage::CVolume*, std::vector<CDevice*>> byVolume;

    for (storage::CDrive* d : drives) {
        auto entry = std::make_unique<CDevice>();
        CDevice* driveEntry = entry.get();
        driveEntry->drive = d;
        driveEntry->kind = KindOfDrive(d->kind);
        driveEntry->expanded = 1;
        driveEntry->onVirtualDisk = d->virtualDisk != 0;
        counters.NameDrive(*d, driveEntry->kind, &driveEntry->name, &driveEntry->number);
        entries_.push_back(std::move(entry));

        int volumes = 0;
        for (storage::CRegion* r : d->GetRegionList()) {
            if (r->flags & kVolumeRegion) {
                storage::CVolume* v = r->GetVolume();
                // A volume region without a volume ends the Build at once. The list then holds the
                // entries made so far, without the later passes, so the result must be checked
                // before the list is used.
                if (!v)
                    return kDeviceInvalid;
                auto ve = std::make_unique<CDevice>();
                ve->volume = v;
                ve->region = r;
                ve->parent = driveEntry;
                ve->kind = kDeviceVolume;
                ve->onVirtualDisk = driveEntry->onVirtualDisk;
                counters.NameVolume(*v, &ve->name, &ve->number);
                ve->identityKey = VolumeIdentityKey(Text(v->GetDeviceName()), v->serialNumber, Text(v->GetLabel()));
                const dev_t rdev = DeviceNumberOf(Text(v->GetDeviceName()));
                // The test against 0 is needed because both numbers are 0 when unknown; without it
                // a volume with no block device would pass as the system volume.
                ve->holdsSystem = systemDevice != 0 && rdev == systemDevice;
                if (ve->holdsSystem)
                    driveEntry->holdsSystem = true;
                byVolume[v].push_back(ve.get());
                entries_.push_back(std::move(ve));
                ++volumes;
            } else if (!(r->flags & kNotAreaRegion) && r->length >= kSmallestArea) {
                auto ae = std::make_unique<CDevice>();
                ae->region = r;
                ae->parent = driveEntry;
                ae->kind = kDeviceOther;
                ae->onVirtualDisk = driveEntry->onVirtualDisk;
                counters.NameArea(&ae->name, &ae->number);
                entries_.push_back(std::move(ae));
            }
        }

        // selectable: no CD/DVD drive, no empty drive except a floppy drive with volumes
        const bool floppyWithVolume = driveEntry->kind == kDeviceFloppy && volumes > 0;
        driveEntry->notSelectable = driveEntry->kind == kDeviceCdDvd || (d->size == 0 && !floppyWithVolume) ? 1 : 0;
    }
    // This waits for a second pass because a drive's own flag depends on the number of its
    // volumes, which is known after its regions were walked.
    for (auto& e : entries_) {
        if (e->kind == kDeviceVolume)
            e->notSelectable = e->volume->size == 0 || (e->parent && e->parent->notSelectable) ? 1 : 0;
    }
    // volumes of one display text on different disks are told apart by their disk
    for (auto& e : entries_) {
        if (e->kind != kDeviceVolume || !e->parent)
            continue;
        // The volumes are compared, not the entries, so a volume spread over several disks is not
        // its own namesake. The disk is kept as text and so stays available in copies that lose
        // their parent.
        const QString text = e->DisplayText();
        for (const auto& other : entries_)
            if (other->kind == kDeviceVolume && other->volume != e->volume && other->DisplayText() == text) {
                e->namesakeDisk = e->parent->DisplayText();
                break;
            }
    }
    // the entries of one volume on several drives list each other
    for (auto& [volume, list] : byVolume) {
        if (list.size() < 2)
            continue;
        for (CDevice* e : list)
            for (CDevice* other : list)
                if (other != e)
                    e->siblings.push_back(other);
    }
    return kDeviceOk;
}

void CDeviceList::CopyFrom(const CDeviceList& other)
{
    // Copying a list onto itself would otherwise clear the very entries to be read.
    if (this == &other)
        return;
    entries_.clear();
    // The map leads from each old entry to its copy. Links are redirected in a second loop, since
    // a sibling may stand later in the list and have no copy yet during the first.
    std::map<const CDevice*, CDevice*> map;
    for (const auto& e : other.entries_) {
        auto copy = std::make_unique<CDevice>(*e);
        map[e.get()] = copy.get();
        entries_.push_back(std::move(copy));
    }
    auto remap = [&map](CDevice* p) -> CDevice* {
        auto it = map.find(p);
        // A pointer to something outside the other list is kept unchanged.
        return it == map.end() ? p : it->second;
    };
    for (auto& e : entries_) {
        e->parent = e->parent ? remap(e->parent) : nullptr;
        for (CDevice*& s : e->siblings)
            s = remap(s);
    }
}

CDevice* CDeviceList::AppendCopy(const CDevice& device)
{
    auto copy = std::make_unique<CDevice>(device);
    // The parent and siblings belong to the source list and would dangle once that list is gone.
    // The storage pointers are kept, and the returned entry is owned by this list.
    copy->parent = nullptr;
    copy->siblings.clear();
    entries_.push_back(std::move(copy));
    return entries_.back().get();
}

void CDeviceList::MarkAll()
{
    for (auto& e : entries_)
        if (!e->notSelectable)
            e->marked = 1;
}

void CDeviceList::InvertMarks()
{
    for (auto& e : entries_)
        if (!e->notSelectable)
            e->marked = e->marked ? 0 : 1;
}

void CDeviceList::ClearMarks()
{
    for (auto& e : entries_) {
        e->marked = 0;
        // Also lifts the bar that RestrictToFileVolumes puts on areas.
        e->disabled = 0;
    }
}

int CDeviceList::CountMarked() const
{
    int n = 0;
    for (const auto& e : entries_)
        n += e->marked ? 1 : 0;
    return n;
}

void CDeviceList::RestrictToFileVolumes(int disable)
{
    for (auto& e : entries_) {
        if (e->drive)
            continue;
        // a volume whose file system the engine does not read (an unformatted one among
        // them) is imaged sector by sector, so every volume can be chosen
        if (e->kind == kDeviceVolume)
            continue;
        // Just the free areas get here. Their marks go even when disable is 0, so lifting the bar
        // does not bring old marks back.
        e->marked = 0;
        e->disabled = disable;
    }
}

void CDeviceList::Summarize(int* kind, uint64_t* total, QString* fileSystems) const
{
    // -2 stands for nothing marked yet and -1 for mixed kinds. Both reach the caller as -1, but
    // the texts differ: a marked disk plus a marked volume gives "-", no mark at all gives an
    // empty text.
    int k = -2;
    uint64_t sum = 0;
    // An int, so that -1 for no volume seen stays apart from every 16-bit file system kind, 0
    // included.
    int fs = -1;
    bool mixedFs = false;
    for (const auto& e : entries_) {
        if (!e->marked)
            continue;
        if (k == -2)
            k = e->kind;
        else if (k != e->kind)
            k = -1;
        sum += e->Size();
        if (e->kind == kDeviceVolume) {
            if (fs < 0)
                fs = e->FileSystem();
            else if (fs != e->FileSystem())
                mixedFs = true;
        }
    }
    if (kind)
        *kind = k == -2 ? -1 : k;
    if (total)
        *total = sum;
    if (fileSystems) {
        if (k == -1)
            *fileSystems = QStringLiteral("-");
        else if (mixedFs)
            *fileSystems = MakeResString(kStrMixedFileSystems);
        else if (fs >= 0)
            *fileSystems = FileSystemName(static_cast<uint16_t>(fs));
        else
            fileSystems->clear();
    }
}

// Takes the image entries one after another and marks at most one live entry for each, the first
// match that is still unmarked. Two equal image entries therefore go to two live ones.
void CDeviceList::MarkMatches(const CImageDeviceList& image)
{
    for (const auto& wanted : image) {
        CDevice* d = nullptr;
        bool allChildren = false;
        for (auto& ep : entries_) {
            CDevice* e = ep.get();
            bool stop = false;
            // A volume or area is tried only while the drive above it is marked. The image list
            // must therefore name a drive before its volumes, the order its Build produces.
            if (!e->marked && (e->drive || (d && d->marked)) && e->Matches(*wanted)) {
                e->marked = 1;
                stop = true;
            }
            if (e->drive) {
                // On reaching the next drive, the drive just left loses its mark if one of its
                // entries was found unmarked.
                if (d && d->marked && !allChildren)
                    d->marked = 0;
                d = e;
                allChildren = true;
            } else if (allChildren) {
                // Once false, this stays false until the next drive, so one unmarked entry decides
                // for the whole drive.
                allChildren = e->marked != 0;
            }
            if (stop)
                break;
        }
        if (d && d->marked && !allChildren)
            d->marked = 0;
    }
}

int CDeviceList::IndexOf(const CDevice* device) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == device)
            return static_cast<int>(i);
    return -1;
}

// ---- image entries

uint64_t CImageDevice::Size() const
{
    if (drive)
        return drive->size;
    if (volume)
        return volume->size;
    return region ? region->length : 0;
}

uint16_t CImageDevice::FileSystem() const
{
    return volume ? volume->fileSystem : 0;
}

QString CImageDevice::FileSystemText() const
{
    // an image's volume is named by what the image recorded: its partition type
    return gui::FileSystemText(volume, nullptr);
}

// Compares two image entries, so disk numbers are ignored, and a volume is judged by its values
// without a look at its drives.
bool CImageDevice::Matches(const CImageDevice& other) const
{
    if (drive)
        return other.drive && DrivesMatch(*drive, *other.drive, false);
    if (volume)
        return other.volume && VolumeValuesMatch(*volume, *other.volume);
    if (region)
        return other.region && !other.volume && !other.drive && region->start == other.region->start
            && region->length == other.region->length;
    return false;
}

void CImageDevice::SetTargets(const CDeviceList* list)
{
    // The old targets go in every case, so a null list simply clears them.
    targets.Clear();
    if (!list)
        return;
    for (const auto& e : *list)
        targets.AppendCopy(*e);
}

QString CDevice::TargetDisplayText() const
{
    // The two-argument form of arg fills both places in one go, so a label that itself contains
    // "%2" is left as it is.
    return namesakeDisk.isEmpty() ? DisplayText() : QStringLiteral("%1 auf %2").arg(DisplayText(), namesakeDisk);
}

QString CImageDevice::TargetsText() const
{
    QString text;
    // Each target adds a space, its text and a comma, and the last comma is cut: two targets A and
    // B give " A, B" with the leading space kept.
    for (const auto& t : targets)
        text += QStringLiteral(" %1,").arg(t->TargetDisplayText());
    if (text.endsWith(u','))
        text.chop(1);
    return text;
}

// ---- image list

int CImageDeviceList::Build(const std::vector<image::CImageDrive*>& drives)
{
    entries_.clear();
    Counters counters;
    for (image::CImageDrive* d : drives) {
        auto entry = std::make_unique<CImageDevice>();
        CImageDevice* driveEntry = entry.get();
        driveEntry->drive = d;
        driveEntry->kind = KindOfDrive(d->kind);
        driveEntry->expanded = 1;
        counters.NameDrive(*d, driveEntry->kind, &driveEntry->name, &driveEntry->number);
        entries_.push_back(std::move(entry));
        for (image::CImageRegion* r : d->GetImageRegions()) {
            if (r->flags & kVolumeRegion) {
                image::CImageVolume* v = r->GetImageVolume();
                if (!v)
                    return kDeviceInvalid;
                auto ve = std::make_unique<CImageDevice>();
                ve->volume = v;
                ve->region = r;
                ve->parent = driveEntry;
                ve->kind = kDeviceVolume;
                ve->identityKey = QStringLiteral("V");
                counters.NameVolume(*v, &ve->name, &ve->number);
                entries_.push_back(std::move(ve));
            } else if (!(r->flags & kNotAreaRegion)) {
                // Unlike the live Build, this one has no smallest size, so even a tiny free region
                // of the image becomes an entry.
                auto ae = std::make_unique<CImageDevice>();
                ae->region = r;
                ae->parent = driveEntry;
                ae->kind = kDeviceOther;
                counters.NameArea(&ae->name, &ae->number);
                entries_.push_back(std::move(ae));
            }
        }
    }
    return kDeviceOk;
}

CImageDevice* CImageDeviceList::FindMatch(const CImageDevice& entry) const
{
    for (const auto& e : entries_)
        if (e->Matches(entry))
            return e.get();
    return nullptr;
}

// Without an anchor, an equal entry anywhere in the list is returned, or a copy goes to the end.
// With one, the search covers the entries after the anchor up to the next drive, and a new copy
// goes to the end of that group.
CImageDevice* CImageDeviceList::Insert(const CImageDevice& entry, const CImageDevice* anchor)
{
    if (!anchor) {
        if (CImageDevice* match = FindMatch(entry))
            return match;
        entries_.push_back(std::make_unique<CImageDevice>(entry));
        return entries_.back().get();
    }
    const int at = IndexOf(anchor);
    // An anchor that is not in the list gives the end as the position, so the loop does not run
    // and the copy is appended.
    size_t i = at < 0 ? entries_.size() : static_cast<size_t>(at) + 1;
    for (; i < entries_.size(); ++i) {
        CImageDevice* e = entries_[i].get();
        if (e->drive)
            break;
        if (e->Matches(entry)) {
            if (ShowProductMessage(ui::Icon::Question,
                    MakeResString(kMsgReplaceEntry).replace(QStringLiteral("%s"), entry.DisplayText()), nullptr,
                    ui::buttonBit(ui::Yes) | ui::buttonBit(ui::No))
                != ui::Yes)
                return e;
            // Replacing destroys the old entry, so its parent must be saved first and pointers to
            // the old entry held elsewhere become invalid. No other entry has it as a parent,
            // because the loop stops at drives.
            CImageDevice* keepParent = e->parent;
            entries_[i] = std::make_unique<CImageDevice>(entry);
            entries_[i]->parent = keepParent;
            return entries_[i].get();
        }
    }
    auto copy = std::make_unique<CImageDevice>(entry);
    // If the anchor is a drive it becomes the parent, otherwise the copy shares the anchor's
    // parent. A drive entry gets no parent from here.
    if (at >= 0 && !entry.drive)
        copy->parent = anchor->drive ? const_cast<CImageDevice*>(anchor) : anchor->parent;
    CImageDevice* result = copy.get();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), std::move(copy));
    return result;
}

void CImageDeviceList::PruneUnmarked()
{
    int children = 0;
    // Walking backwards meets the children before their drive and keeps the indexes still to come
    // valid after an erase. For an unmarked disk with volumes A (marked) and B (unmarked), B goes,
    // A raises the count to 1, and the disk stays.
    for (size_t i = entries_.size(); i-- > 0;) {
        CImageDevice* e = entries_[i].get();
        if (e->drive) {
            // An unmarked drive is erased just when none of its children is left, so no remaining
            // parent pointer loses its object.
            if (!e->marked && children == 0)
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            children = 0;
        } else if (!e->marked) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++children;
        }
    }
}

void CImageDeviceList::RemoveEntry(const CImageDevice* entry)
{
    const int at = IndexOf(entry);
    if (at < 0)
        return;
    if (entry->drive) {
        // A drive takes its volumes and areas along: the range runs up to the next drive or the
        // end of the list.
        size_t end = static_cast<size_t>(at) + 1;
        while (end < entries_.size() && !entries_[end]->drive)
            ++end;
        entries_.erase(entries_.begin() + at, entries_.begin() + static_cast<std::ptrdiff_t>(end));
        return;
    }
    // Must be read before the erase, which destroys the entry.
    const CImageDevice* parent = entry->parent;
    entries_.erase(entries_.begin() + at);
    if (!parent)
        return;
    const int p = IndexOf(parent);
    // If another drive or the end of the list now follows the parent, it has no children left and
    // is removed too.
    if (p >= 0 && (static_cast<size_t>(p) + 1 >= entries_.size() || entries_[static_cast<size_t>(p) + 1]->drive))
        entries_.erase(entries_.begin() + p);
}

int CImageDeviceList::CountMarked() const
{
    int n = 0;
    for (const auto& e : entries_)
        n += e->marked ? 1 : 0;
    return n;
}

int CImageDeviceList::CountWithTargets() const
{
    int n = 0;
    for (const auto& e : entries_)
        n += e->targets.empty() ? 0 : 1;
    return n;
}

void CImageDeviceList::ClearTargets()
{
    for (auto& e : entries_)
        e->targets.Clear();
}

// The main trait weighs 100, further ones 10 each and an equal display text 1, so the small ones
// decide between near equals. A volume that agrees in everything reaches 100 + 10 + 10 + 1 = 121,
// a drive 100 + 10 + 1 = 111. Entries of different sorts give 0.
int CImageDeviceList::Score(const CImageDevice& image, const CDevice& live)
{
    int score = 0;
    if (image.drive && live.drive) {
        if (SameText(image.drive->GetDisplayName(), live.drive->GetDisplayName()))
            score += 100;
        if (image.drive->size == live.drive->size)
            score += 10;
    } else if (image.volume && live.volume) {
        if (image.volume->size == live.volume->size)
            score += 100;
        if (image.volume->fileSystem == live.volume->fileSystem)
            score += 10;
        if (image.volume->driveLetter == live.volume->driveLetter)
            score += 10;
    } else if (image.kind == kDeviceOther && !image.drive && live.kind == kDeviceOther && !live.drive && image.region
        && live.region) {
        if (image.region->length == live.region->length)
            score += 100;
        if (image.region->start == live.region->start)
            score += 10;
    } else {
        return 0;
    }
    if (image.DisplayText() == live.DisplayText())
        score += 1;
    return score;
}

int CImageDeviceList::Collate(const CDeviceList& live)
{
    ClearTargets();
    if (entries_.empty() || live.empty())
        return kDeviceOk;
    // The work is done on a copy, so clearing the marks leaves the live list as the user set it.
    CDeviceList copies(live);
    for (const auto& c : copies)
        c->marked = 0;

    struct Pair
    {
        const void* other = nullptr;
        // -1 lies below every result of Score and so means not paired yet.
        int score = -1;
    };
    std::map<const CImageDevice*, Pair> sources;
    std::map<const CDevice*, Pair> targets;
    for (const auto& e : entries_)
        sources[e.get()] = {};
    for (const auto& c : copies)
        targets[c.get()] = {};

    for (const auto& e : entries_) {
        for (const auto& c : copies) {
            const int s = Score(*e, *c);
            Pair& src = sources[e.get()];
            Pair& tgt = targets[c.get()];
            // A pair must beat the best score of both sides, and on a tie the earlier pair stays.
            // If A holds copy X with 100 and B then reaches 121 with X, X goes to B, while A's
            // record still names X. The loop below therefore checks both directions.
            if (s > src.score && s > tgt.score) {
                src = { c.get(), s };
                tgt = { e.get(), s };
            }
        }
    }

    CImageDevice* currentDrive = nullptr;
    for (const auto& e : entries_) {
        const auto* target = static_cast<const CDevice*>(sources[e.get()].other);
        // a later image entry may have taken the copy over
        if (target && targets[target].other != e.get())
            target = nullptr;
        if (e->drive) {
            if (target) {
                e->targets.Clear();
                // The targets receive a copy of their own, because the list of copies ends with
                // this method.
                e->targets.AppendCopy(*target)->marked = 1;
                currentDrive = e.get();
            } else {
                currentDrive = nullptr;
            }
        } else if (target) {
            // A drive is restored either as a whole or by its parts: as soon as one of its volumes
            // or areas has a target, the target of the drive is dropped.
            if (currentDrive)
                currentDrive->targets.Clear();
            e->targets.Clear();
            e->targets.AppendCopy(*target)->marked = 1;
        }
    }
    return kDeviceOk;
}

int CImageDeviceList::IndexOf(const CImageDevice* device) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == device)
            return static_cast<int>(i);
    return -1;
}

} // namespace gui
