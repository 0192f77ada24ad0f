// The editor of the user-definable fields: option 120 and the tabs it disables, the
// transaction of one run, the name length and the save question.
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uFormEinstellungenIndividuelleFelder.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

using firmendaten_test::FirmendatenTest;

namespace {

// Drives the user-field editor through its public entry function and compares what the open dialog
// shows with what the database holds afterwards. Each test first prepares option 120, then
// registers a handler for this form name, and only then calls IndividuelleFelderBearbeiten,
// because the handler runs inside that modal call. The handler edits cells, presses an action or
// closes the window. The return value and queries on SYS_OPTIONS and SYS_INDIVIDUAL_FIELDS then
// show whether the run was kept or dropped.
const QString kForm = QStringLiteral("FormEinstellungenIndividuelleFelder");

class IndividuelleFelderTest : public FirmendatenTest
{
protected:
    // Removes option 120 from the template data, so a test sees the option missing unless it calls
    // option120() itself.
    QString vorlagenDaten() const override
    {
        return FirmendatenTest::vorlagenDaten() + QStringLiteral("delete from SYS_OPTIONS where ID = 120;");
    }
    // Has to run before the dialog opens. The value is the text "true" or "false", the same form
    // the tests read back from OPTIONVALUE.
    void option120(const char* wert)
    {
        sql(QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONNAME, OPTIONVALUE, GROUPID, DATATYPE) values "
                           "(120, 'Individuelle Felder Gemeinsam (AGB, AFT, LS, RE)', '%1', 100, 1)")
                .arg(QString::fromLatin1(wert)));
    }
    // The cast is unchecked. It holds because the handlers using it are registered under kForm.
    static TFormEinstellungenIndividuelleFelder& form(QDialog& d)
    {
        return static_cast<TFormEinstellungenIndividuelleFelder&>(d);
    }
    // writes `wert` into column `spalte` (0 Aktiv, 1 Feldname) of row `zeile` of the shown tab
    static void eingeben(TFormEinstellungenIndividuelleFelder& f, int zeile, int spalte, const QVariant& wert)
    {
        // The grid is chosen by the current tab index, so the tab to be written must already be
        // the shown one.
        ui::GridView* v = f.Grid[size_t(f.PageControl->currentIndex())];
        const QModelIndex zelle = v->model()->index(zeile, spalte);
        v->setCurrentIndex(zelle);
        v->edit(zelle);
        QWidget* e = nullptr;
        if (spalte == 1) {
            const auto texte = v->findChildren<QLineEdit*>();
            // A fatal assertion leaves only this helper; the handler that called it goes on with
            // its next step.
            ASSERT_FALSE(texte.isEmpty());
            // The grid may hold editors of other cells too, so the last one found is taken as the
            // one edit() has just opened.
            texte.last()->setText(wert.toString());
            e = texte.last();
        } else {
            const auto haken = v->findChildren<QCheckBox*>();
            ASSERT_FALSE(haken.isEmpty());
            haken.last()->setChecked(wert.toBool());
            e = haken.last();
        }
        // setText() does not emit textEdited as typing would, so the link is told explicitly to
        // carry the editor's value into the field.
        ui::FieldLink::of(e)->write();
    }
};

TEST_F(IndividuelleFelderTest, MissingOptionIsCreatedFalseAndCancelRemovesIt)
{
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        EXPECT_EQ(f.windowTitle(), "Einstellungen Individuelle Felder");
        EXPECT_FALSE(f.CheckBoxWerteUebergeben->isChecked());
        EXPECT_TRUE(f.PageControl->isTabEnabled(ifsRechnungen));
        EXPECT_EQ(f.PageControl->currentIndex(), ifsRechnungen);
        // Gives the cancelled run a change to lose: row 0 of the invoice tab, checked below as the
        // field with ID 36.
        eingeben(f, 0, 1, QStringLiteral("Projekt"));
        f.actions().action(QStringLiteral("ActionAbbrechen"))->trigger();
    });
    EXPECT_FALSE(IndividuelleFelderBearbeiten(ifsRechnungen, nullptr));
    // No row 120 may remain, whatever the dialog did with the option while it was open.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_OPTIONS where ID = 120")), 0);
    EXPECT_NE(text(QStringLiteral("select NAME from SYS_INDIVIDUAL_FIELDS where ID = 36")), "Projekt");
}

TEST_F(IndividuelleFelderTest, SharedValuesDisableDeliveryNoteAndInvoiceTabs)
{
    option120("true");
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        // The call below asks for the invoice tab, but shared values disable it, so the dialog
        // falls back to the quotes tab.
        EXPECT_EQ(f.PageControl->currentIndex(), ifsAngebote);
        EXPECT_TRUE(f.CheckBoxWerteUebergeben->isChecked());
        for (int t : { int(ifsLieferscheine), int(ifsRechnungen) }) {
            EXPECT_FALSE(f.PageControl->isTabEnabled(t));
            EXPECT_EQ(f.PageControl->tabBar()->tabTextColor(t), QColor(192, 192, 192));
        }
        grab(&f, QStringLiteral("fields"));
        // clearing the option enables both tabs at once and is written through
        f.CheckBoxWerteUebergeben->setChecked(false);
        EXPECT_TRUE(f.PageControl->isTabEnabled(ifsLieferscheine));
        EXPECT_TRUE(f.PageControl->isTabEnabled(ifsRechnungen));
        f.actions().action(QStringLiteral("ActionOK"))->trigger();
    });
    EXPECT_TRUE(IndividuelleFelderBearbeiten(ifsRechnungen, nullptr));
    // The box was cleared before OK, so the inserted "true" has to come back as "false".
    EXPECT_EQ(text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 120")), "false");
}

TEST_F(IndividuelleFelderTest, OkStoresNamesAndMarksOfTheTab)
{
    option120("false");
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        EXPECT_EQ(f.PageControl->currentIndex(), ifsKunden);
        // Rows count from 0 and the IDs of the customer tab from 1, so row 2 is the field with ID
        // 3. Name and mark are written one after the other to prove that the second edit does not
        // lose the first.
        eingeben(f, 2, 1, QStringLiteral("Branche"));
        eingeben(f, 2, 0, true);
        f.actions().action(QStringLiteral("ActionOK"))->trigger();
    });
    EXPECT_TRUE(IndividuelleFelderBearbeiten(ifsKunden, nullptr));
    EXPECT_EQ(text(QStringLiteral("select NAME from SYS_INDIVIDUAL_FIELDS where ID = 3")), "Branche");
    EXPECT_EQ(zahl(QStringLiteral("select USED from SYS_INDIVIDUAL_FIELDS where ID = 3")), 1);
}

TEST_F(IndividuelleFelderTest, NameEditorRefusesTheTwentyFirstCharacter)
{
    option120("false");
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        ui::GridView* v = f.Grid[ifsArtikel];
        v->setCurrentIndex(v->model()->index(0, 1));
        v->edit(v->currentIndex());
        auto* e = v->findChild<QLineEdit*>();
        ASSERT_NE(e, nullptr);
        // QLineEdit cuts text set by program to its maximum length, so 21 characters come out
        // shortened to kIndivFeldnameLaenge and are not rejected as a whole.
        e->setText(QString(21, QLatin1Char('x')));
        EXPECT_EQ(e->text().size(), kIndivFeldnameLaenge);
        f.actions().action(QStringLiteral("ActionAbbrechen"))->trigger();
    });
    EXPECT_FALSE(IndividuelleFelderBearbeiten(ifsArtikel, nullptr));
}

TEST_F(IndividuelleFelderTest, OnlyAChangeOrAMoveAsksOnClose)
{
    option120("false");
    struct Fall
    {
        // True moves the current cell to another row before closing. No value is edited, yet the
        // move alone is enough to bring the question.
        bool bewegen;
        ui::Button antwort; // NoButton: no question expected
        bool ergebnis;
    };
    // Untouched closes silently with false; moved and Yes returns true; moved and No returns
    // false.
    const Fall faelle[] = { { false, ui::NoButton, false }, { true, ui::Yes, true }, { true, ui::No, false } };
    for (const Fall& fall : faelle) {
        ui::test::MessageScript meldungen;
        if (fall.antwort != ui::NoButton)
            meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), fall.antwort);
        ui::test::ModalScript modal;
        modal.on(kForm, [&](QDialog& d) {
            auto& f = form(d);
            ui::GridView* v = f.Grid[ifsArtikel];
            if (fall.bewegen)
                v->setCurrentIndex(v->model()->index(3, 1));
            f.reject(); // the window's close button
        });
        EXPECT_EQ(IndividuelleFelderBearbeiten(ifsArtikel, nullptr), fall.ergebnis) << fall.bewegen;
        // Nothing pending means the expected question really came; the result alone would not show
        // that for the No case.
        EXPECT_EQ(meldungen.pending(), 0);
    }
    // "Abbrechen" in the question keeps the dialog open
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::Cancel);
    ui::test::ModalScript modal;
    modal.on(kForm, [&](QDialog& d) {
        auto& f = form(d);
        f.Grid[ifsArtikel]->setCurrentIndex(f.Grid[ifsArtikel]->model()->index(2, 1));
        f.reject();
        EXPECT_TRUE(f.isVisible());
        // The refused close left the dialog running, so it has to be ended here or the modal call
        // below would not return.
        f.actions().action(QStringLiteral("ActionAbbrechen"))->trigger();
    });
    EXPECT_FALSE(IndividuelleFelderBearbeiten(ifsArtikel, nullptr));
}

} // namespace
