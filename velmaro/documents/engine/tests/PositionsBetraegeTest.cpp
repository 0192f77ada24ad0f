// Line amounts against values computed exactly with decimal arithmetic (data/line_amounts.csv,
// written by data/line_amounts.py), and the Swiss rounding of gross totals.
#include "velmaro/core/MyMathRoutines.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString datenDatei()
{
    return qEnvironmentVariable("VELMARO_SOURCE_DIR")
        + QStringLiteral("/velmaro/documents/engine/tests/data/line_amounts.csv");
}

double feld(const TAuftragsposition& p, const QString& name)
{
    const std::pair<const char*, double> felder[]
        = { { "DISCOUNT", p.DISCOUNT }, { "PRICENET", p.PRICENET }, { "PRICENET_AD", p.PRICENET_AD },
              { "PRICEGROSS", p.PRICEGROSS }, { "PRICEGROSS_AD", p.PRICEGROSS_AD }, { "TOTALNET", p.TOTALNET },
              { "TOTALNET_AD", p.TOTALNET_AD }, { "TOTALGROSS", p.TOTALGROSS }, { "TOTALGROSS_AD", p.TOTALGROSS_AD } };
    for (const auto& [n, w] : felder)
        if (name == QLatin1String(n))
            return w;
    ADD_FAILURE() << "unknown column " << name.toStdString();
    return 0;
}

} // namespace

TEST(PositionsBetraegeTest, LineAmountsMatchExactDecimalValues)
{
    QFile f(datenDatei());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << datenDatei().toStdString();
    const QStringList zeilen = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(zeilen.size(), 1);
    const QStringList kopf = zeilen.first().split(QLatin1Char(','));
    for (int i = 1; i < zeilen.size(); ++i) {
        const QStringList w = zeilen[i].split(QLatin1Char(','));
        ASSERT_EQ(w.size(), kopf.size()) << zeilen[i].toStdString();
        TAuftragsposition p;
        const bool netto = w[0] == QLatin1String("net");
        (netto ? p.PRICENET : p.PRICEGROSS) = w[1].toDouble();
        p.AMOUNT = w[2].toDouble();
        p.DISCPERC = w[3].toDouble();
        p.VAT_PERC = w[4].toDouble();
        if (netto)
            PositionsBetraegeErrechnen_NettopreisVorhanden(p);
        else
            PositionsBetraegeErrechnen_BruttopreisVorhanden(p);
        for (int k = 5; k < kopf.size(); ++k) {
            const double erwartet = w[k].toDouble();
            const double ist = feld(p, kopf[k]);
            SCOPED_TRACE(zeilen[i].toStdString() + " " + kopf[k].toStdString());
            EXPECT_NEAR(ist, erwartet, 1e-6);
            EXPECT_DOUBLE_EQ(mySimpleRoundTo(ist, -2), mySimpleRoundTo(erwartet, -2));
        }
    }
}

TEST(PositionsBetraegeTest, SwissRoundingToFiveHundredths)
{
    struct Fall
    {
        double betrag;
        bool schalter;
        double erwartet;
        bool gerundet;
    };
    const Fall faelle[] = {
        { 10.03, true, 10.05, true },
        { 10.02, true, 10.00, true },
        { 10.125, true, 10.10, true }, // exactly halfway: to the even multiple of 0.05
        { -10.03, true, -10.05, true },
        { 10.03, false, 10.03, false },
    };
    for (const Fall& f : faelle) {
        double b = f.betrag;
        EXPECT_EQ(SchweizerRundungAnwenden(b, f.schalter), f.gerundet) << f.betrag;
        EXPECT_DOUBLE_EQ(mySimpleRoundTo(b, -2), f.erwartet) << f.betrag;
    }
}
