#pragma once
// What the record units of the image format share: their error record, a little-endian
// writer, UTF-16 text items, and the frame of a header or object-table block.
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/ImageRecords.h"
#include "platform/native/NtTypes.h"
#include "platform/rtl/Endian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compression {
class CBaseCompression;
}

namespace image::record_coding {

// the unit the record code is known by in the error record, whichever file holds it
constexpr int32_t kFileId = 30;

// sets the error record of the unit (line, code) and gives status back
inline native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}
// a header, trailer or block record that does not hold together
inline native::NTSTATUS BadHeader(int32_t line)
{
    return Fail(native::STATUS_INVALID_PARAMETER, line, CodeBadHeader);
}
inline native::NTSTATUS BadTrailer(int32_t line)
{
    return Fail(native::STATUS_UNSUCCESSFUL, line, CodeBadTrailer);
}
inline native::NTSTATUS BadBlock(int32_t line)
{
    return Fail(native::STATUS_UNSUCCESSFUL, line, CodeBadBlock);
}

// Appends little-endian fields and UTF-16 texts to out; patches fields written before.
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

// the byte length of a UTF-16 text
inline uint32_t TextBytes(const std::u16string& t)
{
    return static_cast<uint32_t>(t.size() * 2u);
}

// the UTF-16 text of bytes bytes at p
inline std::u16string ReadText(const uint8_t* p, uint32_t bytes)
{
    std::u16string t(bytes / 2u, u'\0');
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<char16_t>(rtl::GetLe16(p + 2 * i));
    return t;
}

// A text item (offset, byte length) inside a record of size bytes; offset 0 with length 0
// is the absent text. Lengths must be even (UTF-16).
inline bool TextInside(uint64_t offset, uint64_t length, uint64_t size, uint64_t minOffset)
{
    if (offset == 0 && length == 0)
        return true;
    if ((length & 1u) != 0 || offset < minOffset)
        return false;
    return offset <= size && length <= size - offset;
}

// Decompresses (or takes) the payload of a header or object-table block into exactly
// expected bytes.
native::NTSTATUS UnpackPayload(compression::CBaseCompression* decompressor, uint16_t id, const uint8_t* payload,
    size_t payloadLength, uint32_t expected, std::vector<uint8_t>& out);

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

// the frame at the start of a block
inline PayloadFrame ReadPayloadFrame(const uint8_t* frame)
{
    return { rtl::GetLe32(frame), rtl::GetLe16(frame + 4), rtl::GetLe16(frame + 6), rtl::GetLe32(frame + 8) };
}

// Appends the frame and the payload of plain, compressed where that makes it shorter.
void AppendPayloadBlock(std::vector<uint8_t>& out, uint16_t type, compression::CBaseCompression* compressor,
    const std::vector<uint8_t>& plain);

} // namespace image::record_coding
