// The postcode and town completion: one town without a picker, several towns through the
// picker (taken or cancelled), the town in another letter case, existing and wrong pairs, a
// missing store.
#include "platform/ui/testing/ModalScript.h"
#include "testing/TempDir.h"
#include "velmaro/partners/tests/FormTestHilfen.h"

#include <QFile>
#include <QLabel>
#include <QTableWidget>

namespace {

// the store lies in the program folder; no database is needed
class PlzSucheTest : public ::testing::Test
{
protected:
    void SetUp() override { partner_test::plzDatenAnlegen(); }
    testing_support::ProgramFolder programm_;
    static QString suchen(const QString& land, const QString& plz, const QString& ort, int modus)
    {
        QString ergebnis = QStringLiteral("unberührt");
        OrtPLZSuche(land, plz, ort, ergebnis, modus);
        return ergebnis;
    }
};

} // namespace

TEST_F(PlzSucheTest, SingleEntriesAnswerWithoutAPicker)
{
    ui::test::ModalScript keinDialog; // any dialog fails the test
    struct Fall
    {
        const char* land;
        const char* plz;
        const char* ort;
        int modus;
        const char* erwartet;
    } faelle[] = {
        { "D", "93047", "", 0, "Regensburg" }, { "A", "93047", "", 0, "Anderswo" }, // the country counts
        { "D", "", "regensBURG", 1, "93047" }, // towns compare in lower case
        { "D", "", "MÜNCHEN", 1, "80331" }, // umlauts too
        { "D", "", "o'brien", 1, "12345" }, // a quote is a value, not SQL
        { "D", "93047", "Regensburg", 0, "Regensburg" }, // an existing pair stays
        { "D", "93047", "Regensburg", 1, "93047" },
        { "D", "93047", "Falschort", 0, "Regensburg" }, // a wrong pair: the postcode decides
        { "D", "80331", "Regensburg", 1, "93047" }, // ... or the town
        { "D", "00000", "", 0, "" }, // nothing found
        { "D", "", "Nirgendwo", 1, "" }, { "D", "", "", 0, "unberührt" }, // nothing to look up
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(suchen(QString::fromUtf8(f.land), QString::fromUtf8(f.plz), QString::fromUtf8(f.ort), f.modus),
            QString::fromUtf8(f.erwartet))
            << f.plz << " / " << f.ort;
}

TEST_F(PlzSucheTest, SeveralTownsOpenThePicker)
{
    {
        ui::test::ModalScript script;
        script.on(QStringLiteral("FormOrtPLZSuche"), [](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Ort-Suche"));
            auto* grid = ui::test::find<QTableWidget>(d, QStringLiteral("Grid"));
            ASSERT_EQ(grid->rowCount(), 2);
            EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("Unterdorf"));
            EXPECT_FALSE(ui::test::find<QLabel>(d, QStringLiteral("LabelOrt"))->isHidden());
            EXPECT_TRUE(ui::test::find<QLabel>(d, QStringLiteral("LabelPlz"))->isHidden());
            partner_test::grabForm(&d, QStringLiteral("FormOrtPLZSuche"));
            grid->setCurrentCell(1, 0);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionUebernehmen")));
        });
        EXPECT_EQ(suchen(QStringLiteral("D"), QStringLiteral("99999"), QString(), 0), QStringLiteral("Unterdorf"));
    }
    {
        ui::test::ModalScript script;
        script.on(QStringLiteral("FormOrtPLZSuche"),
            [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); });
        EXPECT_EQ(suchen(QStringLiteral("D"), QStringLiteral("99999"), QStringLiteral("Falschort"), 0), QString());
    }
}

TEST_F(PlzSucheTest, AMissingStoreFindsNothingSilently)
{
    QFile::remove(PLZDatenbankDatei());
    ui::test::ModalScript keinDialog;
    EXPECT_EQ(suchen(QStringLiteral("D"), QStringLiteral("93047"), QString(), 0), QString());
    EXPECT_FALSE(QFile::exists(PLZDatenbankDatei())); // the search creates no store
}
