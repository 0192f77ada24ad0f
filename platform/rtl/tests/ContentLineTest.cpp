// Content lines of iCalendar and vCard files: escapes, folding and unfolding.
#include "platform/rtl/ContentLine.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentLine, TextValuesEscapeAndReadBack)
{
    struct Case
    {
        const char* text;
        const char* escaped;
        const char* readBack; // the text as it comes back when that differs
    } cases[] = {
        { "Meier, Hans; Büro", "Meier\\, Hans\\; Büro", nullptr },
        { "C:\\Daten", "C:\\\\Daten", nullptr },
        { "eins\r\nzwei\ndrei\rvier", "eins\\nzwei\\ndrei\\nvier", "eins\nzwei\ndrei\nvier" },
        { "Tab\tbleibt, Glocke\a nicht", "Tab\tbleibt\\, Glocke nicht", "Tab\tbleibt, Glocke nicht" },
        { "", "", nullptr },
    };
    for (const auto& c : cases) {
        const QString escaped = rtl::contentLineText(QString::fromUtf8(c.text));
        EXPECT_EQ(escaped, QString::fromUtf8(c.escaped)) << c.text;
        EXPECT_EQ(rtl::contentLineTextRead(escaped), QString::fromUtf8(c.readBack ? c.readBack : c.text)) << c.text;
    }
    // foreign writers put "\N" for a break and escape characters that need none
    EXPECT_EQ(rtl::contentLineTextRead(QStringLiteral("a\\Nb\\:c")), QStringLiteral("a\nb:c"));
}

TEST(ContentLine, LongLinesFoldAndUnfold)
{
    for (const QString& line : { QStringLiteral("SUMMARY:") + QString(200, u'x'),
             QStringLiteral("NOTE:") + QString(100, QChar(0x00FC)), // ü: two octets each
             QStringLiteral("NOTE:") + QString(60, u'a') + QString(30, QChar(0x20AC)), // €: three octets
             QStringLiteral("FN:kurz") }) {
        QByteArray out;
        rtl::appendContentLine(out, line);
        ASSERT_TRUE(out.endsWith("\r\n"));
        const QList<QByteArray> pieces = out.chopped(2).split('\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QByteArray piece = pieces[i];
            if (i + 1 < pieces.size()) {
                ASSERT_TRUE(piece.endsWith('\r'));
                piece.chop(1);
            }
            EXPECT_LE(piece.size(), 75) << i;
            if (i > 0) {
                EXPECT_TRUE(piece.startsWith(' '));
            }
            // no piece begins inside a character
            EXPECT_NE(uchar(piece.at(i > 0 ? 1 : 0)) & 0xC0, 0x80) << i;
        }
        EXPECT_EQ(rtl::contentLinesRead(out), QStringList { line });
    }
}

TEST(ContentLine, FilesOfOtherWriters)
{
    struct Case
    {
        QByteArray file;
        QStringList lines;
    } cases[] = {
        { "BEGIN:VCARD\nFN:Anna\n  Berg\n\nEND:VCARD\n", { "BEGIN:VCARD", "FN:Anna Berg", "END:VCARD" } },
        { "A:1\rB:2\r\n\tx\r\n", { "A:1", "B:2x" } },
        // an older program wrote its Windows code page
        { "FN:M\xfcller \x80\r\n", { QString::fromUtf8("FN:Müller €") } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtl::contentLinesRead(c.file), c.lines) << c.file.constData();
}

} // namespace
