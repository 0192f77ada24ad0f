// LZNT1 over a file in 64 KiB blocks, as the image pipeline compresses them.
//   lznt1_tool c IN   compressed stream to stdout: per block u32 length, u32 stored
//                     length (0: stored as it is, 0xFFFFFFFF: all zero), stored bytes
//   lznt1_tool d IN   the plain data back to stdout
//   lznt1_tool t [MiB] [RUNS] [FILE]
//                     decompression speed in memory, per kind of data: MiB blocks of each
//                     synthetic kind, of programs and libraries, of text files and (with
//                     FILE) of the file's first MiB; the best of RUNS passes over the
//                     blocks that compress, in MiB/s of output per second of this
//                     thread's processor time (defaults 16 MiB, 5 runs)
#include "gui/src/image/CImageBlockQueue.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/testing/BlockCorpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <time.h>
#include <vector>

using namespace compression;

namespace {

constexpr size_t kBlock = 65536;
// the room the image pipeline decodes a block into
constexpr uint32_t kDecodeRoom = image::BlockEntryBufferSize;

// processor time of this thread: other work on a shared core does not count
double ThreadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// bytes of the regular files under dirs whose names pass keep, up to want bytes
std::vector<uint8_t> ReadFiles(
    std::initializer_list<const char*> dirs, bool (*keep)(const std::filesystem::path&), size_t want)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const char* dir : dirs) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file(ec) && !it->is_symlink(ec) && keep(it->path()))
                files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::shuffle(files.begin(), files.end(), std::mt19937_64(78));
    std::vector<uint8_t> data;
    for (const auto& f : files) {
        if (data.size() >= want)
            break;
        std::ifstream in(f, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        data.insert(
            data.end(), bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), want - data.size())));
    }
    return data;
}

bool IsElf(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return std::memcmp(magic,
               "\x7f"
               "ELF",
               4)
        == 0;
}

bool IsText(const std::filesystem::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".txt" || ext == ".html" || ext == ".md"
        || p.filename() == "copyright";
}

// Compresses data in blocks and times the decompression of those that compress; prints
// one line for the kind and adds its plain bytes and seconds to the totals.
int TimeKind(const char* name, const std::vector<uint8_t>& data, int runs, double& totalBytes, double& totalSeconds)
{
    CLZNT1Standard codec;
    struct Packed
    {
        std::vector<uint8_t> bytes;
        size_t plain;
        size_t offset;
    };
    std::vector<Packed> blocks;
    size_t packedBytes = 0, plainBytes = 0;
    std::vector<uint8_t> packed(kDecodeRoom);
    for (size_t at = 0; at < data.size(); at += kBlock) {
        const size_t n = std::min(kBlock, data.size() - at);
        uint32_t len = static_cast<uint32_t>(packed.size());
        if (codec.Compress(data.data() + at, static_cast<uint32_t>(n), packed.data(), &len) != CompressionOk)
            continue;
        blocks.push_back({ std::vector<uint8_t>(packed.begin(), packed.begin() + len), n, at });
        packedBytes += len;
        plainBytes += n;
    }
    std::vector<uint8_t> out(kDecodeRoom);
    for (const Packed& b : blocks) {
        uint32_t len = kDecodeRoom;
        if (codec.Decompress(
                b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), out.data(), &len, static_cast<uint32_t>(b.plain))
                != CompressionOk
            || std::memcmp(out.data(), data.data() + b.offset, b.plain) != 0) {
            std::fprintf(stderr, "%s: a block decodes wrongly\n", name);
            return 1;
        }
    }
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const double start = ThreadSeconds();
        for (const Packed& b : blocks) {
            uint32_t len = kDecodeRoom;
            codec.Decompress(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), out.data(), &len,
                static_cast<uint32_t>(b.plain));
        }
        best = std::min(best, ThreadSeconds() - start);
    }
    const double mib = static_cast<double>(plainBytes) / (1 << 20);
    std::printf("%-10s %7.1f MiB/s  (%6.1f of %6.1f MiB compress, to %5.1f %%)\n", name, best > 0 ? mib / best : 0.0,
        mib, static_cast<double>(data.size()) / (1 << 20),
        plainBytes ? 100.0 * static_cast<double>(packedBytes) / static_cast<double>(plainBytes) : 0.0);
    totalBytes += static_cast<double>(plainBytes);
    totalSeconds += best;
    return 0;
}

int TimeDecompression(int argc, char** argv)
{
    const size_t want = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 16) << 20;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    double bytes = 0, seconds = 0;
    std::mt19937_64 rng(78);
    for (int k = 0; k < static_cast<int>(image_test::BlockKind::Kinds); ++k) {
        const auto kind = static_cast<image_test::BlockKind>(k);
        std::vector<uint8_t> data(want);
        for (size_t at = 0; at < want; at += kBlock)
            image_test::FillKind(kind, rng, data.data() + at, std::min(kBlock, want - at));
        if (TimeKind(image_test::KindName(kind), data, runs, bytes, seconds))
            return 1;
    }
    if (TimeKind("programs", ReadFiles({ "/usr/bin", "/usr/lib/x86_64-linux-gnu" }, IsElf, want), runs, bytes, seconds)
        || TimeKind("documents", ReadFiles({ "/usr/share/doc", "/usr/include" }, IsText, want), runs, bytes, seconds))
        return 1;
    if (argc > 4) {
        std::ifstream in(argv[4], std::ios::binary);
        std::vector<uint8_t> data(want);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<long>(want));
        data.resize(static_cast<size_t>(in.gcount()));
        if (TimeKind("corpus", data, runs, bytes, seconds))
            return 1;
    }
    std::printf("%-10s %7.1f MiB/s\n", "all", seconds > 0 ? bytes / (1 << 20) / seconds : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "t") == 0)
        return TimeDecompression(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "c") != 0 && std::strcmp(argv[1], "d") != 0)) {
        std::fprintf(stderr, "usage: %s c|d IN | t [MiB] [RUNS] [FILE]\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[2], "rb");
    if (!in)
        return 1;
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    CLZNT1Standard codec;
    std::vector<uint8_t> plain(kBlock), packed(kDecodeRoom);
    if (argv[1][0] == 'c') {
        size_t n;
        while ((n = std::fread(plain.data(), 1, plain.size(), in)) > 0) {
            uint32_t len = static_cast<uint32_t>(packed.size());
            const int32_t r = codec.Compress(plain.data(), static_cast<uint32_t>(n), packed.data(), &len);
            uint32_t header[2] = { static_cast<uint32_t>(n), 0 };
            const void* data = plain.data();
            size_t bytes = n;
            if (r == CompressionOk) {
                header[1] = len;
                data = packed.data();
                bytes = len;
            } else if (r == CompressionAllZero) {
                header[1] = 0xFFFFFFFF;
                bytes = 0;
            } else if (r != CompressionNoGain) {
                return 1;
            }
            std::fwrite(header, sizeof header, 1, stdout);
            std::fwrite(data, 1, bytes, stdout);
        }
    } else {
        uint32_t header[2];
        while (std::fread(header, sizeof header, 1, in) == 1) {
            const uint32_t n = header[0];
            if (n > plain.size())
                return 1;
            if (header[1] == 0xFFFFFFFF) {
                std::memset(plain.data(), 0, n);
            } else if (header[1] == 0) {
                if (std::fread(plain.data(), 1, n, in) != n)
                    return 1;
            } else {
                if (header[1] > packed.size() || std::fread(packed.data(), 1, header[1], in) != header[1])
                    return 1;
                uint32_t len = n;
                if (codec.Decompress(packed.data(), header[1], plain.data(), &len, n) != CompressionOk)
                    return 1;
            }
            std::fwrite(plain.data(), 1, n, stdout);
        }
    }
    std::fclose(in);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
