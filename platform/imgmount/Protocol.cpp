/*
 * Turns the service's messages into little-endian bytes and back. A register request is laid out
 * by EncodeRegisterRequest, gets its ids and letter from FillRegisterHeader and travels as the
 * input of the frame that EncodeCall writes; DecodeCall takes that frame apart, and EncodeReply
 * and DecodeReply do the same for the way back. Message buffers are zero-filled at full size
 * before fields are written, so reserved fields need no write of their own. Decoders set their
 * result only after the size checks have passed.
 */
#include "platform/imgmount/Protocol.h"

#include "platform/rtl/Endian.h"

#include <cstring>

namespace imgmount {

void Wipe(void* data, size_t length)
{
    // data() of an empty vector may be null, so null or a zero length is simply skipped.
    if (data && length)
        explicit_bzero(data, length);
}

void Wipe(std::vector<uint8_t>& bytes)
{
    Wipe(bytes.data(), bytes.size());
}

namespace {

size_t TextBytes(const std::u16string& text)
{
    // Counts bytes, not units, and no terminator: "/a" gives 4.
    return text.size() * sizeof(char16_t);
}

bool HasPassword(const RegisterEntry& entry)
{
    // A password that is present but empty counts as none. The sizing pass and the writing pass of
    // EncodeRegisterRequest both ask here, so they cannot disagree about the space.
    return entry.password && !entry.password->empty();
}

// copies a text as UTF-16LE and returns the place after it
size_t PutText(std::vector<uint8_t>& out, size_t at, const std::u16string& text)
{
    // The buffer must already be large enough, as nothing here grows it. The returned place lets
    // the caller put the next text directly behind this one.
    for (char16_t unit : text) {
        rtl::PutLe16(&out[at], unit);
        at += 2;
    }
    return at;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out(words.size() * 4);
    size_t at = 0;
    for (uint32_t w : words) {
        rtl::PutLe32(&out[at], w);
        at += 4;
    }
    return out;
}

bool ReadWords(const void* data, size_t length, uint32_t* words, size_t count)
{
    // The length must match exactly: three words need 12 bytes, and 11 or 13 are both refused with
    // words left untouched.
    if (!data || length != count * 4)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        words[i] = rtl::GetLe32(p + 4 * i);
    return true;
}

} // namespace

NTSTATUS EncodeRegisterRequest(uint32_t signature, const std::vector<RegisterEntry>& entries, std::vector<uint8_t>& out)
{
    // the total length and the entries that stay
    size_t total = kRegisterFixedSize;
    // Points into entries, so it is good only during this call.
    std::vector<const RegisterEntry*> kept;
    for (const RegisterEntry& entry : entries) {
        // Tested before an entry can be skipped, so an overlong password fails the call even in an
        // entry without files. 32767 units make 65534 bytes, which still fits the u16 length
        // field; one more unit would wrap it to 0.
        if (entry.password && entry.password->size() > kMaxTextUnits)
            return native::STATUS_INVALID_PARAMETER;
        for (const std::u16string& file : entry.files) {
            if (file.size() > kMaxTextUnits)
                return native::STATUS_INVALID_PARAMETER;
        }
        if (entry.files.empty())
            continue;
        for (const std::u16string& file : entry.files)
            total += kEntryNameSlotSize + TextBytes(file);
        if (HasPassword(entry))
            total += TextBytes(*entry.password);
        // The 4 is the entry's slot in the offset table. One entry with the single file "/a" and
        // no password comes to 28 + 8 + 4 + 4 + 20 = 64 bytes.
        total += 4 + kEntryFixedSize;
        kept.push_back(&entry);
    }
    if (kept.empty() || total > UINT32_MAX)
        return native::STATUS_INVALID_PARAMETER;

    // The first change to out, so a refused request leaves it as it was. The zeros also close the
    // offset table and fill the 8 bytes after each entry's name slots.
    out.assign(total, 0);
    rtl::PutLe32(&out[kRegisterTotalOffset], static_cast<uint32_t>(total));
    rtl::PutLe32(&out[kRegisterSignatureOffset], signature);
    rtl::PutLe32(&out[kRegisterCountOffset], static_cast<uint32_t>(kept.size()));
    // Entries start behind the table and its closing zero, at 28 + 4 = 32 for a single entry.
    size_t at = kRegisterFixedSize + 4 * kept.size();
    for (size_t i = 0; i < kept.size(); ++i) {
        const RegisterEntry& entry = *kept[i];
        const size_t base = at;
        rtl::PutLe32(&out[kRegisterTableOffset + 4 * i], static_cast<uint32_t>(base));
        const size_t count = entry.files.size();
        // Texts start behind the name slots and the 8 zero bytes: base 32 with one file gives 32 +
        // 20 + 8 = 60.
        size_t text = base + kEntryFixedSize + kEntryNameSlotSize * count;
        if (HasPassword(entry)) {
            rtl::PutLe32(&out[base], static_cast<uint32_t>(text));
            rtl::PutLe16(&out[base + 4], static_cast<uint16_t>(TextBytes(*entry.password)));
            text = PutText(out, text, *entry.password);
        }
        rtl::PutLe32(&out[base + 8], static_cast<uint32_t>(count));
        for (size_t k = 0; k < count; ++k) {
            const size_t slot = base + 12 + kEntryNameSlotSize * k;
            rtl::PutLe32(&out[slot], static_cast<uint32_t>(text));
            rtl::PutLe16(&out[slot + 4], static_cast<uint16_t>(TextBytes(entry.files[k])));
            text = PutText(out, text, entry.files[k]);
        }
        // The next entry follows without alignment padding; after the last one this equals total,
        // as both passes add up the same parts.
        at = text;
    }
    return native::STATUS_SUCCESS;
}

void FillRegisterHeader(std::vector<uint8_t>& request, uint32_t driveId, uint32_t volumeId, uint16_t letter)
{
    // A request too short for the header is left unchanged, and the caller is not told.
    if (request.size() < kRegisterFixedSize)
        return;
    rtl::PutLe32(&request[kRegisterDriveOffset], driveId);
    rtl::PutLe32(&request[kRegisterVolumeOffset], volumeId);
    request[kRegisterVersionOffset] = kRegisterVersion;
    request[kRegisterVersionOffset + 1] = 0;
    rtl::PutLe16(&request[kRegisterLetterOffset], letter);
}

std::vector<uint8_t> EncodeRegisterAnswer(const RegisterAnswer& a)
{
    return Words({ a.diskNumber, a.reserved, a.letter });
}

std::vector<uint8_t> EncodeQueryReleaseAnswer(const QueryReleaseAnswer& a)
{
    return Words({ a.diskNumber, a.volumeCount, a.token, a.reserved });
}

std::vector<uint8_t> EncodeReleaseInput(const ReleaseInput& input)
{
    return Words({ input.diskNumber, input.token });
}

bool DecodeRegisterAnswer(const void* data, size_t length, RegisterAnswer& a)
{
    uint32_t w[3];
    if (!ReadWords(data, length, w, 3))
        return false;
    a = { w[0], w[1], w[2] };
    return true;
}

bool DecodeQueryReleaseAnswer(const void* data, size_t length, QueryReleaseAnswer& a)
{
    uint32_t w[4];
    if (!ReadWords(data, length, w, 4))
        return false;
    a = { w[0], w[1], w[2], w[3] };
    return true;
}

bool DecodeReleaseInput(const void* data, size_t length, ReleaseInput& input)
{
    uint32_t w[2];
    if (!ReadWords(data, length, w, 2))
        return false;
    input = { w[0], w[1] };
    return true;
}

bool DecodeDiskNumber(const void* data, size_t length, uint32_t& diskNumber)
{
    return ReadWords(data, length, &diskNumber, 1);
}

NTSTATUS EncodeCall(
    uint32_t code, const void* input, size_t inputLength, uint32_t answerCapacity, std::vector<uint8_t>& message)
{
    // Subtracting from the constant keeps the test free of overflow. The longest input is 262144 -
    // 16 = 262128 bytes; a null input is accepted only with length 0.
    if (inputLength > kMaxMessage - kCallHeaderSize || (inputLength && !input))
        return native::STATUS_INVALID_PARAMETER;
    // Bytes 6 and 7 are not written again and must stay zero, or DecodeCall refuses the frame.
    message.assign(kCallHeaderSize + inputLength, 0);
    rtl::PutLe32(&message[0], kWireMark);
    rtl::PutLe16(&message[4], kWireVersion);
    rtl::PutLe32(&message[8], code);
    rtl::PutLe32(&message[12], answerCapacity);
    if (inputLength)
        std::memcpy(&message[kCallHeaderSize], input, inputLength);
    return native::STATUS_SUCCESS;
}

NTSTATUS EncodeReply(NTSTATUS status, const void* answer, size_t answerLength, std::vector<uint8_t>& message)
{
    if (answerLength > kMaxMessage - kReplyHeaderSize || (answerLength && !answer))
        return native::STATUS_INVALID_PARAMETER;
    message.assign(kReplyHeaderSize + answerLength, 0);
    rtl::PutLe32(&message[0], kWireMark);
    rtl::PutLe32(&message[4], status);
    rtl::PutLe32(&message[8], static_cast<uint32_t>(answerLength));
    if (answerLength)
        std::memcpy(&message[kReplyHeaderSize], answer, answerLength);
    return native::STATUS_SUCCESS;
}

NTSTATUS DecodeCall(const void* message, size_t length, Call& call)
{
    const auto* p = static_cast<const uint8_t*>(message);
    // Null and length are tested first because the field reads need the 16 header bytes to be
    // there.
    if (!p || length < kCallHeaderSize || length > kMaxMessage || rtl::GetLe32(p) != kWireMark
        || rtl::GetLe16(p + 4) != kWireVersion || rtl::GetLe16(p + 6) != 0)
        return native::STATUS_INVALID_PARAMETER;
    call.code = rtl::GetLe32(p + 8);
    call.answerCapacity = rtl::GetLe32(p + 12);
    // A call has no length field for its input: everything behind the header is taken, so the
    // caller must pass exactly one whole message.
    call.input.assign(p + kCallHeaderSize, p + length);
    return native::STATUS_SUCCESS;
}

NTSTATUS DecodeReply(const void* message, size_t length, Reply& reply)
{
    const auto* p = static_cast<const uint8_t*>(message);
    // A reply does state its answer length, and it must match what arrived: a 24-byte reply has to
    // say 12.
    if (!p || length < kReplyHeaderSize || length > kMaxMessage || rtl::GetLe32(p) != kWireMark
        || rtl::GetLe32(p + 8) != length - kReplyHeaderSize)
        return native::STATUS_INVALID_PARAMETER;
    reply.status = rtl::GetLe32(p + 4);
    reply.answer.assign(p + kReplyHeaderSize, p + length);
    return native::STATUS_SUCCESS;
}

} // namespace imgmount
