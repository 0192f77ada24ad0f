// A mounted volume on a loop device: neither formatted nor repaired nor relabelled, its
// mount point named; a check-only run of it goes ahead. Needs root and loop devices.
#include "platform/fmifs/Library.h"
#include "platform/rtl/Utf.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The callback is a plain function pointer without a context argument, so the test hands its
// results over through globals.
std::vector<std::string>* g_lines = nullptr;
// Stays -1 until a done command arrives, which tells "no tool ran" from the success bytes 0 and 1.
int g_done = -1;

bool Record(uint32_t command, uint32_t, void* argument)
{
    if (command == fmifs::CommandOutput)
        g_lines->push_back(static_cast<fmifs::TextOutput*>(argument)->text);
    else if (command == fmifs::CommandDone)
        g_done = *static_cast<uint8_t*>(argument);
    return true;
}

TEST(FmifsLoop, AMountedVolumeIsOnlyChecked)
{
    testing_support::TempDir dir("fmifsloop");
    testing_support::MountedExt4Loop loop;
    if (const std::string why = loop.Make(dir.path()); !why.empty())
        GTEST_SKIP() << why;
    const std::u16string root = rtl::utf16FromUtf8(loop.Device());
    std::vector<std::string> lines;
    g_lines = &lines;
    fmifs::Library library;
    // The whole content of the device, compared after the three refused calls to show that none of
    // them wrote to it.
    const std::string before = testing_support::TempDir::readFile(loop.Device());

    EXPECT_EQ(
        library.FormatEx(root, fmifs::MediaFixed, u"EXT4", u"neu", true, 0, &Record), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(library.Chkdsk(root, u"EXT4", true, false, false, false, &Record), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(library.SetLabel(root, u"neu", &Record), native::STATUS_UNSUCCESSFUL);
    // One line for each refused call. ASSERT stops here on a wrong count, as the loop below would
    // pass on an empty list.
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(line, loop.Device() + " is mounted on " + loop.MountPoint());
    EXPECT_EQ(g_done, -1) << "a tool ran";
    EXPECT_TRUE(testing_support::TempDir::readFile(loop.Device()) == before);

    lines.clear();
    EXPECT_EQ(library.Chkdsk(root, u"EXT4", false, false, false, false, &Record), native::STATUS_SUCCESS);
    // Only the arrival of a verdict is asked for, not its value: a mounted file system may well
    // look unclean to a read-only check.
    EXPECT_NE(g_done, -1) << "the check-only run did not run";
    EXPECT_FALSE(lines.empty());
    // lines is a local of this test, so the global must not outlive it.
    g_lines = nullptr;
}

} // namespace
