/*
 * Builds the list of disks that names and numbers are resolved against, either from a catalog file
 * or from sysfs. SystemDeviceCatalog picks the source from the environment, and the chosen
 * object's Disks() makes a fresh list with each call, so nothing is remembered between two
 * listings. The file source parses its sections first and then appends loop devices backed by the
 * runtime folder, whose numbers depend on the sections already read. The sysfs source collects
 * names, sorts them and numbers what remains, keeping loops over deleted files but marking them.
 */
#include "platform/native/DeviceCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace native {

namespace {

// Strips "\r" as well, so a file with CRLF line ends reads the same; text of blanks alone gives an
// empty string.
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string FirstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// a whole number of the catalog; fallback when the text is not one
uint32_t Number(const std::string& text, uint32_t fallback)
{
    // At most nine digits pass: 999999999 fits uint32_t, so stoul cannot overflow and UINT32_MAX
    // stays free as a "no number" mark.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return fallback;
    return static_cast<uint32_t>(std::stoul(text));
}

// the bus of a disk from where sysfs places its device
uint32_t BusOf(const std::string& name, const std::string& devicePath)
{
    // Name tests come before path tests, and USB before ATA: an "sr0" below a "/usb" folder is
    // BusUsb, below "/ata" it is BusAtapi.
    if (StartsWith(name, "loop"))
        return BusFileBackedVirtual;
    if (StartsWith(name, "nvme"))
        return BusNvme;
    if (StartsWith(name, "mmcblk"))
        return BusSd;
    if (StartsWith(name, "vd") || StartsWith(name, "xvd"))
        return BusVirtual;
    if (devicePath.find("/usb") != std::string::npos)
        return BusUsb;
    if (devicePath.find("/ata") != std::string::npos)
        return StartsWith(name, "sr") ? BusAtapi : BusSata;
    return BusScsi;
}

// the kernel names the backing file of a loop whose file was deleted "<path> (deleted)"
constexpr std::string_view kDeletedMark = " (deleted)";

bool OverDeletedFile(const std::string& backing)
{
    return backing.size() > kDeletedMark.size()
        && backing.compare(backing.size() - kDeletedMark.size(), kDeletedMark.size(), kDeletedMark) == 0;
}

} // namespace

FixtureCatalog::FixtureCatalog(std::string file, std::string sysRoot, std::string devRoot)
    : file_(std::move(file))
    , sysRoot_(std::move(sysRoot))
    , devRoot_(std::move(devRoot))
{
}

std::vector<CatalogDisk> FixtureCatalog::Disks()
{
    // The map sorts by disk number and keeps its elements in place, so current stays valid while
    // further sections are added; a repeated [diskN] continues the earlier entry.
    std::map<uint32_t, CatalogDisk> disks;
    std::ifstream in(file_);
    CatalogDisk* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (auto semicolon = line.find(';'); semicolon != std::string::npos)
            line.resize(semicolon); // a comment
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // Keys below a section that is not a valid disk are dropped rather than added to the
            // disk before it.
            current = nullptr;
            const std::string section = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string();
            if (StartsWith(section, "disk")) {
                // "disk12" gives 12; "disk" or "diskA" gives UINT32_MAX and the section is
                // ignored.
                const uint32_t n = Number(section.substr(4), UINT32_MAX);
                if (n != UINT32_MAX) {
                    current = &disks[n];
                    current->number = n;
                }
            }
            continue;
        }
        const auto equals = line.find('=');
        if (!current || equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        if (key == "path")
            current->path = value;
        else if (key == "heads")
            current->heads = Number(value, current->heads);
        else if (key == "sectors_per_track")
            current->sectorsPerTrack = Number(value, current->sectorsPerTrack);
        else if (key == "kind") {
            current->isCdRom = value == "cdrom";
            current->isFloppy = value == "floppy";
        }
    }
    std::vector<CatalogDisk> out;
    for (auto& [n, d] : disks) {
        if (d.path.empty())
            continue;
        struct stat st
        {
        };
        d.isFile = stat(d.path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode);
        d.model = d.path.substr(d.path.rfind('/') + 1);
        // files and the loop devices tests attach are file-backed
        d.busType = d.isFile || StartsWith(d.model, "loop") ? BusFileBackedVirtual : BusUnknown;
        out.push_back(d);
    }
    AddServiceDisks(out);
    return out;
}

void FixtureCatalog::AddServiceDisks(std::vector<CatalogDisk>& out) const
{
    const char* runtime = std::getenv("HALVARD_RUNTIME_DIR");
    // The kernel reports resolved paths for backing files, so the folder is resolved before the
    // comparison. The string from realpath is malloc'ed and must be freed here.
    char* real = runtime && *runtime ? realpath(runtime, nullptr) : nullptr;
    if (!real)
        return;
    // The closing slash keeps "/run/ab" from matching a file in "/run/abc".
    const std::string prefix = std::string(real) + "/";
    free(real);
    std::vector<std::string> names;
    if (DIR* d = opendir((sysRoot_ + "/block").c_str())) {
        while (dirent* e = readdir(d))
            if (StartsWith(e->d_name, "loop"))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    uint32_t next = 0;
    // Listed disks 0 and 4 make the first loop 5; with nothing listed it is 0.
    for (const CatalogDisk& d : out)
        next = std::max(next, d.number + 1);
    for (const std::string& name : names) {
        const std::string backing = FirstLine(sysRoot_ + "/block/" + name + "/loop/backing_file");
        const std::string path = devRoot_ + "/" + name;
        // An unattached loop has no backing file and fails the prefix test. Device paths are
        // compared as text with those in the catalog.
        if (!StartsWith(backing, prefix.c_str()) || OverDeletedFile(backing)
            || std::any_of(out.begin(), out.end(), [&](const CatalogDisk& d) { return d.path == path; }))
            continue;
        CatalogDisk disk;
        disk.number = next++;
        disk.path = path;
        disk.model = name;
        disk.busType = BusFileBackedVirtual;
        disk.backingFile = backing;
        out.push_back(disk);
    }
}

SysfsCatalog::SysfsCatalog(std::string root, std::string devRoot)
    : root_(std::move(root))
    , devRoot_(std::move(devRoot))
{
}

std::vector<CatalogDisk> SysfsCatalog::Disks()
{
    std::vector<std::string> names;
    if (DIR* d = opendir((root_ + "/block").c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            for (const char* prefix : { "sd", "vd", "xvd", "nvme", "mmcblk", "sr", "fd", "loop" })
                if (StartsWith(name, prefix)) {
                    names.push_back(name);
                    break;
                }
        }
        closedir(d);
    }
    // Numbers follow text order, in which "loop0" precedes "sda": attaching a loop can move the
    // numbers of the disks after it.
    std::sort(names.begin(), names.end());
    std::vector<CatalogDisk> out;
    for (const auto& name : names) {
        const std::string dir = root_ + "/block/" + name;
        CatalogDisk disk;
        if (StartsWith(name, "loop")) {
            disk.backingFile = FirstLine(dir + "/loop/backing_file");
            // a loop with nothing behind it is no disk
            if (disk.backingFile.empty())
                continue;
            disk.backingDeleted = OverDeletedFile(disk.backingFile);
        }
        char link[4096];
        // The link's target runs through the device's bus folders, which BusOf searches. readlink
        // adds no terminating zero, hence the explicit length.
        const ssize_t n = readlink(dir.c_str(), link, sizeof link - 1);
        const std::string devicePath = n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
        // Taken from the output size, so skipped loops leave no gaps.
        disk.number = static_cast<uint32_t>(out.size());
        disk.path = devRoot_ + "/" + name;
        disk.isCdRom = StartsWith(name, "sr");
        disk.isFloppy = StartsWith(name, "fd");
        disk.busType = BusOf(name, devicePath);
        const std::string vendor = FirstLine(dir + "/device/vendor"), model = FirstLine(dir + "/device/model");
        disk.model = Trim(vendor + " " + model);
        if (disk.model.empty())
            disk.model = name;
        if (disk.backingDeleted) {
            // "/tmp/a.img (deleted)" is cut to "/tmp/a.img" for the display name; backingFile
            // keeps the mark.
            const std::string file = disk.backingFile.substr(0, disk.backingFile.size() - kDeletedMark.size());
            disk.model = name + " (Datei gelöscht: " + file + ")";
        }
        out.push_back(disk);
    }
    return out;
}

bool CatalogFileInForce()
{
    const char* file = std::getenv("HALVARD_DEVICE_CATALOG");
    // A variable set to empty text counts as unset.
    return file && *file;
}

std::unique_ptr<DeviceCatalog> SystemDeviceCatalog()
{
    if (CatalogFileInForce())
        return std::make_unique<FixtureCatalog>(std::getenv("HALVARD_DEVICE_CATALOG"));
    return std::make_unique<SysfsCatalog>();
}

} // namespace native
