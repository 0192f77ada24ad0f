// The NTFS allocation bitmap of a volume that lies inside a disk image, read at the
// volume's offset, against the same volume in a file of its own and ntfscluster's count.
#include "platform/native/fs/FsReader.h"

#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace testing_support;

namespace {

constexpr uint64_t kOffset = 1 << 20;

struct OpenFile
{
    explicit OpenFile(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~OpenFile()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd;
};

TEST(NtfsBitmap, AVolumeInsideADiskImageIsReadAtItsOffset)
{
    if (!HaveTool("mkntfs") || !HaveTool("ntfscp") || !HaveTool("ntfscluster"))
        GTEST_SKIP() << "ntfs-3g tools missing";
    TempDir dir("native-ntfs-bitmap");
    const std::string volume = (dir / "volume.img").string(), disk = (dir / "disk.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "4M", volume }).exitCode, 0);
    ASSERT_EQ(RunTool({ "mkntfs", "-q", "-F", "-Q", volume }).exitCode, 0);
    const auto data = dir.writeFile("data.bin", std::string(300000, 'n'));
    ASSERT_EQ(RunTool({ "ntfscp", "-q", volume, data.string(), "data.bin" }).exitCode, 0);
    unsigned long long freeClusters = 0;
    ASSERT_TRUE(NumberAfter(RunTool({ "ntfscluster", "-i", volume }).output, "clusters of free space", freeClusters));
    {
        // other bytes before and behind the volume
        std::ifstream in(volume, std::ios::binary);
        std::ofstream out(disk, std::ios::binary);
        out << std::string(kOffset, '\x5A') << in.rdbuf() << std::string(65536, '\x5A');
    }

    OpenFile alone(volume), inside(disk);
    ASSERT_GE(alone.fd, 0);
    ASSERT_GE(inside.fd, 0);
    uint8_t head[4096];
    ASSERT_EQ(pread(inside.fd, head, sizeof head, kOffset), static_cast<ssize_t>(sizeof head));
    native::fs::FsFacts facts;
    ASSERT_TRUE(native::fs::ProbeFs(head, sizeof head, 4 << 20, facts));
    ASSERT_EQ(facts.type, native::fs::FsType::Ntfs);

    std::vector<uint8_t> own, atOffset;
    ASSERT_EQ(native::fs::LoadBitmap(alone.fd, volume, facts, own, 0), native::STATUS_SUCCESS);
    ASSERT_EQ(native::fs::LoadBitmap(inside.fd, disk, facts, atOffset, kOffset), native::STATUS_SUCCESS);
    EXPECT_EQ(atOffset, own);
    EXPECT_EQ(native::fs::CountSetBits(atOffset, facts.totalUnits), facts.totalUnits - freeClusters);
    EXPECT_GT(freeClusters, 0u);

    // an offset where no NTFS starts is refused, not read as some volume
    std::vector<uint8_t> none;
    EXPECT_NE(native::fs::LoadBitmap(inside.fd, disk, facts, none, kOffset / 2), native::STATUS_SUCCESS);
}

} // namespace
