// The mount and unmount dialogs against the real image mount service, started by the test
// and ended by its pid: an enciphered image's ext volume is mounted read-only under the
// media folder with the letter it had, holds the source's files, shows as a virtual disk in
// the program's drive list and is released by "/u e". Needs root, loop devices and FUSE.
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/dialogs/MountDialog.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/native/LetterTable.h"
#include "platform/native/VolumeIdentity.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/CreateFixture.h"

extern char** environ;

using namespace gui;
using halvard_test::AppEnvironment;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

std::string Sha256(const std::string& file)
{
    return RunTool({ "sha256sum", file }).output.substr(0, 64);
}

// the mounts whose mount point lies below a folder
std::vector<std::string> MountsBelow(const std::string& folder)
{
    std::vector<std::string> out;
    std::istringstream lines(RunTool({ "findmnt", "-rn", "-o", "TARGET" }).output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(folder + "/", 0) == 0)
            out.push_back(line);
    return out;
}

struct ServiceFixture
{
    ServiceFixture()
    {
        if (geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse")) {
            why = "needs root, loop devices and FUSE";
            return;
        }
        disk = halvard_test::CreateFixtureDisk(env.dir(), why);
        if (disk.empty())
            return;
        // the ext volume carries E when it is imaged
        const std::string identity = native::VolumeIdentityOf(disk + ":2");
        std::ofstream(env.dir().path() / "state" / "letters.tab") << "E:\t" << identity << "\n";
        runtime = env.runtimeFolder().toStdString();
        media = (env.dir().path() / "media").string();
        fs::create_directories(runtime);
        fs::create_directories(media);
        std::vector<std::string> args = { testing_support::PathFromEnv("HALVARD_TEST_MOUNTD"), "--foreground",
            "--runtime-dir", runtime, "--media-dir", media };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&service, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            service = -1;
            why = "the mount service does not start";
            return;
        }
        for (int i = 0; i < 500 && !fs::exists(runtime + "/imgmount.sock"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        EXPECT_TRUE(env.UseStrings());
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        engine = app->CreateEngine();
        storage::DriveList& drives = engine->GetDrives(true);
        std::vector<storage::CVolume*> volumes;
        for (storage::CVolume* v : drives.at(0)->GetVolumeList())
            if (!v->GetRegionList().empty()
                && v->GetRegionList().front()->start == image_test::FixturePartition(2).startSector * 512)
                volumes.push_back(v);
        EXPECT_EQ(volumes.size(), 1u);
        image::CBaseImageParameter* parameter = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
        dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
        image = QString::fromStdString((env.dir().path() / "woche.kzi").string());
        EXPECT_EQ(engine->CreateImage(1, 1, 0xAE53, 1, 2, basement::CUString(image.toStdU16String().c_str()), parameter,
                      basement::CUString(u"Geheim"), basement::CUString(), 0, 0),
            0u);
        engine->ReleaseImageParameter(&parameter);
        // the source gives its letter up, so that the image's volume can have it
        std::ofstream(env.dir().path() / "state" / "letters.tab", std::ios::trunc) << "G:\t" << identity << "\n";
    }
    ~ServiceFixture()
    {
        image::CImageEngine::ReleaseInstance();
        app.reset();
        if (service > 0) {
            kill(service, SIGTERM);
            int status = 0;
            waitpid(service, &status, 0);
        }
        unsetenv("HALVARD_STATE_DIR");
    }

    // FIXEXT of the image mounted through the mount dialog, after the password; the text
    // of its row, empty where it could not be mounted
    QString MountFixext()
    {
        CDlgKelvoMount dialog(image, engine);
        dialog.OnInitDialog();
        QTreeWidgetItem* ext = nullptr;
        for (int i = 0; i < dialog.tree()->topLevelItemCount(); ++i)
            for (int j = 0; j < dialog.tree()->topLevelItem(i)->childCount(); ++j)
                if (dialog.tree()->topLevelItem(i)->child(j)->text(0).startsWith(QStringLiteral("FIXEXT")))
                    ext = dialog.tree()->topLevelItem(i)->child(j);
        if (!ext) {
            ADD_FAILURE() << "no FIXEXT in the mount dialog";
            return {};
        }
        dialog.tree()->setCurrentItem(ext);
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& password = static_cast<CDlgPassword&>(d);
            password.edit()->setText(QStringLiteral("Geheim"));
            password.button(1) ? password.button(1)->click() : password.accept();
        });
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("E:"), ui::Ok);
        const auto mounted = dialog.OnMount();
        EXPECT_EQ(mounted, 0u);
        EXPECT_EQ(boxes.pending(), 0);
        return mounted == 0u ? ext->text(0) : QString();
    }

    AppEnvironment env;
    std::string disk, why, runtime, media;
    pid_t service = -1;
    std::unique_ptr<CGuiApp> app;
    image::CImageEngine* engine = nullptr;
    QString image;
};

} // namespace

TEST(MountService, AnEncipheredVolumeIsMountedBrowsedAndReleased)
{
    ServiceFixture f;
    HALVARD_SKIP_UNLESS(!f.disk.empty() && f.service > 0, f.why);

    // the dialog: FIXEXT with its letter E, after the password
    ASSERT_EQ(f.MountFixext(), QStringLiteral("FIXEXT (E:)"));

    // read-only ext4 under the media folder, with the source's files
    const std::string mounted = f.media + "/E";
    const auto found = RunTool({ "findmnt", "-n", "-o", "FSTYPE,OPTIONS", mounted });
    ASSERT_EQ(found.exitCode, 0) << "nothing at " << mounted;
    EXPECT_EQ(found.output.rfind("ext4", 0), 0u) << found.output;
    EXPECT_NE(found.output.find(" ro,"), std::string::npos) << found.output;
    const fs::path source = f.env.dir().path() / "fixext.img";
    std::ofstream(source, std::ios::binary | std::ios::trunc).close();
    const auto& part = image_test::FixturePartition(2);
    image_test::WriteRange(source, 0, image_test::ReadRange(f.disk, part.startSector * 512, part.sectors * 512));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(mounted)) {
        const std::string inside = "/" + fs::relative(e.path(), mounted).string();
        if (!e.is_regular_file() || inside.rfind("/lost+found", 0) == 0)
            continue;
        const fs::path dumped = f.env.dir().path() / "dumped";
        fs::remove(dumped);
        RunTool({ "debugfs", "-R", "dump -p " + inside + " " + dumped.string(), source.string() });
        EXPECT_EQ(Sha256(e.path()), Sha256(dumped)) << inside;
        ++files;
    }
    EXPECT_GT(files, 0);

    // the program's drive list holds the virtual disk
    CGuiDoc doc;
    doc.OnNewDocument();
    const CDeviceList& devices = doc.GetDeviceList();
    EXPECT_TRUE(std::any_of(
        devices.begin(), devices.end(), [](const auto& d) { return d->drive && !d->parent && d->drive->virtualDisk; }));

    // "/u e" releases it without the dialog (the letter names the service's disk, while the
    // volume inside carries its source's partition id); nothing of it remains
    EXPECT_NE(VirtualDiskOfLetter(u'E'), 0u);
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgUnmounted), ui::Ok);
        CDlgKelvoUnmount unmount(QChar(u'e'), f.engine);
        unmount.OnInitDialog();
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_EQ(unmount.result(), 0);
    }
    EXPECT_TRUE(MountsBelow(f.media).empty());
    for (const auto& e : fs::directory_iterator("/sys/block"))
        if (e.path().filename().string().rfind("loop", 0) == 0) {
            std::ifstream backing(e.path() / "loop" / "backing_file");
            std::string file;
            std::getline(backing, file);
            EXPECT_NE(file.rfind(f.runtime + "/", 0), 0u) << e.path() << " still holds " << file;
        }
}

// "/u E" finds the disk by the folder its volume is mounted at, also when the letter table no
// longer names the service's disk for E; and while E is the service's, no other volume gets it
TEST(MountService, AnUnmountByLetterFindsTheMountedFolder)
{
    ServiceFixture f;
    HALVARD_SKIP_UNLESS(!f.disk.empty() && f.service > 0, f.why);
    ASSERT_FALSE(f.MountFixext().isEmpty());
    const std::string mounted = f.media + "/E";
    ASSERT_EQ(RunTool({ "findmnt", "-n", mounted }).exitCode, 0) << "nothing at " << mounted;
    const fs::path table = f.env.dir().path() / "state" / "letters.tab";

    // the service's letter is given once: a volume seen for the first time takes another
    native::LetterTable letters((f.env.dir().path() / "state").string());
    EXPECT_NE(letters.Assign(u'E', "UUID=other", { "UUID=other" }), native::STATUS_SUCCESS);
    EXPECT_NE(letters.LetterOnFirstSight("UUID=other", true, false, { "UUID=other" }), u'E');

    // the table forgets which disk E is: the mounted folder still tells
    std::string lines;
    {
        std::ifstream in(table);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("E:", 0) != 0)
                lines += line + "\n";
    }
    std::ofstream(table, std::ios::trunc) << lines;
    EXPECT_EQ(VirtualDiskOfLetter(u'E'), 0u);
    {
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgUnmounted), ui::Ok);
        CDlgKelvoUnmount unmount(QChar(u'E'), f.engine);
        unmount.OnInitDialog();
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_EQ(unmount.result(), 0);
    }
    EXPECT_TRUE(MountsBelow(f.media).empty());
}
