// The write half of the drive layout on image files, checked by sfdisk and sgdisk.
#include "platform/native/layout/DriveLayout.h"

#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace native;
using namespace native::layout;
using namespace testing_support;

namespace {

// All in bytes: a track is 63 * 512 = 32256. Divide by kSector to compare with sfdisk, which
// counts in sectors.
constexpr uint64_t kSector = 512, kTrack = 63 * kSector, kMiB = 1 << 20;

std::string Dump(const std::string& disk)
{
    return RunTool({ "sfdisk", "--dump", disk }).output;
}

// an empty sparse disk file
std::string EmptyDisk(const TempDir& dir, const std::string& name, uint64_t bytes)
{
    const std::string path = (dir.path() / name).string();
    // The file has to exist first, since truncate() does not create one. It then grows the file
    // without writing data, and the new range reads as zeros.
    std::ofstream(path).close();
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    return path;
}

LayoutEntry Part(uint64_t start, uint64_t length, uint8_t type)
{
    LayoutEntry e;
    e.start = start;
    e.length = length;
    e.type = type;
    // An extended partition only holds other partitions, so it is not marked as a recognised
    // volume.
    e.recognised = !IsContainerType(type);
    return e;
}

// a 64 MiB MBR layout: one primary, an extended partition from 8 MiB with logicals of
// the sizes given, each one track behind its record, the records linked in order
DriveLayout ChainLayout(const std::vector<uint64_t>& logicals)
{
    DriveLayout l;
    l.style = Style::Mbr;
    l.signature = 0x0badcafe;
    // The first four entries are the MBR's slots, and each record adds four more. Logical i is
    // therefore entry 4 + 4i and its link entry 5 + 4i, which the tests rely on when they change a
    // single entry.
    l.entries = { Part(kMiB, 7 * kMiB, 0x83), Part(8 * kMiB, 56 * kMiB, 0x05), {}, {} };
    uint64_t record = 8 * kMiB;
    for (size_t i = 0; i < logicals.size(); ++i) {
        l.entries.push_back(Part(record + kTrack, logicals[i], 0x83));
        const uint64_t next = record + kTrack + logicals[i];
        // A link covers the next record's track and its partition, 63 + 8192 sectors for 4 MiB,
        // and its start is an absolute byte position. The last record gets an empty slot, which
        // ends the chain.
        l.entries.push_back(i + 1 < logicals.size() ? Part(next, kTrack + logicals[i + 1], 0x05) : LayoutEntry {});
        l.entries.push_back({});
        l.entries.push_back({});
        // The next record begins right where this logical ends. The sizes are not checked here:
        // the caller must keep their sum, with a track for each, within the 56 MiB of the extended
        // partition.
        record = next;
    }
    return l;
}

} // namespace

TEST(LayoutWrite, MbrFixtureWrittenBackAsRead)
{
    TempDir dir;
    std::string why;
    const std::string img = MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!img.empty() && HaveTool("sfdisk"), why);
    // Taken before the write, as the same image is overwritten in place and would otherwise be
    // compared with itself.
    const std::string before = Dump(img);
    DriveLayout layout;
    ASSERT_EQ(ReadDriveLayout(img, layout), STATUS_SUCCESS);
    ASSERT_EQ(SetDriveLayout(img, layout), STATUS_SUCCESS);
    EXPECT_EQ(Dump(img), before);
    DriveLayout again;
    ASSERT_EQ(ReadDriveLayout(img, again), STATUS_SUCCESS);
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same counter.
    ASSERT_EQ(again.entries.size(), layout.entries.size());
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        EXPECT_EQ(again.entries[i].start, layout.entries[i].start) << i;
        EXPECT_EQ(again.entries[i].length, layout.entries[i].length) << i;
        EXPECT_EQ(again.entries[i].type, layout.entries[i].type) << i;
    }
}

TEST(LayoutWrite, ChainOfRecordsEachOneTrackBeforeItsPartition)
{
    TempDir dir;
    HALVARD_SKIP_UNLESS(HaveTool("sfdisk"), "sfdisk missing");
    const std::string img = EmptyDisk(dir, "d.img", 64 * kMiB);
    // Signature 1 is only a placeholder on the fresh disk. The layout brings 0x0badcafe, so
    // finding that in the dump proves that SetDriveLayout writes the signature as well.
    ASSERT_EQ(CreateDisk(img, MbrDisk { 1 }), STATUS_SUCCESS);
    DriveLayout l = ChainLayout({ 4 * kMiB, 4 * kMiB, 4 * kMiB });
    l.entries[0].boot = true;
    ASSERT_EQ(SetDriveLayout(img, l), STATUS_SUCCESS);
    const std::string dump = Dump(img);
    EXPECT_NE(dump.find("label-id: 0x0badcafe"), std::string::npos) << dump;
    // In sectors, 1 MiB is 2048 and 7 MiB is 7 * 2048 = 14336.
    EXPECT_NE(dump.find("start=        2048, size=       14336, type=83, bootable"), std::string::npos) << dump;
    // 8 MiB + one track; every next one a track behind the previous end
    const uint64_t firsts[] = { 16447, 16447 + 8192 + 63, 16447 + 2 * (8192 + 63) };
    for (uint64_t first : firsts)
        EXPECT_NE(dump.find("start=" + std::string(12 - std::to_string(first).size(), ' ') + std::to_string(first)
                      + ", size=        8192, type=83"),
            std::string::npos)
            << first << "\n"
            << dump;
    DriveLayout back;
    ASSERT_EQ(ReadDriveLayout(img, back), STATUS_SUCCESS);
    // Four slots in the MBR and four in each of the three records.
    EXPECT_EQ(back.entries.size(), 16u);
    EXPECT_EQ(back.entries[8].start, 8 * kMiB + kTrack + 4 * kMiB + kTrack);
    // Counted from the partition's own record, one track earlier, although the start itself is
    // absolute.
    EXPECT_EQ(back.entries[8].hiddenSectors, 63u);
}

TEST(LayoutWrite, LayoutsThatAreNoChainAreRefusedUnwritten)
{
    TempDir dir;
    const std::string img = EmptyDisk(dir, "d.img", 64 * kMiB);
    // A valid table with signature 7 is the state to preserve. ChainLayout uses another signature,
    // so even a write of the first sector alone would show in the comparison.
    ASSERT_EQ(CreateDisk(img, MbrDisk { 7 }), STATUS_SUCCESS);
    // the disk's bytes with its holes told apart: a refused change writes nothing, not even zeros
    const std::string before = FileDataPicture(img);
    struct Case
    {
        const char* what;
        DriveLayout layout;
    };
    std::vector<Case> cases;
    {
        DriveLayout l = ChainLayout({ 4 * kMiB });
        // 4 MiB lies inside the primary partition, before the extended one begins at 8 MiB.
        l.entries[4].start = 4 * kMiB; // a logical outside the extended partition
        cases.push_back({ "logical outside", l });
    }
    {
        DriveLayout l = ChainLayout({ 4 * kMiB, 4 * kMiB });
        // Entry 5 is the link of the first record. Followed as given, it would lead to the same
        // record again without end.
        l.entries[5].start = 8 * kMiB; // a link back to the first record
        cases.push_back({ "loop", l });
    }
    {
        DriveLayout l = ChainLayout({});
        // It starts at 1 MiB, so it would end at 65 MiB on a disk of 64.
        l.entries[0].length = 64 * kMiB; // past the disk's end
        cases.push_back({ "past end", l });
    }
    {
        DriveLayout l = ChainLayout({ 4 * kMiB });
        // The four entries of the record stay in the list, but no slot of the MBR leads to them
        // any more.
        l.entries[1] = {}; // a record without an extended partition
        cases.push_back({ "no container", l });
    }
    {
        DriveLayout l = ChainLayout({ 4 * kMiB });
        // The entry removed is an empty one, so seven entries instead of eight are the only thing
        // wrong.
        l.entries.pop_back(); // not groups of four
        cases.push_back({ "ragged", l });
    }
    // The cases share one image and one picture of it, so a case that did write would make the
    // later ones fail too.
    for (const auto& c : cases) {
        EXPECT_EQ(SetDriveLayout(img, c.layout), STATUS_INVALID_PARAMETER) << c.what;
        EXPECT_TRUE(FileDataPicture(img) == before) << c.what;
    }
}

TEST(LayoutWrite, GptTablesPassSgdiskWithTheirIds)
{
    TempDir dir;
    HALVARD_SKIP_UNLESS(HaveTool("sgdisk"), "sgdisk missing");
    const std::string img = EmptyDisk(dir, "g.img", 64 * kMiB);
    Guid diskId {};
    ASSERT_TRUE(GuidFromText("0A0B0C0D-1111-2222-3333-444455556666", diskId));
    ASSERT_EQ(CreateDisk(img, GptDisk { diskId }), STATUS_SUCCESS);
    DriveLayout l;
    // The layout read here brings the disk's GUID along and goes back with one entry added. That
    // is how the id given to CreateDisk is still there after SetDriveLayout.
    ASSERT_EQ(ReadDriveLayout(img, l), STATUS_SUCCESS);
    EXPECT_EQ(l.style, Style::Gpt);
    EXPECT_EQ(l.diskGuid, diskId);
    EXPECT_TRUE(l.entries.empty());

    LayoutEntry e;
    e.start = kMiB;
    e.length = 16 * kMiB;
    // The number picks the slot in the table, not the place in the list: the only entry of the
    // list still lands in slot 2.
    e.number = 2; // slot 2, slot 1 left empty
    ASSERT_TRUE(GuidFromText("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", e.typeGuid));
    ASSERT_TRUE(GuidFromText("12345678-9ABC-DEF0-1234-56789ABCDEF0", e.uniqueGuid));
    e.name = u"Daten";
    l.entries.push_back(e);
    ASSERT_EQ(SetDriveLayout(img, l), STATUS_SUCCESS);

    // sgdisk's verification covers the checksums of headers and tables and whether the main and
    // backup copies agree, which reading back with our own code could not show independently.
    const ToolResult verify = RunTool({ "sgdisk", "-v", img });
    EXPECT_NE(verify.output.find("No problems found"), std::string::npos) << verify.output;
    const std::string info = RunTool({ "sgdisk", "-i", "2", img }).output;
    EXPECT_NE(info.find("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos) << info;
    EXPECT_NE(info.find("12345678-9ABC-DEF0-1234-56789ABCDEF0"), std::string::npos) << info;
    EXPECT_NE(info.find("'Daten'"), std::string::npos) << info;
    EXPECT_NE(RunTool({ "sgdisk", "-p", img }).output.find("0A0B0C0D-1111-2222-3333-444455556666"), std::string::npos);
    DriveLayout back;
    ASSERT_EQ(ReadDriveLayout(img, back), STATUS_SUCCESS);
    // The empty slot 1 is not reported, so the list has one entry and only its number tells the
    // slot.
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].number, 2u);
}

// The tables a disk that exists only as a view shows (the mount service's), made in memory
// and put at both ends of a file: sgdisk finds no problem, the backup alone serves too, and
// an entry outside the usable sectors makes no table.
TEST(LayoutWrite, GptTablesMadeInMemoryPassSgdisk)
{
    TempDir dir;
    HALVARD_SKIP_UNLESS(HaveTool("sgdisk"), "sgdisk missing");
    constexpr uint64_t kDisk = 64 * kMiB;
    DriveLayout l;
    l.style = Style::Gpt;
    ASSERT_TRUE(GuidFromText("0A0B0C0D-1111-2222-3333-444455556666", l.diskGuid));
    LayoutEntry data;
    data.start = kMiB;
    data.length = 16 * kMiB;
    data.typeGuid = GptType::kBasicData;
    ASSERT_TRUE(GuidFromText("12345678-9ABC-DEF0-1234-56789ABCDEF0", data.uniqueGuid));
    // A GPT name has room for 36 UTF-16 units. This one is longer and must be cut, not refused:
    // sgdisk is expected to show it up to "länger is".
    data.name = u"Daten mit einem Namen, der länger ist als sechsunddreißig Zeichen";
    LayoutEntry linux; // no type: Linux data
    linux.start = 17 * kMiB;
    // Starts where the first partition ends, 1 + 16 MiB, and runs up to the last 33 sectors, which
    // belong to the backup. This is the largest end Encode may accept.
    linux.length = kDisk - 17 * kMiB - 33 * kSector;
    linux.uniqueGuid = data.uniqueGuid;
    // Partition ids must differ within a table, and one flipped bit is enough for that.
    linux.uniqueGuid[0] ^= 1;
    // Neither entry sets a number, so their order gives the slots, 1 and 2, that sgdisk is asked
    // for below.
    l.entries = { data, linux };

    std::vector<uint8_t> head, tail;
    ASSERT_EQ(GptCodec::Encode(l, kDisk, kSector, head, tail), STATUS_SUCCESS);
    // One sector for the protective MBR, one for the header and 32 for the table, 128 entries of
    // 128 bytes. The tail has no MBR, hence 33.
    ASSERT_EQ(head.size(), 34 * kSector);
    ASSERT_EQ(tail.size(), 33 * kSector);
    for (const bool backupOnly : { false, true }) {
        SCOPED_TRACE(backupOnly);
        const std::string img = EmptyDisk(dir, backupOnly ? "b.img" : "g.img", kDisk);
        {
            // Opening for both reading and writing keeps the file's size; output alone would cut
            // it to nothing. The block closes the stream, so the data is in the file before sgdisk
            // opens it.
            std::fstream f(img, std::ios::in | std::ios::out | std::ios::binary);
            // the backup alone: the first header's sector stays empty
            f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(backupOnly ? kSector : head.size()));
            // The tail must end exactly at the disk's end, because the backup header is looked for
            // in the last sector: 131072 - 33 = sector 131039.
            f.seekp(std::streamoff(kDisk - tail.size()));
            f.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
        }
        const ToolResult verify = RunTool({ "sgdisk", "-v", img });
        if (!backupOnly) {
            EXPECT_NE(verify.output.find("No problems found"), std::string::npos) << verify.output;
        }
        const std::string info = RunTool({ "sgdisk", "-i", "1", img }).output;
        EXPECT_NE(info.find("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos) << info;
        EXPECT_NE(info.find("12345678-9ABC-DEF0-1234-56789ABCDEF0"), std::string::npos) << info;
        EXPECT_NE(info.find("'Daten mit einem Namen, der länger is'"), std::string::npos) << info;
        EXPECT_NE(RunTool({ "sgdisk", "-i", "2", img }).output.find("0FC63DAF-8483-4772-8E79-3D69D8477DE4"),
            std::string::npos);
        EXPECT_NE(
            RunTool({ "sgdisk", "-p", img }).output.find("0A0B0C0D-1111-2222-3333-444455556666"), std::string::npos);
    }

    const struct
    {
        const char* what;
        uint64_t start, length, disk;
    } refused[] = {
        { "over the first table", 33 * kSector, kMiB, kDisk },
        { "over the backup table", kMiB, kDisk - kMiB - 32 * kSector, kDisk },
        { "not on a sector", kMiB + 1, kMiB, kDisk },
        { "a disk too small for both tables", 34 * kSector, kSector, 67 * kSector },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        DriveLayout bad = l;
        // Only the changed entry is kept, so nothing else in the layout can cause the refusal.
        bad.entries = { data };
        bad.entries[0].start = c.start;
        bad.entries[0].length = c.length;
        EXPECT_EQ(GptCodec::Encode(bad, c.disk, kSector, head, tail), STATUS_INVALID_PARAMETER);
        // Both buffers still held the tables of the successful call when the first case ran, so a
        // refusal has to clear them, not merely leave them unfilled.
        EXPECT_TRUE(head.empty() && tail.empty());
    }
}

TEST(LayoutWrite, DeletedTablesLeaveNoCopyBehind)
{
    TempDir dir;
    HALVARD_SKIP_UNLESS(HaveTool("sgdisk") && HaveTool("sfdisk"), "sgdisk or sfdisk missing");
    const std::string img = EmptyDisk(dir, "g.img", 64 * kMiB);
    Guid id {};
    id[0] = 1;
    ASSERT_EQ(CreateDisk(img, GptDisk { id }), STATUS_SUCCESS);
    // A GPT is stored at both ends of the disk, so deleting it has to reach the last sectors as
    // well as the first.
    ASSERT_EQ(DeleteDriveLayout(img), STATUS_SUCCESS);
    DriveLayout l;
    ASSERT_EQ(ReadDriveLayout(img, l), STATUS_SUCCESS);
    EXPECT_EQ(l.style, Style::Raw);
    // an MBR disk made on it is plain: no backup GPT for a tool to bring back
    ASSERT_EQ(CreateDisk(img, MbrDisk { 0x11223344 }), STATUS_SUCCESS);
    const std::string dump = Dump(img);
    EXPECT_NE(dump.find("label: dos"), std::string::npos) << dump;
    EXPECT_NE(dump.find("label-id: 0x11223344"), std::string::npos) << dump;
    EXPECT_EQ(RunTool({ "sgdisk", "-p", img }).output.find("GPT: present"), std::string::npos);
    EXPECT_EQ(UpdateProperties(img), STATUS_SUCCESS); // a file needs nothing
}
