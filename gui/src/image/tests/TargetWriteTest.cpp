/*
 * Writes to plain files filled with 0xEE, so that a byte nobody wrote stays recognisable, and
 * reads them back to see what landed where. The fixture owns the file and its native handle; its
 * tests put a CTargetWriter on that handle, write, finish, and compare what Contents returns.
 * Contents gives up the handle, so a test that needs another round calls SetUp again. The last
 * test goes through the pipeline instead: a feeding thread puts one block in a queue and
 * TargetWriteThread, which finds its file by the volume's device name, has to refuse it.
 */
#include "gui/src/image/TargetWrite.h"
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/Objects.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

using namespace image;

namespace {

// A 3 MiB target file of 0xEE bytes; the target area starts at 4096 and is 2 MiB long.
class TargetWriteTest : public ::testing::Test
{
protected:
    // Runs before the test body and again from loops inside it: it rewrites the whole file with
    // 0xEE, so nothing of the round before is left, and opens a new handle.
    void SetUp() override
    {
        // The area runs from 4096 to 2101248, so 1044480 bytes of 0xEE remain behind it to show a
        // write that goes too far.
        file = dir.writeFile("target.img", std::string(3 << 20, '\xEE')).string();
        ASSERT_EQ(image_test::OpenNative(file, native::GENERIC_READ | native::GENERIC_WRITE, &device), 0u);
    }
    void TearDown() override
    {
        // Null after Contents, which has then closed the handle already.
        if (device)
            native::NtClose(device);
    }
    std::string Contents()
    {
        // The handle goes before the file is read; the null tells TearDown not to close it twice
        // and the loops that they need a new target.
        native::NtClose(device);
        device = nullptr;
        return testing_support::TempDir::readFile(file);
    }

    testing_support::TempDir dir;
    std::string file;
    native::HANDLE device = nullptr;
    windows_system::CNativeThread thread;
};

TEST_F(TargetWriteTest, FillWritesZerosOverGapsAndToTheEnd)
{
    for (bool fill : { true, false }) {
        SCOPED_TRACE(fill ? "fill" : "no fill");
        if (!device)
            SetUp(); // the second round on a fresh target
        CTargetWriter w(device, 4096, 2 << 20, &thread);
        const std::string a(70000, 'a'), b(5000, 'b');
        ASSERT_EQ(w.Write(a.data(), a.size(), false), 0u);
        if (fill) {
            // The second argument is the position where the zeros end, not their number: they
            // cover 70000 up to 1048576, and b starts at 1 MiB just as it does after Skip.
            ASSERT_EQ(w.WriteZeroRange(w.End(), 1 << 20), 0u);
        } else {
            ASSERT_EQ(w.Skip(1 << 20), 0u);
        }
        ASSERT_EQ(w.Write(b.data(), b.size(), false), 0u);
        // With fill the rest of the area is zeroed as well, from 1053576 to 2097152 in the area's
        // own positions; without it those bytes stay as they were.
        ASSERT_EQ(w.FinishTarget(fill), 0u);
        const std::string c = Contents();
        ASSERT_EQ(c.size(), 3u << 20);
        const char gap = fill ? '\0' : '\xEE';
        EXPECT_EQ(c.substr(0, 4096), std::string(4096, '\xEE'));
        EXPECT_EQ(c.substr(4096, a.size()), a);
        EXPECT_EQ(c.substr(4096 + a.size(), (1 << 20) - a.size()), std::string((1 << 20) - a.size(), gap));
        EXPECT_EQ(c.substr(4096 + (1 << 20), b.size()), b);
        const size_t tail = 4096 + (1 << 20) + b.size();
        EXPECT_EQ(c.substr(tail, 4096 + (2 << 20) - tail), std::string(4096 + (2 << 20) - tail, gap));
        EXPECT_EQ(c.substr(4096 + (2 << 20)), std::string((1 << 20) - 4096, '\xEE'));
    }
}

// Short writes wait in the buffer, long ones go out as they come, or (block buffers) wait
// kept in their own buffers: either way the bytes land in the order they were given, and a
// block buffer the writer gives back is the caller's to fill.
TEST_F(TargetWriteTest, ShortAndLongWritesLandInOrder)
{
    for (bool kept : { false, true }) {
        SCOPED_TRACE(kept ? "block buffers" : "bytes");
        if (!device)
            SetUp(); // the second round on a fresh target
        CTargetWriter w(device, 4096, 2 << 20, &thread);
        std::string expected;
        // From malloc, because the writer may keep this buffer and hand back another in its place.
        // It has to hold the longest piece, 70000 bytes.
        uint8_t* block = static_cast<uint8_t*>(std::malloc(BlockEntryBufferSize));
        ASSERT_NE(block, nullptr);
        const std::pair<size_t, char> pieces[] = { { 5000, 'x' }, { 70000, 'y' }, { 100, 'z' }, { 20000, 'w' },
            { 65536, 'v' }, { 3, 'u' }, { 65536, 't' }, { 65536, 's' } };
        // One round is 291711 bytes, so six make 1750266 and stay inside the 2097152 of the area;
        // more pieces or rounds must keep to that.
        for (int round = 0; round < 6; ++round) {
            for (const auto& [length, c] : pieces) {
                // The letter moves on with the round, so a piece that lands in the place of the
                // same piece of another round shows.
                const char fill = static_cast<char>(c + round);
                std::memset(block, fill, length);
                const uint8_t* before = block;
                if (kept) {
                    ASSERT_EQ(w.WriteBlockBuffer(block, static_cast<uint32_t>(length)), 0u);
                } else {
                    ASSERT_EQ(w.Write(block, static_cast<uint32_t>(length), false), 0u);
                }
                // A changed pointer means the writer kept the old buffer. Scribbling over the new
                // one would spoil the target if the writer still had unwritten data in it.
                if (block != before)
                    std::memset(block, 0xEE, BlockEntryBufferSize);
                expected.append(length, fill);
                EXPECT_EQ(w.End(), expected.size());
            }
        }
        // Frees whichever buffer the caller holds now, which need not be the one allocated above.
        std::free(block);
        ASSERT_EQ(w.FinishTarget(false), 0u);
        EXPECT_EQ(Contents().substr(4096, expected.size()), expected);
    }
}

TEST_F(TargetWriteTest, ABlockPastTheTargetFailsWithoutWritingThere)
{
    CTargetWriter w(device, 4096, 2 << 20, &thread);
    // Leaves 100 bytes of the area, so the 200 bytes that follow cross its end by 100.
    ASSERT_EQ(w.Skip((2 << 20) - 100), 0u);
    const std::string d(200, 'd');
    EXPECT_EQ(w.Write(d.data(), d.size(), true), 0xC0000015u);
    EXPECT_EQ(thread.code, PipelineOutsideTarget);
    const std::string c = Contents();
    // Covers the 100 bytes before the end too: the block is refused whole, not cut to fit.
    EXPECT_EQ(c.substr(4096 + (2 << 20) - 100, 200), std::string(200, '\xEE'));
}

// The thread refuses a block past its target and a block that is still coded; the
// target file keeps its bytes before the refused block.
TEST(TargetWriteThread, BlocksPastTheTargetOrStillCodedFail)
{
    testing_support::TempDir dir;
    struct Case
    {
        const char* what;
        // In the first case 1015808 + 65536 = 1081344, which is 32768 past the 1 MiB target; the
        // other two fit, so their flags alone are the reason to refuse them.
        uint64_t position;
        uint8_t flags;
        int32_t code;
    } cases[] = {
        { "past the end", (1 << 20) - 32768, BlockRecordPlain, PipelineOutsideTarget },
        { "compressed", 0, BlockRecordPlain | BlockRecordCompressed, PipelineBadRecordHeader },
        { "enciphered", 0, BlockRecordPlain | BlockRecordEnciphered, PipelineBadRecordHeader },
    };
    for (const auto& c : cases) {
        const std::string file = dir.writeFile("target.img", std::string(1 << 20, '\xEE')).string();
        VolumeRecord record;
        record.size = 1 << 20;
        CImageVolume volume(record);
        volume.GetDeviceName() = basement::CUString(std::u16string(file.begin(), file.end()).c_str());
        CImageBlockQueue queue(4);
        image_test::BlockFeed feed;
        feed.output = &queue;
        feed.blocks = { image_test::DataBlock(&volume, false, c.position, 1 << 20, std::vector<uint8_t>(65536, 0x11)) };
        // Set after DataBlock has built the block, so that the flags of the case replace its own.
        feed.blocks[0].d.recordFlags = c.flags;
        feed.blocks[0].d.options |= BlockOptionFirstBlock;
        TargetWriteParameter target;
        target.input = &queue;
        target.kind = ImageKindForensic;
        CPipeline pipeline;
        const int a = pipeline.Add(&image_test::FeedBlocks, &feed);
        const int t = pipeline.Add(&TargetWriteThread, &target, a);
        // The error information is shared by the process; without the reset the subject checked
        // below could come from the case before.
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_NE(pipeline.Run(), 0u) << c.what;
        EXPECT_EQ(pipeline.Thread(t)->code, c.code) << c.what;
        // the failure names the target it is about
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetSubject(), std::u16string(file.begin(), file.end()))
            << c.what;
        EXPECT_EQ(testing_support::TempDir::readFile(file), std::string(1 << 20, '\xEE')) << c.what;
        // The cancel state is process-wide as well and must not reach the next case.
        basement::CCommuncation::GetInstance().ResetCancel();
    }
}

} // namespace
