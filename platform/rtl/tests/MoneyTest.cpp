#include "platform/rtl/Money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using rtl::Money;

namespace {

Money german(const char* text)
{
    const auto m = Money::fromGerman(QString::fromUtf8(text));
    if (!m)
        throw std::invalid_argument(text);
    return *m;
}

} // namespace

// The one rounding rule: to cents, half away from zero, on the exact value.
TEST(Money, RoundsHalfAwayFromZeroAtCents)
{
    const struct
    {
        const char* amount;
        const char* cents;
    } cases[] = {
        { "0,005", "0,01" },
        { "-0,005", "-0,01" },
        { "0,004999", "0,00" },
        { "-0,004999", "0,00" },
        { "2,345", "2,35" },
        { "-2,345", "-2,35" },
        { "2,3449", "2,34" },
        { "1,115", "1,12" },
        { "0,285", "0,29" },
        { "-1.234,565", "-1.234,57" },
        { "99,995", "100,00" },
        { "-99,995", "-100,00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(german(c.amount).rounded(), german(c.cents));
        EXPECT_EQ(german(c.amount).toGerman(), QString::fromUtf8(c.cents));
    }
    EXPECT_EQ(german("-0,005").toCents(), -1);
    EXPECT_EQ(german("1.234,565").toCents(), 123457);
    EXPECT_EQ(german("0,0005").rounded(3), german("0,001"));
    EXPECT_EQ(german("-1234,5").rounded(0), german("-1235"));
}

// A double stands for the decimal it was typed or stored as: read to six decimals.
TEST(Money, ReadsADoubleAsTheDecimalItStandsFor)
{
    const struct
    {
        double value;
        const char* exact;
        qint64 cents;
    } cases[] = {
        { 1.005, "1,005", 101 }, // held as 1.00499999999999989...
        { -2.675, "-2,675", -268 },
        { 0.1 + 0.2, "0,3", 30 }, // 0.30000000000000004
        { 0.7 + 0.1 + 0.1 + 0.1, "1", 100 }, // 0.9999999999999999
        { 0.3 * 0.95, "0,285", 29 }, // 0.27499999999999997 would give 0,28
        { 2.34499996, "2,345", 235 }, // the seventh decimal is noise of an earlier computation
        { 8.4033613445, "8,403361", 840 },
        { 1234567.895, "1.234.567,895", 123456790 },
        { -98765432.1, "-98.765.432,1", -9876543210 },
        { 0.0, "0", 0 },
        { -0.0, "0", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exact);
        EXPECT_EQ(Money::fromDouble(c.value), german(c.exact));
        EXPECT_EQ(Money::fromDouble(c.value).toCents(), c.cents);
    }
    for (const double no : { std::nan(""), HUGE_VAL, -HUGE_VAL, 1e17, -2e17 })
        EXPECT_THROW(Money::fromDouble(no), rtl::MoneyRangeError) << no;
    // cents come back as the double cents / 100.0, so stored amounts do not change
    for (const qint64 cents : { qint64(1), qint64(-1), qint64(1999), qint64(33333), qint64(-123456789012) })
        EXPECT_EQ(Money::fromCents(cents).toDouble(), static_cast<double>(cents) / 100.0) << cents;
}

// Negative amounts: credit notes, discounts and payments back are added like any other.
TEST(Money, NegativeAmounts)
{
    EXPECT_EQ(german("10,00") - german("25,50"), german("-15,50"));
    EXPECT_EQ(-german("15,50"), german("-15,50"));
    EXPECT_EQ(german("-3") * german("0,335"), german("-1,005"));
    EXPECT_EQ((german("-3") * german("0,335")).rounded(), german("-1,01"));
    EXPECT_EQ(german("-10") / german("4"), german("-2,5"));
    EXPECT_EQ(german("-0,01").sign(), -1);
    EXPECT_TRUE(german("-0,01") < german("0"));
    EXPECT_TRUE(german("-0,02") < german("-0,01"));
    EXPECT_TRUE((german("-1,5") + german("1,5")).isZero());
    EXPECT_EQ(german("-1.234,56").toPlain(), QStringLiteral("-1234.56"));
}

// 7 % and 19 % of line totals, the VAT rounded to cents; the net back from the gross exactly.
TEST(Money, VatOfLineTotals)
{
    const struct
    {
        const char* net;
        int rate;
        const char* vat;
        const char* gross;
    } cases[] = {
        { "10,00", 19, "1,90", "11,90" }, { "10,00", 7, "0,70", "10,70" }, { "0,05", 19, "0,01", "0,06" }, // 0,0095
        { "0,05", 7, "0,00", "0,05" }, // 0,0035
        { "0,50", 7, "0,04", "0,54" }, // 0,035: a half
        { "-0,50", 7, "-0,04", "-0,54" }, { "27,00", 19, "5,13", "32,13" },
        { "1.234,56", 19, "234,57", "1.469,13" }, // 234,5664
        { "1.234,56", 7, "86,42", "1.320,98" }, // 86,4192
        { "99,99", 19, "19,00", "118,99" }, // 18,9981
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.net) + " " + std::to_string(c.rate));
        const Money net = german(c.net);
        const Money vat = (net * Money::fraction(c.rate, 100)).rounded();
        EXPECT_EQ(vat, german(c.vat));
        EXPECT_EQ(net + vat, german(c.gross));
        // gross to net: exact, no trace of 1,19 left
        const Money factor = Money::fromInteger(100 + c.rate) / Money::fromInteger(100);
        EXPECT_EQ(net * factor / factor, net);
        EXPECT_EQ((net * factor).netOfGross(Money::fromInteger(c.rate)), net);
    }
}

// Sums of many lines stay exact, where doubles drift.
TEST(Money, SumsOfManyLines)
{
    Money sum;
    double drift = 0;
    for (int i = 0; i < 1000; ++i) {
        sum += german("0,10");
        drift += 0.1;
    }
    EXPECT_EQ(sum, german("100,00"));
    EXPECT_EQ(sum.toGerman(), QStringLiteral("100,00"));
    EXPECT_NE(drift, 100.0); // what a sum of doubles gives
    // lines of a third: each rounded line, and the sum of the exact lines rounded once
    Money lines, exact;
    const Money third = Money::fromInteger(10) / Money::fromInteger(3);
    for (int i = 0; i < 300; ++i) {
        lines += third.rounded();
        exact += third;
    }
    EXPECT_EQ(lines, german("999,00"));
    EXPECT_EQ(exact.rounded(), german("1.000,00"));
    // 100 000 lines of 19,99 and back out
    Money big;
    for (int i = 0; i < 100000; ++i)
        big += Money::fromCents(1999);
    EXPECT_EQ(big.toCents(), 199900000);
    for (int i = 0; i < 100000; ++i)
        big -= Money::fromDouble(19.99);
    EXPECT_TRUE(big.isZero());
}

// Payments and cash discounts: the discount a term grants (a percentage of the invoice, rounded
// once), what stays open after many payments, and a share split by a ratio.
TEST(Money, PaymentsAndCashDiscounts)
{
    const struct
    {
        const char* invoice;
        const char* percent;
        const char* discount;
    } discounts[] = {
        { "99,99", "2", "2,00" }, // 1,9998
        { "49,50", "3", "1,49" }, // 1,485: a half
        { "0,25", "2", "0,01" }, // 0,005
        { "0,10", "2,5", "0,00" }, // 0,0025
        { "-49,50", "3", "-1,49" }, // a credit note's discount
        { "15,00", "10,7", "1,61" }, // 1,605 at a rate a double cannot hold
        { "1.000,00", "2,25", "22,50" }, { "33,33", "2,99", "1,00" }, // 0,996567
    };
    for (const auto& d : discounts) {
        SCOPED_TRACE(std::string(d.invoice) + " " + d.percent);
        const Money discount = german(d.invoice).percent(german(d.percent)).rounded();
        EXPECT_EQ(discount, german(d.discount));
    }
    // the cents times the rate in doubles: 160.4999..., a cent short
    EXPECT_EQ(std::llround(1500 * 10.7 / 100.0), 160);

    // a stored amount read to cents: 1.005 is held as 1.00499999...
    EXPECT_EQ(Money::fromAmount(1.005), german("1,01"));
    EXPECT_EQ(Money::fromAmount(-2.675), german("-2,68"));
    EXPECT_EQ(std::round(1.005 * 100), 100.0); // by hand a cent is lost

    // a thousand payments of 0,10 settle an invoice of 100,00 to nothing
    Money paid;
    double paidAsDouble = 0;
    for (int i = 0; i < 1000; ++i) {
        paid += Money::fromAmount(0.10);
        paidAsDouble += 0.10;
    }
    EXPECT_TRUE((german("100,00") - paid).isZero());
    EXPECT_GT(100.0 - paidAsDouble, 0); // the double sum stays short of the invoice
    // a shortfall of half a cent (an amount held to fractions of a cent) is a whole cent of
    // discount, also where rounding to the even neighbour would have dropped it
    EXPECT_EQ((german("100,125") - german("98,00")).rounded(), german("2,13"));
    EXPECT_EQ(std::nearbyint((100.125 - 98.0) * 100) / 100, 2.12);

    // a card batch: the commission of each invoice in the share of the whole (99,99 invoiced,
    // 97,00 paid); the payment rows and the correction add up to what was paid
    const Money invoiced = german("99,99"), received = german("97,00");
    const Money share = (invoiced - received) / invoiced;
    Money rows;
    for (int i = 0; i < 3; ++i)
        rows += (german("33,33") - german("33,33") * share).rounded();
    EXPECT_EQ(rows, german("96,99"));
    EXPECT_EQ(received - rows, german("0,01"));
}

// Text is written and read back without loss, German and plain alike.
TEST(Money, TextRoundTrips)
{
    const struct
    {
        const char* german;
        const char* plain;
    } cases[] = {
        { "0,00", "0.00" },
        { "0,01", "0.01" },
        { "-0,01", "-0.01" },
        { "1,50", "1.50" },
        { "999,99", "999.99" },
        { "1.000,00", "1000.00" },
        { "-1.234,56", "-1234.56" },
        { "12.345.678,90", "12345678.90" },
        { "123.456.789.012.345,67", "123456789012345.67" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german);
        const Money g = german(c.german);
        const auto p = Money::fromPlain(QString::fromUtf8(c.plain));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(g, *p);
        EXPECT_EQ(g.toGerman(), QString::fromUtf8(c.german));
        EXPECT_EQ(g.toPlain(), QString::fromUtf8(c.plain));
        EXPECT_EQ(Money::fromGerman(g.toGerman()), g);
        EXPECT_EQ(Money::fromPlain(g.toPlain()), g);
    }
    // what users type besides the written form
    EXPECT_EQ(german("1234,5"), german("1.234,50"));
    EXPECT_EQ(german(" 12,50 € "), german("12,5"));
    EXPECT_EQ(german("-,5"), german("-0,50"));
    EXPECT_EQ(german("7"), Money::fromInteger(7));
    EXPECT_EQ(german("0,335").toGerman(3), QStringLiteral("0,335"));
    EXPECT_EQ(german("0,335").toGerman(0), QStringLiteral("0"));
    EXPECT_EQ(german("1234,5").toGerman(0), QStringLiteral("1.235"));
    // the fields of payment files carry no thousands separators
    EXPECT_EQ(german("-1.234.567,895").toGerman(2, false), QStringLiteral("-1234567,90"));
    EXPECT_EQ(german("1.234,5").toGerman(2, true), german("1.234,5").toGerman());
    EXPECT_EQ(Money::fromPlain(QStringLiteral("+.5")), german("0,5"));
}

TEST(Money, InvalidTextIsRefused)
{
    for (const char* text : { "", " ", "-", ",", "abc", "1,2,3", "1.23.4", "12a", "1,5e3", "--1", "½" })
        EXPECT_FALSE(Money::fromGerman(QString::fromUtf8(text)).has_value()) << text;
    for (const char* text : { "", "-", ".", "1,5", "1.000.00", "1e3", " 1", "1 ", "0x10", "1.5.", "+-1", "١" })
        EXPECT_FALSE(Money::fromPlain(QString::fromUtf8(text)).has_value()) << text;
    // more digits than are ever meant
    EXPECT_FALSE(Money::fromPlain(QStringLiteral("0.0000000000000000001")).has_value());
    EXPECT_FALSE(Money::fromPlain(QString(37, u'9')).has_value());
}

TEST(Money, OutOfRangeIsAnError)
{
    EXPECT_THROW(Money::fromInteger(1) / Money(), rtl::MoneyRangeError);
    EXPECT_THROW(Money::fraction(1, 0), rtl::MoneyRangeError);
    const Money huge = *Money::fromPlain(QString(30, u'9'));
    EXPECT_THROW(huge * huge, rtl::MoneyRangeError);
    EXPECT_THROW(huge.rounded(18), rtl::MoneyRangeError);
    EXPECT_THROW(huge.toCents(), rtl::MoneyRangeError);
}
