/*
 * Tests the formula calculator through its two entrances. Rechnen takes names, values, a formula
 * and a text, returns a status, and on success also fills the placeholders of the text with the
 * results. TCalcExpress keeps a parsed formula, so that it can be calculated again with other
 * values. The tables pin down the grammar, the German messages and the number formats; the
 * remaining tests cover regional settings, mismatched counts and very deep nesting.
 */
#include "velmaro/articles/MyCalcInterpreterFunctions.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Upper case on purpose: the formulas mostly write a and b, so the names must match without regard
// to case.
const QStringList AB { QStringLiteral("A"), QStringLiteral("B") };

struct Fall
{
    const char* formel;
    QList<double> werte; // of A and B; empty: no variables
    // 1 means calculated, 252 that the formula could not be parsed, and 255 that the arithmetic
    // failed while calculating.
    int status;
    double wert; // with status 1
    const char* meldung; // with the other states
};

} // namespace

// Expected values of the functions were computed with Python 3 (math.sinh, round, ...).
TEST(Rechnen, FormulasValuesAndFailures)
{
    // Some rows look wrong but fix the behaviour. A leading minus belongs to the base of a power,
    // so -2 ^ 2 fails just as ln(-1) does, while -(2 ^ 2) gives -4. 0 ^ 2 reports a division by
    // zero like ln(0). 2 ^ 2 ^ 3 is (2 ^ 2) ^ 3 = 64, not 2 ^ 8 = 256. round takes halves to the
    // even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const Fall faelle[] = {
        { "2 + 3 * 4", {}, 1, 14, "" },
        { "(2 + 3) * 4", {}, 1, 20, "" },
        { "10 / 4", {}, 1, 2.5, "" },
        { "2 ^ 3", {}, 1, 8, "" },
        { "2.5 ^ 2", {}, 1, 6.250000000000001, "" },
        { "2 ^ 2 ^ 3", {}, 1, 64, "" }, // left-associative
        { "-a * b", { 2, 3 }, 1, -6, "" },
        { "-a + b", { 2, 3 }, 1, 1, "" },
        { "(-a)", { 2, 3 }, 1, -2, "" },
        { "+a - -2", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a * -b", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a + -b", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "-2 ^ 2", {}, 255, 0, "Ungültige Gleitkommaoperation" },
        { "-(2 ^ 2)", {}, 1, -4, "" },
        { "a ^ b", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a ^ -2", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a ^ (b)", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a ^ (-2)", { 2, 3 }, 1, 0.25, "" },
        { "0 ^ 2", {}, 255, 0, "Gleitkommadivision durch Null" },
        { "round(2.5)", {}, 1, 2, "" },
        { "round(3.5)", {}, 1, 4, "" },
        { "round(-2.5)", {}, 1, -2, "" },
        { "round(-2.6)", {}, 1, -3, "" },
        { "sgn(0)", {}, 1, 0, "" },
        { "sign(-3)", {}, 1, -1, "" },
        { "h(0)", {}, 1, 1, "" },
        { "h(-0.1)", {}, 1, 0, "" },
        { "Heaviside(2)", {}, 1, 1, "" },
        { "SQRT(A)", { 9, 0 }, 1, 3, "" },
        { "1e3", {}, 1, 1000, "" },
        { "1.5E-3", {}, 1, 0.0015, "" },
        { "sh(1.5)", {}, 1, 2.1292794550948173, "" },
        { "ch(0.5)", {}, 1, 1.1276259652063807, "" },
        { "th(0.3)", {}, 1, 0.2913126124515909, "" },
        { "cth(2)", {}, 1, 1.0373147207275482, "" },
        { "ctg(1)", {}, 1, 0.6420926159343308, "" },
        { "arcctg(1)", {}, 1, 0.7853981633974483, "" },
        { "arcsin(0.5)", {}, 1, 0.5235987755982989, "" },
        { "ln(10)", {}, 1, 2.302585092994046, "" },
        { "(A/100)*(B/100)", { 250, 40 }, 1, 1, "" },
        { "a / b", { 1, 0 }, 255, 0, "Gleitkommadivision durch Null" },
        { "ctg(0)", {}, 255, 0, "Gleitkommadivision durch Null" },
        { "cth(0)", {}, 255, 0, "Gleitkommadivision durch Null" },
        { "ln(0)", {}, 255, 0, "Gleitkommadivision durch Null" },
        { "sqrt(-1)", {}, 255, 0, "Ungültige Gleitkommaoperation" },
        { "ln(-1)", {}, 255, 0, "Ungültige Gleitkommaoperation" },
        { "arccos(1.5)", {}, 255, 0, "Ungültige Gleitkommaoperation" },
        { "exp(100000)", {}, 255, 0, "Gleitkommaüberlauf" },
        { "exp(1000)", {}, 255, 0, "Gleitkommaüberlauf" }, // beyond a double only
        { "1e300 * 1e300 * 1e300", {}, 255, 0, "Gleitkommaüberlauf" },
        // an unknown name would have no value to read
        { "a * z", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "", {}, 252, 0, "Fehler in Formel!" },
        { "   ", {}, 252, 0, "Fehler in Formel!" },
        { "()", {}, 252, 0, "Fehler in Formel!" },
        { "2a", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a b", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "1.e5", {}, 252, 0, "Fehler in Formel!" },
        { "1.", {}, 252, 0, "Fehler in Formel!" },
        { "1e", {}, 252, 0, "Fehler in Formel!" },
        { ".5", {}, 252, 0, "Fehler in Formel!" },
        { "a,b", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a\t+ b", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "((a)", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "a)", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "(a))", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "sqrt a", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "sqrt(a", { 2, 3 }, 252, 0, "Fehler in Formel!" },
        { "1e99999", {}, 252, 0, "Fehler in Formel!" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.formel);
        // Names and values must be equal in number, or the status would be 254; a row without
        // values therefore passes no names, and SQRT(A) still needs a second value for B.
        const QStringList namen = f.werte.isEmpty() ? QStringList() : AB;
        QString text, meldung;
        // A value that no row expects, so that an untouched result can be recognised below.
        double wert = -12345;
        const int status = Rechnen(namen, f.werte, QString::fromUtf8(f.formel), text, meldung, wert);
        EXPECT_EQ(status, f.status);
        if (f.status == 1) {
            // The tolerance grows with the expected value but not below 1e-12: for 1000 it is
            // 1e-9, for 0.0015 it stays 1e-12.
            EXPECT_NEAR(wert, f.wert, 1e-12 * std::max(1.0, std::fabs(f.wert)));
        } else {
            EXPECT_EQ(meldung, QString::fromUtf8(f.meldung));
            if (f.status == 252) {
                EXPECT_EQ(wert, -12345); // nothing evaluated
            }
        }
    }
}

TEST(Rechnen, LiteralsIgnoreTheRegionalSettings)
{
    // German writes the decimal point as a comma; a parser that followed the locale would stumble
    // over 2.5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* frueher = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string alt = frueher ? frueher : "C";
    // Without this locale on the machine the call changes nothing, and the test then covers the Qt
    // default alone.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where the machine has it
    QString text, meldung;
    double wert = 0;
    EXPECT_EQ(Rechnen(QStringList { QStringLiteral("A") }, { 2 }, QStringLiteral("2.5 * a"), text, meldung, wert), 1);
    EXPECT_DOUBLE_EQ(wert, 5);
    // The locale belongs to the whole process and would reach later tests. The checks above are
    // EXPECTs, which do not leave the test, so these lines are reached even when one fails.
    std::setlocale(LC_NUMERIC, alt.c_str());
    QLocale::setDefault(QLocale::c());
}

TEST(Rechnen, PlaceholdersAreFilledOncePerName)
{
    // The patterns use a point for decimals and a comma for thousands, while the output is German:
    // 1250 with #,##0.00 becomes 1.250,00. B is 3 in all rows, so the first row ends in 2 * 3 =
    // 6,000.
    const struct
    {
        const char* text;
        double a;
        const char* gefuellt;
    } faelle[] = {
        { "Fläche <A;0.00> x <B;0.00> = <ERGEBNIS;0.000>", 2, "Fläche 2,00 x 3,00 = 6,000" },
        { "<A;#,##0.00>", 1250, "1.250,00" },
        { "<A;0.00>", 1250, "1250,00" },
        { "<A;0.00> und <A;0.00>", 2, "2,00 und <A;0.00>" }, // only the first
        { "A = <A>", 2.5, "A = 2,5" }, // no format: the general representation
        { "offen <A;0.00", 2, "offen <A;0.00" }, // no closing ">"
        { "kein Platzhalter", 2, "kein Platzhalter" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        QString text = QString::fromUtf8(f.text), meldung;
        double wert = 0;
        // The text is input and output at once, hence a fresh copy per row. A placeholder that
        // stays unfilled does not change the status.
        EXPECT_EQ(Rechnen(AB, { f.a, 3 }, QStringLiteral("a * b"), text, meldung, wert), 1);
        EXPECT_EQ(text, QString::fromUtf8(f.gefuellt));
    }

    // a variable named E does not take the result's placeholder
    const QStringList ae { QStringLiteral("A"), QStringLiteral("E") };
    // E is also the first letter of ERGEBNIS. The result 2 + 4 gives 6,0; taking the variable
    // instead would show 4,0.
    QString text = QStringLiteral("<ERGEBNIS;0.0>"), meldung;
    double wert = 0;
    EXPECT_EQ(Rechnen(ae, { 2, 4 }, QStringLiteral("a + e"), text, meldung, wert), 1);
    EXPECT_EQ(text, QStringLiteral("6,0"));
}

TEST(Rechnen, NamesAndValuesMustMatchInNumber)
{
    QString text = QStringLiteral("<A;0>"), meldung;
    double wert = 7;
    // The empty formula and the open brackets would give 252 with matching counts. Getting 254
    // shows that the counts are compared before the formula is parsed.
    for (const char* formel : { "a * b", "", "((" }) {
        SCOPED_TRACE(formel);
        EXPECT_EQ(Rechnen(AB, { 1, 2, 3 }, QString::fromUtf8(formel), text, meldung, wert), 254);
        EXPECT_EQ(meldung, QStringLiteral("Unterschiedliche Anzahl von Variablen und Werten"));
    }
    // Declared before the loop, text and value have passed through all three calls and must still
    // be as they started.
    EXPECT_EQ(text, QStringLiteral("<A;0>"));
    EXPECT_EQ(wert, 7);
}

TEST(Rechnen, ArrayFormAsTheDocumentEngineCallsIt)
{
    const QString namen[] = { "A", "B", "C", "D", "E" };
    const double werte[] = { 250, 40, 0, 0, 0 };
    QString text, meldung;
    double wert = 0;
    // 250 / 100 * 40 / 100 = 2.5 * 0.4 = 1; the unused names C to E do no harm.
    EXPECT_EQ(Rechnen(namen, werte, QStringLiteral("(A/100)*(B/100)"), text, meldung, wert), 1);
    EXPECT_DOUBLE_EQ(wert, 1);
    // Two names against five values fail, although the formula needs only the first.
    EXPECT_EQ(Rechnen(std::span(namen, 2), werte, QStringLiteral("a"), text, meldung, wert), 254);
}

TEST(TCalcExpress, ParsesAgainstTheCurrentNamesAndEvaluatesOften)
{
    TCalcExpress rechner;
    // A new calculator is usable at once: it holds a formula without variables that yields 0.
    EXPECT_TRUE(rechner.ErrorText().isEmpty()); // "0"
    EXPECT_EQ(rechner.Calc({}), 0);
    // Init stores the formula in lower case and parses it against the names known so far, so a
    // formula with variables fails until they are set.
    rechner.Init(QStringLiteral("Laenge * 2"));
    EXPECT_EQ(rechner.Formula(), QStringLiteral("laenge * 2"));
    EXPECT_EQ(rechner.ErrorText(), QStringLiteral("Fehler in Formel!")); // no names yet
    EXPECT_THROW(rechner.Calc({}), CalcFehler);
    // Setting the names clears the error without another Init. The order matters, since values are
    // matched by position: LAENGE is second, so 3 gives 6 and 4.5 gives 9.
    rechner.SetVariables({ QStringLiteral("Breite"), QStringLiteral("LAENGE") });
    EXPECT_TRUE(rechner.ErrorText().isEmpty());
    const double werte1[] = { 1, 3 }, werte2[] = { 1, 4.5 };
    EXPECT_EQ(rechner.Calc(werte1), 6);
    EXPECT_EQ(rechner.Calc(werte2), 9);
    EXPECT_THROW(rechner.Calc({}), CalcFehler); // fewer values than names
}

TEST(TCalcExpress, DeepNestingFailsInsteadOfOverflowingTheStack)
{
    // Three ways to build a deep formula: brackets, a long chain of additions and nested function
    // calls. A stack overflow would end the whole test program, so the parser has to refuse them
    // with its ordinary message.
    for (const QString& formel : {
             QString(100000, u'(') + u'1' + QString(100000, u')'),
             QStringLiteral("1") + QStringLiteral("+1").repeated(100000),
             QStringLiteral("sqrt(").repeated(20000) + u'1' + QString(20000, u')'),
         }) {
        TCalcExpress rechner;
        rechner.Init(formel);
        EXPECT_EQ(rechner.ErrorText(), QStringLiteral("Fehler in Formel!"));
    }
    // the nesting a person writes stays far below the bound
    TCalcExpress rechner;
    // 100 brackets around 2 followed by 300 additions of 1 must still work: 2 + 300 = 302.
    rechner.Init(QString(100, u'(') + u'2' + QString(100, u')') + QStringLiteral("+1").repeated(300));
    EXPECT_TRUE(rechner.ErrorText().isEmpty());
    EXPECT_EQ(rechner.Calc({}), 302);
}
