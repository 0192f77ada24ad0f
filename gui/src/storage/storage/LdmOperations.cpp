// The storage's side of the disk-management client: matching storage objects with the
// client's, the change protocol, and the dynamic-disk operations that only the client can
// carry out. This system's own service refuses the connection, so none of this runs in
// the product; a fake service in the tests stands in for one that answers.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CVolumeFunctional.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "platform/native/DeviceNamespace.h"
#include "platform/native/Objects.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <map>
#include <optional>

namespace storage {

namespace {

using namespace native;

constexpr int32_t kStorageFile = 1;
constexpr int64_t kChangeWait = -3750ll * 10000; // 3750 ms, relative, in 100 ns units

NTSTATUS Invalid(int32_t line)
{
    basement::CErrorInformation::GetInstance().Set(
        STATUS_INVALID_PARAMETER, basement::ModuleStorage, kStorageFile, line, basement::ErrorInvalidParameter);
    return STATUS_INVALID_PARAMETER;
}

bool TypeFits(uint32_t type, uint16_t flags)
{
    switch (type) {
    case volumeclient::RegionPrimary:
        return flags & RegionPartition;
    case volumeclient::RegionExtended:
        return flags & RegionExtended;
    case volumeclient::RegionLogical:
        return flags & RegionInExtended;
    case volumeclient::RegionDynamicExtent:
        return flags & RegionDynamicExtent;
    case volumeclient::RegionFreeSpace:
    case volumeclient::RegionFreeInExtended:
        return flags & RegionFree;
    default:
        return false;
    }
}

bool Within(uint64_t value, uint64_t centre, uint64_t tolerance)
{
    const uint64_t low = centre > tolerance ? centre - tolerance : 0;
    return value >= low && value <= centre + tolerance;
}

std::u16string Decimal(uint32_t n)
{
    std::u16string out;
    for (const char c : std::to_string(n))
        out.push_back(char16_t(c));
    return out;
}

std::u16string Text(const basement::CUString& s)
{
    return s.IsEmpty() ? std::u16string() : std::u16string(s.Buffer, s.Length / 2);
}

} // namespace

namespace {

// the disks of the device namespace, as paths, for the service that reads their databases
// (asked at every refresh, so a disk attached later is read too)
std::vector<std::string> DiskPaths()
{
    constexpr uint32_t kMaxDisks = 256;
    std::vector<std::string> paths;
    for (uint32_t n = 0; n < kMaxDisks; ++n) {
        std::u16string target;
        if (native::DeviceNamespace::LinkTarget(u"\\Device\\Harddisk" + Decimal(n) + u"\\Partition0", target))
            paths.push_back(rtl::utf8FromUtf16(target));
    }
    return paths;
}

// the place of a client region among its disk's primary and logical partitions, from 1;
// 0 for any other region
uint32_t PartitionNumber(const volumeclient::CVolumeClient& client, const volumeclient::CDisk& disk, uint64_t regionId)
{
    uint32_t number = 0;
    for (const volumeclient::CRegion& r : client.GetDiskRegions(disk)) {
        const bool partition
            = r.regionType == volumeclient::RegionPrimary || r.regionType == volumeclient::RegionLogical;
        number += partition ? 1 : 0;
        if (r.id == regionId)
            return partition ? number : 0;
    }
    return 0;
}

// whether a native entry's type fits a region's flags: gaps free space, 5 and 15 the
// extended partition, the FAT and IFS types a partition with a volume
bool EntryFits(uint8_t type, uint16_t flags)
{
    switch (type) {
    case 0:
        return flags == RegionFree;
    case 0x05:
    case 0x0F:
        return flags == RegionExtended;
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
        return (flags & RegionPartition) != 0;
    default:
        return false;
    }
}

// a 98th of a value, at least a track
uint64_t Tolerance(uint64_t value, uint32_t track)
{
    const uint64_t tolerance = value / 98;
    return (tolerance >> 32) == 0 && tolerance < track ? track : tolerance;
}

// the volume flags of a dynamic volume's layout
uint16_t LayoutFlags(uint32_t layout)
{
    switch (layout) {
    case 3:
        return VolumeSpanned;
    case 4:
        return VolumeMirrored;
    case 5:
        return VolumeStriped;
    default:
        return 0;
    }
}

} // namespace

// Connects a client when the service answers: the one set for the process, else the one
// that reads the dynamic disks' databases, which refuses when there is no dynamic disk.
// The drives and the basic disks' volumes come from the native walk; the client gives the
// dynamic disks their extents and volumes.
bool CStorageLib::EnumerateWithLdm(DriveList& drives, VolumeList& volumes)
{
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client) {
        HANDLE event = nullptr;
        if (NtCreateEvent(&event, false) != STATUS_SUCCESS)
            return false;
        ldm::ILdmService* service = &ldm::Service();
        if (!ldm::HaveService()) {
            shared.databaseService = std::make_unique<volumeclient::LdmDatabaseService>(&DiskPaths);
            service = shared.databaseService.get();
        }
        auto client = std::make_unique<volumeclient::CVolumeClient>(*service);
        if (client->Start(event) != volumeclient::ERROR_SUCCESS) {
            client.reset();
            shared.databaseService.reset();
            NtClose(event);
            shared.ldmClient = false;
            return false;
        }
        client->Prepare();
        shared.client = std::move(client);
        shared.changeEvent = event;
    }
    // a client without disks (the dynamic disks went away) is no client
    shared.ldmClient = shared.client->Refresh() == volumeclient::ERROR_SUCCESS && !shared.client->GetDisks().empty();
    if (!shared.ldmClient || !EnumerateNative(drives, volumes)) {
        shared.client.reset();
        shared.databaseService.reset();
        NtClose(shared.changeEvent);
        shared.changeEvent = nullptr;
        shared.ldmClient = false;
        return false;
    }
    shared.ldmClient = true; // the native walk forgets the client
    AddDynamicVolumes(drives, volumes);
    return true;
}

void CStorageLib::AddDynamicVolumes(DriveList& drives, VolumeList& volumes)
{
    CSMember& shared = CSMember::GetInstance();
    std::map<uint64_t, CRegion*> extents; // by the client's region id
    for (const volumeclient::CDisk& disk : shared.client->GetDisks()) {
        if (disk.kind != volumeclient::DiskDynamic)
            continue;
        CDrive* drive = nullptr;
        for (CDrive* d : drives)
            if (Text(d->GetDeviceName()) == disk.name)
                drive = d;
        if (!drive)
            continue;
        // the native view (one partition over the whole dynamic area) gives way
        drive->kind = DriveKindDynamic;
        for (CVolume* v : VolumeList(drive->GetVolumeList())) {
            drive->GetVolumeList().erase(std::remove(drive->GetVolumeList().begin(), drive->GetVolumeList().end(), v),
                drive->GetVolumeList().end());
            volumes.erase(std::remove(volumes.begin(), volumes.end(), v), volumes.end());
            delete v;
        }
        for (CRegion* r : drive->GetRegionList())
            delete r;
        drive->GetRegionList().clear();
        for (const volumeclient::CRegion& r : shared.client->GetDiskRegions(disk)) {
            if (r.regionType != volumeclient::RegionDynamicExtent)
                continue; // free space and table tracks are filled in with the other drives'
            uint16_t volumeFlags = 0;
            CRegion* region = CreateRegionFromLdm(r.id, drive->diskNumber, volumeFlags, {}, *drive);
            if (!region)
                continue;
            drive->AddRegion(region);
            extents[r.id] = region;
        }
    }
    for (const volumeclient::CVolume& lv : shared.client->GetVolumes()) {
        RegionList regions;
        for (uint64_t id : lv.regionIds) {
            const auto found = extents.find(id);
            if (found != extents.end())
                regions.push_back(found->second);
        }
        if (regions.empty())
            continue;
        CVolume* volume
            = CreateVolumeFromLdm(regions, lv.fileSystemId, uint16_t(VolumeDynamic | LayoutFlags(lv.layout)), lv.size,
                lv.GetDriveLetter(), basement::CUString(lv.deviceName.c_str(), lv.deviceName.size()));
        if (!volume)
            continue;
        for (CRegion* r : volume->GetRegionList()) {
            VolumeList& onDrive = r->GetOwner()->GetVolumeList();
            if (std::find(onDrive.begin(), onDrive.end(), volume) == onDrive.end())
                onDrive.push_back(volume);
        }
        volumes.push_back(volume);
    }
}

CRegion* CStorageLib::CreateRegionFromLdm(uint64_t regionId, uint32_t diskNumber, uint16_t& volumeFlags,
    const std::vector<PartitionEntry>& entries, const CDrive& drive)
{
    CSMember& shared = CSMember::GetInstance();
    volumeclient::CRegion r;
    if (!shared.client || !shared.client->GetRegion(regionId, r))
        return nullptr;
    uint16_t flags = 0;
    switch (r.regionType) {
    case volumeclient::RegionFreeSpace:
    case volumeclient::RegionFreeInExtended:
        flags = RegionFree;
        break;
    case volumeclient::RegionPrimary:
        flags = RegionPartition;
        volumeFlags |= VolumeBasic;
        break;
    case volumeclient::RegionLogical:
        flags = RegionPartition | RegionInExtended;
        volumeFlags |= VolumeBasic;
        break;
    case volumeclient::RegionExtended:
        flags = RegionExtended;
        break;
    case volumeclient::RegionDynamicExtent:
        flags = RegionDynamicExtent;
        volumeFlags |= VolumeDynamic;
        break;
    default:
        break;
    }
    // a native entry confirms the client's extent or, a little off it, corrects it
    uint64_t start = r.start, length = r.length;
    for (const PartitionEntry& e : entries) {
        if (e.start == r.start && e.length == r.length) {
            if (EntryFits(e.type, flags))
                break;
            continue;
        }
        if (Within(e.start, r.start, Tolerance(r.start, drive.bytesPerTrack))
            && Within(e.length, r.length, Tolerance(r.length, drive.bytesPerTrack)) && EntryFits(e.type, flags)) {
            start = e.start;
            length = e.length;
            break;
        }
    }
    return new (std::nothrow) CRegion(start, length, flags, diskNumber);
}

CVolume* CStorageLib::CreateVolumeFromLdm(const RegionList& regions, uint64_t fileSystemId, uint16_t volumeFlags,
    uint64_t size, uint16_t letter, const basement::CUString& deviceName)
{
    CSMember& shared = CSMember::GetInstance();
    volumeclient::CFileSystem fs;
    if (!shared.client || !shared.client->GetFileSystem(fileSystemId, fs))
        return nullptr;
    // the folders of this file system that lead elsewhere name the volume they lead to;
    // the folders elsewhere that lead here name the volume that holds them
    const auto mountPoints = [&](const std::vector<uint64_t>& indexes, bool held) {
        MountPointList list;
        for (const uint64_t index : indexes) {
            volumeclient::CAccessPath path;
            volumeclient::CFileSystem other;
            if (!shared.client->GetAccessPath(size_t(index), path)
                || !shared.client->GetFileSystem(held ? path.targetFileSystem : path.folderFileSystem, other))
                continue;
            const basement::CUString name = GetLdmObjectName(other.holderId);
            if (!name.IsEmpty())
                list.emplace_back(0, name.Buffer, uint32_t(name.Length));
        }
        return list;
    };
    const MountPointList held = mountPoints(fs.pathsHeld, true), leading = mountPoints(fs.pathsLeadingHere, false);
    return new (std::nothrow) CVolumeFunctional(
        regions, size, 0, 0, 0, volumeFlags, LiveFileSystemKind(fs.text), deviceName, &held, letter, &leading);
}

basement::CUString CStorageLib::GetLdmObjectName(uint64_t id)
{
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return {};
    volumeclient::CVolume volume;
    if (shared.client->GetVolume(id, volume))
        return basement::CUString(volume.deviceName.c_str(), volume.deviceName.size());
    volumeclient::CRegion region;
    volumeclient::CDisk disk;
    if (!shared.client->GetRegion(id, region) || !shared.client->GetDisk(region.diskId, disk))
        return {};
    const std::u16string name = disk.name + u"\\Partition" + Decimal(PartitionNumber(*shared.client, disk, id));
    return basement::CUString(name.c_str(), name.size());
}

bool CStorageLib::FindLdmDisk(const CDrive* drive, volumeclient::CDisk& out)
{
    CSMember& shared = CSMember::GetInstance();
    if (!drive || !shared.client)
        return false;
    for (const volumeclient::CDisk& disk : shared.client->GetDisks()) {
        if (disk.bytesPerTrack == drive->bytesPerTrack && disk.bytesPerCylinder == drive->bytesPerCylinder
            && disk.bytesPerSector == drive->bytesPerSector && disk.number == drive->lun
            && (disk.secondNumber == 0xFFFFFFFF || disk.secondNumber == drive->port)) {
            out = disk;
            return true;
        }
    }
    return false;
}

bool CStorageLib::FindLdmRegion(const CRegion* region, volumeclient::CRegion& out)
{
    CSMember& shared = CSMember::GetInstance();
    const CDrive* drive = region ? region->GetOwner() : nullptr;
    if (!drive || !shared.client)
        return false;
    for (const volumeclient::CDisk& disk : shared.client->GetDisks()) {
        if (disk.bytesPerTrack != drive->bytesPerTrack || disk.bytesPerCylinder != drive->bytesPerCylinder
            || disk.bytesPerSector != drive->bytesPerSector || disk.number != drive->lun
            || !basement::CUString(disk.name.c_str(), disk.name.size()).EqualNoCase(drive->GetDisplayName()))
            continue;
        const std::vector<volumeclient::CRegion> regions = shared.client->GetDiskRegions(disk);
        if (regions.size() == 1 && drive->GetRegionList().size() == 1) {
            if (TypeFits(regions[0].regionType, region->flags)) {
                out = regions[0];
                return true;
            }
            continue;
        }
        for (const volumeclient::CRegion& q : regions) {
            if (region->flags & RegionExtended) {
                if (q.regionType == volumeclient::RegionExtended) {
                    out = q;
                    return true;
                }
                continue;
            }
            if (q.start == region->start && q.length == region->length) {
                if (TypeFits(q.regionType, region->flags)) {
                    out = q;
                    return true;
                }
                continue;
            }
            // a ninety-eighth either way, at least a track
            const uint64_t startTolerance = std::max<uint64_t>(q.start / 98, disk.bytesPerTrack);
            const uint64_t lengthTolerance = std::max<uint64_t>(q.length / 98, disk.bytesPerTrack);
            if (((Within(region->start, q.start, startTolerance) && Within(region->length, q.length, lengthTolerance))
                    || regions.size() == 1)
                && TypeFits(q.regionType, region->flags)) {
                out = q;
                return true;
            }
        }
    }
    return false;
}

bool CStorageLib::FindLdmVolume(const CVolume* volume, volumeclient::CVolume& out)
{
    CSMember& shared = CSMember::GetInstance();
    if (!volume || !shared.client)
        return false;
    for (volumeclient::CVolume& v : shared.client->GetVolumes()) {
        if (v.deviceName.size() < 2)
            continue;
        // "\\?\..." and "\\.\..." name the same volume; our own names have no such prefix
        std::u16string name = v.deviceName;
        name[1] = u'?';
        if (basement::CUString(name.c_str(), name.size()).IsEqual(volume->GetDeviceName())
            || basement::CUString(v.deviceName.c_str(), v.deviceName.size()).IsEqual(volume->GetDeviceName())) {
            out = v;
            return true;
        }
    }
    return false;
}

bool CStorageLib::FindLdmPartitionOfVolume(const CVolume* volume, volumeclient::CRegion& out)
{
    CSMember& shared = CSMember::GetInstance();
    if (!volume || !shared.client)
        return false;
    const std::u16string wanted = Text(volume->GetDeviceName());
    // the service names its disks after their device directory; where it names the disk
    // otherwise, the directory of the storage drive it matches stands in
    const CDrive* owner = volume->GetRegionList().empty() ? nullptr : volume->GetRegionList().front()->GetOwner();
    volumeclient::CDisk ownerDisk;
    const bool ownerListed = owner && FindLdmDisk(owner, ownerDisk);
    for (const volumeclient::CDisk& disk : shared.client->GetDisks()) {
        const std::u16string directory
            = ownerListed && ownerDisk.id == disk.id ? u"\\Device\\Harddisk" + Decimal(owner->diskNumber) : disk.name;
        uint32_t number = 0;
        for (const volumeclient::CRegion& r : shared.client->GetDiskRegions(disk)) {
            if (r.regionType == volumeclient::RegionPrimary || r.regionType == volumeclient::RegionLogical)
                ++number;
            if (r.volumeId != 0
                || (r.regionType != volumeclient::RegionPrimary && r.regionType != volumeclient::RegionLogical))
                continue;
            // the partition's name is a link to the volume's device (a kernel partition or a
            // window of a disk file)
            const std::u16string name = directory + u"\\Partition" + Decimal(number);
            std::u16string target;
            if (name == wanted || (native::DeviceNamespace::LinkTarget(name, target) && target == wanted)) {
                out = r;
                return true;
            }
        }
    }
    return false;
}

template<class Request> uint32_t CStorageLib::ChangeThroughClient(Request request)
{
    CSMember& shared = CSMember::GetInstance();
    shared.client->Refresh();
    NtResetEvent(shared.changeEvent);
    const uint32_t result = request(*shared.client);
    if (result == volumeclient::ERROR_SUCCESS)
        WaitForSingleObject(shared.changeEvent, &kChangeWait);
    return result;
}

NTSTATUS CStorageLib::AfterDynamicChange(CDrive* drive, uint64_t size, uint16_t letter, CVolume** created)
{
    CVolume* appeared = nullptr;
    Refresh(drive ? &appeared : nullptr, drive, size);
    if (created)
        *created = appeared;
    if (appeared && ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')))
        return SetDriveLetter(appeared, letter);
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::ConvertDiskToDynamic(CDrive* drive)
{
    if (!drive || drive->kind > DriveKindDynamic)
        return Invalid(__LINE__);
    if (drive->kind == DriveKindDynamic)
        return STATUS_SUCCESS;
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    volumeclient::CDisk disk;
    if (!FindLdmDisk(drive, disk))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](auto& c) { return c.ConvertDiskToDynamic(disk); }) != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    const basement::CUString name = drive->GetDeviceName();
    Refresh(nullptr, nullptr, 0);
    return WriteBootCode(name);
}

NTSTATUS CStorageLib::CreateVolumeOnDisk(CDrive* drive, uint64_t size, uint16_t letter, CVolume** created)
{
    if (created)
        *created = nullptr;
    if (!drive || drive->kind != DriveKindDynamic || size < drive->GetAlignmentUnit())
        return Invalid(__LINE__);
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    volumeclient::CDisk disk;
    if (!FindLdmDisk(drive, disk))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](auto& c) { return c.CreateSimpleVolume(disk, size); }) != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    return AfterDynamicChange(drive, size, letter, created);
}

template<class Request>
NTSTATUS CStorageLib::CreateTwoDiskVolume(
    CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created, Request request)
{
    if (created)
        *created = nullptr;
    if (!first || !second || size < first->GetAlignmentUnit() || size < second->GetAlignmentUnit())
        return Invalid(__LINE__);
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    if (first->kind != DriveKindDynamic || second->kind != DriveKindDynamic)
        return Invalid(__LINE__);
    shared.client->Refresh();
    volumeclient::CDisk a, b;
    if (!FindLdmDisk(first, a) || !FindLdmDisk(second, b))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](volumeclient::CVolumeClient& c) { return request(c, a, b); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    return AfterDynamicChange(first, size, letter, created);
}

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

NTSTATUS CStorageLib::CreateSpannedVolume(
    const std::vector<std::pair<CDrive*, uint64_t>>& parts, uint64_t total, uint16_t letter, CVolume** created)
{
    if (created)
        *created = nullptr;
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    for (const auto& [drive, size] : parts)
        if (!drive || drive->kind != DriveKindDynamic || total < drive->GetAlignmentUnit())
            return Invalid(__LINE__);
    std::vector<volumeclient::CDisk> disks;
    std::vector<uint64_t> sizes;
    for (const auto& [drive, size] : parts) {
        volumeclient::CDisk disk;
        if (!FindLdmDisk(drive, disk))
            return STATUS_UNSUCCESSFUL;
        disks.push_back(disk);
        sizes.push_back(size);
    }
    if (ChangeThroughClient([&](auto& c) { return c.CreateSpannedVolume(disks, sizes, total); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    return AfterDynamicChange(parts.empty() ? nullptr : parts.front().first, total, letter, created);
}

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
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    volumeclient::CVolume target;
    if (!FindLdmVolume(volume, target))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](volumeclient::CVolumeClient& c) { return request(c, target); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    Refresh(nullptr, nullptr, 0);
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::DeleteVolume(CVolume* volume)
{
    return ChangeListedVolume(volume, [](volumeclient::CVolumeClient& c, const volumeclient::CVolume& target) {
        return c.DeleteVolume(target, true);
    });
}

NTSTATUS CStorageLib::ExtendVolume(
    CVolume* volume, uint64_t bytes, const std::vector<std::pair<CDrive*, uint64_t>>& parts)
{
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
    if (ChangeThroughClient([&](auto& c) { return c.ExtendVolume(target, target.size + bytes, disks, sizes, true); })
        != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    Refresh(nullptr, nullptr, 0);
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::SendLdmDiskRequest(CDrive* drive)
{
    if (!drive)
        return Invalid(__LINE__);
    CSMember& shared = CSMember::GetInstance();
    if (!shared.client)
        return STATUS_UNSUCCESSFUL;
    shared.client->Refresh();
    volumeclient::CDisk disk;
    if (!FindLdmDisk(drive, disk))
        return STATUS_UNSUCCESSFUL;
    if (ChangeThroughClient([&](auto& c) { return c.DiskOperation(disk); }) != volumeclient::ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    Refresh(nullptr, nullptr, 0);
    return STATUS_SUCCESS;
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
    if (free.length < length)
        length = free.length;
    NtResetEvent(shared.changeEvent);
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

bool SetDriveLetterThroughClient(CStorageLib& lib, const CVolume* volume, uint16_t letter)
{
    auto& shared = CStorageLib::CSMember::GetInstance();
    if (!shared.client)
        return false;
    shared.client->Refresh();
    volumeclient::CVolume v;
    volumeclient::CRegion r;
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
    const uint32_t type = uint32_t(kind - 1);
    shared.client->Refresh();
    volumeclient::CVolume v;
    volumeclient::CRegion r;
    uint32_t result = volumeclient::ERROR_INVALID_PARAMETER;
    if (lib.FindLdmVolume(volume, v))
        result = shared.client->FormatVolume(v, quick, compress, third, type, cluster, label);
    else if (lib.FindLdmPartitionOfVolume(volume, r))
        result = shared.client->FormatPartition(r, quick, compress, third, type, cluster, label);
    return result == volumeclient::ERROR_SUCCESS;
}

} // namespace storage
