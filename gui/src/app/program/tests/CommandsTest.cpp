// The commands of the main window that open their own dialogs: the report-only check of a
// volume's file system with the tool's lines in the log box; the convert dialog's worker with
// its validation and the Abort, Retry and Ignore answers.
#include "gui/src/app/dialogs/CheckDiskDialog.h"
#include "gui/src/app/dialogs/ConvertDialog.h"
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/dialogs/SelectConvertDialog.h"
#include "gui/src/app/foundation/HelpService.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"

#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/dialogs/SelectMergeDialog.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTreeWidget>

#include <QProgressBar>
#include <gtest/gtest.h>
// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/CreateFixture.h"

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// lets a progress dialog's worker end and its report follow (one tick after the end)
void WaitForReport(CDlgProcess& d)
{
    // Three things must hold before the wait ends: the worker has stopped, the result has left its
    // start value -1, and the sub bar is hidden. The count of 4000 rounds bounds the wait, so a
    // hung worker shows up in the caller's checks of result and texts instead of blocking the test
    // run.
    for (int i = 0; i < 4000 && !(!d.workerRunning() && d.result() != -1 && d.subBar()->isHidden()); ++i)
        ui::test::processEvents(5);
}

// Holds copies of what the dialog showed, because the dialog itself is a local of RunCheck and is
// gone when the caller compares.
struct CheckRun
{
    // -1 is the same value WaitForReport reads as "no result yet", so a run that never finished
    // can't pass for a success with 0.
    int32_t result = -1;
    QString status, log, report;
};

// Drives the dialog without a modal loop: show it, call its init step by hand, pump events until
// the report is there, copy the texts, then close. The job is taken by reference, so the caller
// can look at its fields afterwards and reuse it for the next device.
CheckRun RunCheck(CHECKDISK_JOB& job, CGuiDoc* doc, const char* grab)
{
    CheckRun out;
    CDlgCheckDisk d(&job, doc);
    d.resize(560, 440);
    d.show();
    // Nothing calls exec here, so the init step is called directly, and it has to come before the
    // wait.
    d.OnInitDialog();
    WaitForReport(d);
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/" + grab));
    out.result = d.result();
    out.status = d.statusText();
    out.log = d.logText();
    out.report = d.reportText();
    // Closing comes last, after the picture and the copies, so these show the finished dialog.
    d.reject();
    return out;
}

} // namespace

// One volume is left sound and one gets a damaged FAT copy. Both go through the dialog directly,
// then the whole command runs with its chooser, and at the end the disk file is compared with its
// state before the first check.
TEST(CheckDisk, AVolumeIsCheckedAndNeverRepaired)
{
    AppEnvironment env;
    std::string why;
    const std::string disk = halvard_test::CreateFixtureDisk(env.dir(), why);
    // Without the fixture disk or one of the two checking tools the test is skipped with the
    // reason in its message, not failed.
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    for (const char* tool : { "e2fsck", "fsck.fat" })
        HALVARD_SKIP_UNLESS(testing_support::HaveTool(tool), std::string(tool) + " missing");
    // the second FAT copy of FIXFAT differs from the first
    const auto& fat = image_test::FixturePartition(1);
    // The first sector of the volume holds the FAT parameter block: the 16-bit little-endian word
    // at byte 14 is the number of reserved sectors, the one at byte 22 the sectors per FAT.
    const std::string boot = image_test::ReadRange(disk, fat.startSector * 512, 512);
    const auto* bootBytes = reinterpret_cast<const uint8_t*>(boot.data());
    const uint32_t reserved = rtl::GetLe16(bootBytes + 14);
    const uint32_t fatSectors = rtl::GetLe16(bootBytes + 22);
    // The second FAT starts after the reserved sectors and one whole FAT. With 1 reserved sector
    // and 200 per FAT, for example, that is sector 201 of the volume, and the four bytes land at
    // 201 * 512 + 16 = 102928 from its start. The first copy stays as it was, so the two differ.
    image_test::WriteRange(
        disk, (fat.startSector + reserved + fatSectors) * 512 + 16, std::string("\x12\x34\x56\x78", 4));
    // the chooser offers lettered volumes only
    env.write("state/letters.tab", "E:\tPARTUUID=1234abcd-01\nF:\tPARTUUID=1234abcd-02\n");
    // Taken after the damage is written and before the first check, so the comparison at the end
    // sees only what the checks did.
    const std::string before = testing_support::FileDataPicture(disk);

    ASSERT_TRUE(env.UseStrings());
    CGuiApp app;
    app.RegisterEngineNames();
    CGuiDoc doc;
    doc.OnNewDocument();
    // Both are borrowed pointers into the document's device list, which owns the devices. They
    // stay usable only while the document keeps that list.
    CDevice* ext = nullptr;
    CDevice* fatVolume = nullptr;
    for (const auto& d : doc.GetDeviceList()) {
        if (d->volume && d->name == "FIXEXT")
            ext = d.get();
        if (d->volume && d->name == "FIXFAT")
            fatVolume = d.get();
    }
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(fatVolume, nullptr);

    // One job serves both direct runs and only its device is exchanged. The test never sets
    // fixErrors, which is what the check near the end relies on.
    CHECKDISK_JOB job;
    job.engine = app.CreateEngine();
    job.device = ext;
    const CheckRun clean = RunCheck(job, &doc, "check-disk-clean.png");
    EXPECT_EQ(clean.result, 0) << clean.report.toStdString();
    EXPECT_EQ(clean.status, MakeResString(kStrCheckClean));
    // Pass 5 is the last pass of e2fsck, so finding it in the log shows that the tool's output was
    // followed to the end and not just its first lines.
    EXPECT_TRUE(clean.log.contains(QStringLiteral("Pass 5"))) << clean.log.toStdString();

    job.device = fatVolume;
    const CheckRun damaged = RunCheck(job, &doc, "check-disk-errors.png");
    // Only "not 0" is asked for, so the test doesn't depend on which exit code the tool gives for
    // this damage. The text checks below tell which damage was found.
    EXPECT_NE(damaged.result, 0);
    EXPECT_TRUE(damaged.log.contains(QStringLiteral("FATs differ"))) << damaged.log.toStdString();
    EXPECT_TRUE(damaged.report.contains(QStringLiteral("FATs differ"))) << damaged.report.toStdString();

    // the command: the chooser offers the fixture's volumes, the chosen one is checked
    {
        ui::test::ModalScript modals;
        // Runs while RunCheckDisk is inside the chooser and plays the user: look at the empty
        // selection, pick FIXEXT, confirm.
        modals.on("CDlgBrowseDevices", [ext](QDialog& dialog) {
            auto& chooser = static_cast<CDlgBrowseDevices&>(dialog);
            EXPECT_FALSE(chooser.okButton()->isEnabled()) << "nothing chosen yet";
            EXPECT_EQ(chooser.tree()->topLevelItemCount(), 2) << "FIXFAT as E:, FIXEXT as F:";
            QTreeWidgetItem* pick = nullptr;
            // The row is found by the device pointer stored in its user data, so neither the sort
            // order nor the displayed text matters.
            for (int i = 0; i < chooser.tree()->topLevelItemCount(); ++i)
                if (chooser.tree()->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == ext)
                    pick = chooser.tree()->topLevelItem(i);
            ASSERT_NE(pick, nullptr) << "FIXEXT is offered";
            chooser.tree()->setCurrentItem(pick);
            EXPECT_EQ(chooser.GetSelectedDevice(), ext);
            EXPECT_EQ(chooser.paneValues().at(1), QStringLiteral("EXT"));
            EXPECT_TRUE(ui::test::grabTo(&chooser, halvard_test::OutputFolder() + "/check-disk-chooser.png"));
            chooser.okButton()->click();
        });
        // Declared outside the handler and filled by reference, since the check dialog no longer
        // exists once RunCheckDisk has returned.
        CheckRun chosen;
        modals.on("CDlgCheckDisk", [&chosen](QDialog& dialog) {
            auto& check = static_cast<CDlgCheckDisk&>(dialog);
            // The worker must be finished before the texts are read and the dialog is closed,
            // otherwise the status would be that of a running check.
            WaitForReport(check);
            chosen.status = check.statusText();
            chosen.log = check.logText();
            check.reject();
        });
        EXPECT_EQ(RunCheckDisk(job.engine, &doc.GetDeviceList(), &doc, nullptr), 0);
        // The order counts as well as the names: the chooser first, then the check dialog for the
        // device chosen there.
        EXPECT_EQ(modals.opened(), QStringList({ "CDlgBrowseDevices", "CDlgCheckDisk" }));
        EXPECT_EQ(chosen.status, MakeResString(kStrCheckClean));
        EXPECT_TRUE(chosen.log.contains(QStringLiteral("Pass 5"))) << chosen.log.toStdString();
    }
    {
        // a cancelled chooser checks nothing
        ui::test::ModalScript modals;
        modals.on("CDlgBrowseDevices", [](QDialog& dialog) { dialog.reject(); });
        EXPECT_EQ(RunCheckDisk(job.engine, &doc.GetDeviceList(), &doc, nullptr), kStatusCancelled);
        // The list of opened dialogs ends with the chooser, which proves that no check was started
        // behind the cancelled choice.
        EXPECT_EQ(modals.opened(), QStringList({ "CDlgBrowseDevices" }));
    }

    // report only: not a byte of the disk changed
    EXPECT_EQ(job.fixErrors, 0u);
    // The comparison sits inside EXPECT_TRUE on purpose: EXPECT_EQ would print both pictures of
    // the disk on a failure.
    EXPECT_TRUE(testing_support::FileDataPicture(disk) == before) << "the disk changed";
    image::CImageEngine::ReleaseInstance();
    // Environment variables belong to the whole process, so the setting is taken away before the
    // next test runs.
    unsetenv("HALVARD_STATE_DIR");
}

namespace {

// An engine that records the convert calls, writes a small file for each and answers the
// validations as the test says.
class RecordingEngine : public image::CImageEngineLib
{
public:
    // The texts and the convert list are copied, so they can be compared after the dialog and its
    // strings are gone. The parameter is kept as a bare pointer, which is enough to check that the
    // job's own object came through.
    struct Call
    {
        uint16_t compression, encryption, deviceKind;
        QString path, password, comment;
        image::CBaseImageParameter* parameter;
        int64_t splitMiB;
        std::vector<image::CConvertInfo> converts;
    };
    // Stands in for the real conversion: it notes the arguments, puts a file at the target path
    // and returns convertResult. The other engine calls, such as CreateImage and GetDrives, still
    // go to the base class.
    native::NTSTATUS ConvertImage(uint16_t compression, uint16_t encryption, uint16_t deviceKind,
        basement::CUString path, image::CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB) override
    {
        // A string without a buffer becomes an empty QString, so that no null pointer reaches
        // fromUtf16.
        auto text = [](const basement::CUString& s) { return s.c_str() ? QString::fromUtf16(s.c_str()) : QString(); };
        auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter);
        // Only a sector image parameter carries convert infos. For another kind the cast gives
        // null and the recorded list is empty.
        calls.push_back({ compression, encryption, deviceKind, text(path), text(password), text(comment), parameter,
            splitMiB, sector ? sector->convertInfos : std::vector<image::CConvertInfo> {} });
        // A real file is needed because the validation test looks at whether the target still
        // exists after Ignore or Abort.
        QFile file(text(path));
        file.open(QIODevice::WriteOnly);
        file.write("image");
        // The NTSTATUS alone doesn't carry the engine's own code. It goes into the shared error
        // information before the return, where the dialog's report can pick it up.
        if (convertResult != 0)
            basement::CErrorInformation::GetInstance().Set(
                convertResult, basement::ModuleImage, kConvertFileId, __LINE__, convertCode);
        return convertResult;
    }
    // The n-th call gets the n-th entry of validateResults, and calls beyond the list succeed.
    // With { failed } the first validation fails and the second, after a Retry, gives 0.
    native::NTSTATUS ValidateImage(uint16_t, basement::CUString, int32_t, std::vector<uint32_t>) override
    {
        const size_t n = validations++;
        return n < validateResults.size() ? validateResults[n] : 0;
    }

    // A plain vector without a lock, so tests read it only after the dialog has been waited for.
    std::vector<Call> calls;
    // Serves as the index of the next answer and as the count the tests check. It is atomic
    // because validation belongs to the dialog's worker while the test reads the count from its
    // own thread.
    std::atomic<size_t> validations { 0 };
    std::vector<native::NTSTATUS> validateResults;
    native::NTSTATUS convertResult = 0;
    int32_t convertCode = 0; // the engine's error code of a failed convert
    static constexpr int32_t kConvertFileId = 16;
};

// Has the shape the engine factory expects and builds the object with the allocator handed in, so
// the recording engine is created and released by the same route as the regular one.
image::CImageEngine* CreateRecordingEngine(basement::AllocateFunction allocate)
{
    return basement::CreateObject<image::CImageEngine, RecordingEngine>(allocate);
}

// Puts the recording engine in place of the local one for the life of the fixture and prepares a
// complete convert job. The factory is shared by the whole process, so the destructor has to put
// the regular engine back.
struct ConvertFixture
{
    ConvertFixture()
    {
        EXPECT_TRUE(env.UseStrings());
        auto& statics = image::CImageEngine::CStaticMember::GetInstance();
        // The existing instance goes first, otherwise CreateEngine could hand out an engine made
        // by the former factory. Then the entry for the local type is removed, so that the new one
        // can take its place.
        image::CImageEngine::ReleaseInstance();
        statics.GetEngineFactory().Unregister(basement::InterfaceTypeLocal);
        statics.GetEngineFactory().Register(
            basement::InterfaceTypeLocal, native::UNICODE_STRING {}, &CreateRecordingEngine);
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        // The cast gives null if the factory delivered some other engine, which shows that the
        // exchange didn't work.
        engine = dynamic_cast<RecordingEngine*>(app->CreateEngine());
        job.engine = engine;
        job.kind = 1;
        job.compression = 1;
        job.encryption = 0xAE53;
        job.targetPath = QString::fromStdString((env.dir().path() / "neu.kzi").string());
        // The engine allocates the parameter, and the fixture has to give it back through the same
        // engine. The destructor does that.
        EXPECT_EQ(engine->CreateImageParameter(1, &job.parameter), 0u);
        job.password = QStringLiteral("Geheim");
        job.comment = QStringLiteral("Wochensicherung");
        // The split size is one 64-bit number of MiB in two halves: low 700 and high 0 mean 700
        // MiB.
        job.splitSizeLow = 700;
        job.splitSizeHigh = 0;
    }
    ~ConvertFixture()
    {
        // The parameter is released while its engine still exists, so this must stay ahead of
        // ReleaseInstance.
        if (job.parameter)
            engine->ReleaseImageParameter(&job.parameter);
        image::CImageEngine::ReleaseInstance();
        auto& statics = image::CImageEngine::CStaticMember::GetInstance();
        // Same steps as in the constructor, in the other direction: after this, tests that create
        // an engine get the regular one again.
        statics.GetEngineFactory().Unregister(basement::InterfaceTypeLocal);
        image::RegisterLocalEngine();
        app.reset();
    }

    struct Run
    {
        int32_t result = -1;
        QString status, report;
    };
    // The counterpart of RunCheck for the convert dialog. It can be called without a picture name,
    // then nothing is saved. The title is checked on every run, whatever the outcome.
    Run RunDialog(const char* grab = nullptr)
    {
        Run out;
        CDlgConvert d(&job, QStringLiteral("Sektor-Image von\r\nwoche.kzi"), nullptr, kHelpConvert);
        d.resize(560, 420);
        d.show();
        d.OnInitDialog();
        WaitForReport(d);
        if (grab) {
            EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/" + grab));
        }
        EXPECT_EQ(d.windowTitle(), LoadStringTitle(kCmdConvert));
        out.result = d.result();
        out.status = d.statusText();
        out.report = d.reportText();
        d.reject();
        return out;
    }

    // Members are destroyed in reverse order, so the environment, declared first, outlives the job
    // and the application object that work in it.
    AppEnvironment env;
    std::unique_ptr<CGuiApp> app;
    RecordingEngine* engine = nullptr;
    CONVERTIMAGE_JOB job;
};

} // namespace

// Follows each field of the job through the dialog's worker into the recorded engine call.
TEST(ConvertDialog, TheJobReachesTheEngineAndTheNewImageIsChecked)
{
    ConvertFixture f;
    ASSERT_NE(f.engine, nullptr);
    const auto run = f.RunDialog("convert-dialog.png");
    EXPECT_EQ(run.result, 0) << run.report.toStdString();
    EXPECT_EQ(run.status, MakeResString(kStrConverted));
    // This has to be an ASSERT, because the next line takes the first element and would read past
    // an empty vector.
    ASSERT_EQ(f.engine->calls.size(), 1u);
    const auto& call = f.engine->calls[0];
    EXPECT_EQ(call.compression, 1);
    EXPECT_EQ(call.encryption, 0xAE53);
    EXPECT_EQ(call.deviceKind, 2);
    EXPECT_EQ(call.path, f.job.targetPath);
    EXPECT_EQ(call.parameter, f.job.parameter);
    EXPECT_EQ(call.password, QStringLiteral("Geheim"));
    EXPECT_EQ(call.comment, QStringLiteral("Wochensicherung"));
    EXPECT_EQ(call.splitMiB, 700);
    EXPECT_EQ(f.engine->validations, 1u) << "the new image is always checked";

    // no split: both halves all ones
    f.job.splitSizeLow = f.job.splitSizeHigh = 0xFFFFFFFFu;
    // Both halves at 0xFFFFFFFF are the job's mark for "no split", which the engine is told as 0.
    // Passed on as a number it would be a huge split size.
    EXPECT_EQ(f.job.SplitMiB(), 0);
}

// Each case lets the first validation fail and gives one answer. Retry converts a second time and
// then succeeds, Ignore keeps the file and still returns 0 but with a different status, Abort
// returns the validation's error and the file is gone.
TEST(ConvertDialog, AFailedValidationIsRetriedIgnoredOrAborted)
{
    const native::NTSTATUS failed = native::STATUS_UNSUCCESSFUL;
    struct Case
    {
        const char* name;
        std::vector<ui::Button> answers;
        int32_t result;
        size_t converts;
        bool fileStays;
        // 0 means the status line isn't compared, as in the abort case.
        uint32_t status;
    };
    const Case cases[] = {
        { "retry", { ui::Retry }, 0, 2, true, kStrConverted },
        { "ignore", { ui::Ignore }, 0, 1, true, kStrCreatedValidationFailed },
        { "abort", { ui::Abort }, int32_t(failed), 1, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, since the recorded calls, the validation counter and the
        // target file would otherwise carry over from the case before.
        ConvertFixture f;
        f.engine->validateResults = { failed };
        ui::test::MessageScript boxes;
        // The answers are queued before the dialog runs, because the box comes up in the middle of
        // RunDialog.
        for (auto answer : c.answers)
            boxes.expect(MakeResString(kMsgValidationFailed), answer);
        const auto run = f.RunDialog();
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(f.engine->calls.size(), c.converts);
        EXPECT_EQ(QFile::exists(f.job.targetPath), c.fileStays);
        if (c.status) {
            // Only the beginning is compared, so the status line may have more text after the
            // resource string.
            EXPECT_EQ(run.status.left(MakeResString(c.status).size()), MakeResString(c.status));
        }
        // Nothing left over means that the box really appeared, which the result alone wouldn't
        // show.
        EXPECT_EQ(boxes.pending(), 0);
    }
}

// A convert the engine refuses as not available (code 149, as the storage gives it for a
// compressed volume format) says the function is not supported, not that a driver is
// missing.
TEST(ConvertDialog, ARefusedOperationIsNotSupported)
{
    ConvertFixture f;
    // Result and code are set together: the first decides that the convert failed, the second
    // selects the wording of the report.
    f.engine->convertResult = native::STATUS_NOT_SUPPORTED;
    f.engine->convertCode = 149;
    const auto run = f.RunDialog("convert-not-supported.png");
    EXPECT_EQ(run.result, int32_t(native::STATUS_NOT_SUPPORTED));
    EXPECT_TRUE(run.report.startsWith(QStringLiteral("Diese Funktion wird noch nicht unterstützt.")))
        << run.report.toStdString();
    EXPECT_EQ(f.engine->validations, 0u) << "nothing was written to check";
}

// Sets the split controls directly and reads the size they stand for, in MiB. All bits set is the
// value for no split.
TEST(MergeDialog, TheSplitSizeFollowsTheConvertMapping)
{
    ConvertFixture f;
    CDlgSelectMerge d;
    struct Case
    {
        bool on;
        int index;
        const char* custom;
        int unit;
        uint64_t size;
    };
    const Case cases[] = {
        { false, 4, "700", 0, ~uint64_t(0) }, // not ticked: no split
        { true, 0, "700", 0, ~uint64_t(0) }, // index 0: no split
        { true, 1, "700", 0, 1 }, { true, 4, "700", 0, 700 }, { true, 7, "700", 0, 700 }, // index 7: the user's size
        { true, 7, "2", 1, 2048 }, // in GiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        d.splitCheck()->setChecked(c.on);
        // The entry is looked up by its stored number, not by its row, so the order in the box may
        // change without touching the table.
        d.splitBox()->setCurrentIndex(d.splitBox()->findData(c.index));
        d.customNumber()->setText(QString::fromLatin1(c.custom));
        d.customUnit()->setCurrentIndex(c.unit);
        // In the last case 2 with unit 1 gives 2 * 1024 = 2048. At index 4 the 700 comes from the
        // entry itself and the custom field is ignored.
        EXPECT_EQ(d.SplitSizeOfControls(), c.size);
        // The custom number can be typed only when the split is ticked and the user's own size is
        // selected. Either one alone leaves it disabled.
        EXPECT_EQ(d.customNumber()->isEnabled(), c.on && c.index == 7);
    }
    // no source chosen: OK stays off
    EXPECT_FALSE(d.okButton()->isEnabled());
}

// Fills the fields of the choice by hand instead of using its controls, so that only RunMerge and
// the job it builds are tested.
TEST(MergeDialog, TheJobConvertsTheWholeChainInModeM)
{
    ConvertFixture f;
    CDlgSelectMerge choice;
    choice.kind = 1;
    choice.compression = 0; // compression not ticked
    choice.encryption = 0;
    choice.splitSize = ~uint64_t(0);
    choice.sourcePath = QStringLiteral("/bilder/woche-3.kzi");
    choice.targetPath = f.job.targetPath;
    choice.description = QStringLiteral("Das Image von /bilder/woche-3.kzi");
    ui::test::ModalScript modals;
    QString mode;
    modals.on("CDlgConvert", [&mode](QDialog& d) {
        auto& convert = static_cast<CDlgConvert&>(d);
        WaitForReport(convert);
        // The dialog is the same for both commands and the icon command tells them apart, so it is
        // read here while the dialog still exists.
        mode = convert.IconCommand() == kCmdMerge ? QStringLiteral("M") : QStringLiteral("C");
        convert.reject();
    });
    EXPECT_EQ(RunMerge(choice, nullptr, nullptr), 0);
    EXPECT_EQ(mode, QStringLiteral("M"));
    ASSERT_EQ(f.engine->calls.size(), 1u);
    const auto& call = f.engine->calls[0];
    EXPECT_EQ(call.compression, 0);
    EXPECT_EQ(call.splitMiB, 0) << "both halves all ones: no split";
    ASSERT_EQ(call.converts.size(), 1u);
    EXPECT_EQ(call.converts[0].deviceKind, 2);
    EXPECT_EQ(QString::fromUtf16(call.converts[0].sourcePath.c_str()), choice.sourcePath);
    EXPECT_TRUE(call.converts[0].objects.empty()) << "the whole image";

    // a kind outside 1 to 3 opens nothing
    choice.kind = 4;
    EXPECT_EQ(RunMerge(choice, nullptr, nullptr), 87);
    // The count is still 1 from the first merge, so the refused kind didn't reach the engine.
    EXPECT_EQ(f.engine->calls.size(), 1u);
}

// Makes a full image of one volume with the regular engine. Having no parent, it offers nothing to
// merge, and the dialog must say so and keep OK off.
TEST(MergeDialog, ASourceWithoutParentsIsRefused)
{
    AppEnvironment env;
    std::string why;
    const std::string disk = halvard_test::CreateFixtureDisk(env.dir(), why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    ASSERT_TRUE(env.UseStrings());
    CGuiApp app;
    app.RegisterEngineNames();
    image::CImageEngine* engine = app.CreateEngine();
    storage::DriveList& drives = engine->GetDrives(true);
    std::vector<storage::CVolume*> volumes;
    // The volume is recognised by the byte offset of its first region. Volumes without regions are
    // passed over first, because front() on an empty list is undefined.
    for (storage::CVolume* v : drives.at(0)->GetVolumeList())
        if (!v->GetRegionList().empty()
            && v->GetRegionList().front()->start == image_test::FixturePartition(2).startSector * 512)
            volumes.push_back(v);
    image::CBaseImageParameter* parameter = nullptr;
    ASSERT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
    dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
    const QString image = QString::fromStdString((env.dir().path() / "basis.kzi").string());
    ASSERT_EQ(engine->CreateImage(1, 1, 0, 1, 2, basement::CUString(image.toStdU16String().c_str()), parameter,
                  basement::CUString(), basement::CUString(), 0, 0),
        0u);
    engine->ReleaseImageParameter(&parameter);

    CDlgSelectMerge d;
    d.resize(520, 520);
    {
        ui::test::MessageScript boxes;
        // The message names the file, so the placeholder is replaced by the full path before the
        // comparison.
        boxes.expect(MakeResString(kMsgNoParentImages).replace(QStringLiteral("%s"), image), ui::Ok);
        EXPECT_FALSE(d.SetSource(image));
        EXPECT_EQ(boxes.pending(), 0);
    }
    EXPECT_FALSE(d.validSource());
    EXPECT_FALSE(d.okButton()->isEnabled());
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(557), ui::Ok);
        EXPECT_FALSE(d.SetSource(QStringLiteral("/nirgends/fehlt.kzi")));
    }
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/merge-selection.png"));
    image::CImageEngine::ReleaseInstance();
    unsetenv("HALVARD_STATE_DIR");
}

// The merge command with the real engine: an incremental image and its parent become one
// image that stands alone, validates and gives back what the chain gives back.
TEST(MergeDialog, TheRealEngineMergesAChainIntoOneImage)
{
    namespace fs = std::filesystem;
    AppEnvironment env;
    std::string why;
    const std::string disk = halvard_test::CreateFixtureDisk(env.dir(), why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    ASSERT_TRUE(env.UseStrings());
    CGuiApp app;
    app.RegisterEngineNames();
    image::CImageEngine* engine = app.CreateEngine();
    ASSERT_NE(engine, nullptr);
    auto text = [](const fs::path& p) { return basement::CUString(image_test::Wide(p.string()).c_str()); };

    // the chain: a forensic image of the disk and an incremental one after 1 MiB of FIXFAT changed
    const fs::path dir = fs::path(halvard_test::OutputFolder().toStdString()) / "merge";
    // The folder lies in the output folder and outlives the run, so images left by an earlier run
    // are cleared away before new ones get the same names.
    fs::remove_all(dir);
    fs::create_directories(dir);
    image::CBaseImageParameter* parameter = nullptr;
    ASSERT_EQ(engine->CreateImageParameter(image::ImageKindForensic, &parameter), 0u);
    dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({ engine->GetDrives(true).at(0) }, {}, {});
    ASSERT_EQ(
        engine->CreateImage(image::ImageKindForensic, 1, 0, 1, 2, text(dir / "voll.kzi"), parameter, {}, {}, 0, 0), 0u);
    engine->ReleaseImageParameter(&parameter);
    // The change begins 4 MiB after the start of FIXFAT and is 1 MiB long. The check at the end
    // looks for it at the same offset in the restored volume.
    const uint64_t changed = image_test::FixturePartition(1).startSector * 512 + (4 << 20);
    // Must come between the two images: the full one holds the old data and only the incremental
    // one has the new.
    image_test::WriteRange(disk, changed, std::string(1 << 20, 'x'));
    engine->GetDrives(true);
    ASSERT_EQ(engine->CreateImageParameter(image::ImageKindForensic, &parameter), 0u);
    ASSERT_EQ(engine->CreateIncrementalImage(
                  2, text(dir / "voll.kzi"), {}, 1, 0, 2, text(dir / "woche.kzi"), parameter, {}, {}, 0, 0),
        0u);
    engine->ReleaseImageParameter(&parameter);

    // the selection dialog takes the chain and its settings
    const QString source = QString::fromStdString((dir / "woche.kzi").string());
    const QString target = QString::fromStdString((dir / "gesamt.kzi").string());
    CDlgSelectMerge choice;
    choice.resize(520, 520);
    // Only the newest image is named. The dialog finds its parent itself, which the list of one
    // entry below confirms.
    ASSERT_TRUE(choice.SetSource(source));
    ASSERT_EQ(choice.parentList()->count(), 1);
    EXPECT_TRUE(choice.parentList()->item(0)->text().endsWith(QStringLiteral("voll.kzi")));
    EXPECT_EQ(choice.kindBox()->currentData().toUInt(), image::ImageKindForensic);
    EXPECT_EQ(choice.kindBox()->currentText(), QStringLiteral("Image aller Sektoren"));
    EXPECT_TRUE(choice.okButton()->isEnabled());
    choice.targetEdit()->setText(target);
    EXPECT_TRUE(ui::test::grabTo(&choice, halvard_test::OutputFolder() + "/merge-selection-chain.png"));
    // Finish has to run before RunMerge, which gets the choice object and not the controls.
    ASSERT_TRUE(choice.Finish());

    ui::test::ModalScript modals;
    QString status;
    modals.on("CDlgConvert", [&status](QDialog& d) {
        auto& convert = static_cast<CDlgConvert&>(d);
        WaitForReport(convert);
        status = convert.statusText();
        EXPECT_TRUE(ui::test::grabTo(&convert, halvard_test::OutputFolder() + "/merge-real-engine.png"));
        convert.reject();
    });
    ASSERT_EQ(RunMerge(choice, nullptr, nullptr), 0) << status.toStdString();
    EXPECT_EQ(status, MakeResString(kStrConverted));

    // the new image stands alone and gives back the chain's volumes with the change
    image::CImageInformation information;
    ASSERT_EQ(engine->GetImageInformation(2, text(dir / "gesamt.kzi"), &information), 0u);
    EXPECT_FALSE(information.HasParentImages());
    EXPECT_EQ(information.kind, image::ImageKindForensic);
    // a merged image carries block digests of its own: sound, its data checked
    EXPECT_EQ(engine->ValidateImage(2, text(dir / "gesamt.kzi"), 1, {}), 0u);
    // Restores an image into its own subfolder and returns the contents of its volumes keyed by
    // their start offset. Objects marked as regions are left out. EXPECT is used because ASSERT
    // can't be used in a function that returns a value.
    auto restore = [&dir](const char* image, const char* name) {
        std::vector<image_test::RestoredObject> restored;
        fs::create_directories(dir / name);
        EXPECT_EQ(image_test::RestoreObjects(dir / image, image::ImageKindForensic, u"", dir / name,
                      testing_support::kFixtureDiskBytes, restored),
            0u)
            << image;
        std::map<uint64_t, std::string> volumes;
        for (const auto& o : restored)
            if (!o.region)
                volumes[o.start] = image_test::ReadRange(o.file, 0, o.length);
        return volumes;
    };
    const auto chain = restore("woche.kzi", "chain");
    // The order matters: the chain needs its full image and is restored before this. With the
    // parent renamed, the merged image can only be restored from its own data.
    fs::rename(dir / "voll.kzi", dir / "weg.kzi");
    const auto merged = restore("gesamt.kzi", "merged");
    // Two empty maps would be equal too, so the comparison below means something only if volumes
    // came back.
    EXPECT_FALSE(merged.empty());
    EXPECT_TRUE(chain == merged);
    const uint64_t fat = image_test::FixturePartition(1).startSector * 512;
    // Stops the test here if the volume is missing, since at() would throw.
    ASSERT_TRUE(merged.count(fat));
    // These bytes exist only in the incremental image, so finding them shows that the merge took
    // the newer data over the parent's.
    EXPECT_EQ(merged.at(fat).substr(4 << 20, 1 << 20), std::string(1 << 20, 'x'));
    fs::remove_all(dir / "chain");
    fs::remove_all(dir / "merged");
    image::CImageEngine::ReleaseInstance();
    unsetenv("HALVARD_STATE_DIR");
}

// Adds one file twice and an image of another kind once, then checks what Finish leaves of the
// three records and what RunConvert hands to the engine.
TEST(ConvertSelection, TheSameFileTwiceGoesIntoItsFirstRecordOnce)
{
    ConvertFixture f;
    std::string why;
    const std::string disk = halvard_test::CreateFixtureDisk(f.env.dir(), why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    // The recording engine replaces only convert and validate, so drives and images are real here
    // and the dialog reads actual image files.
    storage::DriveList& drives = f.engine->GetDrives(true);
    std::vector<storage::CVolume*> volumes;
    for (storage::CVolume* v : drives.at(0)->GetVolumeList())
        for (uint32_t n : { 1u, 2u })
            if (!v->GetRegionList().empty()
                && v->GetRegionList().front()->start == image_test::FixturePartition(n).startSector * 512)
                volumes.push_back(v);
    image::CBaseImageParameter* parameter = nullptr;
    ASSERT_EQ(f.engine->CreateImageParameter(1, &parameter), 0u);
    dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
    const QString image = QString::fromStdString((f.env.dir().path() / "woche.kzi").string());
    ASSERT_EQ(f.engine->CreateImage(1, 1, 0, 1, 2, basement::CUString(image.toStdU16String().c_str()), parameter,
                  basement::CUString(), basement::CUString(), 0, 0),
        0u);
    f.engine->ReleaseImageParameter(&parameter);

    CDlgSelectConvert d;
    d.resize(540, 560);
    ui::test::ModalScript modals;
    // Set up with always, not on, because several AddImage calls follow and the object dialog can
    // come up more than once.
    modals.always("CDlgSelectImageDevices", [](QDialog& dialog) {
        auto& objects = static_cast<CDlgSelectImageDevices&>(dialog);
        ASSERT_GE(objects.tree()->topLevelItemCount(), 1);
        objects.Toggle(objects.tree()->topLevelItem(0)); // the drive with all its volumes
        EXPECT_TRUE(objects.okButton()->isEnabled());
        objects.accept();
    });
    ASSERT_TRUE(d.AddImage(image));
    ASSERT_TRUE(d.AddImage(image));
    EXPECT_EQ(d.images.size(), 2u);
    // Both adds tick the same objects, so half of the total is the share of one add. With 4 ticked
    // in all it is 2.
    const int volumesPerAdd = d.selectedCount() / 2;
    EXPECT_GE(volumesPerAdd, 2);
    EXPECT_TRUE(d.okButton()->isEnabled());
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/convert-selection.png"));

    // an image of another kind is warned about with its file and the chosen kind; its
    // objects stay unticked
    ASSERT_EQ(f.engine->CreateImageParameter(2, &parameter), 0u);
    dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
    const QString other = QString::fromStdString((f.env.dir().path() / "voll.kzi").string());
    ASSERT_EQ(f.engine->CreateImage(2, 1, 0, 1, 2, basement::CUString(other.toStdU16String().c_str()), parameter,
                  basement::CUString(), basement::CUString(), 0, 0),
        0u);
    f.engine->ReleaseImageParameter(&parameter);
    {
        ui::test::MessageScript boxes;
        boxes.expect(
            QStringLiteral("Das Image %1 ist nicht von der Art \"%2\".").arg(other, d.kindBox()->currentText()),
            ui::Ok);
        ASSERT_TRUE(d.AddImage(other));
        EXPECT_EQ(boxes.pending(), 0);
    }
    // The count is the same as before the third image, so that image was added without any of its
    // objects ticked.
    EXPECT_EQ(d.selectedCount(), 2 * volumesPerAdd);

    // a target that is a source is refused (590); the next OK lists each object id once
    d.targetEdit()->setText(image.toUpper().replace(QStringLiteral("WOCHE.KZI"), QStringLiteral("woche.kzi")));
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgSameSourceAndTarget), ui::Ok);
        // The target has the source's folder in capitals and the same file name. It is still
        // refused, so paths that differ only in case count as the same file.
        EXPECT_FALSE(d.Finish());
    }
    d.targetEdit()->setText(f.job.targetPath);
    ASSERT_TRUE(d.Finish());
    ASSERT_EQ(d.images.size(), 1u) << "the second record of the same file and the other kind's image went";
    // Refers to an entry inside the dialog's map and is used again after RunConvert, so the map
    // must not be changed in between.
    const auto& record = *d.images.begin()->second;
    EXPECT_EQ(record.info.objects.size(), size_t(2 * volumesPerAdd));
    EXPECT_TRUE(d.description.contains(QStringLiteral("'woche.kzi'"))) << d.description.toStdString();

    // the command: one description per source image, mode C
    ui::test::ModalScript convert;
    convert.on("CDlgConvert", [](QDialog& dialog) {
        auto& c = static_cast<CDlgConvert&>(dialog);
        WaitForReport(c);
        EXPECT_EQ(c.IconCommand(), kCmdConvert);
        c.reject();
    });
    EXPECT_EQ(RunConvert(d, nullptr, nullptr), 0);
    ASSERT_EQ(f.engine->calls.size(), 1u);
    ASSERT_EQ(f.engine->calls[0].converts.size(), 1u);
    EXPECT_EQ(f.engine->calls[0].converts[0].deviceKind, 2);
    // The object list arrives as Finish left it. In a merge this list is empty, which stands for
    // the whole image.
    EXPECT_EQ(f.engine->calls[0].converts[0].objects, record.info.objects);
    d.kind = 5;
    EXPECT_EQ(RunConvert(d, nullptr, nullptr), 87) << "a kind outside 1 to 3 opens nothing";
    EXPECT_EQ(f.engine->calls.size(), 1u);
    unsetenv("HALVARD_STATE_DIR");
}

// Walks through the pages and compares the actions with the model, then tries the task panel, the
// status bar, the help commands and the start of the helper program.
TEST(FrameCommands, StatesFollowTheModelAndTheFrameCommandsWork)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CGuiApp app;
    app.RegisterEngineNames();
    CGuiDoc doc;
    doc.OnNewDocument();
    CMainFrame frame(&doc);
    // wide enough that the frame can give up the panel's width above its minimum
    frame.resize(1200, 600);
    frame.show();
    ui::test::processEvents();

    // every page command's enabled and checked state is the model's answer
    for (uint32_t page : { kPageStart, kPageCreateImage, kPageRestoreImage }) {
        SCOPED_TRACE(page);
        ASSERT_EQ(doc.ExecuteCommand(page, 0), 0u);
        ui::test::processEvents();
        // Fetched again after each page command, because the current operation belongs to the page
        // just opened.
        CImageOperation* model = doc.GetCurrentOperation();
        ASSERT_NE(model, nullptr);
        // the commands of the string file
        const std::vector<uint32_t> ids = { 33001, 33002, 33003, 33004, 33005, 33006, 33007, 33008, 33009, 33010, 33012,
            33013, 33014, 33015, 33016, 33017, 33019, 33025, 33026, 33027, 33028, 33034, 33035, 33036, 33037 };
        // This pass only asks for the actions. An action that comes into being on request would
        // miss the update below if it were first asked for in the second loop.
        for (uint32_t id : ids)
            frame.CommandAction(id);
        frame.UpdateCommandStates();
        for (uint32_t id : ids) {
            QAction* action = frame.CommandAction(id);
            // The state is a set of bits, so enabled and checked are tested separately and a
            // command can be both.
            const uint8_t state = model->CommandState(id);
            EXPECT_EQ(action->isEnabled(), bool(state & kStateEnabled)) << id;
            EXPECT_EQ(action->isChecked(), bool(state & kStateChecked)) << id;
        }
    }

    // the task panel goes and comes back; the right-hand part keeps its size and shows the
    // same pixels in both states, the frame gives up the column and its splitter handle
    QWidget* rightPart = frame.outerSplitter()->widget(1);
    const QSize right = rightPart->size();
    const int frameWidth = frame.width();
    const QImage shown = rightPart->grab().toImage();
    EXPECT_TRUE(ui::test::grabTo(&frame, halvard_test::OutputFolder() + "/task-panel-shown.png"));
    frame.OnCommand(kCmdToggleTaskPanel);
    // Sizes and pixels are read only after pending events are handled, so that the new layout is
    // in effect.
    ui::test::processEvents();
    EXPECT_TRUE(frame.taskPanelHidden());
    EXPECT_EQ(rightPart->size(), right);
    // With a panel of 200 and a handle of 5, for example, a frame of 1200 shrinks to 995 while the
    // right part keeps its width.
    EXPECT_EQ(frame.width(), frameWidth - kTaskPanelWidth - frame.outerSplitter()->handleWidth());
    EXPECT_EQ(rightPart->grab().toImage(), shown);
    EXPECT_TRUE(ui::test::grabTo(&frame, halvard_test::OutputFolder() + "/task-panel-hidden.png"));
    frame.OnCommand(kCmdToggleTaskPanel);
    ui::test::processEvents();
    EXPECT_FALSE(frame.taskPanelHidden());
    EXPECT_EQ(rightPart->size(), right);
    EXPECT_EQ(frame.width(), frameWidth);
    EXPECT_EQ(rightPart->grab().toImage(), shown);

    // the status bar
    frame.OnCommand(kCmdToggleStatusBar);
    EXPECT_FALSE(frame.statusBar()->isVisible());
    EXPECT_FALSE(frame.CommandAction(kCmdToggleStatusBar)->isChecked());
    frame.OnCommand(kCmdToggleStatusBar);
    EXPECT_TRUE(frame.statusBar()->isVisible());

    // help: the contents twice, the frame's own context once
    std::vector<uint32_t> opened;
    // The viewer is shared by the whole program and this one writes to a local vector, so the
    // previous viewer is kept and put back before the vector goes out of scope.
    const auto previous = HelpService::SetViewer([&opened](uint32_t id) {
        opened.push_back(id);
        return true;
    });
    frame.OnCommand(kCmdHelpContents);
    frame.OnCommand(kCmdHelpFinder);
    frame.OnCommand(kCmdFrameHelp);
    HelpService::SetViewer(previous);
    EXPECT_EQ(opened, (std::vector<uint32_t> { 0, 0, 0x20000 + 125 }));

    // the helper program: missing, then a recording one started with no arguments
    const std::string helper = rtl::executableFolder().toStdString() + "halvardbw";
    // Removing a file that doesn't exist is no error, so this gives the "missing" state whether or
    // not an earlier run left a helper behind.
    std::filesystem::remove(helper);
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(582), ui::Ok);
        frame.OnCommand(kCmdHelperProgram);
        EXPECT_EQ(boxes.pending(), 0);
    }
    const std::string record = (env.dir().path() / "argv.txt").string();
    // written aside and renamed, so the file never shows up empty
    std::ofstream(helper) << "#!/bin/sh\necho \"$#:$*\" > " << record << ".part && mv " << record << ".part " << record
                          << "\n";
    // The temporary stream is closed at the end of its statement, so the script is complete on
    // disk here. A newly written file isn't executable, hence the permissions.
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    {
        // A script with no expected boxes: the command must start the helper without showing a
        // message.
        ui::test::MessageScript none;
        frame.OnCommand(kCmdHelperProgram);
        EXPECT_TRUE(none.shown().empty());
    }
    // The helper is a process of its own and may finish after OnCommand has returned. The loop
    // waits at most about 400 * 5 ms = 2 seconds for its record.
    for (int i = 0; i < 400 && !std::filesystem::exists(record); ++i)
        QThread::msleep(5);
    std::filesystem::remove(helper);
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    // The script writes the argument count, a colon and the arguments. None gives "0:", while a
    // single argument x would give "1:x".
    EXPECT_EQ(line, "0:") << "no arguments";
    image::CImageEngine::ReleaseInstance();
    unsetenv("HALVARD_STATE_DIR");
}
