#include "gui/src/image/format/ImageRecords.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/FormatSupport.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace image {

namespace {

constexpr int32_t kFileId = 30;

native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}
native::NTSTATUS BadHeader(int32_t line)
{
    return Fail(native::STATUS_INVALID_PARAMETER, line, CodeBadHeader);
}
native::NTSTATUS BadTrailer(int32_t line)
{
    return Fail(native::STATUS_UNSUCCESSFUL, line, CodeBadTrailer);
}
native::NTSTATUS BadBlock(int32_t line)
{
    return Fail(native::STATUS_UNSUCCESSFUL, line, CodeBadBlock);
}

class Writer
{
public:
    explicit Writer(std::vector<uint8_t>& out)
        : out(out)
    {
    }
    size_t Pos() const { return out.size(); }
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v)
    {
        uint8_t b[2];
        rtl::PutLe16(b, v);
        Bytes(b, sizeof b);
    }
    void U32(uint32_t v)
    {
        uint8_t b[4];
        rtl::PutLe32(b, v);
        Bytes(b, sizeof b);
    }
    void U64(uint64_t v)
    {
        uint8_t b[8];
        rtl::PutLe64(b, v);
        Bytes(b, sizeof b);
    }
    void Bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    void Text(const std::u16string& t)
    {
        for (char16_t c : t)
            U16(static_cast<uint16_t>(c));
    }
    void Patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Patch16(size_t at, uint16_t v) { rtl::PutLe16(&out[at], v); }

private:
    std::vector<uint8_t>& out;
};

uint32_t TextBytes(const std::u16string& t)
{
    return static_cast<uint32_t>(t.size() * 2u);
}

std::u16string ReadText(const uint8_t* p, uint32_t bytes)
{
    std::u16string t(bytes / 2u, u'\0');
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<char16_t>(rtl::GetLe16(p + 2 * i));
    return t;
}

// A text item (offset, byte length) inside a record of size bytes; offset 0 with length 0
// is the absent text. Lengths must be even (UTF-16).
bool TextInside(uint64_t offset, uint64_t length, uint64_t size, uint64_t minOffset)
{
    if (offset == 0 && length == 0)
        return true;
    if ((length & 1u) != 0 || offset < minOffset)
        return false;
    return offset <= size && length <= size - offset;
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

// Compresses payload with compressor into a buffer of its length + 28; gives the id
// stored in the block, 0 when the payload stays plain.
uint16_t CompressPayload(
    compression::CBaseCompression* compressor, const std::vector<uint8_t>& plain, std::vector<uint8_t>& payload)
{
    if (compressor != nullptr && !plain.empty()) {
        std::vector<uint8_t> packed(plain.size() + 28);
        uint32_t len = static_cast<uint32_t>(packed.size());
        if (compressor->Compress(plain.data(), static_cast<uint32_t>(plain.size()), packed.data(), &len)
                == compression::CompressionOk
            && len < plain.size()) {
            packed.resize(len);
            payload = std::move(packed);
            return compressor->GetType();
        }
    }
    payload = plain;
    return 0;
}

// Decompresses (or takes) the payload of a header or object-table block into exactly
// expected bytes.
native::NTSTATUS UnpackPayload(compression::CBaseCompression* decompressor, uint16_t id, const uint8_t* payload,
    size_t payloadLength, uint32_t expected, std::vector<uint8_t>& out)
{
    if (id == 0) {
        if (payloadLength != expected)
            return BadHeader(__LINE__);
        out.assign(payload, payload + payloadLength);
        return native::STATUS_SUCCESS;
    }
    if (decompressor == nullptr || decompressor->GetType() != id) {
        Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeCompressionMissing);
        return native::STATUS_INVALID_PARAMETER;
    }
    if (payloadLength > UINT32_MAX)
        return BadHeader(__LINE__);
    out.assign(expected, 0);
    uint32_t len = expected;
    if (expected == 0
        || decompressor->Decompress(payload, static_cast<uint32_t>(payloadLength), out.data(), &len, expected)
            != compression::CompressionOk
        || len != expected)
        return BadHeader(__LINE__);
    return native::STATUS_SUCCESS;
}

// The frame of a header or object-table block: the length of what follows from the frame
// on (12 + the payload), the block type, the compression id (0: plain) and the length of
// the plain record.
struct PayloadFrame
{
    uint32_t length;
    uint16_t type;
    uint16_t id;
    uint32_t plainLength;
};

constexpr size_t kPayloadFrameSize = 12;

PayloadFrame ReadPayloadFrame(const uint8_t* frame)
{
    return { rtl::GetLe32(frame), rtl::GetLe16(frame + 4), rtl::GetLe16(frame + 6), rtl::GetLe32(frame + 8) };
}

// Appends the frame and the payload of plain, compressed where that makes it shorter.
void AppendPayloadBlock(std::vector<uint8_t>& out, uint16_t type, compression::CBaseCompression* compressor,
    const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> payload;
    const uint16_t id = CompressPayload(compressor, plain, payload);
    Writer w(out);
    w.U32(static_cast<uint32_t>(payload.size() + kPayloadFrameSize));
    w.U16(type);
    w.U16(id);
    w.U32(static_cast<uint32_t>(plain.size()));
    w.Bytes(payload.data(), payload.size());
}

} // namespace

native::NTSTATUS WriteSignature(uint8_t* buffer, size_t size)
{
    if (buffer == nullptr || size < kProductFieldSize)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    std::memcpy(buffer, kProductField, kProductFieldSize);
    return native::STATUS_SUCCESS;
}

bool IsAcceptedProductField(const uint8_t* field)
{
    return std::memcmp(field, kProductField, kProductFieldSize) == 0
        || std::memcmp(field, kOlderProductField, kProductFieldSize) == 0;
}

uint64_t LocalTimeToImageTime(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return (static_cast<uint64_t>(seconds) + kSecondsFrom1601To1970) * 10000000ull;
}

uint64_t CurrentImageTime()
{
    timeval tv {};
    gettimeofday(&tv, nullptr);
    const time_t now = tv.tv_sec;
    tm local {};
    localtime_r(&now, &local);
    return LocalTimeToImageTime(
               local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec)
        + static_cast<uint64_t>(tv.tv_usec) * 10u;
}

// ---- header record ----

uint64_t GetHeaderRecordLength(const HeaderRecord& r)
{
    uint64_t n = kHeaderRecordFixedSize
        + 2ull * (r.user.size() + r.computer.size() + r.passwordCheck.size() + r.comment.size());
    if (!r.parents.empty()) {
        n += 2 + 22ull * r.parents.size();
        for (const auto& p : r.parents)
            n += 2ull * p.name.size();
    }
    const bool textsFit = r.user.size() <= 0x7FFF && r.computer.size() <= 0x7FFF && r.passwordCheck.size() <= 0x7FFF
        && r.comment.size() <= 0x7FFF && r.parents.size() <= 0xFFFF;
    return textsFit && n <= kMaxHeaderRecordLength ? n : 0;
}

std::vector<uint8_t> SerializeHeaderRecord(const HeaderRecord& r)
{
    const uint64_t length = GetHeaderRecordLength(r);
    std::vector<uint8_t> out;
    if (length == 0)
        return out;
    out.reserve(length);
    Writer w(out);
    w.U32(static_cast<uint32_t>(length));
    w.U16(r.version);
    w.U32(r.format);
    w.U16(r.kind);
    w.U64(r.creationTime);
    w.U64(r.partNumber);
    w.U64(r.splitSize);
    w.U16(r.compression);
    w.U16(r.encryption);
    w.Bytes(r.guid.data(), r.guid.size());
    uint32_t at = kHeaderRecordFixedSize;
    auto item = [&](const std::u16string& t, bool always) {
        if (t.empty() && !always) {
            w.U32(0);
            w.U16(0);
            return;
        }
        w.U32(at);
        w.U16(static_cast<uint16_t>(TextBytes(t)));
        at += TextBytes(t);
    };
    const uint32_t textsStart = at;
    at = textsStart;
    // parent table offset is known once the texts are placed
    const uint32_t parentOffset = r.parents.empty() ? 0
                                                    : kHeaderRecordFixedSize + TextBytes(r.user) + TextBytes(r.computer)
            + TextBytes(r.passwordCheck) + TextBytes(r.comment);
    w.U32(parentOffset);
    item(r.user, true);
    item(r.computer, true);
    item(r.passwordCheck, false);
    item(r.comment, false);
    w.Text(r.user);
    w.Text(r.computer);
    w.Text(r.passwordCheck);
    w.Text(r.comment);
    if (!r.parents.empty()) {
        w.U16(static_cast<uint16_t>(r.parents.size()));
        uint32_t nameAt = parentOffset + 2 + 22u * static_cast<uint32_t>(r.parents.size());
        for (const auto& p : r.parents) {
            w.Bytes(p.guid.data(), p.guid.size());
            w.U32(nameAt);
            w.U16(static_cast<uint16_t>(TextBytes(p.name)));
            nameAt += TextBytes(p.name);
        }
        for (const auto& p : r.parents)
            w.Text(p.name);
    }
    return out;
}

native::NTSTATUS ParseHeaderRecord(const uint8_t* d, size_t size, HeaderRecord& out)
{
    if (d == nullptr || size < kHeaderRecordFixedSize || rtl::GetLe32(d) != size)
        return BadHeader(__LINE__);
    HeaderRecord r;
    r.version = rtl::GetLe16(d + 0x04);
    r.format = rtl::GetLe32(d + 0x06);
    r.kind = rtl::GetLe16(d + 0x0A);
    r.creationTime = rtl::GetLe64(d + 0x0C);
    r.partNumber = rtl::GetLe64(d + 0x14);
    r.splitSize = rtl::GetLe64(d + 0x1C);
    r.compression = rtl::GetLe16(d + 0x24);
    r.encryption = rtl::GetLe16(d + 0x26);
    std::memcpy(r.guid.data(), d + 0x28, 16);
    const uint32_t parentOffset = rtl::GetLe32(d + 0x38);
    std::u16string* texts[4] = { &r.user, &r.computer, &r.passwordCheck, &r.comment };
    for (int i = 0; i < 4; ++i) {
        const uint32_t off = rtl::GetLe32(d + 0x3C + 6 * i);
        const uint16_t len = rtl::GetLe16(d + 0x40 + 6 * i);
        if (!TextInside(off, len, size, kHeaderRecordFixedSize))
            return BadHeader(__LINE__);
        if (off != 0)
            *texts[i] = ReadText(d + off, len);
    }
    if (parentOffset != 0) {
        if (parentOffset < kHeaderRecordFixedSize || parentOffset > size || size - parentOffset < 2)
            return BadHeader(__LINE__);
        const uint16_t n = rtl::GetLe16(d + parentOffset);
        const uint64_t table = 2 + 22ull * n;
        if (n == 0 || table > size - parentOffset)
            return BadHeader(__LINE__);
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* e = d + parentOffset + 2 + 22u * i;
            ParentEntry p;
            std::memcpy(p.guid.data(), e, 16);
            const uint32_t off = rtl::GetLe32(e + 16);
            const uint16_t len = rtl::GetLe16(e + 20);
            if (len == 0 || !TextInside(off, len, size, kHeaderRecordFixedSize))
                return BadHeader(__LINE__);
            p.name = ReadText(d + off, len);
            r.parents.push_back(std::move(p));
        }
    }
    out = std::move(r);
    return native::STATUS_SUCCESS;
}

std::vector<uint8_t> BuildHeaderBlock(const HeaderRecord& record, compression::CBaseCompression* compressor)
{
    std::vector<uint8_t> plain = SerializeHeaderRecord(record);
    std::vector<uint8_t> out;
    if (plain.empty())
        return out;
    out.resize(kProductFieldSize);
    WriteSignature(out.data(), out.size());
    AppendPayloadBlock(out, 1, compressor, plain);
    return out;
}

uint32_t GetHeaderBlockLength(const uint8_t* first20)
{
    return rtl::GetLe32(first20 + 16);
}

native::NTSTATUS ParseHeaderBlock(
    const uint8_t* block, size_t size, compression::CBaseCompression* decompressor, HeaderRecord& out)
{
    if (block == nullptr || size < kProductFieldSize + kPayloadFrameSize)
        return BadHeader(__LINE__);
    if (!IsAcceptedProductField(block))
        return native::STATUS_INVALID_PARAMETER;
    const PayloadFrame f = ReadPayloadFrame(block + kProductFieldSize);
    if (f.length < kPayloadFrameSize || f.length > size - kProductFieldSize || f.type != 1
        || f.plainLength < kHeaderRecordFixedSize || f.plainLength > kMaxHeaderRecordLength)
        return BadHeader(__LINE__);
    std::vector<uint8_t> record;
    const native::NTSTATUS st = UnpackPayload(decompressor, f.id, block + kProductFieldSize + kPayloadFrameSize,
        f.length - kPayloadFrameSize, f.plainLength, record);
    if (st != native::STATUS_SUCCESS)
        return st;
    return ParseHeaderRecord(record.data(), record.size(), out);
}

// ---- object records ----

std::vector<uint8_t> SerializeDriveRecord(const DriveRecord& r)
{
    std::vector<uint8_t> out;
    Writer w(out);
    const uint32_t textLen = TextBytes(r.description);
    w.U32(58 + textLen);
    w.U16(RecordDrive);
    w.U32(r.objectNumber);
    w.U64(r.sectorCount);
    w.U32(r.bytesPerSector);
    w.U32(r.bytesPerCylinder);
    w.U32(r.bytesPerTrack);
    w.U8(r.kind);
    w.U32(r.diskNumber);
    w.U32(0);
    w.U32(r.controller);
    w.U8(r.busType);
    w.U32(r.dynamicValue1);
    w.U32(r.dynamicValue2);
    w.U32(textLen == 0 ? 0 : 58);
    w.U16(static_cast<uint16_t>(textLen));
    w.Text(r.description);
    return out;
}

std::vector<uint8_t> SerializeRegionRecord(const RegionRecord& r)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.U32(28);
    w.U16(RecordRegion);
    w.U32(r.objectNumber);
    w.U64(r.offset);
    w.U64(r.length);
    w.U16(r.flags);
    return out;
}

namespace {

void WriteMountList(Writer& w, std::vector<uint8_t>& out, size_t recordStart, const std::vector<MountPointEntry>& list)
{
    const size_t listStart = w.Pos();
    w.U16(static_cast<uint16_t>(list.size()));
    uint32_t nameAt = static_cast<uint32_t>(listStart - recordStart + 2 + 14 * list.size());
    for (const auto& e : list) {
        w.U32(e.low);
        w.U32(e.high);
        w.U32(e.name.empty() ? 0 : nameAt);
        w.U16(static_cast<uint16_t>(TextBytes(e.name)));
        nameAt += TextBytes(e.name);
    }
    for (const auto& e : list)
        w.Text(e.name);
    (void)out;
}

native::NTSTATUS ReadMountList(const uint8_t* rec, uint32_t size, uint32_t offset, std::vector<MountPointEntry>& out)
{
    if (offset == 0)
        return native::STATUS_SUCCESS;
    if (offset < 0x4D || offset > size || size - offset < 2)
        return BadHeader(__LINE__);
    const uint16_t m = rtl::GetLe16(rec + offset);
    if (2 + 14ull * m > size - offset)
        return BadHeader(__LINE__);
    for (uint16_t j = 0; j < m; ++j) {
        const uint8_t* e = rec + offset + 2 + 14u * j;
        const uint32_t nameOff = rtl::GetLe32(e + 8);
        const uint16_t nameLen = rtl::GetLe16(e + 12);
        if (nameOff == 0 && nameLen == 0)
            continue;
        if (!TextInside(nameOff, nameLen, size, 0x4D))
            return BadHeader(__LINE__);
        out.push_back({ rtl::GetLe32(e), rtl::GetLe32(e + 4), ReadText(rec + nameOff, nameLen) });
    }
    return native::STATUS_SUCCESS;
}

} // namespace

std::vector<uint8_t> SerializeVolumeRecord(const VolumeRecord& r)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.U32(0);
    w.U16(RecordVolume);
    w.U32(r.objectNumber);
    w.U64(r.size);
    w.U64(r.totalClusters);
    w.U32(r.clusterSize);
    w.U64(r.usedBytes);
    w.U16(r.flags);
    w.U8(r.boot);
    w.U8(r.partitionType);
    w.U8(r.fileSystem);
    w.U32(r.serial);
    w.U64(r.creationTime);
    w.U16(r.letter);
    const size_t labelField = w.Pos();
    w.U32(0);
    w.U16(static_cast<uint16_t>(TextBytes(r.label)));
    const size_t listAField = w.Pos();
    w.U32(0);
    w.U32(0);
    w.U16(static_cast<uint16_t>(r.regions.size()));
    if (r.regions.empty())
        w.U32(0);
    for (uint32_t n : r.regions)
        w.U32(n);
    if (!r.label.empty()) {
        w.Patch32(labelField, static_cast<uint32_t>(w.Pos()));
        w.Text(r.label);
    }
    if (!r.listA.empty()) {
        w.Patch32(listAField, static_cast<uint32_t>(w.Pos()));
        WriteMountList(w, out, 0, r.listA);
    }
    if (!r.listB.empty()) {
        w.Patch32(listAField + 4, static_cast<uint32_t>(w.Pos()));
        WriteMountList(w, out, 0, r.listB);
    }
    w.Patch32(0, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> SerializeMaskList(const std::vector<std::u16string>& masks, uint16_t type)
{
    std::vector<uint8_t> out;
    Writer w(out);
    uint32_t length = 8;
    for (const auto& m : masks)
        length += 6 + TextBytes(m);
    w.U32(length);
    w.U16(type);
    w.U16(static_cast<uint16_t>(masks.size()));
    uint32_t at = 8 + 6u * static_cast<uint32_t>(masks.size());
    for (const auto& m : masks) {
        w.U32(at);
        w.U16(static_cast<uint16_t>(TextBytes(m)));
        at += TextBytes(m);
    }
    for (const auto& m : masks)
        w.Text(m);
    return out;
}

std::vector<uint8_t> SerializeFileLists(const ObjectTable& t)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.U32(0);
    w.U16(RecordFileLists);
    w.U32(0);
    w.U32(0);
    std::vector<size_t> nameFields;
    auto table = [&](const std::vector<FileListEntry>& entries, size_t field) {
        w.Patch32(field, static_cast<uint32_t>(w.Pos()));
        w.U16(static_cast<uint16_t>(entries.size()));
        for (const auto& e : entries) {
            nameFields.push_back(w.Pos());
            w.U32(0);
            w.U16(static_cast<uint16_t>(TextBytes(e.name)));
            w.U32(e.volume);
            w.U64(e.size);
        }
    };
    if (t.hasTableA)
        table(t.tableA, 6);
    if (t.hasTableB)
        table(t.tableB, 10);
    size_t k = 0;
    auto names = [&](const std::vector<FileListEntry>& entries) {
        for (const auto& e : entries) {
            w.Patch32(nameFields[k++], e.name.empty() ? 0 : static_cast<uint32_t>(w.Pos()));
            w.Text(e.name);
        }
    };
    if (t.hasTableA)
        names(t.tableA);
    if (t.hasTableB)
        names(t.tableB);
    w.Patch32(0, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> SerializeObjectStream(const ObjectTable& t)
{
    std::vector<uint8_t> out;
    auto add = [&](const std::vector<uint8_t>& r) { out.insert(out.end(), r.begin(), r.end()); };
    for (const auto& d : t.drives) {
        add(SerializeDriveRecord(d.drive));
        for (const auto& r : d.regions)
            add(SerializeRegionRecord(r));
    }
    for (const auto& v : t.volumes)
        add(SerializeVolumeRecord(v));
    if (t.hasMasks)
        add(SerializeMaskList(t.masks, RecordMaskList));
    if (t.hasFileLists)
        add(SerializeFileLists(t));
    return out;
}

namespace {

native::NTSTATUS ParseDrive(const uint8_t* d, uint32_t size, DriveRecord& r)
{
    if (size < 58)
        return BadHeader(__LINE__);
    r.objectNumber = rtl::GetLe32(d + 0x06);
    r.sectorCount = rtl::GetLe64(d + 0x0A);
    r.bytesPerSector = rtl::GetLe32(d + 0x12);
    r.bytesPerCylinder = rtl::GetLe32(d + 0x16);
    r.bytesPerTrack = rtl::GetLe32(d + 0x1A);
    r.kind = d[0x1E];
    r.diskNumber = rtl::GetLe32(d + 0x1F);
    r.controller = rtl::GetLe32(d + 0x27);
    r.busType = d[0x2B];
    r.dynamicValue1 = rtl::GetLe32(d + 0x2C);
    r.dynamicValue2 = rtl::GetLe32(d + 0x30);
    const uint32_t off = rtl::GetLe32(d + 0x34);
    const uint16_t len = rtl::GetLe16(d + 0x38);
    if (!TextInside(off, len, size, 58))
        return BadHeader(__LINE__);
    if (off != 0)
        r.description = ReadText(d + off, len);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParseVolume(const uint8_t* d, uint32_t size, VolumeRecord& r)
{
    if (size < 0x4D)
        return BadHeader(__LINE__);
    r.objectNumber = rtl::GetLe32(d + 0x06);
    r.size = rtl::GetLe64(d + 0x0A);
    r.totalClusters = rtl::GetLe64(d + 0x12);
    r.clusterSize = rtl::GetLe32(d + 0x1A);
    r.usedBytes = rtl::GetLe64(d + 0x1E);
    r.flags = rtl::GetLe16(d + 0x26);
    r.boot = d[0x28];
    r.partitionType = d[0x29];
    r.fileSystem = d[0x2A];
    r.serial = rtl::GetLe32(d + 0x2B);
    r.creationTime = rtl::GetLe64(d + 0x2F);
    r.letter = rtl::GetLe16(d + 0x37);
    const uint16_t count = rtl::GetLe16(d + 0x47);
    const uint64_t fixed = 0x49 + 4ull * (count == 0 ? 1 : count);
    if (fixed > size)
        return BadHeader(__LINE__);
    for (uint16_t i = 0; i < count; ++i)
        r.regions.push_back(rtl::GetLe32(d + 0x49 + 4u * i));
    const uint32_t labelOff = rtl::GetLe32(d + 0x39);
    const uint16_t labelLen = rtl::GetLe16(d + 0x3D);
    if (labelOff == 0 && labelLen != 0)
        return BadHeader(__LINE__);
    if (!TextInside(labelOff, labelLen, size, fixed))
        return BadHeader(__LINE__);
    if (labelOff != 0)
        r.label = ReadText(d + labelOff, labelLen);
    native::NTSTATUS st = ReadMountList(d, size, rtl::GetLe32(d + 0x3F), r.listA);
    if (st == native::STATUS_SUCCESS)
        st = ReadMountList(d, size, rtl::GetLe32(d + 0x43), r.listB);
    return st;
}

native::NTSTATUS ParseMasks(const uint8_t* d, uint32_t size, std::vector<std::u16string>& out)
{
    if (size < 8)
        return BadHeader(__LINE__);
    const uint16_t k = rtl::GetLe16(d + 6);
    if (8 + 6ull * k > size)
        return BadHeader(__LINE__);
    for (uint16_t j = 0; j < k; ++j) {
        const uint32_t off = rtl::GetLe32(d + 8 + 6u * j);
        const uint16_t len = rtl::GetLe16(d + 12 + 6u * j);
        if (!TextInside(off, len, size, 8))
            return BadHeader(__LINE__);
        out.push_back(off == 0 ? std::u16string() : ReadText(d + off, len));
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParseFileTable(const uint8_t* d, uint32_t size, uint32_t offset, std::vector<FileListEntry>& out)
{
    if (offset < 14 || offset > size || size - offset < 2)
        return BadHeader(__LINE__);
    const uint16_t n = rtl::GetLe16(d + offset);
    if (2 + 18ull * n > size - offset)
        return BadHeader(__LINE__);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = d + offset + 2 + 18u * i;
        const uint32_t off = rtl::GetLe32(e);
        const uint16_t len = rtl::GetLe16(e + 4);
        if (!TextInside(off, len, size, 14))
            return BadHeader(__LINE__);
        out.push_back(
            { off == 0 ? std::u16string() : ReadText(d + off, len), rtl::GetLe32(e + 6), rtl::GetLe64(e + 10) });
    }
    return native::STATUS_SUCCESS;
}

} // namespace

native::NTSTATUS ParseObjectStream(const uint8_t* data, size_t length, ObjectTable& out)
{
    ObjectTable t;
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 6)
            return BadHeader(__LINE__);
        const uint8_t* d = data + pos;
        const uint32_t size = rtl::GetLe32(d);
        const uint16_t type = rtl::GetLe16(d + 4);
        if (type < RecordDrive || type > RecordFileLists || type == RecordRegionStart || type == RecordVolumeStart)
            break; // an unknown record ends the stream; what was read stands
        if (size < 6 || size > length - pos)
            return BadHeader(__LINE__);
        native::NTSTATUS st = native::STATUS_SUCCESS;
        switch (type) {
        case RecordDrive: {
            DriveWithRegions dr;
            st = ParseDrive(d, size, dr.drive);
            if (st == native::STATUS_SUCCESS)
                t.drives.push_back(std::move(dr));
            break;
        }
        case RecordRegion: {
            if (size != 28 || t.drives.empty())
                return BadHeader(__LINE__);
            t.drives.back().regions.push_back(
                { rtl::GetLe32(d + 6), rtl::GetLe64(d + 10), rtl::GetLe64(d + 18), rtl::GetLe16(d + 26) });
            break;
        }
        case RecordVolume: {
            VolumeRecord v;
            st = ParseVolume(d, size, v);
            if (st == native::STATUS_SUCCESS)
                t.volumes.push_back(std::move(v));
            break;
        }
        case RecordMaskList:
            t.hasMasks = true;
            t.masks.clear();
            st = ParseMasks(d, size, t.masks);
            break;
        case RecordSecondMaskList:
            t.hasSecondMasks = true;
            t.secondMasks.clear();
            st = ParseMasks(d, size, t.secondMasks);
            break;
        case RecordFileLists: {
            if (size < 14)
                return BadHeader(__LINE__);
            t.hasFileLists = true;
            t.tableA.clear();
            t.tableB.clear();
            const uint32_t a = rtl::GetLe32(d + 6);
            const uint32_t b = rtl::GetLe32(d + 10);
            t.hasTableA = a != 0;
            t.hasTableB = b != 0;
            if (a != 0)
                st = ParseFileTable(d, size, a, t.tableA);
            if (st == native::STATUS_SUCCESS && b != 0)
                st = ParseFileTable(d, size, b, t.tableB);
            break;
        }
        default:
            break;
        }
        if (st != native::STATUS_SUCCESS)
            return st;
        pos += size;
    }
    out = std::move(t);
    return native::STATUS_SUCCESS;
}

std::vector<uint8_t> BuildObjectTableBlock(const ObjectTable& table, compression::CBaseCompression* compressor)
{
    std::vector<uint8_t> out;
    AppendPayloadBlock(out, 2, compressor, SerializeObjectStream(table));
    return out;
}

uint32_t GetObjectTableBlockLength(const uint8_t* first4)
{
    return rtl::GetLe32(first4);
}

native::NTSTATUS ParseObjectTableBlock(
    const uint8_t* block, size_t size, compression::CBaseCompression* decompressor, ObjectTable& out)
{
    if (block == nullptr || size < kPayloadFrameSize)
        return BadHeader(__LINE__);
    const PayloadFrame f = ReadPayloadFrame(block);
    if (f.type != 2)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeWrongObjectTableType);
    if (f.length < kPayloadFrameSize || f.length > size || f.plainLength > kMaxHeaderRecordLength)
        return BadHeader(__LINE__);
    std::vector<uint8_t> stream;
    if (f.id == 0 || f.plainLength != 0) {
        const native::NTSTATUS st = UnpackPayload(
            decompressor, f.id, block + kPayloadFrameSize, f.length - kPayloadFrameSize, f.plainLength, stream);
        if (st != native::STATUS_SUCCESS)
            return st;
    }
    return ParseObjectStream(stream.data(), stream.size(), out);
}

// ---- data runs ----

void AppendStartRecord(std::vector<uint8_t>& out, const StartRecord& r)
{
    Writer w(out);
    w.U32(kStartRecordSize);
    w.U16(r.type);
    w.U32(r.objectNumber);
}

native::NTSTATUS ParseStartRecord(const uint8_t* d, size_t size, StartRecord& out)
{
    if (d == nullptr || size < kStartRecordSize || rtl::GetLe32(d) != kStartRecordSize
        || (rtl::GetLe16(d + 4) != RecordRegionStart && rtl::GetLe16(d + 4) != RecordVolumeStart))
        return BadTrailer(__LINE__);
    out = { rtl::GetLe16(d + 4), rtl::GetLe32(d + 6) };
    return native::STATUS_SUCCESS;
}

void AppendBlockRecord(
    std::vector<uint8_t>& out, uint8_t flags, uint32_t length, const uint8_t* data, uint32_t storedLength)
{
    Writer w(out);
    w.U8(flags);
    w.U32(length);
    if (flags == BlockGap || flags == BlockZero)
        return;
    if (flags == BlockPlain) {
        w.Bytes(data, length);
        return;
    }
    w.U32(storedLength);
    if (storedLength != 0)
        w.Bytes(data, storedLength);
}

bool IsValidBlockRecordHeader(const uint8_t* h)
{
    const uint8_t flags = h[0];
    const uint32_t length = rtl::GetLe32(h + 1);
    if (flags & 0x80)
        return length > 0;
    switch (flags) {
    case 0:
        return length > 0;
    case 1:
    case 8:
        return length >= 1 && length <= kMaxBlockLength;
    case 3:
    case 5:
    case 7: {
        const uint32_t stored = rtl::GetLe32(h + 5);
        return length >= 1 && length <= kMaxBlockLength && stored >= 1 && stored <= kMaxBlockLength;
    }
    case 2:
    case 4:
    case 6:
        return true;
    default:
        return false;
    }
}

uint32_t GetBlockRecordHeaderSize(const uint8_t* h)
{
    const uint8_t flags = h[0];
    if (flags == 0 || flags == 8)
        return 5;
    return (flags & 0x86) != 0 ? 9 : 5;
}

uint64_t GetBlockRecordSize(const uint8_t* h)
{
    const uint8_t flags = h[0];
    if (flags == 0 || flags == 8)
        return 5;
    if ((flags & 0x86) != 0)
        return static_cast<uint64_t>(rtl::GetLe32(h + 5)) + 9;
    return static_cast<uint64_t>(rtl::GetLe32(h + 1)) + 5;
}

const uint8_t* GetBlockRecordData(const uint8_t* h)
{
    const uint8_t flags = h[0];
    if (flags == 0 || flags == 8)
        return nullptr;
    if (flags & 0x80)
        return rtl::GetLe32(h + 5) != 0 ? h + 9 : nullptr;
    if (flags & 0x06)
        return h + 9;
    return h + 5;
}

uint64_t GetIndexStepLength(uint64_t position, const uint64_t* interval, uint64_t end)
{
    const uint64_t step = *interval;
    if (step == 0)
        return 0;
    const uint64_t start = position - position % step;
    if (start >= end)
        return 0;
    return step <= end - start ? step : end - start;
}

native::NTSTATUS CheckBlockRecord(const uint8_t* h, uint64_t available)
{
    if (h == nullptr || available < 5)
        return BadBlock(__LINE__);
    const uint8_t flags = h[0];
    const bool nineBytes = flags != 0 && flags != 8 && (flags & 0x86) != 0;
    if (nineBytes && available < 9)
        return BadBlock(__LINE__);
    if (!IsValidBlockRecordHeader(h) || GetBlockRecordSize(h) > available)
        return BadBlock(__LINE__);
    return native::STATUS_SUCCESS;
}

void AppendIndexRecord(std::vector<uint8_t>& out, const IndexRecord& r)
{
    Writer w(out);
    for (uint64_t e : r.entries)
        w.U64(e);
    w.U64(r.covered);
    w.U64(r.interval);
    w.U64(r.base);
    w.U64(r.entries.size());
    w.U64(8ull * r.entries.size() + 40);
}

native::NTSTATUS ParseIndexTail(const uint8_t* tail, uint64_t runStart, uint64_t end, IndexTail& out)
{
    if (tail == nullptr || end < runStart)
        return BadTrailer(__LINE__);
    IndexTail t { rtl::GetLe64(tail), rtl::GetLe64(tail + 8), rtl::GetLe64(tail + 16), rtl::GetLe64(tail + 24),
        rtl::GetLe64(tail + 32) };
    const uint64_t room = end - runStart;
    if (room < kStartRecordSize + kIndexTailSize)
        return BadTrailer(__LINE__);
    // count and size must describe a record that fits behind the start record
    if (t.count > (room - kStartRecordSize - kIndexTailSize) / 8 || t.recordSize != 8 * (t.count + 5))
        return BadTrailer(__LINE__);
    if (t.interval == 0 || t.interval % 65536 != 0)
        return BadTrailer(__LINE__);
    const unsigned __int128 full = static_cast<unsigned __int128>(t.count) * t.interval;
    const unsigned __int128 least = t.count == 0 ? 0 : static_cast<unsigned __int128>(t.count - 1) * t.interval;
    if (t.covered < least || t.covered > full)
        return BadTrailer(__LINE__);
    out = t;
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParseIndexRecord(const uint8_t* d, size_t size, IndexRecord& out)
{
    if (d == nullptr || size < kIndexTailSize)
        return BadTrailer(__LINE__);
    const uint8_t* tail = d + size - kIndexTailSize;
    const uint64_t count = rtl::GetLe64(tail + 24);
    if (rtl::GetLe64(tail + 32) != size || count != (size - kIndexTailSize) / 8 || size % 8 != 0)
        return BadTrailer(__LINE__);
    IndexRecord r;
    r.entries.resize(count);
    for (uint64_t i = 0; i < count; ++i)
        r.entries[i] = rtl::GetLe64(d + 8 * i);
    r.covered = rtl::GetLe64(tail);
    r.interval = rtl::GetLe64(tail + 8);
    r.base = rtl::GetLe64(tail + 16);
    out = std::move(r);
    return native::STATUS_SUCCESS;
}

void AppendPartTrailer(std::vector<uint8_t>& out, const PartTrailer& t)
{
    Writer w(out);
    for (uint64_t s : t.runStarts)
        w.U64(s);
    w.U8(t.lastPart ? 1 : 0);
    w.U64(t.runStarts.size());
    w.U64(8ull * t.runStarts.size() + kTrailerTailSize);
}

native::NTSTATUS ParseTrailerTail(
    const uint8_t* last17, uint64_t partLength, uint64_t dataStart, uint64_t& count, bool& lastPart)
{
    if (last17 == nullptr || partLength < dataStart || partLength - dataStart < kTrailerTailSize)
        return BadTrailer(__LINE__);
    const uint64_t n = rtl::GetLe64(last17 + 1);
    const uint64_t size = rtl::GetLe64(last17 + 9);
    if (n > (partLength - dataStart - kTrailerTailSize) / 8 || size != 8 * n + kTrailerTailSize || last17[0] > 1)
        return BadTrailer(__LINE__);
    count = n;
    lastPart = last17[0] == 1;
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParseTrailerOffsets(
    const uint8_t* offsets, uint64_t count, uint64_t partLength, uint64_t dataStart, std::vector<uint64_t>& out)
{
    const uint64_t trailerStart = partLength - kTrailerTailSize - 8 * count;
    std::vector<uint64_t> starts(count);
    uint64_t previous = dataStart;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t s = rtl::GetLe64(offsets + 8 * i);
        // each run needs its start record and an index tail before the next one begins
        if (s < previous || s > trailerStart || trailerStart - s < kStartRecordSize + kIndexTailSize)
            return BadTrailer(__LINE__);
        starts[i] = s;
        previous = s + kStartRecordSize + kIndexTailSize;
    }
    out = std::move(starts);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParsePartTrailer(const uint8_t* part, size_t size, uint64_t dataStart, PartTrailer& out)
{
    if (part == nullptr || size < kTrailerTailSize)
        return BadTrailer(__LINE__);
    uint64_t n = 0;
    bool last = false;
    native::NTSTATUS st = ParseTrailerTail(part + size - kTrailerTailSize, size, dataStart, n, last);
    if (st != native::STATUS_SUCCESS)
        return st;
    PartTrailer t;
    t.lastPart = last;
    st = ParseTrailerOffsets(part + size - kTrailerTailSize - 8 * n, n, size, dataStart, t.runStarts);
    if (st != native::STATUS_SUCCESS)
        return st;
    out = std::move(t);
    return native::STATUS_SUCCESS;
}

// ---- block digests ----

void AppendDigestRun(
    std::vector<uint8_t>& out, uint16_t checksum, uint32_t digestSize, const std::vector<uint8_t>& entries)
{
    AppendStartRecord(out, { RecordVolumeStart, kDigestRunObject });
    Writer w(out);
    const uint64_t count = entries.size() / (8 + digestSize);
    w.U32(static_cast<uint32_t>(kDigestRecordFixedSize + entries.size()));
    w.U16(RecordBlockDigests);
    w.U16(checksum);
    w.U16(static_cast<uint16_t>(digestSize));
    w.U64(count);
    w.Bytes(entries.data(), entries.size());
    // no entries: the run covers nothing of any object
    AppendIndexRecord(out, { {}, 0, kMaxBlockLength, 0 });
}

native::NTSTATUS ParseBlockDigestRecord(const uint8_t* d, size_t size, BlockDigestRecord& out)
{
    if (d == nullptr || size < kDigestRecordFixedSize || rtl::GetLe32(d) != size
        || rtl::GetLe16(d + 4) != RecordBlockDigests)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    const uint16_t checksum = rtl::GetLe16(d + 6);
    const uint32_t digestSize = rtl::GetLe16(d + 8);
    const uint64_t count = rtl::GetLe64(d + 10);
    if (digestSize == 0 || checksum::BlockDigestSize(checksum) != digestSize
        || count != (size - kDigestRecordFixedSize) / (8 + digestSize)
        || (size - kDigestRecordFixedSize) % (8 + digestSize) != 0)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    BlockDigestRecord r;
    r.checksum = checksum;
    r.digestSize = digestSize;
    r.offsets.resize(count);
    r.digests.resize(count * digestSize);
    const uint8_t* e = d + kDigestRecordFixedSize;
    for (uint64_t i = 0; i < count; ++i, e += 8 + digestSize) {
        r.offsets[i] = rtl::GetLe64(e);
        if (i && r.offsets[i] <= r.offsets[i - 1])
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
        std::memcpy(r.digests.data() + i * digestSize, e + 8, digestSize);
    }
    out = std::move(r);
    return native::STATUS_SUCCESS;
}

void NotifyBlockDigestMismatch(uint32_t objectNumber, uint64_t position)
{
    const std::string text = "Der Block bei Byte " + std::to_string(position) + " von Objekt "
        + std::to_string(objectNumber) + " stimmt nicht mit seiner Prüfsumme überein.";
    const basement::CUString wide = basement::FromUtf8(text.c_str());
    basement::CCommuncation::GetInstance().Notify(kMessageBlockDigest, -1, -1, -1, wide.c_str());
}

const uint8_t* BlockDigestRecord::Find(uint64_t offset) const
{
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    if (it == offsets.end() || *it != offset)
        return nullptr;
    return digests.data() + static_cast<size_t>(it - offsets.begin()) * digestSize;
}

} // namespace image
