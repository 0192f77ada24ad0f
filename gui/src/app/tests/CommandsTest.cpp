// The commands of the main window that open their own dialogs: the report-only check of a
// volume's file system with the tool's lines in the log box.
#include "gui/src/app/CheckDiskDialog.h"
#include "gui/src/app/DeviceList.h"
#include "gui/src/app/GuiApp.h"
#include "gui/src/app/GuiDoc.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/app/tests/AppTestSupport.h"
#include "gui/src/image/CImageEngine.h"
#include "platform/ui/testing/UiTest.h"

#include <QProgressBar>
#include <gtest/gtest.h>
// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/image/tests/CreateFixture.h"

using namespace gui;
using halvard_test::AppEnvironment;
using testing_support::RunTool;

namespace {

// The tool prints the 64 hex digits of the digest first and the file name after them, so only the
// digits are compared.
std::string Sha256(const std::string& file)
{
    return RunTool({ "sha256sum", file }).output.substr(0, 64);
}

struct CheckRun
{
    // -1 is also what RunCheck takes as the sign that the dialog has no result yet.
    int32_t result = -1;
    QString status, log, report;
};

// Drives the dialog without a modal loop: it calls OnInitDialog itself and pumps events until the
// check has ended, then collects what the dialog shows.
CheckRun RunCheck(CHECKDISK_JOB& job, CGuiDoc* doc, const char* grab)
{
    CheckRun out;
    CDlgCheckDisk d(&job, doc);
    d.resize(560, 440);
    d.show();
    d.OnInitDialog();
    // The number of rounds is limited, so a check that never ends makes the expectations fail
    // instead of hanging the test.
    for (int i = 0; i < 4000; ++i) {
        ui::test::processEvents(5);
        // the report follows one tick after the worker's end
        if (!d.workerRunning() && d.result() != -1 && d.subBar()->isHidden())
            break;
    }
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/" + grab));
    // Read before reject, so that the values describe the check and not the closing of the dialog.
    out.result = d.result();
    out.status = d.statusText();
    out.log = d.logText();
    out.report = d.reportText();
    d.reject();
    return out;
}

} // namespace

// Checks one intact and one deliberately damaged volume of the same disk image and compares the
// image's digest before and after, which would reveal any repair.
TEST(CheckDisk, AVolumeIsCheckedAndNeverRepaired)
{
    AppEnvironment env;
    std::string why;
    const std::string disk = image_test::MakeCreateFixture(env.dir(), why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    for (const char* tool : { "e2fsck", "fsck.fat" })
        HALVARD_SKIP_UNLESS(testing_support::HaveTool(tool), std::string(tool) + " missing");
    // the second FAT copy of FIXFAT differs from the first
    const auto& fat = image_test::FixturePartition(1);
    const std::string boot = image_test::ReadRange(disk, fat.startSector * 512, 512);
    // Both counts are stored low byte first. The casts to uint8_t keep bytes from 0x80 up from
    // turning negative where char is signed.
    const uint32_t reserved = uint8_t(boot[14]) | uint8_t(boot[15]) << 8;
    const uint32_t fatSectors = uint8_t(boot[22]) | uint8_t(boot[23]) << 8;
    // The second FAT follows the reserved sectors and the first FAT: with 4 reserved and 100 FAT
    // sectors it starts 104 sectors into the partition. Only this copy is changed, so the two
    // disagree.
    image_test::WriteRange(
        disk, (fat.startSector + reserved + fatSectors) * 512 + 16, std::string("\x12\x34\x56\x78", 4));
    std::ofstream(env.dir().path() / "catalog.ini") << "[disk0]\npath=" << disk << "\n";
    // Taken after the damage above, which would otherwise count as a change made by the check.
    const std::string before = Sha256(disk);

    std::unique_ptr<CResourceModule> m;
    ASSERT_EQ(CResourceModule::Read(env.home() + "/halvardrs.txt", &m), 0);
    SetResourceModule(std::shared_ptr<const CResourceModule>(std::move(m)));
    CGuiApp app;
    app.RegisterEngineNames();
    CGuiDoc doc;
    doc.OnNewDocument();
    CDevice* ext = nullptr;
    CDevice* fatVolume = nullptr;
    // The pointers are borrowed from the document's list, so doc has to outlive the jobs that use
    // them.
    for (const auto& d : doc.GetDeviceList()) {
        if (d->volume && d->name == "FIXEXT")
            ext = d.get();
        if (d->volume && d->name == "FIXFAT")
            fatVolume = d.get();
    }
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(fatVolume, nullptr);

    CHECKDISK_JOB job;
    job.engine = app.CreateEngine();
    job.device = ext;
    const CheckRun clean = RunCheck(job, &doc, "check-disk-clean.png");
    EXPECT_EQ(clean.result, 0) << clean.report.toStdString();
    EXPECT_EQ(clean.status, MakeResString(kStrCheckClean));
    // Pass 5 is the last pass of e2fsck, so its line shows that the check ran to the end.
    EXPECT_TRUE(clean.log.contains(QStringLiteral("Pass 5"))) << clean.log.toStdString();

    // The same job is used again with only the device exchanged, so engine and options are equal
    // in both runs.
    job.device = fatVolume;
    const CheckRun damaged = RunCheck(job, &doc, "check-disk-errors.png");
    EXPECT_NE(damaged.result, 0);
    EXPECT_TRUE(damaged.log.contains(QStringLiteral("FATs differ"))) << damaged.log.toStdString();
    EXPECT_TRUE(damaged.report.contains(QStringLiteral("FATs differ"))) << damaged.report.toStdString();

    // report only: not a byte of the disk changed
    EXPECT_EQ(job.fixErrors, 0u);
    EXPECT_EQ(Sha256(disk), before);
    image::CImageEngine::ReleaseInstance();
    // The environment belongs to the process and would otherwise carry over into later tests.
    unsetenv("HALVARD_STATE_DIR");
}
