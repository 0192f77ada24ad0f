// Allocation bitmaps of FAT, ext and NTFS images made by the standard tools, compared
// with what the tools' own readers report. Images are sparse files in a temp folder.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/tests/Tools.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/native/fs/FsReader.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace windows_system;
using namespace storage_test;
using basement::CErrorInformation;

namespace {

constexpr uint32_t kRead = native::GENERIC_READ | native::SYNCHRONIZE;

// Both counts are in allocation units; used is the number of set bits below total.
struct Counts
{
    uint64_t total = 0;
    uint64_t used = 0;
};

// The generator has a fixed seed, so each run writes the same bytes and the expected cluster
// counts stay repeatable. Each f file has a twin g file in sub with the same content. The returned
// path lies inside dir, so dir must outlive its use.
std::string MakeTree(const testing_support::TempDir& dir)
{
    std::mt19937 rng(11);
    auto tree = dir / "tree";
    std::filesystem::create_directories(tree / "sub");
    const size_t sizes[] = { 1, 700, 5000, 70000, 300000 };
    int n = 0;
    for (size_t s : sizes) {
        std::string data(s, '\0');
        for (auto& c : data)
            c = static_cast<char>(rng());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any tool reads it.
        std::ofstream((tree / ("f" + std::to_string(n) + ".bin")).string(), std::ios::binary) << data;
        std::ofstream((tree / "sub" / ("g" + std::to_string(n) + ".bin")).string(), std::ios::binary) << data;
        ++n;
    }
    return tree.string();
}

// bitmap of the whole volume through the file-system object, its used count and a
// second count from walking the used runs
Counts ReadVolume(const std::string& img, uint64_t* walked, uint64_t* available)
{
    // The three results come from separate calls on one open object. The free space arrives in
    // bytes and is divided by the bytes in one allocation unit, so that callers can compare it
    // with a tool's cluster or block count.
    CNativeFileSystem f;
    Counts c;
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(f.Open(Wide(img).c_str(), kRead, 7, 0x60), 0u);
    c.total = f.GetAllocationUnits();
    // One bit per unit, rounded up to whole bytes, plus a spare byte: 10 units give 3 bytes.
    std::vector<uint8_t> bits((c.total + 7) / 8 + 1, 0);
    // This has to come before the walk below, which runs on the bitmap the object caches; without
    // one the walk reports start 0 and length 0 at once.
    EXPECT_EQ(f.GetVolumeBitmap(c.total, bits.data(), 0), 0u);
    c.used = native::fs::CountSetBits(bits, c.total);
    uint64_t start = 0, length = 0, sum = 0;
    // start goes in as the place to search from and comes back as the start of the next used run.
    // With units 0-3 and 8-9 used out of 12, the calls give (0, 4), (8, 2) and then (12, 0), so
    // the sum is 6.
    for (;;) {
        f.GetNextUsedClusterRun(&start, &length);
        if (length == 0)
            break;
        sum += length;
        start += length;
    }
    // The closing call moves start to the volume's end, so a walk that stopped too early shows up
    // here.
    EXPECT_EQ(start, c.total);
    *walked = sum;
    *available = f.GetAvailableSpace() / (uint64_t(f.GetSectorsPerAllocationUnit()) * f.GetBytesPerSector());
    return c;
}

TEST(VolumeBitmap, FatImagesEqualFsckFat)
{
    if (!HaveTool("mkfs.fat") || !HaveTool("fsck.fat") || !HaveTool("mcopy"))
        GTEST_SKIP() << "dosfstools or mtools missing";
    testing_support::TempDir dir("h4bmfat");
    std::string tree = MakeTree(dir);
    struct Case
    {
        const char* bits;
        const char* kib;
    };
    // With one 512-byte sector per cluster, each size falls in the cluster range of its FAT type:
    // 2048 KiB leaves fewer than 4085 data clusters, 16384 KiB is 32768 sectors and so below
    // 65525, and 70000 KiB is 140000 sectors, well above it.
    for (const Case& c : { Case { "12", "2048" }, Case { "16", "16384" }, Case { "32", "70000" } }) {
        std::string img = (dir / (std::string("f") + c.bits + ".img")).string();
        ASSERT_EQ(RunTool({ "mkfs.fat", "-C", "-F", c.bits, "-s", "1", img, c.kib }).exitCode, 0);
        // The -s switch copies sub with its content, so the volume also has a directory whose own
        // clusters must be counted.
        ASSERT_EQ(RunTool({ "mcopy", "-s", "-i", img, tree + "/f0.bin", tree + "/f2.bin", tree + "/f4.bin",
                              tree + "/sub", "::/" })
                      .exitCode,
            0);
        ToolResult fsck = RunTool({ "fsck.fat", "-v", "-n", img });
        ASSERT_EQ(fsck.exitCode, 0) << fsck.output;
        // last line: "<img>: N files, used/total clusters"
        auto slash = fsck.output.rfind('/');
        // The last slash in the output separates the two numbers, even when the image path has
        // slashes too, and the space before it starts the used count. In "9 files, 1334/4039
        // clusters" the first conversion stops at the slash with 1334 and the second at the space
        // with 4039.
        auto space = fsck.output.rfind(' ', slash);
        uint64_t used = std::strtoull(fsck.output.c_str() + space + 1, nullptr, 10);
        uint64_t total = std::strtoull(fsck.output.c_str() + slash + 1, nullptr, 10);
        uint64_t walked = 0, available = 0;
        Counts got = ReadVolume(img, &walked, &available);
        EXPECT_EQ(got.total, total) << "FAT" << c.bits;
        EXPECT_EQ(got.used, used) << "FAT" << c.bits;
        EXPECT_EQ(walked, used);
        EXPECT_EQ(available, total - used);
        // Guards against agreement on an almost empty volume: f4.bin alone needs 586 clusters,
        // 300000 bytes at 512 each.
        EXPECT_GT(used, 100u);
    }
}

TEST(VolumeBitmap, ExtImagesEqualDumpe2fs)
{
    if (!HaveTool("mkfs.ext4") || !HaveTool("dumpe2fs"))
        GTEST_SKIP() << "e2fsprogs missing";
    testing_support::TempDir dir("h4bmext");
    std::string tree = MakeTree(dir);
    // With 1024-byte blocks, ext starts its first group at block 1 and leaves block 0 outside the
    // groups. The expected used count is all blocks minus the free ones, so block 0 has to be
    // reported as used.
    for (const char* blockSize : { "4096", "1024" }) {
        std::string img = (dir / (std::string("e") + blockSize + ".img")).string();
        ASSERT_EQ(RunTool({ "truncate", "-s", "48M", img }).exitCode, 0);
        // The -d option fills the file system from the tree while making it, so nothing has to be
        // mounted.
        ToolResult mk = RunTool({ "mkfs.ext4", "-q", "-F", "-b", blockSize, "-d", tree, img });
        ASSERT_EQ(mk.exitCode, 0) << mk.output;
        ToolResult dump = RunTool({ "dumpe2fs", "-h", img });
        unsigned long long blocks = 0, freeBlocks = 0;
        ASSERT_TRUE(NumberAfter(dump.output, "Block count:", blocks)) << dump.output;
        ASSERT_TRUE(NumberAfter(dump.output, "Free blocks:", freeBlocks));
        uint64_t walked = 0, available = 0;
        Counts got = ReadVolume(img, &walked, &available);
        EXPECT_EQ(got.total, blocks) << blockSize;
        EXPECT_EQ(got.used, blocks - freeBlocks) << blockSize;
        EXPECT_EQ(walked, got.used);
        EXPECT_EQ(available, freeBlocks);
    }
}

// ext4 with bigalloc keeps one bitmap bit per cluster of blocks; the volume bitmap has one
// bit per block, so a cluster's bit stands for each of its blocks
TEST(VolumeBitmap, ExtBigallocImageEqualsDumpe2fsAndDebugfs)
{
    if (!HaveTool("mkfs.ext4") || !HaveTool("dumpe2fs") || !HaveTool("debugfs"))
        GTEST_SKIP() << "e2fsprogs missing";
    testing_support::TempDir dir("h2bmbig");
    std::string tree = MakeTree(dir);
    std::string img = (dir / "big.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "48M", img }).exitCode, 0);
    ToolResult mk
        = RunTool({ "mkfs.ext4", "-q", "-F", "-O", "bigalloc", "-b", "1024", "-C", "16384", "-d", tree, img });
    ASSERT_EQ(mk.exitCode, 0) << mk.output;
    // Run without -h, unlike the test above, because the free lists of the single groups are
    // needed as well as the superblock's totals.
    ToolResult dump = RunTool({ "dumpe2fs", img });
    unsigned long long blocks = 0, freeBlocks = 0, blockSize = 0, clusterSize = 0;
    ASSERT_TRUE(NumberAfter(dump.output, "Block count:", blocks)) << dump.output;
    ASSERT_TRUE(NumberAfter(dump.output, "Free blocks:", freeBlocks));
    ASSERT_TRUE(NumberAfter(dump.output, "Block size:", blockSize));
    ASSERT_TRUE(NumberAfter(dump.output, "Cluster size:", clusterSize));
    // 16384 / 1024 = 16 blocks share one bitmap bit on disk.
    const uint64_t ratio = clusterSize / blockSize;
    ASSERT_EQ(ratio, 16u);

    // the groups' free lists ("  Free blocks: 5392-49136, 60000") name the first block of
    // each free cluster
    std::vector<bool> used(blocks, true);
    // The two leading spaces pick the indented group lines and pass over the superblock's own
    // "Free blocks:" line, which starts at the margin.
    const std::string label = "  Free blocks: ";
    for (size_t at = dump.output.find(label); at != std::string::npos; at = dump.output.find(label, at + 1)) {
        std::istringstream list(dump.output.substr(at + label.size(), dump.output.find('\n', at) - at - label.size()));
        for (std::string item; std::getline(list, item, ',');) {
            unsigned long long first = 0, last = 0;
            // A range fills both numbers, a single cluster only the first, and the empty item of a
            // full group neither.
            int n = std::sscanf(item.c_str(), " %llu-%llu", &first, &last);
            if (n < 1)
                continue;
            if (n == 1)
                last = first;
            // last is the first block of the last free cluster, so the range goes on for a whole
            // cluster: 5392-49136 clears 5392 to 49151, and 60000 clears 60000 to 60015. The check
            // against blocks keeps a cluster cut off by the volume's end from writing past the
            // vector.
            for (uint64_t b = first; b < last + ratio && b < blocks; ++b)
                used[b] = false;
        }
    }

    CNativeFileSystem f;
    ASSERT_EQ(f.Open(Wide(img).c_str(), kRead, 7, 0x60), 0u);
    ASSERT_EQ(f.GetAllocationUnits(), blocks);
    std::vector<uint8_t> bits((blocks + 7) / 8 + 1, 0);
    ASSERT_EQ(f.GetVolumeBitmap(blocks, bits.data(), 0), 0u);
    // The lowest bit comes first: block 10 is bit 2 of byte 1.
    auto bit = [&](uint64_t b) { return ((bits[b / 8] >> (b % 8)) & 1) != 0; };
    uint64_t differing = 0, firstDifferent = 0;
    // The counter goes up only on a mismatch, and its old value of 0 marks the first one, which is
    // kept for the message.
    for (uint64_t b = 0; b < blocks; ++b)
        if (bit(b) != used[b] && differing++ == 0)
            firstDifferent = b;
    EXPECT_EQ(differing, 0u) << "first at block " << firstDifferent;
    EXPECT_EQ(native::fs::CountSetBits(bits, blocks), blocks - freeBlocks);
    EXPECT_EQ(f.GetAvailableSpace() / blockSize, freeBlocks);

    // every block of every file counts as used
    for (const char* file : { "/f0.bin", "/f3.bin", "/f4.bin", "/sub/g4.bin" }) {
        ToolResult list = RunTool({ "debugfs", "-R", std::string("blocks ") + file, img });
        std::istringstream words(list.output);
        size_t count = 0;
        for (std::string w; words >> w;) {
            if (w.find_first_not_of("0123456789") != std::string::npos)
                continue; // the tool's version line
            const uint64_t b = std::stoull(w);
            // Stops the test before bit() would index outside the bitmap.
            ASSERT_LT(b, blocks);
            EXPECT_TRUE(bit(b)) << file << " block " << b;
            ++count;
        }
        // Without this, an empty listing would pass with no block checked.
        EXPECT_GT(count, 0u) << file << ": " << list.output;
    }
}

TEST(VolumeBitmap, NtfsImageEqualsNtfscluster)
{
    if (!HaveTool("mkntfs") || !HaveTool("ntfscp") || !HaveTool("ntfscluster") || !HaveTool("ntfsinfo"))
        GTEST_SKIP() << "ntfs-3g missing";
    testing_support::TempDir dir("h4bmntfs");
    std::string tree = MakeTree(dir);
    std::string img = (dir / "n.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "24M", img }).exitCode, 0);
    ASSERT_EQ(RunTool({ "mkntfs", "-F", "-Q", "-q", "-L", "FIXNTFS", img }).exitCode, 0);
    // ntfscp copies one file per call, and its last argument is the name on the volume.
    for (const char* f : { "f1.bin", "f3.bin", "f4.bin" })
        ASSERT_EQ(RunTool({ "ntfscp", "-f", img, tree + "/" + f, f }).exitCode, 0);
    ToolResult info = RunTool({ "ntfsinfo", "-m", img });
    ToolResult cluster = RunTool({ "ntfscluster", "-i", img });
    unsigned long long total = 0, freeClusters = 0;
    ASSERT_TRUE(NumberAfter(info.output, "Volume Size in Clusters:", total)) << info.output;
    ASSERT_TRUE(NumberAfter(cluster.output, "clusters of free space", freeClusters)) << cluster.output;
    uint64_t walked = 0, available = 0;
    Counts got = ReadVolume(img, &walked, &available);
    EXPECT_EQ(got.total, total);
    EXPECT_EQ(got.used, total - freeClusters);
    EXPECT_EQ(walked, got.used);
    EXPECT_EQ(available, freeClusters);
    // ReadVolume's object is gone by now, so the volume is opened again for the questions about
    // its kind and limits.
    CNativeFileSystem f;
    ASSERT_EQ(f.Open(Wide(img).c_str(), kRead, 7, 0x60), 0u);
    EXPECT_EQ(f.GetFileSystemKind(), FileSystemNtfs);
    // This is 2^44 - 2^16 bytes, 16 TiB less 64 KiB.
    EXPECT_EQ(f.GetMaxFileSize(), 0x00000FFFFFFF0000ULL);
}

TEST(VolumeBitmap, RequestRulesAndEdges)
{
    if (!HaveTool("mkfs.fat"))
        GTEST_SKIP() << "dosfstools missing";
    testing_support::TempDir dir("h4bmrules");
    std::string img = (dir / "f.img").string();
    ASSERT_EQ(RunTool({ "mkfs.fat", "-C", "-F", "12", img, "1024" }).exitCode, 0);
    CNativeFileSystem f;
    // The record is one instance shared by the whole process. It is reset before a checked
    // failure, so that the values belong to that call, and afterwards, so that later tests don't
    // find them.
    auto& record = CErrorInformation::GetInstance();
    uint8_t out[1024];
    // Values other than zero, so the checks below show that the call overwrites both.
    uint64_t start = 5, length = 9;
    f.GetNextUsedClusterRun(&start, &length); // nothing cached yet
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(length, 0u);
    record.Reset();
    EXPECT_EQ(f.GetVolumeBitmap(8, out, 0), native::STATUS_INVALID_PARAMETER); // not open
    ASSERT_EQ(f.Open(Wide(img).c_str(), kRead, 7, 0x60), 0u);
    uint64_t units = f.GetAllocationUnits();
    // Makes sure that the starts 8 and 12 used below lie inside the volume.
    ASSERT_GT(units, 20u);
    record.Reset();
    // 12 is refused because it is not a multiple of 8; a request has to start on a whole byte of
    // the bitmap.
    EXPECT_EQ(f.GetVolumeBitmap(8, out, 12), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(record.GetModule(), 1);
    EXPECT_EQ(record.GetFile(), 7);
    EXPECT_EQ(record.GetCode(), 4);
    EXPECT_EQ(f.GetVolumeBitmap(0, out, 0), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(f.GetVolumeBitmap(8, nullptr, 0), native::STATUS_INVALID_PARAMETER);
    // The unit count rounded up to a multiple of 8 is the first aligned start at or past the end:
    // 1003 units give 1008.
    EXPECT_EQ(f.GetVolumeBitmap(8, out, (units + 7) / 8 * 8), native::STATUS_INVALID_PARAMETER);
    // from cluster 8 with a count beyond the volume: up to the last cluster, whole bytes
    std::memset(out, 0xAA, sizeof out);
    // The count asks for 131072 bytes of bitmap while out has 1024, so the call must cut it to the
    // volume's end.
    ASSERT_EQ(f.GetVolumeBitmap(1u << 20, out, 8), 0u);
    // For 1003 units, 995 remain from cluster 8 and fill 125 bytes: out[124] must be written and
    // out[125] must keep the fill pattern.
    size_t copied = static_cast<size_t>((units - 8 + 7) / 8);
    EXPECT_EQ(out[copied], 0xAA);
    EXPECT_NE(out[copied - 1], 0xAA);
    EXPECT_TRUE(f.HasCachedBitmap());
    // an empty FAT12 volume: nothing used, the walk ends at the allocation-unit count
    start = 0;
    f.GetNextUsedClusterRun(&start, &length);
    EXPECT_EQ(start, units);
    EXPECT_EQ(length, 0u);
    f.Close();
    EXPECT_FALSE(f.HasCachedBitmap());
    record.Reset();

    // a plain file is no volume
    auto plain = dir.writeFile("plain.bin", std::string(4096, 'p'));
    CNativeFileSystem p;
    // Opening succeeds for any readable file here; the refusal comes only when the bitmap is asked
    // for.
    ASSERT_EQ(p.Open(Wide(plain.string()).c_str(), kRead, 7, 0x60), 0u);
    EXPECT_NE(p.GetVolumeBitmap(8, out, 0), 0u);
    record.Reset();
}

} // namespace
