// The template designer offscreen: property grid, field drops, undo, the command and
// save hooks, the close question, the XML tab's errors, the programs' check; grabs of the
// window for a person to look at.
#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/testing/ReportFixtures.h"
#include "platform/report/widgets/DesignerWindow.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/testing/ModalScript.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

// Returns an empty array when the file can't be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own window on a fresh, writable copy of the invoice template in the output
// directory, so saving never touches the test data.
class Designer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = outputDir() + "/designer-invoice.rtm";
        // QFile::copy does not overwrite, so a copy left by an earlier test has to go first;
        // otherwise the window would load that test's saved changes.
        QFile::remove(path);
        QFile::copy(dataFile("invoice.rtm"), path);
        // The copy takes over the permissions of its source. If the test data is read-only, save()
        // could not write without this.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        window = std::make_unique<DesignerWindow>(Template::load(path), PipelineSet { invoiceRecord(5) }, path);
    }
    // Shows the window and lets pending events run first, so that layout and painting are done
    // before the picture is taken. The window stays shown afterwards.
    void grab(const QString& name)
    {
        window->show();
        QApplication::processEvents();
        window->grab().save(outputDir() + QLatin1Char('/') + name);
    }
    // Returns the position among the bands alone, the index that dropField and addComponent take.
    // Other children of the root are not counted: for band, group, band the second band has index
    // 1. Gives -1 if the root has no band of that kind.
    int bandIndex(BandKind kind)
    {
        int i = 0;
        for (const auto& n : window->templ().root().children)
            if (n->type() == Node::Type::Band) {
                if (static_cast<Band*>(n.get())->kind == kind)
                    return i;
                ++i;
            }
        return -1;
    }
    QString path;
    std::unique_ptr<DesignerWindow> window;
};

TEST_F(Designer, PropertyGridEditChangesTheAttributeAndUndoRestoresIt)
{
    const QByteArray original = window->templ().toXml();
    window->selectComponent("Nummer");
    grab("designer.png");
    auto* grid = window->findChild<QTableWidget*>("Eigenschaften");
    ASSERT_NE(grid, nullptr);
    // Column 0 of the grid holds the attribute name, column 1 its value. The row is searched by
    // name, so the test doesn't depend on the order of the properties; -1 remains if there is no
    // font row.
    int fontRow = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == "font")
            fontRow = r;
    ASSERT_GE(fontRow, 0);
    EXPECT_EQ(grid->item(fontRow, 1)->text(), "Arial,10,bold");
    // Setting the cell text from code triggers the same change signal as typing, and through it
    // the window writes the attribute.
    grid->item(fontRow, 1)->setText("Arial,12,bold,italic");
    const Component* c = window->templ().findByName("Nummer");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->attr("font"), "Arial,12,bold,italic");
    // The parsed font has to follow as well, not just the raw attribute string.
    EXPECT_DOUBLE_EQ(c->font.size, 12);
    // an attribute the program does not know is kept as raw text
    ASSERT_TRUE(window->setProperty("druckstufe", "2"));
    EXPECT_TRUE(window->templ().toXml().contains("druckstufe=\"2\""));
    // One undo for the raw attribute and one for the font. Selecting the component is no step of
    // its own, as canUndo() is false afterwards.
    window->undo();
    window->undo();
    EXPECT_EQ(window->templ().toXml(), original);
    EXPECT_FALSE(window->canUndo());
}

TEST_F(Designer, DroppedFieldsBecomeBoundTextMemoOrImage)
{
    const QByteArray original = window->templ().toXml();
    const int summary = bandIndex(BandKind::Summary);
    ASSERT_GE(summary, 0);
    struct Case
    {
        const char* field;
        ComponentKind kind;
        const char* extra; // an attribute the drop sets
    };
    const Case cases[] = {
        { "M_TOTALGROSS", ComponentKind::Text, "align" },
        { "M_ADDRESSCOMPLETE", ComponentKind::Memo, "stretch" },
        { "M_EMPLOYEE_SIGNATURE", ComponentKind::Image, "keepAspect" },
    };
    // The drops land side by side, at x = 0.3, 45.3 and 90.3. The y of 1.2 is 2.4 grid steps and
    // snaps to 2 steps, which is 1 mm.
    double x = 0.3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Component* made = window->dropField("Krel", c.field, summary, QPointF(x, 1.2));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->kind(), c.kind);
        EXPECT_EQ(made->field, c.field);
        EXPECT_TRUE(made->hasAttr(c.extra));
        EXPECT_DOUBLE_EQ(made->y, 1); // on the 0.5 mm grid
        EXPECT_EQ(window->selectedComponent(), made);
        x += 45;
    }
    // An unknown field or pipeline is refused with nullptr. Had a refused drop left an undo step,
    // the three undos below would not get back to the starting XML.
    EXPECT_EQ(window->dropField("Krel", "GIBTSNICHT", summary, {}), nullptr);
    EXPECT_EQ(window->dropField("Fremd", "M_ID", summary, {}), nullptr);
    grab("designer-drop.png");
    for (int i = 0; i < 3; ++i)
        window->undo();
    EXPECT_EQ(window->templ().toXml(), original);
}

TEST_F(Designer, RichTextIsEditedWithItsFormatsAndStoredAsRtf)
{
    const int summary = bandIndex(BandKind::Summary);
    Component* c = window->addComponent(ComponentKind::RichText, summary, QPointF(0, 12));
    ASSERT_NE(c, nullptr);
    // The name is copied, and the later steps look the component up by it instead of holding on to
    // c.
    const QString name = c->name;
    // No selection call is needed, because addComponent leaves the new component selected. The
    // text is still plain here; the dialog turns it into RTF.
    window->setProperty("text", "Zahlbar ohne Abzug");
    {
        // The script has to be registered before editRichText, which blocks in the modal dialog
        // until the handler accepts or rejects it. The inner scope ends this script before the
        // next one handles the same dialog name.
        ui::test::ModalScript script;
        script.on("FormatierterText", [](QDialog& d) {
            auto* edit = d.findChild<QTextEdit*>("Text");
            ASSERT_NE(edit, nullptr);
            edit->selectAll();
            d.findChild<QAction*>("Fett")->trigger();
            d.findChild<QAction*>("Zentriert")->trigger();
            // Moving to the end drops the selection. Otherwise the inserted text would replace the
            // existing one, and the toggles would change its format too.
            QTextCursor cursor = edit->textCursor();
            cursor.movePosition(QTextCursor::End);
            edit->setTextCursor(cursor);
            // At the end the cursor takes on the bold of the character before it, so a second
            // trigger switches it off for the text that follows.
            d.findChild<QAction*>("Fett")->trigger(); // off again
            d.findChild<QAction*>("Kursiv")->trigger();
            edit->insertPlainText(" innerhalb von 14 Tagen");
            d.adjustSize();
            d.grab().save(outputDir() + "/designer-richtext.png");
            d.accept();
        });
        EXPECT_TRUE(window->editRichText(name));
    }
    const QString rtf = window->templ().findByName(name)->text;
    ASSERT_TRUE(rtl::istRtf(rtf.toLatin1()));
    const rtl::RtfDokument doc = rtl::rtfLesenMitFormat(rtf.toLatin1());
    // Alignment belongs to the paragraph and bold or italic to the run, so the appended text stays
    // in the same centred paragraph and forms a second run.
    ASSERT_EQ(doc.formatiert.size(), 1);
    const rtl::RtfAbsatz& a = doc.formatiert.front();
    EXPECT_EQ(a.ausrichtung, rtl::RtfAusrichtung::Mitte);
    ASSERT_EQ(a.laeufe.size(), 2);
    EXPECT_EQ(a.laeufe[0].text, "Zahlbar ohne Abzug");
    EXPECT_TRUE(a.laeufe[0].format.fett);
    EXPECT_EQ(a.laeufe[1].text, " innerhalb von 14 Tagen");
    EXPECT_TRUE(a.laeufe[1].format.kursiv);
    EXPECT_FALSE(a.laeufe[1].format.fett);
    {
        ui::test::ModalScript script;
        script.on("FormatierterText", [](QDialog& d) { d.reject(); });
        // Rejecting the dialog returns false and leaves the stored RTF as it was.
        EXPECT_FALSE(window->editRichText(name));
    }
    EXPECT_EQ(window->templ().findByName(name)->text, rtf);
    // and it prints
    EXPECT_EQ(window->refreshPreview(), QString());
}

TEST_F(Designer, MovesAndResizesSnapToTheGrid)
{
    window->selectComponent("Nummer");
    window->moveSelection(-0.7, 2.2);
    window->resizeSelection(1.3, 0);
    const Component* c = window->templ().findByName("Nummer");
    // Starts from x 118, y 74, width 60. On the 0.5 mm grid 117.3 becomes 117.5, 76.2 becomes 76
    // and the width of 61.3 becomes 61.5; the height is unchanged.
    EXPECT_EQ(c->rectMm(), QRectF(117.5, 76, 61.5, 5));
}

TEST_F(Designer, HiddenCommandsRefusingGuardAndCloseQuestion)
{
    for (auto cmd : { DesignerWindow::Command::New, DesignerWindow::Command::Open, DesignerWindow::Command::SaveAs,
             DesignerWindow::Command::Help }) {
        EXPECT_TRUE(window->action(cmd)->isVisible());
        window->setCommandVisible(cmd, false);
        EXPECT_FALSE(window->action(cmd)->isVisible());
    }

    const QByteArray before = readAll(path);
    int asked = 0;
    // The guard sees the template on each save, and false refuses it: save() returns false and the
    // file is not written. The italic font is refused, the next one passes, which makes two calls.
    window->setSaveGuard([&](const Template& t) {
        ++asked;
        return !t.findByName("Nummer")->attr("font").contains("italic");
    });
    window->selectComponent("Nummer");
    window->setProperty("font", "Arial,10,italic");
    EXPECT_FALSE(window->save());
    EXPECT_EQ(readAll(path), before); // byte-identical
    window->setProperty("font", "Arial,11");
    EXPECT_TRUE(window->save());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(
        readAll(path).contains("name=\"Nummer\" x=\"118\" y=\"74\" w=\"60\" h=\"5\" field=\"M_ID\" font=\"Arial,11\""));

    int questions = 0;
    bool allow = false;
    window->setCloseQuestion([&] {
        ++questions;
        return allow;
    });
    const QString settings = outputDir() + "/designer.ini";
    // With the old file gone, the "Geometrie" entry checked at the end can only come from this
    // run.
    QFile::remove(settings);
    window->setSettingsFile(settings);
    // Queued before exec(), which blocks; the timer fires once its event loop runs. The first
    // close is refused and the window stays open, the second one ends exec(). The captured locals
    // live until then.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        allow = true;
        EXPECT_TRUE(window->close());
    });
    window->exec(); // returns once the window closed
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(readAll(settings).contains("Geometrie")); // the window state is kept
}

TEST_F(Designer, XmlTabNamesTheLineOfAnErrorAndProgramsAreChecked)
{
    const QByteArray original = window->templ().toXml();
    EXPECT_FALSE(
        window->applyXml("<?xml version=\"1.0\"?>\n<report format=\"1\">\n  <band kind=\"detail\"\n</report>\n"));
    EXPECT_TRUE(window->xmlStatus().startsWith("Zeile 4")) << window->xmlStatus().toStdString();
    EXPECT_EQ(window->templ().toXml(), original);
    QByteArray changed = original;
    changed.replace("Rechnung Standard", "Rechnung Neu");
    EXPECT_TRUE(window->applyXml(QString::fromUtf8(changed)));
    EXPECT_EQ(window->templ().name(), "Rechnung Neu");

    // the invoice's program calls a function nobody registered here
    const QStringList messages = window->checkProgram("PaketscheinClick");
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.front().startsWith("Zeile 3, Spalte")) << messages.front().toStdString();
    EXPECT_TRUE(messages.front().contains("SonderaktionStarten"));
    // registered as the program does at start-up, listed by category and accepted
    script::FunctionRegistry::instance().add(
        { "SonderaktionStarten", "Sonderaktionen", "SonderaktionStarten(Aktionsname: string): boolean", 1, 1,
            [](const QVariantList&, script::Context&) { return QVariant(true); } });
    window->tabs()->setCurrentIndex(1);
    auto* functions = window->findChild<QTreeWidget*>("Funktionen");
    ASSERT_NE(functions, nullptr);
    ASSERT_FALSE(functions->findItems("Sonderaktionen", Qt::MatchExactly).isEmpty());
    EXPECT_EQ(functions->findItems("Sonderaktionen", Qt::MatchExactly).front()->child(0)->text(0),
        "SonderaktionStarten(Aktionsname: string): boolean");
    // Program names are matched without regard to case; the message shows the spelling from the
    // template.
    EXPECT_EQ(window->checkProgram("paketscheinclick"),
        QStringList { "Das Programm \"PaketscheinClick\" enthält keine Fehler." });
    grab("designer-programs.png");
    script::FunctionRegistry::instance().remove("SonderaktionStarten");

    window->tabs()->setCurrentIndex(2);
    EXPECT_EQ(window->refreshPreview(), QString());
    grab("designer-preview.png");
}

} // namespace
