// The mount dialog over the mount service of the test process: the letter rule, the password
// asked until it is right, and the messages of success and failure; the mount mode of the
// command line.
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/dialogs/MountDialog.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/imgmount/FakeMountDriver.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/CreateFixture.h"

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// Copies the characters up to the terminating zero in their given order, so a test row can also
// fix the order in which free letters are offered; an empty text gives an empty list.
storage::LetterList Letters(const char* letters)
{
    storage::LetterList out;
    for (const char* c = letters; *c; ++c)
        out.push_back(uint16_t(*c));
    return out;
}

} // namespace

TEST(MountDialog, TheLetterRule)
{
    struct Case
    {
        const char* free;
        // The letter the volume had when it was imaged; 0 stands for none.
        char16_t imaged;
        uint16_t gets;
    };
    // The third row lists its free letters in lower case and still expects F, so the list as well
    // as the imaged letter is brought to upper case and the result is an upper case letter. In the
    // fourth row Z is not free, A and B are passed over, and D is the first that remains.
    const Case cases[] = {
        { "EFG", u'E', u'E' }, // free: kept
        { "EFG", u'e', u'E' }, // compared in upper case
        { "fgh", u'E', u'F' }, // taken: the first free after B
        { "ABDE", u'Z', u'D' }, // A and B are never proposed
        { "AB", u'E', kNoLetterLeft }, // nothing after B
        { "EFG", 0, u'E' }, // no letter when imaged: the first free after B
        { "ABF", 0, u'F' },
        { "AB", 0, kNoLetterLeft },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        EXPECT_EQ(ChooseMountLetter(Letters(c.free), c.imaged), c.gets);
    }
}

namespace {

// Builds a test disk, an app with its engine and an enciphered image of two volumes. Where the
// disk cannot be made, the constructor returns early with the reason in why, and engine stays null
// and image empty; a test must therefore check disk before it uses either.
struct MountFixture
{
    MountFixture()
    {
        disk = halvard_test::CreateFixtureDisk(env.dir(), why);
        if (disk.empty())
            return;
        EXPECT_TRUE(env.UseStrings());
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        engine = app->CreateEngine();
        // the two file volumes into an enciphered image
        storage::DriveList& drives = engine->GetDrives(true);
        // A volume is recognised by where its first region starts: the partition's start sector
        // times 512 gives the byte offset that the region holds. Volumes without a region are
        // passed over first, since front() on an empty list is undefined.
        std::vector<storage::CVolume*> volumes;
        for (storage::CVolume* v : drives.at(0)->GetVolumeList())
            for (uint32_t n : { 1u, 2u })
                if (!v->GetRegionList().empty()
                    && v->GetRegionList().front()->start == image_test::FixturePartition(n).startSector * 512)
                    volumes.push_back(v);
        image::CBaseImageParameter* parameter = nullptr;
        // Kind 1 has to yield a CSectorImageParameter, because the cast below is used without a
        // check. The engine hands the object out through the pointer and takes it back in
        // ReleaseImageParameter once the image is written.
        EXPECT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
        dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
        image = QString::fromStdString((env.dir().path() / "woche.kzi").string());
        // The password set here is the one the tests type later. The checks in this constructor
        // are EXPECT and not ASSERT because a fatal gtest assertion returns from its function with
        // a value expression, which a constructor does not allow.
        EXPECT_EQ(engine->CreateImage(1, 1, 0xAE53, 1, 2, basement::CUString(image.toStdU16String().c_str()), parameter,
                      basement::CUString(u"Geheim"), basement::CUString(), 0, 0),
            0u);
        engine->ReleaseImageParameter(&parameter);
    }
    // The engine is released while the app still exists, then the app goes. The members are
    // destroyed after this body in reverse order, so env, declared first, outlives both. The body
    // also runs after an early return, when app is empty and reset does nothing.
    ~MountFixture()
    {
        image::CImageEngine::ReleaseInstance();
        app.reset();
    }

    AppEnvironment env;
    std::string disk, why;
    std::unique_ptr<CGuiApp> app;
    // Not owned through this pointer: it comes from the app's CreateEngine and ends with
    // ReleaseInstance in the destructor.
    image::CImageEngine* engine = nullptr;
    QString image;
};

// Looks at the drives and the rows directly below them, no deeper. A drive is compared before its
// own children, so a text that occurs in both gives the drive; without a match the result is null.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& part)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->text(0).contains(part))
            return top;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->text(0).contains(part))
                return top->child(j);
    }
    return nullptr;
}

// Only registers the answer; it runs later, when a dialog of class CDlgPassword opens. The text is
// therefore captured by value. The cast relies on the class name the handler is registered for,
// and accept() stands in where the dialog has no button 1.
void Password(ui::test::ModalScript& modals, const QString& text)
{
    modals.on("CDlgPassword", [text](QDialog& d) {
        auto& password = static_cast<CDlgPassword&>(d);
        password.edit()->setText(text);
        password.button(1) ? password.button(1)->click() : password.accept();
    });
}

} // namespace

TEST(MountDialog, AVolumeMountsAfterTheRightPasswordAndTheNextMountDoesNotAsk)
{
    MountFixture f;
    if (f.disk.empty())
        GTEST_SKIP() << f.why;
    // The dialog is never handed this driver, yet the mounts it makes appear in Disks(), so the
    // object must exist before the first OnMount and live until the last check.
    imgmount::FakeMountDriver fake;
    CDlgKelvoMount dialog(f.image, f.engine);
    dialog.OnInitDialog();
    dialog.show();
    dialog.resize(620, 420);
    ui::test::processEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("woche.kzi"));
    EXPECT_EQ(dialog.encrypted(), 1);
    ASSERT_GE(dialog.tree()->topLevelItemCount(), 1);
    // Nothing mountable is selected yet. Selecting the volume below is what enables the button.
    EXPECT_FALSE(dialog.mountButton()->isEnabled());

    QTreeWidgetItem* ext = FindItem(dialog.tree(), QStringLiteral("FIXEXT"));
    ASSERT_NE(ext, nullptr);
    dialog.tree()->setCurrentItem(ext);
    EXPECT_TRUE(dialog.mountButton()->isEnabled());
    EXPECT_EQ(dialog.detailLabel(1), MakeResString(kStrDetailFileSystem));
    EXPECT_FALSE(dialog.detailValue(2).isEmpty());
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&dialog, halvard_test::OutputFolder() + "/mount-dialog.png"));

    // a wrong password: 704, nothing registered, and the next Mount asks again
    {
        // The scripts live only in this block, so the wrong password's handler is gone before the
        // right one is registered.
        ui::test::ModalScript modals;
        Password(modals, QStringLiteral("Falsch"));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Das Kennwort für woche.kzi ist falsch. (Code 115)"), ui::Ok);
        EXPECT_NE(dialog.OnMount(), 0u);
        EXPECT_EQ(boxes.pending(), 0);
    }
    EXPECT_TRUE(fake.Disks().empty());
    EXPECT_EQ(dialog.encrypted(), 1);
    EXPECT_EQ(dialog.mounted(), 0);

    // the right one mounts with the letter of the rule
    storage::LetterList free;
    // Read before the mount, so that the expected letter is worked out from the same free letters
    // the dialog has to choose from.
    f.engine->GetFreeDriveLetters(free);
    // The row keeps its device as an untyped pointer in UserRole. Nothing checks the type at run
    // time, so the cast must name exactly the class that was stored; for a volume row the device's
    // volume member must be set as well.
    const auto* volume = static_cast<CImageDevice*>(ext->data(0, Qt::UserRole).value<void*>());
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(volume->volume, nullptr);
    const uint16_t expected = ChooseMountLetter(free, volume->volume->driveLetter);
    {
        ui::test::ModalScript modals;
        Password(modals, QStringLiteral("Geheim"));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("eingebunden"), ui::Ok);
        EXPECT_EQ(dialog.OnMount(), 0u);
        EXPECT_EQ(boxes.pending(), 0);
    }
    ASSERT_EQ(fake.Disks().size(), 1u);
    EXPECT_EQ(fake.Disks()[0].entries.at(0).password, u"Geheim");
    EXPECT_EQ(fake.Disks()[0].letter, expected);
    EXPECT_EQ(dialog.mounted(), 1);
    // One successful mount clears the flag for the whole dialog, which is why the drive mounted
    // next needs no password although it is a different row.
    EXPECT_EQ(dialog.encrypted(), 0);

    // the whole drive next: no password dialog
    QTreeWidgetItem* drive = dialog.tree()->topLevelItem(0);
    dialog.tree()->setCurrentItem(drive);
    EXPECT_EQ(dialog.detailLabel(0), MakeResString(kStrDetailModel));
    {
        // No handler is registered here. The script still records the dialogs that open, and its
        // empty list proves that no password was asked.
        ui::test::ModalScript modals;
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgMountedDrive), ui::Ok);
        EXPECT_EQ(dialog.OnMount(), 0u);
        EXPECT_TRUE(modals.opened().isEmpty());
    }
    ASSERT_EQ(fake.Disks().size(), 2u);
    // A volume id of 0 means that the whole drive was mounted and not one of its volumes.
    EXPECT_EQ(fake.Disks()[1].volumeId, 0u);
}

TEST(MountDialog, WithoutTheServiceMountFailsWithTheStatus)
{
    MountFixture f;
    if (f.disk.empty())
        GTEST_SKIP() << f.why;
    imgmount::FakeMountDriver fake;
    // The failure comes at opening the service, before any disk can be registered.
    fake.SetOpenStatus(native::STATUS_OBJECT_NAME_NOT_FOUND);
    CDlgKelvoMount dialog(f.image, f.engine);
    dialog.OnInitDialog();
    dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0));
    ui::test::ModalScript modals;
    Password(modals, QStringLiteral("Geheim"));
    ui::test::MessageScript boxes;
    boxes.expect(MakeResString(kMsgMountFailed), ui::Ok);
    EXPECT_NE(dialog.OnMount(), 0u);
    EXPECT_EQ(dialog.mounted(), 0);
    ASSERT_EQ(boxes.shown().size(), 1);
    // The message ends with the sentence for the status after a blank line, then the status itself
    // in hex: 0xC0000034 is the STATUS_OBJECT_NAME_NOT_FOUND set above.
    EXPECT_TRUE(boxes.shown()[0].text.endsWith(QStringLiteral("\n\nDer Einbindedienst läuft nicht (0xC0000034).")))
        << boxes.shown()[0].text.toStdString();

    // other refusals of the service: the sentence of the status, then the status
    struct Refusal
    {
        native::NTSTATUS status;
        QString sentence;
        QString number;
        // File name of the picture to take of the box; null takes none.
        const char* shot;
    };
    const Refusal refusals[] = {
        { native::STATUS_ACCESS_DENIED, MakeResString(584), "0xC0000022", nullptr },
        // a volume mounted already: its letter is taken
        { native::STATUS_OBJECT_NAME_COLLISION, MakeResString(587), "0xC0000035", "mount-mounted-twice.png" },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.number.toStdString());
        // While it lives, this driver answers in place of the outer one. Otherwise the open status
        // set on fake would end each pass with the sentence about the missing service.
        imgmount::FakeMountDriver refusing;
        // Only the register request is refused, so opening the service succeeds and the failure
        // comes from the later step.
        refusing.SetStatus(imgmount::kRegisterCode, r.status);
        Password(modals, QStringLiteral("Geheim")); // asked again: nothing was mounted yet
        ui::test::MessageScript other;
        other.expect(MakeResString(kMsgMountFailed), ui::Ok);
        EXPECT_NE(dialog.OnMount(), 0u);
        ASSERT_EQ(other.shown().size(), 1);
        const QString text = other.shown()[0].text;
        EXPECT_TRUE(text.contains(r.sentence)) << text.toStdString();
        EXPECT_TRUE(text.contains(r.number)) << text.toStdString();
        // The status must lead to its own sentence and not fall through to the text for an unknown
        // engine error.
        EXPECT_FALSE(text.contains(MakeResString(kStrEngineUnknownError))) << text.toStdString();
        if (r.shot) {
            const auto box = ui::buildMessageBox(other.shown()[0]);
            EXPECT_TRUE(ui::test::grabTo(box.get(), halvard_test::OutputFolder() + "/" + r.shot));
        }
    }
}

// The image file damaged or gone after the dialog has shown its contents: the box says
// what is wrong with which file, with the code after it, and nothing is mounted.
TEST(MountDialog, AFailedMountNamesTheImageFileWithItsCode)
{
    MountFixture f;
    if (f.disk.empty())
        GTEST_SKIP() << f.why;
    imgmount::FakeMountDriver fake;
    CDlgKelvoMount dialog(f.image, f.engine);
    dialog.OnInitDialog();
    dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0));
    // The intact copy from which the image is restored after each case, so that the cases do not
    // build on each other's damage.
    const QString aside = f.image + ".aside";
    ASSERT_TRUE(QFile::copy(f.image, aside));
    const qint64 size = QFileInfo(aside).size();
    const struct
    {
        const char* what;
        qint64 length; // the file cut to it; -1: removed
        QString sentence;
        const char* shot;
    } cases[] = {
        { "cut to half its length", size / 2,
            "Die Datei woche.kzi des Images ist abgeschnitten oder an ihrem Ende beschädigt. (Code 123)",
            "mount-file-cut-short.png" },
        { "removed", -1, "woche.kzi wurde nicht gefunden. (Code 2)", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.length < 0) {
            ASSERT_TRUE(QFile::remove(f.image));
        } else {
            ASSERT_TRUE(QFile::resize(f.image, c.length));
        }
        ui::test::ModalScript modals;
        Password(modals, QStringLiteral("Geheim"));
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgMountFailed), ui::Ok);
        EXPECT_NE(dialog.OnMount(), 0u);
        // QFile::copy does not overwrite, so the damaged file has to go first. The result is not
        // checked because in the removed case there is nothing left to delete.
        QFile::remove(f.image);
        ASSERT_TRUE(QFile::copy(aside, f.image));
        ASSERT_EQ(boxes.shown().size(), 1);
        const QString text = boxes.shown()[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("\n\n") + c.sentence)) << text.toStdString();
        // neither the unknown failure nor a wrong password nor the missing service
        for (const QString& wrong : { MakeResString(kStrEngineUnknownError), MakeResString(kMsgMountWrongPassword),
                 QStringLiteral("Der Einbindedienst läuft nicht") })
            EXPECT_FALSE(text.contains(wrong)) << text.toStdString();
        if (c.shot) {
            // shown, so that the box wraps its text as it does for the user
            const auto box = ui::buildMessageBox(boxes.shown()[0]);
            box->show();
            ui::test::processEvents();
            EXPECT_TRUE(ui::test::grabTo(box.get(), halvard_test::OutputFolder() + "/" + c.shot));
            box->hide();
        }
    }
    // Checked after all cases: neither the cut nor the missing file may get as far as registering
    // a disk.
    EXPECT_TRUE(fake.Disks().empty());
    EXPECT_EQ(dialog.mounted(), 0);
}

namespace {

// two virtual disks of mounted images (E and F) and a disk of the system (C)
class ScriptedEngine : public image::CImageEngineLib
{
public:
    ScriptedEngine()
    {
        for (int i = 0; i < 3; ++i) {
            auto& d = disks[i];
            d.drive.virtualDisk = i < 2 ? 1 : 0;
            // Numbers start at 1 (E is 1, F is 2, C is 3), which leaves 0 free to mean no disk in
            // the table of the test by letter.
            d.drive.virtualDiskNumber = uint32_t(i + 1);
            d.drive.size = d.drive.sectorCount = 0;
            d.drive.bytesPerSector = 512;
            d.drive.sectorCount = 65536;
            // 65536 sectors of 512 bytes are 33554432 bytes, or 32 MiB. The dialog test reads the
            // 65536 back from the detail fields.
            d.drive.size = 65536 * 512;
            // Index 0 gives E, 1 gives F and 2 gives C, matching the virtual flag above, which is
            // set for the first two only.
            d.volume.driveLetter = uint16_t(u"EFC"[i]);
            d.volume.fileSystem = storage::FileSystemExt;
            d.volume.size = 32u << 20;
            // the drive owns its regions
            auto* region = new storage::CRegion(2048 * 512, 32u << 20, storage::RegionPartition, uint32_t(i));
            region->SetVolume(&d.volume);
            d.drive.AddRegion(region);
            present.push_back(&d.drive);
        }
    }
    // The argument is ignored. The list is returned by reference, so a disk taken out by
    // UnmountImages is missing the next time the dialog asks.
    storage::DriveList& GetDrives(bool) override { return present; }
    // The call is recorded before the status is looked at, so a refused unmount also appears in
    // released; the drives leave the list only when the status is 0.
    native::NTSTATUS UnmountImages(std::vector<storage::CDrive*> drives) override
    {
        released.push_back(drives);
        if (status == 0)
            for (storage::CDrive* d : drives)
                present.erase(std::remove(present.begin(), present.end(), d), present.end());
        return status;
    }

    struct Disk
    {
        // Declared before the drive and so destroyed after it: the drive's region points to this
        // volume.
        storage::CVolume volume;
        storage::CDrive drive;
    };
    std::array<Disk, 3> disks;
    // Points into disks without owning anything, so an engine must stay where it was built; a copy
    // would still refer to the disks of the first one.
    storage::DriveList present;
    std::vector<std::vector<storage::CDrive*>> released;
    native::NTSTATUS status = 0;
};

} // namespace

TEST(UnmountDialog, ByLetterUnmountsWithoutAWindowAndAnUnknownLetterFails)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    struct Case
    {
        char16_t letter;
        native::NTSTATUS engineStatus;
        uint32_t message;
        native::NTSTATUS status;
        uint32_t releasedDisk; // 0 none
    };
    // C exists in the engine but is not virtual, so it must end just like the unknown Q: the same
    // message, STATUS_UNSUCCESSFUL and no call to the engine. In the last row the engine is called
    // for disk 1 and refuses, and its status becomes the dialog's.
    const Case cases[] = {
        { u'e', 0, kMsgUnmounted, 0, 1 }, // any case
        { u'F', 0, kMsgUnmounted, 0, 2 },
        { u'Q', 0, kMsgNoImageDrive, native::STATUS_UNSUCCESSFUL, 0 },
        { u'C', 0, kMsgNoImageDrive, native::STATUS_UNSUCCESSFUL, 0 }, // a disk of the system
        { u'E', native::STATUS_ACCESS_DENIED, kMsgUnmountFailed, native::STATUS_ACCESS_DENIED, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(char(c.letter));
        // A new engine for each case, since a successful unmount takes the disk out of the list.
        ScriptedEngine engine;
        engine.status = c.engineStatus;
        ui::test::ModalScript modals;
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(c.message), ui::Ok);
        CDlgKelvoUnmount dialog(QChar(c.letter), &engine);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.initStatus(), c.status);
        // With a letter given, OnInitDialog does all the work and leaves the result in initStatus;
        // the window is never shown.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(boxes.pending(), 0);
        ASSERT_EQ(engine.released.size(), c.releasedDisk ? 1u : 0u);
        if (c.releasedDisk) {
            ASSERT_EQ(engine.released[0].size(), 1u);
            EXPECT_EQ(engine.released[0][0]->virtualDiskNumber, c.releasedDisk);
        }
        EXPECT_TRUE(modals.opened().isEmpty());
    }
}

TEST(UnmountDialog, UnmountingTheLastDiskLeavesTheSingleText)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    ScriptedEngine engine;
    // A null QChar means that no letter was given, so the dialog lists the disks and waits for a
    // choice.
    CDlgKelvoUnmount dialog(QChar(), &engine);
    dialog.OnInitDialog();
    // -1 says that the dialog is not finished and should be shown. Any other value seen in these
    // tests is a final result, with 0 for success.
    EXPECT_EQ(dialog.initStatus(), native::NTSTATUS(-1));
    dialog.show();
    dialog.resize(620, 420);
    ui::test::processEvents();
    // the two image disks with their volumes; the system's disk is not listed
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.tree()->topLevelItem(0)->childCount(), 1);
    // Enabled without a selection made here, so the dialog has already selected a disk by itself.
    EXPECT_TRUE(dialog.unmountButton()->isEnabled());
    EXPECT_EQ(dialog.detailLabel(3), MakeResString(kStrDetailBytesPerSector));
    EXPECT_EQ(dialog.detailValue(2), QStringLiteral("65536"));
    EXPECT_TRUE(ui::test::grabTo(&dialog, halvard_test::OutputFolder() + "/unmount-dialog.png"));
    // a volume cannot be unmounted on its own
    dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0)->child(0));
    EXPECT_FALSE(dialog.unmountButton()->isEnabled());
    EXPECT_EQ(dialog.detailLabel(1), MakeResString(kStrDetailFileSystem));

    // Each pass unmounts the first row. After the first one disk is left; after the second the
    // tree holds the placeholder row and not zero rows, so the count is compared only while disks
    // remain.
    for (int left : { 1, 0 }) {
        dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0));
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgUnmounted), ui::Ok);
        EXPECT_EQ(dialog.OnUnmount(), 0u);
        // Still 1 after the second disk: it tells that something was unmounted and does not count
        // the disks.
        EXPECT_EQ(dialog.unmounted(), 1);
        if (left > 0) {
            EXPECT_EQ(dialog.tree()->topLevelItemCount(), left);
        }
    }
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.tree()->topLevelItem(0)->text(0), MakeResString(kStrNoDrives));
    // The placeholder has no children, so the tree drops the space and marks for expanding rows.
    EXPECT_FALSE(dialog.tree()->rootIsDecorated());
    EXPECT_FALSE(dialog.unmountButton()->isEnabled());
    EXPECT_EQ(engine.released.size(), 2u);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&dialog, halvard_test::OutputFolder() + "/unmount-dialog-empty.png"));

    // nothing mounted: 508 and the dialog ends with success
    ScriptedEngine none;
    // Only C stays in the list, so there is a drive but none that can be unmounted.
    none.present = { &none.disks[2].drive };
    ui::test::MessageScript boxes;
    boxes.expect(MakeResString(kMsgNoImageDrive), ui::Ok);
    CDlgKelvoUnmount empty(QChar(), &none);
    empty.OnInitDialog();
    // The same message as for an unknown letter, but with status 0: having nothing to unmount is a
    // failure only when a letter was asked for.
    EXPECT_EQ(empty.initStatus(), 0u);
}

TEST(UnmountDialog, TheFramesCommandRefreshesTheDrivesAfterAnUnmount)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CGuiApp app;
    app.RegisterEngineNames();
    CGuiDoc doc;
    doc.OnNewDocument();
    CMainFrame frame(&doc);
    QList<QPair<uint32_t, uint64_t>> commands;
    // Connected without a receiver object, so Qt calls the lambda directly during the emit, and a
    // command executed inside OnCommand is already in the list when it returns.
    QObject::connect(&doc, &CGuiDoc::commandExecuted, [&commands](uint32_t id, uint64_t argument) {
        commands.append({ id, argument });
    });
    for (int unmounted : { 0, 1 }) {
        SCOPED_TRACE(unmounted);
        commands.clear();
        QList<QChar> letters;
        // Replaces the dialog by a function that notes the letter and returns the scripted result.
        // It is set anew in each pass because it refers to that pass's letters.
        app.runUnmountDialog = [&letters, unmounted](QChar letter) {
            letters.append(letter);
            return unmounted;
        };
        frame.OnCommand(kCmdUnmountImage);
        // The menu command passes no letter, so the call must arrive exactly once with a null
        // QChar.
        EXPECT_EQ(letters, QList<QChar> { QChar() });
        // A refresh with argument 1 must follow a result of 1 and must be absent after 0; other
        // commands in the list do not matter.
        EXPECT_EQ(commands.contains(QPair<uint32_t, uint64_t>(kCmdRefresh, 1)), unmounted == 1);
    }
    // Done by hand before the locals are destroyed, so the engine is gone before the app, the same
    // order as in the destructor of MountFixture.
    image::CImageEngine::ReleaseInstance();
}
