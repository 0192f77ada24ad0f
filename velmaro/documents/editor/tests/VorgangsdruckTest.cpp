// The print windows of the documents: preview or print at once through the page view's four
// print actions, the captions by kind and the window settings.
#include "velmaro/documents/editor/tests/FakeSeitenansicht.h"

#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/editor/uFormVorgangsdruck.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

using namespace vorgang_test;

// Swaps in the recording page view and a temporary settings folder for the length of a test. Both
// replace state shared by the whole program, so TearDown puts the factory back to null and the
// folder back to its old path.
class VorgangsdruckTest : public VorgangTest
{
protected:
    void SetUp() override
    {
        VorgangTest::SetUp();
        // The base SetUp may have skipped or failed, and its return does not end this function.
        if (IsSkipped() || HasFatalFailure())
            return;
        SeitenansichtErzeugen() = [](QWidget* parent) { return new FakeSeitenansicht(parent); };
        // The record and the answer are static and outlive a test. Without this reset, the false
        // that the last test sets in gelingt would carry over to whichever test runs next.
        FakeSeitenansicht::aufrufe.clear();
        FakeSeitenansicht::gelingt = true;
        vorher_ = Global->Pfade->Settings;
        Global->Pfade->Settings = einstellungen_.path();
        // These ids come back as the second number of the recorded "Anzeigen" calls: 7201 for the
        // invoice prints, 7001 for quotation and order.
        engine().RechnungID = 7201;
        engine().AuftragID = 7001;
    }
    void TearDown() override
    {
        SeitenansichtErzeugen() = nullptr;
        // Global is checked because TearDown also runs when SetUp stopped early.
        if (Global && Global->Pfade)
            Global->Pfade->Settings = vorher_;
        VorgangTest::TearDown();
    }
    // QTemporaryDir deletes its folder when the fixture is destroyed, so the window settings
    // written by a test go with it.
    QTemporaryDir einstellungen_;
    QString vorher_;
};

TEST_F(VorgangsdruckTest, PrintsAtOnceWithThePageViewsFourActions)
{
    using Routine = std::function<int()>;
    struct Fall
    {
        const char* name;
        Routine routine;
        // The calls expected after the two opening ones, which the loop puts in front.
        QStringList soll;
    };
    // For the routines with three arguments, dialog and save pick the print action: both give 0,
    // dialog alone 1, save alone 2, neither 3. The purchase order has no save argument and prints
    // as 2, the dunning letters as 0; both are shown with id 0.
    const Fall faelle[] = {
        { "silent print with save", [] { return Vorgangsdruck_Rechnung(false, false, true); },
            { "Anzeigen 3 7201 0 PREVIEW", "Drucken 2" } },
        { "dialog without save", [] { return Vorgangsdruck_Angebot(false, true, false); },
            { "Anzeigen 0 7001 0 PREVIEW", "Drucken 1" } },
        { "dialog with save", [] { return Vorgangsdruck_Auftrag(false, true, true); },
            { "Anzeigen 1 7001 0 PREVIEW", "Drucken 0" } },
        { "silent without save", [] { return Vorgangsdruck_RechnungAlsLieferschein(false, false, false); },
            { "Anzeigen 4 7201 0 PREVIEW", "Drucken 3" } },
        { "purchase order without dialog", [] { return Vorgangsdruck_Bestellung(false, false); },
            { "Anzeigen 6 0 0 PREVIEW", "Drucken 2" } },
        { "dunning letters", [] { return Vorgangsdruck_MahnungenKundenKonten(false); },
            { "Anzeigen 8 0 0 PREVIEW", "Drucken 0" } },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // SetUp clears the record once per test, but the rows here share one test.
        FakeSeitenansicht::aufrufe.clear();
        EXPECT_EQ(f.routine(), 1);
        QStringList soll = f.soll;
        // Prepending twice reverses the order, so the full list reads "Bearbeitung 0",
        // "Textvorlage 0", then the row's own calls.
        soll.prepend(QStringLiteral("Textvorlage 0"));
        soll.prepend(QStringLiteral("Bearbeitung 0"));
        EXPECT_EQ(FakeSeitenansicht::aufrufe, soll);
    }
}

TEST_F(VorgangsdruckTest, ThePreviewShowsTheWindowAndRemembersItsPlace)
{
    struct Fall
    {
        const char* name;
        std::function<int()> routine;
        const char* caption;
        bool drucken; // the user prints from the preview
        int ergebnis;
    };
    const Fall faelle[] = {
        { "invoice", [] { return Vorgangsdruck_Rechnung(true, true, false); }, "Seitenansicht Rechnung", false, 1 },
        { "invoice as delivery note", [] { return Vorgangsdruck_RechnungAlsLieferschein(true, true, false); },
            "Seitenansicht Lieferschein", false, 1 },
        { "delivery note", [] { return Vorgangsdruck_Lieferschein(true, false, false); }, "Seitenansicht Lieferschein",
            false, 1 },
        // a dunning level is raised only with its letter: the preview tells whether one went out
        { "dunning letters closed unprinted", [] { return Vorgangsdruck_MahnungenOffeneRechnungen(true); },
            "Seitenansicht Mahnung", false, 0 },
        { "dunning letters printed", [] { return Vorgangsdruck_MahnungenOffeneRechnungen(true); },
            "Seitenansicht Mahnung", true, 1 },
        { "account letters closed unprinted", [] { return Vorgangsdruck_MahnungenKundenKonten(true); },
            "Seitenansicht Mahnung", false, 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        FakeSeitenansicht::aufrufe.clear();
        ui::test::ModalScript dialoge;
        // Runs while the routine is inside its modal dialog, so the form can be checked and
        // operated before the routine returns.
        dialoge.on(QStringLiteral("FormVorgangsdruck"), [&](QDialog& d) {
            auto& form = static_cast<TFormVorgangsdruck&>(d);
            EXPECT_EQ(form.windowTitle(), QString::fromUtf8(f.caption));
            if (std::string(f.name) == "invoice") {
                // Only the first row sets a size. The form built at the end of the test can have
                // 900 by 700 only if it was saved on closing and the later rows left it as it was.
                form.setGeometry(40, 50, 900, 700);
                EXPECT_TRUE(form.grab().save(
                    QString::fromStdString(testing_support::TestOutputFile("documents/editor", "vorgangsdruck.png"))));
            }
            // Calls the page view directly, which makes the fake answer true from Ausgegeben; the
            // dunning row then returns 1 instead of 0.
            if (f.drucken)
                form.FrameSeitenansicht->DruckAusfuehren(TSeitenansicht::Druck::Drucken);
            // Ends the modal dialog; without it the routine would not come back.
            form.ActionSchliessen->trigger();
        });
        // the documents' preview returns 1 whether or not the user printed
        EXPECT_EQ(f.routine(), f.ergebnis);
        EXPECT_EQ(FakeSeitenansicht::aufrufe.join(QLatin1Char(' ')).contains(QStringLiteral("Drucken")), f.drucken);
    }
    ASSERT_TRUE(QFile::exists(TFormVorgangsdruck::Einstellungsdatei()));
    // A new form that has only the settings file to take its size from.
    TFormVorgangsdruck form;
    form.show();
    EXPECT_EQ(form.size(), QSize(900, 700));
}

TEST_F(VorgangsdruckTest, ADocumentThatCannotBeBuiltShowsNoWindow)
{
    // The page view now refuses to show the document. The routine has to report 255, which differs
    // from the 0 of a preview closed unprinted.
    FakeSeitenansicht::gelingt = false;
    // no scripted dialog: a window shown would fail the test
    ui::test::ModalScript dialoge;
    EXPECT_EQ(Vorgangsdruck_Rechnung(true, true, false), 255);
    // With no factory there is no page view at all; printing without preview must give the same
    // 255.
    SeitenansichtErzeugen() = nullptr;
    EXPECT_EQ(Vorgangsdruck_Rechnung(false, true, true), 255);
}
