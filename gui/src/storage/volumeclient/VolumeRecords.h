#pragma once
// The records the volume client exchanges with the disk-management service: method numbers,
// argument lists, request records, and the object records read from its answers.
#include "gui/src/storage/volumeclient/CVolumeClient.h"

#include "platform/rtl/Endian.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace volumeclient::wire {

// method numbers of the service, old mode / new mode
struct Method
{
    uint32_t old, now;
};
constexpr Method kPrepare { 74, 71 }, kRefreshFirst { 75, 72 }, kRefreshSecond { 73, 70 };
constexpr Method kEnumDisks { 3, 3 }, kEnumRegions { 4, 4 }, kEnumVolumes { 13, 13 }, kVolumeName { 33, 32 };
constexpr Method kEnumVolumesAgain { 28, 27 }, kEnumFileSystems { 24, 24 }, kEnumLetters { 21, 21 };
constexpr Method kEnumPaths { 78, 75 }, kSignOff { 72, 69 };
constexpr Method kInitialize { 9, 9 }, kToDynamic { 39, 41 }, kToBasic { 40, 42 }, kDiskOperation { 41, 43 };
constexpr Method kVolumeOperation { 52, 49 }, kDeleteDynamicVolume { 35, 34 }, kDeleteVolume { 15, 15 };
constexpr Method kCreatePartition { 7, 7 }, kCreateExtended { 5, 5 }, kDeletePartition { 8, 8 };
constexpr Method kSetActive { 10, 10 }, kFormat { 26, 26 }, kAssignLetter { 22, 22 };
constexpr Method kCreateVolume { 32, 31 }, kExtendVolume { 34, 33 };

constexpr size_t kDiskOld = 116, kDiskNew = 144, kRegionOld = 88, kRegionNew = 136, kVolume = 64;
constexpr size_t kFileSystem = 72, kLetter = 48, kPath = 24, kPartitionRequest = 56, kFileSystemRequest = 72;
constexpr uint64_t kMiB = 1 << 20;

// an argument list of the service's requests
class Args
{
public:
    Args& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Args& U16(uint16_t v)
    {
        uint8_t b[2];
        rtl::PutLe16(b, v);
        return Raw(b, 2);
    }
    Args& U32(uint32_t v)
    {
        uint8_t b[4];
        rtl::PutLe32(b, v);
        return Raw(b, 4);
    }
    Args& U64(uint64_t v)
    {
        uint8_t b[8];
        rtl::PutLe64(b, v);
        return Raw(b, 8);
    }
    Args& Block(const std::vector<uint8_t>& b)
    {
        U32(uint32_t(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Args& Text(const std::u16string& s)
    {
        U32(uint32_t(s.size()));
        for (const char16_t c : s)
            U16(c);
        return *this;
    }
    // copied in after a resize: GCC 12 at -O2 takes an insert of a few bytes from the stack
    // for an overflow of the vector (a false -Wstringop-overflow)
    Args& Raw(const void* p, size_t n)
    {
        if (n == 0)
            return *this; // an empty run may come without a buffer
        const size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, p, n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// Where the change stamp stands in an object record.
constexpr size_t DiskStampAt(bool newForm)
{
    return newForm ? 104 : 80;
}
constexpr size_t RegionStampAt(bool newForm)
{
    return newForm ? 104 : 64;
}
constexpr size_t kVolumeStampAt = 40, kFileSystemStampAt = 40;

// the UTF-16 text of chars units at p
std::u16string Text(const uint8_t* p, size_t chars);
// the record of a partition request, built from a region
std::vector<uint8_t> PartitionRequest(const CRegion& region, uint32_t type, uint64_t length);
// the file-system request record; the label follows it in the argument list
std::vector<uint8_t> FileSystemRequest(uint32_t type, uint32_t allocationUnit, bool compress, size_t labelChars);
// The objects of the service's answers and notifications, read from their records; false
// for a record too short for its fixed fields or its texts.
bool ParseDisk(const uint8_t* d, size_t n, bool newForm, CDisk& disk);
bool ParseRegion(const uint8_t* d, size_t n, bool newForm, CRegion& region);
bool ParseVolume(const uint8_t* d, size_t n, CVolume& volume);
bool ParseFileSystem(const uint8_t* d, size_t n, CFileSystem& fs);
bool ParseLetter(const uint8_t* d, size_t n, CDriveLetter& letter);
bool ParsePath(const uint8_t* d, size_t n, CAccessPath& path);

} // namespace volumeclient::wire
