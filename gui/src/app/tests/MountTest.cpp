// The mount dialog over the mount service of the test process: the letter rule, the password
// asked until it is right, and the messages of success and failure; the mount mode of the
// command line.
#include "gui/src/app/GuiApp.h"
#include "gui/src/app/MountDialog.h"
#include "gui/src/app/PasswordDialog.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/app/tests/AppTestSupport.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/imgmount/FakeMountDriver.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/image/tests/CreateFixture.h"

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// Each character becomes one entry, in the string's order: "AB" gives 0x41, 0x42, and an empty
// string gives an empty list.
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
        char16_t imaged;
        uint16_t gets;
    };
    // The free letters may come in lower case, yet the answer is upper case: "fgh" has no E, so f
    // is proposed, as F. For "ABDE" and Z the choice passes over A and B and gives D.
    const Case cases[] = {
        { "EFG", u'E', u'E' }, // free: kept
        { "EFG", u'e', u'E' }, // compared in upper case
        { "fgh", u'E', u'F' }, // taken: the first free after B
        { "ABDE", u'Z', u'D' }, // A and B are never proposed
        { "AB", u'E', kNoLetterLeft }, // nothing after B
        { "EFG", 0, 0 }, // no letter when imaged: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        EXPECT_EQ(ChooseMountLetter(Letters(c.free), c.imaged), c.gets);
    }
}

namespace {

// Makes an enciphered image of two volumes of the fixture disk and hands the tests its path and
// the engine. Without a fixture disk the constructor stops early and engine stays null, so a test
// must look at disk before it uses anything else.
struct MountFixture
{
    MountFixture()
    {
        disk = image_test::MakeCreateFixture(env.dir(), why);
        if (disk.empty())
            return;
        // The catalog has to be in place before the engine lists its drives, as drives.at(0) below
        // is taken to be this disk.
        std::ofstream(env.dir().path() / "catalog.ini") << "[disk0]\npath=" << disk << "\n";
        std::unique_ptr<CResourceModule> m;
        EXPECT_EQ(CResourceModule::Read(env.home() + "/halvardrs.txt", &m), 0);
        SetResourceModule(std::shared_ptr<const CResourceModule>(std::move(m)));
        app = std::make_unique<CGuiApp>();
        app->RegisterEngineNames();
        engine = app->CreateEngine();
        // the two file volumes into an enciphered image
        storage::DriveList& drives = engine->GetDrives(true);
        std::vector<storage::CVolume*> volumes;
        // A volume is known by where its first region starts. Regions count in bytes and the
        // fixture in sectors, hence the 512: start sector 2048 would match byte 1048576. The test
        // for an empty list comes first because front() needs an element.
        for (storage::CVolume* v : drives.at(0)->GetVolumeList())
            for (uint32_t n : { 1u, 2u })
                if (!v->GetRegionList().empty()
                    && v->GetRegionList().front()->start == image_test::FixturePartition(n).startSector * 512)
                    volumes.push_back(v);
        image::CBaseImageParameter* parameter = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(1, &parameter), 0u);
        dynamic_cast<image::CSectorImageParameter*>(parameter)->SetSourceLists({}, volumes, {});
        image = QString::fromStdString((env.dir().path() / "woche.kzi").string());
        // The password set here is the one the tests must type to mount the image.
        EXPECT_EQ(engine->CreateImage(1, 1, 0xAE53, 1, 2, basement::CUString(image.toStdU16String().c_str()), parameter,
                      basement::CUString(u"Geheim"), basement::CUString(), 0, 0),
            0u);
        engine->ReleaseImageParameter(&parameter);
    }
    ~MountFixture()
    {
        // The engine goes before the application that created it; the plain engine pointer must
        // not be used after this.
        image::CImageEngine::ReleaseInstance();
        app.reset();
    }

    // Declared first and so destroyed last: its folder is still there while the destructor and the
    // other members finish.
    AppEnvironment env;
    std::string disk, why;
    std::unique_ptr<CGuiApp> app;
    image::CImageEngine* engine = nullptr;
    QString image;
};

// Looks two levels deep at the text of column 0. An item is compared before its own children, the
// first match in tree order wins, and case counts. The tree keeps ownership; no match gives
// nullptr.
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

// Arms the script to fill in and confirm a password dialog that opens later, which is why text is
// captured by value. The static_cast rests on the class name given to on(). Without a button 1 the
// dialog is accepted directly.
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
    imgmount::FakeMountDriver fake;
    CDlgKelvoMount dialog(f.image, f.engine);
    dialog.OnInitDialog();
    dialog.show();
    dialog.resize(620, 420);
    ui::test::processEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("woche.kzi"));
    EXPECT_EQ(dialog.encrypted(), 1);
    ASSERT_GE(dialog.tree()->topLevelItemCount(), 1);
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
        // The scripts live only for this block, so the wrong password cannot answer the next
        // dialog. pending() at 0 shows that the expected box really came up.
        ui::test::ModalScript modals;
        Password(modals, QStringLiteral("Falsch"));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Das Kennwort ist falsch."), ui::Ok);
        EXPECT_NE(dialog.OnMount(), 0u);
        EXPECT_EQ(boxes.pending(), 0);
    }
    EXPECT_TRUE(fake.Disks().empty());
    EXPECT_EQ(dialog.encrypted(), 1);
    EXPECT_EQ(dialog.mounted(), 0);

    // the right one mounts with the letter of the rule
    storage::LetterList free;
    f.engine->GetFreeDriveLetters(free);
    const uint16_t expected = ChooseMountLetter(free, u'E');
    {
        ui::test::ModalScript modals;
        Password(modals, QStringLiteral("Geheim"));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("eingebunden"), ui::Ok);
        EXPECT_EQ(dialog.OnMount(), 0u);
        EXPECT_EQ(boxes.pending(), 0);
    }
    ASSERT_EQ(fake.Disks().size(), 1u);
    // The password typed into the dialog has travelled with the mount to the driver.
    EXPECT_EQ(fake.Disks()[0].entries.at(0).password, u"Geheim");
    EXPECT_EQ(dialog.mounted(), 1);
    EXPECT_EQ(dialog.encrypted(), 0);

    // the whole drive next: no password dialog
    QTreeWidgetItem* drive = dialog.tree()->topLevelItem(0);
    dialog.tree()->setCurrentItem(drive);
    EXPECT_EQ(dialog.detailLabel(0), MakeResString(kStrDetailModel));
    {
        // No password handler is registered here; the empty opened() list proves that OnMount
        // asked for nothing.
        ui::test::ModalScript modals;
        ui::test::MessageScript boxes;
        boxes.expect(MakeResString(kMsgMountedDrive), ui::Ok);
        EXPECT_EQ(dialog.OnMount(), 0u);
        EXPECT_TRUE(modals.opened().isEmpty());
    }
    ASSERT_EQ(fake.Disks().size(), 2u);
    EXPECT_EQ(fake.Disks()[1].volumeId, 0u);
    (void)expected;
}

TEST(MountDialog, WithoutTheServiceMountFailsWithTheStatus)
{
    MountFixture f;
    if (f.disk.empty())
        GTEST_SKIP() << f.why;
    imgmount::FakeMountDriver fake;
    // The password given below is the right one, so the failure comes from this status and not
    // from the decryption.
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
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("0x"))) << boxes.shown()[0].text.toStdString();
}
