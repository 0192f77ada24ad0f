// The bill-of-materials and production rules: line numbers, the row check with its cycle
// check, renumbering after a delete and pasting copied rows.
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelStueckliste.h"
#include "velmaro/core/data/uDataModuleMain.h"

using artikel_test::ArtikelTest;

namespace {

// Tests the rules behind the material and production grids on a small stored structure. The row
// check reports a fault and hands back the user's answer, and it relies on the cycle check, which
// follows the stored material rows; pasting material goes through the same row check. New rows are
// numbered after the last one, and renumbering closes the gaps a delete leaves. The writing
// functions work in the transaction they are given, so the tests commit before they read the
// result back.
class StuecklisteTest : public ArtikelTest
{
protected:
    // A (501) contains B (502), B contains C (503); D (504) has no rows
    void anlegen() const
    {
        sql(QStringLiteral(
            "insert into BAS_ARTICLES (ID, ARTNO) values (501, 'A');"
            "insert into BAS_ARTICLES (ID, ARTNO) values (502, 'B');"
            "insert into BAS_ARTICLES (ID, ARTNO) values (503, 'C');"
            "insert into BAS_ARTICLES (ID, ARTNO) values (504, 'D');"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (601, 501, 1, 502, 1);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (602, 502, 1, 503, 1);"));
    }
    // The shared main transaction of DataModuleMain; the pointer is only lent and must not be
    // deleted.
    fb::Transaction* t() const { return &DataModuleMain->IB_TransactionMain(); }
};

TEST_F(StuecklisteTest, RowCheckRefusesMissingValuesAndCycles)
{
    anlegen();
    // Adding C to A merely repeats a part found lower down. Adding A to C closes a ring, because A
    // contains B and B contains C, which shows only after following the rows two levels down. An
    // article is refused as its own part even though no stored row says so.
    const struct
    {
        int artikel, teil;
        double menge;
        TMaterialFehler fehler;
        const char* meldung;
        ui::Button antwort;
    } faelle[] = {
        { 501, 503, 1, TMaterialFehler::Keiner, nullptr, ui::NoButton }, // C into A again: no cycle
        { 503, 501, 1, TMaterialFehler::Zirkelbezug,
            "Dieses Material enthält den Artikel selber und kann nicht verwendet werden!\r\nKlicken Sie auf "
            "Wiederholen um ein anderes Material zu wählen\r\noder Abbrechen um die Erfassung abzubrechen.",
            ui::Retry },
        { 503, 503, 1, TMaterialFehler::Zirkelbezug, "Dieses Material enthält den Artikel selber", ui::Cancel },
        { 501, 0, 1, TMaterialFehler::KeinMaterial,
            "Sie haben kein Material ausgewählt!\r\nKlicken Sie auf Wiederholen um ein Material zu wählen\r\noder "
            "Abbrechen um die Erfassung abzubrechen.",
            ui::Cancel },
        { 501, 504, 0, TMaterialFehler::KeineMenge,
            "Sie haben keine Menge angegeben!\r\nKlicken Sie auf Wiederholen um die Menge einzugeben\r\noder "
            "Abbrechen um die Erfassung abzubrechen.",
            ui::Retry },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.artikel << " " << f.teil);
        // A new script for each case, so shown() holds the messages of that case alone.
        ui::test::MessageScript m;
        // The short cycle text is the beginning of the full one in the case above it, so a part of
        // the message is enough for expect.
        if (f.meldung)
            m.expect(QString::fromUtf8(f.meldung), f.antwort);
        const TMaterialPruefung p = MaterialZeilePruefen(nullptr, f.artikel, f.teil, f.menge);
        EXPECT_EQ(p.Fehler, f.fehler);
        // The pressed button is passed on so that the caller can tell another try from giving up.
        // A valid row asks nothing and yields NoButton.
        EXPECT_EQ(p.Antwort, f.antwort);
        if (f.meldung) {
            ASSERT_EQ(m.shown().size(), 1);
            EXPECT_TRUE(ui::hasButton(m.shown()[0].buttons, ui::Retry));
            EXPECT_TRUE(ui::hasButton(m.shown()[0].buttons, ui::Cancel));
        }
    }
}

TEST_F(StuecklisteTest, CycleCheckEndsOnAStoredCycleElsewhere)
{
    anlegen();
    // B and C contain each other (stored around the check); D is asked about A
    sql(QStringLiteral(
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (603, 503, 1, 502, 1);"));
    // The second argument is the part whose rows are followed, the third the article looked for.
    // From 502 the way leads to 503 and back to 502 without meeting 504, so the search has to end
    // by itself instead of going round for ever.
    EXPECT_FALSE(MaterialZirkelBezug(nullptr, 502, 504));
    EXPECT_TRUE(MaterialZirkelBezug(nullptr, 502, 503));
    // 501 lies outside the ring but leads into it, and 503 is still found by way of 502.
    EXPECT_TRUE(MaterialZirkelBezug(nullptr, 501, 503));
}

TEST_F(StuecklisteTest, NewRowsAreNumberedAfterTheLastAndRenumberedAfterADelete)
{
    anlegen();
    // PRODSTEP runs from 70 to 74 and serves as a label: it stays with its row while POSID
    // changes, so the order can be checked afterwards.
    for (int i = 0; i < 5; ++i)
        sql(QStringLiteral("insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP) values (%1, 504, %2, "
                           "%3);")
                .arg(610 + i)
                .arg(i + 1)
                .arg(70 + i));
    // The next number is one above the highest, or 1 without rows. Article and table are counted
    // separately: 504 gets 6 for production but 1 for material.
    EXPECT_EQ(NeuePosId(nullptr, TStuecklistenTabelle::Produktion, 504), 6);
    EXPECT_EQ(NeuePosId(nullptr, TStuecklistenTabelle::Produktion, 501), 1);
    EXPECT_EQ(NeuePosId(nullptr, TStuecklistenTabelle::Material, 501), 2);
    EXPECT_EQ(NeuePosId(nullptr, TStuecklistenTabelle::Material, 504), 1);

    // Leaves 1, 4 and 5, carrying 70, 73 and 74. Renumbering has to keep that order, so 4 becomes
    // 2 and 5 becomes 3.
    sql(QStringLiteral("delete from BAS_ARTICLES_PRODUCTION where POSID in (2, 3) and ARTID = 504;"));
    PositionenNeuNummerieren(t(), TStuecklistenTabelle::Produktion, 504);
    t()->commit();
    // The inner select sorts the rows because list() promises no order of its own.
    EXPECT_EQ(text("select list(POSID || ':' || PRODSTEP, ' ') from (select POSID, PRODSTEP from "
                   "BAS_ARTICLES_PRODUCTION where ARTID = 504 order by POSID)"),
        "1:70 2:73 3:74");
}

TEST_F(StuecklisteTest, PastedRowsKeepTheirDataButProductionLosesItsDuration)
{
    anlegen();
    sql(QStringLiteral(
        "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, DURATIONMINUTES, ADDINFO01, NOTES) "
        "values (620, 501, 1, 7, '3', 45, 'Zusatz', 'Notiz');"
        "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP) values (621, 504, 1, 8);"));
    // The copied rows are held as source form, source grid and row IDs. The contents are read only
    // when pasting, so a row deleted in the meantime, like 999, can no longer be found.
    const TZeilenAblage produktion { QStringLiteral("FormArtikel"), QStringLiteral("wwDBGridProduktionsvorgang"),
        { 620, 999 } };
    EXPECT_EQ(ZeilenEinfuegen(t(), produktion, QStringLiteral("FormArtikel"),
                  QStringLiteral("wwDBGridProduktionsvorgang"), TStuecklistenTabelle::Produktion, 504),
        1); // the deleted row 999 is passed over
    t()->commit();
    // The new row gets an ID the test does not know, hence the exclusion of 621. It stands at 2
    // behind that row. Joining with || gives null as soon as one field is null, so every copied
    // field has to be filled.
    EXPECT_EQ(text("select POSID || '/' || PRODSTEP || '/' || MACHINE || '/' || ADDINFO01 || '/' || NOTES from "
                   "BAS_ARTICLES_PRODUCTION where ARTID = 504 and ID <> 621"),
        "2/7/3/Zusatz/Notiz");
    // The 45 minutes are not copied; the pasted row holds -2 in this column.
    EXPECT_EQ(wert("select DURATIONMINUTES from BAS_ARTICLES_PRODUCTION where ARTID = 504 and ID <> 621"), -2);

    // bill-of-materials rows pass the row check: B into C would make a cycle
    const TZeilenAblage material { QStringLiteral("FormArtikel"), QStringLiteral("wwDBGridMaterialbedarf"), { 601 } };
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Dieses Material enthält den Artikel selber"), ui::Cancel);
        // Row 601 carries B, which already contains C, so C must not take it. Cancel ends the
        // paste with no rows, and the result is 0.
        EXPECT_EQ(ZeilenEinfuegen(t(), material, QStringLiteral("FormArtikel"),
                      QStringLiteral("wwDBGridMaterialbedarf"), TStuecklistenTabelle::Material, 503),
            0);
    }
    // B does not contain D, so the same copied row is accepted here without a question and becomes
    // D's first line.
    EXPECT_EQ(ZeilenEinfuegen(t(), material, QStringLiteral("FormArtikel"), QStringLiteral("wwDBGridMaterialbedarf"),
                  TStuecklistenTabelle::Material, 504),
        1);
    t()->commit();
    EXPECT_EQ(zahl("select ARTIDCONT from BAS_ARTICLES_MATERIAL where ARTID = 504 and POSID = 1"), 502);

    // rows of the other grid are refused
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der Zieltabelle "
                            "überein."),
        ui::Ok);
    // The form is the same, but the rows come from the material grid. A mismatch gives -1,
    // distinct from the 0 of a paste that inserted nothing.
    EXPECT_EQ(ZeilenEinfuegen(t(), material, QStringLiteral("FormArtikel"),
                  QStringLiteral("wwDBGridProduktionsvorgang"), TStuecklistenTabelle::Produktion, 504),
        -1);
    EXPECT_EQ(m.shown()[0].caption, "Kopierfehler...");
}

} // namespace
