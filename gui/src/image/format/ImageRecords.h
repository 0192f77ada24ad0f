#pragma once
// The records of an image segment file: header block and header record, object-table block
// with its object records, start, block and index records of the data runs, and the segment
// trailer. Serialisers write every byte; parsers check every offset, length and count
// against the bytes holding it before using it, and report the image error codes.
#include "platform/native/NtTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compression {
class CBaseCompression;
}

namespace image {

using Guid = std::array<uint8_t, 16>;

// Codes of the error record (module image) used by the readers of the format.
enum ImageFormatCode : int32_t {
    CodeForeignPart = 110,
    CodeWrongPassword = 115,
    CodeCompressionMissing = 117,
    CodeBadHeader = 122,
    CodeBadTrailer = 123,
    CodeBadBlock = 135,
    CodeWrongObjectTableType = 138,
    CodeBlockDigest = 140, // a block record differs from its digest, or has none
};

inline constexpr char kProductField[] = "Kelvo Kastervol ";
inline constexpr char kOlderProductField[] = "Kelvo Sharvel   ";
inline constexpr size_t kProductFieldSize = 16;
inline constexpr uint32_t kHeaderRecordFixedSize = 84;
inline constexpr uint32_t kMaxHeaderRecordLength = 16u * 1024u * 1024u;
inline constexpr uint32_t kMaxBlockLength = 65536;
inline constexpr uint64_t kNotSplit = ~uint64_t { 0 };

enum ImageKind : uint16_t {
    ImageKindUsedSectors = 1,
    ImageKindForensic = 2,
    ImageKindForensicDrive = 3,
};

// A class of the image kinds with its kind fixed, for the factories that make one by kind.
template<class Base, ImageKind Kind> class OfImageKind : public Base
{
public:
    OfImageKind()
        : Base(Kind)
    {
    }
};

// Writes the 16-byte product field; fails with STATUS_INVALID_PARAMETER (code 4) when the
// buffer is smaller.
native::NTSTATUS WriteSignature(uint8_t* buffer, size_t size);
// True for either accepted product field.
bool IsAcceptedProductField(const uint8_t* field);

// Creation time from a local wall-clock time: 100-ns units since 1601-01-01.
uint64_t LocalTimeToImageTime(int year, int month, int day, int hour, int minute, int second);
// The current system time converted to local time, in the same units.
uint64_t CurrentImageTime();

struct ParentEntry
{
    Guid guid {};
    std::u16string name;
    bool operator==(const ParentEntry&) const = default;
};

struct HeaderRecord
{
    uint16_t version = 1;
    uint32_t format = 1;
    uint16_t kind = ImageKindUsedSectors;
    uint64_t creationTime = 0;
    uint64_t partNumber = 0;
    uint64_t splitSize = kNotSplit;
    uint16_t compression = 0;
    uint16_t encryption = 0;
    Guid guid {};
    std::u16string user;
    std::u16string computer;
    std::u16string passwordCheck;
    std::u16string comment;
    std::vector<ParentEntry> parents;
    bool operator==(const HeaderRecord&) const = default;
};

// Record length the record serialises to (84 + texts + parent table); 0 when it would
// not fit the u32 offsets of the record.
uint64_t GetHeaderRecordLength(const HeaderRecord& record);
std::vector<uint8_t> SerializeHeaderRecord(const HeaderRecord& record);
// Checks the record length field against length, every item and the parent table.
// STATUS_INVALID_PARAMETER with code 122 otherwise.
native::NTSTATUS ParseHeaderRecord(const uint8_t* data, size_t length, HeaderRecord& out);

// Header block: product field, H, type 1, compression id, record length, payload. The
// payload is compressed with compressor when given and when that shrinks it.
std::vector<uint8_t> BuildHeaderBlock(const HeaderRecord& record, compression::CBaseCompression* compressor);
// Stored block length H read from the first 20 bytes; the block then spans 16 + H bytes.
uint32_t GetHeaderBlockLength(const uint8_t* first20);
// Parses a whole header block (size bytes, at least 16 + H). decompressor may be null
// when only uncompressed blocks are expected. A product field that is not accepted gives
// STATUS_INVALID_PARAMETER without touching the error record.
native::NTSTATUS ParseHeaderBlock(
    const uint8_t* block, size_t size, compression::CBaseCompression* decompressor, HeaderRecord& out);

// ---- object table ----

struct DriveRecord
{
    uint32_t objectNumber = 0;
    uint64_t sectorCount = 0;
    uint32_t bytesPerSector = 0;
    uint32_t bytesPerCylinder = 0;
    uint32_t bytesPerTrack = 0;
    uint8_t kind = 0;
    uint32_t diskNumber = 0;
    uint32_t controller = 0;
    uint8_t busType = 0;
    uint32_t dynamicValue1 = 0;
    uint32_t dynamicValue2 = 0;
    std::u16string description;
    bool operator==(const DriveRecord&) const = default;
};

struct RegionRecord
{
    uint32_t objectNumber = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint16_t flags = 0;
    bool operator==(const RegionRecord&) const = default;
};

struct MountPointEntry
{
    uint32_t low = 0;
    uint32_t high = 0;
    std::u16string name;
    bool operator==(const MountPointEntry&) const = default;
};

struct VolumeRecord
{
    uint32_t objectNumber = 0;
    uint64_t size = 0;
    uint64_t totalClusters = 0;
    uint32_t clusterSize = 0;
    uint64_t usedBytes = 0;
    uint16_t flags = 0;
    uint8_t boot = 0;
    uint8_t partitionType = 0;
    uint8_t fileSystem = 0;
    uint32_t serial = 0;
    uint64_t creationTime = 0;
    uint16_t letter = 0;
    std::vector<uint32_t> regions;
    std::u16string label;
    std::vector<MountPointEntry> listA;
    std::vector<MountPointEntry> listB;
    bool operator==(const VolumeRecord&) const = default;
};

struct FileListEntry
{
    std::u16string name;
    uint32_t volume = 0;
    uint64_t size = 0;
    bool operator==(const FileListEntry&) const = default;
};

struct DriveWithRegions
{
    DriveRecord drive;
    std::vector<RegionRecord> regions;
    bool operator==(const DriveWithRegions&) const = default;
};

struct ObjectTable
{
    std::vector<DriveWithRegions> drives;
    std::vector<VolumeRecord> volumes;
    bool hasMasks = false;
    std::vector<std::u16string> masks; // type 8
    bool hasSecondMasks = false;
    std::vector<std::u16string> secondMasks; // type 9, read only
    bool hasFileLists = false;
    bool hasTableA = false;
    bool hasTableB = false;
    std::vector<FileListEntry> tableA;
    std::vector<FileListEntry> tableB;
    bool operator==(const ObjectTable&) const = default;
};

enum ObjectRecordType : uint16_t {
    RecordDrive = 3,
    RecordRegion = 4,
    RecordVolume = 5,
    RecordRegionStart = 6,
    RecordVolumeStart = 7,
    RecordMaskList = 8,
    RecordSecondMaskList = 9,
    RecordFileLists = 10,
    RecordBlockDigests = 11, // only inside the digest run of a segment, never in the object table
    RecordFramedBlockDigests = 12, // as 11, with the digest of the segment's frame behind the entries
};

std::vector<uint8_t> SerializeDriveRecord(const DriveRecord& r);
std::vector<uint8_t> SerializeRegionRecord(const RegionRecord& r);
std::vector<uint8_t> SerializeVolumeRecord(const VolumeRecord& r);
std::vector<uint8_t> SerializeMaskList(const std::vector<std::u16string>& masks, uint16_t type);
std::vector<uint8_t> SerializeFileLists(const ObjectTable& table);
// Record stream in the writer's order (drives with their regions, volumes, masks, files).
std::vector<uint8_t> SerializeObjectStream(const ObjectTable& table);
native::NTSTATUS ParseObjectStream(const uint8_t* data, size_t length, ObjectTable& out);

std::vector<uint8_t> BuildObjectTableBlock(const ObjectTable& table, compression::CBaseCompression* compressor);
// Block length O from the first 4 bytes.
uint32_t GetObjectTableBlockLength(const uint8_t* first4);
native::NTSTATUS ParseObjectTableBlock(
    const uint8_t* block, size_t size, compression::CBaseCompression* decompressor, ObjectTable& out);

// ---- data runs ----

inline constexpr uint32_t kStartRecordSize = 10;
inline constexpr uint32_t kIndexTailSize = 40;
inline constexpr uint32_t kTrailerTailSize = 17;

struct StartRecord
{
    uint16_t type = RecordRegionStart;
    uint32_t objectNumber = 0;
    bool operator==(const StartRecord&) const = default;
};
void AppendStartRecord(std::vector<uint8_t>& out, const StartRecord& r);
native::NTSTATUS ParseStartRecord(const uint8_t* data, size_t size, StartRecord& out);

enum BlockFlags : uint8_t {
    BlockGap = 0x00,
    BlockPlain = 0x01,
    BlockCompressed = 0x03,
    BlockEncrypted = 0x05,
    BlockCompressedEncrypted = 0x07,
    BlockZero = 0x08,
    BlockDirectParent = 0xFF,
};
// the longest header of a block record: 9 bytes with a stored length, 5 for a gap or zeros
inline constexpr uint32_t kLongestBlockRecordHeader = 9;
// flags from this value on refer to the record of a parent image (read as a negative number,
// they name which one)
inline constexpr uint8_t kBlockParentReference = 0x80;
// Appends a block record; data is the plain data (flags 1) or the stored bytes (9-byte
// headers), ignored for gap and zero records.
void AppendBlockRecord(std::vector<uint8_t>& out, uint8_t flags, uint32_t length, const uint8_t* data = nullptr,
    uint32_t storedLength = 0);

bool IsValidBlockRecordHeader(const uint8_t* header);
uint32_t GetBlockRecordHeaderSize(const uint8_t* header);
uint64_t GetBlockRecordSize(const uint8_t* header);
const uint8_t* GetBlockRecordData(const uint8_t* header);
uint64_t GetIndexStepLength(uint64_t position, const uint64_t* interval, uint64_t end);
// A block record starting at header with available bytes up to the end of its run: the
// header must be valid and the whole record inside the run (code 135 otherwise).
native::NTSTATUS CheckBlockRecord(const uint8_t* header, uint64_t available);

struct IndexRecord
{
    std::vector<uint64_t> entries;
    uint64_t covered = 0;
    uint64_t interval = 0;
    uint64_t base = 0;
    bool operator==(const IndexRecord&) const = default;
};
void AppendIndexRecord(std::vector<uint8_t>& out, const IndexRecord& r);
struct IndexTail
{
    uint64_t covered = 0;
    uint64_t interval = 0;
    uint64_t base = 0;
    uint64_t count = 0;
    uint64_t recordSize = 0;
};
// Checks the 40-byte tail of an index record ending at file offset end, with the run
// starting at runStart: record size = 8 (c + 5), inside the run behind its start record,
// interval a non-zero multiple of 65536, (c - 1) interval <= covered <= c interval.
native::NTSTATUS ParseIndexTail(const uint8_t* tail, uint64_t runStart, uint64_t end, IndexTail& out);
// Parses a whole index record (size bytes) after its tail was checked.
native::NTSTATUS ParseIndexRecord(const uint8_t* data, size_t size, IndexRecord& out);

struct PartTrailer
{
    std::vector<uint64_t> runStarts;
    bool lastPart = false;
    bool operator==(const PartTrailer&) const = default;
};
void AppendPartTrailer(std::vector<uint8_t>& out, const PartTrailer& t);
// The last 17 bytes of a segment of partLength bytes whose data runs begin at dataStart:
// gives n and the last-segment flag; the trailer must fit between dataStart and the end.
native::NTSTATUS ParseTrailerTail(
    const uint8_t* last17, uint64_t partLength, uint64_t dataStart, uint64_t& count, bool& lastPart);
// The n offsets (8 n bytes ending where the trailer tail starts): ascending, runs at least
// a start record and an index tail long, inside [dataStart, trailer start).
native::NTSTATUS ParseTrailerOffsets(
    const uint8_t* offsets, uint64_t count, uint64_t partLength, uint64_t dataStart, std::vector<uint64_t>& out);
// Whole segment in memory: the trailer at its end.
native::NTSTATUS ParsePartTrailer(const uint8_t* part, size_t size, uint64_t dataStart, PartTrailer& out);

// ---- block digests ----
// An image written with a checksum ends every segment with a digest run: the start record
// of a volume with object number 0 (no object of the table has it, so readers that know
// nothing of digests pass over the run), the digest record, and an index record without
// entries. The digest record: u32 record length, u16 type 11, u16 checksum id, u16 digest
// size s, u64 entry count m, then m entries {u64 file offset of a block record in this
// segment, s bytes: digest of the whole record, header and stored data}, offsets ascending.
// This program writes type 12: behind the entries follow s bytes more, the digest of the
// segment's frame, so that with the block digests every byte of the segment is covered.
// The frame is every byte of the segment that lies neither in the block records of a data
// run nor in the digest record, in file order: the header and object-table blocks, the
// start and index records of every run (the digest run's too) and the trailer. Type 11,
// written before, has no frame digest: its frame is checked for its structure only.
inline constexpr uint32_t kDigestRunObject = 0;
inline constexpr uint32_t kDigestRecordFixedSize = 18;
// bytes of the digest run (type 12) of a segment with m entries of digest size s
inline constexpr uint64_t DigestRunSize(uint64_t m, uint32_t s)
{
    return kStartRecordSize + kDigestRecordFixedSize + m * (8 + s) + s + kIndexTailSize;
}
struct BlockDigestRecord
{
    uint16_t checksum = 0;
    uint32_t digestSize = 0;
    std::vector<uint64_t> offsets;
    std::vector<uint8_t> digests; // digestSize bytes per offset, in the same order
    std::vector<uint8_t> frameDigest; // type 12: the digest of the segment's frame; else empty
    // the digest of the record at the file offset, or null
    const uint8_t* Find(uint64_t offset) const;
};
// The whole run with a digest record of type 12 whose frame digest is left zero: entries
// holds the m entries as they are stored. The result is where in out the frame digest
// goes; the run's index record follows it.
size_t AppendDigestRun(
    std::vector<uint8_t>& out, uint16_t checksum, uint32_t digestSize, const std::vector<uint8_t>& entries);
// A digest record of size bytes, type 11 or 12: length, type, a known checksum with its
// digest size, the entries and their order (code 140 otherwise).
native::NTSTATUS ParseBlockDigestRecord(const uint8_t* data, size_t size, BlockDigestRecord& out);
// The engine's message naming a segment whose frame differs from its digest, sent before
// the operation ends with code 140.
void NotifyFrameDigestMismatch(const std::u16string& segmentName);
// The engine's message naming a block record that differs from its digest, sent before the
// operation ends with code 140; its text names the object and the block's byte position.
inline constexpr int32_t kMessageBlockDigest = 520;
void NotifyBlockDigestMismatch(uint32_t objectNumber, uint64_t position);

} // namespace image
