// Writes a mixed corpus of the kind a disk image holds: real files of this machine
// (programs, libraries, text) and synthetic blocks (zero runs, sparse and periodic
// data, tables, random data), 64 KiB blocks of each kind interleaved.
//   image_corpus OUT MiB
#include "gui/src/image/testing/BlockCorpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT MiB\n", argv[0]);
        return 2;
    }
    const uint64_t total = std::strtoull(argv[2], nullptr, 10) << 20;
    std::ofstream out(argv[1], std::ios::binary);
    if (!out)
        return 1;

    // Real files, read in 64 KiB blocks, from a few well-known folders.
    std::vector<fs::path> files;
    for (const char* dir :
        { "/usr/lib/x86_64-linux-gnu", "/usr/bin", "/usr/share/doc", "/usr/include", "/usr/share/locale" }) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                files.push_back(it->path());
        }
    }
    std::mt19937_64 rng(256);
    std::shuffle(files.begin(), files.end(), rng);

    const size_t block = 65536;
    std::vector<uint8_t> buf(block);
    size_t fileIndex = 0;
    std::ifstream current;
    uint64_t written = 0;
    uint64_t n = 0;
    while (written < total) {
        // 5 of 8 blocks from real files, the rest synthetic
        if (n++ % 8 < 5 && fileIndex < files.size()) {
            size_t got = 0;
            while (got < block && fileIndex < files.size()) {
                if (!current.is_open())
                    current.open(files[fileIndex], std::ios::binary);
                current.read(reinterpret_cast<char*>(buf.data() + got), static_cast<long>(block - got));
                got += static_cast<size_t>(current.gcount());
                if (got < block) {
                    current.close();
                    current.clear();
                    ++fileIndex;
                }
            }
            if (got < block)
                std::fill(buf.begin() + static_cast<long>(got), buf.end(), 0);
        } else {
            auto kind = static_cast<image_test::BlockKind>(rng() % static_cast<int>(image_test::BlockKind::Kinds));
            image_test::FillKind(kind, rng, buf.data(), block);
        }
        out.write(reinterpret_cast<const char*>(buf.data()), block);
        written += block;
    }
    return out ? 0 : 1;
}
