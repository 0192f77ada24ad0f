#include "velmaro/core/routines/MyMathRoutines.h"

#include "platform/rtl/Money.h"

#include <cmath>
#include <cstdint>

double mySimpleRoundTo(double value, int digit)
{
    // an amount to cents: the rule of the money type
    constexpr int kCent = -2;
    constexpr double kMoneyRange = 1e15;
    if (digit == kCent && std::fabs(value) < kMoneyRange)
        return rtl::Money::fromDouble(value).rounded().toDouble();
    // the power of ten of the digit, worked out in extended precision, kept as a double
    const double p = static_cast<double>(std::pow(10.0L, static_cast<long double>(digit)));
    // the value in units of 1/10000 of the digit, rounded to the nearest integer
    //    (ties to even, the default rounding mode)
    const long double scaled = static_cast<long double>(value) / p * 10000.0L;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18L) {
        // beyond the 64-bit range: no four-decimal image; round the value itself
        if (!std::isfinite(scaled))
            return value;
        return static_cast<double>(std::round(static_cast<long double>(value) / p) * p);
    }
    const std::int64_t a = std::llrint(scaled);
    // half a unit of the digit away from zero
    const std::int64_t b = value > 0 ? a + 5000 : value < 0 ? a - 5000 : a;
    // cut to whole units and scale back
    const std::int64_t t = b / 10000;
    return static_cast<double>(static_cast<long double>(t) * 10000.0L * p / 10000.0L);
}
