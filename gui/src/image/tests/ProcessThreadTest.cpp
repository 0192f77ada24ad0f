/*
 * Tests the coding of blocks on two levels. The first tests call EncodeBlock and DecodeBlock on a
 * single entry outside any queue and compare flags, lengths and bytes after each direction. The
 * others run ProcessThread in a pipeline between a feeding and a checking thread, once encoding
 * and once decoding, and look at order, completeness and the failure that is reported. Blocks
 * carry a position and a known filling, so the checking threads can work out from their own count
 * what must come next.
 */
#include "gui/src/image/ProcessThread.h"
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace image;
using compression::CNativeCompression;
using encryption::CAESCFB256;

namespace {

// Any kind other than "random" and "text" leaves the bytes at zero, which is how "zero" works. The
// fixed seed gives the same random bytes on every call, so a block can be compared with a second
// one made the same way.
std::vector<uint8_t> Pattern(const char* kind, uint32_t n)
{
    std::vector<uint8_t> v(n, 0);
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < n; ++i) {
        if (std::strcmp(kind, "random") == 0)
            v[i] = static_cast<uint8_t>(rng());
        else if (std::strcmp(kind, "text") == 0)
            v[i] = static_cast<uint8_t>("halvard block "[i % 14]);
    }
    return v;
}

// one queue entry outside any queue
struct LooseEntry
{
    // The entry points into the vector beside it, so a copied LooseEntry would still use the
    // buffer of its source. Clearing the descriptor with *d() = {} leaves that pointer alone.
    BlockEntry entry {};
    std::vector<uint8_t> buffer = std::vector<uint8_t>(BlockEntryBufferSize);
    LooseEntry() { entry.buffer = buffer.data(); }
    BlockDescriptor* d() { return &entry.descriptor; }
};

TEST(ProcessBlocks, EncodeAndDecodeEachKindOfBlock)
{
    CNativeCompression lznt1(compression::CompressionLZNT1Standard);
    CAESCFB256 aes;
    ASSERT_EQ(aes.SetPassword(u"Geheim"), encryption::EncryptionOk);
    // The numbers in encoded are sums of flags: 1 for a plain block, 2 more when compressed, 4
    // more when enciphered. Compressed and enciphered text is thus 1 + 2 + 4 = 7, while random
    // data, which does not shrink, stays uncompressed and gives 1 + 4 = 5.
    struct Case
    {
        const char* what;
        const char* data;
        bool compress, encipher, noCompression;
        uint8_t encoded;
    } cases[] = {
        { "zero block", "zero", true, true, false, BlockRecordAllZero },
        { "incompressible, enciphered", "random", true, true, false, 5 },
        { "compressible, enciphered", "text", true, true, false, 7 },
        { "compressible", "text", true, false, false, 3 },
        { "plain", "text", false, false, false, 1 },
        { "stored uncompressed, enciphered", "text", true, true, true, 5 },
    };
    std::vector<uint8_t> work(BlockEntryBufferSize);
    for (const auto& c : cases) {
        const auto data = Pattern(c.data, 65536);
        LooseEntry e;
        *e.d() = {};
        e.d()->diskOffset = 0x12340000;
        e.d()->recordFlags = BlockRecordPlain;
        e.d()->length = e.d()->storedLength = 65536;
        e.d()->options = c.noCompression ? BlockOptionNoCompression : 0;
        std::memcpy(e.buffer.data(), data.data(), data.size());
        ProcessThreadParameter p;
        // A null coder switches its step off; both null leave the block as it is, with flags 1.
        p.compression = c.compress ? &lznt1 : nullptr;
        p.encryption = c.encipher ? &aes : nullptr;
        NTSTATUS st = 0;
        ASSERT_EQ(EncodeBlock(e.d(), p, work.data(), &st, nullptr), 0) << c.what;
        EXPECT_EQ(e.d()->recordFlags, c.encoded) << c.what;
        if (c.encoded == BlockRecordAllZero) {
            EXPECT_EQ(e.d()->storedLength, 0u) << c.what;
        }
        // Without compression the stored length must stay at the full 65536, as enciphering does
        // not change the size.
        if (c.encoded == 5) {
            EXPECT_EQ(e.d()->storedLength, 65536u) << c.what;
        }
        if (c.encoded & BlockRecordEnciphered) {
            EXPECT_NE(std::memcmp(e.buffer.data(), data.data(), e.d()->storedLength), 0) << c.what;
        }

        // The block names its coders itself and last starts empty, so decoding has to take them
        // from the descriptor. The compression is offered in every case; the record's flags decide
        // whether it is used.
        CoderSet coders { p.encryption, &lznt1 };
        e.d()->coderSet = &coders;
        CoderSet last;
        ASSERT_EQ(DecodeBlock(e.d(), last, work.data(), &st, nullptr), 0) << c.what;
        EXPECT_EQ(e.d()->recordFlags, BlockRecordPlain) << c.what;
        // Decoding must bring back the descriptor as well as the bytes: plain flags, and a stored
        // length equal to the length.
        EXPECT_EQ(e.d()->storedLength, 65536u) << c.what;
        EXPECT_EQ(std::memcmp(e.buffer.data(), data.data(), 65536), 0) << c.what;
    }
}

TEST(ProcessBlocks, GapsAndReferencesPassUnchanged)
{
    CNativeCompression lznt1(compression::CompressionLZNT1Standard);
    std::vector<uint8_t> work(BlockEntryBufferSize);
    // These records cover a range but carry no data: the length stays 4096 and the stored length 0
    // in both directions, even with a compression set.
    for (uint8_t flags : { uint8_t(BlockRecordGap), uint8_t(BlockRecordReference) }) {
        LooseEntry e;
        *e.d() = {};
        e.d()->recordFlags = flags;
        e.d()->length = 4096;
        ProcessThreadParameter p;
        p.compression = &lznt1;
        NTSTATUS st = 0;
        EXPECT_EQ(EncodeBlock(e.d(), p, work.data(), &st, nullptr), 0);
        CoderSet last { nullptr, &lznt1 };
        EXPECT_EQ(DecodeBlock(e.d(), last, work.data(), &st, nullptr), 0);
        EXPECT_EQ(e.d()->recordFlags, flags);
        EXPECT_EQ(e.d()->length, 4096u);
        EXPECT_EQ(e.d()->storedLength, 0u);
    }
}

TEST(ProcessBlocks, ADecodedBlockOfTheWrongLengthFails)
{
    CNativeCompression lznt1(compression::CompressionLZNT1Standard);
    std::vector<uint8_t> work(BlockEntryBufferSize);
    const auto data = Pattern("text", 8192);
    LooseEntry e;
    *e.d() = {};
    e.d()->recordFlags = BlockRecordPlain;
    e.d()->length = e.d()->storedLength = 8192;
    std::memcpy(e.buffer.data(), data.data(), data.size());
    ProcessThreadParameter p;
    p.compression = &lznt1;
    NTSTATUS st = 0;
    ASSERT_EQ(EncodeBlock(e.d(), p, work.data(), &st, nullptr), 0);
    // The block must really be compressed, otherwise the wrong length below would not be met by
    // the decompression.
    ASSERT_EQ(e.d()->recordFlags, BlockRecordCompressed | BlockRecordPlain);
    // The stream still expands to 8192 bytes while the record now says 8704, and this difference
    // has to be reported as a failure. The descriptor names no coders, so those in last are used.
    e.d()->length = 8192 + 512; // the record claims more than its data holds
    CoderSet last { nullptr, &lznt1 };
    EXPECT_EQ(DecodeBlock(e.d(), last, work.data(), &st, nullptr), PipelineCompressFailed);
}

struct Feed : PipelineThreadParameter
{
    uint32_t blocks = 0;
};

uint32_t Producer(void* arg)
{
    auto* p = static_cast<Feed*>(arg);
    for (uint32_t i = 0; i < p->blocks; ++i) {
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForWriteEntry(p->output, p->thread, FileSourceRead, &st);
        if (!d)
            return st;
        *d = {};
        d->position = uint64_t(i) * 4096;
        d->recordFlags = BlockRecordPlain;
        d->length = d->storedLength = 4096;
        // The value runs from 1 to 255 and is never 0. An all-zero block would be encoded as a
        // zero record, and the consumer's check for flags 3 would fail.
        std::memset(EntryBuffer(d), static_cast<int>(i % 255 + 1), 4096);
        p->output->Commit();
    }
    p->output->WakeConsumer();
    return 0;
}

struct Drain : PipelineThreadParameter
{
    uint32_t received = 0;
    bool inOrder = true;
};

// Expects each block compressed but not enciphered (flags 3), in the order of the feed. It returns
// 0 when the stage before it has ended and everything is read, or else the status of the failed
// wait.
uint32_t SlowConsumer(void* arg)
{
    auto* p = static_cast<Drain*>(arg);
    // let the producer end while the process stage's output is full
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool ended = false;
    NTSTATUS st = 0;
    while (BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileImageWrite, &st)) {
        if (d->position != uint64_t(p->received) * 4096 || d->recordFlags != 3 || d->length != 4096)
            p->inOrder = false;
        ++p->received;
        p->input->Release();
    }
    return st;
}

TEST(ProcessThread, AProducerEndingOnAFullOutputLosesNoBlock)
{
    CNativeCompression lznt1(compression::CompressionLZNT1Standard);
    // The two queues hold 16 of the 100 blocks between them, so while the consumer sleeps the
    // stages before it come to a halt on full queues.
    CImageBlockQueue in(8), out(8);
    Feed feed;
    feed.output = &in;
    feed.blocks = 100;
    ProcessThreadParameter process;
    process.input = &in;
    process.output = &out;
    process.compression = &lznt1;
    Drain drain;
    drain.input = &out;
    CPipeline pipeline;
    // Add returns the index of the stage, which the next stage passes on to name its producer.
    const int a = pipeline.Add(&Producer, &feed);
    const int b = pipeline.Add(&ProcessThread, &process, a);
    pipeline.Add(&SlowConsumer, &drain, b);
    ASSERT_EQ(pipeline.Run(), 0u);
    // A stage that stopped as soon as its producer had ended, without emptying its input first,
    // would come out below 100 here.
    EXPECT_EQ(drain.received, 100u);
    EXPECT_TRUE(drain.inOrder);
}

// Blocks of an image with digests, as the reader hands them over: encoded with LZNT1, each
// with the SHA2-256 digest of its record; only the first names its coders.
struct StoredBlock
{
    BlockDescriptor d {};
    std::vector<uint8_t> data;
};

struct StoredFeed : PipelineThreadParameter
{
    // Not owned; the vector has to stay alive and unchanged until the pipeline has run.
    const std::vector<StoredBlock>* blocks = nullptr;
};

uint32_t StoredProducer(void* arg)
{
    auto* p = static_cast<StoredFeed*>(arg);
    for (const StoredBlock& b : *p->blocks) {
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForWriteEntry(p->output, p->thread, FileImageRead, &st);
        if (!d)
            return st;
        std::memcpy(d, &b.d, sizeof *d); // the entry keeps its own buffer
        std::memcpy(EntryBuffer(d), b.data.data(), b.data.size());
        p->output->Commit();
    }
    p->output->WakeConsumer();
    return 0;
}

// The last byte of each block is a letter that follows from its number: block 0 ends in 'a', block
// 27 in 'b'. A block decoded into the wrong entry is noticed even if its descriptor is right.
uint32_t DecodedConsumer(void* arg)
{
    auto* p = static_cast<Drain*>(arg);
    bool ended = false;
    NTSTATUS st = 0;
    while (BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileTargetWrite, &st)) {
        const auto fill = static_cast<uint8_t>('a' + p->received % 26);
        if (d->position != uint64_t(p->received) * 4096 || d->recordFlags != BlockRecordPlain || d->length != 4096
            || EntryBuffer(d)[4095] != fill)
            p->inOrder = false;
        ++p->received;
        p->input->Release();
    }
    return st;
}

// The stage decodes the blocks behind the oldest one on helper threads. The first bad block
// ends it: the blocks before it go on in order, none behind it, and the process-wide record
// holds that block's failure even where a helper met the failures behind it first: a digest
// that does not match (the stage's own record, code 140), or a compressed stream the routine
// refuses (the compression's record, code 112).
TEST(ProcessThread, TheFirstBadBlockEndsTheStageWithItsOwnFailure)
{
    struct Case
    {
        const char* what;
        bool digestFirst; // the first bad block's digest does not match, the later ones do not decode
        uint16_t digestKind;
        int32_t module, code;
    } const cases[] = {
        { "digest, then streams that do not decode", true, checksum::CheckSumXXH3_128, basement::ModuleImage,
            PipelineDigestFailed },
        { "a stream that does not decode, then digests", false, checksum::CheckSumSHA256, basement::ModuleCompression,
            112 },
    };
    // Blocks 0 to 39 are good and all from 40 on are bad. Blocks 41 and up fail in the other way
    // than block 40, so the recorded code tells which of them was reported.
    constexpr uint32_t kBlocks = 96, kFirstBad = 40;
    const uint8_t undecodable[] = { 0x04, 0xB0, 0x02, 'a', 0x00, 0x10 };
    CNativeCompression lznt1(compression::CompressionLZNT1Standard);
    // a split image: the bad blocks lie in its third file, which the failure names
    const std::vector<std::u16string> files = { u"sp.kzi", u"sp(1).kzi", u"sp(2).kzi" };
    CoderSet coders { nullptr, &lznt1, &files };
    auto& relay = basement::CCommuncation::GetInstance();
    auto& record = basement::CErrorInformation::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relay.ResetCancel();
        record.Reset();
        std::vector<StoredBlock> blocks(kBlocks);
        LooseEntry e;
        std::vector<uint8_t> work(BlockEntryBufferSize);
        ProcessThreadParameter encode;
        encode.compression = &lznt1;
        for (uint32_t i = 0; i < kBlocks; ++i) {
            *e.d() = {};
            e.d()->position = uint64_t(i) * 4096;
            e.d()->recordFlags = BlockRecordPlain;
            e.d()->length = e.d()->storedLength = 4096;
            std::memcpy(e.buffer.data(), Pattern("text", 4096).data(), 4096);
            // Set before encoding, so the letter is part of the compressed data and
            // DecodedConsumer sees it only after a correct decode.
            e.buffer[4095] = static_cast<uint8_t>('a' + i % 26);
            NTSTATUS st = 0;
            ASSERT_EQ(EncodeBlock(e.d(), encode, work.data(), &st, nullptr), 0);
            ASSERT_EQ(e.d()->recordFlags, BlockRecordCompressed | BlockRecordPlain);
            // With digestFirst this is true for blocks 41 to 95, without it for block 40 alone.
            // The stored length shrinks along with the stream, so that only these bytes are
            // digested and copied.
            if (i >= kFirstBad && (i == kFirstBad) != c.digestFirst) {
                std::memcpy(e.buffer.data(), undecodable, sizeof undecodable);
                e.d()->storedLength = sizeof undecodable;
            }
            // Taken after the stream was replaced, so an undecodable block still has a matching
            // digest and fails in the decompression and not in the digest check.
            ASSERT_EQ(DigestBlock(e.d(), c.digestKind, &st), 0);
            // The opposite choice to the one above: block 40 alone with digestFirst, otherwise
            // blocks 41 to 95. One flipped bit is enough for a mismatch.
            if (i >= kFirstBad && (i == kFirstBad) == c.digestFirst)
                e.d()->digest[7] ^= 0x10;
            // Only block 0 names the coders; the stage has to remember them for all that follow,
            // helper threads included.
            e.d()->coderSet = i == 0 ? &coders : nullptr;
            // Spreads the 96 blocks evenly over three files: 0 to 31 give part 0, 32 to 63 part 1,
            // the rest part 2. Block 40 gives 120 / 96 = 1, hence the expected name sp(1).kzi.
            e.d()->part = static_cast<uint8_t>(i * 3 / kBlocks);
            blocks[i].d = *e.d();
            blocks[i].data.assign(e.buffer.begin(), e.buffer.begin() + e.d()->storedLength);
        }

        CImageBlockQueue in(8), out(8);
        StoredFeed feed;
        feed.output = &in;
        feed.blocks = &blocks;
        ProcessThreadParameter process;
        process.input = &in;
        process.output = &out;
        // Selects decoding. No coders are set here, since they come with the first block.
        process.encode = false;
        Drain decoded;
        decoded.input = &out;
        CPipeline pipeline;
        const int a = pipeline.Add(&StoredProducer, &feed);
        const int b = pipeline.Add(&ProcessThread, &process, a);
        pipeline.Add(&DecodedConsumer, &decoded, b);
        EXPECT_EQ(pipeline.Run(), native::STATUS_UNSUCCESSFUL);
        EXPECT_LE(decoded.received, kFirstBad); // the cancel may stop the consumer earlier
        EXPECT_TRUE(decoded.inOrder);
        EXPECT_EQ(record.GetModule(), c.module);
        EXPECT_EQ(record.GetCode(), c.code);
        EXPECT_EQ(record.GetSubject(), u"sp(1).kzi");
    }
    // These tests have no fixture, so the process-wide state is cleaned up by hand for whatever
    // runs next.
    relay.ResetCancel();
    record.Reset();
}

} // namespace
