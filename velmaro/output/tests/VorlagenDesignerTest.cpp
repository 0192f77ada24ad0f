// The window "Report Vorlagen" offscreen on the shipped tree in a temporary program folder:
// the category buttons, the buttons a shipped or an own template offers, rename, delete,
// restore and new, the test before a save in the designer with its close question, and
// the sample record. Grabs of the window and of the designer are kept for a person to look at.
#include "velmaro/output/tests/AblageFixture.h"

#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/widgets/DesignerWindow.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/output/testing/VorlagenBaum.h"
#include "velmaro/output/uFormNewReportName.h"
#include "velmaro/output/uFormReportVorlagen.h"
#include "velmaro/output/uReportVorlagenLader.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

using namespace output;
using ablage_test::AblageTest;
using ablage_test::lesen;
using K = TVorlagenKategorie;

// TestOutputFile picks the place; the group "designer" is the one the migration tests also use for
// their folder copies.
QString ausgabe(const QString& name)
{
    return QString::fromStdString(testing_support::TestOutputFile("designer", name.toStdString()));
}

// runs xmllint --xpath on a file and returns what it printed
QString xpath(const QString& datei, const QString& ausdruck)
{
    QProcess p;
    // The expression goes in as one argument without a shell, so the quotes and brackets in
    // string(//program[@name='Faul']) need no escaping.
    p.start(QStringLiteral("xmllint"), { QStringLiteral("--xpath"), ausdruck, datei });
    // The output is read only after this wait of at most ten seconds; trimmed() then drops the
    // line break behind the value, so callers compare with a bare "1" or "0".
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// the input box answered with a text, or cancelled with an empty optional
void eingabe(ui::test::ModalScript& s, std::optional<QString> text)
{
    // The handler runs later, when the box opens during a trigger, so the text is captured by
    // value. The cast relies on the name belonging to a QInputDialog.
    s.on(QString::fromLatin1(ui::kInputBoxName), [text](QDialog& d) {
        auto& box = static_cast<QInputDialog&>(d);
        // A missing text cancels the box, while an empty QString is entered and accepted. The
        // rename test needs both.
        if (!text) {
            box.reject();
            return;
        }
        box.setTextValue(*text);
        box.accept();
    });
}

// Each test starts with the window on the invoice category, its standard template loaded and the
// zoom on whole page. Tests that open the designer replace the function behind
// DesignerAusfuehren(), which gets the prepared designer window and drives it in place of a user.
class DesignerTest : public AblageTest
{
protected:
    void SetUp() override
    {
        AblageTest::SetUp();
        // The tree has to be there before the window is built, as GetTemplates below reads the
        // templates from it. A failed assert ends the set-up here.
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
        // The function is static and outlives the test, so its first value is kept here before a
        // test can replace it.
        saved_ = TFormReportVorlagen::DesignerAusfuehren();
        fenster_ = std::make_unique<TFormReportVorlagen>();
        fenster_->ActionGanzeSeite->trigger();
        fenster_->SetKategorie(K::Rechnungen);
        // The category is set first, so that the standard template asked for is the one for
        // invoices.
        fenster_->GetTemplates(fenster_->StandardVorlage());
    }
    void TearDown() override
    {
        // The window goes before the base class tears down its surroundings. After the last test,
        // which drops the window itself, this does nothing.
        fenster_.reset();
        // The tests' functions hold references to their local variables, so none may stay
        // installed for the next test.
        TFormReportVorlagen::DesignerAusfuehren() = saved_;
        AblageTest::TearDown();
    }

    TFormReportVorlagen& f() { return *fenster_; }
    // Reads the data of the entry, not its visible text: the data is the full name with its
    // ending, such as "Rechnung Standard.01".
    QString gewaehlt() const { return fenster_->ComboVorlagen->currentData().toString(); }

    // a copy of the shown template as the user's own (tag 1)
    QString eigeneVorlage(const QString& basisname)
    {
        // "Meine Rechnung" becomes "Meine Rechnung.01" and is stored as "Meine Rechnung.01.rtm" in
        // the folder of the current category.
        const QString name = basisname + QStringLiteral(".01");
        report::Template t = report::Template::load(VorlagenDatei(f().Kategorie(), f().VorlagenName()));
        // The mark must be in the template before it is saved, because the window tells own from
        // shipped templates by reading the file.
        AlsEigeneVorlageMarkieren(t);
        // This writes past the window, which keeps showing the old template until the test calls
        // GetTemplates with the returned name.
        t.save(KategorieOrdner(f().Kategorie()) + name + QStringLiteral(".rtm"));
        return name;
    }

    // A pointer, so that TearDown and the last test can destroy the window at a chosen moment.
    std::unique_ptr<TFormReportVorlagen> fenster_;
    std::function<void(report::DesignerWindow&)> saved_;
};

TEST_F(DesignerTest, KategorienZeigenIhreStandardvorlage)
{
    // Ordered like the buttons. The category number is the index plus one: index 3 is category 4
    // with "Rechnung Standard.01".
    const QString namen[7] = { "Angebot Standard.01", "Auftragsbestätigung Standard.01", "Lieferschein Standard.01",
        "Rechnung Standard.01", "Mahnung einzeln Standard.01", "Brief Standard.01", "Bestellung Standard.01" };
    for (int i = 0; i < 7; ++i) {
        f().KategorieKnopf[i]->click();
        SCOPED_TRACE(i);
        EXPECT_EQ(int(f().Kategorie()), i + 1);
        EXPECT_EQ(f().VorlagenName(), namen[i]);
        EXPECT_EQ(gewaehlt(), namen[i]);
        EXPECT_GE(f().ppViewer->pageCount(), 1);
        EXPECT_TRUE(f().ToolbarKategorien->isEnabled());
    }
    // The loop ended on the orders to suppliers at index 6, so this goes back to the invoices,
    // which have two shipped templates.
    f().KategorieKnopf[3]->click();
    QStringList eintraege;
    for (int i = 0; i < f().ComboVorlagen->count(); ++i)
        eintraege << f().ComboVorlagen->itemData(i).toString();
    // Sorted so that the order of the entries in the box does not matter to the comparison.
    eintraege.sort();
    EXPECT_EQ(eintraege, QStringList({ "Gutschrift Standard.01", "Rechnung Standard.01" }));
    // The whole page counts as 50 %, the lower end of the range, so zooming out is off. One step
    // up gives 60 %.
    EXPECT_EQ(f().ZoomProzent(), 50);
    EXPECT_FALSE(f().ActionVerkleinern->isEnabled());
    f().ActionVergroessern->trigger();
    EXPECT_EQ(f().ZoomProzent(), 60);
    EXPECT_TRUE(f().ActionVerkleinern->isEnabled());
    f().Action100->trigger();
    // The button stops at 100 %, although the wheel below goes on to 150 %.
    EXPECT_FALSE(f().ActionVergroessern->isEnabled());
    f().ActionGanzeSeite->trigger();
    // Ctrl and the wheel: up to 150 %, down to whole page
    auto rad = [&](int raster) {
        // One notch of a wheel is an angle of 120, so rad(-1) sends -120. Ctrl has to be set, as
        // it makes the wheel zoom.
        QWheelEvent e(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, raster * 120), Qt::NoButton,
            Qt::ControlModifier, Qt::NoScrollPhase, false);
        // Sent to the viewport, the inner widget of the viewer on which a real wheel event would
        // arrive.
        QApplication::sendEvent(f().ppViewer->viewport(), &e);
    };
    // From 50 % ten notches of ten points reach 150 %; the other two show that the zoom stays
    // there.
    for (int i = 0; i < 12; ++i)
        rad(1);
    EXPECT_EQ(f().ZoomProzent(), 150);
    rad(-1);
    EXPECT_EQ(f().ZoomProzent(), 140);
    // From 140 % nine notches reach 50 %, and the tenth must change nothing.
    for (int i = 0; i < 10; ++i)
        rad(-1);
    EXPECT_EQ(f().ZoomProzent(), 50);
    EXPECT_FALSE(f().ActionVerkleinern->isEnabled());

    f().resize(1100, 800);
    f().show();
    EXPECT_TRUE(f().grab().save(ausgabe(QStringLiteral("report-vorlagen.png"))));
    f().hide();
}

TEST_F(DesignerTest, MitgelieferteUndEigeneVorlageBietenGegenteiligeKnoepfe)
{
    // The set-up has loaded a shipped template, which can be restored but neither deleted nor
    // renamed.
    EXPECT_TRUE(f().ActionWiederherstellen->isEnabled());
    EXPECT_FALSE(f().ActionLoeschen->isEnabled());
    EXPECT_FALSE(f().ActionUmbenennen->isEnabled());
    const QString eigen = eigeneVorlage(QStringLiteral("Meine Rechnung"));
    // Reads the list again, which makes the new file known to the window, and selects it.
    f().GetTemplates(eigen);
    EXPECT_EQ(gewaehlt(), eigen);
    EXPECT_FALSE(f().ActionWiederherstellen->isEnabled());
    EXPECT_TRUE(f().ActionLoeschen->isEnabled());
    EXPECT_TRUE(f().ActionUmbenennen->isEnabled());
}

TEST_F(DesignerTest, Umbenennen)
{
    const QString eigen = eigeneVorlage(QStringLiteral("Meine Rechnung"));
    // Only its file is needed: it occupies the name for the clash tested further down.
    eigeneVorlage(QStringLiteral("Vorhanden"));
    f().GetTemplates(eigen);
    const QString ordner = KategorieOrdner(K::Rechnungen);
    {
        // The scripts must stand before the trigger, which returns only after the last box is
        // closed. Each block has its own, so shown()[0] is the first message of that block.
        ui::test::ModalScript s;
        ui::test::MessageScript m;
        // empty and with a point: the message and the box again; a separator is refused
        eingabe(s, QString());
        m.expect(QStringLiteral("Bitte geben Sie den neuen Namen für diese Vorlage ein!"), ui::Ok);
        eingabe(s, QStringLiteral("a.b"));
        m.expect(QStringLiteral("Der Name der Vorlage darf keinen Punkt enthalten!"), ui::Ok);
        eingabe(s, QStringLiteral("x/y"));
        m.expect(QStringLiteral("Der Name der Vorlage darf keines der Zeichen"), ui::Ok);
        // A refused name brings the box back, so the fourth box has to be cancelled to end the
        // round.
        eingabe(s, std::nullopt);
        // This one trigger runs through all four boxes and the three messages.
        f().ActionUmbenennen->trigger();
        EXPECT_EQ(m.shown()[0].caption, "Ungültiger Name...");
        EXPECT_EQ(m.shown()[0].icon, ui::Icon::Warning);
    }
    EXPECT_TRUE(QFile::exists(ordner + eigen + ".rtm"));
    // Taken as a path, "x/y" would have needed a folder "x", so its absence shows that the name
    // was refused before anything was written.
    EXPECT_FALSE(QFileInfo::exists(ordner + "x"));
    {
        ui::test::ModalScript s;
        ui::test::MessageScript m;
        // Entered without the ending: the clash is with "Vorhanden.01.rtm". One answer is enough
        // here, as the clash ends the renaming instead of asking again.
        eingabe(s, QStringLiteral("Vorhanden"));
        m.expect(QStringLiteral("Es existiert bereits eine Vorlage mit diesem Namen."), ui::Ok);
        f().ActionUmbenennen->trigger();
        EXPECT_EQ(m.shown()[0].caption, "Fehler...");
    }
    EXPECT_TRUE(QFile::exists(ordner + eigen + ".rtm"));
    {
        ui::test::ModalScript s;
        eingabe(s, QStringLiteral("Neu"));
        f().ActionUmbenennen->trigger();
    }
    EXPECT_FALSE(QFile::exists(ordner + eigen + ".rtm"));
    // The user types "Neu" and the ending ".01" is kept; the list and the window then follow to
    // the new name.
    EXPECT_TRUE(QFile::exists(ordner + "Neu.01.rtm"));
    EXPECT_EQ(gewaehlt(), "Neu.01");
    EXPECT_EQ(f().VorlagenName(), "Neu.01");
}

TEST_F(DesignerTest, LoeschenUndWiederherstellen)
{
    const QString eigen = eigeneVorlage(QStringLiteral("Weg"));
    f().GetTemplates(eigen);
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Soll die angezeigte Vorlage wirklich gelöscht werden?"), ui::No);
        f().ActionLoeschen->trigger();
    }
    // After "No" the file must still be there, and the next block asks again for the same
    // template.
    EXPECT_TRUE(QFile::exists(VorlagenDatei(K::Rechnungen, eigen)));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Soll die angezeigte Vorlage wirklich gelöscht werden?"), ui::Yes);
        f().ActionLoeschen->trigger();
    }
    EXPECT_FALSE(QFile::exists(KategorieOrdner(K::Rechnungen) + eigen + ".rtm"));
    // With the shown template gone, the window falls back to the standard template of the
    // category.
    EXPECT_EQ(gewaehlt(), "Rechnung Standard.01");

    // the shipped template spoilt, then restored from its master copy
    const QString datei = VorlagenDatei(K::Rechnungen, "Rechnung Standard.01");
    report::Template t = report::Template::load(datei);
    t.findByName(QStringLiteral("Anschrift")) ? t.findByName(QStringLiteral("Anschrift"))->setVisible(false) : void();
    t.save(datei);
    // Restoring proves something only if the file differs from its master copy, so the test stops
    // here if the save changed nothing.
    ASSERT_NE(lesen(datei), lesen(MasterDatei(K::Rechnungen, "Rechnung Standard.01")));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Möchten Sie wirklich die Original-Vorlage wiederherstellen?"), ui::No);
        f().ActionWiederherstellen->trigger();
    }
    EXPECT_NE(lesen(datei), lesen(MasterDatei(K::Rechnungen, "Rechnung Standard.01")));
    {
        ui::test::MessageScript m;
        // The same question as above, matched by another part of its text.
        m.expect(QStringLiteral("ACHTUNG: Ihre bisherigen Änderungen"), ui::Yes);
        f().ActionWiederherstellen->trigger();
    }
    // Compared byte by byte: the restored file is an exact copy, not a template loaded and saved
    // again.
    EXPECT_EQ(lesen(datei), lesen(MasterDatei(K::Rechnungen, "Rechnung Standard.01")));
}

TEST_F(DesignerTest, NeueVorlageWirdEigeneUndOeffnetDenDesigner)
{
    int geoeffnet = 0;
    // Runs inside ActionNeu, after the name box was answered. When it returns, the main window
    // goes on as if the user had left the designer.
    TFormReportVorlagen::DesignerAusfuehren() = [&](report::DesignerWindow& w) {
        ++geoeffnet;
        // The mark is already set when the designer opens, before any save in it.
        EXPECT_TRUE(IstEigeneVorlage(w.templ()));
        EXPECT_FALSE(w.action(report::DesignerWindow::Command::New)->isVisible());
        EXPECT_FALSE(w.action(report::DesignerWindow::Command::SaveAs)->isVisible());
        // The parent of the help action is its menu, and the menu's own action shows whether the
        // whole menu is hidden and not just the entry.
        EXPECT_FALSE(
            qobject_cast<QMenu*>(w.action(report::DesignerWindow::Command::Help)->parent())->menuAction()->isVisible());
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized); // first open: no settings yet
        w.show();
        w.resize(1200, 800);
        EXPECT_TRUE(w.grab().save(ausgabe(QStringLiteral("vorlagen-designer.png"))));
        // Nothing was changed, so the window closes without a question and no message script is
        // needed.
        EXPECT_TRUE(w.close());
    };
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormNewReportName"), [](QDialog& d) {
        auto& n = static_cast<TFormNewReportName&>(d);
        n.EditName->setText(QStringLiteral("Meine neue"));
        n.ActionOK->trigger();
    });
    f().ActionNeu->trigger();
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_EQ(gewaehlt(), "Meine neue.01");
    EXPECT_TRUE(f().ActionLoeschen->isEnabled());
    // Closing the designer has written its settings, which did not exist when it opened maximized
    // above.
    EXPECT_TRUE(QFile::exists(TFormReportVorlagen::DesignerEinstellungsDatei()));
}

TEST_F(DesignerTest, CheckTemplateSchaltetFehlerhafteProgrammeNurAufWunschAb)
{
    const QString eigen = eigeneVorlage(QStringLiteral("Programm"));
    f().GetTemplates(eigen);
    const QString datei = VorlagenDatei(K::Rechnungen, eigen);
    const QByteArray vorher = lesen(datei);
    // The condition between "if" and "then" is left out, which makes the program faulty.
    const QString faul = QStringLiteral("if then x");
    TFormReportVorlagen::DesignerAusfuehren() = [&](report::DesignerWindow& w) {
        QByteArray xml = w.templ().toXml();
        // The inner search finds the page element, the outer one the end of its line; plus one is
        // the start of the next line, where the program becomes a line of its own.
        xml.insert(xml.indexOf('\n', xml.indexOf("<page")) + 1,
            "  <program name=\"Faul\"><![CDATA[" + faul.toUtf8() + "]]></program>\n");
        // A failed assert leaves only this function, not the test, so the checks behind the
        // trigger still run.
        ASSERT_TRUE(w.applyXml(QString::fromUtf8(xml)));
        {
            ui::test::MessageScript m;
            // Cancel gives up the save: save() returns false and the file keeps its old bytes.
            m.expect(QStringLiteral("Das Programm Faul des Reports ist fehlerhaft."), ui::Cancel);
            EXPECT_FALSE(w.save());
        }
        EXPECT_EQ(lesen(datei), vorher);
        {
            ui::test::MessageScript m;
            // The same message, matched by its question. "Yes" switches the program off and lets
            // the save go through.
            m.expect(QStringLiteral("Soll das fehlerhafte Programm deaktiviert werden?"), ui::Yes);
            EXPECT_TRUE(w.save());
        }
        EXPECT_TRUE(w.close());
    };
    f().ActionBearbeiten->trigger();
    // Switched off means enclosed in braces: "if then x" is stored as "{if then x}".
    EXPECT_EQ(xpath(datei, QStringLiteral("string(//program[@name='Faul'])")), "{" + faul + "}");
}

TEST_F(DesignerTest, SortierfeldNachDerErstenGruppe)
{
    struct Fall
    {
        const char* gruppe;
        const char* erwartet;
    };
    // The first group decides: PT_ID sorts by itself, M_ID leads to P_POSID, and without a group
    // the parameter must be gone.
    const Fall faelle[] = { { "PT_ID", "PT_ID" }, { "M_ID", "P_POSID" }, { nullptr, nullptr } };
    int n = 0;
    for (const Fall& fall : faelle) {
        // Traced before n is raised, so case 0 works on "Gruppe1.01".
        SCOPED_TRACE(n);
        const QString eigen = eigeneVorlage(QStringLiteral("Gruppe%1").arg(++n));
        const QString datei = VorlagenDatei(K::Rechnungen, eigen);
        {
            // the shipped invoice groups by title: the case decides the groups alone
            report::Template t = report::Template::load(datei);
            auto& kinder = t.root().children;
            std::erase_if(kinder, [](const auto& c) { return dynamic_cast<report::Group*>(c.get()) != nullptr; });
            // A value that no case expects: a save that left the parameter alone would fail in all
            // three cases.
            t.setParameter(QStringLiteral("Sortierfeld"), QStringLiteral("ALT"));
            t.save(datei);
        }
        f().GetTemplates(eigen);
        TFormReportVorlagen::DesignerAusfuehren() = [&](report::DesignerWindow& w) {
            if (fall.gruppe) {
                w.templ().addGroup(QStringLiteral("Gruppe"), QString::fromLatin1(fall.gruppe));
                // A second group on another field, which must not influence the result.
                w.templ().addGroup(QStringLiteral("Zweite"), QStringLiteral("P_ARTNO"));
            }
            // In the third case nothing was edited, and the save must still remove the old
            // parameter.
            EXPECT_TRUE(w.save());
            EXPECT_TRUE(w.close());
        };
        f().ActionBearbeiten->trigger();
        const QString ergebnis = xpath(datei, QStringLiteral("string(//parameter[@name='Sortierfeld'])"));
        EXPECT_EQ(ergebnis, fall.erwartet ? QString::fromLatin1(fall.erwartet) : QString());
        // string() is empty for a missing parameter as well as for an empty one; only the count
        // tells them apart.
        EXPECT_EQ(xpath(datei, QStringLiteral("count(//parameter[@name='Sortierfeld'])")), fall.erwartet ? "1" : "0");
    }
}

TEST_F(DesignerTest, SchliessenMitAenderungen)
{
    const QString eigen = eigeneVorlage(QStringLiteral("Aenderung"));
    f().GetTemplates(eigen);
    const QString datei = VorlagenDatei(K::Rechnungen, eigen);
    const QByteArray vorher = lesen(datei);
    TFormReportVorlagen::DesignerAusfuehren() = [&](report::DesignerWindow& w) {
        // Shown first, because isVisible() after the refused close must tell an open window from a
        // closed one.
        w.show();
        // setProperty names no component and works on the selected one.
        w.selectComponent(QStringLiteral("Anschrift"));
        ASSERT_TRUE(w.setProperty(QStringLiteral("x"), QStringLiteral("40")));
        {
            ui::test::MessageScript m;
            m.expect(QStringLiteral("Möchten Sie die aktuelle Vorlage speichern ?"), ui::Cancel);
            // Cancel keeps the designer open with its change, so the second close below has to ask
            // again.
            EXPECT_FALSE(w.close());
            EXPECT_EQ(m.shown()[0].caption, "Speichern...");
        }
        EXPECT_TRUE(w.isVisible());
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Möchten Sie die aktuelle Vorlage speichern ?"), ui::No);
        EXPECT_TRUE(w.close());
    };
    f().ActionBearbeiten->trigger();
    EXPECT_EQ(lesen(datei), vorher);
    // The change to x must not live on in the main window: its template has to match the one read
    // fresh from the file.
    EXPECT_EQ(f().Vorlage().findByName(QStringLiteral("Anschrift"))->x,
        report::Template::load(datei).findByName(QStringLiteral("Anschrift"))->x);
}

TEST_F(DesignerTest, MusterdatensatzUndFeldangebot)
{
    const memtable::Table& k = f().Krel();
    ASSERT_GE(k.rowCount(), 3);
    const int name = k.fieldIndex(QStringLiteral("M_EMPLOYEE_NAMECOMPLETE"));
    EXPECT_EQ(k.value(0, name).toString(), "Max Beispiel");
    EXPECT_EQ(k.value(0, k.fieldIndex(QStringLiteral("M_EMPLOYEE_DEPARTMENT"))).toString(), "Verkauf");
    auto angeboten = [&](const QString& feld) {
        // Built anew on each call from the current table, so a call after GetTemplates sees the
        // fields as they are then.
        const report::MemTablePipeline p(QStringLiteral("Krel"), f().Krel());
        for (const report::FieldDef& d : p.fields())
            if (d.name == feld)
                return d.designerVisible;
        // An unknown name gives the same result as a hidden field, so the phone field is first
        // shown to be offered before it is switched off.
        return false;
    };
    EXPECT_TRUE(angeboten(QStringLiteral("M_EMPLOYEE_PHONE")));
    EXPECT_FALSE(angeboten(QStringLiteral("RecId")));
    f().MitarbeiterKontaktdatenAnbieten = [] { return false; };
    // The template is loaded again so that the changed answer reaches the table.
    f().GetTemplates(f().VorlagenName());
    for (const char* feld : { "M_EMPLOYEE_PHONE", "M_EMPLOYEE_FAX", "M_EMPLOYEE_EMAIL", "M_EMPLOYEE_DEPARTMENT",
             "M_EMPLOYEE_EMPLPOS", "M_EMPLOYEE_OTHERS" })
        EXPECT_FALSE(angeboten(QString::fromLatin1(feld))) << feld;
    // Only the contact fields disappear; the name of the employee is still offered.
    EXPECT_TRUE(angeboten(QStringLiteral("M_EMPLOYEE_NAMECOMPLETE")));

    // without the sample file the form stays blank
    QFile::remove(ProgrammOrdner() + QStringLiteral("Samples/SYSREP04.json"));
    f().GetTemplates(f().VorlagenName());
    EXPECT_EQ(f().Krel().rowCount(), 0);
    EXPECT_GE(f().ppViewer->pageCount(), 1);
}

TEST_F(DesignerTest, FensterlageWirdGespeichert)
{
    f().setGeometry(30, 40, 900, 700);
    f().show();
    // Ends the dialog without a modal loop. The settings must be on disk when this returns, with
    // the width 900 set above.
    f().setModalResult(ui::DialogBase::mrOk);
    const QString ini = TFormReportVorlagen::EinstellungsDatei();
    ASSERT_TRUE(QFile::exists(ini));
    EXPECT_TRUE(lesen(ini).contains("Width=900"));
}

TEST_F(DesignerTest, ReportVorlagenZeigenOeffnetDieKategorieModal)
{
    // Drops the window of the fixture, so that the one opened below is the only one of its kind.
    fenster_.reset();
    {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormReportVorlagen"), [](QDialog& d) {
            auto& w = static_cast<TFormReportVorlagen&>(d);
            EXPECT_EQ(w.windowTitle(), "Report Vorlagen");
            EXPECT_EQ(w.Kategorie(), K::Briefe);
            // No name was passed, so the standard template of category "06" is shown, and button 5
            // is the checked one.
            EXPECT_EQ(w.VorlagenName(), "Brief Standard.01");
            EXPECT_TRUE(w.KategorieKnopf[5]->isChecked());
            EXPECT_TRUE(w.ToolbarBearbeiten->isEnabled());
            // ReportVorlagenZeigen waits for the window, so the handler has to close it.
            w.ActionSchliessen->trigger();
        });
        ReportVorlagenZeigen(QString(), QStringLiteral("06"));
        EXPECT_EQ(s.opened(), QStringList { "FormReportVorlagen" });
    }
    // a template that is missing: the engine's message, and no window
    ui::test::ModalScript keinFenster;
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Gibt es nicht.01"), ui::Ok);
    ReportVorlagenZeigen(QStringLiteral("Gibt es nicht.01"), QStringLiteral("04"));
    // This script has no handler: the test passes only if no dialog was opened at all.
    EXPECT_TRUE(keinFenster.opened().isEmpty());
}

} // namespace
