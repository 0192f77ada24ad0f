/*
 * Looks paths up in the running system's own mounts, so it relies on /proc and /sys being mounted
 * as proc and sysfs.
 */
#include "platform/native/MountTable.h"

#include <gtest/gtest.h>

using namespace native;

TEST(MountTable, MountOfPathTakesTheLongestMountPointOnAComponentBoundary)
{
    struct Case
    {
        const char* path;
        const char* mountPoint;
        const char* fsType;
    };
    // "/proc/self/status" lies below both "/" and "/proc", and the longer mount point has to win.
    const Case cases[] = {
        { "/proc", "/proc", "proc" },
        { "/proc/self/status", "/proc", "proc" },
        { "/sys/kernel", "/sys", "sysfs" },
    };
    for (const auto& c : cases) {
        MountEntry e;
        ASSERT_TRUE(MountOfPath(c.path, e)) << c.path;
        EXPECT_EQ(e.mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(e.fsType, c.fsType) << c.path;
        EXPECT_EQ(MountPointOfPath(c.path), c.mountPoint) << c.path;
    }
    // "/procfoo" is not below "/proc"
    EXPECT_NE(MountPointOfPath("/procfoo"), "/proc");
    MountEntry root;
    ASSERT_TRUE(MountOfPath("/", root));
    EXPECT_EQ(root.mountPoint, "/");
    EXPECT_FALSE(root.options.empty());
}
