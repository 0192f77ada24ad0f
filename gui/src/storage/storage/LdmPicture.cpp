// The storage's picture through the disk-management client: the enumeration (the whole
// picture from a service that lists every disk, the dynamic disks' part over the native
// walk from the service that reads their databases), the regions, volumes and names made
// from the client's records, and the matching of storage objects with the client's.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/functional/CVolumeFunctional.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "platform/native/DeviceNamespace.h"
#include "platform/native/Objects.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <map>

namespace storage {

namespace {

using namespace native;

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

// the disks of the device namespace, as paths, for the service that reads their databases
// (asked at every refresh, so a disk attached later is read too)
std::vector<std::string> DiskPaths()
{
    std::vector<std::string> paths;
    for (const uint32_t n : NamespaceNumbers().hardDisks) {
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
// A service that lists every disk gives the whole picture; with the database service the
// drives and the basic disks' volumes come from the native walk, and the client gives the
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
    if (shared.ldmClient && !shared.databaseService) {
        ScanThroughClient(drives, volumes);
        return true;
    }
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

void CStorageLib::ScanThroughClient(DriveList& drives, VolumeList& volumes)
{
    volumeclient::CVolumeClient& client = *CSMember::GetInstance().client;
    std::map<uint64_t, CRegion*> regionsById;
    for (const volumeclient::CDisk& disk : client.GetDisks()) {
        // the whole disk's name from its object directory, else the client's name for it
        const basement::CUString clientName(disk.name.c_str(), disk.name.size());
        basement::CUString name;
        if (ReadDiskDirectory(clientName, name, nullptr) != STATUS_SUCCESS || name.IsEmpty())
            name = clientName;
        auto* drive = new (std::nothrow)
            CDriveFunctional(0, disk.bytesPerTrack, disk.bytesPerCylinder, disk.bytesPerSector, disk.number,
                disk.secondNumber == 0xFFFFFFFF ? 0 : disk.secondNumber, name, clientName, basement::CUString());
        if (!drive)
            continue;
        if (disk.kind == volumeclient::DiskDynamic)
            drive->kind = DriveKindDynamic;
        // the partition table confirms or corrects the client's extents (not on GPT disks)
        std::vector<PartitionEntry> entries;
        if (drive->kind != DriveKindGpt && ReadPartitionEntries(*drive, entries) != STATUS_SUCCESS) {
            basement::CErrorInformation::GetInstance().Reset();
            entries.clear();
        }
        drives.push_back(drive);
        for (const volumeclient::CRegion& r : client.GetDiskRegions(disk)) {
            uint16_t volumeFlags = 0;
            CRegion* region = CreateRegionFromLdm(r.id, drive->diskNumber, volumeFlags, entries, *drive);
            if (!region)
                continue;
            // a partition outside the service's volumes is a volume of its own
            if (r.volumeId == 0 && (region->flags & RegionPartition) && r.fileSystemId != 0) {
                std::u16string volumeName = disk.name;
                if (disk.kind != 3 && disk.kind != 5)
                    volumeName += u"\\Partition" + Decimal(PartitionNumber(client, disk, r.id));
                CVolume* volume = CreateVolumeFromLdm({ region }, r.fileSystemId, volumeFlags, region->length,
                    r.GetDriveLetter(), basement::CUString(volumeName.c_str(), volumeName.size()));
                if (volume) {
                    volumes.push_back(volume);
                    drive->GetVolumeList().push_back(volume);
                }
            }
            // the extended partition as the partition table has it
            if (region->flags == RegionExtended) {
                delete region;
                region = nullptr;
                if (FindExtendedPartition(drive->GetDeviceName(), drive->diskNumber, &region) != STATUS_SUCCESS
                    || !region)
                    continue;
            }
            drive->AddRegion(region);
            regionsById[r.id] = region;
        }
    }
    for (const volumeclient::CVolume& lv : client.GetVolumes()) {
        if (lv.deviceName.empty() || lv.regionIds.empty())
            continue;
        // "\\?\..." and "\\.\..." name the same volume, the first as our own namespace has it
        std::u16string name = lv.deviceName;
        if (name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\')
            name[1] = u'?';
        uint16_t flags = LayoutFlags(lv.layout);
        volumeclient::CRegion first;
        if (client.GetRegion(lv.regionIds.front(), first)) {
            if (first.regionType == volumeclient::RegionPrimary || first.regionType == volumeclient::RegionLogical)
                flags |= VolumeBasic;
            else if (first.regionType == volumeclient::RegionDynamicExtent)
                flags |= VolumeDynamic;
        }
        RegionList regions;
        for (const uint64_t id : lv.regionIds) {
            const auto found = regionsById.find(id);
            if (found != regionsById.end())
                regions.push_back(found->second);
        }
        if (regions.empty())
            continue;
        CVolume* volume = CreateVolumeFromLdm(regions, lv.fileSystemId, flags, lv.size, lv.GetDriveLetter(),
            basement::CUString(name.c_str(), name.size()));
        if (!volume)
            continue;
        volumes.push_back(volume);
        for (CRegion* r : volume->GetRegionList()) {
            VolumeList& onDrive = r->GetOwner()->GetVolumeList();
            if (std::find(onDrive.begin(), onDrive.end(), volume) == onDrive.end())
                onDrive.push_back(volume);
        }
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

} // namespace storage
