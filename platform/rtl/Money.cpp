/*
 * Exact arithmetic on amounts, held as a reduced fraction num_/den_ whose denominator is positive.
 * Text, doubles and cents enter through the from functions and pass through the constructor, which
 * sets up that form; equality relies on it. Sums and products go through plus and times, which
 * throw MoneyRangeError instead of overflowing. Nothing is rounded between steps: roundedUnits
 * does the decimal rounding for rounded, toCents and the text output.
 */
#include "platform/rtl/Money.h"

#include "platform/rtl/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace rtl {

namespace {

using Integer = Money::Integer;

constexpr Integer kLargest = std::numeric_limits<Integer>::max();
// the most decimals and digits text may have, so that its fraction stays far inside 128 bits
constexpr int kMostDecimals = 18;
constexpr int kMostDigits = 36;
// the whole of which a rate in percent is a part
constexpr qint64 kHundred = 100;

Integer absolute(Integer a)
{
    return a < 0 ? -a : a;
}

// Euclid's algorithm on the amounts. gcd(0, n) is n, which is why the constructor turns 0/100 into
// 0/1 and zero has one form.
Integer gcd(Integer a, Integer b)
{
    a = absolute(a);
    b = absolute(b);
    while (b != 0) {
        const Integer r = a % b;
        a = b;
        b = r;
    }
    return a;
}

[[noreturn]] void outOfRange()
{
    throw MoneyRangeError("Der Betrag liegt außerhalb des darstellbaren Bereichs.");
}

Integer times(Integer a, Integer b)
{
    // The limit is tested by division, before multiplying, because signed overflow is undefined.
    // The smallest integer is ruled out first, since absolute cannot negate it.
    if (a == -kLargest - 1 || b == -kLargest - 1 || (a != 0 && absolute(b) > kLargest / absolute(a)))
        outOfRange();
    return a * b;
}

Integer plus(Integer a, Integer b)
{
    // The bound is moved to the other side so that the test itself cannot overflow.
    if ((b > 0 && a > kLargest - b) || (b < 0 && a < -kLargest - b))
        outOfRange();
    return a + b;
}

Integer powerOfTen(int exponent)
{
    Integer p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

// the decimal digits of a non-negative integer
QString digitsOf(Integer a)
{
    if (a == 0)
        return QStringLiteral("0");
    QString out;
    while (a > 0) {
        out.prepend(QChar(u'0' + int(a % 10)));
        a /= 10;
    }
    return out;
}

} // namespace

Money::Money(Integer numerator, Integer denominator)
    : num_(numerator)
    , den_(denominator)
{
    if (den_ == 0)
        outOfRange();
    // The sign belongs in the numerator; sign tests and comparisons depend on that.
    if (den_ < 0) {
        num_ = -num_;
        den_ = -den_;
    }
    if (const Integer g = gcd(num_, den_); g > 1) {
        num_ /= g;
        den_ /= g;
    }
}

Money Money::fromCents(qint64 cents)
{
    return Money(cents, 100);
}

Money Money::fromInteger(qint64 value)
{
    return Money(value, 1);
}

Money Money::fraction(qint64 numerator, qint64 denominator)
{
    return Money(numerator, denominator);
}

Money Money::fromDouble(double value)
{
    // NaN and infinity would print as letters, and the digit loop below would read them as zero.
    if (!std::isfinite(value) || std::fabs(value) >= kDoubleLimit)
        outOfRange();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", kDoubleDecimals, value);
    Integer units = 0;
    // Skipping everything but digits drops the sign and the decimal separator, whichever one the
    // locale prints. The sign is taken from the first character afterwards.
    for (const char* c = text; *c; ++c)
        if (*c >= '0' && *c <= '9')
            units = units * 10 + (*c - '0');
    return Money(text[0] == '-' ? -units : units, powerOfTen(kDoubleDecimals));
}

Money Money::fromAmount(double amount)
{
    return fromDouble(amount).rounded();
}

Money Money::percent(const Money& rate) const
{
    return *this * rate / fromInteger(kHundred);
}

// At a rate of 19, a gross of 119 gives 119 * 100 / 119 = 100. A rate of -100 makes the divisor
// zero and throws.
Money Money::netOfGross(const Money& rate) const
{
    const Money hundred = fromInteger(kHundred);
    return *this * hundred / (hundred + rate);
}

// Accepts an optional sign, ASCII digits and at most one point; blanks and exponents are refused.
// "-12.50" gives 1250 units with 2 decimals, so -1250/100, reduced to -25/2. ".5" and "5." both
// pass.
std::optional<Money> Money::fromPlain(const QString& text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    Integer units = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            units = units * 10 + (c.unicode() - u'0');
            if (++digits > kMostDigits)
                return std::nullopt;
            if (point && ++decimals > kMostDecimals)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Catches empty text, a lone sign and a lone point.
    if (digits == 0)
        return std::nullopt;
    return Money(negative ? -units : units, powerOfTen(decimals));
}

std::optional<Money> Money::fromGerman(const QString& text)
{
    const std::optional<QString> plain = GermanNumberAsPlain(text);
    if (!plain)
        return std::nullopt;
    return fromPlain(*plain);
}

Money operator+(const Money& a, const Money& b)
{
    // Dividing by the common factor keeps the numbers small: for 1/4 + 1/6, g is 2, giving (1*3 +
    // 1*2) / (4*3) = 5/12.
    const Integer g = gcd(a.den_, b.den_);
    return Money(plus(times(a.num_, b.den_ / g), times(b.num_, a.den_ / g)), times(a.den_, b.den_ / g));
}

Money Money::operator-() const
{
    // Changing the sign leaves the fraction reduced, so the constructor's gcd is not needed.
    Money m;
    m.num_ = -num_;
    m.den_ = den_;
    return m;
}

Money operator-(const Money& a, const Money& b)
{
    return a + (-b);
}

Money operator*(const Money& a, const Money& b)
{
    // crosswise reduced first, so the products stay as small as the result
    const Integer g1 = std::max<Integer>(gcd(a.num_, b.den_), 1);
    const Integer g2 = std::max<Integer>(gcd(b.num_, a.den_), 1);
    return Money(times(a.num_ / g1, b.num_ / g2), times(a.den_ / g2, b.den_ / g1));
}

Money operator/(const Money& a, const Money& b)
{
    if (b.num_ == 0)
        outOfRange();
    // The constructor moves a negative divisor's sign back to the numerator: dividing by -2/3
    // multiplies by -3/2.
    return a * Money(b.den_, b.num_);
}

bool operator==(const Money& a, const Money& b)
{
    // both are reduced with a positive denominator
    return a.num_ == b.num_ && a.den_ == b.den_;
}

std::strong_ordering operator<=>(const Money& a, const Money& b)
{
    // The order comes from an exact difference, so comparing can throw MoneyRangeError where
    // equality cannot.
    const int s = (a - b).sign();
    return s < 0 ? std::strong_ordering::less : s > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

Money::Integer Money::roundedUnits(int decimals) const
{
    if (decimals < 0 || decimals > kMostDecimals)
        throw std::invalid_argument("Money::rounded: 0 bis 18 Nachkommastellen");
    const Integer scaled = times(num_, powerOfTen(decimals));
    // Division truncates toward zero and the remainder keeps the sign of scaled. For -1.005
    // (-201/200) at 2 decimals, scaled is -20100, units -100 and the remainder -100; twice that
    // amount reaches 200, so the result is -101. The direction comes from scaled because units may
    // still be 0, as for -0.005.
    Integer units = scaled / den_;
    // half away from zero: a remainder of at least half a unit goes up in amount
    if (absolute(scaled % den_) * 2 >= den_)
        units += scaled < 0 ? -1 : 1;
    return units;
}

Money Money::rounded(int decimals) const
{
    return Money(roundedUnits(decimals), powerOfTen(decimals));
}

qint64 Money::toCents() const
{
    const Integer cents = roundedUnits(2);
    if (cents > std::numeric_limits<qint64>::max() || cents < std::numeric_limits<qint64>::min())
        outOfRange();
    return static_cast<qint64>(cents);
}

double Money::toDouble() const
{
    // both exact as doubles: one correctly rounded division (cents / 100.0 for cents)
    constexpr Integer kExactInDouble = Integer(1) << 53;
    if (absolute(num_) <= kExactInDouble && den_ <= kExactInDouble)
        return static_cast<double>(num_) / static_cast<double>(den_);
    return static_cast<double>(static_cast<long double>(num_) / static_cast<long double>(den_));
}

QString Money::text(int decimals, QChar point, bool grouping) const
{
    const Integer units = roundedUnits(decimals);
    QString digits = digitsOf(absolute(units));
    // Ensures a digit before the point: 5 units at 2 decimals become "005", then "0,05".
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals + 1 - digits.size(), u'0'));
    const QString whole = digits.left(digits.size() - decimals);
    QString out;
    for (int i = 0; i < whole.size(); ++i) {
        // Counts from the right, so 1234567 gets points before the 2 and the 5.
        if (grouping && i > 0 && (whole.size() - i) % 3 == 0)
            out += u'.';
        out += whole[i];
    }
    if (decimals > 0)
        out += point + digits.right(decimals);
    // The sign follows the rounded units, so -0.001 at 2 decimals shows no minus.
    return units < 0 ? u'-' + out : out;
}

QString Money::toGerman(int decimals) const
{
    return text(decimals, u',', true);
}

QString Money::toGerman(int decimals, bool grouping) const
{
    return text(decimals, u',', grouping);
}

QString Money::toPlain(int decimals) const
{
    return text(decimals, u'.', false);
}

double RoundToCents(double amount)
{
    return Money::fromDouble(amount).rounded().toDouble();
}

} // namespace rtl
