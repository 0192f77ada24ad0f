// The tax-form viewer offscreen: editing a value on the page, the derived totals, the page
// buttons, the background levels, the PDF output, the tick boxes; the data-origin question
// and the assisting-person dialog.
#include "platform/fb/Query.h"
#include "platform/report/layout/Report.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"
#include "velmaro/bookkeeping/taxforms/tests/SteuerFormularTest.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFO_SteuerVordruckeMitwirkendePerson01.h"
#include "velmaro/bookkeeping/taxforms/uFormMeldungDatenSteuervordruck.h"
#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/output/testing/VorlagenBaum.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ausgabe(const char* name)
{
    return QString::fromStdString(testing_support::TestOutputFile("taxforms", name));
}

// a left click at a point of the page
void klickAuf(report::PreviewWidget* v, const QPoint& p)
{
    // sendEvent delivers directly and returns after the widget has handled the event, so the tests
    // can check the result of a click on the next line without running an event loop. The press
    // reports the left button as held, the release reports none.
    QMouseEvent druck(
        QEvent::MouseButtonPress, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &druck);
    QMouseEvent los(
        QEvent::MouseButtonRelease, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &los);
}

// The result points into the document the viewer holds at this moment. Look it up again after a
// change that redraws the form instead of keeping the pointer.
const report::HitRegion* region(const report::PreviewWidget* v, const QString& feld)
{
    for (const report::HitRegion& r : v->document().regions)
        if (r.field == feld)
            return &r;
    return nullptr;
}

// clicks the printed value of a field, turning to its page first
bool klickAufFeld(report::PreviewWidget* v, const QString& feld)
{
    const report::HitRegion* r = region(v, feld);
    if (!r)
        return false;
    // Regions count pages from 0 while goToPage counts from 1, so a region on page 0 needs
    // goToPage(1). The position is mapped after the turn, when the page is the one on view. True
    // only says that a click was sent, not that the field reacted to it.
    v->goToPage(r->page + 1);
    klickAuf(v, v->mapToWidget(r->page, r->rectMm).center());
    return true;
}

// the printed text of a field on its page
QString gedruckt(const report::PreviewWidget* v, const QString& komponente)
{
    for (const report::RenderedPage& p : v->document().pages)
        for (const report::DisplayItem& it : p.items)
            if (it.component == komponente && !it.lines.empty())
                return it.lines.front().text;
    return {};
}

// Counts the items of one type on a page, which is counted from 0. Images all count; for another
// type an item must also carry tag 2, which keeps the printed values out of the count when the
// test asks for the texts belonging to the form's drawing.
int bilder(
    const report::RenderedDocument& d, int seite, report::DisplayItem::Type typ = report::DisplayItem::Type::Image)
{
    int n = 0;
    for (const report::DisplayItem& it : d.pages.at(size_t(seite)).items)
        n += it.type == typ && (typ == report::DisplayItem::Type::Image || it.tag == 2);
    return n;
}

// Adds nothing to its base; it gives the tests below a suite name of their own.
class SteuerVordruckViewerTest : public SteuerFormularTest
{
};

TEST_F(SteuerVordruckViewerTest, ValueTypedOnThePageIsSavedAndTheTotalsRedrawn)
{
    const int id = voranmeldung(QDate(2006, 1, 1), QDate(2006, 1, 31), 2006);
    // The total is written by hand beside its base because plain SQL runs none of the save rules,
    // and the form is opened below without being filled from bookings. The page therefore starts
    // with a consistent pair: 16 % of 1000 is 160.
    sql(QStringLiteral("update MOV_TAX_USTVA set V_51 = 1000, Z_27 = 160 where ID = %1").arg(id));
    ui::test::ModalScript modal;
    QImage vorher, nachher;
    // The handler is only registered here; it runs while SteuerVordruckAnzeigen_USTVA below has
    // the dialog open, so it must be in place before that call. An ASSERT inside it leaves the
    // handler, not the test.
    modal.on(QStringLiteral("FormSteuerVordruckAnzeigen"), [&](QDialog& d) {
        auto& f = static_cast<TFormSteuerVordruckAnzeigen&>(d);
        report::PreviewWidget* v = f.ppViewer;
        EXPECT_EQ(v->pageCount(), 2);
        EXPECT_TRUE(f.ActionSeiteVor->isEnabled());
        EXPECT_FALSE(f.ActionSeiteZurueck->isEnabled());
        EXPECT_TRUE(f.ActionElster->isVisible());
        v->setZoom(100);
        ASSERT_NE(region(v, QStringLiteral("Z_27")), nullptr);
        // Taken once at zoom 100 and used for both pictures. The second one compares the same spot
        // only because the zoom stays as it is and page 1 is shown again before the grab.
        const QRect z27 = v->mapToWidget(0, region(v, QStringLiteral("Z_27"))->rectMm).adjusted(-2, -2, 2, 2);
        vorher = v->viewport()->grab(z27).toImage();
        EXPECT_EQ(gedruckt(v, QStringLiteral("WertZ_27")), QStringLiteral("160,00"));

        // a derived total does not react
        ASSERT_TRUE(klickAufFeld(v, QStringLiteral("Z_43")));
        EXPECT_TRUE(f.EditorFeld().isEmpty());
        EXPECT_FALSE(f.RzDBNumericEditEingabe->isVisible());

        ASSERT_TRUE(klickAufFeld(v, QStringLiteral("V_51")));
        EXPECT_EQ(f.EditorFeld(), QStringLiteral("V_51"));
        ASSERT_TRUE(f.RzDBNumericEditEingabe->isVisible());
        // The editor shows the plain number, without the thousands separator that the printed
        // value carries further down.
        EXPECT_EQ(f.RzDBNumericEditEingabe->text(), QStringLiteral("1000"));
        f.RzDBNumericEditEingabe->setText(QStringLiteral("2000"));
        // A click outside the page ends the editing and saves: the editor disappears, the query is
        // back in Browse, and the save has recomputed the total, 16 % of 2000 being 320.
        klickAuf(v, QPoint(3, 3)); // beside the page
        EXPECT_FALSE(f.RzDBNumericEditEingabe->isVisible());
        fb::Query& q = DataModuleSteuerVordrucke->IBOQueryUSTVA();
        EXPECT_EQ(q.state(), fb::DataSetState::Browse);
        EXPECT_EQ(q.fieldByName(QStringLiteral("V_51")).asInteger(), 2000);
        EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("Z_27")).asDouble(), 320.0);
        EXPECT_EQ(gedruckt(v, QStringLiteral("WertZ_27")), QStringLiteral("320,00"));
        EXPECT_EQ(gedruckt(v, QStringLiteral("WertV_51")), QStringLiteral("2.000"));
        v->goToPage(1);
        nachher = v->viewport()->grab(z27).toImage();
        ui::test::grabTo(&f, ausgabe("viewer.png"));

        // the tick box of box 10 turns on and off, each click saved
        ASSERT_TRUE(klickAufFeld(v, QStringLiteral("V_10")));
        // The row was created with V_10 = 0, so the first click gives 1 and the second 0. The
        // Browse state afterwards shows that no edit is left open.
        EXPECT_EQ(q.fieldByName(QStringLiteral("V_10")).asInteger(), 1);
        ASSERT_TRUE(klickAufFeld(v, QStringLiteral("V_10")));
        EXPECT_EQ(q.fieldByName(QStringLiteral("V_10")).asInteger(), 0);
        EXPECT_EQ(q.state(), fb::DataSetState::Browse);

        // the PDF shows the page's values
        QFile::remove(ausgabe("ustva.pdf"));
        // The file dialog opens while the viewer's handler is still running, so it needs a second
        // script, registered before the export is triggered. The old file is removed first so that
        // the later check for its existence speaks for this run.
        ui::test::ModalScript speichern;
        speichern.on(QLatin1String(ui::kSaveFileDialogName), [&](QDialog& dlg) {
            static_cast<QFileDialog&>(dlg).selectFile(ausgabe("ustva.pdf"));
            dlg.accept();
        });
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionPDFExport")));
        // a value still in its editor when the window is confirmed is kept
        ASSERT_TRUE(klickAufFeld(v, QStringLiteral("V_86")));
        // This value is left in its editor on purpose: ActionOK has to save it before closing. The
        // evidence is Z_28 after the call, 7 % of 100 = 7. The PDF is already written by then and
        // does not contain it.
        f.RzDBNumericEditEingabe->setText(QStringLiteral("100"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(SteuerVordruckAnzeigen_USTVA(id, false), 1);
    // The two pictures must differ, which shows that the new total reached the screen and not just
    // the document behind it.
    EXPECT_NE(vorher, nachher);
    nachher.save(ausgabe("viewer_z27.png"));
    EXPECT_EQ(wert(QStringLiteral("MOV_TAX_USTVA"), id, QStringLiteral("Z_27")).toDouble(), 320.0);
    EXPECT_EQ(wert(QStringLiteral("MOV_TAX_USTVA"), id, QStringLiteral("Z_28")).toDouble(), 7.0);

    ASSERT_TRUE(QFile::exists(ausgabe("ustva.pdf")));
    QProcess p;
    // The final "-" makes pdftotext write to standard output, where the text is read below. If the
    // program cannot be started, waitForFinished returns false and the test stops there.
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), ausgabe("ustva.pdf"), QStringLiteral("-") });
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("2.000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("320,00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Umsatzsteuer-Voranmeldung 2006")));
}

// Opens a new profit statement, whose form has one page, and cancels it at the end, so that the
// row made for the display must be gone again afterwards.
TEST_F(SteuerVordruckViewerTest, OnePageFormDisablesThePageButtonsAndBackgroundsFollowTheChoice)
{
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormSteuerVordruckAnzeigen"), [&](QDialog& d) {
        auto& f = static_cast<TFormSteuerVordruckAnzeigen&>(d);
        EXPECT_EQ(f.ppViewer->pageCount(), 1);
        for (QAction* a : { f.ActionErsteSeite, f.ActionSeiteZurueck, f.ActionSeiteVor, f.ActionLetzteSeite })
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(f.ActionElster->isVisible());
        EXPECT_EQ(f.EditSeite->text(), QStringLiteral("1"));
        // images of level 1 go with "ohne Hintergrund", those of level 2 also with "nur Werte"
        const std::pair<int, int> faelle[] = { { 0, 2 }, { 1, 1 }, { 2, 0 } };
        for (const auto& [wahl, anzahl] : faelle) {
            f.ComboBoxHintergrund->setCurrentIndex(wahl);
            // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
            // user. The signal is sent by hand so that the form reacts as it would to a click.
            emit f.ComboBoxHintergrund->activated(wahl);
            EXPECT_EQ(bilder(f.ppViewer->document(), 0), anzahl) << wahl;
            EXPECT_EQ(bilder(f.Bericht()->render(), 0), anzahl) << wahl; // outputs too
            // the printed texts of the form go with its drawing
            EXPECT_EQ(bilder(f.ppViewer->document(), 0, report::DisplayItem::Type::Text) > 0, wahl < 2) << wahl;
        }
        // Goes back to the full background, because the loop ends on the choice without images and
        // the picture saved next should show the whole form.
        f.ComboBoxHintergrund->setCurrentIndex(0);
        emit f.ComboBoxHintergrund->activated(0);
        ui::test::grabTo(&f, ausgabe("euer.png"));
        // zoom limits
        ui::test::trigger(f, QStringLiteral("Action100"));
        EXPECT_FALSE(f.ActionVergroessern->isEnabled());
        // Five steps are enough to get from 100 to the lower limit. The checks after the loop show
        // that the zoom stands at 50 and that the action for going lower is disabled there.
        for (int i = 0; i < 5; ++i)
            ui::test::trigger(f, QStringLiteral("ActionVerkleinern"));
        EXPECT_EQ(f.ppViewer->zoom(), 50);
        EXPECT_FALSE(f.ActionVerkleinern->isEnabled());
        EXPECT_TRUE(f.ActionVergroessern->isEnabled());
        // Closes the viewer as cancelled, which the caller reports as 0 and which leaves no row in
        // MOV_TAX_EUER.
        f.setModalResult(ui::DialogBase::mrCancel);
    });
    EXPECT_EQ(SteuerVordruckAnzeigen_EUER(1, false, 2006), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_EUER")), 0);
}

// The account and the booking would put 1000 into V_51, since the form is opened with filling from
// the bookings switched on. The field being null afterwards therefore shows that the failed
// display left nothing of the filling in the database.
TEST_F(SteuerVordruckViewerTest, MissingTemplateIsAnErrorAndNothingIsKept)
{
    const int id = voranmeldung(QDate(2006, 1, 1), QDate(2006, 1, 31), 2006);
    ASSERT_TRUE(QFile::remove(TFormSteuerVordruckAnzeigen::VorlagenDatei(TSteuerTabelle::USTVA)));
    konto(8400, 2006, 51);
    buchung(QDate(2006, 1, 5), 10000, 8400, 1000.00);
    ui::test::MessageScript meldungen;
    // The message must name the missing file, and the expectation has to be set before the call
    // that raises it.
    meldungen.expect(QStringLiteral("USTVA06.rtm"), ui::Ok);
    EXPECT_EQ(SteuerVordruckAnzeigen_USTVA(id, true), -1);
    EXPECT_FALSE(wert(QStringLiteral("MOV_TAX_USTVA"), id, QStringLiteral("V_51")).isValid());
}

TEST_F(SteuerVordruckViewerTest, DateAndAdviserBlockAreEditedOnThePage)
{
    const int id = voranmeldung(QDate(2006, 4, 1), QDate(2006, 6, 30), 2006);
    // The sixth adviser value has no edit field in the dialog. It gets a text beforehand so that
    // the test can tell whether saving the other nine leaves it alone.
    sql(QStringLiteral("update MOV_TAX_USTVA set ADVISOR6 = 'bleibt' where ID = %1").arg(id));
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormSteuerVordruckAnzeigen"), [&](QDialog& d) {
        auto& f = static_cast<TFormSteuerVordruckAnzeigen&>(d);
        ui::test::ModalScript person;
        person.on(QStringLiteral("FO_SteuerVordruckeMitwirkendePerson01"), [](QDialog& p) {
            const char* felder[] = { "RzEdit_Name", "RzEdit_Vorname", "RzEdit_Strasse", "RzEdit_PLZ", "RzEdit_Telefon",
                "RzEdit_MandantenNr1", "RzEdit_Bearbeiterkennzeichen", "RzEdit_MandantenNr2", "RzEdit_MandantenNr3" };
            for (const char* n : felder)
                ui::test::find<QLineEdit>(p, QLatin1String(n))->setText(QLatin1String(n).mid(7));
            ui::test::trigger(p, QStringLiteral("ActionOK"));
        });
        // the date of signature in the date editor
        ASSERT_TRUE(klickAufFeld(f.ppViewer, QStringLiteral("SIGNDATE")));
        ASSERT_TRUE(f.RzDBDateTimeEditEingabe->isVisible());
        f.RzDBDateTimeEditEingabe->setDate(QDate(2006, 7, 10));
        // As with the number editor, a click beside the page closes the date editor and takes the
        // date over; the page then prints it as day, month and year.
        klickAuf(f.ppViewer, QPoint(3, 3));
        EXPECT_FALSE(f.RzDBDateTimeEditEingabe->isVisible());
        EXPECT_EQ(gedruckt(f.ppViewer, QStringLiteral("WertSIGNDATE")), QStringLiteral("10.07.2006"));
        // This click opens the person dialog, served by the inner script registered above. It
        // returns after that dialog has closed, so the query can be read straight away.
        ASSERT_TRUE(klickAufFeld(f.ppViewer, kAdvisorKomplett));
        fb::Query& q = DataModuleSteuerVordrucke->IBOQueryUSTVA();
        EXPECT_EQ(q.fieldByName(QStringLiteral("ADVISOR1")).asString(), QStringLiteral("Name"));
        EXPECT_EQ(q.fieldByName(QStringLiteral("ADVISOR6")).asString(), QStringLiteral("bleibt"));
        EXPECT_EQ(q.fieldByName(QStringLiteral("ADVISOR9")).asString(), QStringLiteral("MandantenNr2"));
        // The printed block joins values 1 to 5, 7 and 9 with line breaks. The sixth value and the
        // Bearbeiterkennzeichen, stored as ADVISOR8, are kept in the row but do not appear in it.
        EXPECT_EQ(AdvisorKomplett(q),
            QStringLiteral("Name\r\nVorname\r\nStrasse\r\nPLZ\r\nTelefon\r\nMandantenNr1\r\nMandantenNr2"));
        f.setModalResult(ui::DialogBase::mrOk);
    });
    EXPECT_EQ(SteuerVordruckAnzeigen_USTVA(id, false), 1);
    EXPECT_EQ(wert(QStringLiteral("MOV_TAX_USTVA"), id, QStringLiteral("ADVISOR8")).toString(),
        QStringLiteral("Bearbeiterkennzeichen"));
    EXPECT_EQ(wert(QStringLiteral("MOV_TAX_USTVA"), id, QStringLiteral("SIGNDATE")).toDate(), QDate(2006, 7, 10));
}

TEST_F(SteuerVordruckViewerTest, AssistingPersonDialogChecksAndKeepsTheSixthValue)
{
    // Ten values counted from 0: the telephone number at index 4 is empty, index 5 is the one
    // without an edit field, and index 9 is the third client number.
    TAdvisorWerte werte { QStringLiteral("Berater"), QStringLiteral("Bernd"), QStringLiteral("Weg 1"),
        QStringLiteral("20095 Hamburg"), QString(), QStringLiteral("sechs"), QStringLiteral("M1"), QStringLiteral("B7"),
        QStringLiteral("M2"), QStringLiteral("M3") };
    // Anzeigen changes the array it is given, so the second half of the test needs an untouched
    // copy to start from and to compare with.
    const TAdvisorWerte vorher = werte;
    {
        // the first empty field is named; blanks count as filled
        ui::test::ModalScript modal;
        ui::test::MessageScript meldungen;
        // The messages are listed in the order of the refusals. The first OK stops at the empty
        // telephone number; the second gets past it, because it then holds a blank, and stops at
        // the emptied third client number.
        meldungen.expect(QStringLiteral("Sie müssen die Telefonnummer eingeben!"), ui::Ok);
        meldungen.expect(QStringLiteral("Sie müssen die dritte Mandantennummer eingeben!"), ui::Ok);
        modal.on(QStringLiteral("FO_SteuerVordruckeMitwirkendePerson01"), [](QDialog& d) {
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            // A refused OK must leave the dialog open, otherwise the corrections below would have
            // nothing to work on.
            EXPECT_TRUE(d.isVisible());
            ui::test::find<QLineEdit>(d, QStringLiteral("RzEdit_Telefon"))->setText(QStringLiteral(" "));
            ui::test::find<QLineEdit>(d, QStringLiteral("RzEdit_MandantenNr3"))->clear();
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            ui::test::find<QLineEdit>(d, QStringLiteral("RzEdit_MandantenNr3"))->setText(QStringLiteral("M3neu"));
            ui::test::trigger(d, QStringLiteral("ActionOK"));
        });
        EXPECT_TRUE(uFO_SteuerVordruckeMitwirkendePersonDM::Anzeigen(nullptr, werte));
    }
    EXPECT_EQ(werte[4], QStringLiteral(" "));
    EXPECT_EQ(werte[5], QStringLiteral("sechs"));
    EXPECT_EQ(werte[9], QStringLiteral("M3neu"));
    {
        // cancelling leaves the values as they were
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FO_SteuerVordruckeMitwirkendePerson01"), [](QDialog& d) {
            ui::test::find<QLineEdit>(d, QStringLiteral("RzEdit_Name"))->setText(QStringLiteral("anders"));
            ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        TAdvisorWerte kopie = vorher;
        EXPECT_FALSE(uFO_SteuerVordruckeMitwirkendePersonDM::Anzeigen(nullptr, kopie));
        EXPECT_EQ(kopie, vorher);
    }
}

TEST_F(SteuerVordruckViewerTest, DataOriginQuestionAnswersOneTwoOrZero)
{
    const QString ini = TFormMeldungDatenSteuervordruck::EinstellungsDatei();
    // Without a stored choice the dialog starts with its default, which the first case relies on
    // when it expects 1.
    QFile::remove(ini);
    struct Fall
    {
        const char* knopf; // radio button to choose, nullptr: the default
        const char* aktion;
        int erwartet;
    };
    // The order matters. The second case stores the other choice, and the third cancels after it;
    // the check behind the loop then shows that cancelling returned 0 without changing what was
    // stored.
    const Fall faelle[] = {
        { nullptr, "ActionWeiter", 1 },
        { "RadioButtonNichtAusBuchungen", "ActionWeiter", 2 },
        { nullptr, "ActionAbbrechen", 0 },
    };
    for (const Fall& f : faelle) {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormMeldungDatenSteuervordruck"), [&](QDialog& d) {
            if (f.knopf)
                ui::test::find<QRadioButton>(d, QLatin1String(f.knopf))->setChecked(true);
            ui::test::trigger(d, QLatin1String(f.aktion));
        });
        EXPECT_EQ(uFormMeldungDatenSteuervordruck::Anzeigen(), f.erwartet) << f.aktion;
    }
    // the last choice is remembered
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormMeldungDatenSteuervordruck"), [&](QDialog& d) {
        EXPECT_TRUE(ui::test::find<QRadioButton>(d, QStringLiteral("RadioButtonNichtAusBuchungen"))->isChecked());
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(uFormMeldungDatenSteuervordruck::Anzeigen(), 0);
    // Removes the stored choice again so that later tests do not start with it.
    QFile::remove(ini);
}

// The remembered choice lies in the settings folder, whatever folder the program runs in.
TEST_F(SteuerVordruckViewerTest, DataOriginChoiceIsKeptInTheSettingsFolder)
{
    // Two separate folders are needed to tell the cases apart: the file must turn up in the first
    // and be absent from the second.
    QTemporaryDir einstellungen, arbeitsordner;
    // Checked before a global setting is changed, so that leaving the test here has nothing to
    // restore.
    ASSERT_TRUE(Global && Global->Pfade);
    const QString vorher = Global->Pfade->Settings;
    const QString vorherOrdner = QDir::currentPath();
    Global->Pfade->Settings = einstellungen.path();
    QDir::setCurrent(arbeitsordner.path());
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormMeldungDatenSteuervordruck"), [](QDialog& d) {
            ui::test::find<QRadioButton>(d, QStringLiteral("RadioButtonNichtAusBuchungen"))->setChecked(true);
            ui::test::trigger(d, QStringLiteral("ActionWeiter"));
        });
        EXPECT_EQ(uFormMeldungDatenSteuervordruck::Anzeigen(), 2);
    }
    // Working folder and settings path are put back before the checks and before the temporary
    // folders are deleted at the end of the test, so the process is not left standing in a removed
    // folder.
    QDir::setCurrent(vorherOrdner);
    Global->Pfade->Settings = vorher;
    EXPECT_TRUE(QFile::exists(QDir(einstellungen.path()).filePath(QStringLiteral("QVFormMain.ini"))));
    EXPECT_FALSE(QFile::exists(QDir(arbeitsordner.path()).filePath(QStringLiteral("QVFormMain.ini"))));
}

} // namespace
