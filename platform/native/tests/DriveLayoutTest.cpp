/*
 * Checks how drive layouts are read from MBR and GPT disks and how GUIDs turn into text and back.
 * Two kinds of input are used: tables made by hand in a MemoryDisk and passed to MbrCodec, and
 * fixture images on disk read through ReadDriveLayout. The image tests take sfdisk, sgdisk and
 * blkid as independent witnesses and compare their output with the layout's fields. Those tests
 * skip when the fixture cannot be had, while the in-memory ones need no tool at all. Layout
 * positions are in bytes and table positions in sectors, so most comparisons multiply by 512.
 */
#include "platform/native/layout/DriveLayout.h"

#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

using namespace native;
using namespace native::layout;
using namespace testing_support;

namespace {

// a disk in memory, 512-byte sectors, for hand-made tables
struct MemoryDisk
{
    std::vector<uint8_t> bytes;
    explicit MemoryDisk(uint64_t sectors)
        : bytes(sectors * 512, 0)
    {
    }
    // Fills one of the four 16-byte slots that start at byte 446 of a sector; index must be 0 to
    // 3. Both numbers are copied in host byte order, which matches the on-disk form on a
    // little-endian machine. Each call also sets the 55 AA mark, so any sector given an entry
    // becomes a valid boot record.
    void Entry(uint64_t sector, int index, uint8_t type, uint32_t first, uint32_t count)
    {
        uint8_t* e = bytes.data() + sector * 512 + 446 + 16 * index;
        e[4] = type;
        std::memcpy(e + 8, &first, 4);
        std::memcpy(e + 12, &count, 4);
        bytes[sector * 512 + 510] = 0x55;
        bytes[sector * 512 + 511] = 0xAA;
    }
    ReadAt Reader() const
    {
        // The lambda holds a pointer to this disk, so the disk must outlive the reader. A read
        // past the end returns false and leaves the buffer untouched.
        return [this](uint64_t offset, void* buffer, size_t length) {
            if (offset + length > bytes.size())
                return false;
            std::memcpy(buffer, bytes.data() + offset, length);
            return true;
        };
    }
    NTSTATUS Read(DriveLayout& layout) const { return MbrCodec::Read(Reader(), bytes.size(), 512, layout); }
};

// the GUID after a label in sgdisk's output
Guid GuidAfter(const std::string& text, const std::string& label)
{
    std::smatch m;
    Guid g {};
    // The label is used as a regular expression, so parentheses in it must be escaped; otherwise
    // they would become group 1 in place of the GUID. Without a match the result is the all-zero
    // GUID.
    if (std::regex_search(text, m, std::regex(label + R"(\s*([0-9A-Fa-f-]{36}))")))
        GuidFromText(m[1], g);
    return g;
}

} // namespace

TEST(MbrCodec, FixtureDiskEqualsSfdiskAndBlkid)
{
    testing_support::TempDir dir;
    std::string why;
    const std::string img = MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!img.empty(), why);
    DriveLayout layout;
    ASSERT_EQ(ReadDriveLayout(img, layout), STATUS_SUCCESS);

    EXPECT_EQ(layout.style, Style::Mbr);
    EXPECT_EQ(layout.signature, kFixtureLabelId);
    ASSERT_EQ(layout.entries.size(), 12u); // the MBR and two extended boot records
    // every partition sfdisk reports stands in the layout with its start, size and type
    const std::string json = RunTool({ "sfdisk", "--json", img }).output;
    // The pattern needs start, size and type side by side in this order. The first two are decimal
    // sector counts, the type is hexadecimal without a prefix.
    const std::regex partition(R"re("start":\s*(\d+),\s*"size":\s*(\d+),\s*"type":\s*"([0-9a-f]+)")re");
    int found = 0;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), partition); it != std::sregex_iterator(); ++it) {
        const uint64_t start = std::stoull((*it)[1]) * 512, size = std::stoull((*it)[2]) * 512;
        const auto type = static_cast<uint8_t>(std::stoul((*it)[3], nullptr, 16));
        // Searched by value, not by position: the layout also holds empty slots and links, which
        // sfdisk does not list, so the indexes do not line up.
        const bool present = std::any_of(layout.entries.begin(), layout.entries.end(),
            [&](const LayoutEntry& e) { return e.start == start && e.length == size && e.type == type; });
        EXPECT_TRUE(present) << "start " << start << " size " << size;
        ++found;
    }
    // Keeps the loop from passing on nothing: output the pattern cannot match would give no
    // iteration and no failed check. Five are the four numbered volumes and the extended
    // partition.
    EXPECT_EQ(found, 5) << json;
    // the fixture is what it says: its partitions, and the file systems blkid finds in them
    for (const auto& p : MbrFixturePartitions()) {
        const bool present = std::any_of(layout.entries.begin(), layout.entries.end(), [&](const LayoutEntry& e) {
            return e.start == p.startSector * 512 && e.length == p.sectors * 512 && e.type == p.type;
        });
        EXPECT_TRUE(present) << "partition " << p.number;
        if (p.fileSystem.empty())
            continue;
        // blkid takes the offset in bytes, so it can probe inside the image without a loop device.
        const std::string offset = std::to_string(p.startSector * 512);
        EXPECT_EQ(
            RunTool({ "blkid", "-p", "-O", offset, "-s", "TYPE", "-o", "value", img }).output, p.fileSystem + "\n");
        EXPECT_EQ(RunTool({ "blkid", "-p", "-O", offset, "-s", "LABEL", "-o", "value", img }).output, p.label + "\n");
    }

    // numbers go to the volumes in table order; the container and links get none
    const uint32_t numbers[] = { 1, 2, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 };
    for (size_t i = 0; i < layout.entries.size(); ++i)
        EXPECT_EQ(layout.entries[i].number, numbers[i]) << i;
    EXPECT_TRUE(layout.entries[0].boot);
    // the first record links to the second; the last links nowhere
    const LayoutEntry& link = layout.entries[5];
    EXPECT_EQ(link.type, 0x05);
    EXPECT_GT(link.start, layout.entries[4].start);
    EXPECT_LT(link.start, layout.entries[8].start);
    EXPECT_EQ(layout.entries[9].type, 0);
    // Hidden sectors of a logical partition count from its own boot record, not from the start of
    // the disk: here 96256 - 94208 = 2048.
    EXPECT_EQ(layout.entries[4].hiddenSectors, (96256 - 94208));
}

TEST(MbrCodec, HostileTablesEndTheWalk)
{
    {
        MemoryDisk disk(4096); // a record linking to itself
        disk.Entry(0, 0, 0x05, 1024, 2048);
        disk.Entry(1024, 0, 0x83, 64, 64);
        // Links count from the start of the extended partition, so 0 means sector 1024, this same
        // record. The walk must take it once: four MBR slots and four of the record make 8.
        disk.Entry(1024, 1, 0x05, 0, 2048);
        DriveLayout layout;
        ASSERT_EQ(disk.Read(layout), STATUS_SUCCESS);
        EXPECT_EQ(layout.entries.size(), 8u);
    }
    {
        MemoryDisk disk(1024); // 200 records in a chain
        disk.Entry(0, 0, 0x0F, 2, 1000);
        for (uint32_t r = 0; r < 200; ++r) {
            // Record r stands at sector 2 + 4r, its partition fills the next two sectors. The
            // links are relative to sector 2, so record 0 points to 4, which is sector 6, where
            // record 1 stands.
            disk.Entry(2 + 4 * r, 0, 0x07, 1, 2);
            disk.Entry(2 + 4 * r, 1, 0x05, 4 * (r + 1), 4);
        }
        DriveLayout layout;
        ASSERT_EQ(disk.Read(layout), STATUS_SUCCESS);
        // The walk stops after 128 records even though the chain is sound and goes on: 4 + 4 * 128
        // = 516 entries.
        EXPECT_EQ(layout.entries.size(), 4u + 4u * 128u);
        EXPECT_EQ(layout.entries.back().number, 0u);
    }
    {
        MemoryDisk disk(4096); // entries past the disk, a link outside the extended partition
        disk.Entry(0, 0, 0x07, 100, 100);
        // 4000 + 200 = 4200 passes the 4096 sectors of the disk, so the slot stays in the layout
        // but reads as empty.
        disk.Entry(0, 1, 0x07, 4000, 200);
        disk.Entry(0, 2, 0x0C, 0xFFFFFFF0u, 0xFFFFFFF0u);
        disk.Entry(0, 3, 0x05, 1000, 1000);
        disk.Entry(1000, 0, 0x83, 10, 10);
        // 1000 + 3000 = sector 4000: on the disk, but behind the extended partition, which ends at
        // sector 2000.
        disk.Entry(1000, 1, 0x05, 3000, 10);
        DriveLayout layout;
        ASSERT_EQ(disk.Read(layout), STATUS_SUCCESS);
        ASSERT_EQ(layout.entries.size(), 8u);
        EXPECT_EQ(layout.entries[0].number, 1u);
        EXPECT_EQ(layout.entries[1].type, 0); // ends past the disk
        EXPECT_EQ(layout.entries[2].type, 0);
        // Dropped entries and the container use up no number, so the logical partition comes right
        // after the first primary.
        EXPECT_EQ(layout.entries[4].number, 2u);
        EXPECT_EQ(layout.entries[5].type, 0x05); // kept as stored, but not followed
    }
    {
        MemoryDisk raw(16), gpt(16);
        // Type 0xEE marks the protective MBR of a GPT disk; the MBR codec needs no GPT header to
        // report that style.
        gpt.Entry(0, 0, 0xEE, 1, 15);
        DriveLayout layout;
        ASSERT_EQ(raw.Read(layout), STATUS_SUCCESS);
        EXPECT_EQ(layout.style, Style::Raw);
        ASSERT_EQ(gpt.Read(layout), STATUS_SUCCESS);
        EXPECT_EQ(layout.style, Style::Gpt);
        EXPECT_EQ(MbrCodec::Read(raw.Reader(), 16 * 512, 500, layout), STATUS_INVALID_PARAMETER);
    }
}

TEST(GptCodec, GuidTexts)
{
    Guid g {};
    ASSERT_TRUE(GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B", g));
    // The first three groups are stored with their bytes reversed, C12A7328 as 28 73 2A C1, while
    // the last two keep the order of the text.
    const Guid want
        = { 0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B };
    EXPECT_EQ(g, want);
    ASSERT_TRUE(GuidFromText("c12a7328-f81f-11d2-ba4b-00a0c93ec93b", g));
    EXPECT_EQ(g, want);
    // In turn: nothing at all, no hyphens, one digit short, a letter that is no hex digit, and a
    // wrong separator.
    for (const char* bad : { "", "C12A7328F81F11D2BA4B00A0C93EC93B", "C12A7328-F81F-11D2-BA4B-00A0C93EC93",
             "C12A7328-F81F-11D2-BA4B-00A0C93EC93G", "C12A7328+F81F-11D2-BA4B-00A0C93EC93B" })
        EXPECT_FALSE(GuidFromText(bad, g)) << bad;
}

// the type ids against the texts partitioning tools show for them
TEST(GptCodec, TypeIdsAreTheirTexts)
{
    const struct
    {
        const Guid& id;
        const char* text;
    } cases[] = {
        { GptType::kLinuxData, "0FC63DAF-8483-4772-8E79-3D69D8477DE4" },
        { GptType::kBasicData, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7" },
        { GptType::kEfiSystem, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B" },
        { GptType::kMicrosoftReserved, "E3C9E316-0B5C-4DB8-817D-F92DF00215AE" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuidText(c.id), c.text);
        Guid g {};
        ASSERT_TRUE(GuidFromText(c.text, g));
        EXPECT_EQ(g, c.id) << c.text;
    }
}

TEST(GptCodec, FixtureDiskEqualsSgdiskAndBlkid)
{
    testing_support::TempDir dir;
    std::string why;
    const std::string img = GptFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!img.empty(), why);
    DriveLayout layout;
    ASSERT_EQ(ReadDriveLayout(img, layout), STATUS_SUCCESS);
    EXPECT_EQ(layout.style, Style::Gpt);
    EXPECT_EQ(layout.signature, 0u);
    EXPECT_EQ(layout.diskGuid, GuidAfter(RunTool({ "sgdisk", "-p", img }).output, "Disk identifier \\(GUID\\):"));
    // Unused GPT slots are left out of the layout, unlike MBR slots, which stay as empty entries.
    ASSERT_EQ(layout.entries.size(), 1u);
    const LayoutEntry& efi = layout.entries[0];
    EXPECT_EQ(efi.start, 2048u * 512);
    EXPECT_EQ(efi.length, 16u << 20);
    EXPECT_EQ(efi.number, 1u);
    EXPECT_EQ(efi.name, u"EFI system");
    Guid type {};
    ASSERT_TRUE(GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B", type));
    EXPECT_EQ(efi.typeGuid, type);
    EXPECT_EQ(efi.uniqueGuid, GuidAfter(RunTool({ "sgdisk", "-i", "1", img }).output, "Partition unique GUID:"));
    // GuidAfter gives zeros when it finds no label, so the comparison above could hold between two
    // empty ids; this rules that out.
    EXPECT_NE(efi.uniqueGuid, Guid {});
    // an unlabelled FAT file system inside
    EXPECT_EQ(RunTool({ "blkid", "-p", "-O", "1048576", "-s", "TYPE", "-o", "value", img }).output, "vfat\n");
    EXPECT_EQ(RunTool({ "blkid", "-p", "-O", "1048576", "-s", "LABEL", "-o", "value", img }).output, "");

    const std::string raw = (dir / "raw.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "1M", raw }).exitCode, 0);
    // The layout still holds the GPT result here, so the read has to replace the old style, not
    // just leave it alone.
    ASSERT_EQ(ReadDriveLayout(raw, layout), STATUS_SUCCESS);
    EXPECT_EQ(layout.style, Style::Raw);
    EXPECT_EQ(ReadDriveLayout((dir / "missing.img").string(), layout), STATUS_OBJECT_NAME_NOT_FOUND);
}
