#include "platform/imgmount/FuseExport.h"
#include "platform/native/MountTable.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
        const uint32_t v = static_cast<uint32_t>(i / 4 * 2654435761u);
        std::memcpy(&out[i], &v, std::min<size_t>(4, size - i));
    }
    return out;
}

} // namespace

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
    EXPECT_FALSE(fs::exists(path));
    // its number shows the next disk, with that disk's size and bytes
    const std::string other = Pattern(5000).substr(1000);
    std::unique_ptr<RawFileSource> next;
    ASSERT_EQ(RawFileSource::Open(dir.writeFile("other", other).string(), next), 0u);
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
