#include "platform/imgmount/SpliceBuffers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

using imgmount::SpliceBuffers;

namespace {

// the bytes the memory file holds for a buffer, as a splice from it would take them
std::vector<uint8_t> InFile(const SpliceBuffers::Buffer& b, size_t length)
{
    std::vector<uint8_t> out(length);
    EXPECT_EQ(::pread(b.Fd(), out.data(), length, static_cast<off_t>(b.Position())), static_cast<ssize_t>(length));
    return out;
}

} // namespace

// Buffers are taken, filled, given back and taken again beyond the ones kept with their
// pages: each one's bytes lie in the memory file where it says, none overlaps another, and a
// buffer whose pages went back to the system holds what is written into it next.
TEST(SpliceBuffers, EachBufferLiesInTheFileWhereItSays)
{
    constexpr size_t kSize = 72089; // not a whole number of pages
    SpliceBuffers pool(kSize);
    ASSERT_GE(pool.Fd(), 0) << "no memory file";
    const size_t count = 2 * SpliceBuffers::kWarmBuffers + 5;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<SpliceBuffers::Buffer> taken;
        for (size_t i = 0; i < count; ++i) {
            taken.push_back(pool.Take());
            ASSERT_TRUE(taken.back());
            ASSERT_EQ(taken.back().Fd(), pool.Fd());
            std::memset(taken.back().get(), static_cast<int>(i * 7 + round + 1), kSize);
        }
        for (size_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> bytes = InFile(taken[i], kSize);
            const auto wrong = std::find_if(
                bytes.begin(), bytes.end(), [&](uint8_t v) { return v != static_cast<uint8_t>(i * 7 + round + 1); });
            EXPECT_EQ(wrong, bytes.end()) << "buffer " << i << " at " << (wrong - bytes.begin());
        }
        // all of them back: the pages of those beyond the kept ones go to the system
    }
    // a buffer handed on (a decoder swapping buffers) keeps its place in the file
    SpliceBuffers::Buffer a = pool.Take();
    std::memset(a.get(), 0x5A, kSize);
    SpliceBuffers::Buffer b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(InFile(b, kSize), std::vector<uint8_t>(kSize, 0x5A));
}
