#include "gui/src/image/compression/Lznt1.h"
#include "gui/src/image/testing/BlockCorpus.h"
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>
#include <libfwnt.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace compression::lznt1;

namespace {

// The worked example of the published LZNT1 description: 142 bytes with the final NUL.
const char kExampleText[]
    = "F# F# G A A G F# E D D E F# F# E E F# F# G A A G F# E D D E F# E D D E E F# D E F# G F# D E F# G F# E D E A "
      "F# F# G A A G F# E D D E F# E D D";
const uint8_t kExampleCompressed[] = { 0x38, 0xb0, 0x88, 0x46, 0x23, 0x20, 0x00, 0x20, 0x47, 0x20, 0x41, 0x00, 0x10,
    0xa2, 0x47, 0x01, 0xa0, 0x45, 0x20, 0x44, 0x00, 0x08, 0x45, 0x01, 0x50, 0x79, 0x00, 0xc0, 0x45, 0x20, 0x05, 0x24,
    0x13, 0x88, 0x05, 0xb4, 0x02, 0x4a, 0x44, 0xef, 0x03, 0x58, 0x02, 0x8c, 0x09, 0x16, 0x01, 0x48, 0x45, 0x00, 0xbe,
    0x00, 0x9e, 0x00, 0x04, 0x01, 0x18, 0x90, 0x00 };

struct Encoder
{
    uint16_t format;
    std::vector<uint8_t> work;
    explicit Encoder(uint16_t f)
        : format(f)
    {
        uint32_t ws = 0, frag = 0;
        EXPECT_EQ(GetCompressionWorkSpaceSize(f, &ws, &frag), kStatusSuccess);
        work.resize(ws);
    }
    uint32_t Compress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, uint32_t capacity)
    {
        out.assign(capacity, 0);
        uint32_t final = 0;
        uint32_t st = CompressBuffer(
            format, in.data(), static_cast<uint32_t>(in.size()), out.data(), capacity, 4096, &final, work.data());
        if (st == kStatusSuccess)
            out.resize(final);
        return st;
    }
};

bool FwntDecode(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>& out)
{
    out.assign(expected + 4096, 0);
    size_t size = out.size();
    libfwnt_error_t* error = nullptr;
    int r = libfwnt_lznt1_decompress(in.data(), in.size(), out.data(), &size, &error);
    if (error)
        libfwnt_error_free(&error);
    if (r != 1)
        return false;
    out.resize(size);
    return true;
}

std::vector<uint8_t> OurDecode(const std::vector<uint8_t>& in, uint32_t capacity, uint32_t& status)
{
    std::vector<uint8_t> out(capacity);
    uint32_t final = 0xFFFFFFFF;
    status = DecompressBuffer(kFormatLznt1, out.data(), capacity, in.data(), static_cast<uint32_t>(in.size()), &final);
    if (status == kStatusSuccess)
        out.resize(final);
    return out;
}

// The format read one byte at a time, as plainly as it is described: the model that the
// decoder's wide copies and its checks per flag group must agree with on any input.
uint32_t ModelDecode(const std::vector<uint8_t>& in, uint32_t capacity, std::vector<uint8_t>& out)
{
    out.clear();
    size_t s = 0;
    auto word = [&](size_t at) { return uint32_t(rtl::GetLe16(in.data() + at)); };
    while (capacity && in.size() - s >= 2 && word(s) != 0) {
        const uint32_t header = word(s);
        s += 2;
        const size_t size = (header & 0xFFF) + 1;
        if (in.size() - s < size)
            return kStatusBadCompressionBuffer;
        const size_t room = std::min<size_t>(capacity - out.size(), 4096);
        const size_t start = out.size();
        bool cut = false;
        if (!(header & 0x8000)) {
            cut = size > room;
            out.insert(
                out.end(), in.begin() + static_cast<long>(s), in.begin() + static_cast<long>(s + std::min(size, room)));
        }
        for (size_t p = s, end = s + size; (header & 0x8000) && p < end && !cut;) {
            const uint8_t flags = in[p++];
            for (int bit = 0; bit < 8 && p < end && !cut; ++bit) {
                const size_t u = out.size() - start;
                if (!(flags & (1 << bit))) {
                    if (u >= room) {
                        if (room == 4096)
                            return kStatusBadCompressionBuffer;
                        cut = true;
                    } else {
                        out.push_back(in[p++]);
                    }
                    continue;
                }
                if (end - p < 2 || u == 0)
                    return kStatusBadCompressionBuffer;
                int bits = 4;
                while ((1u << bits) < u)
                    ++bits;
                const uint32_t token = word(p);
                p += 2;
                const size_t displacement = (token >> (16 - bits)) + 1;
                size_t length = (token & (0xFFFFu >> bits)) + 3;
                if (displacement > u || u + length > 4096)
                    return kStatusBadCompressionBuffer;
                if (u + length > room) {
                    length = room - u;
                    cut = true;
                }
                for (size_t k = 0; k < length; ++k)
                    out.push_back(out[out.size() - displacement]);
            }
        }
        s += size;
        if (cut)
            return kStatusSuccess;
        if (out.size() - start < 4096 && in.size() - s >= 2 && word(s) != 0)
            out.resize(std::min<size_t>(start + 4096, capacity), 0);
        if (out.size() == capacity && out.size() - start < 4096)
            return kStatusSuccess;
    }
    return kStatusSuccess;
}

} // namespace

TEST(Lznt1, PublishedExampleDecodes)
{
    std::vector<uint8_t> in(kExampleCompressed, kExampleCompressed + sizeof kExampleCompressed);
    ASSERT_EQ(in.size(), 59u);
    uint32_t st = 0;
    auto out = OurDecode(in, 4096, st);
    ASSERT_EQ(st, kStatusSuccess);
    ASSERT_EQ(out.size(), 142u);
    EXPECT_EQ(std::memcmp(out.data(), kExampleText, 142), 0);

    // Our encoders shrink it too, and the outside decoder reads what they write.
    std::vector<uint8_t> text(kExampleText, kExampleText + 142);
    for (uint16_t engine : { kEngineStandard, kEngineMaximum }) {
        Encoder enc(kFormatLznt1 | engine);
        std::vector<uint8_t> packed;
        ASSERT_EQ(enc.Compress(text, packed, 4096), kStatusSuccess);
        EXPECT_LT(packed.size(), 80u) << engine;
        std::vector<uint8_t> back;
        ASSERT_TRUE(FwntDecode(packed, text.size(), back));
        EXPECT_EQ(back, text);
    }
}

// A few hundred 64 KiB blocks of every kind, through both engines; the outside
// decoder and our own give back the input.
TEST(Lznt1, EncoderOutputDecodesWithOutsideDecoder)
{
    std::mt19937_64 rng(42);
    Encoder standard(kFormatLznt1 | kEngineStandard);
    Encoder maximum(kFormatLznt1 | kEngineMaximum);
    int blocks = 0;
    for (int round = 0; round < 30; ++round) {
        for (int k = 0; k < static_cast<int>(image_test::BlockKind::Kinds); ++k) {
            const auto kind = static_cast<image_test::BlockKind>(k);
            // mostly whole 64 KiB blocks, some with odd lengths that end in a partial chunk
            const size_t n = round % 5 == 4 ? 1 + rng() % 65536 : 65536;
            const auto block = image_test::MakeBlock(kind, rng, n);
            if (std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }))
                continue;
            for (Encoder* enc : { &standard, &maximum }) {
                if (enc == &maximum && round % 3)
                    continue; // the slow engine on a third of the rounds
                std::vector<uint8_t> packed;
                ASSERT_EQ(enc->Compress(block, packed, static_cast<uint32_t>(n + n / 10 + 64)), kStatusSuccess)
                    << image_test::KindName(kind);
                ASSERT_LE(packed.size(), n + 2 * ((n + 4095) / 4096));
                std::vector<uint8_t> back;
                ASSERT_TRUE(FwntDecode(packed, n, back)) << image_test::KindName(kind) << " round " << round;
                ASSERT_EQ(back, block) << image_test::KindName(kind) << " round " << round;
                uint32_t st = 0;
                ASSERT_EQ(OurDecode(packed, static_cast<uint32_t>(n), st), block);
                ASSERT_EQ(st, kStatusSuccess);
                // with room to spare behind the block, as the image pipeline's buffers have,
                // every chunk takes the wide copies
                ASSERT_EQ(OurDecode(packed, static_cast<uint32_t>(n + 4096), st), block);
                ASSERT_EQ(st, kStatusSuccess);
                ++blocks;
            }
        }
    }
    EXPECT_GE(blocks, 200);
}

TEST(Lznt1, CompressionResults)
{
    Encoder enc(kFormatLznt1);
    std::vector<uint8_t> out;
    // all zero: nothing written, no length
    std::vector<uint8_t> zeros(65536, 0);
    out.assign(100, 0x5A);
    uint32_t final = 77;
    EXPECT_EQ(CompressBuffer(kFormatLznt1, zeros.data(), 65536, out.data(), 100, 0, &final, enc.work.data()),
        kStatusBufferAllZeros);
    EXPECT_EQ(final, 0u);

    // too small a target: only what fits is written, and the needed size is reported
    std::mt19937_64 rng(3);
    auto random = image_test::MakeBlock(image_test::BlockKind::Random, rng);
    std::vector<uint8_t> guard(65536 + 64, 0xEE);
    EXPECT_EQ(CompressBuffer(kFormatLznt1, random.data(), 65536, guard.data(), 65536, 0, &final, enc.work.data()),
        kStatusBufferTooSmall);
    EXPECT_EQ(final, 65536u + 32u); // sixteen stored chunks with their headers
    for (size_t i = 65536; i < guard.size(); ++i)
        ASSERT_EQ(guard[i], 0xEE) << "written past the capacity at " << i;

    // formats other than LZNT1
    uint32_t ws = 0, frag = 0;
    EXPECT_EQ(GetCompressionWorkSpaceSize(0, &ws, &frag), kStatusInvalidParameter);
    EXPECT_EQ(GetCompressionWorkSpaceSize(3, &ws, &frag), kStatusUnsupportedCompression);
    EXPECT_EQ(GetCompressionWorkSpaceSize(0x0202, &ws, &frag), kStatusUnsupportedCompression);
}

TEST(Lznt1, MalformedStreamsAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
    };
    // a compressed chunk of the given groups, with groups of 8 literals behind them, so that
    // the fault lies well inside a long body (where whole groups are decoded at once)
    auto longBody = [](std::vector<uint8_t> groups) {
        for (int k = 0; k < 8; ++k)
            groups.insert(groups.end(), { 0x00, 'l', 'i', 't', 'e', 'r', 'a', 'l', 's' });
        const auto header = static_cast<uint16_t>(0xB000 | (groups.size() - 1));
        groups.insert(groups.begin(), { static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8) });
        return groups;
    };
    const std::vector<uint8_t> sixteenLiterals
        = { 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h' };
    auto after16 = [&](std::vector<uint8_t> group) {
        group.insert(group.begin(), sixteenLiterals.begin(), sixteenLiterals.end());
        return group;
    };
    const Case cases[] = {
        { "chunk longer than the data", { 0x10, 0xB0, 0x00, 'a', 'b' } },
        // 'a', a copy of 4089 bytes, then literals past 4096
        { "long body: literals past 4096 bytes", longBody({ 0x02, 'a', 0xF6, 0x0F }) },
        { "long body: copy before any byte", longBody({ 0x01, 0x00, 0x00 }) },
        // at 17 bytes out the displacement field has 5 bits: 20 bytes back
        { "long body: displacement beyond the output", longBody(after16({ 0x02, 'q', 0x00, 0x98 })) },
        // 'a', then a copy of 4098 bytes
        { "long body: copy past 4096 bytes", longBody({ 0x02, 'a', 0xFF, 0x0F }) },
        // 'a', then 4096 more from one byte back: one byte past the chunk
        { "long body: repeat of one byte past 4096 bytes", longBody({ 0x02, 'a', 0xFD, 0x0F }) },
        // 16 literals, then a copy of 4081 bytes from 16 bytes back: one byte past the chunk
        { "long body: wide copy past 4096 bytes", longBody(after16({ 0x01, 0xEE, 0xFF })) },
        { "copy before any byte", { 0x02, 0xB0, 0x01, 0x00, 0x00 } },
        { "displacement beyond the output", { 0x04, 0xB0, 0x02, 'a', 0x00, 0x10 } },
        { "copy token cut off", { 0x02, 0xB0, 0x02, 'a', 0x00 } },
        // a chunk that decodes to more than 4096 bytes: 'a' then copies of 4098 bytes each
        { "chunk output over 4096 bytes", { 0x06, 0xB0, 0x06, 'a', 0xFF, 0x0F, 0xFF, 0x0F } },
    };
    for (const auto& c : cases) {
        uint32_t st = 0;
        OurDecode(c.data, 65536, st);
        EXPECT_EQ(st, kStatusBadCompressionBuffer) << c.what;
    }
}

// Compressed blocks with bytes changed, cut short or with chunk headers altered decode
// as the model does: the same status, the same bytes, at capacities with room for the
// wide copies and without.
TEST(Lznt1, DamagedStreamsDecodeAsTheModel)
{
    std::mt19937_64 rng(1578);
    Encoder enc(kFormatLznt1);
    int refused = 0, decoded = 0;
    for (int round = 0; round < 160; ++round) {
        const auto kind
            = static_cast<image_test::BlockKind>(1 + round % (static_cast<int>(image_test::BlockKind::Kinds) - 1));
        const auto block = image_test::MakeBlock(kind, rng, 16384);
        std::vector<uint8_t> packed;
        ASSERT_EQ(enc.Compress(block, packed, 20000), kStatusSuccess);
        // a few bytes changed anywhere, or one run of them, or the stream cut short
        switch (round % 4) {
        case 0:
            for (int k = 0; k < 1 + round % 7; ++k)
                packed[rng() % packed.size()] = static_cast<uint8_t>(rng());
            break;
        case 1: {
            const size_t at = rng() % packed.size();
            for (size_t k = at; k < std::min(packed.size(), at + 1 + rng() % 40); ++k)
                packed[k] = static_cast<uint8_t>(rng());
            break;
        }
        case 2:
            packed[rng() % packed.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        default:
            packed.resize(rng() % packed.size());
            break;
        }
        for (uint32_t capacity : { 16384u + 4096u, 16384u, static_cast<uint32_t>(1 + rng() % 16384) }) {
            std::vector<uint8_t> expected;
            const uint32_t want = ModelDecode(packed, capacity, expected);
            uint32_t st = 0;
            const auto out = OurDecode(packed, capacity, st);
            ASSERT_EQ(st, want) << "round " << round << " capacity " << capacity;
            if (st == kStatusSuccess) {
                ASSERT_EQ(out, expected) << "round " << round << " capacity " << capacity;
                ++decoded;
            } else {
                ++refused;
            }
        }
    }
    // both outcomes well represented
    EXPECT_GT(refused, 50);
    EXPECT_GT(decoded, 50);
}

TEST(Lznt1, DecodingStopsAtTheCapacity)
{
    std::mt19937_64 rng(9);
    auto block = image_test::MakeBlock(image_test::BlockKind::Text, rng, 10000);
    Encoder enc(kFormatLznt1);
    std::vector<uint8_t> packed;
    ASSERT_EQ(enc.Compress(block, packed, 20000), kStatusSuccess);
    for (uint32_t cap : { 0u, 1u, 100u, 4096u, 5000u, 9999u }) {
        std::vector<uint8_t> out(cap + 16, 0xEE);
        uint32_t final = 0;
        ASSERT_EQ(DecompressBuffer(
                      kFormatLznt1, out.data(), cap, packed.data(), static_cast<uint32_t>(packed.size()), &final),
            kStatusSuccess);
        EXPECT_EQ(final, cap);
        EXPECT_EQ(std::memcmp(out.data(), block.data(), cap), 0) << cap;
        for (size_t i = cap; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "written past the capacity " << cap;
    }

    // no target at all: nothing is copied, whether the first chunk is stored or compressed
    const std::vector<uint8_t> stored = { 0x02, 0x30, 'x', 'y', 'z' };
    for (const std::vector<uint8_t>* stream : std::initializer_list<const std::vector<uint8_t>*> { &stored, &packed }) {
        uint32_t final = 77;
        EXPECT_EQ(
            DecompressBuffer(kFormatLznt1, nullptr, 0, stream->data(), static_cast<uint32_t>(stream->size()), &final),
            kStatusSuccess);
        EXPECT_EQ(final, 0u);
    }
}

// A stored (uncompressed) chunk header, a terminating zero word and a short chunk
// followed by another one (its tail stands for zeros).
TEST(Lznt1, ReadsStoredChunksTerminatorAndShortChunks)
{
    std::vector<uint8_t> stored = { 0x02, 0x30, 'x', 'y', 'z', 0x00, 0x00, 0x55 };
    uint32_t st = 0;
    auto out = OurDecode(stored, 100, st);
    ASSERT_EQ(st, kStatusSuccess);
    EXPECT_EQ(std::string(out.begin(), out.end()), "xyz");

    std::vector<uint8_t> two = { 0x00, 0x30, 'a', 0x00, 0x30, 'b' };
    out = OurDecode(two, 8192, st);
    ASSERT_EQ(st, kStatusSuccess);
    ASSERT_EQ(out.size(), 4097u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[4096], 'b');
}
