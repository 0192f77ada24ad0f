/*
 * Checks the RTF writer and reader against each other and against RTF written by other programs.
 * Plain documents are built from text with one font and size; formatted ones hold paragraphs made
 * of runs, and both are written to bytes and read back for comparison. The last test covers memo
 * values, which may arrive as bytes or text, with or without RTF markup.
 */
#include "platform/rtl/Rtf.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(Rtf, WritesAndReadsBackTextFontAndSize)
{
    // The samples cover what the writer must encode: umlauts, line breaks including an empty line,
    // the RTF control characters, a tab, characters outside Latin-1, Greek letters that
    // Windows-1252 lacks, and a null string.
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
        // Stops here if the marker is missing, since the reader would then take the markup itself
        // as plain text.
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
    // The final \par ends the second paragraph and does not open an empty third one.
    EXPECT_EQ(d.text(), QStringLiteral("Sehr geehrte Damen und Herren,\r\nGrüße€"));
    // The font is the one the text selects with \f1, not the default \f0, which is Tahoma. \fs
    // counts half points, so \fs24 gives size 12.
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

namespace {

// Builds a run with the three switches given; colour, font and size keep the defaults of the type.
rtl::RtfLauf lauf(const QString& text, bool fett = false, bool kursiv = false, bool unter = false)
{
    rtl::RtfLauf l;
    l.text = text;
    l.format.fett = fett;
    l.format.kursiv = kursiv;
    l.format.unterstrichen = unter;
    return l;
}

TEST(Rtf, FormatsAndPlaceholderRunsSurviveWritingAndReading)
{
    rtl::RtfDokument d;
    d.schrift = QStringLiteral("Arial");
    d.groesse = 11;
    rtl::RtfAbsatz kopf;
    kopf.ausrichtung = rtl::RtfAusrichtung::Rechts;
    kopf.laeufe = { lauf("Datum: "), lauf("<M_DATE>", true) };
    rtl::RtfAbsatz text;
    text.ausrichtung = rtl::RtfAusrichtung::Blocksatz;
    // 567 twips are about 1 cm, at 1440 twips to the inch.
    text.einzugTwips = 567;
    rtl::RtfLauf rot = lauf("rot und groß", false, true, true);
    rot.format.farbig = true;
    rot.format.farbe = 0xC00000;
    rot.format.schrift = QStringLiteral("Times New Roman");
    // Half points: 28 is 14 pt, against the 11 pt of the document, so this run must carry its own
    // size.
    rot.format.halbePunkte = 28;
    text.laeufe = { lauf("Sehr geehrte <M_SALUTATION>, "), rot, lauf(" {Klammer} \\ € αβ") };
    rtl::RtfAbsatz punkt;
    punkt.liste = rtl::RtfListe::Punkte;
    punkt.laeufe = { lauf("Punkt") };
    rtl::RtfAbsatz nummer1;
    nummer1.liste = rtl::RtfListe::Nummern;
    nummer1.laeufe = { lauf("Erstens", true) };
    // Copied for its list kind; the runs are replaced on the next line.
    rtl::RtfAbsatz nummer2 = nummer1;
    nummer2.laeufe = { lauf("Zweitens") };
    // A centred paragraph without runs, placed last to show that an empty closing paragraph is not
    // lost in reading.
    rtl::RtfAbsatz mitte;
    mitte.ausrichtung = rtl::RtfAusrichtung::Mitte;
    d.formatiert = { kopf, text, punkt, nummer1, nummer2, mitte };

    const QByteArray rtf = rtl::rtfSchreiben(d);
    // kept for a look with an outside reader (unrtf --html)
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    if (!ordner.isEmpty() && QDir().mkpath(ordner)) {
        QFile datei(ordner + QStringLiteral("/formatierter-brief.rtf"));
        if (datei.open(QIODevice::WriteOnly))
            datei.write(rtf);
    }
    const rtl::RtfDokument zurueck = rtl::rtfLesenMitFormat(rtf);
    EXPECT_EQ(zurueck.schrift, "Arial");
    EXPECT_EQ(zurueck.groesse, 11);
    // An assertion, because the loop below uses the index for both lists.
    ASSERT_EQ(zurueck.formatiert.size(), d.formatiert.size()) << rtf.constData();
    for (qsizetype i = 0; i < d.formatiert.size(); ++i)
        EXPECT_TRUE(zurueck.formatiert.at(i) == d.formatiert.at(i)) << i << "\n" << rtf.constData();
    // the placeholder stays one run with its format
    EXPECT_EQ(zurueck.formatiert.at(0).laeufe.at(1).text, "<M_DATE>");
    // The formatted reader fills the plain paragraphs too, with the texts of the runs joined.
    EXPECT_EQ(zurueck.absaetze.at(1), "Sehr geehrte <M_SALUTATION>, rot und groß {Klammer} \\ € αβ");
}

TEST(Rtf, ReadsFormatsOfForeignRtf)
{
    // Five runs are expected in the first paragraph: A, bold B, C, coloured D, and E, which \plain
    // takes back to default formatting. \pard then drops the centring, so the second paragraph is
    // left-aligned with an indent of 720 twips.
    const QByteArray fremd = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                             "{\\colortbl;\\red0\\green0\\blue255;}\\pard\\qc\\f0\\fs20 A\\b B\\b0 "
                             "C\\cf1\\f1\\fs30 D\\plain E\\par\\pard\\li720\\ul F\\ulnone\\i G\\i0\\par}";
    const rtl::RtfDokument d = rtl::rtfLesenMitFormat(fremd);
    ASSERT_EQ(d.formatiert.size(), 2);
    const rtl::RtfAbsatz& a = d.formatiert.at(0);
    EXPECT_EQ(a.ausrichtung, rtl::RtfAusrichtung::Mitte);
    ASSERT_EQ(a.laeufe.size(), 5);
    EXPECT_TRUE(a.laeufe.at(1).format.fett);
    EXPECT_FALSE(a.laeufe.at(2).format.fett);
    // The colour table starts with an empty entry, so \cf1 means the blue one behind it.
    EXPECT_EQ(a.laeufe.at(3).format.farbe, 0x0000FFu);
    EXPECT_EQ(a.laeufe.at(3).format.schrift, "Courier New");
    EXPECT_EQ(a.laeufe.at(3).format.halbePunkte, 30);
    EXPECT_EQ(d.formatiert.at(1).einzugTwips, 720);
    EXPECT_EQ(d.formatiert.at(1).ausrichtung, rtl::RtfAusrichtung::Links);
    EXPECT_TRUE(d.formatiert.at(1).laeufe.at(0).format.unterstrichen);
    EXPECT_TRUE(d.formatiert.at(1).laeufe.at(1).format.kursiv);
}

// memo values come as Windows-1252 bytes, RTF bytes or text; each gives its text
TEST(Rtf, MemoValuesInEveryForm)
{
    // In Windows-1252 the bytes 80, 84 and 93 are €, „ and “. The third case shows that RTF markup
    // is also recognised when it arrives as text, and the last that an empty value gives empty
    // text.
    struct Case
    {
        QVariant wert;
        QString text;
    } cases[] = {
        { QByteArray("Preis \x80 5,- \x84gut\x93"), QString::fromUtf8("Preis € 5,- „gut“") },
        { QByteArray("{\\rtf1\\ansi Zeile \\'80\\par zwei}"), QString::fromUtf8("Zeile €\r\nzwei") },
        { QString::fromUtf8("{\\rtf1\\ansi gro\\'df}"), QString::fromUtf8("groß") },
        { QString::fromUtf8("schon Text: €"), QString::fromUtf8("schon Text: €") },
        { QByteArray(), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtl::memoText(c.wert), c.text) << c.wert.toString().toStdString();
    // Text is encoded as Windows-1252, so € becomes the single byte 80; a byte array passes
    // through unchanged.
    EXPECT_EQ(rtl::memoBytes(QString::fromUtf8("5 €")), QByteArray("5 \x80"));
    EXPECT_EQ(rtl::memoBytes(QByteArray("\x80")), QByteArray("\x80"));
}

} // namespace
