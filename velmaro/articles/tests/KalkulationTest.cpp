// The manufacturing-cost calculation: material and production costs along the bill of
// materials, the cost tree, missing reference rows, a stored cycle, and the overheads.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uDataModuleKalkulation.h"

using artikel_test::ArtikelTest;

namespace {

// Calls the cost calculation directly, without its window, and checks both the sums and the tree
// of nodes it builds. The rechnen helper passes a prepared root node and collects the status, the
// three sums and the tree in one Ergebnis. Artikelkosten returns 1 on success and -1 after showing
// a message. HerstellkostenRechnen is tested apart from this, since it takes plain numbers and
// needs no stored rows. The other tests call anlegen before rechnen.
class KalkulationTest : public ArtikelTest
{
protected:
    // C-1 (purchase price 10, one step of 30 minutes "Fräsen" at 60 per hour), P-1 made of
    // 2 x C-1, E-1 with purchase price 12.50 only
    void anlegen() const
    {
        sql(QStringLiteral(
            "insert into SUP_MACHINES (ID, LABEL, COSTSPERHOUR) values (601, 'Fräse', 60);"
            "insert into SUP_PRODSTEPS (ID, LABEL) values (611, 'Fräsen');"
            "insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (501, 'C-1', 10);"
            "insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (502, 'P-1', 99);"
            "insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (503, 'E-1', 12.5);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (621, 502, 1, 501, 2);"
            "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, DURATIONMINUTES) values (631, "
            "501, 1, 611, '601', 30);"));
    }
    // The sums start at -7, a value none of the calculations here gives, so a sum that was not
    // written can be told from a real 0. Status 0 is likewise neither success nor failure.
    struct Ergebnis
    {
        short status = 0;
        double mek = -7, fek = -7, summe = -7;
        TKalkulationsKnoten wurzel;
    };
    static Ergebnis rechnen(int artId)
    {
        Ergebnis e;
        // The caller names the root. The calculation hangs its nodes below it, so the children of
        // wurzel are the first level of the article.
        e.wurzel.Text = QStringLiteral("Bestandteile");
        e.status = DataModuleKalkulation()->Artikelkosten(nullptr, artId, e.mek, e.fek, e.summe, &e.wurzel);
        return e;
    }
};

TEST_F(KalkulationTest, PurchasePriceOfAnArticleWithoutBillOfMaterials)
{
    anlegen();
    const Ergebnis e = rechnen(503);
    EXPECT_EQ(e.status, 1);
    EXPECT_DOUBLE_EQ(e.mek, 12.5);
    // Without production steps the production cost has to be written as 0; the start value -7
    // would show that it was left out.
    EXPECT_EQ(e.fek, 0);
    EXPECT_DOUBLE_EQ(e.summe, 12.5);
    ASSERT_EQ(e.wurzel.Kinder.size(), 1u);
    EXPECT_EQ(e.wurzel.Kinder[0]->Text, "Einkaufpreis: 12,50 €");
    EXPECT_EQ(e.wurzel.Kinder[0]->Bild, KnotenBildEinkaufspreis);
}

TEST_F(KalkulationTest, AssemblyCarriesComponentMaterialAndProductionCosts)
{
    anlegen();
    const Ergebnis e = rechnen(502);
    EXPECT_EQ(e.status, 1);
    // Material is 2 x 10 = 20 and production is 2 x 30 minutes at 60 per hour = 60. An article
    // with a bill of materials takes its material cost from the components, so the 99 stored for
    // P-1 is left out.
    EXPECT_DOUBLE_EQ(e.mek, 20); // its own purchase price does not count
    EXPECT_DOUBLE_EQ(e.fek, 60);
    EXPECT_DOUBLE_EQ(e.summe, 80);
    ASSERT_EQ(e.wurzel.Kinder.size(), 1u);
    const TKalkulationsKnoten& c = *e.wurzel.Kinder[0];
    EXPECT_EQ(c.Text, "C-1: (2,00 X 40,00 € = 80,00 €)");
    EXPECT_EQ(c.Bild, KnotenBildMaterial);
    ASSERT_EQ(c.Kinder.size(), 2u);
    // The purchase price comes before the production steps, and both are per piece: 10 + 30 gives
    // the 40,00 € in the parent's text.
    EXPECT_EQ(c.Kinder[0]->Text, "Einkaufpreis: 10,00 €");
    EXPECT_EQ(c.Kinder[1]->Text, "Fräsen: (30,00 Min. a 60,00 €/Std. = 30,00 €)");
    EXPECT_EQ(c.Kinder[1]->Bild, KnotenBildProduktion);

    // thousands are grouped
    sql(QStringLiteral("update BAS_ARTICLES set PURCHASEPRICE = 1234.5 where ID = 503;"));
    EXPECT_EQ(rechnen(503).wurzel.Kinder[0]->Text, "Einkaufpreis: 1.234,50 €");
}

TEST_F(KalkulationTest, MissingReferenceRowsCostNothingAndReadUnknown)
{
    anlegen();
    // Row 631 now points to a deleted step and machine. Row 632 names a machine that is not a
    // number, which MACHINE allows as a text column, and row 622 uses an article 599 that does not
    // exist. Each gap must cost 0 without stopping the calculation.
    sql(QStringLiteral(
        "delete from SUP_MACHINES where ID = 601;"
        "delete from SUP_PRODSTEPS where ID = 611;"
        "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, DURATIONMINUTES) values (632, "
        "501, 2, 611, 'keine', 15);"
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (622, 502, 2, 599, 3);"));
    const Ergebnis e = rechnen(502);
    EXPECT_EQ(e.status, 1);
    // The known part still counts: 2 x 10 from C-1, while the three pieces of article 599 add
    // nothing.
    EXPECT_DOUBLE_EQ(e.mek, 20);
    EXPECT_EQ(e.fek, 0);
    ASSERT_EQ(e.wurzel.Kinder.size(), 2u);
    EXPECT_EQ(e.wurzel.Kinder[0]->Kinder[1]->Text, "unbekannt: (30,00 Min. a 0,00 €/Std. = 0,00 €)");
    EXPECT_EQ(e.wurzel.Kinder[0]->Kinder[2]->Text, "unbekannt: (15,00 Min. a 0,00 €/Std. = 0,00 €)");
    EXPECT_EQ(e.wurzel.Kinder[1]->Text, "unbekannt: (3,00 X 0,00 € = 0,00 €)");
}

TEST_F(KalkulationTest, StoredCycleFailsWithAMessageInsteadOfRecursingForever)
{
    anlegen();
    // C-1 contains P-1, which contains C-1: written around the form's check
    sql(QStringLiteral(
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (623, 501, 1, 502, 1);"));
    ui::test::MessageScript m;
    // The path in the message begins with the calculated article and ends where it comes up again,
    // using article numbers instead of ids.
    m.expect(QStringLiteral("In der Funktion uDataModuleKalkulation.Artikelkosten ist ein Fehler aufgetreten!\r\n"
                            "Meldung: Die Stückliste enthält sich selbst: P-1 -> C-1 -> P-1"),
        ui::Ok);
    const Ergebnis e = rechnen(502);
    EXPECT_EQ(e.status, -1);
    // The results are handed over after success alone, so a caller keeps its old values when the
    // status is -1.
    EXPECT_EQ(e.mek, -7); // untouched
    EXPECT_EQ(e.summe, -7);
}

TEST_F(KalkulationTest, OverheadsOnMaterialAndProduction)
{
    // The inputs are the two costs and the two percentages. In the second case 25 percent of 60 is
    // 15, so production is 75 and the total 20 + 75 = 95. Costs of 0 stay 0 whatever the
    // percentage.
    const struct
    {
        double mek, fek, mgkz, fgkz;
        double mgk, mk, fgk, fk, hk;
    } faelle[] = {
        { 20, 60, 10, 0, 2, 22, 0, 60, 82 },
        { 20, 60, 0, 25, 0, 20, 15, 75, 95 },
        { 0, 0, 10, 10, 0, 0, 0, 0, 0 },
    };
    for (const auto& f : faelle) {
        const THerstellkosten h = HerstellkostenRechnen(f.mek, f.fek, f.mgkz, f.fgkz);
        EXPECT_DOUBLE_EQ(h.MGK, f.mgk);
        EXPECT_DOUBLE_EQ(h.MK, f.mk);
        EXPECT_DOUBLE_EQ(h.FGK, f.fgk);
        EXPECT_DOUBLE_EQ(h.FK, f.fk);
        EXPECT_DOUBLE_EQ(h.HK, f.hk);
    }
}

} // namespace
