/*
 * Checks the standard message routines at the point where they hand over a request for a box, and
 * the decision logic for closing an editing window. MessageScript supplies the answers and records
 * the requests, so no box waits for a user. What the routines show depends on a process-wide
 * binding set with SetzeStandardmeldungenAnbindung, which the tests exchange for one of their own.
 * One test builds a real QMessageBox from such a request, and the last one records which callbacks
 * BearbeitungBeenden runs.
 */
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

std::string s(const QString& q)
{
    return q.toStdString();
}

// Connects a main data module with a dictionary that marks what it translated.
class MitDataModule
{
public:
    // Installs the binding for the lifetime of the object and keeps the one it replaces. Without
    // mitWoerterbuch no translation function is set, and the texts are expected to come through
    // unchanged.
    explicit MitDataModule(bool mitWoerterbuch = true)
    {
        TStandardmeldungenAnbindung a;
        a.AnwendungsName = [] { return QStringLiteral("Velmaro Test Edition"); };
        a.DataModuleMainExistiert = [] { return true; };
        // The angle brackets show exactly which pieces went through the translation, and also how
        // they were nested.
        if (mitWoerterbuch)
            a.Uebersetzen = [](const QString& t) { return QStringLiteral("<") + t + QStringLiteral(">"); };
        previous_ = SetzeStandardmeldungenAnbindung(a);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
    // the binding does not leak into later tests.
    ~MitDataModule() { SetzeStandardmeldungenAnbindung(previous_); }

private:
    TStandardmeldungenAnbindung previous_;
};

} // namespace

// Covers the connected state: every caption is the application name from the binding, and each
// routine returns the chosen button as an int.
TEST(Standardmeldungen, TextsCaptionsIconsAndButtons)
{
    MitDataModule dm(false); // no dictionary file: texts unchanged
    struct Case
    {
        const char* name;
        std::function<int()> call;
        ui::Button answer;
        ui::Icon icon;
        // The whole set of buttons is compared as one value, so a missing or an additional button
        // fails the case.
        unsigned buttons;
        const char* text;
    } cases[] = {
        { "Geaendert", [] { return MeldungDatensatzGeaendert(nullptr); }, ui::Cancel, ui::Icon::Question,
            ui::buttons(ui::Yes, ui::No, ui::Cancel),
            "Sie haben Änderungen an den Daten vorgenommen.\n\nMöchten Sie diese Änderungen speichern?" },
        { "Loeschen", [] { return MeldungDatensatzLoeschen(); }, ui::Yes, ui::Icon::Question,
            ui::buttons(ui::Yes, ui::No), "Möchten Sie die ausgewählten Daten wirklich löschen?" },
        { "Unvollstaendig", [] { return MeldungDatensatzUnvollstaendig("Bezeichnung"); }, ui::Ok, ui::Icon::Error,
            ui::buttons(ui::Ok),
            "Die Eingaben im Feld 'Bezeichnung' sind unvollständig oder fehlerhaft.\n\nBitte überprüfen Sie Ihre "
            "Eingaben." },
        { "Exception", [] { return MeldungException("Speichern fehlgeschlagen.", "lock conflict"); }, ui::Ok,
            ui::Icon::Error, ui::buttons(ui::Ok), "Speichern fehlgeschlagen.\n\n(lock conflict)" },
        { "Meldung", [] { return MeldungAnzeigen("Kein Drucker."); }, ui::Ok, ui::Icon::Error, ui::buttons(ui::Ok),
            "Kein Drucker." },
        { "Hinweis", [] { return HinweisAnzeigen("Gespeichert."); }, ui::Ok, ui::Icon::Information, ui::buttons(ui::Ok),
            "Gespeichert." },
        { "Frage", [] { return FrageAnzeigen_JaNein("Weiter?"); }, ui::No, ui::Icon::Question,
            ui::buttons(ui::Yes, ui::No), "Weiter?" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::MessageScript boxes;
        boxes.expect(c.text, c.answer);
        EXPECT_EQ(c.call(), static_cast<int>(c.answer));
        // An ASSERT rather than an EXPECT, because the next line reads the first element and must
        // not run on an empty list.
        ASSERT_EQ(boxes.shown().size(), 1);
        const ui::MessageRequest& r = boxes.shown()[0];
        EXPECT_EQ(s(r.caption), "Velmaro Test Edition");
        EXPECT_EQ(r.icon, c.icon);
        EXPECT_EQ(r.buttons, c.buttons);
        // Line breaks are normalised first, so the table can use plain \n whatever form the
        // routine puts into the request.
        EXPECT_EQ(s(ui::normalizeLineBreaks(r.text)), c.text);
        // the callers name no buttons: the seam's rule applies
        EXPECT_EQ(r.defaultButton, ui::NoButton);
        EXPECT_EQ(r.escapeButton, ui::NoButton);
    }
}

TEST(Standardmeldungen, PartsAreTranslatedOneByOneDetailIsNot)
{
    MitDataModule dm;
    ui::test::MessageScript boxes;
    // Short fragments are enough here, as the translated texts carry added brackets; the full
    // texts are compared below.
    boxes.expect("Feld", ui::Ok).expect("Fehler", ui::Ok).expect("Weiter", ui::Yes);
    MeldungDatensatzUnvollstaendig("Bezeichnung");
    MeldungException("Fehler", "Detail");
    FrageAnzeigen_JaNein("Weiter?");
    ASSERT_EQ(boxes.shown().size(), 3);
    // the dictionary got the sentence with %s, the field name, and the second sentence
    EXPECT_EQ(s(ui::normalizeLineBreaks(boxes.shown()[0].text)),
        "<Die Eingaben im Feld '<Bezeichnung>' sind unvollständig oder fehlerhaft.>\n\n"
        "<Bitte überprüfen Sie Ihre Eingaben.>");
    // The second argument of MeldungException is a technical detail and stays untranslated:
    // "Fehler" gets brackets, "(Detail)" does not.
    EXPECT_EQ(s(ui::normalizeLineBreaks(boxes.shown()[1].text)), "<Fehler>\n\n(Detail)");
    EXPECT_EQ(s(boxes.shown()[2].text), "<Weiter?>");
}

TEST(Standardmeldungen, WithoutMainDataModuleFixedCaptionsAndNoTranslation)
{
    // Only the translation function is set, neither the application name nor the data module
    // check. The expected texts have no brackets, which shows that a translator alone has no
    // effect without a main data module.
    TStandardmeldungenAnbindung a;
    a.Uebersetzen = [](const QString& t) { return QStringLiteral("<") + t + QStringLiteral(">"); };
    TStandardmeldungenAnbindung previous = SetzeStandardmeldungenAnbindung(a);
    struct Case
    {
        const char* name;
        std::function<int()> call;
        ui::Button answer;
        const char* caption;
        // HinweisAnzeigen is expected with the Error icon in this state, whereas the connected
        // table above expects Information.
        ui::Icon icon;
        unsigned buttons;
        const char* text;
    } cases[] = {
        { "Exception", [] { return MeldungException("Start fehlgeschlagen", "x"); }, ui::Ok, "Anwendungsfehler...",
            ui::Icon::Error, ui::buttons(ui::Ok), "Start fehlgeschlagen\n\n(x)" },
        { "Meldung", [] { return MeldungAnzeigen("Kein Zugriff"); }, ui::Ok, "Anwendungsfehler...", ui::Icon::Error,
            ui::buttons(ui::Ok), "Kein Zugriff" },
        { "Hinweis", [] { return HinweisAnzeigen("Bitte warten"); }, ui::Ok, "Hinweis...", ui::Icon::Error,
            ui::buttons(ui::Ok), "Bitte warten" },
        { "Frage", [] { return FrageAnzeigen_JaNein("Fortfahren?"); }, ui::No, "Frage...", ui::Icon::Question,
            ui::buttons(ui::Yes, ui::No), "Fortfahren?" },
        // the other routines keep the application's caption, untranslated
        { "Loeschen", [] { return MeldungDatensatzLoeschen(); }, ui::No, "Velmaro Business Software",
            ui::Icon::Question, ui::buttons(ui::Yes, ui::No), "Möchten Sie die ausgewählten Daten wirklich löschen?" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::MessageScript boxes;
        boxes.expect(c.text, c.answer);
        EXPECT_EQ(c.call(), static_cast<int>(c.answer));
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(s(boxes.shown()[0].caption), c.caption);
        EXPECT_EQ(boxes.shown()[0].icon, c.icon);
        EXPECT_EQ(boxes.shown()[0].buttons, c.buttons);
    }
    SetzeStandardmeldungenAnbindung(previous);
}

// The box a user sees, built the way production builds it (not executed).
TEST(Standardmeldungen, ProductionBoxScreenshot)
{
    MitDataModule dm(false);
    std::unique_ptr<QMessageBox> box;
    // The handler takes the place of the display: it builds the box, keeps it in the local
    // variable and answers Yes at once, so the call returns without a modal loop.
    ui::MessageHandler previous = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        box = ui::buildMessageBox(r);
        return ui::Yes;
    });
    EXPECT_EQ(MeldungDatensatzGeaendert(nullptr), ui::Yes);
    // The handler refers to the local box, so it is replaced before the assertion below can leave
    // the test.
    ui::setMessageHandler(previous);
    ASSERT_TRUE(box);
    box->show();
    EXPECT_EQ(s(box->windowTitle()), "Velmaro Test Edition");
    // The request names neither a default nor an escape button; both are chosen while the box is
    // built, here "Ja" and "Abbrechen" from Yes, No and Cancel.
    EXPECT_EQ(s(box->defaultButton()->text()), "Ja");
    EXPECT_EQ(s(box->escapeButton()->text()), "Abbrechen");
    EXPECT_TRUE(ui::test::grabTo(
        box.get(), QString::fromStdString(testing_support::TestOutputFile("core", "meldung_geaendert.png"))));
    box->hide();
}

// The close of an editing window: which way each button and answer goes.
TEST(BearbeitungBeenden, OkCancelAndCloseBox)
{
    // One row is one way of closing the window. In rows that expect no question, antwort is still
    // filled in, so an unwanted question would show up as an "F".
    struct Fall
    {
        bool ok, abgebrochen, offen, ohneFrageSpeichern;
        int antwort; // of the question, when asked
        bool speichernGelingt;
        // Read by position: F, S and V or a dash, then whether the window may close. Traced for
        // "FS-ja": the close box with open changes asks, Yes runs the save, the save succeeds,
        // nothing is discarded and the window closes.
        const char* erwartet; // asked, saved, discarded, closes, *gespeichert
    } faelle[] = {
        { true, false, true, false, ui::No, true, "-S-ja" }, // OK saves without asking
        { true, false, false, false, ui::No, false, "-S-nein" }, // a failed save keeps it open
        { false, true, true, true, ui::Yes, true, "--Vja" }, // Cancel discards without asking
        { false, false, true, false, ui::Yes, true, "FS-ja" }, // close box: Yes saves
        { false, false, true, true, ui::No, true, "F-Vja" }, // No discards
        { false, false, true, true, ui::Cancel, true, "F--nein" }, // Cancel stays open
        { false, false, false, true, ui::Cancel, true, "-S-ja" }, // nothing open: as the window says
        { false, false, false, false, ui::Cancel, true, "--Vja" },
    };
    for (const Fall& f : faelle) {
        std::string weg;
        bool gespeichert = false;
        // With nothing open and neither OK nor Cancel, ohneFrageSpeichern decides alone: true
        // saves, false discards, both without asking.
        const bool schliesst = BearbeitungBeenden(
            f.ok, f.abgebrochen, f.offen, f.ohneFrageSpeichern,
            [&] {
                weg += 'F';
                return f.antwort;
            },
            [&] {
                weg += 'S';
                return f.speichernGelingt;
            },
            [&] { weg += 'V'; }, &gespeichert);
        // Only the presence of each letter counts, so neither the order of the callbacks nor a
        // repeated call is checked here.
        const std::string wege = std::string(weg.find('F') != std::string::npos ? "F" : "-")
            + (weg.find('S') != std::string::npos ? "S" : "-") + (weg.find('V') != std::string::npos ? "V" : "-");
        EXPECT_EQ(wege + (schliesst ? "ja" : "nein"), f.erwartet) << f.erwartet;
        // The flag is compared only when the window closes. In the row with the failed save the S
        // callback ran, yet nothing was saved.
        if (schliesst) {
            EXPECT_EQ(gespeichert, weg.find('S') != std::string::npos) << f.erwartet;
        }
    }
}
