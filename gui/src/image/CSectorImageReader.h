#pragma once
// The reader of sector images: follows the segment files of an image, builds its model
// from the header, object table, trailers and index records, finds and hands out block
// records (following parent references into the images of an incremental chain),
// validates an image and describes it.
//
// Memory per opened image: an 8 KiB index window, a 1 MiB block window, and one bitmap
// bit per index interval of each object (object size / interval / 8 bytes, never more
// bits than the object has index entries in its segment files).
#include "gui/src/image/CSectorImageObject.h"
#include "gui/src/image/format/CBaseImageReader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace image {

// Codes of the reader.
enum SectorReaderCode : int32_t {
    CodePartMissing = 119,
    CodeObjectTableInconsistent = 151,
};

// Progress messages of the validation.
enum ValidateMessage : int32_t {
    MessageValidate = 12,
    SubMessageVolume = 8,
    SubMessageRegion = 9,
};

// What ReadBlock found: the record header (5 or 9 bytes), its flags, the object bytes it
// stands for, the data bytes handed out, the object position it starts at and the image
// object that held it.
// What Validate returns for an image whose structure is sound but that holds no block
// digests, so that its data could not be checked: a success status (informational, customer
// code 1 of the image module).
inline constexpr native::NTSTATUS StatusDataNotVerified = 0x60020001;

struct BlockReadResult
{
    uint8_t header[9] {};
    uint32_t headerSize = 0;
    uint8_t flags = 0;
    uint64_t length = 0; // a gap stands for a whole interval
    uint32_t dataLength = 0;
    uint64_t blockPosition = 0;
    CSectorImageObject* holder = nullptr;
    // where the stored bytes of a record lie: the split file's device and position
    windows_system::CBaseDevice* device = nullptr;
    uint64_t dataPosition = 0;
    // the digest the image stores for the record (checksum id, digest bytes held by the
    // reader), or none for an image without digests and for a gap the index stands for
    uint16_t digestKind = 0;
    const uint8_t* digest = nullptr;
};

// whether the record's header and its stored bytes (data, dataLength of them) give the
// digest the image stores for it; false without a digest
bool MatchesBlockDigest(const BlockReadResult& block, const uint8_t* data);

// A failure about a file of the image: its name (without the folder) becomes the error
// record's subject, unless an earlier step named one already; the status is given back.
native::NTSTATUS NameFailedFile(native::NTSTATUS status, const std::u16string& file);

// a parent's name must be a plain file name beside the image: no folder, no "." or ".."
bool IsPlainFileName(const std::u16string& name);

class CSectorImageReader : public CBaseImageReader
{
public:
    explicit CSectorImageReader(uint16_t kind);
    ~CSectorImageReader() override;

    native::NTSTATUS Initialize(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, uint8_t options, bool openByName,
        encryption::EncryptionFactory* encryptions, const PasswordMap& passwords) override;
    // Opens the image as a restore does (passwords asked for, every parent with all its
    // segment files) and checks every segment's frame and, through CheckChainBlocks, every
    // block of the objects (all drives' regions and volumes when the list is empty) in every
    // file of the chain. A parent that cannot be had fails the check. Without block digests
    // a changed byte of plain, zero or enciphered data is not found.
    native::NTSTATUS Validate(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, bool openByName, const std::vector<uint32_t>& objects) override;
    // opens every parent of the current image that lies beside it with the chain's GUID
    native::NTSTATUS OpenParentImages() override;
    // Reads every block of the objects (all when the list is empty) in every image of the
    // open chain, the current one first: each record against its digest, each compressed
    // block decoded, and each reference's stored MD5 against the parent's data, deciphered
    // with the parent's key. A parent block that cannot be read fails. A parent is read for
    // the listed objects it holds. StatusDataNotVerified when the current image holds no
    // digests.
    native::NTSTATUS CheckChainBlocks(const std::vector<uint32_t>& objects);
    // Every parent the current image names opened; the first that cannot be had is named to
    // the client (message 12, sub-message 10) and fails with its record (code 119 when none).
    native::NTSTATUS OpenChainForCheck();
    // Checks the frame digest of every segment of the open images of the chain whose
    // digest record carries one: a segment whose frame differs is named in the message
    // and fails with code 140.
    native::NTSTATUS CheckFrames();
    // Opens an image as a restore reads it, before the first byte of a target is written:
    // the image, with ReaderFollowParents every image of its chain with all segment files,
    // headers and passwords, then the frames of every segment. What this refuses, the
    // restore refuses with the target untouched.
    native::NTSTATUS OpenForRestore(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, uint8_t options, encryption::EncryptionFactory* encryptions,
        const PasswordMap& passwords);
    native::NTSTATUS FillImageInformation(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, CImageInformation* information) override;
    // header (asking for the password when needed), object table, then segment by segment
    // the trailer and the runs
    native::NTSTATUS ReadImageFile(
        windows_system::CBaseDevice* device, bool openByName, CBaseImageObject* object) override;
    // a new image object read from device, with its presence bitmaps; it becomes current
    virtual native::NTSTATUS OpenImageObject(windows_system::CBaseDevice* device, bool openByName);
    // the object-table block behind the header block held in buffer
    virtual native::NTSTATUS ReadObjectTable(
        windows_system::CBaseDevice* device, CSectorImageObject* object, std::vector<uint8_t>& buffer);
    // the trailer's 17 bytes of the segment; its size must be 8 n + 17 (else code 123)
    virtual native::NTSTATUS ReadPartTrailer(windows_system::CBaseDevice* device, CSectorImageDeviceObject* part);
    // one data range per run of the segment, checked against the segment (code 123)
    virtual native::NTSTATUS ReadPartIndex(windows_system::CBaseDevice* device, CSectorImageDeviceObject* part);
    virtual native::NTSTATUS BuildPresenceBitmaps(CSectorImageObject* object);
    // fills window from filePosition with as many bytes as fit and the segment holds
    virtual native::NTSTATUS ReadAt(ReadWindow& window, windows_system::CBaseDevice* device,
        const CSectorImageDeviceObject& part, uint64_t filePosition);

    // The index entry of the interval holding position: 0 not stored (intervalLength is
    // then that interval's length), negative a parent, else the file offset of a record.
    native::NTSTATUS LookupBlockOffset(uint32_t number, uint64_t position, int64_t* entry, uint64_t* intervalLength);
    // The block record holding position: data receives its plain bytes (flags 1), the
    // stored bytes (3, 5, 7), a parent's digest (option 4) or the parent's block (option
    // 2); a gap stands for the whole interval.
    native::NTSTATUS ReadBlock(
        uint32_t number, uint64_t position, BlockReadResult* result, uint8_t* data, uint32_t dataSize);
    // As ReadBlock, but only finds the record: result tells where its stored bytes lie
    // (device and dataPosition) without reading them; only the record headers are read.
    native::NTSTATUS LocateBlock(uint32_t number, uint64_t position, BlockReadResult* result);
    native::NTSTATUS FindObject(uint32_t number, CImageVolume** volume, CImageRegion** region, CImageDrive** drive);
    native::NTSTATUS GetObjectInterval(uint32_t number, uint64_t* interval);

    CSectorImageObject* GetCurrentImageObject() const { return current; }
    CSectorImageObject* GetImageObject(const std::u16string& firstPartName) const;
    // the images of the chain that are open: the current one, then its parents in the
    // order its header names them
    std::vector<CSectorImageObject*> GetImageList() const;

protected:
    struct CheckedObject
    {
        uint32_t number;
        int32_t subMessage;
    };
    class CheckProgress;
    // the structure of the image's object table and runs, and the objects of it to read
    // (those of the list that a parent holds when not own)
    native::NTSTATUS ObjectsToCheck(
        CSectorImageObject* image, const std::vector<uint32_t>& list, bool own, std::vector<CheckedObject>& checked);
    native::NTSTATUS CheckImageBlocks(CSectorImageObject* image, const std::vector<CheckedObject>& checked,
        CheckProgress& progress, uint64_t& doneBefore);
    native::NTSTATUS AskPassword(const HeaderRecord& header, const std::u16string& key, std::u16string& password);
    native::NTSTATUS ReadPartChain(windows_system::CBaseDevice* device, bool openByName, CSectorImageObject* object);
    // length and data start of a segment; its object-table block must equal the first one's
    native::NTSTATUS ReadSegmentLayout(
        windows_system::CBaseDevice* device, const CSectorImageObject& object, CSectorImageDeviceObject* part);
    windows_system::CBaseDevice* DeviceOfPart(const CSectorImageDeviceObject& part);
    native::NTSTATUS LookupIn(CSectorImageObject* image, uint32_t number, uint64_t position, int64_t* entry,
        uint64_t* intervalLength, CObjectInImageDataRange** range);
    // locate: the stored bytes are not read (LocateBlock)
    native::NTSTATUS ReadBlockIn(CSectorImageObject* image, uint32_t number, uint64_t position, BlockReadResult* result,
        uint8_t* data, uint32_t dataSize, int depth, bool locate = false);
    // the stored digest of the record at filePosition of the segment, its digest record read
    // on first use; a record without one fails with code 140
    native::NTSTATUS FindRecordDigest(CSectorImageDeviceObject& part, windows_system::CBaseDevice* device,
        uint32_t number, uint64_t filePosition, BlockReadResult* result);
    // the digest record of the segment's digest run, read on first use
    native::NTSTATUS LoadDigestRecord(CSectorImageDeviceObject& part, windows_system::CBaseDevice* device);
    native::NTSTATUS CheckFrame(CSectorImageDeviceObject& part, windows_system::CBaseDevice* device);
    // fills window from filePosition with the few bytes a record header needs
    native::NTSTATUS ReadHeaderAt(ReadWindow& window, windows_system::CBaseDevice* device,
        const CSectorImageDeviceObject& part, uint64_t filePosition);
    // the stored data of one block record and up to the next record header's bytes behind it
    // (as many as fit and the run holds), read from the segment straight into the caller's
    // buffer; the window then holds those header bytes (copied)
    native::NTSTATUS ReadRecordStraight(ReadWindow& window, windows_system::CBaseDevice* device,
        const CSectorImageDeviceObject& part, uint64_t dataPosition, uint64_t storedLength, uint64_t runEnd,
        uint8_t* data, uint64_t dataSize);
    // the image object of parent entry n + v of image (opened when needed); null with a
    // status when it cannot be had
    native::NTSTATUS GetParentImage(CSectorImageObject* image, int64_t v, CSectorImageObject** parent);
    native::NTSTATUS OpenParentByName(const std::u16string& fullName, const Guid& guid, CSectorImageObject** parent);

    std::u16string NameOfDevice(windows_system::CBaseDevice* device) const;

    // The plain bytes [start, start + length) of an object of image, following parent
    // references and decoding compressed blocks; false when they cannot be known here
    // (a parent not beside the image, an enciphered block without its key).
    bool ReadPlainRange(CSectorImageObject* image, uint32_t number, uint64_t start, uint64_t length,
        std::vector<uint8_t>& out, int depth);
    native::NTSTATUS OpenImageObjectAs(
        windows_system::CBaseDevice* device, bool openByName, CSectorImageObject** opened);

    std::map<std::u16string, std::unique_ptr<CSectorImageObject>> imageObjects; // by first-segment name
    // objects replaced under their name stay until the reader ends: blocks may name them
    std::vector<std::unique_ptr<CSectorImageObject>> retired;
    CSectorImageObject* current = nullptr;
};

class CUsedSectorImageReader : public CSectorImageReader
{
public:
    CUsedSectorImageReader()
        : CSectorImageReader(ImageKindUsedSectors)
    {
    }
};
class CForensicSectorImageReader : public CSectorImageReader
{
public:
    CForensicSectorImageReader()
        : CSectorImageReader(ImageKindForensic)
    {
    }
};
class CForensicSectorDriveImageReader : public CSectorImageReader
{
public:
    CForensicSectorDriveImageReader()
        : CSectorImageReader(ImageKindForensicDrive)
    {
    }
};

} // namespace image
