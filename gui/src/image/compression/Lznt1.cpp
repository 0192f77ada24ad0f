#include "gui/src/image/compression/Lznt1.h"
#include "platform/rtl/Endian.h"

#include <cstddef>
#include <cstring>

namespace compression::lznt1 {

namespace {

constexpr uint32_t kHashBits = 12;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kChunkSlack = 16;
constexpr int kMaximumChainDepth = 48;
// bytes a chunk decoded in 8-byte steps may write past its end
constexpr uint32_t kCopySlack = 16;

// Standard engine: one candidate per hash, absolute position + 1 (0 = none), so the
// table needs no clearing between chunks: a candidate before the chunk start is stale.
struct StandardWork
{
    uint8_t chunk[2 + kChunkSize + kChunkSlack];
    uint32_t head[kHashSize];
};

// Maximum engine: hash chains within the chunk, positions + 1 (0 = none).
struct MaximumWork
{
    uint8_t chunk[2 + kChunkSize + kChunkSlack];
    uint16_t head[kHashSize];
    uint16_t prev[kChunkSize];
};

inline uint32_t Hash3(const uint8_t* p)
{
    return (rtl::GetLe24(p) * 2654435761u) >> (32 - kHashBits);
}

// Bits of the displacement field of a copy token when u bytes of the chunk are
// already out: max(4, ceil(log2(u))); the length field has the rest of 16 bits.
inline int DisplacementBits(uint32_t u)
{
    if (u <= 16)
        return 4;
    return 32 - __builtin_clz(u - 1);
}

// Length of the common run of a and b, from 'from' up to 'limit' bytes.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit)
{
    uint32_t len = from;
    while (len + 8 <= limit) {
        uint64_t x = rtl::GetLe64(a + len) ^ rtl::GetLe64(b + len);
        if (x)
            return len + (static_cast<uint32_t>(__builtin_ctzll(x)) >> 3);
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

// Token writer of one compressed chunk body.
struct BodyWriter
{
    uint8_t* out;
    uint32_t o = 1;
    uint32_t flagPos = 0;
    uint32_t tokens = 0;
    uint8_t flags = 0;

    explicit BodyWriter(uint8_t* body)
        : out(body)
    {
    }

    inline void NextToken()
    {
        if (tokens == 8) {
            out[flagPos] = flags;
            flagPos = o++;
            flags = 0;
            tokens = 0;
        }
    }
    inline void Literal(uint8_t b)
    {
        NextToken();
        out[o++] = b;
        ++tokens;
    }
    inline void Copy(uint32_t u, uint32_t displacement, uint32_t length)
    {
        NextToken();
        const int bits = DisplacementBits(u);
        const uint16_t token = static_cast<uint16_t>(((displacement - 1) << (16 - bits)) | (length - 3));
        rtl::PutLe16(out + o, token);
        o += 2;
        flags = static_cast<uint8_t>(flags | (1u << tokens));
        ++tokens;
    }
    inline uint32_t Finish()
    {
        out[flagPos] = flags;
        return o;
    }
};

// Compresses the chunk c[0..n) into body; returns the body length, or 0 when the
// compressed body would not be smaller than n (the chunk is then stored as it is).
uint32_t CompressChunkStandard(const uint8_t* base, uint32_t chunkStart, uint32_t n, uint32_t* head, uint8_t* body)
{
    const uint8_t* c = base + chunkStart;
    BodyWriter w(body);
    w.out[0] = 0;
    uint32_t i = 0;
    while (i < n) {
        if (w.o + 3 > n)
            return 0;
        if (i + 3 <= n) {
            const uint32_t h = Hash3(c + i);
            const uint32_t cand = head[h];
            head[h] = chunkStart + i + 1;
            if (cand > chunkStart) {
                const uint32_t cp = cand - 1 - chunkStart;
                if (c[cp] == c[i] && c[cp + 1] == c[i + 1] && c[cp + 2] == c[i + 2]) {
                    const int bits = DisplacementBits(i);
                    uint32_t maxLen = (0xFFFFu >> bits) + 3;
                    if (maxLen > n - i)
                        maxLen = n - i;
                    const uint32_t len = MatchLength(c + i, c + cp, 3, maxLen);
                    w.Copy(i, i - cp, len);
                    const uint32_t end = i + len;
                    // Remember the positions inside the match, so that later data can refer to them.
                    uint32_t k = i + 1;
                    const uint32_t last = end < n - 2 ? end : n - 2;
                    for (; k < last; ++k)
                        head[Hash3(c + k)] = chunkStart + k + 1;
                    i = end;
                    continue;
                }
            }
        }
        w.Literal(c[i]);
        ++i;
    }
    const uint32_t size = w.Finish();
    return size < n ? size : 0;
}

uint32_t CompressChunkMaximum(const uint8_t* c, uint32_t n, MaximumWork& ws, uint8_t* body)
{
    std::memset(ws.head, 0, sizeof ws.head);
    BodyWriter w(body);
    w.out[0] = 0;
    auto insert = [&](uint32_t k) {
        const uint32_t h = Hash3(c + k);
        ws.prev[k] = ws.head[h];
        ws.head[h] = static_cast<uint16_t>(k + 1);
    };
    uint32_t i = 0;
    while (i < n) {
        if (w.o + 3 > n)
            return 0;
        if (i + 3 <= n) {
            const int bits = DisplacementBits(i);
            uint32_t maxLen = (0xFFFFu >> bits) + 3;
            if (maxLen > n - i)
                maxLen = n - i;
            uint32_t bestLen = 0, bestPos = 0;
            uint32_t cand = ws.head[Hash3(c + i)];
            for (int depth = 0; cand && depth < kMaximumChainDepth; ++depth) {
                const uint32_t cp = cand - 1;
                if (c[cp + bestLen] == c[i + bestLen] || bestLen == 0) {
                    const uint32_t len = MatchLength(c + i, c + cp, 0, maxLen);
                    if (len > bestLen) {
                        bestLen = len;
                        bestPos = cp;
                        if (len == maxLen)
                            break;
                    }
                }
                cand = ws.prev[cp];
            }
            insert(i);
            if (bestLen >= 3) {
                w.Copy(i, i - bestPos, bestLen);
                for (uint32_t k = i + 1; k < i + bestLen && k + 3 <= n; ++k)
                    insert(k);
                i += bestLen;
                continue;
            }
        }
        w.Literal(c[i]);
        ++i;
    }
    const uint32_t size = w.Finish();
    return size < n ? size : 0;
}

bool IsAllZero(const uint8_t* p, uint32_t n)
{
    uint32_t i = 0;
    uint64_t acc = 0;
    for (; i + 32 <= n; i += 32) {
        acc |= rtl::GetLe64(p + i) | rtl::GetLe64(p + i + 8) | rtl::GetLe64(p + i + 16) | rtl::GetLe64(p + i + 24);
        if (acc)
            return false;
    }
    for (; i < n; ++i)
        if (p[i])
            return false;
    return acc == 0;
}

bool ValidFormat(uint16_t formatEngine, uint32_t& status)
{
    const uint16_t format = formatEngine & 0x00FF;
    const uint16_t engine = formatEngine & 0xFF00;
    if (format == 0 || format == 1) {
        status = kStatusInvalidParameter;
        return false;
    }
    if (format != kFormatLznt1 || (engine != kEngineStandard && engine != kEngineMaximum)) {
        status = kStatusUnsupportedCompression;
        return false;
    }
    return true;
}

// Copies length bytes from dst - displacement to dst; the ranges may overlap (a
// displacement below the length repeats the last bytes).
inline void CopyMatch(uint8_t* dst, uint32_t displacement, uint32_t length, const uint8_t* dstEnd)
{
    const uint8_t* src = dst - displacement;
    if (displacement >= 8 && dst + length + 8 <= dstEnd) {
        for (uint32_t k = 0; k < length; k += 8)
            std::memcpy(dst + k, src + k, 8);
        return;
    }
    if (displacement == 1) {
        std::memset(dst, src[0], length);
        return;
    }
    for (uint32_t k = 0; k < length; ++k)
        dst[k] = src[k];
}

// Copies a copy token's length bytes from displacement bytes back, in steps that may
// write up to 15 bytes past the end (out has room for them; the next token overwrites
// them). displacement >= 1, length >= 3.
inline void CopyMatchWide(uint8_t* d, uint32_t displacement, uint32_t length, const uint8_t* begin)
{
    const uint8_t* from = d - displacement;
    // The copies of up to 16 bytes, most of them, take one path for every displacement of
    // 8 bytes or more.
    if (displacement >= 8) {
        std::memcpy(d, from, 8);
        std::memcpy(d + 8, from + 8, 8);
        if (length > 16) {
            if (displacement >= 16) {
                for (uint32_t k = 16; k < length; k += 16)
                    std::memcpy(d + k, from + k, 16);
            } else {
                for (uint32_t k = 16; k < length; k += 8)
                    std::memcpy(d + k, from + k, 8);
            }
        }
        return;
    }
    if (displacement == 1) {
        const uint64_t v = from[0] * 0x0101010101010101ull;
        for (uint32_t k = 0; k < length; k += 8)
            std::memcpy(d + k, &v, 8);
        return;
    }
    // A short displacement repeats its bytes: the first 8 bytes are made in a register from
    // the bytes before d (which earlier tokens wrote, so the load need not wait for this
    // token's stores), then the output repeats itself from a multiple of the displacement
    // of at least 8 bytes back, in 8-byte steps. Near the chunk's start one byte at a time.
    static constexpr uint8_t kStride[8] = { 0, 0, 8, 9, 8, 10, 12, 14 };
    static constexpr uint64_t kRepeat[8] = { 0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
        0x0000000100000001, 0x0000010000000001, 0x0001000000000001, 0x0100000000000001 };
    if (d - begin >= 8) {
        const uint64_t pattern = (rtl::GetLe64(d - 8) >> (64 - 8 * displacement)) * kRepeat[displacement];
        std::memcpy(d, &pattern, 8);
    } else {
        for (uint32_t k = 0; k < 8; ++k)
            d[k] = from[k];
    }
    const uint8_t* repeat = d - kStride[displacement];
    for (uint32_t k = 8; k < length; k += 8)
        std::memcpy(d + k, repeat + k, 8);
}

// A whole chunk's room with 16 bytes to spare behind it: the copies may write up to 15
// bytes past a token's end (the next token overwrites them). While a flag group's 8
// tokens and 8 bytes more lie inside the body, the group is decoded without checks for
// the body's end, and the output's end is checked once per group for literals (a group
// runs at most 8 bytes past it into the spare room) and per copy token for copies.
// Returns false for a malformed body.
bool DecodeFullChunk(const uint8_t* src, uint32_t size, uint8_t* out, uint32_t& written)
{
    const uint8_t* s = src;
    const uint8_t* const end = src + size;
    uint8_t* d = out;
    uint8_t* const dEnd = out + kChunkSize;
    // the displacement field has max(4, ceil(log2(u))) bits, u bytes out: the split
    // changes only when the output passes the next power of two
    uint32_t shift = 12;
    const uint8_t* widthEnd = out + 16;
    while (end - s > 24) {
        // bit 8 marks the group's end
        uint32_t flags = static_cast<uint32_t>(*s++) | 0x100u;
        for (;;) {
            // the literals up to the next copy token (or the group's end) in one go
            const uint32_t run = static_cast<uint32_t>(__builtin_ctz(flags));
            std::memcpy(d, s, 8);
            d += run;
            s += run;
            flags >>= run;
            if (flags == 1)
                break;
            flags >>= 1;
            while (d > widthEnd) {
                widthEnd += widthEnd - out;
                --shift;
            }
            const uint32_t u = static_cast<uint32_t>(d - out);
            const uint32_t token = rtl::GetLe16(s);
            s += 2;
            const uint32_t displacement = (token >> shift) + 1;
            const uint32_t length = (token & ((1u << shift) - 1)) + 3;
            if (displacement > u || static_cast<ptrdiff_t>(length) > dEnd - d)
                return false;
            CopyMatchWide(d, displacement, length, out);
            d += length;
        }
        if (d > dEnd)
            return false; // more than one chunk of output
    }
    // the last groups, checked token by token
    uint32_t u = static_cast<uint32_t>(d - out);
    while (s < end) {
        const uint32_t flags = *s++;
        for (int bit = 0; bit < 8 && s < end; ++bit) {
            if (!(flags & (1u << bit))) {
                if (u >= kChunkSize)
                    return false;
                out[u++] = *s++;
                continue;
            }
            if (end - s < 2 || u == 0)
                return false;
            const uint32_t token = rtl::GetLe16(s);
            s += 2;
            const int bits = DisplacementBits(u);
            const uint32_t displacement = (token >> (16 - bits)) + 1;
            const uint32_t length = (token & (0xFFFFu >> bits)) + 3;
            if (displacement > u || u + length > kChunkSize)
                return false;
            CopyMatchWide(out + u, displacement, length, out);
            u += length;
        }
    }
    written = u;
    return true;
}

// Decodes one compressed chunk body into out (at most 'room' bytes). Sets written.
// Returns false for a malformed body; *cut is set when the room ended the chunk early.
bool DecodeCompressedChunk(
    const uint8_t* src, uint32_t size, uint8_t* out, uint32_t room, const uint8_t* dstEnd, uint32_t& written, bool& cut)
{
    cut = false;
    if (room == kChunkSize && dstEnd - out >= static_cast<ptrdiff_t>(kChunkSize + kCopySlack))
        return DecodeFullChunk(src, size, out, written);
    const uint8_t* s = src;
    const uint8_t* const end = src + size;
    uint32_t u = 0;
    while (s < end) {
        const uint8_t flags = *s++;
        for (int bit = 0; bit < 8 && s < end; ++bit) {
            if (!(flags & (1u << bit))) {
                if (u >= room) {
                    if (room < kChunkSize) {
                        cut = true;
                        written = u;
                        return true;
                    }
                    return false; // more than one chunk of output
                }
                out[u++] = *s++;
                continue;
            }
            if (end - s < 2 || u == 0)
                return false;
            const uint16_t token = rtl::GetLe16(s);
            s += 2;
            const int bits = DisplacementBits(u);
            const uint32_t displacement = (static_cast<uint32_t>(token) >> (16 - bits)) + 1;
            uint32_t length = (token & (0xFFFFu >> bits)) + 3;
            if (displacement > u)
                return false;
            if (u + length > room) {
                if (room < kChunkSize && u + length <= kChunkSize) {
                    CopyMatch(out + u, displacement, room - u, dstEnd);
                    written = room;
                    cut = true;
                    return true;
                }
                return false;
            }
            CopyMatch(out + u, displacement, length, dstEnd);
            u += length;
        }
    }
    written = u;
    return true;
}

} // namespace

uint32_t GetCompressionWorkSpaceSize(
    uint16_t formatEngine, uint32_t* compressWorkSpaceSize, uint32_t* fragmentWorkSpaceSize)
{
    uint32_t status = kStatusSuccess;
    if (!ValidFormat(formatEngine, status))
        return status;
    if (compressWorkSpaceSize == nullptr || fragmentWorkSpaceSize == nullptr)
        return kStatusInvalidParameter;
    *compressWorkSpaceSize = (formatEngine & 0xFF00) == kEngineMaximum ? sizeof(MaximumWork) : sizeof(StandardWork);
    *fragmentWorkSpaceSize = 0;
    return kStatusSuccess;
}

uint32_t CompressBuffer(uint16_t formatEngine, const uint8_t* source, uint32_t sourceLength, uint8_t* target,
    uint32_t targetCapacity, uint32_t /*chunkSize*/, uint32_t* finalSize, void* workSpace)
{
    uint32_t status = kStatusSuccess;
    if (!ValidFormat(formatEngine, status))
        return status;
    if (finalSize == nullptr || workSpace == nullptr || (source == nullptr && sourceLength)
        || (target == nullptr && targetCapacity))
        return kStatusInvalidParameter;
    *finalSize = 0;
    if (IsAllZero(source, sourceLength))
        return kStatusBufferAllZeros;

    const bool maximum = (formatEngine & 0xFF00) == kEngineMaximum;
    auto* standard = static_cast<StandardWork*>(workSpace);
    auto* maxWork = static_cast<MaximumWork*>(workSpace);
    if (!maximum)
        std::memset(standard->head, 0, sizeof standard->head);
    uint8_t* const scratch = maximum ? maxWork->chunk : standard->chunk;

    uint64_t out = 0; // may run past the capacity while the needed size is counted
    for (uint32_t start = 0; start < sourceLength; start += kChunkSize) {
        const uint32_t n = sourceLength - start < kChunkSize ? sourceLength - start : kChunkSize;
        // Straight into the target when even a stored chunk fits, else through the work space.
        const bool direct = out + 2 + n <= targetCapacity;
        uint8_t* chunk = direct ? target + out : scratch;
        const uint32_t body = maximum ? CompressChunkMaximum(source + start, n, *maxWork, chunk + 2)
                                      : CompressChunkStandard(source, start, n, standard->head, chunk + 2);
        uint32_t total;
        if (body) {
            rtl::PutLe16(chunk, static_cast<uint16_t>(0xB000 | (body - 1)));
            total = 2 + body;
        } else {
            rtl::PutLe16(chunk, static_cast<uint16_t>(0x3000 | (n - 1)));
            std::memcpy(chunk + 2, source + start, n);
            total = 2 + n;
        }
        if (!direct && out + total <= targetCapacity)
            std::memcpy(target + out, scratch, total);
        out += total;
    }
    if (out > 0xFFFFFFFFull)
        out = 0xFFFFFFFFull;
    *finalSize = static_cast<uint32_t>(out);
    return out <= targetCapacity ? kStatusSuccess : kStatusBufferTooSmall;
}

uint32_t DecompressBuffer(uint16_t format, uint8_t* target, uint32_t targetCapacity, const uint8_t* source,
    uint32_t sourceLength, uint32_t* finalSize)
{
    uint32_t status = kStatusSuccess;
    if (!ValidFormat(static_cast<uint16_t>(format & 0x00FF), status))
        return status;
    if (finalSize == nullptr || (source == nullptr && sourceLength) || (target == nullptr && targetCapacity))
        return kStatusInvalidParameter;
    // no room at all (the target may then be null): the output is cut before its first byte
    if (targetCapacity == 0) {
        *finalSize = 0;
        return kStatusSuccess;
    }

    const uint8_t* s = source;
    const uint8_t* const sEnd = source + sourceLength;
    const uint8_t* const dEnd = target + targetCapacity;
    uint32_t out = 0;
    while (sEnd - s >= 2) {
        const uint16_t header = rtl::GetLe16(s);
        if (header == 0)
            break;
        s += 2;
        const uint32_t size = (header & 0x0FFFu) + 1;
        if (static_cast<uint32_t>(sEnd - s) < size)
            return kStatusBadCompressionBuffer;
        const uint32_t left = targetCapacity - out;
        const uint32_t room = left < kChunkSize ? left : kChunkSize;
        uint32_t written = 0;
        bool cut = false;
        if (header & 0x8000) {
            if (!DecodeCompressedChunk(s, size, target + out, room, dEnd, written, cut))
                return kStatusBadCompressionBuffer;
        } else {
            written = size <= room ? size : room;
            cut = size > room;
            std::memcpy(target + out, s, written);
        }
        s += size;
        out += written;
        if (cut) {
            *finalSize = out;
            return kStatusSuccess;
        }
        // A chunk that ends short of 4096 bytes while more chunks follow stands for a
        // full chunk whose tail is zero.
        if (written < kChunkSize && sEnd - s >= 2 && rtl::GetLe16(s) != 0) {
            uint32_t pad = kChunkSize - written;
            if (pad > targetCapacity - out) {
                std::memset(target + out, 0, targetCapacity - out);
                *finalSize = targetCapacity;
                return kStatusSuccess;
            }
            std::memset(target + out, 0, pad);
            out += pad;
        }
    }
    *finalSize = out;
    return kStatusSuccess;
}

} // namespace compression::lznt1
