// The dialog "mandantenspezifische Einstellungen": its writes are committed with OK and take
// effect in memory at once, and rolled back with "Abbrechen".
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFormEinstellungenMandant.h"
#include "velmaro/settings/uNummernkreise.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

using firmendaten_test::FirmendatenTest;

namespace {

// Opens the dialog through MandantenEinstellungenBearbeiten and drives it from a ModalScript
// handler, which runs while that call is still waiting for the dialog to close. The handler edits
// fields and triggers ActionOK or ActionAbbrechen; afterwards option() reads the stored row and
// Global shows the value in memory. Options are seeded in the database, SetUp loads them into
// Global, and only then are the default IDs set on top, so this order matters.
class EinstellungenMandantTest : public FirmendatenTest
{
protected:
    QString vorlagenDaten() const override
    {
        QString daten = FirmendatenTest::vorlagenDaten()
            + QStringLiteral(
                "update or insert into SUP_PAYCONDITIONS (ID, LABEL) values (9101, 'Sofort') matching (ID);"
                "update or insert into SUP_ARTICLES_UNITS (ID, LABEL) values (9201, 'Stück') matching (ID);"
                "update or insert into SUP_DELCONDITIONS (ID, LABEL) values (9301, 'frei Haus') matching (ID);"
                "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (54, 'EUR') matching (ID);");
        // Options 100 to 109 get a text each, because an empty calendar label keeps OK from
        // saving.
        for (int i = 0; i < 10; ++i)
            daten += QStringLiteral(
                "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (%1, 'Art') matching (ID);")
                         .arg(100 + i);
        return daten;
    }
    void SetUp() override
    {
        FirmendatenTest::SetUp();
        if (IsSkipped())
            return;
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
    // Cancel runs first, because both passes expect to find EUR in the field; after OK the stored
    // currency is CHF.
    for (const bool bestaetigen : { false, true }) {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormEinstellungenMandant"), [&](QDialog& d) {
            auto& f = static_cast<TFormEinstellungenMandant&>(d);
            EXPECT_TRUE(
                f.windowTitle().startsWith(QStringLiteral("mandantenspezifische Einstellungen, aktueller Mandant: ")));
            EXPECT_EQ(f.Einstellungen->Waehrungskuerzel->text(), "EUR");
            f.Einstellungen->Waehrungskuerzel->setText(QStringLiteral("CHF"));
            // An index below 0 means that nothing is chosen in the list. The first entry is then
            // taken, so that OK finds a value in each of the three lists.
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

// The template files of a category become the entries of its combo box: 'Rechnung Standard.01.rtm'
// is offered as 'Rechnung Standard (deutsch)' and stored as 'Rechnung Standard.01'. In the cases
// used here the combo index is the category less one and the option number is 70 plus that index,
// so category 4 leads to ComboVorlagen[3] and option 73, category 1 to index 0 and option 70.
TEST_F(EinstellungenMandantTest, OnePageRowWithTheDefaultTemplates)
{
    for (const auto& [kategorie, datei] : { std::pair { 4, "Rechnung Standard.01.rtm" },
             std::pair { 4, "Rechnung Export.02.rtm" }, std::pair { 1, "Angebot Standard.01.rtm" } }) {
        const QString ordner = output::KategorieOrdner(output::TVorlagenKategorie(kategorie));
        QDir().mkpath(ordner);
        // The file name is joined on directly, so the folder must end with a separator. An empty
        // file is enough to appear in the list.
        QFile f(ordner + QString::fromLatin1(datei));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const bool schweiz : { false, true }) {
        SCOPED_TRACE(schweiz);
        // Set before the dialog is created, since it decides whether the ESR page is shown.
        SchweizVersion = schweiz;
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormEinstellungenMandant"), [&](QDialog& d) {
            auto& f = static_cast<TFormEinstellungenMandant&>(d);
            QStringList titel;
            // count() includes hidden tabs, so the comparison has to pick out the visible ones.
            for (int i = 0; i < f.Seiten->count(); ++i)
                if (f.Seiten->isTabVisible(i))
                    titel << f.Seiten->tabText(i);
            QStringList erwartet { "Grundeinstellungen", "Druckvorlagen", "Nummernkreise", "Kalender",
                "Netzwerk-Einstellungen" };
            if (schweiz)
                erwartet << "ESR Einstellungen";
            erwartet << "Sonstiges";
            EXPECT_EQ(titel, erwartet);
            QComboBox* rechnung = f.ComboVorlagen[3];
            EXPECT_EQ(rechnung->count(), 2);
            const int i = rechnung->findText(QStringLiteral("Rechnung Standard (deutsch)"));
            ASSERT_GE(i, 0);
            rechnung->setCurrentIndex(i);
            f.ComboVorlagen[0]->setCurrentIndex(
                f.ComboVorlagen[0]->findText(QStringLiteral("Angebot Standard (deutsch)")));
            if (f.Einstellungen->StdZahlungsart->currentIndex() < 0)
                f.Einstellungen->StdZahlungsart->setCurrentIndex(0);
            if (f.Einstellungen->StdEinheit->currentIndex() < 0)
                f.Einstellungen->StdEinheit->setCurrentIndex(0);
            if (f.Einstellungen->StdLieferbedingung->currentIndex() < 0)
                f.Einstellungen->StdLieferbedingung->setCurrentIndex(0);
            if (!schweiz) {
                f.Seiten->setCurrentWidget(f.SeiteDruckvorlagen);
                grab(&f, QStringLiteral("mandant-druckvorlagen"));
            }
            f.actions().action(QStringLiteral("ActionOK"))->trigger();
            EXPECT_FALSE(f.isVisible());
        });
        EXPECT_TRUE(MandantenEinstellungenBearbeiten());
        EXPECT_EQ(option(73), "Rechnung Standard.01");
        EXPECT_EQ(option(70), "Angebot Standard.01");
    }
    // The flag is global; left at true it would carry over into tests that run later in the same
    // process.
    SchweizVersion = false;
}

} // namespace
