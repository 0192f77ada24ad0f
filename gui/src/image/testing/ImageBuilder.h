#pragma once
// Writes small images for tests from a description: the header and object table of every
// segment, runs of gap, zero, plain, compressed, enciphered and parent-reference blocks with
// their index records, and the trailers.
#include "gui/src/image/format/ImageRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image_test {

struct BlockLayout
{
    // Skip writes no record: its intervals get index entry 0
    enum Kind { Gap, Zero, Plain, Compressed, Enciphered, ParentReference, Skip };
    Kind kind = Plain;
    uint32_t length = 0; // object bytes the block stands for
    // Plain, Compressed: the object data (length bytes); Enciphered: the stored bytes;
    // ParentReference: the block's data when its MD5 is to be stored
    std::vector<uint8_t> data;
    int8_t parent = -1; // ParentReference: -1 the direct parent, -2 the one before ...
    bool withDigest = false; // ParentReference: store the MD5 of data
};

struct RunLayout
{
    uint16_t type = image::RecordRegionStart; // 6 region, 7 volume
    uint32_t object = 0;
    uint64_t base = 0; // object position of the run's first block
    uint64_t interval = 65536;
    std::vector<BlockLayout> blocks;
};

struct ImageLayout
{
    image::HeaderRecord header;
    image::ObjectTable table;
    std::vector<std::vector<RunLayout>> segments; // the runs of each segment file
    bool compressHeaders = false; // header and object table with LZNT1
};

// The bytes of every segment file. A Compressed block that does not shrink is written as
// plain data. Index entries point at the block that starts at each interval boundary
// (0 when none starts there).
std::vector<std::vector<uint8_t>> BuildImageSegments(const ImageLayout& layout);

// Writes the segments as name, name(1) ... into folder; returns the paths.
std::vector<std::string> WriteImageSegments(
    const ImageLayout& layout, const std::string& folder, const std::string& name);

} // namespace image_test
