// Reads the largest volume of an image through the mount service's source, as the loop
// device asks for it: several readers take the next request of 1 MiB in turn, as FUSE
// serves the loop's requests on several threads; no kernel copies the data on.
//   mount_source_tool IMAGE [READERS] [ROUNDS]
// Prints per round "round N: S s, M MiB/s" and the best as "source-read: S s". Images
// without password only.
#include "gui/src/mountd/CImageObjectSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s IMAGE [READERS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::u16string path = std::filesystem::absolute(argv[1]).u16string();
    const unsigned readers = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 10;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    constexpr size_t kRequest = 1 << 20;
    // the volume: the largest object the image shows as a volume
    std::unique_ptr<image::CImageObjectSource> source;
    for (uint32_t id = 1; id < 64; ++id) {
        std::unique_ptr<image::CImageObjectSource> candidate;
        if (image::CImageObjectSource::Open({ { { path }, std::nullopt } }, 0, id, candidate) == 0
            && (!source || candidate->Size() > source->Size()))
            source = std::move(candidate);
    }
    if (!source || readers == 0) {
        std::fprintf(stderr, "mount_source_tool: no volume in %s\n", argv[1]);
        return 1;
    }
    const uint64_t size = source->Size();
    double best = 0;
    for (int round = 1; round <= rounds; ++round) {
        // a fresh source each round: nothing decoded is kept from the last one
        if (round > 1) {
            std::unique_ptr<image::CImageObjectSource> again;
            for (uint32_t id = 1; id < 64 && !again; ++id) {
                std::unique_ptr<image::CImageObjectSource> candidate;
                if (image::CImageObjectSource::Open({ { { path }, std::nullopt } }, 0, id, candidate) == 0
                    && candidate->Size() == size)
                    again = std::move(candidate);
            }
            source = std::move(again);
        }
        std::atomic<uint64_t> next { 0 };
        std::atomic<int> failed { 0 };
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < readers; ++t)
            threads.emplace_back([&] {
                std::vector<uint8_t> buffer(kRequest);
                for (;;) {
                    const uint64_t at = next.fetch_add(kRequest);
                    if (at >= size)
                        return;
                    if (source->Read(at, buffer.data(), std::min<uint64_t>(kRequest, size - at)) != 0)
                        ++failed;
                }
            });
        for (std::thread& t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed) {
            std::fprintf(stderr, "mount_source_tool: %d reads failed\n", failed.load());
            return 1;
        }
        std::printf("round %d: %.3f s, %.0f MiB/s\n", round, seconds, size / 1048576.0 / seconds);
        best = round == 1 ? seconds : std::min(best, seconds);
    }
    std::printf("source-read: %.3f s for %.0f MiB\n", best, size / 1048576.0);
    return 0;
}
