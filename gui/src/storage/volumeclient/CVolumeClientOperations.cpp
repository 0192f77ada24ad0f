/*
 * Turns each change a caller asks for on a disk, partition, volume or drive letter into argument
 * bytes and sends them through Call, whose result goes back to the caller. Many methods first test
 * the caller's snapshot of the object and refuse a request that cannot fit it before anything is
 * sent. The specific volume creators check their sizes and end in CreateVolume, both format
 * entries end in FormatObject, and both letter entries end in AssignDriveLetter. Methods that use
 * a pointer from Find or FindDriveLetter hold lock_ from the lookup until Call returns. Arguments
 * are positional, so their order and widths are part of the protocol.
 */
#include "gui/src/storage/volumeclient/CVolumeClient.h"
#include "gui/src/storage/volumeclient/VolumeRecords.h"

namespace volumeclient {

using namespace wire;

uint32_t CVolumeClient::InitializeDisk(const CDisk& disk)
{
    // The two interfaces take different arguments here, so each branch passes 0 for the method
    // number of the interface not in use. The new form has a style between id and stamp: 1 here, 2
    // in InitializeDiskGpt.
    return oldMode_ ? Call(kInitialize.old, 0, Args().U64(disk.id).U64(disk.stamp).bytes)
                    : Call(0, kInitialize.now, Args().U64(disk.id).U32(1).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::InitializeDiskGpt(const CDisk& disk)
{
    // The old request has no style field, so this choice can only be expressed on the new
    // interface.
    if (oldMode_ || !IsVersionSupported())
        return ERROR_NOT_SUPPORTED;
    return Call(0, kInitialize.now, Args().U64(disk.id).U32(2).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::ConvertDiskToDynamic(const CDisk& disk)
{
    // A style of 0 is refused on both interfaces, although only the new request carries the style.
    if (disk.kind != DiskBasic || disk.style == 0)
        return ERROR_INVALID_PARAMETER;
    return oldMode_ ? Call(kToDynamic.old, 0, Args().U64(disk.id).U64(disk.stamp).bytes)
                    : Call(0, kToDynamic.now, Args().U64(disk.id).U32(disk.style).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::ConvertDiskToBasic(const CDisk& disk)
{
    // Every volume must be gone before the disk can become basic again; a single id left in
    // volumeIds refuses the request.
    if (disk.kind != DiskDynamic || !disk.volumeIds.empty())
        return ERROR_INVALID_PARAMETER;
    return Call(kToBasic.old, kToBasic.now, Args().U64(disk.id).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::DiskOperation(const CDisk& disk)
{
    // Sends the id alone, without the stamp that the initialize and convert requests carry.
    return Call(kDiskOperation.old, kDiskOperation.now, Args().U64(disk.id).bytes);
}

uint32_t CVolumeClient::VolumeOperation(const CVolume& volume)
{
    return Call(kVolumeOperation.old, kVolumeOperation.now, Args().U64(volume.id).U64(volume.stamp).bytes);
}

uint32_t CVolumeClient::DeleteVolume(const CVolume& volume, bool force)
{
    // Kind 4 is a dynamic volume, which has its own delete method. The arguments are the same for
    // both, so only the method numbers are chosen here.
    const Method m = volume.kind == 4 ? kDeleteDynamicVolume : kDeleteVolume;
    return Call(m.old, m.now, Args().U64(volume.id).U8(force ? 1 : 0).U64(volume.stamp).bytes);
}

uint32_t CVolumeClient::CreatePartition(const CRegion& free, uint64_t size, uint16_t letter, bool quick, bool compress,
    bool third, uint32_t fileSystemType, uint32_t allocationUnit, const std::u16string& label,
    const std::u16string& volumeName)
{
    // Held to the end because the disk and letter pointers below come from lookups in the client's
    // state. The mutex is recursive, so a helper on this thread may take it again.
    std::lock_guard<std::recursive_mutex> g(lock_);
    if ((free.regionType != RegionFreeSpace && free.regionType != RegionFreeInExtended) || size > free.length)
        return ERROR_INVALID_PARAMETER;
    const CDisk* disk = Find<CDisk>(free.diskId);
    // Style 1 accepts free space both outside and inside an extended partition. Style 2 accepts
    // only RegionFreeSpace.
    if (!disk || (disk->kind != DiskBasic && disk->kind != DiskPartitionable)
        || !(disk->style == 1 || (disk->style == 2 && free.regionType == RegionFreeSpace)))
        return ERROR_INVALID_PARAMETER;
    // Only a partition outside an extended one uses up a slot, so logical partitions skip this
    // test. With 4 slots and 4 partitions counted, the request stops here.
    if (free.regionType == RegionFreeSpace && CountPartitions(*disk) >= disk->slots)
        return ERROR_HANDLE_DISK_FULL;
    Args a;
    // The place of the free space decides the type: inside an extended partition it becomes
    // logical, elsewhere primary. The request keeps the free region's id and start but carries the
    // wanted size instead of the region's whole length.
    a.Block(PartitionRequest(free, free.regionType == RegionFreeInExtended ? RegionLogical : RegionPrimary, size));
    // Type 0 leaves the partition unformatted: an empty block stands in for the file-system record
    // and no label follows it.
    if (fileSystemType) {
        a.Block(FileSystemRequest(fileSystemType, allocationUnit, compress, label.size()));
        a.Text(label);
    } else {
        a.Block({});
    }
    // With letter 0, or a letter the lookup does not find, a zeroed block of kLetter bytes is
    // sent. That is the length records::DriveLetter returns, so the arguments after it keep their
    // place.
    const CDriveLetter* listed = letter ? FindDriveLetter(letter) : nullptr;
    a.Block(listed ? records::DriveLetter(*listed) : std::vector<uint8_t>(kLetter, 0));
    a.Text(volumeName).U8(quick ? 1 : 0).U8(third ? 1 : 0);
    return Call(kCreatePartition.old, kCreatePartition.now, a.bytes);
}

uint32_t CVolumeClient::CreateExtendedPartition(const CRegion& free, uint64_t size)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    // An extended partition is accepted only in RegionFreeSpace, on a basic disk of style 1, and
    // it takes a slot just as a primary one does.
    if (free.regionType != RegionFreeSpace || size > free.length)
        return ERROR_INVALID_PARAMETER;
    const CDisk* disk = Find<CDisk>(free.diskId);
    if (!disk || disk->kind != DiskBasic || disk->style != 1)
        return ERROR_INVALID_PARAMETER;
    if (CountPartitions(*disk) >= disk->slots)
        return ERROR_HANDLE_DISK_FULL;
    return Call(
        kCreateExtended.old, kCreateExtended.now, Args().Block(PartitionRequest(free, RegionExtended, size)).bytes);
}

uint32_t CVolumeClient::DeletePartition(const CRegion& region, bool flag)
{
    // Extended partitions are refused here because the logical ones inside them must be dealt with
    // first; DeleteExtendedPartition does that.
    if (region.regionType != RegionPrimary && region.regionType != RegionLogical)
        return ERROR_INVALID_PARAMETER;
    // The region describes itself here: its own type and full length go into the request, unlike
    // creation, where both are chosen by the caller.
    return Call(kDeletePartition.old, kDeletePartition.now,
        Args().Block(PartitionRequest(region, region.regionType, region.length)).U8(flag ? 1 : 0).bytes);
}

uint32_t CVolumeClient::DeleteExtendedPartition(const CRegion& region, bool deleteLogicals, bool flag)
{
    if (region.regionType != RegionExtended)
        return ERROR_INVALID_PARAMETER;
    // The logical partitions are requested ahead of the extended one that contains them. If there
    // are some and deleteLogicals is false, nothing is sent.
    const std::vector<CRegion> logicals = GetLogicalRegions(region);
    if (!logicals.empty() && !deleteLogicals)
        return ERROR_INVALID_PARAMETER;
    for (const CRegion& logical : logicals)
        DeletePartition(logical, flag);
    return Call(kDeletePartition.old, kDeletePartition.now,
        Args().Block(PartitionRequest(region, region.regionType, region.length)).U8(flag ? 1 : 0).bytes);
}

uint32_t CVolumeClient::SetActivePartition(const CRegion& region)
{
    // A nonzero volumeId means the region belongs to a volume, and such a region cannot be made
    // active through this call.
    if (region.regionType != RegionPrimary || region.volumeId != 0)
        return ERROR_INVALID_PARAMETER;
    return Call(kSetActive.old, kSetActive.now, Args().U64(region.id).U64(region.stamp).bytes);
}

uint32_t CVolumeClient::FormatPartition(const CRegion& region, bool quick, bool compress, bool third, uint32_t type,
    uint32_t allocationUnit, const std::u16string& label)
{
    // A region that belongs to a volume must go through FormatVolume, so that the volume's id and
    // stamp are sent rather than the region's.
    if ((region.regionType != RegionPrimary && region.regionType != RegionLogical) || region.volumeId != 0)
        return ERROR_INVALID_PARAMETER;
    return FormatObject(region.id, region.stamp, quick, compress, third, type, allocationUnit, label);
}

uint32_t CVolumeClient::FormatVolume(const CVolume& volume, bool quick, bool compress, bool third, uint32_t type,
    uint32_t allocationUnit, const std::u16string& label)
{
    return FormatObject(volume.id, volume.stamp, quick, compress, third, type, allocationUnit, label);
}

uint32_t CVolumeClient::FormatObject(uint64_t id, uint64_t stamp, bool quick, bool compress, bool third, uint32_t type,
    uint32_t allocationUnit, const std::u16string& label)
{
    // 0 passes as no explicit size; otherwise the unit must be a power of two from 512 to 65536.
    // The mask clears the lowest set bit: 4096 & 4095 is 0 and passes, while 6144 & 6143 leaves
    // 4096 and is refused.
    if (allocationUnit != 0
        && (allocationUnit < 512 || allocationUnit > 65536 || (allocationUnit & (allocationUnit - 1))))
        return ERROR_INVALID_PARAMETER;
    Args a;
    a.U64(id).Block(FileSystemRequest(type, allocationUnit, compress, label.size())).Text(label);
    a.U8(quick ? 1 : 0).U8(third ? 1 : 0).U64(stamp);
    return Call(kFormat.old, kFormat.now, a.bytes);
}

uint32_t CVolumeClient::AssignDriveLetterToPartition(uint16_t letter, const CRegion& region)
{
    if ((region.regionType != RegionPrimary && region.regionType != RegionLogical) || region.volumeId != 0)
        return ERROR_INVALID_PARAMETER;
    return AssignDriveLetter(letter, region.id, region.stamp);
}

uint32_t CVolumeClient::AssignDriveLetterToVolume(uint16_t letter, const CVolume& volume)
{
    return AssignDriveLetter(letter, volume.id, volume.stamp);
}

uint32_t CVolumeClient::AssignDriveLetter(uint16_t letter, uint64_t id, uint64_t stamp)
{
    // Folding comes before the range test so that lower case is accepted: 'e' (101) becomes 'E'
    // (69).
    if (letter >= u'a' && letter <= u'z')
        letter = uint16_t(letter - 32);
    if (letter < u'A' || letter > u'Z')
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The request carries the letter's own stamp beside the target's, so a letter without a listed
    // record cannot be assigned.
    const CDriveLetter* listed = FindDriveLetter(letter);
    if (!listed)
        return ERROR_INVALID_PARAMETER;
    return Call(
        kAssignLetter.old, kAssignLetter.now, Args().U16(letter).U32(0).U64(listed->stamp).U64(id).U64(stamp).bytes);
}

// Common end of the volume creators, which pass layout 2 for simple, 3 for spanned, 4 for
// mirrored, 5 for striped and 6 for RAID-5. The size is that of the volume, while sizes holds what
// each disk gives, matched by index. Only the matching counts are checked here; room and disk kind
// are for the callers to test.
uint32_t CVolumeClient::CreateVolume(uint32_t layout, uint64_t size, const std::vector<CDisk>& disks,
    const std::vector<uint64_t>& sizes, uint16_t letter)
{
    if (disks.size() != sizes.size())
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> g(lock_);
    Args a;
    // The disk count goes in front of the per-disk entries, so it must equal the number of entries
    // the loop writes.
    a.U32(layout).U64(size).U32(uint32_t(disks.size()));
    for (size_t i = 0; i < disks.size(); ++i)
        a.U64(disks[i].id).U64(sizes[i]).U64(0).U64(disks[i].stamp);
    a.Block({}); // no file system
    const CDriveLetter* listed = letter ? FindDriveLetter(letter) : nullptr;
    a.Block(listed ? records::DriveLetter(*listed) : std::vector<uint8_t>(kLetter, 0));
    a.Text({});
    return Call(kCreateVolume.old, kCreateVolume.now, a.bytes);
}

uint32_t CVolumeClient::CreateSimpleVolume(const CDisk& disk, uint64_t size)
{
    if (size > GetUsableFreeSpace(disk))
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(2, size, { disk }, { size });
}

uint32_t CVolumeClient::CreateSpannedVolume(
    const std::vector<CDisk>& disks, const std::vector<uint64_t>& sizes, uint64_t total)
{
    if (disks.empty() || disks.size() != sizes.size())
        return ERROR_INVALID_PARAMETER;
    uint64_t sum = 0;
    // Each part must fit its own disk and the parts must add up exactly: 10 and 20 need a total of
    // 30.
    for (size_t i = 0; i < disks.size(); ++i) {
        if (sizes[i] > GetUsableFreeSpace(disks[i]))
            return ERROR_INVALID_PARAMETER;
        sum += sizes[i];
    }
    if (sum != total)
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(3, total, disks, sizes);
}

uint32_t CVolumeClient::CreateMirroredVolume(const CDisk& first, const CDisk& second, uint64_t size)
{
    // Each disk holds a full copy, so a mirror of 100 needs 100 free on both disks, not 50.
    if (first.kind != DiskDynamic || second.kind != DiskDynamic || size > GetUsableFreeSpace(first)
        || size > GetUsableFreeSpace(second))
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(4, size, { first, second }, { size, size });
}

uint32_t CVolumeClient::CreateStripedVolume(const CDisk& first, const CDisk& second, uint64_t size)
{
    // Each disk carries half of the data: a striped volume of 100 takes 50 from each.
    const uint64_t half = size >> 1;
    if (first.kind != DiskDynamic || second.kind != DiskDynamic || half > GetUsableFreeSpace(first)
        || half > GetUsableFreeSpace(second))
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(5, size, { first, second }, { half, half });
}

uint32_t CVolumeClient::CreateRaid5Volume(const std::vector<CDisk>& disks, uint64_t sizePerDisk, uint64_t total)
{
    // One disk's worth of space goes to parity, so at least three disks are needed and the total
    // counts one disk less: four disks of 10 give 30.
    if (disks.size() <= 2 || total != (disks.size() - 1) * sizePerDisk)
        return ERROR_INVALID_PARAMETER;
    for (const CDisk& d : disks)
        if (sizePerDisk > GetUsableFreeSpace(d))
            return ERROR_INVALID_PARAMETER;
    return CreateVolume(6, total, disks, std::vector<uint64_t>(disks.size(), sizePerDisk));
}

uint32_t CVolumeClient::ExtendVolume(const CVolume& volume, uint64_t newSize, const std::vector<CDisk>& disks,
    const std::vector<uint64_t>& sizes, bool flag)
{
    // Only dynamic volumes with a simple (2) or spanned (3) layout can grow.
    if (volume.kind != 4 || (volume.layout != 2 && volume.layout != 3) || disks.empty() || disks.size() != sizes.size())
        return ERROR_INVALID_PARAMETER;
    uint64_t sum = 0;
    for (size_t i = 0; i < disks.size(); ++i) {
        if (disks[i].kind != DiskDynamic || sizes[i] > GetUsableFreeSpace(disks[i]))
            return ERROR_INVALID_PARAMETER;
        sum += sizes[i];
    }
    // The sizes are additions while newSize is the final size: a volume of 100 extended by 20 and
    // 30 must ask for 150.
    if (newSize != volume.size + sum)
        return ERROR_INVALID_PARAMETER;
    Args a;
    a.U64(volume.id).U64(volume.stamp).U64(newSize).U32(uint32_t(disks.size()));
    for (size_t i = 0; i < disks.size(); ++i)
        a.U64(disks[i].id).U64(sizes[i]).U64(0).U64(disks[i].stamp);
    a.U8(flag ? 1 : 0);
    return Call(kExtendVolume.old, kExtendVolume.now, a.bytes);
}

} // namespace volumeclient
