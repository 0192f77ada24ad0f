/*
 * Tests the way from an image file to a loop block device. A RawFileSource opens the image, a
 * VirtualDiskHost gives it a number, a FuseExport shows it as a file under the vdisk folder, and a
 * LoopAttachment puts a loop device over that file. The results are checked in /sys/block and by
 * reading the device, not only through the classes themselves. Both tests skip without root,
 * /dev/fuse and /dev/loop-control.
 */
#include "platform/imgmount/LoopAttachment.h"
#include "platform/imgmount/FuseExport.h"
#include "platform/imgmount/Identify.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace imgmount;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Returns the first line without its newline. A missing file gives an empty string, so a
// comparison with "1" fails without stopping the test.
std::string Line(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

TEST(LoopAttachment, AttachesAVirtualDiskReadOnly)
{
    if (getuid() != 0 || ::access("/dev/fuse", R_OK) != 0 || ::access("/dev/loop-control", R_OK) != 0)
        GTEST_SKIP() << "needs root, /dev/fuse and /dev/loop-control";
    TempDir dir("imgloop");
    std::string content(2 * 1024 * 1024, '\0');
    // Sector k begins with the value 7k modulo 256, so sector 1 begins with 7. The start values
    // repeat only after 256 sectors, so data read from a neighbouring sector does not match.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 / 512);
    std::unique_ptr<RawFileSource> raw;
    ASSERT_EQ(RawFileSource::Open(dir.writeFile("image", content).string(), raw), 0u);
    VirtualDiskHost host;
    const uint32_t number = host.Add(std::move(raw));
    // Locals are destroyed in reverse order: the loop goes before the export whose file it reads,
    // and the export before its host.
    FuseExport fuse(host);
    ASSERT_EQ(fuse.Start((dir.path() / "vdisk").string()), native::STATUS_SUCCESS);

    LoopAttachment loop;
    ASSERT_EQ(loop.Attach(fuse.PathOf(number), number), native::STATUS_SUCCESS);
    const std::string device = loop.Device();
    const std::string sys = "/sys/block/" + fs::path(device).filename().string();
    EXPECT_EQ(Line(sys + "/ro"), "1");
    EXPECT_EQ(Line(sys + "/loop/autoclear"), "1");
    EXPECT_EQ(Line(sys + "/loop/backing_file"), fuse.PathOf(number));
    // The kernel counts in units of 512 bytes: 2 MiB give 4096.
    EXPECT_EQ(Line(sys + "/size"), std::to_string(content.size() / 512));

    // the device reads the disk, takes no writes, and is recognised as virtual disk 1
    std::string back;
    {
        // The inner block closes this stream at its end. Left open, it would still hold the device
        // when Detach is checked below.
        std::ifstream in(device, std::ios::binary);
        back.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(back == content) << back.size();
    const int writer = ::open(device.c_str(), O_WRONLY);
    // Refusing the open and refusing the write are both accepted as read-only.
    if (writer >= 0) {
        EXPECT_EQ(::pwrite(writer, content.data(), 512, 0), -1);
        ::close(writer);
    }
    EXPECT_EQ(VirtualDiskNumber(device), number);

    // a second attachment of the same file takes another device
    LoopAttachment second;
    ASSERT_EQ(second.Attach(fuse.PathOf(number), number), native::STATUS_SUCCESS);
    EXPECT_NE(second.Device(), device);
    EXPECT_EQ(LoopAttachment::DetachDevice(second.Device()), native::STATUS_SUCCESS);
    second.Detach();

    // released: the kernel lets the device go as its last holder closes it
    loop.Detach();
    EXPECT_FALSE(loop.Attached());
    EXPECT_FALSE(fs::exists(sys + "/loop/backing_file"));
    EXPECT_EQ(VirtualDiskNumber(device), 0u);

    // Only one disk was added to the host, so there is no file disk9 to attach.
    EXPECT_NE(LoopAttachment().Attach((dir.path() / "vdisk/disk9").string(), 9), native::STATUS_SUCCESS);
}

TEST(LoopAttachment, AddsAndDeletesThePartitionsOfTheTable)
{
    if (getuid() != 0 || ::access("/dev/fuse", R_OK) != 0 || ::access("/dev/loop-control", R_OK) != 0)
        GTEST_SKIP() << "needs root, /dev/fuse and /dev/loop-control";
    TempDir dir("imgloop");
    // an MBR disk of 8 MiB: a primary partition and a logical one in an extended partition
    const std::string image = (dir.path() / "image").string();
    ASSERT_EQ(::truncate(dir.writeFile("image", "").c_str(), 8 << 20), 0);
    // Values are in sectors of 512 bytes. The extended partition has no size and takes the rest of
    // the disk, which has 16384 sectors; the logical one ends at 12288, inside it.
    const std::string table = "label: dos\nstart=2048, size=4096, type=83\nstart=8192, type=5\n"
                              "start=10240, size=2048, type=83\n";
    dir.writeFile("table", table);
    ASSERT_EQ(
        std::system(("sfdisk -q " + image + " < " + (dir.path() / "table").string() + " > /dev/null").c_str()), 0);

    std::unique_ptr<RawFileSource> raw;
    ASSERT_EQ(RawFileSource::Open(image, raw), 0u);
    VirtualDiskHost host;
    const uint32_t number = host.Add(std::move(raw));
    FuseExport fuse(host);
    ASSERT_EQ(fuse.Start((dir.path() / "vdisk").string()), native::STATUS_SUCCESS);
    LoopAttachment loop;
    ASSERT_EQ(loop.Attach(fuse.PathOf(number), number), native::STATUS_SUCCESS);

    std::vector<LoopAttachment::Partition> parts;
    ASSERT_EQ(loop.AddPartitions(parts), native::STATUS_SUCCESS);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].number, 1);
    EXPECT_EQ(parts[0].start, 2048u * 512);
    EXPECT_EQ(parts[0].size, 4096u * 512);
    // Logical partitions of an MBR count from 5, and the extended partition that holds this one is
    // not reported.
    EXPECT_EQ(parts[1].number, 5);
    EXPECT_EQ(parts[1].start, 10240u * 512);
    const std::string sys = "/sys/block/" + fs::path(loop.Device()).filename().string();
    for (const auto& p : parts) {
        const std::string name = fs::path(p.device).filename().string();
        // The list holds bytes and sysfs holds sectors: 1048576 / 512 = 2048.
        EXPECT_EQ(Line(sys + "/" + name + "/start"), std::to_string(p.start / 512)) << name;
        EXPECT_EQ(Line(sys + "/" + name + "/size"), std::to_string(p.size / 512)) << name;
        EXPECT_EQ(VirtualDiskNumber(p.device), number) << name;
    }

    // a partition in use stays; once free it goes
    const int holder = ::open(parts[0].device.c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(holder, 0);
    // O_EXCL claims the block device, so partition 1 is busy. The call reports that, yet still
    // removes partition 5.
    EXPECT_EQ(loop.DeletePartitions(), native::STATUS_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(sys + "/" + fs::path(parts[0].device).filename().string()));
    EXPECT_FALSE(fs::exists(sys + "/" + fs::path(parts[1].device).filename().string()));
    ::close(holder);
    EXPECT_EQ(loop.DeletePartitions(), native::STATUS_SUCCESS);
    EXPECT_FALSE(fs::exists(sys + "/" + fs::path(parts[0].device).filename().string()));
    EXPECT_TRUE(loop.Partitions().empty());
}
