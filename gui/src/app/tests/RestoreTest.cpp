// Restoring an image from the program: the restore model's letter rule, its check of every
// target, its stored record; the restore dialog's worker with its three steps; and the
// whole way from an enciphered split image of the fixture disk back onto a second disk.
#include "gui/src/app/GuiApp.h"
#include "gui/src/app/GuiDoc.h"
#include "gui/src/app/ImageOperation.h"
#include "gui/src/app/MainFrame.h"
#include "gui/src/app/PasswordDialog.h"
#include "gui/src/app/RegistryAccess.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/app/ResourceText.h"
#include "gui/src/app/RestoreImageDialog.h"
#include "gui/src/app/RestoreImageView.h"
#include "gui/src/app/tests/AppTestSupport.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <thread>

// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/image/tests/CreateFixture.h"

using namespace gui;
using halvard_test::AppEnvironment;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

void UseStrings(const AppEnvironment& env)
{
    std::unique_ptr<CResourceModule> m;
    ASSERT_EQ(CResourceModule::Read(env.home() + "/halvardrs.txt", &m), 0);
    SetResourceModule(std::shared_ptr<const CResourceModule>(std::move(m)));
}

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
    UseStrings(env);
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
                    return 0xC0000120;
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
        UseStrings(env);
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
        f.engine->validateResult = 0xC0000001;
        const WorkerRun run = RunDialog(f.job, f.doc.get(), false);
        EXPECT_EQ(f.engine->restores, 0) << "a failed validation restores nothing";
        EXPECT_EQ(run.checks, 0);
        EXPECT_NE(run.result, 0);
    }
    {
        WorkerFixture f;
        f.engine->restoreResult = 0xC0000001;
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
