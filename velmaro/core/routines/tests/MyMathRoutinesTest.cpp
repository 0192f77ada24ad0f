#include "velmaro/core/routines/MyMathRoutines.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

TEST(mySimpleRoundTo, TableOfCases)
{
    const struct
    {
        double value;
        int digit;
        double expected;
    } cases[] = {
        { 2.345, -2, 2.35 },
        { -2.345, -2, -2.35 },
        { 2.3449, -2, 2.34 },
        { 2.34499996, -2, 2.35 },
        { 1.005, -2, 1.01 },
        { 0.005, -2, 0.01 },
        { -0.005, -2, -0.01 },
        { 0.0, -2, 0.0 },
        { -0.004999, -2, 0.0 },
        { 1234.5, 0, 1235.0 },
        { -1234.5, 0, -1235.0 },
        { 1250.0, 2, 1300.0 },
        { 1249.99, 2, 1200.0 },
        { 0.0005, -3, 0.001 },
        { 19.99, -2, 19.99 },
        { 100.0 / 3.0, -2, 33.33 },
        { 2.675, -2, 2.68 },
        { 1.115, -2, 1.12 },
        { -1.115, -2, -1.12 },
        { 1e6 + 0.125, -2, 1e6 + 0.13 },
        { 0.285, -2, 0.29 },
        { 4.35 * 100, 0, 435.0 },
        { 0.1 + 0.2, -1, 0.3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " digit " + std::to_string(c.digit));
        EXPECT_DOUBLE_EQ(mySimpleRoundTo(c.value, c.digit), c.expected);
    }
    EXPECT_DOUBLE_EQ(mySimpleRoundTo(2.345), 2.35); // cents by default
}

TEST(mySimpleRoundTo, ValuesOutsideTheIntegerRange)
{
    EXPECT_DOUBLE_EQ(mySimpleRoundTo(1e300, -2), 1e300);
    EXPECT_DOUBLE_EQ(mySimpleRoundTo(-1e300, -2), -1e300);
    EXPECT_DOUBLE_EQ(mySimpleRoundTo(1e17 + 40, 2), 1e17);
    EXPECT_DOUBLE_EQ(mySimpleRoundTo(1e17 + 64, 2), 1e17 + 100);
    EXPECT_TRUE(std::isnan(mySimpleRoundTo(NAN, -2)));
    EXPECT_TRUE(std::isinf(mySimpleRoundTo(INFINITY, -2)));
}

namespace {
// Decimal arithmetic on integers: the rounded value of sign * units / 10^decimals at the
// digit, half away from zero, as text with the digit's number of decimals.
std::string decimalRound(bool negative, std::uint64_t units, int decimals, int digit)
{
    // units of 10^-decimals -> units of 10^digit, half away from zero
    std::uint64_t whole;
    int shift = decimals + digit; // how many decimal places are cut
    if (shift <= 0) {
        whole = units;
        for (int i = 0; i < -shift; ++i)
            whole *= 10;
    } else {
        std::uint64_t div = 1;
        for (int i = 0; i < shift; ++i)
            div *= 10;
        whole = units / div + (units % div >= div / 2 ? 1 : 0);
    }
    // whole is a count of 10^digit
    std::string s = std::to_string(whole);
    const int places = digit < 0 ? -digit : 0;
    if (digit > 0)
        s += std::string(size_t(digit), '0');
    if (places > 0) {
        if (s.size() <= size_t(places))
            s = std::string(size_t(places) + 1 - s.size(), '0') + s;
        s.insert(s.size() - size_t(places), ".");
    }
    if (negative && whole != 0)
        s = "-" + s;
    return s;
}

std::string asDecimal(bool negative, std::uint64_t units, int decimals)
{
    std::string s = std::to_string(units);
    if (decimals > 0) {
        if (s.size() <= size_t(decimals))
            s = std::string(size_t(decimals) + 1 - s.size(), '0') + s;
        s.insert(s.size() - size_t(decimals), ".");
    }
    return (negative ? "-" : "") + s;
}

std::string shown(double v, int digit)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digit < 0 ? -digit : 0, v);
    std::string s = buf;
    return s == "-0" || s.find_first_not_of("-0.") == std::string::npos ? s.substr(s[0] == '-' ? 1 : 0) : s;
}
} // namespace

// Inputs written with at most four decimals beyond the digit are ties or not by their
// decimal text alone; the decimal computation on integers must agree with the routine.
TEST(mySimpleRoundTo, AgreesWithDecimalArithmetic)
{
    std::mt19937_64 rng(20100101);
    for (int digit : { -3, -2, -1, 0, 1, 2 }) {
        for (int n = 0; n < 4000; ++n) {
            const int decimals = int(rng() % std::uint64_t(std::max(1, 4 - digit + 1)));
            std::uint64_t units = rng() % 100000000000ULL; // below 10^11
            if (n % 3 == 0) // many exact ties
                units = units / 10 * 10 + 5;
            const bool negative = rng() & 1;
            const std::string text = asDecimal(negative, units, decimals);
            const double value = std::strtod(text.c_str(), nullptr);
            SCOPED_TRACE(text + " digit " + std::to_string(digit));
            const std::string expected = decimalRound(negative, units, decimals, digit);
            const double got = mySimpleRoundTo(value, digit);
            ASSERT_EQ(shown(got, digit), expected);
            const double nearest = std::strtod(expected.c_str(), nullptr);
            ASSERT_LE(std::fabs(got - nearest), 2 * std::fabs(std::nextafter(nearest, INFINITY) - nearest));
        }
    }
}

// Amounts with eight decimals: the first rounding to six decimals removes what lies
// beyond them, then cents are rounded half away from zero.
TEST(mySimpleRoundTo, CentsOfEightDecimalValues)
{
    std::mt19937_64 rng(42);
    for (int n = 0; n < 5000; ++n) {
        std::uint64_t units = rng() % 1000000000000ULL; // 10^-8 units below 10^4
        if (units % 100 == 50)
            continue; // a tie at the sixth decimal depends on the binary value
        if (n % 2 == 0) // just around the cent's half: x.xx4999.. and x.xx5000..
            units = units / 1000000 * 1000000 + 500000 + (rng() % 200) - 100;
        if (units % 100 == 50)
            continue;
        const bool negative = rng() & 1;
        const std::string text = asDecimal(negative, units, 8);
        SCOPED_TRACE(text);
        // six decimals, nearest (no ties here)
        const std::uint64_t six = units / 100 + (units % 100 > 50 ? 1 : 0);
        ASSERT_EQ(
            shown(mySimpleRoundTo(std::strtod(text.c_str(), nullptr), -2), -2), decimalRound(negative, six, 6, -2));
    }
}
