/*
 * Exercises the screen helpers of the ui layer: message boxes, modal dialogs, the wait cursor,
 * colours, balloons, activation and command tables. Boxes and dialogs are never answered by a
 * person. A MessageScript or ModalScript on the stack takes them over, answers from what the test
 * registered beforehand, and reports leftovers when it goes out of scope. The dialog tests share
 * TestForm, which logs its hooks as text so that the order of calls can be compared as one string.
 * Several helpers set process-wide state such as the activation hook, cursor presenter or main
 * window, so a test that changes one puts it back before its locals die.
 */
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Frame.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "testing/TempDir.h"

using namespace ui;

namespace {

// Turns Qt text into std::string, so that it compares with plain literals and gtest prints it
// readably on a failure.
std::string s(const QString& q)
{
    return q.toStdString();
}

} // namespace

// ---------------------------------------------------------------- message seam

TEST(MessageSeam, DefaultAndEscapeButtons)
{
    // Each row gives the button set with the caller's wishes, then the buttons that must result.
    // Without a wish, Yes/No/Cancel resolves to Yes and Cancel; asking for No and Yes on a Yes/No
    // box swaps the two roles; asking for Yes and No on a box with Ok alone falls back to Ok for
    // both.
    struct Case
    {
        unsigned set;
        Button def, esc; // as asked by the caller
        Button wantDef, wantEsc; // as resolved
    } cases[] = {
        { buttons(Yes, No, Cancel), NoButton, NoButton, Yes, Cancel }, { buttons(Ok), NoButton, NoButton, Ok, Ok },
        { buttons(Yes, No), NoButton, NoButton, Yes, No }, { buttons(Ok, Cancel), NoButton, NoButton, Ok, Cancel },
        { buttons(Abort, Retry, Ignore), NoButton, NoButton, Abort, Ignore }, { buttons(Yes, No), No, Yes, No, Yes },
        { buttons(Ok), Yes, No, Ok, Ok }, // named buttons that are not there do not count
    };
    for (const Case& c : cases) {
        MessageRequest r { Icon::Question, "Cap", "Text", c.set, c.def, c.esc };
        SCOPED_TRACE(c.set);
        EXPECT_EQ(defaultButtonOf(r), c.wantDef);
        EXPECT_EQ(escapeButtonOf(r), c.wantEsc);
        // the production box carries the same rule
        auto box = buildMessageBox(r);
        // Both pointers are dereferenced below, so a missing button has to end the test here
        // instead of crashing it.
        ASSERT_TRUE(box->defaultButton());
        ASSERT_TRUE(box->escapeButton());
        EXPECT_EQ(s(box->defaultButton()->text()), s(buttonCaption(c.wantDef)));
        // The property holds the Button value behind the widget; it identifies the button
        // independently of its translated caption.
        EXPECT_EQ(box->defaultButton()->property("uiButton").toUInt(), static_cast<unsigned>(c.wantDef));
        EXPECT_EQ(box->escapeButton()->property("uiButton").toUInt(), static_cast<unsigned>(c.wantEsc));
    }
}

TEST(MessageSeam, ProductionBoxTextsAndResults)
{
    // The text mixes both two-character line breaks, \r\n and \n\r; each must come out as a single
    // \n, not as an empty line in between.
    MessageRequest r { Icon::Error, "Velmaro", "Zeile 1\r\nZeile 2\n\rZeile 3", buttons(Yes, No, Cancel) };
    auto box = buildMessageBox(r);
    EXPECT_EQ(s(box->windowTitle()), "Velmaro");
    EXPECT_EQ(s(box->text()), "Zeile 1\nZeile 2\nZeile 3");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    QStringList captions;
    for (QAbstractButton* b : box->buttons())
        captions << b->text();
    // The order of the buttons in a QMessageBox depends on the platform's layout, so the captions
    // are sorted before they are compared.
    captions.sort();
    EXPECT_EQ(s(captions.join(",")), "Abbrechen,Ja,Nein");
    // a click maps back to the system's result; no click means the escape button
    EXPECT_EQ(messageBoxResult(*box), Cancel);
    // The box is never executed; a click on the button, found by its object name, is enough to
    // change the result from the escape button to No.
    auto* no = box->findChild<QPushButton*>("Button7");
    ASSERT_TRUE(no);
    no->click();
    EXPECT_EQ(messageBoxResult(*box), No);
    // Pairs are taken as one break before single characters: \n\r, \r\n and the lone \r give three
    // breaks between four letters.
    EXPECT_EQ(normalizeLineBreaks("a\n\rb\r\nc\rd"), QString("a\nb\nc\nd"));
}

TEST(MessageScript, AnswersInOrderAndRecords)
{
    // While it lives, the script answers showMessage in place of a real box. An expectation
    // matches on a part of the text, so "wirklich löschen?" fits the longer question, and each one
    // is used up by the box it answers.
    test::MessageScript boxes;
    boxes.expect("wirklich löschen?", Yes).expect("Zeile eins\nZeile zwei", No).expect("Hinweis...", Ok);
    EXPECT_EQ(showMessage({ Icon::Question, "Velmaro", "Möchten Sie das wirklich löschen?", buttons(Yes, No) }), Yes);
    // line breaks in either form match
    EXPECT_EQ(showMessage({ Icon::Question, "Velmaro", "Zeile eins\n\rZeile zwei", buttons(Yes, No) }), No);
    // the caption counts as well
    EXPECT_EQ(showMessage({ Icon::Error, "Hinweis...", "irgendwas", buttons(Ok) }), Ok);
    ASSERT_EQ(boxes.shown().size(), 3);
    // The record keeps the text as the caller passed it; line breaks are evened out for the
    // matching alone.
    EXPECT_EQ(s(boxes.shown()[1].text), "Zeile eins\n\rZeile zwei");
    EXPECT_EQ(boxes.pending(), 0);
}

namespace {

// The script lives inside the function so that its whole life, destructor included, falls within
// the statement whose failures EXPECT_NONFATAL_FAILURE collects.
Button unexpectedBox()
{
    test::MessageScript boxes;
    return showMessage({ Icon::Question, "Frage...", "Speichern?", buttons(Yes, No, Cancel) });
}

// EXPECT_NONFATAL_FAILURE accepts exactly one failure. The second box therefore has to use up the
// expectation, or the script would add a "not shown" failure of its own at the end of the
// function.
Button wrongBox()
{
    test::MessageScript boxes;
    boxes.expect("Löschen", Yes);
    Button b = showMessage({ Icon::Question, "Frage...", "Speichern?", buttons(Yes, No) });
    // the expectation stays for the box that really comes
    showMessage({ Icon::Question, "Frage...", "Löschen?", buttons(Yes, No) });
    return b;
}

// No box is shown at all, so the failure can come from nowhere but the script's end of life, when
// it reports unused expectations.
void boxNeverShown()
{
    test::MessageScript boxes;
    boxes.expect("kommt nie", Ok);
}

} // namespace

TEST(MessageScript, UnexpectedBoxFailsAndGetsItsEscapeButton)
{
    // The non-fatal form of the macro may use local variables, which lets the answer be checked
    // after the failure has been caught. Yes/No/Cancel yields Cancel and Yes/No yields No, the
    // same escape rule as for a real box.
    Button answer = NoButton;
    EXPECT_NONFATAL_FAILURE(answer = unexpectedBox(), "unexpected message box [Frage...] \"Speichern?\"");
    EXPECT_EQ(answer, Cancel);
    EXPECT_NONFATAL_FAILURE(answer = wrongBox(), "expected one containing \"Löschen\"");
    EXPECT_EQ(answer, No);
    EXPECT_NONFATAL_FAILURE(boxNeverShown(), "expected but not shown: \"kommt nie\"");
}

TEST(MessageScript, NestedScriptsRestoreThePreviousHandler)
{
    test::MessageScript outer;
    outer.expect("außen", Ok);
    {
        // The inner script takes the handler over and gives it back at the end of the block. The
        // outer one must see neither the inner box nor its answer, hence a single entry in its
        // record.
        test::MessageScript inner;
        inner.expect("innen", Yes);
        EXPECT_EQ(showMessage({ Icon::Question, "", "innen", buttons(Yes, No) }), Yes);
    }
    EXPECT_EQ(showMessage({ Icon::Information, "", "außen", buttons(Ok) }), Ok);
    EXPECT_EQ(outer.shown().size(), 1);
}

// ---------------------------------------------------------------- modal seam

namespace {

// A small dialog with two edits and the usual footer. It writes one word to the log for each hook,
// so a test can check both that a hook ran and when. Its object name matters: ModalScript picks
// the callback for a dialog by that name.
class TestForm : public DialogBase
{
public:
    explicit TestForm(const QString& name, QWidget* parent = nullptr)
        : DialogBase(parent)
    {
        setObjectName(name);
        // The callback runs for both actions and before the close query, which is why "button"
        // precedes "query" in the expected logs. Abbrechen is given mrAbort and so closes with 3,
        // where Escape or the window's close button gives 2.
        std::tie(ActionOK, ActionAbbrechen)
            = addOkCancel("ActionOK", "OK", "ActionAbbrechen", "Abbrechen", mrAbort, [this] { log << "button"; });
        Edit1 = make<QLineEdit>(clientArea(), "Edit1");
        Edit2 = make<QLineEdit>(clientArea(), "Edit2");
        auto* l = new QVBoxLayout(clientArea());
        l->addWidget(Edit1);
        l->addWidget(Edit2);
        // The last argument makes this the default button. The object names are what the tests
        // look the buttons up by.
        addFooterButton(ActionOK, "RzBitBtnOK", true);
        addFooterButton(ActionAbbrechen, "RzBitBtnAbbrechen");
    }
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    // Tests set this from outside to make the next close query say no.
    bool refuseClose = false;
    QStringList log;

protected:
    void FormShow() override { log << "show"; }
    void FormActivate() override { log << "activate"; }
    void FormDeactivate() override { log << "deactivate"; }
    // Logs before it decides, so a refused close leaves a "query" entry without a "close" entry
    // after it.
    void FormCloseQuery(int r, bool& canClose) override
    {
        log << QString("query %1").arg(r);
        canClose = !refuseClose;
    }
    void FormClose(int r) override { log << QString("close %1").arg(r); }
};

} // namespace

TEST(ModalScript, NestedDialogsReturnTheirResults)
{
    test::ModalScript modals;
    int innerResult = 0;
    // The callback runs while the dialog is open inside execModal, so it may open a further dialog
    // itself.
    modals.on("FormAussen", [&](QDialog& outer) {
        EXPECT_TRUE(outer.isVisible());
        TestForm inner("FormInnen", &outer);
        // This call returns only after the callback for FormInnen has set 21. The outer dialog is
        // still open then and gets its own result in the next line, so the two results must not
        // mix.
        innerResult = execModal(inner);
        static_cast<TestForm&>(outer).setModalResult(20);
    });
    modals.on("FormInnen", [](QDialog& d) { static_cast<TestForm&>(d).setModalResult(21); });
    TestForm outer("FormAussen");
    EXPECT_EQ(execModal(outer), 20);
    EXPECT_EQ(innerResult, 21);
    EXPECT_EQ(s(modals.opened().join(",")), "FormAussen,FormInnen");
    EXPECT_EQ(s(outer.log.join(",")), "show,query 20,close 20");
}

TEST(ModalScript, ADialogStaysOnTheScreenAlsoWhenItGrows)
{
    // The available geometry leaves out areas such as a task bar. It is compared with the frame
    // geometry, so the title bar and borders have to fit as well, not just the contents.
    const QRect schirm = QGuiApplication::primaryScreen()->availableGeometry();
    test::ModalScript modals;
    QRect gezeigt, gewachsen;
    modals.on("FormGross", [&](QDialog& d) {
        // placed below the screen's middle and taller than the screen
        d.move(schirm.center());
        // On a screen 800 high this asks for 1000, starting at the middle; moving the dialog
        // cannot be enough, it has to shrink too.
        d.resize(300, schirm.height() + 200);
        d.show();
        test::processEvents();
        gezeigt = d.frameGeometry();
        // a page that needs more room makes it grow at its place
        d.move(schirm.left(), schirm.bottom() - 100);
        // With its top 100 above the lower edge, a height of 400 would reach about 300 beyond the
        // screen. The events must be processed before the geometry is read, as the correction may
        // follow the resize.
        d.resize(320, 400);
        test::processEvents();
        gewachsen = d.frameGeometry();
        d.reject();
    });
    TestForm form("FormGross");
    execModal(form);
    EXPECT_TRUE(schirm.contains(gezeigt))
        << gezeigt.x() << "," << gezeigt.y() << " " << gezeigt.width() << "x" << gezeigt.height();
    EXPECT_TRUE(schirm.contains(gewachsen))
        << gewachsen.x() << "," << gewachsen.y() << " " << gewachsen.width() << "x" << gewachsen.height();
}

namespace {

// Nothing is registered for this name, yet execModal must come back: the script reports the dialog
// and ends it with 2, the result of a plain close.
int unscriptedDialog()
{
    test::ModalScript modals;
    TestForm form("FormOhneSkript");
    return execModal(form);
}

// The callback exists but does nothing, so the dialog would wait for ever; the script has to
// notice this after the callback and close it.
int dialogLeftOpen()
{
    test::ModalScript modals;
    modals.on("FormOffen", [](QDialog&) {});
    TestForm form("FormOffen");
    return execModal(form);
}

void dialogNeverOpened()
{
    test::ModalScript modals;
    modals.on("FormNie", [](QDialog&) {});
}

} // namespace

TEST(ModalScript, FailuresNameTheDialog)
{
    int r = 0;
    EXPECT_NONFATAL_FAILURE(r = unscriptedDialog(), "unscripted dialog opened: \"FormOhneSkript\"");
    EXPECT_EQ(r, 2);
    EXPECT_NONFATAL_FAILURE(r = dialogLeftOpen(), "dialog still open: \"FormOffen\"");
    EXPECT_EQ(r, 2);
    EXPECT_NONFATAL_FAILURE(dialogNeverOpened(), "dialog expected but not opened: FormNie");
}

TEST(DialogBase, ResultsActionsAndCloseQuery)
{
    // The log column fixes the order of the hooks. In the last row the first trigger gives
    // "button,query 1" and is refused, the second gives "button,query 1,close 1"; the form is
    // shown just once, so "show" does not repeat.
    struct Case
    {
        const char* how;
        bool refuseFirst;
        int want;
        const char* log;
    } cases[] = {
        { "ActionOK", false, 1, "show,button,query 1,close 1" },
        { "ActionAbbrechen", false, 3, "show,button,query 3,close 3" },
        { "close", false, 2, "show,query 2,close 2" },
        { "escape", false, 2, "show,query 2,close 2" },
        // a refused close keeps the form open; the second try closes it
        { "ActionOK", true, 1, "show,button,query 1,button,query 1,close 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A new script and a new form for each row keep the logs and registered callbacks of the
        // rows apart.
        test::ModalScript modals;
        modals.on("FormTest", [&](QDialog& d) {
            auto& f = static_cast<TestForm&>(d);
            f.refuseClose = c.refuseFirst;
            const QString how = c.how;
            // One attempt to close, by the window, by a key or by the named action. The first two
            // bypass the actions, so their logs have no "button".
            auto once = [&] {
                if (how == "close")
                    test::closeWindow(&f);
                else if (how == "escape")
                    test::pressKey(f.Edit1, Qt::Key_Escape);
                else
                    EXPECT_TRUE(test::trigger(f, how));
            };
            once();
            if (c.refuseFirst) {
                EXPECT_TRUE(f.isVisible());
                // Without this the second attempt would be refused as well and the script would
                // report the dialog as still open.
                f.refuseClose = false;
                once();
            }
        });
        TestForm form("FormTest");
        EXPECT_EQ(execModal(form), c.want);
        EXPECT_EQ(s(form.log.join(",")), c.log);
    }
}

TEST(DialogBase, SuspendedActionsKeepTheirFlagsAndButtonsFollow)
{
    TestForm form("FormTest");
    auto* ok = test::find<ActionButton>(form, "RzBitBtnOK");
    ASSERT_TRUE(ok);
    EXPECT_EQ(s(ok->text()), "OK");
    // The button adds its shortcut to the action's hint after a "|", the character that separates
    // the parts of a hint.
    EXPECT_EQ(s(ok->toolTip()), s(form.ActionOK->toolTip() + "|(F11)"));
    EXPECT_TRUE(ok->isDefault());
    // OK and Abbrechen answer F11 and F12 and show the standard icons
    EXPECT_EQ(form.ActionOK->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(form.ActionAbbrechen->shortcut(), QKeySequence(Qt::Key_F12));
    EXPECT_FALSE(form.ActionOK->icon().isNull());
    EXPECT_FALSE(form.ActionAbbrechen->icon().isNull());
    EXPECT_EQ(test::find<GradientPanel>(form, "PanelFrameFooter"), form.footer());

    // Disabled before the suspension, then enabled through the list during it. The list has to
    // remember the later wish: Abbrechen goes from off to on at resume, while OK, switched off by
    // the suspension alone, returns to its earlier state.
    form.ActionAbbrechen->setEnabled(false);
    form.actions().suspend();
    EXPECT_FALSE(form.ActionOK->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    form.actions().setEnabled(form.ActionAbbrechen, true); // changed while suspended
    form.actions().resume();
    EXPECT_TRUE(form.ActionOK->isEnabled());
    EXPECT_TRUE(form.ActionAbbrechen->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
}

TEST(DialogBase, ActivationHookAndEnterAsTab)
{
    // The hook holds a reference to this local list, so the previous hook must be set again before
    // the function ends.
    QStringList calls;
    ActivationHook previous
        = setActivationHook([&](QWidget* w, bool active) { calls << w->objectName() + (active ? "+" : "-"); });
    TestForm form("FormTest");
    form.setEnterAsTab(true);
    form.show();
    // One activation reaches two places, the global hook and the form's own FormActivate, and both
    // records are checked.
    test::activate(&form, true);
    test::activate(&form, false);
    EXPECT_EQ(s(calls.join(",")), "FormTest+,FormTest-");
    EXPECT_EQ(s(form.log.join(",")), "show,activate,deactivate");

    // QApplication::focusWidget reports focus within the active window, so the form has to be made
    // active before the focus checks below mean anything.
    QApplication::setActiveWindow(&form);
    test::typeInto(form.Edit1, "Müller & Söhne");
    EXPECT_EQ(s(form.Edit1->text()), "Müller & Söhne");
    // Edit2 was created right after Edit1 and so follows it in the tab order.
    test::pressKey(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.Edit2);
    // in a grid Enter confirms the cell and the grid keeps the focus
    auto* grid = new QTableWidget(2, 2, form.clientArea());
    form.clientArea()->layout()->addWidget(grid);
    grid->show();
    grid->setItem(0, 0, new QTableWidgetItem);
    grid->setCurrentCell(0, 0);
    // Opens an editor inside the cell and moves the focus to it; that editor, not the grid,
    // receives the keys.
    grid->editItem(grid->item(0, 0));
    QWidget* zelle = QApplication::focusWidget();
    ASSERT_TRUE(zelle && grid->isAncestorOf(zelle));
    test::typeInto(zelle, "12");
    test::pressKey(zelle, Qt::Key_Return);
    // On Enter the item view's delegate commits the editor's text through a queued call, so the
    // event loop must run before the item holds "12".
    test::processEvents();
    EXPECT_EQ(s(grid->item(0, 0)->text()), "12");
    EXPECT_TRUE(QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget()));
    // a disabled footer button does not click
    form.ActionOK->setEnabled(false);
    // The button follows its action, so the click must neither trigger OK nor close the form.
    test::click(test::find<ActionButton>(form, "RzBitBtnOK"));
    EXPECT_TRUE(form.isVisible());
    form.hide();
    setActivationHook(previous);
}

TEST(StdDialogs, InputBoxAndFileDialogsAreScriptable)
{
    // Callbacks for the same name are used in the order of registration: the first input box is
    // accepted, the second one cancelled.
    test::ModalScript modals;
    modals.on(kInputBoxName, [](QDialog& d) {
        auto& in = static_cast<QInputDialog&>(d);
        EXPECT_EQ(s(in.labelText()), "Neuer Name:");
        in.setTextValue("Meier");
        in.accept();
    });
    modals.on(kInputBoxName, [](QDialog& d) { d.reject(); });
    testing_support::TempDir dir;
    dir.writeFile("a.txt", "x");
    modals.on(kOpenFileDialogName, [&](QDialog& d) {
        auto& f = static_cast<QFileDialog&>(d);
        f.selectFile(QString::fromStdString((dir / "a.txt").string()));
        d.accept();
    });
    modals.on(kSaveFileDialogName, [](QDialog& d) { d.reject(); });

    bool ok = false;
    // A cancelled box returns the preset text "Alt", which a user could also have accepted, so a
    // caller needs the ok flag to tell the two apart. A cancelled file dialog returns an empty
    // name instead.
    EXPECT_EQ(s(inputBox("Titel", "Neuer Name:", "Alt", &ok)), "Meier");
    EXPECT_TRUE(ok);
    EXPECT_EQ(s(inputBox("Titel", "Neuer Name:", "Alt", &ok)), "Alt");
    EXPECT_FALSE(ok);
    EXPECT_EQ(s(openFileName({ "Öffnen", QString::fromStdString(dir.str()) })), (dir / "a.txt").string());
    EXPECT_EQ(s(saveFileName({ "Speichern", QString::fromStdString(dir.str()) })), "");
}

// several files, a folder, and a dialog under the object name its form gives it
TEST(StdDialogs, SeveralFilesAndFolders)
{
    test::ModalScript modals;
    testing_support::TempDir dir;
    dir.writeFile("a.txt", "x");
    dir.writeFile("b.txt", "y");
    // Brings the folder "sub" into being, which the folder dialog selects later.
    dir.writeFile("sub/c.txt", "z");
    const QString folder = QString::fromStdString(dir.str());
    modals.on(kOpenFileDialogName, [&](QDialog& d) {
        auto& f = static_cast<QFileDialog&>(d);
        EXPECT_EQ(f.fileMode(), QFileDialog::ExistingFiles);
        // Several names go into the file dialog as one string, each in quotes and relative to the
        // current folder.
        f.selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
        d.accept();
    });
    modals.on(kFolderDialogName, [&](QDialog& d) {
        auto& f = static_cast<QFileDialog&>(d);
        EXPECT_EQ(f.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(f.testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(s(f.windowTitle()), "Ordner wählen");
        f.selectFile(folder + QStringLiteral("/sub"));
        // Ends the dialog directly with its result, without the checks QFileDialog makes in its
        // own accept.
        d.done(QDialog::Accepted);
    });
    modals.on(QStringLiteral("OpenDialogMain"), [](QDialog& d) { d.reject(); });
    modals.on(kFolderDialogName, [](QDialog& d) { d.reject(); });

    QStringList files = openFileNames({ "Importieren", folder });
    // The order in which the dialog lists the chosen files does not matter here. The extra
    // parentheses in the next line keep the commas within the braces from splitting the macro's
    // arguments.
    files.sort();
    EXPECT_EQ(files, (QStringList { folder + "/a.txt", folder + "/b.txt" }));
    EXPECT_EQ(s(folderName({ "Ordner wählen", folder })), (dir / "sub").string());
    FileRequest named { "Öffnen", folder };
    named.objectName = QStringLiteral("OpenDialogMain");
    EXPECT_EQ(s(openFileName(named)), "");
    EXPECT_EQ(s(folderName({ "Ordner wählen", folder })), "");
    EXPECT_EQ(
        modals.opened(), (QStringList { kOpenFileDialogName, kFolderDialogName, "OpenDialogMain", kFolderDialogName }));
}

// ---------------------------------------------------------------- cursor, colours, balloons

TEST(ScreenCursor, WaitCursorIsRestoredAfterAnException)
{
    // The state is shared by the whole process; a wait cursor left over from elsewhere would make
    // the later checks meaningless.
    ASSERT_EQ(ScreenCursor::current(), ScreenCursor::Default);
    // the screen behind the cursor state, as the application object puts it there
    const ScreenCursor::Presenter ohneBildschirm = ScreenCursor::setPresenter({});
    // Installs the presenter for message boxes along with the one for the cursor, so the former
    // has to be taken out again right after.
    installScreenPresenters();
    setMessagePresenter({}); // the other tests' boxes stay with their scripts
    try {
        WaitCursor wait;
        EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Wait);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor nested; // nesting keeps the hourglass
        }
        EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Wait);
        // Thrown while the outer WaitCursor is still in scope. Unwinding destroys it before the
        // handler is entered, which is what must bring the default cursor back.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Default);
    // A null pointer means that Qt's stack of override cursors is empty: no nested cursor was
    // pushed without being popped.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ScreenCursor::setPresenter(ohneBildschirm);
}

TEST(TColor, StoredNumbersAndSystemColours)
{
    struct Case
    {
        TColor stored;
        int r, g, b;
    } cases[] = {
        { 8080437, 0x35, 0x4C, 0x7B }, // $7B4C35: blue in the high byte
        { 15454411, 0xCB, 0xD0, 0xEB }, // $EBD0CB
        { 16119543, 0xF7, 0xF6, 0xF5 },
        { clWhite, 255, 255, 255 },
        { clBlack, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const QColor q = toQColor(c.stored);
        EXPECT_EQ(q, QColor(c.r, c.g, c.b)) << c.stored;
        // The way back must give the same number, so a colour read and written again does not
        // change in storage.
        EXPECT_EQ(fromQColor(q), c.stored);
    }
    // System colours are looked up in the application's palette instead of being split into bytes.
    // clNone becomes an invalid QColor, so a caller has to test isValid before painting with it.
    EXPECT_EQ(toQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(toQColor(static_cast<TColor>(0x80000005)), QApplication::palette().color(QPalette::Base));
    EXPECT_FALSE(toQColor(clNone).isValid());
}

TEST(BalloonHint, LastsFiftyMillisecondsPerCharacter)
{
    BalloonHint b;
    const QString text(40, QChar('x'));
    b.showAt(QPoint(10, 10), "Eingabe-Hilfe", text);
    EXPECT_TRUE(b.isShowing());
    // 40 characters at 50 ms give 2000 ms; the 13 characters of the header do not count.
    EXPECT_EQ(b.timeoutMs(), 2000);
    EXPECT_FALSE(b.isActiveWindow());
    b.cancel();
    EXPECT_FALSE(b.isShowing());
    b.showAt(QPoint(10, 10), "H", "abc"); // 150 ms
    // Waits well beyond the 150 ms, so that a slow timer does not fail the test.
    test::processEvents(400);
    EXPECT_FALSE(b.isShowing());
}

TEST(HelpBalloon, F1ShowsTheHintOfTheFocusedControl)
{
    TestForm form("FormTest");
    form.Edit1->setToolTip("Geben Sie hier|den Namen ein.");
    auto* group = make<QGroupBox>(form.clientArea(), "RadioGroupArt");
    group->setToolTip("Die Art");
    auto* radio = make<QRadioButton>(group, "RadioButton1");
    form.clientArea()->layout()->addWidget(group);
    form.show();
    QApplication::setActiveWindow(&form);

    // The first row also shows that "|" in a hint becomes a line break in the balloon. The last
    // row depends on the balloon having been closed by the key press of the row before, since the
    // form has one balloon for its controls.
    struct Case
    {
        QWidget* focus;
        bool shows;
        const char* text;
    } cases[] = {
        { form.Edit1, true, "Geben Sie hier\nden Namen ein." },
        { radio, true, "Die Art" }, // radio groups give their parent's hint
        { form.Edit2, false, "" }, // no hint: nothing shown
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        test::pressKey(c.focus, Qt::Key_F1);
        BalloonHint* b = form.helpBalloon()->balloon();
        EXPECT_EQ(b->isShowing(), c.shows) << c.text;
        if (c.shows) {
            EXPECT_EQ(s(b->header()), "Eingabe-Hilfe");
            EXPECT_EQ(s(b->text()), c.text);
            // any key closes it
            test::pressKey(c.focus, Qt::Key_A);
            EXPECT_FALSE(b->isShowing());
        }
    }
    // closing the form cancels a shown balloon
    form.Edit1->setFocus();
    test::pressKey(form.Edit1, Qt::Key_F1);
    EXPECT_TRUE(form.helpBalloon()->balloon()->isShowing());
    // Setting a result closes the form even though it was opened with show and not through
    // execModal.
    form.setModalResult(DialogBase::mrOk);
    EXPECT_FALSE(form.helpBalloon()->balloon()->isShowing());
}

TEST(Tag, KeepsIntegers)
{
    QObject o;
    // An object without a tag reads as 0, so 0 and "never set" cannot be told apart.
    EXPECT_EQ(tag(&o), 0);
    setTag(&o, 42);
    EXPECT_EQ(tag(&o), 42);
}

TEST(Activation, MainWindowAndFramesReachTheHook)
{
    QStringList calls;
    ActivationHook previous
        = setActivationHook([&](QWidget* w, bool active) { calls << w->objectName() + (active ? "+" : "-"); });
    QWidget main;
    main.setObjectName("FormMain");
    new QObject(&main); // a window that already has children still gets the filter
    installActivationHook(&main);
    installActivationHook(&main); // a second install adds no second call
    test::activate(&main, true);
    Frame frame(&main);
    frame.setObjectName("FrameKunden");
    // A frame is no window and gets no activation event of its own; brand reports its turn to the
    // hook, with the frame's own name.
    frame.brand(true);
    frame.brand(false);
    test::activate(&main, false);
    EXPECT_EQ(s(calls.join(",")), "FormMain+,FrameKunden+,FrameKunden-,FormMain-");
    setActivationHook(previous);
    test::activate(&main, true); // no hook: nothing happens
    EXPECT_EQ(calls.size(), 4);

    setMainWindow(&main);
    EXPECT_EQ(mainWindow(), &main);
    // The pointer is global and the window is a local, so it is cleared before the window is
    // destroyed.
    setMainWindow(nullptr);
}

TEST(HelpBalloon, HelpButtonShowsTheHintOfTheClickedControl)
{
    TestForm form("FormTest");
    form.Edit2->setToolTip("Zweites Feld");
    form.show();
    // what the title-bar help button leads to: a what's-this request on the clicked control
    QHelpEvent e(QEvent::WhatsThis, QPoint(2, 2), form.Edit2->mapToGlobal(QPoint(2, 2)));
    // sendEvent delivers at once, so the balloon can be checked without running the event loop.
    QApplication::sendEvent(form.Edit2, &e);
    EXPECT_TRUE(form.helpBalloon()->balloon()->isShowing());
    EXPECT_EQ(s(form.helpBalloon()->balloon()->text()), "Zweites Feld");
    form.helpBalloon()->balloon()->cancel();
    form.hide();
}

namespace {
// Stands in for a form: the table fills the two action pointers through pointers to members, and
// neu counts the runs of the one handler.
struct Befehlsform
{
    QAction* Neu = nullptr;
    QAction* Loeschen = nullptr;
    int neu = 0;
};
} // namespace

TEST(CommandTable, RowsBecomeActionsOfTheListInTheirOrder)
{
    using F = Befehlsform;
    // The table is a constant, so its handlers capture nothing and get the form as an argument.
    // Member, shortcut and handler may each be left out. toCombined turns the key combination into
    // the single number the row stores.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::Neu, "ActionNeu", "&Neu...", Qt::Key_F10, [](F& f) { ++f.neu; } },
        // kept by the list alone
        { nullptr, "ActionLaender", "Länder..." },
        { &F::Loeschen, "ActionLoeschen", "Löschen", (Qt::CTRL | Qt::Key_Delete).toCombined() },
    };
    QWidget fenster;
    ui::ActionList liste(&fenster);
    F form;
    ui::addCommands(liste, form, kBefehle);

    // Stops here on a wrong count, because the following lines index the list.
    ASSERT_EQ(liste.all().size(), 3);
    EXPECT_EQ(form.Neu, liste.all()[0]);
    EXPECT_EQ(form.Loeschen, liste.all()[2]);
    EXPECT_EQ(s(liste.all()[1]->objectName()), "ActionLaender");
    EXPECT_EQ(s(liste.all()[1]->text()), "Länder...");
    EXPECT_EQ(form.Neu->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(form.Loeschen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_TRUE(liste.all()[1]->shortcut().isEmpty());
    form.Neu->trigger();
    // This row has no handler; triggering it must do nothing, and the count below stays at 1.
    form.Loeschen->trigger();
    EXPECT_EQ(form.neu, 1);
}
