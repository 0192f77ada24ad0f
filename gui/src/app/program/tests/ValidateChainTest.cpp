// "Image überprüfen" on an incremental chain of the fixture disk (full -> first -> second),
// plain and enciphered with AES 256, through the check dialog as the command runs it: the
// sound chain is in order (the enciphered one asks for its password once); one byte changed
// in any file of the chain, in its header, in a block's data or in its trailer, and the check
// of the last file calls the image damaged and names the damaged file with the code.
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/dialogs/ValidateDialog.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/rtl/Endian.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/HostFacilities.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

// the engine's pipeline names a member "slots", which Qt defines as a keyword
#undef slots
#include "gui/src/app/program/tests/CreateDisk.h"
#include "gui/src/image/testing/CreateFixture.h"

using namespace gui;

namespace {

namespace fs = std::filesystem;
constexpr uint16_t kFileDevice = 2;
constexpr uint16_t kForensic = 2;

basement::CUString Text(const fs::path& p)
{
    return basement::CUString(p.u16string().c_str());
}

// new bytes in the middle of the FAT and the ext4 partition: a sector-by-sector image holds them
void ChangeDisk(const std::string& disk, char fill)
{
    for (uint32_t partition : { 1u, 2u }) {
        const auto& p = image_test::FixturePartition(partition);
        image_test::WriteRange(disk, (p.startSector + p.sectors / 2) * 512, std::string(64 * 1024, fill));
    }
}

// what a check through the dialog ended with: its result, the box that told it, and how often
// the password was asked for
struct Check
{
    int64_t result = 0;
    QString box;
    int passwordsAsked = 0;
    ui::MessageRequest request; // of the box
};

Check RunCheck(image::CImageEngine* engine, const fs::path& image, const QString& password)
{
    Check out;
    ui::test::ModalScript modals;
    modals.always("CDlgPassword", [&](QDialog& d) {
        ++out.passwordsAsked;
        auto& dialog = static_cast<CDlgPassword&>(d);
        dialog.edit()->setText(password);
        dialog.button(7)->click();
    });
    modals.on("CDlgValidateImage", [](QDialog& d) {
        for (int i = 0; i < 6000 && d.isVisible(); ++i)
            ui::test::processEvents(5);
        EXPECT_FALSE(d.isVisible()) << "the dialog closes by itself";
    });
    ui::test::MessageScript boxes;
    boxes.expect(QString(), ui::Ok);
    out.result = RunValidateImage(engine, QString::fromStdString(image.string()), nullptr, nullptr);
    if (!boxes.shown().isEmpty()) {
        out.request = boxes.shown().front();
        out.box = out.request.text;
    }
    return out;
}

// the fixture disk and the local engine, released after the test whatever its end
class ValidateChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        disk = halvard_test::CreateFixtureDisk(env.dir(), why);
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        ASSERT_TRUE(env.UseStrings());
        image::RegisterLocalEngine();
        engine = image::CImageEngine::GetInstance(basement::InterfaceTypeLocal);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        if (engine)
            image::CImageEngine::ReleaseInstance();
        basement::CErrorInformation::GetInstance().Reset();
    }

    halvard_test::AppEnvironment env;
    std::string disk;
    image::CImageEngine* engine = nullptr;
};

} // namespace

TEST_F(ValidateChain, ADamagedFileOfTheChainIsNamedByTheCheckDialog)
{
    const std::string pristine = (env.dir().path() / "pristine.img").string();
    ASSERT_TRUE(testing_support::CopySparseFile(disk, pristine));

    struct Chain
    {
        const char* name;
        uint16_t encryption;
        const char16_t* password;
    };
    const Chain chains[] = { { "plain", 0, u"" }, { "aes", 0xAE53, u"Kette 61" } };
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        ASSERT_TRUE(testing_support::CopySparseFile(pristine, disk));
        const fs::path dir = env.dir().path() / chain.name;
        fs::create_directories(dir);
        const basement::CUString password(chain.password);
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 1u);
        auto parameter = [&](bool whole) {
            image::CBaseImageParameter* p = nullptr;
            EXPECT_EQ(engine->CreateImageParameter(kForensic, &p), 0u);
            if (whole)
                dynamic_cast<image::CSectorImageParameter*>(p)->SetSourceLists({ drives.front() }, {}, {});
            return p;
        };
        image::CBaseImageParameter* p = parameter(true);
        ASSERT_EQ(engine->CreateImage(
                      kForensic, 1, chain.encryption, 1, kFileDevice, Text(dir / "full.kzi"), p, password, {}, 0, 0),
            0u);
        engine->ReleaseImageParameter(&p);
        const char* names[] = { "full.kzi", "first.kzi", "second.kzi" };
        for (int level = 1; level < 3; ++level) {
            ChangeDisk(disk, static_cast<char>('a' + level));
            engine->GetDrives(true);
            p = parameter(false);
            ASSERT_EQ(engine->CreateIncrementalImage(kFileDevice, Text(dir / names[level - 1]), password, 1,
                          chain.encryption, kFileDevice, Text(dir / names[level]), p, password, {}, 0, 0),
                0u)
                << basement::CErrorInformation::GetInstance().GetCode();
            engine->ReleaseImageParameter(&p);
        }
        const QString typed = QString::fromStdU16String(chain.password);
        const Check good = RunCheck(engine, dir / "second.kzi", typed);
        EXPECT_EQ(good.result, 0) << good.box.toStdString();
        EXPECT_TRUE(good.box.startsWith(MakeResString(kStrValidateGood))) << good.box.toStdString();
        EXPECT_EQ(good.passwordsAsked, chain.encryption ? 1 : 0);

        for (const char* name : names) {
            const fs::path file = dir / name;
            const std::string bytes = image_test::ReadRange(file, 0, fs::file_size(file));
            const uint64_t headerEnd = 16 + rtl::GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 16);
            const struct
            {
                const char* where;
                uint64_t at;
            } places[] = {
                { "header", headerEnd / 2 },
                // the middle of the file: the block records of the partitions' data
                { "data", bytes.size() / 2 },
                { "trailer", bytes.size() - 17 - 4 },
            };
            for (const auto& place : places) {
                SCOPED_TRACE(std::string(name) + ", " + place.where);
                image_test::WriteRange(file, place.at, std::string(1, static_cast<char>(bytes[place.at] ^ 0x10)));
                const Check damaged = RunCheck(engine, dir / "second.kzi", typed);
                image_test::WriteRange(file, place.at, std::string(1, bytes[place.at]));
                EXPECT_NE(damaged.result, 0);
                EXPECT_TRUE(damaged.box.startsWith(MakeResString(kStrValidateFailed))) << damaged.box.toStdString();
                EXPECT_TRUE(damaged.box.contains(QString::fromUtf8(name))) << damaged.box.toStdString();
                EXPECT_TRUE(damaged.box.contains(QStringLiteral("(Code "))) << damaged.box.toStdString();
            }
        }
    }
}

// A split image of the fixture disk, plain and enciphered, one part cut short at a time (by a
// byte, to half its length, to nothing): the check dialog names that part with the code, and
// does not blame a drive or a target.
TEST_F(ValidateChain, APartOfASplitImageCutShortIsNamedByTheCheckDialog)
{
    struct Image
    {
        const char* name;
        uint16_t encryption;
        const char16_t* password;
    };
    const Image images[] = { { "plain", 0, u"" }, { "aes", 0xAE53, u"Teile 3" } };
    for (const Image& im : images) {
        SCOPED_TRACE(im.name);
        const fs::path dir = env.dir().path() / im.name;
        fs::create_directories(dir);
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 1u);
        image::CBaseImageParameter* p = nullptr;
        ASSERT_EQ(engine->CreateImageParameter(kForensic, &p), 0u);
        dynamic_cast<image::CSectorImageParameter*>(p)->SetSourceLists({ drives.front() }, {}, {});
        ASSERT_EQ(engine->CreateImage(kForensic, 1, im.encryption, 1, kFileDevice, Text(dir / "sp.kzi"), p,
                      basement::CUString(im.password), {}, 1, 0),
            0u);
        engine->ReleaseImageParameter(&p);
        std::vector<fs::path> parts;
        for (const auto& e : fs::directory_iterator(dir))
            parts.push_back(e.path());
        std::sort(parts.begin(), parts.end());
        ASSERT_GE(parts.size(), 3u) << "the image is split";
        const QString typed = QString::fromStdU16String(im.password);
        for (const fs::path& part : parts) {
            const uint64_t size = fs::file_size(part);
            for (const uint64_t cut : { uint64_t { 1 }, size / 2, size }) {
                SCOPED_TRACE(part.filename().string() + " less " + std::to_string(cut));
                const std::string bytes = image_test::ReadRange(part, 0, size);
                fs::resize_file(part, size - cut);
                const Check damaged = RunCheck(engine, dir / "sp.kzi", typed);
                fs::resize_file(part, 0);
                image_test::WriteRange(part, 0, bytes);
                EXPECT_NE(damaged.result, 0);
                // the sentence under the image's path
                const QString sentence = damaged.box.section(QStringLiteral("\n\n"), 1);
                EXPECT_TRUE(sentence.contains(QString::fromStdString(part.filename().string())))
                    << damaged.box.toStdString();
                EXPECT_TRUE(sentence.contains(QStringLiteral("(Code "))) << damaged.box.toStdString();
                EXPECT_FALSE(sentence.contains(MakeResString(703))) << damaged.box.toStdString();
                if (im.encryption == 0 && part.filename() == "sp.kzi" && cut == size) {
                    // shown, so that the box wraps its text as it does for the user
                    const auto box = ui::buildMessageBox(damaged.request);
                    box->show();
                    ui::test::processEvents();
                    EXPECT_TRUE(
                        ui::test::grabTo(box.get(), halvard_test::OutputFolder() + "/check-first-part-empty.png"));
                    box->hide();
                }
            }
        }
    }
}
