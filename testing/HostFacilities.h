#pragma once
// What the machine running a test offers (root, loop devices, FUSE, outside tools) and the runner for those tools (argv
// only, no shell; stdout and stderr captured together). Tests that need more than a plain process skip with the reason.
#include <string>
#include <vector>

namespace testing_support {

struct ToolResult
{
    int exitCode = -1; // -1: not started or ended by a signal
    std::string output; // stdout and stderr
};

// Runs a tool found on the system path with a plain environment (LC_ALL=C); input goes
// to its stdin.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = {});
bool HaveTool(const std::string& name);
// the first number after a label in a tool's text ("Free blocks:  123")
bool NumberAfter(const std::string& text, const std::string& label, unsigned long long& value);

// root, /dev/loop-control and a free loop device
bool HaveLoop();
// /dev/fuse can be opened
bool HaveFuse();
// the kernel mounts this file-system type itself (/proc/filesystems)
bool HaveKernelFs(const std::string& type);
// /dev/mapper/control exists
bool HaveDeviceMapper();

} // namespace testing_support

// skips the running test unless the condition holds
#define HALVARD_SKIP_UNLESS(condition, why)                                                                            \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            GTEST_SKIP() << (why);                                                                                     \
    } while (0)
