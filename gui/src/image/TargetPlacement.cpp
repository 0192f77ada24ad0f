/*
 * Makes room on a target drive and creates the partition or dynamic volume that takes a source
 * volume. Run picks the kind of target and calls a step of the derived class; those steps can use
 * ClearTargetDrives, ReplaceTargetVolume and MakeVolumeFor, which rest on the free functions above
 * them. Region and volume pointers go stale once the storage deletes or creates something, so the
 * code looks regions up again and clears the linkage's target volume. Failures are recorded
 * through Fail, and a storage call that succeeds without delivering a volume counts as one.
 */
#include "gui/src/image/TargetPlacement.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace image {

namespace {

// The boot indicator of an active entry in an MBR partition table.
constexpr uint8_t kBootActive = 0x80;

// a text of ASCII digits and letters as UTF-16
std::u16string Utf16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}
constexpr uint8_t kPartitionExtended = 5;

// The partition type a volume without one (a volume of a GPT disk) gets: the MBR type
// byte of its file system, from which the storage takes a GPT partition's type too.
uint8_t TypeOfFileSystem(uint16_t fileSystem)
{
    constexpr uint8_t kTypeNtfs = 0x07, kTypeFat16 = 0x06, kTypeFat32 = 0x0C, kTypeLinux = 0x83;
    switch (fileSystem) {
    case storage::FileSystemNtfs:
        return kTypeNtfs;
    case storage::FileSystemFat:
        return kTypeFat16;
    case storage::FileSystemFat32:
        return kTypeFat32;
    // The ext file systems end here, and so does any file system not named above, an unknown one
    // included.
    default:
        return kTypeLinux;
    }
}

} // namespace

storage::CRegion* FirstFreeRegion(const storage::CDrive* drive)
{
    return FreeRegionFrom(drive, 0);
}

// Takes the first match in list order, so "the first one after it" relies on the drive's list
// being sorted by start. Returns null when no free region lies at or past the offset.
storage::CRegion* FreeRegionFrom(const storage::CDrive* drive, uint64_t at)
{
    for (storage::CRegion* r : drive->GetRegionList())
        if ((r->flags & storage::RegionFree) && r->start >= at)
            return r;
    return nullptr;
}

storage::CRegion* WholeDriveRegion(const storage::CDrive* drive)
{
    const auto& regions = drive->GetRegionList();
    if (regions.size() == 1 && regions.front()->start == 0 && !(regions.front()->flags & kSystemAreaFlags))
        return regions.front();
    return nullptr;
}

// Extents of 100 and 50 MiB with a size of 120 MiB give 150 MiB; no extents and the same size give
// 120 MiB.
uint64_t Capacity(const storage::CVolume& v)
{
    uint64_t extents = 0;
    for (const storage::CRegion* r : v.GetRegionList())
        extents += r->length;
    return std::max(extents, v.size);
}

native::NTSTATUS MakeVolumeIn(storage::CStorage* storage, storage::CDrive* drive, storage::CRegion* free,
    const NewVolume& wanted, storage::CVolume** made)
{
    *made = nullptr;
    // A dynamic disk ignores the free region and the length: the storage places the volume itself,
    // with the size of the source volume.
    if (drive->kind == storage::DriveKindDynamic) {
        if (native::NTSTATUS s = storage->CreateVolumeOnDisk(drive, wanted.size, 0, made))
            return Fail(s, __LINE__);
        return *made ? native::STATUS_SUCCESS : Fail(native::STATUS_UNSUCCESSFUL, __LINE__);
    }
    if (drive->kind != storage::DriveKindMbr && drive->kind != storage::DriveKindGpt)
        return Fail(native::STATUS_NOT_SUPPORTED, __LINE__);
    // An MBR has four entries. The detour is needed only when three are primary, none is extended
    // and the free region isn't already inside an extended partition.
    if (drive->kind == storage::DriveKindMbr && !(free->flags & storage::RegionInExtended)
        && drive->CountPrimaryPartitions() == 3 && !drive->HasExtendedPartition()) {
        // a fourth primary partition would close the table: the new one goes into an
        // extended partition over the free region, one track in
        const uint64_t track = drive->bytesPerTrack;
        // With a track of 63 * 512 = 32256 bytes and a volume of 100 MiB, the region must be
        // longer than 104889856 bytes. If it isn't, the code goes on and the new partition takes
        // the fourth entry itself.
        const uint64_t room = (wanted.wholeDrive ? drive->GetAlignmentUnit() : 0) + track + wanted.size;
        if (free->length > room) {
            const uint64_t start = free->start;
            storage::CVolume* none = nullptr;
            if (native::NTSTATUS s = storage->CreatePartition(free, free->length, kPartitionExtended, 0, &none))
                return Fail(s, __LINE__);
            // The old region was used up by the extended partition, so the free space inside is
            // looked up anew. With afterTrack it must start exactly one track in: for a region at
            // 1048576 and a track of 32256 that is 1080832, and any other start is a failure.
            free = wanted.afterTrack ? FreeRegionFrom(drive, start + track) : FirstFreeRegion(drive);
            if (wanted.afterTrack && free && free->start != start + track)
                free = nullptr;
            if (!free)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__);
        }
    }
    if (native::NTSTATUS s = storage->CreatePartition(free, wanted.length, wanted.partitionType, 0, made))
        return Fail(s, __LINE__);
    return *made ? native::STATUS_SUCCESS : Fail(native::STATUS_UNSUCCESSFUL, __LINE__);
}

native::NTSTATUS RemakeDynamicVolume(
    storage::CStorage* storage, storage::CVolume* old, uint64_t size, storage::CVolume** made)
{
    *made = nullptr;
    // what the old volume was made of, taken before it goes
    std::vector<std::pair<storage::CDrive*, uint64_t>> extents;
    // Extents without an owning disk are dropped, so the counts checked below cover only those
    // with one.
    for (storage::CRegion* r : old->GetRegionList())
        if (storage::CDrive* disk = r->GetOwner())
            extents.emplace_back(disk, r->length);
    if (extents.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__);
    // Every check on the layout comes before DeleteVolume, because the old volume can't be brought
    // back afterwards. A combination such as spanned with mirrored matches none of the single
    // values and is refused.
    const uint32_t layout = old->flags & (storage::VolumeSpanned | storage::VolumeMirrored | storage::VolumeStriped);
    const bool pair = extents.size() >= 2;
    if ((layout == storage::VolumeMirrored || layout == storage::VolumeStriped) && !pair)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__);
    if (layout == 0 && extents.size() != 1)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__);
    if (layout != 0 && layout != storage::VolumeSpanned && layout != storage::VolumeMirrored
        && layout != storage::VolumeStriped)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__);
    // Read now, since old must not be used once it has been deleted.
    const uint16_t letter = old->driveLetter;
    if (native::NTSTATUS s = storage->DeleteVolume(old))
        return Fail(s, __LINE__);
    native::NTSTATUS s = native::STATUS_SUCCESS;
    // Only the spanned layout hands over the old extent lengths; mirrored and striped volumes take
    // the disks of the first two extents and the new size.
    if (layout == storage::VolumeSpanned)
        s = storage->CreateSpannedVolume(extents, size, letter, made);
    else if (layout == storage::VolumeMirrored)
        s = storage->CreateMirroredVolume(extents[0].first, extents[1].first, size, letter, made);
    else if (layout == storage::VolumeStriped)
        s = storage->CreateStripedVolume(extents[0].first, extents[1].first, size, letter, made);
    else
        s = storage->CreateVolumeOnDisk(extents[0].first, size, letter, made);
    if (s)
        return Fail(s, __LINE__);
    return *made ? native::STATUS_SUCCESS : Fail(native::STATUS_UNSUCCESSFUL, __LINE__);
}

// Disk number 1 and 754974720 bytes give "Festplatte 2" and 720 MiB; the size is rounded down.
// Without a device path the name is left out of the brackets.
std::u16string DiskName(const storage::CDrive& drive)
{
    constexpr uint64_t kMiB = 1 << 20;
    const basement::CUString& device = drive.GetDeviceName();
    const std::u16string path = device.c_str() ? std::u16string(device.c_str()) : std::u16string();
    const std::string size = std::to_string(drive.size / kMiB) + " MiB";
    std::u16string name = u"Festplatte " + Utf16(std::to_string(drive.diskNumber + 1)) + u" (";
    if (!path.empty())
        name += GetFileNamePart(path) + u", ";
    return name + Utf16(size) + u")";
}

// The order matters when a linkage names several targets: drives come before a region, and a
// region before a volume.
native::NTSTATUS CTargetPreparation::Run()
{
    if (!storage)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (!l.targetDrives.empty())
        return OntoDrives();
    if (l.targetRegion)
        return OntoRegion(l.targetRegion);
    if (l.targetVolume)
        return OntoVolume();
    return native::STATUS_SUCCESS;
}

// Drives are handled one at a time, so earlier ones may already be cleared when a later one is
// declined or too small. After a refusal OntoRegion has done the placing, and the caller has to
// look at *declined before it places anything itself.
native::NTSTATUS CTargetPreparation::ClearTargetDrives(uint64_t needed, bool clear, bool* declined)
{
    *declined = false;
    for (storage::CDrive* drive : l.targetDrives) {
        if (!CSectorImage::AskClearDrive(drive->GetDisplayName())) {
            storage::CRegion* free = FirstFreeRegion(drive);
            if (!free)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__);
            *declined = true;
            return OntoRegion(free);
        }
        // Checked for each drive alone and before it is cleared, so a drive that is too small
        // keeps its contents. Needing 1000 MiB on one of 720 MiB reports 280 MiB missing.
        if (drive->size < needed) {
            Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
            basement::CErrorInformation::GetInstance().SetSubject(DiskName(*drive));
            basement::CErrorInformation::GetInstance().SetMissingBytes(needed - drive->size);
            return native::STATUS_INVALID_PARAMETER;
        }
        if (clear)
            if (native::NTSTATUS s = storage->ClearDrive(drive))
                return Fail(s, __LINE__);
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CTargetPreparation::ReplaceTargetVolume(
    uint64_t size, bool raw, storage::CVolume** made, storage::CRegion** freed, uint16_t* letter)
{
    *made = nullptr;
    *freed = nullptr;
    storage::CVolume* target = l.targetVolume;
    *letter = target->driveLetter;
    // On success exactly one result is set: *made for a dynamic volume, *freed for a basic
    // partition, into which the caller still has to put a volume.
    if (target->flags & storage::VolumeDynamic) {
        if (raw)
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetMissing);
        // Cleared before the call, because the volume may be gone even if making the new one
        // fails.
        l.targetVolume = nullptr;
        return RemakeDynamicVolume(storage, target, size, made);
    }
    if (target->GetRegionList().size() != 1 || !(target->GetRegionList().front()->flags & storage::RegionPartition))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetMissing);
    if (native::NTSTATUS s = storage->DeletePartition(target->GetRegionList().front(), freed))
        return Fail(s, __LINE__);
    // Cleared only after the deletion succeeded; until then the linkage keeps its target.
    l.targetVolume = nullptr;
    if (!*freed || !(*freed)->GetOwner())
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CTargetPreparation::MakeVolumeFor(storage::CDrive* drive, storage::CRegion* free,
    const storage::CVolume& source, uint64_t firstLength, bool wholeDrive, bool afterTrack, storage::CVolume** made)
{
    NewVolume wanted;
    wanted.length = firstLength;
    wanted.size = source.size;
    // A type of 0 means the source has none, and its file system decides: NTFS gives 0x07.
    wanted.partitionType = source.partitionType ? source.partitionType : TypeOfFileSystem(source.fileSystem);
    wanted.wholeDrive = wholeDrive;
    wanted.afterTrack = afterTrack;
    return MakeVolumeIn(storage, drive, free, wanted, made);
}

bool CTargetPreparation::MakeActive(storage::CVolume* target, uint8_t bootIndicator, const basement::CUString& label)
{
    // The user is asked only if the source was active and the target has a region. Having nothing
    // to do and a refusal both count as success.
    if (bootIndicator != kBootActive || target->GetRegionList().empty() || !CSectorImage::AskMakeActive(label))
        return true;
    return storage->SetActivePartition(target->GetRegionList().front()) == native::STATUS_SUCCESS;
}

} // namespace image
