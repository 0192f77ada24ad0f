// The image write thread onto a mounted ext4 loop volume whose disk takes less than the
// volume says it has free: the cache takes every write, the disk refuses the data when it
// is sent on, and the write must fail instead of reporting an image that is not on the
// disk. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

using namespace image;

namespace {

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kInterval = 256 << 10;

TEST(ImageWriteLoop, ASegmentThatCannotReachTheDiskFailsTheWrite)
{
    HALVARD_SKIP_UNLESS(geteuid() == 0, "needs root");
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs loop devices");
    basement::CErrorInformation::GetInstance().Reset();
    testing_support::TempDir dir { "halvard-test-write-loop" };
    // the 16 MiB volume's disk file lies in a 3 MiB tmpfs: the 5 MiB image fits the
    // volume's free space and the cache, not the disk
    testing_support::OwnMounts();
    const std::filesystem::path small = dir.path() / "small";
    std::filesystem::create_directory(small);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=3m"), 0);
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount { small.string() };
    testing_support::MountedExt4Loop loop;
    const std::string why = loop.Make(small);
    HALVARD_SKIP_UNLESS(why.empty(), why);

    compression::CompressionFactory compressions;
    compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
    CForensicSectorImage writer;
    writer.SetCompressionFactory(&compressions);
    VolumeRecord record;
    record.size = 5 * kMiB;
    CImageVolume volume(record);
    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes { &volume };
    ASSERT_EQ(writer.BuildObjectTable(&drives, &volumes), 0u);
    image_test::BlockFeed feed;
    for (uint64_t at = 0; at < volume.size; at += 65536) {
        std::vector<uint8_t> data(65536);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(at / 65536 * 31 + i / 251);
        feed.blocks.push_back(image_test::DataBlock(&volume, false, at, kInterval, data));
    }

    const std::string path = loop.MountPoint() + "/x.kzi";
    const std::u16string name(path.begin(), path.end());
    windows_system::CNativeFileSystem target;
    ASSERT_EQ(target.Create(name.c_str(), kImageWriteAccess, kImageFileAttributes, kImageWriteShare, kCreateNew,
                  kImageWriteOptions, nullptr),
        0u);
    CImageBlockQueue queue(32);
    feed.output = &queue;
    ImageWriteParameter write;
    write.input = &queue;
    write.target = &target;
    write.targetName = basement::CUString(name.c_str(), name.size());
    write.writer = &writer;
    CPipeline pipeline;
    const int a = pipeline.Add(&image_test::FeedBlocks, &feed);
    const int b = pipeline.Add(&ImageWriteThread, &write, a);
    pipeline.Run();
    target.Close();
    EXPECT_NE(pipeline.ExitStatus(b), 0u);
    EXPECT_EQ(pipeline.Thread(b)->code, PipelineSystemCall);
}

} // namespace
