#pragma once
// Images of one volume for the tests of the service: a drive (object 1) with one region
// (object 2) at 1 MiB that carries the volume (object 3), written by the image builder; each
// 64 KiB of the volume a compressed block, all-zero stretches as gaps.
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/testing/ImageBuilder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mountd_test {

inline constexpr uint32_t kDrive = 1;
inline constexpr uint32_t kRegion = 2;
inline constexpr uint32_t kVolume = 3;
inline constexpr uint64_t kRegionStart = 1048576;
inline constexpr uint32_t kInterval = 65536;

inline image_test::ImageLayout VolumeLayout(uint64_t volumeSize, uint8_t guidByte = 7)
{
    image_test::ImageLayout layout;
    layout.header.guid.fill(guidByte);
    layout.header.user = u"anna";
    layout.header.computer = u"pc1";
    layout.header.compression = compression::CompressionLZNT1Standard;
    image::DriveWithRegions d;
    d.drive.objectNumber = kDrive;
    d.drive.bytesPerSector = 512;
    d.drive.sectorCount = (kRegionStart + volumeSize + kRegionStart) / 512;
    d.drive.kind = 1;
    d.regions = { { kRegion, kRegionStart, volumeSize, 4 } };
    layout.table.drives = { d };
    image::VolumeRecord v;
    v.objectNumber = kVolume;
    v.size = volumeSize;
    v.clusterSize = 4096;
    v.totalClusters = volumeSize / 4096;
    v.flags = 8; // a basic partition
    v.regions = { kRegion };
    layout.table.volumes = { v };
    return layout;
}

// the blocks of bytes, one per interval: zero stretches as gaps, the rest compressed
inline std::vector<image_test::BlockLayout> VolumeBlocks(const std::vector<uint8_t>& bytes)
{
    std::vector<image_test::BlockLayout> blocks;
    for (size_t at = 0; at < bytes.size(); at += kInterval) {
        const size_t n = std::min<size_t>(kInterval, bytes.size() - at);
        image_test::BlockLayout b;
        b.length = static_cast<uint32_t>(n);
        const bool zero = std::all_of(bytes.begin() + at, bytes.begin() + at + n, [](uint8_t c) { return c == 0; });
        b.kind = zero ? image_test::BlockLayout::Gap : image_test::BlockLayout::Compressed;
        if (!zero)
            b.data.assign(bytes.begin() + at, bytes.begin() + at + n);
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// Writes an image of the volume bytes as folder/name; returns the path of its first part.
inline std::string WriteVolumeImage(
    const std::vector<uint8_t>& bytes, const std::string& folder, const std::string& name)
{
    image_test::ImageLayout layout = VolumeLayout(bytes.size());
    image_test::RunLayout run;
    run.type = image::RecordVolumeStart;
    run.object = kVolume;
    run.interval = kInterval;
    run.blocks = VolumeBlocks(bytes);
    layout.segments = { { run } };
    return image_test::WriteImageSegments(layout, folder, name).front();
}

} // namespace mountd_test
