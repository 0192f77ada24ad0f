// Purchase proposals: stock checks, order lines, bills of material, order units, the one
// question of a batch and the dates.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include <QDate>

using einkauf_test::EinkaufLagerTest;

namespace {

// The engine has two questions: this one when proposals come from a whole order, the next one when
// a single article's stock is checked.
const char* const FrageAuftrag = "Aus diesem Vorgang resultieren für einen oder mehrere Artikel Bestellvorschläge.";
const char* const FrageArtikel = "Aufgrund der angegebenen Daten ergibt sich eine Unterdeckung des Bestandes.";

// The tests build their own articles, orders and lines with the helpers below, call the engine and
// read the proposals back from MOV_PURCHASE_ADVICES.
class BestellvorschlaegeTest : public EinkaufLagerTest
{
protected:
    QString vorlagenDaten() const override
    {
        // Supplier 401 is in place before any test runs, because artikel() refers to it as soon as
        // an order unit is given.
        return EinkaufLagerTest::vorlagenDaten()
            + QStringLiteral("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (401, 401, 'Lieferant');");
    }

    // an article with its stock (one movement) and optionally an order unit of supplier 401
    void artikel(int id, int art, double minimum, double bestand, int tage = 0, double einheit = 0) const
    {
        // The value for art decides how the engine treats the article: 1 is order-driven, 2 stock
        // keeping, 3 a bill of material. An order unit of 0 means none, and the article then has
        // no supplier either.
        sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND, STOCK_MINIMUM, REPLACEMENT_DURATION, "
                           "SUPPLIERID) values (%1, 'V-%1', %2, %3, %4, %5);")
                .arg(id)
                .arg(art)
                .arg(minimum)
                .arg(tage)
                .arg(einheit > 0 ? QStringLiteral("401") : QStringLiteral("null")));
        // Zero stock writes no movement at all, so the engine has to cope with a sum over no rows.
        if (bestand != 0)
            sql(QStringLiteral("insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values "
                               "(gen_id(MOV_STOCK_PRIMARYKEY, 1), %1, %2, '2025-01-01');")
                    .arg(id)
                    .arg(bestand));
        // The assignment reuses the article id as its own key, so an article can be created once
        // per test.
        if (einheit > 0)
            sql(QStringLiteral("insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, REPLACEMENT_AMOUNT) values "
                               "(%1, %1, 401, %2);")
                    .arg(id)
                    .arg(einheit));
    }

    // Order type 2 is the one whose lines count as reserved stock. The id serves as the order
    // number too.
    void auftrag(int id) const
    {
        sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) "
                           "values (%1, %1, 2, '2025-03-01', '2025-03-01 10:00', 1);")
                .arg(id));
    }

    // Nothing is delivered yet, so the whole amount is open demand. An empty date becomes SQL
    // null, and the id doubles as the line's position.
    void zeile(int id, int auftragId, int artId, double menge, const QString& lieferdatum) const
    {
        sql(QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, "
                           "DELCOMPLETE, DELDATE) values (%1, %2, %1, %3, %4, 0, 0, %5);")
                .arg(id)
                .arg(auftragId)
                .arg(artId)
                .arg(menge)
                .arg(lieferdatum.isEmpty() ? QStringLiteral("null")
                                           : QLatin1Char('\'') + lieferdatum + QLatin1Char('\'')));
    }

    // sum() over no rows is null, which the reader reports as -2. A test that expects no proposal
    // compares with that value.
    double vorschlag(const QString& where) const
    {
        return wert(QStringLiteral("select sum(AMOUNT) from MOV_PURCHASE_ADVICES where ") + where);
    }
    QString datum(const QString& where) const
    {
        // The cast yields the ISO form, which compares directly with heutePlus() and the literals
        // in the tests.
        return text(
            QStringLiteral("select cast(LASTPURCHASEDATE as varchar(10)) from MOV_PURCHASE_ADVICES where ") + where);
    }
    static QString heutePlus(int tage) { return QDate::currentDate().addDays(tage).toString(Qt::ISODate); }
};

// The shortfall is the minimum less the stock, rounded up to the order unit: 10 - 4 = 6 becomes 25
// with a unit of 25, and 34 - 4 = 30 needs two units, 50. With 10 in stock against a minimum of 10
// nothing is short.
TEST_F(BestellvorschlaegeTest, TheStockCheckProposesTheShortfallRoundedToTheOrderUnit)
{
    struct Fall
    {
        const char* was;
        int artId;
        double minimum, bestand, einheit;
        // A positive value also means that the engine must return 1 and leave one row; -2 marks
        // the case without a proposal.
        double vorschlag;
        // "<null>" is the reader's text for a null column, that is, a proposal without supplier. A
        // null pointer skips the supplier and date checks, as there is no row to read.
        const char* lieferant;
    };
    const Fall faelle[] = {
        { "minimum 10, stock 4", 701, 10, 4, 0, 6, "<null>" },
        { "order unit 25", 702, 10, 4, 25, 25, "401" },
        { "shortfall 30 with order unit 25", 703, 34, 4, 25, 50, "401" },
        { "enough stock", 704, 10, 10, 0, -2, nullptr },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        artikel(f.artId, 2, f.minimum, f.bestand, 5, f.einheit);
        EXPECT_EQ(BestellvorschlagArtikelPruefenErzeugen(nullptr, f.artId, false), f.vorschlag > 0 ? 1 : 0);
        const QString wo = QStringLiteral("ARTID = %1").arg(f.artId);
        EXPECT_EQ(vorschlag(wo), f.vorschlag);
        if (f.lieferant) {
            EXPECT_EQ(text(QStringLiteral("select SUPPLIERID from MOV_PURCHASE_ADVICES where ") + wo),
                QString::fromUtf8(f.lieferant));
            EXPECT_EQ(datum(wo), heutePlus(5));
        }
        // the same day again: the open proposal makes the stock sufficient
        EXPECT_EQ(BestellvorschlagArtikelPruefenErzeugen(nullptr, f.artId, false), 0);
        // Still one row after the second call, so the repeated check has not added another
        // proposal.
        EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), wo), f.vorschlag > 0 ? 1 : 0);
    }
}

// The third argument true makes the engine ask before it writes; a No gives the same 0 as a check
// that finds nothing to order.
TEST_F(BestellvorschlaegeTest, TheStockCheckAsksOnceAndNoWritesNothing)
{
    artikel(701, 2, 10, 4);
    {
        // The block ends this script before the next one is set up for the second question.
        ui::test::MessageScript boxen;
        boxen.expect(QString::fromUtf8(FrageArtikel), ui::No);
        EXPECT_EQ(BestellvorschlagArtikelPruefenErzeugen(nullptr, 701, true), 0);
        EXPECT_EQ(boxen.shown().at(0).caption, QStringLiteral("Bestellvorschläge erzeugen..."));
    }
    // zeilen() always appends a where clause, so "1 = 1" selects the whole table.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("1 = 1")), 0);
    ui::test::MessageScript boxen;
    boxen.expect(QString::fromUtf8(FrageArtikel), ui::Yes);
    EXPECT_EQ(BestellvorschlagArtikelPruefenErzeugen(nullptr, 701, true), 1);
    EXPECT_EQ(vorschlag(QStringLiteral("ARTID = 701")), 6);
}

// The proposal is tied to the order line through ORDERPOSID, so saving the order again must find
// the existing row and not add a second one.
TEST_F(BestellvorschlaegeTest, AnOrderLineOfAnOrderDrivenArticleIsProposedOnce)
{
    artikel(711, 1, 0, 0, 10);
    auftrag(1001);
    zeile(2001, 1001, 711, 5, QStringLiteral("2026-06-20"));
    struct Fall
    {
        const char* was;
        double menge;
        int ergebnis;
        double vorschlag;
    };
    // The amount follows an increase from 5 to 7. A reduction to 3 returns 0 and leaves the
    // proposal at 7.
    const Fall faelle[] = {
        { "5 pieces", 5, 1, 5 },
        { "saved again with 7", 7, 1, 7 },
        { "reduced to 3", 3, 0, 7 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        sql(QStringLiteral("update MOV_ORDERS_POSITIONS set INPUTAMOUNT = %1 where ID = 2001;").arg(f.menge));
        EXPECT_EQ(BestellVorschlagAusAuftragErzeugen(1001, nullptr, false), f.ergebnis);
        EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("ORDERPOSID = 2001")), 1);
        EXPECT_EQ(vorschlag(QStringLiteral("ORDERPOSID = 2001")), f.vorschlag);
    }
    // the delivery date less the replacement time
    EXPECT_EQ(datum(QStringLiteral("ORDERPOSID = 2001")), QStringLiteral("2026-06-10"));
}

// An order for 4 of article 720 is passed on to its parts: 4 x 2 = 8 of X and 4 x 3 = 12 of Y. X
// is measured against its stock and minimum, Y is proposed in full.
TEST_F(BestellvorschlaegeTest, ABillOfMaterialProposesItsComponents)
{
    artikel(720, 3, 0, 0);
    artikel(721, 2, 10, 15); // X: stock keeping
    artikel(722, 1, 0, 0); // Y: order-driven
    sql(QStringLiteral(
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (731, 720, 721, 2, 1);"
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (732, 720, 722, 3, 2);"));
    auftrag(1001);
    zeile(2001, 1001, 720, 4, QStringLiteral("2026-06-20"));
    EXPECT_EQ(BestellVorschlagAusAuftragErzeugen(1001, nullptr, false), 1);
    // X: 15 in stock less the extra demand 8 is 7, three below the minimum
    EXPECT_EQ(vorschlag(QStringLiteral("ARTID = 721")), 3);
    // The order-driven component carries the id of the parent's order line, although that line
    // names article 720.
    EXPECT_EQ(vorschlag(QStringLiteral("ARTID = 722 and ORDERPOSID = 2001")), 12);
    // The parent is assembled from its parts, so it gets no proposal of its own.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("ARTID = 720")), 0);
}

// The lines mix order-driven articles, a stock keeping one and a text line, so the single question
// must cover different kinds of proposals.
TEST_F(BestellvorschlaegeTest, AnOrderAsksOnceForAllItsLines)
{
    artikel(741, 1, 0, 0);
    artikel(742, 1, 0, 0);
    artikel(743, 2, 10, 0);
    auftrag(1001);
    zeile(2001, 1001, 741, 1, QStringLiteral("2026-06-20"));
    zeile(2002, 1001, 742, 2, QStringLiteral("2026-06-20"));
    zeile(2003, 1001, 0, 1, QString()); // a text line
    zeile(2004, 1001, 743, 3, QStringLiteral("2026-06-20"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QString::fromUtf8(FrageAuftrag), ui::No);
        EXPECT_EQ(BestellVorschlagAusAuftragErzeugen(1001, nullptr, true), 0);
        // Three lines lead to a proposal, yet one box is shown.
        EXPECT_EQ(boxen.shown().size(), 1);
    }
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("1 = 1")), 0);
    {
        ui::test::MessageScript boxen;
        boxen.expect(QString::fromUtf8(FrageAuftrag), ui::Yes);
        EXPECT_EQ(BestellVorschlagAusAuftragErzeugen(1001, nullptr, true), 1);
        EXPECT_EQ(boxen.shown().size(), 1);
    }
    // One proposal each for 741, 742 and 743; the text line with article 0 adds none.
    EXPECT_EQ(zeilen(QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("1 = 1")), 3);
    // stock keeping: 0 in stock, 3 reserved by the order, minimum 10
    EXPECT_EQ(vorschlag(QStringLiteral("ARTID = 743")), 13);
}

// The same article gets a different date depending on where its proposal comes from: an order
// counts back from the delivery date, the stock check counts forward from today.
TEST_F(BestellvorschlaegeTest, ProposalDatesFollowTheBatch)
{
    artikel(751, 2, 10, 4, 10); // stock keeping, 10 days
    artikel(752, 1, 0, 0, 10); // order-driven, 10 days
    auftrag(1001);
    zeile(2001, 1001, 751, 1, QStringLiteral("2026-06-20"));
    zeile(2002, 1001, 752, 2, QString());
    EXPECT_EQ(BestellVorschlagAusAuftragErzeugen(1001, nullptr, false), 1);
    // from the order: the delivery date less the replacement time
    EXPECT_EQ(datum(QStringLiteral("ARTID = 751")), QStringLiteral("2026-06-10"));
    // The stock of 4 less the 1 ordered is 3, which is 7 below the minimum of 10.
    EXPECT_EQ(vorschlag(QStringLiteral("ARTID = 751")), 7);
    // an order line without delivery date is to be ordered today
    EXPECT_EQ(datum(QStringLiteral("ARTID = 752")), heutePlus(0));
    // from the stock check: today plus the replacement time
    sql(QStringLiteral("delete from MOV_PURCHASE_ADVICES;"));
    // The proposals had to be deleted first: the open 7 would make the stock sufficient and the
    // check would return 0.
    EXPECT_EQ(BestellvorschlagArtikelPruefenErzeugen(nullptr, 751, false), 1);
    EXPECT_EQ(datum(QStringLiteral("ARTID = 751")), heutePlus(10));
}

// Articles 761 and 762 contain each other, so following the bill of material would never end. The
// engine has to notice this, show an error box and return -1.
TEST_F(BestellvorschlaegeTest, ACycleInTheBillsOfMaterialFails)
{
    artikel(761, 3, 0, 0);
    artikel(762, 3, 0, 0);
    sql(QStringLiteral(
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (771, 761, 762, 1, 1);"
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (772, 762, 761, 1, 1);"));
    ui::test::MessageScript boxen;
    // The argument false suppresses the question, not the error message, so the box must still be
    // expected.
    boxen.expect(QStringLiteral("Fehler in der Funktion \"BestellVorschlagErzeugen\"!"), ui::Ok);
    EXPECT_EQ(BestellvorschlagArtikelPruefenErzeugen(nullptr, 761, false), -1);
    EXPECT_TRUE(boxen.shown().at(0).text.contains(QStringLiteral("\"V-761\"")));
}

TEST_F(BestellvorschlaegeTest, OrderUnitsRoundUp)
{
    struct Fall
    {
        double menge, einheit, ergebnis;
    };
    // With a unit of 10, 23 goes up to 30 while 30 stays as it is. Units of 1 and below leave the
    // amount alone: 3.3 stays 3.3 with unit 1, and 0.7 stays 0.7 with unit 0.5.
    const Fall faelle[] = {
        { 3, 10, 10 },
        { 10, 10, 10 },
        { 23, 10, 30 },
        { 30, 10, 30 },
        { 3, 0.5, 3 },
        { 3.3, 1, 3.3 },
        { 0.7, 0.5, 0.7 },
    };
    // LosgroesseVerrechnen is a method of the data module, so the module must exist before the
    // loop.
    ASSERT_EQ(DataModuleEinkaufLagerErzeugen(), 1);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.menge << " / " << f.einheit);
        // The amount is passed by reference and overwritten with the result, hence a copy for each
        // case.
        double m = f.menge;
        EXPECT_EQ(DataModuleEinkaufLager->LosgroesseVerrechnen(nullptr, m, f.einheit), 1);
        EXPECT_DOUBLE_EQ(m, f.ergebnis);
    }
    // a purchase line takes the unit of its supplier's assignment, 1 without one
    artikel(781, 2, 0, 0, 0, 12);
    // With the unit 12 of supplier 401, 13 pieces need two units, 24.
    double m = 13;
    EXPECT_EQ(LosGroessePruefenUndVerrechnen(nullptr, 781, 401, m), 1);
    EXPECT_EQ(m, 24);
    // Set back to 13 because the call above has overwritten it. Supplier 402 has no assignment for
    // the article, so the amount stays.
    m = 13;
    EXPECT_EQ(LosGroessePruefenUndVerrechnen(nullptr, 781, 402, m), 1);
    EXPECT_EQ(m, 13);
}

} // namespace
