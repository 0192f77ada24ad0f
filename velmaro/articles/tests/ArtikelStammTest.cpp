// The article record: number proposal and checks, the written row, the standard-price
// copy, the VAT captions, the property lookup and the paths of an article's files.
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uDataModuleMain.h"

using artikel_test::ArtikelTest;

namespace {

// Checks the life of an article record from the proposed number to the stored row, and the texts
// and paths derived from it. A new article is first inserted with defaults by ArtikelNeuAnlegen
// and then filled by ArtikelZeileSchreiben in the same transaction, which the caller commits or
// rolls back. The number proposal depends on options 47 and 48, so tests that create articles this
// way set them first through optionen. The remaining tests insert their rows directly and call one
// function over a table of cases or a few single values.
class ArtikelStammTest : public ArtikelTest
{
protected:
    // Option 47 switches between numeric ("0") and alphanumeric ("1") article numbers, option 48
    // holds the number after which the proposal starts. Both are committed at once, before the
    // test goes on.
    void optionen(const char* alphanumerisch, const char* letzteNummer)
    {
        DataModuleMain->SchreibeOptionsWert(47, QString::fromLatin1(alphanumerisch));
        DataModuleMain->SchreibeOptionsWert(48, QString::fromLatin1(letzteNummer));
        DataModuleMain->IB_TransactionMain().commit();
    }
    // a new article with the given number and text written and committed; its id, or -1
    // when the write was refused
    int anlegen(const QString& nummer, const QString& text = QStringLiteral("Schraube"))
    {
        auto& t = DataModuleMain->IB_TransactionMain();
        int vorschlag = 0;
        // The proposal is dropped here, since the row gets the number passed in. Option 48 is
        // therefore not moved on by this helper.
        const int id = ArtikelNeuAnlegen(&t, vorschlag);
        const bool ok = ArtikelZeileSchreiben(
            &t, id, { { QStringLiteral("ARTNO"), nummer }, { QStringLiteral("DESCRIPTION"), text } });
        // The insert and the write share one transaction, so the rollback after a refused write
        // also removes the new row with its defaults. Without it a refused number would leave a
        // half-filled article behind.
        if (ok)
            t.commit();
        else
            t.rollback();
        return ok ? id : -1;
    }
};

TEST_F(ArtikelStammTest, NumberProposalStartsAfterOptionAndSkipsUsedNumbers)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (501, '1006');"
                       "insert into BAS_ARTICLES (ID, ARTNO) values (502, '1007');"));
    // The option holds the last number, so the search starts one above it: 1005 leads to 1006 and
    // 1007, both used, and ends at 1008. The value 1000 is only the start when the option gives no
    // usable number, not a lower limit, as 41 leading to 42 shows.
    const struct
    {
        const char* option;
        int erwartet;
    } faelle[] = {
        { "abc", 1000 }, // no number
        { "1005", 1008 },
        { "-7", 1000 }, // below 1
        { "41", 42 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.option);
        optionen("0", f.option);
        EXPECT_EQ(ArtikelnummerVorschlagen(), f.erwartet);
    }
    // from 1000 on, the first number not yet used
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (503, '1000');"));
    // The loop left 41 in option 48, so it is set back to a text to make the search start at 1000
    // again. That number is now used, which gives 1001.
    optionen("0", "abc");
    EXPECT_EQ(ArtikelnummerVorschlagen(), 1001);
}

TEST_F(ArtikelStammTest, NewArticleStartsWithDefaultsAndKeepsTheProposalForOption48)
{
    optionen("0", "1005");
    auto& t = DataModuleMain->IB_TransactionMain();
    int vorschlag = 0;
    const int id = ArtikelNeuAnlegen(&t, vorschlag);
    t.commit();
    EXPECT_EQ(vorschlag, 1006);
    // The common tail of the queries below, with its leading blank, so that each check only names
    // its column.
    const QString w = QStringLiteral(" from BAS_ARTICLES where ID = ") + QString::number(id);
    EXPECT_EQ(text("select ARTNO" + w), "1006");
    EXPECT_EQ(zahl("select REPLACEMENT_DURATION" + w), 14);
    EXPECT_EQ(zahl("select PURCHASEPRICE" + w), 0);
    EXPECT_EQ(zahl("select STOCKKIND" + w), 0);
    EXPECT_EQ(zahl("select WS_RATELISTID" + w), 0);
    // option 48 is written only when the caller says the proposal was committed
    EXPECT_EQ(text("select OPTIONVALUE from SYS_OPTIONS where ID = 48"), "1005");
    // This comes after the article's commit, so a number is recorded as used only once its row
    // exists. The option write needs a commit of its own.
    ArtikelnummerVorschlagFestschreiben(vorschlag);
    DataModuleMain->IB_TransactionMain().commit();
    EXPECT_EQ(text("select OPTIONVALUE from SYS_OPTIONS where ID = 48"), "1006");

    // alphanumeric numbers: no proposal, the number stays empty
    optionen("1", "1006");
    const int frei = ArtikelNeuAnlegen(&t, vorschlag);
    t.commit();
    // vorschlag still held 1006 from the first article, so the 0 shows that the call resets it
    // instead of leaving the old value.
    EXPECT_EQ(vorschlag, 0);
    EXPECT_EQ(text("select ARTNO from BAS_ARTICLES where ID = " + QString::number(frei)), "<null>");
}

TEST_F(ArtikelStammTest, NumberIsStoredTrimmedAndMustBeUniqueCaseSensitive)
{
    optionen("1", "1000");
    const int a = anlegen(QStringLiteral(" 4711 "));
    // The id is used in the queries and the write below, so the test stops here if the article was
    // refused and the id is -1.
    ASSERT_GT(a, 0);
    EXPECT_EQ(text("select ARTNO from BAS_ARTICLES where ID = " + QString::number(a)), "4711");
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Diese Artikelnummer ist bereits vergeben. Geben Sie bitte eine andere ein!"), ui::Ok);
        // The number is trimmed before it is compared, so a trailing blank does not make it a
        // different one.
        EXPECT_EQ(anlegen(QStringLiteral("4711 ")), -1);
        // The test must stop if nothing was shown, because the next lines read the first entry.
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, "Doppelte Daten...");
        EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
    }
    // The refused article is gone after the rollback, and the first one is still there.
    EXPECT_EQ(zahl("select count(*) from BAS_ARTICLES where ARTNO = '4711'"), 1);
    // Numbers that differ only in case are two different articles; both writes must succeed
    // without a message.
    EXPECT_GT(anlegen(QStringLiteral("abc")), 0);
    EXPECT_GT(anlegen(QStringLiteral("ABC")), 0);
    // the own row does not count as a duplicate
    auto& t = DataModuleMain->IB_TransactionMain();
    // The row is excluded by its id. Otherwise an article could not be saved again under its own
    // number.
    EXPECT_TRUE(ArtikelZeileSchreiben(&t, a, { { QStringLiteral("ARTNO"), QStringLiteral("4711") } }));
    t.commit();
}

TEST_F(ArtikelStammTest, RecordCheckNamesTheFirstFailure)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (501, 'B-1');"));
    // A null meldung marks the case that must pass. The first row has a number of blanks only,
    // which counts as missing. The last two rows fix the limit for the stock: a minimum of 5
    // against a critical 6 is refused, while 6 against 6 is allowed.
    const struct
    {
        const char* nummer;
        const char* text;
        double minimum, kritisch;
        const char* meldung;
        const char* caption;
        const char* seite;
        const char* feld;
    } faelle[] = {
        { "  ", "Text", 0, 0, "Sie müssen die Artikelnummer eingeben!", "Fehlende Daten...", "Artikel", "ARTNO" },
        { "B-1", "", 0, 0, "Diese Artikelnummer ist bereits vergeben. Geben Sie bitte eine andere ein!",
            "Doppelte Daten...", "Artikel", "ARTNO" },
        { "B-2", "", 0, 0, "Sie müssen die Artikelbeschreibung eingeben!", "Fehlende Daten...", "Artikel",
            "DESCRIPTION" },
        { "B-2", "Text", 5, 6, "Der Mindestbestand kann nicht kleiner als der kritische Bestand sein!",
            "Ungültige Daten...", "Einkauf/Lager", "STOCK_MINIMUM" },
        { "B-2", "Text", 6, 6, nullptr, nullptr, nullptr, nullptr },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.nummer);
        ui::test::MessageScript m;
        // No message is scripted for the passing case, as none is due there.
        if (f.meldung)
            m.expect(QString::fromUtf8(f.meldung), ui::Ok);
        TArtikelPruefWerte w;
        // The id is not that of article 501, so B-1 counts as taken by another article.
        w.Id = 502;
        w.Artikelnummer = QString::fromUtf8(f.nummer);
        w.Beschreibung = QString::fromUtf8(f.text);
        w.Mindestbestand = f.minimum;
        w.KritischerBestand = f.kritisch;
        const TArtikelPruefung p = CheckRecordBAS_ARTICLES(w);
        EXPECT_EQ(p.Ok, f.meldung == nullptr);
        if (f.meldung) {
            // Besides the message, the result names the page and the column that failed. These are
            // compared only for a failed check.
            EXPECT_EQ(p.Caption, QString::fromUtf8(f.caption));
            EXPECT_EQ(p.Seite, QString::fromUtf8(f.seite));
            EXPECT_EQ(p.Feld, QString::fromUtf8(f.feld));
        }
    }
}

TEST_F(ArtikelStammTest, DefaultPriceFollowsTheRowForAllCustomersFromQuantityOne)
{
    // The standard price comes from the row with rate list 0, CUSTID -100 and AMOUNT 1. Article
    // 501 has such a row at 12.5 and another from 10 pieces at 11, which must not win. The first
    // three articles start with a DEFAULTPRICE of 3, so a value kept by mistake would show up.
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (501, 'P-1', 'a', 3);"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (502, 'P-2', 'b', 3);"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (503, 'P-3', 'c', 3);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (601, 501, 0, -100, 1, "
        "12.5);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (602, 501, 0, -100, 10, "
        "11);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (603, 502, 0, 7, 1, 9);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (604, 503, 0, -100, 1, "
        "0);"
        // a dealer list's row, stored before the standard one, is not the standard price
        "insert into SUP_RATELISTS (ID, RATELIST) values (7, 'Händler');"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (504, 'P-4', 'd');"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (605, 504, 7, -100, 1, "
        "80);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (606, 504, 0, -100, 1, "
        "95);"));
    auto& t = DataModuleMain->IB_TransactionMain();
    // No field is passed, so whatever changes in the rows comes from the write itself: the price
    // copy and the filled-in purchase price.
    for (int id : { 501, 502, 503, 504 })
        EXPECT_TRUE(ArtikelZeileSchreiben(&t, id, {}));
    t.commit();
    EXPECT_DOUBLE_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 501"), 12.5);
    // Without a usable standard price the old 3 is removed and not kept; wert gives -2 for the
    // empty column.
    EXPECT_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 502"), -2); // a customer's price only
    EXPECT_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 503"), -2); // price 0
    // The dealer list's 80 has the same CUSTID and AMOUNT and differs only in its rate list, so
    // the rate list must be part of the search.
    EXPECT_DOUBLE_EQ(wert("select DEFAULTPRICE from BAS_ARTICLES where ID = 504"), 95);
    // an empty purchase price is written as 0
    EXPECT_EQ(wert("select PURCHASEPRICE from BAS_ARTICLES where ID = 501"), 0);
}

TEST_F(ArtikelStammTest, PropertyLookupIgnoresCaseOfTheNumberOnly)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (501, 'Rohr-12');"
                       "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (601, 501, 'Farbe', "
                       "'rot');"));
    // The number is found in any case, the label only as it is stored: FARBE does not find Farbe.
    // The number with quotes in it is compared as a plain value and matches no article.
    const struct
    {
        const char* nummer;
        const char* merkmal;
        const char* erwartet;
    } faelle[] = {
        { "Rohr-12", "Farbe", "rot" },
        { "ROHR-12", "Farbe", "rot" },
        { "rohr-12", "FARBE", "" },
        { "Rohr-13", "Farbe", "" },
        { "Rohr-12' or '1'='1", "Farbe", "" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.nummer);
        // The variable starts with a text of its own, so a lookup that finds nothing must
        // overwrite it and may not leave the earlier value.
        QString w = QStringLiteral("vorher");
        ArtikelEingeschaftHolen(QString::fromUtf8(f.nummer), QString::fromUtf8(f.merkmal), w);
        EXPECT_EQ(w, QString::fromUtf8(f.erwartet));
    }
}

TEST_F(ArtikelStammTest, CaptionsAndPaths)
{
    // The # in the option stands where the caption shows the decimal comma: 19#5 becomes 19,5 %.
    DataModuleMain->SchreibeOptionsWert(55, QStringLiteral("19#5"));
    DataModuleMain->IB_TransactionMain().commit();
    EXPECT_EQ(MwStBezeichnungen(), (QStringList { "0 %", "19,5 %", "7,00 %" }));
    EXPECT_EQ(ArtikelArtBezeichnung(0), "Verkaufs- und Einkaufsartikel");
    EXPECT_EQ(ArtikelArtBezeichnung(2), "nur für Stückliste");
    EXPECT_EQ(DispositionsArtBezeichnung(3), "Stücklistenauflösung");

    const QString dok = QString::fromStdString(dokumente().string());
    EXPECT_EQ(ArtikelOrdner(QStringLiteral("4711")), dok + "/0/Artikel/Art.Nr 4711");
    // Slash and colon are removed from the number, so A/B:1 gives the single folder name AB1. A
    // slash left in would split it into two levels.
    EXPECT_EQ(ArtikelOrdner(QStringLiteral("A/B:1")), dok + "/0/Artikel/Art.Nr AB1");
    const QString zei = QString::fromStdString(zeichnungen().string());
    EXPECT_EQ(ZeichnungsDatei(QStringLiteral("Z17")), zei + "/0/Z17.PNG");
    // A drawing name is a capital Z followed by digits and nothing else. Names with path parts, a
    // small z, no digit, a trailing letter or eight digits give an empty path, so the caller must
    // check for that before using the result.
    for (const char* name : { "../x", "Z1/..", "z17", "Z", "", "Z12a", "Z12345678" })
        EXPECT_TRUE(ZeichnungsDatei(QString::fromLatin1(name)).isEmpty()) << name;
}

} // namespace
