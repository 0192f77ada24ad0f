// The dialog "mandantenspezifische Einstellungen": its writes are committed with OK and take
// effect in memory at once, and rolled back with "Abbrechen".
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/uAnwendungsparameter.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFormEinstellungenMandant.h"
#include "velmaro/settings/uNummernkreise.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

using firmendaten_test::FirmendatenTest;

namespace {

class EinstellungenMandantTest : public FirmendatenTest
{
protected:
    void SetUp() override
    {
        FirmendatenTest::SetUp();
        if (IsSkipped())
            return;
        sql(QStringLiteral(
            "update or insert into SUP_PAYCONDITIONS (ID, LABEL) values (9101, 'Sofort') matching (ID);"
            "update or insert into SUP_ARTICLES_UNITS (ID, LABEL) values (9201, 'Stück') matching (ID);"
            "update or insert into SUP_DELCONDITIONS (ID, LABEL) values (9301, 'frei Haus') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (54, 'EUR') matching (ID);"));
        for (int i = 0; i < 10; ++i)
            sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (%1, 'Art') matching (ID)")
                    .arg(100 + i));
        TGlobal::EinstellungenLaden();
        auto& p = *Global->Anwendungsparameter;
        p.StandardZahlungsArt = 9101;
        p.StandardEinheit = 9201;
        p.StandardLieferbedingung = 9301;
    }
    QString option(int id) const
    {
        return text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = %1").arg(id));
    }
};

TEST_F(EinstellungenMandantTest, OkCommitsAndReloadsCancelRollsBack)
{
    for (const bool bestaetigen : { false, true }) {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormEinstellungenMandant"), [&](QDialog& d) {
            auto& f = static_cast<TFormEinstellungenMandant&>(d);
            EXPECT_EQ(f.windowTitle(), "mandantenspezifische Einstellungen");
            EXPECT_EQ(f.Einstellungen->Waehrungskuerzel->text(), "EUR");
            f.Einstellungen->Waehrungskuerzel->setText(QStringLiteral("CHF"));
            if (f.Einstellungen->StdZahlungsart->currentIndex() < 0)
                f.Einstellungen->StdZahlungsart->setCurrentIndex(0);
            if (f.Einstellungen->StdEinheit->currentIndex() < 0)
                f.Einstellungen->StdEinheit->setCurrentIndex(0);
            if (f.Einstellungen->StdLieferbedingung->currentIndex() < 0)
                f.Einstellungen->StdLieferbedingung->setCurrentIndex(0);
            if (bestaetigen)
                grab(&f, QStringLiteral("mandant"));
            f.actions().action(bestaetigen ? QStringLiteral("ActionOK") : QStringLiteral("ActionAbbrechen"))->trigger();
            EXPECT_FALSE(f.isVisible());
        });
        EXPECT_EQ(MandantenEinstellungenBearbeiten(), bestaetigen);
        EXPECT_EQ(option(54), bestaetigen ? "CHF" : "EUR");
        // in memory at once, without a new login
        EXPECT_EQ(Global->Anwendungsparameter->Waehrung, bestaetigen ? "CHF" : "EUR");
    }
}

} // namespace
