/*
 * Captures call stacks and resolves them to function, file and line, once directly and once
 * through a thrown TracedError, then checks German date and time texts. The two helpers stay out
 * of line so that each has a frame whose name the tests can look for.
 */
#include "platform/rtl/CallStack.h"
#include "platform/rtl/GermanFormat.h"

#include <gtest/gtest.h>

namespace {
__attribute__((noinline)) rtl::CallStack innerCapture()
{
    rtl::CallStack s = rtl::CallStack::capture(); // line of the capture
    // Leaves work after the capture() call, so that the call cannot become a tail jump that drops
    // this function's frame.
    asm volatile("");
    return s;
}

__attribute__((noinline)) void raiseTraced()
{
    throw rtl::TracedError("kaputt");
}
} // namespace

TEST(CallStack, NamesFunctionFileAndLine)
{
    const rtl::CallStack s = innerCapture();
    ASSERT_GE(s.addresses().size(), 2u);
    const auto frames = s.resolve();
    EXPECT_TRUE(frames[0].function.contains("innerCapture")) << frames[0].function.toStdString();
    EXPECT_TRUE(frames[0].file.endsWith("CallStackTest.cpp")) << frames[0].file.toStdString();
    // The source line of the capture() call in innerCapture: adding or removing a line above that
    // call changes this number.
    EXPECT_EQ(frames[0].line, 9);
    EXPECT_TRUE(frames[1].function.contains("CallStack_NamesFunctionFileAndLine_Test::TestBody"))
        << frames[1].function.toStdString();
}

TEST(CallStack, TracedErrorRemembersWhereItWasRaised)
{
    try {
        raiseTraced();
        FAIL();
    } catch (const rtl::TracedError& e) {
        EXPECT_STREQ(e.what(), "kaputt");
        const auto frames = e.raisedAt().resolve();
        ASSERT_FALSE(frames.empty());
        bool found = false;
        for (const auto& f : frames)
            found = found || f.function.contains("raiseTraced");
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(rtl::demangle(typeid(rtl::TracedError).name()), QString("rtl::TracedError"));
}

TEST(GermanFormat, DatesAndTimes)
{
    EXPECT_EQ(rtl::DateToStr(QDate(2026, 2, 4)), QString("04.02.2026"));
    EXPECT_EQ(rtl::TimeToStr(QTime(7, 5, 9)), QString("07:05:09"));
    EXPECT_EQ(rtl::TimeToStr(QTime(23, 59, 0)), QString("23:59:00"));
    EXPECT_EQ(rtl::DateTimeToStr(QDateTime(QDate(2010, 1, 1), QTime(0, 0, 1))), QString("01.01.2010 00:00:01"));
}
