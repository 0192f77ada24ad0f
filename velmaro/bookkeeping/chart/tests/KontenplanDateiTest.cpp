// The chart file format: reading a full line whatever the locale, refusing lines that
// would change the chart, writing numbers, NULL and Windows-1252 text.
#include "velmaro/dbadmin/uKontenplanDatei.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace dbadmin;

namespace {

// Starts from a valid line of 25 fields and replaces the one at index feld. split keeps empty
// parts, so the six semicolons after the last 0 yield the empty fields 19 to 24. A semicolon
// inside wert adds a field when the line is joined again.
QString zeileMit(int feld, const QString& wert)
{
    QStringList f = QStringLiteral("4401;E;Erlöse;0;1;Einnahme;1;2;7.5;;;;;;2007;1;86;86;0;;;;;;").split(u';');
    f[feld] = wert;
    return f.join(u';');
}

} // namespace

TEST(KontenplanDatei, ReadsFullLinesWhateverTheLocale)
{
    const QLocale vorher;
    // In German the dot groups thousands and the comma marks decimals, so parsing by the default
    // locale would not read -1234.56 as intended. The old default is put back before the values
    // are checked.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QList<QVariant> werte;
    QString fehler;
    ASSERT_TRUE(KontenplanZeileLesen(zeileMit(13, QStringLiteral("-1234.56")), werte, fehler)) << fehler.toStdString();
    QLocale::setDefault(vorher);
    ASSERT_EQ(werte.size(), 25);
    EXPECT_EQ(werte.at(0).toInt(), 4401);
    EXPECT_EQ(werte.at(2).toString(), QStringLiteral("Erlöse"));
    EXPECT_DOUBLE_EQ(werte.at(8).toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(werte.at(13).toDouble(), -1234.56);
    EXPECT_TRUE(werte.at(9).isNull()); // an empty field is no value
    EXPECT_EQ(werte.at(14).toInt(), 2007);
}

TEST(KontenplanDatei, RefusesLinesThatWouldChangeTheChart)
{
    // The first line ends with one semicolon less and so has 24 fields; the second gains one
    // through its text and has 26. The messages quote the bad value or name the column, as for
    // field 14.
    struct Fall
    {
        QString zeile;
        const char* grund;
    } faelle[] = {
        { QStringLiteral("4401;E;Erlöse;0;1;Einnahme;1;2;7.5;;;;;;2007;1;86;86;0;;;;;"), "24 statt 25 Felder" },
        { zeileMit(2, QStringLiteral("Text;mit Semikolon")), "26 statt 25 Felder" },
        { zeileMit(8, QStringLiteral("7,5")), "'7,5'" }, // a German decimal would read as 75 or 7
        { zeileMit(8, QStringLiteral("1.234.5")), "'1.234.5'" },
        { zeileMit(0, QStringLiteral("44a")), "'44a'" },
        { zeileMit(14, QStringLiteral("20x7")), "BOOKINGYEAR" },
    };
    for (const Fall& f : faelle) {
        QList<QVariant> werte;
        QString fehler;
        EXPECT_FALSE(KontenplanZeileLesen(f.zeile, werte, fehler)) << f.zeile.toStdString();
        EXPECT_TRUE(fehler.contains(QString::fromUtf8(f.grund))) << fehler.toStdString();
        // A refused line hands back no values at all, even when the bad field is number 14 and the
        // fields before it were readable.
        EXPECT_TRUE(werte.isEmpty());
    }
}

TEST(KontenplanDatei, WritesNumbersNullAndAnsiText)
{
    // The large number needs 14 significant digits, which a default conversion with six digits
    // would turn into exponent notation.
    struct Fall
    {
        double wert;
        const char* text;
    } zahlen[] = { { 16, "16" }, { 7.5, "7.5" }, { 1234.56, "1234.56" }, { -50.5, "-50.5" }, { 0, "0" },
        { 123456789012.34, "123456789012.34" } };
    for (const Fall& f : zahlen)
        EXPECT_EQ(KontenplanZahl(f.wert), QLatin1String(f.text)) << f.text;

    // The 25 values start out invalid, and those left unset are written as empty fields.
    QList<QVariant> werte(25);
    werte[0] = 4500;
    werte[2] = QStringLiteral("Büro");
    werte[8] = 7.5;
    werte[14] = 2007;
    const QByteArray zeile = KontenplanZeileSchreiben(werte);
    // Byte FC is the ü of Windows-1252. The escape ends there because the following r is not a hex
    // digit.
    EXPECT_EQ(zeile, QByteArray("4500;;B\xFCro;;;;;;7.5;;;;;;2007;;;;;;;;;;\r\n"));
    // and back
    QList<QVariant> gelesen;
    QString fehler;
    ASSERT_TRUE(KontenplanZeileLesen(KontenplanDateiZeilen(zeile).value(0), gelesen, fehler)) << fehler.toStdString();
    EXPECT_EQ(gelesen.at(2).toString(), QStringLiteral("Büro"));
    EXPECT_TRUE(gelesen.at(1).isNull());
}

// The semicolon separates fields and CR or LF ends a line, so either would split the text when
// read. Quote, percent and underscore mean nothing to the format.
TEST(KontenplanDatei, TextsThatWouldBreakTheFile)
{
    EXPECT_TRUE(KontenplanTextSchreibbar(QStringLiteral("O'Brien 50% _x")));
    EXPECT_FALSE(KontenplanTextSchreibbar(QStringLiteral("a;b")));
    EXPECT_FALSE(KontenplanTextSchreibbar(QStringLiteral("a\nb")));
    EXPECT_FALSE(KontenplanTextSchreibbar(QStringLiteral("a\rb")));
}

TEST(KontenplanDatei, SplitsLinesOfEitherEnding)
{
    // The input mixes CRLF, a lone LF and a blank line; the blank line gives no entry, so two
    // lines remain.
    EXPECT_EQ(KontenplanDateiZeilen("1;;a;0\r\n2;;b;0\n\r\n"), (QStringList { "1;;a;0", "2;;b;0" }));
    EXPECT_EQ(KontenplanDateiZeilen("8400;;Erl\xF6se;0\r\n").value(0), QStringLiteral("8400;;Erlöse;0"));
}
