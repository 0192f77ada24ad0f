/*
 * Reads sysfs anew on each call to tell whether a block device is removable and which partitions a
 * disk has, so that a missing entry comes out as false or an empty list rather than an error.
 */
#include "platform/native/BlockDevice.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace native {

namespace {

std::string FirstWord(const std::string& path)
{
    std::string word;
    std::ifstream(path) >> word;
    return word;
}

} // namespace

bool DeviceRemovable(dev_t device, const std::string& sysRoot)
{
    const std::string folder
        = sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string flag = FirstWord(folder + "/removable");
    // A partition's folder has no such file; the major:minor link is followed first, so ".." is
    // the folder of its disk.
    if (flag.empty())
        flag = FirstWord(folder + "/../removable"); // a partition: its disk says
    return flag == "1";
}

bool DeviceRemovable(const std::string& devicePath, const std::string& sysRoot)
{
    struct stat st
    {
    };
    if (::stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    return DeviceRemovable(st.st_rdev, sysRoot);
}

std::vector<std::string> PartitionNames(const std::string& diskName, const std::string& sysRoot)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    if (diskName.empty() || diskName.find('/') != std::string::npos)
        return out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(sysRoot + "/class/block/" + diskName, ec)) {
        const std::string name = e.path().filename().string();
        // Leaves out attribute folders such as "queue".
        if (name.rfind(diskName, 0) == 0 && fs::exists(e.path() / "partition", ec))
            out.push_back(name);
    }
    // Sorted as text, so "sdb10" comes before "sdb2".
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace native
