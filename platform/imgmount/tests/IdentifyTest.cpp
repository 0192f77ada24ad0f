/*
 * Checks how a device path is traced to a virtual disk's number, and what the two control codes
 * answer for it. SetUp builds a small sysfs tree, a mount table and device files in a temporary
 * folder, and sources directs the lookups there. The first two tests pass sources with each call;
 * the last installs it for the native layer, which then answers through an ordinary handle.
 */
#include "platform/imgmount/Identify.h"
#include "platform/native/NtFile.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace imgmount;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// A fake sysfs and mount table: loop7 (with partition loop7p1) is backed by disk3 on the
// service's FUSE mount; loop2's file lies elsewhere; loop3's disk file was deleted; sda
// is no loop at all.
class IdentifyTest : public ::testing::Test
{
protected:
    // The first loop() call creates class/block, which the links for loop7p1 and sda need, so it
    // has to come before them.
    void SetUp() override
    {
        const fs::path sys = dir.path() / "sys";
        const std::string vdisk = (dir.path() / "run/halvard/vdisk").string();
        loop(sys, "loop7", vdisk + "/disk3");
        // The partition gets no backing_file of its own; its number has to come from loop7, the
        // folder around it.
        fs::create_directories(sys / "block/loop7/loop7p1");
        dir.writeFile("sys/block/loop7/loop7p1/partition", "1\n");
        fs::create_symlink("../../block/loop7/loop7p1", sys / "class/block/loop7p1");
        loop(sys, "loop2", "/srv/images/disk4");
        // The kernel adds " (deleted)" to the backing path once the file is unlinked, so the 5 in
        // this name must not count.
        loop(sys, "loop3", vdisk + "/disk5 (deleted)");
        fs::create_directories(sys / "block/sda");
        fs::create_symlink("../../block/sda", sys / "class/block/sda");
        const auto table = dir.writeFile("mountinfo",
            "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            "36 22 0:45 / "
                + vdisk + " ro,nosuid,nodev - fuse.halvard halvard-vdisk ro,user_id=0\n");
        sources.sysRoot = sys.string();
        sources.mountTable = table.string();
        // The device files made below are regular files, which the default setting turns away.
        sources.requireBlockDevice = false;
        for (const char* name : { "loop7", "loop7p1", "loop2", "loop3", "sda" })
            dir.writeFile(std::string("dev/") + name, std::string(4096, '\0'));
    }
    // sys has to be the sys folder of dir, because backing_file is written by a path relative to
    // dir. The link is relative as in a real sysfs and leads from class/block to the device's
    // folder.
    void loop(const fs::path& sys, const std::string& name, const std::string& backing)
    {
        fs::create_directories(sys / "block" / name / "loop");
        fs::create_directories(sys / "class/block");
        dir.writeFile("sys/block/" + name + "/loop/backing_file", backing + "\n");
        fs::create_symlink("../../block/" + name, sys / "class/block" / name);
    }
    std::string device(const char* name) const { return (dir.path() / "dev" / name).string(); }

    // Reads hex bytes separated by white space. A file that does not open gives an empty vector,
    // which the size check of 74 in AnswersOfTheTwoCodes catches.
    static std::vector<uint8_t> Golden()
    {
        std::ifstream in(fs::path(testing_support::PathFromEnv("IMGMOUNT_TEST_DATA")) / "virtual-disk-3.hex");
        std::vector<uint8_t> bytes;
        for (std::string hex; in >> hex;)
            bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        return bytes;
    }

    TempDir dir;
    IdentifySources sources;
};

} // namespace

TEST_F(IdentifyTest, OnlyLoopsOnTheServiceMountAreVirtualDisks)
{
    const std::pair<const char*, uint32_t> cases[] = {
        { "loop7", 3 },
        { "loop7p1", 3 }, // a partition belongs to its disk
        { "loop2", 0 }, // backing file elsewhere
        { "loop3", 0 }, // disk file deleted
        { "sda", 0 },
    };
    for (const auto& [name, number] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(VirtualDiskNumber(device(name), sources), number);
    }
    // without a fake sysfs only block devices are asked about
    IdentifySources real;
    // Same tree and table as above, with requireBlockDevice left at its default, so the 0 for
    // loop7 comes from that setting alone.
    real.sysRoot = sources.sysRoot;
    real.mountTable = sources.mountTable;
    EXPECT_EQ(VirtualDiskNumber(device("loop7"), real), 0u);
}

TEST_F(IdentifyTest, AnswersOfTheTwoCodes)
{
    const std::vector<uint8_t> golden = Golden();
    ASSERT_EQ(golden.size(), 74u);
    std::vector<uint8_t> out(4096, 0xEE);
    uint64_t n = 0;
    ASSERT_EQ(Identify(device("loop7"), kIdentifyCode, out.data(), uint32_t(out.size()), &n, sources),
        native::STATUS_SUCCESS);
    // Cut to the reported length, so that the comparison covers the count as well as the bytes.
    out.resize(n);
    EXPECT_EQ(out, golden);

    // a buffer too small gets the record's first bytes
    std::vector<uint8_t> small(10);
    ASSERT_EQ(Identify(device("loop7"), kIdentifyCode, small.data(), 10, &n, sources), native::STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(small, std::vector<uint8_t>(golden.begin(), golden.begin() + 10));

    uint32_t number = 0;
    ASSERT_EQ(Identify(device("loop7p1"), kDiskNumberCode, &number, 4, &n, sources), native::STATUS_SUCCESS);
    EXPECT_EQ(number, 3u);
    // A loop that is no virtual disk and an unknown code on one that is get the same status.
    EXPECT_EQ(
        Identify(device("loop2"), kIdentifyCode, out.data(), 4096, &n, sources), native::STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(
        Identify(device("loop7"), 0xC0DE0008, out.data(), 4096, &n, sources), native::STATUS_INVALID_DEVICE_REQUEST);
}

// Disk handles of the native layer answer through the installed identification.
TEST_F(IdentifyTest, NativeHandlesAnswerOnceInstalled)
{
    // This holds beyond the test's own objects, so the call at the end has to undo it before the
    // temporary folder goes.
    InstallIdentify(sources);
    const std::u16string name = [&] {
        const std::string p = device("loop7");
        return std::u16string(p.begin(), p.end());
    }();
    // The lengths count bytes, two for each char16_t, and the string is not copied here, so name
    // has to outlive u.
    native::UNICODE_STRING u { uint16_t(name.size() * 2), uint16_t(name.size() * 2),
        const_cast<char16_t*>(name.data()) };
    native::IO_STATUS_BLOCK iosb {};
    native::HANDLE h = nullptr;
    ASSERT_EQ(
        native::NtOpenFile(&h, native::GENERIC_READ, &u, &iosb, native::FILE_SHARE_READ, 0), native::STATUS_SUCCESS);
    std::vector<uint8_t> out(4096);
    ASSERT_EQ(
        native::NtDeviceIoControlFile(h, &iosb, kIdentifyCode, nullptr, 0, out.data(), 4096), native::STATUS_SUCCESS);
    out.resize(iosb.Information);
    EXPECT_EQ(out, Golden());
    native::NtClose(h);
    InstallIdentify(); // back to the machine's own sysfs
}
