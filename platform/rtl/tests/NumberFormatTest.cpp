// German number formats and their inverse; German text order. The test runs once under
// LANG=C and once under de_DE.UTF-8: the numbers must read the same under both.
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/GermanCollation.h"
#include "platform/rtl/Money.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// the locale this run was started under took effect (else the second run proves nothing)
TEST(NumberFormat, RunsUnderTheLocaleOfItsEnvironment)
{
    const QByteArray locale = qgetenv("LC_ALL");
    if (locale.startsWith("de_DE")) {
        EXPECT_EQ(QLocale::system().language(), QLocale::German);
    } else if (locale == "C") {
        EXPECT_EQ(QLocale::system().language(), QLocale::C);
    }
}

TEST(NumberFormat, AmountsQuantitiesAndPercentages)
{
    struct Case
    {
        double value;
        int decimals;
        bool grouping;
        const char* text;
    } cases[] = {
        { 1234.5, 2, false, "1234,50" }, // an amount for editing or a file
        { 1234.5, 2, true, "1.234,50" }, // an amount shown
        { -1234567.891, 2, true, "-1.234.567,89" },
        { 2.675, 2, false, "2,68" }, // half away from zero on the decimal value
        { -0.004, 2, false, "0,00" }, // rounds to zero: no minus sign
        { 12.0, 3, false, "12,000" }, // a quantity
        { 19.0, 0, false, "19" }, // a percentage without decimals
        { 7.5, 1, false, "7,5" },
        { 999.999, 2, true, "1.000,00" },
    };
    for (const auto& c : cases) {
        const QString text = rtl::FormatFixed(c.value, c.decimals, c.grouping);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.value;
        EXPECT_NEAR(rtl::StrToFloatGerman(text).value_or(-1e9), c.value, 0.5 * std::pow(10.0, -c.decimals) + 1e-9)
            << c.text;
    }
    EXPECT_EQ(rtl::FloatToStr(19), "19");
    EXPECT_EQ(rtl::FloatToStr(7.5), "7,5");
    EXPECT_EQ(rtl::StrToFloatGerman("19 %"), 19.0);
    EXPECT_EQ(rtl::StrToFloatGerman("19.00"), 19.0); // a point that groups nothing
    struct Stored
    {
        const char* text;
        std::optional<double> value;
    } stored[] = {
        { "19,00", 19.0 },
        { "16.000", 16.0 }, // a point in a stored value never groups
        { "7#5", 7.5 }, // the decimal mark of older option rows
        { " 5 ", 5.0 },
        { "1.234,5", std::nullopt },
        { "", std::nullopt },
        { "x", std::nullopt },
    };
    for (const auto& s : stored)
        EXPECT_EQ(rtl::StrToFloatStored(QString::fromUtf8(s.text)), s.value) << s.text;
}

// The text a file, a merge field or a label gets for a number: a fixed count of decimals or
// the shortest text, German, never grouped, and read back by the readers. An amount in cents
// gets the text the program's writers always gave it ("%.2f" with a comma).
TEST(NumberFormat, NumbersWrittenForFilesAndFields)
{
    struct Case
    {
        double value;
        const char* fixed; // FormatFixed(value, 2)
        const char* shortest; // FloatToStr(value)
    } cases[] = {
        { -1234.5, "-1234,50", "-1234,5" },
        { 1234567.89, "1234567,89", "1234567,89" }, // thousands are not grouped
        { 0.125, "0,13", "0,125" }, // an exact binary half: away from zero
        { -0.125, "-0,13", "-0,125" },
        { 2.675, "2,68", "2,675" }, // a half on the decimal value, as the program shows it
        { -0.001, "0,00", "-0,001" }, // rounds to zero: no minus sign
        { 0.1 + 0.2, "0,30", "0,3" },
        { 19.0, "19,00", "19" },
        { 0.0, "0,00", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortest);
        EXPECT_EQ(rtl::FormatFixed(c.value, 2), QString::fromUtf8(c.fixed));
        EXPECT_EQ(rtl::FloatToStr(c.value), QString::fromUtf8(c.shortest));
        EXPECT_NEAR(rtl::StrToFloatGerman(QString::fromUtf8(c.fixed)).value_or(-1e9), c.value, 0.005 + 1e-9);
        // fifteen digits: the value up to its last bit
        EXPECT_DOUBLE_EQ(rtl::StrToFloatPlainOrGerman(QString::fromUtf8(c.shortest)).value_or(-1e9), c.value);
    }
    for (qint64 cents = -2000000; cents <= 2000000; cents += 997) {
        const double amount = rtl::CentsToAmount(cents);
        ASSERT_EQ(rtl::FormatFixed(amount, 2), QString::number(amount, 'f', 2).replace(u'.', u',')) << cents;
        ASSERT_EQ(rtl::FloatToStr(amount), QString::number(amount, 'g', 15).replace(u'.', u',')) << cents;
    }
}

// a typed number compared with numbers written as text (a search for amounts beginning so),
// and a number that program text or a user wrote
TEST(NumberFormat, TypedNumbersAsPlainText)
{
    struct Case
    {
        const char* text;
        std::optional<QString> plain; // GermanNumberAsPlain
        std::optional<double> value; // StrToFloatPlainOrGerman
    } cases[] = {
        { "1.234,5", QStringLiteral("1234.5"), 1234.5 },
        { "1.234.567,25", QStringLiteral("1234567.25"), 1234567.25 },
        { "-0,50", QStringLiteral("-0.50"), -0.5 },
        { "12,", QStringLiteral("12."), 12.0 },
        { "19,5 %", QStringLiteral("19.5"), 19.5 },
        { "(3)", QStringLiteral("-3"), -3.0 },
        { "1234.56", QStringLiteral("1234.56"), 1234.56 }, // a point that groups nothing
        { "1.234", QStringLiteral("1234"), 1.234 }, // typed: grouping; program text: a decimal point
        { "1.5e3", std::nullopt, 1500.0 },
        { "1.2.3", std::nullopt, std::nullopt },
        { "12,3,4", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { "abc", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::GermanNumberAsPlain(QString::fromUtf8(c.text)), c.plain) << c.text;
        EXPECT_EQ(rtl::StrToFloatPlainOrGerman(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

// amounts in whole cents round as the amount is shown: on the decimal value, half away from
// zero, the same for either sign (a multiplication by 100 would turn 0.285 into 28.4999...)
TEST(NumberFormat, AmountsInCents)
{
    struct Case
    {
        double amount;
        qint64 cents;
    } cases[] = {
        { 0.0, 0 },
        { 19.99, 1999 },
        { 0.285, 29 }, // 28.499999999999996 after a multiplication
        { -0.285, -29 },
        { 1.005, 101 },
        { -2.675, -268 },
        { 0.1 + 0.2, 30 }, // 0.30000000000000004
        { 0.7 + 0.1 + 0.1 + 0.1, 100 }, // 0.9999999999999999
        { -0.004, 0 },
        { -0.005, -1 },
        { 0.125, 13 }, // an exact binary half
        { -0.125, -13 },
        { 1234567.895, 123456790 },
        { -98765432.1, -9876543210 },
        { std::nan(""), 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::AmountToCents(c.amount), c.cents) << c.amount;
        // the cents are what an amount shows
        if (!std::isnan(c.amount)) {
            EXPECT_EQ(rtl::FormatFixed(c.amount, 2), rtl::FormatFixed(rtl::CentsToAmount(c.cents), 2)) << c.amount;
        }
    }
    for (const qint64 cents : { qint64(0), qint64(1), qint64(-1), qint64(1999), qint64(-123456789012) })
        EXPECT_EQ(rtl::AmountToCents(rtl::CentsToAmount(cents)), cents);
    EXPECT_EQ(rtl::CentsToAmount(-1999), -19.99);
}

// a format, a value, and the text FormatFloat makes of them
struct FormatCase
{
    const char* format;
    double value;
    const char* text;
};

template<std::size_t N> void expectFormatted(const FormatCase (&cases)[N])
{
    for (const auto& c : cases)
        EXPECT_EQ(rtl::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text))
            << c.format << " " << c.value;
}

TEST(NumberFormat, FormatFloatSections)
{
    const FormatCase cases[] = {
        { "#,##0.00 €", 1234.5, "1.234,50 €" },
        { "#,##0.00 €", -1234.5, "-1.234,50 €" },
        { "#,##0.00 €", 0, "0,00 €" },
        { "#,##0.00 €", 1234567.891, "1.234.567,89 €" },
        { "#,##0.00", 1.005, "1,01" }, // half away from zero on the decimal value
        { "#,##0.00", -0.004, "0,00" }, // rounds to zero: no minus sign
        { "0;(0)", 12, "12" },
        { "0;(0)", -12, "(12)" },
        { ",0;(,0)", -1234567, "(1.234.567)" },
        { ",0;(,0)", 999.6, "1.000" },
        { "0.00;-0.00;'null'", 0.001, "null" },
        { "0.00;-0.00;'null'", -3.5, "-3,50" },
        { "#.##", 0.5, ",5" },
        { "0.0#", 2.999, "3,0" },
        { "0.0#", 2.345, "2,35" },
        { "'Summe: '#,##0.00 €", 1234.5, "Summe: 1.234,50 €" },
        { "000", 7, "007" },
        { "#", 0, "" },
        { "", 1234.5, "1234,5" },
        { "0 %", 19, "19 %" },
    };
    expectFormatted(cases);
}

// a value shown with fewer than six decimals rounds as the money type rounds it: the decimal
// the double stands for, half away from zero; an amount exact in cents shows its cents
TEST(NumberFormat, FormatFloatRoundsAsTheMoneyType)
{
    const FormatCase cases[] = {
        // large amounts keep their cents, rounded once (rounding fifteen significant digits
        // first would give ...012,35, ...234,60 and 100.000.000.000.000,00)
        { "#,##0.00", 123456789012.3449, "123.456.789.012,34" },
        { "#,##0.00", 12345678901234.56, "12.345.678.901.234,56" },
        { "#,##0.00", 99999999999999.98, "99.999.999.999.999,98" },
        { "0.00", -12345678901234.56, "-12345678901234,56" },
        // halves of the decimal value, sums of doubles, a fraction of a cent
        { "#,##0.00", 0.285, "0,29" },
        { "#,##0.00", -2.675, "-2,68" },
        { "0.00", 0.7 + 0.1 + 0.1 + 0.1, "1,00" },
        { "0.0", 0.25, "0,3" },
        { "0", -2.5, "-3" },
        { "#,##0.##", 1234.005, "1.234,01" },
        { "0.000", 1.0005, "1,001" },
        // six decimals and more, and values beyond any amount: fifteen significant digits
        { "0.000000", 0.0078125, "0,007813" },
        { "0.########", 0.1 + 0.2, "0,3" },
        { "#,##0", 1e17, "100.000.000.000.000.000" },
        { "0.00", -1e20, "-100000000000000000000,00" },
    };
    expectFormatted(cases);

    // every amount exact in cents shows its cents, in each way the program formats amounts
    const auto shown = [](qint64 cents, bool grouping) {
        const qint64 whole = (cents < 0 ? -cents : cents) / 100;
        QString digits = QString::number(whole);
        if (grouping)
            for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
                digits.insert(i, u'.');
        return (cents < 0 ? QStringLiteral("-") : QString()) + digits + u','
            + QStringLiteral("%1").arg((cents < 0 ? -cents : cents) % 100, 2, 10, QLatin1Char('0'));
    };
    std::vector<qint64> amounts;
    for (qint64 cents = -10000; cents <= 10000; ++cents)
        amounts.push_back(cents);
    // up to 7e13, where the double of an amount is still nearer its cents than half a cent
    for (qint64 cents = 1; cents < 7000000000000000; cents = cents * 7 + 13)
        amounts.insert(amounts.end(), { cents, -cents, cents + 99, cents + 50 });
    for (const qint64 cents : amounts) {
        const double amount = static_cast<double>(cents) / 100.0;
        ASSERT_EQ(rtl::FormatFixed(amount, 2), shown(cents, false)) << cents;
        ASSERT_EQ(rtl::FormatFloat(QStringLiteral("#,##0.00 €"), amount), shown(cents, true) + QStringLiteral(" €"))
            << cents;
        ASSERT_EQ(rtl::FormatFixed(amount, 2), rtl::Money::fromCents(cents).toGerman(2, false)) << cents;
    }
}

TEST(NumberFormat, EditTextAndItsInverse)
{
    struct Case
    {
        const char* format;
        double value;
        const char* edit;
    } cases[] = {
        { "#,##0.00 €", 1234.5, "1234,50" },
        { "#,##0.00 €", -0.5, "-0,50" },
        { ",0;(,0)", -1234, "-1234" },
        { "0.0##", 1.25, "1,25" },
        { "", 3, "3" },
    };
    for (const auto& c : cases) {
        const QString edit = rtl::FormatFloatForEdit(QString::fromUtf8(c.format), c.value);
        EXPECT_EQ(edit, QString::fromUtf8(c.edit)) << c.format;
        EXPECT_DOUBLE_EQ(rtl::StrToFloatGerman(edit).value_or(-999), c.value) << c.format;
    }
    struct Parse
    {
        const char* text;
        std::optional<double> value;
    } parses[] = {
        { "1.234,50 €", 1234.5 },
        { "1.234.567", 1234567 },
        { "12.5", 12.5 }, // a point that groups nothing
        { "(12,5)", -12.5 },
        { " -3 ", -3 },
        { ",5", 0.5 },
        { "12,", 12 },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "1,2,3", std::nullopt },
        { "1.23.4", std::nullopt },
        { "-", std::nullopt },
    };
    for (const auto& p : parses)
        EXPECT_EQ(rtl::StrToFloatGerman(QString::fromUtf8(p.text)), p.value) << p.text;
}

TEST(GermanCollation, UmlautsSharpSAndCapitals)
{
    QStringList names { "Müller", "Maier", "Mahler", "Äpfel", "Strauß", "Strauss", "apfel", "MÜLLER", "Zeh", "Straße" };
    std::stable_sort(
        names.begin(), names.end(), [](const QString& a, const QString& b) { return rtl::germanCompare(a, b) < 0; });
    // umlauts sort beside their base letter, capitals beside small ones
    EXPECT_LT(names.indexOf("Äpfel"), names.indexOf("Mahler"));
    EXPECT_LT(names.indexOf("Mahler"), names.indexOf("Maier"));
    EXPECT_LT(names.indexOf("Maier"), names.indexOf("Müller"));
    EXPECT_EQ(std::abs(names.indexOf("Müller") - names.indexOf("MÜLLER")), 1);
    EXPECT_LT(names.indexOf("Straße"), names.indexOf("Zeh"));
    EXPECT_EQ(names.last(), "Zeh");
    // sort keys give the same order
    EXPECT_LT(rtl::germanSortKey("Äpfel").compare(rtl::germanSortKey("Mahler")), 0);
}

} // namespace
