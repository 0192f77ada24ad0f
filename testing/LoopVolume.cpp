#include "testing/LoopVolume.h"

#include "testing/HostFacilities.h"

#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {

namespace {
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}
} // namespace

std::string MountedExt4Loop::Make(const std::filesystem::path& folder)
{
    if (geteuid() != 0)
        return "needs root";
    const std::string img = (folder / "vol.img").string();
    if (RunTool({ "truncate", "-s", "16M", img }).exitCode != 0 || RunTool({ "mkfs.ext4", "-q", img }).exitCode != 0)
        return "mkfs.ext4 missing";
    const ToolResult attached = RunTool({ "losetup", "-f", "--show", img });
    const std::string device = FirstLine(attached.output);
    if (attached.exitCode != 0 || device.empty())
        return "no loop device";
    device_ = device;
    const std::string mountPoint = (folder / "mnt").string();
    std::filesystem::create_directory(mountPoint);
    if (mount(device_.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
        Release();
        return "ext4 cannot be mounted here";
    }
    mountPoint_ = mountPoint;
    return {};
}

void MountedExt4Loop::Release()
{
    if (!mountPoint_.empty())
        umount2(mountPoint_.c_str(), 0);
    mountPoint_.clear();
    if (!device_.empty())
        RunTool({ "losetup", "-d", device_ });
    device_.clear();
}

std::string MountedExt4Loop::AccessOption() const
{
    const std::string options = FirstLine(RunTool({ "findmnt", "-no", "OPTIONS", mountPoint_ }).output);
    return options.substr(0, options.find(','));
}

} // namespace testing_support
