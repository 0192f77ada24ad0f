// Restoring an image from the program: the restore model's letter rule, its check of every
// target, its stored record; the restore dialog's worker with its three steps; and the
// whole way from an enciphered split image of the fixture disk back onto a second disk.
#include "gui/src/app/controls/DetailsPages.h"
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/dialogs/RestoreImageDialog.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/RestoreImageView.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/sysmacros.h>
#include <thread>

// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/FsFacts.h"

using namespace gui;
using halvard_test::AppEnvironment;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

storage::LetterList Letters(const char* letters)
{
    storage::LetterList out;
    for (const char* c = letters; *c; ++c)
        out.push_back(uint16_t(*c));
    return out;
}

} // namespace

TEST(RestoreModel, TheDriveLetterRule)
{
    struct Case
    {
        const char* free;
        char target, first, second; // the target's letter, the two source letters
        char firstGets, secondGets;
    };
    const Case cases[] = {
        { "CDEFG", 0, 'E', 'F', 'E', 'F' }, // both free: they keep them
        { "CDFG", 0, 'E', 'F', 'C', 'F' }, // E taken: the lowest free from C
        { "DEFG", 0, 'Z', 'Y', 'D', 'E' }, // neither free
        { "ABEF", 0, 'e', 'E', 'E', 'F' }, // lower case source; one letter is never given twice
        { "AB", 0, 'E', 'F', 0, 0 }, // A and B are never handed out
        { "CDE", 'g', 'E', 'E', 'G', 'E' }, // the target's own letter, upper case
    };
    for (const Case& c : cases) {
        storage::LetterList free = Letters(c.free);
        SCOPED_TRACE(c.free);
        EXPECT_EQ(CRestoreImage::ChooseDriveLetter(uint16_t(c.target), uint16_t(c.first), free), uint16_t(c.firstGets));
        EXPECT_EQ(CRestoreImage::ChooseDriveLetter(0, uint16_t(c.second), free), uint16_t(c.secondGets));
    }
}

TEST(RestoreModel, EveryLinkageIsCheckedAgainstTheImageAndTheSystem)
{
    const dev_t image = makedev(7, 1), system = makedev(8, 2), other = makedev(7, 3), fourth = makedev(7, 4);
    struct Case
    {
        std::vector<std::vector<dev_t>> links;
        uint32_t expected;
    };
    const Case cases[] = {
        { { { image } }, 706 }, // the single target holds the image
        { { { other }, { system } }, 719 }, // the second linkage goes onto the system's volume
        { { { other }, { fourth, image } }, 706 }, // a drive target with the image's volume on it
        { { { other }, { fourth } }, 0 },
        { { { 0 }, { 0 } }, 0 }, // file disks have no block device: nothing to compare
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRestoreImage::CheckTargets(c.links, { image }, system), c.expected);

    // a drive stands for its volumes in the live list
    CDeviceList live;
    storage::CDrive drive;
    CDevice d;
    d.drive = &drive;
    CDevice* copy = live.AppendCopy(d);
    EXPECT_TRUE(CRestoreImage::TargetDevices(*copy, live).empty());
}

TEST(RestoreModel, TheStoredRecordIsTakenOnlyAt12BytesAndVersion0)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CGuiApp app;
    app.RegisterEngineNames();
    CGuiDoc doc;
    doc.OnNewDocument();
    auto* model = dynamic_cast<CRestoreImage*>(doc.FindOperation(kPageRestoreImage));
    ASSERT_NE(model, nullptr);
    const QString key = QString::fromLatin1(kSettingsKey) + QStringLiteral("\\Settings");
    struct Case
    {
        std::vector<uint8_t> record;
        uint32_t validate;
    };
    const Case cases[] = {
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0 }, // taken: validation off
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 1 }, // 11 bytes: the default
        { { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 1 }, // version 1: the default
        { { 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0 }, 1 }, // any value other than 0 is on
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RegWriteBinary(registry::HKEY_CURRENT_USER, key, QStringLiteral("RestoreImage"), c.record.data(),
                      uint32_t(c.record.size())),
            1);
        ASSERT_EQ(model->LoadSettings(0), 1);
        EXPECT_EQ(model->settings().values[0], 0u);
        EXPECT_EQ(model->settings().values[1], c.validate) << c.record.size();
    }
    model->settings().values[1] = 0;
    model->SaveSettings(0);
    std::vector<uint8_t> saved;
    EXPECT_EQ(RegReadBinary(registry::HKEY_CURRENT_USER, key, QStringLiteral("RestoreImage"), &saved), 12);
    EXPECT_EQ(saved, std::vector<uint8_t>(12, 0));
}

// ---- the worker

namespace {

// An engine whose validation and restore answer as the test says; a validation may wait
// for the user's cancel and then report it the way the engine does (error code 6).
class ScriptedEngine : public image::CImageEngineLib
{
public:
    native::NTSTATUS ValidateImage(uint16_t, basement::CUString, int32_t, std::vector<uint32_t> objects) override
    {
        ++validations;
        validatedObjects = objects;
        if (waitForCancel) {
            for (int i = 0; i < 4000; ++i) {
                auto* d = dynamic_cast<CDlgProcess*>(g_pCurrentEngineDialog.load());
                if (d && d->cancelRequested()) {
                    cancelled = true;
                    return native::STATUS_CANCELLED;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return validateResult;
    }
    native::NTSTATUS RestoreImage(
        uint16_t, basement::CUString, image::CBaseImageParameter*, basement::CUString) override
    {
        ++restores;
        return restoreResult;
    }
    bool HasError() override { return cancelled; }
    int32_t GetErrorCode() override { return cancelled ? 6 : 0; }

    std::atomic<int> validations { 0 }, restores { 0 };
    std::atomic<bool> cancelled { false };
    std::vector<uint32_t> validatedObjects;
    bool waitForCancel = false;
    native::NTSTATUS validateResult = 0, restoreResult = 0;
};

struct WorkerRun
{
    int32_t guiStatus = -1, result = -1;
    QString status, events, report;
    int checks = 0;
};

// the dialog on the job: Start, the cancel question answered Yes when asked, the end
WorkerRun RunDialog(_RESTORE_PROPERTIES& job, CGuiDoc* doc, bool cancelDuringValidation, const char* grab = nullptr)
{
    WorkerRun out;
    auto* engine = static_cast<ScriptedEngine*>(job.engine);
    std::atomic<int> checks { 0 };
    if (job.checkVolume) {
        job.checkVolume = [&checks, check = job.checkVolume](const QString& volume) {
            ++checks;
            return check(volume);
        };
    }
    CDlgRestoreImage d(
        &job, QStringLiteral("\r\n\"FIXFAT (E:)\" nach \"FIXFAT (G:)\""), QStringLiteral("Hinweis zum Laufwerk"), doc);
    d.OnInitDialog();
    d.show();
    d.resize(560, 420);
    EXPECT_TRUE(d.reportText().contains(QStringLiteral("\"FIXFAT (E:)\" nach \"FIXFAT (G:)\"")));
    ui::test::MessageScript boxes;
    if (cancelDuringValidation)
        boxes.expect(MakeResString(kStrCancelQuestion).left(10), ui::Yes);
    d.startButton()->click();
    bool asked = false;
    for (int i = 0; i < 4000; ++i) {
        ui::test::processEvents(5);
        if (cancelDuringValidation && !asked && engine->validations > 0) {
            asked = true;
            d.reject();
        }
        // the report follows one tick after the worker's end
        if (!d.workerRunning() && d.result() != -1 && d.subBar()->isHidden())
            break;
    }
    if (grab) {
        EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/" + grab));
    }
    out.guiStatus = d.guiStatus();
    out.result = d.result();
    out.status = d.statusText();
    out.events = d.eventList();
    out.report = d.reportText();
    out.checks = checks;
    d.reject();
    return out;
}

image::CImageEngine* CreateScriptedEngine(basement::AllocateFunction allocate)
{
    return basement::CreateObject<image::CImageEngine, ScriptedEngine>(allocate);
}

// the scripted engine as the program's engine for as long as the fixture lives
struct WorkerFixture
{
    WorkerFixture()
    {
        EXPECT_TRUE(env.UseStrings());
        auto& statics = image::CImageEngine::CStaticMember::GetInstance();
        image::CImageEngine::ReleaseInstance();
        statics.GetEngineFactory().Unregister(basement::InterfaceTypeLocal);
        statics.GetEngineFactory().Register(
            basement::InterfaceTypeLocal, native::UNICODE_STRING {}, &CreateScriptedEngine);
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        doc = std::make_unique<CGuiDoc>();
        doc->OnNewDocument();
        engine = dynamic_cast<ScriptedEngine*>(app->CreateEngine());
        job.engine = engine;
        job.imagePath = QStringLiteral("/nirgends/woche.kzi");
        job.checkVolumes = { QStringLiteral("/dev/ziel1") };
        job.checkVolume = [](const QString&) { return 0; };
    }
    ~WorkerFixture()
    {
        doc.reset();
        image::CImageEngine::ReleaseInstance();
        auto& statics = image::CImageEngine::CStaticMember::GetInstance();
        statics.GetEngineFactory().Unregister(basement::InterfaceTypeLocal);
        image::RegisterLocalEngine();
        app.reset();
    }
    AppEnvironment env;
    std::unique_ptr<CGuiApp> app;
    std::unique_ptr<CGuiDoc> doc;
    ScriptedEngine* engine = nullptr;
    _RESTORE_PROPERTIES job;
};

// a FAT volume in a file whose first FAT copy is damaged after the restore
QString DamagedFat(const AppEnvironment& env)
{
    const std::string file = (env.dir().path() / "fat.img").string();
    if (RunTool({ "mkfs.fat", "-C", file, "4096" }).exitCode != 0)
        return {};
    // the first FAT's media byte and the second FAT disagree
    image_test::WriteRange(file, 512 * 4 + 3, std::string(64, '\x5A'));
    return QString::fromStdString(file);
}

} // namespace

TEST(RestoreWorker, WithoutValidationTheNoteComesAndTheChecksRun)
{
    WorkerFixture f;
    const WorkerRun run = RunDialog(f.job, f.doc.get(), false, "restore-dialog-after.png");
    EXPECT_EQ(run.guiStatus, 0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(f.engine->validations, 0);
    EXPECT_EQ(f.engine->restores, 1);
    EXPECT_EQ(run.checks, 1);
    EXPECT_TRUE(run.status.startsWith(MakeResString(kStrSucceeded))) << run.status.toStdString();
    EXPECT_TRUE(run.events.contains(MakeResString(kStrNothingValidated))) << run.events.toStdString();
    EXPECT_TRUE(run.report.contains(QStringLiteral("Hinweis zum Laufwerk"))) << run.report.toStdString();
}

TEST(RestoreWorker, ACancelledValidationGoesOnIntoTheRestore)
{
    WorkerFixture f;
    f.job.validationList = { 3, 4 };
    f.engine->waitForCancel = true;
    const WorkerRun run = RunDialog(f.job, f.doc.get(), true);
    EXPECT_EQ(f.engine->validations, 1);
    EXPECT_EQ(f.engine->validatedObjects, (std::vector<uint32_t> { 3, 4 }));
    EXPECT_EQ(f.engine->restores, 1);
    EXPECT_TRUE(run.events.contains(MakeResString(kStrValidationSkipped))) << run.events.toStdString();
    EXPECT_FALSE(run.events.contains(MakeResString(kStrNothingValidated)));
}

TEST(RestoreWorker, FailuresStopTheStepsThatFollow)
{
    {
        WorkerFixture f;
        f.job.validationList = { 3 };
        f.engine->validateResult = native::STATUS_UNSUCCESSFUL;
        const WorkerRun run = RunDialog(f.job, f.doc.get(), false);
        EXPECT_EQ(f.engine->restores, 0) << "a failed validation restores nothing";
        EXPECT_EQ(run.checks, 0);
        EXPECT_NE(run.result, 0);
    }
    {
        WorkerFixture f;
        f.engine->restoreResult = native::STATUS_UNSUCCESSFUL;
        const WorkerRun run = RunDialog(f.job, f.doc.get(), false);
        EXPECT_EQ(f.engine->restores, 1);
        EXPECT_EQ(run.checks, 0) << "a failed restore checks nothing";
        EXPECT_NE(run.result, 0);
        EXPECT_FALSE(run.status.startsWith(MakeResString(kStrSucceeded)));
    }
}

TEST(RestoreWorker, ADamagedFileSystemAfterTheRestoreIsAWarning)
{
    WorkerFixture f;
    const QString fat = DamagedFat(f.env);
    HALVARD_SKIP_UNLESS(!fat.isEmpty(), "mkfs.fat is missing");
    ASSERT_NE(RunTool({ "fsck.fat", "-n", fat.toStdString() }).exitCode, 0) << "the damage is seen by the checker";
    f.job.checkVolumes = { fat };
    f.job.checkVolume = CheckVolumeReadOnly; // the real check
    const WorkerRun run = RunDialog(f.job, f.doc.get(), false, "restore-dialog-warning.png");
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(f.job.checkWarnings);
    EXPECT_TRUE(run.status.startsWith(MakeResString(kStrRestoredWithWarnings))) << run.status.toStdString();
    EXPECT_FALSE(run.status.startsWith(MakeResString(kStrSucceeded)));
    EXPECT_TRUE(run.events.contains(QStringLiteral("Dateisystemprüfung von %1 meldet Fehler").arg(fat)))
        << run.events.toStdString();
}

// ---- the whole way: an enciphered split image of d0 restored onto d1

namespace {

// d0 (the creation fixture) and d1, a copy of it whose partitions hold other bytes; the
// program on both
struct TwoDisks
{
    enum Second {
        Overwritten, // d0's partitions overwritten
        SameNames, // a copy of d0 with one more file on its FAT volume: both hold a FIXFAT and a FIXEXT
        Blank // zeros of d0's size, no partition table
    };
    explicit TwoDisks(Second kind = Overwritten)
    {
        d0 = halvard_test::CreateFixtureDisk(env.dir(), why);
        if (d0.empty())
            return;
        d1 = (env.dir().path() / "d1.img").string();
        const bool sameNames = kind == SameNames;
        if (kind == Blank) {
            std::ofstream(d1).close();
            fs::resize_file(d1, fs::file_size(d0));
        } else {
            fs::copy_file(d0, d1);
        }
        if (sameNames) {
            const std::string extra = env.write("neu.txt", "nur auf d1\n").toStdString();
            const uint64_t fat = image_test::FixturePartition(1).startSector * 512;
            const auto added = RunTool({ "mcopy", "-i", d1 + "@@" + std::to_string(fat), extra, "::/NEU.TXT" });
            EXPECT_EQ(added.exitCode, 0) << added.output;
        }
        for (const auto& p : testing_support::MbrFixturePartitions())
            if (p.type != 0x05 && kind == Overwritten) // the extended partition's tables stay
                image_test::WriteRange(d1, p.startSector * 512, std::string(p.sectors * 512, '\xA5'));
        std::ofstream(env.dir().path() / "catalog.ini") << "[disk0]\npath=" << d0 << "\n[disk1]\npath=" << d1 << "\n";
        EXPECT_TRUE(env.UseStrings());
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        doc = std::make_unique<CGuiDoc>();
        doc->OnNewDocument();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(900, 600);
        frame->show();
        ui::test::processEvents();
    }
    ~TwoDisks()
    {
        frame.reset();
        doc.reset();
        image::CImageEngine::ReleaseInstance();
        app.reset();
        unsetenv("HALVARD_STATE_DIR");
    }
    CRestoreImage* model() const { return dynamic_cast<CRestoreImage*>(doc->FindOperation(kPageRestoreImage)); }
    CRestoreImageMainWnd* wnd() const
    {
        auto* view = qobject_cast<CRestoreImageMainView*>(frame->OperationView(kPageRestoreImage));
        return view ? view->MainWnd() : nullptr;
    }

    // FIXFAT and FIXEXT of d0 into an image: used sectors, LZNT1, AES-256, parts of 1 MiB
    QString CreateImage(const QString& folder)
    {
        image::CImageEngine* engine = app->CreateEngine();
        storage::DriveList& drives = engine->GetDrives(true);
        EXPECT_EQ(drives.size(), 2u);
        std::vector<storage::CVolume*> volumes;
        for (storage::CVolume* v : drives.at(0)->GetVolumeList())
            for (uint32_t n : { 1u, 2u })
                if (!v->GetRegionList().empty()
                    && v->GetRegionList().front()->start == image_test::FixturePartition(n).startSector * 512)
                    volumes.push_back(v);
        EXPECT_EQ(volumes.size(), 2u);
        image::CBaseImageParameter* parameter = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
        dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
        const QString path = folder + "/woche.kzi";
        const native::NTSTATUS s
            = engine->CreateImage(1, 1, 0xAE53, 1, 2, basement::CUString(path.toStdU16String().c_str()), parameter,
                basement::CUString(u"Geheim"), basement::CUString(), 1, 0);
        engine->ReleaseImageParameter(&parameter);
        EXPECT_EQ(s, 0u);
        return path;
    }

    // the whole of d0 into a plain image (used sectors, no compression)
    QString CreateDriveImage(const QString& folder)
    {
        image::CImageEngine* engine = app->CreateEngine();
        storage::DriveList& drives = engine->GetDrives(true);
        EXPECT_EQ(drives.size(), 2u);
        // d0 by its name: a blank d1 may be listed first
        const auto d0Drive = std::find_if(drives.begin(), drives.end(),
            [this](const storage::CDrive* d) { return basement::ToUtf8(d->GetDeviceName()) == d0; });
        EXPECT_NE(d0Drive, drives.end());
        if (d0Drive == drives.end())
            return {};
        image::CBaseImageParameter* parameter = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
        dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({ *d0Drive }, {}, {});
        const QString path = folder + "/platte.kzi";
        const native::NTSTATUS s = engine->CreateImage(1, 0, 0, 1, 2, basement::CUString(path.toStdU16String().c_str()),
            parameter, basement::CUString(), basement::CUString(), 0, 0);
        engine->ReleaseImageParameter(&parameter);
        EXPECT_EQ(s, 0u);
        return path;
    }

    // the restore page with the image loaded and shown
    void LoadOnRestorePage(const QString& image)
    {
        ASSERT_EQ(doc->ExecuteCommand(kPageRestoreImage, 0), 0u);
        model()->SetImagePath(image);
        ASSERT_EQ(model()->Execute(kCmdLoadImage, 0), 0u) << doc->LogText().toStdString();
        doc->ExecuteCommand(kCmdRebuild, 0);
        ui::test::processEvents();
    }

    // the target dialog of the record's object, answered by a click on the box of the row
    // whose device `isTarget` picks
    void ChooseTargetByClick(CDriveViewRecord* record, const std::function<bool(const CDevice&)>& isTarget)
    {
        ui::test::ModalScript modals;
        modals.on("CDlgSelectDevices", [&](QDialog& d) {
            auto& select = static_cast<CDlgSelectDevices&>(d);
            CDriveViewRecord* row = nullptr;
            for (const auto& r : select.view()->Records())
                if (r->device && isTarget(*r->device))
                    row = r.get();
            ASSERT_NE(row, nullptr) << "no row for the target";
            halvard_test::ClickCheckBox(*select.view(), row->check->index());
            select.accept();
        });
        wnd()->ChooseTarget(record->imageDevice, record);
        ui::test::processEvents();
    }

    // the entry of the second disk in the document's list
    const CDevice* SecondDisk() const
    {
        for (const auto& d : doc->GetDeviceList())
            if (!d->parent && d->drive && basement::ToUtf8(d->drive->GetDeviceName()) == d1)
                return d.get();
        return nullptr;
    }

    // the live entry of d1 for the image object: its volume at the same place
    CDevice* TargetOf(const CImageDevice& object) const
    {
        const uint64_t start = object.volume ? object.volume->GetPartitionOffset() : 0;
        const storage::CDrive* first = doc->GetDeviceList().at(0)->drive;
        for (const auto& d : doc->GetDeviceList()) {
            if (!d->volume || !d->parent || d->parent->drive == first || d->volume->GetRegionList().empty())
                continue;
            if (d->volume->GetRegionList().front()->start == start)
                return d.get();
        }
        return nullptr;
    }

    AppEnvironment env;
    std::string d0, d1, why;
    std::unique_ptr<CGuiApp> app;
    std::unique_ptr<CGuiDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

std::string Sha256(const std::string& file)
{
    return RunTool({ "sha256sum", file }).output.substr(0, 64);
}

// one partition of a disk file as a file of its own
std::string PartitionFile(const std::string& disk, uint32_t number, const fs::path& out)
{
    const auto& p = image_test::FixturePartition(number);
    std::ofstream(out, std::ios::binary | std::ios::trunc).close();
    image_test::WriteRange(out, 0, image_test::ReadRange(disk, p.startSector * 512, p.sectors * 512));
    return out.string();
}

// Starts the restore in the restore dialog, waits until its worker has ended, takes the texts
// it shows then and keeps its picture as <shot>.png, then closes it.
void RunRestoreDialog(QDialog& d, const QString& shot, QString* status, QString* report)
{
    auto& dialog = static_cast<CDlgRestoreImage&>(d);
    dialog.startButton()->click();
    for (int i = 0; i < 24000; ++i) {
        ui::test::processEvents(5);
        if (!dialog.workerRunning() && dialog.result() != -1 && dialog.subBar()->isHidden())
            break;
    }
    *status = dialog.statusText();
    *report = dialog.reportText();
    d.resize(560, 420);
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/" + shot + ".png"));
    d.reject();
}

// a file of the fixture's tree read back from a FAT or ext partition by an outside reader
std::string FileSha(const std::string& partition, bool fat, const std::string& name)
{
    const std::string out = partition + "." + name;
    if (fat)
        RunTool({ "mcopy", "-n", "-i", partition, "::/" + name, out });
    else
        RunTool({ "debugfs", "-R", "dump /" + name + " " + out, partition });
    return fs::exists(out) ? Sha256(out) : std::string("missing");
}

} // namespace

TEST(RestoreEndToEnd, AnEncipheredSplitImageOfD0BackOntoD1)
{
    TwoDisks p;
    HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
    const char* keep = std::getenv("HALVARD_TEST_KEEP");
    const QString folder = keep && *keep ? QString::fromLocal8Bit(keep)
                                         : QString::fromStdString((p.env.dir().path() / "images").string());
    QDir().mkpath(folder);
    const QString image = p.CreateImage(folder);
    ASSERT_FALSE(image.isEmpty());

    // the restore page with the image and a target on d1 for each volume
    ASSERT_EQ(p.doc->ExecuteCommand(kPageRestoreImage, 0), 0u);
    p.model()->SetImagePath(image);
    ASSERT_EQ(p.model()->Execute(kCmdLoadImage, 0), 0u) << p.doc->LogText().toStdString();
    p.doc->ExecuteCommand(kCmdRebuild, 0);
    ui::test::processEvents();
    CRestoreImageDeviceView* view = p.wnd()->DeviceView();
    ASSERT_FALSE(view->Records().empty());
    int chosen = 0;
    for (const auto& r : view->Records()) {
        CImageDevice* object = r->imageDevice;
        if (!object || !object->volume)
            continue;
        EXPECT_EQ(r->items.at(view->TargetColumn())->text(), u' ' + MakeResString(kStrNoTarget));
        CDevice* target = p.TargetOf(*object);
        ASSERT_NE(target, nullptr) << object->DisplayText().toStdString();
        ui::test::ModalScript modals;
        modals.on("CDlgSelectDevices", [&](QDialog& d) {
            auto& select = static_cast<CDlgSelectDevices&>(d);
            EXPECT_TRUE(d.windowTitle().startsWith(object->DisplayText()));
            // a click on the box of the target's row
            CDriveViewRecord* row = nullptr;
            for (const auto& r : select.view()->Records())
                if (r->device && r->device->volume == target->volume && r->device->parent
                    && r->device->parent->drive == target->parent->drive)
                    row = r.get();
            ASSERT_NE(row, nullptr);
            halvard_test::ClickCheckBox(*select.view(), row->check->index());
            EXPECT_EQ(select.SelectionMiB(), uint32_t(target->Size() >> 20));
            if (chosen == 0) {
                EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/restore-target-dialog.png"));
            }
            select.accept();
        });
        p.wnd()->ChooseTarget(object, r.get());
        // d1's two overwritten volumes share a name: the target names its disk
        EXPECT_EQ(r->items.at(view->TargetColumn())->text(), target->TargetDisplayText());
        ++chosen;
    }
    EXPECT_EQ(chosen, 2);
    p.doc->ExecuteCommand(kCmdRebuild, 0);
    p.model()->Execute(kCmdImageChanged, 0);
    ui::test::processEvents();
    EXPECT_TRUE(p.model()->CommandState(kCmdRestoreImage) & kStateEnabled);
    EXPECT_TRUE(ui::test::grabTo(p.frame.get(), halvard_test::OutputFolder() + "/restore-page.png"));

    // a wrong password: box 560, result 86, d1 untouched
    const std::string before = testing_support::FileDataPicture(p.d1);
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& password = static_cast<CDlgPassword&>(d);
            password.edit()->setText(QStringLiteral("Falsch"));
            password.button(7)->click();
        });
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Das Kennwort ist falsch."), ui::Ok);
        EXPECT_EQ(p.model()->Execute(kCmdRestoreImage, 0), 86u);
    }
    EXPECT_TRUE(testing_support::FileDataPicture(p.d1) == before) << "d1 changed";

    // the right one: validation, restore (the engine asks whether the boot partition stays
    // active on its target), checks
    {
        ui::test::ModalScript modals;
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("FIXFAT als aktive Partition setzen?"), ui::Yes);
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& password = static_cast<CDlgPassword&>(d);
            password.edit()->setText(QStringLiteral("Geheim"));
            password.button(7)->click();
        });
        QString status, report;
        modals.on("CDlgRestoreImage", [&](QDialog& d) {
            d.resize(560, 420);
            EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/restore-dialog-before.png"));
            RunRestoreDialog(d, QStringLiteral("restore-dialog-after"), &status, &report);
        });
        EXPECT_EQ(p.model()->Execute(kCmdRestoreImage, 0), 0u) << p.doc->LogText().toStdString();
        EXPECT_TRUE(status.startsWith(MakeResString(kStrSucceeded))) << status.toStdString() << report.toStdString();
        // the report says what was read: parts, bytes and time
        EXPECT_TRUE(report.contains(QRegularExpression(
            QStringLiteral("Wiederhergestellt aus: \\d+ Teile, [\\d.]+ Bytes, Dauer \\d\\d:\\d\\d:\\d\\d"))))
            << report.toStdString();
        // a drive letter is spoken of for the FAT volume, never for the Linux one
        EXPECT_TRUE(report.contains(QStringLiteral("Das Laufwerk FIXFAT erhält den Laufwerksbuchstaben")))
            << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("FIXEXT erhält"))) << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("Für das Laufwerk FIXEXT"))) << report.toStdString();
    }
    EXPECT_TRUE(p.doc->LogText().contains(MakeResString(502) + ": " + image)) << p.doc->LogText().toStdString();
    EXPECT_FALSE(p.doc->LogText().contains(QStringLiteral("Geheim")));

    // outside readers: clean file systems, the files of d0
    const fs::path out = p.env.dir().path() / "check";
    fs::create_directories(out);
    const std::string fat1 = PartitionFile(p.d1, 1, out / "d1-fat"), fat0 = PartitionFile(p.d0, 1, out / "d0-fat");
    const std::string ext1 = PartitionFile(p.d1, 2, out / "d1-ext"), ext0 = PartitionFile(p.d0, 2, out / "d0-ext");
    const auto fsck = RunTool({ "fsck.fat", "-n", fat1 });
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const auto e2fsck = RunTool({ "e2fsck", "-fn", ext1 });
    EXPECT_EQ(e2fsck.exitCode, 0) << e2fsck.output;
    for (const char* name : { "marker.txt", "page.swp", "data.bin" }) {
        EXPECT_EQ(FileSha(fat1, true, name), FileSha(fat0, true, name)) << name;
        EXPECT_NE(FileSha(fat1, true, name), "missing") << name;
    }
    for (const char* name : { "hello.txt", "marker.txt", "page.swp", "data.bin" }) {
        EXPECT_EQ(FileSha(ext1, false, name), FileSha(ext0, false, name)) << name;
        EXPECT_NE(FileSha(ext1, false, name), "missing") << name;
    }
    if (keep && *keep) {
        fs::copy_file(p.d0, fs::path(keep) / "d0.img", fs::copy_options::overwrite_existing);
        fs::copy_file(p.d1, fs::path(keep) / "d1.img", fs::copy_options::overwrite_existing);
    }
}

// An image of the whole of d0 and d1, a disk with the same volume names: the summary names
// the target's disk, and the check before a restore takes the drive as its volumes.
TEST(RestoreEndToEnd, AWholeDiskImageAndADiskWithTheSameNames)
{
    TwoDisks p(TwoDisks::SameNames);
    HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
    const QString folder = QString::fromStdString((p.env.dir().path() / "images").string());
    QDir().mkpath(folder);
    const QString image = p.CreateDriveImage(folder);
    ASSERT_FALSE(image.isEmpty());
    p.LoadOnRestorePage(image);
    CRestoreImageDeviceView* view = p.wnd()->DeviceView();
    const CDevice* second = p.SecondDisk();
    ASSERT_NE(second, nullptr);
    const QString secondName = second->DisplayText();

    // "Ziele zuordnen" proposes by the collation's scores; both disks hold volumes of the same
    // names, so the target column names the disk of every proposed volume
    p.wnd()->AssignAll(&p.model()->imageDevices());
    ui::test::processEvents();
    int proposed = 0;
    for (const auto& d : p.model()->imageDevices())
        for (const auto& t : d->targets) {
            ++proposed;
            if (t->volume && t->parent) {
                EXPECT_EQ(t->namesakeDisk, t->parent->DisplayText()) << t->DisplayText().toStdString();
            }
        }
    EXPECT_GT(proposed, 0);
    for (const auto& r : view->Records()) {
        if (r->imageDevice && r->imageDevice->volume && !r->imageDevice->targets.empty()) {
            EXPECT_TRUE(r->items.at(view->TargetColumn())->text().contains(QStringLiteral(" auf ")))
                << r->items.at(view->TargetColumn())->text().toStdString();
        }
    }
    EXPECT_TRUE(ui::test::grabTo(p.frame.get(), halvard_test::OutputFolder() + "/restore-proposed-targets.png"));
    p.model()->imageDevices().ClearTargets();
    p.doc->ExecuteCommand(kCmdRebuild, 0);
    ui::test::processEvents();

    // FIXFAT alone first: both disks hold one, so the summary names d1's
    CDriveViewRecord* fatRow = nullptr;
    CDriveViewRecord* driveRow = nullptr;
    for (const auto& r : view->Records()) {
        if (r->imageDevice && r->imageDevice->drive)
            driveRow = r.get();
        else if (r->imageDevice && r->imageDevice->DisplayText().contains(QStringLiteral("FIXFAT")))
            fatRow = r.get();
    }
    ASSERT_NE(fatRow, nullptr);
    ASSERT_NE(driveRow, nullptr);
    p.ChooseTargetByClick(fatRow, [&](const CDevice& d) {
        return d.volume && d.DisplayText().contains(QStringLiteral("FIXFAT")) && d.parent
            && d.parent->drive == second->drive;
    });
    QString summary;
    {
        ui::test::ModalScript modals;
        modals.on("CDlgRestoreImage", [&](QDialog& d) {
            summary = static_cast<CDlgRestoreImage&>(d).reportText();
            d.reject();
        });
        EXPECT_EQ(p.model()->Execute(kCmdRestoreImage, 0), kResultCancelled);
    }
    EXPECT_TRUE(summary.contains(QStringLiteral("FIXFAT auf %1").arg(secondName))) << summary.toStdString();

    // the check before the restore takes the drive as its volumes
    uint32_t drive = 0;
    for (const auto& d : p.model()->imageDevices())
        if (d->drive)
            drive = d->drive->GetObjectNumber();
    ASSERT_NE(drive, 0u);
    EXPECT_EQ(p.app->CreateEngine()->ValidateImage(2, Wide(image), 1, { drive }), 0u);
    EXPECT_EQ(p.model()->imageDevices().CountWithTargets(), 0) << "the targets of the attempt are let go";
}

namespace {

// The partition table as sfdisk -d writes it, without the lines and names that say which
// file it was read from, and without the disk signature: a disk made anew gets one of its
// own.
std::string Layout(const std::string& disk)
{
    std::istringstream lines(RunTool({ "sfdisk", "-d", disk }).output);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("device:", 0) == 0 || line.rfind("label-id:", 0) == 0)
            continue;
        if (const size_t at = line.find(" : "); at != std::string::npos && line.rfind(disk, 0) == 0)
            line = line.substr(at);
        out += line + "\n";
    }
    return out;
}

} // namespace

// The whole of d0 onto d1, a blank disk of its size, from the restore page: the disk row of
// the image with the blank disk as its target. The engine asks before it clears the disk and
// before it marks the boot partition; each question says what it asks. Yes to both writes
// d0's partition table and every volume (outside readers find the table equal, clean file
// systems and every file); "Nein" to the active flag leaves FIXFAT inactive and the report
// says so; "Nein" to clearing the disk writes nothing and ends as cancelled.
TEST(RestoreEndToEnd, AWholeDiskImageOntoABlankDiskAsTheAnswersSay)
{
    const struct
    {
        const char* name;
        ui::Button clear;
        ui::Button active; // asked only when the disk is cleared
    } cases[] = {
        { "both yes", ui::Yes, ui::Yes },
        { "not active", ui::Yes, ui::No },
        { "not cleared", ui::No, ui::No },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDisks p(TwoDisks::Blank);
        HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
        const QString folder = QString::fromStdString((p.env.dir().path() / "images").string());
        QDir().mkpath(folder);
        const QString image = p.CreateDriveImage(folder);
        ASSERT_FALSE(image.isEmpty());
        p.LoadOnRestorePage(image);
        const CDevice* second = p.SecondDisk();
        ASSERT_NE(second, nullptr);
        CDriveViewRecord* driveRow = nullptr;
        for (const auto& r : p.wnd()->DeviceView()->Records())
            if (r->imageDevice && r->imageDevice->drive)
                driveRow = r.get();
        ASSERT_NE(driveRow, nullptr);
        p.ChooseTargetByClick(driveRow, [&](const CDevice& d) { return !d.parent && d.drive == second->drive; });
        p.model()->Execute(kCmdImageChanged, 0);
        ASSERT_TRUE(p.model()->CommandState(kCmdRestoreImage) & kStateEnabled);
        const std::string before = testing_support::FileDataPicture(p.d1);

        QString status, report;
        uint64_t result = 0;
        {
            ui::test::ModalScript modals;
            ui::test::MessageScript boxes;
            const QString disk = QStringLiteral("Alle Daten auf %1 (d1.img, %2 MiB) werden überschrieben.")
                                     .arg(second->DisplayText())
                                     .arg(fs::file_size(p.d1) >> 20);
            boxes.expect(disk, c.clear);
            if (c.clear == ui::Yes)
                boxes.expect(QStringLiteral("FIXFAT als aktive Partition setzen?"), c.active);
            modals.on("CDlgRestoreImage", [&](QDialog& d) {
                RunRestoreDialog(d,
                    QStringLiteral("restore-blank-disk-%1").arg(QString::fromUtf8(c.name)).replace(u' ', u'-'), &status,
                    &report);
            });
            result = p.model()->Execute(kCmdRestoreImage, 0);
            EXPECT_EQ(boxes.pending(), 0) << "a question was not asked as it should be";
        }

        if (c.clear == ui::No) {
            EXPECT_EQ(result, kResultCancelled) << p.doc->LogText().toStdString();
            EXPECT_EQ(status, MakeResString(kStrOperationCancelled)) << status.toStdString();
            EXPECT_TRUE(report.contains(QStringLiteral("wurde nicht verändert"))) << report.toStdString();
            EXPECT_TRUE(testing_support::FileDataPicture(p.d1) == before) << "d1 changed";
            continue;
        }
        EXPECT_EQ(result, 0u) << p.doc->LogText().toStdString();
        EXPECT_TRUE(status.startsWith(MakeResString(kStrSucceeded))) << status.toStdString() << report.toStdString();
        const QString notActive
            = QStringLiteral("FIXFAT wurde nicht als aktive Partition gesetzt; im Image ist sie aktiv.");
        if (c.active == ui::Yes) {
            // d0's table as it is
            EXPECT_EQ(Layout(p.d1), Layout(p.d0));
            EXPECT_FALSE(report.contains(notActive)) << report.toStdString();
        } else {
            // d0's table without the boot flag the user declined, and the report says so
            std::string expected = Layout(p.d0);
            const size_t flag = expected.find(", bootable");
            ASSERT_NE(flag, std::string::npos) << expected;
            expected.erase(flag, std::strlen(", bootable"));
            EXPECT_EQ(Layout(p.d1), expected);
            EXPECT_TRUE(report.contains(notActive)) << report.toStdString();
            continue;
        }

        // outside readers: clean file systems, every file with d0's SHA-256
        const fs::path out = p.env.dir().path() / "check";
        fs::create_directories(out);
        for (uint32_t number : { 1u, 2u, 6u }) {
            SCOPED_TRACE("partition " + std::to_string(number));
            const std::string n = std::to_string(number);
            const std::string restored = PartitionFile(p.d1, number, out / ("d1-" + n));
            const std::string source = PartitionFile(p.d0, number, out / ("d0-" + n));
            const auto check = image_test::CheckFixtureFileSystem(number, restored);
            EXPECT_EQ(check.exitCode, 0) << check.output;
            const auto expected = image_test::FixtureFileDigests(number, source, out / ("files-d0-" + n));
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(image_test::FixtureFileDigests(number, restored, out / ("files-d1-" + n)), expected);
        }
    }
}

TEST(RestoreView, TheQuestionsBeforeTargetsAreReplacedOrForgotten)
{
    TwoDisks p;
    HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
    const QString folder = QString::fromStdString((p.env.dir().path() / "images").string());
    QDir().mkpath(folder);
    const QString image = p.CreateImage(folder);
    ASSERT_EQ(p.doc->ExecuteCommand(kPageRestoreImage, 0), 0u);
    p.model()->SetImagePath(image);
    ASSERT_EQ(p.model()->Execute(kCmdLoadImage, 0), 0u);
    p.doc->ExecuteCommand(kCmdRebuild, 0);
    ui::test::processEvents();
    CRestoreImageMainWnd* wnd = p.wnd();
    CImageDeviceList& objects = p.model()->imageDevices();
    ASSERT_EQ(wnd->DeviceView()->Records().size(), objects.size());

    // the proposal of targets; a second one asks 605 first
    wnd->AssignAll(&objects);
    const int proposed = objects.CountWithTargets();
    EXPECT_GT(proposed, 0);
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgReplaceTargets), ui::No);
        objects.at(1)->SetTargets(nullptr);
        wnd->AssignAll(&objects);
        EXPECT_EQ(objects.CountWithTargets(), proposed - 1) << "declined: nothing changes";
    }

    // reading the devices again asks 603 unless the targets are kept
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgRescanLosesTargets), ui::No);
        wnd->Load(image, &objects, p.model()->information(), true, false);
        EXPECT_EQ(objects.CountWithTargets(), proposed - 1);
    }
    wnd->Load(image, &objects, p.model()->information(), true, true);
    EXPECT_EQ(objects.CountWithTargets(), proposed - 1) << "kept without a question";
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgRescanLosesTargets), ui::Yes);
        wnd->Load(image, &objects, p.model()->information(), true, false);
        EXPECT_EQ(objects.CountWithTargets(), 0);
    }
    for (const auto& r : wnd->DeviceView()->Records())
        EXPECT_EQ(r->items.at(wnd->DeviceView()->TargetColumn())->text(), u' ' + MakeResString(kStrNoTarget));

    // no targets: nothing to restore (log line 553); an empty path empties the list
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& password = static_cast<CDlgPassword&>(d);
            password.edit()->setText(QStringLiteral("Geheim"));
            password.button(7)->click();
        });
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(553), ui::Ok);
        EXPECT_EQ(p.model()->Execute(kCmdRestoreImage, 0), kResultCancelled);
    }
    wnd->Load(QString(), &objects, p.model()->information(), false, false);
    EXPECT_TRUE(wnd->DeviceView()->Records().empty());
}

TEST(DetailsPages, TheDriveNumberSplitsAtItsFirstBlank)
{
    const struct
    {
        const char* number;
        const char* drive;
        const char* style;
    } cases[] = {
        { "0 (MBR)", "0", "MBR" }, { "12 (GPT)", "12", "GPT" }, { "1", "", "" }, { "", "", "" },
        { " 3", "", "" }, // a blank at the start does not count
    };
    for (const auto& c : cases) {
        const auto [drive, style] = SplitDriveNumber(QString::fromLatin1(c.number));
        EXPECT_EQ(drive, QString::fromLatin1(c.drive)) << c.number;
        EXPECT_EQ(style, QString::fromLatin1(c.style)) << c.number;
    }
}

TEST(DetailsPages, AnImageAndItsObjectsAndTheDevicesOfThisMachine)
{
    TwoDisks p;
    HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
    const QString folder = QString::fromStdString((p.env.dir().path() / "images").string());
    QDir().mkpath(folder);
    const QString image = p.CreateImage(folder);
    ASSERT_EQ(p.doc->ExecuteCommand(kPageRestoreImage, 0), 0u);
    p.model()->SetImagePath(image);
    ASSERT_EQ(p.model()->Execute(kCmdLoadImage, 0), 0u);
    const QString no = MakeResString(225), yes = MakeResString(224), unknown = MakeResString(210);

    // the image's three pages through the restore page's contents command
    ui::test::ModalScript modals;
    modals.on("CDlgDetails", [&](QDialog& d) {
        auto& details = static_cast<CDlgDetails&>(d);
        EXPECT_EQ(d.windowTitle(), MakeResString(33509));
        ASSERT_EQ(details.tabs()->count(), 3);
        EXPECT_EQ(details.tabs()->tabText(0), MakeResString(328));
        EXPECT_EQ(details.tabs()->tabText(1), MakeResString(426));
        EXPECT_EQ(details.tabs()->tabText(2), MakeResString(427));
        auto* page = qobject_cast<CDetailsPageImage*>(details.pages().at(0).window);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->values[0], image);
        EXPECT_TRUE(page->values[1].startsWith("LZNT1")) << page->values[1].toStdString();
        EXPECT_EQ(page->values[2], no) << "no parents";
        EXPECT_EQ(page->values[3], yes) << "AES-256 is registered";
        // the image carries block digests: their kind by name
        EXPECT_TRUE(page->values[4].startsWith(yes + " (") && page->values[4].endsWith(")"))
            << page->values[4].toStdString();
        EXPECT_GT(page->values[4].size(), yes.size() + 3) << page->values[4].toStdString();
        EXPECT_NE(page->values[6], unknown) << "the creation time";
        // in the German form of the program's texts: day.month.year, hours:minutes:seconds
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d$"))
                        .match(page->values[6])
                        .hasMatch())
            << page->values[6].toStdString();
        EXPECT_NE(page->values[5], "0") << "the format number";
        d.resize(520, 460);
        EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/details-image.png"));
        auto* ex1 = qobject_cast<CDetailsPageImageEx1*>(details.pages().at(1).window);
        ASSERT_NE(ex1, nullptr);
        ASSERT_EQ(ex1->list()->count(), 1);
        EXPECT_EQ(ex1->list()->item(0)->text(), MakeResString(511));
        details.tabs()->setCurrentIndex(1);
        EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/details-image-objects.png"));
        auto* ex2 = qobject_cast<CDetailsPageImageEx2*>(details.pages().at(2).window);
        ASSERT_NE(ex2, nullptr);
        ASSERT_EQ(ex2->tree()->topLevelItemCount(), 1) << "one drive";
        QTreeWidgetItem* drive = ex2->tree()->topLevelItem(0);
        EXPECT_EQ(drive->childCount(), 2) << "FIXFAT and FIXEXT";
        EXPECT_TRUE(drive->isExpanded());
        EXPECT_TRUE(drive->text(0).endsWith(" MB)")) << drive->text(0).toStdString();
        details.tabs()->setCurrentIndex(2);
        EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/details-image-contents.png"));
        d.accept();
    });
    EXPECT_EQ(p.model()->Execute(kCmdImageContents, 0), 0u);
    EXPECT_EQ(modals.opened(), QStringList { "CDlgDetails" });

    // a header that cannot be read
    {
        image::CImageInformation empty;
        CDetailsPageImage page(QStringLiteral("/tmp/x.kzi"), &empty);
        page.OnInitDialog();
        EXPECT_EQ(page.values[1], unknown);
        EXPECT_EQ(page.values[3], no);
        EXPECT_EQ(page.values[4], no);
        EXPECT_EQ(page.values[5], "0");
        EXPECT_EQ(page.values[6], unknown);
        EXPECT_EQ(page.values[7], unknown);
        EXPECT_EQ(page.values[8], unknown);
    }

    // an image object and its targets: none, then one
    CImageDevice* fixext = nullptr;
    for (const auto& d : p.model()->imageDevices())
        if (d->volume && d->name == "FIXEXT")
            fixext = d.get();
    ASSERT_NE(fixext, nullptr);
    {
        CDetailsPageImageDevice object(fixext);
        object.OnInitDialog();
        EXPECT_EQ(object.caption1, MakeResString(298));
        EXPECT_EQ(object.values[0], "FIXEXT");
        EXPECT_EQ(object.values[3], QString::number(fixext->Size() >> 20));
        EXPECT_EQ(object.values[6], QString::number(fixext->volume->GetObjectNumber()));
        CDetailsPageDevice none(&fixext->targets);
        none.OnInitDialog();
        EXPECT_EQ(none.caption1, MakeResString(227));
        EXPECT_TRUE(none.Line(1).isEmpty());
    }

    // the devices of this machine: drive d0, its ext volume, the same volume without clusters
    const CDeviceList& live = p.doc->GetDeviceList();
    ASSERT_FALSE(live.empty());
    CDetailsPageDevice drive(live.at(0));
    drive.OnInitDialog();
    EXPECT_EQ(drive.caption1, MakeResString(441));
    EXPECT_EQ(drive.values[0], "0");
    EXPECT_EQ(drive.values[1], "MBR");
    EXPECT_EQ(drive.values[4], "64");
    EXPECT_EQ(drive.values[9], "512");
    CDevice* ext = p.TargetOf(*fixext);
    ASSERT_NE(ext, nullptr);
    {
        CDetailsPageDevice volume(ext);
        volume.OnInitDialog();
        volume.resize(420, 420);
        EXPECT_TRUE(ui::test::grabTo(&volume, halvard_test::OutputFolder() + "/details-volume.png"));
        EXPECT_EQ(volume.caption1, MakeResString(298));
        EXPECT_EQ(volume.values[3], FileSystemName(ext->FileSystem()));
        EXPECT_NE(volume.values[8], "0") << "bytes per cluster";
        EXPECT_EQ(volume.values[10], "512");
    }
    storage::CVolume noClusters(*ext->volume);
    noClusters.clusterSize = 0;
    CDevice copy = *ext;
    copy.volume = &noClusters;
    CDetailsPageDevice volume(&copy);
    volume.OnInitDialog();
    EXPECT_EQ(volume.values[8], "0");
    EXPECT_EQ(volume.values[9], "0");
    EXPECT_EQ(volume.values[10], "0");
}

// The restore of an incremental image reads its base too: the summary counts both files.
TEST(RestoreEndToEnd, TheSummaryOfAnIncrementalImageCountsItsBase)
{
    TwoDisks p;
    HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
    const QString folder = QString::fromStdString((p.env.dir().path() / "images").string());
    QDir().mkpath(folder);
    const QString base = p.CreateDriveImage(folder);
    ASSERT_FALSE(base.isEmpty());
    image::CImageEngine* engine = p.app->CreateEngine();
    storage::DriveList& drives = engine->GetDrives(true);
    const auto d0Drive = std::find_if(drives.begin(), drives.end(),
        [&p](const storage::CDrive* d) { return basement::ToUtf8(d->GetDeviceName()) == p.d0; });
    ASSERT_NE(d0Drive, drives.end());
    image::CBaseImageParameter* parameter = nullptr;
    ASSERT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
    dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({ *d0Drive }, {}, {});
    const QString incremental = folder + "/montag.kzi";
    const native::NTSTATUS s = engine->CreateIncrementalImage(2, basement::CUString(base.toStdU16String().c_str()), {},
        1, 0, 2, basement::CUString(incremental.toStdU16String().c_str()), parameter, {}, {}, 0, 0);
    engine->ReleaseImageParameter(&parameter);
    ASSERT_EQ(s, 0u) << basement::CErrorInformation::GetInstance().GetCode();

    _RESTORE_PROPERTIES job;
    job.engine = engine;
    job.imagePath = incremental;
    CDlgRestoreImage dialog(&job, QString(), QString(), p.doc.get(), nullptr);
    EXPECT_EQ(dialog.ImageChain(), (QStringList { incremental, base }));
    EXPECT_TRUE(ImageFilesSummary(QStringLiteral("Wiederhergestellt aus"), dialog.ImageChain(), 0)
                    .startsWith(QStringLiteral("Wiederhergestellt aus: 2 Teile")));
}

// A restore from the restore page whose image lacks a file: a part of the split image or
// the image an incremental one builds on. The engine asks for the file by its name; the
// user gives none, and d1 keeps every byte it had. A part cut short is named in the verdict,
// which does not blame the target that was never written.
TEST(RestoreEndToEnd, AMissingOrTruncatedPartOrChainFileLeavesTheTargetAsItWas)
{
    TwoDisks p;
    HALVARD_SKIP_UNLESS(!p.d0.empty(), p.why);
    const QString folder = QString::fromStdString((p.env.dir().path() / "images").string());
    QDir().mkpath(folder);
    const QString base = p.CreateImage(folder);
    ASSERT_FALSE(base.isEmpty());
    // its parts, the first one aside
    QStringList parts;
    for (const QFileInfo& f : QDir(folder).entryInfoList({ "woche*.kzi" }, QDir::Files, QDir::Name))
        if (f.absoluteFilePath() != base)
            parts << f.absoluteFilePath();
    ASSERT_FALSE(parts.isEmpty()) << "the image is split";
    // an incremental image of the same volumes on top of it
    image::CImageEngine* engine = p.app->CreateEngine();
    std::vector<storage::CVolume*> volumes;
    for (storage::CVolume* v : engine->GetDrives(true).at(0)->GetVolumeList())
        for (uint32_t n : { 1u, 2u })
            if (!v->GetRegionList().empty()
                && v->GetRegionList().front()->start == image_test::FixturePartition(n).startSector * 512)
                volumes.push_back(v);
    ASSERT_EQ(volumes.size(), 2u);
    image::CBaseImageParameter* parameter = nullptr;
    ASSERT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
    dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
    const QString incremental = folder + "/montag.kzi";
    const native::NTSTATUS made = engine->CreateIncrementalImage(2, basement::CUString(base.toStdU16String().c_str()),
        basement::CUString(u"Geheim"), 1, 0xAE53, 2, basement::CUString(incremental.toStdU16String().c_str()),
        parameter, basement::CUString(u"Geheim"), {}, 0, 0);
    engine->ReleaseImageParameter(&parameter);
    ASSERT_EQ(made, 0u) << basement::CErrorInformation::GetInstance().GetCode();

    const struct
    {
        const char* name;
        QString image; // loaded on the restore page
        QString missing; // moved away (or cut to half its length) once the targets are chosen
        bool cut;
        int button; // the answer to the request: 7 goes on without the file, 2 cancels
        QString verdict; // the sentence the finished dialog shows
        const char* shot;
    } cases[] = {
        { "a part of the split image", base, parts.front(), false, 2, QStringLiteral("Der Vorgang wurde abgebrochen."),
            "restore-part-missing" },
        { "the image the incremental one builds on", incremental, base, false, 7,
            QStringLiteral("Die Datei oder der Pfad wurde nicht gefunden."), "restore-chain-file-missing" },
        { "a part of the split image cut short", base, parts.front(), true, 2,
            QStringLiteral("Die Datei %1 des Images ist abgeschnitten oder an ihrem Ende beschädigt. (Code ")
                .arg(QFileInfo(parts.front()).fileName()),
            "restore-part-truncated" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.LoadOnRestorePage(c.image);
        for (const auto& r : p.wnd()->DeviceView()->Records()) {
            if (!r->imageDevice || !r->imageDevice->volume)
                continue;
            const CDevice* target = p.TargetOf(*r->imageDevice);
            ASSERT_NE(target, nullptr);
            p.ChooseTargetByClick(r.get(), [&](const CDevice& d) {
                return d.volume == target->volume && d.parent && d.parent->drive == target->parent->drive;
            });
        }
        p.doc->ExecuteCommand(kCmdRebuild, 0);
        p.model()->Execute(kCmdImageChanged, 0);
        ui::test::processEvents();
        ASSERT_TRUE(p.model()->CommandState(kCmdRestoreImage) & kStateEnabled);

        const QString aside = c.missing + ".aside";
        if (c.cut) {
            ASSERT_TRUE(QFile::copy(c.missing, aside));
            ASSERT_TRUE(QFile::resize(c.missing, QFileInfo(aside).size() / 2));
        } else {
            ASSERT_TRUE(QFile::rename(c.missing, aside));
        }
        const std::string before = Sha256(p.d1);
        QStringList asked;
        QString status, report;
        {
            ui::test::ModalScript modals;
            ui::test::MessageScript boxes;
            modals.on("CDlgPassword", [](QDialog& d) {
                auto& password = static_cast<CDlgPassword&>(d);
                password.edit()->setText(QStringLiteral("Geheim"));
                password.button(7)->click();
            });
            modals.always("CDlgFileOpen871", [&](QDialog& d) {
                auto& f = static_cast<CDlgFileOpen&>(d);
                asked << f.prompt();
                if (asked.size() == 1) {
                    EXPECT_TRUE(ui::test::grabTo(&f, halvard_test::OutputFolder() + "/" + c.shot + "-request.png"));
                }
                f.button(c.button)->click();
            });
            modals.on("CDlgRestoreImage",
                [&](QDialog& d) { RunRestoreDialog(d, QString::fromUtf8(c.shot) + "-result", &status, &report); });
            p.model()->Execute(kCmdRestoreImage, 0);
        }
        if (c.cut) {
            ASSERT_TRUE(QFile::remove(c.missing));
        }
        ASSERT_TRUE(QFile::rename(aside, c.missing));
        // a file that is there is not asked for
        EXPECT_EQ(asked.isEmpty(), c.cut);
        for (const QString& prompt : asked)
            EXPECT_TRUE(prompt.contains(c.missing)) << prompt.toStdString();
        EXPECT_FALSE(status.startsWith(MakeResString(kStrSucceeded))) << status.toStdString();
        EXPECT_TRUE((status + "\n" + report).contains(c.verdict)) << status.toStdString() << "\n"
                                                                  << report.toStdString();
        // the unknown failure, and the target blamed although it was never written
        for (uint32_t wrong : { 700u, 703u })
            EXPECT_FALSE(report.contains(MakeResString(wrong))) << report.toStdString();
        EXPECT_EQ(Sha256(p.d1), before) << "d1 changed: " << status.toStdString() << report.toStdString();
    }
}
