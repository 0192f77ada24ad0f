/*
 * Checks the error record: its fixed-width hex text, the size protocol of the caller's buffer, and
 * the lock that protects the first error from later ones.
 */
#include "gui/src/basement/CErrorInformation.h"

#include <gtest/gtest.h>

#include <string>

using basement::CErrorInformation;

TEST(CErrorInformation, TextFormAndBufferSize)
{
    CErrorInformation e;
    EXPECT_FALSE(e.IsSet());
    e.SetUnsuccessful(2, 34, 114, 128);
    EXPECT_TRUE(e.IsSet());
    char16_t buffer[64];
    // A size of 40 is one short, so the call fails and reports the 41 characters needed,
    // terminator included. On success the size becomes 40, the length without the terminator.
    uint32_t size = 40;
    EXPECT_EQ(e.ToString(buffer, &size), 0);
    EXPECT_EQ(size, 41u);
    size = 41;
    ASSERT_EQ(e.ToString(buffer, &size), 1);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(std::u16string(buffer), u"c000000100000002000000220000007200000080");
    EXPECT_EQ(e.ToString(nullptr, &size), 0);
    EXPECT_EQ(e.ToString(buffer, nullptr), 0);
    // negative fields print as their 32-bit patterns
    e.Reset();
    size = 41;
    e.ToString(buffer, &size);
    EXPECT_EQ(std::u16string(buffer), u"c0000001ffffffffffffffffffffffffffffffff");
}

TEST(CErrorInformation, LockKeepsFirstError)
{
    CErrorInformation e;
    e.Set(native::STATUS_INSUFFICIENT_RESOURCES, 4, 7, 10, 3);
    e.Lock();
    e.Set(native::STATUS_UNSUCCESSFUL, 1, 1, 1, 1);
    e.SetUnsuccessful(2, 2, 2, 2);
    EXPECT_EQ(e.GetStatus(), native::STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(e.GetModule(), 4);
    EXPECT_EQ(e.GetFile(), 7);
    EXPECT_EQ(e.GetLine(), 10);
    EXPECT_EQ(e.GetCode(), 3);
    // Reset lifts the lock too, otherwise the Set below would be ignored like the two above. The
    // status returns to 0xC0000001, not to zero.
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.GetStatus(), 0xC0000001u);
    e.Set(0, 1, -1, -1, -1);
    EXPECT_TRUE(e.IsSet()); // the status is not looked at
    EXPECT_EQ(&CErrorInformation::GetInstance(), &CErrorInformation::GetInstance());
}
