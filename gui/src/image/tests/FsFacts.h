#pragma once
// What outside readers say about a file-system image: the blocks dumpe2fs reports used on
// ext4, and the sectors before the data area and the clusters the first FAT marks on
// FAT16 (read from the boot sector and the table themselves).
#include "testing/HostFacilities.h"

#include <cstdint>
#include <cstdio>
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
    auto u16 = [b](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    const uint32_t sector = u16(11), perCluster = b[13], reserved = u16(14), fats = b[16];
    const uint32_t rootSectors = (u16(17) * 32 + sector - 1) / sector;
    const uint32_t totalSectors = u16(19) ? u16(19) : uint32_t(b[32] | b[33] << 8 | b[34] << 16 | b[35] << 24);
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

} // namespace image_test
