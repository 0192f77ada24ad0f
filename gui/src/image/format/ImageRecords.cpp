// The records every segment file opens with: the product field and image times, the frame
// of the header and object-table blocks, and the header record in its block.
#include "gui/src/image/format/ImageRecords.h"

#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/ImageRecordCoding.h"

#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace image {

using namespace record_coding;

namespace {

// Gives the days from 1970-01-01 to a Gregorian date, negative before it. The year is counted from
// March, so the leap day comes last and needs no special case. 1970-01-01 becomes year 1969, era
// 4, year of era 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // Division truncates towards zero, so 399 is taken off a negative year to round down: year -1
    // falls in era -1, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month term gives the days before the month in a year from March: 0 for March, 155 / 5 =
    // 31 for April.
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
        // len goes in as the room in packed and comes back as the bytes used. A result of equal
        // length counts as no gain, and a failed call falls through to the plain copy, so
        // compression never makes the block fail.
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

} // namespace

namespace record_coding {

// Decompresses (or takes) the payload of a header or object-table block into exactly
// expected bytes.
native::NTSTATUS UnpackPayload(compression::CBaseCompression* decompressor, uint16_t id, const uint8_t* payload,
    size_t payloadLength, uint32_t expected, std::vector<uint8_t>& out)
{
    // Plain data must match the announced length exactly, since no decompressor checks it.
    if (id == 0) {
        if (payloadLength != expected)
            return BadHeader(__LINE__);
        out.assign(payload, payload + payloadLength);
        return native::STATUS_SUCCESS;
    }
    // The error record carries the code for a missing compression, while the caller gets
    // STATUS_INVALID_PARAMETER.
    if (decompressor == nullptr || decompressor->GetType() != id) {
        Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeCompressionMissing);
        return native::STATUS_INVALID_PARAMETER;
    }
    if (payloadLength > UINT32_MAX)
        return BadHeader(__LINE__);
    // The buffer has exactly the expected size and the result must fill it, so a short result is
    // refused as well. On failure out may hold partial data.
    out.assign(expected, 0);
    uint32_t len = expected;
    if (expected == 0
        || decompressor->Decompress(payload, static_cast<uint32_t>(payloadLength), out.data(), &len, expected)
            != compression::CompressionOk
        || len != expected)
        return BadHeader(__LINE__);
    return native::STATUS_SUCCESS;
}

// Appends the frame and the payload of plain, compressed where that makes it shorter.
void AppendPayloadBlock(std::vector<uint8_t>& out, uint16_t type, compression::CBaseCompression* compressor,
    const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> payload;
    const uint16_t id = CompressPayload(compressor, plain, payload);
    Writer w(out);
    // The length field counts its own 12-byte frame but nothing before it. A 300-byte record
    // packed to 180 bytes stores 192 here and 300 as the plain length.
    w.U32(static_cast<uint32_t>(payload.size() + kPayloadFrameSize));
    w.U16(type);
    w.U16(id);
    w.U32(static_cast<uint32_t>(plain.size()));
    w.Bytes(payload.data(), payload.size());
}

} // namespace record_coding

native::NTSTATUS WriteSignature(uint8_t* buffer, size_t size)
{
    if (buffer == nullptr || size < kProductFieldSize)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    std::memcpy(buffer, kProductField, kProductFieldSize);
    return native::STATUS_SUCCESS;
}

// The caller must supply kProductFieldSize readable bytes. The older field is accepted on reading
// only; WriteSignature writes the current one.
bool IsAcceptedProductField(const uint8_t* field)
{
    return std::memcmp(field, kProductField, kProductFieldSize) == 0
        || std::memcmp(field, kOlderProductField, kProductFieldSize) == 0;
}

// Counts 100 ns units since 1601 from wall-clock fields, without any time zone conversion:
// 1970-01-01 00:00:00 gives 116444736000000000. The fields are not range-checked.
uint64_t LocalTimeToImageTime(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return (static_cast<uint64_t>(seconds) + kSecondsFrom1601To1970) * 10000000ull;
}

// The value is local time, so the same instant differs between time zones. Microseconds are added
// as ten units each, because the broken-down time stops at seconds.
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
    // Each UTF-16 unit takes 2 bytes. Parents add a 2-byte count and 22 bytes each (guid 16, name
    // offset 4, name length 2) plus their names: one parent with a 5-unit name adds 34 bytes.
    uint64_t n = kHeaderRecordFixedSize
        + 2ull * (r.user.size() + r.computer.size() + r.passwordCheck.size() + r.comment.size());
    if (!r.parents.empty()) {
        n += 2 + 22ull * r.parents.size();
        for (const auto& p : r.parents)
            n += 2ull * p.name.size();
    }
    // Text lengths are stored as 16-bit byte counts, so 0x7FFF units (65534 bytes) is the most
    // that fits. A result of 0 tells SerializeHeaderRecord that the record cannot be written.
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
    // Writes one offset and length pair and moves at past the text. An empty text is stored as
    // 0/0, or with always as a real offset with length 0; ParseHeaderRecord reads both as empty.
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
    // The texts must follow in the order of their items, because the offsets were summed in that
    // order.
    w.Text(r.user);
    w.Text(r.computer);
    w.Text(r.passwordCheck);
    w.Text(r.comment);
    if (!r.parents.empty()) {
        w.U16(static_cast<uint16_t>(r.parents.size()));
        // Names start behind the whole table, with offsets from the start of the record: with two
        // parents the first name lies at parentOffset + 46.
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

// Fills a local record and moves it to out at the end, so a failed parse leaves out unchanged.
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
        // Items are 6 bytes apart: the second has its offset at 0x42 and its length at 0x46.
        const uint32_t off = rtl::GetLe32(d + 0x3C + 6 * i);
        const uint16_t len = rtl::GetLe16(d + 0x40 + 6 * i);
        if (!TextInside(off, len, size, kHeaderRecordFixedSize))
            return BadHeader(__LINE__);
        if (off != 0)
            *texts[i] = ReadText(d + off, len);
    }
    if (parentOffset != 0) {
        // The offset is compared with size before the subtraction, which would otherwise wrap.
        if (parentOffset < kHeaderRecordFixedSize || parentOffset > size || size - parentOffset < 2)
            return BadHeader(__LINE__);
        const uint16_t n = rtl::GetLe16(d + parentOffset);
        const uint64_t table = 2 + 22ull * n;
        // A record without parents has offset 0, so a table with count 0 is malformed.
        if (n == 0 || table > size - parentOffset)
            return BadHeader(__LINE__);
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* e = d + parentOffset + 2 + 22u * i;
            ParentEntry p;
            std::memcpy(p.guid.data(), e, 16);
            const uint32_t off = rtl::GetLe32(e + 16);
            const uint16_t len = rtl::GetLe16(e + 20);
            // The length test comes first because TextInside accepts 0/0 as an absent text, which
            // a parent name may not be.
            if (len == 0 || !TextInside(off, len, size, kHeaderRecordFixedSize))
                return BadHeader(__LINE__);
            p.name = ReadText(d + off, len);
            r.parents.push_back(std::move(p));
        }
    }
    out = std::move(r);
    return native::STATUS_SUCCESS;
}

// Gives an empty vector when the record cannot be serialized, so callers must test for that.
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

// Lets a reader learn from 20 bytes how much to fetch: the value counts from byte 16 on, so the
// whole block is 16 bytes longer.
uint32_t GetHeaderBlockLength(const uint8_t* first20)
{
    return rtl::GetLe32(first20 + 16);
}

native::NTSTATUS ParseHeaderBlock(
    const uint8_t* block, size_t size, compression::CBaseCompression* decompressor, HeaderRecord& out)
{
    if (block == nullptr || size < kProductFieldSize + kPayloadFrameSize)
        return BadHeader(__LINE__);
    // An unknown product field returns without setting the error record, unlike the malformed
    // blocks below.
    if (!IsAcceptedProductField(block))
        return native::STATUS_INVALID_PARAMETER;
    const PayloadFrame f = ReadPayloadFrame(block + kProductFieldSize);
    // The lower bound keeps the payload length from wrapping, and the plain length is limited
    // before UnpackPayload allocates that much. Bytes after the block are allowed and ignored.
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

} // namespace image
