// The document with its stored settings, recent files and command routing, and the main
// frame with its layout, tabs, task panel, start page, close question and focus rule.
#include "gui/src/app/controls/CustomControls.h"
#include "gui/src/app/controls/TaskPanel.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/StartPageView.h"
#include "gui/src/app/program/GuiView.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/registry/Store.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// Drives the real document and frame against a test registry and compares what they store, show
// and route. Program builds environment, document and frame in that order and takes them down in
// reverse, and the settings are written when the document goes. Tests of persistence therefore
// destroy the document first and read the registry afterwards, or let NextRun load it again as a
// second start would. RecordingModel stands in for the create and restore pages where a test has
// to see which commands arrive. Message and dialog scripts answer the modal windows that would
// otherwise wait for a user.
const QString kKey = QString::fromLatin1(kSettingsKey);

// A function of its own because a fatal gtest assertion needs a void function and so cannot stand
// in a constructor. A failure ends only this helper; the calling constructor carries on.
void LoadStrings(const AppEnvironment& env)
{
    ASSERT_TRUE(env.UseStrings());
}

// a page model that records the commands it gets; it may declare tabs
class RecordingModel : public CImageOperation
{
public:
    // The tabs are stored in the order given, so sorting them is left to the code under test. Each
    // caption carries its id: id 3 becomes "Seite 3".
    RecordingModel(CGuiDoc* doc, uint32_t page, std::vector<uint32_t> tabIds = {})
        : CImageOperation(doc, { page, 250, 284, 0, QColor(191, 239, 191), QColor(16, 181, 27) })
    {
        AddGroup(kGroupPages);
        for (uint32_t id : tabIds) {
            auto tab = std::make_unique<_TAB_PROPERTIES>();
            tab->id = id;
            tab->text = QStringLiteral("Seite %1").arg(id);
            tabs_.push_back(std::move(tab));
        }
    }
    // Notes every command before anything else. Only initialisation goes on to the base class; the
    // rest are swallowed with result 0, so a page switch has no side effects here beyond the
    // record.
    uint64_t Execute(uint32_t id, uint64_t argument) override
    {
        received.push_back(id);
        if (id == kCmdInitialise)
            CImageOperation::Execute(id, argument);
        return 0;
    }
    // Counts the calls so that a test can tell a reused window from a new one. The widget belongs
    // to its parent, as usual in Qt.
    QWidget* CreateTabWindow(uint32_t tabId, QWidget* parent) override
    {
        ++windowsMade;
        auto* w = new QWidget(parent);
        w->setObjectName(QStringLiteral("TabWindow%1").arg(tabId));
        return w;
    }
    std::vector<uint32_t> received;
    int windowsMade = 0;
};

// a document with a main frame in a test environment; the frame goes first
struct Program
{
    // The order matters: the strings come before the document, and the models exist before the
    // frame is built on the document. Handling events at the end lets the first show and layout
    // finish before a test looks at sizes.
    explicit Program(const CGuiDoc::ModelFactory& factory = {})
    {
        LoadStrings(env);
        doc = std::make_unique<CGuiDoc>();
        doc->OnNewDocument(factory);
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->show();
        ui::test::processEvents();
    }
    // Running End a second time does no harm, since resetting an empty pointer does nothing. A
    // test may therefore end the program itself and still leave the scope normally.
    ~Program() { End(); }
    // the program's end: the frame, then the document, which saves
    void End()
    {
        // The frame goes first because it was given a bare pointer to the document.
        frame.reset();
        doc.reset();
    }
    uint64_t Start() { return frame->GetActiveView()->OnStartup(); }

    // Declared first and so destroyed last: the registry is still there while the document saves,
    // and also after End, when tests read it or start a NextRun on it.
    AppEnvironment env;
    std::unique_ptr<CGuiDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// a later run of the program on the registry of an earlier one
struct NextRun
{
    // Borrows the environment instead of making one, which is what lets it see the values of the
    // run before. It has no frame and opens no page; its save happens when doc is reset or the
    // struct leaves its scope.
    explicit NextRun(const AppEnvironment& env)
    {
        LoadStrings(env);
        doc = std::make_unique<CGuiDoc>();
        doc->OnNewDocument();
    }
    std::unique_ptr<CGuiDoc> doc;
};

// The two pointers are filled only when the document calls the factory, and the document's models
// own what they point to. They must not be used after the document is gone.
CGuiDoc::ModelFactory RecordingModels(RecordingModel** create, RecordingModel** restore)
{
    return [create, restore](CGuiDoc* doc) {
        std::vector<std::unique_ptr<CImageOperation>> models;
        models.push_back(std::make_unique<CStartPage>(doc));
        // The ids are out of order on purpose: a row that reads 1, 2, 3 then proves that it was
        // sorted.
        auto c = std::make_unique<RecordingModel>(doc, kPageCreateImage, std::vector<uint32_t> { 1, 3, 2 });
        auto r = std::make_unique<RecordingModel>(doc, kPageRestoreImage);
        *create = c.get();
        *restore = r.get();
        models.push_back(std::move(c));
        models.push_back(std::move(r));
        return models;
    };
}

// Returns the stored record as 32-bit values. The division drops an incomplete last value, so 24
// bytes give 6 values and 23 would give 5.
std::vector<uint32_t> ReadGeneral()
{
    std::vector<uint8_t> data;
    const uint32_t size = RegReadBinary(registry::HKEY_CURRENT_USER, kKey + "\\Settings", "General", &data);
    std::vector<uint32_t> values(size / 4);
    std::memcpy(values.data(), data.data(), values.size() * 4);
    return values;
}

// A file that cannot be opened reads as empty, which makes the caller's search for its section
// fail and print the text.
std::string ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace

TEST(GuiDoc, DefaultsAndTheStartPageOfTheLastExit)
{
    // Declared before the program so that it outlives it and still covers the save during
    // destruction.
    ui::test::MessageScript none;
    {
        Program p;
        EXPECT_EQ(p.doc->status(), 0u);
        EXPECT_EQ(p.doc->generalSettings().values, (std::array<uint32_t, 6> { 0, 33001, 0, 1, 1, 10 }));
        EXPECT_EQ(p.Start(), 0u);
        EXPECT_EQ(p.doc->GetCurrentPage(), kPageStart);
        EXPECT_EQ(p.doc->GetRecentFileLimit(), 10u);

        // value 1 set to 0: the next start opens the page of this exit
        GeneralSettings g = p.doc->generalSettings();
        g[1] = 0;
        // g is a copy, so the document learns of the change only through this call.
        p.doc->SetGeneralSettings(g);
        EXPECT_EQ(p.doc->ExecuteCommand(kPageRestoreImage, 0), 0u);
        // The save comes with the end of the document; reading the value before this would show
        // the old state.
        p.End();
        // Value 2 holds the page open at the exit, here 33003 for the restore page. With value 1
        // at 0 the next start takes its command from there; otherwise value 1 names the page
        // itself.
        EXPECT_EQ(ReadGeneral(), (std::vector<uint32_t> { 0, 0, 33003, 1, 1, 10 }));
        NextRun next(p.env);
        EXPECT_EQ(next.doc->GetStartCommand(), kPageRestoreImage);
    }
}

// A stored record counts only if it has exactly 24 bytes and begins with 0. Anything else is
// ignored as a whole and the defaults apply, even where the single values look usable.
TEST(GuiDoc, AGeneralValueOfAnotherFormIsReplacedAtTheNextSave)
{
    ui::test::MessageScript none;
    struct Case
    {
        std::vector<uint32_t> stored;
        uint32_t bytes;
    };
    // One byte short, a wrong first value, one value too many. Each record asks for page 33002
    // while the default is 33001, so a record accepted by mistake shows in the start command.
    const Case cases[] = { { { 0, 33002, 0, 1, 1, 10 }, 23 }, { { 1, 33002, 0, 1, 1, 10 }, 24 },
        { { 0, 33002, 0, 1, 1, 10, 7 }, 28 } };
    for (const Case& c : cases) {
        AppEnvironment env;
        // The byte count is passed separately from the vector, which is how 23 bytes of a 24-byte
        // record get stored. It must not exceed four times the number of values.
        ASSERT_EQ(
            RegWriteBinary(registry::HKEY_CURRENT_USER, kKey + "\\Settings", "General", c.stored.data(), c.bytes), 1);
        NextRun run(env);
        EXPECT_EQ(run.doc->GetStartCommand(), kPageStart) << c.bytes;
        // Destroying the document saves the defaults over the odd record. Value 2 stays 0 because
        // this run never opened a page.
        run.doc.reset();
        EXPECT_EQ(ReadGeneral(), (std::vector<uint32_t> { 0, 33001, 0, 1, 1, 10 })) << c.bytes;
    }
}

// Compares the hive file as text, so a renamed value, another key order or a changed record size
// fails here. Such a change also affects settings that users already have stored.
TEST(GuiDoc, TheSavedHiveHoldsExactlyTheSettingsLayout)
{
    ui::test::MessageScript none;
    Program p;
    const QString image = p.env.write("images/Montag.kzi", "kzi");
    // a key of an older layout goes at the save
    ASSERT_EQ(RegWriteString(registry::HKEY_CURRENT_USER, kKey + "\\Templates", "01", "alt"), 1);
    // Opens the start page, which is why the General record below carries 33001 a second time, as
    // the page of the exit.
    p.Start();
    auto entry = std::make_unique<_IMGFILE_PROPERTIES>();
    entry->path = image;
    entry->date = "20261214093000";
    p.doc->AddRecentFile(std::move(entry));
    p.doc->SetLastBackup("sda", "20261214093000");
    p.End();

    const std::string text = ReadFile(p.env.registryFolder() + "/HKCU.reg");
    // The closing bracket belongs to the search text: without it a subkey's header, which begins
    // with the same path, could match too.
    const std::string section = "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0]";
    const size_t at = text.find(section);
    ASSERT_NE(at, std::string::npos) << text;
    // the create page's 536-byte record: version 0, show-all 0, validation 1, the default
    // folder in 260 UTF-16 units, profile 0
    std::string record = "00,00,00,00,00,00,00,00,01,00,00,00";
    const QString folder = CCreateImage::DefaultTargetFolder();
    // Adds 262 units of two bytes: 260 for the folder, padded with zeros, and two more that form
    // the 32-bit profile 0. With the 12 bytes above that makes 12 + 524 = 536.
    for (int i = 0; i < 260 + 2; ++i) {
        const uint16_t unit = i < folder.size() ? folder.at(i).unicode() : 0;
        // Low byte first: the letter A, 0x0041, becomes ",41,00".
        record += QString::asprintf(",%02x,%02x", unit & 0xFF, unit >> 8).toStdString();
    }
    // General is six little-endian 32-bit values; e9,80,00,00 is 0x80E9, or 33001, and 0a is 10.
    // The text stops right after the type of template "01", so the bytes of that profile are not
    // fixed by this test.
    const std::string expected = section + "\n@=str(1):\"halvard\"\n"
        + "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Last Backup]\n"
        + "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Last Backup\\sda]\n\"Date\"=str(1):\"20261214093000\"\n"
        + "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Recent Files]\n"
        + "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Recent Files\\File1]\n\"Date\"=str(1):\"20261214093000\"\n"
        + "\"Path\"=str(1):\"" + image.toStdString() + "\"\n" + "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Settings]\n"
        + "\"CreateImage\"=hex(3):" + record + "\n"
        + "\"General\"=hex(3):00,00,00,00,e9,80,00,00,e9,80,00,00,01,00,00,00,01,00,00,00,0a,00,00,00\n"
        + "\"RestoreImage\"=hex(3):00,00,00,00,01,00,00,00,00,00,00,00\n"
        + "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Templates]\n\"01\"=hex(3):";
    EXPECT_EQ(text.substr(at, expected.size()), expected) << text;
    // the user-defined profiles of both models in place of the old value, with the masks
    const std::string templates = text.substr(at + expected.size());
    EXPECT_EQ(templates.find("alt"), std::string::npos);
    EXPECT_NE(templates.find("\n\"21\"=hex(3):"), std::string::npos);
    // Type 7 is a list of strings: each one ends with a zero, and a further zero ends the list.
    EXPECT_NE(templates.find("\"FilterImage01\"=str(7):\"pagefile.sys\\0hiberfil.sys\\0\\0\""), std::string::npos);

    // the program's registration in the machine hive (this test runs as root)
    if (::geteuid() == 0) {
        // The key constant contains a %s where the program's name belongs.
        const QString key = QString::fromLatin1(kAppPathsKey).replace("%s", "halvard");
        QString path, folder;
        EXPECT_EQ(RegReadText(registry::HKEY_LOCAL_MACHINE, key, QString(), &path), 1);
        EXPECT_EQ(path, CGuiDoc::ProgramPath());
        EXPECT_EQ(RegReadText(registry::HKEY_LOCAL_MACHINE, key, "Path", &folder), 1);
        EXPECT_EQ(folder, QFileInfo(CGuiDoc::ProgramPath()).absolutePath());
    }
}

// Fills the registry with values that a normal save would change or remove, lets the construction
// fail, and then checks that the destructor left all of them alone.
TEST(GuiDoc, AFailedConstructionWritesOnlyTheRegistration)
{
    ui::test::MessageScript none;
    AppEnvironment env;
    LoadStrings(env);
    // The file has to exist, because entries whose file is missing are dropped at a start.
    const QString image = env.write("a.kzi", "x");
    const HKEY user = registry::HKEY_CURRENT_USER;
    ASSERT_EQ(RegWriteString(user, kKey + "\\Templates", "01", "Profil"), 1);
    ASSERT_EQ(RegWriteString(user, kKey + "\\Recent Files\\File1", "Path", image), 1);
    ASSERT_EQ(RegWriteString(user, kKey + "\\Last Backup\\sdb", "Date", "20260101120000"), 1);
    // Six values, of which only 20 bytes, the first five, are stored. A working document would
    // replace a record of this length, so finding 20 bytes afterwards shows that no settings were
    // saved.
    const uint32_t odd[6] = { 0, 33002, 0, 1, 1, 10 };
    ASSERT_EQ(RegWriteBinary(user, kKey + "\\Settings", "General", odd, 20), 1);
    {
        // Lives in a block of its own so that its destructor, the place where a save would happen,
        // has run before the checks below.
        CGuiDoc doc;
        // two models with the same page: the second is not added
        doc.OnNewDocument([](CGuiDoc* d) {
            std::vector<std::unique_ptr<CImageOperation>> m;
            m.push_back(std::make_unique<CStartPage>(d));
            m.push_back(std::make_unique<CStartPage>(d));
            return m;
        });
        EXPECT_EQ(doc.status(), kStatusModelFailed);
    }
    QString text;
    EXPECT_EQ(RegReadText(user, kKey + "\\Templates", "01", &text), 1);
    EXPECT_EQ(RegReadText(user, kKey + "\\Recent Files\\File1", "Path", &text), 1);
    EXPECT_EQ(RegReadText(user, kKey + "\\Last Backup\\sdb", "Date", &text), 1);
    std::vector<uint8_t> data;
    EXPECT_EQ(RegReadBinary(user, kKey + "\\Settings", "General", &data), 20u) << "left as it was";
    EXPECT_EQ(RegReadText(user, kKey, QString(), &text), 1);
    EXPECT_EQ(text, "halvard");
}

TEST(GuiDoc, AMachineHiveThatRefusesLeavesTheUserSettingsWritten)
{
    ui::test::MessageScript none;
    // This switch is static and outlasts the test, so it has to be turned back below. Nothing in
    // between may return early, which is why only EXPECT checks are used until then.
    registry::Store::setReadOnly(registry::Root::LocalMachine, true);
    AppEnvironment env;
    {
        NextRun run(env);
        run.doc->SetLastBackup("sdc", "20261214100000");
        // Saves explicitly so that the log can be read while the document still exists. The
        // destructor saves once more, with the machine hive still refusing.
        run.doc->SaveSettings();
        EXPECT_TRUE(run.doc->LogText().contains("Programmregistrierung nicht geschrieben"))
            << run.doc->LogText().toStdString();
        // The refusal is logged but is no error status, so the program can go on.
        EXPECT_EQ(run.doc->status(), 0u);
    }
    registry::Store::setReadOnly(registry::Root::LocalMachine, false);
    QString date;
    EXPECT_EQ(RegReadText(registry::HKEY_CURRENT_USER, kKey + "\\Last Backup\\sdc", "Date", &date), 1);
    EXPECT_EQ(date, "20261214100000");
    EXPECT_EQ(ReadGeneral().size(), 6u);
}

TEST(GuiDoc, RecentFilesOutliveARestart)
{
    ui::test::MessageScript none;
    AppEnvironment env;
    std::vector<QString> images;
    {
        NextRun run(env);
        // The dates run from 1 to 25 January, so a higher number is a newer file: images[24] is
        // the newest and images[0] the oldest.
        for (int i = 1; i <= 25; ++i) {
            images.push_back(
                env.write(QStringLiteral("img/Sicherung-%1.kzi").arg(i, 2, 10, QChar(u'0')).toStdString(), "x"));
            auto e = std::make_unique<_IMGFILE_PROPERTIES>();
            e->path = images.back();
            // Gives the 14-digit form, for example 20250107120000 for i = 7.
            e->date = QStringLiteral("202501%1").arg(i, 2, 10, QChar(u'0')) + "120000";
            run.doc->AddRecentFile(std::move(e));
        }
        // Nothing is cut while the program runs, neither at 20 nor at the display limit of 10; the
        // cut to 20 shows only after a restart.
        EXPECT_EQ(run.doc->recentFiles().size(), 25u);
        // an empty path is dropped
        run.doc->AddRecentFile(std::make_unique<_IMGFILE_PROPERTIES>());
        EXPECT_EQ(run.doc->recentFiles().size(), 25u);
    }
    {
        // the next start lists the 20 newest
        NextRun run(env);
        // A reference to the document's own list, so the checks below see each later addition
        // without fetching it again.
        const CImageFileList& files = run.doc->recentFiles();
        ASSERT_EQ(files.size(), 20u);
        EXPECT_EQ(files.front()->path, images[24]);
        EXPECT_EQ(files.front()->date, "20250125120000");
        // The 20 newest of 25 are numbers 6 to 25, and number 6 sits at index 5.
        EXPECT_EQ(files.back()->path, images[5]);

        // a path that differs only in case replaces the entry; one without a date is now
        auto again = std::make_unique<_IMGFILE_PROPERTIES>();
        again->path = images[10].toUpper();
        again->date = "20250131235959";
        run.doc->AddRecentFile(std::move(again));
        // The size stays at 20 because images[10] was still listed and is replaced. Its new date,
        // 31 January, moves it to the front.
        EXPECT_EQ(files.size(), 20u);
        EXPECT_EQ(files.front()->path, images[10].toUpper());
        auto undated = std::make_unique<_IMGFILE_PROPERTIES>();
        undated->path = images[0];
        run.doc->AddRecentFile(std::move(undated));
        // images[0] had already fallen out of the list at the restart, so it counts as new: 20 + 1
        // = 21.
        EXPECT_EQ(files.size(), 21u);
        EXPECT_EQ(files.front()->path, images[0]) << "stamped now, after January 2025";
        EXPECT_EQ(files.front()->date.size(), 14);
    }
    // a file deleted between runs is gone after the next start (the upper-case path names
    // no file on this system either)
    QFile::remove(images[24]);
    {
        NextRun run(env);
        const CImageFileList& files = run.doc->recentFiles();
        // Of the 21 entries the 20 newest remain, which drops images[5]. Then the deleted file and
        // the upper-case path go, leaving 18. Checking the files before cutting would leave 19.
        ASSERT_EQ(files.size(), 18u);
        EXPECT_EQ(files[0]->path, images[0]);
        EXPECT_EQ(files[1]->path, images[23]);
        for (const auto& f : files)
            EXPECT_NE(f->path, images[24]);
    }
}

// Follows commands from the document to the models. The record is cleared before each step so that
// a comparison covers that step alone.
TEST(GuiDoc, PageCommandsReachTheModels)
{
    ui::test::MessageScript none;
    RecordingModel *create = nullptr, *restore = nullptr;
    Program p(RecordingModels(&create, &restore));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->received, std::vector<uint32_t> { kCmdInitialise });
    p.Start();
    create->received.clear();
    EXPECT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    // The start page was current, so the command for leaving went to that model and only the
    // activation arrives here.
    EXPECT_EQ(create->received, std::vector<uint32_t> { kCmdPageActivated });
    // the page already current: it is still left and entered again
    create->received.clear();
    EXPECT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    EXPECT_EQ(create->received, (std::vector<uint32_t> { kCmdPageLeft, kCmdPageActivated }));
    // other commands go to the current model; a page command with an argument to its page
    create->received.clear();
    p.doc->ExecuteCommand(33012, 0);
    // With an argument the command is delivered to the model of the named page without a switch:
    // create gets neither this command nor a page-left, and stays current.
    p.doc->ExecuteCommand(kPageRestoreImage, 77);
    EXPECT_EQ(create->received, std::vector<uint32_t> { 33012 });
    // Only the last entry counts, since this record was never cleared and still holds the
    // initialisation.
    EXPECT_EQ(restore->received.back(), kCmdPageArgument);
    EXPECT_EQ(p.doc->GetCurrentPage(), kPageCreateImage);
}

// A fatal status is noticed at the next command: that command is refused, the message appears
// once, and the exit is posted instead of run inside the call. The frame therefore closes only
// when events are handled.
TEST(GuiDoc, AFatalStatusShowsItsMessageAndEndsWithoutTheQuestion)
{
    Program p;
    p.Start();
    p.doc->SetStatus(kStatusOutOfMemory);
    {
        ui::test::MessageScript script;
        script.expect(QString::fromUtf8("Nicht genügend Arbeitsspeicher"), ui::Ok);
        EXPECT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), kStatusModelFailed);
        EXPECT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].icon, ui::Icon::Error);
        ui::test::processEvents(); // the posted exit command: no question after a fatal status
    }
    EXPECT_FALSE(p.frame->isVisible());
}

TEST(CMainFrame, ClosingAsksAndStaysOpenOnNo)
{
    Program p;
    p.Start();
    {
        ui::test::MessageScript script;
        script.expect(QString::fromUtf8("Möchten Sie Kelvo Kastervol beenden?"), ui::No);
        // Answering No must leave the program fully usable, so the second block goes on with the
        // same frame.
        ui::test::closeWindow(p.frame.get());
        EXPECT_TRUE(p.frame->isVisible());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].icon, ui::Icon::Question);
    }
    {
        ui::test::MessageScript script;
        // A new script for the second question, so that the Yes is not mixed up with the earlier
        // answer.
        script.expect(QString::fromUtf8("Möchten Sie Kelvo Kastervol beenden?"), ui::Yes);
        p.frame->OnCommand(kCmdAppExit);
        EXPECT_FALSE(p.frame->isVisible());
    }
    // a termination request does not ask
    Program q;
    q.Start();
    ui::test::MessageScript none;
    q.frame->CloseWithoutAsking();
    EXPECT_FALSE(q.frame->isVisible());
}

TEST(CMainFrame, EveryMenuOfTheBarHasAMnemonicOfItsOwn)
{
    // two menus on one letter make Alt+letter alternate between them, so a keyboard user
    // (or a script) cannot tell which one opens
    Program p;
    p.Start();
    QSet<QChar> letters;
    for (QAction* menu : p.frame->menuBar()->actions()) {
        const QString text = menu->text();
        const int amp = text.indexOf(u'&');
        // Fatal, because the next line reads the character after the ampersand and needs a valid
        // position.
        ASSERT_GE(amp, 0) << text.toStdString();
        // Alt+letter makes no difference between cases, so F and f would collide.
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
        letters.insert(letter);
    }
    EXPECT_EQ(letters.size(), 4);
}

TEST(CMainFrame, RowsOfTheRightHandSide)
{
    struct Case
    {
        int height, upper, lower;
    };
    // The expected numbers fit this rule: the lower row keeps 236, and from 318 up the upper row
    // gets the rest, 500 - 236 = 264. Below 318 the upper row gives up only half of the missing
    // height, rounded down: at 300 that is 82 - 9 = 73, at 250 it is 82 - 34 = 48, and at 317
    // nothing. The two then add up to more than the height.
    const Case cases[] = { { 300, 73, 236 }, { 318, 82, 236 }, { 317, 82, 236 }, { 250, 48, 236 }, { 500, 264, 236 } };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrame::RowHeights(c.height), std::make_pair(c.upper, c.lower)) << c.height;
}

TEST(CMainFrame, TabsComeAndGoWithTheirPage)
{
    ui::test::MessageScript none;
    RecordingModel *create = nullptr, *restore = nullptr;
    Program p(RecordingModels(&create, &restore));
    p.Start();
    EXPECT_FALSE(p.frame->tabsShown());
    EXPECT_FALSE(p.frame->lowerPane()->isVisible());

    // the create page has three tabs, sorted by id
    p.doc->ExecuteCommand(kPageCreateImage, 0);
    // The sizes checked below are settled only once the pending layout events have run.
    ui::test::processEvents();
    ASSERT_TRUE(p.frame->tabsShown());
    EXPECT_TRUE(p.frame->lowerPane()->isVisible());
    ASSERT_EQ(p.frame->tabControl()->count(), 3);
    EXPECT_EQ(p.frame->tabControl()->tabText(0), "Seite 1");
    EXPECT_EQ(p.frame->tabControl()->tabText(2), "Seite 3");
    // Every tab gets its window when the page opens, not when the tab is first chosen.
    EXPECT_EQ(create->windowsMade, 3);
    QWidget* first = p.frame->PageWindow(kPageCreateImage, 1);
    ASSERT_NE(first, nullptr);
    const QList<int> sizes = p.frame->innerSplitter()->sizes();
    EXPECT_EQ(sizes.value(1), kTabRowHeight);
    EXPECT_EQ(p.frame->lastRowHeights().second, kTabRowHeight);
    EXPECT_TRUE(p.frame->tabControl()->isVisible());
    EXPECT_EQ(p.frame->tabControl()->height(), p.frame->tabControl()->sizeHint().height());
    EXPECT_EQ(p.frame->lowerPane()->height(), kTabRowHeight);
    EXPECT_TRUE(ui::test::grabTo(p.frame.get(), halvard_test::OutputFolder() + "/main-window-tabs.png"));

    // a tab chosen by the user reaches the model
    create->received.clear();
    // Index 1 is the second tab of the sorted row. The change must send the model exactly one
    // command.
    p.frame->tabControl()->setCurrentIndex(1);
    EXPECT_EQ(create->received, (std::vector<uint32_t> { kCmdTabSelected }));

    // a page without tabs hides the row; going back shows the same windows again
    p.doc->ExecuteCommand(kPageRestoreImage, 0);
    // Checked without handling events first: the row has to be hidden by the time the command
    // returns.
    EXPECT_FALSE(p.frame->tabsShown());
    EXPECT_FALSE(p.frame->lowerPane()->isVisible());
    p.doc->ExecuteCommand(kPageCreateImage, 0);
    EXPECT_TRUE(p.frame->tabsShown());
    EXPECT_EQ(p.frame->tabControl()->count(), 3);
    EXPECT_EQ(create->windowsMade, 3) << "no window made twice";
    EXPECT_EQ(p.frame->PageWindow(kPageCreateImage, 1), first);

    // a tab the model hides leaves the row, its window stays
    create->ShowTab(2, false);
    p.doc->ExecuteCommand(kCmdRebuild, 0);
    // The recording model does nothing for the rebuild command, so the shorter row is the work of
    // the document and the frame, which take the hidden tab from the model's state.
    EXPECT_EQ(p.frame->tabControl()->count(), 2);
    EXPECT_NE(p.frame->PageWindow(kPageCreateImage, 2), nullptr);
}

TEST(CMainFrame, RestoringAfterADialogMinimisedItGivesTheDialogTheFocus)
{
    ui::test::MessageScript none;
    Program p;
    p.Start();
    // Declared after the program, so it is destroyed before its parent frame and takes itself off
    // the frame's children. In the other order the frame would delete an object on the stack.
    QDialog progress(p.frame.get());
    progress.setObjectName("CDlgProcess");
    new QLineEdit(&progress); // the first control, which would take the focus by itself
    auto* edit = new QLineEdit(&progress);
    progress.show();
    ui::test::activate(&progress);
    edit->setFocus();
    ui::test::processEvents();
    p.frame->MinimiseFrom(&progress);
    EXPECT_TRUE(p.frame->isMinimized());
    // Puts activation and focus on the frame, so that the restore has to hand them back instead of
    // finding them still in place.
    p.frame->activateWindow();
    p.frame->setFocus();
    p.frame->RestoreFromMinimised();
    ui::test::processEvents();
    EXPECT_FALSE(p.frame->isMinimized());
    EXPECT_TRUE(progress.isActiveWindow());
    // It must be the second field, which had the focus before minimising, and not the first one,
    // which a dialog would choose by default.
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

// A helper program in the program folder (the test program's) while it lives.
struct InstalledHelper
{
    // The name is appended without a separator, so the folder has to end with one.
    const std::string path = rtl::executableFolder().toStdString() + "halvardbw";
    InstalledHelper()
    {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before its permissions change. A new file is not executable by itself; owner_all adds
        // that.
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // Removing the file matters to the other tests: the one below requires that no helper is
    // installed.
    ~InstalledHelper() { std::filesystem::remove(path); }
};

// Without the helper program in the program folder, neither the start page's list nor its
// tasks offer it, and its command is off.
TEST(CStartPage, AHelperProgramThatIsNotInstalledIsNotOffered)
{
    ui::test::MessageScript none;
    // Fatal, because with a helper left in the folder every expectation below would be wrong for a
    // reason outside the program.
    ASSERT_FALSE(HelperProgramInstalled());
    Program p;
    p.Start();
    auto* view = qobject_cast<CStartPageMainView*>(p.frame->OperationView(kPageStart));
    ASSERT_NE(view, nullptr);
    CTreeCtrlEx* list = view->MainWnd()->EntryList();
    std::vector<uint32_t> commands;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        commands.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toUInt());
    EXPECT_EQ(commands, (std::vector<uint32_t> { 33002, 33003, 33006 }));
    CTaskPanelGroup* tasks = p.frame->taskPanel()->FindGroup(33506);
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->FindItem(33037), nullptr);
    EXPECT_FALSE(p.doc->GetCurrentOperation()->CommandState(33037) & kStateEnabled);
    QAction* helper = p.frame->CommandAction(33037);
    // The action shows the state of the last update, so it is refreshed before being checked.
    p.frame->UpdateCommandStates();
    EXPECT_FALSE(helper->isEnabled());
    EXPECT_TRUE(none.shown().isEmpty());
}

TEST(CStartPage, EntriesTaskPanelAndBars)
{
    ui::test::MessageScript none;
    // Stands before the program, so the file is there when the start page builds its list and goes
    // only after the program has ended.
    const InstalledHelper helper;
    Program p;
    p.Start();
    auto* view = qobject_cast<CStartPageMainView*>(p.frame->OperationView(kPageStart));
    ASSERT_NE(view, nullptr);
    CTreeCtrlEx* list = view->MainWnd()->EntryList();
    QStringList names;
    std::vector<uint32_t> commands;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        names.append(list->topLevelItem(i)->text(0));
        commands.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toUInt());
        EXPECT_NE(list->ItemProperties(list->topLevelItem(i)), nullptr);
    }
    EXPECT_EQ(names,
        (QStringList { "Image erstellen", "Image wiederherstellen", "Image einbinden", "Hilfsprogramm starten" }));
    EXPECT_EQ(commands, (std::vector<uint32_t> { 33002, 33003, 33006, 33037 }));
    EXPECT_EQ(view->MainWnd()->TitleText(), "Willkommen bei Kelvo Kastervol");
    // the window opened wide enough for every entry of the start page on one line
    ui::test::processEvents();
    // Keeps the next comparison honest: a width of 0 would fit into any viewport.
    EXPECT_GT(list->ContentWidth(), 0);
    EXPECT_GE(list->viewport()->width(), list->ContentWidth()) << p.frame->width();

    // the task panel: the pages and the start page's tasks, each link enabled
    CTaskPanel* panel = p.frame->taskPanel();
    std::vector<uint32_t> groups;
    for (const auto& g : panel->groups())
        groups.push_back(g->id);
    EXPECT_EQ(groups, (std::vector<uint32_t> { 33505, 33506, 33507 }));
    CTaskPanelGroup* tasks = panel->FindGroup(33506);
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->caption, "Aufgaben");
    QStringList links;
    for (const auto& i : tasks->items) {
        links.append(i->caption);
        EXPECT_TRUE(i->enabled) << i->id;
    }
    // The same four commands as in the list, but the helper has a shorter caption here than
    // "Hilfsprogramm starten" there.
    EXPECT_EQ(links, (QStringList { "Image erstellen", "Image wiederherstellen", "Image einbinden", "Hilfsprogramm" }));
    EXPECT_TRUE(panel->FindGroup(33505)->FindItem(33001)->checked) << "the current page is checked";

    // the first menu holds the links of the pages and tasks groups
    QStringList menu;
    for (QAction* a : p.frame->firstMenu()->actions())
        if (!a->isSeparator())
            menu.append(a->objectName());
    EXPECT_EQ(menu.first(), "Command33001");
    EXPECT_TRUE(menu.contains("Command33037"));
    EXPECT_EQ(menu.last(), "Command57665");
    EXPECT_FALSE(p.frame->secondMenu()->actions().contains(p.frame->CommandAction(33014)))
        << "no refresh entry on the start page";

    // a task-panel click on a page opens it; the tool bar then leads back to the start
    panel->ClickAt(panel->ItemRect(tasks->FindItem(33002)).center());
    EXPECT_EQ(p.doc->GetCurrentPage(), kPageCreateImage);
    EXPECT_TRUE(p.frame->toolBar()->actions().contains(p.frame->CommandAction(33001)));
    EXPECT_TRUE(p.frame->CommandAction(33002)->isChecked());
    EXPECT_TRUE(ui::test::grabTo(p.frame.get(), halvard_test::OutputFolder() + "/main-window-create.png"));
    p.doc->ExecuteCommand(kPageStart, 0);

    // a click on an entry runs its command through the frame; beside the entries nothing
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    ui::test::pressKey(list, Qt::Key_Down);
    ui::test::processEvents();
    EXPECT_EQ(p.doc->GetCurrentPage(), kPageStart) << "moving the selection runs nothing";
    // Index 3 is the fourth entry, which exists only because the helper is installed. The
    // rectangle starts 20 pixels below it, in the empty part of the list.
    const QRect below(0, list->visualItemRect(list->topLevelItem(3)).bottom() + 20, 10, 10);
    EXPECT_EQ(view->MainWnd()->EntryAt(below.center()), nullptr);
    // Emits the signal itself, so this covers what follows a click and not the hit test. Entry 1
    // carries 33003, the restore page.
    emit list->itemClicked(list->topLevelItem(1), 0);
    ui::test::processEvents();
    EXPECT_EQ(p.doc->GetCurrentPage(), kPageRestoreImage);
    p.doc->ExecuteCommand(kPageStart, 0);
    list->setCurrentItem(list->topLevelItem(0));
    // Unlike the arrow key above, the space bar runs the current entry.
    ui::test::pressKey(list, Qt::Key_Space);
    ui::test::processEvents();
    EXPECT_EQ(p.doc->GetCurrentPage(), kPageCreateImage);
    p.doc->ExecuteCommand(kPageStart, 0);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(p.frame.get(), halvard_test::OutputFolder() + "/main-window-start.png"));

    // the mount link goes through the document, which hands it back to the frame: the
    // image-file dialog opens
    ui::test::ModalScript dialogs;
    // Rejecting the dialog ends its modal loop, so the test goes on and no image is mounted.
    dialogs.on(ui::kOpenFileDialogName, [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Image einbinden");
        d.reject();
    });
    tasks = panel->FindGroup(33506); // the panel was rebuilt with every page switch
    ASSERT_NE(tasks, nullptr);
    panel->ClickAt(panel->ItemRect(tasks->FindItem(kCmdMountImage)).center());
    EXPECT_TRUE(dialogs.opened().isEmpty()) << "posted, not run at once";
    ui::test::processEvents();
    EXPECT_EQ(dialogs.opened(), QStringList { ui::kOpenFileDialogName });

    // the image-file dialogs of the other commands are titled by their command
    for (const auto& [command, title] : std::vector<std::pair<uint32_t, QString>> {
             { kCmdValidateImage, "Image überprüfen" }, { kCmdImageDetails, "Image-Details" } }) {
        ui::test::ModalScript files;
        QString shown;
        files.on(ui::kOpenFileDialogName, [&shown](QDialog& d) {
            shown = d.windowTitle();
            d.reject();
        });
        // Called on the frame directly, the command returns only after the dialog has closed, so
        // no events need handling as they did for the mount link. If no dialog opened, the title
        // would stay empty and the comparison would fail.
        p.frame->OnCommand(command);
        EXPECT_EQ(shown, title);
    }
}
