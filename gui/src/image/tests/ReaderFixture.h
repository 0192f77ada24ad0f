/*
 * Supplies what a reader test needs from layout to opened image. The free functions assemble an
 * ImageLayout from blocks, runs and a table with one drive, region and volume; Put turns it into
 * segment files on the memory disk, and Open starts a reader on the first of them. SetUp points
 * the shared disk pointer at the fixture's own disk and fills the factories, so it has to run
 * before either.
 */
#pragma once
// Images in memory for the tests of the sector image reader: the factories of the engine
// (devices over the memory disk, LZNT1, AES), a scripted client, and small builder images.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/testing/ImageBuilder.h"
#include "gui/src/image/testing/MemoryDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace image_test {

using image::BlockReadResult;
using image::CSectorImageReader;

inline constexpr uint32_t kBlock = 65536;
inline constexpr uint32_t kDrive = 1;
inline constexpr uint32_t kRegion = 2;
inline constexpr uint32_t kVolume = 3;

// bytes that LZNT1 shrinks, different for every seed
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    // Runs of seven equal bytes that repeat after 91 bytes. With seed 2 the first run is 2 % 13 +
    // 2 = 4 and the next one 5.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i / 7 + seed) % 13 + seed);
    return v;
}

// bytes LZNT1 cannot shrink
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    // A xorshift generator never leaves the state 0, and the + 1 keeps seed 0 away from it by
    // starting at 1. Equal seeds give equal bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

// The length is the range the block covers, not the size of data; gaps and zero blocks pass a
// length alone.
inline BlockLayout Block(BlockLayout::Kind kind, uint32_t length, std::vector<uint8_t> data = {})
{
    BlockLayout b;
    b.kind = kind;
    b.length = length;
    b.data = std::move(data);
    return b;
}

inline BlockLayout ParentBlock(int8_t parent, uint32_t length, std::vector<uint8_t> digestOf = {})
{
    BlockLayout b;
    b.kind = BlockLayout::ParentReference;
    b.length = length;
    b.parent = parent;
    // Has to be read before the move on the next line empties digestOf. No bytes means a reference
    // without a digest.
    b.withDigest = !digestOf.empty();
    b.data = std::move(digestOf);
    return b;
}

// A drive (object 1) with one region (object 2, flags 4) that carries a volume (object 3)
// of regionLength bytes; the runs name the region unless they say otherwise.
inline ImageLayout RegionImage(uint64_t regionLength, uint8_t guidByte = 7)
{
    ImageLayout layout;
    layout.header.guid.fill(guidByte);
    layout.header.user = u"anna";
    layout.header.computer = u"pc1";
    layout.header.compression = compression::CompressionLZNT1Standard; // of the data blocks
    image::DriveWithRegions d;
    d.drive.objectNumber = kDrive;
    d.drive.bytesPerSector = 512;
    // The drive ends exactly where the region does: a region of 65536 bytes behind the first
    // 1048576 gives 2176 sectors.
    d.drive.sectorCount = (regionLength + 1048576) / 512;
    d.drive.kind = 1;
    d.regions = { { kRegion, 1048576, regionLength, 4 } };
    layout.table.drives = { d };
    image::VolumeRecord v;
    v.objectNumber = kVolume;
    v.size = regionLength;
    v.clusterSize = 4096;
    // Rounds down, so regionLength should be a multiple of 4096 for the volume's size and clusters
    // to agree.
    v.totalClusters = regionLength / 4096;
    v.letter = 'C';
    v.regions = { kRegion };
    layout.table.volumes = { v };
    return layout;
}

inline RunLayout MakeRun(uint32_t object, uint64_t base, std::vector<BlockLayout> blocks, uint64_t interval = kBlock)
{
    RunLayout r;
    // Any object other than kVolume gets a region run, so a further volume number would need a
    // change here.
    r.type = object == kVolume ? image::RecordVolumeStart : image::RecordRegionStart;
    r.object = object;
    r.base = base;
    r.interval = interval;
    r.blocks = std::move(blocks);
    return r;
}

class ReaderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk = &memory;
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        devices.Register<CountingDevice>(2, native::UNICODE_STRING {});
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
        encryptions.Register<encryption::CAESCFB256>(encryption::EncryptionAES256, native::UNICODE_STRING {});
        basement::CCommuncation::GetInstance().SetClient(&client, false);
    }
    void TearDown() override
    {
        // The client is a member of the fixture, so it is signed off before the fixture is
        // destroyed; the same goes for the disk pointer.
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        basement::CErrorInformation::GetInstance().Reset();
        disk = nullptr;
    }
    static int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }
    static void ResetErrors() { basement::CErrorInformation::GetInstance().Reset(); }

    // the segment files of layout as name, name(1) ... in /img
    void Put(const ImageLayout& layout, const std::u16string& name = u"x.kzi")
    {
        const auto segments = BuildImageSegments(layout);
        // Segment 1 of x.kzi becomes x(1).kzi, the number going before the last dot. A name
        // without a dot works for a single segment only, as substr throws for the missing
        // position.
        const size_t dot = name.rfind(u'.');
        for (size_t k = 0; k < segments.size(); ++k) {
            std::u16string n = name;
            if (k) {
                const std::string number = "(" + std::to_string(k) + ")";
                n = name.substr(0, dot) + std::u16string(number.begin(), number.end()) + name.substr(dot);
            }
            memory.files[u"/img/" + n] = segments[k];
        }
    }

    native::NTSTATUS Open(CSectorImageReader& reader, uint8_t options, const std::u16string& path = u"/img/x.kzi",
        const image::PasswordMap& passwords = {})
    {
        CountingDevice device;
        // Any failure to open the device comes back as this one status; everything later is the
        // reader's own result.
        if (device.Open(path.c_str(), 0, 0, 0) != native::STATUS_SUCCESS)
            return native::STATUS_OBJECT_NAME_NOT_FOUND;
        return reader.Initialize(&device, &devices, &compressions, options, true, &encryptions, passwords);
    }

    MemoryDisk memory;
    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    encryption::EncryptionFactory encryptions;
    ScriptedClient client;
};

} // namespace image_test
