// LZNT1 over a file in 64 KiB blocks, as the image pipeline compresses them.
//   lznt1_tool c IN   compressed stream to stdout: per block u32 length, u32 stored
//                     length (0: stored as it is, 0xFFFFFFFF: all zero), stored bytes
//   lznt1_tool d IN   the plain data back to stdout
#include "gui/src/image/compression/Compression.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace compression;

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "c") != 0 && std::strcmp(argv[1], "d") != 0)) {
        std::fprintf(stderr, "usage: %s c|d IN\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[2], "rb");
    if (!in)
        return 1;
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    CLZNT1Standard codec;
    std::vector<uint8_t> plain(65536), packed(72089);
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
