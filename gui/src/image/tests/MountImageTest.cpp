// The engine's side of mounting: the driver client's requests as the mount service receives
// them (through the fake service), and the mount operation over images and chains written by
// the builder.
#include "gui/src/image/CMountDriver.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/tests/ReaderFixture.h"
#include "platform/imgmount/FakeMountDriver.h"
#include "platform/imgmount/RegisterRequestView.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace image;
using imgmount::FakeMountDriver;

namespace {

// Both layers answer with this status: the driver client for a request it won't build, and the
// mount operation for an object id it can't mount.
constexpr native::NTSTATUS kInvalid = native::STATUS_INVALID_PARAMETER;

// Builds names and passwords of an exact length for the limit checks, for example u"/" +
// Units(32767), which is 32768 units.
std::u16string Units(size_t n, char16_t c = u'a')
{
    return std::u16string(n, c);
}

// Writes two lower-case digits per byte, high half first, in memory order. A little-endian word
// therefore shows its low byte first: 66 (0x42) reads "42000000".
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// ---- the driver client ----

TEST(MountDriverClient, OneEntryRequestHasItsGoldenBytes)
{
    // one entry, one name of 3 units, no password: 60 + 2 × 3 bytes, entry at 32
    std::vector<uint8_t> request;
    // BuildRegisterRequest sets the size, the signature and the entry count but leaves the drive,
    // volume and letter words zero; the senders fill those later. The signature 0x44565A4B appears
    // as "4b5a5644". The offsets add up as 24 bytes of header, 4 for the entry offset, 4 for the
    // closing zero, 12 for the entry and 16 for the name record, which puts the name at 60 (0x3c).
    ASSERT_EQ(CMountDriver::BuildRegisterRequest(0x44565A4B, { { { u"/a1" }, std::nullopt } }, request), 0u);
    ASSERT_EQ(request.size(), 66u);
    EXPECT_EQ(Hex(request),
        "42000000"
        "4b5a5644"
        "00000000"
        "00000000"
        "0000"
        "0000"
        "01000000" // header, N = 1
        "20000000"
        "00000000" // entry offset 32, closing zero
        "00000000"
        "0000"
        "0000"
        "01000000" // no password, c = 1
        "3c000000"
        "0600"
        "0000"
        "0000000000000000" // name at 60, 6 bytes; 8 zero bytes
        "2f006100"
        "3100"); // "/a1"
}

TEST(MountDriverClient, EntriesFollowEachOtherAndEmptyOnesAreLeftOut)
{
    std::vector<uint8_t> request;
    // The middle entry has a password but no files, so it must vanish completely: two entries
    // remain, and the password "lost" must not slide onto the entry behind it.
    const std::vector<MountEntry> entries
        = { { { u"/x.kzi", u"/x(1).kzi" }, u"pw" }, { {}, u"lost" }, { { u"/g.kzi" }, std::nullopt } };
    ASSERT_EQ(CMountDriver::BuildRegisterRequest(CMountDriver::Signature(), entries, request), 0u);
    imgmount::RegisterRequestView view;
    // A freshly built request doesn't pass the check, because its drive and volume words are still
    // zero. The same bytes pass once FillRegisterHeader has run, so the entries themselves were in
    // order from the start.
    ASSERT_EQ(view.Check(request.data(), request.size()), native::STATUS_INVALID_PARAMETER) << "header not filled";
    imgmount::FillRegisterHeader(request, 1, 0, imgmount::kWholeDriveLetter);
    ASSERT_EQ(view.Check(request.data(), request.size()), 0u);
    ASSERT_EQ(view.Entries().size(), 2u);
    EXPECT_EQ(rtl::GetLe32(&request[0]), request.size());
    // the second entry starts right after the last name of the first
    const auto& first = view.Entries()[0].files.back();
    // The table of entry offsets starts at byte 24 with 4 bytes per entry, so byte 28 holds the
    // offset of the second entry. It must equal the end of the first entry's last name, with no
    // padding between them.
    EXPECT_EQ(rtl::GetLe32(&request[28]), first.offset + first.bytes);
    EXPECT_EQ(view.Password(0), u"pw");
    EXPECT_EQ(view.Files(1), std::vector<std::u16string> { u"/g.kzi" });
    EXPECT_TRUE(view.Password(1).empty());
}

struct RefusedRequest
{
    const char* what;
    std::vector<MountEntry> entries;
};

// The length limits and the need for at least one entry with files are enforced in the client.
// Both the drive and the volume sender must refuse, since each builds its request from the same
// kind of list.
TEST(MountDriverClient, RefusedRequestsSendNothing)
{
    FakeMountDriver fake;
    // The limit itself is 32767 units, or 65534 bytes. One unit more makes 65536 bytes, which no
    // longer fits a 16-bit byte count. The long name reaches 32768 units through its leading
    // slash.
    const RefusedRequest cases[] = {
        { "no entry", {} },
        { "only entries without files", { { {}, u"pw" }, { {}, std::nullopt } } },
        { "a name over 32767 units", { { { u"/" + Units(32767) }, std::nullopt } } },
        { "a password over 32767 units", { { { u"/x.kzi" }, Units(32768) } } },
    };
    CMountDriver driver;
    ASSERT_EQ(driver.Open(), 0u);
    for (const RefusedRequest& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t disk = 7, second = 7;
        EXPECT_EQ(driver.RegisterImage(c.entries, 1, &disk, &second), kInvalid);
        EXPECT_EQ(driver.RegisterVolume(c.entries, 3, u'E', &disk, &second), kInvalid);
    }
    // The driver is open at this point, so an empty list shows that the refusal came before
    // anything was sent, not from the service's answer.
    EXPECT_TRUE(fake.Requests().empty());
}

// One call of a sender and the header words it must produce: drive at byte 8, volume at byte 12
// and letter at byte 18. The send function takes the two result pointers so that overloads with
// different arguments run through one loop.
struct SenderCase
{
    const char* what;
    std::function<native::NTSTATUS(CMountDriver&, uint32_t*, uint32_t*)> send;
    uint32_t drive, volume;
    uint16_t letter;
};

// Each sender fills the header words as the driver expects them; the two forms send the same.
TEST(MountDriverClient, SendersFillTheHeader)
{
    FakeMountDriver fake;
    const std::vector<std::u16string> files { u"/img/b.kzi", u"/img/b(1).kzi" };
    const std::u16string password = u"geheim";
    const std::vector<MountEntry> list { { files, password } };
    // The lambdas hold files, password and list by reference, so those must stay declared ahead of
    // this table and in the same scope.
    const SenderCase cases[] = {
        { "drive", [&](CMountDriver& d, uint32_t* n, uint32_t* w) { return d.RegisterImage(list, 1, n, w); }, 1, 0,
            0xFFFF },
        { "drive, one list",
            [&](CMountDriver& d, uint32_t* n, uint32_t* w) { return d.RegisterImage(files, &password, 1, n, w); }, 1, 0,
            0xFFFF },
        { "drive without the whole-drive mark",
            [&](CMountDriver& d, uint32_t* n, uint32_t* w) { return d.RegisterImage(list, 1, n, w, 0); }, 1, 0, 0 },
        { "volume of a drive",
            [&](CMountDriver& d, uint32_t* n, uint32_t* w) { return d.RegisterDriveVolume(list, 1, 3, u'E', n, w); }, 1,
            3, u'E' },
        { "volume of a drive, one list",
            [&](CMountDriver& d, uint32_t* n, uint32_t* w) {
                // A letter of 0 goes into the header unchanged and comes back as 0 in the second
                // result, unlike the whole-drive mark 0xFFFF, which is sent as it is but answered
                // with 0.
                return d.RegisterDriveVolume(files, &password, 1, 4, 0, n, w);
            },
            1, 4, 0 },
        { "volume alone",
            [&](CMountDriver& d, uint32_t* n, uint32_t* w) { return d.RegisterVolume(list, 5, u'G', n, w); }, 0, 5,
            u'G' },
        { "volume alone, one list",
            [&](CMountDriver& d, uint32_t* n, uint32_t* w) { return d.RegisterVolume(files, &password, 6, 0, n, w); },
            0, 6, 0 },
    };
    CMountDriver driver;
    ASSERT_EQ(driver.Open(), 0u);
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t disk = 0, second = 0;
        ASSERT_EQ(c.send(driver, &disk, &second), 0u);
        EXPECT_EQ(second, c.letter == 0xFFFF ? 0u : c.letter);
        // Taken right after the send, because releasing the disk further down adds requests of its
        // own and back() would then be a different one.
        const std::vector<uint8_t> sent = fake.Requests().back().input;
        EXPECT_EQ(rtl::GetLe32(&sent[4]), CMountDriver::Signature());
        EXPECT_EQ(rtl::GetLe32(&sent[8]), c.drive);
        EXPECT_EQ(rtl::GetLe32(&sent[12]), c.volume);
        // The builder leaves this byte zero, as the golden bytes show; the sender sets it to 1.
        EXPECT_EQ(sent[16], 1);
        EXPECT_EQ(sent[17], 0);
        EXPECT_EQ(rtl::GetLe16(&sent[18]), c.letter);
        FakeMountDriver::Disk d;
        // Disks from earlier cases may still be registered, so the one just made is looked up by
        // its returned number. If none matches, d keeps no entries and the assertion below reports
        // the missing disk.
        for (const FakeMountDriver::Disk& held : fake.Disks())
            if (held.number == disk)
                d = held;
        ASSERT_EQ(d.entries.size(), 1u) << "no disk " << disk;
        EXPECT_EQ(d.entries[0].files, files);
        EXPECT_EQ(d.entries[0].password, password);
        if (c.letter != 0xFFFF && c.letter) {
            ASSERT_EQ(driver.ReleaseDisk(disk), 0u); // frees the letter for the next case
        }
    }
}

// A release takes two requests, a query and then the release proper. STATUS_BUFFER_OVERFLOW from
// the query counts as an answer and the release goes on; STATUS_ACCESS_DENIED ends it.
TEST(MountDriverClient, ReleaseEndsADiskEvenAfterAFullBufferAnswer)
{
    FakeMountDriver fake;
    CMountDriver driver;
    ASSERT_EQ(driver.Open(), 0u);
    uint32_t disk = 0, second = 0;
    ASSERT_EQ(driver.RegisterImage({ u"/img/b.kzi" }, nullptr, 1, &disk, &second), 0u);
    fake.SetStatus(imgmount::kQueryReleaseCode, native::STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(driver.ReleaseDisk(disk), 0u);
    const auto requests = fake.Requests();
    // The three requests are the registration, the query and the release.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].code, imgmount::kReleaseCode);
    EXPECT_TRUE(fake.Disks().empty());

    // another failure of the first step stops the release
    ASSERT_EQ(driver.RegisterImage({ u"/img/b.kzi" }, nullptr, 1, &disk, &second), 0u);
    fake.SetStatus(imgmount::kQueryReleaseCode, native::STATUS_ACCESS_DENIED);
    EXPECT_EQ(driver.ReleaseDisk(disk), native::STATUS_ACCESS_DENIED);
    // The query is the last request sent, so no release followed it and the disk stays registered.
    EXPECT_EQ(fake.Requests().back().code, imgmount::kQueryReleaseCode);
    EXPECT_EQ(fake.Disks().size(), 1u);
    EXPECT_EQ(driver.Close(), 0u);
    EXPECT_EQ(fake.OpenHandles(), 0u);
}

TEST(MountDriverClient, WithoutTheServiceOpenFails)
{
    CMountDriver driver;
    // With an empty registration under the service's name, Open finds no device. The fake has to
    // be created after this first attempt, since its presence makes the name resolve again.
    native::RegisterDeviceName(CMountDriver::DeviceName(), {});
    EXPECT_EQ(driver.Open(), native::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_FALSE(driver.IsOpen());
    FakeMountDriver fake;
    fake.SetOpenStatus(native::STATUS_ACCESS_DENIED);
    EXPECT_EQ(driver.Open(), native::STATUS_ACCESS_DENIED);
}

TEST(MountDriverClient, IsImageDriveWantsADriveText)
{
    // none of these is even opened: a drive text is a letter, a colon and maybe a backslash
    for (const char16_t* text : { u"E:\\foo", u"", u"E", u"E:/", u"1:", u"\\\\.\\E:", u"/media/halvard/E" }) {
        // Each 16-bit unit is narrowed to a char for the trace; the texts are plain ASCII, so
        // nothing is lost.
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        EXPECT_FALSE(CMountDriver::IsImageDrive(text));
    }
}

// ---- the mount operation over builder images ----

using image_test::Block;
using image_test::BlockLayout;
using image_test::ImageLayout;
using image_test::kBlock;
using image_test::kDrive;
using image_test::kRegion;
using image_test::kVolume;
using image_test::MakeRun;
using image_test::Noise;
using image_test::ParentBlock;
using image_test::RegionImage;

// Writes a small parent and child pair and a two-part image for each test, then mounts them
// against a fake service that records what it was sent.
class MountImageTest : public image_test::ReaderFixture
{
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        // g.kzi <- x.kzi, and the plain image s.kzi in two parts
        ImageLayout g = RegionImage(2 * kBlock, 1);
        g.segments = { { MakeRun(kVolume, 0, { Block(BlockLayout::Plain, kBlock, Noise(kBlock, 1)) }) } };
        Put(g, u"g.kzi");
        ImageLayout x = RegionImage(2 * kBlock, 3);
        // The child names its parent by guid and file name, so g must be laid out before x.
        x.header.parents = { { g.header.guid, u"g.kzi" } };
        // x refers to its parent for its block and holds no data of its own.
        x.segments = { { MakeRun(kVolume, 0, { ParentBlock(-1, kBlock) }) } };
        Put(x, u"x.kzi");
        ImageLayout s = RegionImage(2 * kBlock, 4);
        // Each inner list becomes one part file, here s.kzi and s(1).kzi. The second run starts at
        // kBlock, where the first one ends.
        s.segments = { { MakeRun(kVolume, 0, { Block(BlockLayout::Plain, kBlock, Noise(kBlock, 2)) }) },
            { MakeRun(kVolume, kBlock, { Block(BlockLayout::Plain, kBlock, Noise(kBlock, 3)) }) } };
        Put(s, u"s.kzi");
    }

    // the writer's mount of the objects of path with the passwords held
    native::NTSTATUS Mount(const std::u16string& path, const std::vector<uint32_t>& objects,
        const std::map<uint32_t, uint16_t>& letters = {}, const PasswordMap& passwords = {})
    {
        CSectorImageParameter parameter(ImageKindUsedSectors);
        parameter.objects = objects;
        parameter.driveLetters = letters;
        image_test::CountingDevice device;
        // Any failure to open the image gives this one status, whatever the device reported.
        if (device.Open(path.c_str(), 0, 0, 0) != native::STATUS_SUCCESS)
            return native::STATUS_OBJECT_NAME_NOT_FOUND;
        CSectorImage writer(ImageKindUsedSectors);
        // The device, parameter and writer end with this call, while the registered disks live on
        // in the fake, where the tests inspect them afterwards.
        return writer.MountImage(&device, &parameter, &devices, &compressions, &encryptions, passwords);
    }

    // As a member it exists before SetUp runs and outlasts every Mount of the test.
    FakeMountDriver fake;
};

TEST_F(MountImageTest, APlainImageSendsItsPartsWithItsPassword)
{
    // Objects are registered in the order given, so disks[0] is the volume and disks[1] the drive.
    // The password is keyed by the bare file name, not the path, and one password covers both
    // parts.
    ASSERT_EQ(Mount(u"/img/s.kzi", { kVolume, kDrive }, { { kVolume, u'E' } }, { { u"s.kzi", u"geheim" } }), 0u);
    const auto disks = fake.Disks();
    ASSERT_EQ(disks.size(), 2u);
    // the volume of a basic partition goes with its drive and its letter
    EXPECT_EQ(disks[0].driveId, kDrive);
    EXPECT_EQ(disks[0].volumeId, kVolume);
    EXPECT_EQ(disks[0].letter, u'E');
    ASSERT_EQ(disks[0].entries.size(), 1u);
    EXPECT_EQ(disks[0].entries[0].files, (std::vector<std::u16string> { u"/img/s.kzi", u"/img/s(1).kzi" }));
    EXPECT_EQ(disks[0].entries[0].password, u"geheim");
    // the whole drive
    EXPECT_EQ(disks[1].driveId, kDrive);
    EXPECT_EQ(disks[1].volumeId, 0u);
    EXPECT_EQ(rtl::GetLe16(&fake.Requests()[1].input[18]), imgmount::kWholeDriveLetter);
    // One open of the driver serves both objects, and the handle is closed again when the mount
    // ends.
    EXPECT_EQ(fake.Opens(), 1u);
    EXPECT_EQ(fake.OpenHandles(), 0u);
}

TEST_F(MountImageTest, AChainSendsOneListPerImageWithThatImagesPassword)
{
    ASSERT_EQ(Mount(u"/img/x.kzi", { kVolume }, {}, { { u"g.kzi", u"von-g" }, { u"x.kzi", u"von-x" } }), 0u);
    const auto disks = fake.Disks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].letter, 0);
    // The list runs from the mounted image back to its parent: x first, then g. Each image forms
    // its own entry because each can have its own password.
    ASSERT_EQ(disks[0].entries.size(), 2u);
    EXPECT_EQ(disks[0].entries[0].files, std::vector<std::u16string> { u"/img/x.kzi" });
    EXPECT_EQ(disks[0].entries[0].password, u"von-x");
    EXPECT_EQ(disks[0].entries[1].files, std::vector<std::u16string> { u"/img/g.kzi" });
    EXPECT_EQ(disks[0].entries[1].password, u"von-g");

    // an image without an entry in the map goes without a password
    ASSERT_EQ(Mount(u"/img/x.kzi", { kVolume }, {}, { { u"x.kzi", u"von-x" } }), 0u);
    EXPECT_FALSE(fake.Disks().back().entries[1].password.has_value());
}

// One mount of s.kzi with its expected outcome. The error code is compared just for cases that
// fail.
struct MountFailure
{
    const char* what;
    std::vector<uint32_t> objects;
    native::NTSTATUS driverStatus; // of the register code
    native::NTSTATUS status;
    int32_t code;
    size_t registered; // disks that stay
};

TEST_F(MountImageTest, FailuresEndTheLoopAndKeepWhatWasRegistered)
{
    // Objects are handled one by one without rollback: with { kVolume, 99 } the volume is
    // registered, then 99 fails with code 136, and one disk stays.
    const MountFailure cases[] = {
        { "no object: the driver is opened and closed", {}, 0, 0, 0, 0 },
        { "an unknown object id", { kVolume, 99 }, 0, kInvalid, 136, 1 },
        { "a region is no object to mount", { kRegion }, 0, kInvalid, 136, 0 },
        { "the driver refuses", { kVolume }, native::STATUS_OBJECT_NAME_COLLISION, native::STATUS_OBJECT_NAME_COLLISION,
            126, 0 },
    };
    for (const MountFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // This fake takes over from the fixture's one for the round, so each case starts with no
        // disks and its own count of opens.
        FakeMountDriver own;
        own.SetStatus(imgmount::kRegisterCode, c.driverStatus);
        // Clears the error left by the previous case, so that Code() speaks for this one.
        ResetErrors();
        EXPECT_EQ(Mount(u"/img/s.kzi", c.objects), c.status);
        if (c.status != native::STATUS_SUCCESS) {
            EXPECT_EQ(Code(), c.code);
        }
        EXPECT_EQ(own.Disks().size(), c.registered);
        EXPECT_EQ(own.Opens(), 1u);
        // The handle must be closed on the failing paths too.
        EXPECT_EQ(own.OpenHandles(), 0u);
    }
}

TEST_F(MountImageTest, WithoutTheDriverNothingIsRegistered)
{
    fake.SetOpenStatus(native::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(Mount(u"/img/s.kzi", { kVolume }), native::STATUS_OBJECT_NAME_NOT_FOUND);
    // An absent driver and a driver that refuses a registration give the same code, 126; the
    // status tells them apart.
    EXPECT_EQ(Code(), 126);
    EXPECT_TRUE(fake.Requests().empty());
}

} // namespace
