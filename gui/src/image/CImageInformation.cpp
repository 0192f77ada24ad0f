/*
 * Keeps what is known of one image: header values in the flat base record, texts and lists in
 * owned strings, and the drive and volume objects. SetFromHeader clears everything before it fills
 * in the header part, so drives, volumes, masks and part flags have to be added after it. The
 * text, time and drive list getters refuse until it has set valid. Export makes a deep copy whose
 * memory belongs to the caller, and FreeImageInformation walks the same counts and arrays to give
 * it back, so both need the same taskMemory value.
 */
#include "gui/src/image/CImageInformation.h"

#include "gui/src/image/format/FormatSupport.h"
#include "platform/native/TaskMemory.h"
#include <cstring>
#include <tuple>

namespace image {

namespace {

constexpr int32_t kFileId = 12;
constexpr uint64_t kTicksPerSecond = 10000000;
// 369 years of 365 days are 134685 days, plus 89 leap days (92 multiples of four less 1700, 1800
// and 1900) gives 134774.
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Zeroes the descriptor after the free, so no stale pointer or length stays in the record.
void ReleaseText(native::UNICODE_STRING& s, bool taskMemory)
{
    native::FreeExportMemory(s.Buffer, taskMemory);
    s = {};
}

// year, month, day of a day count from 1970-01-01
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Moves day 0 to 0000-03-01. With years that begin in March the leap day comes last and does
    // not shift the months before it. 1970-01-01 is day 719468 on this scale.
    z += 719468;
    // Floor division by the 146097 days of 400 years. Plain division rounds towards zero and would
    // put day -1 into era 0 instead of -1.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, which gives a year of the era from 0 to 399. For
    // 1970-01-01 doe is 135080 and yoe is (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on have 153 days, so this maps the day of the year to a month with
    // March as 0. Day 306 gives mp 10 and d = 306 - 306 + 1 = 1, which is 1 January.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began the March before, so the calendar year is one
    // higher: 1969 becomes 1970.
    y += m <= 2;
}

// copies a list of texts into a new array of counted strings
native::NTSTATUS ExportTexts(const std::vector<basement::CUString>& list, bool taskMemory, uint32_t& count,
    native::UNICODE_STRING*& array, bool fill)
{
    // Leaves count and array as the caller set them; Export has zeroed both by then.
    if (list.empty())
        return native::STATUS_SUCCESS;
    const native::NTSTATUS st = native::AllocateExportArray(list.size(), taskMemory, array, count);
    if (st != native::STATUS_SUCCESS)
        return st;
    // Export passes false after an earlier failure: the array is still requested, but no text is
    // copied into it.
    if (!fill)
        return native::STATUS_SUCCESS;
    for (size_t i = 0; i < list.size(); ++i) {
        const native::NTSTATUS st = list[i].CopyTo(&array[i], taskMemory);
        if (st != native::STATUS_SUCCESS)
            return st;
    }
    return native::STATUS_SUCCESS;
}

// The records of the objects in a new export array, filled up to the first failure.
template<class Object, class Record>
native::NTSTATUS ExportEach(const std::vector<std::unique_ptr<Object>>& list,
    native::NTSTATUS (Object::*exportOne)(Record*, bool) const, bool taskMemory, uint32_t& count, Record*& array)
{
    // The member pointer lets drives and volumes share this loop. Unlike ExportTexts, an empty
    // list goes to the allocator too.
    native::NTSTATUS result = native::AllocateExportArray(list.size(), taskMemory, array, count);
    for (size_t i = 0; i < list.size() && result == native::STATUS_SUCCESS; ++i)
        result = (list[i].get()->*exportOne)(&array[i], taskMemory);
    return result;
}

void FreeTexts(uint32_t& count, native::UNICODE_STRING*& array, bool taskMemory)
{
    // The texts go first because their pointers are stored in the array that is freed next.
    if (array)
        for (uint32_t i = 0; i < count; ++i)
            ReleaseText(array[i], taskMemory);
    native::FreeExportMemory(array, taskMemory);
    array = nullptr;
    count = 0;
}

} // namespace

// The nested contents of each drive and volume are released before the array that holds them.
// taskMemory must be the value the export was made with, since it selects the allocator.
void FreeImageInformation(ImageInformationData& r, bool taskMemory)
{
    for (auto* s : { &r.userName, &r.computerName, &r.passwordCheck, &r.comment })
        ReleaseText(*s, taskMemory);
    if (r.drives)
        for (uint32_t i = 0; i < r.driveCount; ++i)
            FreeImageExport(r.drives[i], taskMemory);
    native::FreeExportMemory(r.drives, taskMemory);
    if (r.volumes)
        for (uint32_t i = 0; i < r.volumeCount; ++i)
            FreeImageExport(r.volumes[i], taskMemory);
    native::FreeExportMemory(r.volumes, taskMemory);
    FreeTexts(r.maskCount1, r.masks1, taskMemory);
    FreeTexts(r.maskCount2, r.masks2, taskMemory);
    FreeTexts(r.parentCount, r.parents, taskMemory);
    // Clears counts and pointers together, so a second call has no array to walk. For a
    // CImageInformation this covers the base record alone, not the strings and lists of the class.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
}

CImageInformation::CImageInformation()
{
    // The cast limits the fill to the base record. Filling from this itself would overwrite the
    // virtual table pointer and the members already constructed.
    std::memset(static_cast<void*>(static_cast<ImageInformationData*>(this)), 0, sizeof(ImageInformationData));
}

CImageInformation::~CImageInformation()
{
    Clear();
}

// Destroys the drive and volume objects, so pointers obtained from GetDriveList or the Find
// methods are dead afterwards.
void CImageInformation::Clear()
{
    // an export into the object's own base record left its texts and arrays there; both
    // allocators are the C heap
    FreeImageInformation(*this, true);
    std::memset(static_cast<void*>(static_cast<ImageInformationData*>(this)), 0, sizeof(ImageInformationData));
    volumes_.clear();
    drives_.clear();
    masks1_.clear();
    masks2_.clear();
    parentNames.clear();
    checksum_ = 0;
    for (auto* s : { &userNameText, &computerNameText, &passwordCheckText, &commentText })
        s->Free();
}

void CImageInformation::SetFromHeader(const HeaderRecord* header)
{
    Clear();
    if (!header)
        return;
    format = header->format;
    kind = header->kind;
    creationTime = header->creationTime;
    partNumber = header->partNumber;
    splitSize = header->splitSize;
    compression = header->compression;
    encryption = header->encryption;
    std::memcpy(guid, header->guid.data(), sizeof guid);
    userNameText = ToCountedString(header->user);
    computerNameText = ToCountedString(header->computer);
    passwordCheckText = ToCountedString(header->passwordCheck);
    commentText = ToCountedString(header->comment);
    SetParentImages(*header);
    // Set last, once the texts and parent names are in place, because the getters take it as the
    // sign of a loaded header.
    valid = 1;
}

// Replaces the list and keeps parents with an empty name, which CBaseImageObject::LoadParentList
// skips.
void CImageInformation::SetParentImages(const HeaderRecord& header)
{
    parentNames.clear();
    for (const auto& p : header.parents)
        parentNames.push_back(ToCountedString(p.name));
}

void CImageInformation::SetMasks(std::vector<std::u16string> first, std::vector<std::u16string> second)
{
    masks1_.clear();
    masks2_.clear();
    for (const auto& m : first)
        masks1_.push_back(ToCountedString(m));
    for (const auto& m : second)
        masks2_.push_back(ToCountedString(m));
}

void CImageInformation::SetPartFlags(bool multi, bool last)
{
    multiPart = multi ? 1 : 0;
    lastPart = last ? 1 : 0;
}

// The fields are zeroed before valid is tested, so an image that is not loaded gives false and
// zeros. No time zone is applied.
bool CImageInformation::GetCreationTime(ImageTimeFields* out) const
{
    if (!out)
        return false;
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    if (!valid)
        return false;
    // Drops the fraction of a second. 116444736000000000 ticks are 11644473600 seconds or 134774
    // days, which comes out as 1970-01-01 00:00:00.
    const uint64_t seconds = creationTime / kTicksPerSecond;
    const auto days = static_cast<int64_t>(seconds / 86400);
    const uint64_t inDay = seconds % 86400;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
    out->fields[0] = static_cast<int32_t>(inDay % 60);
    out->fields[1] = static_cast<int32_t>(inDay / 60 % 60);
    out->fields[2] = static_cast<int32_t>(inDay / 3600);
    out->fields[3] = static_cast<int32_t>(day);
    // The month counts from 1 and the year is the full number, unlike in the C library's tm.
    out->fields[4] = static_cast<int32_t>(month);
    out->fields[5] = static_cast<int32_t>(year);
    return true;
}

// Sizes are in bytes. For "abc" a buffer of 8 is needed: a smaller or null one gives false with 8
// in size, while success gives 6, without the terminator. The caller's line goes into the error
// record and so tells which getter failed.
bool CImageInformation::GetText(
    const basement::CUString& text, native::WCHAR* buffer, uint16_t* size, int32_t line) const
{
    if (!size) {
        basement::CErrorInformation::GetInstance().SetUnsuccessful(
            basement::ModuleImage, kFileId, line, basement::ErrorInvalidParameter);
        return false;
    }
    // No error is recorded here and size keeps its value.
    if (!valid)
        return false;
    // An empty text succeeds even without a buffer; the terminator is written if two bytes fit.
    if (text.IsEmpty()) {
        if (buffer && *size >= 2)
            buffer[0] = 0;
        *size = 0;
        return true;
    }
    const uint32_t capacity = static_cast<uint32_t>(text.Length) + 2;
    if (!buffer || capacity > *size) {
        *size = static_cast<uint16_t>(capacity);
        basement::CErrorInformation::GetInstance().SetUnsuccessful(
            basement::ModuleImage, kFileId, line, basement::ErrorBufferTooSmall);
        return false;
    }
    std::memcpy(buffer, text.Buffer, text.Length);
    // Length counts bytes and the index counts 16-bit units, hence the division.
    buffer[text.Length / 2] = 0;
    *size = text.Length;
    return true;
}

bool CImageInformation::GetUserName(native::WCHAR* buffer, uint16_t* size) const
{
    return GetText(userNameText, buffer, size, __LINE__);
}
bool CImageInformation::GetComputerName(native::WCHAR* buffer, uint16_t* size) const
{
    return GetText(computerNameText, buffer, size, __LINE__);
}
bool CImageInformation::GetComment(native::WCHAR* buffer, uint16_t* size) const
{
    return GetText(commentText, buffer, size, __LINE__);
}

// The pointers are borrowed and stay good until Clear. The list is emptied even when the call
// fails.
native::NTSTATUS CImageInformation::GetDriveList(std::vector<CImageDrive*>& out) const
{
    out.clear();
    if (!valid)
        return native::STATUS_UNSUCCESSFUL;
    for (const auto& d : drives_)
        out.push_back(d.get());
    return native::STATUS_SUCCESS;
}

// Asking for 'e' (0x65) also finds a volume stored as 'E' (0x45). When nothing matches, out is not
// written.
bool CImageInformation::FindVolumeByDriveLetter(CImageVolume** out, uint16_t letter) const
{
    if (!out || volumes_.empty())
        return false;
    for (const auto& v : volumes_)
        if (v->driveLetter == letter || v->driveLetter == static_cast<uint16_t>(letter - 32)) {
            *out = v.get();
            return true;
        }
    return false;
}

bool CImageInformation::FindDriveByNumber(CImageDrive** out, uint32_t diskNumber) const
{
    if (!out || drives_.empty())
        return false;
    for (const auto& d : drives_)
        if (d->diskNumber == diskNumber) {
            *out = d.get();
            return true;
        }
    return false;
}

// The disk is settled first, because a start position is looked up among the regions of that one
// drive.
bool CImageInformation::FindRegion(CImageRegion** out, uint32_t diskNumber, uint64_t start) const
{
    CImageDrive* drive = nullptr;
    if (!out || !FindDriveByNumber(&drive, diskNumber))
        return false;
    for (CImageRegion* r : drive->GetImageRegions())
        if (r->start == start) {
            *out = r;
            return true;
        }
    return false;
}

native::NTSTATUS CImageInformation::Export(ImageInformationData* out, bool taskMemory) const
{
    if (!out)
        return native::STATUS_INVALID_PARAMETER;
    // Zeroing first lets FreeImageInformation handle a record that was filled in part. Earlier
    // contents are overwritten and not freed, so a record that still holds an export has to be
    // released before it is used again.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->valid = valid;
    out->format = format;
    out->kind = kind;
    out->creationTime = creationTime;
    out->partNumber = partNumber;
    out->splitSize = splitSize;
    out->compression = compression;
    out->encryption = encryption;
    std::memcpy(out->guid, guid, sizeof guid);
    out->multiPart = multiPart;
    out->lastPart = lastPart;

    native::NTSTATUS result = native::STATUS_SUCCESS;
    const std::pair<const basement::CUString*, native::UNICODE_STRING*> texts[]
        = { { &userNameText, &out->userName }, { &computerNameText, &out->computerName },
              { &passwordCheckText, &out->passwordCheck }, { &commentText, &out->comment } };
    for (const auto& [text, target] : texts) {
        if (text->IsEmpty())
            continue;
        result = text->CopyTo(target, taskMemory);
        if (result != native::STATUS_SUCCESS)
            break;
    }
    if (result == native::STATUS_SUCCESS)
        result = ExportEach(drives_, &CImageDrive::ExportImageDrive, taskMemory, out->driveCount, out->drives);
    if (result == native::STATUS_SUCCESS)
        result = ExportEach(volumes_, &CImageVolume::ExportImageVolume, taskMemory, out->volumeCount, out->volumes);
    // After a failure above, the three lists still go through the loop without copying texts, and
    // result keeps the first error. What was exported until then stays in out for the caller to
    // free.
    const bool fill = result == native::STATUS_SUCCESS;
    for (const auto& [list, count, array] : { std::tuple { &masks1_, &out->maskCount1, &out->masks1 },
             std::tuple { &masks2_, &out->maskCount2, &out->masks2 },
             std::tuple { &parentNames, &out->parentCount, &out->parents } }) {
        const native::NTSTATUS st = ExportTexts(*list, taskMemory, *count, *array, fill);
        if (result == native::STATUS_SUCCESS)
            result = st;
    }
    return result;
}

} // namespace image
