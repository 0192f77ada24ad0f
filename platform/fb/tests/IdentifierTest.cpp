// SQL names written into statements: which are plain, how others are quoted.
#include "platform/fb/Identifier.h"
#include "platform/fb/Error.h"

#include <gtest/gtest.h>

namespace {

// Checks each name of a table against four functions: the two plain-name tests, quoteIdentifier
// and sqlName. The second argument of sqlName decides the outcome: with 3 it has to agree with
// quoteIdentifier, errors included, while with 1 it returns a plain name unchanged and throws for
// others.
TEST(FbIdentifier, PlainNamesAndQuoting)
{
    // The longest name accepted: these 31 characters are plain, and one more is refused even in
    // quotes.
    const QString longest(31, QLatin1Char('A'));
    const struct
    {
        QString name;
        bool plain;
        // Stricter than plain: gen_id$1 is plain to write, but its lower-case letters make this
        // false, as Firebird stores unquoted names in upper case.
        bool storedPlain; // as the metadata keeps it
        // Quoting keeps the case and doubles an inner quote, so A"B becomes "A""B". The empty
        // name, a line break and a null character are refused.
        QString quoted; // empty: quoting refuses the name
    } cases[] = {
        { QStringLiteral("BAS_ADRESSEN"), true, true, QStringLiteral("\"BAS_ADRESSEN\"") },
        { QStringLiteral("gen_id$1"), true, false, QStringLiteral("\"gen_id$1\"") },
        { QStringLiteral("X"), true, true, QStringLiteral("\"X\"") },
        { longest, true, true, QLatin1Char('"') + longest + QLatin1Char('"') },
        { longest + QLatin1Char('A'), false, false, QString() },
        { QString(), false, false, QString() },
        { QStringLiteral("1ABC"), false, false, QStringLiteral("\"1ABC\"") },
        { QStringLiteral("_ABC"), false, false, QStringLiteral("\"_ABC\"") },
        { QStringLiteral("$ABC"), false, false, QStringLiteral("\"$ABC\"") },
        { QStringLiteral("MY TABLE"), false, false, QStringLiteral("\"MY TABLE\"") },
        { QStringLiteral("A\"B"), false, false, QStringLiteral("\"A\"\"B\"") },
        { QStringLiteral("A;DROP TABLE X"), false, false, QStringLiteral("\"A;DROP TABLE X\"") },
        { QStringLiteral("A--"), false, false, QStringLiteral("\"A--\"") },
        { QStringLiteral("A.B"), false, false, QStringLiteral("\"A.B\"") },
        { QString::fromUtf8("GR\xC3\x96SSE"), false, false, QString::fromUtf8("\"GR\xC3\x96SSE\"") },
        { QString::fromUtf8("\xEF\xBC\xA1"), false, false, QString::fromUtf8("\"\xEF\xBC\xA1\"") }, // fullwidth A
        { QStringLiteral("A\nB"), false, false, QString() },
        { QString(QStringLiteral("A%1B")).arg(QChar(0)), false, false, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(fb::isPlainIdentifier(c.name), c.plain);
        EXPECT_EQ(fb::isPlainMetadataName(c.name), c.storedPlain);
        // Empty can serve as the mark for a refusal, since a quoted name has at least its two
        // quotes.
        if (c.quoted.isEmpty()) {
            EXPECT_THROW(fb::quoteIdentifier(c.name), fb::Error);
            EXPECT_THROW(fb::sqlName(c.name, 3), fb::Error);
        } else {
            EXPECT_EQ(fb::quoteIdentifier(c.name), c.quoted);
            EXPECT_EQ(fb::sqlName(c.name, 3), c.quoted);
        }
        if (c.plain) {
            EXPECT_EQ(fb::sqlName(c.name, 1), c.name);
        } else {
            // Without quotes there is no way to write such a name, so 1ABC, which passes with 3,
            // has to throw here.
            EXPECT_THROW(fb::sqlName(c.name, 1), fb::Error);
        }
    }
}

} // namespace
