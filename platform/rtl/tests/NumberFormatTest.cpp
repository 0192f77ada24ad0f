// German number formats and their inverse; German text order.
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/GermanCollation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(NumberFormat, FormatFloatSections)
{
    struct Case
    {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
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
    for (const auto& c : cases)
        EXPECT_EQ(rtl::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text))
            << c.format << " " << c.value;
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
