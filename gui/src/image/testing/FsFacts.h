#pragma once
// What outside readers say about a file-system image: the blocks dumpe2fs reports used on
// ext4; the sectors before the data area and the clusters the first FAT marks on FAT16
// (read from the boot sector and the table themselves, or where fsck.fat -v places them);
// the clusters an NTFS volume's $Bitmap marks (ntfscat), of the size ntfscluster names;
// the SHA-256 of every file a volume holds.
#include "platform/rtl/Endian.h"
#include "testing/HostFacilities.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace image_test {

// one flag per block of blockSize bytes; empty when dumpe2fs fails
inline std::vector<bool> Ext4UsedBlocks(const std::string& image, uint64_t imageBytes, uint64_t blockSize)
{
    const auto result = testing_support::RunTool({ "dumpe2fs", image });
    if (result.exitCode != 0)
        return {};
    std::vector<bool> used(imageBytes / blockSize, true);
    const std::regex freeLine(R"(^\s+Free blocks: (.*)$)");
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, freeLine))
            continue;
        std::istringstream ranges(m[1].str());
        for (std::string range; std::getline(ranges, range, ',');) {
            unsigned long long a = 0, b = 0;
            const int n = std::sscanf(range.c_str(), " %llu-%llu", &a, &b);
            if (n < 1)
                continue;
            if (n == 1)
                b = a;
            for (uint64_t k = a; k <= b && k < used.size(); ++k)
                used[k] = false;
        }
    }
    return used;
}

// one flag per 512-byte sector of a FAT16 image (bytes in a vector or a string)
template<class Bytes> std::vector<bool> Fat16UsedSectors(const Bytes& bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    auto u16 = [b](size_t at) { return uint32_t(rtl::GetLe16(b + at)); };
    const uint32_t sector = u16(11), perCluster = b[13], reserved = u16(14), fats = b[16];
    const uint32_t rootSectors = (u16(17) * 32 + sector - 1) / sector;
    const uint32_t totalSectors = u16(19) ? u16(19) : rtl::GetLe32(b + 32);
    const uint32_t firstData = reserved + fats * u16(22) + rootSectors;
    const uint32_t clusters = (totalSectors - firstData) / perCluster;
    std::vector<bool> used(bytes.size() / 512, false);
    for (uint32_t s = 0; s < firstData; ++s)
        used[s] = true;
    for (uint32_t c = 0; c < clusters; ++c)
        if (u16(reserved * sector + 2 * (c + 2)) != 0)
            for (uint32_t s = 0; s < perCluster; ++s)
                used[firstData + c * perCluster + s] = true;
    for (size_t s = firstData + size_t(clusters) * perCluster; s < used.size(); ++s)
        used[s] = true; // the tail past the last cluster
    return used;
}

// One flag per 512-byte sector of a FAT16 volume file, with the layout fsck.fat -v reports:
// everything before its data area, and the clusters its first FAT marks. Empty when
// fsck.fat fails or names no layout.
inline std::vector<bool> Fat16UsedSectorsByFsck(const std::string& volume, const std::string& bytes)
{
    const auto result = testing_support::RunTool({ "fsck.fat", "-n", "-v", volume });
    std::smatch m;
    unsigned long long fatStart = 0, dataStart = 0, clusters = 0, clusterBytes = 0;
    if (!testing_support::NumberAfter(result.output, "First FAT starts at byte", fatStart)
        || !testing_support::NumberAfter(result.output, "Data area starts at byte", dataStart)
        || !std::regex_search(result.output, m, std::regex(R"((\d+) bytes per cluster)")))
        return {};
    clusterBytes = std::stoull(m[1].str());
    if (!std::regex_search(result.output, m, std::regex(R"((\d+) data clusters)")))
        return {};
    clusters = std::stoull(m[1].str());
    std::vector<bool> used(bytes.size() / 512, false);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    for (uint64_t s = 0; s < dataStart / 512 && s < used.size(); ++s)
        used[s] = true;
    for (uint64_t c = 0; c < clusters; ++c) {
        const uint64_t entry = fatStart + 2 * (c + 2);
        if (entry + 1 >= bytes.size() || rtl::GetLe16(b + entry) == 0)
            continue;
        for (uint64_t s = 0; s < clusterBytes / 512; ++s)
            if (const uint64_t at = dataStart / 512 + c * clusterBytes / 512 + s; at < used.size())
                used[at] = true;
    }
    for (uint64_t s = dataStart / 512 + clusters * clusterBytes / 512; s < used.size(); ++s)
        used[s] = true; // the tail past the last cluster
    return used;
}

// One flag per cluster of an NTFS volume file, as its $Bitmap marks them; the cluster size
// as ntfscluster -i names it. Empty when either tool fails.
inline std::vector<bool> NtfsUsedClusters(const std::string& volume, uint64_t volumeBytes, uint64_t& clusterBytes)
{
    const auto info = testing_support::RunTool({ "ntfscluster", "-i", volume });
    unsigned long long bytes = 0;
    if (info.exitCode != 0 || !testing_support::NumberAfter(info.output, "bytes per cluster", bytes) || bytes == 0)
        return {};
    clusterBytes = bytes;
    const auto bitmap = testing_support::RunTool({ "ntfscat", volume, "$Bitmap" });
    if (bitmap.exitCode != 0)
        return {};
    std::vector<bool> used(volumeBytes / clusterBytes, false);
    for (size_t c = 0; c < used.size() && c / 8 < bitmap.output.size(); ++c)
        used[c] = (static_cast<uint8_t>(bitmap.output[c / 8]) >> (c % 8)) & 1;
    return used;
}

// The used units of a fixture partition's file system (1: FAT16 sectors, 2: ext4 blocks,
// else NTFS clusters), as the outside tools read them from the partition's bytes kept in
// the file volume; unit gets their size. Empty when a tool fails.
inline std::vector<bool> FixtureUsedUnits(
    uint32_t partition, const std::string& volume, const std::string& bytes, uint64_t& unit)
{
    unit = 512;
    if (partition == 1)
        return Fat16UsedSectorsByFsck(volume, bytes);
    if (partition == 2) {
        unsigned long long blockSize = 0;
        if (!testing_support::NumberAfter(
                testing_support::RunTool({ "dumpe2fs", "-h", volume }).output, "Block size:", blockSize)
            || blockSize == 0)
            return {};
        unit = blockSize;
        return Ext4UsedBlocks(volume, bytes.size(), blockSize);
    }
    return NtfsUsedClusters(volume, bytes.size(), unit);
}

// The outside checker of a fixture partition's file system, without repairs.
inline testing_support::ToolResult CheckFixtureFileSystem(uint32_t partition, const std::string& volume)
{
    return partition == 1 ? testing_support::RunTool({ "fsck.fat", "-n", volume })
        : partition == 2  ? testing_support::RunTool({ "e2fsck", "-fn", volume })
                          : testing_support::RunTool({ "ntfsfix", "-n", volume });
}

// Every file of a fixture partition's file system by its path, with the SHA-256 sha256sum
// gives its bytes. The files are first copied under scratch by the outside readers
// (mcopy, debugfs rdump, ntfsls and ntfscat). Empty when a reader fails.
inline std::map<std::string, std::string> FixtureFileDigests(
    uint32_t partition, const std::string& volume, const std::filesystem::path& scratch)
{
    using testing_support::RunTool;
    namespace fs = std::filesystem;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    bool copied = false;
    if (partition == 1) {
        copied = RunTool({ "mcopy", "-s", "-n", "-i", volume, "::/*", scratch.string() + "/" }).exitCode == 0;
    } else if (partition == 2) {
        copied = RunTool({ "debugfs", "-R", "rdump / " + scratch.string(), volume }).exitCode == 0;
    } else {
        // ntfsls -R -F: a "PATH:" line opens each directory, its subdirectories end in "/"
        const auto list = RunTool({ "ntfsls", "-R", "-F", volume });
        copied = list.exitCode == 0;
        std::istringstream lines(list.output);
        std::string dir;
        for (std::string line; copied && std::getline(lines, line);) {
            if (line.empty() || line.back() == '/')
                continue;
            if (line.back() == ':') {
                dir = line.substr(0, line.size() - 1);
                continue;
            }
            const std::string name = (dir == "/" ? "" : dir) + "/" + line;
            const auto bytes = RunTool({ "ntfscat", volume, name });
            copied = bytes.exitCode == 0;
            fs::create_directories((scratch.string() + name.substr(0, name.rfind('/'))));
            std::ofstream(scratch.string() + name, std::ios::binary) << bytes.output;
        }
    }
    if (!copied)
        return {};
    const auto sums = RunTool({ "find", scratch.string(), "-type", "f", "-exec", "sha256sum", "{}", "+" });
    std::map<std::string, std::string> out;
    std::istringstream lines(sums.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 66 + scratch.string().size())
            out[line.substr(66 + scratch.string().size())] = line.substr(0, 64);
    return out;
}

} // namespace image_test
