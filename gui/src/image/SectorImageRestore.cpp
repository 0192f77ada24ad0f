// Restore: the targets of each linkage made ready, then image read, unpacking and target
// write onto them, one linkage after the other.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/DiskIdentity.h"
#include "gui/src/image/RestoreCleanup.h"
#include "gui/src/image/RestorePipeline.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/TargetPlacement.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"

#include <algorithm>

namespace image {

namespace {

constexpr int32_t kMessageSystemVolume = 509;
constexpr int32_t kMessageTargetTwice = 510;
constexpr uint32_t kOptionWholeObject = 0x1;
constexpr uint32_t kOptionFill = 0x2;
constexpr uint32_t kOptionNoParents = 0x4;
constexpr uint8_t kPartitionExtended = 5;
// a disk's first sector
constexpr uint64_t kLeastDiskHead = 512;
// the partition entries of a GPT as the tables here are written
constexpr uint64_t kGptEntryBytes = 128 * 128;

bool HoldsSystemVolume(const storage::CDrive* drive)
{
    for (const storage::CVolume* v : drive->GetVolumeList())
        if (v->flags & storage::VolumeSystem)
            return true;
    return false;
}

// whether every region of the drive that overlaps the extent is free space
bool LiesInFreeSpace(const storage::CDrive& drive, uint64_t start, uint64_t length)
{
    bool covered = false;
    for (const storage::CRegion* r : drive.GetRegionList()) {
        if (r->start >= start + length || start >= r->start + r->length)
            continue;
        if ((r->flags & ~storage::RegionInExtended) != storage::RegionFree)
            return false;
        covered = true;
    }
    return covered;
}

// On a drive cleared for a whole image drive a partition goes back to its own place when
// the free space there takes it whole, so that the disk gets the source's table; place
// becomes that part of the free region. Null when no free region holds the extent.
storage::CRegion* OwnPlace(storage::CDrive* drive, uint64_t start, uint64_t length, storage::CRegion& place)
{
    for (storage::CRegion* r : drive->GetRegionList())
        if ((r->flags & storage::RegionFree) && r->start <= start && length <= r->length
            && start - r->start <= r->length - length) {
            place = storage::CRegion(start, length, r->flags, r->driveNumber);
            place.SetOwner(r->GetOwner());
            return &place;
        }
    return nullptr;
}

// A volume of the image's size is reused as it is. A partition's size is that of its
// extent: the file system the target holds now is about to be replaced, so its size says
// nothing about the place.
bool SameSize(const storage::CVolume& target, CImageVolume& source)
{
    if (target.size == source.size)
        return true;
    auto& sources = source.GetImageRegions();
    const auto& targets = target.GetRegionList();
    if (sources.size() != 1 || targets.size() != 1 || !(targets.front()->flags & storage::RegionPartition))
        return false;
    return sources.front()->length == targets.front()->length;
}

// What a whole image drive needs of a target disk: the end of its last partition, and on
// a GPT disk the backup table behind it; the free space behind the last partition is not
// needed. A drive without partitions, or a dynamic one (its database lies at the disk's
// end), needs its whole size.
uint64_t WholeDriveNeed(const CImageDrive& drive)
{
    if (drive.kind != storage::DriveKindMbr && drive.kind != storage::DriveKindGpt)
        return drive.size;
    uint64_t end = 0;
    for (const CImageRegion* r : drive.GetImageRegions())
        if (r->flags & (storage::RegionPartition | storage::RegionExtended | storage::RegionDynamicExtent))
            end = std::max(end, r->start + r->length);
    if (end == 0)
        return drive.size;
    if (drive.kind == storage::DriveKindGpt) {
        const uint64_t sector = drive.bytesPerSector ? drive.bytesPerSector : 512;
        // the backup table: 128 entries of 128 bytes in whole sectors, then its header
        end += (kGptEntryBytes + sector - 1) / sector * sector + sector;
    }
    return std::min(end, drive.size);
}

// the region of an image drive that holds the disk's first sectors
bool IsDiskHead(const CImageRegion& r)
{
    return r.start == 0 && (r.flags & kSystemAreaFlags) && !(r.flags & storage::RegionPartition)
        && r.length >= kLeastDiskHead && r.GetImageOwner();
}

// The target side of one linkage: the steps of the preparation that share the reader,
// the storage and the output list.
class CRestoreTarget : public CTargetPreparation
{
public:
    CRestoreTarget(CTargetSourceLinkage& linkage, const CSectorImageObject* contents, storage::CStorage* storage,
        std::vector<uint32_t>& out)
        : CTargetPreparation(linkage, storage)
        , contents(contents)
        , out(out)
    {
    }

    native::NTSTATUS Prepare()
    {
        out.clear();
        if (!contents)
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        return Run();
    }

private:
    native::NTSTATUS OntoDrives() override;
    native::NTSTATUS OntoVolume() override;
    native::NTSTATUS OntoRegion(storage::CRegion* target) override;
    native::NTSTATUS PlaceVolume(
        storage::CDrive* drive, storage::CRegion* free, CImageVolume* source, bool wholeDrive, bool afterTrack);
    native::NTSTATUS TakeVolume(storage::CVolume* target, CImageVolume* source);
    void List(uint32_t number)
    {
        if (std::find(out.begin(), out.end(), number) == out.end())
            out.push_back(number);
    }
    uint64_t SourceSize(CImageVolume* volume, CImageRegion* region) const
    {
        return volume ? volume->size : region ? region->length : 0;
    }

    const CSectorImageObject* contents;
    std::vector<uint32_t>& out;
};

native::NTSTATUS CRestoreTarget::OntoDrives()
{
    // the space the sources need, as the image records it
    uint64_t needed = 0;
    CImageDrive* sourceDrive = nullptr;
    if (!l.sourceVolumes.empty()) {
        for (uint32_t n : l.sourceVolumes) {
            CImageVolume* v = nullptr;
            if (contents->FindObject(n, &v, nullptr, nullptr) == 0 && v)
                needed += v->size;
        }
    } else if (!l.sourceRegions.empty()) {
        for (uint32_t n : l.sourceRegions) {
            CImageRegion* r = nullptr;
            if (contents->FindObject(n, nullptr, &r, nullptr) == 0 && r)
                needed += r->length;
        }
    } else if (contents->FindObject(l.sourceDrive, nullptr, nullptr, &sourceDrive) == 0 && sourceDrive) {
        needed = WholeDriveNeed(*sourceDrive);
    }
    bool declined = false;
    if (native::NTSTATUS s = ClearTargetDrives(needed, true, &declined); s != native::STATUS_SUCCESS || declined)
        return s;
    storage::CDrive* first = l.targetDrives.front();
    if (!l.sourceRegions.empty()) {
        CImageRegion* r0 = nullptr;
        if (contents->FindObject(l.sourceRegions.front(), nullptr, &r0, nullptr) != 0 || !r0)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
        if (r0->GetImageOwner())
            if (native::NTSTATUS s = CSectorImage::ConvertTargetDiskKind(first, r0->GetImageOwner()->kind, storage))
                return s;
        for (uint32_t n : l.sourceRegions) {
            CImageRegion* r = nullptr;
            if (contents->FindObject(n, nullptr, &r, nullptr) != 0 || !r || !r->GetImageOwner())
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
            r->GetImageOwner()->GetDeviceName() = first->GetDeviceName();
            List(n);
        }
        return native::STATUS_SUCCESS;
    }
    if (!l.sourceVolumes.empty()) {
        for (storage::CDrive* drive : l.targetDrives) {
            CImageVolume* v0 = nullptr;
            if (contents->FindObject(l.sourceVolumes.front(), &v0, nullptr, nullptr) != 0 || !v0)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
            if (!v0->GetImageRegions().empty() && v0->GetImageRegions().front()->GetImageOwner())
                if (native::NTSTATUS s = CSectorImage::ConvertTargetDiskKind(
                        drive, v0->GetImageRegions().front()->GetImageOwner()->kind, storage))
                    return s;
            for (uint32_t n : l.sourceVolumes) {
                CImageVolume* v = nullptr;
                if (contents->FindObject(n, &v, nullptr, nullptr) != 0 || !v)
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
                storage::CRegion* free = FreeRegionFrom(drive, 0);
                if (!free)
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
                if (native::NTSTATUS s = PlaceVolume(drive, free, v, false, false))
                    return s;
            }
        }
        return native::STATUS_SUCCESS;
    }
    if (!sourceDrive)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    if (native::NTSTATUS s = CSectorImage::ConvertTargetDiskKind(first, sourceDrive->kind, storage))
        return s;
    sourceDrive->GetDeviceName() = first->GetDeviceName();
    // the volumes in the order of the source's table, so the partitions come back in it
    // whatever order the image recorded them in
    std::vector<CImageVolume*> volumes = sourceDrive->GetImageVolumes();
    auto startOf = [](CImageVolume* v) {
        return v->GetImageRegions().empty() ? UINT64_MAX : v->GetImageRegions().front()->start;
    };
    std::stable_sort(volumes.begin(), volumes.end(),
        [&startOf](CImageVolume* a, CImageVolume* b) { return startOf(a) < startOf(b); });
    storage::CRegion* single = WholeDriveRegion(first);
    if (volumes.size() == 1 && volumes.front()->GetImageRegions().size() == 1
        && !(volumes.front()->GetImageRegions().front()->flags & kSystemAreaFlags) && single
        && single->length >= volumes.front()->size) {
        CImageVolume* v = volumes.front();
        v->GetDeviceName() = single->GetVolume() ? single->GetVolume()->GetDeviceName() : first->GetDeviceName();
        if (single->GetVolume())
            MakeActive(single->GetVolume(), v->bootIndicator, v->GetLabel());
        List(v->GetObjectNumber());
        return native::STATUS_SUCCESS;
    }
    bool extendedMade = false, placed = false;
    uint64_t extendedStart = 0, extendedLength = 0;
    for (CImageRegion* r : sourceDrive->GetImageRegions())
        if (r->flags & storage::RegionExtended) {
            extendedStart = r->start;
            extendedLength = r->length;
        }
    storage::CRegion place;
    for (CImageVolume* v : volumes) {
        const bool logical
            = !v->GetImageRegions().empty() && (v->GetImageRegions().front()->flags & storage::RegionInExtended);
        if (logical && extendedLength && !extendedMade) {
            storage::CRegion* free = OwnPlace(first, extendedStart, extendedLength, place);
            if (!free)
                free = FreeRegionFrom(first, 0);
            storage::CVolume* made = nullptr;
            if (!free)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
            if (native::NTSTATUS s = storage->CreatePartition(free, extendedLength, kPartitionExtended, 0, &made))
                return Fail(s, __LINE__, kCodeTargetMissing);
            extendedMade = true;
        }
        // a logical volume goes into the extended partition made for it, a primary one
        // never: free space there can only take logical partitions
        storage::CRegion* free = nullptr;
        if (v->GetImageRegions().size() == 1) {
            const CImageRegion* own = v->GetImageRegions().front();
            free = OwnPlace(first, own->start, own->length, place);
            if (free && (logical && extendedMade) != ((free->flags & storage::RegionInExtended) != 0))
                free = nullptr;
        }
        for (storage::CRegion* r : first->GetRegionList())
            if (!free && (r->flags & storage::RegionFree)
                && (logical && extendedMade) == ((r->flags & storage::RegionInExtended) != 0)) {
                free = r;
                break;
            }
        if (!free)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
        if (native::NTSTATUS s = PlaceVolume(first, free, v, true, false))
            return s;
        placed = true;
    }
    if (!placed)
        return native::STATUS_SUCCESS;
    // The source's first sectors go back to the start of the disk, over the table made
    // for it: boot code, disk signature and the GPT with its ids come back with them. The
    // restore puts the made partitions back into them once they are written.
    for (CImageRegion* r : sourceDrive->GetImageRegions())
        if (IsDiskHead(*r)) {
            r->GetImageOwner()->GetDeviceName() = first->GetDeviceName();
            List(r->GetObjectNumber());
        }
    // Free space and gaps of the source drive go to their own offsets, written after the
    // volumes and only where the new layout left the target free: where the partitions
    // were made elsewhere, the old gap may lie under a new partition or its table track.
    for (CImageRegion* r : sourceDrive->GetImageRegions())
        if (!(r->flags & (storage::RegionPartition | storage::RegionExtended | kSystemAreaFlags))
            && r->start + r->length <= first->size && LiesInFreeSpace(*first, r->start, r->length)) {
            r->GetImageOwner()->GetDeviceName() = first->GetDeviceName();
            List(r->GetObjectNumber());
        }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CRestoreTarget::OntoVolume()
{
    CImageVolume* volume = nullptr;
    CImageRegion* region = nullptr;
    if (l.sourceRegions.empty() && l.sourceVolumes.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetMissing);
    const bool byRegion = !l.sourceRegions.empty();
    const uint32_t number = byRegion ? l.sourceRegions.front() : l.sourceVolumes.front();
    if (contents->FindObject(number, byRegion ? nullptr : &volume, byRegion ? &region : nullptr, nullptr) != 0
        || (!volume && !region))
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    storage::CVolume* target = l.targetVolume;
    const uint64_t size = SourceSize(volume, region);
    if (Capacity(*target) < size)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
    if (volume && SameSize(*target, *volume)) {
        // the same size: the target partition stays as it is; its regions must pair with
        // the source's one by one, or blocks would land on the wrong extents
        if (target->GetRegionCount() != volume->GetImageRegionCount())
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
        volume->GetDeviceName() = target->GetDeviceName();
        if (native::NTSTATUS s = CSectorImage::AssignRestoredDriveLetter(target, volume, l.imageLetters, storage))
            return s;
        MakeActive(target, volume->bootIndicator, volume->GetLabel());
        const auto& targets = target->GetRegionList();
        auto& sources = volume->GetImageRegions();
        for (size_t i = 0; i < sources.size() && i < targets.size(); ++i)
            if (sources[i]->GetImageOwner() && targets[i]->GetOwner())
                sources[i]->GetImageOwner()->GetDeviceName() = targets[i]->GetOwner()->GetDeviceName();
        List(volume->GetObjectNumber());
        return native::STATUS_SUCCESS;
    }
    storage::CVolume* made = nullptr;
    storage::CRegion* freed = nullptr;
    uint16_t letter = 0;
    if (native::NTSTATUS s = ReplaceTargetVolume(size, region != nullptr, &made, &freed, &letter))
        return s;
    if (made)
        return TakeVolume(made, volume);
    if (region) {
        l.targetRegion = freed;
        return OntoRegion(freed);
    }
    storage::CDrive* drive = freed->GetOwner();
    if (native::NTSTATUS s = PlaceVolume(drive, freed, volume, false, true))
        return s;
    if (letter) {
        if (storage->FindVolumeByDeviceName(&made, volume->GetDeviceName()) && made && made->driveLetter != letter)
            return storage->SetDriveLetter(made, letter);
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CRestoreTarget::OntoRegion(storage::CRegion* target)
{
    CImageVolume* volume = nullptr;
    CImageRegion* region = nullptr;
    if (!l.sourceRegions.empty()) {
        if (contents->FindObject(l.sourceRegions.front(), nullptr, &region, nullptr) != 0 || !region)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    } else if (!l.sourceVolumes.empty()) {
        if (contents->FindObject(l.sourceVolumes.front(), &volume, nullptr, nullptr) != 0 || !volume)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    } else {
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetMissing);
    }
    if (target->length < SourceSize(volume, region))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
    storage::CDrive* drive = target->GetOwner();
    if (!drive)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    if (region) {
        if (!region->GetImageOwner())
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
        region->GetImageOwner()->GetDeviceName() = drive->GetDeviceName();
        region->start = target->start;
        List(region->GetObjectNumber());
        return native::STATUS_SUCCESS;
    }
    if (drive->kind != storage::DriveKindMbr && drive->kind != storage::DriveKindGpt
        && drive->kind != storage::DriveKindDynamic)
        return native::STATUS_SUCCESS;
    return PlaceVolume(drive, target, volume, false, true);
}

native::NTSTATUS CRestoreTarget::PlaceVolume(
    storage::CDrive* drive, storage::CRegion* free, CImageVolume* source, bool wholeDrive, bool afterTrack)
{
    if (storage::CRegion* single = WholeDriveRegion(drive); single && single == free) {
        source->GetDeviceName() = drive->GetDeviceName();
        List(source->GetObjectNumber());
        return native::STATUS_SUCCESS;
    }
    if (source->GetImageRegions().empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    storage::CVolume* made = nullptr;
    if (native::NTSTATUS s
        = MakeVolumeFor(drive, free, *source, source->GetImageRegions().front()->length, wholeDrive, afterTrack, &made))
        return s;
    return TakeVolume(made, source);
}

native::NTSTATUS CRestoreTarget::TakeVolume(storage::CVolume* target, CImageVolume* source)
{
    const auto& targets = target->GetRegionList();
    for (CImageRegion* r : source->GetImageRegions())
        if (!targets.empty() && r->GetImageOwner() && targets.back()->GetOwner())
            r->GetImageOwner()->GetDeviceName() = targets.back()->GetOwner()->GetDeviceName();
    source->GetDeviceName() = target->GetDeviceName();
    MakeActive(target, source->bootIndicator, source->GetLabel()); // a failure is not reported
    if (native::NTSTATUS s = CSectorImage::AssignRestoredDriveLetter(target, source, l.imageLetters, storage))
        return s;
    List(source->GetObjectNumber());
    return native::STATUS_SUCCESS;
}

bool Ask(int32_t type, const basement::CUString& text)
{
    basement::WCHAR answer[260] {};
    uint32_t size = 260;
    const basement::WCHAR* shown = text.c_str() ? text.c_str() : u"";
    return basement::CCommuncation::GetInstance().Request(type, shown, answer, &size) != 0;
}

} // namespace

bool CSectorImage::AskClearDrive(const basement::CUString& driveName)
{
    return Ask(basement::RequestClearDrive, driveName);
}

bool CSectorImage::AskMakeActive(const basement::CUString& label)
{
    return Ask(basement::RequestMakeActive, label);
}

native::NTSTATUS CSectorImage::ConvertTargetDiskKind(storage::CDrive* drive, uint8_t kind, storage::CStorage* storage)
{
    if (kind == storage::DriveKindMbr && drive->kind != storage::DriveKindMbr)
        return storage->InitializeDiskMbr(drive);
    if (kind == storage::DriveKindGpt && drive->kind != storage::DriveKindGpt)
        return storage->InitializeDiskGpt(drive);
    if (kind == storage::DriveKindDynamic && drive->kind != storage::DriveKindDynamic)
        return storage->ConvertDiskToDynamic(drive);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImage::AssignRestoredDriveLetter(storage::CVolume* target, CImageVolume* image,
    const std::map<uint32_t, uint16_t>& letters, storage::CStorage* storage)
{
    storage::LetterList free;
    storage->GetFreeDriveLetters(free);
    auto isFree
        = [&free](uint16_t letter) { return letter && std::find(free.begin(), free.end(), letter) != free.end(); };
    uint16_t wanted = 0;
    const auto it = letters.find(image->GetObjectNumber());
    if (!letters.empty() && it != letters.end()) {
        if (isFree(it->second))
            wanted = it->second;
    } else if (!letters.empty()) {
        if (!target->driveLetter && isFree(image->driveLetter))
            wanted = image->driveLetter;
    } else if (image->driveLetter != target->driveLetter && isFree(image->driveLetter)) {
        wanted = image->driveLetter;
    }
    if (!wanted)
        return native::STATUS_SUCCESS;
    const native::NTSTATUS s = storage->SetDriveLetter(target, wanted);
    image->driveLetter = target->driveLetter;
    return s;
}

native::NTSTATUS CSectorImage::PrepareRestoreTarget(CTargetSourceLinkage& linkage, const CSectorImageObject* contents,
    storage::CStorage* storage, std::vector<uint32_t>& out)
{
    return CRestoreTarget(linkage, contents, storage, out).Prepare();
}

namespace {

// the bytes a volume adds to the progress base
uint64_t VolumeAmount(const CImageVolume& v, uint16_t kind, bool fill, uint32_t options)
{
    if (!fill && kind == ImageKindUsedSectors && ReadsUsedSectors(v.fileSystem))
        return v.usedBytes;
    if (options & kOptionWholeObject) {
        uint64_t sum = 0;
        for (const CImageRegion* r : const_cast<CImageVolume&>(v).GetImageRegions())
            sum += r->length;
        return sum;
    }
    return v.size;
}

// Checks one linkage against the image and adds what it restores to total; false when it
// has no fitting target or names an object the image does not hold.
bool CheckLinkage(const CTargetSourceLinkage& l, CSectorImageReader& reader, uint16_t kind, bool fill, uint32_t options,
    uint64_t& total)
{
    if (l.sourceDrive) {
        CImageDrive* drive = nullptr;
        if (l.targetDrives.empty() || reader.FindObject(l.sourceDrive, nullptr, nullptr, &drive) != 0 || !drive)
            return false;
        for (CImageRegion* r : drive->GetImageRegions()) {
            if (r->flags & (storage::RegionPartition | storage::RegionDynamicExtent)) {
                if (r->GetImageVolume())
                    total += VolumeAmount(*r->GetImageVolume(), kind, fill, options);
            } else if (!(r->flags & storage::RegionExtended)) {
                total += r->length;
            }
        }
        return true;
    }
    if (!l.sourceVolumes.empty()) {
        if (!l.targetVolume && !l.targetRegion && l.targetDrives.empty())
            return false;
        for (uint32_t n : l.sourceVolumes) {
            CImageVolume* v = nullptr;
            if (reader.FindObject(n, &v, nullptr, nullptr) != 0 || !v)
                return false;
            total += VolumeAmount(*v, kind, fill, options);
        }
        return true;
    }
    if (l.sourceRegions.empty())
        return false;
    if (!l.targetRegion && (l.targetDrives.empty() || l.targetVolume))
        return false;
    for (uint32_t n : l.sourceRegions) {
        CImageRegion* r = nullptr;
        if (reader.FindObject(n, nullptr, &r, nullptr) != 0 || !r)
            return false;
        total += r->length;
    }
    return true;
}

// Opens every parent the current image names; a file beside it under a parent's name that
// is another image counts as missing (code 119).
native::NTSTATUS OpenWholeChain(CSectorImageReader& reader)
{
    return reader.OpenChainForCheck();
}

} // namespace

native::NTSTATUS CSectorImageReader::OpenForRestore(windows_system::CBaseDevice* device,
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions, uint8_t options,
    encryption::EncryptionFactory* encryptions, const PasswordMap& passwords)
{
    if (native::NTSTATUS s = Initialize(device, devices, compressions, options, true, encryptions, passwords))
        return s;
    // Every image of the chain is opened now, each with all its segment files, its header
    // and its password, so that a missing or foreign file ends the restore before the
    // first byte of a target is written; so does a damaged header, object table, index or
    // trailer in any of them.
    if (options & ReaderFollowParents)
        if (native::NTSTATUS s = OpenWholeChain(*this))
            return s;
    return CheckFrames();
}

namespace {

// For a whole-drive linkage whose listed objects hold the source's first sectors: the
// target's table as its preparation made it, kept before they are written over it.
native::NTSTATUS KeepMadeTables(const CTargetSourceLinkage& l, CSectorImageReader& reader,
    const std::vector<uint32_t>& numbers, std::vector<DiskIdentityRestore>& identities)
{
    if (!l.sourceDrive || l.targetDrives.empty())
        return native::STATUS_SUCCESS;
    for (uint32_t n : numbers) {
        CImageRegion* r = nullptr;
        if (reader.FindObject(n, nullptr, &r, nullptr) != 0 || !r || !IsDiskHead(*r))
            continue;
        DiskIdentityRestore identity;
        identity.target = l.targetDrives.front();
        identity.kind = r->GetImageOwner()->kind;
        identity.headLength = r->length;
        if (native::NTSTATUS s = KeepMadeTable(identity))
            return Fail(s, __LINE__, basement::ErrorSystemCall);
        identities.push_back(std::move(identity));
    }
    return native::STATUS_SUCCESS;
}

// The restored drives get the identity of their sources, new ones where another attached
// drive carries it; the client is told of each new one.
native::NTSTATUS GiveDiskIdentities(const std::vector<DiskIdentityRestore>& identities,
    const std::vector<CTargetSourceLinkage>& linkages, storage::CStorage* storage)
{
    if (identities.empty())
        return native::STATUS_SUCCESS;
    std::vector<storage::CDrive*> others;
    for (storage::CDrive* d : storage->GetDrives(false)) {
        bool target = false;
        for (const CTargetSourceLinkage& l : linkages)
            target = target || std::find(l.targetDrives.begin(), l.targetDrives.end(), d) != l.targetDrives.end();
        if (!target)
            others.push_back(d);
    }
    for (const DiskIdentityRestore& identity : identities) {
        bool renewed = false;
        if (native::NTSTATUS s = ApplyDiskIdentity(identity, others, &renewed))
            return Fail(s, __LINE__, basement::ErrorSystemCall);
        if (renewed)
            NotifyNewDiskIdentity(*identity.target);
    }
    return native::STATUS_SUCCESS;
}

bool Notified(int32_t message)
{
    basement::CCommuncation::GetInstance().Notify(message, -1, -1, -1, nullptr);
    return false;
}

} // namespace

native::NTSTATUS CSectorImage::RestoreImage(windows_system::CBaseDevice* image, CBaseImageParameter* parameter,
    const HeaderRecord& header, checksum::CBaseCheckSum* checksum, windows_system::CDeviceFactory* devices,
    compression::CompressionFactory* compressions, encryption::EncryptionFactory* encryptions,
    storage::CStorage* storage, const PasswordMap& passwords)
{
    checksumObject = checksum;
    SetEncryption(nullptr);
    SetDataCompression(nullptr);
    SetImageDevice(image);
    SetCompressionFactory(compressions);
    SetComment(basement::CUString());
    SetSplitSize(~uint64_t { 0 });
    fileList1.clear();
    fileList2.clear();

    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    if (!p || p->linkages.empty() || !image || !image->IsOpen())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const bool fill = header.kind == ImageKindUsedSectors && (p->options & kOptionFill);

    // refused linkages leave the parameter's list
    std::vector<storage::CDrive*> drives;
    std::vector<storage::CVolume*> volumes;
    std::vector<storage::CRegion*> regions;
    std::vector<CTargetSourceLinkage> kept;
    for (CTargetSourceLinkage& l : p->linkages) {
        if (l.targetVolume) {
            if (l.targetVolume->flags & storage::VolumeSystem)
                Notified(kMessageSystemVolume);
            else if (std::find(volumes.begin(), volumes.end(), l.targetVolume) != volumes.end())
                Notified(kMessageTargetTwice);
            else {
                volumes.push_back(l.targetVolume);
                kept.push_back(l);
            }
        } else if (!l.targetDrives.empty()) {
            std::vector<storage::CDrive*> left;
            for (storage::CDrive* d : l.targetDrives)
                if (HoldsSystemVolume(d))
                    Notified(kMessageSystemVolume);
                else
                    left.push_back(d);
            if (left.empty())
                continue;
            l.targetDrives = left;
            drives.insert(drives.end(), left.begin(), left.end());
            kept.push_back(l);
        } else if (l.targetRegion) {
            if (std::find(regions.begin(), regions.end(), l.targetRegion) != regions.end())
                Notified(kMessageTargetTwice);
            else {
                regions.push_back(l.targetRegion);
                kept.push_back(l);
            }
        } else {
            kept.push_back(l);
        }
    }
    p->linkages = kept;

    if (storage::CVolume* holder = FindImageFileVolume(&drives, &volumes, &regions)) {
        std::vector<CTargetSourceLinkage> others;
        for (const CTargetSourceLinkage& l : p->linkages) {
            bool holds = false;
            if (!l.targetDrives.empty()) {
                for (const storage::CDrive* d : l.targetDrives)
                    for (const storage::CVolume* v : d->GetVolumeList())
                        holds = holds || v == holder;
            } else if (l.targetVolume) {
                holds = l.targetVolume == holder;
            } else if (l.targetRegion) {
                holds = !l.targetRegion->GetVolume() || l.targetRegion->GetVolume() == holder;
            }
            if (!holds)
                others.push_back(l);
        }
        if (others.empty())
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        basement::WCHAR answer[2] {};
        uint32_t answerSize = 2;
        if (basement::CCommuncation::GetInstance().Request(
                basement::RequestRestoreOnlyOthers, holder->GetDeviceName().c_str(), answer, &answerSize)
            == 0)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorCancelled);
        p->linkages = others;
    }

    CSectorImageReader reader(kind);
    const uint8_t readerOptions = (p->options & kOptionNoParents) ? ReaderSetUp : ReaderFollowParents;
    if (native::NTSTATUS s = reader.OpenForRestore(image, devices, compressions, readerOptions, encryptions, passwords))
        return s;

    uint64_t total = 0;
    bool fits = true;
    for (const CTargetSourceLinkage& l : p->linkages)
        fits = CheckLinkage(l, reader, kind, fill, p->options, total) && fits;
    if (!fits)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // A chain is read whole before a target is touched: a damaged block in any of its files
    // would otherwise be found only once the blocks before it were written.
    if ((readerOptions & ReaderFollowParents) && HasParentImages(reader.GetCurrentImageObject())) {
        std::vector<uint32_t> objects;
        for (const CTargetSourceLinkage& l : p->linkages) {
            if (l.sourceDrive)
                objects.push_back(l.sourceDrive);
            objects.insert(objects.end(), l.sourceVolumes.begin(), l.sourceVolumes.end());
            objects.insert(objects.end(), l.sourceRegions.begin(), l.sourceRegions.end());
        }
        if (const native::NTSTATUS s = reader.CheckChainBlocks(objects);
            s != native::STATUS_SUCCESS && s != StatusDataNotVerified)
            return s;
    }

    // One read, unpack and write stage over all linkages. The read stage reads the objects
    // of one linkage, sets the linkage-read event and waits for the next-linkage event; in
    // between the next target is made ready while the write stage still writes the last
    // one. A target is prepared only after every block of the linkage before it was read.
    std::vector<ImageReadEntry> list;
    std::vector<uint32_t> restored;
    std::vector<DiskIdentityRestore> identities;
    size_t next = 0;
    auto takeNext = [&]() -> native::NTSTATUS {
        list.clear();
        if (next == p->linkages.size())
            return native::STATUS_SUCCESS; // an empty list ends the read stage
        std::vector<uint32_t> numbers;
        native::NTSTATUS st
            = PrepareRestoreTarget(p->linkages[next++], reader.GetCurrentImageObject(), storage, numbers);
        if (st == native::STATUS_SUCCESS && numbers.empty())
            st = Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
        if (st != native::STATUS_SUCCESS)
            return st;
        if ((st = KeepMadeTables(p->linkages[next - 1], reader, numbers, identities)) != native::STATUS_SUCCESS)
            return st;
        list.push_back({ &reader, numbers });
        restored.insert(restored.end(), numbers.begin(), numbers.end());
        return native::STATUS_SUCCESS;
    };
    native::NTSTATUS status = takeNext();
    if (status != native::STATUS_SUCCESS) {
        basement::CErrorInformation::GetInstance().Lock();
        return status;
    }
    CLinkageEvents events;
    if ((status = events.Create()) != native::STATUS_SUCCESS)
        return Fail(status, __LINE__, basement::ErrorSystemCall);

    // the restore's chain, with the totals its progress refers to and the linkages in passes
    uint64_t written = 0;
    RestorePipeline chain(&list, kind, fill);
    chain.read.wholeObject = (p->options & kOptionWholeObject) != 0;
    chain.read.total = &total;
    chain.read.passDone = events.linkageRead;
    chain.read.nextPass = events.nextLinkage;
    chain.write.total = &total;
    chain.write.done = &written;
    chain.pipeline.Watch(chain.reading, events.linkageRead, [&]() {
        const native::NTSTATUS st = takeNext();
        if (st == native::STATUS_SUCCESS)
            native::NtSetEvent(events.nextLinkage);
        return st;
    });
    if ((status = chain.pipeline.Run()) != native::STATUS_SUCCESS)
        return status;
    if ((status = GiveDiskIdentities(identities, p->linkages, storage)) != native::STATUS_SUCCESS)
        return status;

    // the files the image does not hold leave the restored volumes
    const CSectorImageObject* contents = reader.GetCurrentImageObject();
    for (uint32_t number : restored) {
        CImageVolume* volume = nullptr;
        if (contents->FindObject(number, &volume, nullptr, nullptr) != 0 || !volume
            || volume->GetDeviceName().IsEmpty())
            continue;
        std::vector<std::u16string> paths;
        for (const auto* list : { &contents->fileList1, &contents->fileList2 })
            for (const CFileInImageInfo& f : *list)
                if (f.volumeNumber == number)
                    paths.push_back(f.name);
        const basement::CUString& name = volume->GetDeviceName();
        RemoveFilesNotInImage(std::u16string(name.c_str()), volume->fileSystem, paths, contents->masks);
    }
    return status;
}

} // namespace image
