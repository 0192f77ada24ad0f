// Protection of a mounted ext4 loop volume without a filter: a read-only hold while no
// file is open for writing, else message 505 and an unprotected read; the source reader
// under that protection, a mounted target refused, and the start-up sweep of holds. Needs root and
// loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CVolumeFilter.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/TargetWrite.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "gui/src/storage/storage/CStorage.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "platform/volfilter/Router.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace image;

namespace {

// Gives each test a freshly made ext4 loop mount and a read handle on its device. Start asks for
// protection the way a reader would and counts the notices; Options shows whether the mount is now
// "ro" or "rw", which is how the tests see a hold come and go.
class VolumeProtectionLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, yet TearDown still runs, so it must cope with a
        // volume that was never opened.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        // Points into the test's own temporary directory, and TearDown unsets it again, so the
        // setting does not reach later tests of the process.
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        volfilter::Router::Install();
        // Make returns the reason it could not set up the mount, or an empty text when all went
        // well.
        if (const std::string why = loop.Make(dir.path()); !why.empty())
            GTEST_SKIP() << why;
        device = loop.Device();
        mountPoint = loop.MountPoint();
        ASSERT_EQ(image_test::OpenNative(device, native::GENERIC_READ, &volume), native::STATUS_SUCCESS);
    }

    void TearDown() override
    {
        // Closed before the loop device is released, because an open handle keeps the device busy.
        if (volume)
            native::NtClose(volume);
        loop.Release();
        unsetenv("HALVARD_HOLD_DIR");
    }

    std::string Options() const { return loop.AccessOption(); }

    Protection Start(native::ReadOnlyHold& hold)
    {
        ProtectionRequest request;
        request.volume = volume;
        request.lockAllowed = true;
        // The callback holds the fixture's address and bumps its counter, so 0 or 1 tells whether
        // the unprotected way was taken.
        request.notifyUnprotected = [this] { ++notices; };
        return StartProtection(request, &hold);
    }

    testing_support::TempDir dir { "halvard-test-protect" };
    testing_support::MountedExt4Loop loop;
    std::string device, mountPoint;
    native::HANDLE volume = nullptr;
    int notices = 0;
};

TEST_F(VolumeProtectionLoop, AVolumeWithoutWritersIsReadUnderAReadOnlyHold)
{
    native::ReadOnlyHold hold;
    ASSERT_EQ(Start(hold), Protection::Locked);
    EXPECT_EQ(Options(), "ro");
    EXPECT_EQ(notices, 0);
    // Takes the kind of protection Start returned along with the same hold, and the mount becomes
    // writable again.
    StopProtection(volume, Protection::Locked, &hold);
    EXPECT_EQ(Options(), "rw");
}

TEST_F(VolumeProtectionLoop, AVolumeWithAWriterIsReadAfterMessage505)
{
    // Linux refuses to remount a file system read-only while a file on it is open for writing, so
    // this descriptor has to stay open across Start.
    const int fd = open((mountPoint + "/busy").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    native::ReadOnlyHold hold;
    EXPECT_EQ(Start(hold), Protection::None);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Options(), "rw");
    // An open file would also keep the mount from being undone in TearDown.
    close(fd);
}

// ---- the threads on a mounted volume ----

class PipelineLoop : public VolumeProtectionLoop
{
protected:
    void SetUp() override
    {
        VolumeProtectionLoop::SetUp();
        // The skip in the base class returns from the base SetUp alone; without this check the
        // rest would run with no volume behind it.
        if (IsSkipped())
            return;
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        VolumeRecord record;
        // The reader is expected to deliver exactly this many bytes, 16 MiB, to the sink.
        record.size = 16 << 20;
        record.fileSystem = storage::FileSystemExt;
        image = std::make_unique<CImageVolume>(record);
        image->GetDeviceName() = basement::CUString(std::u16string(device.begin(), device.end()).c_str());
        // the fixture's handle would keep the device busy
        native::NtClose(volume);
        // Keeps the base TearDown from closing the handle a second time.
        volume = nullptr;
    }
    void TearDown() override
    {
        // The communication object outlives the fixture, so it must let go of the client before
        // that member is destroyed.
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        basement::CCommuncation::GetInstance().ResetCancel();
        VolumeProtectionLoop::TearDown();
    }
    size_t Notices(int32_t message) const
    {
        return static_cast<size_t>(std::count_if(client.notified.begin(), client.notified.end(),
            [message](const image_test::ScriptedClient::Notice& n) { return n.message == message; }));
    }

    image_test::ScriptedClient client;
    std::unique_ptr<CImageVolume> image;
};

// takes the blocks and notes the mount's access option when the first one arrives
struct WatchingSink : PipelineThreadParameter
{
    const testing_support::MountedExt4Loop* loop = nullptr;
    // Empty until the first block arrives; that is also how WatchBlocks knows it has not looked
    // yet.
    std::string optionWhileRead;
    uint64_t bytes = 0;
};

// Consumer end of the pipeline. It takes blocks until WaitForReadEntry returns null, at the end or
// on a failure, and hands on the status that call left, which stays 0 if it set none.
uint32_t WatchBlocks(void* arg)
{
    auto* p = static_cast<WatchingSink*>(arg);
    bool ended = false;
    NTSTATUS st = 0;
    while (BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileTargetWrite, &st)) {
        // Looked up while the source is still being read: after the run the mount is "rw" again in
        // either case, and the difference would be lost.
        if (p->optionWhileRead.empty())
            p->optionWhileRead = p->loop->AccessOption();
        // Read before Release, which gives the entry back to the queue for the producer to fill
        // again.
        p->bytes += d->length;
        p->input->Release();
    }
    return st;
}

TEST_F(PipelineLoop, TheSourceReaderHoldsAQuietVolumeReadOnlyAndAWrittenOneAfter505)
{
    // The quiet volume comes first and the one with a writer second, on the same mount, so the
    // second round also needs the first hold to be gone.
    for (const bool writer : { false, true }) {
        SCOPED_TRACE(writer ? "a file open for writing" : "no writer");
        client.notified.clear();
        const int fd = writer ? open((mountPoint + "/busy").c_str(), O_CREAT | O_WRONLY, 0600) : -1;
        std::vector<CImageVolume*> volumes { image.get() };
        IntervalMap intervals { { image->GetObjectNumber(), 1 << 20 } };
        CImageBlockQueue queue(32);
        SourceReadParameter source;
        source.output = &queue;
        source.kind = ImageKindUsedSectors;
        source.volumes = &volumes;
        source.intervals = &intervals;
        WatchingSink sink;
        sink.input = &queue;
        sink.loop = &loop;
        CPipeline pipeline;
        // The index Add returns names the producer the sink waits for.
        const int a = pipeline.Add(&SourceReadThread, &source);
        pipeline.Add(&WatchBlocks, &sink, a);
        EXPECT_EQ(pipeline.Run(), 0u);
        if (fd >= 0)
            close(fd);
        EXPECT_EQ(sink.bytes, image->size);
        EXPECT_EQ(sink.optionWhileRead, writer ? "rw" : "ro");
        EXPECT_EQ(Notices(505), writer ? 1u : 0u);
        // True in both rounds: the hold was released in one, and none was placed in the other.
        EXPECT_EQ(Options(), "rw");
    }
}

TEST_F(PipelineLoop, AMountedTargetIsNotWritten)
{
    // Reads the first MiB straight from the device, past the file system. The block fed below
    // would put 64 KiB of 0x5A at its start, so a write would show in the comparison.
    auto head = [this] {
        std::string bytes(1 << 20, '\0');
        std::ifstream(device, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    const std::string before = head();
    CImageBlockQueue queue(4);
    image_test::BlockFeed feed;
    feed.output = &queue;
    feed.blocks = { image_test::DataBlock(image.get(), false, 0, 1 << 20, std::vector<uint8_t>(65536, 0x5A)) };
    TargetWriteParameter target;
    target.input = &queue;
    target.fill = true;
    target.kind = ImageKindForensic;
    CPipeline pipeline;
    const int a = pipeline.Add(&image_test::FeedBlocks, &feed);
    const int t = pipeline.Add(&TargetWriteThread, &target, a);
    EXPECT_NE(pipeline.Run(), 0u);
    EXPECT_EQ(pipeline.Thread(t)->code, PipelineSystemCall);
    EXPECT_EQ(Notices(505), 1u);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the differing megabyte on a
    // failure.
    EXPECT_TRUE(head() == before);
}

TEST_F(PipelineLoop, StartUpUndoesTheHoldOfAKilledRun)
{
    // The hold is placed in a process of its own, so that it can end while the hold is in force
    // and leave the parent to find it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        native::ReadOnlyHold hold;
        const bool placed = hold.Place(device) == native::STATUS_SUCCESS && hold.Held();
        _exit(placed ? 0 : 1); // ends without releasing, as a killed run would
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that ended by a signal or could not place its hold fails here, as the checks below
    // would then mean nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The mount is still read-only although the process that held it is gone; registering the
    // local storage is what makes it writable again.
    EXPECT_EQ(Options(), "ro");
    storage::RegisterLocalStorage();
    EXPECT_EQ(Options(), "rw");
}

// The writer finds the live volume that holds its image file by the volume's identity:
// through a drive's volumes, a region's volume or the volumes, in that order.
TEST_F(PipelineLoop, TheImageFileVolumeIsFoundByItsIdentity)
{
    windows_system::CNativeFileSystem file;
    const std::string inside = mountPoint + "/x.kzi";
    ASSERT_EQ(file.Create(std::u16string(inside.begin(), inside.end()).c_str(), kImageWriteAccess, kImageFileAttributes,
                  kImageWriteShare, kCreateNew, kImageWriteOptions, nullptr),
        0u);
    storage::CVolume holder, other;
    holder.GetDeviceName() = basement::CUString(std::u16string(device.begin(), device.end()).c_str());
    other.GetDeviceName() = basement::CUString(u"/dev/null");
    storage::CDrive drive;
    // The drive knows just the volume that does not match, so the search has to go on from the
    // drives to the regions and the volumes.
    drive.GetVolumeList() = { &other };
    storage::CRegion region;
    region.SetVolume(&holder);
    std::vector<storage::CDrive*> drives { &drive };
    std::vector<storage::CRegion*> regions { &region };
    std::vector<storage::CVolume*> volumes { &other, &holder };

    CUsedSectorImage writer;
    EXPECT_EQ(writer.FindImageFileVolume(&drives, &volumes, &regions), nullptr); // no image device
    writer.SetImageDevice(&file);
    // Found through the region, as the drive offers no match; the next call leaves the regions out
    // and finds the same volume in the volume list.
    EXPECT_EQ(writer.FindImageFileVolume(&drives, &volumes, &regions), &holder);
    EXPECT_EQ(writer.FindImageFileVolume(&drives, &volumes, nullptr), &holder);
    // Lists given as null are passed over, and the drive alone does not lead to the holder.
    EXPECT_EQ(writer.FindImageFileVolume(&drives, nullptr, nullptr), nullptr);
    file.Close();

    // an image file elsewhere lies on none of them
    windows_system::CNativeFileSystem outside;
    // In the temporary directory itself, not under the mount point, so it lies on another file
    // system than the loop volume.
    const std::string elsewhere = (dir.path() / "y.kzi").string();
    ASSERT_EQ(outside.Create(std::u16string(elsewhere.begin(), elsewhere.end()).c_str(), kImageWriteAccess,
                  kImageFileAttributes, kImageWriteShare, kCreateNew, kImageWriteOptions, nullptr),
        0u);
    writer.SetImageDevice(&outside);
    EXPECT_EQ(writer.FindImageFileVolume(&drives, &volumes, &regions), nullptr);
    outside.Close();
}

} // namespace
