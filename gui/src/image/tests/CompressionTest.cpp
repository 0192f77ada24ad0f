/*
 * Checks the result codes, lengths and error records of the LZNT1 compression classes and their
 * registration in a factory. The length argument carries the capacity into a call and the size out
 * of it, so the tests set it again before a call that depends on it. Outcomes such as no gain or a
 * class that is not ready come back as results only, while a failure of the LZNT1 routine also
 * fills the process-wide error record. The fixture clears that record around each test.
 */
#include "gui/src/image/compression/Compression.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/compression/Lznt1.h"
#include "gui/src/image/testing/BlockCorpus.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace compression;

namespace {

// The generator has a fixed seed and is made anew for each test, so the blocks are the same on
// each run, provided the order of the MakeBlock calls in a test stays.
class CompressionFixture : public ::testing::Test
{
protected:
    void SetUp() override { basement::CErrorInformation::GetInstance().Reset(); }
    void TearDown() override { basement::CErrorInformation::GetInstance().Reset(); }
    std::mt19937_64 rng { 1234 };
};

} // namespace

TEST_F(CompressionFixture, CompressResults)
{
    CLZNT1Standard c;
    ASSERT_TRUE(c.IsReady());
    EXPECT_EQ(c.GetType(), 1);
    EXPECT_EQ(c.GetFormatWord(), 2);
    // Larger than the 65536-byte input, because data that does not shrink still has to fit for the
    // no-gain result and its length.
    std::vector<uint8_t> out(72089);

    // all zero: -11, length 0
    std::vector<uint8_t> zeros(65536, 0);
    uint32_t len = static_cast<uint32_t>(out.size());
    // An all-zero block is reported by the result alone: the caller gets no stream to store.
    EXPECT_EQ(c.Compress(zeros.data(), 65536, out.data(), &len), CompressionAllZero);
    EXPECT_EQ(len, 0u);

    // incompressible: -3, the length is the (not smaller) compressed size
    auto random = image_test::MakeBlock(image_test::BlockKind::Random, rng);
    len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(c.Compress(random.data(), 65536, out.data(), &len), CompressionNoGain);
    EXPECT_GE(len, 65536u);

    // exactly 65536 into 65536 works or gives -3 and never writes past the capacity
    std::vector<uint8_t> guarded(65536 + 256, 0xEE);
    for (auto kind : { image_test::BlockKind::Random, image_test::BlockKind::Text, image_test::BlockKind::Mixed }) {
        auto block = image_test::MakeBlock(kind, rng);
        // The 256 bytes behind the stated capacity are filled again for each kind, so a write past
        // the end is noticed in the round that made it.
        std::fill(guarded.begin(), guarded.end(), 0xEE);
        len = 65536;
        const int32_t r = c.Compress(block.data(), 65536, guarded.data(), &len);
        EXPECT_TRUE(r == CompressionOk || r == CompressionNoGain) << r;
        for (size_t i = 65536; i < guarded.size(); ++i)
            ASSERT_EQ(guarded[i], 0xEE);
        // Only a result of Ok promises a usable stream, so the way back is tried for that case
        // alone.
        if (r == CompressionOk) {
            std::vector<uint8_t> back(65536);
            uint32_t blen = 65536;
            ASSERT_EQ(c.Decompress(guarded.data(), len, back.data(), &blen, 65536), CompressionOk);
            EXPECT_EQ(back, block);
        }
    }
    // Neither all zero nor no gain is an error: the record is still unset after these calls.
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());

    // null pointers
    uint8_t in[4] = { 1, 2, 3, 4 };
    len = 100;
    EXPECT_EQ(c.Compress(nullptr, 4, out.data(), &len), CompressionNullPointer);
    EXPECT_EQ(c.Compress(in, 4, nullptr, &len), CompressionNullPointer);
    EXPECT_EQ(c.Compress(in, 4, out.data(), nullptr), CompressionNullPointer);

    // a target too small for the output and smaller than the input: the routine fails
    auto text = image_test::MakeBlock(image_test::BlockKind::Random, rng, 5000);
    len = 100;
    // 5000 random bytes cannot fit in 100. This is a failure and not a lack of gain, since the
    // routine ran out of space before it had a complete result.
    EXPECT_EQ(c.Compress(text.data(), 5000, out.data(), &len), CompressionFailed);
    auto& rec = basement::CErrorInformation::GetInstance();
    // The record holds the routine's own status and the numbers that tell where it was set.
    // Decompress records another line and code, 257 and 112, so the two directions can be told
    // apart.
    EXPECT_EQ(rec.GetStatus(), lznt1::kStatusBufferTooSmall);
    EXPECT_EQ(rec.GetModule(), 3);
    EXPECT_EQ(rec.GetFile(), 15);
    EXPECT_EQ(rec.GetLine(), 205);
    EXPECT_EQ(rec.GetCode(), 111);
}

TEST_F(CompressionFixture, DecompressResults)
{
    CLZNT1Standard c;
    auto text = image_test::MakeBlock(image_test::BlockKind::Text, rng, 30000);
    std::vector<uint8_t> packed(40000);
    uint32_t plen = static_cast<uint32_t>(packed.size());
    ASSERT_EQ(c.Compress(text.data(), 30000, packed.data(), &plen), CompressionOk);
    ASSERT_LT(plen, 30000u);

    std::vector<uint8_t> out(65536);
    // One call of Decompress: the capacity goes in through the length argument, and length is what
    // the argument must hold afterwards.
    struct Case
    {
        uint32_t capacity;
        uint32_t expected;
        int32_t result;
        uint32_t length;
    };
    // The stream holds 30000 bytes. An expected 29999 is a mismatch although the data was unpacked
    // in full, and with a capacity of 20000 the output ends there, which is compared with the
    // expected 30000.
    const Case cases[] = {
        { 65536, 30000, CompressionOk, 30000 }, { 65536, 0, CompressionOk, 30000 }, // expected 0 is never compared
        { 65536, 29999, CompressionLengthMismatch, 30000 },
        { 20000, 30000, CompressionLengthMismatch, 20000 }, // cut at the capacity
    };
    for (const auto& k : cases) {
        uint32_t len = k.capacity;
        EXPECT_EQ(c.Decompress(packed.data(), plen, out.data(), &len, k.expected), k.result) << k.capacity;
        EXPECT_EQ(len, k.length);
    }
    // The cut output is still usable: its 20000 bytes are the beginning of the text.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 20000),
        std::vector<uint8_t>(text.begin(), text.begin() + 20000));

    // a malformed stream: -1 with the error record, length unchanged
    const uint8_t bad[] = { 0x04, 0xB0, 0x02, 'a', 0x00, 0x10 };
    uint32_t len = 1000;
    // The expected length is 0, which switches the length check off and lets the failure itself
    // come through.
    EXPECT_EQ(c.Decompress(bad, sizeof bad, out.data(), &len, 0), CompressionFailed);
    EXPECT_EQ(len, 1000u);
    auto& rec = basement::CErrorInformation::GetInstance();
    EXPECT_EQ(rec.GetStatus(), lznt1::kStatusBadCompressionBuffer);
    EXPECT_EQ(rec.GetModule(), 3);
    EXPECT_EQ(rec.GetFile(), 15);
    EXPECT_EQ(rec.GetLine(), 257);
    EXPECT_EQ(rec.GetCode(), 112);
    rec.Reset();
    // the length check overrides the failure
    len = 1000;
    // The failed call leaves the length at 1000. That differs from the expected 999, so the
    // mismatch replaces the failure code.
    EXPECT_EQ(c.Decompress(bad, sizeof bad, out.data(), &len, 999), CompressionLengthMismatch);

    EXPECT_EQ(c.Decompress(nullptr, 4, out.data(), &len, 0), CompressionNullPointer);
    EXPECT_EQ(c.Decompress(bad, 4, nullptr, &len, 0), CompressionNullPointer);
    EXPECT_EQ(c.Decompress(bad, 4, out.data(), nullptr, 0), CompressionNullPointer);
}

TEST_F(CompressionFixture, IdsWithoutImplementation)
{
    CNativeCompression maximum(CompressionLZNT1Maximum);
    EXPECT_TRUE(maximum.IsReady());
    // The low byte is the 2 of the standard class, with 0x100 added for the maximum level.
    EXPECT_EQ(maximum.GetFormatWord(), 0x0102);

    // An id without an implementation still gives an object, but one that is not ready and refuses
    // to work.
    CNativeCompression none(3);
    EXPECT_FALSE(none.IsReady());
    EXPECT_EQ(none.GetFormatWord(), 0);
    uint8_t in[16] = { 1 }, out[64];
    uint32_t len = sizeof out;
    EXPECT_EQ(none.Compress(in, 16, out, &len), CompressionNotReady);
    // Null pointers are checked before readiness, so this result wins over not ready.
    EXPECT_EQ(none.Compress(nullptr, 16, out, &len), CompressionNullPointer);
    len = sizeof out;
    EXPECT_EQ(none.Decompress(in, 16, out, &len, 0), CompressionNotReady);
    // The length still holds the capacity of 64, equal to the expected one, so the comparison
    // passes and not ready remains.
    EXPECT_EQ(none.Decompress(in, 16, out, &len, sizeof out), CompressionNotReady);
    // expected length other than the capacity: -10, not -9
    EXPECT_EQ(none.Decompress(in, 16, out, &len, 10), CompressionLengthMismatch);
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());
}

TEST_F(CompressionFixture, Registration)
{
    CompressionFactory factory(true);
    basement::FactoryGroupList list = { { basement::kCompressionRegistryGuid, &factory } };
    EXPECT_TRUE(RegisterCompressions(&list, nullptr));
    // False means that nothing was added: the id is already in the factory.
    EXPECT_FALSE(RegisterCompressions(&list, nullptr));
    auto* e = factory.EnumerateNames(true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, 1u);
    // Length is in bytes, so half of it is the number of UTF-16 characters.
    EXPECT_EQ(std::u16string(e->name.Buffer, e->name.Length / 2), u"LZNT1 standard");
    CBaseCompression* obj = factory.Create(1);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetType(), 1);
    // The type id alone would not prove the class, as CNativeCompression can be made with an id
    // too.
    ASSERT_NE(dynamic_cast<CLZNT1Standard*>(obj), nullptr);
    factory.Destroy(obj);
    UnregisterCompressions(&list);
    EXPECT_TRUE(factory.IsEmpty());

    basement::ResourceDefinitionList defs;
    defs.emplace_back(1, basement::kCompressionRegistryGuid, basement::CUString(u"LZNT1 Standard-Kompression"));
    EXPECT_TRUE(RegisterCompressions(&list, &defs));
    // The entry found before went away with UnregisterCompressions, so the pointer has to be
    // fetched again.
    e = factory.EnumerateNames(true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->name.Buffer, e->name.Length / 2), u"LZNT1 Standard-Kompression");
    UnregisterCompressions(&list);
}
