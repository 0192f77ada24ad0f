/*
 * Fixes how single database values become DATEV field texts, by a table of columns, values and
 * expected results, and how the version mark and the accounting number are put together.
 */
#include "velmaro/bookkeeping/export/uDATEVWerte.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

// record columns as the export hands them to the writer
TEST(DatevWerte, ColumnValuesInTheWritersConventions)
{
    struct Case
    {
        const char* column;
        QVariant value;
        std::optional<QString> expected;
    };
    // Length limits apply at different points. A reference is cut to 12 characters first and
    // filtered afterwards: "Rechnung Nr. 17" becomes "Rechnung Nr." and then "RechnungNr". A VAT
    // number loses its blanks first and is then cut to 15. Amounts are in cents, so 19.995 gives
    // 2000, and dates are the day without a leading zero and the two-digit month, so 5 March gives
    // 503. A null value gives no text at all, unlike the tax key 0, which gives 00.
    const std::vector<Case> cases {
        { "REFERENCENO", QString("RE-2008/0001_A"), QString("RE-2008/0001") },
        { "REFERENCENO", QString("Rechnung Nr. 17"), QString("RechnungNr") },
        { "ACCOUNTING_TEXT", QString("Müller & Söhne, Straße 5"), QString("Müller & Söhne Strae 5") },
        { "ACCOUNTING_TEXT", QString("Zeile 1\r\n\"Zitat\" d'Arc_x é"), QString("Zeile 1Zitat dArcx ") },
        { "ACCOUNTING_TEXT", QString(40, QLatin1Char('x')), QString(30, QLatin1Char('x')) },
        { "ACCOUNTING_TEXT", QString("§ 13b € <=>"), QString("§ 13b € <=>") },
        { "VATID", QString("DE 123 456 789 0123456"), QString("DE1234567890123") },
        { "AMOUNTGROSS", QVariant(-119.00), QString("-11900") },
        { "AMOUNTGROSS", QVariant(0.5), QString("50") },
        { "AMOUNTGROSS", QVariant(19.995), QString("2000") },
        { "DATEVVATKEY", QVariant(9), QString("09") },
        { "DATEVVATKEY", QVariant(0), QString("00") },
        { "DATEVVATKEY", QVariant(-3), QString("00") },
        { "DATEVVATKEY", QVariant(qlonglong(19)), QString("19") },
        { "DATEVVATKEY", QVariant(QMetaType(QMetaType::Int)), std::nullopt },
        { "ACCOUNTNO", QVariant(qlonglong(10000)), QString("10000") },
        { "ACCOUNTING_DATE", QVariant(QDate(2008, 3, 5)), QString("503") },
        { "ACCOUNTING_DATE", QVariant(QDateTime(QDate(2008, 3, 15), QTime(23, 59, 59))), QString("1503") },
        { "NAME1", QVariant(QMetaType(QMetaType::QString)), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value.toString().toStdString());
        EXPECT_EQ(bookkeeping::ExtractDatevString(c.column, c.value), c.expected);
    }
}

TEST(DatevWerte, VersionAndAccountingNumber)
{
    EXPECT_EQ(bookkeeping::DatevVersionskennzeichen(4), "1,4,4,SELF");
    EXPECT_EQ(bookkeeping::DatevVersionskennzeichen(6), "1,6,6,SELF");
    // 0001 and the year 2008 give 000108; day and month play no part.
    EXPECT_EQ(bookkeeping::DatevAbrechnungsnummer("0001", QDate(2008, 3, 1)), "000108");
    EXPECT_EQ(bookkeeping::DatevAbrechnungsnummer("0189", QDate(2010, 1, 1)), "018910");
}
