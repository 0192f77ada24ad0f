/*
 * Drives MeldungsFrageAnzeigen from outside: prepares a program folder, answers the dialog through
 * a modal script and checks the returned number and what ends up in the answers file. Each case
 * gets its own ProgramFolder, so an answer remembered in one case cannot silence the dialog in the
 * next. The tests cover a stored answer, a fresh question, a "no" that is not kept, and an
 * exception while the dialog is open.
 */
#include "velmaro/core/dialogs/uFormMeldungsFrage.h"

#include "platform/rtl/IniFile.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/ActionButton.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

std::string s(const QString& q)
{
    return q.toStdString();
}

// The fallback "<fehlt>" tells a key that was never written apart from a stored "true" or "false".
QString gemerkt(const QString& key)
{
    return rtl::IniFile::read(MeldungenIniDatei(), "Meldungen", key, "<fehlt>");
}

} // namespace

// Any non-empty stored value suppresses the dialog, but only the exact, case-sensitive text "true"
// counts as yes. So "ja" and "TRUE" both give 0 without a question.
TEST(MeldungsFrage, RememberedAnswerReturnsWithoutAsking)
{
    struct Case
    {
        const char* stored;
        int kind;
        int want;
    } cases[] = {
        { "true", 4, 1 },
        { "true", 1, 1 }, // also when the caller now passes another kind
        { "false", 4, 0 },
        { "ja", 4, 0 },
        { "TRUE", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        testing_support::ProgramFolder home;
        // The file must exist before the call, because the stored answer is looked up before a
        // dialog is created.
        home.writeFile("Settings/Meldungen.ini", std::string("[Meldungen]\nFrage1=") + c.stored + "\n");
        ui::test::MessageScript boxes; // no box,
        ui::test::ModalScript modals; // no dialog may open
        EXPECT_EQ(MeldungsFrageAnzeigen("Frage1", "Wirklich?", "Beschreibung", c.kind, true), c.want);
        EXPECT_TRUE(modals.opened().isEmpty());
    }
}

TEST(MeldungsFrage, DialogAnswersAndWhatIsRemembered)
{
    enum How { Ok, Abbrechen, Close };
    struct Case
    {
        const char* name;
        // Kind 7 in the last row matches neither labelled kind, so the buttons keep the captions
        // from the dialog's constructor.
        int kind;
        How how;
        bool tick;
        bool rememberNo;
        // Traced for "schließen, gemerkt": closing the window yields a result other than mrOk, so
        // the answer is 0. The box is ticked and rememberNo is true, so "false" is stored.
        int want;
        const char* stored; // "<fehlt>": nothing written
        const char* okCaption;
        const char* cancelCaption;
    } cases[] = {
        { "ja, gemerkt", 4, Ok, true, false, 1, "true", "Ja", "Nein" },
        { "ok, nicht gemerkt", 1, Ok, false, true, 1, "<fehlt>", "OK", "Abbrechen" },
        { "nein, gemerkt", 4, Abbrechen, true, true, 0, "false", "Ja", "Nein" },
        { "nein ohne Merken-Wunsch", 4, Abbrechen, true, false, 0, "<fehlt>", "Ja", "Nein" },
        { "schließen, gemerkt", 7, Close, true, true, 0, "false", "OK", "Abbrechen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ProgramFolder home; // fresh: not even the Settings folder exists
        ui::test::ModalScript modals;
        modals.on("FormMeldungsFrage", [&](QDialog& d) {
            // Checked while the dialog is open: the wait cursor used during its construction must
            // be gone by then.
            EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
            EXPECT_EQ(s(d.windowTitle()), "Achtung...");
            EXPECT_EQ(d.size(), QSize(321, 162));
            EXPECT_EQ(s(ui::test::find<QLabel>(d, "LabelFrage")->text()), "Wirklich löschen?");
            EXPECT_EQ(s(ui::test::find<QLabel>(d, "LabelBeschreibung")->text()), "Alle Daten gehen verloren.");
            auto* box = ui::test::find<QCheckBox>(d, "cxCheckBoxKeineAnzeige");
            EXPECT_EQ(s(box->text()), "Meldung zukünftig nicht mehr anzeigen");
            EXPECT_FALSE(box->isChecked());
            EXPECT_TRUE(ui::test::find<ui::ActionButton>(d, "RzBitBtnOK")->text().startsWith(c.okCaption));
            EXPECT_TRUE(ui::test::find<ui::ActionButton>(d, "RzBitBtnAbbrechen")->text().startsWith(c.cancelCaption));
            // The tick has to be set before the dialog ends, since the box is read once the modal
            // call returns.
            box->setChecked(c.tick);
            if (c.how == Ok)
                ui::test::click(ui::test::find<ui::ActionButton>(d, "RzBitBtnOK"));
            else if (c.how == Abbrechen)
                ui::test::trigger(d, "ActionAbbrechen");
            else
                ui::test::closeWindow(&d);
        });
        EXPECT_EQ(
            MeldungsFrageAnzeigen("Loeschen1", "Wirklich löschen?", "Alle Daten gehen verloren.", c.kind, c.rememberNo),
            c.want);
        EXPECT_EQ(s(gemerkt("Loeschen1")), c.stored);
        EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
    }
}

// Ticking the box is not enough for a "no": without merkeNein nothing is written, so the second
// call finds no stored answer and opens the dialog again.
TEST(MeldungsFrage, ANegativeAnswerNotRememberedAsksAgain)
{
    testing_support::ProgramFolder home;
    ui::test::ModalScript modals;
    auto abbrechen = [](QDialog& d) {
        ui::test::find<QCheckBox>(d, "cxCheckBoxKeineAnzeige")->setChecked(true);
        ui::test::trigger(d, "ActionAbbrechen");
    };
    modals.on("FormMeldungsFrage", abbrechen).on("FormMeldungsFrage", abbrechen);
    EXPECT_EQ(MeldungsFrageAnzeigen("F", "Frage?", "", 4, false), 0);
    EXPECT_EQ(MeldungsFrageAnzeigen("F", "Frage?", "", 4, false), 0);
    EXPECT_EQ(modals.opened().size(), 2);
}

TEST(MeldungsFrage, AnErrorWhileShowingGives255)
{
    testing_support::ProgramFolder home;
    ui::test::ModalScript modals;
    // The exception starts inside the modal call, so it passes through the dialog code into the
    // catch block, which reports it and returns 255.
    modals.on("FormMeldungsFrage", [](QDialog&) { throw std::runtime_error("kaputt"); });
    ui::test::MessageScript boxes;
    boxes.expect("Fehler in der Funktion: uFormMeldungsFrage.MeldungsFrageAnzeigen", ui::Ok);
    EXPECT_EQ(MeldungsFrageAnzeigen("F", "Frage?", "", 4, true), 255);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(s(boxes.shown()[0].caption), "Fehler...");
    EXPECT_EQ(boxes.shown()[0].icon, ui::Icon::Error);
    EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
    // The exception comes before the code that stores an answer, so not even the file is created.
    EXPECT_FALSE(QFileInfo::exists(MeldungenIniDatei()));
}

TEST(MeldungsFrage, Screenshot)
{
    testing_support::ProgramFolder home;
    ui::test::ModalScript modals;
    modals.on("FormMeldungsFrage", [](QDialog& d) {
        EXPECT_TRUE(
            ui::test::grabTo(&d, QString::fromStdString(testing_support::TestOutputFile("core", "meldungsfrage.png"))));
        // The box stays unticked, so this yes returns 1 without storing anything.
        ui::test::trigger(d, "ActionOK");
    });
    EXPECT_EQ(MeldungsFrageAnzeigen("S", "Möchten Sie die Vorlagen jetzt aktualisieren?",
                  "Es wurden neue Druckvorlagen gefunden. Die bisherigen Vorlagen werden dabei "
                  "überschrieben.",
                  4, true),
        1);
}
