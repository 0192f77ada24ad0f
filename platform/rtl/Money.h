#pragma once
// Amounts of money held exactly: a fraction of two 128-bit integers, kept reduced. Sums,
// differences, products and quotients are exact (1000 x 0,10 is 100,00; 11,90 / 1,19 is 10);
// the one rounding rule of the program is rounded(): half away from zero at cents
// (0,005 gives 0,01, -0,005 gives -0,01). Reads and writes German ("1.234,56") and plain
// ("1234.56") text whatever the machine's locale.
//
// A double stands for the decimal a user typed or a column stored: fromDouble reads it to six
// decimals, as printf("%.6f") writes it (1.005, held as 1.00499999999999989..., is 1,005;
// 0.1 + 0.2 is 0,3). Amounts are fractions of a cent at most, quantities and rates have a few
// decimals, so the sixth decimal only removes the representation error of the double.
#include <QString>

#include <compare>
#include <optional>
#include <stdexcept>

namespace rtl {

// an amount the type cannot hold exactly: a result beyond the 128-bit range (far beyond any
// real amount), a double that is no number or at least 1e17, a division by zero
class MoneyRangeError : public std::range_error
{
public:
    using std::range_error::range_error;
};

class Money
{
public:
    using Integer = __int128;

    // the decimals fromDouble reads of a double, and the amount from which it reads none
    static constexpr int kDoubleDecimals = 6;
    static constexpr double kDoubleLimit = 1e17;

    // zero
    constexpr Money() = default;

    // a count of cents (1999 is 19,99)
    static Money fromCents(qint64 cents);
    // a whole number (a count, a rate in percent)
    static Money fromInteger(qint64 value);
    // numerator / denominator exactly (fraction(19, 100) is 0,19); throws for denominator 0
    static Money fraction(qint64 numerator, qint64 denominator);
    // the decimal the double stands for, to six decimals (see above); throws MoneyRangeError
    // for a value that is no number or whose amount is 1e17 or more
    static Money fromDouble(double value);
    // a stored or typed amount: the decimal the double stands for, rounded to cents
    // (fromAmount(1.005) is 1,01); throws as fromDouble
    static Money fromAmount(double amount);
    // typed German text as rtl::StrToFloatGerman reads it ("1.234,56", "-0,005", "12,50 €");
    // nullopt for anything else, and for more than 18 decimals or 36 digits
    static std::optional<Money> fromGerman(const QString& text);
    // plain program text: an optional sign, digits and at most one "." ("1234.56", "-.5");
    // no grouping, no exponent, no blanks; nullopt for anything else
    static std::optional<Money> fromPlain(const QString& text);

    friend Money operator+(const Money& a, const Money& b);
    friend Money operator-(const Money& a, const Money& b);
    friend Money operator*(const Money& a, const Money& b);
    // throws MoneyRangeError when b is zero
    friend Money operator/(const Money& a, const Money& b);
    Money operator-() const;
    Money& operator+=(const Money& b) { return *this = *this + b; }
    Money& operator-=(const Money& b) { return *this = *this - b; }
    friend bool operator==(const Money& a, const Money& b);
    friend std::strong_ordering operator<=>(const Money& a, const Money& b);

    bool isZero() const { return num_ == 0; }
    // -1, 0 or 1
    int sign() const { return num_ < 0 ? -1 : num_ > 0 ? 1 : 0; }

    // `rate` percent of the amount, exact (2 % of 99,99 is 1,9998)
    Money percent(const Money& rate) const;
    // the net amount of this gross amount at a VAT `rate` in percent, exact (119,00 at 19 % is 100)
    Money netOfGross(const Money& rate) const;

    // the amount rounded half away from zero to `decimals` places (0 to 18), cents by default
    Money rounded(int decimals = 2) const;
    // the amount in whole cents, rounded(); throws MoneyRangeError beyond 64 bits
    qint64 toCents() const;
    // the nearest double (exact cents give the double cents / 100.0)
    double toDouble() const;
    // rounded to `decimals` places, "," decimal point and "." thousands: "-1.234,56"
    QString toGerman(int decimals = 2) const;
    // as toGerman, with thousands separators only when `grouping`: "-1234,56" for the fields of
    // payment files
    QString toGerman(int decimals, bool grouping) const;
    // rounded to `decimals` places, "." decimal point, no grouping: "-1234.56"
    QString toPlain(int decimals = 2) const;

private:
    Money(Integer numerator, Integer denominator);
    // the rounded amount in units of 10^-decimals
    Integer roundedUnits(int decimals) const;
    QString text(int decimals, QChar point, bool grouping) const;

    Integer num_ = 0;
    Integer den_ = 1;
};

// a stored amount: the decimal the double stands for rounded to cents, as a double again
// (Money::fromDouble(amount).rounded().toDouble())
double RoundToCents(double amount);

} // namespace rtl
