// The storage's side of the disk-management client's changes: the change protocol, and
// the dynamic-disk operations that only the client can carry out. Without a service that
// answers (the product's own refuses, the dynamic disks' databases are only read) these
// fail; a fake service in the tests stands in for one that answers.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"
#include "platform/native/Objects.h"

#include <optional>

namespace storage {

namespace {

using namespace native;

// The negative sign makes the timeout relative: 3750 * 10000 is 37,500,000 units of 100 ns, or
// 3.75 s. It caps each wait for changeEvent in this file, and no wait's result is examined, so
// running out of time does not turn an accepted request into a failure.
constexpr int64_t kChangeWait = -3750ll * 10000; // 3750 ms, relative, in 100 ns units

// Callers pass their own __LINE__, so the line handed to Fail is that of the check that refused
// the argument, not of this helper.
NTSTATUS Invalid(int32_t line)
{
    return Fail(STATUS_INVALID_PARAMETER, line, basement::ErrorInvalidParameter);
}

} // namespace

// Runs one request under the change protocol and hands back the client's own code. The client
// pointer is used unchecked, so callers must have tested shared.client first.
template<class Request> uint32_t CStorageLib::ChangeThroughClient(Request request)
{
    CSMember& shared = CSMember::GetInstance();
    shared.client->Refresh();
    // The event is reset before the request goes out. A signal left from an earlier change would
    // otherwise end the wait at once, and a reset after the request could wipe out the signal for
    // this very change.
    NtResetEvent(shared.changeEvent);
    const uint32_t result = request(*shared.client);
    // Only an accepted request is waited for; a refused one returns without the delay.
    if (result == volumeclient::ERROR_SUCCESS)
        WaitForSingleObject(shared.changeEvent, &kChangeWait);
    return result;
}

// Looks up one client-side object with find, then passes it to request under the change protocol.
// A missing client, an unlisted object and a refused request all come back as STATUS_UNSUCCESSFUL,
// so callers cannot tell them apart.
template<class Object, class Find, class Request> NTSTATUS CStorageLib::ChangeListedObject(Find find, Request request)
{
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    // The object is held by value because ChangeThroughClient refreshes the client again between
    // this lookup and the request.
    Object object;
    if (!find(object))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](volumeclient::CVolumeClient& c) { return request(c, object); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    return STATUS_SUCCESS;
}

template<class Request> NTSTATUS CStorageLib::ChangeListedDisk(const CDrive* drive, Request request)
{
    return ChangeListedObject<volumeclient::CDisk>(
        [&](volumeclient::CDisk& disk) { return FindLdmDisk(drive, disk); }, request);
}

// Shared ending of the volume creations: rescans, reports the new volume and gives it its letter.
// The volume already exists by now, so a failure status from here concerns the letter, and created
// has been filled in before that step.
NTSTATUS CStorageLib::AfterDynamicChange(CDrive* drive, uint64_t size, uint16_t letter, CVolume** created)
{
    CVolume* appeared = nullptr;
    // Without a drive no new volume is asked for, so appeared stays null, created receives null
    // and the letter is ignored.
    Refresh(drive ? &appeared : nullptr, drive, size);
    if (created)
        *created = appeared;
    // Anything other than a Latin letter, such as 0, means that no drive letter is assigned.
    if (appeared && ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')))
        return SetDriveLetter(appeared, letter);
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::ConvertDiskToDynamic(CDrive* drive)
{
    // The comparison relies on the order of the drive kinds: whatever is numbered above
    // DriveKindDynamic is refused, and the next check singles out the dynamic kind itself.
    if (!drive || drive->kind > DriveKindDynamic)
        return Invalid(__LINE__);
    // A disk that is already dynamic counts as success even when there is no client.
    if (drive->kind == DriveKindDynamic)
        return STATUS_SUCCESS;
    const NTSTATUS changed = ChangeListedDisk(drive,
        [](volumeclient::CVolumeClient& c, const volumeclient::CDisk& disk) { return c.ConvertDiskToDynamic(disk); });
    if (changed != STATUS_SUCCESS)
        return changed;
    // The name is taken before Refresh and drive is not touched afterwards, so writing the boot
    // code does not depend on the pointer surviving the rescan.
    const basement::CUString name = drive->GetDeviceName();
    Refresh(nullptr, nullptr, 0);
    // The disk has been converted by this point; a failure returned here is that of the boot code
    // alone.
    return WriteBootCode(name);
}

NTSTATUS CStorageLib::CreateVolumeOnDisk(CDrive* drive, uint64_t size, uint16_t letter, CVolume** created)
{
    // Cleared before the first check, so that every early return leaves the caller with null
    // rather than a stale pointer.
    if (created)
        *created = nullptr;
    // The size must reach at least one alignment unit of the drive: with a unit of 1 MiB, a
    // request for 512 KiB is refused before the client is involved.
    if (!drive || drive->kind != DriveKindDynamic || size < drive->GetAlignmentUnit())
        return Invalid(__LINE__);
    const NTSTATUS changed
        = ChangeListedDisk(drive, [size](volumeclient::CVolumeClient& c, const volumeclient::CDisk& disk) {
              return c.CreateSimpleVolume(disk, size);
          });
    if (changed != STATUS_SUCCESS)
        return changed;
    return AfterDynamicChange(drive, size, letter, created);
}

template<class Request>
NTSTATUS CStorageLib::CreateTwoDiskVolume(
    CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created, Request request)
{
    if (created)
        *created = nullptr;
    // Null pointers are ruled out first because the same condition goes on to read both drives'
    // alignment units; the size has to satisfy each of them.
    if (!first || !second || size < first->GetAlignmentUnit() || size < second->GetAlignmentUnit())
        return Invalid(__LINE__);
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    // This check follows the client test, so without a client two basic disks yield
    // STATUS_UNSUCCESSFUL, not the invalid parameter status.
    if (first->kind != DriveKindDynamic || second->kind != DriveKindDynamic)
        return Invalid(__LINE__);
    shared.client->Refresh();
    volumeclient::CDisk a, b;
    // Both disks must be listed before anything is sent; if either is missing, nothing has been
    // changed.
    if (!FindLdmDisk(first, a) || !FindLdmDisk(second, b))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](volumeclient::CVolumeClient& c) { return request(c, a, b); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    // Only the first drive is used to find the new volume after the rescan.
    return AfterDynamicChange(first, size, letter, created);
}

// Checks, lookups and the rescan are those of CreateTwoDiskVolume; only the request differs from
// the mirrored case.
NTSTATUS CStorageLib::CreateStripedVolume(
    CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created)
{
    return CreateTwoDiskVolume(first, second, size, letter, created,
        [size](volumeclient::CVolumeClient& c, const volumeclient::CDisk& a, const volumeclient::CDisk& b) {
            return c.CreateStripedVolume(a, b, size);
        });
}

NTSTATUS CStorageLib::CreateMirroredVolume(
    CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created)
{
    return CreateTwoDiskVolume(first, second, size, letter, created,
        [size](volumeclient::CVolumeClient& c, const volumeclient::CDisk& a, const volumeclient::CDisk& b) {
            return c.CreateMirroredVolume(a, b, size);
        });
}

// Each part pairs a drive with the amount to take from it, while total is the size of the whole
// volume. The total serves for the alignment check, the request and the search for the new volume.
NTSTATUS CStorageLib::CreateSpannedVolume(
    const std::vector<std::pair<CDrive*, uint64_t>>& parts, uint64_t total, uint16_t letter, CVolume** created)
{
    if (created)
        *created = nullptr;
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    // All the parts are validated before the first lookup, so a bad drive late in the list is
    // reported as an invalid parameter even if an earlier one is not listed by the client.
    for (const auto& [drive, size] : parts)
        if (!drive || drive->kind != DriveKindDynamic || total < drive->GetAlignmentUnit())
            return Invalid(__LINE__);
    std::vector<volumeclient::CDisk> disks;
    std::vector<uint64_t> sizes;
    for (const auto& [drive, size] : parts) {
        volumeclient::CDisk disk;
        if (!FindLdmDisk(drive, disk))
            return STATUS_UNSUCCESSFUL;
        // The two vectors must grow together, since the client receives them separately and
        // sizes[i] belongs to disks[i].
        disks.push_back(disk);
        sizes.push_back(size);
    }
    if (ChangeThroughClient([&](auto& c) { return c.CreateSpannedVolume(disks, sizes, total); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    // The first part's drive stands for the whole volume in the rescan. An empty list gives a null
    // drive, and then neither a volume nor a letter is handled.
    return AfterDynamicChange(parts.empty() ? nullptr : parts.front().first, total, letter, created);
}

// The client gets both sizePerDisk and total, but the alignment check and the search for the new
// volume use total only.
NTSTATUS CStorageLib::CreateRaid5Volume(
    const std::vector<CDrive*>& drives, uint64_t sizePerDisk, uint64_t total, uint16_t letter, CVolume** created)
{
    if (created)
        *created = nullptr;
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    for (CDrive* drive : drives)
        if (!drive || drive->kind != DriveKindDynamic || total < drive->GetAlignmentUnit())
            return Invalid(__LINE__);
    std::vector<volumeclient::CDisk> disks;
    for (CDrive* drive : drives) {
        volumeclient::CDisk disk;
        if (!FindLdmDisk(drive, disk))
            return STATUS_UNSUCCESSFUL;
        disks.push_back(disk);
    }
    if (ChangeThroughClient([&](auto& c) { return c.CreateRaid5Volume(disks, sizePerDisk, total); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    return AfterDynamicChange(drives.empty() ? nullptr : drives.front(), total, letter, created);
}

// A volume the client does not list is refused: nothing was changed, so success would be
// a failure reported as success.
template<class Request> NTSTATUS CStorageLib::ChangeListedVolume(CVolume* volume, Request request)
{
    if (!volume)
        return Invalid(__LINE__);
    const NTSTATUS changed = ChangeListedObject<volumeclient::CVolume>(
        [&](volumeclient::CVolume& target) { return FindLdmVolume(volume, target); }, request);
    // The rescan runs only after a successful change, and volume is not read after it.
    if (changed == STATUS_SUCCESS)
        Refresh(nullptr, nullptr, 0);
    return changed;
}

// The null check, lookup, wait and rescan come from ChangeListedVolume, so a volume the client
// does not list gives STATUS_UNSUCCESSFUL.
NTSTATUS CStorageLib::DeleteVolume(CVolume* volume)
{
    return ChangeListedVolume(volume, [](volumeclient::CVolumeClient& c, const volumeclient::CVolume& target) {
        return c.DeleteVolume(target, true);
    });
}

NTSTATUS CStorageLib::ExtendVolume(
    CVolume* volume, uint64_t bytes, const std::vector<std::pair<CDrive*, uint64_t>>& parts)
{
    // Either flag is enough to refuse the volume, before the client is even looked at.
    if (!volume || (volume->flags & (VolumeStriped | VolumeMirrored)))
        return Invalid(__LINE__);
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    std::vector<volumeclient::CDisk> disks;
    std::vector<uint64_t> sizes;
    for (const auto& [drive, size] : parts) {
        volumeclient::CDisk disk;
        if (!FindLdmDisk(drive, disk))
            break;
        disks.push_back(disk);
        sizes.push_back(size);
    }
    volumeclient::CVolume target;
    if (!FindLdmVolume(volume, target))
        return STATUS_UNSUCCESSFUL;
    // The client expects the new total size, not the increase: a listed size of 100 GB with bytes
    // of 20 GB asks for 120 GB. The base is the size the client reports, not one held by volume.
    if (ChangeThroughClient([&](auto& c) { return c.ExtendVolume(target, target.size + bytes, disks, sizes, true); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    Refresh(nullptr, nullptr, 0);
    return STATUS_SUCCESS;
}

// Follows the usual disk path, with a rescan only if the client accepted the request.
NTSTATUS CStorageLib::SendLdmDiskRequest(CDrive* drive)
{
    if (!drive)
        return Invalid(__LINE__);
    const NTSTATUS changed = ChangeListedDisk(
        drive, [](volumeclient::CVolumeClient& c, const volumeclient::CDisk& disk) { return c.DiskOperation(disk); });
    if (changed == STATUS_SUCCESS)
        Refresh(nullptr, nullptr, 0);
    return changed;
}

NTSTATUS CStorageLib::SendLdmVolumeRequest(CVolume* volume)
{
    return ChangeListedVolume(volume,
        [](volumeclient::CVolumeClient& c, const volumeclient::CVolume& target) { return c.VolumeOperation(target); });
}

// The client-first path of a partition creation; false sends the caller to its native path.
bool CreatePartitionThroughClient(CStorageLib& lib, CRegion* region, uint64_t& length, uint8_t type)
{
    auto& shared = CStorageLib::CSMember::GetInstance();
    if (!shared.client)
        return false;
    shared.client->Refresh();
    volumeclient::CRegion free;
    if (!lib.FindLdmRegion(region, free))
        return false;
    // The length is an in-out value cut down to the free region: asking for 500 MiB where 300 MiB
    // is free sets it to 300 MiB. The caller sees the reduced value even when false is returned
    // later.
    if (free.length < length)
        length = free.length;
    NtResetEvent(shared.changeEvent);
    // 0x05 and 0x0F are the MBR types of an extended partition, which has its own client call; any
    // other type takes the ordinary one, and the type itself is not passed on.
    const uint32_t result = type == 0x05 || type == 0x0F ? shared.client->CreateExtendedPartition(free, length)
                                                         : shared.client->CreatePartition(free, length);
    if (result != volumeclient::ERROR_SUCCESS)
        return false;
    WaitForSingleObject(shared.changeEvent, &kChangeWait);
    return true;
}

namespace {

// the change protocol around one client request; false when there is no client
template<class Request> bool ClientChange(Request request)
{
    auto& shared = CStorageLib::CSMember::GetInstance();
    if (!shared.client)
        return false;
    shared.client->Refresh();
    NtResetEvent(shared.changeEvent);
    // The request does its own lookup after the refresh and returns an empty optional when the
    // object is not listed. That ends in false just like a refusal, and without any wait.
    const std::optional<uint32_t> result = request(*shared.client);
    if (!result || *result != volumeclient::ERROR_SUCCESS)
        return false;
    WaitForSingleObject(shared.changeEvent, &kChangeWait);
    return true;
}

} // namespace

bool DeletePartitionThroughClient(CStorageLib& lib, const CRegion* region)
{
    return ClientChange([&](volumeclient::CVolumeClient& c) -> std::optional<uint32_t> {
        volumeclient::CRegion found;
        if (!lib.FindLdmRegion(region, found))
            return std::nullopt;
        // The kind of deletion is chosen by the flags of the caller's region, not by the one the
        // client found.
        return (region->flags & RegionExtended) ? c.DeleteExtendedPartition(found, true, true)
                                                : c.DeletePartition(found, true);
    });
}

bool SetActivePartitionThroughClient(CStorageLib& lib, const CRegion* region)
{
    return ClientChange([&](volumeclient::CVolumeClient& c) -> std::optional<uint32_t> {
        volumeclient::CRegion found;
        if (!lib.FindLdmRegion(region, found))
            return std::nullopt;
        return c.SetActivePartition(found);
    });
}

// Unlike the changes made through ClientChange, this returns as soon as the client answers,
// without using changeEvent.
bool SetDriveLetterThroughClient(CStorageLib& lib, const CVolume* volume, uint16_t letter)
{
    auto& shared = CStorageLib::CSMember::GetInstance();
    if (!shared.client)
        return false;
    shared.client->Refresh();
    volumeclient::CVolume v;
    volumeclient::CRegion r;
    // The volume lookup has priority. Once it succeeds the client's answer is final, and a refusal
    // does not lead on to the partition lookup.
    if (lib.FindLdmVolume(volume, v))
        return shared.client->AssignDriveLetterToVolume(letter, v) == volumeclient::ERROR_SUCCESS;
    if (lib.FindLdmPartitionOfVolume(volume, r))
        return shared.client->AssignDriveLetterToPartition(letter, r) == volumeclient::ERROR_SUCCESS;
    return false;
}

bool InitializeDiskThroughClient(CStorageLib& lib, const CDrive* drive, bool gpt)
{
    return ClientChange([&](volumeclient::CVolumeClient& c) -> std::optional<uint32_t> {
        volumeclient::CDisk disk;
        if (!lib.FindLdmDisk(drive, disk))
            return std::nullopt;
        // The partition style is settled by which call is made; both take the same listed disk.
        return gpt ? c.InitializeDiskGpt(disk) : c.InitializeDisk(disk);
    });
}

bool RevertDiskThroughClient(CStorageLib& lib, const CDrive* drive)
{
    return ClientChange([&](volumeclient::CVolumeClient& c) -> std::optional<uint32_t> {
        volumeclient::CDisk disk;
        if (!lib.FindLdmDisk(drive, disk))
            return std::nullopt;
        return c.ConvertDiskToBasic(disk);
    });
}

bool FormatThroughClient(CStorageLib& lib, const CVolume* volume, bool quick, bool compress, bool third, uint16_t kind,
    uint32_t cluster, const std::u16string& label)
{
    auto& shared = CStorageLib::CSMember::GetInstance();
    if (!shared.client)
        return false;
    // the client's types: NTFS 1, FAT 2, FAT32 3, CDFS 4, UDF 5
    if (kind < FileSystemNtfs || kind > FileSystemUdf)
        return false;
    // The client's numbers lie one below the storage's kinds, so kind 4 becomes type 3, FAT32. The
    // range check above keeps the subtraction from yielding a type outside 1 to 5.
    const uint32_t type = uint32_t(kind - 1);
    shared.client->Refresh();
    volumeclient::CVolume v;
    volumeclient::CRegion r;
    // This starting value remains when neither a volume nor a partition is found, so the function
    // then returns false.
    uint32_t result = volumeclient::ERROR_INVALID_PARAMETER;
    if (lib.FindLdmVolume(volume, v))
        result = shared.client->FormatVolume(v, quick, compress, third, type, cluster, label);
    else if (lib.FindLdmPartitionOfVolume(volume, r))
        result = shared.client->FormatPartition(r, quick, compress, third, type, cluster, label);
    return result == volumeclient::ERROR_SUCCESS;
}

} // namespace storage
