/*
 * Checks the disk signature computed from a calendar time and milliseconds against fixed values,
 * and that a newly made one is not zero.
 */
#include "gui/src/storage/functional/DiskSignature.h"

#include <gtest/gtest.h>

using namespace storage;

TEST(DiskSignature, FromTheTime)
{
    struct Case
    {
        int year, month, day, hour, minute, second;
        unsigned millis;
        uint32_t want;
    };
    const Case cases[] = {
        { 2007, 3, 5, 14, 7, 9, 123, 0x0CCF3391 },
        { 2020, 12, 31, 23, 59, 59, 999, 0x48493950 }, // milliseconds above 255: their low byte
        { 1601, 1, 1, 0, 0, 0, 0, 0x014E200E },
    };
    for (const auto& c : cases) {
        std::tm t {};
        // std::tm counts years from 1900 and months from 0, so March 2007 is stored as 107 and 2.
        t.tm_year = c.year - 1900, t.tm_mon = c.month - 1, t.tm_mday = c.day;
        t.tm_hour = c.hour, t.tm_min = c.minute, t.tm_sec = c.second;
        EXPECT_EQ(DiskSignatureAt(t, c.millis), c.want) << c.year;
    }
    EXPECT_NE(NewDiskSignature(), 0u);
}
