/*
 * Reads and writes little-endian integers of 16, 32 and 64 bits through byte pointers. The
 * static_asserts need the functions to work in constant expressions, and the test repeats the
 * checks at run time for each offset within eight bytes.
 */
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// a field reads and writes the same at compile time and at run time, least significant byte
// first, at any alignment
constexpr std::array<uint8_t, 9> kBytes { 0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88 };
static_assert(rtl::GetLe16(kBytes.data() + 1) == 0x0201);
static_assert(rtl::GetLe32(kBytes.data() + 1) == 0x04030201);
static_assert(rtl::GetLe64(kBytes.data() + 1) == 0x8807060504030201ull);

constexpr std::array<uint8_t, 8> Written(uint64_t v)
{
    std::array<uint8_t, 8> b {};
    rtl::PutLe64(b.data(), v);
    return b;
}
static_assert(Written(0x8807060504030201ull)[0] == 0x01 && Written(0x8807060504030201ull)[7] == 0x88);

TEST(Endian, FieldsAreLeastSignificantByteFirstAtAnyOffset)
{
    std::array<uint8_t, 16> b {};
    // Offsets 0 to 7 cover every alignment of a 64-bit field. The last one looks at b[7 + 8], the
    // final byte of the array.
    for (size_t at = 0; at < 8; ++at) {
        SCOPED_TRACE(at);
        b.fill(0xEE);
        rtl::PutLe16(b.data() + at, 0xBEEF);
        EXPECT_EQ(b[at], 0xEF);
        EXPECT_EQ(b[at + 1], 0xBE);
        EXPECT_EQ(b[at + 2], 0xEE) << "a 16-bit field writes two bytes";
        EXPECT_EQ(rtl::GetLe16(b.data() + at), 0xBEEF);
        rtl::PutLe32(b.data() + at, 0x80000001u);
        EXPECT_EQ(b[at], 0x01);
        EXPECT_EQ(b[at + 3], 0x80);
        EXPECT_EQ(rtl::GetLe32(b.data() + at), 0x80000001u);
        rtl::PutLe64(b.data() + at, 0xFEDCBA9876543210ull);
        EXPECT_EQ(b[at], 0x10);
        EXPECT_EQ(b[at + 7], 0xFE);
        EXPECT_EQ(b[at + 8], 0xEE) << "a 64-bit field writes eight bytes";
        EXPECT_EQ(rtl::GetLe64(b.data() + at), 0xFEDCBA9876543210ull);
        // Starts in the middle of the 64-bit field, so its bytes 98 BA DC FE give the upper half.
        EXPECT_EQ(rtl::GetLe32(b.data() + at + 4), 0xFEDCBA98u);
    }
}

} // namespace
