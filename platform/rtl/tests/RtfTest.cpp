#include "platform/rtl/Rtf.h"

#include <gtest/gtest.h>

namespace {

TEST(Rtf, WritesAndReadsBackTextFontAndSize)
{
    struct Fall
    {
        QString text;
    } faelle[] = {
        { QStringLiteral("Mit freundlichen Grüßen") },
        { QStringLiteral("Zeile 1\r\nZeile 2\r\n\r\nZeile 4") },
        { QStringLiteral("Klammern {} und \\ Rückstrich\tTab") },
        { QStringLiteral("Preis 10 € – „Zitat“") },
        { QStringLiteral("Griechisch: αβγ") },
        { QString() },
    };
    for (const Fall& f : faelle) {
        const rtl::RtfDokument d = rtl::RtfDokument::ausText(f.text, "Arial", 10);
        const QByteArray rtf = rtl::rtfSchreiben(d);
        ASSERT_TRUE(rtl::istRtf(rtf));
        const rtl::RtfDokument zurueck = rtl::rtfLesen(rtf);
        EXPECT_EQ(zurueck.text(), f.text) << rtf.constData();
        EXPECT_EQ(zurueck.schrift, "Arial");
        EXPECT_EQ(zurueck.groesse, 10);
    }
}

TEST(Rtf, ReadsForeignRtfAndSkipsHiddenGroups)
{
    const QByteArray fremd
        = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}{\\f1\\froman "
          "Times New "
          "Roman;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator Msftedit 5.41;}"
          "{\\info{\\title Titel}}\\viewkind4\\uc1\\pard\\f1\\fs24 Sehr geehrte Damen und Herren,\\par\r\n"
          "\\pard Gr\\'fc\\'dfe{\\pict\\wmetafile8 0102030405}\\u8364?\\par\r\n}";
    const rtl::RtfDokument d = rtl::rtfLesen(fremd);
    EXPECT_EQ(d.text(), QStringLiteral("Sehr geehrte Damen und Herren,\r\nGrüße€"));
    EXPECT_EQ(d.schrift, "Times New Roman");
    EXPECT_EQ(d.groesse, 12);
}

TEST(Rtf, PlainTextIsReadAsText)
{
    EXPECT_FALSE(rtl::istRtf("Hallo"));
    const rtl::RtfDokument d = rtl::rtfLesen("Hallo\r\nWelt");
    EXPECT_EQ(d.absaetze, QStringList({ "Hallo", "Welt" }));
}

} // namespace
