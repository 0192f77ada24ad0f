// The basic prices of all articles per price list: reading, the bulk copy and percentage
// change, the checks of the bulk dialog and the all-or-nothing save.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelPreislisten.h"
#include "velmaro/core/data/uDataModuleMain.h"

using artikel_test::ArtikelTest;

namespace {

// Takes the price table through its whole cycle: Einlesen fills Preislisten and Zeilen,
// PreisSetzen and Massenaenderung change prices in memory and note them in Aenderungen, and
// Speichern writes the noted ones. anlegen has to run before einlesen, which expects articles to
// be found. A price of 0 in memory means that there is none; in the database the row is then
// missing. List IDs and positions within a row's prices are different numbers, and ListenIndex
// leads from one to the other.
class PreislistenTest : public ArtikelTest
{
protected:
    // price list 1 "Händler"; articles A-1 (9.99 / 5), A-2 (0.05 / -), A-3 (0.01 / 3, category
    // Holz), A-4 without prices, A-9 archived
    void anlegen() const
    {
        // Row 606 has the same article, list and amount as 601 and differs in CUSTID and price, so
        // a query without the condition on CUSTID could pick up 1 instead of 9.99. A-3 gets a list
        // 0 price but no DEFAULTPRICE here, so its price has to come from BAS_ARTICLES_PRICES.
        sql(QStringLiteral(
            "insert into SUP_RATELISTS (ID, RATELIST) values (1, 'Händler');"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (11, 'Holz');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (501, 'A-1', 'Brett', 9.99);"
            "insert into BAS_ARTICLES (ID, ARTNO, DEFAULTPRICE) values (502, 'A-2', 0.05);"
            "insert into BAS_ARTICLES (ID, ARTNO, ARTCATEGORY) values (503, 'A-3', 11);"
            "insert into BAS_ARTICLES (ID, ARTNO) values (504, 'A-4');"
            "insert into BAS_ARTICLES (ID, ARTNO, ARCHIV) values (509, 'A-9', 1);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (601, 501, 0, -100, "
            "1, 9.99);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (602, 501, 1, -100, "
            "1, 5);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (603, 502, 0, -100, "
            "1, 0.05);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (604, 503, 0, -100, "
            "1, 0.01);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (605, 503, 1, -100, "
            "1, 3);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (606, 501, 0, 7, 1, "
            "1);"));
    }
    // the table read, checked to hold A-1 .. A-4 with lists 0 and 1
    TArtikelPreisTabelle einlesen() const
    {
        // EXPECT does not stop the helper: after a failed read the caller still gets the table,
        // possibly without rows, and the at() calls in preis then throw.
        TArtikelPreisTabelle t;
        EXPECT_EQ(t.Einlesen(DataModuleMain->IB_ConnectionMain), 1);
        return t;
    }
    // zeile is a position in reading order, liste is a list ID. A negative index becomes huge in
    // the cast to size_t, so at() throws instead of reading outside the vector.
    static double preis(const TArtikelPreisTabelle& t, int zeile, int liste)
    {
        return t.Zeilen.at(size_t(zeile)).Preise.at(size_t(t.ListenIndex(liste)));
    }
    // the stored basic price of an article in a list (-1 without a row)
    double gespeichert(int artikel, int liste) const
    {
        return wert(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ARTID = %1 and RATELISTID = %2 and "
                                   "CUSTID = -100 and AMOUNT = 1")
                        .arg(artikel)
                        .arg(liste));
    }
};

TEST_F(PreislistenTest, ReadsOneRowPerActiveArticleWithItsBasicPrices)
{
    anlegen();
    const TArtikelPreisTabelle t = einlesen();
    // anlegen stores only list 1; the other of the two is list 0, the one that goes with
    // DEFAULTPRICE.
    ASSERT_EQ(t.Preislisten.size(), 2u);
    ASSERT_EQ(t.Zeilen.size(), 4u);
    EXPECT_EQ(t.Zeilen[0].Artikelnummer, "A-1");
    EXPECT_EQ(t.Zeilen[0].Beschreibung, "Brett");
    EXPECT_EQ(t.Zeilen[2].KategorieBezeichnung, "Holz");
    EXPECT_DOUBLE_EQ(preis(t, 0, 0), 9.99); // the customer's price 1 does not count
    EXPECT_DOUBLE_EQ(preis(t, 0, 1), 5);
    // A missing price is read as 0: A-2 has no row in list 1, and A-4 has none in any list.
    EXPECT_EQ(preis(t, 1, 1), 0);
    EXPECT_EQ(preis(t, 3, 0), 0);
    EXPECT_EQ(t.AenderungsText(), "0 Preise geändert");

    TArtikelPreisTabelle archiviert;
    // With 2 as the second argument the archived A-9 joins the four active articles.
    EXPECT_EQ(archiviert.Einlesen(DataModuleMain->IB_ConnectionMain, 2), 1);
    EXPECT_EQ(archiviert.Zeilen.size(), 5u);

    // With every article archived the default reading finds nothing, says so and returns 0 rather
    // than 1.
    sql(QStringLiteral("update BAS_ARTICLES set ARCHIV = 1 where ID > 0;"));
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Es wurden keine Artikel gefunden."), ui::Ok);
    TArtikelPreisTabelle leer;
    EXPECT_EQ(leer.Einlesen(DataModuleMain->IB_ConnectionMain), 0);
}

TEST_F(PreislistenTest, PercentageChangeRoundsHalfUpToCents)
{
    anlegen();
    // At +10 % 9.99 becomes 10.989 and so 10.99, and 0.05 becomes 0.055 and so 0.06. At -50 % all
    // three prices land on half a cent: 4.995, 0.025 and 0.005 go up to 5.00, 0.03 and 0.01.
    // Binary doubles hold such halves only approximately, so plain rounding of the product could
    // go down. At -99 % 0.0999 gives 0.10, while 0.0005 ends at 0.00.
    const struct
    {
        double prozent;
        double a1, a2, a3; // list 0 afterwards (Python decimal, ROUND_HALF_UP)
    } faelle[] = {
        { 10, 10.99, 0.06, 0.01 },
        { -50, 5.00, 0.03, 0.01 },
        { -99, 0.10, 0.00, 0.00 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.prozent);
        // Read anew for each rate, since a bulk change alters the table in memory; otherwise the
        // second rate would be applied to the result of the first. Nothing is saved, so the
        // database keeps the starting prices.
        TArtikelPreisTabelle t = einlesen();
        TPreislistenAktion a;
        a.Aktion = AktionProzent;
        a.ListeA = 0;
        a.Prozent = f.prozent;
        a.Bereich = BereichAlle;
        // The count covers the prices that were worked on, not just those that look different
        // afterwards: at +10 % A-3 goes from 0.01 to 0.011 and back to 0.01, and is counted all
        // the same.
        EXPECT_EQ(t.Massenaenderung(a, {}, -1), 3); // A-4 has no price to change
        EXPECT_DOUBLE_EQ(preis(t, 0, 0), f.a1);
        EXPECT_DOUBLE_EQ(preis(t, 1, 0), f.a2);
        EXPECT_DOUBLE_EQ(preis(t, 2, 0), f.a3);
        EXPECT_DOUBLE_EQ(preis(t, 0, 1), 5); // the other list stays
        EXPECT_EQ(t.AenderungsText(), "3 Preise geändert");
    }
}

// a rate with more decimals: the new price is the exact one rounded once, not a cent up as a
// rounding at six decimals first would give (0,45 + 1,1111 % is 0,454999995, not 0,455)
TEST_F(PreislistenTest, PercentageChangeOfARateWithManyDecimals)
{
    anlegen();
    // The first three results lie just below the half cent and have to go down, the last lies just
    // above it and has to go up, so a correction that leans one way fails in one of the rows.
    const struct
    {
        double vorher, prozent, nachher;
    } faelle[] = {
        { 0.45, 1.1111, 0.45 }, // 0,454999995
        { 14.39, 7.123, 15.41 }, // 15,4149997
        { 100.06, 3.333, 103.39 }, // 103,3949998
        { 14.39, -7.123, 13.37 }, // 13,3650003
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.vorher);
        TArtikelPreisTabelle t = einlesen();
        // The second argument is a position, not a list ID. Using 0 directly relies on list 0
        // standing first, since preis reads the result back through ListenIndex.
        t.PreisSetzen(0, 0, f.vorher);
        TPreislistenAktion a;
        a.Aktion = AktionProzent;
        a.ListeA = 0;
        a.Prozent = f.prozent;
        a.Bereich = BereichAlle;
        t.Massenaenderung(a, {}, -1);
        EXPECT_DOUBLE_EQ(preis(t, 0, 0), f.nachher);
    }
}

TEST_F(PreislistenTest, CopyFillsEmptyTargetsOrOverwritesThem)
{
    anlegen();
    TPreislistenAktion a;
    a.Aktion = AktionKopieren;
    a.ListeA = 0;
    a.ListeB = 1;
    a.Bereich = BereichAlle;
    TArtikelPreisTabelle ohne = einlesen();
    // Only A-2 has a source price and an empty target. A-1 and A-3 already have a price in list 1,
    // and A-4 has nothing to copy.
    EXPECT_EQ(ohne.Massenaenderung(a, {}, -1), 1);
    EXPECT_DOUBLE_EQ(preis(ohne, 0, 1), 5); // kept
    EXPECT_DOUBLE_EQ(preis(ohne, 1, 1), 0.05); // filled
    EXPECT_DOUBLE_EQ(preis(ohne, 2, 1), 3);

    a.Ueberschreiben = true;
    TArtikelPreisTabelle mit = einlesen();
    // A-1, A-2 and A-3 are written now. A-4 is still left out, as a missing source price does not
    // clear or fill the target.
    EXPECT_EQ(mit.Massenaenderung(a, {}, -1), 3);
    // The loop includes A-4, where 0 is compared with 0 because neither list has a price.
    for (int z = 0; z < 4; ++z)
        EXPECT_DOUBLE_EQ(preis(mit, z, 1), preis(mit, z, 0)) << z;
}

TEST_F(PreislistenTest, RangeOfMarkedRowsOrOfACategory)
{
    anlegen();
    TPreislistenAktion a;
    a.Aktion = AktionProzent;
    a.ListeA = 1;
    // Raising by 100 % doubles a price, so a changed row is easy to tell: 5 becomes 10 and 3
    // becomes 6. A-2 and A-4 have no price in list 1 and cannot add to the count.
    a.Prozent = 100;
    const struct
    {
        int bereich;
        // These are article IDs, whereas aktuell is a row position. With { 503 } and position 0 it
        // is A-1 that changes and not A-3: a single mark counts as no real selection, and the
        // current row is used. From two marks on, the IDs decide.
        std::vector<int> markiert;
        int aktuell;
        int geaendert;
        double a1, a3;
    } faelle[] = {
        { BereichMarkiert, {}, 0, 0, 5, 3 }, // nothing marked: nothing
        { BereichMarkiert, { 503 }, 0, 1, 10, 3 }, // one marked: the current row
        { BereichMarkiert, { 501, 503 }, 1, 2, 10, 6 },
        { BereichKategorie, {}, 0, 1, 5, 6 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.bereich);
        TArtikelPreisTabelle t = einlesen();
        a.Bereich = f.bereich;
        // Set in every case, but it counts only with BereichKategorie; the marked ranges change
        // A-1 as well, which is not in this category.
        a.Kategorie = QStringLiteral("Holz");
        EXPECT_EQ(t.Massenaenderung(a, f.markiert, f.aktuell), f.geaendert);
        EXPECT_DOUBLE_EQ(preis(t, 0, 1), f.a1);
        EXPECT_DOUBLE_EQ(preis(t, 2, 1), f.a3);
    }
}

TEST_F(PreislistenTest, BulkDialogRefusesInvalidSettings)
{
    // -1 stands for no list chosen. When copying, equality is checked before completeness, so -1
    // and -1 give the message about identical lists. A percentage change needs only the first
    // list. It accepts -99 and refuses -99.5 and 10000.5, while 0 is treated as no value entered.
    const struct
    {
        int aktion, a, b;
        double prozent;
        const char* meldung;
    } faelle[] = {
        { AktionKopieren, 0, 0, 0, "Die Ziel-Preisliste kann nicht die Quell-Preisliste sein!" },
        { AktionKopieren, -1, -1, 0, "Die Ziel-Preisliste kann nicht die Quell-Preisliste sein!" },
        { AktionKopieren, 0, -1, 0, "Geben Sie die Quell-Preisliste und die Ziel-Preisliste an!" },
        { AktionKopieren, 0, 1, 0, "" },
        { AktionProzent, -1, -1, 10, "Geben Sie die Preisliste an!" },
        { AktionProzent, 0, -1, 0, "Geben Sie den prozentualen Änderungswert ein!" },
        { AktionProzent, 0, -1, -99.5, "Der eingegebene Wert ist ungültig!" },
        { AktionProzent, 0, -1, 10000.5, "Der eingegebene Wert ist ungültig!" },
        { AktionProzent, 0, -1, -99, "" },
    };
    for (const auto& f : faelle) {
        TPreislistenAktion a;
        a.Aktion = f.aktion;
        a.ListeA = f.a;
        a.ListeB = f.b;
        a.Prozent = f.prozent;
        EXPECT_EQ(PreislistenAktionPruefen(a), QString::fromUtf8(f.meldung)) << f.aktion << " " << f.a << " " << f.b;
    }
}

TEST_F(PreislistenTest, SaveWritesListZeroIntoDefaultPriceAndDeletesZeroPrices)
{
    anlegen();
    TArtikelPreisTabelle t = einlesen();
    t.PreisSetzen(0, t.ListenIndex(0), 11.5);
    t.PreisSetzen(0, t.ListenIndex(0), 12.5); // the last value entered counts
    t.PreisSetzen(1, t.ListenIndex(0), 0); // A-2 loses its price, DEFAULTPRICE stays
    t.PreisSetzen(3, t.ListenIndex(1), 4); // A-4 gets a row in list 1
    t.PreisSetzen(3, t.ListenIndex(0), 2); // and one in list 0
    // Five calls, but four cells: the second price for A-1 replaces the first and is not counted
    // again.
    EXPECT_EQ(t.AenderungsText(), "4 Preise geändert");
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Es wurden 4 Preise gespeichert."), ui::Ok);
    // Removing A-2's price counts as one of the four saved changes, just like the new rows for
    // A-4.
    EXPECT_EQ(t.Speichern(DataModuleMain->IB_ConnectionMain), 1);
    // A successful save empties the list, so saving again would have nothing left to write.
    EXPECT_TRUE(t.Aenderungen.empty());

    EXPECT_DOUBLE_EQ(gespeichert(501, 0), 12.5);
    EXPECT_DOUBLE_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 501"), 12.5);
    // -1 means that the row is gone; a stored price of 0 would have come back as 0.
    EXPECT_EQ(gespeichert(502, 0), -1);
    EXPECT_DOUBLE_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 502"), 0.05);
    EXPECT_DOUBLE_EQ(gespeichert(504, 1), 4);
    EXPECT_DOUBLE_EQ(gespeichert(504, 0), 2);
    EXPECT_DOUBLE_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 504"), 2);
    // The test supplies neither column, so the save itself has to fill them in the rows it
    // inserts.
    EXPECT_EQ(zahl("select count(*) from BAS_ARTICLES_PRICES where ARTID = 504 and LOCATION is not null and "
                   "EDITDATE is not null"),
        2);
    // the customer's row is untouched
    EXPECT_DOUBLE_EQ(wert("select PRICE from BAS_ARTICLES_PRICES where ID = 606"), 1);
}

TEST_F(PreislistenTest, FailureInTheMiddleLeavesEveryPriceAsBefore)
{
    anlegen();
    // the database refuses any change of A-3's prices
    sql(QStringLiteral("create exception E_PREIS_GESPERRT 'Preis gesperrt';"
                       "set term ^;"
                       "create trigger T_PREIS_GESPERRT for BAS_ARTICLES_PRICES before update as begin "
                       "if (new.ARTID = 503) then exception E_PREIS_GESPERRT; end^"
                       "set term ;^"));
    TArtikelPreisTabelle t = einlesen();
    TPreislistenAktion a;
    a.Aktion = AktionProzent;
    a.ListeA = 0;
    a.Prozent = 10;
    a.Bereich = BereichAlle;
    // Notes three changes in list 0, and the next line adds a new row for A-4, which makes four.
    // The trigger refuses only the update for article 503; the other three would succeed on their
    // own, so they show whether the save is undone as a whole.
    t.Massenaenderung(a, {}, -1);
    t.PreisSetzen(3, t.ListenIndex(1), 4);
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Fehler beim Schreiben des Artikelpreises: "), ui::Ok);
    EXPECT_EQ(t.Speichern(DataModuleMain->IB_ConnectionMain), 255);
    EXPECT_DOUBLE_EQ(gespeichert(501, 0), 9.99);
    EXPECT_DOUBLE_EQ(gespeichert(502, 0), 0.05);
    EXPECT_DOUBLE_EQ(gespeichert(503, 0), 0.01);
    EXPECT_EQ(gespeichert(504, 1), -1);
    // The standard price in BAS_ARTICLES belongs to the same unit of work and must not stay behind
    // at 10.99.
    EXPECT_DOUBLE_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 501"), 9.99);
    EXPECT_EQ(t.Aenderungen.size(), 4u); // kept for another try
}

} // namespace
