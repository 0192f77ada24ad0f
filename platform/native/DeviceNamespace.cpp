/*
 * Turns NT device names and Unix paths into a description of what they reach: a whole disk, a
 * kernel partition, or a window, which is one partition of a disk written "<disk>:<K>". Resolve is
 * the widest entry: a "\Device\..." name goes through LinkTarget to a path, and Describe then
 * fills the target from the catalog, the partition table or sysfs. NumberPartitions gives the
 * partition numbers that folder listing, windows and volume search share, so a change there alters
 * what names mean. The catalog is built anew for each lookup, so disks may come and go between two
 * calls.
 */
#include "platform/native/DeviceNamespace.h"

#include "platform/rtl/Utf.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace native {

namespace {

constexpr uint64_t kSysfsSector = 512; // sysfs counts start and size in 512-byte units

// Removes one prefix at most, so "\\.\/dev/sda" becomes "/dev/sda"; other names come back
// unchanged.
std::u16string WithoutPrefix(const std::u16string& name)
{
    for (const char16_t* prefix : { u"\\??\\", u"\\\\.\\" }) {
        const std::u16string p(prefix);
        if (name.compare(0, p.size(), p) == 0)
            return name.substr(p.size());
    }
    return name;
}

// the decimal number a text consists of; false when it is none or too large
bool ParseNumber(const std::u16string& text, uint32_t& value)
{
    // Nine digits cannot overflow uint32_t. When a later character fails, value has already been
    // changed.
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + uint32_t(c - u'0');
    }
    return true;
}

std::string FirstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Equal text counts as the same even if nothing exists there. Otherwise links are followed: block
// nodes match by device number, so two nodes for one disk agree, and regular files match by file
// system and inode.
bool SameObject(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat sa
    {
    }, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    if (S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode))
        return sa.st_rdev == sb.st_rdev;
    return S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// the sysfs folder of a block device ("/sys/dev/block/8:17" resolved); empty when none
std::string SysfsFolderOf(const std::string& device)
{
    struct stat st
    {
    };
    if (stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    const std::string link
        = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    char resolved[PATH_MAX];
    if (!realpath(link.c_str(), resolved))
        return {};
    return resolved;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// the kernel's device of partition number of a block disk; empty when it has none
std::string KernelPartition(const std::string& disk, uint32_t number)
{
    const std::string folder = SysfsFolderOf(disk);
    if (folder.empty())
        return {};
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.')
                continue;
            // A partition's folder has this file, while "queue" or "holders" read as empty. The
            // disk's children are asked rather than a name built, since partition 1 is "sda1" on
            // one disk and "nvme0n1p1" on another.
            const std::string value = FirstLine(folder + "/" + name + "/partition");
            if (!value.empty() && value == std::to_string(number)) {
                found = "/dev/" + name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// the name of partition number of a catalog disk: the kernel's device, else the window
std::string PartitionDevice(const CatalogDisk& disk, uint32_t number)
{
    // For a file disk "/tmp/d0.img" partition 2 is "/tmp/d0.img:2"; a block disk gets this form
    // too when the kernel has no such partition.
    std::string device = disk.isFile ? std::string() : KernelPartition(disk.path, number);
    return device.empty() ? disk.path + ":" + std::to_string(number) : device;
}

// "<disk>:<K>" split; false when the text has no such form
bool SplitWindow(const std::string& path, std::string& disk, uint32_t& number)
{
    // The last colon splits, so "/tmp/a:b:2" means partition 2 of "/tmp/a:b".
    const auto colon = path.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= path.size())
        return false;
    const std::string digits = path.substr(colon + 1);
    if (!ParseNumber(std::u16string(digits.begin(), digits.end()), number) || number == 0)
        return false;
    disk = path.substr(0, colon);
    struct stat st
    {
    };
    return stat(disk.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

bool FindCatalogDisk(const std::string& path, CatalogDisk& disk)
{
    for (const auto& d : DeviceNamespace::CatalogDisks())
        if (SameObject(d.path, path)) {
            disk = d;
            return true;
        }
    return false;
}

// the n-th catalog entry of a kind (hard disk by number, CD/DVD or floppy by count)
bool CatalogEntry(const std::u16string& kind, uint32_t n, CatalogDisk& out)
{
    uint32_t seen = 0;
    for (const auto& d : DeviceNamespace::CatalogDisks()) {
        if (kind == u"Harddisk") {
            if (!d.isCdRom && !d.isFloppy && d.number == n) {
                out = d;
                return true;
            }
        } else if ((kind == u"CdRom" && d.isCdRom) || (kind == u"Floppy" && d.isFloppy)) {
            // Counted from 0 in catalog order: "CdRom0" is the first CD drive, whatever its disk
            // number.
            if (seen++ == n) {
                out = d;
                return true;
            }
        }
    }
    return false;
}

// "\Device\<kind><n>[\<rest>]" split; false for other names
bool SplitDeviceName(const std::u16string& name, std::u16string& kind, uint32_t& n, std::u16string& rest)
{
    const std::u16string device = u"\\Device\\";
    if (name.compare(0, device.size(), device) != 0)
        return false;
    const std::u16string tail = name.substr(device.size());
    for (const char16_t* k : { u"Harddisk", u"CdRom", u"Floppy" }) {
        const std::u16string prefix(k);
        if (tail.compare(0, prefix.size(), prefix) != 0)
            continue;
        const auto slash = tail.find(u'\\', prefix.size());
        // "Harddisk0\Partition1" yields 0 and "Partition1". With no slash, npos as the count takes
        // the text to its end. "HarddiskVolume1" fails here, as it has letters where digits must
        // be.
        if (!ParseNumber(tail.substr(prefix.size(), slash == std::u16string::npos ? slash : slash - prefix.size()), n))
            return false;
        kind = prefix;
        rest = slash == std::u16string::npos ? std::u16string() : tail.substr(slash + 1);
        return true;
    }
    return false;
}

std::u16string Wide(const std::string& s)
{
    return rtl::utf16FromUtf8(s);
}

} // namespace

namespace DeviceNamespace {

std::vector<CatalogDisk> CatalogDisks()
{
    return SystemDeviceCatalog()->Disks();
}

std::vector<NumberedPartition> NumberPartitions(const layout::DriveLayout& layout)
{
    std::vector<NumberedPartition> out;
    if (layout.style == layout::Style::Gpt) {
        for (const auto& e : layout.entries)
            if (e.length)
                out.push_back({ e.number, e });
        return out;
    }
    if (layout.style != layout::Style::Mbr)
        return out;
    // The first four entries are the primary slots and keep their slot number, gaps included.
    // After them come groups of four, of which the first entry counts as a logical partition,
    // numbered without gaps from 5: used entries 0, 2, 4 and 12 become 1, 3, 5 and 6.
    uint32_t logical = 5;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const auto& e = layout.entries[i];
        if (!e.recognised || !e.length)
            continue;
        if (i < 4)
            out.push_back({ uint32_t(i + 1), e });
        else if (i % 4 == 0)
            out.push_back({ logical++, e });
    }
    return out;
}

layout::DriveLayout LayoutOfDisk(const DeviceTarget& target)
{
    layout::DriveLayout l;
    if (target.inCatalog && (target.disk.isFloppy || target.disk.isCdRom))
        return l; // a floppy's boot sector or a CD's first sector is no partition table
    const std::string disk = target.inCatalog ? target.disk.path : target.path;
    // Reset so that nothing from a failed read reaches the caller, who gets a default layout and
    // no error.
    if (layout::ReadDriveLayout(disk, l) != STATUS_SUCCESS)
        l = layout::DriveLayout {};
    return l;
}

bool Describe(const std::string& path, DeviceTarget& target)
{
    target = DeviceTarget {};
    target.path = path;
    std::string disk;
    uint32_t number = 0;
    struct stat st
    {
    };
    // An existing file wins over the window form, so a file really named "d0.img:1" is treated as
    // that file.
    if (stat(path.c_str(), &st) != 0 && SplitWindow(path, disk, number)) {
        // a window of a disk
        layout::DriveLayout l;
        if (layout::ReadDriveLayout(disk, l) != STATUS_SUCCESS)
            return false;
        for (const auto& p : NumberPartitions(l))
            if (p.number == number) {
                // path names the disk, as the window has no node of its own; base and length mark
                // its part.
                target.path = disk;
                target.window = true;
                target.base = p.entry.start;
                target.length = p.entry.length;
                target.partition = number;
                target.inCatalog = FindCatalogDisk(disk, target.disk);
                if (!target.inCatalog)
                    target.disk.path = disk;
                return true;
            }
        return false;
    }
    if (FindCatalogDisk(path, target.disk)) {
        target.inCatalog = true;
        return true;
    }
    // a kernel partition: its disk is the sysfs folder above it
    const std::string folder = SysfsFolderOf(path);
    const std::string partition = folder.empty() ? std::string() : FirstLine(folder + "/partition");
    if (partition.empty())
        return false;
    // ".../sdb/sdb1" gives "sdb", hence "/dev/sdb". A partition whose disk is not in the catalog
    // is refused below.
    const std::string parent = "/dev/" + BaseName(folder.substr(0, folder.rfind('/')));
    if (!FindCatalogDisk(parent, target.disk))
        return false;
    target.inCatalog = true;
    target.partition = static_cast<uint32_t>(std::strtoul(partition.c_str(), nullptr, 10));
    // A start of 2048 becomes byte 1048576.
    target.base = std::strtoull(FirstLine(folder + "/start").c_str(), nullptr, 10) * kSysfsSector;
    target.length = std::strtoull(FirstLine(folder + "/size").c_str(), nullptr, 10) * kSysfsSector;
    return true;
}

NTSTATUS ListDirectory(const std::u16string& folder, std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    std::u16string kind, rest;
    uint32_t n = 0;
    // Just the folder of a hard disk can be listed: "\Device\Harddisk0", with or without a closing
    // backslash.
    if (!SplitDeviceName(WithoutPrefix(folder), kind, n, rest) || kind != u"Harddisk" || !rest.empty())
        return STATUS_OBJECT_PATH_NOT_FOUND;
    CatalogDisk disk;
    if (!CatalogEntry(kind, n, disk))
        return STATUS_OBJECT_NAME_NOT_FOUND;
    // Partition0 stands for the whole disk and is added before the table is read, so it is there
    // even if the read fails.
    entries.push_back({ u"Partition0", u"SymbolicLink", Wide(disk.path) });
    layout::DriveLayout l;
    if (layout::ReadDriveLayout(disk.path, l) != STATUS_SUCCESS)
        return STATUS_SUCCESS; // an unreadable disk has no partitions
    for (const auto& p : NumberPartitions(l))
        entries.push_back(
            { u"Partition" + Wide(std::to_string(p.number)), u"SymbolicLink", Wide(PartitionDevice(disk, p.number)) });
    return STATUS_SUCCESS;
}

std::vector<std::string> VolumeDevices()
{
    std::vector<std::string> devices;
    for (const auto& disk : CatalogDisks()) {
        // a loop over a deleted copy of a disk would answer for the ids of that disk
        if (disk.backingDeleted)
            continue;
        devices.push_back(disk.path);
        // Checked here because the target built below carries a path alone, so LayoutOfDisk could
        // not tell a CD or floppy from a hard disk.
        if (disk.isCdRom || disk.isFloppy)
            continue;
        for (const auto& p : NumberPartitions(LayoutOfDisk(DeviceTarget { .path = disk.path })))
            devices.push_back(PartitionDevice(disk, p.number));
    }
    return devices;
}

bool LinkTarget(const std::u16string& name, std::u16string& target)
{
    std::u16string kind, rest;
    uint32_t n = 0;
    if (!SplitDeviceName(WithoutPrefix(name), kind, n, rest))
        return false;
    if (kind != u"Harddisk") {
        CatalogDisk disk;
        // CD and floppy names link straight to the device and take nothing after the number.
        if (!rest.empty() || !CatalogEntry(kind, n, disk))
            return false;
        target = Wide(disk.path);
        return true;
    }
    std::vector<DirectoryEntry> entries;
    // A bare "\Device\Harddisk0" is a folder, not a link. The folder name is rebuilt from n, so
    // "Harddisk00" finds the same disk.
    if (rest.empty() || ListDirectory(u"\\Device\\Harddisk" + Wide(std::to_string(n)), entries) != STATUS_SUCCESS)
        return false;
    for (const auto& e : entries)
        if (e.name == rest) {
            target = e.target;
            return true;
        }
    return false;
}

bool Resolve(const std::u16string& name, DeviceTarget& target, NTSTATUS* why)
{
    const std::u16string plain = WithoutPrefix(name);
    std::u16string kind, rest;
    uint32_t n = 0;
    if (SplitDeviceName(plain, kind, n, rest)) {
        std::u16string linked;
        if (!LinkTarget(plain, linked)) {
            if (why)
                *why = STATUS_OBJECT_NAME_NOT_FOUND;
            return false;
        }
        // The link leads to a path from the catalog or the kernel, so the second pass normally
        // takes the path branch below.
        return Resolve(linked, target, why);
    }
    if (plain.empty() || plain[0] != u'/') {
        if (why)
            *why = STATUS_OBJECT_NAME_NOT_FOUND;
        return false;
    }
    const std::string path = rtl::utf8FromUtf16(plain);
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) == 0) {
        // An existing path resolves even if Describe knows nothing of it; the target then has its
        // path but inCatalog is not set.
        Describe(path, target);
        target.path = path;
        return true;
    }
    std::string disk;
    uint32_t number = 0;
    if (SplitWindow(path, disk, number)) {
        // a block disk's partition is the kernel's device when it has one
        const bool blockDisk = stat(disk.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
        // Without a kernel node, as with a file disk, the window on the table's entry is tried
        // next.
        if (const std::string kernel = blockDisk ? KernelPartition(disk, number) : std::string(); !kernel.empty()) {
            Describe(kernel, target);
            target.path = kernel;
            return true;
        }
        if (Describe(path, target))
            return true;
    }
    // why is written on failure alone; a success leaves it untouched.
    if (why)
        *why = STATUS_OBJECT_NAME_NOT_FOUND;
    return false;
}

} // namespace DeviceNamespace

} // namespace native
