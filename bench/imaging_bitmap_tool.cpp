// Reads the whole allocation bitmap of a volume image and walks its used runs, as the
// image writer does before it reads the used clusters. Prints clusters, used and runs.
#include "gui/src/storage/windows_system/CNativeFileSystem.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <volume image or device>\n", argv[0]);
        return 2;
    }
    basement::CUString path = basement::FromUtf8(argv[1]);
    windows_system::CNativeFileSystem volume;
    if (volume.Open(path.Buffer, native::GENERIC_READ | native::SYNCHRONIZE, 7, 0x60) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    uint64_t units = volume.GetAllocationUnits();
    std::vector<uint8_t> bits(units / 8 + 1);
    if (volume.GetVolumeBitmap(units, bits.data(), 0) != 0) {
        std::fprintf(stderr, "no bitmap\n");
        return 1;
    }
    uint64_t start = 0, length = 0, used = 0, runs = 0;
    for (;;) {
        volume.GetNextUsedClusterRun(&start, &length);
        if (length == 0)
            break;
        used += length;
        ++runs;
        start += length;
    }
    std::printf("clusters %llu used %llu runs %llu\n", static_cast<unsigned long long>(units),
        static_cast<unsigned long long>(used), static_cast<unsigned long long>(runs));
    return 0;
}
