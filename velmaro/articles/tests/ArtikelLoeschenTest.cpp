// Deleting an article: the questions, the rewritten document lines of an article with a
// formula, the dependent rows, the documents folder and the drawing files.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelLoeschen.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using artikel_test::ArtikelTest;

namespace {

// Runs uFormArtikel::Loeschen against the test database and real files, then looks at the rows and
// folders that are left. Each test first calls anlegen, which fills the tables hanging on article
// 501 and creates its files. A MessageScript then holds the expected text and the answer, so it
// must exist before Loeschen is called. A return value of 1 means deleted, 0 means the article
// stayed. Most checks go through zeilen, which counts the rows of article 501 unless told
// otherwise.
class ArtikelLoeschenTest : public ArtikelTest
{
protected:
    // article 501 (Platte) with a formula, prices, material, a production step, a property,
    // a supplier with a price scale and the drawings Z5 and "../x"; an order line, a
    // delivery-note line and an invoice line of it; article 502 as its component
    void anlegen() const
    {
        // The quantities follow the formula A*B: 3 pieces with the inputs 2 and 1 make the order
        // amount 6, and 1 piece delivered makes 2. Amount and input amount differ on purpose in
        // the order, delivery and invoice lines, since equal numbers could not show that the
        // deletion rewrites them. TMPAMOUNT starts at 0 for the same reason.
        sql(QStringLiteral(
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, FORMULAR, DRAWING1, DRAWING2) values (501, 'Platte', "
            "'Platte', 'A*B', 'Z5', '../x');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (502, 'Blech', 'Blech');"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (601, 501, 0, -100, "
            "1, 5);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (611, 501, 1, 502, 2);"
            "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE) values (621, 501, 1, 1, '0');"
            "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (631, 501, 'Farbe', 'rot');"
            "insert into BAS_SUPPLIER (ID, NAME1) values (641, 'Lieferant');"
            "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
            "REPLACEMENT_AMOUNT) values (651, 501, 641, 'L-1', 'Platte', 1);"
            "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values (661, "
            "651, 501, 641, 1, 3);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (701, 5001, 2);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, INPUTAMOUNT, INPUTVALUE1, INPUTVALUE2, "
            "DELAMOUNT, DELINPUTAMOUNT, TMPAMOUNT) values (711, 701, 501, 6, 3, 2, 1, 2, 1, 0);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, ORDPOSID, AMOUNT, INPUTAMOUNT, INVAMOUNT, INVINPUTAMOUNT) "
            "values (721, 711, 4, 2, 1, 0);"
            "insert into MOV_INVOICES_POSITIONS (ID, ORDPOSID, ARTID, AMOUNT, INPUTAMOUNT) values (731, 711, 501, 4, "
            "2);"));
        datei(artikelOrdner() / "Angebot.txt");
        // Z5 lies in the subfolder "0". The stored name "../x", taken from that subfolder, leads
        // one level up to x.PNG, which is created next.
        datei(zeichnungen() / "0" / "Z5.PNG");
        datei(zeichnungen() / "x.PNG");
    }
    // The folder name is built from the article number, here Platte, and not from the ID 501. Both
    // must match the row inserted by anlegen.
    fs::path artikelOrdner() const { return dokumente() / "0/Artikel/Art.Nr Platte"; }
    static void datei(const fs::path& p)
    {
        // An ofstream creates the file but no folders, so the parent path has to exist first.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    int zeilen(const char* tabelle, const char* spalte = "ARTID", int id = 501) const
    {
        // Table and column go into the text in one step and the id in a second. BAS_ARTICLES has
        // its key in ID, so callers must name that column there; the other tables use the default
        // ARTID.
        return zahl(QStringLiteral("select count(*) from %1 where %2 = %3")
                        .arg(QString::fromLatin1(tabelle), QString::fromLatin1(spalte))
                        .arg(id));
    }
};

TEST_F(ArtikelLoeschenTest, DeletesTheArticleWithItsRowsAndFilesAndKeepsDocumentQuantities)
{
    anlegen();
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Der Artikel wird in Vorgängen verwendet!"), ui::Yes);
    EXPECT_EQ(uFormArtikel::Loeschen(501), 1);
    EXPECT_EQ(m.shown()[0].caption, "Löschbestätigung...");

    // These rows refer to 501 through ARTID. The table name is printed on failure, since the loop
    // runs the same check for six tables.
    for (const char* t : { "BAS_ARTICLES_PRICES", "BAS_ARTICLES_MATERIAL", "BAS_ARTICLES_PRODUCTION",
             "BAS_ARTICLES_PROPERTIES", "BAS_ARTICLES_SUPPLIERS", "BAS_ARTICLES_PURCHASEPRICES" })
        EXPECT_EQ(zeilen(t), 0) << t;
    EXPECT_EQ(zeilen("BAS_ARTICLES", "ID"), 0);
    // Only the material row that linked 502 to the deleted article goes; the component itself is
    // an article of its own.
    EXPECT_EQ(zeilen("BAS_ARTICLES", "ID", 502), 1);
    // the lines keep their quantity, now without inputs
    for (const char* w : { "INPUTAMOUNT - AMOUNT", "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE5",
             "DELINPUTAMOUNT - DELAMOUNT", "TMPAMOUNT - (AMOUNT - DELAMOUNT)" })
        EXPECT_EQ(wert(QStringLiteral("select %1 from MOV_ORDERS_POSITIONS where ID = 711").arg(QLatin1String(w))), 0)
            << w;
    // The input amount goes from 2 to the full 4, so the line reads as 4 pieces without a formula.
    EXPECT_EQ(wert("select INPUTAMOUNT - AMOUNT from MOV_DELIVERIES_POSITIONS where ID = 721"), 0);
    // The invoiced part is treated the same way: the invoiced input amount goes from 0 to 1.
    EXPECT_EQ(wert("select INVINPUTAMOUNT - INVAMOUNT from MOV_DELIVERIES_POSITIONS where ID = 721"), 0);
    // What is still to be invoiced is recomputed as 4 - 1 = 3.
    EXPECT_EQ(wert("select TMPAMOUNT from MOV_DELIVERIES_POSITIONS where ID = 721"), 3);
    EXPECT_EQ(wert("select INPUTAMOUNT from MOV_INVOICES_POSITIONS where ID = 731"), 4);

    EXPECT_FALSE(fs::exists(artikelOrdner()));
    EXPECT_FALSE(fs::exists(zeichnungen() / "0" / "Z5.PNG"));
    // a stored name outside the drawing names points elsewhere: that file stays
    EXPECT_TRUE(fs::exists(zeichnungen() / "x.PNG"));
}

// The blocks keep the message scripts apart: each holds one expected message and ends before the
// next script is created. The checks after them cover both refusals together.
TEST_F(ArtikelLoeschenTest, AnswerNoOrAComponentOfAnotherArticleKeepsEverything)
{
    anlegen();
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Der Artikel wird in Vorgängen verwendet!"), ui::No);
        EXPECT_EQ(uFormArtikel::Loeschen(501), 0);
    }
    {
        // 502 is contained in 501: refused with the containing articles, no question
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Der Artikel ist in der Stückliste folgender Artikel enthalten:\r\nPlatte\r\n\r\n"
                                "Der Artikel kann nicht gelöscht werden!"),
            ui::Ok);
        EXPECT_EQ(uFormArtikel::Loeschen(502), 0);
    }
    EXPECT_EQ(zeilen("BAS_ARTICLES", "ID"), 1);
    EXPECT_EQ(zeilen("BAS_ARTICLES", "ID", 502), 1);
    EXPECT_EQ(zeilen("BAS_ARTICLES_PRICES"), 1);
    EXPECT_EQ(zeilen("BAS_ARTICLES_MATERIAL"), 1);
    // Still 3 and not 6: the document lines are rewritten only when the deletion goes ahead, not
    // before the question is answered.
    EXPECT_EQ(wert("select INPUTAMOUNT from MOV_ORDERS_POSITIONS where ID = 711"), 3);
    EXPECT_TRUE(fs::exists(artikelOrdner() / "Angebot.txt"));
    EXPECT_TRUE(fs::exists(zeichnungen() / "0" / "Z5.PNG"));

    // an article without document lines gets the plain question
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Soll der ausgewählte Artikel wirklich gelöscht werden?"), ui::Yes);
    // Article 503 has neither document lines nor a place in another bill of materials, so neither
    // of the two earlier messages applies.
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (503, 'Frei');"));
    EXPECT_EQ(uFormArtikel::Loeschen(503), 1);
    EXPECT_EQ(zeilen("BAS_ARTICLES", "ID", 503), 0);
}

TEST_F(ArtikelLoeschenTest, ADatabaseErrorIsShownAndNothingIsDeleted)
{
    anlegen();
    // The connection is closed after anlegen, so the rows and files are there to be lost. The
    // error is reported in a message and the return value is 0, as with the answer No; no
    // exception reaches the caller.
    DataModuleMain->IB_ConnectionMain.disconnect();
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Fehler in uFormArtikel.Löschen: "), ui::Ok);
    EXPECT_EQ(uFormArtikel::Loeschen(501), 0);
    EXPECT_EQ(zeilen("BAS_ARTICLES", "ID"), 1);
    EXPECT_TRUE(fs::exists(artikelOrdner() / "Angebot.txt"));
}

} // namespace
