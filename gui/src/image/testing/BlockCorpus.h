// Sample data blocks of the kinds a disk holds: text, zero runs, short periodic
// patterns, counters and tables, sparse bytes, random data and mixtures of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace image_test {

// Fills buffers with repeatable pseudo-random data of a chosen kind. MakeBlock allocates the bytes
// and hands them to FillKind, which switches on the kind; its mixed case calls FillKind again for
// each piece of the buffer. The caller's generator is the only source of chance and advances with
// every draw, so equal blocks need the same seed and the same order of calls. The enumerators'
// order counts: it indexes the name table, and Mixed has to follow the kinds it mixes.
enum class BlockKind { Random, Text, ZeroRuns, Periodic, Counters, Sparse, Mixed, Kinds };

inline const char* KindName(BlockKind k)
{
    // In enumerator order with no entry for Kinds, so k must lie below it.
    static const char* names[] = { "random", "text", "zero-runs", "periodic", "counters", "sparse", "mixed" };
    return names[static_cast<int>(k)];
}

inline void FillKind(BlockKind kind, std::mt19937_64& rng, uint8_t* p, size_t n)
{
    static const char* words[] = { "Rechnung", "Kunde", "the", "of", "and", "image", "volume", "sector", "0x",
        "Lieferschein", "Artikel", " ", "\r\n", "include", "return", "{", "}", "static", "int", "Betrag", "EUR", "0",
        "1", "2024", "der", "die", "das" };
    switch (kind) {
    case BlockKind::Random:
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(rng() >> 29);
        break;
    case BlockKind::Text: {
        size_t i = 0;
        while (i < n) {
            const char* w = words[rng() % (sizeof words / sizeof *words)];
            for (size_t k = 0; w[k] && i < n; ++k)
                p[i++] = static_cast<uint8_t>(w[k]);
            if (i < n)
                p[i++] = ' ';
        }
        break;
    }
    case BlockKind::ZeroRuns: {
        std::memset(p, 0, n);
        size_t i = 0;
        while (i < n) {
            // A gap of 0 to 2999 bytes can carry i past n; the inner loop's own check then keeps
            // the write out.
            i += rng() % 3000;
            size_t len = 1 + rng() % 64;
            for (size_t k = 0; k < len && i < n; ++k)
                p[i++] = static_cast<uint8_t>(rng());
        }
        break;
    }
    case BlockKind::Periodic: {
        const size_t period = 1 + rng() % 37;
        uint8_t pat[37];
        for (auto& b : pat)
            b = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < n; ++i)
            p[i] = pat[i % period];
        break;
    }
    case BlockKind::Counters: {
        uint32_t v = static_cast<uint32_t>(rng());
        const uint32_t step = 1 + static_cast<uint32_t>(rng() % 9);
        for (size_t i = 0; i + 4 <= n; i += 4, v += step)
            std::memcpy(p + i, &v, 4);
        // The tail too short for a counter: with n = 10, counters fill bytes 0 to 7 and this
        // starts at 8.
        for (size_t i = n - n % 4; i < n; ++i)
            p[i] = 0xAA;
        break;
    }
    case BlockKind::Sparse:
        std::memset(p, 0, n);
        // Places may repeat, so c is an upper limit; n is a divisor here and must not be 0.
        for (size_t k = 0, c = 1 + rng() % 40; k < c; ++k)
            p[rng() % n] = static_cast<uint8_t>(1 + rng() % 255);
        break;
    case BlockKind::Mixed: {
        size_t i = 0;
        while (i < n) {
            size_t len = 1 + rng() % 9000;
            if (len > n - i)
                len = n - i;
            // Modulo 6 gives Random to Sparse, so the recursion stays one level deep.
            auto sub = static_cast<BlockKind>(rng() % static_cast<int>(BlockKind::Mixed));
            FillKind(sub, rng, p + i, len);
            i += len;
        }
        break;
    }
    case BlockKind::Kinds:
        break;
    }
}

inline std::vector<uint8_t> MakeBlock(BlockKind kind, std::mt19937_64& rng, size_t n = 65536)
{
    std::vector<uint8_t> v(n);
    FillKind(kind, rng, v.data(), n);
    return v;
}

} // namespace image_test
