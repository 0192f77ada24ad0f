// Creating an image from the program: the create model's start rules, sources walk and
// stored record; the page's check rules; the create dialog's proposal and start checks;
// the whole path from the options to the finished image on the fixture disk, and the
// answers to a failed check of the new image.
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/dialogs/ValidateDialog.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/CreateImageView.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/OptionsDialog.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/CreateFixture.h"

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

namespace fs = std::filesystem;

// Drives the create page, its model and its dialog as a user would, with message boxes and modal
// dialogs answered by scripts. Tests of single rules use drives built in memory or no disk; the
// others work on a copy of the fixture disk. Program holds the environment, application, document
// and frame. ClickBox ticks rows through the view so that linked rows follow, while some tests set
// the device's mark directly. In the end-to-end tests Execute opens the dialog, RunToEnd starts it
// and waits for a final status, and PartsOf finds the files written.
void ClickBox(CDriveView& view, CDriveViewRecord* r)
{
    // The click goes to the cell of the record's own check item. The record must not be null,
    // which is what Row returns for a name without a row.
    halvard_test::ClickCheckBox(view, r->check->index());
}

// A validation that fails as often as asked before it checks for real; the creations are
// counted.
class FailingEngine : public image::CImageEngineLib
{
public:
    // Static because the engine object is made inside the factory, where a test gets no pointer of
    // this type. The counters therefore outlive the engine, and a test sets both before each case.
    static inline int failures = 0;
    static inline int creations = 0;
    native::NTSTATUS CreateImage(uint16_t kind, uint16_t compression, uint16_t encryption, uint16_t checksum,
        uint16_t deviceKind, basement::CUString path, image::CBaseImageParameter* parameter,
        basement::CUString password, basement::CUString comment, int64_t splitMiB, int32_t liveVolume) override
    {
        // Counted before the call, so an attempt that fails counts too. Writing the image again
        // after a failed check shows as 2.
        ++creations;
        return CImageEngineLib::CreateImage(kind, compression, encryption, checksum, deviceKind, path, parameter,
            password, comment, splitMiB, liveVolume);
    }
    native::NTSTATUS ValidateImage(
        uint16_t deviceKind, basement::CUString path, int32_t openByName, std::vector<uint32_t> objects) override
    {
        // A forced failure does not look at the image at all. With failures at 1 the first check
        // returns STATUS_UNSUCCESSFUL and the second goes to the real engine, which finds the
        // image as it was written.
        if (failures > 0) {
            --failures;
            return native::STATUS_UNSUCCESSFUL;
        }
        return CImageEngineLib::ValidateImage(deviceKind, path, openByName, objects);
    }
};

// Has the form of a creator that the engine factory takes, so it can be registered in place of the
// local engine's own. The allocator is handed on to CreateObject.
image::CImageEngine* CreateFailingEngine(basement::AllocateFunction allocate)
{
    return basement::CreateObject<image::CImageEngine, FailingEngine>(allocate);
}

// the program on a test environment: optionally the fixture disk d0 with E: (FIXFAT) and
// F: (FIXEXT), the application, the document and the main frame
struct Program
{
    // When the fixture disk cannot be made the constructor returns early: disk is empty, why holds
    // the reason, and app, doc and frame stay null. A test that asks for the disk must check disk
    // before it calls model(), wnd() or anything else that goes through the document.
    explicit Program(bool withDisk, bool failingEngine = false)
    {
        if (withDisk) {
            disk = halvard_test::CreateFixtureDisk(env.dir(), why);
            if (disk.empty())
                return;
            // Written before the application and the document exist, so that the first reading of
            // the devices already finds the letters. The details test relies on this when it
            // expects "FIXEXT (F:)".
            env.write("state/letters.tab", "E:\tPARTUUID=1234abcd-01\nF:\tPARTUUID=1234abcd-02\n");
        }
        EXPECT_TRUE(env.UseStrings());
        if (failingEngine) {
            auto& statics = image::CImageEngine::CStaticMember::GetInstance();
            // An engine instance that already exists is released before the factory entry is
            // changed, so that the next one asked for is made by CreateFailingEngine. The old
            // entry for the local type is taken out before the new one goes in.
            image::CImageEngine::ReleaseInstance();
            statics.GetEngineFactory().Unregister(basement::InterfaceTypeLocal);
            statics.GetEngineFactory().Register(
                basement::InterfaceTypeLocal, native::UNICODE_STRING {}, &CreateFailingEngine);
            // Tells the destructor to put the normal engine back, since the factory is shared by
            // the whole test program.
            failing = true;
        }
        // The order matters: the engine names are registered before the document is made, and the
        // frame comes last because it is given a plain pointer to the document.
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        doc = std::make_unique<CGuiDoc>();
        doc->OnNewDocument();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(900, 600);
        frame->show();
        // Delivers the events queued by show() before a test looks at the window.
        ui::test::processEvents();
    }
    ~Program()
    {
        // Taken down against the order of construction: the frame refers to the document and goes
        // first, and the engine instance is released once both are gone. After an early return of
        // the constructor the pointers are null and the resets do nothing.
        frame.reset();
        doc.reset();
        image::CImageEngine::ReleaseInstance();
        // The factory is changed back only after ReleaseInstance, so no FailingEngine is left as
        // the instance while the normal creator is registered. Without this step the tests that
        // run later would get the failing engine as well.
        if (failing) {
            auto& statics = image::CImageEngine::CStaticMember::GetInstance();
            statics.GetEngineFactory().Unregister(basement::InterfaceTypeLocal);
            image::RegisterLocalEngine();
        }
        app.reset();
        // Environment variables last as long as the process, so a state folder left set here would
        // still be set for the next test.
        unsetenv("HALVARD_STATE_DIR");
    }
    CCreateImage* model() const { return dynamic_cast<CCreateImage*>(doc->FindOperation(kPageCreateImage)); }
    // Null when the frame has no view for the page. Row uses the result unchecked, so a test
    // brings up the page with ExecuteCommand(kPageCreateImage, 0) before it asks for a row.
    CCreateImageMainWnd* wnd() const
    {
        auto* view = qobject_cast<CCreateImageMainView*>(frame->OperationView(kPageCreateImage));
        return view ? view->MainWnd() : nullptr;
    }
    // Looked up by currentId on each call. The pointer leads into the model's own options, so what
    // a test writes through it is what the next Execute works with.
    _OPTIONS_CREATEIMAGE* profile() const { return model()->options().Find(model()->options().currentId); }
    // The list owns the device, and this is only a plain pointer to it. Look it up again after the
    // devices have been read anew, as the incremental test does after RefreshDevices; null means
    // that no device has the name.
    CDevice* Device(const QString& name) const
    {
        for (const auto& d : doc->GetDeviceList())
            if (d->name == name)
                return d.get();
        return nullptr;
    }
    // Rows without a device are passed over. The first row with the name wins, and null means
    // there is none.
    CDriveViewRecord* Row(const QString& name) const
    {
        for (const auto& r : wnd()->DeviceView()->Records())
            if (r->device && r->device->name == name)
                return r.get();
        return nullptr;
    }
    // mkpath also succeeds when the folder exists, so asking twice for one name gives the same
    // folder with its files kept. The refusals below use "blank" in this way.
    QString Folder(const char* name) const
    {
        const QString f = QString::fromStdString((env.dir() / name).string());
        QDir().mkpath(f);
        return f;
    }

    // Declared first and so destroyed last, after the destructor's body has taken down the program
    // that works in its folder.
    AppEnvironment env;
    std::string disk, why;
    bool failing = false;
    std::unique_ptr<CGuiApp> app;
    std::unique_ptr<CGuiDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// a synthetic drive with three FAT volumes
struct ThreeVolumes
{
    // The regions point at the volumes array, and the device list is built from a pointer to the
    // drive. The object must therefore stay where it is and outlive the list, which is why the
    // tests declare it before the list.
    storage::CDrive drive;
    storage::CVolume volumes[3];

    ThreeVolumes()
    {
        // 3 << 24 is 48 MiB, just the three volumes of 1 << 24 bytes (16 MiB) at offsets 0, 16 and
        // 32 MiB. No space is left over that could become a further entry, so one drive gives four
        // entries in the list.
        drive.size = 3 << 24;
        drive.kind = storage::DriveKindMbr;
        drive.busType = 7;
        drive.GetDisplayName().Assign(u"drei");
        for (int i = 0; i < 3; ++i) {
            volumes[i].size = 1 << 24;
            volumes[i].serialNumber = 0x100 + i;
            volumes[i].fileSystem = storage::FileSystemFat;
            auto* r = new storage::CRegion(uint64_t(i) << 24, 1 << 24, storage::RegionPartition, 0);
            // Region and volume are linked in both directions, here and by the push_back below.
            // The test with a volume on two disks changes the same two links.
            r->SetVolume(&volumes[i]);
            drive.AddRegion(r);
            volumes[i].GetRegionList().push_back(r);
        }
    }
};

// the image's files: the first and its numbered parts
std::vector<QString> PartsOf(const QString& first)
{
    std::vector<QString> parts;
    if (QFileInfo::exists(first))
        parts.push_back(first);
    const QFileInfo info(first);
    // The number stands before the suffix: after Sicherung20261215.kzi come
    // Sicherung20261215(1).kzi, Sicherung20261215(2).kzi and so on.
    for (int n = 1; n < 1000; ++n) {
        const QString p = info.path() + u'/' + info.completeBaseName() + QStringLiteral("(%1).").arg(n) + info.suffix();
        // The first missing number ends the search, so a part behind a gap is not listed. The test
        // of the failed check therefore also compares the count with the number of files in the
        // folder.
        if (!QFileInfo::exists(p))
            break;
        parts.push_back(p);
    }
    return parts;
}

// Runs the program named by HALVARD_TEST_ENGINE_TOOL and returns its standard output followed by
// its standard error, so the order between the two streams is not kept. exitCode must not be null;
// a crash is given as -1.
QString RunEngineTool(const QStringList& arguments, int* exitCode, const QByteArray& input = {})
{
    QProcess p;
    p.start(QString::fromLocal8Bit(std::getenv("HALVARD_TEST_ENGINE_TOOL")), arguments);
    p.write(input);
    // Closing the channel gives the tool the end of its input, so that it cannot wait for more
    // lines than it was given.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Start in the create dialog, then wait for the final report; false when it never came
bool RunToEnd(CDlgCreateImage& d)
{
    d.startButton()->click();
    // The texts a finished run can show: created, created with a failed check, and failed. Other
    // status texts do not count as an end, so a moment without a worker in the middle of a run is
    // not mistaken for one.
    const QStringList ends
        = { MakeResString(kStrImageCreated), MakeResString(kStrCreatedValidationFailed), MakeResString(kStrFailed) };
    // The rounds are limited so that a dialog which does not finish fails the test instead of
    // holding it up for good. Events have to be processed here because the click has returned
    // while the work is still going on.
    for (int i = 0; i < 24000; ++i) {
        ui::test::processEvents(5);
        // The status text is compared only once the worker has stopped, so a caller that gets true
        // can read the report and close the dialog.
        if (!d.workerRunning() && d.result() != -1)
            for (const QString& e : ends)
                if (d.statusText().startsWith(e))
                    return true;
    }
    return false;
}

} // namespace

TEST(CreateModel, StartRulesKindsAndACancelledPassword)
{
    ui::test::MessageScript boxes;
    Program p(false);
    ASSERT_EQ(p.doc->status(), 0u);
    // The kind is checked before the password question: these four are refused while no modal
    // dialog is scripted, and the script for the password dialog is set up only further down.
    for (const uint16_t kind : { 0, 4, 126, 128 }) {
        p.profile()->imageKind = kind;
        EXPECT_EQ(p.model()->Execute(kCmdCreateImage, 0), kResultInvalid) << kind;
    }
    // an enciphered profile whose new password is not given: cancelled, one log line
    p.profile()->imageKind = 1;
    // A value other than 0 makes the model ask for a new password before it goes on to the create
    // dialog.
    p.profile()->encryption = 0xAE53;
    const QString before = p.doc->LogText();
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPasswordSet", [](QDialog& d) { d.done(2); });
        EXPECT_EQ(p.model()->Execute(kCmdCreateImage, 0), kResultCancelled);
    }
    // Cuts off what was logged before the command. A log line ends in \r\n, so counting these
    // pairs counts the added lines.
    const QString added = p.doc->LogText().mid(before.size());
    EXPECT_EQ(added.count(QStringLiteral("\r\n")), 1) << added.toStdString();
    EXPECT_TRUE(added.contains(MakeResString(503))) << added.toStdString();
}

// Works on the device list alone, without a view, so marks can be set in combinations that clicks
// on linked rows would not leave, such as two volumes marked without their drive.
TEST(CreateModel, TheSourcesWalkTakesAPartlyChosenDriveAsItsVolumes)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    ThreeVolumes a, b;
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive, &b.drive }), 0);
    ASSERT_EQ(list.size(), 8u); // drive and three volumes, twice
    struct Case
    {
        // Indices into the list, which holds each drive followed by its volumes: 0 is the first
        // drive with 1 to 3, and 4 the second with 5 to 7.
        std::vector<int> marked;
        size_t drives, volumes;
    };
    // two of three volumes, the last drive partly, all volumes with the drive, both
    const Case cases[] = { { { 0, 1, 2 }, 0, 2 }, { { 5, 7 }, 0, 2 }, { { 0, 1, 2, 3 }, 1, 0 },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, 2, 0 }, { { 4, 5, 6, 7, 1 }, 1, 1 } };
    // In { 0, 1, 2 } the drive is marked but volume 3 is not, so the result is no drive and two
    // volumes. In { 0, 1, 2, 3 } the drive is complete and stands for its volumes, which are not
    // listed again. In { 4, 5, 6, 7, 1 } the second drive is complete and volume 1 is taken alone,
    // which gives one of each.
    for (const Case& c : cases) {
        // The cases share one list, so the marks of the case before have to go first.
        list.ClearMarks();
        for (int i : c.marked)
            list.at(size_t(i))->marked = 1;
        const CCreateImage::Sources s = CCreateImage::WalkSources(list);
        EXPECT_EQ(s.drives.size(), c.drives) << c.marked.size();
        EXPECT_EQ(s.volumes.size(), c.volumes) << c.marked.size();
        // Each case marks something, so this asks that devices is filled whether the choice ended
        // up as drives or as volumes.
        EXPECT_EQ(s.devices.empty(), c.marked.empty());
    }
}

// Writes records straight into the registry and lets the model load them. The cases are one byte
// too short, a wrong version, a good record, and a good record without a folder.
TEST(CreateModel, TheStoredRecordIsTakenOnlyAt536BytesAndVersion0)
{
    Program p(false);
    const QString key = QString::fromLatin1(kSettingsKey) + QStringLiteral("\\Settings");
    struct Case
    {
        size_t size;
        uint32_t version;
        QString folder;
        bool taken;
    };
    const Case cases[] = { { 535, 0, QStringLiteral("/srv/a"), false }, { 536, 1, QStringLiteral("/srv/b"), false },
        { 536, 0, QStringLiteral("/srv/c"), true }, { 536, 0, QString(), true } };
    for (const Case& c : cases) {
        std::vector<uint8_t> record(c.size, 0);
        // The record begins with three 32-bit values, 12 bytes in all: the version, showAll and
        // validateAfterCreate. The 1 and 0 written here are the opposite of the defaults 0 and 1,
        // so the flags show whether the record or the defaults were used.
        const uint32_t head[3] = { c.version, 1, 0 };
        std::memcpy(record.data(), head, sizeof head);
        // The folder follows at byte 12 as UTF-16, two bytes a unit. The record was filled with
        // zeros, so the text is ended by a zero unit, and an empty folder leaves zeros only.
        std::memcpy(record.data() + 12, c.folder.utf16(), size_t(c.folder.size()) * 2);
        ASSERT_EQ(RegWriteBinary(registry::HKEY_CURRENT_USER, key, "CreateImage", record.data(), record.size()), 1);
        // Loading returns 1 for a refused record too; the defaults are then in place. The return
        // value thus does not tell whether the record was taken.
        ASSERT_EQ(p.model()->LoadSettings(0), 1);
        const CreateImageSettings& s = p.model()->settings();
        // The default folder stands in both for a refused record and for a good one with an empty
        // folder. In the second case the record's flags still count, which the two checks below
        // tell apart.
        const QString expected = c.taken && !c.folder.isEmpty() ? c.folder : CCreateImage::DefaultTargetFolder();
        EXPECT_EQ(s.targetFolder, expected) << c.size << " " << c.version;
        EXPECT_EQ(s.showAll, c.taken ? 1 : 0);
        EXPECT_EQ(s.validateAfterCreate, c.taken ? 0 : 1);
    }
    EXPECT_TRUE(CCreateImage::DefaultTargetFolder().endsWith("/Kelvo Kastervol"));
}

// The details group follows the chosen device: a drive, a lettered volume, a volume
// without a letter, none.
TEST(CreateModel, TheDetailsGroupDescribesTheChosenDevice)
{
    Program p(true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    CCreateImage* model = p.model();
    ASSERT_NE(model, nullptr);
    // Sets the device before it runs the focus command, because the command fills the group from
    // the current device. Bold items get a star in front, so that one comparison covers both the
    // text and its weight.
    auto lines = [model](CDevice* device) {
        model->SetCurrentDevice(device);
        model->Execute(kCmdDeviceFocused, 0);
        QStringList out;
        CTaskPanelGroup* group = model->Groups().Find(kGroupDetails);
        EXPECT_NE(group, nullptr);
        if (group)
            for (const auto& item : group->items)
                out << (item->bold ? QStringLiteral("*") : QString()) + item->caption;
        return out;
    };
    auto line = [](uint32_t id, const QString& value) { return MakeResString(id) + QStringLiteral(": ") + value; };

    CDevice* drive = nullptr;
    CDevice* ext = nullptr;
    for (const auto& d : p.doc->GetDeviceList()) {
        // Takes the first drive only, and keeps it when others follow.
        if (d->drive && !drive)
            drive = d.get();
        if (d->volume && d->name == "FIXEXT")
            ext = d.get();
    }
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(ext, nullptr);
    const QStringList driveLines = lines(drive);
    // An assertion that ends the test, because the lines below use fixed indices.
    ASSERT_EQ(driveLines.size(), 4) << driveLines.join(u'|').toStdString();
    EXPECT_EQ(driveLines[0], QStringLiteral("*") + drive->DisplayText());
    EXPECT_TRUE(driveLines[1].startsWith(MakeResString(301) + QStringLiteral(": ")));
    // Text 303 goes with the size in MiB: 64 for the whole fixture disk and 30 for its ext4 volume
    // below.
    EXPECT_EQ(driveLines[3], line(303, QStringLiteral("64")));
    // The used space is compared with the volume's own figure, since it depends on the file system
    // that was made. The shift by 20 cuts it to whole MiB.
    EXPECT_EQ(lines(ext),
        QStringList(
            { QStringLiteral("*FIXEXT (F:)"), line(302, QStringLiteral("FIXEXT")), line(308, QStringLiteral("EXT")),
                line(303, QStringLiteral("30")), line(309, QString::number(uint32_t(ext->volume->usedBytes >> 20))) }));
    // without its letter the volume shows its size in bytes and MiB
    const char16_t letter = ext->volume->driveLetter;
    // The volume belongs to the document's devices, so its letter is taken away only while the
    // lines are read and is put back before anything is asserted. A failed assertion then cannot
    // leave it without one.
    ext->volume->driveLetter = 0;
    const QStringList unlettered = lines(ext);
    ext->volume->driveLetter = letter;
    ASSERT_EQ(unlettered.size(), 3);
    EXPECT_EQ(unlettered[1], line(319, QString::number(ext->Size())));
    EXPECT_EQ(unlettered[2], line(303, QStringLiteral("30")));
    EXPECT_EQ(lines(nullptr), QStringList({ MakeResString(330) }));
}

TEST(CreateModel, AChangeOfTheDevicesIsTakenOnTheNextActivation)
{
    Program p(true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    CCreateImage* model = p.model();
    ASSERT_NE(model, nullptr);
    ASSERT_FALSE(p.doc->GetDeviceList().empty());
    // A device has to be in focus, or the loss of the focus further down would prove nothing.
    model->SetCurrentDevice(p.doc->GetDeviceList().at(0));
    // an activation without a change keeps the focus
    EXPECT_EQ(model->Execute(kCmdPageActivated, 0), 0u);
    EXPECT_NE(model->currentDevice(), nullptr);

    // The command only sets the flag. The next activation clears it and also drops the current
    // device, which is a pointer into the device list.
    EXPECT_EQ(model->Execute(kCmdDevicesChanged, 0), 0u);
    EXPECT_TRUE(model->refreshNeeded());
    EXPECT_EQ(model->Execute(kCmdPageActivated, 0), 0u);
    EXPECT_FALSE(model->refreshNeeded());
    EXPECT_EQ(model->currentDevice(), nullptr);

    // the refresh that follows an unmount on the start page reads the devices anew for
    // the pages that show them
    ASSERT_EQ(p.doc->ExecuteCommand(kPageStart, 0), 0u);
    EXPECT_EQ(p.doc->ExecuteCommand(kCmdRefresh, 1), 0u);
    EXPECT_TRUE(p.doc->LogText().contains(MakeResString(kMsgDevicesRead))) << p.doc->LogText().toStdString();
    // The start page is the active one now, so the create page has not been activated and its flag
    // must still be set after the refresh.
    EXPECT_TRUE(model->refreshNeeded());
}

// Uses the view without a document or a frame. Row 0 is the drive and rows 1 to 3 are its volumes,
// in the order of the list.
TEST(CreateView, LinkedChecksOfADriveAndItsVolumes)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    ThreeVolumes a;
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive }), 0);
    CCreateImageDeviceView view;
    view.Initialize(kLinkDriveAndVolumes);
    ASSERT_TRUE(view.Fill(list, true));
    view.OnItemChecked(nullptr);
    view.Populate();
    view.resize(600, 200);
    view.show();
    CDriveViewRecord* drive = view.Records().at(0).get();
    // one of three volumes: the drive shows partly ticked and is not changed directly
    ClickBox(view, view.Records().at(2).get());
    EXPECT_EQ(drive->check->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(drive->check->IsEditable());
    // The two are the volume and its drive: a drive that is only partly chosen is marked as well.
    // This is why WalkSources cannot take a marked drive as a whole one without looking at its
    // volumes.
    EXPECT_EQ(list.CountMarked(), 2);
    // a click on the drive unticks it and all its volumes
    ClickBox(view, drive);
    EXPECT_EQ(list.CountMarked(), 0);
    for (const auto& r : view.Records())
        EXPECT_FALSE(r->check->IsChecked());
    // ticking the drive ticks every volume
    ClickBox(view, drive);
    // The drive and its three volumes.
    EXPECT_EQ(list.CountMarked(), 4);
    EXPECT_EQ(drive->check->checkState(), Qt::Checked);
}

// A partition without a file system cannot be chosen, but the image of its whole drive
// holds it: its row shows the drive's tick.
TEST(CreateView, AnUnformattedPartitionShowsTheTickOfItsWholeDrive)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    ThreeVolumes a;
    // With no size and no file system the list makes this entry notSelectable, which the assertion
    // below makes sure of before the clicks.
    a.volumes[2].size = 0;
    a.volumes[2].fileSystem = 0;
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive }), 0);
    CCreateImageDeviceView view;
    view.Initialize(kLinkDriveAndVolumes);
    ASSERT_TRUE(view.Fill(list, true));
    view.OnItemChecked(nullptr);
    view.Populate();
    view.resize(600, 200);
    view.show();
    CDriveViewRecord* drive = view.Records().at(0).get();
    CDriveViewRecord* unformatted = view.Records().at(3).get();
    ASSERT_TRUE(unformatted->device->notSelectable);
    ClickBox(view, drive);
    EXPECT_EQ(drive->check->checkState(), Qt::Checked);
    EXPECT_TRUE(unformatted->check->IsChecked());
    EXPECT_FALSE(unformatted->check->IsEditable());
    // The tick is only shown in the row and is not stored in the device, so code that goes by the
    // marks does not see this partition as chosen.
    EXPECT_EQ(unformatted->device->marked, 0);
    EXPECT_TRUE(ui::test::grabTo(&view, halvard_test::OutputFolder() + "/create-unformatted-ticked.png"));
    // one volume less: the drive is imaged as its chosen volumes, without the partition
    ClickBox(view, view.Records().at(1).get());
    // With volume 1 unticked only volume 2 is left, so the drive goes from ticked to partly ticked
    // and the partition's row loses the tick it had borrowed.
    EXPECT_EQ(drive->check->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(unformatted->check->IsChecked());
}

TEST(CreateView, AVolumeOnTwoDisksIsTickedUnderBoth)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    ThreeVolumes a, b;
    // b's first region holds a's first volume: one volume spanning both disks
    b.drive.GetRegionList().front()->SetVolume(&a.volumes[0]);
    // The second half of the link: the region already names the volume, and the volume must name
    // the region too. The list then shows the volume under both drives, as entry 1 and entry 5,
    // and entry 1 has entry 5 as its sibling.
    a.volumes[0].GetRegionList().push_back(b.drive.GetRegionList().front());
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive, &b.drive }), 0);
    ASSERT_EQ(list.at(1)->siblings.size(), 1u);
    ASSERT_EQ(list.at(1)->siblings.front(), list.at(5));
    for (const uint16_t flags :
        { uint16_t(kLinkDriveAndVolumes), uint16_t(kLinkDriveAndVolumes | kVolumesNotInStep) }) {
        // Both rounds share the list while each makes its own view, so marks from the first round
        // would show in the second.
        list.ClearMarks();
        CCreateImageDeviceView view;
        view.Initialize(flags);
        ASSERT_TRUE(view.Fill(list, true));
        view.OnItemChecked(nullptr);
        view.Populate();
        view.resize(600, 300);
        view.show();
        ClickBox(view, view.Records().at(1).get());
        // The click goes to row 1 in both rounds. Row 5 follows it only when kVolumesNotInStep is
        // not set.
        const bool inStep = !(flags & kVolumesNotInStep);
        EXPECT_EQ(list.at(5)->marked != 0, inStep) << flags;
        EXPECT_EQ(view.Records().at(5)->check->IsChecked(), inStep) << flags;
        // Row 4 is the second drive. In step it has one of its three volumes ticked and shows
        // partly ticked; otherwise nothing under it has changed.
        EXPECT_EQ(view.Records().at(4)->check->checkState(), inStep ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

TEST(CreateView, TheImageKindLocksAndTheSelectAllQuestion)
{
    Program p(true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ui::test::MessageScript boxes;
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    CCreateImageMainWnd* wnd = p.wnd();
    ASSERT_NE(wnd, nullptr);
    // an area of the disk: locked with kind 1, free with kind 2
    CDriveViewRecord* area = nullptr;
    // Looks for a row with a region but no volume that is not the drive's own row. When several
    // fit, the last one is used.
    for (const auto& r : wnd->DeviceView()->Records())
        if (r->device && r->device->region && !r->device->volume && !r->driveRow)
            area = r.get();
    ASSERT_NE(area, nullptr);
    wnd->ApplyImageKind(1, nullptr);
    EXPECT_FALSE(area->check->IsEditable());
    ASSERT_NE(p.Row("FIXEXT"), nullptr);
    EXPECT_TRUE(p.Row("FIXEXT")->check->IsEditable()) << "the engine reads ext4";
    wnd->ApplyImageKind(2, nullptr);
    EXPECT_TRUE(area->check->IsEditable());
    // an incremental image without base devices: nothing chosen, nothing to change
    ClickBox(*wnd->DeviceView(), p.Row("FIXEXT"));
    // The null stands for no base devices. The choice made one line above must be dropped, not
    // just locked, which the count of 0 shows.
    wnd->ApplyImageKind(kImageKindIncremental, nullptr);
    EXPECT_TRUE(wnd->displayOnly());
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), 0);
    for (const auto& r : wnd->DeviceView()->Records())
        EXPECT_FALSE(r->check->IsEditable());
    // A click on a locked row has to leave the marks alone; checking IsEditable by itself would
    // not show that.
    ClickBox(*wnd->DeviceView(), p.Row("FIXEXT"));
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), 0);
    // Going back to kind 1 has to lift the lock of the incremental kind but keep the one on areas,
    // so both rows are looked at.
    wnd->ApplyImageKind(1, nullptr);
    EXPECT_FALSE(wnd->displayOnly());
    EXPECT_TRUE(p.Row("FIXEXT")->check->IsEditable());
    EXPECT_FALSE(area->check->IsEditable());
    // Kind 2 frees the areas again. The last part of the test expects every entry of the list to
    // be marked, areas included.
    wnd->ApplyImageKind(2, nullptr);

    // the select-all command asks when some rows are ticked; No keeps the choice
    ClickBox(*wnd->DeviceView(), p.Row("FIXFAT"));
    EXPECT_TRUE(p.Device("FIXFAT")->marked);
    // The count is read, not assumed, because ticking one volume marks its drive as well.
    const int ticked = p.doc->GetDeviceList().CountMarked();
    boxes.expect(MakeResString(kMsgSelectAll), ui::No);
    wnd->SelectAll(false);
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), ticked);
    // the check column's header selects all without asking, then none
    wnd->SelectAll(true);
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), int(p.doc->GetDeviceList().size()));
    wnd->SelectAll(true);
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), 0);
}

// The page's commands as the panel and the menus give them: the model raises them, the
// page carries them out at the next update.
TEST(CreateView, ThePageCommandsReachTheListThroughTheModel)
{
    Program p(true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ui::test::MessageScript boxes;
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    CDeviceList& list = p.doc->GetDeviceList();
    // With nothing ticked the start is disabled; the click on a volume below enables it.
    EXPECT_FALSE(p.model()->CommandState(kCmdCreateImage) & kStateEnabled);
    ClickBox(*p.wnd()->DeviceView(), p.Row("FIXFAT"));
    EXPECT_TRUE(p.model()->CommandState(kCmdCreateImage) & kStateEnabled);
    const int ticked = list.CountMarked();

    // select all from the panel asks first; a rescan asks as it loses the choice
    boxes.expect(MakeResString(kMsgSelectAll), ui::No);
    EXPECT_EQ(p.doc->ExecuteCommand(kCmdSelectAll, 0), 0u);
    EXPECT_EQ(list.CountMarked(), ticked);
    // Each expected message is given just before the command that raises it, so a question asked
    // by the wrong command does not match its text.
    boxes.expect(MakeResString(kMsgRescanLosesSelection), ui::No);
    EXPECT_EQ(p.doc->ExecuteCommand(kCmdRefresh, 0), 0u);
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), ticked) << "No keeps the list";

    // inverting ticks what was not, and the start follows the choice
    EXPECT_EQ(p.doc->ExecuteCommand(kCmdInvertSelection, 0), 0u);
    // FIXFAT was ticked and FIXEXT was not, so after inverting they have changed places.
    EXPECT_FALSE(p.Device("FIXFAT")->marked);
    EXPECT_TRUE(p.Device("FIXEXT")->marked);
    // Pending updates run first, so that the command state read next belongs to the inverted
    // choice.
    ui::test::processEvents();
    EXPECT_TRUE(p.model()->CommandState(kCmdCreateImage) & kStateEnabled);

    // Yes reads the drives anew: the choice is gone, the start with it
    boxes.expect(MakeResString(kMsgRescanLosesSelection), ui::Yes);
    EXPECT_EQ(p.doc->ExecuteCommand(kCmdRefresh, 0), 0u);
    ui::test::processEvents();
    EXPECT_EQ(p.doc->GetDeviceList().CountMarked(), 0);
    EXPECT_FALSE(p.model()->CommandState(kCmdCreateImage) & kStateEnabled);
    // The device in focus belonged to the list that has just been read anew, so it must not be
    // kept.
    EXPECT_EQ(p.model()->currentDevice(), nullptr);
}

// Calls the name proposal and the dialog directly, without Execute, so that the job can name
// volumes as being imaged although no disk is there.
TEST(CreateDialog, TheProposalCountsUpAndTheStartChecksRefuse)
{
    Program p(false);
    const QString folder = p.Folder("ziel");
    // A fixed day keeps the expected names independent of the clock.
    const QDate day(2026, 12, 15);
    EXPECT_EQ(ProposeImageName(folder, day), folder + "/Sicherung20261215.kzi");
    // The temporary QFile makes an empty file and closes it at the end of the statement; for the
    // proposal it only matters that the name is taken. The proposal counts in square brackets
    // while the parts of an image use round ones, so a second image of a day does not look like a
    // part of the first.
    QFile(folder + "/Sicherung20261215.kzi").open(QIODevice::WriteOnly);
    EXPECT_EQ(ProposeImageName(folder, day), folder + "/Sicherung20261215[1].kzi");
    QFile(folder + "/Sicherung20261215[1].kzi").open(QIODevice::WriteOnly);
    EXPECT_EQ(ProposeImageName(folder, day), folder + "/Sicherung20261215[2].kzi");

    const QString readOnly = p.Folder("nur-lesen");
    ::chmod(readOnly.toLocal8Bit().constData(), 0555);
    CREATEIMAGE_JOB job;
    job.engine = p.app->CreateEngine();
    job.kind = 1;
    struct Case
    {
        QString path;
        bool imaged; // the folder's volume is being imaged
        uint32_t message;
    };
    const Case cases[] = { { "/a//b/x.kzi", false, kMsgInvalidPath },
        { readOnly + "/x.kzi", false, kMsgTargetReadOnly }, { folder + "/x.kzi", true, kMsgTargetOnSource } };
    for (const Case& c : cases) {
        // The dialog works on this one job through a pointer, so target and volumes are set anew
        // for each case. Otherwise the volume of one case would still count in the next.
        job.targetPath = folder;
        job.imagedVolumes.clear();
        if (c.imaged)
            job.imagedVolumes.push_back(VolumeOfPath(folder));
        CDlgCreateImage dialog(&job, {}, QStringLiteral("\r\nQuelle"), p.doc.get());
        // The dialog is not executed here, so its initialisation is called by hand. It has to come
        // before SetPath, because it fills in a proposal that would replace the path under test.
        dialog.OnInitDialog();
        dialog.SetPath(c.path);
        ui::test::MessageScript boxes;
        // Only the first line of the message is compared; section() cuts the text at the first
        // line break.
        boxes.expect(MakeResString(c.message).section(u'\n', 0, 0), ui::Ok);
        EXPECT_FALSE(dialog.StartOperation()) << c.path.toStdString();
        EXPECT_EQ(boxes.pending(), 0) << c.path.toStdString();
        EXPECT_FALSE(dialog.workerRunning());
    }

    // the browse button offers a new file to be written
    {
        job.targetPath = folder;
        job.imagedVolumes.clear();
        CDlgCreateImage dialog(&job, {}, QStringLiteral("\r\nQuelle"), p.doc.get());
        dialog.OnInitDialog();
        ui::test::ModalScript modals;
        // The click on the browse button returns only when the file dialog is closed, so the
        // handler chooses a file and accepts from inside it. The file does not exist, and a dialog
        // for saving must still take it.
        modals.on(ui::kSaveFileDialogName, [&](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            files.selectFile(folder + "/neu.kzi");
            d.accept();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("browse"))->click();
        EXPECT_EQ(dialog.GetTargetPath(), folder + "/neu.kzi");
    }

    // a stored folder on a volume being imaged moves to the lowest allowed drive
    job.targetPath = folder;
    job.imagedVolumes = { VolumeOfPath(folder) };
    const QString other = p.Folder("anderes");
    // The drives are given as 7 and then 5, so taking simply the first would be wrong: the
    // expected folder belongs to 5. The device numbers passed along are made up, so that both
    // folders count as volumes other than the imaged one.
    CDlgCreateImage dialog(&job, { { 7, other, dev_t(12345) }, { 5, other + "/tiefer", dev_t(12346) } },
        QStringLiteral("\r\nQuelle"), p.doc.get());
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.GetTargetPath().startsWith(other + "/tiefer/Sicherung")) << dialog.GetTargetPath().toStdString();
    // the field names the file it holds
    const auto* heading = dialog.findChild<QLabel*>(QStringLiteral("heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Image-Datei:"));
}

// The user's whole path on the fixture disk: options, ticks, password, proposal, Start.
TEST(CreateEndToEnd, AnEncipheredSplitImageOfTwoVolumes)
{
    Program p(true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ui::test::MessageScript boxes;
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);

    // the options: used sectors, LZNT1, AES-256, parts of a custom size of 1 MiB typed into
    // "Eigene Größe" in one visit; the second visit shows what the first stored
    for (int visit = 0; visit < 2; ++visit) {
        // Made anew for each visit, as the handler does something different: the first stores with
        // OnOK, the second reads the size and leaves with OnCancel.
        ui::test::ModalScript modals;
        QString shownSize;
        modals.on("DlgOptions", [visit, &shownSize](QDialog& d) {
            auto& dialog = static_cast<CDlgOptions&>(d);
            CSettingsPage* basic = dialog.CurrentPage();
            // Finds an entry by its value and not by its position: it chooses one after the other
            // until the field holds the value. An ASSERT in here leaves only this lambda, not the
            // test.
            auto choose = [basic](uint32_t item, int32_t value) {
                auto* combo = dynamic_cast<CPropertyGridItemCombo*>(basic->FindItem(item));
                ASSERT_NE(combo, nullptr);
                for (int i = 0; i < combo->EntryCount(); ++i) {
                    combo->Choose(i);
                    if (combo->FieldValue() == value)
                        return;
                }
                FAIL() << "no entry " << value << " in item " << item;
            };
            if (visit == 0) {
                choose(1, 1);
                choose(3, 1);
                // The grid holds the value as a signed number: 0xAE53 is 44627, and less 65536
                // that is -20909. The model gives it back as 0xAE53, which is checked after the
                // loop.
                choose(4, 0xAE53 - 0x10000);
                choose(5, kSplitCustom);
                d.show();
                // The dialog was shown first so that the in-place edit opens on a visible page and
                // can take the keys sent to it.
                basic->editItem(basic->FindItem(6), 1);
                auto* edit = basic->findChild<QLineEdit*>();
                ASSERT_NE(edit, nullptr) << "no in-place edit for the custom size";
                // Selects the present text, so that the typed 1 replaces it and is not added to
                // it.
                ui::test::pressKey(edit, Qt::Key_A, Qt::ControlModifier);
                ui::test::typeInto(edit, QStringLiteral("1"));
                EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/options-custom-split.png"));
                dialog.OnOK();
            } else {
                shownSize = basic->FindItem(6)->ValueText();
                dialog.OnCancel();
            }
        });
        // A dialog left with OnCancel gives the cancelled result, and one left with OnOK gives 0.
        EXPECT_EQ(p.doc->ExecuteCommand(kCmdOptions, 0), visit == 0 ? 0u : kResultCancelled);
        if (visit == 1) {
            EXPECT_EQ(shownSize, "1");
        }
    }
    EXPECT_EQ(p.profile()->splitSize, 1);
    EXPECT_EQ(p.model()->imageKind(), 1);
    EXPECT_EQ(p.model()->encryption(), 0xAE53);

    // FIXFAT and FIXEXT of the disk
    CCreateImageDeviceView* view = p.wnd()->DeviceView();
    ClickBox(*view, p.Row("FIXFAT"));
    ClickBox(*view, p.Row("FIXEXT"));
    ui::test::processEvents();
    EXPECT_TRUE(p.model()->CommandState(kCmdCreateImage) & kStateEnabled);
    EXPECT_TRUE(ui::test::grabTo(p.frame.get(), halvard_test::OutputFolder() + "/create-page.png"));

    const char* keep = std::getenv("HALVARD_TEST_KEEP");
    // With HALVARD_TEST_KEEP set, the image goes to that folder and the source disk is copied
    // beside it at the end. The folder must not already hold an image of the same day, or the
    // proposal counts up to [1] and the check of the name below fails.
    const QString folder = keep && *keep ? QString::fromLocal8Bit(keep) : p.Folder("images");
    QDir().mkpath(folder);
    p.model()->settings().targetFolder = folder;
    p.model()->settings().validateAfterCreate = 1;
    QString proposed;
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPasswordSet", [](QDialog& d) {
            auto& set = static_cast<CDlgPasswordSet&>(d);
            set.edit()->setText(QStringLiteral("Geheim"));
            set.confirmation()->setText(QStringLiteral("Geheim"));
            set.okButton()->click();
        });
        modals.on("CDlgCreateImage", [&](QDialog& d) {
            auto& dialog = static_cast<CDlgCreateImage&>(d);
            // Read before Start, so that the proposal can be compared later with the path the
            // model really used.
            proposed = dialog.GetTargetPath();
            EXPECT_TRUE(dialog.reportText().contains(QStringLiteral("FIXFAT")));
            EXPECT_TRUE(dialog.reportText().contains(QStringLiteral("FIXEXT")));
            // every volume is named as a partition, with a letter or without
            EXPECT_TRUE(dialog.reportText().contains(QRegularExpression(
                QStringLiteral("von\\s+Partition \"FIX(FAT|EXT)[^\"]*\"\\s+Partition \"FIX(FAT|EXT)"))))
                << dialog.reportText().toStdString();
            EXPECT_FALSE(dialog.reportText().contains(QStringLiteral(" mit \""))) << dialog.reportText().toStdString();
            d.resize(560, 420);
            EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/create-dialog-before.png"));
            EXPECT_TRUE(RunToEnd(dialog)) << dialog.statusText().toStdString();
            // the report says what was written: parts, bytes and time
            const QRegularExpression written(
                QStringLiteral("Geschrieben: (\\d+) Teile, [\\d.]+ Bytes, Dauer \\d\\d:\\d\\d:\\d\\d"));
            const QRegularExpressionMatch m = written.match(dialog.reportText());
            EXPECT_TRUE(m.hasMatch()) << dialog.reportText().toStdString();
            // How many parts there are depends on how far the sectors can be compressed, so the
            // test only asks that the image was split at all.
            EXPECT_GE(m.captured(1).toInt(), 2);
            EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/create-dialog-after.png"));
            // Rejecting a dialog whose run has ended only closes it: Execute must still return 0.
            d.reject();
        });
        EXPECT_EQ(p.model()->Execute(kCmdCreateImage, 0), 0u) << p.doc->LogText().toStdString();
    }
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(proposed, folder + "/Sicherung" + day + ".kzi");
    const QString image = p.model()->targetPath();
    EXPECT_EQ(image, proposed);
    const std::vector<QString> parts = PartsOf(image);
    EXPECT_GE(parts.size(), 2u);
    // The password must turn up neither in the description of the sources nor in the log.
    EXPECT_FALSE(p.model()->lastSources().contains(QStringLiteral("Geheim")));
    EXPECT_FALSE(p.doc->LogText().contains(QStringLiteral("Geheim")));
    EXPECT_TRUE(p.doc->LogText().contains(MakeResString(505) + ": " + image));

    // outside checks through the engine tool
    int code = -1;
    // The check runs in a process of its own, which knows only the files and the password given as
    // one line of input.
    const QString validated
        = RunEngineTool({ QStringLiteral("validate"), image, QStringLiteral("--password-stdin") }, &code, "Geheim\n");
    EXPECT_EQ(code, 0) << validated.toStdString();
    // "Image überprüfen" follows the parts as the tool does, reading them with the password
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& password = static_cast<CDlgPassword&>(d);
            password.edit()->setText(QStringLiteral("Geheim"));
            password.button(7)->click();
        });
        modals.on("CDlgValidateImage", [](QDialog& d) {
            // The dialog goes away by itself when the check is done; the handler only keeps events
            // running until then. The limit on the rounds keeps the test from hanging.
            for (int i = 0; i < 24000 && d.isVisible(); ++i)
                ui::test::processEvents(5);
        });
        boxes.expect(MakeResString(kStrValidateGood) + ": " + image, ui::Ok);
        EXPECT_EQ(RunValidateImage(p.app->CreateEngine(), image, p.doc.get(), nullptr), 0);
    }
    const QString info = RunEngineTool({ QStringLiteral("info"), image }, &code);
    EXPECT_EQ(code, 0) << info.toStdString();

    // the tool's failures say in words what their code means
    const QString disk = QString::fromStdString(p.disk);
    const QString blank = p.Folder("blank") + "/leer.img";
    {
        QFile f(blank);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Gives the file the fixture disk's size of 64 MiB without writing data, so it reads as
        // zeros and holds none of the volumes in the parent image.
        ASSERT_TRUE(f.resize(qint64(64) << 20));
    }
    struct Refusal
    {
        const char* what;
        QStringList arguments;
        QByteArray input;
        QString status;
        QString sentence;
    };
    const Refusal refusals[] = {
        { "the output file exists",
            { "create", "--disk", disk, "--volume", "1", "--kind", "1", "--compression", "1", "--encryption", "0",
                "--out", image },
            {}, "0xC0000001 code 6", "Die Image-Datei " + image + " ist bereits vorhanden" },
        { "a wrong password", { "measure", image, "--disk", disk, "--password-stdin" }, "Falsch\n",
            "0xC0000001 code 115", MakeResString(704) },
        { "an incremental image of another disk",
            { "incremental", "--parent", image, "--disk", blank, "--password-stdin", "--out",
                p.Folder("blank") + "/neu.kzi" },
            "Geheim\nGeheim\n", "0xC000000D code 150", MakeResString(723) },
    };
    // what the tool said, kept for a person to read beside the screenshots
    QFile said(halvard_test::OutputFolder() + "/engine-tool-refusals.txt");
    ASSERT_TRUE(said.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    // The tool ends with code 1 for each of these refusals, so only the status and the sentence in
    // its output tell them apart.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const QString output = RunEngineTool(r.arguments, &code, r.input);
        // Written before the checks, so the file also holds the output of a refusal that does not
        // match.
        said.write(("$ image_engine_tool " + r.arguments.join(' ') + "\n" + output + "\n").toUtf8());
        EXPECT_EQ(code, 1) << output.toStdString();
        EXPECT_TRUE(output.contains(r.status)) << output.toStdString();
        EXPECT_TRUE(output.contains(r.sentence)) << output.toStdString();
    }
    said.close();
    // info still holds the tool's answer from before the refusals; their output went into a
    // variable of its own.
    EXPECT_TRUE(info.contains(QStringLiteral("kind 1 compression 1 encryption 0xAE53"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("label FIXFAT"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("label FIXEXT"))) << info.toStdString();

    // the image's creation time on the recent file and both volumes
    image::CImageInformation read;
    // The stamp is taken from the image itself and not from the clock, because the time of
    // creation is what the program has to store.
    ASSERT_EQ(
        p.app->CreateEngine()->GetImageInformation(2, basement::CUString(image.toStdU16String().c_str()), &read), 0u);
    image::ImageTimeFields t {};
    ASSERT_TRUE(read.GetCreationTime(&t));
    // The fields run from the seconds at index 0 to the year at index 5. Printed from 5 down they
    // give year, month, day, hour, minute and second without separators, 14 digits.
    const QString stamp = QString::asprintf(
        "%04u%02u%02u%02u%02u%02u", t.fields[5], t.fields[4], t.fields[3], t.fields[2], t.fields[1], t.fields[0]);
    ASSERT_FALSE(p.doc->recentFiles().empty());
    EXPECT_EQ(p.doc->recentFiles().front()->path, image);
    EXPECT_EQ(p.doc->recentFiles().front()->date, stamp);
    EXPECT_EQ(p.Device("FIXFAT")->lastBackup, stamp);
    EXPECT_EQ(p.Device("FIXEXT")->lastBackup, stamp);

    // enciphered: the marker the files hold a thousand times is in no part
    for (const QString& part : parts) {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Each part is searched by itself. A copy of the text cut in two by the border between
        // parts would be missed, but with so many copies others would still be found.
        EXPECT_FALSE(f.readAll().contains(QByteArray::fromStdString(image_test::kMarkerText))) << part.toStdString();
    }
    if (keep && *keep)
        fs::copy_file(p.disk, fs::path(keep) / "d0.img", fs::copy_options::overwrite_existing);
}

// A check of the new image that fails: Retry, Abort, Ignore; and no check at all.
TEST(CreateEndToEnd, AFailedCheckIsAnsweredWithAbortRetryOrIgnore)
{
    // The second argument registers FailingEngine, so the checks fail as often as a case asks
    // while the images themselves are really written.
    Program p(true, true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    // Parts of 1 MiB make sure there are several files, so that Abort has more than one to remove.
    p.profile()->splitIndex = kSplitCustom;
    p.profile()->splitSize = 1;
    // The marks are set on the devices without going through the view, and the drive is left
    // unmarked. WalkSources takes such a choice as two single volumes.
    p.Device("FIXFAT")->marked = 1;
    p.Device("FIXEXT")->marked = 1;
    struct Case
    {
        const char* folder;
        int failures;
        std::vector<ui::Button> answers;
        bool validate;
        uint64_t result;
        int creations;
        bool partsStay;
        uint32_t status;
    };
    // Retry writes the image again and checks it again: two creations, then success. Abort returns
    // the status of the check and removes the parts. Ignore returns 0 and keeps the parts, but the
    // status text names the failed check. With the check switched off there is one creation and no
    // question.
    const Case cases[] = {
        { "retry", 1, { ui::Retry }, true, 0, 2, true, kStrImageCreated },
        { "abort", 1, { ui::Abort }, true, native::STATUS_UNSUCCESSFUL, 1, false, kStrFailed },
        { "ignore", 1, { ui::Ignore }, true, 0, 1, true, kStrCreatedValidationFailed },
        { "unchecked", 0, {}, false, 0, 1, true, kStrImageCreated },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        p.Device("FIXFAT")->lastBackup.clear();
        // The time is stored in two places, in the device and in the document under the device's
        // key. Both are cleared, or the stamp of an earlier case could pass for one made by this
        // case.
        p.doc->SetLastBackup(p.Device("FIXFAT")->BackupKey(), QString());
        p.model()->settings().targetFolder = p.Folder(c.folder);
        p.model()->settings().validateAfterCreate = c.validate;
        FailingEngine::failures = c.failures;
        FailingEngine::creations = 0;
        QString path, status, report;
        ui::test::MessageScript boxes;
        // Only the first 20 characters of the question are compared. A case without answers
        // expects no question.
        for (ui::Button b : c.answers)
            boxes.expect(MakeResString(kMsgValidationFailed).left(20), b);
        ui::test::ModalScript modals;
        modals.on("CDlgCreateImage", [&](QDialog& d) {
            auto& dialog = static_cast<CDlgCreateImage&>(d);
            path = dialog.GetTargetPath();
            EXPECT_TRUE(RunToEnd(dialog));
            status = dialog.statusText();
            report = dialog.reportText();
            d.reject();
        });
        const uint64_t result = p.model()->Execute(kCmdCreateImage, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(FailingEngine::creations, c.creations);
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_TRUE(status.startsWith(MakeResString(c.status))) << status.toStdString();
        const std::vector<QString> parts = PartsOf(path);
        EXPECT_EQ(!parts.empty(), c.partsStay);
        if (c.partsStay) {
            EXPECT_GT(parts.size(), 1u);
        }
        // PartsOf stops at the first gap, so the folder is counted as well. After Abort both
        // numbers must be 0.
        EXPECT_EQ(QDir(p.Folder(c.folder)).entryList(QDir::Files).size(), qsizetype(parts.size()))
            << "no other part stays";
        const bool stamped = !p.Device("FIXFAT")->lastBackup.isEmpty();
        // The result alone does not decide: Ignore also returns 0 but leaves no stamp, so an image
        // with a failed check does not count as a backup. An image that was not checked at all
        // does get one.
        EXPECT_EQ(stamped, c.result == 0 && c.status == kStrImageCreated);
        // The report says that the image was not checked only when the check was switched off, not
        // when it failed and was ignored.
        EXPECT_EQ(report.contains(MakeResString(kStrNotValidated)), !c.validate);
    }
}

// An incremental profile: without its base image it is refused at once; with one the
// incremental image is written.
TEST(CreateEndToEnd, AnIncrementalImageNeedsItsBase)
{
    Program p(true);
    HALVARD_SKIP_UNLESS(!p.disk.empty(), p.why);
    ASSERT_EQ(p.doc->ExecuteCommand(kPageCreateImage, 0), 0u);
    p.Device("FIXFAT")->marked = 1;
    p.model()->settings().targetFolder = p.Folder("basis");
    // Without the check the base is finished as soon as it is written; this test is about the link
    // between the two images.
    p.model()->settings().validateAfterCreate = 0;
    {
        ui::test::ModalScript modals;
        modals.on("CDlgCreateImage", [](QDialog& d) {
            EXPECT_TRUE(RunToEnd(static_cast<CDlgCreateImage&>(d)));
            d.reject();
        });
        ASSERT_EQ(p.model()->Execute(kCmdCreateImage, 0), 0u);
    }
    const QString base = p.model()->targetPath();

    p.profile()->imageKind = kImageKindIncremental;
    // An incremental kind with no base path must be refused before the dialog opens, so only a
    // message is scripted here and no dialog.
    p.profile()->baseImagePath.clear();
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgNoBaseImage), ui::Ok);
        EXPECT_EQ(p.model()->Execute(kCmdCreateImage, 0), kResultInvalid);
    }
    p.profile()->baseImagePath = base;
    p.model()->settings().targetFolder = p.Folder("ergaenzung");
    QString report, description;
    uint64_t result = 0;
    {
        ui::test::MessageScript boxes;
        ui::test::ModalScript modals;
        modals.on("CDlgCreateImage", [&](QDialog& d) {
            auto& dialog = static_cast<CDlgCreateImage&>(d);
            // The report is read twice because its text changes: before Start it describes the
            // image to be made and names the base, afterwards it tells how the run ended.
            description = dialog.reportText();
            EXPECT_TRUE(RunToEnd(dialog));
            report = dialog.reportText();
            d.reject();
        });
        result = p.model()->Execute(kCmdCreateImage, 0);
    }
    EXPECT_TRUE(description.startsWith(MakeResString(kStrIncrementalKind))) << description.toStdString();
    EXPECT_TRUE(description.contains(base)) << description.toStdString();
    EXPECT_EQ(result, 0u) << report.toStdString();
    EXPECT_FALSE(PartsOf(p.model()->targetPath()).empty());

    // FIXFAT made anew (another serial number): the base's volume is on no disk any more,
    // and the report says so
    const auto& fat = image_test::FixturePartition(1);
    // startSector * 512 is the first byte of the partition, and a FAT12 or FAT16 boot sector keeps
    // its four-byte serial number at offset 39. The write goes to this test's own copy of the
    // disk, so the fixture shared by the other tests stays as it is.
    image_test::WriteRange(p.disk, fat.startSector * 512 + 39, std::string("\x5a\x5a\x5a\x5a", 4));
    // The devices have to be read anew for the new serial number to be seen. FIXFAT is then looked
    // up and marked again, because its old device object and mark belong to the list from before.
    p.doc->RefreshDevices();
    p.Device("FIXFAT")->marked = 1;
    p.model()->settings().targetFolder = p.Folder("fremd");
    {
        ui::test::MessageScript boxes;
        ui::test::ModalScript modals;
        modals.on("CDlgCreateImage", [&](QDialog& d) {
            auto& dialog = static_cast<CDlgCreateImage&>(d);
            // A failure is one of the texts RunToEnd accepts as an end, so true here does not mean
            // that the image was made.
            EXPECT_TRUE(RunToEnd(dialog));
            report = dialog.reportText();
            EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/create-incremental-other-disk.png"));
            d.reject();
        });
        result = p.model()->Execute(kCmdCreateImage, 0);
    }
    EXPECT_NE(result, 0u) << p.doc->LogText().toStdString();
    // Text 723 is the sentence the engine tool gives for an incremental image of another disk, so
    // the dialog and the tool name the same reason.
    EXPECT_TRUE(report.startsWith(MakeResString(723))) << report.toStdString();
}
