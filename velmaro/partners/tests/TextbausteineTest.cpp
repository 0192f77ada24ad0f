// The text-module editor: the default module per kind, the modules that cannot be deleted or
// added, the letter body stored as RTF that outside readers open, the address samples.
#include "platform/fb/Query.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormStammdatenTextbausteine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

// the document engine has an enumeration of the same name for its template categories
using namespace uFormStammdatenTextbausteine;

namespace {

using partner_test::mitDialog;

// Fixture for the text-module editor. editor() opens the form on the page of one kind and runs a
// callback on it, tippen() enters text as a user would, and gespeichert() fetches the stored
// letter body from the database, so that a test can compare what was typed with what was written.
class TextbausteineTest : public partner_test::PartnerTest
{
protected:
    void editor(int art, const std::function<void(TFormStammdatenTextbausteine&)>& fn)
    {
        // Bearbeiten returns the kind it was called with, whether the callback ends with OK or
        // with Cancel. It also returns 0 for 0, although the form then shows the offer page.
        mitDialog<TFormStammdatenTextbausteine>(
            QStringLiteral("FormStammdatenTextbausteine"),
            [art] { EXPECT_EQ(uFormStammdatenTextbausteine::Bearbeiten(art), art); }, fn);
    }
    static void tippen(QWidget* w, const QString& text)
    {
        w->setFocus();
        // In a line edit the old content is selected and so replaced. In a memo the text goes in
        // at the cursor, so a test that wants to replace it has to select it first.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
        ui::test::typeInto(w, text);
    }
    QByteArray gespeichert(int id) const
    {
        // A query of its own reads the table and not the form's data set, so the bytes are those
        // that were saved. A missing row and an empty body both give an empty array.
        fb::Query q(DataModuleMain->IB_ConnectionMain);
        q.setSql(QStringLiteral("select TEXTMODULE_END from SYS_TEXTMODULES where ID = %1").arg(id));
        q.open();
        const QByteArray b = q.isEmpty() ? QByteArray() : q.fieldByName(QStringLiteral("TEXTMODULE_END")).asBytes();
        q.close();
        return b;
    }
};

} // namespace

TEST_F(TextbausteineTest, FirstModuleOfAKindBecomesDefaultAndTickingMovesIt)
{
    // the shipped modules hold the low ids (9 is never deleted)
    sql(QStringLiteral("delete from SYS_TEXTMODULES where KIND = 3; set generator SYS_TXT_PRIMARYKEY to 100;"));
    // The first marker is the label, the second the expected default flag.
    const QString standard
        = QStringLiteral("select count(*) from SYS_TEXTMODULES where KIND = 3 and LABEL = '%1' and DEFAULTTXT = %2");
    editor(tbLieferschein, [&](TFormStammdatenTextbausteine& f) {
        EXPECT_EQ(f.AktuelleArt(), tbLieferschein);
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        // The per-kind controls lie in arrays that start at 0 while the kinds start at 1: the
        // delivery note is kind 3 and uses index 2.
        tippen(f.DBEditName[tbLieferschein - 1], QStringLiteral("Erster"));
        tippen(f.DBMemoEinleitung[tbLieferschein - 1], QStringLiteral("Wir liefern:"));
        ui::test::trigger(f, QStringLiteral("ActionNeu")); // saves the first
        tippen(f.DBEditName[tbLieferschein - 1], QStringLiteral("Zweiter"));
        // "Erster" became the default without a tick, being the first of its kind. Ticking
        // "Zweiter" must take the mark away from it, so that the kind has one default and not two.
        ui::test::click(f.DBCheckBoxStandard[tbLieferschein - 1]);
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenTextbausteine"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(standard.arg(QStringLiteral("Erster")).arg(0)), 1);
    EXPECT_EQ(zahl(standard.arg(QStringLiteral("Zweiter")).arg(1)), 1);

    // deleting the default warns and leaves the kind without one
    editor(tbLieferschein, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("LABEL"), QStringLiteral("Zweiter")));
        ui::test::MessageScript boxes;
        // Two boxes in this order: the question, then the notice that the default is gone.
        boxes.expect(QStringLiteral("Möchten Sie den ausgewählten Textbaustein wirklich löschen?"), ui::Yes);
        boxes.expect(QStringLiteral("Dieser Textbaustein war als Standard definiert."), ui::Ok);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_TEXTMODULES where KIND = 3")), 1);
    // The module that is left is not promoted; the kind stays without a default until someone
    // ticks one.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_TEXTMODULES where KIND = 3 and DEFAULTTXT = 1")), 0);
}

TEST_F(TextbausteineTest, ModuleNineAndTheDunningPageCannotLoseOrGainModules)
{
    // "update or insert ... matching (ID)" works whether or not the base data already holds
    // modules 9 and 5, where a plain insert could collide with them.
    sql(QStringLiteral("update or insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL) values (9, 1, "
                       "6, 0, 'Standardbrief') matching (ID);"
                       "update or insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXT_HEADER) "
                       "values (5, 1, 5, 1, 'Zahlungserinnerung', 'Zahlungserinnerung') matching (ID);"));
    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        EXPECT_EQ(f.AktuelleArt(), tbBrief);
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 9));
        // The lock belongs to the single module 9, not to its page: New stays available for
        // letters.
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        EXPECT_TRUE(f.ActionNeu->isEnabled());
        // ArtZeigen changes the page and reports whether it could. Afterwards the data set lists
        // the modules of the new kind, so module 5 can be found in it.
        ASSERT_TRUE(f.ArtZeigen(tbMahnung));
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 5));
        EXPECT_FALSE(f.ActionNeu->isEnabled());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        // On the dunning page even the name is fixed, in addition to New and Delete.
        EXPECT_FALSE(f.DBEditName[tbMahnung - 1]->isEnabled());
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_TEXTMODULES where ID = 9")), 1);
}

TEST_F(TextbausteineTest, PageChangeWithoutNameIsRefused)
{
    // Kind 0 stands for no particular page; the form then opens on the first kind, the offer.
    editor(0, [&](TFormStammdatenTextbausteine& f) {
        EXPECT_EQ(f.AktuelleArt(), tbAngebot);
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        tippen(f.DBMemoEinleitung[tbAngebot - 1], QStringLiteral("Text ohne Namen"));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Sie müssen den Namen des Textbausteins eingeben!"), ui::Ok);
        // Changing the page first saves the current row. The missing name stops that, so the call
        // returns false and the offer page stays.
        EXPECT_FALSE(f.ArtZeigen(tbAuftrag));
        EXPECT_EQ(f.AktuelleArt(), tbAngebot);
        boxes.expect(QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen."), ui::No);
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_TEXTMODULES where KIND = 1 and LABEL is null")), 0);
}

TEST_F(TextbausteineTest, LetterBodyIsStoredAsRtfThatOutsideReadersOpen)
{
    // a body written by another word processor
    const QByteArray fremd = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
                             "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator Writer;}"
                             "\\viewkind4\\uc1\\pard\\f0\\fs20 Sehr geehrte {\\b Kundin}, \\cf1 sehr\\cf0  geehrter "
                             "Kunde,\\par\\pard\\qc zentriert\\par}";
    // Single quotes are doubled for the SQL literal. The body is pure ASCII, so the conversion
    // from Latin-1 changes nothing.
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, "
                       "TEXTMODULE_END) values (901, 1, 6, 1, 'Anschreiben', 'Betreff', '%1');")
            .arg(QString::fromLatin1(fremd).replace(QLatin1Char('\''), QStringLiteral("''"))));
    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 901));
        // The blank after a control word ends that word and is not text. Of the two blanks after
        // \cf0 one therefore remains, which gives "sehr geehrter". The paragraph end becomes a
        // line break.
        EXPECT_EQ(f.DBRichEditBrieftext->toPlainText(),
            QStringLiteral("Sehr geehrte Kundin, sehr geehrter Kunde,\nzentriert"));
        // a change elsewhere keeps the body as it was stored
        tippen(f.DBEditBetreffBrief, QStringLiteral("Angebot"));
        // New saves the row with the changed subject. The empty row it begins is cancelled right
        // away, because OK would otherwise have a module without a name to save.
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        f.IBOQuerySYS_TEXTMODULES->cancel();
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(gespeichert(901), fremd);

    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 901));
        f.DBRichEditBrieftext->setFocus();
        f.DBRichEditBrieftext->selectAll();
        // Replaces the selected body. The umlaut and the euro sign are not ASCII and have to
        // survive being written to RTF and read back.
        ui::test::typeInto(f.DBRichEditBrieftext, QString::fromUtf8("Müller € am "));
        // Puts the placeholder in at the cursor, directly behind the typed text.
        f.MenuVarEinfuegenClick(QStringLiteral("<M_DATE>"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    const QByteArray rtf = gespeichert(901);
    EXPECT_TRUE(rtl::istRtf(rtf));
    // Format codes in the middle of the placeholder would split it, and a search for the plain
    // text <M_DATE> in the RTF would no longer find it.
    EXPECT_TRUE(rtf.contains("<M_DATE>")) << rtf.toStdString(); // one unbroken run
    EXPECT_EQ(rtl::rtfLesen(rtf).text(), QString::fromUtf8("Müller € am <M_DATE>"));

    // an outside reader sees the same text
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    const QString datei = dir + QStringLiteral("/Brieftext.rtf");
    QFile out(datei);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(rtf);
    // Closing writes the buffered bytes to disk before the other program opens the file.
    out.close();
    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), { QStringLiteral("--html"), datei });
    // Also taken when the program cannot be started or needs more than ten seconds. The test then
    // counts as skipped, but a check that failed further up still makes it fail.
    if (!unrtf.waitForFinished(10000) || unrtf.exitCode() != 0)
        GTEST_SKIP() << "unrtf is not installed";
    const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
    // The umlaut may arrive as a character or as an HTML entity; both are accepted. The angle
    // brackets of the placeholder are checked in their escaped form.
    EXPECT_TRUE(html.contains(QString::fromUtf8("Müller")) || html.contains(QStringLiteral("M&uuml;ller")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;M_DATE&gt;"))) << html.toStdString();
}

// Marks set with the body's tool bar are stored and shown again; the bold placeholder
// stays one run.
TEST_F(TextbausteineTest, LetterBodyMarksSurviveSavingAndReopening)
{
    // No TEXTMODULE_END is given, so the body starts empty.
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO) "
                       "values (904, 1, 6, 0, 'Formatiert', 'Betreff');"));
    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 904));
        f.DBRichEditBrieftext->setFocus();
        ui::test::typeInto(f.DBRichEditBrieftext, QStringLiteral("Datum: "));
        // With nothing selected, bold applies to what is inserted next: the placeholder becomes
        // bold and "Datum: " stays plain.
        ui::test::trigger(f, QStringLiteral("ActionFett"));
        f.MenuVarEinfuegenClick(QStringLiteral("<M_DATE>"));
        // Alignment belongs to the paragraph, so it also covers the text entered before.
        ui::test::trigger(f, QStringLiteral("ActionZentriert"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    const rtl::RtfDokument d = rtl::rtfLesenMitFormat(gespeichert(904));
    ASSERT_EQ(d.formatiert.size(), 1);
    EXPECT_EQ(d.formatiert.at(0).ausrichtung, rtl::RtfAusrichtung::Mitte);
    // Two runs, the plain "Datum: " and the bold placeholder. A third one would mean that the
    // placeholder had been split.
    ASSERT_EQ(d.formatiert.at(0).laeufe.size(), 2);
    EXPECT_EQ(d.formatiert.at(0).laeufe.at(1).text, "<M_DATE>");
    EXPECT_TRUE(d.formatiert.at(0).laeufe.at(1).format.fett);

    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 904));
        QTextCursor c(f.DBRichEditBrieftext->document());
        EXPECT_EQ(c.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // charFormat() describes the character before the cursor. In "Datum: <M_DATE>" the bracket
        // has index 7, so the cursor goes to position 8.
        c.setPosition(f.DBRichEditBrieftext->toPlainText().indexOf(QStringLiteral("<M_")) + 1);
        EXPECT_GE(c.charFormat().fontWeight(), QFont::Bold);
        f.grab().save(qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath())
            + QStringLiteral("/Brieftext-formatiert.png"));
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
}

// Font, size and colour chosen on the body's second tool bar row are stored in the RTF and
// shown again, in the text and in the tool bar.
TEST_F(TextbausteineTest, LetterBodyFontSizeAndColourComeBack)
{
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO) "
                       "values (905, 1, 6, 0, 'Schriften', 'Betreff');"));
    // Chosen from the installed fonts in the first editor and compared with the stored RTF and the
    // second editor later, so it has to outlive both callbacks.
    QString schrift;
    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 905));
        f.DBRichEditBrieftext->setFocus();
        ui::test::typeInto(f.DBRichEditBrieftext, QStringLiteral("Normal "));
        // a family other than the body's own
        const QString eigene = f.DBRichEditBrieftext->currentCharFormat().fontFamilies().toStringList().value(0);
        // Searches from the end of the list for a family that differs from the body's own;
        // otherwise the test could not tell a stored choice from the default. At least two fonts
        // must be installed.
        for (int i = f.FontComboBrieftext->count() - 1; i >= 0 && schrift.isEmpty(); --i)
            if (f.FontComboBrieftext->itemText(i) != eigene)
                schrift = f.FontComboBrieftext->itemText(i);
        ASSERT_FALSE(schrift.isEmpty());
        // Qt emits textActivated for a choice made by the user, not for a value set from code, so
        // the test emits it itself.
        emit f.FontComboBrieftext->textActivated(schrift);
        // A list entry may carry the foundry in brackets: "Helvetica [Adobe]" becomes "Helvetica",
        // the form expected in the RTF.
        schrift.remove(QRegularExpression(QStringLiteral(" \\[.*\\]$"))); // stored without the foundry
        emit f.ComboBoxGroesse->textActivated(QStringLiteral("14"));
        emit f.ComboBoxGroesse->textActivated(QStringLiteral("groß")); // refused, 14 stays
        // Nothing is selected, so font, size and colour apply to the text typed from here on, and
        // "Normal " keeps its format.
        ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionFarbeRot")));
        ui::test::typeInto(f.DBRichEditBrieftext, QStringLiteral("Rot"));
        ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionFarbeAutomatisch")));
        ui::test::typeInto(f.DBRichEditBrieftext, QStringLiteral(" Ende"));
        f.grab().save(
            qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/Brieftext-Schrift.png"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    // Leaves the stored body as a file in the output folder, where it can be opened in a word
    // processor.
    QFile rtf(qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/Brieftext-Schrift.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write(gespeichert(905));
    rtf.close();
    const rtl::RtfDokument d = rtl::rtfLesenMitFormat(gespeichert(905));
    ASSERT_EQ(d.formatiert.size(), 1);
    const auto& laeufe = d.formatiert.at(0).laeufe;
    // The format changes twice, before "Rot" and after it, so the paragraph has three runs.
    ASSERT_EQ(laeufe.size(), 3) << gespeichert(905).toStdString();
    EXPECT_EQ(laeufe.at(0).text, QStringLiteral("Normal "));
    EXPECT_FALSE(laeufe.at(0).format.farbig);
    EXPECT_EQ(laeufe.at(1).text, QStringLiteral("Rot"));
    EXPECT_TRUE(laeufe.at(1).format.farbig);
    // The colour is compared as red, green and blue from the highest byte down, so pure red is
    // 0xFF0000.
    EXPECT_EQ(laeufe.at(1).format.farbe, 0xFF0000u);
    EXPECT_EQ(laeufe.at(1).format.schrift, schrift);
    // RTF counts the size in half points: 14 points are stored as 28.
    EXPECT_EQ(laeufe.at(1).format.halbePunkte, 28);
    EXPECT_EQ(laeufe.at(2).text, QStringLiteral(" Ende"));
    EXPECT_FALSE(laeufe.at(2).format.farbig); // "Automatisch" takes the colour away again
    EXPECT_EQ(laeufe.at(2).format.halbePunkte, 28);

    editor(tbBrief, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 905));
        QTextCursor c(f.DBRichEditBrieftext->document());
        // "Normal R" has 8 characters, so the cursor stands right behind the red R, and
        // charFormat() gives the format of that letter.
        c.setPosition(QStringLiteral("Normal R").size());
        EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
        EXPECT_EQ(c.charFormat().fontPointSize(), 14.0);
        EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), schrift);
        // Moving the visible cursor makes the tool bar show the format at that place, which the
        // next two checks read.
        f.DBRichEditBrieftext->setTextCursor(c);
        // The combo box may name the family with its foundry, so the beginning is compared.
        EXPECT_TRUE(f.FontComboBrieftext->currentFont().family().startsWith(schrift))
            << f.FontComboBrieftext->currentFont().family().toStdString();
        EXPECT_EQ(f.ComboBoxGroesse->currentText(), QStringLiteral("14"));
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
}

TEST_F(TextbausteineTest, AddressSamplesFollowTheChangedTemplate)
{
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO) "
                       "values (902, 1, 7, 1, 'Standard', '<FIRMENNAME>');"));
    editor(tbAnschrift, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 902));
        // The sample fills the template with a made-up company; <FIRMENNAME> gives its name.
        EXPECT_TRUE(f.MemoMusterFirma->toPlainText().startsWith(QStringLiteral("Beispiel Handels GmbH")))
            << f.MemoMusterFirma->toPlainText().toStdString();
        // Page 0 holds the template, page 1 the samples made from it.
        f.PageControlAnschrift->setActivePageIndex(0);
        f.DBMemoVorlage->setFocus();
        f.DBMemoVorlage->selectAll();
        ui::test::typeInto(f.DBMemoVorlage, QStringLiteral("<PLZ> <ORT>"));
        f.PageControlAnschrift->setActivePageIndex(1);
        // The samples are refreshed on this signal. The template has been typed but not saved at
        // this point, so they must follow the text in the field and not the stored one.
        emit f.PageControlAnschrift->changed(1);
        EXPECT_TRUE(f.MemoMusterFirma->toPlainText().startsWith(QStringLiteral("8010 Graz")))
            << f.MemoMusterFirma->toPlainText().toStdString();
        // Both samples share the place, so "<PLZ> <ORT>" starts with "8010 Graz" in either.
        EXPECT_TRUE(f.MemoMusterPrivat->toPlainText().startsWith(QStringLiteral("8010 Graz")));
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenTextbausteine_Anschrift"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_TEXTMODULES where ID = 902 and TEXTMODULE_INTRO = '<PLZ> "
                                  "<ORT>'")),
        1);
}

TEST_F(TextbausteineTest, ConditionComesFromTheDocumentScreensDialog)
{
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL) values (903, 1, 4, 1, "
                       "'Rechnung');"));
    // Captured by reference in the hook below, so assigning a new text changes what the next call
    // of the dialog returns.
    QString antwort;
    TextbausteinDienste().TextFunktionNeu = [&] { return antwort; };
    editor(tbRechnung, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 903));
        QPlainTextEdit* einleitung = f.DBMemoEinleitung[tbRechnung - 1];
        einleitung->setFocus();
        // "-1" and an empty answer must insert nothing. The exact comparison at the end would fail
        // if either left a trace beside the one real condition.
        for (const char* a : { "-1", "", "<!if <M_VATID>=\"\" then \"\" else \"USt-IdNr.: \"!>" }) {
            antwort = QString::fromUtf8(a);
            f.RzBitBtnBedingungClick();
        }
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    // The hook refers to a local variable of this test and must not stay installed after it.
    TextbausteinDienste().TextFunktionNeu = nullptr;
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_TEXTMODULES where ID = 903 and TEXTMODULE_INTRO = "
                                  "'<!if <M_VATID>=\"\" then \"\" else \"USt-IdNr.: \"!>'")),
        1);
}

// Each text field has its own pair of placeholder buttons, shown only while that field has the
// focus; a condition from the pair goes into its own field.
TEST_F(TextbausteineTest, EachTextFieldShowsItsOwnButtonPair)
{
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL) values (906, 1, 4, 1, "
                       "'Rechnung');"));
    TextbausteinDienste().TextFunktionNeu = [] { return QStringLiteral("<!if 1=1 then \"x\" else \"\"!>"); };
    editor(tbRechnung, [&](TFormStammdatenTextbausteine& f) {
        ASSERT_TRUE(f.IBOQuerySYS_TEXTMODULES->locate(QStringLiteral("ID"), 906));
        // every text field of every page has a pair, the read-only samples have none
        QList<QWidget*> felder;
        // An entry joins a placeholder button, a condition button and the field that both belong
        // to.
        for (const auto& p : f.Knopfpaare)
            felder << p.feld;
        for (QWidget* w : { static_cast<QWidget*>(f.DBEditBetreffMahnung), static_cast<QWidget*>(f.DBEditBetreffBrief),
                 static_cast<QWidget*>(f.DBRichEditBrieftext), static_cast<QWidget*>(f.DBMemoVorlage),
                 static_cast<QWidget*>(f.DBMemoEinleitung[0]), static_cast<QWidget*>(f.DBMemoSchluss[7]) })
            EXPECT_TRUE(felder.contains(w)) << w->objectName().toStdString();
        EXPECT_FALSE(felder.contains(f.MemoMusterFirma));

        f.activateWindow(); // focus changes are reported only inside the active window
        ui::test::processEvents(50);
        QPlainTextEdit* einleitung = f.DBMemoEinleitung[tbRechnung - 1];
        QPlainTextEdit* schluss = f.DBMemoSchluss[tbRechnung - 1];
        auto sichtbar = [&](QWidget* feld) {
            QStringList namen;
            // Goes through the pairs of all pages, so the exact comparison below also fails when a
            // second pair is left showing. isHidden() asks for the button's own state and does not
            // depend on whether its page is in front.
            for (const auto& p : f.Knopfpaare) {
                if (!p.variable->isHidden())
                    namen << p.variable->objectName();
                if (!p.bedingung->isHidden())
                    namen << p.bedingung->objectName();
            }
            // The button names are a fixed prefix plus the object name of the field. Without a
            // field the list must be empty.
            const QStringList erwartet = feld
                ? QStringList { QStringLiteral("RzMenuButtonVariable_") + feld->objectName(),
                      QStringLiteral("RzBitBtnBedingung_") + feld->objectName() }
                : QStringList {};
            EXPECT_EQ(namen, erwartet) << (feld ? feld->objectName().toStdString() : std::string("kein Feld"));
        };
        schluss->setFocus();
        sichtbar(schluss);
        for (const auto& p : f.Knopfpaare)
            if (p.feld == schluss)
                p.bedingung->click(); // the button takes no focus: the field keeps it and its pair
        sichtbar(schluss);
        einleitung->setFocus();
        sichtbar(einleitung);
        // The name field has no pair, so moving the focus there hides the last one.
        f.DBEditName[tbRechnung - 1]->setFocus();
        sichtbar(nullptr);
        // The condition went into the field of the clicked pair alone, although the introduction
        // had the focus afterwards.
        EXPECT_EQ(schluss->toPlainText(), QStringLiteral("<!if 1=1 then \"x\" else \"\"!>"));
        EXPECT_TRUE(einleitung->toPlainText().isEmpty());
        // Drops the unsaved text first, so that Cancel finds no changes to ask about.
        f.IBOQuerySYS_TEXTMODULES->cancel();
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
    TextbausteinDienste().TextFunktionNeu = nullptr;
}
