// The texts of the document editor: the condition editor, the intro and closing text dialogs
// with their variables and the replacement by a text module, and the text-module picker.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/documents/editor/uBriefTextFormat.h"
#include "velmaro/documents/editor/uFormTextFunktionBearbeiten.h"
#include "velmaro/documents/editor/uFormVorgangsTexte.h"
#include "velmaro/documents/editor/uFrameBriefText.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <functional>

using namespace vorgang_test;

namespace {

QString bild(const char* name)
{
    return QString::fromStdString(testing_support::TestOutputFile("documents/editor", name));
}

using Form = TFormTextFunktionBearbeiten;

// A text that is not in the box gives -1 and fails with the text in the message. The assertion
// returns from this helper only, so the caller goes on with the old choice and a second failure
// further down may be just a consequence.
void waehlen(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}

} // namespace

TEST(Bedingungseditor, BuildsTheConditionFromTheChoices)
{
    // A default-constructed QLocale now takes the comma as decimal mark, which the case with "1,5"
    // is written for. The setting holds for the whole process, so a test that needs another locale
    // has to set its own.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Fall
    {
        const char* name;
        // This member has the same name as the helper above. The lambdas in the table are not
        // members of Fall, so waehlen inside them means the helper.
        std::function<void(Form&)> waehlen;
        QString soll;
    };
    const Fall faelle[] = {
        { "text, value and field",
            [](Form& f) {
                // A chosen field goes into the condition as its variable in angle brackets, a
                // typed text in double quotes. The operator follows without a space, so
                // M_COUNTRYC, <> and D become <M_COUNTRYC><>"D", and the field chosen for the else
                // part ends up as <TODAY>.
                waehlen(f.ComboFeld, QStringLiteral("Kunde: Landeskennzeichen"));
                waehlen(f.ComboVergleich, QStringLiteral("<>"));
                f.EditVergleichswert->setText(QStringLiteral("D"));
                f.EditDann->setText(QStringLiteral("Ausland"));
                waehlen(f.ComboSonstArt, QStringLiteral("Feld"));
                waehlen(f.ComboSonstFeld, QStringLiteral("Datum aktuell"));
            },
            QStringLiteral("<!if <M_COUNTRYC><>\"D\" then \"Ausland\" else <TODAY> !>") },
        { "a number as typed, a field compared",
            [](Form& f) {
                // A number is written without quotes and keeps its comma, so >= and 1,5 follow the
                // variable directly as <M_TOTALNET>>=1,5. The else part is left untouched here and
                // comes out as an empty pair of quotes.
                waehlen(f.ComboFeld, QStringLiteral("Summe Netto"));
                waehlen(f.ComboVergleich, QStringLiteral(">="));
                waehlen(f.ComboVergleichsart, QStringLiteral("Zahl"));
                f.EditVergleichswert->setText(QStringLiteral("1,5"));
                waehlen(f.ComboDannArt, QStringLiteral("Feld"));
                waehlen(f.ComboDannFeld, QStringLiteral("Summe Brutto"));
            },
            QStringLiteral("<!if <M_TOTALNET>>=1,5 then <M_TOTALGROSS> else \"\" !>") },
        { "a quote is not escaped",
            [](Form& f) {
                // The first field and the operator are not chosen in this case, so the expected
                // text also pins the dialog's starting values, M_CONTACT_ADDRESS and the equals
                // sign.
                waehlen(f.ComboVergleichsart, QStringLiteral("Feld"));
                waehlen(f.ComboVergleichsfeld, QStringLiteral("Sachbearbeiter: Titel"));
                f.EditDann->setText(QStringLiteral("Sehr \"geehrte\""));
            },
            QStringLiteral("<!if <M_CONTACT_ADDRESS>=<M_EMPLOYEE_TITLE> then \"Sehr \"geehrte\"\" else \"\" !>") },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormTextFunktionBearbeiten"), [&](QDialog& d) {
            auto& form = static_cast<Form&>(d);
            EXPECT_FALSE(form.Geaendert);
            // These checks run before the case makes its choices and hold for a fresh dialog: the
            // box for a typed value shows, the list of fields to compare with does not.
            // isVisibleTo asks this relative to the form, whether or not the form itself is on the
            // screen.
            EXPECT_TRUE(form.EditVergleichswert->isVisibleTo(&form));
            EXPECT_FALSE(form.ComboVergleichsfeld->isVisibleTo(&form));
            f.waehlen(form);
            // The picture is taken for one case only, as the others would write over the same
            // file.
            if (std::string(f.name) == "text, value and field") {
                form.show();
                EXPECT_TRUE(form.grab().save(bild("bedingung.png")));
            }
            form.ActionOK->trigger();
        });
        EXPECT_EQ(TextFunktionNeu(), f.soll);
    }
}

TEST(Bedingungseditor, RefusesANumberThatIsNoneAndAsksOnTheCloseButton)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormTextFunktionBearbeiten"), [&](QDialog& d) {
        auto& form = static_cast<Form&>(d);
        waehlen(form.ComboVergleichsart, QStringLiteral("Zahl"));
        form.EditVergleichswert->setText(QStringLiteral("abc"));
        ui::test::MessageScript boxen;
        // The boxes are answered in the order they are announced: the first belongs to ActionOK,
        // the next two to the two calls of reject. A further box between them would take the wrong
        // answer or none.
        boxen.expect(QStringLiteral("Sie müssen einen Bedingungswert als gültige Dezimalzahl eingeben!"), ui::Ok);
        // Cancel keeps the dialog, No closes it without a condition
        boxen.expect(QStringLiteral("Möchten Sie die Änderungen speichern?"), ui::Cancel);
        boxen.expect(QStringLiteral("Möchten Sie die Änderungen speichern?"), ui::No);
        form.ActionOK->trigger();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehlerhafte Daten..."));
        form.reject();
        EXPECT_TRUE(form.isVisible());
        form.reject();
    });
    // A null QString compares equal to an empty one, so this says that no condition came back, but
    // not which of the two forms the function returns.
    EXPECT_EQ(TextFunktionNeu(), QString());

    // unchanged, the close button just cancels
    dialoge.on(QStringLiteral("FormTextFunktionBearbeiten"), [](QDialog& d) { d.reject(); });
    EXPECT_EQ(TextFunktionNeu(), QString());
}

class VorgangsTexteTest : public KopfTest
{
protected:
    // Adds the invoice and two text modules to the rows of the base fixture. The modules share
    // KIND 4 and differ in LANGUAGEID, so the picker has one to offer and one to leave out.
    QString vorlagenDaten() const override
    {
        return KopfTest::vorlagenDaten()
            + QStringLiteral(
                "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, LOCATION, TEXT1, TEXT2) values (7201, 7201, "
                "'2026-03-02', 501, 1, 'Anfang', 'Ende');"
                "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, "
                "TEXTMODULE_END) values (911, 1, 4, 0, 'Mahnfrei', 'Neuer Anfang', 'Neues Ende');"
                "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, "
                "TEXTMODULE_END) values (912, 2, 4, 0, 'English', 'Dear', 'Regards');");
    }
    void SetUp() override
    {
        KopfTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The record stays in the edit state here, unlike in a test that posts it first. The
        // Browse check after the OK button therefore shows that the dialog itself has posted. The
        // window texts the tests compare are the ones for tbRechnung.
        engine().IB_TransactionVorgang.start();
        bearbeiten(vaRechnung, engine().IBOQueryMOV_INVOICES, 7201);
        engine().AktuelleTextbausteinArt = tbRechnung;
    }
    void TearDown() override
    {
        if (engine_ && engine().IB_TransactionVorgang.started())
            engine().IB_TransactionVorgang.rollback();
        KopfTest::TearDown();
    }
    // Reads from the engine's own query and so sees the values of the open transaction, including
    // those that are not committed.
    QString kopftext(const char* feld)
    {
        return engine().IBOQueryMOV_INVOICES.fieldByName(QLatin1String(feld)).asString();
    }
};

TEST_F(VorgangsTexteTest, AVariableLandsAtTheCaretAndOkKeepsIt)
{
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormRechnungBearbeitenEText"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeitenText&>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Einleitungstext"));
        EXPECT_EQ(form.LabelErklaerung->text(),
            QStringLiteral(
                "Geben Sie hier den Einleitungstext ein, wie er auf dem Ausdruck der Rechnung erscheinen soll."));
        EXPECT_EQ(form.DBMemoText->toPlainText(), QStringLiteral("Anfang"));
        QTextCursor c = form.DBMemoText->textCursor();
        // textCursor returns a copy, so the new position counts only after setTextCursor. With the
        // caret behind the second letter of "Anfang" the variable has to split the word, which
        // gives An<M_CUSTNO>fang.
        c.setPosition(2);
        form.DBMemoText->setTextCursor(c);
        QMenu* kunde = nullptr;
        // The variables are grouped in submenus, so the entry is reached in two steps, first the
        // group "Kunde" and then "Kundennummer". Both are found by their visible text, and a
        // renamed entry would make this test fail.
        for (QAction* a : form.MenuVariablen->actions())
            if (a->text() == QStringLiteral("Kunde"))
                kunde = a->menu();
        ASSERT_TRUE(kunde);
        for (QAction* a : kunde->actions())
            if (a->text() == QStringLiteral("Kundennummer"))
                a->trigger();
        form.show();
        EXPECT_TRUE(form.grab().save(bild("einleitungstext.png")));
        form.ActionOK->trigger();
    });
    EXPECT_EQ(RechungsEinleitungstextBearbeiten(), 1);
    EXPECT_EQ(kopftext("TEXT1"), QStringLiteral("An<M_CUSTNO>fang"));
    EXPECT_EQ(engine().IBOQueryMOV_INVOICES.state(), fb::DataSetState::Browse);

    // a change cancelled is dropped
    dialoge.on(QStringLiteral("FormRechnungBearbeitenSText"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeitenText&>(d);
        // The insertion changes the memo, and cancelling has to drop it again: the function
        // returns 0 where OK gave 1, and TEXT2 still reads "Ende".
        form.TextEinfuegen(QStringLiteral("<TODAY>"));
        form.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(RechungsSchlusstextBearbeiten(), 0);
    EXPECT_EQ(kopftext("TEXT2"), QStringLiteral("Ende"));
}

TEST_F(VorgangsTexteTest, AnotherTextModuleReplacesBothTextsAndStaysAfterCancel)
{
    ui::test::ModalScript dialoge;
    // The two dialogs are nested. AnderenTextbausteinVerwenden asks its question and opens the
    // picker, whose handler is registered below, and returns here when the picker is closed. The
    // cancel after it applies to the text dialog alone.
    dialoge.on(QStringLiteral("FormRechnungBearbeitenSText"), [&](QDialog& d) {
        auto& form = static_cast<TFormRechnungBearbeitenText&>(d);
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Möchten Sie wirklich beide Texte ersetzen?"), ui::Yes);
        form.AnderenTextbausteinVerwenden();
        form.ActionAbbrechen->trigger();
    });
    dialoge.on(QStringLiteral("FormTextbausteineAuswahl"), [&](QDialog& d) {
        auto& picker = static_cast<TFormTextbausteineAuswahl&>(d);
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Textbausteine für Rechnungen"));
        // the other language's module is not offered
        fb::Query& q = *picker.IBOQuerySYS_TEXTMODULES;
        QStringList namen;
        for (q.first(); !q.eof(); q.next())
            namen << q.fieldByName(QStringLiteral("LABEL")).asString();
        EXPECT_FALSE(namen.contains(QStringLiteral("English")));
        ASSERT_TRUE(namen.contains(QStringLiteral("Mahnfrei")));
        // The loop has no check for the end of the data. It relies on the assertion before it,
        // which has made sure that "Mahnfrei" is among the rows. Moving the query also moves the
        // preview, so the memo shows this module's text next.
        for (q.first(); q.fieldByName(QStringLiteral("LABEL")).asString() != QStringLiteral("Mahnfrei");)
            q.next();
        EXPECT_EQ(picker.MemoAnfang->toPlainText(), QStringLiteral("Neuer Anfang"));
        picker.show();
        EXPECT_TRUE(picker.grab().save(bild("textbausteine.png")));
        picker.ActionUebernehmen->trigger();
    });
    // The result 0 belongs to the cancelled text dialog. Both texts are the module's all the same,
    // so the replacement must not depend on how that dialog is left.
    EXPECT_EQ(RechungsSchlusstextBearbeiten(), 0);
    EXPECT_EQ(kopftext("TEXT1"), QStringLiteral("Neuer Anfang"));
    EXPECT_EQ(kopftext("TEXT2"), QStringLiteral("Neues Ende"));

    // the picker closed by its window button gives -1000, also after an earlier pick
    dialoge.on(QStringLiteral("FormTextbausteineAuswahl"), [](QDialog& d) { d.reject(); });
    EXPECT_EQ(Auswahl_Anzeigen(4), -1000);
}

// the font boxes apply what exists and beep at the rest; find and replace work on the body
void schriftUndErsetzen(TFrameBriefText& f)
{
    TBriefTextFormat& format = *f.Format;
    QTextEdit& text = *f.DBRichEditBrieftext;
    // a paragraph of its own, so that the salutation stays one run of the RTF
    QTextCursor c = text.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("\nGruß"));
    // The caret moves back while the anchor stays at the end, which selects the word "Gruß". The
    // font changes below therefore apply to this word and leave the salutation in the first
    // paragraph as it is.
    c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    text.setTextCursor(c);
    const QString vorher = text.currentFont().family();
    EXPECT_FALSE(format.SchriftartUebernehmen(QStringLiteral("Keine Solche Schrift")));
    EXPECT_EQ(text.currentFont().family(), vorher);
    const QString familie = QFontDatabase::families().value(0);
    // value(0) gives an empty string on a machine without fonts, and the checks after it would
    // then compare nothing.
    ASSERT_FALSE(familie.isEmpty());
    // The name is typed in lower case, yet the next line expects the family as the font database
    // spells it. What ends up in the text is the name that was found and not the one that was
    // typed.
    EXPECT_TRUE(format.SchriftartUebernehmen(familie.toLower()));
    EXPECT_EQ(text.textCursor().charFormat().fontFamilies().toStringList().value(0), familie);
    // Enter in the size box applies a whole number and is swallowed; "12a" only beeps
    EXPECT_FALSE(format.SchriftgroesseUebernehmen(QStringLiteral("12a")));
    QLineEdit* groesse = format.ComboSchriftgroesse->lineEdit();
    groesse->setText(QStringLiteral("17"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the size is already set when the next
    // checks run, and the event may live on the stack.
    QCoreApplication::sendEvent(groesse, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(text.textCursor().charFormat().fontPointSize(), 17);
    // the caret's font shows in the boxes
    format.SchriftAnzeigen();
    EXPECT_EQ(format.ComboSchriftgroesse->currentText(), QStringLiteral("17"));

    // The last argument decides about upper and lower case: GEEHRTE finds "geehrte" with false and
    // nothing with true. The hit lies before the selected "Gruß", so the search also has to reach
    // text in front of the caret.
    EXPECT_TRUE(format.Suchen(QStringLiteral("GEEHRTE"), false));
    EXPECT_EQ(text.textCursor().selectedText(), QStringLiteral("geehrte"));
    EXPECT_FALSE(format.Suchen(QStringLiteral("GEEHRTE"), true));
    EXPECT_EQ(format.AlleErsetzen(QStringLiteral("geehrte"), QStringLiteral("liebe"), true), 1);
    EXPECT_TRUE(text.toPlainText().startsWith(QStringLiteral("Sehr liebe")));
    EXPECT_TRUE(format.Suchen(QStringLiteral("liebe"), true));
    // Suchen has selected the word that Ersetzen now replaces. This also brings the salutation
    // back to "Sehr geehrte", which the calling test still looks for in the stored text.
    EXPECT_TRUE(format.Ersetzen(QStringLiteral("liebe"), QStringLiteral("geehrte"), true));
    EXPECT_TRUE(text.toPlainText().startsWith(QStringLiteral("Sehr geehrte")));

    // the same through the dialogs of the edit bar: a term not found is said, the one found
    // is replaced, all are replaced and counted
    {
        ui::test::ModalScript suche;
        // Both handlers wait for the same dialog name and are used in the order they are
        // registered: the first for ActionSuchen, the second for ActionErsetzen. Swapping the two
        // triggers at the end would fail the title checks.
        suche.on(QStringLiteral("FormTextSuchen"), [](QDialog& d) {
            auto& s = static_cast<TFormTextSuchen&>(d);
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Suchen"));
            EXPECT_TRUE(s.EditErsetzen->isHidden());
            s.show();
            EXPECT_TRUE(s.grab().save(bild("textsuchen.png")));
            s.ActionSchliessen->trigger();
        });
        suche.on(QStringLiteral("FormTextSuchen"), [&text](QDialog& d) {
            auto& s = static_cast<TFormTextSuchen&>(d);
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Ersetzen"));
            s.show();
            EXPECT_TRUE(s.grab().save(bild("textersetzen.png")));
            ui::test::MessageScript boxen;
            boxen.expect(QStringLiteral("\"Fehlt\" wurde nicht gefunden"), ui::Ok);
            s.EditSuchen->setText(QStringLiteral("Fehlt"));
            s.ActionWeitersuchen->trigger();
            s.EditSuchen->setText(QStringLiteral("geehrte"));
            s.EditErsetzen->setText(QStringLiteral("liebe"));
            // Searching on only selects the hit. The text changes with ActionErsetzen, which is
            // why the selection is checked between the two steps.
            s.ActionWeitersuchen->trigger();
            EXPECT_EQ(text.textCursor().selectedText(), QStringLiteral("geehrte"));
            s.ActionErsetzen->trigger();
            EXPECT_TRUE(text.toPlainText().startsWith(QStringLiteral("Sehr liebe")));
            boxen.expect(QStringLiteral("Es wurden 1 Stellen ersetzt."), ui::Ok);
            s.EditSuchen->setText(QStringLiteral("liebe"));
            s.EditErsetzen->setText(QStringLiteral("geehrte"));
            s.ActionAlleErsetzen->trigger();
            EXPECT_TRUE(text.toPlainText().startsWith(QStringLiteral("Sehr geehrte")));
            // Zero means that both announced boxes have really come up, the one for the missing
            // term and the one with the count.
            EXPECT_EQ(boxen.pending(), 0);
            s.ActionSchliessen->trigger();
        });
        format.ActionSuchen->trigger();
        format.ActionErsetzen->trigger();
        EXPECT_EQ(suche.opened().size(), 2);
    }

    // a symbol and the font colour are asked through the ui seam
    c.movePosition(QTextCursor::End);
    // The cursor c belongs to the document and moves along with the replacements made since, so
    // End is the end of the present text and the symbol lands right behind "Gruß".
    text.setTextCursor(c);
    ui::test::ModalScript dialoge;
    dialoge.on(QString::fromLatin1(ui::kInputBoxName), [](QDialog& d) {
        auto& box = static_cast<QInputDialog&>(d);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Symbol einfügen"));
        box.setTextValue(QStringLiteral("§x"));
        box.accept();
    });
    dialoge.on(QString::fromLatin1(ui::kColorDialogName), [](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(Qt::red));
        d.accept();
    });
    QAction* symbol = format.ToolBarBearbeiten->findChild<QAction*>(QStringLiteral("ActionSymbol"));
    ASSERT_NE(symbol, nullptr);
    symbol->trigger();
    EXPECT_TRUE(text.toPlainText().endsWith(QStringLiteral("Gruß§"))); // one character of what was typed
    c = text.textCursor();
    // One step left without selecting, then one step right with the anchor kept, selects exactly
    // the inserted character. The colour is applied to that selection.
    c.movePosition(QTextCursor::Left);
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    text.setTextCursor(c);
    format.ButtonSchriftfarbe->click();
    EXPECT_EQ(text.textCursor().charFormat().foreground().color(), QColor(Qt::red));
}

// the letter's body is written as RTF when letters are RTF, as plain text otherwise
TEST_F(VorgangsTexteTest, TheLetterBodyIsStoredAsRtfOrAsText)
{
    sql(QStringLiteral(
        "insert into MOV_LETTERS (ID, LETTERDATE, CUSTID, LOCATION, TEXT1, TEXT2) values (7301, '2026-03-02', "
        "501, 1, 'Betreff', 'Alter Text')"));
    // SetUp has opened a transaction on the invoice. It is given up and a new one is started after
    // the insert, so that the engine changes over to the letter and finds the new row.
    engine().IB_TransactionVorgang.rollback();
    engine().IB_TransactionVorgang.start();
    bearbeiten(vaBrief, engine().IBOQueryMOV_LETTERS, 7301);
    engine().IBOQueryMOV_LETTERS.post();
    // Both rounds work on the same letter, with RTF first. The second round therefore starts from
    // a stored RTF body and has to leave plain text behind.
    for (bool rtf : { true, false }) {
        SCOPED_TRACE(testing::Message() << "rtf " << rtf);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormBriefText"), [&](QDialog& d) {
            auto& form = static_cast<TFormBriefText&>(d);
            TFrameBriefText& f = *form.FrameBriefText1;
            f.Rtf = rtf;
            // Called after Rtf is set, so that the frame is set up for the wanted mode. The
            // toolbars checked below are shown with RTF and hidden without it.
            f.Aktivieren();
            EXPECT_TRUE(f.DBMemoBetreff->toPlainText().contains(QStringLiteral("Betreff")));
            // With everything selected, the inserted salutation replaces the old body, in the
            // second round the one stored by the first. The first argument of TextEinfuegen picks
            // the target: false is the body, true the subject.
            f.DBRichEditBrieftext->selectAll();
            f.TextEinfuegen(false, QStringLiteral("Sehr geehrte <M_CONTACT_NAME1>"));
            f.TextEinfuegen(true, QStringLiteral(" <TODAY>"));
            EXPECT_EQ(!f.Format->ToolBarFormat->isHidden(), rtf);
            EXPECT_EQ(!f.Format->ToolBarBearbeiten->isHidden(), rtf);
            if (rtf) {
                schriftUndErsetzen(f);
                form.show();
                EXPECT_TRUE(form.grab().save(bild("brieftext.png")));
            }
            form.ActionOK->trigger();
        });
        EXPECT_EQ(BriefTextBearbeiten(), 1);
        const QString text = engine().IBOQueryMOV_LETTERS.fieldByName(QStringLiteral("TEXT2")).asString();
        EXPECT_EQ(text.startsWith(QStringLiteral("{\\rtf1")), rtf);
        // The salutation with its variable has to stay in one piece in the RTF too. A change of
        // format inside it would put control words between its characters and break this search.
        EXPECT_TRUE(text.contains(QStringLiteral("Sehr geehrte <M_CONTACT_NAME1>")));
        if (rtf) {
            // an outside reader shows the body
            const QString datei = bild("brieftext.rtf");
            QFile f(datei);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toLatin1());
            // Closing writes the buffered bytes to disk. unrtf is a process of its own and could
            // otherwise read a file that is still incomplete.
            f.close();
            QProcess unrtf;
            unrtf.start(QStringLiteral("unrtf"), { QStringLiteral("--text"), datei });
            // unrtf has to be installed and on the search path. If it does not start,
            // waitForFinished returns false and the test fails with the file's name, as it does
            // when ten seconds pass or the exit code is not 0.
            ASSERT_TRUE(unrtf.waitForFinished(10000) && unrtf.exitCode() == 0)
                << "unrtf did not read " << datei.toStdString();
            EXPECT_TRUE(QString::fromUtf8(unrtf.readAllStandardOutput()).contains(QStringLiteral("Sehr geehrte")));
        }
    }
    // The subject is not cleared between the rounds. Each of the two adds one <TODAY> and saves it
    // with OK, so both must be there at the end.
    EXPECT_EQ(
        engine().IBOQueryMOV_LETTERS.fieldByName(QStringLiteral("TEXT1")).asString().count(QStringLiteral("<TODAY>")),
        2);
}
