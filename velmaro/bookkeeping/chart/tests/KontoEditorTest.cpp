// The booking-account editor: defaults of a new account, the record check, a duplicate
// number in the same and in another year, the profit-statement line check.
#include "velmaro/bookkeeping/chart/tests/KontenplanTestDatenbank.h"

#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/ValueListCombo.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungen01.h"
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungenDM.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// The cast is not checked at run time. It holds because the handlers using it are registered under
// the object name that the editor's constructor sets.
TFO_FiBuKontoEinstellungen01& editor(QDialog& d)
{
    return static_cast<TFO_FiBuKontoEinstellungen01&>(d);
}

// Reads the current row behind the bound controls, so a test can compare what has reached the
// field with what a control displays.
QVariant feldWert(TFO_FiBuKontoEinstellungen01& e, const char* feld)
{
    ui::RowSource* s = e.DataSourceKonto->source();
    return s->currentValue(s->fieldIndex(QLatin1String(feld)));
}

// types into a bound field and leaves it (the link writes what was typed)
bool eingeben(QLineEdit* edit, const QString& text)
{
    // Selecting all and pressing Backspace empties the control first, so an empty text clears the
    // field. The result is that of the link: false if the field's validation refuses the value,
    // but still true if the save that follows in processEvents() is refused.
    edit->setFocus();
    edit->selectAll();
    ui::test::pressKey(edit, Qt::Key_Backspace);
    ui::test::typeInto(edit, text);
    const bool ok = ui::FieldLink::of(edit)->write();
    ui::test::processEvents(); // the number is written at once after the link
    return ok;
}

} // namespace

// Opens the editor for a new account, compares the defaults and presses OK without a number. The
// record check must answer with the expected message and leave the dialog open, and after
// cancelling, 2007 must still have the ten accounts of the fixture.
TEST_F(KontenplanTest, NewAccountHasItsDefaultsAndNeedsANumber)
{
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Die Eingaben im Feld 'Konto' sind unvollständig oder fehlerhaft."), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_FiBuKontoEinstellungen01"), [](QDialog& d) {
        auto& e = editor(d);
        EXPECT_EQ(e.ComboBoxKontoart->value().toString(), QStringLiteral("Ausgabe"));
        EXPECT_EQ(e.ComboBoxAnzeigeIn->value().toInt(), 2);
        EXPECT_EQ(e.ComboBoxSteuerart->value().toInt(), 0);
        EXPECT_FALSE(e.CheckBoxAutomatikkonto->isChecked());
        EXPECT_EQ(feldWert(e, "TERNVERSION").toInt(), 1);
        EXPECT_EQ(feldWert(e, "AUTOACCOUNT").toInt(), 0);
        EXPECT_EQ(feldWert(e, "BOOKINGYEAR").toInt(), 2007);
        EXPECT_EQ(feldWert(e, "INSERTUSER").toInt(), kBenutzer);
        EXPECT_TRUE(e.PanelEUERGesamt->isVisibleTo(&d));
        EXPECT_FALSE(e.PanelEUERGetrennt->isVisibleTo(&d));
        // A new account has no non-deductible share yet, and the editor enables this field only
        // for a share above 0.
        EXPECT_FALSE(e.EditZuVerwendendesKonto->isEnabled());
        EXPECT_TRUE(ui::test::grabTo(&d, Ausgabe(QStringLiteral("account-editor.png"))));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        EXPECT_TRUE(d.isVisible()); // refused: stays open
        // The action marks the dialog as cancelled, so it closes without the question that
        // reject() would otherwise ask.
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    int konto = -1000;
    EXPECT_FALSE(uFO_FiBuKontoEinstellungenDM::Anzeigen(nullptr, konto, 2007));
    EXPECT_EQ(konten(2007).size(), 10);
}

// The number is saved as soon as it is entered, the text only with OK. The query therefore finds
// the row only if the second save has reached the database too.
TEST_F(KontenplanTest, NewAccountIsWrittenWithItsNumberAndText)
{
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_FiBuKontoEinstellungen01"), [](QDialog& d) {
        auto& e = editor(d);
        EXPECT_TRUE(eingeben(e.EditKonto, QStringLiteral("4800")));
        EXPECT_TRUE(eingeben(e.EditBezeichnung, QStringLiteral("Werbung")));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    int konto = -1000;
    EXPECT_TRUE(uFO_FiBuKontoEinstellungenDM::Anzeigen(nullptr, konto, 2007));
    EXPECT_EQ(konto, 4800);
    // Packs three defaults into one number: PRIORITY 2, TERNVERSION 1 and USTCODE 0 give 2 * 100 +
    // 1 * 10 + 0 = 210.
    EXPECT_EQ(zahl(QStringLiteral("select PRIORITY * 100 + TERNVERSION * 10 + USTCODE from BAS_FINACC_PLAN where ID = "
                                  "4800 and BOOKINGYEAR = 2007 and CATEGORY = 'Ausgabe' and ACCOUNTTEXT = 'Werbung'")),
        210);
}

// An account number must be unique within its booking year only. Changing 4501 to 4500 collides in
// 2007 and is refused, while 5000 in 2008 may become 4401 although 2007 has a 4401.
TEST_F(KontenplanTest, RenumberingChecksTheNumbersOfTheSameYear)
{
    struct Fall
    {
        int konto;
        int jahr;
        const char* neu;
        bool doppelt;
    } faelle[] = { { 4501, 2007, "4500", true }, { 5000, 2008, "4401", false } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.neu);
        ui::test::MessageScript boxes;
        if (fall.doppelt)
            boxes.expect(QStringLiteral("Die von Ihnen eingegebene Kontonummer existiert bereits!\r\n\r\nGeben Sie "
                                        "bitte eine andere Kontonummer an."),
                ui::Ok);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_FiBuKontoEinstellungen01"), [&](QDialog& d) {
            auto& e = editor(d);
            // True in both cases, because the link accepts any number. The duplicate is noticed by
            // the queued save, which eingeben() lets run before it returns.
            EXPECT_TRUE(eingeben(e.EditKonto, QString::fromLatin1(fall.neu)));
            if (fall.doppelt) {
                // the previous values are back
                EXPECT_EQ(feldWert(e, "ID").toInt(), fall.konto);
                EXPECT_EQ(e.EditKonto->value().toInt(), fall.konto);
                EXPECT_EQ(feldWert(e, "ACCOUNTTEXT").toString(), QStringLiteral("Biro"));
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
            } else {
                ui::test::trigger(d, QStringLiteral("ActionOK"));
            }
        });
        int konto = fall.konto;
        EXPECT_EQ(uFO_FiBuKontoEinstellungenDM::Anzeigen(nullptr, konto, fall.jahr), !fall.doppelt);
        // The caller's variable takes the new number only after OK; for the refused case it stays
        // 4501.
        EXPECT_EQ(konto, fall.doppelt ? fall.konto : QString::fromLatin1(fall.neu).toInt());
        EXPECT_EQ(konten(fall.jahr).contains(fall.konto), fall.doppelt);
    }
    EXPECT_EQ(konten(2008), (QList<int> { 1000, 4400, 4401 }));
    // The account of the same number in the other year must be neither overwritten nor doubled.
    EXPECT_EQ(konten(2007).count(4401), 1);
}

// Enters a line that is on the form, one that is not and none at all. The refused 999 must leave
// the accepted 102 in the field, and clearing the field must be allowed.
TEST_F(KontenplanTest, ProfitStatementLinesMustBeOnTheForm)
{
    ui::test::MessageScript boxes;
    boxes.expect(
        QStringLiteral("Die von Ihnen angegebene Position (999), an der dieses Konto auf der "
                       "Einnahmen-Überschussrechnung ausgegeben werden soll, ist auf dem entsprechenden Vordruck "
                       "nicht vorhanden."),
        ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_FiBuKontoEinstellungen01"), [](QDialog& d) {
        auto& e = editor(d);
        EXPECT_TRUE(eingeben(e.EditEUERGesamt, QStringLiteral("102")));
        EXPECT_EQ(feldWert(e, "EUER_POSTOTAL").toInt(), 102);
        EXPECT_FALSE(eingeben(e.EditEUERGesamt, QStringLiteral("999")));
        EXPECT_EQ(feldWert(e, "EUER_POSTOTAL").toInt(), 102);
        EXPECT_TRUE(eingeben(e.EditEUERGesamt, QString())); // no line at all
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    int konto = 4401;
    EXPECT_TRUE(uFO_FiBuKontoEinstellungenDM::Anzeigen(nullptr, konto, 2007));
    // The fixture already has NULL in EUER_POSTOTAL for 4401, so the condition on EDITUSER is what
    // shows that the row was really saved: the fixture wrote 1, the editor writes 7.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where ID = 4401 and EUER_POSTOTAL is null and "
                                  "EDITUSER = %1")
                       .arg(kBenutzer)),
        1);
}

// Both handlers are needed in one script, because the editor opens while the chart window's
// handler is still running. OK in the editor must not commit by itself: cancelling the chart
// window afterwards has to remove account 4900 again, which konten() checks from a separate
// connection.
TEST_F(KontenplanTest, EditorFromTheChartWindowWorksInItsTransaction)
{
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) {
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionKontoNeu")));
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen")); // takes the new account back
    });
    modals.on(QStringLiteral("FO_FiBuKontoEinstellungen01"), [](QDialog& d) {
        auto& e = editor(d);
        EXPECT_TRUE(eingeben(e.EditKonto, QStringLiteral("4900")));
        EXPECT_TRUE(eingeben(e.EditBezeichnung, QStringLiteral("Sonstiges")));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    int konto = 0;
    EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto), 0);
    EXPECT_FALSE(konten(2008).contains(4900));
}
