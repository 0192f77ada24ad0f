// Makes a 1 GiB sector image with the test image builder (plain or LZNT1 blocks, eight
// segment files of 128 MiB) and validates an image as the engine does, printing the
// result, the time and the peak memory.
//   image_validate_tool make <folder> plain|lznt1
//   image_validate_tool validate <first segment>
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/testing/ImageBuilder.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "gui/src/storage/windows_system/DeviceRegistration.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// Builds a synthetic sector image on disk, or runs the engine's validation over one and reports
// status, time and memory. Building makes one pass per segment file: it generates that segment's
// blocks, has the builder lay out the image and writes out a single segment, so the block data of
// just one segment is held at a time. Validation depends on the files made earlier and on the same
// compression number, 1, in the image header and the codec registration.
constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kImageSize = 1024 * kMiB;
constexpr uint64_t kSegments = 8;
constexpr uint32_t kBlock = 65536;

// a block of data: incompressible noise, or text-like data LZNT1 halves
std::vector<uint8_t> BlockData(uint64_t index, bool compressible)
{
    // The same index gives the same bytes, so repeated builds have identical block data. The + 1
    // keeps index 0 from starting at zero, a state the xorshift steps below can't leave.
    std::vector<uint8_t> v(kBlock);
    uint64_t x = index * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < v.size();) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        if (!compressible) {
            // One state yields eight bytes, lowest first, so a 65536-byte block takes 8192 steps.
            for (int b = 0; b < 8 && i < v.size(); ++b)
                v[i++] = static_cast<uint8_t>(x >> (8 * b));
            continue;
        }
        // words from a small vocabulary with some noise between them
        static const char* words[] = { "Rechnung ", "Kunde ", "Artikel ", "Menge ", "Preis ", "Summe ", "\r\n" };
        const char* w = words[x % 7];
        // The bound cuts the last word short where the block ends, so the block keeps its exact
        // size.
        for (const char* p = w; *p && i < v.size(); ++p)
            v[i++] = static_cast<uint8_t>(*p);
        // Two bits of the state decide, so about one word in four is followed by a noise byte.
        if (i < v.size() && (x >> 20) % 4 == 0)
            v[i++] = static_cast<uint8_t>(x >> 32);
    }
    return v;
}

int Make(const std::string& folder, bool compressible)
{
    image_test::ImageLayout layout;
    layout.header.guid.fill(0x42);
    layout.header.user = u"bench";
    layout.header.computer = u"bench";
    layout.header.compression = compressible ? 1 : 0;
    // One MiB more than a segment's data: 1024 / 8 + 1 = 129 MiB.
    layout.header.splitSize = kImageSize / kSegments + kMiB;
    image::DriveWithRegions d;
    d.drive.objectNumber = 1;
    d.drive.bytesPerSector = 512;
    // The drive has to hold the region and the MiB in front of it: 1025 MiB / 512 = 2099200
    // sectors.
    d.drive.sectorCount = (kImageSize + kMiB) / 512;
    d.drive.kind = 1;
    d.regions = { { 2, kMiB, kImageSize, 0 } };
    layout.table.drives = { d };
    const uint64_t perSegment = kImageSize / kSegments;
    const std::string name = "x.kzi";
    for (uint64_t k = 0; k < kSegments; ++k) {
        // the builder writes all segments; only segment k gets its blocks in this pass
        layout.segments.assign(kSegments, {});
        // The object number matches the 2 in the region above. The base is the segment's share of
        // the data, so segment 3 starts at 384 MiB.
        image_test::RunLayout run;
        run.object = 2;
        run.base = k * perSegment;
        run.interval = kMiB;
        for (uint64_t b = 0; b < perSegment / kBlock; ++b) {
            image_test::BlockLayout block;
            block.kind = compressible ? image_test::BlockLayout::Compressed : image_test::BlockLayout::Plain;
            block.length = kBlock;
            // The index counts through the whole image, not the segment: with 2048 blocks in each,
            // block 5 of segment 1 is 2053. Restarting at 0 would repeat the same data in all the
            // files.
            block.data = BlockData(k * (perSegment / kBlock) + b, compressible);
            run.blocks.push_back(std::move(block));
        }
        layout.segments[k] = { std::move(run) };
        auto segments = image_test::BuildImageSegments(layout);
        // The first file is x.kzi, the next ones x(1).kzi to x(7).kzi. Validation is given the
        // first.
        const std::string path = folder + "/" + (k == 0 ? name : "x(" + std::to_string(k) + ").kzi");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(segments[k].data()), static_cast<std::streamsize>(segments[k].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

int Validate(const char* path)
{
    windows_system::CDeviceFactory devices;
    windows_system::RegisterNativeFileSystem(&devices, windows_system::DeviceKindNativeFileSystem, nullptr);
    compression::CompressionFactory compressions;
    compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
    windows_system::CNativeFileSystem first;
    basement::CUString name = basement::FromUtf8(path);
    if (first.Open(name.Buffer, image::kImageReadAccess, image::kImageReadShare, image::kImageReadOptions) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    // The clock starts after the first segment is open, so registration and that open aren't part
    // of the time.
    const auto start = std::chrono::steady_clock::now();
    image::CSectorImageReader reader(image::ImageKindUsedSectors);
    const native::NTSTATUS st = reader.Validate(&first, &devices, &compressions, true, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The peak covers the process since its start, not just the validation. Linux gives ru_maxrss
    // in KiB, which the printed label relies on.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("status 0x%08X code %d seconds %.2f peak-rss-kib %ld\n", st,
        basement::CErrorInformation::GetInstance().GetCode(), seconds, usage.ru_maxrss);
    return st == 0 || st == image::StatusDataNotVerified ? 0 : 1; // the builder writes no digests
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return Make(argv[2], std::strcmp(argv[3], "lznt1") == 0);
    if (argc == 3 && std::strcmp(argv[1], "validate") == 0)
        return Validate(argv[2]);
    std::fprintf(stderr, "usage: %s make <folder> plain|lznt1 | validate <first segment>\n", argv[0]);
    return 2;
}
