// The disk, storage and volume control codes on disks, partitions and partition windows:
// layouts, partition facts, geometry, device numbers, bus data and volume extents, read
// from the device catalog, sysfs, the block-device calls and the drive-layout readers.
#include "platform/native/DiskControl.h"

#include "platform/native/DeviceNamespace.h"
#include "platform/native/NtFileInternal.h"

#include <climits>
#include <cstring>
#include <linux/hdreg.h>
#include <memory>
#include <sys/sysmacros.h>

namespace native {

namespace {

// These go into the geometry record's MediaType; GeometryOf picks the removable one for CD/DVD and
// floppy drives and the fixed one for everything else.
constexpr uint32_t kFixedMedia = 12, kRemovableMedia = 11;
constexpr uint32_t kDeviceTypeDisk = 7, kDeviceTypeCdRom = 2;
// SCSI peripheral device types, put in the DeviceType byte of the storage descriptor. They are a
// different numbering from the two device types above, which answer
// IOCTL_STORAGE_GET_DEVICE_NUMBER.
constexpr uint8_t kScsiDirectAccess = 0x00, kScsiCdRom = 0x05;
constexpr uint32_t kMaxGptEntries = 128;

// the whole disk's facts behind a file object
struct DiskFacts
{
    DeviceTarget target;
    bool known = false; // described by the catalog
    // In bytes, and of the whole disk even when the handle is on a partition or a window.
    uint64_t diskSize = 0;
    // Stays 512 for image files; only a block device is asked for its logical sector size.
    uint32_t bytesPerSector = 512;
    layout::DriveLayout layout; // of the whole disk
};

// Size in bytes of a block device or a regular file. 0 stands for failure: the path does not open,
// fstat fails, or the device does not answer the size call.
uint64_t SizeOfPath(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st
    {
    };
    uint64_t size = 0;
    if (fstat(fd, &st) == 0) {
        // st_size does not give the capacity of a block device, so that has to come from
        // BLKGETSIZE64, which reports bytes rather than sectors.
        if (S_ISBLK(st.st_mode))
            ioctl(fd, BLKGETSIZE64, &size);
        else
            size = static_cast<uint64_t>(st.st_size);
    }
    close(fd);
    return size;
}

// Gathers what the answers need. Describe supplies the identity (disk, partition number, extent),
// then size, sector size and layout are read for the disk that identity names, so the target must
// be settled before the later steps.
DiskFacts FactsOf(FileObject* f)
{
    DiskFacts d;
    d.known = DeviceNamespace::Describe(f->path, d.target);
    // Starting from a fresh target drops whatever the failed Describe may have left. Partition 0
    // and no window make the object count as a whole disk in the checks further down.
    if (!d.known) {
        // a disk outside the catalog: the object itself
        d.target = DeviceTarget {};
        d.target.path = f->path;
        d.target.disk.path = f->path;
    }
    const bool wholeDisk = d.target.partition == 0 && !d.target.window;
    // On a whole disk the handle itself knows the size. On a partition or window f->Size() would
    // not be the disk's, so the disk is opened by its own path, and the size becomes 0 if that
    // fails.
    d.diskSize = wholeDisk ? f->Size() : SizeOfPath(d.target.disk.path);
    if (f->isBlock)
        d.bytesPerSector = f->LogicalSectorSize();
    d.layout = DeviceNamespace::LayoutOfDisk(d.target);
    return d;
}

// the facts are read once per handle, as a disk driver reads its table when it opens
const DiskFacts& CachedFactsOf(FileObject* f)
{
    // The facts live on the file object, so later calls on this handle cost no further reads.
    // ChangeTable drops them, which also ends the life of the reference returned here; do not keep
    // it across a table change.
    if (!f->diskFacts)
        f->diskFacts = std::make_shared<DiskFacts>(FactsOf(f));
    return *static_cast<const DiskFacts*>(f->diskFacts.get());
}

bool IsRemovableDisk(const DiskFacts& d)
{
    return d.target.disk.isCdRom || d.target.disk.isFloppy;
}

// The 16 bytes are copied in the order the layout holds them, with no swapping of the GUID's
// fields. TakeGuid is the exact reverse, so a GUID read and written back is unchanged.
void PutGuid(GUID_BYTES& out, const layout::Guid& g)
{
    std::memcpy(out.bytes, g.data(), 16);
}

// Turns one layout entry into the record callers receive. Any style other than GPT is written as
// MBR, so a caller that has to report a raw disk must set PartitionStyle afterwards, as
// PartitionInfoEx does.
void FillEntry(PARTITION_INFORMATION_EX& p, layout::Style style, const layout::LayoutEntry& e, uint32_t number)
{
    // Clears the reserved bytes, the unused part of the union and the tail of the name, so that
    // nothing left over in the target memory reaches the caller.
    std::memset(&p, 0, sizeof p);
    p.PartitionStyle = style == layout::Style::Gpt ? PARTITION_STYLE_GPT : PARTITION_STYLE_MBR;
    p.StartingOffset = static_cast<int64_t>(e.start);
    p.PartitionLength = static_cast<int64_t>(e.length);
    p.PartitionNumber = number;
    p.RewritePartition = e.rewrite;
    if (style == layout::Style::Gpt) {
        PutGuid(p.Gpt.PartitionType, e.typeGuid);
        PutGuid(p.Gpt.PartitionId, e.uniqueGuid);
        // At most 35 of the 36 UTF-16 units are filled, so the cleared last one always ends the
        // name. The factor 2 turns units into bytes: a 4-letter name copies 8 bytes.
        std::memcpy(p.Gpt.Name, e.name.data(), std::min<size_t>(e.name.size(), 35) * 2);
    } else {
        p.Mbr.PartitionType = e.type;
        p.Mbr.BootIndicator = e.boot;
        p.Mbr.RecognizedPartition = e.recognised;
        p.Mbr.HiddenSectors = e.hiddenSectors;
    }
}

// Writes the header and one record per layout entry straight into the caller's buffer. The whole
// answer must fit; on a short buffer nothing is written and *n keeps its value.
NTSTATUS DriveLayoutEx(const DiskFacts& d, void* out, uint32_t outLength, uint64_t* n)
{
    if (d.target.partition != 0 || d.target.window)
        return STATUS_INVALID_DEVICE_REQUEST; // a partition has no layout of its own
    const layout::DriveLayout& l = d.layout;
    if (l.style == layout::Style::Raw)
        return STATUS_INVALID_DEVICE_REQUEST;
    // With 4 entries this is 48 + 4 * 144 = 624 bytes.
    const size_t need = sizeof(DRIVE_LAYOUT_INFORMATION_EX) + l.entries.size() * sizeof(PARTITION_INFORMATION_EX);
    if (!out || outLength < need)
        return STATUS_BUFFER_TOO_SMALL;
    std::memset(out, 0, need);
    // The records are packed to 1 byte, so writing through these pointers asks no alignment of the
    // caller's buffer. Entry i starts at byte 48 + 144 * i.
    auto* head = static_cast<DRIVE_LAYOUT_INFORMATION_EX*>(out);
    head->PartitionStyle = l.style == layout::Style::Gpt ? PARTITION_STYLE_GPT : PARTITION_STYLE_MBR;
    // Counts containers and empty entries too, which NumberPartitions leaves out, so this can be
    // larger than the number of named partitions.
    head->PartitionCount = static_cast<uint32_t>(l.entries.size());
    if (l.style == layout::Style::Gpt) {
        PutGuid(head->Gpt.DiskId, l.diskGuid);
        head->Gpt.MaxPartitionCount = kMaxGptEntries;
    } else {
        head->MbrSignature = l.signature;
    }
    // the entries keep the kernel's partition numbers, as the partition names do
    const auto numbered = DeviceNamespace::NumberPartitions(l);
    auto* entries = reinterpret_cast<PARTITION_INFORMATION_EX*>(head + 1);
    for (size_t i = 0; i < l.entries.size(); ++i) {
        // Entries are matched to their numbers by start and length, and those without a match keep
        // 0. With a primary in slot 1, a container in slot 2 and one logical partition inside it,
        // the records carry 1, 0 and 5. The length test keeps empty entries at 0.
        uint32_t number = 0;
        for (const auto& p : numbered)
            if (p.entry.start == l.entries[i].start && p.entry.length == l.entries[i].length && l.entries[i].length)
                number = p.number;
        FillEntry(entries[i], l.style, l.entries[i], number);
    }
    *n = need;
    return STATUS_SUCCESS;
}

// Answers for the one object behind the handle: the whole disk as partition 0, or a partition or
// window with its table entry. Unlike DriveLayoutEx it also answers for a raw disk. The record is
// built locally and copied out at the end.
NTSTATUS PartitionInfoEx(const DiskFacts& d, void* out, uint32_t outLength, uint64_t* n)
{
    if (!out || outLength < sizeof(PARTITION_INFORMATION_EX))
        return STATUS_BUFFER_TOO_SMALL;
    const layout::DriveLayout& l = d.layout;
    PARTITION_INFORMATION_EX p {};
    if (d.target.partition == 0 && !d.target.window) {
        // the whole disk
        layout::LayoutEntry whole;
        whole.length = d.diskSize;
        FillEntry(p, l.style, whole, 0);
        // FillEntry has just marked a raw disk as MBR; this puts the true style back.
        p.PartitionStyle = l.style == layout::Style::Gpt ? PARTITION_STYLE_GPT
            : l.style == layout::Style::Mbr              ? PARTITION_STYLE_MBR
                                                         : PARTITION_STYLE_RAW;
    } else {
        bool found = false;
        for (const auto& e : DeviceNamespace::NumberPartitions(l))
            if (e.number == d.target.partition) {
                FillEntry(p, l.style, e.entry, e.number);
                found = true;
            }
        // The table may have no entry with this number. The answer then carries the extent and
        // number known from the target, with the type fields at the entry's defaults.
        if (!found) {
            layout::LayoutEntry e;
            e.start = d.target.base;
            e.length = d.target.length;
            FillEntry(p, l.style, e, d.target.partition);
        }
        // the kernel's or the window's own extent holds
        p.StartingOffset = static_cast<int64_t>(d.target.base);
        p.PartitionLength = static_cast<int64_t>(d.target.length);
    }
    std::memcpy(out, &p, sizeof p);
    *n = sizeof p;
    return STATUS_SUCCESS;
}

// the older requests know MBR disks only
PARTITION_INFORMATION OlderForm(const PARTITION_INFORMATION_EX& e)
{
    // Reads the MBR half of the union, so callers must have turned GPT records away first;
    // otherwise GUID bytes would be taken for a type and a boot flag.
    PARTITION_INFORMATION p {};
    p.StartingOffset = e.StartingOffset;
    p.PartitionLength = e.PartitionLength;
    p.HiddenSectors = e.Mbr.HiddenSectors;
    p.PartitionNumber = e.PartitionNumber;
    p.PartitionType = e.Mbr.PartitionType;
    p.BootIndicator = e.Mbr.BootIndicator;
    p.RecognizedPartition = e.Mbr.RecognizedPartition;
    p.RewritePartition = e.RewritePartition;
    return p;
}

// Builds the extended answer in a private buffer and shortens each record to the older form. This
// way the refusals for partitions, windows and raw disks, and the partition numbering, come from
// DriveLayoutEx alone.
NTSTATUS DriveLayout(const DiskFacts& d, void* out, uint32_t outLength, uint64_t* n)
{
    const size_t entries = d.layout.entries.size();
    // Sized by the same formula DriveLayoutEx uses, so its own length check passes and the
    // caller's buffer is judged only against the smaller older form.
    std::vector<uint8_t> ex(sizeof(DRIVE_LAYOUT_INFORMATION_EX) + entries * sizeof(PARTITION_INFORMATION_EX));
    uint64_t exLength = 0;
    NTSTATUS s = DriveLayoutEx(d, ex.data(), uint32_t(ex.size()), &exLength);
    if (s != STATUS_SUCCESS)
        return s;
    DRIVE_LAYOUT_INFORMATION_EX head;
    std::memcpy(&head, ex.data(), sizeof head);
    if (head.PartitionStyle != PARTITION_STYLE_MBR)
        return STATUS_INVALID_DEVICE_REQUEST;
    // With 4 entries this is 8 + 4 * 32 = 136 bytes, against 624 for the extended form.
    const size_t need = sizeof(DRIVE_LAYOUT_INFORMATION_HEAD) + head.PartitionCount * sizeof(PARTITION_INFORMATION);
    if (!out || outLength < need)
        return STATUS_BUFFER_TOO_SMALL;
    DRIVE_LAYOUT_INFORMATION_HEAD older { head.PartitionCount, head.MbrSignature };
    std::memcpy(out, &older, sizeof older);
    for (uint32_t i = 0; i < head.PartitionCount; ++i) {
        PARTITION_INFORMATION_EX e;
        std::memcpy(&e, ex.data() + sizeof head + i * sizeof e, sizeof e);
        const PARTITION_INFORMATION p = OlderForm(e);
        std::memcpy(static_cast<uint8_t*>(out) + sizeof older + i * sizeof p, &p, sizeof p);
    }
    *n = need;
    return STATUS_SUCCESS;
}

// Heads and sectors per track come from the catalog for a known disk, and from the kernel for a
// block device outside it. 255 and 63 stand in where neither gives usable values.
DISK_GEOMETRY_EX_HEAD GeometryOf(FileObject* f, const DiskFacts& d)
{
    DISK_GEOMETRY_EX_HEAD g {};
    g.BytesPerSector = d.bytesPerSector;
    g.TracksPerCylinder = d.known ? d.target.disk.heads : 255;
    g.SectorsPerTrack = d.known ? d.target.disk.sectorsPerTrack : 63;
    hd_geometry hg {};
    if (f->isBlock && !d.known && ioctl(f->fd, HDIO_GETGEO, &hg) == 0 && hg.heads && hg.sectors) {
        g.TracksPerCylinder = hg.heads;
        g.SectorsPerTrack = hg.sectors;
    }
    // Both values are replaced even if only one is zero, so the pair stays consistent, and the
    // division below cannot meet a zero from here.
    if (!g.TracksPerCylinder || !g.SectorsPerTrack)
        g.TracksPerCylinder = 255, g.SectorsPerTrack = 63;
    g.MediaType = IsRemovableDisk(d) ? kRemovableMedia : kFixedMedia;
    g.DiskSize = static_cast<int64_t>(d.diskSize);
    // Rounded down, so a partial last cylinder is not counted while DiskSize stays exact. With 255
    // heads, 63 sectors and 512 bytes a cylinder is 8225280 bytes, and a disk of 1000000000 bytes
    // has 121 of them.
    g.Cylinders
        = static_cast<int64_t>(d.diskSize / (uint64_t(g.TracksPerCylinder) * g.SectorsPerTrack * g.BytesPerSector));
    return g;
}

// the position of a disk among the catalog entries of its kind: hard disks keep their
// catalog number, CD/DVD and floppy drives count within their kind
uint32_t DeviceNumberOf(const DiskFacts& d)
{
    if (!d.target.disk.isCdRom && !d.target.disk.isFloppy)
        return d.target.disk.number;
    // Counts the entries of the same kind listed before this one. If the catalog holds a hard disk
    // 0, a CD drive 1, a hard disk 2 and a CD drive 3, drive 3 gets number 1.
    uint32_t n = 0;
    for (const auto& c : DeviceNamespace::CatalogDisks()) {
        if (c.number == d.target.disk.number)
            break;
        if (c.isCdRom == d.target.disk.isCdRom && c.isFloppy == d.target.disk.isFloppy)
            ++n;
    }
    return n;
}

// Builds the fixed descriptor followed by the model text, then copies as much as fits. The caller
// needs room for the 36 fixed bytes at least, and can see from Size how much a full answer takes.
NTSTATUS DeviceDescriptor(
    const DiskFacts& d, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* n)
{
    // Only the two leading 32-bit fields are required; the additional parameters may be missing.
    if (!in || inLength < 8)
        return STATUS_INVALID_PARAMETER;
    STORAGE_PROPERTY_QUERY q {};
    std::memcpy(&q, in, 8);
    if (q.PropertyId != StorageDeviceProperty || q.QueryType != PropertyStandardQuery)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (!out || outLength < sizeof(STORAGE_DEVICE_DESCRIPTOR))
        return STATUS_BUFFER_TOO_SMALL;
    const std::string& product = d.target.disk.model;
    // One byte more than the text, already zero, ends the string. A 4-letter model gives 36 + 4 +
    // 1 = 41 bytes, with the text at offset 36.
    std::vector<uint8_t> record(sizeof(STORAGE_DEVICE_DESCRIPTOR) + product.size() + 1, 0);
    STORAGE_DEVICE_DESCRIPTOR desc {};
    desc.Version = sizeof desc;
    desc.Size = static_cast<uint32_t>(record.size());
    desc.DeviceType = d.target.disk.isCdRom ? kScsiCdRom : kScsiDirectAccess;
    desc.RemovableMedia = IsRemovableDisk(d);
    desc.BusType = d.target.disk.busType;
    // Without a model the offset stays 0, as do the vendor, revision and serial number offsets,
    // which are not filled here.
    if (!product.empty()) {
        desc.ProductIdOffset = sizeof desc;
        std::memcpy(record.data() + sizeof desc, product.data(), product.size());
    }
    std::memcpy(record.data(), &desc, sizeof desc);
    const size_t copy = std::min<size_t>(record.size(), outLength);
    std::memcpy(out, record.data(), copy);
    *n = copy;
    return STATUS_SUCCESS;
}

// Takes the address from the name of a sysfs folder rather than from a SCSI call. Devices whose
// folder is not named by four numbers are refused as an invalid request.
NTSTATUS ScsiAddress(FileObject* f, void* out, uint32_t outLength, uint64_t* n)
{
    // "/sys/dev/block/M:m/device" leads to the "host:channel:target:lun" folder of the disk
    if (!f->isBlock)
        return STATUS_INVALID_DEVICE_REQUEST;
    struct stat st
    {
    };
    if (fstat(f->fd, &st) != 0)
        return STATUS_INVALID_DEVICE_REQUEST;
    const std::string link
        = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) + "/device";
    char resolved[PATH_MAX];
    if (!realpath(link.c_str(), resolved))
        return STATUS_INVALID_DEVICE_REQUEST;
    const std::string name = std::string(resolved).substr(std::string(resolved).rfind('/') + 1);
    unsigned host = 0, channel = 0, target = 0, lun = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "2:0:1:0" converts 4 items and passes, while "2:0:1:0x"
    // converts 5 and is refused, as is a name with fewer than four numbers.
    if (std::sscanf(name.c_str(), "%u:%u:%u:%u%c", &host, &channel, &target, &lun, &rest) != 4)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (!out || outLength < sizeof(SCSI_ADDRESS))
        return STATUS_BUFFER_TOO_SMALL;
    SCSI_ADDRESS a { sizeof(SCSI_ADDRESS), uint8_t(host), uint8_t(channel), uint8_t(target), uint8_t(lun) };
    std::memcpy(out, &a, sizeof a);
    *n = sizeof a;
    return STATUS_SUCCESS;
}

// the disk behind a handle that may change its table: a whole disk opened for writing
NTSTATUS TableDisk(FileObject* f, std::string& disk)
{
    if (f->isDir || f->inner || f->window)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (!f->writable)
        return STATUS_ACCESS_DENIED;
    DeviceTarget target;
    // A path Describe does not know is let through, so disks and image files outside the catalog
    // can have their tables changed too.
    if (DeviceNamespace::Describe(f->path, target) && (target.partition != 0 || target.window))
        return STATUS_INVALID_DEVICE_REQUEST; // a partition has no table of its own
    disk = f->path;
    return STATUS_SUCCESS;
}

void TakeGuid(layout::Guid& g, const GUID_BYTES& in)
{
    std::memcpy(g.data(), in.bytes, 16);
}

// the layout an IOCTL_DISK_SET_DRIVE_LAYOUT_EX input describes
NTSTATUS LayoutFromInput(const void* in, uint32_t inLength, layout::DriveLayout& l)
{
    DRIVE_LAYOUT_INFORMATION_EX head;
    if (!in || inLength < sizeof head)
        return STATUS_INVALID_PARAMETER;
    std::memcpy(&head, in, sizeof head);
    // Dividing the space that is left, instead of multiplying the count, keeps a huge count from
    // overflowing. The subtraction cannot wrap because inLength was checked above. An input of 624
    // bytes allows (624 - 48) / 144 = 4 entries.
    if ((head.PartitionStyle != PARTITION_STYLE_MBR && head.PartitionStyle != PARTITION_STYLE_GPT)
        || head.PartitionCount > (inLength - sizeof head) / sizeof(PARTITION_INFORMATION_EX))
        return STATUS_INVALID_PARAMETER;
    const bool gpt = head.PartitionStyle == PARTITION_STYLE_GPT;
    l = layout::DriveLayout {};
    l.style = gpt ? layout::Style::Gpt : layout::Style::Mbr;
    if (gpt)
        TakeGuid(l.diskGuid, head.Gpt.DiskId);
    else
        l.signature = head.MbrSignature;
    for (uint32_t i = 0; i < head.PartitionCount; ++i) {
        PARTITION_INFORMATION_EX p;
        // Copied out because the input pointer has no promised alignment.
        std::memcpy(&p, static_cast<const uint8_t*>(in) + sizeof head + i * sizeof p, sizeof p);
        // The records hold signed offsets and the layout unsigned ones, so a negative value would
        // turn into an enormous one in the casts below.
        if (p.StartingOffset < 0 || p.PartitionLength < 0)
            return STATUS_INVALID_PARAMETER;
        layout::LayoutEntry e;
        e.start = static_cast<uint64_t>(p.StartingOffset);
        e.length = static_cast<uint64_t>(p.PartitionLength);
        e.number = p.PartitionNumber;
        e.rewrite = p.RewritePartition;
        if (gpt) {
            TakeGuid(e.typeGuid, p.Gpt.PartitionType);
            TakeGuid(e.uniqueGuid, p.Gpt.PartitionId);
            // The name may fill all 36 units without a terminator, so the scan stops at the
            // array's end as well as at a zero.
            size_t n = 0;
            while (n < 36 && p.Gpt.Name[n])
                ++n;
            e.name.assign(p.Gpt.Name, n);
            e.recognised = e.length != 0;
        } else {
            e.type = p.Mbr.PartitionType;
            e.boot = p.Mbr.BootIndicator != 0;
            e.hiddenSectors = p.Mbr.HiddenSectors;
            // Recomputed from the type; the caller's RecognizedPartition is not used. An empty
            // slot (type 0) and a container both come out as not recognised.
            e.recognised = e.type && !layout::IsContainerType(e.type);
        }
        l.entries.push_back(std::move(e));
    }
    return STATUS_SUCCESS;
}

// Carries out the four codes that write or re-read a table. TableDisk checks the handle before
// anything else, so a refused call leaves both the disk and the cached facts alone.
NTSTATUS ChangeTable(FileObject* f, uint32_t code, const void* in, uint32_t inLength)
{
    std::string disk;
    if (NTSTATUS s = TableDisk(f, disk); s != STATUS_SUCCESS)
        return s;
    f->diskFacts.reset(); // the next question reads the new table
    switch (code) {
    case IOCTL_DISK_SET_DRIVE_LAYOUT_EX: {
        layout::DriveLayout l;
        NTSTATUS s = LayoutFromInput(in, inLength, l);
        return s == STATUS_SUCCESS ? layout::SetDriveLayout(disk, l) : s;
    }
    case IOCTL_DISK_CREATE_DISK: {
        CREATE_DISK c;
        if (!in || inLength < sizeof c)
            return STATUS_INVALID_PARAMETER;
        std::memcpy(&c, in, sizeof c);
        if (c.PartitionStyle == PARTITION_STYLE_MBR)
            return layout::CreateDisk(disk, layout::MbrDisk { c.MbrSignature });
        if (c.PartitionStyle != PARTITION_STYLE_GPT)
            return STATUS_INVALID_PARAMETER;
        layout::GptDisk g;
        TakeGuid(g.diskGuid, c.Gpt.DiskId);
        return layout::CreateDisk(disk, g);
    }
    case IOCTL_DISK_DELETE_DRIVE_LAYOUT:
        return layout::DeleteDriveLayout(disk);
    default: // IOCTL_DISK_UPDATE_PROPERTIES
        return layout::UpdateProperties(disk);
    }
}

} // namespace

// Returns whether the code belongs here, not whether it succeeded: true means status holds the
// result, false leaves status untouched for the caller to try elsewhere. *n is set only by answers
// that return data successfully.
bool AnswerDiskControl(FileObject* f, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
    uint64_t* n, NTSTATUS& status)
{
    // This first pass only sorts the codes, so that foreign ones are turned down before any disk
    // is read and table changes never go through the cached facts.
    switch (code) {
    case IOCTL_DISK_GET_DRIVE_LAYOUT:
    case IOCTL_DISK_GET_PARTITION_INFO:
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
    case IOCTL_DISK_GET_PARTITION_INFO_EX:
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
    case IOCTL_STORAGE_QUERY_PROPERTY:
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS:
    case IOCTL_SCSI_GET_ADDRESS:
        break;
    case IOCTL_DISK_SET_DRIVE_LAYOUT_EX:
    case IOCTL_DISK_CREATE_DISK:
    case IOCTL_DISK_DELETE_DRIVE_LAYOUT:
    case IOCTL_DISK_UPDATE_PROPERTIES:
        status = ChangeTable(f, code, in, inLength);
        return true;
    default:
        return false;
    }
    if (f->isDir || f->inner) {
        status = STATUS_INVALID_DEVICE_REQUEST;
        return true;
    }
    // Taken only after the table-changing codes have returned, since they reset the facts this
    // reference points into.
    const DiskFacts& d = CachedFactsOf(f);
    switch (code) {
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
        status = DriveLayoutEx(d, out, outLength, n);
        break;
    case IOCTL_DISK_GET_PARTITION_INFO_EX:
        status = PartitionInfoEx(d, out, outLength, n);
        break;
    case IOCTL_DISK_GET_DRIVE_LAYOUT:
        status = DriveLayout(d, out, outLength, n);
        break;
    case IOCTL_DISK_GET_PARTITION_INFO: {
        // The extended answer goes into a local record with its own length, so the caller's buffer
        // and *n stay untouched until the style and the older size have been checked.
        PARTITION_INFORMATION_EX e;
        uint64_t length = 0;
        status = PartitionInfoEx(d, &e, sizeof e, &length);
        if (status == STATUS_SUCCESS && e.PartitionStyle == PARTITION_STYLE_GPT)
            status = STATUS_INVALID_DEVICE_REQUEST;
        else if (status == STATUS_SUCCESS && (!out || outLength < sizeof(PARTITION_INFORMATION)))
            status = STATUS_BUFFER_TOO_SMALL;
        if (status == STATUS_SUCCESS) {
            const PARTITION_INFORMATION p = OlderForm(e);
            std::memcpy(out, &p, sizeof p);
            *n = sizeof p;
        }
        break;
    }
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX: {
        const DISK_GEOMETRY_EX_HEAD g = GeometryOf(f, d);
        // Both requests share one record: the plain geometry is its leading part, and the extended
        // form goes on with the disk size.
        const size_t size = code == IOCTL_DISK_GET_DRIVE_GEOMETRY ? sizeof(DISK_GEOMETRY) : sizeof g;
        if (!out || outLength < size) {
            status = STATUS_BUFFER_TOO_SMALL;
            break;
        }
        std::memcpy(out, &g, size);
        *n = size;
        status = STATUS_SUCCESS;
        break;
    }
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
        // Outside the catalog there is no disk number to report.
        if (!d.known) {
            status = STATUS_INVALID_DEVICE_REQUEST;
            break;
        }
        if (!out || outLength < sizeof(STORAGE_DEVICE_NUMBER)) {
            status = STATUS_BUFFER_TOO_SMALL;
            break;
        }
        STORAGE_DEVICE_NUMBER number { d.target.disk.isCdRom ? kDeviceTypeCdRom : kDeviceTypeDisk, DeviceNumberOf(d),
            d.target.partition };
        std::memcpy(out, &number, sizeof number);
        *n = sizeof number;
        status = STATUS_SUCCESS;
        break;
    }
    case IOCTL_STORAGE_QUERY_PROPERTY:
        status = DeviceDescriptor(d, in, inLength, out, outLength, n);
        break;
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
        if (!d.known || (d.target.partition == 0 && !d.target.window)) {
            status = STATUS_INVALID_DEVICE_REQUEST; // only partitions of catalog disks are volumes with extents
            break;
        }
        // Always a single extent, because a partition or window is one stretch of one disk: 8 + 24
        // = 32 bytes.
        const size_t size = sizeof(VOLUME_DISK_EXTENTS_HEAD) + sizeof(DISK_EXTENT);
        if (!out || outLength < size) {
            status = STATUS_BUFFER_TOO_SMALL;
            break;
        }
        VOLUME_DISK_EXTENTS_HEAD head { 1, 0 };
        DISK_EXTENT extent { DeviceNumberOf(d), 0, static_cast<int64_t>(d.target.base),
            static_cast<int64_t>(d.target.length) };
        std::memcpy(out, &head, sizeof head);
        std::memcpy(static_cast<uint8_t*>(out) + sizeof head, &extent, sizeof extent);
        *n = size;
        status = STATUS_SUCCESS;
        break;
    }
    case IOCTL_SCSI_GET_ADDRESS:
        status = ScsiAddress(f, out, outLength, n);
        break;
    }
    return true;
}

} // namespace native
