// Filling and refreshing the drive and volume lists of the local storage.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/functional/CVolumeFunctional.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"
#include "gui/src/storage/windows_system/CSystemObject.h"
#include "platform/ldm/LdmService.h"
#include "platform/native/DeviceNamespace.h"
#include "platform/native/DiskControl.h"
#include "platform/native/MountManager.h"
#include "platform/native/MountTable.h"
#include "platform/native/NtFile.h"
#include "platform/native/VolumeIdentity.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

using namespace native;

// Builds the drive and volume lists from the device namespace and merges a later look into the
// lists already held. EnumerateNative and AddFloppyDrives create drives, volumes and regions and
// link them to one another; the layout of a disk is read by ReadLayout and unpacked by EntriesOf.
// CompleteRegions then describes the space no partition covers, which depends on regions sorted by
// start. Refresh takes new lists from FillLists and matches them against drives_ and volumes_, so
// that objects which still have a counterpart keep their address and the rest are deleted or
// adopted.
constexpr uint32_t kMaxDevices = 256;
constexpr size_t kLayoutBufferStart = 768;
constexpr size_t kMaxLayoutBuffer = 64u << 20; // no layout is larger; a hostile answer stops here
constexpr uint16_t kPartitionNameChars = 10; // "Partition" and one digit at least
// The two MBR partition types of an extended partition, for CHS and for LBA addressing. They mark
// a container of logical partitions, not a volume.
constexpr uint8_t kExtendedChs = 0x05, kExtendedLba = 0x0F;
// Refresh accepts a volume as the wanted one when its size is off by no more than size / 98,
// roughly one percent.
constexpr uint32_t kNearSizeDivisor = 98;
constexpr uint64_t kGptFirstUsable = 1 << 20; // where partitioning tools start the first partition
constexpr uint64_t kGptTableBytes = 33 * 512; // the backup entries and header

basement::CUString Name(const std::u16string& text)
{
    return basement::CUString(text.c_str());
}

// A string without a buffer gives empty text, because a std::u16string must not be built from a
// null pointer.
std::u16string Text(const basement::CUString& s)
{
    return s.c_str() ? std::u16string(s.c_str(), s.GetLengthInChars()) : std::u16string();
}

// the layout answer of a drive (the extended form in the XP family, else the older one),
// the buffer doubled while it is too small
NTSTATUS ReadLayout(const basement::CUString& driveName, std::vector<uint8_t>& buffer, bool xp)
{
    HANDLE h = nullptr;
    NTSTATUS s = OpenVolume(&h, driveName); // the same open as a drive's
    if (s != STATUS_SUCCESS)
        return s;
    IO_STATUS_BLOCK iosb {};
    size_t size = kLayoutBufferStart;
    for (;;) {
        try {
            // Each attempt starts with a zeroed buffer, so nothing of a refused answer is left in
            // it. The exception is caught here because the open handle has to be closed first.
            buffer.assign(size, 0);
        } catch (...) {
            NtClose(h);
            return Fail(STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
        }
        s = NtDeviceIoControlFile(h, &iosb, xp ? IOCTL_DISK_GET_DRIVE_LAYOUT_EX : IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr,
            0, buffer.data(), uint32_t(buffer.size()));
        // Only "too small" leads to another round. The sizes run 768, 1536, 3072 and so on, and
        // the loop ends with the first one at or above the limit, whatever the answer.
        if (s != STATUS_BUFFER_TOO_SMALL || size >= kMaxLayoutBuffer)
            break;
        size *= 2;
    }
    NtClose(h);
    return s;
}

// the entries of a layout answer, each checked against the answer's size; the older
// form's entries are given in the extended form
std::vector<PARTITION_INFORMATION_EX> EntriesOf(const std::vector<uint8_t>& buffer, uint32_t& style, bool xp)
{
    std::vector<PARTITION_INFORMATION_EX> entries;
    // The older form has no style field, so it is reported as MBR. In both forms style is left
    // alone when the buffer can't hold the head, which is why callers preset it to RAW.
    if (!xp) {
        DRIVE_LAYOUT_INFORMATION_HEAD head;
        if (buffer.size() < sizeof head)
            return entries;
        std::memcpy(&head, buffer.data(), sizeof head);
        style = PARTITION_STYLE_MBR;
        const size_t room = (buffer.size() - sizeof head) / sizeof(PARTITION_INFORMATION);
        for (size_t i = 0; i < head.PartitionCount && i < room; ++i) {
            PARTITION_INFORMATION p;
            std::memcpy(&p, buffer.data() + sizeof head + i * sizeof p, sizeof p);
            const PARTITION_INFORMATION_EX e = ExtendedForm(p);
            entries.push_back(e);
        }
        return entries;
    }
    DRIVE_LAYOUT_INFORMATION_EX head;
    if (buffer.size() < sizeof head)
        return entries;
    std::memcpy(&head, buffer.data(), sizeof head);
    style = head.PartitionStyle;
    // PartitionCount comes from the answer and may exceed what was delivered. A count of 1000 in a
    // buffer with room for 5 entries yields 5.
    const size_t room = (buffer.size() - sizeof head) / sizeof(PARTITION_INFORMATION_EX);
    for (size_t i = 0; i < head.PartitionCount && i < room; ++i) {
        PARTITION_INFORMATION_EX e;
        // Copied out, not cast in place, because the byte buffer gives no promise about the
        // alignment of an entry.
        std::memcpy(&e, buffer.data() + sizeof head + i * sizeof e, sizeof e);
        entries.push_back(e);
    }
    return entries;
}

std::u16string NumberText(uint32_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The end is exclusive: the first byte behind the region. The sum can wrap for absurd values,
// which cutAtDiskEnd in CompleteRegions tests for.
uint64_t EndOf(const CRegion* r)
{
    return r->start + r->length;
}

// The limit itself still counts as unusable: with an alignment unit of 1048576 a gap of 1048576
// bytes is unusable and one of 1048577 is free.
uint16_t GapFlags(const CDrive& d, uint64_t gap)
{
    return gap <= d.alignmentUnit ? RegionUnusableGap : RegionFree;
}

// Takes the pointer out of the list and leaves the object alive; a pointer that is not listed
// changes nothing. The caller decides whether a delete follows.
void EraseFrom(VolumeList& list, const CVolume* v)
{
    list.erase(std::remove(list.begin(), list.end(), v), list.end());
}

void EraseFrom(RegionList& list, const CRegion* r)
{
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
}

// deletes a volume: it leaves the volume lists of all drives given (a dynamic volume may
// span several) and the storage's, and its extents forget it
void DropVolume(CVolume* v, std::initializer_list<const DriveList*> drives, VolumeList& storageVolumes)
{
    for (const DriveList* list : drives)
        for (CDrive* d : *list)
            EraseFrom(d->GetVolumeList(), v);
    EraseFrom(storageVolumes, v);
    // Only extents that still point to this volume are reset, so one already handed to another
    // volume keeps its new link. The regions themselves are not deleted in this loop.
    for (CRegion* r : v->GetRegionList())
        if (r->GetVolume() == v)
            r->SetVolume(nullptr);
    delete v;
}

// When root first sees a volume it gives it a letter: the volume mounted at "/" C, any
// other mounted volume the lowest free letter from D; unmounted volumes get none.
void GiveLettersOnFirstSight(VolumeList& volumes)
{
    if (geteuid() != 0)
        return;
    // the mounted volumes without a letter; unmounted ones get none
    std::vector<std::pair<CVolume*, std::string>> mounted;
    for (CVolume* v : volumes) {
        struct stat st
        {
        };
        const std::string device = rtl::utf8FromUtf16(Text(v->GetDeviceName()));
        // Left out are volumes that have a letter and those whose name is not an existing block
        // device, since only a block device number can be looked up in the mounts.
        if (v->driveLetter || stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        if (std::string point = MountPointOfDevice(st.st_rdev); !point.empty())
            mounted.emplace_back(v, point);
    }
    if (mounted.empty())
        return;
    VolumeSources sources;
    // the identity the letter table knows a volume by: a volume of the mount service's
    // virtual disks by its disk, so that the letter the service gave it is the one it keeps
    auto identityOf = [&sources](const CVolume& v) {
        const std::string device = rtl::utf8FromUtf16(Text(v.GetDeviceName()));
        // The mount service is asked first, and only when it has no identity for the device is the
        // volume's own identity used.
        std::string identity = sources.Volumes().IdentityOfDevice(device);
        return identity.empty() ? VolumeIdentityOf(device) : identity;
    };
    // The set is completed with all volumes of the list, mounted or not, before the first letter
    // is requested, so each request below sees the same full picture.
    PresentVolumes present = sources.Volumes().Present();
    for (CVolume* v : volumes)
        if (std::string identity = identityOf(*v); !identity.empty())
            present.insert(identity);
    for (const auto& [v, point] : mounted) {
        const std::string identity = identityOf(*v);
        if (identity.empty())
            continue;
        // A zero answer means no letter, and the volume stays without one.
        if (const char16_t letter = sources.Table().LetterOnFirstSight(identity, true, point == "/", present))
            v->driveLetter = letter;
    }
}

} // namespace

// Hard disks are returned by number, because the numbers may have holes, while CD-ROM and floppy
// drives are only counted and later addressed from 0 up. Hard disk numbers of 256 and above are
// dropped.
DeviceNumbers NamespaceNumbers()
{
    DeviceNumbers out;
    for (const CatalogDisk& d : DeviceNamespace::CatalogDisks()) {
        if (d.isCdRom)
            ++out.cdRoms;
        else if (d.isFloppy)
            ++out.floppies;
        else if (d.number < kMaxDevices)
            out.hardDisks.push_back(d.number);
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first. Without
    // this a disk listed twice in the catalogue would get two CDrive objects.
    std::sort(out.hardDisks.begin(), out.hardDisks.end());
    out.hardDisks.erase(std::unique(out.hardDisks.begin(), out.hardDisks.end()), out.hardDisks.end());
    out.cdRoms = std::min(out.cdRoms, kMaxDevices);
    out.floppies = std::min(out.floppies, kMaxDevices);
    return out;
}

// MBR, GPT and dynamic disks form one group ordered by disk number alone, so a GPT disk 0 comes
// before an MBR disk 1. Other pairs are ordered by kind first and by number within the same kind.
bool DriveLess(const CDrive* a, const CDrive* b)
{
    const bool diskA = a->kind >= DriveKindMbr && a->kind <= DriveKindDynamic;
    const bool diskB = b->kind >= DriveKindMbr && b->kind <= DriveKindDynamic;
    if (diskA && diskB)
        return a->diskNumber < b->diskNumber;
    if (a->kind == b->kind)
        return a->diskNumber < b->diskNumber;
    return a->kind < b->kind;
}

// Orders by disk number and then by start offset, which gives the order on the medium within each
// disk.
bool RegionLess(const CRegion* a, const CRegion* b)
{
    // a region without owner is placed by the drive number it carries
    const uint32_t da = a->GetOwner() ? a->GetOwner()->diskNumber : a->driveNumber;
    const uint32_t db = b->GetOwner() ? b->GetOwner()->diskNumber : b->driveNumber;
    if (da == db)
        return a->start < b->start;
    return da < db;
}

// Volumes are placed by their first region. The test for empty lists has to come before front() is
// used, and two volumes without regions count as equal, so the stable sort keeps their order.
bool VolumeLess(const CVolume* a, const CVolume* b)
{
    const bool ea = a->GetRegionList().empty(), eb = b->GetRegionList().empty();
    if (ea || eb)
        return !ea && eb; // volumes without regions last
    return RegionLess(a->GetRegionList().front(), b->GetRegionList().front());
}

// wholeDisk is written only when an entry for the whole disk is found, and success is returned
// either way, so a caller has to test it for being empty. With names null the search ends at that
// entry.
NTSTATUS CStorageLib::ReadDiskDirectory(
    const basement::CUString& directory, basement::CUString& wholeDisk, std::vector<basement::CUString>* names)
{
    std::vector<DirectoryEntry> entries;
    const NTSTATUS s = DeviceNamespace::ListDirectory(Text(directory), entries);
    if (s != STATUS_SUCCESS)
        return s;
    for (const auto& e : entries) {
        // The length test also guarantees that the tenth character, read below, exists.
        if (e.name.size() < kPartitionNameChars || e.name.compare(0, 9, u"Partition") != 0)
            continue;
        std::u16string full = Text(directory) + u"\\" + e.name;
        // For a link the target is stored in place of the path, so drives and volumes are opened
        // by the device name itself.
        if (e.type == u"SymbolicLink")
            full = e.target;
        // Partition0 stands for the whole disk. Looking at the first digit is enough: Partition10
        // has a 1 there and is taken as a partition.
        if (e.name[9] == u'0') {
            wholeDisk = Name(full);
            if (!names)
                break;
        } else if (names) {
            names->push_back(Name(full));
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::ReadPartitionEntries(const CDrive& drive, std::vector<PartitionEntry>& entries)
{
    entries.clear();
    if (drive.kind != DriveKindMbr && drive.kind != DriveKindGpt) {
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    }
    SystemVersion system;
    // On an older system no layout request is sent, and the result is success with an empty list.
    if (!system->IsWindows2000OrLater())
        return STATUS_SUCCESS;
    const bool xp = system->IsXPFamily();
    std::vector<uint8_t> buffer;
    NTSTATUS s = ReadLayout(drive.GetDeviceName(), buffer, xp);
    if (s != STATUS_SUCCESS)
        return s;
    uint32_t style = PARTITION_STYLE_RAW;
    const auto layout = EntriesOf(buffer, style, xp);
    const bool mbr = style == PARTITION_STYLE_MBR;
    for (size_t i = 0; i < layout.size(); ++i) {
        const auto& e = layout[i];
        // The Mbr part of an entry is meaningful only on an MBR disk; for other styles the type is
        // reported as 0.
        const uint8_t type = mbr ? e.Mbr.PartitionType : 0;
        // the first entry of an extended boot record that links on: the space between
        // the last entry with a length and this record becomes a gap entry
        if (mbr && i % 4 == 0 && type == kExtendedChs && !entries.empty()) {
            // Searches backwards for the last entry with a length. The search stops at index 0,
            // and in that case no gap entry is made.
            size_t last = entries.size() - 1;
            while (last > 0 && entries[last].length == 0)
                --last;
            if (last > 0) {
                const PartitionEntry removed = entries[last];
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(last));
                const bool container = removed.type == kExtendedChs || removed.type == kExtendedLba;
                // The gap starts at a container's start but at the end of any other entry. With a
                // record at 5000, a container at 1000 gives a gap of 4000 from 1000, while an
                // entry at 1000 of length 200 gives 3800 from 1200.
                const uint64_t from = container ? removed.start : removed.start + removed.length;
                const uint64_t to = static_cast<uint64_t>(e.StartingOffset);
                // Type 0 and partition number 0 set the gap apart. A record that lies before the
                // gap's start gives length 0, as the unsigned subtraction would wrap.
                entries.push_back({ from, to > from ? to - from : 0, 0, 0 });
            }
        }
        entries.push_back({ static_cast<uint64_t>(e.StartingOffset), static_cast<uint64_t>(e.PartitionLength), type,
            e.PartitionNumber });
    }
    return STATUS_SUCCESS;
}

// Success with *out null means that the disk has no extended partition. A region returned through
// out belongs to the caller, which has to hand it to a drive or delete it.
NTSTATUS CStorageLib::FindExtendedPartition(const basement::CUString& driveName, uint32_t diskNumber, CRegion** out)
{
    if (!out) {
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    }
    *out = nullptr;
    SystemVersion system;
    if (!system->IsWindows2000OrLater())
        return STATUS_SUCCESS;
    const bool xp = system->IsXPFamily();
    std::vector<uint8_t> buffer;
    NTSTATUS s = ReadLayout(driveName, buffer, xp);
    if (s != STATUS_SUCCESS)
        return s;
    uint32_t style = PARTITION_STYLE_RAW;
    const auto entries = EntriesOf(buffer, style, xp);
    if (style != PARTITION_STYLE_MBR)
        return STATUS_UNSUCCESSFUL;
    // The first four entries are those of the MBR itself. Later ones come from the extended boot
    // records, where the same types are links to the next record and not the container.
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        const uint8_t type = entries[i].Mbr.PartitionType;
        if (type != kExtendedChs && type != kExtendedLba)
            continue;
        *out = new (std::nothrow) CRegion(static_cast<uint64_t>(entries[i].StartingOffset),
            static_cast<uint64_t>(entries[i].PartitionLength), RegionExtended, diskNumber);
        if (!*out) {
            return Fail(STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
        }
        break;
    }
    return STATUS_SUCCESS;
}

// Works in passes: all hard disks and their volumes are created first, and only then are regions
// given to drives, because a volume may have extents on a disk that is enumerated later. Returns
// false only when neither a drive nor a volume was found.
bool CStorageLib::EnumerateNative(DriveList& drives, VolumeList& volumes)
{
    CSMember::GetInstance().ldmClient = false;
    const DeviceNumbers numbers = NamespaceNumbers();
    for (const uint32_t n : numbers.hardDisks) {
        basement::CUString directory(u"\\Device\\Harddisk");
        directory.AppendNumber(n);
        basement::CUString whole;
        std::vector<basement::CUString> names;
        // A disk whose directory can't be listed or has no whole-disk entry is passed over, and
        // the others are still enumerated.
        if (ReadDiskDirectory(directory, whole, &names) != STATUS_SUCCESS || whole.IsEmpty())
            continue;
        auto* drive = new (std::nothrow) CDriveFunctional(whole);
        if (!drive)
            continue;
        drives.push_back(drive);
        CRegion* extended = nullptr;
        // The status is not needed: on failure extended stays null, and the volumes are created
        // without a container. The lookup comes before the volumes because each of them is given
        // the region.
        if (drive->kind == DriveKindMbr)
            FindExtendedPartition(drive->GetDeviceName(), drive->diskNumber, &extended);
        for (const auto& name : names)
            if (auto* v = new (std::nothrow) CVolumeFunctional(name, extended))
                volumes.push_back(v);
        // the extended partition stays a region of its disk, so free space and table
        // tracks inside it are told from those outside
        if (extended)
            drive->AddRegion(extended);
    }
    // each volume's regions belong to the drive of their disk number
    for (CVolume* v : volumes)
        for (CRegion* r : v->GetRegionList())
            for (CDrive* d : drives)
                if (d->diskNumber == r->driveNumber && d->kind != DriveKindCdDvd && d->kind != DriveKindFloppy) {
                    d->AddRegion(r);
                    // A volume with several extents on one disk reaches this point once for each
                    // extent but must be listed on the drive only once.
                    if (std::find(d->GetVolumeList().begin(), d->GetVolumeList().end(), v) == d->GetVolumeList().end())
                        d->GetVolumeList().push_back(v);
                    break; // one owner
                }
    // Called after all hard disks are done, as the letters are chosen with the identities of the
    // complete volume list.
    GiveLettersOnFirstSight(volumes);
    // CD/DVD drives have no volumes of their own here
    for (uint32_t n = 0; n < numbers.cdRoms; ++n) {
        std::u16string target;
        if (!DeviceNamespace::LinkTarget(u"\\Device\\CdRom" + NumberText(n), target))
            continue;
        if (auto* drive = new (std::nothrow) CDriveFunctional(Name(target)))
            drives.push_back(drive);
    }
    return !drives.empty() || !volumes.empty();
}

// The drive is listed even when no medium is in it; a volume and its region are added only for a
// medium with a size. The region covers the medium from offset 0 to its end.
void CStorageLib::AddFloppyDrives(DriveList& drives, VolumeList& volumes)
{
    const uint32_t floppies = NamespaceNumbers().floppies;
    for (uint32_t n = 0; n < floppies; ++n) {
        std::u16string target;
        if (!DeviceNamespace::LinkTarget(u"\\Device\\Floppy" + NumberText(n), target))
            continue;
        auto* drive = new (std::nothrow) CDriveFunctional(Name(target));
        if (!drive)
            continue;
        drives.push_back(drive);
        auto* volume = new (std::nothrow) CVolumeFunctional(Name(target), nullptr);
        if (!volume)
            continue;
        if (volume->size == 0) {
            delete volume; // no medium
            continue;
        }
        auto* region = new (std::nothrow) CRegion(0, volume->size, RegionPartition, drive->diskNumber);
        if (!region) {
            delete volume;
            continue;
        }
        for (CRegion* r : volume->GetRegionList())
            delete r; // the volume's own extents give way to the one region of the medium
        volume->GetRegionList().clear();
        // Drive, region and volume are tied together in both directions here. Refresh follows the
        // links from region to volume and from drive to volume, so leaving one out would make it
        // miss the volume.
        drive->AddRegion(region);
        volume->GetRegionList().push_back(region);
        region->SetVolume(volume);
        drive->GetVolumeList().push_back(volume);
        volumes.push_back(volume);
    }
}

// Regions are sorted before the lists that hold them. The stable sort keeps drives or volumes that
// compare equal in their earlier order, so repeated sorting does not shuffle them.
void CStorageLib::SortLists(DriveList& drives, VolumeList& volumes)
{
    for (CDrive* d : drives)
        d->SortRegions();
    std::stable_sort(drives.begin(), drives.end(), DriveLess);
    std::stable_sort(volumes.begin(), volumes.end(), VolumeLess);
}

// Turns the bare list of partitions into a full map of each disk. A walk over the regions in order
// of start adds table tracks, reserved areas, free space and unusable gaps in front of each one,
// and the part after the walk deals with the space behind the last region.
void CStorageLib::CompleteRegions(DriveList& drives, VolumeList& volumes)
{
    SortLists(drives, volumes);
    for (CDrive* d : drives) {
        const uint64_t track = d->bytesPerTrack;
        // The new region goes to the drive's own list and not to the walked copy. If memory runs
        // out, that stretch of the disk simply stays undescribed.
        auto add = [d](uint64_t start, uint64_t length, uint16_t flags) {
            if (auto* r = new (std::nothrow) CRegion(start, length, flags, d->diskNumber))
                d->AddRegion(r);
        };
        auto cutAtDiskEnd = [d](CRegion* r) {
            // The second test catches an end that wrapped around. On a disk of size 1000 a region
            // at 900 of length 300 is cut to 100, and one that starts at 1200 gets length 0.
            if (EndOf(r) > d->size || EndOf(r) < r->start)
                r->length = d->size > r->start ? d->size - r->start : 0;
        };
        // A copy of the list, since add() extends the drive's list during the walk. It holds the
        // same region pointers, so changes to w do reach the drive.
        const RegionList walk = d->GetRegionList();
        const bool disk = d->kind >= DriveKindMbr && d->kind <= DriveKindDynamic;
        // The region up to whose end the disk is accounted for; gaps are measured from there.
        CRegion* previous = nullptr; // Y
        CRegion* extended = nullptr; // R
        // Remembers the last region that was on the disk before the walk added any, which the test
        // for the GPT backup table relies on.
        CRegion* lastVisited = nullptr;
        bool extendedLeft = false;
        // the space between the region before and the next one: free, or a gap too small
        // to use
        auto gapBefore = [&](const CRegion* w) {
            // Nothing lies in front of the first region from this view, and touching or
            // overlapping regions leave no gap. The test also keeps the subtraction below from
            // wrapping.
            if (!previous || EndOf(previous) >= w->start)
                return;
            const uint64_t gap = w->start - EndOf(previous);
            // A free region in front is stretched, so that two free regions never lie side by
            // side: one at 100 of length 50 before a region at 200 gets length 100.
            if (previous->flags & RegionFree)
                previous->length = w->start - previous->start;
            else
                add(EndOf(previous), gap, GapFlags(*d, gap));
        };
        // the walk leaves the extended partition: what its logical partitions leave of it
        // stays free space inside it, and the space behind counts from its end
        auto leaveExtended = [&]() {
            if (!extended || extendedLeft)
                return;
            extendedLeft = true;
            // No logical partition was met. With an extended partition at 1000 of length 500 and a
            // track of 63, the table track is 1000 to 1063 and the free space the remaining 437.
            if (previous == extended) {
                add(extended->start, track, RegionTableTrack);
                if (EndOf(extended) > extended->start + track)
                    add(extended->start + track, EndOf(extended) - extended->start - track,
                        RegionInExtended | RegionFree);
            } else if (previous && EndOf(previous) < EndOf(extended)) {
                if (previous->flags & RegionFree)
                    previous->length = EndOf(extended) - previous->start;
                else
                    add(EndOf(previous), EndOf(extended) - EndOf(previous), RegionInExtended | RegionFree);
            }
            // From here gaps are counted from the container's end, not from the last logical
            // partition inside it.
            previous = extended;
        };
        for (size_t i = 0; i < walk.size(); ++i) {
            CRegion* w = walk[i];
            lastVisited = w;
            cutAtDiskEnd(w);
            // the start of the disk up to its first region
            if (i == 0 && disk && w->start <= track && (w->start > 0 || w->flags == RegionFree)) {
                // Space in front of the first region holds the table: the reserved area on GPT,
                // the first track on other disks. A region at 0 gets here only if it is plain free
                // space; a partition that starts at 0 has no table in front of it.
                if (d->kind == DriveKindGpt) {
                    add(0, w->start, RegionGptReserved);
                } else {
                    if (w->start == 0) {
                        // Free space reported from 0 is moved behind the first track. Its length
                        // is unchanged by the move, so it has to be cut at the disk's end again.
                        w->start = track;
                        cutAtDiskEnd(w);
                    }
                    add(0, std::min(track, w->start), RegionTableTrack);
                }
                previous = w;
                continue;
            }
            if (i == 0 && (d->kind == DriveKindMbr || d->kind == DriveKindGpt)) {
                // free space in front of the first partition, where one fits (the first
                // partition deleted, or laid out further in)
                const bool gpt = d->kind == DriveKindGpt;
                const uint64_t first = gpt ? kGptFirstUsable : track;
                // The first comparison protects the unsigned subtraction. With a track of 32256,
                // an alignment unit of 1048576 and the first partition at 1048576, only 1016320
                // bytes lie between, so nothing is added. The walk goes on with w in either case,
                // as it may be an extended partition.
                if (w->start > first && w->start - first > d->alignmentUnit) {
                    add(0, first, gpt ? RegionGptReserved : RegionTableTrack);
                    add(first, w->start - first, RegionFree);
                }
            }
            // The container itself is entered as the previous region, which later tells that no
            // logical partition has been met in it yet.
            if (w->flags & RegionExtended) {
                gapBefore(w);
                extended = w;
                previous = w;
                continue;
            }
            if (extended && extended->start <= w->start && w->start < EndOf(extended)) {
                // the table track in front of a logical partition
                const bool atStart = w->start == extended->start && w->flags == RegionFree;
                // Normally the track follows directly on what came before: at the container's
                // start for the first logical partition, else at the end of the previous region.
                uint64_t trackAt = atStart || previous == extended ? extended->start : EndOf(previous);
                // a deleted logical partition leaves room between the records: free space
                // when more than an alignment unit lies before this partition's record
                if (w->flags != RegionFree && w->start >= extended->start + 2 * track) {
                    // The record is taken to lie one track before its partition. With a container
                    // at 1000, a track of 63, an alignment unit of 100 and the first partition at
                    // 3000, the record is at 2937. That gives a track at 1000, free space from
                    // 1063 to 2937 and a track at 2937.
                    const uint64_t record = w->start - track;
                    const uint64_t from = previous == extended ? extended->start + track : EndOf(previous);
                    if (record > from && record - from > d->alignmentUnit) {
                        if (previous == extended)
                            add(extended->start, track, RegionTableTrack);
                        add(from, record - from, RegionFree | RegionInExtended);
                        trackAt = record;
                    }
                }
                add(trackAt, track, RegionTableTrack);
                // Free space inside the container gives up its first track to the table track just
                // added and is marked as lying inside.
                if (w->flags == RegionFree) {
                    w->flags |= RegionInExtended;
                    w->start += track;
                }
                // Needed after the shift above: free space at 2000 of length 500 in a container
                // that ends at 2500 moves to 2063 and is cut to 437.
                if (EndOf(w) > EndOf(extended))
                    w->length = EndOf(extended) > w->start ? EndOf(extended) - w->start : 0;
                previous = w;
                continue;
            }
            // This region lies outside the container, or none was met so far. The container has to
            // be closed first, because that sets the position from which gapBefore measures.
            leaveExtended();
            gapBefore(w);
            previous = w;
        }

        // The regions added during the walk are not in place yet, and the code below takes back()
        // as the one that starts last.
        d->SortRegions();
        // Needs a known track length and a disk larger than 67584 bytes, four times the backup
        // table, before it lays out an empty disk.
        if (d->GetRegionList().empty() && (d->kind == DriveKindMbr || d->kind == DriveKindGpt) && track
            && d->size > 4 * kGptTableBytes) {
            // an empty table: the disk behind it is free
            if (d->kind == DriveKindMbr) {
                add(0, track, RegionTableTrack);
                add(track, d->size - track, GapFlags(*d, d->size - track));
            } else {
                // On a GPT disk of 10737418240 bytes the free region runs from 1048576 to
                // 10737401344, and the last 16896 bytes are reserved.
                const uint64_t first = kGptFirstUsable, tail = d->size - kGptTableBytes;
                add(0, first, RegionGptReserved);
                add(first, tail - first, GapFlags(*d, tail - first));
                add(tail, kGptTableBytes, RegionGptReserved);
            }
            d->SortRegions();
            continue;
        }
        if (d->GetRegionList().empty())
            continue;
        CRegion* last = d->GetRegionList().back();
        // leaveExtended runs only when another region follows the container, so an empty one at
        // the end of the list has to be filled here.
        if (last->flags & RegionExtended) {
            // an extended partition with nothing inside
            add(last->start, track, RegionTableTrack);
            const uint64_t inside = last->start + track;
            if (EndOf(last) > inside)
                add(inside, EndOf(last) - inside, RegionInExtended | RegionFree);
            if (EndOf(last) < d->size)
                add(EndOf(last), d->size - EndOf(last), GapFlags(*d, d->size - EndOf(last)));
        } else if (EndOf(last) < d->size && d->kind == DriveKindGpt && lastVisited
            && !(lastVisited->flags & (RegionTableTrack | RegionSystemArea))
            && lastVisited->flags != RegionGptReserved) {
            // the backup table at the end of a GPT disk; an EFI system partition's extent
            // carries 0x40 as well, but is no reserved area

            const uint64_t sector = d->bytesPerSector ? d->bytesPerSector : 512;
            // Rounds down to the start of the last sector: a size of 40960 with sectors of 4096
            // bytes gives 36864.
            const uint64_t tail = (d->size - 512) / sector * sector;
            add(tail, d->size - tail, RegionGptReserved);
            // Free space is stretched up to the reserved tail; behind a partition a separate
            // region fills the distance, if there is any.
            if (last->flags == RegionFree)
                last->length = tail > last->start ? tail - last->start : 0;
            else if (tail > EndOf(last))
                add(EndOf(last), tail - EndOf(last), GapFlags(*d, tail - EndOf(last)));
        } else if (EndOf(last) < d->size) {
            // Marks how far the disk is covered; it moves on when the rest of the container is
            // filled below.
            uint64_t end = EndOf(last);
            const bool insideExtended = extended && extended->start <= last->start && last->start < EndOf(extended);
            if (last->flags == RegionFree) {
                last->length = (insideExtended ? EndOf(extended) : d->size) - last->start;
            } else if (insideExtended && end < EndOf(extended)) {
                // free space after the last logical partition stays inside the extended one
                add(end, EndOf(extended) - end, RegionInExtended | RegionFree);
                // The space behind the container starts at its end, so the region added next must
                // not begin inside it.
                end = EndOf(extended);
            }
            if (EndOf(last) < d->size && end < d->size)
                add(end, d->size - end, GapFlags(*d, d->size - end));
        }
    }
    // The second sort puts the newly added regions in their places and orders the volumes again.
    SortLists(drives, volumes);
}

// Drives are matched by device and regions by extent. Whatever has a counterpart keeps its object
// and takes over the new values; whatever has none is deleted, so after this call a pointer to a
// drive, region or volume may be invalid. appeared may be null; otherwise it receives the new
// volume on drive whose size is close to size, or null.
NTSTATUS CStorageLib::Refresh(CVolume** appeared, const CDrive* drive, uint64_t size)
{
    DriveList newDrives;
    VolumeList newVolumes;
    if (!FillLists(newDrives, newVolumes))
        return STATUS_UNSUCCESSFUL; // nothing found: the lists stay as they are
    SortLists(drives_, volumes_);

    std::vector<CVolume*> appearedVolumes;
    // A volume with several regions can be noted several times but is kept once, in the order of
    // first sight.
    auto noteAppeared = [&appearedVolumes](CVolume* v) {
        if (std::find(appearedVolumes.begin(), appearedVolumes.end(), v) == appearedVolumes.end())
            appearedVolumes.push_back(v);
    };
    // Keeps one new drive from being matched to two old ones, and later tells the new drives that
    // were merged from those to be adopted.
    std::set<CDrive*> matchedNew;
    // Drives without a match are only collected here, as removing them now would disturb the loop
    // over drives_.
    DriveList gone;
    for (CDrive* old : drives_) {
        CDrive* match = nullptr;
        for (CDrive* n : newDrives)
            if (!matchedNew.count(n) && old->IsSameDevice(*n)) {
                match = n;
                break;
            }
        if (!match) {
            gone.push_back(old);
            continue;
        }
        matchedNew.insert(match);
        old->kind = match->kind;
        RegionList setAside;
        // The loop runs over a copy of the region list, while the matching partner is looked up in
        // the new drive's list, which shrinks with each match.
        for (CRegion* oldRegion : RegionList(old->GetRegionList())) {
            CRegion* newRegion = nullptr;
            for (CRegion* r : match->GetRegionList())
                if (oldRegion->IsSameExtent(*r)) {
                    newRegion = r;
                    break;
                }
            if (!newRegion) {
                setAside.push_back(oldRegion);
                continue;
            }
            oldRegion->flags = newRegion->flags;
            CVolume* oldVolume = oldRegion->GetVolume();
            CVolume* newVolume = newRegion->GetVolume();
            // The extent is still there but no longer carries a volume, so the old volume goes
            // from all drives, old and new.
            if (!newVolume && oldVolume) {
                DropVolume(oldVolume, { &drives_, &newDrives }, volumes_);
            } else if (newVolume && oldVolume) {
                oldVolume->CopyValues(*newVolume);
                // A new volume that spans several extents is used up step by step: with three
                // matching extents the first two are only taken from its list, and the third
                // deletes it.
                if (newVolume->GetRegionCount() == 1) {
                    EraseFrom(match->GetVolumeList(), newVolume);
                    EraseFrom(newVolumes, newVolume);
                    newRegion->SetVolume(nullptr);
                    // The list is emptied before the delete because newRegion is still needed and
                    // is deleted separately below.
                    newVolume->GetRegionList().clear();
                    delete newVolume;
                } else {
                    EraseFrom(newVolume->GetRegionList(), newRegion);
                }
            } else if (newVolume) {
                // The old region object stays on the drive, so the adopted volume has to point to
                // it and not to newRegion, which is about to be deleted.
                std::replace(
                    newVolume->GetRegionList().begin(), newVolume->GetRegionList().end(), newRegion, oldRegion);
                if (oldRegion->GetVolume() != newVolume) {
                    oldRegion->SetVolume(newVolume);
                    noteAppeared(newVolume);
                }
                if (std::find(old->GetVolumeList().begin(), old->GetVolumeList().end(), newVolume)
                    == old->GetVolumeList().end())
                    old->GetVolumeList().push_back(newVolume);
                EraseFrom(match->GetVolumeList(), newVolume);
                EraseFrom(newVolumes, newVolume);
            }
            // What remains in the new drive's list after the loop is exactly what has no old
            // counterpart.
            EraseFrom(match->GetRegionList(), newRegion);
            delete newRegion;
        }
        for (CRegion* r : setAside) {
            // DropVolume clears the volume link of its other extents as well, so a volume with two
            // vanished extents is deleted only once.
            if (CVolume* v = r->GetVolume())
                DropVolume(v, { &drives_, &newDrives }, volumes_);
            EraseFrom(old->GetRegionList(), r);
            delete r;
        }
        // Regions that are really new move over to the old drive together with their volumes.
        for (CRegion* r : RegionList(match->GetRegionList())) {
            old->AddRegion(r);
            if (CVolume* v = r->GetVolume()) {
                noteAppeared(v);
                if (std::find(old->GetVolumeList().begin(), old->GetVolumeList().end(), v)
                    == old->GetVolumeList().end())
                    old->GetVolumeList().push_back(v);
                EraseFrom(newVolumes, v);
            }
        }
        // The moved regions and volumes now belong to the old drive, so the lists are emptied
        // before the new drive is deleted further down.
        match->GetRegionList().clear();
        match->GetVolumeList().clear();
    }
    for (CDrive* d : gone) {
        // Copied because DropVolume takes the volume out of the list this loop would otherwise
        // walk.
        for (CVolume* v : VolumeList(d->GetVolumeList()))
            DropVolume(v, { &drives_, &newDrives }, volumes_);
        drives_.erase(std::remove(drives_.begin(), drives_.end(), d), drives_.end());
        delete d;
    }
    for (CDrive* n : newDrives) {
        // A matched new drive has handed over its contents and is only a shell by now; an
        // unmatched one joins drives_ with all it holds.
        if (matchedNew.count(n)) {
            delete n;
            continue;
        }
        drives_.push_back(n);
        for (CVolume* v : n->GetVolumeList()) {
            // Volumes that arrive with a whole new drive go into volumes_ directly and are left
            // out of the search for the appeared volume.
            EraseFrom(newVolumes, v);
            if (std::find(volumes_.begin(), volumes_.end(), v) == volumes_.end())
                volumes_.push_back(v);
        }
    }
    // volumes of no drive (floppies without medium never get here) are new as well
    for (CVolume* v : newVolumes)
        noteAppeared(v);
    if (appeared) {
        *appeared = nullptr;
        if (drive)
            for (CVolume* v : appearedVolumes) {
                bool onDrive = false;
                uint64_t extent = 0;
                for (const CRegion* r : v->GetRegionList()) {
                    // One region on the given drive is enough, but the extent adds up all regions
                    // of the volume, on other drives too.
                    onDrive = onDrive || (r->GetOwner() && r->GetOwner()->IsSameDevice(*drive));
                    extent += r->length;
                }
                // a new partition over an older file system names that file system's size:
                // its extent tells the partition that was made
                const uint64_t slack = size / kNearSizeDivisor;
                // For a size of 98000000 the slack is 1000000, so 97000000 to 99000000 is
                // accepted, limits included. Adding the slack to n avoids a subtraction that could
                // wrap for small values.
                auto near = [size, slack](uint64_t n) { return n + slack >= size && n <= size + slack; };
                if (onDrive && (near(v->size) || near(extent))) {
                    *appeared = v;
                    // The first volume that fits wins, in the order in which they were noted.
                    break;
                }
            }
    }
    for (CVolume* v : appearedVolumes)
        if (std::find(volumes_.begin(), volumes_.end(), v) == volumes_.end())
            volumes_.push_back(v);
    SortLists(drives_, volumes_);
    return STATUS_SUCCESS;
}

} // namespace storage
