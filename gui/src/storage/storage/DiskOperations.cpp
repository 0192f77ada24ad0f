// Whole-disk operations of the local storage: clearing a drive, new empty MBR and GPT
// tables, the MBR boot code, and wiping a drive, region or volume with one byte value.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/functional/DiskSignature.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"
#include "platform/native/DiskControl.h"
#include "platform/native/NtFile.h"
#include "platform/native/layout/DriveLayout.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace storage {

// Destructive work on a whole drive: an empty partition table is made, boot code goes into a blank
// first sector, and a drive, region or volume is overwritten with one byte value. ClearDrive
// deletes partitions first and then hands over to InitializeDisk, which lets a client try, falls
// back to CreateEmptyTable, refreshes the lists and ends in WriteBootCode. WipeArea settles on a
// device, an offset and a length and gives WipeBlocks a callback that does the writing, while
// WipeBlocks counts blocks and reports progress. InitializeDisk and WipeArea check that the target
// is not in use before they change it.
NTSTATUS OpenReadWrite(native::HANDLE* handle, const basement::CUString& name);

namespace {

using namespace native;

// A 4096-byte read is a whole number of sectors on drives with 512-byte and with 4096-byte
// sectors.
constexpr uint32_t kBootSectorBytes = 4096;
constexpr uint32_t kWipeBlock = 262144;
constexpr int32_t kWipeMessage = 10;
constexpr uint64_t kReportEveryMs = 1000;
// The four signature bytes lie at 440 to 443 of the boot sector, in front of the partition entries
// that start at 446.
constexpr size_t kSignatureOffset = 440;

// Memory from std::aligned_alloc has to go back through free; the default delete of unique_ptr
// would not match it.
struct FreeAligned
{
    void operator()(void* p) const { std::free(p); }
};

// The steady clock does not run backwards, so the unsigned time difference in WipeBlocks can't
// wrap when the system time is set back.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// a new GPT disk id: random, version 4
layout::Guid NewDiskGuid()
{
    layout::Guid g {};
    std::random_device device;
    for (size_t i = 0; i < 16; i += 4) {
        const uint32_t v = device();
        std::memcpy(g.data() + i, &v, 4);
    }
    // The third GUID field is stored little-endian, so the version sits in the high half of byte
    // 7, not byte 6: 0xAB becomes 0x4B. Byte 8 then gets the variant bits 10 on top: 0xFF becomes
    // 0xBF.
    g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

// the native step of a disk initialisation: the old table removed, a new empty one made
NTSTATUS CreateEmptyTable(const CDrive& drive, bool gpt)
{
    HANDLE h = nullptr;
    NTSTATUS s = OpenReadWrite(&h, drive.GetDeviceName());
    if (s != STATUS_SUCCESS)
        return s;
    IO_STATUS_BLOCK iosb {};
    // The status of the removal is not looked at; whether the step succeeded is decided by the
    // create request below.
    NtDeviceIoControlFile(h, &iosb, IOCTL_DISK_DELETE_DRIVE_LAYOUT, nullptr, 0, nullptr, 0);
    CREATE_DISK create {};
    if (gpt) {
        create.PartitionStyle = PARTITION_STYLE_GPT;
        const layout::Guid id = NewDiskGuid();
        std::memcpy(create.Gpt.DiskId.bytes, id.data(), 16);
    } else {
        create.PartitionStyle = PARTITION_STYLE_MBR;
        create.MbrSignature = NewDiskSignature();
    }
    s = NtDeviceIoControlFile(h, &iosb, IOCTL_DISK_CREATE_DISK, &create, sizeof create, nullptr, 0);
    // A new table is announced to the disk driver only once it exists. A failure here does not
    // change the result, because s keeps the status of the create request.
    if (s == STATUS_SUCCESS)
        NtDeviceIoControlFile(h, &iosb, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0);
    NtClose(h);
    return s;
}

} // namespace

// Reads the start of the device and changes it only when its first byte is zero. A sector that
// already has code gives STATUS_SUCCESS without a write and without a refresh.
NTSTATUS CStorageLib::WriteBootCode(const basement::CUString& name)
{
    if (name.IsEmpty())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    HANDLE h = nullptr;
    NTSTATUS s = OpenReadWrite(&h, name);
    if (s != STATUS_SUCCESS)
        return Fail(s, __LINE__, basement::ErrorSystemCall);
    std::unique_ptr<uint8_t, FreeAligned> page(static_cast<uint8_t*>(std::aligned_alloc(4096, kBootSectorBytes)));
    if (!page) {
        NtClose(h);
        return Fail(STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorSystemCall);
    }
    IO_STATUS_BLOCK iosb {};
    const uint64_t at = 0;
    s = NtReadFile(h, &iosb, page.get(), kBootSectorBytes, &at);
    // A short read comes with a success status, so it is turned into STATUS_END_OF_FILE; otherwise
    // the caller would be told that all went well.
    if (s != STATUS_SUCCESS || iosb.Information != kBootSectorBytes) {
        NtClose(h);
        return Fail(s == STATUS_SUCCESS ? STATUS_END_OF_FILE : s, __LINE__, basement::ErrorSystemCall);
    }
    uint8_t* sector = page.get();
    bool written = false;
    if (sector[0] == 0) {
        // boot code over an empty first sector only: code someone put there stays
        const auto& code = layout::BootCode();
        std::memcpy(sector, code.data(), code.size());
        const uint32_t signature = NewDiskSignature();
        // Lowest byte first: the signature 0x12345678 is stored as 78 56 34 12 at offsets 440 to
        // 443.
        for (int i = 0; i < 4; ++i)
            sector[kSignatureOffset + size_t(i)] = static_cast<uint8_t>(signature >> (8 * i));
        sector[510] = 0x55;
        sector[511] = 0xAA;
        s = NtWriteFile(h, &iosb, sector, 512, &at); // the first sector, nothing behind it
        if (s != STATUS_SUCCESS)
            Fail(s, __LINE__, basement::ErrorSystemCall);
        written = true;
    }
    // The handle is closed before Refresh enumerates the devices again, so the new look at the
    // drive does not meet this open one.
    NtClose(h);
    if (written && s == STATUS_SUCCESS)
        Refresh(nullptr, nullptr, 0);
    return s;
}

NTSTATUS CStorageLib::InitializeDisk(CDrive* drive, bool gpt)
{
    if (!drive)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (NTSTATUS s = CheckDriveNotInUse(drive); s != STATUS_SUCCESS)
        return s;
    // The name is taken before Refresh runs, because Refresh deletes the CDrive of a device it no
    // longer finds, and the boot code step still needs the name.
    const basement::CUString name(drive->GetDeviceName());
    if (!InitializeDiskThroughClient(*this, drive, gpt)) {
        NTSTATUS s = CreateEmptyTable(*drive, gpt);
        if (s != STATUS_SUCCESS)
            return Fail(s, __LINE__, basement::ErrorSystemCall); // the step's own status, no boot code
    }
    Refresh(nullptr, nullptr, 0);
    return WriteBootCode(name);
}

NTSTATUS CStorageLib::InitializeDiskMbr(CDrive* drive)
{
    return InitializeDisk(drive, false);
}

NTSTATUS CStorageLib::InitializeDiskGpt(CDrive* drive)
{
    return InitializeDisk(drive, true);
}

// An MBR or GPT disk is basic already and goes straight to the boot code. A disk that needs
// converting is offered to the client first, and InitializeDisk with an MBR table is the fallback.
NTSTATUS CStorageLib::RevertDiskToBasic(CDrive* drive)
{
    if (!drive)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const basement::CUString name(drive->GetDeviceName());
    if (drive->kind == DriveKindMbr || drive->kind == DriveKindGpt)
        return WriteBootCode(name);
    if (drive->kind >= DriveKindCdDvd) {
        Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        return WriteBootCode(name);
    }
    // through the disk-management client where one answers, else an empty MBR table
    if (RevertDiskThroughClient(*this, drive)) {
        Refresh(nullptr, nullptr, 0);
        return WriteBootCode(name);
    }
    return InitializeDisk(drive, false);
}

NTSTATUS CStorageLib::ClearDrive(CDrive* drive)
{
    if (!drive)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const RegionList& regions = drive->GetRegionList();
    // One region from offset 0 without table, system or reserved flags means an MBR drive with
    // nothing on it to clear, so success is returned before the in-use check.
    if (drive->kind == DriveKindMbr && regions.size() == 1 && regions.front()->start == 0
        && !(regions.front()->flags & (RegionTableTrack | RegionSystemArea | RegionGptReserved)))
        return STATUS_SUCCESS;
    if (NTSTATUS s = CheckDriveNotInUse(drive); s != STATUS_SUCCESS)
        return s;
    // the volumes first, then the extended partition; the first failure ends the clearing
    NTSTATUS s = STATUS_SUCCESS;
    // The front volume is fetched anew each round, so a deletion that changes the list leaves no
    // stale iterator. The guard ends the loop even if the list does not shrink: with 3 volumes
    // there are at most 4 rounds.
    for (size_t guard = drive->GetVolumeList().size() + 1; guard > 0 && !drive->GetVolumeList().empty(); --guard) {
        CVolume* v = drive->GetVolumeList().front();
        if (v->GetRegionList().empty())
            break;
        s = DeletePartition(v->GetRegionList().front(), nullptr);
        if (s != STATUS_SUCCESS)
            return s;
    }
    for (CRegion* r : drive->GetRegionList())
        if (r->flags & RegionExtended) {
            s = DeletePartition(r, nullptr);
            if (s != STATUS_SUCCESS)
                return s;
            // Leaving right after the deletion matters, as DeletePartition may change the very
            // list this loop walks.
            break;
        }
    if (drive->kind == DriveKindMbr)
        return InitializeDiskMbr(drive);
    if (drive->kind == DriveKindGpt)
        return InitializeDiskGpt(drive);
    return s;
}

// Calls write once per full block and once for the remainder; write gets only a byte count and has
// to keep its own position. For length 600000 and blockSize 262144 there are two full blocks and a
// rest of 75712. blockSize must not be zero.
NTSTATUS CStorageLib::WipeBlocks(uint64_t length, uint32_t blockSize, const std::function<NTSTATUS(uint32_t)>& write,
    const std::function<uint64_t()>& nowMs)
{
    const uint64_t blocks = length / blockSize;
    auto& relay = basement::CCommuncation::GetInstance();
    uint64_t lastReport = nowMs();
    NTSTATUS s = STATUS_SUCCESS;
    for (uint64_t b = 0; b < blocks; ++b) {
        s = write(blockSize);
        if (s != STATUS_SUCCESS)
            return s;
        const uint64_t now = nowMs();
        if (now - lastReport > kReportEveryMs) {
            lastReport = now;
            // Multiplied in 64 bits before dividing. For 1 GiB in blocks of 262144 bytes, b = 1023
            // gives 25 percent.
            const auto percent = static_cast<int32_t>((b + 1) * blockSize * 100 / length);
            // A nonzero answer cancels the run. Blocks written up to then stay overwritten.
            if (relay.Notify(kWipeMessage, percent, -1, -1, nullptr) != 0)
                return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorCancelled);
        }
    }
    const uint64_t rest = length - blocks * blockSize;
    if (rest)
        s = write(static_cast<uint32_t>(rest));
    return s;
}

// The first non-null argument of drive, region and volume, in that order, decides the target. A
// partition or dynamic extent with a volume is reached through the volume's device from offset 0,
// other regions through their drive at the region's start.
NTSTATUS CStorageLib::WipeArea(CDrive* drive, CVolume* volume, CRegion* region, uint8_t fill)
{
    basement::CUString device;
    uint64_t offset = 0, length = 0;
    const CDrive* owner = nullptr; // whose volumes must be free
    const CVolume* single = nullptr;
    if (drive) {
        device = drive->GetDeviceName();
        length = uint64_t(drive->bytesPerSector) * drive->sectorCount;
        owner = drive;
    } else if (region) {
        if ((region->flags & (RegionDynamicExtent | RegionPartition)) && region->GetVolume()) {
            device = region->GetVolume()->GetDeviceName();
            single = region->GetVolume();
        } else if (region->GetOwner()) {
            device = region->GetOwner()->GetDeviceName();
            offset = region->start;
        }
        length = region->length;
    } else if (volume) {
        device = volume->GetDeviceName();
        length = volume->size;
        single = volume;
    } else {
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    }
    // A region with neither a usable volume nor an owner ends here with an empty device name.
    if (device.IsEmpty() || length == 0)
        return STATUS_UNSUCCESSFUL;
    // A target smaller than 256 KiB makes the block as large as the target, so it is done in one
    // write. As length is not zero, WipeBlocks never divides by zero.
    const uint32_t block = static_cast<uint32_t>(std::min<uint64_t>(kWipeBlock, length));
    // Unbuffered writes need an aligned buffer, and the size is rounded up to a multiple of the
    // alignment: 100000 bytes become 102400.
    std::unique_ptr<uint8_t, FreeAligned> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(4096, (block + 4095) / 4096 * 4096)));
    if (!buffer)
        return STATUS_INSUFFICIENT_RESOURCES;
    // nothing in use is ever written: every volume of the target must be free
    NTSTATUS s = owner ? CheckDriveNotInUse(owner) : CheckNotInUse(single);
    if (s != STATUS_SUCCESS)
        return s;
    HANDLE h = nullptr;
    {
        // unbuffered: the fill goes to the device, not into the cache
        UNICODE_STRING u = device.AsUnicodeString();
        IO_STATUS_BLOCK iosb {};
        s = NtOpenFile(&h, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &u, &iosb,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE | FILE_NO_INTERMEDIATE_BUFFERING);
    }
    if (s != STATUS_SUCCESS)
        return s;
    IO_STATUS_BLOCK iosb {};
    // Asks the file system to let writes through beyond its own end, up to the end of the volume
    // device; targets that don't know the request may refuse it.
    NtFsControlFile(h, &iosb, FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0);
    // the target itself held exclusively while it is written
    if (NtFsControlFile(h, &iosb, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0) != STATUS_SUCCESS) {
        NtClose(h);
        return Fail(STATUS_SHARING_VIOLATION, __LINE__, 107);
    }
    std::memset(buffer.get(), fill, block);
    uint64_t at = offset;
    s = WipeBlocks(
        length, block,
        [&](uint32_t bytes) {
            NTSTATUS w = NtWriteFile(h, &iosb, buffer.get(), bytes, &at);
            // A short write with a success status would otherwise leave an unwritten hole, since
            // the position moves on by the full count.
            if (w == STATUS_SUCCESS && iosb.Information != bytes)
                w = STATUS_DISK_FULL;
            at += bytes;
            return w;
        },
        NowMs);
    // Reached after a failed or cancelled wipe as well, so the lock does not outlast the
    // operation.
    NtFsControlFile(h, &iosb, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0);
    NtClose(h);
    return s;
}

} // namespace storage
