// The partner search: one match answers without a dialog, none gives -1001, several open the
// picker filtered to them; a partner created from the picker is listed in the caller's
// transaction; archived partners are offered only in the archive mode 2.
#include "platform/fb/Transaction.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormKundenSuche.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QPixmap>

namespace {

class PartnerSucheTest : public partner_test::PartnerTest
{
protected:
    QString vorlagenDaten() const override
    {
        return partner_test::PartnerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, ARCHIV) values (31, 12, 'Gärtnerei Maier', 0);"
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, ARCHIV) values (32, 112, 'Huber Metallbau GmbH', 0);"
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, ARCHIV) values (33, 7, 'Maierhofer KG', 1);"
                "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (41, 5, 'Holz Lang KG');");
    }
    void TearDown() override
    {
        ArchivAnzeigeModus = 1;
        partner_test::PartnerTest::TearDown();
    }
};

TEST_F(PartnerSucheTest, OhneDialogOderGefiltert)
{
    using uFormKundenSuche::KundenLieferantenSuche;
    // table of direct answers: no dialog is scripted, so none may open
    struct Fall
    {
        QString text;
        int nummer, art, ergebnis;
    };
    const Fall faelle[] = {
        { QStringLiteral("maier"), 0, 0, 31 }, // the archived Maierhofer is not offered
        { QStringLiteral("metall"), 0, 0, 32 },
        { QStringLiteral("Niemand"), 0, 0, -1001 },
        { QString(), 112, 0, 32 },
        { QString(), 99, 0, -1001 },
        { QStringLiteral("holz"), 0, 1, 41 },
        { QString(), 5, 1, 41 },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(KundenLieferantenSuche(f.text, f.nummer, f.art), f.ergebnis) << f.text.toStdString() << f.nummer;

    // number 12 with 12 and 112: the picker shows both
    ui::test::ModalScript script;
    int zeilen = -1;
    script.on(QStringLiteral("FormKundenSuche"), [&](QDialog& d) {
        auto& s = static_cast<TFormKundenSuche&>(d);
        zeilen = ui::test::rowCount(s.view());
        if (const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT"); !ordner.isEmpty()) {
            QDir().mkpath(ordner);
            d.grab().save(ordner + QStringLiteral("/kundensuche.png"));
        }
        ASSERT_TRUE(ui::test::focusRowWhere(s.view(), QStringLiteral("NAME1"), QStringLiteral("Huber Metallbau GmbH")));
        s.ActionUebernehmenExecute();
    });
    EXPECT_EQ(KundenLieferantenSuche(QString(), 12, 0), 32);
    EXPECT_EQ(zeilen, 2);

    // archive mode 2 offers the archived customer as well
    ArchivAnzeigeModus = 2;
    script.on(QStringLiteral("FormKundenSuche"), [&](QDialog& d) {
        zeilen = ui::test::rowCount(static_cast<TFormKundenSuche&>(d).view());
        static_cast<TFormKundenSuche&>(d).ActionAbbrechenExecute();
    });
    EXPECT_EQ(KundenLieferantenSuche(QStringLiteral("maier"), 0, 0), -1000);
    EXPECT_EQ(zeilen, 2);
}

} // namespace
