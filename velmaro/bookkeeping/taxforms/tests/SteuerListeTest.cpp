// The list of VAT pre-returns with its period dialog, and the tax-forms frame, offscreen.
#include "platform/fb/Query.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"
#include "velmaro/bookkeeping/taxforms/tests/SteuerFormularTest.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungen01.h"
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungenDM.h"
#include "velmaro/bookkeeping/taxforms/uFR_Steuervordrucke01.h"
#include "velmaro/bookkeeping/taxforms/uFormMeldungDatenSteuervordruck.h"
#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/output/testing/VorlagenBaum.h"

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Screenshots of the tests go to the output folder "taxforms".
QString ausgabe(const char* name)
{
    return QString::fromStdString(testing_support::TestOutputFile("taxforms", name));
}

// answers the period dialog with the radio button of `code`
ui::test::ModalScript::Fn zeitraum(int code)
{
    // The number is padded to two digits, so code 2 finds RadioButton02 and code 12 RadioButton12.
    // In these tests 12 gives December and 13 the first quarter. The code is captured by value
    // because the answer runs after this function has returned.
    return [code](QDialog& d) {
        ui::test::click(
            ui::test::find<QRadioButton>(d, QStringLiteral("RadioButton%1").arg(code, 2, 10, QLatin1Char('0'))));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    };
}

// answers the data-origin question
ui::test::ModalScript::Fn herkunft(const char* aktion, bool ausBuchungen = true)
{
    // Only the pointer of aktion is captured, so it has to outlive the script; the callers pass
    // string literals. With ausBuchungen false the stored values are shown instead of being
    // generated from the bookings.
    return [aktion, ausBuchungen](QDialog& d) {
        ui::test::find<QRadioButton>(d,
            ausBuchungen ? QStringLiteral("RadioButtonAusBuchungen") : QStringLiteral("RadioButtonNichtAusBuchungen"))
            ->setChecked(true);
        ui::test::trigger(d, QLatin1String(aktion));
    };
}

// Adds to the form templates of the base fixture a clean start for the data-origin dialog and a
// reset of the frame services, so that the tests do not depend on their order.
class SteuerListeTest : public SteuerFormularTest
{
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base only returns from the base, so it has to be asked
        // for here before going on.
        SteuerFormularTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Without the settings file the data-origin dialog starts without a choice left by an
        // earlier run.
        QFile::remove(TFormMeldungDatenSteuervordruck::EinstellungsDatei());
    }
    void TearDown() override
    {
        // The services outlive a test, but the functions put into them capture its local variables
        // by reference; they have to go before another test could call them.
        SteuervordruckeFrameDienste() = {};
        SteuerFormularTest::TearDown();
    }
    QStringList zeitraeume() const
    {
        QStringList l;
        // Probes the IDs 1 to 19 one by one and leaves out those without a value. The texts come
        // in the order of the IDs, not of the periods, and a row with a higher ID would not
        // appear.
        for (int id = 1; id < 20; ++id) {
            const QVariant v = wert(QStringLiteral("MOV_TAX_USTVA"), id, QStringLiteral("TIMESLICE"));
            if (v.isValid())
                l << v.toString();
        }
        return l;
    }
};

// Runs the list twice: closed with "No" to the save question, the new periods are dropped and the
// result is 0; closed by its own action, the period is stored and the result is 1.
TEST_F(SteuerListeTest, NewPeriodStaysOnlyWhenTheListIsConfirmed)
{
    ui::test::ModalScript modal;
    ui::test::MessageScript meldungen;
    // The handler has to be set before Anzeigen is called, because the call returns only when the
    // dialog is closed.
    modal.on(QStringLiteral("FO_USTVoranmeldungen01"), [&](QDialog& d) {
        auto& f = static_cast<TFO_USTVoranmeldungen01&>(d);
        // An empty list has no row to run or delete, so both actions start disabled and become
        // available with the first period.
        EXPECT_FALSE(f.ActionAusfuehren->isEnabled());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        ui::test::ModalScript periode;
        // The two answers are used up in this order, December first and then the quarter, so that
        // the grid check below proves the sorting and not just the order of entry.
        periode.on(QStringLiteral("FO_USTVoranmeldungszeitraum01"), zeitraum(12));
        periode.on(QStringLiteral("FO_USTVoranmeldungszeitraum01"), zeitraum(13));
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        ASSERT_EQ(f.cxGridUSTVoranmeldungen->rowCount(), 2);
        // ordered by the first day
        EXPECT_EQ(f.cxGridUSTVoranmeldungen->item(0, 0)->text(), QStringLiteral("1. Quartal 2006"));
        EXPECT_EQ(f.cxGridUSTVoranmeldungen->item(1, 0)->text(), QStringLiteral("Dezember 2006"));
        EXPECT_TRUE(f.ActionAusfuehren->isEnabled());
        ui::test::grabTo(&f, ausgabe("list.png"));
        // Closing the window with unsaved periods raises the question; the expectation has to
        // stand before the call that triggers it.
        meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
        ui::test::closeWindow(&f);
    });
    EXPECT_EQ(uFO_USTVoranmeldungenDM::Anzeigen(nullptr), 0);
    // Both periods were visible in the grid, yet none reached the table.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_USTVA")), 0);

    modal.on(QStringLiteral("FO_USTVoranmeldungen01"), [&](QDialog& d) {
        ui::test::ModalScript periode;
        periode.on(QStringLiteral("FO_USTVoranmeldungszeitraum01"), zeitraum(12));
        ui::test::trigger(d, QStringLiteral("ActionNeu"));
        // Unlike closing the window, this action saves without a question; no message is expected
        // here.
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    EXPECT_EQ(uFO_USTVoranmeldungenDM::Anzeigen(nullptr), 1);
    ASSERT_EQ(anzahl(QStringLiteral("MOV_TAX_USTVA")), 1);
    // The check for exactly one row comes first, so this query can only mean the new period.
    const int id = zahl(QStringLiteral("select ID from MOV_TAX_USTVA"));
    auto w = [&](const char* f) { return wert(QStringLiteral("MOV_TAX_USTVA"), id, QLatin1String(f)); };
    EXPECT_EQ(w("TIMESLICE").toString(), QStringLiteral("Dezember 2006"));
    EXPECT_EQ(w("DATE_FROM").toDate(), QDate(2006, 12, 1));
    // The last day is stored inclusively: December ends on the 31st, not on 1 January.
    EXPECT_EQ(w("DATE_TO").toDate(), QDate(2006, 12, 31));
    EXPECT_EQ(w("TIMESLICE_MONTH").toInt(), 12);
    EXPECT_EQ(w("TIMESLICE_YEAR").toInt(), 2006);
    // A monthly period leaves the quarter null.
    EXPECT_FALSE(w("TIMESLICE_QUARTER").isValid());
    // Company and tax office are filled in when the period is created; the dialog was answered
    // with nothing but the month.
    EXPECT_EQ(w("CO_NAME1").toString(), QStringLiteral("Muster GmbH"));
    EXPECT_EQ(w("TO_CITY").toString(), QStringLiteral("Hamburg"));
}

// The booking year decides which forms exist. If there are none for it, ActionNeu ends with a
// message and adds no row.
TEST_F(SteuerListeTest, BookingYearWithoutFormsCreatesNoPeriod)
{
    Global->Anwendungsparameter->AktuellesBuchungsjahr = 2008;
    ui::test::ModalScript modal;
    ui::test::MessageScript meldungen;
    modal.on(QStringLiteral("FO_USTVoranmeldungen01"), [&](QDialog& d) {
        ui::test::ModalScript periode;
        periode.on(QStringLiteral("FO_USTVoranmeldungszeitraum01"), zeitraum(2));
        // Expected before the trigger, since the message appears while ActionNeu is still running.
        meldungen.expect(QStringLiteral("Für das Jahr 2008 steht kein Formular zur Verfügung."), ui::Ok);
        ui::test::trigger(d, QStringLiteral("ActionNeu"));
        EXPECT_EQ(ui::test::find<QTableWidget>(d, QStringLiteral("cxGridUSTVoranmeldungen"))->rowCount(), 0);
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    // The result is 1 although nothing was added: it tells how the window was closed, not whether
    // there were changes.
    EXPECT_EQ(uFO_USTVoranmeldungenDM::Anzeigen(nullptr), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_USTVA")), 0);
}

// Running a period commits it, so "No" at the end can no longer remove it. The viewer's values are
// stored and the list shows the resulting advance payment.
TEST_F(SteuerListeTest, RunningAPeriodKeepsItAndShowsTheStoredAdvancePayment)
{
    konto(8400, 2006, 51);
    buchung(QDate(2006, 2, 10), 10000, 8400, 1000.00);
    ui::test::ModalScript modal;
    ui::test::MessageScript meldungen;
    modal.on(QStringLiteral("FO_USTVoranmeldungen01"), [&](QDialog& d) {
        auto& f = static_cast<TFO_USTVoranmeldungen01&>(d);
        ui::test::ModalScript innen;
        innen.on(QStringLiteral("FO_USTVoranmeldungszeitraum01"), zeitraum(13));
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        // a cancelled question changes nothing, but the new row is committed by then
        innen.on(QStringLiteral("FormMeldungDatenSteuervordruck"), herkunft("ActionAbbrechen"));
        ui::test::trigger(f, QStringLiteral("ActionAusfuehren"));
        // Counted while the list is still open: the row is already in the table before any save
        // question.
        EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_USTVA")), 1);
        // stored values, confirmed in the viewer
        innen.on(QStringLiteral("FormMeldungDatenSteuervordruck"), herkunft("ActionWeiter", false));
        innen.on(QStringLiteral("FormSteuerVordruckAnzeigen"), [](QDialog& v) {
            // The entry goes through the query of the data module, in place of typing into the
            // form. 1000 net in V_51 at the 16 % of 2006 gives the 160 that the list and V_83 show
            // below.
            fb::Query& q = DataModuleSteuerVordrucke->IBOQueryUSTVA();
            q.edit();
            q.fieldByName(QStringLiteral("V_51")).setValue(1000);
            q.post();
            // Ends the viewer as confirmed, without going through one of its actions.
            static_cast<ui::DialogBase&>(v).setModalResult(ui::DialogBase::mrOk);
        });
        ui::test::trigger(f, QStringLiteral("ActionAusfuehren"));
        EXPECT_EQ(f.cxGridUSTVoranmeldungen->item(0, 1)->text(), QStringLiteral("160,00"));
        meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
        ui::test::closeWindow(&f);
    });
    // Set before the list opens, because the text "160,00" in the grid depends on this format.
    Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00");
    EXPECT_EQ(uFO_USTVoranmeldungenDM::Anzeigen(nullptr), 0);
    // The result above is 0, as for any refused save, but the quarter that was run is still there.
    EXPECT_EQ(zeitraeume(), QStringList { QStringLiteral("1. Quartal 2006") });
    EXPECT_EQ(zahl(QStringLiteral("select V_83 from MOV_TAX_USTVA")), 160);
}

// The question is answered first with "No" and then with "Yes"; only the second removes the row,
// and closing by the action makes the deletion permanent.
TEST_F(SteuerListeTest, DeletingAsksAndRemovesTheRow)
{
    voranmeldung(QDate(2006, 1, 1), QDate(2006, 1, 31), 2006);
    voranmeldung(QDate(2006, 2, 1), QDate(2006, 2, 28), 2006);
    ui::test::ModalScript modal;
    ui::test::MessageScript meldungen;
    modal.on(QStringLiteral("FO_USTVoranmeldungen01"), [&](QDialog& d) {
        auto& f = static_cast<TFO_USTVoranmeldungen01&>(d);
        // Delete works on the current row, so one has to be selected first. The list is sorted by
        // the first day, which makes row 1 February.
        f.cxGridUSTVoranmeldungen->setCurrentCell(1, 0);
        meldungen.expect(QStringLiteral("Möchten Sie die ausgewählten Daten wirklich löschen?"), ui::No);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        // After "No" both rows are still listed, so the second attempt starts from the same state.
        EXPECT_EQ(f.cxGridUSTVoranmeldungen->rowCount(), 2);
        meldungen.expect(QStringLiteral("Möchten Sie die ausgewählten Daten wirklich löschen?"), ui::Yes);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        EXPECT_EQ(f.cxGridUSTVoranmeldungen->rowCount(), 1);
        ui::test::trigger(f, QStringLiteral("ActionSchliessen"));
    });
    EXPECT_EQ(uFO_USTVoranmeldungenDM::Anzeigen(nullptr), 1);
    EXPECT_EQ(zeitraeume(), QStringList { QStringLiteral("Zeitraum") });
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_USTVA")), 1);
}

// Goes through the life of the frame: registered, activated, each of its three forms started,
// deactivated. The steps build on each other, as the counts checked later include the rows written
// earlier.
TEST_F(SteuerListeTest, FrameOpensTheFormsAndAnnouncesTheAnnualReturn)
{
    QWidget panel;
    panel.resize(900, 600);
    SteuervordruckeFrameRegistrieren();
    // The entry is found by its number only after the registration above. The null check is an
    // ASSERT because the next line dereferences it.
    const TFrameEintrag* eintrag = FrameEintrag(35);
    ASSERT_NE(eintrag, nullptr);
    eintrag->Aktivieren(&panel);
    TFR_Steuervordrucke01* f = uFR_SteuervordruckeDM::Frame();
    ASSERT_NE(f, nullptr);
    panel.show();
    // Pending events are handled first so that the frame is laid out and painted when the picture
    // is taken.
    ui::test::processEvents();
    ui::test::grabTo(&panel, ausgabe("frame.png"));
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(
            QStringLiteral("Das Formular der Umsatzsteuererklärung 2006 steht zur Zeit noch nicht zur Verfügung."),
            ui::Ok);
        f->ActionUSTEKL->trigger();
    }
    // a cancelled question generates nothing
    buchung(QDate(2006, 5, 1), 10000, 8400, 10.00);
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormMeldungDatenSteuervordruck"), herkunft("ActionAbbrechen"));
        f->ActionEUER->trigger();
    }
    // The one record is the booking the test wrote itself; a generator run would have changed the
    // count.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_EUER")), 0);
    // the profit statement as stored: row 1 of the year of the forms
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormMeldungDatenSteuervordruck"), herkunft("ActionWeiter", false));
        modal.on(QStringLiteral("FormSteuerVordruckAnzeigen"),
            [](QDialog& v) { static_cast<ui::DialogBase&>(v).setModalResult(ui::DialogBase::mrOk); });
        f->ActionEUER->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select ID from MOV_TAX_EUER")), 1);
    // Showing stored values does not start the generator either: the count of booking records is
    // unchanged.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 1);

    // an online update carried out from the ELSTER wizard closes the program
    const int id = voranmeldung(QDate(2006, 3, 1), QDate(2006, 3, 31), 2006);
    int elster = 0;
    // Stands in for the ELSTER export and checks that it receives the ID of the selected row. The
    // first call returns 0, an ordinary run; the second returns 2, the result that ends the
    // program.
    SteuerVordruckeDienste().ElsterExport = [&](fb::Transaction&, int zeile, int art) {
        EXPECT_EQ(zeile, id);
        EXPECT_EQ(art, 1);
        return ++elster == 1 ? 0 : 2;
    };
    bool geschlossen = false;
    // Only a flag is set instead of closing a main window, so the test can go on and check it.
    SteuervordruckeFrameDienste().HauptfensterSchliessen = [&] { geschlossen = true; };
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FO_USTVoranmeldungen01"), [](QDialog& d) {
            ui::test::ModalScript innen;
            innen.on(QStringLiteral("FormMeldungDatenSteuervordruck"), herkunft("ActionWeiter", false));
            innen.on(QStringLiteral("FormSteuerVordruckAnzeigen"), [](QDialog& v) {
                ui::test::trigger(v, QStringLiteral("ActionElster")); // an ordinary run: stays open
                // The viewer's result is still 0 after the first export, which shows that it stays
                // open and can be used again.
                EXPECT_EQ(v.result(), 0);
                // Neither handler closes its dialog after this; closing them is left to the
                // program as a consequence of the result 2.
                ui::test::trigger(v, QStringLiteral("ActionElster"));
            });
            ui::test::trigger(d, QStringLiteral("ActionAusfuehren"));
        });
        f->ActionUSTVA->trigger();
    }
    // Exactly two calls: the export was not repeated on the way out.
    EXPECT_EQ(elster, 2);
    EXPECT_TRUE(geschlossen);
    // Deactivating gives up the frame while its panel still exists; afterwards Frame() returns
    // null.
    eintrag->Deaktivieren();
    EXPECT_EQ(uFR_SteuervordruckeDM::Frame(), nullptr);
    // The register is shared by the whole test program, so the entry made here is taken out again.
    FrameRegisterLeeren();
}

} // namespace
