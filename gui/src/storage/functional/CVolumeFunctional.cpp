/*
 * Fills a volume object from the running system through NT volume and disk requests. The
 * constructor that knows just a device name calls QueryVolume, which opens the device, reads file
 * system, sizes and partition facts, then runs QueryVolumeDetails before QueryVolumeExtents,
 * because extents are classed by the partition type the details store. The other constructor gets
 * extents and sizes from its caller and runs the details over them. RefreshVolumeFacts repeats a
 * smaller set of requests on an existing object. A device that cannot be opened raises no error:
 * the object keeps the values it already has.
 */
#include "gui/src/storage/functional/CVolumeFunctional.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/windows_system/CSystemObject.h"
#include "gui/src/storage/windows_system/DriveLetters.h"
#include "platform/native/DiskControl.h"
#include "platform/native/NtFile.h"
#include "platform/native/layout/DriveLayout.h"

#include <cstring>
#include <new>
#include <vector>

namespace storage {

namespace {

using namespace native;

constexpr size_t kBufferSize = 4096;
constexpr size_t kExtentsBufferSize = 56;
constexpr int32_t kUnitFunctional = 4;
constexpr uint8_t kDynamicPartitionType = 0x42;
constexpr uint32_t kDeviceCdRomFileSystem = 3, kDeviceDvd = 51;

// Reads the GPT arm of the union in the partition record, which holds meaning only for a GPT
// partition. Callers therefore test PartitionStyle before they call it.
bool IsEfiOrReserved(const PARTITION_INFORMATION_EX& p)
{
    namespace GptType = native::layout::GptType;
    return std::memcmp(p.Gpt.PartitionType.bytes, GptType::kEfiSystem.data(), 16) == 0
        || std::memcmp(p.Gpt.PartitionType.bytes, GptType::kMicrosoftReserved.data(), 16) == 0;
}

// The whole buffer is cleared before the request, so whatever a short answer does not cover reads
// as zero rather than as leftovers. The size offered to the system is the vector's current size,
// so the vector must be sized first.
NTSTATUS QueryFs(HANDLE h, std::vector<uint8_t>& buffer, uint32_t cls)
{
    IO_STATUS_BLOCK iosb {};
    std::fill(buffer.begin(), buffer.end(), 0);
    return NtQueryVolumeInformationFile(h, &iosb, buffer.data(), uint32_t(buffer.size()), cls);
}

// The partition facts of a volume: the extended request in the XP family, else the older
// one (MBR disks only), given in the extended form.
NTSTATUS PartitionFacts(HANDLE h, bool xp, PARTITION_INFORMATION_EX& p)
{
    IO_STATUS_BLOCK iosb {};
    // Cleared up front so that no caller sees stack garbage, whichever of the two requests runs
    // and whether or not it succeeds.
    std::memset(&p, 0, sizeof p);
    if (xp)
        return NtDeviceIoControlFile(h, &iosb, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &p, sizeof p);
    PARTITION_INFORMATION older {};
    const NTSTATUS s = NtDeviceIoControlFile(h, &iosb, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &older, sizeof older);
    if (s != STATUS_SUCCESS)
        return s;
    p = ExtendedForm(older);
    return s;
}

// With all false only usedBytes changes, and the stored cluster size and counts stay. The cluster
// size used for it is the one just reported, not the stored one.
void TakeSizes(CVolume& v, const FILE_FS_SIZE_INFORMATION& s, bool all)
{
    const uint32_t clusterSize = s.SectorsPerAllocationUnit * s.BytesPerSector;
    const uint64_t total = uint64_t(s.TotalAllocationUnits), free = uint64_t(s.AvailableAllocationUnits);
    if (all) {
        v.clusterSize = clusterSize;
        v.totalClusters = total;
        v.freeClusters = free;
        // Widened before multiplying, since the product of two 32-bit sized values would wrap at 4
        // GB.
        v.size = uint64_t(clusterSize) * total;
    }
    // Free clusters are capped at the total so that the unsigned subtraction cannot wrap. For
    // example, 1000 clusters with 250 free at 4096 bytes give 750 * 4096 = 3072000 used bytes.
    v.usedBytes = (total - std::min(free, total)) * clusterSize;
}

// Gives an empty name on any status but success, and LiveFileSystemKind then gets that empty name.
std::u16string FileSystemName(HANDLE h, std::vector<uint8_t>& buffer)
{
    if (QueryFs(h, buffer, FileFsAttributeInformation) != STATUS_SUCCESS)
        return {};
    FILE_FS_ATTRIBUTE_INFORMATION a;
    std::memcpy(&a, buffer.data(), offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName));
    // The reported length is in bytes, so it is halved for UTF-16 units: "NTFS" reports 8 and
    // gives 4. Capping it at the room behind the fixed part keeps the copy inside the buffer.
    const size_t chars = std::min<size_t>(a.FileSystemNameLength,
                             buffer.size() - offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName))
        / 2;
    std::u16string name(chars, u'\0');
    std::memcpy(name.data(), buffer.data() + offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName), chars * 2);
    return name;
}

// Gives 0 if the lookup writes no letter; callers take 0 as "no letter".
uint16_t LetterOf(const basement::CUString& device)
{
    uint16_t letter = 0;
    windows_system::GetDriveLetter(device.c_str(), &letter);
    return letter;
}

// QueryVolume of a volume named by its device
void QueryVolume(CVolume& v)
{
    HANDLE h = nullptr;
    if (OpenVolume(&h, v.GetDeviceName()) != STATUS_SUCCESS)
        return;
    std::vector<uint8_t> buffer;
    try {
        // An exception must not leave this function with the handle open, so a failed allocation
        // closes it and gives up.
        buffer.assign(kBufferSize, 0);
    } catch (...) {
        NtClose(h);
        return;
    }
    v.fileSystem = LiveFileSystemKind(FileSystemName(h, buffer));
    IO_STATUS_BLOCK iosb {};
    FILE_FS_SIZE_INFORMATION size {};
    if (NtQueryVolumeInformationFile(h, &iosb, &size, sizeof size, FileFsSizeInformation) == STATUS_SUCCESS)
        TakeSizes(v, size, true);
    FILE_FS_DEVICE_INFORMATION device {};
    if (NtQueryVolumeInformationFile(h, &iosb, &device, sizeof device, FileFsDeviceInformation) == STATUS_SUCCESS
        && (device.Characteristics & FILE_FLOPPY_DISKETTE))
        v.flags = VolumeBasic;
    SystemVersion system;
    PARTITION_INFORMATION_EX p;
    if (PartitionFacts(h, system->IsXPFamily(), p) == STATUS_SUCCESS) {
        v.partitionNumber = p.PartitionNumber;
        if (p.PartitionStyle == PARTITION_STYLE_MBR) {
            v.bootIndicator = p.Mbr.BootIndicator ? 0x80 : 0;
            // The flags are assigned here, not combined. This has to come before
            // QueryVolumeDetails and QueryVolumeExtents, which add their own bits to them.
            v.flags = p.Mbr.BootIndicator ? VolumeActive : 0;
        }
    }
    v.driveLetter = LetterOf(v.GetDeviceName());
    // The details must come first: they set partitionType, which QueryVolumeExtents needs to tell
    // dynamic extents from plain partitions. Seen from the details, the extent list is still empty
    // at this point, so their steps on a first or single extent do nothing.
    QueryVolumeDetails(v, h);
    QueryVolumeExtents(v, h);
    NtClose(h);
}

} // namespace

// The comparison is exact and case-sensitive. These three names are caught before the model's own
// lookup, which receives every other name, the empty one included.
FileSystemKind LiveFileSystemKind(const std::u16string& name)
{
    if (name == u"ext3" || name == u"ext4")
        return FileSystemExt;
    if (name == u"ext2")
        return FileSystemExt2;
    return FileSystemKindFromName(name.c_str(), name.size());
}

// Needs an open handle, which stays the caller's to close. What it does depends on the volume's
// present state: the first extent is marked, and a single extent is measured, only if the list was
// filled beforehand, and a label or letter already found is not replaced by the fallbacks.
void QueryVolumeDetails(CVolume& v, HANDLE h)
{
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(kBufferSize, 0);
    } catch (...) {
        return;
    }
    // 1. serial number, creation time, label
    if (QueryFs(h, buffer, FileFsVolumeInformation) == STATUS_SUCCESS) {
        FILE_FS_VOLUME_INFORMATION info;
        // Only the fixed head is copied into the struct; the label follows it in the buffer with a
        // variable length and is taken separately.
        const size_t head = offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel);
        std::memcpy(&info, buffer.data(), head);
        v.serialNumber = info.VolumeSerialNumber;
        v.creationTime = static_cast<uint64_t>(info.VolumeCreationTime);
        // Label length is in bytes and is bounded by the buffer, as for the file-system name. A
        // label of 10 bytes gives 5 characters.
        const size_t chars = std::min<size_t>(info.VolumeLabelLength, buffer.size() - head) / 2;
        std::u16string label(chars, u'\0');
        std::memcpy(label.data(), buffer.data() + head, chars * 2);
        v.GetLabel().Assign(label.c_str());
    }

    // 2. partition data
    v.partitionType = 0;
    SystemVersion system;
    PARTITION_INFORMATION_EX p;
    const bool partitionRead = PartitionFacts(h, system->IsXPFamily(), p) == STATUS_SUCCESS;
    bool mbrFacts = false;
    if (partitionRead && p.PartitionStyle == PARTITION_STYLE_MBR) {
        mbrFacts = true;
        v.partitionType = p.Mbr.PartitionType;
        v.bootIndicator = p.Mbr.BootIndicator ? 0x80 : 0;
        if (p.Mbr.BootIndicator || p.Mbr.RecognizedPartition)
            v.flags |= VolumeActive;
    } else if (partitionRead && p.PartitionStyle == PARTITION_STYLE_GPT && IsEfiOrReserved(p)) {
        if (!v.GetRegionList().empty())
            v.GetRegionList().front()->flags |= RegionGptReserved;
        v.flags |= VolumeEfiOrReserved;
        // The GPT partition name only stands in for a missing label; a label read in step 1 wins.
        if (v.GetLabel().IsEmpty()) {
            // The GPT name field holds 36 UTF-16 units and may fill them all without a terminator.
            // The 37th unit stays zero and ends the string.
            char16_t name[37] = {};
            std::memcpy(name, p.Gpt.Name, sizeof p.Gpt.Name);
            v.GetLabel().Assign(name);
        }
    }

    // 3. a basic volume's single extent and sizes
    if ((v.flags & VolumeBasic) && v.GetRegionCount() == 1) {
        CRegion& extent = *v.GetRegionList().front();
        // mbrFacts guards the offsets: without it a failed request would overwrite the extent with
        // zeros.
        if (mbrFacts) {
            extent.start = static_cast<uint64_t>(p.StartingOffset);
            extent.length = static_cast<uint64_t>(p.PartitionLength);
            v.partitionNumber = p.PartitionNumber;
        }
        IO_STATUS_BLOCK iosb {};
        if (extent.flags != RegionFree) {
            FILE_FS_SIZE_INFORMATION size {};
            if (NtQueryVolumeInformationFile(h, &iosb, &size, sizeof size, FileFsSizeInformation) == STATUS_SUCCESS)
                TakeSizes(v, size, true);
        }
        FILE_FS_DEVICE_INFORMATION device {};
        if (NtQueryVolumeInformationFile(h, &iosb, &device, sizeof device, FileFsDeviceInformation) == STATUS_SUCCESS
            && (device.DeviceType == FILE_DEVICE_CD_ROM || device.DeviceType == kDeviceCdRomFileSystem
                || device.DeviceType == kDeviceDvd)) {
            // Optical media may report no file-system size. The extent's length then serves as
            // both size and used bytes, and the cluster count is rounded down: 10000 bytes in
            // clusters of 2048 give 4. A zero cluster size skips the division.
            if (v.size == 0 && extent.length) {
                v.size = v.usedBytes = extent.length;
                if (v.clusterSize)
                    v.totalClusters = extent.length / v.clusterSize;
            }
            if (v.driveLetter == 0)
                v.driveLetter = LetterOf(v.GetDeviceName());
        }
    }
    // 4. the letter
    if (v.driveLetter == 0)
        v.driveLetter = LetterOf(v.GetDeviceName());
}

// Appends to the extent list without clearing it, so a second call on the same volume would list
// its extents twice. The regions are made with new and the volume does not delete them; they must
// end up with the drive that owns them. If memory runs out midway, those already appended stay in
// the list.
NTSTATUS QueryVolumeExtents(CVolume& v, HANDLE h)
{
    std::vector<uint8_t> buffer;
    // Records the failure in the shared error information and returns the matching status, so each
    // exit for lack of memory reports alike.
    auto noMemory = [] {
        basement::CErrorInformation::GetInstance().Set(
            STATUS_INSUFFICIENT_RESOURCES, basement::ModuleStorage, kUnitFunctional, __LINE__, basement::ErrorNoMemory);
        return STATUS_INSUFFICIENT_RESOURCES;
    };
    try {
        buffer.assign(kExtentsBufferSize, 0);
    } catch (...) {
        return noMemory();
    }
    IO_STATUS_BLOCK iosb {};
    NTSTATUS s = NtDeviceIoControlFile(
        h, &iosb, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(), uint32_t(buffer.size()));
    // The first try uses a small fixed buffer. On overflow the answer still begins with the number
    // of extents, which sizes the second try: 5 extents of 24 bytes ask for 5 * 24 + 32 = 152
    // bytes.
    if (s == STATUS_BUFFER_OVERFLOW) {
        uint32_t count = 0;
        std::memcpy(&count, buffer.data(), 4);
        try {
            buffer.assign(size_t(count) * sizeof(DISK_EXTENT) + 32, 0);
        } catch (...) {
            return noMemory();
        }
        s = NtDeviceIoControlFile(
            h, &iosb, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(), uint32_t(buffer.size()));
    }
    if (s == STATUS_SUCCESS) {
        uint32_t count = 0;
        std::memcpy(&count, buffer.data(), 4);
        // The loop is bound by what fits in the buffer as well as by the reported count, so a
        // count larger than the answer cannot lead to reads past the end.
        const size_t room = (buffer.size() - sizeof(VOLUME_DISK_EXTENTS_HEAD)) / sizeof(DISK_EXTENT);
        for (uint32_t i = 0; i < count && i < room; ++i) {
            DISK_EXTENT e;
            std::memcpy(&e, buffer.data() + sizeof(VOLUME_DISK_EXTENTS_HEAD) + i * sizeof e, sizeof e);
            // partitionType is nonzero only after an MBR answer to QueryVolumeDetails, so without
            // one the extents are taken as plain partitions.
            const bool dynamic = v.partitionType == kDynamicPartitionType;
            auto* region = new (std::nothrow) CRegion(static_cast<uint64_t>(e.StartingOffset),
                static_cast<uint64_t>(e.ExtentLength), dynamic ? RegionDynamicExtent : RegionPartition, e.DiskNumber);
            if (!region)
                return noMemory();
            v.GetRegionList().push_back(region);
            v.flags |= dynamic ? VolumeDynamic : VolumeBasic;
        }
    }
    SystemVersion system;
    PARTITION_INFORMATION_EX p;
    // Repeats the EFI and reserved check of the details because the first region exists only now
    // and could not be marked there. The outcome does not alter the returned status, which is that
    // of the extents request.
    if (system->IsXPFamily() && PartitionFacts(h, true, p) == STATUS_SUCCESS && p.PartitionStyle == PARTITION_STYLE_GPT
        && IsEfiOrReserved(p)) {
        if (!v.GetRegionList().empty())
            v.GetRegionList().front()->flags |= RegionGptReserved;
        v.flags |= VolumeEfiOrReserved;
    }
    return s;
}

void RefreshVolumeFacts(CVolume& v)
{
    // Works on a copy of the name while the volume's own fields are rewritten.
    const basement::CUString name(v.GetDeviceName());
    HANDLE h = nullptr;
    if (OpenVolume(&h, name) != STATUS_SUCCESS)
        return;
    std::vector<uint8_t> buffer(kBufferSize, 0);
    v.fileSystem = LiveFileSystemKind(FileSystemName(h, buffer));
    IO_STATUS_BLOCK iosb {};
    FILE_FS_SIZE_INFORMATION size {};
    // Only a basic volume takes over all sizes. For others the stored size and cluster counts are
    // kept and just the used bytes are brought up to date.
    if (NtQueryVolumeInformationFile(h, &iosb, &size, sizeof size, FileFsSizeInformation) == STATUS_SUCCESS)
        TakeSizes(v, size, (v.flags & VolumeBasic) != 0);
    FILE_FS_DEVICE_INFORMATION device {};
    NtQueryVolumeInformationFile(h, &iosb, &device, sizeof device, FileFsDeviceInformation);
    v.driveLetter = LetterOf(v.GetDeviceName());
    NtClose(h);
}

CVolumeFunctional::CVolumeFunctional(const basement::CUString& deviceName, const CRegion* region)
{
    deviceNameText = deviceName;
    QueryVolume(*this);
    const uint16_t systemLetter = windows_system::CNativeSystemObject::GetSystemDriveLetter();
    // The first test keeps a volume without a letter from matching a system letter of 0.
    if (driveLetter && driveLetter == systemLetter)
        flags |= VolumeSystem;
    if (region && extentList.size() == 1) {
        CRegion& extent = *extentList.front();
        // The extent must lie strictly inside the container at both ends. With a container from
        // 1000 to 9000, an extent from 1063 to 5000 is marked.
        if (region->start < extent.start && extent.start + extent.length < region->start + region->length)
            extent.flags |= RegionInExtended;
    }
    // Links back to the volume are set last, once the extent list is complete.
    for (CRegion* extent : extentList)
        extent->SetVolume(this);
}

CVolumeFunctional::CVolumeFunctional(const RegionList& extents, uint64_t size_, uint64_t totalClusters_,
    uint64_t freeClusters_, uint32_t clusterSize_, uint16_t flags_, uint16_t fileSystem_,
    const basement::CUString& deviceName, const MountPointList* mountPoints_, uint16_t driveLetter_,
    const MountPointList* secondMountPoints_)
{
    // All given values go in before the device is asked, because QueryVolumeDetails reads flags,
    // extents and letter to decide its steps. For a basic volume with one extent it may replace
    // the given sizes with those of the device.
    deviceNameText = deviceName;
    extentList = extents;
    size = size_;
    totalClusters = totalClusters_;
    freeClusters = freeClusters_;
    clusterSize = clusterSize_;
    flags = flags_;
    fileSystem = fileSystem_;
    driveLetter = driveLetter_;
    // Same capped subtraction as in TakeSizes, so more free clusters than clusters in all give 0
    // used bytes.
    usedBytes = (totalClusters_ - std::min(freeClusters_, totalClusters_)) * clusterSize_;
    // A first value derived from the flags; an MBR answer in the details overrides it.
    bootIndicator = (flags_ & VolumeActive) ? 0x80 : 0;
    if (mountPoints_)
        mountPoints = *mountPoints_;
    if (secondMountPoints_)
        secondMountPoints = *secondMountPoints_;
    HANDLE h = nullptr;
    if (OpenVolume(&h, deviceNameText) == STATUS_SUCCESS) {
        QueryVolumeDetails(*this, h);
        NtClose(h);
    }
    for (CRegion* extent : extentList)
        extent->SetVolume(this);
}

CVolumeFunctional::~CVolumeFunctional() = default;

} // namespace storage
