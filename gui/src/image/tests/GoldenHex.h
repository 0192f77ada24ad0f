#pragma once
// Reads the hand-written hex files of the format tests: hex byte pairs, a"ascii" and
// u"utf-16le" texts, "# comment" to the end of a line, "@file" to include another file.
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/TestEnv.h"

namespace image_test {

inline std::vector<uint8_t> LoadGoldenHex(const std::string& name)
{
    const std::string path = testing_support::PathFromEnv("IMAGE_FORMAT_GOLDEN_DIR") + "/" + name;
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    std::vector<uint8_t> out;
    size_t i = 0;
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '@') {
            size_t e = i + 1;
            while (e < s.size() && s[e] != '\n' && s[e] != ' ')
                ++e;
            const auto inc = LoadGoldenHex(s.substr(i + 1, e - i - 1));
            out.insert(out.end(), inc.begin(), inc.end());
            i = e;
        } else if ((c == 'a' || c == 'u') && i + 1 < s.size() && s[i + 1] == '"') {
            const size_t end = s.find('"', i + 2);
            if (end == std::string::npos)
                throw std::runtime_error("open text in " + path);
            for (size_t k = i + 2; k < end; ++k) {
                out.push_back(static_cast<uint8_t>(s[k]));
                if (c == 'u')
                    out.push_back(0);
            }
            i = end + 1;
        } else {
            const int hi = hexValue(c);
            const int lo = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                throw std::runtime_error("bad token in " + path + " at " + std::to_string(i));
            out.push_back(static_cast<uint8_t>(hi * 16 + lo));
            i += 2;
        }
    }
    return out;
}

// Makes a mutant of a golden file: `edits` seeded edits, each a flipped bit, a random byte, a
// four-byte edit (`wordEdit(bytes, offset)`) or a cut after the offset.
template<class WordEdit> void MutateGolden(std::vector<uint8_t>& m, std::mt19937_64& rng, int edits, WordEdit wordEdit)
{
    for (int e = 0; e < edits; ++e) {
        const size_t at = rng() % m.size();
        switch (rng() % 4) {
        case 0:
            m[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            m[at] = static_cast<uint8_t>(rng());
            break;
        case 2:
            wordEdit(m, at);
            break;
        default:
            m.resize(at + 1);
            break;
        }
    }
}

} // namespace image_test
