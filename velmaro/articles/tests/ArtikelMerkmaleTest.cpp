// The property values of an article: the rows the form shows and writing them back.
#include "platform/fb/Transaction.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelMerkmale.h"
#include "velmaro/core/data/uDataModuleMain.h"

using artikel_test::ArtikelTest;

namespace {

// Reads the property rows of an article with MerkmaleLesen, changes their values in memory and
// hands the whole list to MerkmaleSchreiben. The table is then compared with the list. Writing
// happens in the main transaction, which the test commits itself before it looks at the result.
class ArtikelMerkmaleTest : public ArtikelTest
{
};

TEST_F(ArtikelMerkmaleTest, EveryNameOnceAndOnlyValuesAreStored)
{
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO) values (501, 'M-1');"
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (11, 'Länge');"
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (12, 'Farbe');"
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (13, 'Material');"
        "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (601, 501, 'Material', 'Eiche');"
        "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (602, 501, 'Farbe', 'rot');"));
    std::vector<TArtikelMerkmal> m = MerkmaleLesen(nullptr, 501);
    // Three labels exist and two of them also have a stored row, so a list that simply joined both
    // sources would have five entries. The size is asserted because the next lines index up to
    // m[2].
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].Merkmal, "Länge");
    EXPECT_EQ(m[0].Wert, "");
    EXPECT_FALSE(m[1].Wert.isEmpty()); // the stored ones follow with their values
    EXPECT_FALSE(m[2].Wert.isEmpty());

    // The entries are picked by label because the order of the two stored ones is not checked. The
    // loop needs the reference, or the changes would be lost in copies.
    for (TArtikelMerkmal& x : m) {
        if (x.Merkmal == "Länge")
            x.Wert = QStringLiteral("2 m"); // new row
        else if (x.Merkmal == "Farbe")
            x.Wert.clear(); // emptied: the row goes
        else
            x.Wert = QStringLiteral("Buche"); // changed
    }
    auto& t = DataModuleMain->IB_TransactionMain();
    MerkmaleSchreiben(&t, 501, m);
    t.commit();
    EXPECT_EQ(text("select PROPVALUE from BAS_ARTICLES_PROPERTIES where ARTID = 501 and LABEL = 'Länge'"), "2 m");
    EXPECT_EQ(zahl("select count(*) from BAS_ARTICLES_PROPERTIES where ARTID = 501 and LABEL = 'Farbe'"), 0);
    // The row keeps its ID 601, so a changed value updates the existing row instead of replacing
    // it with a new one.
    EXPECT_EQ(text("select PROPVALUE from BAS_ARTICLES_PROPERTIES where ID = 601"), "Buche");
    // Two rows before, one added for Länge, one removed for Farbe: two again.
    EXPECT_EQ(zahl("select count(*) from BAS_ARTICLES_PROPERTIES where ARTID = 501"), 2);

    // a name left without value gets no row
    MerkmaleSchreiben(&t, 501, { { 0, QStringLiteral("Gewicht"), QString() } });
    t.commit();
    EXPECT_EQ(zahl("select count(*) from BAS_ARTICLES_PROPERTIES where ARTID = 501"), 2);
}

} // namespace
