#pragma once
// What one image file holds, for the application and the file-manager property page: the
// header values, the creator's names, the comment, the mask lists, the parent names and
// the drives and volumes; queried field by field or exported into a flat record.
#include "gui/src/basement/CUString.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/format/ImageRecords.h"

#include <memory>
#include <vector>

namespace image {

// The flat record. Arrays and texts of an exported record come from the export's
// allocator (CoTaskMemAlloc or malloc); FreeImageInformation gives them back.
struct ImageInformationData
{
    uint8_t valid;
    uint32_t format;
    uint16_t kind;
    uint64_t creationTime;
    uint64_t partNumber;
    uint64_t splitSize;
    uint16_t compression;
    uint16_t encryption;
    uint8_t guid[16];
    native::UNICODE_STRING userName;
    native::UNICODE_STRING computerName;
    native::UNICODE_STRING passwordCheck;
    native::UNICODE_STRING comment;
    uint32_t driveCount;
    ImageDriveData* drives;
    uint32_t volumeCount;
    ImageVolumeData* volumes;
    uint8_t multiPart;
    uint8_t lastPart;
    uint32_t maskCount1;
    native::UNICODE_STRING* masks1;
    uint32_t maskCount2;
    native::UNICODE_STRING* masks2;
    uint32_t parentCount;
    native::UNICODE_STRING* parents;
};

// Frees every text and array of an exported record and zeroes it.
void FreeImageInformation(ImageInformationData& record, bool taskMemory);

// Calendar fields of a creation time: second, minute, hour, day, month, year, three zeros.
struct ImageTimeFields
{
    int32_t fields[9];
};

class CImageInformation : public ImageInformationData
{
public:
    CImageInformation();
    virtual ~CImageInformation();
    CImageInformation(const CImageInformation&) = delete;
    CImageInformation& operator=(const CImageInformation&) = delete;

    // the first volume whose letter equals letter or letter - 32
    virtual bool FindVolumeByDriveLetter(CImageVolume** out, uint16_t letter) const;
    virtual bool FindDriveByNumber(CImageDrive** out, uint32_t diskNumber) const;
    virtual bool FindRegion(CImageRegion** out, uint32_t diskNumber, uint64_t start) const;
    // a flat copy with its own texts and arrays; 0xC000000D without record, 0xC000009A
    // when an array cannot be had
    virtual native::NTSTATUS Export(ImageInformationData* out, bool taskMemory) const;

    void Clear();
    // Clear, then the values, texts and parent names of the header record (null: only Clear)
    void SetFromHeader(const HeaderRecord* header);
    void SetParentImages(const HeaderRecord& header);
    bool GetCreationTime(ImageTimeFields* out) const;
    // text with terminator into buffer; size in bytes: capacity in, text length out
    bool GetUserName(native::WCHAR* buffer, uint16_t* size) const;
    bool GetComputerName(native::WCHAR* buffer, uint16_t* size) const;
    bool GetComment(native::WCHAR* buffer, uint16_t* size) const;
    bool HasParentImages() const { return valid && !parentNames.empty(); }
    // the drive objects, still owned here; 0xC0000001 when not loaded
    native::NTSTATUS GetDriveList(std::vector<CImageDrive*>& out) const;

    // the reader's side: objects and mask lists of the object table, segment flags
    void AddDrive(std::unique_ptr<CImageDrive> drive) { drives_.push_back(std::move(drive)); }
    void AddVolume(std::unique_ptr<CImageVolume> volume) { volumes_.push_back(std::move(volume)); }
    void SetMasks(std::vector<std::u16string> first, std::vector<std::u16string> second);
    void SetPartFlags(bool multi, bool last);
    // the checksum id of the block digests the first segment carries, 0: none
    void SetChecksum(uint16_t id) { checksum_ = id; }
    uint16_t GetChecksum() const { return checksum_; }

    const std::vector<std::unique_ptr<CImageVolume>>& GetVolumes() const { return volumes_; }
    const std::vector<basement::CUString>& GetParentNames() const { return parentNames; }

private:
    bool GetText(const basement::CUString& text, native::WCHAR* buffer, uint16_t* size, int32_t line) const;

    basement::CUString userNameText;
    basement::CUString computerNameText;
    basement::CUString passwordCheckText;
    basement::CUString commentText;
    std::vector<std::unique_ptr<CImageDrive>> drives_; // drives own their regions
    std::vector<std::unique_ptr<CImageVolume>> volumes_;
    std::vector<basement::CUString> masks1_;
    std::vector<basement::CUString> masks2_;
    std::vector<basement::CUString> parentNames;
    uint16_t checksum_ = 0;
};

} // namespace image
