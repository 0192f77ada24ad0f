// The program's own controls, the coloured dialog, the file dialog, the list box with its
// horizontal extent and the task panel's items.
#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/CustomControls.h"
#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/controls/TaskPanel.h"
#include "gui/src/app/foundation/HelpService.h"
#include "gui/src/app/operations/OperationView.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// the help viewer replaced by a list of the contexts asked for
struct RecordingHelp
{
    // SetViewer returns the viewer it replaces, which the destructor puts back. The lambda keeps
    // "this", so the object must not be copied or moved while it is installed.
    RecordingHelp()
    {
        previous = HelpService::SetViewer([this](uint32_t id) {
            opened.push_back(id);
            return true;
        });
    }
    ~RecordingHelp() { HelpService::SetViewer(previous); }
    HelpService::Viewer previous;
    std::vector<uint32_t> opened;
};

// ASSERT_TRUE can only be used in a function returning void. When it fails it leaves this helper
// alone, and the calling test runs on.
void LoadStrings(const AppEnvironment& env)
{
    ASSERT_TRUE(env.UseStrings());
}

} // namespace

TEST(CEditEx, TheScrollBarShowsOnlyWhenTheLinesDoNotFit)
{
    CEditEx edit;
    // Without wrapping, one line of text is one line on screen, so the counts below can be
    // compared with the height.
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(300, 120);
    edit.show();
    ui::test::processEvents();
    ASSERT_GT(edit.LineHeight(), 0);
    // Integer division counts whole lines only: a viewport of 110 pixels and lines of 17 give 6,
    // and the remaining 8 pixels hold no further line.
    const int fitting = edit.viewport()->height() / edit.LineHeight();
    ASSERT_GE(fitting, 2);
    struct Case
    {
        int lines;
        bool scrollBar;
    };
    // The two middle cases sit on either side of the limit: exactly as many lines as fit, then one
    // more.
    const Case cases[] = { { 1, false }, { fitting, false }, { fitting + 1, true }, { fitting + 5, true } };
    for (const Case& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines.append(QStringLiteral("Zeile %1").arg(i + 1));
        edit.setPlainText(lines.join(u'\n'));
        EXPECT_EQ(edit.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scrollBar) << c.lines << " lines";
    }

    // appending goes to the end, wherever the caret was, and brings the scroll bar
    edit.setPlainText(QStringLiteral("a"));
    // With the caret at the very start, an append that inserted at the caret would put the new
    // text before the "a", and the startsWith check below would fail.
    QTextCursor start = edit.textCursor();
    start.setPosition(0);
    edit.setTextCursor(start);
    EXPECT_EQ(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The "a" plus "fitting" appended lines make fitting + 1, the smallest number that needs the
    // bar.
    for (int i = 0; i < fitting; ++i)
        edit.AppendText(QStringLiteral("\nneu"));
    EXPECT_TRUE(edit.toPlainText().startsWith(QStringLiteral("a\nneu")));
    EXPECT_TRUE(edit.toPlainText().endsWith(QStringLiteral("neu")));
    EXPECT_EQ(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(CTaskPanelGroupItem, TextKindsOfAResourceString)
{
    struct Case
    {
        const char* resource;
        int kind;
        const char* text;
    };
    // Kind 1 is the second line as it stands, empty if there is none. Kind 2 is the last line
    // without its ampersand, kind 3 the first line with it, and 0 or 7 give the whole string. The
    // three-line string tells second from last: "A\nB\nC&D" gives "B" for kind 1 and "CD" for kind
    // 2.
    const Case cases[] = {
        { "&Öffnen\nImage öffnen", 1, "Image öffnen" },
        { "&Öffnen\nImage öffnen", 2, "Image öffnen" },
        { "&Öffnen\nImage öffnen", 3, "&Öffnen" },
        { "&Öffnen\nImage öffnen", 0, "&Öffnen\nImage öffnen" },
        { "Öffnen\nImage &öffnen", 1, "Image &öffnen" },
        { "Öffnen\nImage &öffnen", 2, "Image öffnen" },
        { "Öffnen\nImage &öffnen", 3, "Öffnen" },
        { "Öffnen\nImage &öffnen", 7, "Öffnen\nImage &öffnen" },
        { "A\nB\nC&D", 1, "B" },
        { "A\nB\nC&D", 2, "CD" },
        { "&Nur eine Zeile", 1, "" },
        { "&Nur eine Zeile", 2, "Nur eine Zeile" },
        { "&Nur eine Zeile", 3, "&Nur eine Zeile" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTaskPanelGroupItem::TextOfKind(QString::fromUtf8(c.resource), c.kind), QString::fromUtf8(c.text))
            << c.resource << " kind " << c.kind;

    // an item takes its text from the string file
    AppEnvironment env;
    LoadStrings(env);
    CTaskPanelGroupItem item;
    // Kinds 1 and 2 differ here, which by the rules above fits a string of at least three lines:
    // the name, the description and the name again.
    item.textResource = 33006;
    EXPECT_EQ(item.GetText(2), "Image einbinden");
    EXPECT_EQ(item.GetText(3), "Image einbinden");
    EXPECT_EQ(item.GetText(1), "Bindet eine Image-Datei als virtuelles Laufwerk ein");
}

TEST(CTaskPanel, LinksFollowTheStatesTheOwnerAnswers)
{
    CTaskPanel panel;
    panel.resize(230, 400);
    CTaskPanelGroup* group = panel.AddGroup(33506, 0);
    group->caption = QStringLiteral("Aufgaben");
    group->expanded = true;
    CTaskPanelGroupItem* known = panel.AddLink(group, 33002, 0, kItemShown);
    known->caption = QStringLiteral("Image erstellen");
    CTaskPanelGroupItem* unknown = panel.AddLink(group, 33099, 1, kItemShown);
    unknown->caption = QStringLiteral("Ohne Handler");
    // Places caption and links, whose rectangles the clicks below ask for.
    panel.Reposition();
    bool enabled = true, checked = true;
    // The return value says whether the owner knows the command at all; the two flags count only
    // if it does. The lambda reads "enabled" and "checked" by reference, so the test can change
    // the answer later without setting a new handler.
    panel.SetUpdateHandler([&](uint32_t id, bool* e, bool* c, QString*) {
        if (id != 33002)
            return false;
        *e = enabled;
        *c = checked;
        return true;
    });
    panel.show();
    panel.UpdateCommandUI();
    EXPECT_TRUE(known->enabled);
    EXPECT_TRUE(known->action->isEnabled());
    EXPECT_TRUE(known->action->isChecked());
    EXPECT_FALSE(unknown->enabled) << "a link nobody answers for is disabled";
    EXPECT_FALSE(unknown->action->isEnabled());

    // a click runs an enabled link only; a click on the caption folds the group
    std::vector<uint32_t> clicked;
    QObject::connect(&panel, &CTaskPanel::itemClicked, [&](uint32_t id) { clicked.push_back(id); });
    // Three clicks follow on links: an enabled one, one without a handler and the first again
    // after it was disabled. Only the first may be recorded, so the list ends with a single 33002.
    panel.ClickAt(panel.ItemRect(known).center());
    panel.ClickAt(panel.ItemRect(unknown).center());
    enabled = false;
    // The panel does not watch the flag; the new state arrives when it asks the handler again.
    panel.UpdateCommandUI();
    EXPECT_FALSE(known->action->isEnabled());
    panel.ClickAt(panel.ItemRect(known).center());
    EXPECT_EQ(clicked, std::vector<uint32_t> { 33002 });
    panel.ClickAt(panel.CaptionRect(group).center());
    EXPECT_FALSE(group->expanded);
    EXPECT_TRUE(panel.ItemRect(known).isEmpty()) << "a folded group shows no links";

    // the page colours reach the look only under the panel's own theme
    CTaskPanelPaintManager look;
    look.SetCaptionColours(QColor(151, 199, 240), QColor(49, 95, 183));
    // The face starts with a mix of the first caption colour and a light grey, not with the
    // caption colour itself.
    EXPECT_EQ(look.faceTop, CTaskPanelPaintManager::Blend(QColor(151, 199, 240), QColor(240, 240, 240), 128));
    EXPECT_NE(look.captionTop, QColor(200, 220, 255));
    CTaskPanelPaintManager other;
    // Under theme 2 the same call leaves (200, 220, 255) standing, the value the first manager was
    // just checked to have given up.
    other.theme = 2;
    other.SetCaptionColours(QColor(151, 199, 240), QColor(49, 95, 183));
    EXPECT_EQ(other.captionTop, QColor(200, 220, 255));
    EXPECT_EQ(other.faceBottom, QColor(200, 220, 255));
}

TEST(CHorzListBox, TheExtentFollowsTheWidestLine)
{
    CHorzListBox list;
    const QFontMetrics fm(list.font());
    const QString shortLine = QStringLiteral("kurz");
    const QString longLine = QStringLiteral("/home/anna/Sicherungen/2026/Dezember/Festplatte-komplett.kzi");
    const QString middle = QStringLiteral("/home/anna/Sicherungen/klein.kzi");
    EXPECT_EQ(list.AddString(shortLine), 0);
    // The extent is the text width plus 6 pixels, here and in each check below.
    EXPECT_EQ(list.GetHorizontalExtent(), fm.horizontalAdvance(shortLine) + 6);
    EXPECT_EQ(list.AddString(longLine), 1);
    // Inserting at 0 moves the others down, so the order is now middle, short, long. The deletions
    // below rely on these positions: index 2 is the widest line, and index 1 then the short one.
    // AddString and InsertString return the position of the new line.
    EXPECT_EQ(list.InsertString(0, middle), 0);
    EXPECT_EQ(list.GetHorizontalExtent(), fm.horizontalAdvance(longLine) + 6);

    // deleting the widest line shrinks the extent to the next widest
    EXPECT_EQ(list.DeleteString(2), 2);
    EXPECT_EQ(list.GetHorizontalExtent(), fm.horizontalAdvance(middle) + 6);
    // a narrower line leaves it
    EXPECT_EQ(list.DeleteString(1), 1);
    EXPECT_EQ(list.GetHorizontalExtent(), fm.horizontalAdvance(middle) + 6);
    // DeleteString returns how many lines are left, and -1 for an index outside the list. One line
    // is left at this point, so 5 is outside.
    EXPECT_EQ(list.DeleteString(5), -1);

    // emptying the list keeps the old extent
    list.ResetContent();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.GetHorizontalExtent(), fm.horizontalAdvance(middle) + 6);

    // tab stops in dialog units: the tabbed width of each line
    CHorzListBox tabbed;
    tabbed.SetUseTabStops(true);
    // The line is added before the tab stops are set, so SetTabStops has to measure the existing
    // lines again for the extent checked below.
    tabbed.AddString(QStringLiteral("a\tb"));
    ASSERT_TRUE(tabbed.SetTabStops({ 100 }));
    const int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // A horizontal dialog unit is a quarter of the average character width. The 52 letters give
    // that average, rounded: for w = 390, 390 / 26 = 15, plus 1 and halved is 8. A stop at 100
    // units is then (8 * 100 + 2) / 4 = 200 pixels, where the 2 rounds to the nearest pixel.
    const int stop = ((w / 26 + 1) / 2 * 100 + 2) / 4;
    ASSERT_EQ(tabbed.TabStops(), std::vector<int> { stop });
    // The "a" ends before the stop, so the "b" begins exactly on it, and the width is the stop
    // plus the "b" and the usual 6.
    EXPECT_EQ(tabbed.GetHorizontalExtent(), stop + fm.horizontalAdvance(QStringLiteral("b")) + 6);
}

TEST(CFileDialogEx, TheProposedNameIsTrimmedAndTheChoiceReturned)
{
    struct Case
    {
        const char* proposed;
        const char* normalised;
    };
    // White space is removed at both ends, tabs included, and backslashes become slashes. Building
    // the object is enough for this; no dialog opens.
    const Case cases[] = { { " a/b/c ", "a/b/c" }, { "\ta\\b\\c.kzi  ", "a/b/c.kzi" }, { "", "" } };
    for (const Case& c : cases)
        EXPECT_EQ(CFileDialogEx(true, "kzi", c.proposed, OFN_FILEMUSTEXIST, QString()).ProposedName(), c.normalised);

    AppEnvironment env;
    LoadStrings(env);
    // Description and pattern alternate, separated by "|", and "||" ends the list. The flag adds
    // the entry for all files.
    EXPECT_EQ(BuildImageFileFilter(true), "Kelvo-Kastervol-Images (*.kzi)|*.kzi|Alle Dateien (*.*)|*.*||");
    EXPECT_EQ(BuildImageFileFilter(false), "Kelvo-Kastervol-Images (*.kzi)|*.kzi||");
    const QString image = env.write("sicherungen/Montag.kzi", "x");
    const QString folder = QFileInfo(image).absolutePath();

    // The two handlers serve the two dialogs in the order they open: the first chooses the file,
    // the second cancels.
    ui::test::ModalScript script;
    script
        .on(ui::kOpenFileDialogName,
            [&](QDialog& d) {
                auto& dialog = static_cast<QFileDialog&>(d);
                // The filter string arrives in Qt's form, one entry for each pair. The description
                // already carries the pattern in brackets, so the separate pattern is dropped.
                EXPECT_EQ(
                    dialog.nameFilters(), (QStringList { "Kelvo-Kastervol-Images (*.kzi)", "Alle Dateien (*.*)" }));
                EXPECT_EQ(QDir(dialog.directory()).absolutePath(), folder) << "the proposed folder";
                EXPECT_EQ(dialog.windowTitle(), "Image öffnen");
                dialog.selectFile(image);
                // QFileDialog declares accept() protected, while it is public in QDialog. The call
                // is virtual, so it still reaches the file dialog's own version.
                static_cast<QDialog&>(dialog).accept();
            })
        .on(ui::kOpenFileDialogName, [](QDialog& d) { d.reject(); });
    // The proposal has blanks around a full path. The dialog can open in the right folder only if
    // they are trimmed and the file name is split off.
    CFileDialogEx open(true, "kzi", QStringLiteral("  %1/Montag.kzi ").arg(folder),
        OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, BuildImageFileFilter(true), QString::fromUtf8("Image öffnen"));
    // DoModal gives 1 for a choice and 2 for a cancelled dialog, whose path stays empty.
    EXPECT_EQ(open.DoModal(), 1);
    EXPECT_EQ(open.GetPathName(), image);
    CFileDialogEx cancelled(true, "kzi", QString(), OFN_FILEMUSTEXIST, BuildImageFileFilter(false));
    EXPECT_EQ(cancelled.DoModal(), 2);
    EXPECT_TRUE(cancelled.GetPathName().isEmpty());
}

TEST(CommandBarControls, EnterSelectionAndActiveTabReachTheOwner)
{
    std::vector<uint32_t> commands;
    auto record = [&](uint32_t id) { commands.push_back(id); };

    CControlEdit edit;
    QObject::connect(&edit, &CControlEdit::command, record);
    ui::test::typeInto(&edit, "Suche");
    ui::test::pressKey(&edit, Qt::Key_Return);
    // The recorder was connected before the typing, so a single entry also shows that the
    // characters themselves send no command.
    EXPECT_EQ(commands, std::vector<uint32_t> { kCmdEditExecuted });

    commands.clear();
    CControlComboBox combo;
    QObject::connect(&combo, &CControlComboBox::command, record);
    combo.addItems({ "kurz", "ein sehr viel längerer Eintrag der Liste" });
    combo.FitDropDownWidth();
    EXPECT_GT(combo.DropDownWidth(),
        QFontMetrics(combo.view()->font()).horizontalAdvance("ein sehr viel längerer Eintrag der Liste"));
    // The signal is emitted directly, without opening the list. The command comes only once events
    // are processed, so the owner handles it after the combo box has finished its own work.
    emit combo.activated(1);
    EXPECT_TRUE(commands.empty()) << "the command is posted";
    ui::test::processEvents();
    EXPECT_EQ(commands, std::vector<uint32_t> { kCmdComboSelected });

    commands.clear();
    CTabControl tabs;
    tabs.addTab("Eins");
    tabs.addTab("Zwei");
    tabs.setTabData(0, 1012);
    tabs.setTabData(1, 1013);
    // Connected after the tabs are added, because the first tab becomes current by itself and that
    // change is not to be recorded. The command sent is the number stored as the tab's data, not
    // its index.
    QObject::connect(&tabs, &CTabControl::command, record);
    tabs.setCurrentIndex(1);
    EXPECT_EQ(commands, std::vector<uint32_t> { 1013 });
}

TEST(CColoredDialog, HelpContextsAndF1)
{
    struct Case
    {
        uint32_t context;
        uint32_t opened;
    };
    // Small contexts get 0x20000 added, as 408 (0x198) becomes 0x20198, and this still holds for
    // 0x7FFF. From the tested 0x9000 upwards it is 0x10000. A context of 0 gives the fixed 0x2007D
    // and does not fall back on the dialog's template 218.
    const Case cases[]
        = { { 0, 0x2007D }, { 408, 0x20198 }, { 0x7FFF, 0x27FFF }, { 0x9000, 0x19000 }, { 33006, 0x10000 + 33006 } };
    RecordingHelp help;
    for (const Case& c : cases) {
        CColoredDialog dialog(218, CColoredDialog::Plain);
        dialog.SetHelpContext(c.context);
        EXPECT_EQ(dialog.HelpContext(), c.opened);
        ui::test::pressKey(&dialog, Qt::Key_F1);
        ui::test::pressKey(&dialog, Qt::Key_F1, Qt::ShiftModifier); // Shift+F1 is not help
        ASSERT_FALSE(help.opened.empty());
        EXPECT_EQ(help.opened.back(), c.opened);
    }
    // One entry for each case proves that Shift+F1 opened nothing, since the check on the last
    // entry alone would miss a second, equal one.
    EXPECT_EQ(help.opened.size(), std::size(cases));

    // the help button of the dialog's buttons
    CColoredDialog dialog(408, CColoredDialog::RoundedPanel);
    dialog.SetHelpContext(dialog.TemplateId());
    // The button box is made after the dialog's constructor has run, and the test connects nothing
    // itself, so the dialog has to pick up the help button on its own.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, &dialog);
    dialog.show();
    box->button(QDialogButtonBox::Help)->click();
    EXPECT_EQ(help.opened.back(), 0x20198u);
    EXPECT_EQ(help.opened.size(), std::size(cases) + 1);
    // The page is named after the context in decimal: 0x2007D is 131072 + 125 = 131197. Only the
    // end is compared, as the folder before it depends on the installation.
    EXPECT_EQ(HelpService::PagePath(0x2007D).right(17), "/help/131197.html");
    EXPECT_EQ(HelpService::PagePath(HelpService::kContents).right(16), "/help/index.html");
}

TEST(CColoredDialog, FlatRoundedAndNinePartBackgrounds)
{
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor panel(246, 249, 252);
    {
        // rounded panel on the window colour, unless the colour is the window colour
        CColoredDialog dialog(218, CColoredDialog::RoundedPanel);
        dialog.resize(300, 200);
        QImage img = dialog.RenderBackground().toImage();
        // The three points lie in the margin at the corner, inside the panel and below it.
        EXPECT_EQ(img.pixelColor(5, 5), window);
        EXPECT_EQ(img.pixelColor(150, 80), panel);
        EXPECT_EQ(img.pixelColor(150, 190), window) << "the button strip below the panel";
        // With the window colour as background the panel is no longer to be seen, and the point
        // inside it shows the window colour too.
        dialog.SetBackgroundColour(window);
        img = dialog.RenderBackground().toImage();
        EXPECT_EQ(img.pixelColor(150, 80), window);
        CColoredDialog plain(218, CColoredDialog::Plain);
        plain.resize(300, 200);
        EXPECT_EQ(plain.RenderBackground().toImage().pixelColor(150, 80), window);
    }

    // the skin: corners fixed, edges and centre stretched; each region in its own colour
    QPixmap skin(100, 120);
    {
        // The painter ends with this block, before the pixmap is used. The nine rectangles cover
        // it completely: columns of 45, 2 and 53 pixels make 100, rows of 50, 30 and 40 make 120.
        QPainter p(&skin);
        p.fillRect(0, 0, 45, 50, Qt::red); // top-left
        p.fillRect(45, 0, 2, 50, Qt::green); // top edge
        p.fillRect(47, 0, 53, 50, Qt::blue); // top-right
        p.fillRect(0, 50, 45, 30, Qt::yellow); // left edge
        p.fillRect(45, 50, 2, 30, QColor(246, 249, 252)); // centre
        p.fillRect(47, 50, 53, 30, Qt::cyan); // right edge
        p.fillRect(0, 80, 45, 40, Qt::magenta); // bottom-left
        p.fillRect(45, 80, 2, 40, Qt::gray); // bottom edge
        p.fillRect(47, 80, 53, 40, Qt::darkGreen); // bottom-right
    }
    CColoredDialog dialog(218, CColoredDialog::SkinBitmap | CColoredDialog::RoundedPanel);
    dialog.SetSkinBitmap(skin);
    // Larger than the skin in both directions, so the middle must stretch: the 2 pixel column to
    // 400 - 45 - 53 = 302 and the 30 pixel row to 300 - 50 - 40 = 210. The right column therefore
    // starts at x = 347 and the bottom row at y = 260, and each probe below lies well inside its
    // region.
    dialog.resize(400, 300);
    const QImage img = dialog.RenderBackground().toImage();
    struct Probe
    {
        int x, y;
        QColor colour;
    };
    const Probe probes[] = { { 10, 10, Qt::red }, { 200, 10, Qt::green }, { 390, 10, Qt::blue },
        { 10, 150, Qt::yellow }, { 200, 150, QColor(246, 249, 252) }, { 390, 150, Qt::cyan }, { 10, 290, Qt::magenta },
        { 200, 290, Qt::gray }, { 390, 290, Qt::darkGreen } };
    for (const Probe& p : probes)
        EXPECT_EQ(img.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;

    // a control's background is the piece of the skin under it
    auto* edit = new QLineEdit(&dialog);
    // The edit covers x 5 to 34 and y 5 to 24, wholly inside the top-left corner of 45 by 50,
    // which is not stretched. Its piece of the skin is therefore red.
    edit->setGeometry(5, 5, 30, 20);
    CColoredDialog::ControlBackground under;
    dialog.GetControlBackground(edit, &under);
    ASSERT_EQ(under.bitmap.size(), QSize(30, 20));
    EXPECT_EQ(under.bitmap.toImage().pixelColor(0, 0), QColor(Qt::red));
    dialog.SetBackgroundColour(QColor(10, 20, 30));
    dialog.GetControlBackground(edit, &under);
    EXPECT_EQ(under.colour, QColor(10, 20, 30)) << "a colour drops the skin";

    // how a coloured dialog looks with a skin: kept for a person to look at
    CColoredDialog look(218, CColoredDialog::SkinBitmap);
    QPixmap soft(100, 120);
    {
        QPainter p(&soft);
        QLinearGradient g(0, 0, 0, 120);
        g.setColorAt(0, QColor(49, 95, 183));
        // The colour jumps between 0.42 and 0.43 of 120 pixels, that is at about row 51, next to
        // the edge of the fixed top part of 50 rows. The blue band thus keeps its height when the
        // dialog grows.
        g.setColorAt(0.42, QColor(151, 199, 240));
        g.setColorAt(0.43, QColor(246, 249, 252));
        g.setColorAt(1, QColor(220, 232, 248));
        p.fillRect(soft.rect(), g);
    }
    look.SetSkinBitmap(soft);
    look.setWindowTitle("Einstellungen");
    auto* layout = new QVBoxLayout(&look);
    // The top margin of 60 keeps the controls below the blue band.
    layout->setContentsMargins(20, 60, 20, 20);
    auto* label = new CStaticEx(QString::fromUtf8("Ein Dialog mit der neunteiligen Haut"), &look);
    label->SetFontWeight(700, 14);
    layout->addWidget(label);
    auto* group = new CGroupBoxEx(QStringLiteral("Allgemein"), &look);
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(12, 24, 12, 12);
    inner->addWidget(new QLineEdit(QStringLiteral("/home/anna/Sicherungen"), group));
    layout->addWidget(group);
    layout->addStretch();
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &look));
    look.resize(420, 300);
    look.show();
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&look, halvard_test::OutputFolder() + "/coloured-dialog.png"));
}

TEST(CTreeCtrlEx, WatermarkMarginsAndEntriesWithProperties)
{
    CTreeCtrlEx tree;
    EXPECT_FALSE(tree.SetWatermark(QPixmap(20, 64))) << "margins as wide as the bitmap";
    EXPECT_FALSE(tree.SetWatermark(QPixmap(64, 20))) << "margins as high as the bitmap";
    EXPECT_TRUE(tree.SetWatermark(QPixmap(64, 64)));
    // An empty pixmap is accepted although it is smaller than any margin, so the size rule applies
    // only to a real bitmap.
    EXPECT_TRUE(tree.SetWatermark(QPixmap()));

    // an entry without properties stays invisible; properties make it appear
    tree.SetItemHeight(60);
    // White background and black text are set explicitly because inkInRow counts every pixel that
    // is not white; colours from the desktop's palette would spoil the count.
    tree.SetBackgroundColour(Qt::white);
    tree.SetTextColour(Qt::black);
    tree.resize(300, 200);
    auto* item = new QTreeWidgetItem(&tree, QStringList { "Image erstellen" });
    tree.show();
    ui::test::processEvents();
    auto inkInRow = [&] {
        // grab() paints the viewport anew, so each count shows the present state without waiting
        // for events. The item's rectangle is in viewport coordinates as well, so it fits the
        // image directly.
        const QImage img = tree.viewport()->grab().toImage();
        const QRect row = tree.visualItemRect(item);
        int ink = 0;
        for (int y = row.top(); y <= row.bottom() && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != QColor(Qt::white))
                    ++ink;
        return ink;
    };
    EXPECT_EQ(inkInRow(), 0);
    tree.SetItemProperties(item, QIcon(), QStringLiteral("Sichert ganze Festplatten"));
    EXPECT_GT(inkInRow(), 0);
    EXPECT_EQ(tree.visualItemRect(item).height(), 60);

    // space on the selected entry activates it
    std::vector<uint32_t> codes;
    QObject::connect(&tree, &CTreeCtrlEx::notify, [&](uint32_t code) { codes.push_back(code); });
    // Selected only after the ink counts, since a highlighted row could count as ink. The recorder
    // is already connected, so the single code below also shows that selecting alone does not
    // activate.
    tree.setCurrentItem(item);
    ui::test::pressKey(&tree, Qt::Key_Space);
    EXPECT_EQ(codes, std::vector<uint32_t> { kNotifyActivate });
}

TEST(CImageOperationView, OnlyThePagesOwnInitialUpdateInitialises)
{
    // Counts how often the page is really initialised. InitialUpdate decides by its hint whether
    // OnInitialUpdate runs, and its result tells which it was.
    struct View : CImageOperationView
    {
        using CImageOperationView::CImageOperationView;
        void OnInitialUpdate() override { ++runs; }
        int runs = 0;
    };
    View view(nullptr);
    EXPECT_FALSE(view.InitialUpdate(0));
    EXPECT_EQ(view.runs, 0);
    EXPECT_TRUE(view.InitialUpdate(kInitialUpdateHint));
    EXPECT_EQ(view.runs, 1);

    // the inner window hides its static texts and keeps how to draw them
    CImageOperationWnd wnd([](QWidget* parent) { return new QWidget(parent); });
    auto* centred = new QLabel("Mitte", &wnd);
    centred->setAlignment(Qt::AlignHCenter);
    centred->setWordWrap(true);
    auto* right = new QLabel("Rechts", &wnd);
    right->setAlignment(Qt::AlignRight);
    wnd.resize(200, 100);
    wnd.show();
    // Another hint must change nothing, so the labels are still visible after it.
    EXPECT_FALSE(wnd.InitialUpdate(0));
    EXPECT_TRUE(centred->isVisible());
    EXPECT_TRUE(wnd.InitialUpdate(kInitialUpdateHint));
    EXPECT_FALSE(centred->isVisible());
    // Only the bits in question are compared, so other alignment bits do not matter. A label with
    // word wrap keeps TextWordWrap, and one without gets TextSingleLine.
    EXPECT_EQ(
        wnd.StaticTextFlags(centred) & (Qt::AlignHCenter | Qt::TextWordWrap), Qt::AlignHCenter | Qt::TextWordWrap);
    EXPECT_EQ(wnd.StaticTextFlags(right) & (Qt::AlignRight | Qt::TextSingleLine), Qt::AlignRight | Qt::TextSingleLine);
    ASSERT_NE(wnd.InnerWindow(), nullptr);
    // The inner window fills the outer one completely and carries its number in the property
    // "controlId".
    EXPECT_EQ(wnd.InnerWindow()->geometry(), QRect(0, 0, 200, 100));
    EXPECT_EQ(wnd.InnerWindow()->property("controlId").toInt(), kInnerWindowId);
}
