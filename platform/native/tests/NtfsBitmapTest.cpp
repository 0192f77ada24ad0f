// An NTFS volume that lies inside a disk image, read at the volume's offset: its allocation
// bitmap against the same volume in a file of its own and ntfscluster's count, its label
// and its files.
#include "platform/native/fs/FsReader.h"
#include "platform/native/fs/VolumeFiles.h"

#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// a 4 MiB NTFS volume "M_NTFS" holding data.bin (300000 bytes), alone and 1 MiB into a disk image
class NtfsInsideDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("mkntfs") || !HaveTool("ntfscp") || !HaveTool("ntfscluster"))
            GTEST_SKIP() << "ntfs-3g tools missing";
        ASSERT_EQ(RunTool({ "truncate", "-s", "4M", volume }).exitCode, 0);
        ASSERT_EQ(RunTool({ "mkntfs", "-q", "-F", "-Q", "-L", "M_NTFS", volume }).exitCode, 0);
        const auto data = dir.writeFile("data.bin", std::string(kDataSize, 'n'));
        ASSERT_EQ(RunTool({ "ntfscp", "-q", volume, data.string(), "data.bin" }).exitCode, 0);
        {
            // other bytes before and behind the volume
            std::ifstream in(volume, std::ios::binary);
            std::ofstream out(disk, std::ios::binary);
            out << std::string(kOffset, '\x5A') << in.rdbuf() << std::string(65536, '\x5A');
        }
        OpenFile probe(disk);
        ASSERT_GE(probe.fd, 0);
        uint8_t head[4096];
        ASSERT_EQ(pread(probe.fd, head, sizeof head, kOffset), static_cast<ssize_t>(sizeof head));
        ASSERT_TRUE(native::fs::ProbeFs(head, sizeof head, 4 << 20, facts));
        ASSERT_EQ(facts.type, native::fs::FsType::Ntfs);
    }

    static constexpr size_t kDataSize = 300000;
    TempDir dir { "native-ntfs-inside" };
    const std::string volume = (dir / "volume.img").string(), disk = (dir / "disk.img").string();
    native::fs::FsFacts facts;
};

TEST_F(NtfsInsideDisk, TheBitmapIsReadAtTheVolumesOffset)
{
    unsigned long long freeClusters = 0;
    ASSERT_TRUE(NumberAfter(RunTool({ "ntfscluster", "-i", volume }).output, "clusters of free space", freeClusters));

    OpenFile alone(volume), inside(disk);
    ASSERT_GE(alone.fd, 0);
    ASSERT_GE(inside.fd, 0);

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

// The boot sector holds no label: it is read from the volume's $Volume file.
TEST_F(NtfsInsideDisk, TheLabelIsReadAtTheVolumesOffset)
{
    EXPECT_TRUE(facts.label.empty());
    OpenFile alone(volume), inside(disk);
    ASSERT_GE(alone.fd, 0);
    ASSERT_GE(inside.fd, 0);
    std::u16string label;
    ASSERT_EQ(native::fs::ReadNtfsLabel(alone.fd, volume, facts, label, 0), native::STATUS_SUCCESS);
    EXPECT_EQ(label, u"M_NTFS");
    label.clear();
    ASSERT_EQ(native::fs::ReadNtfsLabel(inside.fd, disk, facts, label, kOffset), native::STATUS_SUCCESS);
    EXPECT_EQ(label, u"M_NTFS");
    EXPECT_NE(native::fs::ReadNtfsLabel(inside.fd, disk, facts, label, kOffset / 2), native::STATUS_SUCCESS);
    EXPECT_TRUE(label.empty());
}

TEST_F(NtfsInsideDisk, ItsFilesAreListedAtTheVolumesOffset)
{
    std::shared_ptr<native::fs::VolumeFiles> files;
    {
        // the listing outlives the handle it was opened from
        OpenFile inside(disk);
        ASSERT_GE(inside.fd, 0);
        EXPECT_EQ(native::fs::OpenNtfsFiles(inside.fd, disk, facts, kOffset / 2), nullptr);
        files = native::fs::OpenNtfsFiles(inside.fd, disk, facts, kOffset);
    }
    ASSERT_NE(files, nullptr);

    std::vector<native::fs::InnerEntry> root;
    ASSERT_EQ(files->List("", root), native::STATUS_SUCCESS);
    auto data = std::find_if(root.begin(), root.end(), [](const auto& e) { return e.name == u"data.bin"; });
    ASSERT_NE(data, root.end());
    EXPECT_FALSE(data->directory);
    EXPECT_EQ(data->size, kDataSize);

    native::fs::InnerEntry entry;
    ASSERT_EQ(files->Stat("data.bin", entry), native::STATUS_SUCCESS);
    EXPECT_EQ(entry.size, kDataSize);
    std::vector<native::fs::InnerExtent> extents;
    ASSERT_EQ(files->Extents("data.bin", extents), native::STATUS_SUCCESS);
    uint64_t clusters = 0;
    for (const auto& e : extents)
        clusters += e.count;
    const uint64_t clusterBytes = uint64_t(facts.sectorsPerUnit) * facts.bytesPerSector;
    EXPECT_EQ(clusters, (kDataSize + clusterBytes - 1) / clusterBytes);
}

} // namespace
