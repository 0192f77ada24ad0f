// The partition and disk operations of the local storage on fixture disk files, checked
// by sfdisk, sgdisk and the bytes on the disk.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "platform/native/NtFile.h"
#include "platform/native/layout/DriveLayout.h"
#include "platform/rtl/Endian.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

using namespace storage;
using native::layout::DriveLayout;
using native::layout::LayoutEntry;
using testing_support::HaveTool;
using testing_support::RunTool;
using testing_support::TempDir;

namespace {

// kTrack is 32256 bytes, the distance the layouts here keep between an extended boot record and
// its logical partition.
constexpr uint64_t kMiB = 1 << 20, kTrack = 63 * 512;
// 8225280 bytes, a cylinder of 255 heads and 63 sectors; ends of new partitions are checked
// against multiples of it.
constexpr uint32_t kCylinder = 255 * 63 * 512;

// Reads a part of a file, by default all of it. The length is cut to what lies behind offset: with
// 1000 bytes, offset 512 and length 4096 give 488 bytes. An offset past the end gives an empty
// string, as the inner min keeps the subtraction from wrapping.
std::string Bytes(const std::string& path, uint64_t offset = 0, uint64_t length = UINT64_MAX)
{
    // Opening at the end makes tellg give the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const uint64_t size = static_cast<uint64_t>(in.tellg());
    length = std::min(length, size - std::min(size, offset));
    std::string bytes(static_cast<size_t>(length), '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The dump has a "start=" for each partition, so tests take its absence as an empty table. It also
// serves as the message of failed checks.
std::string Dump(const std::string& disk)
{
    return RunTool({ "sfdisk", "--dump", disk }).output;
}

// Start and length are in bytes, not sectors. Container types, those of extended partitions, are
// marked as not recognised; the other fields keep their defaults.
LayoutEntry Part(uint64_t start, uint64_t length, uint8_t type, bool boot = false)
{
    LayoutEntry e;
    e.start = start;
    e.length = length;
    e.type = type;
    e.boot = boot;
    e.recognised = !native::layout::IsContainerType(type);
    return e;
}

// an MBR layout: the primaries given (empty ones as {}), and when logicals are given an
// extended partition in slot 4 from 64 MiB to the end holding them, each a track behind
// its record, the records one behind the other
DriveLayout Layout(uint64_t diskBytes, std::vector<LayoutEntry> primaries, const std::vector<uint64_t>& logicals = {})
{
    DriveLayout l;
    l.style = native::layout::Style::Mbr;
    l.signature = 0x5eed1234;
    // Pads the table to the four slots of an MBR, so the entries of the first extended record
    // begin at index 4. With logicals given, slot 4 is overwritten below, which leaves room for
    // three primaries.
    primaries.resize(4);
    l.entries = primaries;
    if (logicals.empty())
        return l;
    // Primaries used together with logicals must end at or before 64 MiB, or they would overlap
    // the extended partition.
    const uint64_t extended = 64 * kMiB;
    l.entries[3] = Part(extended, diskBytes - extended, 0x05);
    uint64_t record = extended;
    // Each pass adds a group of four entries, one extended record: the logical, the link to the
    // next record and two empty ones. Logical i is therefore at index 4 + 4 * i and its link at 5
    // + 4 * i. With two logicals of 16 MiB the records lie at 64 MiB and at 80 MiB + 32256 bytes.
    for (size_t i = 0; i < logicals.size(); ++i) {
        const uint64_t next = record + kTrack + logicals[i];
        l.entries.push_back(Part(record + kTrack, logicals[i], 0x83));
        // The link covers the next record's track and its logical together. The last record gets
        // an empty entry instead, which ends the chain.
        l.entries.push_back(
            i + 1 < logicals.size() ? Part(next, kTrack + logicals[i + 1], 0x05) : native::layout::LayoutEntry {});
        l.entries.resize(l.entries.size() + 2);
        record = next;
    }
    return l;
}

class PartitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(HaveTool("sfdisk") && HaveTool("sgdisk"), "sfdisk or sgdisk missing");
        // The error information is one object for the whole process, so a code left by an earlier
        // test would otherwise be seen by Code().
        basement::CErrorInformation::GetInstance().Reset();
    }
    // a sparse disk file with the layout written by the layout writer
    std::string Disk(uint64_t bytes, const DriveLayout& layout)
    {
        // The name is fixed, so a second call in the same test lays its table into the same file.
        const std::string path = (dir.path() / "d.img").string();
        EXPECT_TRUE(test_support::LayoutDisk(path, bytes, layout));
        catalog.Use(dir, { path });
        return path;
    }
    // Asks the library anew at each call, so a test sees the drive as it is after its last
    // operation. Gives nullptr when no drive is listed.
    CDrive* Drive() { return lib->GetDrives(false).empty() ? nullptr : lib->GetDrives(false).front(); }
    // Looks on drive 0, as the tests here give the catalog one disk. An unknown place gives
    // nullptr, which tests check before they use the region.
    CRegion* RegionAt(uint64_t start)
    {
        CRegion* r = nullptr;
        return lib->FindRegionOnDrive(&r, 0, start) ? r : nullptr;
    }
    std::vector<test_support::ListedPartition> Listed(const std::string& disk)
    {
        return test_support::SfdiskPartitions(disk);
    }
    int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }

    // Members are destroyed in reverse order, so the library and the catalog go before the
    // directory that holds their disk file.
    TempDir dir;
    test_support::FixtureCatalog catalog;
    // Held by pointer so that a test can replace it with a fresh library.
    std::unique_ptr<CStorageLib> lib = std::make_unique<CStorageLib>();
};

// a client that counts the progress reports and may cancel at the first
class Client : public basement::CCommunicate
{
public:
    explicit Client(bool cancel)
        : cancel_(cancel)
    {
    }
    // Any report is recorded before the answer is given, so a cancelling client also holds the
    // report it cancelled at. The answer 1 asks for the cancellation, 0 lets the work go on.
    int32_t Notify(int32_t id, int32_t percent, int32_t, int32_t, const basement::WCHAR*) override
    {
        reports.push_back({ id, percent });
        return cancel_ ? 1 : 0;
    }
    int32_t Request(int32_t, const basement::WCHAR*, basement::WCHAR*, uint32_t*) override { return 0; }
    std::vector<std::pair<int32_t, int32_t>> reports;

private:
    bool cancel_;
};

} // namespace

TEST(PartitionAlign, EndMovesToTheNextUnit)
{
    // In the first case 32256 + 8193024 is exactly 8225280, and the end still moves on to
    // 16450560, which leaves 16418304 behind the start. In the second the end 33256 moves up to
    // 8225280.
    struct Case
    {
        uint32_t unit;
        uint64_t start, length, expected;
    } cases[] = {
        { 8225280, 32256, 8193024, 16418304 }, // an end on a boundary moves a whole unit
        { 8225280, 32256, 1000, 8225280 - 32256 }, { 1048576, 0, 5 * kMiB + 1, 6 * kMiB },
        { 4096, 1ull << 40, 1, 4096 }, // 64-bit starts
    };
    for (const auto& c : cases) {
        // The function changes the length in place, so it works on a copy and the message can
        // still show the original one.
        uint64_t length = c.length;
        CStorageLib::AlignPartitionEnd(c.unit, c.start, length);
        EXPECT_EQ(length, c.expected) << c.unit << " " << c.start << " " << c.length;
    }
}

TEST(PartitionNative, EveryTableChangeRefusesAMissingDevice)
{
    // Each call passes a null handle with otherwise plausible values, so the refusal can be put
    // down to the handle.
    const std::function<native::NTSTATUS()> changes[] = {
        [] { return CStorageLib::CreatePartitionNative(nullptr, kMiB, 8 * kMiB, 0x83); },
        [] { return CStorageLib::DeletePartitionNative(nullptr, kMiB); },
        [] { return CStorageLib::SetActivePartitionNative(nullptr, kMiB); },
        [] { return CStorageLib::GrowPartitionNative(nullptr, kMiB, kMiB); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // Without the reset, the code set by the previous function would satisfy the check for one
        // that sets none.
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_EQ(changes[i](), native::STATUS_INVALID_PARAMETER) << i;
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter) << i;
    }
}

TEST_F(PartitionTest, CreateUsesTheEmptySlotBetweenTwoPrimaries)
{
    const std::string disk
        = Disk(256 * kMiB, Layout(256 * kMiB, { Part(kMiB, 16 * kMiB, 0x83), {}, Part(33 * kMiB, 16 * kMiB, 0x83) }));
    CRegion* gap = RegionAt(17 * kMiB);
    ASSERT_NE(gap, nullptr);
    CVolume* created = nullptr;
    // The gap runs from 17 to 33 MiB. The 8 MiB asked for would end at 26214400, which is no
    // cylinder boundary; the next one is 4 * 8225280 = 32901120, still in front of the third
    // partition at 34603008.
    ASSERT_EQ(lib->CreatePartition(gap, 8 * kMiB, 0x07, 0, &created), native::STATUS_SUCCESS);
    const auto listed = Listed(disk);
    ASSERT_EQ(listed.size(), 3u) << Dump(disk);
    // sfdisk numbers primaries by slot, so the 2 shows that the empty slot was filled and the
    // third partition kept its own.
    EXPECT_EQ(listed[1].number, 2u);
    EXPECT_EQ(listed[1].start, 17 * kMiB / 512);
    EXPECT_EQ(listed[1].type, "7");
    // the end on the next cylinder boundary
    EXPECT_EQ((listed[1].start + listed[1].size) * 512 % kCylinder, 0u);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRegionList().front()->start, 17 * kMiB);
}

TEST_F(PartitionTest, LogicalAfterTheLastGetsARecordOneTrackIn)
{
    const std::string disk = Disk(256 * kMiB, Layout(256 * kMiB, { Part(kMiB, 16 * kMiB, 0x83) }, { 16 * kMiB }));
    // The free space starts where the only logical ends: the extended partition's start, one track
    // for the record, and the 16 MiB of data.
    const uint64_t lastEnd = 64 * kMiB + kTrack + 16 * kMiB;
    CRegion* free = RegionAt(lastEnd);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->flags, RegionFree | RegionInExtended);
    CVolume* created = nullptr;
    ASSERT_EQ(lib->CreatePartition(free, 16 * kMiB, 0x83, 0, &created), native::STATUS_SUCCESS);
    const auto listed = Listed(disk);
    ASSERT_EQ(listed.size(), 4u) << Dump(disk);
    // The list holds the primary 1, the extended 4 and the logicals 5 and 6.
    EXPECT_EQ(listed[3].number, 6u);
    // The new record takes the start of the free region, and the data follows one track later.
    EXPECT_EQ(listed[3].start * 512, lastEnd + kTrack);
    EXPECT_NE(created, nullptr);
    // and the record before it links to it
    DriveLayout l;
    ASSERT_EQ(native::layout::ReadDriveLayout(disk, l), native::STATUS_SUCCESS);
    // Three groups of four: the MBR, the first logical's record and the new one's.
    ASSERT_EQ(l.entries.size(), 12u);
    // Index 5 is the second entry of the first record, the link. It must point at the new record
    // and not at the data a track behind it.
    EXPECT_EQ(l.entries[5].start, lastEnd);
}

TEST_F(PartitionTest, DeletingOneOfThreeLogicalsKeepsTheOthers)
{
    // First, middle and last logical differ in which links of the chain have to change, so each is
    // deleted once from a fresh layout.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        lib = std::make_unique<CStorageLib>();
        const DriveLayout layout
            = Layout(256 * kMiB, { Part(kMiB, 16 * kMiB, 0x83) }, { 16 * kMiB, 16 * kMiB, 16 * kMiB });
        const std::string disk = Disk(256 * kMiB, layout);
        const auto before = Listed(disk);
        // The primary, the extended partition and three logicals.
        ASSERT_EQ(before.size(), 5u);
        // The indexes are 4, 8 and 12, the first entry of each logical's record.
        const uint64_t start = layout.entries[4 + 4 * size_t(which)].start;
        CRegion* freed = nullptr;
        ASSERT_EQ(lib->DeletePartition(RegionAt(start), &freed), native::STATUS_SUCCESS);
        const auto after = Listed(disk);
        ASSERT_EQ(after.size(), 4u) << Dump(disk);
        // Survivors are matched by start, size and type but not by number: when logical 5 goes,
        // the former 6 and 7 are counted as 5 and 6.
        for (const auto& p : before) {
            if (p.start * 512 == start)
                continue;
            const bool kept = std::any_of(after.begin(), after.end(),
                [&](const auto& a) { return a.start == p.start && a.size == p.size && a.type == p.type; });
            EXPECT_TRUE(kept) << p.start << "\n" << Dump(disk);
        }
        ASSERT_NE(freed, nullptr) << ::testing::PrintToString(test_support::Rows(*Drive()));
        // The freed region may be larger than the partition, since the track of its record or
        // neighbouring free space can belong to it. It must at least cover the 16 MiB given up.
        EXPECT_LE(freed->start, start);
        EXPECT_GE(freed->start + freed->length, start + 16 * kMiB);
        // a new one fits where the deleted one was
        ASSERT_EQ(lib->CreatePartition(freed, 8 * kMiB, 0x83, 0, nullptr), native::STATUS_SUCCESS);
        EXPECT_EQ(Listed(disk).size(), 5u) << Dump(disk);
    }
}

TEST_F(PartitionTest, SetActiveLeavesOneBootableEntry)
{
    // Both entries start out bootable, so the call has to clear one flag as well as leave the
    // other set.
    const std::string disk = Disk(
        128 * kMiB, Layout(128 * kMiB, { Part(kMiB, 16 * kMiB, 0x83, true), Part(17 * kMiB, 16 * kMiB, 0x07, true) }));
    ASSERT_EQ(lib->SetActivePartition(RegionAt(17 * kMiB)), native::STATUS_SUCCESS);
    const std::string dump = Dump(disk);
    const std::regex bootable("bootable");
    EXPECT_EQ(std::distance(std::sregex_iterator(dump.begin(), dump.end(), bootable), std::sregex_iterator()), 1);
    // 17 MiB is sector 34816 and 16 MiB are 32768 sectors. The blanks are sfdisk's column padding
    // and part of the text searched for.
    EXPECT_NE(dump.find("start=       34816, size=       32768, type=7, bootable"), std::string::npos) << dump;
}

TEST_F(PartitionTest, GptCreateHasItsTypeAndPassesSgdisk)
{
    const std::string disk = (dir.path() / "g.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "128M", disk }).exitCode, 0);
    // Partition 1 covers 1 to 17 MiB, so the free space looked up below begins at 17 MiB.
    ASSERT_EQ(RunTool({ "sgdisk", "-n", "1:2048:+16M", "-t", "1:8300", disk }).exitCode, 0);
    catalog.Use(dir, { disk });
    CDrive* d = Drive();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DriveKindGpt);
    CRegion* free = RegionAt(17 * kMiB);
    ASSERT_NE(free, nullptr);
    // The caller passes an MBR type byte on a GPT disk too; the checks below expect 0x07 to have
    // become the GUID of a basic data partition.
    ASSERT_EQ(lib->CreatePartition(free, 16 * kMiB, 0x07, 0, nullptr), native::STATUS_SUCCESS);
    const std::string verify = RunTool({ "sgdisk", "-v", disk }).output;
    // sgdisk -v also checks checksums and the backup table at the disk's end, so an update of the
    // primary table alone would fail here.
    EXPECT_NE(verify.find("No problems found"), std::string::npos) << verify;
    const std::string info = RunTool({ "sgdisk", "-i", "2", disk }).output;
    EXPECT_NE(info.find("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos) << info;
    EXPECT_NE(info.find("First sector: 34816"), std::string::npos) << info;
    EXPECT_NE(info.find("Unknown Volume"), std::string::npos) << info;
}

TEST_F(PartitionTest, CreateOverAUsedEntryIsRefusedUnwritten)
{
    const std::string disk = Disk(
        128 * kMiB, Layout(128 * kMiB, { Part(kMiB, 16 * kMiB, 0x83), {}, Part(33 * kMiB, 16 * kMiB, 0x83) }, {}));
    // the disk's bytes with its holes told apart: the refusal writes nothing, not even zeros
    const std::string before = testing_support::FileDataPicture(disk);
    basement::CUString name(test_support::Wide(disk).c_str());
    native::HANDLE h = nullptr;
    native::UNICODE_STRING u = name.AsUnicodeString();
    native::IO_STATUS_BLOCK iosb {};
    // The handle is opened for writing and passed to the native function directly, so the refusal
    // has to come from there and cannot be blamed on missing access.
    ASSERT_EQ(
        native::NtOpenFile(&h, native::GENERIC_READ | native::GENERIC_WRITE, &u, &iosb, 7, 0), native::STATUS_SUCCESS);
    // With partitions at 1 to 17 and 33 to 49 MiB, the four tries have the same start as the
    // first, lie inside the first, run from 17 to 37 MiB, and lie inside the third.
    const uint64_t starts[] = { kMiB, 9 * kMiB, 17 * kMiB /* runs into the third */, 40 * kMiB };
    const uint64_t lengths[] = { 8 * kMiB, 8 * kMiB, 20 * kMiB, 8 * kMiB };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(CStorageLib::CreatePartitionNative(h, starts[i], lengths[i], 0x83), native::STATUS_UNSUCCESSFUL) << i;
        EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    }
    native::NtClose(h);
    EXPECT_TRUE(testing_support::FileDataPicture(disk) == before);
}

TEST_F(PartitionTest, CreateChecksLengthAlignmentAndType)
{
    const std::string disk = Disk(128 * kMiB, Layout(128 * kMiB, { Part(kMiB, 16 * kMiB, 0x83) }));
    CRegion* tail = RegionAt(17 * kMiB);
    ASSERT_NE(tail, nullptr);
    const uint64_t unit = Drive()->GetAlignmentUnit();
    // One byte less than the alignment unit is refused when only a part of the free region is
    // asked for.
    EXPECT_EQ(lib->CreatePartition(tail, unit - 1, 0x83, 0, nullptr), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    EXPECT_EQ(Listed(disk).size(), 1u);

    // a place of 4 MiB in the free region (a restored partition put back where it was) is
    // taken whole, though smaller than the unit; the table is left as it was
    CRegion place(tail->start + 8 * kMiB, 4 * kMiB, tail->flags, tail->driveNumber);
    // The region is built by hand and belongs to no list of the library, so it is given the owner
    // of the free region it lies in.
    place.SetOwner(tail->GetOwner());
    ASSERT_EQ(lib->CreatePartition(&place, place.length, 0x83, 0, nullptr), native::STATUS_SUCCESS);
    auto small = Listed(disk);
    ASSERT_EQ(small.size(), 2u) << Dump(disk);
    // 17 + 8 = 25 MiB: neither the start nor the length of the place was rounded.
    EXPECT_EQ(small[1].start * 512, 25 * kMiB);
    EXPECT_EQ(small[1].size * 512, 4 * kMiB);
    CRegion* freed = nullptr;
    // Deleting it makes the space from 17 MiB to the disk's end free in one piece again, which the
    // next step needs.
    ASSERT_EQ(lib->DeletePartition(RegionAt(25 * kMiB), &freed), native::STATUS_SUCCESS);
    // Looked up again instead of using the earlier pointer, as the regions have changed since.
    tail = RegionAt(17 * kMiB);
    ASSERT_NE(tail, nullptr);

    // the whole free region at the disk's end: the partition ends there
    CVolume* created = nullptr;
    ASSERT_EQ(lib->CreatePartition(tail, tail->length, 0x05, u'E', &created), native::STATUS_SUCCESS);
    EXPECT_EQ(created, nullptr); // an extended partition is no volume
    auto listed = Listed(disk);
    ASSERT_EQ(listed.size(), 2u) << Dump(disk);
    EXPECT_EQ(listed[1].type, "5");
    // The end stays at 128 MiB although this is no cylinder boundary; moving it up to the next one
    // would run past the disk.
    EXPECT_EQ((listed[1].start + listed[1].size) * 512, 128 * kMiB);
}

TEST_F(PartitionTest, LettersOnCreateAndChange)
{
    Disk(128 * kMiB, Layout(128 * kMiB, { Part(kMiB, 16 * kMiB, 0x83) }));
    CRegion* tail = RegionAt(17 * kMiB);
    ASSERT_NE(tail, nullptr);
    CVolume* created = nullptr;
    // The letter is given in lower case and expected back as a capital, both in the volume and in
    // the saved table.
    ASSERT_EQ(lib->CreatePartition(tail, 16 * kMiB, 0x83, u'e', &created), native::STATUS_SUCCESS);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->driveLetter, u'E');
    // The letter must also be in the state directory's file, not just in the volume object.
    std::ifstream table(dir.path() / "state" / "letters.tab");
    const std::string text { std::istreambuf_iterator<char>(table), {} };
    EXPECT_NE(text.find("E:"), std::string::npos) << text;

    // A digit is no drive letter; the refusal must come with an error code as well as a status.
    EXPECT_EQ(lib->SetDriveLetter(created, u'5'), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    EXPECT_EQ(lib->SetDriveLetter(nullptr, u'F'), native::STATUS_INVALID_PARAMETER);
    ASSERT_EQ(lib->SetDriveLetter(created, u'G'), native::STATUS_SUCCESS);
    EXPECT_EQ(created->driveLetter, u'G');
}

TEST_F(PartitionTest, DeletingTheMiddlePrimaryGivesBackItsPlace)
{
    const std::string disk = Disk(128 * kMiB,
        Layout(128 * kMiB,
            { Part(kMiB, 16 * kMiB, 0x83), Part(17 * kMiB, 16 * kMiB, 0x83), Part(33 * kMiB, 16 * kMiB, 0x83) }));
    CRegion* freed = nullptr;
    ASSERT_EQ(lib->DeletePartition(RegionAt(17 * kMiB), &freed), native::STATUS_SUCCESS);
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(freed->start, 17 * kMiB);
    // Exactly the partition's own 16 MiB, as used partitions on both sides leave no free space to
    // join it with.
    EXPECT_EQ(freed->length, 16 * kMiB);
    EXPECT_EQ(freed->flags, RegionFree);
    const auto listed = Listed(disk);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].number, 1u);
    // The slot is emptied and the entries behind it do not move up, so the last partition is still
    // number 3.
    EXPECT_EQ(listed[1].number, 3u);
    EXPECT_EQ(lib->DeletePartition(nullptr, nullptr), native::STATUS_INVALID_PARAMETER);
}

TEST_F(PartitionTest, GrowIntoFreeSpaceButNotPastTheNext)
{
    // The partitions lie at 1 to 17 and 33 to 49 MiB, which leaves 16 MiB to grow into behind the
    // first.
    const std::string disk
        = Disk(128 * kMiB, Layout(128 * kMiB, { Part(kMiB, 16 * kMiB, 0x83), Part(33 * kMiB, 16 * kMiB, 0x83) }));
    CRegion* first = RegionAt(kMiB);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetVolume(), nullptr);
    ASSERT_EQ(lib->GrowPartition(first->GetVolume(), 8 * kMiB), native::STATUS_SUCCESS);
    // 16 + 8 = 24 MiB exactly: unlike the end in a creation, growth is not moved to a cylinder
    // boundary.
    EXPECT_EQ(Listed(disk)[0].size, 24 * kMiB / 512);

    const std::string before = testing_support::FileDataPicture(disk);
    first = RegionAt(kMiB);
    // 8 MiB of the gap are left, so this is one sector too many. The whole request is refused and
    // not cut down to what fits.
    EXPECT_EQ(lib->GrowPartition(first->GetVolume(), 8 * kMiB + 512), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    EXPECT_TRUE(testing_support::FileDataPicture(disk) == before);
    // the last one may grow to the disk's end, not beyond
    CRegion* second = RegionAt(33 * kMiB);
    // The second partition ends at 49 MiB, and 128 - 49 = 79 MiB remain, so 80 is too much and 79
    // just fits.
    EXPECT_EQ(lib->GrowPartition(second->GetVolume(), 80 * kMiB), native::STATUS_INVALID_PARAMETER);
    ASSERT_EQ(lib->GrowPartition(second->GetVolume(), 79 * kMiB), native::STATUS_SUCCESS);
    EXPECT_EQ((Listed(disk)[1].start + Listed(disk)[1].size) * 512, 128 * kMiB);
}

TEST_F(PartitionTest, InitializeMbrWritesOurBootCodeAndSignature)
{
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    catalog.Use(dir, { disk });
    ASSERT_EQ(lib->InitializeDiskMbr(Drive()), native::STATUS_SUCCESS);
    const std::string dump = Dump(disk);
    EXPECT_NE(dump.find("label: dos"), std::string::npos) << dump;
    // No "start=" in the dump means that none of the fixture's partitions survived.
    EXPECT_EQ(dump.find("start="), std::string::npos) << dump;
    const std::string sector = Bytes(disk, 0, 512);
    const auto& code = native::layout::BootCode();
    EXPECT_EQ(std::memcmp(sector.data(), code.data(), code.size()), 0);
    // The disk signature is stored at byte 440 in little-endian order; sfdisk prints the same
    // number as the label id, so the two readings must agree.
    const uint32_t signature = rtl::GetLe32(reinterpret_cast<const uint8_t*>(sector.data()) + 440);
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", signature);
    EXPECT_NE(dump.find(std::string("label-id: ") + id), std::string::npos) << dump;
    // 0x55 and 0xAA close the sector; without them it does not count as a boot record.
    EXPECT_EQ(uint8_t(sector[510]), 0x55);
    EXPECT_EQ(uint8_t(sector[511]), 0xAA);
    EXPECT_EQ(lib->InitializeDiskMbr(nullptr), native::STATUS_INVALID_PARAMETER);
}

TEST_F(PartitionTest, InitializeGptTwiceGivesTwoDiskIds)
{
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    catalog.Use(dir, { disk });
    std::string ids[2];
    // The first round turns an MBR disk into GPT, the second initializes a disk that is GPT
    // already; both must give a table sgdisk accepts.
    for (auto& id : ids) {
        ASSERT_EQ(lib->InitializeDiskGpt(Drive()), native::STATUS_SUCCESS);
        const std::string verify = RunTool({ "sgdisk", "-v", disk }).output;
        EXPECT_NE(verify.find("No problems found"), std::string::npos) << verify;
        const std::string print = RunTool({ "sgdisk", "-p", disk }).output;
        std::smatch m;
        // Captures the GUID behind sgdisk's label, so the two rounds can be compared at the end.
        ASSERT_TRUE(std::regex_search(print, m, std::regex("Disk identifier \\(GUID\\): (\\S+)"))) << print;
        id = m[1];
        EXPECT_EQ(Drive()->kind, DriveKindGpt);
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(PartitionTest, BootCodeOnlyOverAnEmptyFirstByte)
{
    const std::string disk = Disk(64 * kMiB, Layout(64 * kMiB, { Part(kMiB, 16 * kMiB, 0x83) }));
    // someone's boot code starts the sector
    {
        // Opened for reading and writing, the file is not truncated, so one byte changes and the
        // table stays. The stream closes at the end of the block, which puts the byte on disk
        // before it is read back.
        std::fstream f(disk, std::ios::in | std::ios::out | std::ios::binary);
        f.put(char(0xEB));
    }
    const std::string before = Bytes(disk, 0, 4096);
    // Finding the first byte in use counts as success: the call leaves the sector alone and
    // reports no error.
    EXPECT_EQ(lib->WriteBootCode(Drive()->GetDeviceName()), native::STATUS_SUCCESS);
    EXPECT_TRUE(Bytes(disk, 0, 4096) == before);
    EXPECT_EQ(lib->WriteBootCode(basement::CUString()), native::STATUS_INVALID_PARAMETER);
}

TEST_F(PartitionTest, ClearLeavesAnEmptyTableWithANewSignature)
{
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    catalog.Use(dir, { disk });
    ASSERT_EQ(lib->ClearDrive(Drive()), native::STATUS_SUCCESS);
    const std::string dump = Dump(disk);
    EXPECT_NE(dump.find("label: dos"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("start="), std::string::npos) << dump;
    EXPECT_EQ(dump.find("label-id: 0x1234abcd"), std::string::npos) << dump;
    // The library's own view must be empty too, not just the table on the disk.
    EXPECT_TRUE(Drive()->GetVolumeList().empty());
}

TEST(PartitionWipe, BlocksAndRest)
{
    // 300 KiB are one block of 256 KiB and a rest of 44 KiB. 6 GiB are 24576 full blocks, a length
    // that does not fit into 32 bits.
    struct Case
    {
        uint64_t length;
        size_t writes;
        uint32_t last;
    } cases[] = {
        { 100 * 1024, 1, 100 * 1024 },
        { 300 * 1024, 2, 44 * 1024 },
        { 6ull << 30, 24576, 262144 },
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> writes;
        // The clock stands still, so no time passes for progress and the case is about the block
        // sizes alone.
        uint64_t clock = 0;
        // A length below 256 KiB becomes the block size itself, so 100 KiB go out in a single
        // write.
        const uint32_t block = static_cast<uint32_t>(std::min<uint64_t>(262144, c.length));
        ASSERT_EQ(CStorageLib::WipeBlocks(
                      c.length, block,
                      [&](uint32_t bytes) {
                          writes.push_back(bytes);
                          return native::STATUS_SUCCESS;
                      },
                      [&] { return clock; }),
            native::STATUS_SUCCESS);
        EXPECT_EQ(writes.size(), c.writes) << c.length;
        EXPECT_EQ(writes.back(), c.last) << c.length;
    }
}

TEST(PartitionWipe, ProgressOnceASecondAndCancel)
{
    for (bool cancel : { false, true }) {
        Client client(cancel);
        // The client is set for the whole process and lives on this loop's stack, so it is taken
        // out again below before it goes out of scope.
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        basement::CErrorInformation::GetInstance().Reset();
        uint64_t clock = 0, written = 0;
        // each block takes 300 ms: a report every fourth block
        const NTSTATUS s = CStorageLib::WipeBlocks(
            40 * 262144ull, 262144,
            [&](uint32_t bytes) {
                written += bytes;
                return native::STATUS_SUCCESS;
            },
            [&] { return clock += 300; });
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        if (cancel) {
            EXPECT_EQ(s, native::STATUS_UNSUCCESSFUL);
            EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorCancelled);
            // The first report already asks to cancel, and none may follow it.
            EXPECT_EQ(client.reports.size(), 1u);
            // The wipe stops partway, so what was written before the cancellation stays written.
            EXPECT_LT(written, 40 * 262144ull);
        } else {
            EXPECT_EQ(s, native::STATUS_SUCCESS);
            // 40 blocks with a report after every fourth give 10 reports.
            EXPECT_EQ(client.reports.size(), 10u);
            for (const auto& r : client.reports)
                EXPECT_EQ(r.first, 10);
            EXPECT_EQ(client.reports.front().second, 10); // 4 of 40 blocks
        }
    }
}

TEST_F(PartitionTest, WipeFillsTheVolumeOnly)
{
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    catalog.Use(dir, { disk });
    const auto& fat = testing_support::MbrFixturePartitions()[0];
    // The fixture counts in sectors, the regions and Bytes in bytes.
    const uint64_t start = fat.startSector * 512, length = fat.sectors * 512;
    const std::string before = Bytes(disk);
    CRegion* region = RegionAt(start);
    ASSERT_NE(region, nullptr);
    // A fill byte other than zero tells wiped space from space that was empty before.
    ASSERT_EQ(lib->WipeArea(nullptr, nullptr, region, 0xA5), native::STATUS_SUCCESS);
    const std::string after = Bytes(disk);
    EXPECT_TRUE(after.substr(start, length) == std::string(length, char(0xA5)));
    // Everything in front of and behind the partition must be unchanged, which catches a write
    // that starts too early or runs past the end.
    EXPECT_TRUE(after.substr(0, start) == before.substr(0, start));
    EXPECT_TRUE(after.substr(start + length) == before.substr(start + length));
    EXPECT_EQ(lib->WipeArea(nullptr, nullptr, nullptr, 0), native::STATUS_INVALID_PARAMETER);
}

// what a restore into free space beside three primaries does: an extended partition over
// the rest of the disk, then a logical one a track into it
TEST_F(PartitionTest, ExtendedAndLogicalBesideThreePrimaries)
{
    const std::string disk = Disk(256 * kMiB,
        Layout(256 * kMiB,
            { Part(kMiB, 16 * kMiB, 0x83), Part(17 * kMiB, 16 * kMiB, 0x83), Part(33 * kMiB, 16 * kMiB, 0x07) }));
    CRegion* tail = RegionAt(49 * kMiB);
    ASSERT_NE(tail, nullptr);
    // Three slots are taken, so the extended partition gets the fourth and covers 49 to 256 MiB.
    ASSERT_EQ(lib->CreatePartition(tail, tail->length, 0x0F, 0, nullptr), native::STATUS_SUCCESS);
    // The first track of the extended partition is kept for its record, so the free space inside
    // begins at 49 MiB + 32256 bytes.
    CRegion* inside = RegionAt(49 * kMiB + kTrack);
    ASSERT_NE(inside, nullptr) << ::testing::PrintToString(test_support::Rows(*Drive()));
    EXPECT_EQ(inside->flags, RegionFree | RegionInExtended);
    CVolume* created = nullptr;
    ASSERT_EQ(lib->CreatePartition(inside, 32 * kMiB, 0x83, 0, &created), native::STATUS_SUCCESS);
    const auto listed = Listed(disk);
    ASSERT_EQ(listed.size(), 5u) << Dump(disk);
    EXPECT_EQ(listed[3].type, "f");
    EXPECT_EQ((listed[3].start + listed[3].size) * 512, 256 * kMiB);
    EXPECT_EQ(listed[4].number, 5u);
    // The data starts exactly where the free region began: the track for the first record was
    // already left out, and no second one is added.
    EXPECT_EQ(listed[4].start * 512, 49 * kMiB + kTrack);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRegionList().front()->flags, RegionPartition | RegionInExtended);
    // the extended partition goes only once its logical one is gone
    EXPECT_EQ(lib->DeletePartition(RegionAt(49 * kMiB), nullptr), native::STATUS_UNSUCCESSFUL);
    // The order matters: with the logical gone the extended partition is empty and can be deleted
    // in turn.
    ASSERT_EQ(lib->DeletePartition(RegionAt(49 * kMiB + kTrack), nullptr), native::STATUS_SUCCESS);
    ASSERT_EQ(lib->DeletePartition(RegionAt(49 * kMiB), nullptr), native::STATUS_SUCCESS);
    EXPECT_EQ(Listed(disk).size(), 3u) << Dump(disk);
}

TEST_F(PartitionTest, GptDeleteAndClear)
{
    const std::string disk = (dir.path() / "g.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "128M", disk }).exitCode, 0);
    // The partitions follow one another at 1, 17 and 33 MiB, which are the sectors 2048, 34816 and
    // 67584.
    ASSERT_EQ(RunTool({ "sgdisk", "-n", "1:2048:+16M", "-n", "2:0:+16M", "-n", "3:0:+16M", disk }).exitCode, 0);
    catalog.Use(dir, { disk });
    ASSERT_EQ(lib->DeletePartition(RegionAt(17 * kMiB), nullptr), native::STATUS_SUCCESS);
    std::string print = RunTool({ "sgdisk", "-p", disk }).output;
    EXPECT_NE(print.find("   1            2048"), std::string::npos) << print;
    // The blanks around the number are the columns of sgdisk's listing; they keep a 2 inside a
    // sector number from matching.
    EXPECT_EQ(print.find("   2  "), std::string::npos) << print;
    EXPECT_NE(print.find("   3           67584"), std::string::npos) << print; // keeps its number
    EXPECT_NE(RunTool({ "sgdisk", "-v", disk }).output.find("No problems found"), std::string::npos);
    ASSERT_EQ(lib->ClearDrive(Drive()), native::STATUS_SUCCESS);
    print = RunTool({ "sgdisk", "-p", disk }).output;
    EXPECT_EQ(print.find("   1  "), std::string::npos) << print;
    EXPECT_NE(RunTool({ "sgdisk", "-v", disk }).output.find("No problems found"), std::string::npos);
    // Clearing empties the table but keeps its style, so the disk is still GPT and not turned into
    // MBR.
    EXPECT_EQ(Drive()->kind, DriveKindGpt);
}

// a basic disk keeps its partitions: only boot code goes into an empty first byte
TEST_F(PartitionTest, RevertToBasicWritesOnlyBootCode)
{
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    catalog.Use(dir, { disk });
    const auto before = Listed(disk);
    // Everything behind the first sector; the first one is left out because the boot code is
    // written there.
    const std::string rest = Bytes(disk, 512);
    ASSERT_EQ(lib->RevertDiskToBasic(Drive()), native::STATUS_SUCCESS);
    const auto& code = native::layout::BootCode();
    EXPECT_EQ(std::memcmp(Bytes(disk, 0, code.size()).data(), code.data(), code.size()), 0);
    const auto after = Listed(disk);
    ASSERT_EQ(after.size(), before.size());
    // Boot code and table share the first sector, so the entries are compared to show that writing
    // the one left the other intact.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i].start == before[i].start && after[i].size == before[i].size) << i;
    EXPECT_TRUE(Bytes(disk, 512) == rest);
    EXPECT_EQ(lib->RevertDiskToBasic(nullptr), native::STATUS_INVALID_PARAMETER);
}

// one process clearing the drive and building a table with an extended partition again
// and again: every clearing leaves no extended partition for the next creation
TEST_F(PartitionTest, RepeatedClearAndCreateInOneProcess)
{
    const std::string disk = Disk(256 * kMiB, Layout(256 * kMiB, { Part(kMiB, 16 * kMiB, 0x83) }, { 16 * kMiB }));
    // The layout from Disk already has an extended partition with a logical one, so the first
    // clearing has a chain to remove as well.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(lib->ClearDrive(Drive()), native::STATUS_SUCCESS);
        DriveLayout l;
        ASSERT_EQ(native::layout::ReadDriveLayout(disk, l), native::STATUS_SUCCESS);
        // Goes through all entries read, not just the four of the MBR, so an extended record still
        // reachable from the table would be noticed.
        for (const auto& e : l.entries)
            EXPECT_EQ(e.length, 0u) << Dump(disk);
        CRegion* free = nullptr;
        for (CRegion* r : Drive()->GetRegionList())
            if ((r->flags & RegionFree) && !free)
                free = r;
        ASSERT_NE(free, nullptr);
        ASSERT_EQ(lib->CreatePartition(free, 16 * kMiB, 0x83, 0, nullptr), native::STATUS_SUCCESS) << Dump(disk);
        CRegion* rest = nullptr;
        // The last free region starting behind 16 MiB is taken, which is the space behind the
        // partition just created; there is no extended partition yet that could hold another.
        for (CRegion* r : Drive()->GetRegionList())
            if ((r->flags & RegionFree) && r->start > 16 * kMiB)
                rest = r;
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(lib->CreatePartition(rest, 64 * kMiB, 0x05, 0, nullptr), native::STATUS_SUCCESS) << Dump(disk);
        CRegion* inside = nullptr;
        // Both flags and no others: free space outside the extended partition would make the next
        // creation a primary one.
        for (CRegion* r : Drive()->GetRegionList())
            if (r->flags == (RegionFree | RegionInExtended))
                inside = r;
        ASSERT_NE(inside, nullptr) << Dump(disk);
        ASSERT_EQ(lib->CreatePartition(inside, 16 * kMiB, 0x83, 0, nullptr), native::STATUS_SUCCESS) << Dump(disk);
        ASSERT_EQ(Listed(disk).size(), 3u) << Dump(disk);
    }
}
