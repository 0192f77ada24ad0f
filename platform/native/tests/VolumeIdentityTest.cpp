/*
 * Checks how a volume is identified and how that identity becomes a GUID path. The first test
 * makes image files in a temporary folder and reads their identity back. The second feeds identity
 * texts straight into the path function, so it needs neither a disk nor a tool.
 */
#include "platform/native/VolumeIdentity.h"

#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace native;

TEST(VolumeIdentity, FileSystemUuidOfAnUnpartitionedImage)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveTool("mkfs.ext4"), "e2fsprogs missing");
    testing_support::TempDir dir;
    const std::string img = (dir / "v.img").string();
    std::ofstream(img, std::ios::binary).close();
    // mkfs.ext4 takes the size of the file system from the file, so the empty image is first
    // stretched to 8 MiB (8 << 20 bytes).
    std::filesystem::resize_file(img, 8 << 20);
    ASSERT_EQ(testing_support::RunTool({ "mkfs.ext4", "-q", "-F", "-U", "0b7c2f4e-1111-4222-8333-444455556666", img })
                  .exitCode,
        0);
    EXPECT_EQ(VolumeIdentityOf(img), "UUID=0b7c2f4e-1111-4222-8333-444455556666");

    const std::string blank = (dir / "blank.img").string();
    std::ofstream(blank, std::ios::binary).close();
    std::filesystem::resize_file(blank, 1 << 20);
    EXPECT_EQ(VolumeIdentityOf(blank), ""); // no file system, no device number
    EXPECT_EQ(VolumeIdentityOf(dir.str()), ""); // a folder is no volume
    EXPECT_EQ(VolumeIdentityOf(dir.str() + "/missing"), "");
}

TEST(VolumeIdentity, GuidPaths)
{
    // a GPT partition keeps its own unique id
    EXPECT_EQ(VolumeGuidPath("PARTUUID=4C8D9D2A-1B2C-4D3E-8F40-112233445566"),
        u"\\\\?\\Volume{4c8d9d2a-1b2c-4d3e-8f40-112233445566}\\");
    EXPECT_EQ(VolumeGuidPath(""), u"");
    // any other identity: a name-based id, the same each time, different for another volume
    for (const char* identity :
        { "PARTUUID=1234abcd-02", "UUID=0b7c2f4e-1111-4222-8333-444455556666", "VDISK=3/1", "DEV=8:17" }) {
        const std::u16string path = VolumeGuidPath(identity);
        // The length is 11 units of prefix, 36 of id and 2 for the closing brace and backslash.
        // The version digit is the id's unit 14 (8 + 1 + 4 + 1), hence index 11 + 14 = 25.
        ASSERT_EQ(path.size(), 49u) << identity;
        EXPECT_EQ(path.substr(0, 11), u"\\\\?\\Volume{");
        EXPECT_EQ(path.substr(47), u"}\\");
        EXPECT_EQ(path[25], u'5') << "a version 5 id";
        EXPECT_EQ(VolumeGuidPath(identity), path);
    }
    EXPECT_NE(VolumeGuidPath("DEV=8:17"), VolumeGuidPath("DEV=8:18"));
}
