#pragma once
// What restore and drive copy share when they make room on a target drive: the free
// regions of a drive and a new partition or dynamic volume for a source volume.

#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/storage/storage/CStorage.h"

#include <cstdint>
#include <string>

namespace image {

// the error record of the target side: the writer's unit, and the codes for a target that
// is missing (or could not be made) and one that is too small
constexpr int32_t kWriterFileId = 13;
constexpr int32_t kCodeTargetMissing = 142;
constexpr int32_t kCodeTargetTooSmall = 144;

// records the error under the writer's unit and gives the status back
inline native::NTSTATUS Fail(native::NTSTATUS status, int line, int32_t code = kCodeTargetMissing)
{
    return RecordImageError(status, kWriterFileId, line, code);
}

// regions of the partition table, the disk's own system areas and GPT reserve
constexpr uint16_t kSystemAreaFlags
    = storage::RegionTableTrack | storage::RegionSystemArea | storage::RegionGptReserved;

// a disk as a failure names it: "Festplatte 2 (d1.img, 720 MiB)"
std::u16string DiskName(const storage::CDrive& drive);

storage::CRegion* FirstFreeRegion(const storage::CDrive* drive);
// the free region of the drive that starts at 'at', or the first one after it
storage::CRegion* FreeRegionFrom(const storage::CDrive* drive, uint64_t at);
// a drive without partition table: one region at offset 0 that is no system area
storage::CRegion* WholeDriveRegion(const storage::CDrive* drive);
// What a target volume can take: the length of its extents, or the size its file system
// names when that is larger (a volume without extents tells only that).
uint64_t Capacity(const storage::CVolume& v);

// What a new volume for a source needs.
struct NewVolume
{
    uint64_t length = 0; // of the source's first region: the new partition's length
    uint64_t size = 0; // of the source volume: a dynamic volume's size
    uint8_t partitionType = 0;
    // the volumes of a whole source drive go onto the drive, or source volumes onto
    // whole target drives: the room for an extended partition counts the alignment unit
    bool wholeDrive = false;
    // the new partition starts one track into the free region (a replaced volume or a
    // target region); else it goes into the drive's first free region
    bool afterTrack = false;
};

// Makes the volume in the free region. On an MBR disk with three primary partitions and
// no extended one, an extended partition over the free region comes first; a basic disk
// gets a partition, a dynamic one a simple volume; other kinds of disk: 0xC00000BB. A
// failed storage call returns its status, a missing free region or volume 0xC0000001;
// both with code 142 in the error record.
native::NTSTATUS MakeVolumeIn(storage::CStorage* storage, storage::CDrive* drive, storage::CRegion* free,
    const NewVolume& wanted, storage::CVolume** made);

// Deletes the dynamic volume and makes one of the given size over the disks of its former
// extents, laid out as it was: spanned over every extent, mirrored or striped over its
// two disks, a simple volume on the disk of a single extent. The new volume keeps the
// old one's drive letter. An empty extent list or a layout the storage cannot make:
// 0xC000000D; a failed storage call: its status; code 142 with either.
native::NTSTATUS RemakeDynamicVolume(
    storage::CStorage* storage, storage::CVolume* old, uint64_t size, storage::CVolume** made);

// The steps of the preparation of one linkage's targets that restore and copy share; the
// two differ in their sources (image objects or live objects) and their results.
class CTargetPreparation
{
public:
    CTargetPreparation(CTargetSourceLinkage& linkage, storage::CStorage* storage)
        : l(linkage)
        , storage(storage)
    {
    }
    virtual ~CTargetPreparation() = default;

    // the kind of target the linkage names decides; no target: nothing to do
    native::NTSTATUS Run();

protected:
    virtual native::NTSTATUS OntoDrives() = 0;
    virtual native::NTSTATUS OntoVolume() = 0;
    virtual native::NTSTATUS OntoRegion(storage::CRegion* target) = 0;

    // Asks request 12 for each target drive in turn. Agreed: the drive must hold needed
    // bytes (else 144) and is cleared unless told not to (a failure: 142). Declined: the
    // drive's first free region becomes the linkage's target, *declined is set and the
    // result is OntoRegion's; without a free region 142.
    native::NTSTATUS ClearTargetDrives(uint64_t needed, bool clear, bool* declined);
    // Replaces the linkage's target volume for a source of the size: a dynamic one made
    // again in its layout (*made; a raw region as source is refused with 142), else its
    // basic partition, which must have one region, deleted (*freed, the free region it
    // leaves; 142 on failure), its drive letter in *letter.
    native::NTSTATUS ReplaceTargetVolume(
        uint64_t size, bool raw, storage::CVolume** made, storage::CRegion** freed, uint16_t* letter);
    // MakeVolumeIn for the source volume, whose first region is firstLength long.
    native::NTSTATUS MakeVolumeFor(storage::CDrive* drive, storage::CRegion* free, const storage::CVolume& source,
        uint64_t firstLength, bool wholeDrive, bool afterTrack, storage::CVolume** made);
    // Request 11 for an active source, then the target's first region made active; false
    // when the storage could not.
    bool MakeActive(storage::CVolume* target, uint8_t bootIndicator, const basement::CUString& label);

    CTargetSourceLinkage& l;
    storage::CStorage* storage;
};

} // namespace image
