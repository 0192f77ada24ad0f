/*
 * Mounts real FUSE exports and checks that disks added to a VirtualDiskHost read back unchanged as
 * files through the kernel. Pattern makes the bytes, so that data from a wrong offset fails the
 * comparison. SlicedSource plays a disk that hands out memory; the other tests use a raw file. The
 * order is the same in each test: the host gets the source, the export starts on that host, PathOf
 * names the file, and Stop ends the mount.
 */
#include "platform/imgmount/FuseExport.h"
#include "platform/native/MountTable.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace imgmount;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

bool CanMount()
{
    return getuid() == 0 && ::access("/dev/fuse", R_OK | W_OK) == 0;
}

// a pattern that differs in every 4-byte word
std::string Pattern(size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; i += 4) {
        // The multiplier is odd, so different word numbers give different values modulo 2^32: word
        // 0 is 0, word 1 is 2654435761, word 2 wraps to 1013904226.
        const uint32_t v = static_cast<uint32_t>(i / 4 * 2654435761u);
        std::memcpy(&out[i], &v, std::min<size_t>(4, size - i));
    }
    return out;
}

// A disk handing out its bytes as slices of memory, the way decoded blocks are: blocks of
// kBlock bytes, every other one in a buffer of its own (a block kept decoded), the others
// from the disk's bytes, and one block of zeros from shared memory.
class SlicedSource : public IVirtualDiskSource
{
public:
    // 13288 bytes, no multiple of the page size, so that block borders fall inside pages and one
    // page can need two slices.
    static constexpr size_t kBlock = 3 * 4096 + 1000;
    static constexpr size_t kZeroBlock = 5;

    explicit SlicedSource(std::string content)
        : content_(std::move(content))
    {
        // Block 5 is zeroed here too, so that Content() and Read agree with the shared zeros
        // Slices hands out for it. The content therefore needs at least 6 * kBlock = 79728 bytes.
        std::fill_n(content_.begin() + kZeroBlock * kBlock, kBlock, '\0');
        for (size_t i = 0; i * kBlock < content_.size(); ++i) {
            buffers_.emplace_back();
            if (i % 2 == 0 && i != kZeroBlock)
                buffers_.back().assign(
                    content_.begin() + i * kBlock, content_.begin() + std::min(content_.size(), (i + 1) * kBlock));
        }
    }
    const std::string& Content() const { return content_; }
    uint64_t Size() const override { return content_.size(); }
    NTSTATUS Read(uint64_t offset, void* buffer, size_t length) override
    {
        std::memcpy(buffer, content_.data() + offset, length);
        return native::STATUS_SUCCESS;
    }
    // Walks the range block by block and adds one slice for each block touched, in order. For
    // offset 10288 and length 6000, block 0 gives 3000 bytes from its own buffer and block 1 gives
    // 3000 from content_. The range has to lie within Size().
    std::shared_ptr<const void> Slices(uint64_t offset, size_t length, std::vector<Slice>& slices) override
    {
        static const std::vector<char> zeros(kBlock, 0);
        slices.clear();
        for (uint64_t at = offset; at < offset + length;) {
            const size_t block = at / kBlock, within = at % kBlock;
            const size_t n = std::min<uint64_t>(kBlock - within, offset + length - at);
            const std::vector<char>& b = buffers_[block];
            // No offset is added for the zeros: they are all alike, and n is at most kBlock -
            // within, so the slice stays inside the array.
            if (block == kZeroBlock)
                slices.push_back({ zeros.data(), n });
            else if (!b.empty())
                slices.push_back({ b.data() + within, n });
            else
                slices.push_back({ content_.data() + at, n });
            at += n;
        }
        // The holder owns nothing: the slices point into members unchanged since the constructor
        // or into the static zeros, so they last as long as the source.
        return std::make_shared<int>(0);
    }

private:
    std::string content_;
    std::vector<std::vector<char>> buffers_;
};

} // namespace

// Reads of a disk whose bytes are handed out in slices of memory, by offset and length as a
// loop device asks (direct reads, any alignment) and through the page cache, across block
// boundaries, at and past the end, and side by side.
TEST(FuseExport, ReadsSlicesAtAnyOffsetAndLength)
{
    if (!CanMount())
        GTEST_SKIP() << "needs root and /dev/fuse";
    TempDir dir("imgfuse");
    constexpr size_t kBlock = SlicedSource::kBlock;
    // 21 blocks, 266060 bytes in all, the last block only 300 long.
    auto source = std::make_shared<SlicedSource>(Pattern(20 * kBlock + 300));
    const std::string& content = source->Content();
    const size_t size = content.size();
    VirtualDiskHost host;
    const uint32_t number = host.Add(source);
    FuseExport fuse(host);
    ASSERT_EQ(fuse.Start((dir.path() / "vdisk").string()), native::STATUS_SUCCESS);
    const std::string path = fuse.PathOf(number);

    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == content);

    // O_DIRECT goes past the page cache, so that these reads reach the export instead of being
    // answered from what the stream above left cached.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    constexpr size_t kMost = 256 * 1024;
    void* space = nullptr;
    ASSERT_EQ(::posix_memalign(&space, 4096, kMost), 0);
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(space), &std::free);
    // Even blocks are kept copies, odd ones the disk's bytes, block 5 zeros. The case across the
    // zero block starts at 53159 and takes 13281 bytes of block 4, the 13288 zeros and 107 bytes
    // of block 6.
    const struct
    {
        const char* what;
        uint64_t offset;
        size_t length;
    } cases[] = {
        { "within a kept block", 100, 5000 },
        { "a few bytes of a kept block", 2 * kBlock + 10, 100 },
        { "from a kept block into the disk's bytes", kBlock - 3000, 6000 },
        { "from the disk's bytes into a kept block", 2 * kBlock - 5000, 9000 },
        { "a kept block whole", 4 * kBlock, kBlock },
        { "across the zero block", 4 * kBlock + 7, 2 * kBlock + 100 },
        { "many blocks at once", 3 * kBlock + 4096, 128 * 1024 },
        { "more than one request of the kernel", 512, kMost },
        { "to the end", size - 777, 777 },
        { "past the end", size - 100, 8192 },
        { "at the end", size, 4096 },
        { "beyond the end", size + 4096, 4096 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The offset is tested first because size - c.offset would wrap beyond the end. A read is
        // cut short at the end: 8192 bytes asked at size - 100 give 100.
        const size_t expected = c.offset >= size ? 0 : std::min<size_t>(c.length, size - c.offset);
        // Overwrites the previous case's bytes, so that a read that fills too little can't pass on
        // them.
        std::memset(buffer.get(), 0x55, c.length);
        ASSERT_EQ(::pread(fd, buffer.get(), c.length, static_cast<off_t>(c.offset)), static_cast<ssize_t>(expected));
        // min keeps the pointer inside content for the case beyond the end, where no bytes are
        // compared.
        EXPECT_EQ(std::memcmp(buffer.get(), content.data() + std::min(c.offset, size), expected), 0);
    }

    // readers side by side, each on its own stretches
    std::vector<std::thread> readers;
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        readers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            std::vector<char> got(kMost);
            for (int i = 0; i < 200; ++i) {
                const size_t offset = random() % size;
                const size_t length = 1 + random() % (64 * 1024);
                const size_t n = std::min(length, size - offset);
                // pread carries its own offset, so the four threads can share fd; each counts
                // errors only in its own element of wrong, which is read after the joins.
                if (::pread(fd, got.data(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)
                    || std::memcmp(got.data(), content.data() + offset, n) != 0)
                    ++wrong[t];
            }
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
    ::close(fd);
    fuse.Stop();
}

TEST(FuseExport, StopsWhileAFileIsHeldOpen)
{
    if (!CanMount())
        GTEST_SKIP() << "needs root and /dev/fuse";
    TempDir dir("imgfuse");
    std::unique_ptr<RawFileSource> raw;
    ASSERT_EQ(RawFileSource::Open(dir.writeFile("image", Pattern(8192)).string(), raw), 0u);
    VirtualDiskHost host;
    const uint32_t number = host.Add(std::move(raw));
    FuseExport fuse(host);
    ASSERT_EQ(fuse.Start((dir.path() / "vdisk").string()), native::STATUS_SUCCESS);
    const int fd = ::open(fuse.PathOf(number).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[512];
    // Shows first that the descriptor works. The read after Stop asks for the first page, which
    // this one did not request, so that it has to go to the export.
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 4096), 512);
    fuse.Stop();
    // the reader now gets errors instead of waiting for a service that is gone
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 0), -1);
    ::close(fd);
}

TEST(FuseExport, ShowsTheDisksAsReadOnlyFiles)
{
    if (!CanMount())
        GTEST_SKIP() << "needs root and /dev/fuse";
    TempDir dir("imgfuse");
    const std::string content = Pattern(3 * 1024 * 1024 + 100);
    std::unique_ptr<RawFileSource> raw;
    ASSERT_EQ(RawFileSource::Open(dir.writeFile("image", content).string(), raw), 0u);
    VirtualDiskHost host;
    const uint32_t number = host.Add(std::move(raw));
    FuseExport fuse(host);
    const std::string folder = (dir.path() / "vdisk").string();
    ASSERT_EQ(fuse.Start(folder), native::STATUS_SUCCESS);

    const std::string path = fuse.PathOf(number);
    EXPECT_EQ(path, folder + "/disk1");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, S_IFREG | 0400u);
    EXPECT_EQ(static_cast<size_t>(st.st_size), content.size());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string> { "disk1" }));

    // the whole disk reads back, and nothing writes
    std::ifstream in(path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == content) << back.size();
    // Root passes the 0400 mode bits, so the refusal has to come from the mount being read-only.
    EXPECT_EQ(::open(path.c_str(), O_RDWR), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::open((folder + "/disk2").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);

    // the mount as others see it
    const auto mounts = native::ReadMountTable();
    const auto it = std::find_if(mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == folder; });
    ASSERT_NE(it, mounts.end());
    EXPECT_EQ(it->fsType, "fuse.halvard");

    // a removed disk is gone from the folder
    host.Remove(number);
    // Fails if the kernel still answers from an earlier lookup of the name.
    EXPECT_FALSE(fs::exists(path));
    // its number shows the next disk, with that disk's size and bytes
    const std::string other = Pattern(5000).substr(1000);
    std::unique_ptr<RawFileSource> next;
    ASSERT_EQ(RawFileSource::Open(dir.writeFile("other", other).string(), next), 0u);
    // The freed number is given out again, so path now stands for 4000 bytes where it had 3145828;
    // an old size or old cached pages would show below.
    ASSERT_EQ(host.Add(std::move(next)), number);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), other.size());
    std::ifstream again(path, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == other);
    fuse.Stop();
    EXPECT_FALSE(fuse.Running());
    const auto after = native::ReadMountTable();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const auto& m) { return m.mountPoint == folder; }));
}
