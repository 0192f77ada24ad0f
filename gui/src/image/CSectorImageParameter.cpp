/*
 * Builds flat records from convert descriptions, restore linkages and the parameter that holds
 * both, and frees such records again. CSectorImageParameter::Export hangs a zeroed detail record
 * on the head record and fills it list by list, handing nested entries to the Export of
 * CConvertInfo and CTargetSourceLinkage. An export stops at the first failure and leaves what it
 * has built in the record, so the caller runs the matching free function after a failure too, with
 * the same taskMemory value. Live drives, volumes and regions are held as plain pointers that must
 * stay valid until the export, while image objects are kept as numbers.
 */
#include "gui/src/image/CSectorImageParameter.h"

#include "gui/src/image/format/FormatSupport.h"
#include "platform/native/TaskMemory.h"

#include <algorithm>
#include <cstring>

namespace image {

namespace {

// Two separate ranges are tested because other characters lie between 'Z' and 'a', such as '['. A
// letter of 0 fails, so callers can pass 0 for a volume without a letter.
bool IsLetter(uint16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The zeroed record has null pointers and zero counts, so a failure while it is being filled does
// not leave random pointers for the free functions. Null means no memory, which callers turn into
// STATUS_INSUFFICIENT_RESOURCES.
template<class T> T* AllocateOne(bool taskMemory)
{
    T* one = static_cast<T*>(native::AllocateExportMemory(sizeof(T), taskMemory));
    if (one)
        std::memset(static_cast<void*>(one), 0, sizeof(T));
    return one;
}

// An empty list skips the copy, because data() of an empty vector may be null and memcpy must not
// be given a null pointer, even for 0 bytes.
native::NTSTATUS ExportNumbers(const std::vector<uint32_t>& numbers, bool taskMemory, uint32_t*& array, uint32_t& count)
{
    const native::NTSTATUS st = native::AllocateExportArray(numbers.size(), taskMemory, array, count);
    if (st == native::STATUS_SUCCESS && !numbers.empty())
        std::memcpy(array, numbers.data(), numbers.size() * sizeof(uint32_t));
    return st;
}

// Entries come out in ascending object number, the order of the map: letters set for objects 7 and
// then 3 are exported as 3, 7.
native::NTSTATUS ExportLetters(
    const std::map<uint32_t, uint16_t>& letters, bool taskMemory, ObjectLetterEntry*& array, uint32_t& count)
{
    const native::NTSTATUS st = native::AllocateExportArray(letters.size(), taskMemory, array, count);
    if (st != native::STATUS_SUCCESS)
        return st;
    size_t i = 0;
    for (const auto& [number, letter] : letters)
        array[i++] = { number, letter };
    return native::STATUS_SUCCESS;
}

// Copies plain values only and allocates nothing. This is why exported regions are released as one
// block, without a walk over the entries.
void ExportRegion(const storage::CRegion& region, storage::RegionData& out)
{
    out.start = region.start;
    out.length = region.length;
    out.flags = region.flags;
    out.driveNumber = region.driveNumber;
}

// The loop ends at the first entry that fails, while count already covers the whole array.
// FreeRecords later visits the entries behind the failure too, so they must be in a state that
// storage::FreeExport accepts. The pointers in the list must not be null.
template<class Live, class Data>
native::NTSTATUS ExportEach(const std::vector<Live*>& list, bool taskMemory, Data*& array, uint32_t& count)
{
    native::NTSTATUS st = native::AllocateExportArray(list.size(), taskMemory, array, count);
    for (size_t i = 0; i < list.size() && st == native::STATUS_SUCCESS; ++i)
        st = list[i]->Export(&array[i], taskMemory);
    return st;
}

// Regions need their own loop because ExportRegion returns no status: once the array exists,
// nothing can fail.
native::NTSTATUS ExportRegions(
    const std::vector<storage::CRegion*>& list, bool taskMemory, storage::RegionData*& array, uint32_t& count)
{
    const native::NTSTATUS st = native::AllocateExportArray(list.size(), taskMemory, array, count);
    if (st == native::STATUS_SUCCESS)
        for (size_t i = 0; i < list.size(); ++i)
            ExportRegion(*list[i], array[i]);
    return st;
}

void FreeText(native::UNICODE_STRING& s, bool taskMemory)
{
    native::FreeExportMemory(s.Buffer, taskMemory);
    s = {};
}

// What the entries own goes first, since the pointers to it are in the array itself. Pointer and
// count are then reset together, so that the count never describes a freed array.
template<class Data> void FreeRecords(Data*& array, uint32_t& count, bool taskMemory)
{
    if (array)
        for (uint32_t i = 0; i < count; ++i)
            storage::FreeExport(array[i], taskMemory);
    native::FreeExportMemory(array, taskMemory);
    array = nullptr;
    count = 0;
}

template<class Data> void FreeOne(Data*& one, bool taskMemory)
{
    if (one)
        storage::FreeExport(*one, taskMemory);
    native::FreeExportMemory(one, taskMemory);
    one = nullptr;
}

} // namespace

// ---- convert descriptions ----

CConvertInfo::CConvertInfo(uint16_t kind, const basement::CUString& source, const basement::CUString& password,
    const std::vector<uint32_t>* numbers)
    : deviceKind(kind)
    , sourcePath(source)
    , sourcePassword(password)
{
    if (numbers)
        objects = *numbers;
}

CConvertInfo::~CConvertInfo()
{
    if (sourcePassword.Buffer)
        std::memset(static_cast<void*>(sourcePassword.Buffer), 0, sourcePassword.Length);
}

// Path and password are replaced but the objects add up: with {3} present, a list of {5, 6} leaves
// {3, 5, 6}. The old password is zeroed before the assignment, while its buffer is still at hand.
void CConvertInfo::Set(uint16_t kind, const basement::CUString& source, const basement::CUString& password,
    const std::vector<uint32_t>* numbers)
{
    deviceKind = kind;
    sourcePath = source;
    if (sourcePassword.Buffer)
        std::memset(static_cast<void*>(sourcePassword.Buffer), 0, sourcePassword.Length);
    sourcePassword = password;
    if (numbers)
        objects.insert(objects.end(), numbers->begin(), numbers->end());
}

// Appends in spite of its name, and keeps duplicates. The argument must not be this object's own
// list, as a vector cannot insert a range of itself.
void CConvertInfo::AssignObjects(const std::vector<uint32_t>& numbers)
{
    objects.insert(objects.end(), numbers.begin(), numbers.end());
}

native::NTSTATUS CConvertInfo::Export(ConvertInfoData* record, bool taskMemory) const
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    record->deviceKind = deviceKind;
    // Pairs each text with its target so that both take the same path. An empty text is skipped
    // and its target stays zero from the memset above.
    for (const auto& [text, target] :
        { std::pair { &sourcePath, &record->source }, std::pair { &sourcePassword, &record->password } }) {
        if (text->IsEmpty())
            continue;
        const native::NTSTATUS st = text->CopyTo(target, taskMemory);
        if (st != native::STATUS_SUCCESS)
            return st;
    }
    return ExportNumbers(objects, taskMemory, record->objects, record->objectCount);
}

// The password is zeroed before FreeText gives its buffer back. Length counts bytes, not
// characters, so it serves as the memset size directly: three UTF-16 units are 6 bytes.
void FreeConvertInfoExport(ConvertInfoData& r, bool taskMemory)
{
    if (r.password.Buffer)
        std::memset(static_cast<void*>(r.password.Buffer), 0, r.password.Length);
    FreeText(r.source, taskMemory);
    FreeText(r.password, taskMemory);
    native::FreeExportMemory(r.objects, taskMemory);
    std::memset(static_cast<void*>(&r), 0, sizeof r);
}

// ---- linkages ----

void CTargetSourceLinkage::Clear()
{
    *this = CTargetSourceLinkage();
}

bool CTargetSourceLinkage::AddTargetDrive(storage::CDrive* drive)
{
    targetDrives.push_back(drive);
    return true;
}

// Source drive number 0 stands for none. This test and the one in SetSourceDrive mirror each
// other, so whichever of the two is set first blocks the other. Passing null takes the target
// volume away again.
bool CTargetSourceLinkage::SetTargetVolume(storage::CVolume* volume)
{
    if (sourceDrive != 0)
        return false;
    targetVolume = volume;
    return true;
}

bool CTargetSourceLinkage::SetTargetRegion(storage::CRegion* region)
{
    if (sourceDrive != 0)
        return false;
    targetRegion = region;
    return true;
}

// Target drives do not block the call, as a whole drive may go onto drives. Only the number is
// kept, so the image's drive object is not needed afterwards.
bool CTargetSourceLinkage::SetSourceDrive(const CImageDrive& drive)
{
    if (targetVolume || targetRegion)
        return false;
    sourceDrive = drive.GetObjectNumber();
    return true;
}

bool CTargetSourceLinkage::AddSourceObject(const CImageRegion& region)
{
    sourceRegions.push_back(region.GetObjectNumber());
    return true;
}

// The volume is added whether or not the letter is accepted. An unusable letter leaves one
// recorded earlier for the same number in place.
bool CTargetSourceLinkage::AddSourceVolume(const CImageVolume& volume, uint16_t letter)
{
    sourceVolumes.push_back(volume.GetObjectNumber());
    if (IsLetter(letter))
        imageLetters[volume.GetObjectNumber()] = letter;
    return true;
}

void CTargetSourceLinkage::SetDriveLetter(const CImageVolume& volume, uint16_t letter)
{
    imageLetters[volume.GetObjectNumber()] = letter;
}

// An image source is judged first, and live sources count only when there is none. With source
// drive 2, a target drive passes but a target volume fails; with source volumes alone, either
// target passes.
bool CTargetSourceLinkage::IsValid() const
{
    if (targetDrives.empty() && !targetVolume && !targetRegion)
        return false;
    const bool onPiece = targetVolume || targetRegion;
    if (sourceDrive != 0 || !sourceRegions.empty() || !sourceVolumes.empty())
        return !(sourceDrive != 0 && onPiece);
    if (!liveDrive && liveRegions.empty() && liveVolumes.empty())
        return false;
    return !(liveDrive && onPiece);
}

// Writes one target kind and one source kind, the first that is set in the order of the branches.
// Targets go drives, volume, region; sources go image drive, volumes, regions, then live drive,
// volumes, regions. With both source volumes and source regions set, only the volumes are written.
// The letter lists follow independently of that choice.
native::NTSTATUS CTargetSourceLinkage::Export(LinkageData* record, bool taskMemory) const
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    // Clears the record without freeing anything, so an earlier export in it must be released
    // first.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    native::NTSTATUS st;
    // the target
    if (!targetDrives.empty()) {
        st = ExportEach(targetDrives, taskMemory, record->targetDrives, record->targetDriveCount);
    } else if (targetVolume) {
        // The new record is stored in the linkage record before it is filled, so FreeLinkageExport
        // can reach it even when the volume's export fails.
        record->targetVolume = AllocateOne<storage::VolumeData>(taskMemory);
        st = record->targetVolume ? targetVolume->Export(record->targetVolume, taskMemory)
                                  : native::STATUS_INSUFFICIENT_RESOURCES;
    } else if (targetRegion) {
        record->targetRegion = AllocateOne<storage::RegionData>(taskMemory);
        st = record->targetRegion ? native::STATUS_SUCCESS : native::STATUS_INSUFFICIENT_RESOURCES;
        if (record->targetRegion)
            ExportRegion(*targetRegion, *record->targetRegion);
    } else {
        return native::STATUS_INVALID_PARAMETER;
    }
    // the source
    if (st == native::STATUS_SUCCESS) {
        if (sourceDrive != 0) {
            record->sourceDrive = sourceDrive;
        } else if (!sourceVolumes.empty()) {
            st = ExportNumbers(sourceVolumes, taskMemory, record->sourceVolumes, record->sourceVolumeCount);
        } else if (!sourceRegions.empty()) {
            st = ExportNumbers(sourceRegions, taskMemory, record->sourceRegions, record->sourceRegionCount);
        } else if (liveDrive) {
            record->liveDrive = AllocateOne<storage::DriveData>(taskMemory);
            st = record->liveDrive ? liveDrive->Export(record->liveDrive, taskMemory)
                                   : native::STATUS_INSUFFICIENT_RESOURCES;
        } else if (!liveVolumes.empty()) {
            st = ExportEach(liveVolumes, taskMemory, record->liveVolumes, record->liveVolumeCount);
        } else if (!liveRegions.empty()) {
            st = ExportRegions(liveRegions, taskMemory, record->liveRegions, record->liveRegionCount);
        } else {
            st = native::STATUS_INVALID_PARAMETER;
        }
    }
    if (st != native::STATUS_SUCCESS)
        return st;
    if (!imageLetters.empty())
        st = ExportLetters(imageLetters, taskMemory, record->imageLetters, record->imageLetterCount);
    // The map is keyed by pointer, so the entries follow the order of addresses and not of letters
    // or volumes. Each volume gets a separate record, which is why the free function walks this
    // array.
    if (st == native::STATUS_SUCCESS && !liveLetters.empty()) {
        st = native::AllocateExportArray(liveLetters.size(), taskMemory, record->liveLetters, record->liveLetterCount);
        size_t i = 0;
        for (auto it = liveLetters.begin(); st == native::STATUS_SUCCESS && it != liveLetters.end(); ++it, ++i) {
            LiveLetterEntry& entry = record->liveLetters[i];
            entry.letter = it->second;
            entry.volume = AllocateOne<storage::VolumeData>(taskMemory);
            st = entry.volume ? it->first->Export(entry.volume, taskMemory) : native::STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    return st;
}

// Arrays of numbers, letters and regions are released as single blocks, while drives and volumes
// go through storage::FreeExport first. The final memset removes the remaining counts and
// pointers, so the record does not refer to freed memory.
void FreeLinkageExport(LinkageData& r, bool taskMemory)
{
    FreeRecords(r.targetDrives, r.targetDriveCount, taskMemory);
    FreeOne(r.targetVolume, taskMemory);
    native::FreeExportMemory(r.targetRegion, taskMemory);
    native::FreeExportMemory(r.sourceRegions, taskMemory);
    native::FreeExportMemory(r.sourceVolumes, taskMemory);
    native::FreeExportMemory(r.imageLetters, taskMemory);
    FreeOne(r.liveDrive, taskMemory);
    native::FreeExportMemory(r.liveRegions, taskMemory);
    FreeRecords(r.liveVolumes, r.liveVolumeCount, taskMemory);
    if (r.liveLetters)
        for (uint32_t i = 0; i < r.liveLetterCount; ++i)
            FreeOne(r.liveLetters[i].volume, taskMemory);
    native::FreeExportMemory(r.liveLetters, taskMemory);
    std::memset(static_cast<void*>(&r), 0, sizeof r);
}

// ---- the sector image parameter ----

CSectorImageParameter::CSectorImageParameter(uint16_t k)
    : CBaseImageParameter(k)
{
}

// Replaces all three lists, unlike the add methods below, which append. The arguments come as
// drives, volumes, regions, whereas the members are declared with regions second.
void CSectorImageParameter::SetSourceLists(const std::vector<storage::CDrive*>& drives,
    const std::vector<storage::CVolume*>& volumes, const std::vector<storage::CRegion*>& regions)
{
    sourceDrives = drives;
    sourceVolumes = volumes;
    sourceRegions = regions;
}

void CSectorImageParameter::AddObject(const CImageDrive& drive)
{
    objects.push_back(drive.GetObjectNumber());
}

// Volumes share one number list with the drives from AddObject, in call order and with duplicates
// kept. The letters are in a map, so a volume added twice has two numbers but one letter, the last
// valid one.
void CSectorImageParameter::AddObjectWithDriveLetter(const CImageVolume& volume, uint16_t letter)
{
    objects.push_back(volume.GetObjectNumber());
    if (IsLetter(letter))
        driveLetters[volume.GetObjectNumber()] = letter;
}

// Stores a copy, password included. The caller's description and the stored one each zero their
// own password when destroyed.
void CSectorImageParameter::AddConvertInfo(const CConvertInfo& info)
{
    convertInfos.push_back(info);
}

void CSectorImageParameter::AddLinkages(const std::vector<CTargetSourceLinkage>& list)
{
    linkages.insert(linkages.end(), list.begin(), list.end());
}

native::NTSTATUS CSectorImageParameter::Export(BaseImageParameterData* record, bool taskMemory) const
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    record->kind = kind;
    record->options = options;
    auto* detail = AllocateOne<SectorImageParameterData>(taskMemory);
    if (!detail)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    // Attached before any list is filled, so that after a later failure
    // FreeSectorImageParameterExport finds everything through the head record.
    record->detail = detail;
    native::NTSTATUS st = native::STATUS_SUCCESS;
    if (!sourceDrives.empty())
        st = ExportEach(sourceDrives, taskMemory, detail->drives, detail->driveCount);
    if (st == native::STATUS_SUCCESS && !sourceVolumes.empty())
        st = ExportEach(sourceVolumes, taskMemory, detail->volumes, detail->volumeCount);
    if (st == native::STATUS_SUCCESS && !sourceRegions.empty())
        st = ExportRegions(sourceRegions, taskMemory, detail->regions, detail->regionCount);
    if (st == native::STATUS_SUCCESS && !objects.empty())
        st = ExportNumbers(objects, taskMemory, detail->objects, detail->objectCount);
    if (st == native::STATUS_SUCCESS && !driveLetters.empty())
        st = ExportLetters(driveLetters, taskMemory, detail->letters, detail->letterCount);
    // The array is allocated first and each description then exports into its slot. The loop
    // condition tests the status before touching an entry, so a failed allocation is never
    // indexed.
    if (st == native::STATUS_SUCCESS && !convertInfos.empty()) {
        st = native::AllocateExportArray(convertInfos.size(), taskMemory, detail->converts, detail->convertCount);
        for (size_t i = 0; i < convertInfos.size() && st == native::STATUS_SUCCESS; ++i)
            st = convertInfos[i].Export(&detail->converts[i], taskMemory);
    }
    if (st == native::STATUS_SUCCESS && !linkages.empty()) {
        st = native::AllocateExportArray(linkages.size(), taskMemory, detail->linkages, detail->linkageCount);
        for (size_t i = 0; i < linkages.size() && st == native::STATUS_SUCCESS; ++i)
            st = linkages[i].Export(&detail->linkages[i], taskMemory);
    }
    return st;
}

// Without a record, or with take false, the parameter stays unchanged. Taking kind and options
// does not alter the returned status, so the status cannot tell a caller whether they were taken.
native::NTSTATUS CSectorImageParameter::Import(const BaseImageParameterData* record, bool take)
{
    if (record && take) {
        kind = record->kind;
        options = record->options;
    }
    return native::STATUS_INVALID_PARAMETER;
}

// The detail reference is cast without a check, so the record must come from
// CSectorImageParameter::Export. Nested entries go before their arrays and the arrays before the
// detail record, as each level holds the pointers to the next.
void FreeSectorImageParameterExport(BaseImageParameterData& record, bool taskMemory)
{
    auto* d = static_cast<SectorImageParameterData*>(record.detail);
    if (d) {
        FreeRecords(d->drives, d->driveCount, taskMemory);
        native::FreeExportMemory(d->regions, taskMemory);
        FreeRecords(d->volumes, d->volumeCount, taskMemory);
        native::FreeExportMemory(d->objects, taskMemory);
        native::FreeExportMemory(d->letters, taskMemory);
        if (d->converts)
            for (uint32_t i = 0; i < d->convertCount; ++i)
                FreeConvertInfoExport(d->converts[i], taskMemory);
        native::FreeExportMemory(d->converts, taskMemory);
        if (d->linkages)
            for (uint32_t i = 0; i < d->linkageCount; ++i)
                FreeLinkageExport(d->linkages[i], taskMemory);
        native::FreeExportMemory(d->linkages, taskMemory);
        native::FreeExportMemory(d, taskMemory);
    }
    // A second call then finds no detail record and frees nothing. Kind and options keep their
    // values.
    record.detail = nullptr;
}

} // namespace image
