/*
 * Works out from sysfs and the mount table whether a device is a virtual disk, and answers two
 * control codes with its number or a longer record. The path leads from the device to the whole
 * disk's kernel name, then to the loop's backing file, then to the mount that file lies on. A
 * device that does not pass gets number 0, which Identify turns into an error status. Nothing is
 * cached, so each call sees the current state.
 */
#include "platform/imgmount/Identify.h"

#include "platform/native/MountTable.h"
#include "platform/native/NtFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace imgmount {

namespace {

constexpr uint32_t kRecordVersion = 1;
constexpr const char* kServiceFsType = "fuse.halvard";
constexpr const char* kDiskFilePrefix = "disk";

// A file that cannot be opened gives an empty string, which VirtualDiskNumber takes as a loop
// without a backing file.
std::string FirstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// the kernel name of the disk a device belongs to ("loop7" for /dev/loop7p1)
std::string DiskNameOf(const std::string& device, const IdentifySources& sources)
{
    char resolved[PATH_MAX];
    // Links to a device node are followed first, because sysfs knows only the kernel name.
    const std::string node = realpath(device.c_str(), resolved) ? std::string(resolved) : device;
    const std::string entry = sources.sysRoot + "/class/block/" + BaseName(node);
    if (!realpath(entry.c_str(), resolved))
        return BaseName(node);
    const std::string folder = resolved;
    struct stat st
    {
    };
    // A partition's sysfs folder has a file "partition" and lies inside its disk's folder, so
    // .../loop7/loop7p1 gives loop7.
    if (stat((folder + "/partition").c_str(), &st) == 0)
        return BaseName(Parent(folder));
    return BaseName(folder);
}

// the number in "<mount>/.../disk<N>" when the file lies on a mount of the service
uint32_t NumberOfBackingFile(const std::string& file, const IdentifySources& sources)
{
    const std::string name = BaseName(file);
    const std::string prefix = kDiskFilePrefix;
    // At least one and at most 9 digits must follow the prefix, so the value fits 32 bits: "disk",
    // "disk7x" and ten digits are refused.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.find_first_not_of("0123456789", prefix.size()) != std::string::npos || name.size() - prefix.size() > 9)
        return 0; // also a file the kernel marks "(deleted)"
    bool onService = false;
    size_t best = 0;
    for (const auto& m : native::ReadMountTable(sources.mountTable)) {
        const std::string& point = m.mountPoint;
        // The slash after the mount point matters: without it /mnt/a would also claim
        // /mnt/ab/disk1.
        const bool below = point == "/"
            || (file.compare(0, point.size(), point) == 0 && file.size() > point.size() && file[point.size()] == '/');
        // With >= the later of two entries for the same mount point wins.
        if (below && point.size() >= best) {
            // the innermost mount decides
            best = point.size();
            onService = m.fsType == kServiceFsType;
        }
    }
    return onService ? static_cast<uint32_t>(std::strtoul(name.c_str() + prefix.size(), nullptr, 10)) : 0;
}

} // namespace

uint32_t VirtualDiskNumber(const std::string& device, const IdentifySources& sources)
{
    struct stat st
    {
    };
    if (sources.requireBlockDevice && (stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)))
        return 0;
    const std::string disk = DiskNameOf(device, sources);
    if (disk.compare(0, 4, "loop") != 0)
        return 0;
    const std::string backing = FirstLine(sources.sysRoot + "/block/" + disk + "/loop/backing_file");
    return backing.empty() ? 0 : NumberOfBackingFile(backing, sources);
}

native::NTSTATUS Identify(const std::string& device, uint32_t code, void* out, uint32_t outLength,
    uint64_t* information, const IdentifySources& sources)
{
    if (information)
        *information = 0;
    if (code != kIdentifyCode && code != kDiskNumberCode)
        return native::STATUS_INVALID_DEVICE_REQUEST;
    const uint32_t number = VirtualDiskNumber(device, sources);
    if (number == 0)
        return native::STATUS_INVALID_DEVICE_REQUEST;
    std::vector<uint8_t> record;
    auto put32 = [&record](uint32_t v) {
        // Low byte first on any host: 7 becomes 07 00 00 00.
        for (int i = 0; i < 4; ++i)
            record.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    if (code == kDiskNumberCode) {
        put32(number);
    } else {
        const std::string text = "Kelvo Kastervol Virtual Disk " + std::to_string(number);
        // Three 4-byte fields, then two bytes for each character and the closing zero: disk 7 has
        // 30 characters, so 12 + 31 * 2 = 74.
        const uint32_t size = static_cast<uint32_t>(12 + (text.size() + 1) * 2);
        put32(size);
        put32(kRecordVersion);
        put32(kVirtualDiskMark);
        for (char c : text) {
            record.push_back(static_cast<uint8_t>(c));
            record.push_back(0);
        }
        record.push_back(0);
        record.push_back(0);
    }
    // A null buffer copies nothing and ends in STATUS_BUFFER_OVERFLOW; 4 bytes are enough to learn
    // the full size from the longer record.
    const size_t copy = out ? std::min<size_t>(record.size(), outLength) : 0;
    if (copy)
        std::memcpy(out, record.data(), copy);
    if (information)
        *information = copy;
    return copy < record.size() ? native::STATUS_BUFFER_OVERFLOW : native::STATUS_SUCCESS;
}

void InstallIdentify(const IdentifySources& sources)
{
    // The handler keeps its own copy of sources, since it runs after this call, when a default
    // argument is already gone.
    for (uint32_t code : { kIdentifyCode, kDiskNumberCode })
        native::RegisterIoControl(0xFFFFFFFF, code,
            [sources](const std::string& path, bool, int, uint32_t c, const void*, uint32_t, void* out,
                uint32_t outLength,
                uint64_t* information) { return Identify(path, c, out, outLength, information, sources); });
}

} // namespace imgmount
