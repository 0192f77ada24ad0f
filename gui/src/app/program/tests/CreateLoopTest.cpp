// The create dialog refuses a target on a volume that is being imaged, with the fixture
// disk on a loop device and its ext4 volume mounted. Needs root and loop devices; skips
// elsewhere.
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/LoopFixture.h"

using namespace gui;

// Shows a real mounted volume to the program: a copy of the fixture disk is attached to a loop
// device, its ext4 volume is mounted, and the catalog names the loop device. The test then marks
// that volume as the source, points the target folder into its mount and presses Start in the
// scripted dialog. The refusal has to come before any work begins, so the message must be
// answered, no worker may run and the folder must stay empty.
TEST(CreateLoop, ATargetOnTheVolumeBeingImagedIsRefused)
{
    HALVARD_SKIP_UNLESS(geteuid() == 0, "needs root");
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs loop devices");
    halvard_test::AppEnvironment env;
    std::string why;
    const std::string disk = halvard_test::CreateFixtureDisk(env.dir(), why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    image_test::LoopedDisk looped;
    why = looped.Attach(disk, env.dir() / "mnt");
    HALVARD_SKIP_UNLESS(why.empty(), why);
    // CreateFixtureDisk has left the catalog naming the image file. It has to name the loop device
    // instead, because the mount belongs to that device.
    env.write("catalog.ini", "[disk0]\npath=" + looped.device + "\n");
    setenv("HALVARD_DEVICE_CATALOG", env.catalog().toLocal8Bit().constData(), 1);
    env.write("state/letters.tab", "F:\tPARTUUID=1234abcd-02\n");
    {
        ASSERT_TRUE(env.UseStrings());
    }
    CGuiApp app;
    app.RegisterEngineNames();
    {
        CGuiDoc doc;
        doc.OnNewDocument();
        CMainFrame frame(&doc);
        frame.show();
        ASSERT_EQ(doc.ExecuteCommand(kPageCreateImage, 0), 0u);
        auto* model = dynamic_cast<CCreateImage*>(doc.FindOperation(kPageCreateImage));
        CDevice* ext = nullptr;
        for (const auto& d : doc.GetDeviceList())
            if (d->name == "FIXEXT")
                ext = d.get();
        ASSERT_NE(ext, nullptr);
        // Without a mount point the folder made below would not lie on the source volume, and
        // there would be nothing to refuse.
        ASSERT_FALSE(ext->MountPoint().isEmpty());
        ext->marked = 1;
        const QString folder = QString::fromStdString(looped.mountPoint) + "/sicherungen";
        QDir().mkpath(folder);
        model->settings().targetFolder = folder;

        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgTargetOnSource), ui::Ok);
        ui::test::ModalScript modals;
        modals.on("CDlgCreateImage", [&](QDialog& d) {
            auto& dialog = static_cast<CDlgCreateImage&>(d);
            EXPECT_TRUE(dialog.GetTargetPath().startsWith(folder)) << dialog.GetTargetPath().toStdString();
            dialog.startButton()->click();
            // The start check runs inside click(), so its message is already answered here without
            // processing further events.
            EXPECT_EQ(boxes.pending(), 0);
            EXPECT_FALSE(dialog.workerRunning());
            d.reject();
        });
        EXPECT_EQ(model->Execute(kCmdCreateImage, 0), kResultCancelled);
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
    // The block above has ended, so the frame and the document are gone before the engine instance
    // is released.
    image::CImageEngine::ReleaseInstance();
    unsetenv("HALVARD_STATE_DIR");
}
