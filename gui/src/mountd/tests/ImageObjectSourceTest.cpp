// The image reader as a virtual disk: a volume and a whole drive of builder images read back
// byte for byte across block boundaries, gaps as zeros, parents of a chain, refused objects.
#include "gui/src/mountd/CImageObjectSource.h"
#include "gui/src/mountd/testing/VolumeImage.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using image::CImageObjectSource;
using namespace mountd_test;
namespace fs = std::filesystem;

namespace {

// bytes that LZNT1 shrinks, with a zero stretch of two intervals in the middle
std::vector<uint8_t> VolumeBytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i / 7 + i / 4096) % 251 + 1);
    std::fill(v.begin() + 2 * kInterval, v.begin() + 4 * kInterval, 0);
    return v;
}

// waits for the readers, then checks that none of their requests failed and that what they
// read is the volume's bytes
void ExpectEveryByteOnceTheyEnd(std::vector<std::thread>& readers, const std::atomic<int>& failed,
    const std::vector<uint8_t>& got, const std::vector<uint8_t>& bytes)
{
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(failed, 0);
    const auto wrong = std::mismatch(got.begin(), got.end(), bytes.begin());
    EXPECT_EQ(wrong.first, got.end()) << "first wrong byte at " << (wrong.first - got.begin());
}

std::u16string Wide(const std::string& s)
{
    return fs::path(s).u16string();
}

class ImageObjectSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bytes = VolumeBytes(6 * kInterval + 4096);
        path = WriteVolumeImage(bytes, dir.path().string(), "v.kzi");
    }
    // an image storing every block of bytes as it is
    std::string WritePlainImage(const std::vector<uint8_t>& content, const std::string& name)
    {
        image_test::ImageLayout layout = VolumeLayout(content.size());
        layout.header.compression = 0;
        image_test::RunLayout run;
        run.type = image::RecordVolumeStart;
        run.object = kVolume;
        run.interval = kInterval;
        for (size_t at = 0; at < content.size(); at += kInterval) {
            const size_t n = std::min<size_t>(kInterval, content.size() - at);
            run.blocks.push_back({ image_test::BlockLayout::Plain, static_cast<uint32_t>(n),
                std::vector<uint8_t>(content.begin() + at, content.begin() + at + n) });
        }
        layout.segments = { { run } };
        return image_test::WriteImageSegments(layout, dir.path().string(), name).front();
    }
    // the bytes as the source hands them out in slices of its memory, step by step
    static std::vector<uint8_t> Sliced(CImageObjectSource& source, uint64_t offset, size_t length, size_t step)
    {
        std::vector<uint8_t> out;
        std::vector<imgmount::IVirtualDiskSource::Slice> slices;
        for (size_t at = 0; at < length; at += step) {
            const size_t n = std::min(step, length - at);
            const auto held = source.Slices(offset + at, n, slices);
            EXPECT_NE(held, nullptr) << at;
            size_t got = 0;
            for (const auto& x : slices) {
                const auto* data = static_cast<const uint8_t*>(x.data);
                out.insert(out.end(), data, data + x.length);
                got += x.length;
            }
            EXPECT_EQ(got, n) << at;
        }
        return out;
    }
    std::vector<uint8_t> ReadAll(CImageObjectSource& source, uint64_t offset, size_t length, size_t step)
    {
        std::vector<uint8_t> out(length);
        for (size_t at = 0; at < length; at += step)
            EXPECT_EQ(source.Read(offset + at, out.data() + at, std::min(step, length - at)), 0u) << at;
        return out;
    }

    testing_support::TempDir dir;
    std::vector<uint8_t> bytes;
    std::string path;
};

TEST_F(ImageObjectSourceTest, AVolumeReadsAsItWasStored)
{
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(path) }, u"unused" } }, kDrive, kVolume, source), 0u);
    ASSERT_EQ(source->Size(), bytes.size());
    // reads of odd sizes cross the block boundaries; more blocks than the cache holds
    for (size_t step : { size_t { 4096 }, size_t { 131072 }, size_t { 12345 } }) {
        SCOPED_TRACE(step);
        EXPECT_EQ(ReadAll(*source, 0, bytes.size(), step), bytes);
    }
    // read backwards, one byte at each block's end
    for (uint64_t at = bytes.size(); at-- > 0;) {
        uint8_t b = 0xAA;
        ASSERT_EQ(source->Read(at, &b, 1), 0u);
        ASSERT_EQ(b, bytes[at]) << at;
        at -= std::min<uint64_t>(at, kInterval - 1);
    }
    uint8_t past[2];
    EXPECT_EQ(source->Read(bytes.size() - 1, past, 2), native::STATUS_INVALID_PARAMETER);
}

TEST_F(ImageObjectSourceTest, ReadersOnSeveralThreadsGetTheirOwnBytes)
{
    // the larger image of several read-ahead windows
    bytes = VolumeBytes(40 * kInterval + 512);
    path = WriteVolumeImage(bytes, dir.path().string(), "w.kzi");
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(path) }, std::nullopt } }, kDrive, kVolume, source), 0u);
    std::vector<std::thread> readers;
    std::vector<int> wrong(6, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        readers.emplace_back([&, t] {
            // forwards in steps of their own, or backwards
            const size_t step = 4096 * (t + 1) + 512 * t;
            std::vector<uint8_t> got(step);
            for (size_t k = 0; k * step < bytes.size(); ++k) {
                const size_t at = t % 2 ? (bytes.size() - 1) / step * step - k * step : k * step;
                const size_t n = std::min(step, bytes.size() - at);
                // every third reader takes slices of the decoded blocks
                if (t % 3 == 2) {
                    if (Sliced(*source, at, n, n) != std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n))
                        ++wrong[t];
                } else if (source->Read(at, got.data(), n) != 0
                    || !std::equal(got.begin(), got.begin() + n, bytes.begin() + at)) {
                    ++wrong[t];
                }
            }
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

// Readers taking the next request in turn, as the service's threads take the loop's, share
// the blocks with each other and with the helpers decoding ahead of them: more blocks than
// the cache keeps, each asked for by several reads at once, one stream or two interleaved.
TEST_F(ImageObjectSourceTest, ReadersTakingTurnsShareTheBlocksUnderWay)
{
    bytes = VolumeBytes(160 * kInterval + 4096);
    path = WriteVolumeImage(bytes, dir.path().string(), "t.kzi");
    struct Case
    {
        unsigned readers;
        size_t request;
        bool sliced;
        unsigned streams;
    };
    const Case cases[] = {
        { 2, kInterval / 2, false, 1 },
        { 8, 2 * kInterval, true, 1 },
        { 16, 3 * kInterval + 4096 + 512, false, 1 },
        { 8, 4096, true, 2 },
        { 10, kInterval + 512, false, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readers << " readers of " << c.request << (c.sliced ? " sliced" : "")
                                        << ", " << c.streams << " streams");
        // a fresh source: nothing decoded from the last case
        std::unique_ptr<CImageObjectSource> source;
        ASSERT_EQ(CImageObjectSource::Open({ { { Wide(path) }, std::nullopt } }, kDrive, kVolume, source), 0u);
        // the streams start at the first block and in the middle; the requests go to them in
        // turn
        const uint64_t part = bytes.size() / c.streams / kInterval * kInterval;
        const auto endOf = [&](unsigned s) { return s + 1 == c.streams ? bytes.size() : (s + 1) * part; };
        std::vector<std::atomic<uint64_t>> next(c.streams);
        for (unsigned s = 0; s < c.streams; ++s)
            next[s] = s * part;
        std::atomic<unsigned> turn { 0 };
        std::vector<uint8_t> got(bytes.size());
        std::atomic<int> failed { 0 };
        std::vector<std::thread> readers;
        for (unsigned t = 0; t < c.readers; ++t)
            readers.emplace_back([&] {
                for (unsigned done = 0; done < c.streams;) {
                    const unsigned s = turn++ % c.streams;
                    const uint64_t at = next[s].fetch_add(c.request);
                    if (at >= endOf(s)) {
                        // a stream done; the reader ends once every one is
                        done = 0;
                        for (unsigned o = 0; o < c.streams; ++o)
                            done += next[o] >= endOf(o);
                        continue;
                    }
                    const size_t n = static_cast<size_t>(std::min<uint64_t>(c.request, endOf(s) - at));
                    if (!c.sliced) {
                        failed += source->Read(at, got.data() + at, n) != 0;
                        continue;
                    }
                    const std::vector<uint8_t> piece = Sliced(*source, at, n, n);
                    failed += piece.size() != n;
                    std::copy_n(piece.begin(), std::min(n, piece.size()), got.begin() + static_cast<ptrdiff_t>(at));
                }
            });
        ExpectEveryByteOnceTheyEnd(readers, failed, got, bytes);
    }
}

// An interval the image holds nothing for reads as zeros, however much larger than a block
// it is; the reads around it and across it are served as well, also side by side.
TEST_F(ImageObjectSourceTest, AnIntervalWithoutRecordsReadsAsZeros)
{
    constexpr uint64_t kWide = 4 * kInterval;
    bytes = VolumeBytes(3 * kWide);
    std::fill(bytes.begin() + kWide, bytes.begin() + 2 * kWide, 0);
    image_test::ImageLayout layout = VolumeLayout(bytes.size());
    image_test::RunLayout run;
    run.type = image::RecordVolumeStart;
    run.object = kVolume;
    run.interval = kWide;
    for (uint64_t at = 0; at < bytes.size(); at += kInterval) {
        image_test::BlockLayout b;
        b.length = kInterval;
        if (at >= kWide && at < 2 * kWide) {
            // one unwritten interval: its index entry is 0
            if (at != kWide)
                continue;
            b.kind = image_test::BlockLayout::Skip;
            b.length = kWide;
        } else {
            b.kind = image_test::BlockLayout::Compressed;
            b.data.assign(bytes.begin() + at, bytes.begin() + at + kInterval);
        }
        run.blocks.push_back(std::move(b));
    }
    layout.segments = { { run } };
    path = image_test::WriteImageSegments(layout, dir.path().string(), "g.kzi").front();
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(path) }, std::nullopt } }, kDrive, kVolume, source), 0u);
    for (size_t step : { size_t { 4096 }, size_t { 1048576 }, size_t { 100000 } }) {
        SCOPED_TRACE(step);
        EXPECT_EQ(ReadAll(*source, 0, bytes.size(), step), bytes);
    }
    std::vector<std::thread> readers;
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        readers.emplace_back([&, t] {
            std::vector<uint8_t> got(bytes.size());
            const size_t step = 65536 * (t + 1) + 4096;
            for (size_t at = 0; at < bytes.size(); at += step) {
                const size_t n = std::min(step, bytes.size() - at);
                if (source->Read(at, got.data(), n) != 0
                    || !std::equal(got.begin(), got.begin() + n, bytes.begin() + at))
                    ++wrong[t];
            }
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

TEST_F(ImageObjectSourceTest, AWholeDriveHasTheVolumeAtItsPlace)
{
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(path) }, std::nullopt } }, kDrive, 0, source), 0u);
    const uint64_t size = (kRegionStart + bytes.size() + kRegionStart) / 512 * 512;
    ASSERT_EQ(source->Size(), size);
    std::vector<uint8_t> expected(size, 0);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + kRegionStart);
    // the image keeps no partition table: one is made of the partition region
    const uint32_t first = kRegionStart / 512, count = static_cast<uint32_t>(bytes.size() / 512);
    // cylinder, head and sector on the 255 x 63 geometry every partitioning tool uses (a
    // small drive: all below cylinder 1024)
    auto chs = [](uint32_t lba) {
        const uint32_t c = lba / (255 * 63), h = lba / 63 % 255, s = lba % 63 + 1;
        return std::array<uint8_t, 3> { uint8_t(h), uint8_t(s | (c >> 2 & 0xC0)), uint8_t(c) };
    };
    const auto from = chs(first), to = chs(first + count - 1);
    const uint8_t entry[16] = { 0, from[0], from[1], from[2], 0x83, to[0], to[1], to[2], static_cast<uint8_t>(first),
        static_cast<uint8_t>(first >> 8), 0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0 };
    std::copy(std::begin(entry), std::end(entry), expected.begin() + 446);
    expected[510] = 0x55;
    expected[511] = 0xAA;
    EXPECT_EQ(ReadAll(*source, 0, size, 65536 + 512), expected);
    // the same in slices of the source's memory, also in steps across the made sector
    EXPECT_EQ(Sliced(*source, 0, size, 65536 + 512), expected);
    EXPECT_EQ(Sliced(*source, 0, size, 1000), expected);
}

// The partitions of a disk file as libblkid reads them: start and size in sectors and the
// kind, or nothing when it finds no table.
struct FoundPartition
{
    long long start = 0;
    long long size = 0;
    std::string kind;
    std::string name;
    bool operator==(const FoundPartition&) const = default;
};
std::vector<FoundPartition> ProbePartitions(const std::string& file, std::string& table)
{
    std::vector<FoundPartition> found;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    blkid_probe probe = blkid_new_probe();
    if (fd >= 0 && probe && blkid_probe_set_device(probe, fd, 0, 0) == 0) {
        blkid_probe_enable_superblocks(probe, 0);
        blkid_probe_enable_partitions(probe, 1);
        blkid_partlist list = blkid_probe_get_partitions(probe);
        blkid_parttable root = list ? blkid_partlist_get_table(list) : nullptr;
        table = root ? blkid_parttable_get_type(root) : "";
        for (int i = 0; list && i < blkid_partlist_numof_partitions(list); ++i) {
            blkid_partition p = blkid_partlist_get_partition(list, i);
            const char* kind = blkid_partition_get_type_string(p);
            const char* name = blkid_partition_get_name(p);
            found.push_back(
                { blkid_partition_get_start(p), blkid_partition_get_size(p), kind ? kind : "", name ? name : "" });
        }
    }
    if (probe)
        blkid_free_probe(probe);
    if (fd >= 0)
        ::close(fd);
    return found;
}

TEST_F(ImageObjectSourceTest, AWholeGptDriveHasItsTableMade)
{
    // the drive of a GUID table: its reserved first MiB and the partition, no table stored
    image_test::ImageLayout layout = VolumeLayout(bytes.size());
    image::DriveWithRegions& d = layout.table.drives.front();
    d.drive.kind = 2;
    d.regions.insert(d.regions.begin(), { 4, 0, kRegionStart, 0x40 });
    layout.table.volumes.front().label = u"DATEN";
    layout.table.volumes.front().fileSystem = 2;
    image_test::RunLayout run;
    run.type = image::RecordVolumeStart;
    run.object = kVolume;
    run.interval = kInterval;
    run.blocks = VolumeBlocks(bytes);
    layout.segments = { { run } };
    const std::string gpt = image_test::WriteImageSegments(layout, dir.path().string(), "g.kzi").front();

    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(gpt) }, std::nullopt } }, kDrive, 0, source), 0u);
    const uint64_t size = source->Size();
    std::vector<uint8_t> drive = ReadAll(*source, 0, size, 65536 + 512);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), drive.begin() + kRegionStart));
    // the last sector the backup header, the sectors before its entries
    const uint8_t* tail = drive.data() + size - 512;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail), 8), "EFI PART");
    EXPECT_EQ(std::memcmp(drive.data() + 1024, drive.data() + size - 33 * 512, 32 * 512), 0);
    // the made sectors at both ends come in slices as well
    EXPECT_EQ(Sliced(*source, 0, size, 65536 + 512), drive);
    EXPECT_EQ(Sliced(*source, 0, size, 7000), drive);

    // libblkid reads the table; with the first header spoilt, it reads the backup
    const std::string file = testing_support::TestOutputFile("mountd", "gpt-drive.img");
    const FoundPartition expected { kRegionStart / 512, static_cast<long long>(bytes.size() / 512),
        "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", "DATEN" };
    for (bool spoilt : { false, true }) {
        SCOPED_TRACE(spoilt);
        if (spoilt)
            drive[512 + 56] ^= 0xFF; // in the disk GUID of the first header
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(drive.data()), static_cast<std::streamsize>(drive.size()));
        }
        std::string table;
        EXPECT_EQ(ProbePartitions(file, table), std::vector<FoundPartition> { expected });
        EXPECT_EQ(table, "gpt");
    }
}

TEST_F(ImageObjectSourceTest, AChainReadsTheParentsBlocks)
{
    // c.kzi holds the first interval itself and leaves the rest to v.kzi
    image_test::ImageLayout child = VolumeLayout(bytes.size(), 9);
    image::HeaderRecord parentHeader = VolumeLayout(bytes.size()).header;
    child.header.parents = { { parentHeader.guid, u"v.kzi" } };
    image_test::RunLayout run;
    run.type = image::RecordVolumeStart;
    run.object = kVolume;
    run.interval = kInterval;
    std::vector<uint8_t> changed(kInterval, 0x5A);
    run.blocks = { { image_test::BlockLayout::Plain, kInterval, changed } };
    for (size_t at = kInterval; at < bytes.size(); at += kInterval) {
        image_test::BlockLayout ref;
        ref.kind = image_test::BlockLayout::ParentReference;
        ref.length = static_cast<uint32_t>(std::min<size_t>(kInterval, bytes.size() - at));
        run.blocks.push_back(ref);
    }
    child.segments = { { run } };
    const std::string childPath = image_test::WriteImageSegments(child, dir.path().string(), "c.kzi").front();

    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open(
                  { { { Wide(childPath) }, std::nullopt }, { { Wide(path) }, std::nullopt } }, kDrive, kVolume, source),
        0u);
    std::vector<uint8_t> expected = bytes;
    std::copy(changed.begin(), changed.end(), expected.begin());
    EXPECT_EQ(ReadAll(*source, 0, bytes.size(), 100000), expected);
}

// What Map hands out, put together as the mount service's reply is: file stretches read from
// the descriptors, the rest through Read.
bool ReadMapped(CImageObjectSource& source, uint64_t offset, size_t length, std::vector<uint8_t>& out, size_t& inFiles)
{
    std::vector<imgmount::IVirtualDiskSource::Extent> extents;
    const std::shared_ptr<const void> held = source.Map(offset, length, extents);
    if (!held)
        return false;
    out.assign(length, 0xAA);
    uint64_t at = 0;
    for (const auto& e : extents) {
        if (at + e.length > length)
            return false;
        if (e.fd >= 0) {
            if (::pread(e.fd, out.data() + at, e.length, static_cast<off_t>(e.position))
                != static_cast<ssize_t>(e.length))
                return false;
            inFiles += e.length;
        } else if (source.Read(offset + at, out.data() + at, e.length) != 0) {
            return false;
        }
        at += e.length;
    }
    return at == length;
}

// Images stored without compression hand their blocks out as places in their split files, the
// gaps, zero blocks and made sectors through Read; a chain's parent blocks come from the
// parent's file. A compressed image maps nothing.
TEST_F(ImageObjectSourceTest, PlainImagesMapTheirBlocksToTheFiles)
{
    std::vector<image_test::BlockLayout> blocks;
    for (size_t at = 0; at < bytes.size(); at += kInterval) {
        const size_t n = std::min<size_t>(kInterval, bytes.size() - at);
        image_test::BlockLayout b;
        b.length = static_cast<uint32_t>(n);
        b.kind = at == 2 * kInterval ? image_test::BlockLayout::Gap
            : at == 3 * kInterval    ? image_test::BlockLayout::Zero
                                     : image_test::BlockLayout::Plain;
        if (b.kind == image_test::BlockLayout::Plain)
            b.data.assign(bytes.begin() + at, bytes.begin() + at + n);
        blocks.push_back(std::move(b));
    }
    image_test::ImageLayout parent = VolumeLayout(bytes.size());
    parent.header.compression = 0;
    image_test::RunLayout run;
    run.type = image::RecordVolumeStart;
    run.object = kVolume;
    run.interval = kInterval;
    run.blocks = blocks;
    parent.segments = { { run } };
    const std::string plainPath = image_test::WriteImageSegments(parent, dir.path().string(), "p.kzi").front();
    // the child holds the second interval and refers to p.kzi for the rest
    image_test::ImageLayout child = VolumeLayout(bytes.size(), 9);
    child.header.compression = 0;
    child.header.parents = { { parent.header.guid, u"p.kzi" } };
    const std::vector<uint8_t> changed(kInterval, 0x5A);
    run.blocks.clear();
    for (size_t at = 0; at < bytes.size(); at += kInterval) {
        image_test::BlockLayout ref;
        ref.kind = image_test::BlockLayout::ParentReference;
        ref.length = static_cast<uint32_t>(std::min<size_t>(kInterval, bytes.size() - at));
        if (at == kInterval)
            ref = { image_test::BlockLayout::Plain, kInterval, changed };
        run.blocks.push_back(ref);
    }
    child.segments = { { run } };
    const std::string childPath = image_test::WriteImageSegments(child, dir.path().string(), "c.kzi").front();

    std::vector<uint8_t> volume = bytes;
    std::vector<uint8_t> drive(kRegionStart, 0);
    std::unique_ptr<CImageObjectSource> whole;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(plainPath) }, std::nullopt } }, kDrive, 0, whole), 0u);
    drive.resize(whole->Size(), 0);
    ASSERT_EQ(whole->Read(0, drive.data(), 512), 0u); // the made partition table
    std::copy(bytes.begin(), bytes.end(), drive.begin() + kRegionStart);
    std::vector<uint8_t> chained = bytes;
    std::copy(changed.begin(), changed.end(), chained.begin() + kInterval);

    struct Case
    {
        const char* name;
        std::vector<imgmount::RegisterEntry> entries;
        uint32_t volume;
        const std::vector<uint8_t>* expected;
    } cases[] = {
        { "volume", { { { Wide(plainPath) }, std::nullopt } }, kVolume, &volume },
        { "drive", { { { Wide(plainPath) }, std::nullopt } }, 0, &drive },
        { "chain", { { { Wide(childPath) }, std::nullopt }, { { Wide(plainPath) }, std::nullopt } }, kVolume,
            &chained },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CImageObjectSource> source;
        ASSERT_EQ(CImageObjectSource::Open(c.entries, kDrive, c.volume, source), 0u);
        const std::vector<uint8_t>& expected = *c.expected;
        ASSERT_EQ(source->Size(), expected.size());
        for (size_t step : { size_t { 4096 }, size_t { 100000 }, size_t { 1048576 } }) {
            SCOPED_TRACE(step);
            size_t inFiles = 0;
            for (size_t at = 0; at < expected.size(); at += step) {
                const size_t n = std::min(step, expected.size() - at);
                std::vector<uint8_t> got;
                ASSERT_TRUE(ReadMapped(*source, at, n, got, inFiles)) << at;
                ASSERT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + at)) << at;
            }
            // all stored blocks, none of the gap and the zero block
            EXPECT_EQ(inFiles, bytes.size() - 2 * kInterval);
        }
        // side by side, mapped and read
        std::vector<std::thread> readers;
        std::vector<int> wrong(4, 0);
        for (size_t t = 0; t < wrong.size(); ++t)
            readers.emplace_back([&, t] {
                const size_t step = 20000 * (t + 1) + 512;
                for (size_t at = 0; at < expected.size(); at += step) {
                    const size_t n = std::min(step, expected.size() - at);
                    std::vector<uint8_t> got(n);
                    size_t inFiles = 0;
                    const bool mapped
                        = t % 2 ? source->Read(at, got.data(), n) == 0 : ReadMapped(*source, at, n, got, inFiles);
                    if (!mapped || !std::equal(got.begin(), got.end(), expected.begin() + at))
                        ++wrong[t];
                }
            });
        for (std::thread& r : readers)
            r.join();
        EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
    }
    // a compressed image is decoded here
    std::unique_ptr<CImageObjectSource> compressed;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(path) }, std::nullopt } }, kDrive, kVolume, compressed), 0u);
    std::vector<imgmount::IVirtualDiskSource::Extent> extents;
    EXPECT_EQ(compressed->Map(0, 4096, extents), nullptr);
}

// Where the blocks of a plain image lie is kept for the newest blocks only: reads of a volume
// with more blocks than that, forward as the loop asks (two at a time) and then backwards,
// get the bytes of their own blocks from the files.
TEST_F(ImageObjectSourceTest, APlainImageLargerThanThePlacesKeptMapsEveryBlock)
{
    bytes = VolumeBytes(320 * kInterval + 4096);
    const std::string plainPath = WritePlainImage(bytes, "large.kzi");
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(plainPath) }, std::nullopt } }, kDrive, kVolume, source), 0u);
    constexpr size_t kStep = 131072;
    std::atomic<uint64_t> next { 0 };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            std::vector<uint8_t> got;
            size_t inFiles = 0;
            for (uint64_t at; (at = next.fetch_add(kStep)) < bytes.size();) {
                const size_t n = std::min<uint64_t>(kStep, bytes.size() - at);
                if (!ReadMapped(*source, at, n, got, inFiles)
                    || !std::equal(got.begin(), got.end(), bytes.begin() + at))
                    ++wrong;
            }
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong, 0);
    size_t inFiles = 0;
    for (uint64_t at = bytes.size(); at > 0;) {
        const size_t n = std::min<uint64_t>(kStep - 512, at);
        at -= n;
        std::vector<uint8_t> got;
        ASSERT_TRUE(ReadMapped(*source, at, n, got, inFiles)) << at;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + at)) << at;
    }
    EXPECT_EQ(inFiles, bytes.size());
}

// The kernel sends a stream's requests side by side and in any order: reads that jump ahead,
// within a stretch or megabytes at once, and then come back for what they left out get every
// byte, whether their blocks were found and decoded ahead by the helpers, by the reads
// themselves or mapped to the files.
TEST_F(ImageObjectSourceTest, ReadsJumpingAheadAndBackGetEveryByte)
{
    bytes = VolumeBytes(128 * kInterval + 4096);
    path = WriteVolumeImage(bytes, dir.path().string(), "j.kzi");
    const std::string plainPath = WritePlainImage(bytes, "jp.kzi");
    enum class How { Read, Sliced, Mapped };
    struct Case
    {
        size_t request;
        // the requests go out in groups of this many, the last of a group first
        size_t group;
        How how;
    };
    const Case cases[] = {
        { kInterval / 2, 4, How::Read },
        { kInterval, 48, How::Read },
        { 3 * kInterval + 512, 8, How::Sliced },
        { kInterval, 48, How::Mapped },
        { kInterval / 2, 100, How::Mapped },
    };
    for (const Case& c : cases) {
        const char* how = c.how == How::Read ? "read" : c.how == How::Sliced ? "sliced" : "mapped";
        SCOPED_TRACE(testing::Message() << "requests of " << c.request << " in groups of " << c.group << ", " << how);
        const std::string& file = c.how == How::Mapped ? plainPath : path;
        std::unique_ptr<CImageObjectSource> source;
        ASSERT_EQ(CImageObjectSource::Open({ { { Wide(file) }, std::nullopt } }, kDrive, kVolume, source), 0u);
        const size_t requests = (bytes.size() + c.request - 1) / c.request;
        std::vector<size_t> order;
        for (size_t first = 0; first < requests; first += c.group)
            for (size_t k = std::min(requests, first + c.group); k-- > first;)
                order.push_back(k);
        // two readers take the requests in that order, as the service's threads do
        std::atomic<size_t> next { 0 };
        std::atomic<int> failed { 0 };
        std::vector<uint8_t> got(bytes.size(), 0xAA);
        std::vector<std::thread> readers;
        for (int t = 0; t < 2; ++t)
            readers.emplace_back([&] {
                std::vector<uint8_t> piece;
                size_t inFiles = 0;
                for (size_t i; (i = next++) < order.size();) {
                    const uint64_t at = order[i] * c.request;
                    const size_t n = std::min<uint64_t>(c.request, bytes.size() - at);
                    if (c.how == How::Read) {
                        failed += source->Read(at, got.data() + at, n) != 0;
                        continue;
                    }
                    if (c.how == How::Sliced)
                        piece = Sliced(*source, at, n, n);
                    else if (!ReadMapped(*source, at, n, piece, inFiles))
                        piece.clear();
                    failed += piece.size() != n;
                    std::copy_n(piece.begin(), std::min(n, piece.size()), got.begin() + static_cast<ptrdiff_t>(at));
                }
            });
        ExpectEveryByteOnceTheyEnd(readers, failed, got, bytes);
    }
}

// A block whose stored bytes cannot be read fails the reads that need it, also those waiting
// for it on other threads, and is tried again by the next read; the other blocks still read.
TEST_F(ImageObjectSourceTest, ABlockCutShortFailsItsReadsOnly)
{
    const std::string plainPath = WritePlainImage(bytes, "p.kzi");
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(plainPath) }, std::nullopt } }, kDrive, kVolume, source), 0u);
    // the file ends 8 KiB into the stored bytes of the fifth block: its header still reads
    constexpr uint64_t kCut = 4 * kInterval;
    std::vector<imgmount::IVirtualDiskSource::Extent> extents;
    ASSERT_NE(source->Map(kCut, 1, extents), nullptr);
    ASSERT_EQ(extents.size(), 1u);
    ASSERT_GE(extents[0].fd, 0);
    // the index, at the file's end, is still held from here on: its window starts at block 0
    std::vector<imgmount::IVirtualDiskSource::Extent> first;
    ASSERT_NE(source->Map(0, 1, first), nullptr);
    ASSERT_EQ(::truncate(plainPath.c_str(), static_cast<off_t>(extents[0].position + 8192)), 0);

    std::vector<std::thread> readers;
    std::vector<native::NTSTATUS> got(4, 0);
    for (size_t t = 0; t < got.size(); ++t)
        readers.emplace_back([&, t] {
            std::vector<uint8_t> out(3 * kInterval);
            got[t] = source->Read(2 * kInterval, out.data(), out.size());
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(got, std::vector<native::NTSTATUS>(got.size(), native::STATUS_IO_DEVICE_ERROR));
    std::vector<uint8_t> out(kInterval);
    EXPECT_EQ(source->Read(kCut, out.data(), out.size()), native::STATUS_IO_DEVICE_ERROR);
    ASSERT_EQ(source->Read(0, out.data(), out.size()), 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
}

// Reads running forward have the blocks ahead of them read before they are asked for: one
// that cannot be read fails only the reads that need it.
TEST_F(ImageObjectSourceTest, ABlockFailingAheadOfTheReadsFailsOnlyItsOwn)
{
    bytes = VolumeBytes(48 * kInterval);
    const std::string plainPath = WritePlainImage(bytes, "a.kzi");
    std::unique_ptr<CImageObjectSource> source;
    ASSERT_EQ(CImageObjectSource::Open({ { { Wide(plainPath) }, std::nullopt } }, kDrive, kVolume, source), 0u);
    // the file ends 8 KiB into the stored bytes of block 40; the index stays held
    constexpr uint64_t kCut = 40 * kInterval;
    std::vector<imgmount::IVirtualDiskSource::Extent> extents;
    ASSERT_NE(source->Map(kCut, 1, extents), nullptr);
    ASSERT_EQ(extents.size(), 1u);
    std::vector<imgmount::IVirtualDiskSource::Extent> first;
    ASSERT_NE(source->Map(0, 1, first), nullptr);
    ASSERT_EQ(::truncate(plainPath.c_str(), static_cast<off_t>(extents[0].position + 8192)), 0);
    // forwards in steps of half a block, two readers side by side, as the loop asks
    std::vector<uint8_t> got(kCut);
    std::atomic<uint64_t> next { 0 };
    std::atomic<int> failed { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            for (uint64_t at; (at = next.fetch_add(kInterval / 2)) < kCut;)
                failed += source->Read(at, got.data() + at, kInterval / 2) != 0;
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
    std::vector<uint8_t> out(kInterval);
    EXPECT_EQ(source->Read(kCut + kInterval / 2, out.data(), 512), native::STATUS_IO_DEVICE_ERROR);
    EXPECT_EQ(source->Read(kCut - 512, out.data(), 1024), native::STATUS_IO_DEVICE_ERROR);
    ASSERT_EQ(source->Read(kCut - kInterval, out.data(), kInterval), 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + (kCut - kInterval)));
}

TEST_F(ImageObjectSourceTest, RefusesWhatItCannotShow)
{
    struct Case
    {
        const char* what;
        std::string file;
        uint32_t drive, volume;
        native::NTSTATUS status;
    };
    const Case cases[] = {
        { "a volume the image does not hold", path, kDrive, 9, native::STATUS_INVALID_PARAMETER },
        { "a region is no volume", path, kDrive, kRegion, native::STATUS_INVALID_PARAMETER },
        { "a drive the image does not hold", path, 5, 0, native::STATUS_INVALID_PARAMETER },
        { "no image file", (dir.path() / "none.kzi").string(), kDrive, kVolume, native::STATUS_OBJECT_NAME_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CImageObjectSource> source;
        EXPECT_EQ(
            CImageObjectSource::Open({ { { Wide(c.file) }, std::nullopt } }, c.drive, c.volume, source), c.status);
        EXPECT_EQ(source, nullptr);
    }
}

} // namespace
