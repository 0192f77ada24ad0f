// The purchase price of a quantity from a supplier's price scale, and the checks and
// proposals of a new scale row.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelEinkaufspreise.h"
#include "velmaro/core/data/uDataModuleMain.h"

using artikel_test::ArtikelTest;

namespace {

// Checks how a purchase price is picked from a supplier's scale and how a new scale row gets its
// quantity. The tests call anlegen first, since their expectations rest on the fixed ids it
// stores. The free functions under test get a null first argument here and read those rows through
// the database. ArtikelpreisErmitteln falls back from the scale to the article's purchase price,
// then to 0, and returns -1 on a failed read. The quantity functions work per assignment, which is
// the ARTSUPPID of a price row.
class EinkaufspreiseTest : public ArtikelTest
{
protected:
    // article 501 (purchase price 12) with supplier 601: scale 1 -> 10.00, 10 -> 9.00,
    // 50 -> 8.00; supplier 602: scale from 5 only; supplier 603 without scale
    void anlegen() const
    {
        // Supplier 603 gets no row in BAS_ARTICLES_SUPPLIERS, so it stands for a supplier without
        // any link to the article. Article 502 leaves PURCHASEPRICE null, which the price table
        // below expects to come back as 0.
        sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (501, 'E-1', 12);"
                           "insert into BAS_ARTICLES (ID, ARTNO) values (502, 'E-2');"
                           "insert into BAS_SUPPLIER (ID, NAME1) values (601, 'Erster');"
                           "insert into BAS_SUPPLIER (ID, NAME1) values (602, 'Zweiter');"
                           "insert into BAS_SUPPLIER (ID, NAME1) values (603, 'Dritter');"
                           "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
                           "REPLACEMENT_AMOUNT) values (611, 501, 601, 'L1', 'x', 1);"
                           "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
                           "REPLACEMENT_AMOUNT) values (612, 501, 602, 'L2', 'x', 1);"
                           "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) "
                           "values (621, 611, "
                           "501, 601, 1, 10);"
                           "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) "
                           "values (622, 611, "
                           "501, 601, 10, 9);"
                           "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) "
                           "values (623, 611, "
                           "501, 601, 50, 8);"
                           "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) "
                           "values (624, 612, "
                           "501, 602, 5, 7);"));
    }
};

TEST_F(EinkaufspreiseTest, PriceOfTheLargestScaleStepNotAboveTheQuantity)
{
    anlegen();
    const struct
    {
        int artikel, lieferant;
        double menge, preis;
    } faelle[] = {
        // supplier 601: steps 1, 10, 50
        { 501, 601, 9.99, 10 },
        { 501, 601, 9.999, 10 },
        { 501, 601, 10, 9 },
        { 501, 601, 49, 9 },
        { 501, 601, 50, 8 },
        { 501, 601, 1000, 8 },
        { 501, 601, -20, 9 },
        // below the first step, from 5 only, no scale: the article's purchase price
        { 501, 601, 0.5, 12 },
        { 501, 601, 0.996, 12 },
        { 501, 602, 2, 12 },
        { 501, 602, 5, 7 },
        { 501, 603, 100, 12 },
        // no purchase price, no article
        { 502, 601, 1, 0 },
        { 599, 601, 1, 0 },
    };
    // The quantity is compared unrounded: 9.999 still costs 10.00 and does not reach the step at
    // 10, and 0.996 does not reach the step at 1. The sign is ignored, so -20 is priced like 20,
    // at step 10 with 9.00.
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.artikel << " " << f.lieferant << " " << f.menge);
        EXPECT_DOUBLE_EQ(ArtikelpreisErmitteln(nullptr, f.artikel, f.lieferant, f.menge), f.preis);
    }
}

TEST_F(EinkaufspreiseTest, ErrorIsShownAndGivesMinusOne)
{
    anlegen();
    // Cutting the connection after the rows are stored makes the price query itself fail, so the
    // error path runs instead of the fallback to a price of 0.
    DataModuleMain->IB_ConnectionMain.disconnect();
    ui::test::MessageScript m;
    // The expected text ends at the opening bracket, so the details that follow it in the message
    // are not checked.
    m.expect(QStringLiteral("Fehler in der Funktion \"ArtikelpreisErmitteln\"!\r\n("), ui::Ok);
    EXPECT_EQ(ArtikelpreisErmitteln(nullptr, 501, 601, 1), -1);
    EXPECT_EQ(m.shown()[0].caption, "Fehler...");
    EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
}

TEST_F(EinkaufspreiseTest, NewScaleRowProposalAndDuplicateQuantity)
{
    anlegen();
    // The proposal is the largest stored quantity plus one: 50 gives 51 and 5 gives 6. An
    // assignment without price rows, like 699, starts at 1.
    EXPECT_EQ(NaechsteEinkaufsMenge(nullptr, 611), 51);
    EXPECT_EQ(NaechsteEinkaufsMenge(nullptr, 612), 6);
    EXPECT_EQ(NaechsteEinkaufsMenge(nullptr, 699), 1);

    // The last argument is the id of the row being checked. Row 622 holds quantity 10 itself and
    // must not count as its own duplicate, or saving it unchanged would be refused.
    EXPECT_FALSE(EinkaufspreisMengeDoppelt(nullptr, 611, 10, 622)); // the row itself
    EXPECT_FALSE(EinkaufspreisMengeDoppelt(nullptr, 612, 10, 0)); // another assignment
    // 10.5 must stay distinct from the stored 10, so the comparison may not cut off or round
    // decimals.
    EXPECT_FALSE(EinkaufspreisMengeDoppelt(nullptr, 611, 10.5, 0));
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Zu diesem Lieferanten wurde bereits ein Preis bei gleicher Menge definiert! \r\n\r\n"
                            "Geben Sie eine andere Menge an."),
        ui::Ok);
    // With 0 as the row id no stored row is left out, so row 622 now counts as the duplicate and
    // the message appears.
    EXPECT_TRUE(EinkaufspreisMengeDoppelt(nullptr, 611, 10, 0));
    EXPECT_EQ(m.shown()[0].icon, ui::Icon::Information);
}

} // namespace
