/*
 * Builds a small letter in a QTextDocument, writes it as RTF bytes with rtfSchreiben() and reads
 * those bytes into a second document with rtfLesen(). Both documents then go through
 * ausDokument(), so the comparison works on paragraphs and runs of one common form instead of on
 * Qt formats. Selected values are also checked against fixed numbers, because a mark lost by
 * ausDokument() itself would be missing on both sides and compare equal.
 */
#include "platform/report/richtext/RtfConverter.h"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

// Marks set in the editor (bold placeholder, colour, font, size, alignment, lists, indent)
// survive the way over RTF bytes and back into a document.
TEST(RtfConverter, MarksSurviveTheRoundTrip)
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    QTextCursor c(&doc);
    QTextBlockFormat rechts;
    rechts.setAlignment(Qt::AlignRight);
    // A new document already holds one empty block, so the first paragraph is formatted in place;
    // inserting one would leave a blank paragraph on top.
    c.setBlockFormat(rechts);
    c.insertText(QStringLiteral("Datum: "));
    QTextCharFormat fett;
    fett.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("<M_DATE>"), fett);
    QTextBlockFormat eingerueckt;
    eingerueckt.setLeftMargin(36);
    eingerueckt.setAlignment(Qt::AlignJustify);
    // The empty character format keeps the bold of the placeholder from running on into this
    // paragraph.
    c.insertBlock(eingerueckt, QTextCharFormat());
    QTextCharFormat bunt;
    bunt.setForeground(QColor(0, 0x80, 0));
    bunt.setFontItalic(true);
    bunt.setFontUnderline(true);
    bunt.setFontFamilies({ QStringLiteral("Courier New") });
    bunt.setFontPointSize(14);
    c.insertText(QStringLiteral("Sehr geehrte "), QTextCharFormat());
    c.insertText(QStringLiteral("<M_SALUTATION>"), bunt);
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextListFormat punkte;
    punkte.setStyle(QTextListFormat::ListDisc);
    c.createList(punkte);
    c.insertText(QStringLiteral("Punkt"));
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextListFormat nummern;
    nummern.setStyle(QTextListFormat::ListDecimal);
    c.createList(nummern);
    c.insertText(QStringLiteral("Erstens"));
    // Without arguments the new block takes over the format of the current one, list membership
    // included, so it becomes the second item of the same list.
    c.insertBlock();
    c.insertText(QStringLiteral("Zweitens"));

    const QByteArray rtf = report::RtfConverter::rtfSchreiben(doc);
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    if (!ordner.isEmpty() && QDir().mkpath(ordner)) {
        QFile datei(ordner + QStringLiteral("/brieftext.rtf"));
        if (datei.open(QIODevice::WriteOnly))
            datei.write(rtf);
    }
    QTextDocument zurueck;
    report::RtfConverter::rtfLesen(rtf, zurueck);
    const rtl::RtfDokument vorher = report::RtfConverter::ausDokument(doc);
    const rtl::RtfDokument nachher = report::RtfConverter::ausDokument(zurueck);
    ASSERT_EQ(nachher.formatiert.size(), 5) << rtf.constData();
    for (qsizetype i = 0; i < vorher.formatiert.size(); ++i)
        EXPECT_TRUE(nachher.formatiert.at(i) == vorher.formatiert.at(i)) << i << "\n" << rtf.constData();

    const rtl::RtfAbsatz& kopf = nachher.formatiert.at(0);
    EXPECT_EQ(kopf.ausrichtung, rtl::RtfAusrichtung::Rechts);
    ASSERT_EQ(kopf.laeufe.size(), 2);
    EXPECT_EQ(kopf.laeufe.at(1).text, "<M_DATE>");
    EXPECT_TRUE(kopf.laeufe.at(1).format.fett);
    const rtl::RtfLauf& anrede = nachher.formatiert.at(1).laeufe.at(1);
    EXPECT_EQ(anrede.text, "<M_SALUTATION>");
    EXPECT_EQ(anrede.format.farbe, 0x008000u);
    EXPECT_EQ(anrede.format.schrift, "Courier New");
    // Sizes count in half points, 14 * 2 = 28, and the indent below in twips, 36 * 20 = 720.
    EXPECT_EQ(anrede.format.halbePunkte, 28);
    EXPECT_EQ(nachher.formatiert.at(1).einzugTwips, 720);
    EXPECT_EQ(nachher.formatiert.at(2).liste, rtl::RtfListe::Punkte);
    EXPECT_EQ(nachher.formatiert.at(4).liste, rtl::RtfListe::Nummern);
    // the two numbered paragraphs are one list, numbered 1 and 2
    const QTextBlock zweitens = zurueck.findBlockByNumber(4);
    ASSERT_NE(zweitens.textList(), nullptr);
    // itemNumber() counts from 0, so 1 is the second item; a list of its own would give 0.
    EXPECT_EQ(zweitens.textList()->itemNumber(zweitens), 1);
    EXPECT_EQ(zurueck.toPlainText(), doc.toPlainText());
}

} // namespace
