// The partition operations of the local storage on its native path (no disk-management
// service answers here): create, delete, grow and activate partitions, give letters.
// Table changes open the disk read/write without holding it exclusively and write only
// table sectors; a change to a partition that is in use is refused before anything is
// written.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"
#include "gui/src/storage/windows_system/CSystemObject.h"
#include "gui/src/storage/windows_system/DriveLetters.h"
#include "platform/native/NtFile.h"

#include <new>

namespace storage {

namespace {

using namespace native;

constexpr int32_t kErrorNeedsNewerSystem = 149;
constexpr int32_t kErrorInUse = 107;
constexpr uint8_t kExtendedChs = 0x05, kExtendedLba = 0x0F;

// A dynamic disk's partition table holds one entry over the whole group's area: its
// volumes and free space are no table partitions, and a table edit there (a deletion at the
// first extent's start, say) would hide the whole disk group.
NTSTATUS RefuseTableOfDynamicDisk(const CDrive& drive, int32_t line)
{
    return drive.kind == DriveKindDynamic ? Fail(STATUS_INVALID_PARAMETER, line, basement::ErrorInvalidParameter)
                                          : STATUS_SUCCESS;
}

bool IsLetter(uint16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

NTSTATUS OpenReadWrite(HANDLE* handle, const basement::CUString& name)
{
    if (!handle)
        return STATUS_UNSUCCESSFUL;
    *handle = nullptr;
    if (name.IsEmpty())
        return STATUS_UNSUCCESSFUL;
    UNICODE_STRING u = name.AsUnicodeString();
    IO_STATUS_BLOCK iosb {};
    return NtOpenFile(handle, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &u, &iosb,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE);
}

namespace {

// Runs a native change on the drive's disk, opened read/write for it and closed after.
template<class Change> NTSTATUS OnOpenDisk(const CDrive& drive, int32_t line, Change change)
{
    HANDLE h = nullptr;
    NTSTATUS s = OpenReadWrite(&h, drive.GetDeviceName());
    if (s != STATUS_SUCCESS)
        return Fail(s, line, basement::ErrorSystemCall);
    s = change(h);
    NtClose(h);
    return s;
}

} // namespace

NTSTATUS CStorageLib::CheckNotInUse(const CVolume* volume)
{
    if (!volume || volume->GetDeviceName().IsEmpty())
        return STATUS_SUCCESS;
    HANDLE h = nullptr;
    if (OpenVolume(&h, volume->GetDeviceName()) != STATUS_SUCCESS)
        return STATUS_SUCCESS; // a volume that cannot be opened is not held by anyone either
    IO_STATUS_BLOCK iosb {};
    NTSTATUS s = NtFsControlFile(h, &iosb, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0);
    if (s == STATUS_SUCCESS)
        NtFsControlFile(h, &iosb, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0);
    NtClose(h);
    // the exclusive open is let go again at once: the kernel refuses to drop a partition
    // someone holds open
    return s == STATUS_SUCCESS ? STATUS_SUCCESS : Fail(STATUS_SHARING_VIOLATION, __LINE__, kErrorInUse);
}

NTSTATUS CStorageLib::CheckDriveNotInUse(const CDrive* drive)
{
    if (!drive)
        return STATUS_SUCCESS;
    for (const CVolume* v : drive->GetVolumeList())
        if (NTSTATUS s = CheckNotInUse(v); s != STATUS_SUCCESS)
            return s;
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::CreatePartition(
    CRegion* freeRegion, uint64_t length, uint8_t partitionType, uint16_t letter, CVolume** created)
{
    if (created)
        *created = nullptr;
    CDrive* drive = freeRegion ? freeRegion->GetOwner() : nullptr;
    // A new partition takes at least the alignment unit; one that fills its place exactly
    // (a restored drive's partition put back where the source had it) is as small as that
    // place.
    const bool fillsPlace = freeRegion && length == freeRegion->length;
    if (!freeRegion || !drive || (length < drive->GetAlignmentUnit() && !fillsPlace)
        || !(freeRegion->flags & RegionFree)
        || (length > freeRegion->length && freeRegion->start + freeRegion->length != drive->size))
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const uint64_t start = freeRegion->start, regionLength = freeRegion->length;

    // the end moves up to the next cylinder boundary, but never past the free region
    const uint32_t track = drive->bytesPerTrack, sector = drive->bytesPerSector ? drive->bytesPerSector : 512;
    const uint32_t cylinder = track ? (drive->bytesPerCylinder / track) * (track / sector) * sector : 0;
    AlignPartitionEnd(cylinder, start, length);

    // the disk-management client first; its failure leaves the native path
    if (!CreatePartitionThroughClient(*this, freeRegion, length, partitionType)) {
        if (length > regionLength)
            length = regionLength;
        NTSTATUS s = RefuseTableOfDynamicDisk(*drive, __LINE__);
        if (s == STATUS_SUCCESS)
            s = OnOpenDisk(
                *drive, __LINE__, [&](HANDLE h) { return CreatePartitionNative(h, start, length, partitionType); });
        if (s != STATUS_SUCCESS)
            return s;
    }

    const bool container = partitionType == kExtendedChs || partitionType == kExtendedLba;
    CVolume* appeared = nullptr;
    Refresh(container ? nullptr : &appeared, container ? nullptr : drive, length);
    if (created)
        *created = appeared;
    if (appeared && letter && IsLetter(letter))
        return SetDriveLetter(appeared, letter);
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::DeletePartition(CRegion* region, CRegion** freed)
{
    if (freed)
        *freed = nullptr;
    CDrive* drive = region ? region->GetOwner() : nullptr;
    if (!region || !drive)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (NTSTATUS s = CheckNotInUse(region->GetVolume()); s != STATUS_SUCCESS)
        return s;
    const uint64_t start = region->start, length = region->length;
    if (!DeletePartitionThroughClient(*this, region)) {
        NTSTATUS s = RefuseTableOfDynamicDisk(*drive, __LINE__);
        if (s == STATUS_SUCCESS)
            s = OnOpenDisk(*drive, __LINE__, [start](HANDLE h) { return DeletePartitionNative(h, start); });
        if (s != STATUS_SUCCESS)
            return s;
    }
    Refresh(nullptr, nullptr, 0);
    if (!freed)
        return STATUS_SUCCESS;
    // the free region that now lies where the partition was
    for (CRegion* r : drive->GetRegionList())
        if ((r->flags & ~RegionInExtended) == RegionFree && r->start < start + length && start < r->start + r->length) {
            *freed = r;
            break;
        }
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::GrowPartition(CVolume* volume, uint64_t bytes)
{
    if (!volume || (volume->flags & VolumeDynamic) || volume->GetRegionList().empty())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    SystemVersion system;
    if (!system->IsWindows2000OrLater())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorNeedsNewerSystem);
    CRegion* region = volume->GetRegionList().front();
    CDrive* drive = region->GetOwner();
    if (!drive)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (NTSTATUS s = CheckNotInUse(volume); s != STATUS_SUCCESS)
        return s;
    // the table entry grows and the system's partition with it; the file system stays
    const NTSTATUS s
        = OnOpenDisk(*drive, __LINE__, [&](HANDLE h) { return GrowPartitionNative(h, region->start, bytes); });
    if (s == STATUS_SUCCESS)
        Refresh(nullptr, nullptr, 0);
    return s;
}

NTSTATUS CStorageLib::SetActivePartition(CRegion* region)
{
    CDrive* drive = region ? region->GetOwner() : nullptr;
    if (!region || !drive)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (NTSTATUS s = CheckNotInUse(region->GetVolume()); s != STATUS_SUCCESS)
        return s;
    if (!SetActivePartitionThroughClient(*this, region)) {
        NTSTATUS s = RefuseTableOfDynamicDisk(*drive, __LINE__);
        if (s == STATUS_SUCCESS)
            s = OnOpenDisk(*drive, __LINE__, [region](HANDLE h) { return SetActivePartitionNative(h, region->start); });
        if (s != STATUS_SUCCESS)
            return s;
    }
    Refresh(nullptr, nullptr, 0);
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::SetDriveLetter(CVolume* volume, uint16_t letter)
{
    if (!volume || !IsLetter(letter))
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // the client and the letter table know upper-case letters only
    const uint16_t upper = letter >= u'a' ? uint16_t(letter - 0x20) : letter;
    if (SetDriveLetterThroughClient(*this, volume, letter)) {
        volume->driveLetter = upper;
        return STATUS_SUCCESS;
    }
    NTSTATUS s = windows_system::ChangeDriveLetter(volume->GetDeviceName().c_str(), volume->driveLetter, upper);
    if (s == STATUS_SUCCESS)
        volume->driveLetter = upper;
    return s;
}

} // namespace storage
