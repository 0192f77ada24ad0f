// The amounts of a sales line: a table of typed lines with their amounts to the cent (three-decimal
// quantities, discounts, net and gross entry, half cents), random lines against an exact decimal
// computation, the unrounded amounts against data/line_amounts.csv, and the Swiss rounding of
// gross totals.
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Fills a line record from a few typed values, lets PositionsBetraegeErrechnen derive the other
// amounts and compares them with expected ones. Most of the amount tests go through gerechnet,
// which initialises the record, sets the typed fields and computes with rounding to the cent or
// without rounding. The expected values come from tables in the code, from a Python script run as
// a child process, or from a CSV file whose header names the fields that feld looks up. The data
// folder is found through VELMARO_SOURCE_DIR, and the script test also needs VELMARO_TEST_OUTPUT.
QString datenOrdner()
{
    return qEnvironmentVariable("VELMARO_SOURCE_DIR") + QStringLiteral("/velmaro/documents/engine/tests/data/");
}

// Finds a field by its CSV column name. An unknown name is recorded as a failure and yields 0, so
// the caller goes on with the remaining columns.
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

// what is typed into a line
struct Zeile
{
    // Decides which price field receives preis: PRICENET when true, PRICEGROSS when false. The
    // other one is left to the computation.
    bool netto;
    int artid;
    // mwst and rabatt are percentages: 19 means 19 %, not 0.19.
    double menge, preis, mwst, rabatt;
    double ekpreis; // kNichtAngegebenFloat: not given
};

// The initialiser has to run before the typed values are set, because it marks the fields as not
// given and would wipe them out afterwards.
TAuftragsposition gerechnet(const Zeile& z, TZeilenRundung rundung = TZeilenRundung::Cent)
{
    TAuftragsposition p;
    AuftragspositionRecordBearbeitungInitialisieren(p);
    // The initialiser leaves 1 here, so a gross line needs the explicit 0.
    p.NETENTRY = z.netto ? 1 : 0;
    p.ARTID = z.artid;
    p.AMOUNT = z.menge;
    (z.netto ? p.PRICENET : p.PRICEGROSS) = z.preis;
    p.VAT_PERC = z.mwst;
    p.DISCPERC = z.rabatt;
    p.PURCHASEPRICE = z.ekpreis;
    PositionsBetraegeErrechnen(p, rundung);
    return p;
}

// Turns an amount into whole cents, so that totals can be compared as integers. 0.29 * 100 gives
// 28.999999999999996 in binary, which llround brings to 29. It suits totals that are already
// rounded; a raw half cent may fall to the wrong side.
qint64 cent(double x)
{
    return std::llround(x * 100.0);
}

constexpr double kOffen = kNichtAngegebenFloat;

} // namespace

// the initialisers of the document record mark every field as not given
TEST(AuftragsRecord, KopfUndPositionBekommenIhreMerkmale)
{
    TAuftragsKopf k;
    // Set beforehand to show that the initialiser leaves the ID as it was.
    k.ID = 3;
    AuftragskopfRecordBearbeitungInitialisieren(k);
    EXPECT_EQ(k.ID, 3);
    // The casts give the braced list one element type, which the loop needs.
    for (int z : { int(k.ORDERTYPE), k.ORDERNO, int(k.ORDERCATEGORY), k.EXT_ORDERSID })
        EXPECT_EQ(z, kNichtAngegebenZahl);
    for (double f : { k.ORDERDATE, k.CUSTORDDATE, k.DELDATE, k.SOURCETOTALNET, k.SOURCETOTALGROSS })
        EXPECT_EQ(f, kNichtAngegebenFloat);
    for (const QString* t : { &k.INDIVIDUAL1, &k.INDIVIDUAL2, &k.INDIVIDUAL3, &k.INDIVIDUAL4, &k.INDIVIDUAL5, &k.NOTES,
             &k.DELCONDITIONNAME, &k.PAYCONDITIONNAME })
        EXPECT_EQ(*t, kNichtAngegebenText);
    EXPECT_EQ(k.KUNDE.NAME1, kNichtAngegebenText); // the customer through its own initialiser
    EXPECT_EQ(k.KUNDE.INVCONTACT.ID, kNichtAngegebenZahl);

    TAuftragsposition p;
    // Starts at 0 so that the 1 expected below can come from the initialiser alone: this field
    // gets net entry as its default, not a not-given mark.
    p.NETENTRY = 0;
    AuftragspositionRecordBearbeitungInitialisieren(p);
    EXPECT_EQ(p.ARTID, kNichtAngegebenZahl);
    EXPECT_EQ(p.NETENTRY, 1);
    for (const QString* t :
        { &p.ARTDESCR, &p.INDIVIDUAL1, &p.INDIVIDUAL2, &p.INDIVIDUAL3, &p.INDIVIDUAL4, &p.INDIVIDUAL5 })
        EXPECT_EQ(*t, kNichtAngegebenText);
    for (double f : { p.AMOUNT, p.PRICENET, p.DISCPERC, p.DISCOUNT, p.PRICENET_AD, p.VAT_PERC, p.VAT_VALUE,
             p.PRICEGROSS, p.PRICEGROSS_AD, p.TOTALNET, p.TOTALNET_AD, p.TOTALGROSS, p.TOTALGROSS_AD, p.PURCHASEPRICE,
             p.TOTALGROSSPROFIT })
        EXPECT_EQ(f, kNichtAngegebenFloat);
}

TEST(PositionsBetraegeTest, TypedLinesGiveTheirAmountsToTheCent)
{
    const struct
    {
        const char* was;
        Zeile z;
        // einheit is the unit price on the side that was not typed. In the first row 10 % of 10.00
        // is 1.00, which leaves 9.00 net and 10.71 gross a piece, 27.00 and 32.13 for three, and a
        // profit of 27.00 - 3 x 6.00 = 9.00. With quantity 0 even the unit prices and the discount
        // are expected to be 0.
        double totalnet, totalgross, einheit, discount, pricenetAd, totalnetAd, pricegrossAd, totalgrossAd, gewinn;
    } faelle[] = {
        { "net 3 x 10.00, 19 %, discount 10 %, cost 6.00", { true, 5, 3, 10.00, 19, 10, 6.00 }, 30.00, 35.70, 11.90,
            1.00, 9.00, 27.00, 10.71, 32.13, 9.00 },
        { "gross 2 x 11.90 at 19 %", { false, 5, 2, 11.90, 19, 0, 4.00 }, 20.00, 23.80, 10.00, 0, 10.00, 20.00, 11.90,
            23.80, 12.00 },
        { "gross with quantity 0", { false, 5, 0, 11.90, 19, 0, 6.00 }, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { "a line without article and without cost earns nothing", { true, 0, 2, 5.00, 7, 0, kOffen }, 10.00, 10.70,
            5.35, 0, 5.00, 10.00, 5.35, 10.70, 0 },
        // 0.3 x 0.95 = 0.285 exactly: up, where llround(0.95 * 0.3 * 100) gives 28
        { "half cent 0,285", { true, 5, 0.3, 0.95, 0, 0, 0 }, 0.29, 0.29, 0.95, 0, 0.95, 0.29, 0.95, 0.29, 0.285 },
        { "half cent -0,285 away from zero", { true, 5, -0.3, 0.95, 0, 0, 0 }, -0.29, -0.29, 0.95, 0, 0.95, -0.29, 0.95,
            -0.29, -0.285 },
        // 1.005 is stored as 1.00499999999999989...
        { "half cent 1,005 from a three-decimal quantity", { true, 5, 1.005, 1.00, 0, 0, 0 }, 1.01, 1.01, 1.00, 0, 1.00,
            1.01, 1.00, 1.01, 1.005 },
        // 0.2849995 is just below the half cent: down, where a first rounding to six decimals goes up
        { "just below the half cent", { true, 5, 0.001, 284.9995, 0, 0, 0 }, 0.28, 0.28, 284.9995, 0, 284.9995, 0.28,
            284.9995, 0.28, 0.2849995 },
        { "discount 2,5 % to half a cent", { true, 5, 1, 10.10, 19, 2.5, 9.00 }, 10.10, 12.02, 12.019, 0.2525, 9.8475,
            9.85, 11.718525, 11.72, 0.8475 },
        { "gross entry, three-decimal quantity, discount 3 %", { false, 5, 2.125, 11.90, 19, 3, 5.00 }, 21.25, 25.29,
            10.00, 0.30, 9.70, 20.61, 11.543, 24.53, 9.9875 },
        { "gross 1,5 x 1,19: 1,785 gross up, 1,50 net", { false, 5, 1.5, 1.19, 19, 0, 0 }, 1.50, 1.79, 1.00, 0, 1.00,
            1.50, 1.19, 1.79, 1.50 },
        { "discount 100 %", { true, 5, 4, 2.50, 7, 100, 1.00 }, 10.00, 10.70, 2.675, 2.50, 0, 0, 0, 0, -4.00 },
        { "gross entry at 7 %, 3 decimals, free line", { false, 0, 0.333, 3.21, 7, 0, kOffen }, 1.00, 1.07, 3.00, 0,
            3.00, 1.00, 3.21, 1.07, 0 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        const TAuftragsposition p = gerechnet(f.z);
        // The four totals are rounded to the cent and must match the literal to within a few units
        // in the last place. Unit prices and discount stay unrounded (9.8475, 0.2525) and get a
        // small absolute tolerance instead.
        EXPECT_DOUBLE_EQ(p.TOTALNET, f.totalnet);
        EXPECT_DOUBLE_EQ(p.TOTALGROSS, f.totalgross);
        // Reads the derived side: a net price of 10.00 at 19 % gives PRICEGROSS 11.90, a gross
        // price of 11.90 gives PRICENET 10.00.
        EXPECT_NEAR(f.z.netto ? p.PRICEGROSS : p.PRICENET, f.einheit, 1e-9);
        EXPECT_NEAR(p.DISCOUNT, f.discount, 1e-9);
        EXPECT_NEAR(p.PRICENET_AD, f.pricenetAd, 1e-9);
        EXPECT_DOUBLE_EQ(p.TOTALNET_AD, f.totalnetAd);
        EXPECT_NEAR(p.PRICEGROSS_AD, f.pricegrossAd, 1e-9);
        EXPECT_DOUBLE_EQ(p.TOTALGROSS_AD, f.totalgrossAd);
        // The profit is taken from the unrounded net total. For 2.125 pieces at 9.70 that is
        // 20.6125 - 2.125 x 5.00 = 9.9875; the rounded 20.61 would give 9.985.
        EXPECT_NEAR(p.TOTALGROSSPROFIT, f.gewinn, 1e-9);
    }
}

TEST(PositionsBetraegeTest, WithoutRoundingTheTotalsStayExact)
{
    // 0.3 x 0.95 is 0.285 net and, at 19 %, 0.33915 gross. Rounding to the cent would turn these
    // into 0.29 and 0.34. Without a discount the _AD totals equal the plain ones.
    const TAuftragsposition p = gerechnet({ true, 5, 0.3, 0.95, 19, 0, 0 }, TZeilenRundung::Keine);
    EXPECT_DOUBLE_EQ(p.TOTALNET, 0.285);
    EXPECT_DOUBLE_EQ(p.TOTALGROSS, 0.33915);
    EXPECT_DOUBLE_EQ(p.TOTALNET_AD, 0.285);
    EXPECT_DOUBLE_EQ(p.TOTALGROSS_AD, 0.33915);
}

TEST(PositionsBetraegeTest, AVatRateOfMinusHundredIsRefused)
{
    // Going from gross to net divides by 1 + VAT/100. That is 0 at -100 and -0.5 at -150, so
    // neither rate gives a usable net price.
    for (double mwst : { -100.0, -150.0 }) {
        TAuftragsposition p;
        p.NETENTRY = 0;
        p.AMOUNT = 1;
        p.PRICEGROSS = 10;
        p.VAT_PERC = mwst;
        EXPECT_THROW(PositionsBetraegeErrechnen(p, TZeilenRundung::Cent), TUngueltigerSteuersatz) << mwst;
    }
}

// Amounts far beyond any real one leave the exact range and are still computed.
TEST(PositionsBetraegeTest, HugeAmountsAreComputedToo)
{
    // 3.3 gross at 10 % is 3.00 net, so 1e16 pieces make 3.3e16 gross and 3e16 net; 25 % off
    // leaves 2.25e16, and a cost of 1e16 leaves 1.25e16. The checks use ratios because
    // neighbouring doubles near 3.3e16 are already 4 apart.
    const TAuftragsposition p = gerechnet({ false, 5, 1e16, 3.3, 10, 25, 1.0 });
    EXPECT_NEAR(p.TOTALGROSS / 3.3e16, 1.0, 1e-12);
    EXPECT_NEAR(p.TOTALNET / 3e16, 1.0, 1e-12);
    EXPECT_NEAR(p.TOTALNET_AD / 2.25e16, 1.0, 1e-12);
    EXPECT_NEAR(p.TOTALGROSSPROFIT / 1.25e16, 1.0, 1e-12);
}

// A few hundred random lines against the exact decimal computation of data/zeile_dezimal.py:
// the four totals to the cent, the unrounded values to a millionth.
TEST(PositionsBetraegeTest, RandomLinesAsTheDecimalComputation)
{
    const QString python = qEnvironmentVariable("VELMARO_PYTHON", QStringLiteral("python3"));
    const QString skript = datenOrdner() + QStringLiteral("zeile_dezimal.py");
    const QString ausgabeOrdner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    // With an empty folder name the two files would be written to the root directory, so the test
    // stops here.
    ASSERT_FALSE(ausgabeOrdner.isEmpty());
    QDir().mkpath(ausgabeOrdner);

    // The fixed seed repeats the same lines on each run with the same standard library. An added
    // or moved call of ganz changes the lines that follow it.
    std::mt19937 zufall(20261214);
    // Both bounds are included, so ganz(0, 6) reaches all seven VAT rates below.
    auto ganz = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(zufall); };
    std::vector<Zeile> zeilen;
    QStringList eingabe;
    for (int i = 0; i < 400; ++i) {
        Zeile z;
        z.netto = ganz(0, 1) == 1;
        z.artid = ganz(0, 3) == 0 ? 0 : ganz(1, 500);
        // quantities with up to three decimals, prices with two and sometimes four
        z.menge = ganz(0, 9) == 0 ? 0 : ganz(-2000, 500000) / 1000.0;
        // About one price in five has four decimals and goes up to 500; the others have two and go
        // up to 5000.
        const bool vierStellen = ganz(0, 4) == 0;
        z.preis = vierStellen ? ganz(0, 5000000) / 10000.0 : ganz(0, 500000) / 100.0;
        const double saetze[] = { 0, 7, 16, 19, 5, 25, 7.7 };
        z.mwst = saetze[ganz(0, 6)];
        z.rabatt = ganz(0, 3) == 0 ? 0 : ganz(0, 1000) / 10.0;
        // article lines bring their cost, lines without article may leave it open
        z.ekpreis = z.artid == 0 && ganz(0, 1) == 0 ? kOffen : ganz(0, 300000) / 100.0;
        zeilen.push_back(z);
        // The numbers are written with as many decimals as the generator can produce, so the
        // script receives the intended decimal value and not its binary neighbour: 1005 / 1000.0
        // goes out as 1.005. An open cost becomes an empty last field.
        eingabe << QStringLiteral("%1;%2;%3;%4;%5;%6;%7")
                       .arg(z.netto ? 1 : 0)
                       .arg(z.artid)
                       .arg(QString::number(z.menge, 'f', 3), QString::number(z.preis, 'f', 4),
                           QString::number(z.mwst, 'f', 1), QString::number(z.rabatt, 'f', 1))
                       .arg(z.ekpreis == kOffen ? QString() : QString::number(z.ekpreis, 'f', 2));
    }
    const QString ein = ausgabeOrdner + QStringLiteral("/positionen.txt");
    const QString aus = ausgabeOrdner + QStringLiteral("/positionen_dezimal.txt");
    {
        // The block ends the life of the file object, which flushes and closes it before the
        // script opens the same file.
        QFile f(ein);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(eingabe.join(QLatin1Char('\n')).toLatin1() + "\n");
    }
    QProcess p;
    p.start(python, { skript, ein, aus });
    // Also false when the program could not be started, so a missing interpreter ends the test
    // here, as does a run of more than 60 seconds.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(aus);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList erwartet = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Results are matched to the input lines by position, so a missing or extra line would shift
    // the pairs.
    ASSERT_EQ(erwartet.size(), qsizetype(zeilen.size()));

    for (size_t i = 0; i < zeilen.size(); ++i) {
        SCOPED_TRACE(eingabe[qsizetype(i)].toStdString());
        const TAuftragsposition p = gerechnet(zeilen[i]);
        const QStringList w = erwartet[qsizetype(i)].split(QLatin1Char(';'));
        ASSERT_EQ(w.size(), 9);
        // The columns are net total, gross total, derived unit price, discount, then net price,
        // net total, gross price and gross total after discount, and last the profit.
        auto zahl = [&](int k) { return w[k].toDouble(); };
        EXPECT_EQ(cent(p.TOTALNET), cent(zahl(0)));
        EXPECT_EQ(cent(p.TOTALGROSS), cent(zahl(1)));
        EXPECT_NEAR(zeilen[i].netto ? p.PRICEGROSS : p.PRICENET, zahl(2), 1e-6);
        EXPECT_NEAR(p.DISCOUNT, zahl(3), 1e-6);
        EXPECT_NEAR(p.PRICENET_AD, zahl(4), 1e-6);
        EXPECT_EQ(cent(p.TOTALNET_AD), cent(zahl(5)));
        EXPECT_NEAR(p.PRICEGROSS_AD, zahl(6), 1e-6);
        EXPECT_EQ(cent(p.TOTALGROSS_AD), cent(zahl(7)));
        // The profit scales price and cost by quantities of up to 500, so its tolerance is ten
        // times that of the unit values above.
        EXPECT_NEAR(p.TOTALGROSSPROFIT, zahl(8), 1e-5);
    }
}

TEST(PositionsBetraegeTest, UnroundedAmountsMatchExactDecimalValues)
{
    QFile f(datenOrdner() + QStringLiteral("line_amounts.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << f.fileName().toStdString();
    const QStringList zeilen = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A file holding just the header would otherwise pass without a comparison.
    ASSERT_GT(zeilen.size(), 1);
    const QStringList kopf = zeilen.first().split(QLatin1Char(','));
    for (int i = 1; i < zeilen.size(); ++i) {
        const QStringList w = zeilen[i].split(QLatin1Char(','));
        ASSERT_EQ(w.size(), kopf.size()) << zeilen[i].toStdString();
        const bool netto = w[0] == QLatin1String("net");
        // The file has price before quantity and discount before VAT, while Zeile wants quantity,
        // price, VAT, discount; hence the order 2, 1, 4, 3.
        const TAuftragsposition p = gerechnet(
            { netto, 5, w[2].toDouble(), w[1].toDouble(), w[4].toDouble(), w[3].toDouble(), 0 }, TZeilenRundung::Keine);
        // The first five columns are input. From the sixth on, the header names the field to
        // compare, so a new result column needs an entry in feld but no change here.
        for (int k = 5; k < kopf.size(); ++k) {
            const double erwartet = w[k].toDouble();
            const double ist = feld(p, kopf[k]);
            SCOPED_TRACE(zeilen[i].toStdString() + " " + kopf[k].toStdString());
            EXPECT_NEAR(ist, erwartet, 1e-6);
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
        // The amount is changed in place and the result tells whether rounding was applied. 10.03
        // is 200.6 steps of 0.05 and goes to 201, that is 10.05; 10.125 is 202.5 steps and goes to
        // the even 202, that is 10.10. With the switch off the amount stays.
        EXPECT_EQ(SchweizerRundungAnwenden(b, f.schalter), f.gerundet) << f.betrag;
        EXPECT_DOUBLE_EQ(mySimpleRoundTo(b, -2), f.erwartet) << f.betrag;
    }
}
