// The document engine's quantity in price units with the real formula interpreter.
#include "velmaro/articles/MyCalcInterpreterFunctions.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

using namespace vorgang_test;

// Checks the document engine's quantity calculation end to end. SetUp puts a forwarding lambda
// into the Rechnen slot of the service table, the test stores articles with different formulas,
// and MengenVerechnen then evaluates them. The slot outlives the fixture, so TearDown empties it
// before the base class is torn down.
class MengenVerechnenTest : public VorgangTest
{
protected:
    void SetUp() override
    {
        VorgangTest::SetUp();
        VorgaengeDienste().Rechnen = [](auto&&... a) { return Rechnen(a...); };
    }
    void TearDown() override
    {
        VorgaengeDienste().Rechnen = nullptr;
        VorgangTest::TearDown();
    }
};

TEST_F(MengenVerechnenTest, ArticleFormulaGivesTheQuantity)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, FORMULAR) values (611, 'A-611', 'Platte', "
                       "'(A/100)*(B/100)');"));
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, FORMULAR) values (612, 'A-612', 'Teil', 'a / b');"));
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, FORMULAR) values (613, 'A-613', 'Falsch', 'a * -b');"));
    TDataModuleVorgaenge& e = engine();
    // The quantity is multiplied by the value of the formula: 4 * (6 / 3) = 8, and the sign is
    // kept, -2 * (1 * 0.5) = -1. Article 612 writes a and b in lower case, so both spellings have
    // to work.
    const struct
    {
        int artikel;
        double menge, a, b;
        double erwartet;
    } faelle[] = {
        { 611, 3, 250, 40, 3 }, // 2.5 m x 0.4 m, three pieces
        { 611, -2, 100, 50, -1 }, { 612, 4, 6, 3, 8 }, { 612, 3, 6, 0, 0 }, // division by zero: no quantity
        { 613, 3, 2, 2, 0 }, // a formula that does not parse
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.artikel << " " << f.a << " " << f.b);
        EXPECT_NEAR(e.MengenVerechnen(f.artikel, f.menge, f.a, f.b, 0, 0, 0), f.erwartet, 1e-12);
    }
}
