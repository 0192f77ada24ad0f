// Formatting, checking and labelling volumes of a fixture disk file through the storage,
// checked by blkid, fsck.fat, ntfsinfo, e2fsck and the bytes beside the volume.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "platform/native/layout/DriveLayout.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Utf.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace storage;
using native::STATUS_INVALID_PARAMETER;
using native::STATUS_NOT_SUPPORTED;
using native::STATUS_SUCCESS;
using native::STATUS_UNSUCCESSFUL;
using testing_support::HaveTool;
using testing_support::RunTool;
using testing_support::TempDir;

namespace {

// Formats, checks and labels volumes through a CStorageLib on a 100 MiB disk image cut into four
// partitions, then judges the outcome with outside file-system tools and by comparing raw bytes.
// The fixture writes the partition table, puts the image into the catalog, builds the storage and
// registers a recording client. Progress and text travel from the storage through the
// CCommuncation singleton to that client. The singleton outlives each test, so the client has to
// be detached and the cancel state reset before the next test runs.
constexpr uint64_t kMiB = 1 << 20;

// four primaries: 40, 15, 20 and 16 MiB from 1 MiB on
const std::vector<std::pair<uint64_t, uint64_t>> kParts
    = { { 1 * kMiB, 40 * kMiB }, { 41 * kMiB, 15 * kMiB }, { 56 * kMiB, 20 * kMiB }, { 76 * kMiB, 16 * kMiB } };

// The string gets its full length before the read, so a short read still returns the length asked
// for, with zeros in the part not reached.
std::string Bytes(const std::string& path, uint64_t offset, uint64_t length)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(static_cast<size_t>(length), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Sorts what it is told by message id: 11 goes to the percent list, any other id to the text list.
// A null text is kept as an empty string, so the number of lines still equals the number of
// messages.
class Client : public basement::CCommunicate
{
public:
    int32_t Notify(int32_t id, int32_t percent, int32_t, int32_t, const basement::WCHAR* text) override
    {
        if (id == 11)
            percents.push_back(percent);
        else
            lines.push_back(text ? rtl::utf8FromUtf16(text) : std::string());
        // A result of 1 is the cancel answer, 0 lets the work go on.
        return cancel ? 1 : 0;
    }
    int32_t Request(int32_t, const basement::WCHAR*, basement::WCHAR*, uint32_t*) override { return 0; }
    std::vector<int32_t> percents;
    std::vector<std::string> lines;
    bool cancel = false;
};

// The format library's callback: progress as message 11, text lines as message 507, the
// finished command as the shared success flag; a cancel answer is told it cannot be had,
// other commands are passed over, and the library is always told to go on.
TEST(FmifsCallbackTest, CommandsBecomeMessages)
{
    struct Seen
    {
        int32_t id, percent;
        std::u16string text;
        bool operator==(const Seen&) const = default;
    };
    // Keeps id, percent and the UTF-16 text of each message in one list, so the test can compare
    // order and conversion in a single step.
    class Recorder : public basement::CCommunicate
    {
    public:
        int32_t Notify(int32_t id, int32_t percent, int32_t, int32_t, const basement::WCHAR* text) override
        {
            seen.push_back({ id, percent, text ? std::u16string(text) : std::u16string() });
            return cancel ? 1 : 0;
        }
        int32_t Request(int32_t, const basement::WCHAR*, basement::WCHAR*, uint32_t*) override { return 0; }
        std::vector<Seen> seen;
        bool cancel = false;
    } recorder;
    basement::CCommuncation::GetInstance().SetClient(&recorder, false);
    CStorageLib lib; // the shared data with its success flag
    auto& succeeded = CStorageLib::CSMember::GetInstance().formatSucceeded;

    uint32_t percent = 42;
    EXPECT_TRUE(FmifsCallback(fmifs::CommandProgress, 0, &percent));
    // a line of 80 characters, one of them beyond ASCII, arrives whole and converted
    const std::string line = "Pr\xc3\xbc"
                             "fe Datentr\xc3\xa4ger "
        + std::string(80 - 18, '.');
    // The line is 80 characters but 82 bytes, because each umlaut takes two bytes in UTF-8; its
    // fixed start counts 18 characters. The literal is split after \xbc since a hex escape
    // swallows the hex digits that follow it, here the f and e.
    const fmifs::TextOutput output { 1, line.c_str() };
    EXPECT_TRUE(FmifsCallback(fmifs::CommandOutput, 0, const_cast<fmifs::TextOutput*>(&output)));
    uint8_t done = 1;
    EXPECT_TRUE(FmifsCallback(fmifs::CommandDone, 0, &done));
    EXPECT_TRUE(succeeded);
    // The same flag has to fall back to false, otherwise a failed format would inherit the success
    // of the one before it.
    done = 0;
    EXPECT_TRUE(FmifsCallback(fmifs::CommandDone, 0, &done));
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(FmifsCallback(5, 0, &percent)) << "another command";
    const std::u16string converted = u"Pr\u00fcfe Datentr\u00e4ger " + std::u16string(80 - 18, u'.');
    ASSERT_EQ(converted.size(), 80u);
    // Only the progress and output commands left a message; the two finished commands and command
    // 5 added none. A text line carries -1 as its percent.
    EXPECT_EQ(recorder.seen, (std::vector<Seen> { { 11, 42, u"" }, { 507, -1, converted } }));

    // the caller asks to cancel: told after each message that it cannot be had (the relay
    // passes nothing more to a client that cancelled; its trace keeps the messages)
    TempDir dir;
    const std::u16string trace = rtl::utf16FromUtf8((dir.path() / "trace.txt").string());
    ASSERT_TRUE(basement::CCommuncation::GetInstance().OpenTraceFile(trace.c_str()));
    recorder.seen.clear();
    recorder.cancel = true;
    EXPECT_TRUE(FmifsCallback(fmifs::CommandProgress, 0, &percent));
    EXPECT_TRUE(FmifsCallback(fmifs::CommandOutput, 0, const_cast<fmifs::TextOutput*>(&output)));
    EXPECT_EQ(recorder.seen, (std::vector<Seen> { { 11, 42, u"" } }));
    // The recorder is a local of this test while the singleton lives on, so it is detached and its
    // cancel answer cleared before it goes out of scope.
    basement::CCommuncation::GetInstance().SetClient(nullptr, true);
    basement::CCommuncation::GetInstance().ResetCancel();
    const std::string traced = TempDir::readFile(dir.path() / "trace.txt");
    size_t told = 0;
    // Each search resumes one character after the last hit, so every occurrence counts once. Two
    // are expected: one for the progress call and one for the output call.
    for (size_t at = traced.find("cancel in system process not possible"); at != std::string::npos;
         at = traced.find("cancel in system process not possible", at + 1))
        ++told;
    EXPECT_EQ(told, 2u) << traced;
}

class FormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // After a skip the storage was never built, yet TearDown still runs; it must therefore not
        // use lib.
        HALVARD_SKIP_UNLESS(HaveTool("mkfs.fat") && HaveTool("mkntfs") && HaveTool("mke2fs") && HaveTool("blkid"),
            "file-system tools missing");
        basement::CErrorInformation::GetInstance().Reset();
        native::layout::DriveLayout layout;
        layout.style = native::layout::Style::Mbr;
        layout.signature = 0x0f0f0f0f;
        // All four entries get the same type, whatever file system they receive later. They end at
        // 76 + 16 = 92 MiB, which leaves 8 MiB of the image unallocated.
        for (const auto& [start, length] : kParts) {
            native::layout::LayoutEntry e;
            e.start = start;
            e.length = length;
            e.type = 0x83;
            e.recognised = true;
            layout.entries.push_back(e);
        }
        disk = (dir.path() / "d.img").string();
        ASSERT_TRUE(test_support::LayoutDisk(disk, 100 * kMiB, layout));
        // The catalog is set before the storage is built, so that the disk found as drive 0 is the
        // image.
        catalog.Use(dir, { disk });
        lib = std::make_unique<CStorageLib>();
        basement::CCommuncation::GetInstance().SetClient(&client, false);
    }
    void TearDown() override
    {
        // The client is declared after lib and is therefore destroyed before it. Detaching it here
        // keeps the singleton from holding a dead pointer while the storage goes down.
        basement::CCommuncation::GetInstance().SetClient(nullptr, true);
        basement::CCommuncation::GetInstance().ResetCancel();
    }

    // Finds the volume by the partition's start offset on drive 0, and gives null when there is no
    // region there or the region has no volume. Formatting refreshes the lists, so callers ask
    // again after it instead of keeping the pointer.
    CVolume* Volume(size_t part)
    {
        CRegion* r = nullptr;
        return lib->FindRegionOnDrive(&r, 0, kParts[part].first) ? r->GetVolume() : nullptr;
    }
    std::string Part(size_t part) { return Bytes(disk, kParts[part].first, kParts[part].second); }
    // the partition as a file of its own, for the tools without an offset option
    std::string Copy(size_t part)
    {
        const std::string path = (dir.path() / ("p" + std::to_string(part))).string();
        // The temporary stream closes at the end of this statement, so the file is complete when a
        // tool opens it.
        std::ofstream(path, std::ios::binary) << Part(part);
        return path;
    }
    std::string Blkid(size_t part)
    {
        // Probes the image directly, confined to the partition by offset and size, so a
        // neighbour's signature cannot be taken for this one's.
        return RunTool({ "blkid", "-p", "-O", std::to_string(kParts[part].first), "-S",
                           std::to_string(kParts[part].second), disk })
            .output;
    }

    TempDir dir;
    test_support::FixtureCatalog catalog;
    std::string disk;
    std::unique_ptr<CStorageLib> lib;
    Client client;
};

TEST_F(FormatTest, EachFileSystemOnItsPartitionAndNothingBeside)
{
    struct Case
    {
        size_t part;
        uint16_t kind;
        std::u16string label;
        uint32_t cluster;
        std::vector<std::string> probe; // in blkid -p's output
        std::vector<std::string> check; // exits 0 on a copy of the partition
    };
    const std::vector<Case> cases = {
        { 0, FileSystemFat32, u"DATEN", 0, { "TYPE=\"vfat\"", "VERSION=\"FAT32\"", "LABEL=\"DATEN\"" },
            { "fsck.fat", "-n" } },
        { 1, FileSystemFat, u"KLEIN", 0, { "VERSION=\"FAT16\"" }, { "fsck.fat", "-n" } },
        { 2, FileSystemNtfs, u"", 4096, { "TYPE=\"ntfs\"" }, { "ntfsfix", "-n" } },
        { 3, FileSystemExt, u"linux", 0, { "TYPE=\"ext4\"", "LABEL=\"linux\"" }, { "e2fsck", "-fn" } },
    };
    // The cases share one image, so the partitions formatted earlier become neighbours that the
    // later formats must leave unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        std::vector<std::string> others;
        // The partition being formatted gets an empty placeholder, which keeps the indexes equal
        // to the partition numbers.
        for (size_t i = 0; i < kParts.size(); ++i)
            others.push_back(i == c.part ? std::string() : Part(i));
        const std::string table = Bytes(disk, 0, 512);
        // Assigning a fresh value clears the records and the cancel flag but keeps the object's
        // address, so the singleton's pointer stays valid.
        client = {};
        ASSERT_NE(Volume(c.part), nullptr);
        ASSERT_EQ(
            lib->FormatVolume(Volume(c.part), true, false, false, c.kind, c.cluster, c.label.c_str()), STATUS_SUCCESS)
            << testing::PrintToString(client.lines);
        // At least two messages make the first and the last distinct, and front() and back() must
        // not be called on an empty list.
        ASSERT_GE(client.percents.size(), 2u);
        EXPECT_EQ(client.percents.front(), 0);
        EXPECT_EQ(client.percents.back(), 100);
        const std::string probe = Blkid(c.part);
        for (const std::string& p : c.probe)
            EXPECT_NE(probe.find(p), std::string::npos) << probe;
        std::vector<std::string> check = c.check;
        check.push_back(Copy(c.part));
        const auto checked = RunTool(check);
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        for (size_t i = 0; i < kParts.size(); ++i) {
            if (i != c.part) {
                // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of
                // partition data.
                EXPECT_TRUE(Part(i) == others[i]) << "partition " << i << " changed";
            }
        }
        EXPECT_TRUE(Bytes(disk, 0, 512) == table);
        // the lists were refreshed: the volume's file system is the new one
        ASSERT_NE(Volume(c.part), nullptr);
        EXPECT_EQ(Volume(c.part)->fileSystem, c.kind);
    }
    // The cluster size asked for must have reached the disk: partition 2 was formatted with 4096,
    // the one case that names a size.
    const auto info = RunTool({ "ntfsinfo", "-m", Copy(2) });
    EXPECT_NE(info.output.find("Cluster Size: 4096"), std::string::npos) << info.output;
    const auto header = RunTool({ "dumpe2fs", "-h", Copy(3) });
    EXPECT_NE(header.output.find("Filesystem volume name:   linux"), std::string::npos) << header.output;
}

TEST_F(FormatTest, RefusalsLeaveTheVolumeAlone)
{
    const std::string before = Part(1);
    struct Case
    {
        uint16_t kind;
        bool compress;
        std::u16string label;
        uint32_t cluster;
        NTSTATUS status;
    };
    // Kinds that cannot be formatted, compression on FAT, a label of 12 characters where FAT holds
    // 11, and a cluster size of 3000, which is not a power of two.
    const std::vector<Case> cases = {
        { FileSystemCdfs, false, u"", 0, STATUS_INVALID_PARAMETER },
        { FileSystemUnknown, false, u"", 0, STATUS_INVALID_PARAMETER },
        { FileSystemRaw, false, u"", 0, STATUS_INVALID_PARAMETER },
        { FileSystemFat, true, u"", 0, STATUS_NOT_SUPPORTED },
        { FileSystemFat, false, u"ZWOELFZEICHE", 0, STATUS_INVALID_PARAMETER },
        { FileSystemFat, false, u"", 3000, STATUS_INVALID_PARAMETER },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        client = {};
        // Reset for each case, so that the code read below cannot stem from an earlier refusal.
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_EQ(lib->FormatVolume(Volume(1), true, c.compress, false, c.kind, c.cluster, c.label.c_str()), c.status);
        // No progress and no text means the refusal came before any formatting was reported.
        EXPECT_TRUE(client.percents.empty());
        EXPECT_TRUE(client.lines.empty());
        if (c.compress) {
            EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 149);
        }
        EXPECT_TRUE(Part(1) == before);
    }
    EXPECT_EQ(lib->FormatVolume(nullptr, true, false, false, FileSystemFat, 0, nullptr), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
    EXPECT_EQ(lib->CheckVolume(nullptr, false, false, false, false), STATUS_INVALID_PARAMETER);
}

TEST_F(FormatTest, CheckFindsADamagedFatAndRepairMendsIt)
{
    // A sound file system comes first, so the junk written below is the only damage to be found.
    ASSERT_EQ(lib->FormatVolume(Volume(1), true, false, false, FileSystemFat, 0, u"CHK"), STATUS_SUCCESS);
    // the first FAT follows the boot sector and the reserved sectors
    const std::string boot = Part(1);
    // Bytes 14 and 15 of a FAT boot sector hold the number of reserved sectors, little-endian. If
    // they read 4, the first FAT starts 4 * 512 = 2048 bytes into the partition.
    const uint16_t reserved = rtl::GetLe16(reinterpret_cast<const uint8_t*>(boot.data()) + 14);
    {
        // Opening for both reading and writing keeps the image's contents; output alone would
        // truncate it. The block closes the stream, so the junk is in the file before it is read
        // again.
        std::fstream f(disk, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(kParts[1].first + reserved * 512ull));
        const std::string junk(2048, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::string damaged = Part(1);
    client = {};
    // With the second argument false the check only reports, so the damage yields a failure
    // status; the later call passes true and repairs.
    EXPECT_EQ(lib->CheckVolume(Volume(1), false, false, false, false), STATUS_UNSUCCESSFUL);
    // fsck.fat's own lines as messages 507
    EXPECT_TRUE(std::any_of(client.lines.begin(), client.lines.end(), [](const std::string& line) {
        return line.find("fsck.fat") != std::string::npos;
    })) << testing::PrintToString(client.lines);
    EXPECT_TRUE(Part(1) == damaged) << "a check-only run wrote";

    // The reset also clears the cancel flag, so it has to come before the flag is set.
    client = {};
    client.cancel = true; // the tools cannot be stopped: told so (the trace keeps it), and the check goes on
    const std::u16string trace = rtl::utf16FromUtf8((dir.path() / "trace.txt").string());
    ASSERT_TRUE(basement::CCommuncation::GetInstance().OpenTraceFile(trace.c_str()));
    EXPECT_EQ(lib->CheckVolume(Volume(1), true, false, false, false), STATUS_SUCCESS)
        << testing::PrintToString(client.lines);
    basement::CCommuncation::GetInstance().SetClient(nullptr, true);
    EXPECT_NE(
        TempDir::readFile(dir.path() / "trace.txt").find("cancel in system process not possible"), std::string::npos);
    // An independent run on a copy shows that the repair reached the disk and not just the
    // returned status.
    const auto after = RunTool({ "fsck.fat", "-n", Copy(1) });
    EXPECT_EQ(after.exitCode, 0) << after.output;
}

TEST_F(FormatTest, LabelReadBackIsStored)
{
    ASSERT_EQ(lib->FormatVolume(Volume(2), true, false, false, FileSystemNtfs, 0, u"ALT"), STATUS_SUCCESS);
    CVolume* ntfs = Volume(2);
    // The euro sign lies outside Latin-1, so a conversion that narrows to single bytes would lose
    // it.
    const std::u16string wanted = u"Sicherung \u00fc\u20ac";
    ASSERT_EQ(lib->SetVolumeLabel(ntfs, basement::CUString(wanted.c_str())), STATUS_SUCCESS);
    // Length counts bytes, so it is halved to get UTF-16 units: this label has 12 units and a
    // Length of 24. The pointer from before the call is used on purpose, since the object itself
    // must hold the new label.
    EXPECT_EQ(std::u16string(ntfs->GetLabel().Buffer, ntfs->GetLabel().Length / 2), wanted);
    const auto probe = RunTool({ "blkid", "-p", "-o", "value", "-s", "LABEL", "-O", std::to_string(kParts[2].first),
        "-S", std::to_string(kParts[2].second), disk });
    EXPECT_EQ(probe.output, rtl::utf8FromUtf16(wanted) + "\n");

    ASSERT_EQ(lib->FormatVolume(Volume(1), true, false, false, FileSystemFat, 0, u"FAT"), STATUS_SUCCESS);
    const std::string before = Part(1);
    EXPECT_EQ(lib->SetVolumeLabel(Volume(1), basement::CUString(u"ZWOELFZEICHE")), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Part(1) == before);
    EXPECT_NE(Blkid(1).find("LABEL=\"FAT\""), std::string::npos);
    // FAT pads its label with blanks and reports it without them: the object holds the latter
    ASSERT_EQ(lib->SetVolumeLabel(Volume(1), basement::CUString(u"NEU  ")), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(Volume(1)->GetLabel().Buffer, Volume(1)->GetLabel().Length / 2), u"NEU");
    EXPECT_EQ(lib->SetVolumeLabel(nullptr, basement::CUString(u"X")), STATUS_INVALID_PARAMETER);
}

} // namespace

namespace {

// The format library lives while a storage does: loaded by the first, released with the
// last; without it formatting and checking fail with 0xC0000001 and leave the volume alone.
TEST_F(FormatTest, WithoutTheLibraryFormatAndCheckFail)
{
    auto& shared = CStorageLib::CSMember::GetInstance();
    ASSERT_NE(shared.fmifs, nullptr);
    {
        // A second storage comes and goes while the fixture's own lives; its destruction must not
        // release the shared library.
        CStorageLib second;
        EXPECT_EQ(shared.LoadFmifs(true), STATUS_SUCCESS) << "all three are known";
    }
    EXPECT_NE(shared.fmifs, nullptr) << "released while a storage lives";

    const std::string before = Part(1);
    // Releases the library by hand although a storage still lives. The entry points must be
    // cleared with it, since they would otherwise point into an unloaded library.
    EXPECT_EQ(shared.LoadFmifs(false), STATUS_SUCCESS);
    EXPECT_EQ(shared.chkdsk, nullptr);
    EXPECT_EQ(shared.formatEx, nullptr);
    EXPECT_EQ(shared.enableVolumeCompression, nullptr);
    EXPECT_EQ(lib->FormatVolume(Volume(1), true, false, false, FileSystemFat, 0, u"X"), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(lib->CheckVolume(Volume(1), false, false, false, false), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(client.percents.empty());
    EXPECT_TRUE(Part(1) == before);

    // Once loaded again, the same format call succeeds, which ties the failure above to the
    // missing library alone.
    EXPECT_EQ(shared.LoadFmifs(true), STATUS_SUCCESS);
    EXPECT_EQ(lib->FormatVolume(Volume(1), true, false, false, FileSystemFat, 0, u"X"), STATUS_SUCCESS);
    // This was the last storage, so the library goes with it; the manual reload above must not
    // keep it loaded.
    lib.reset();
    EXPECT_EQ(shared.fmifs, nullptr) << "kept after the last storage";
    EXPECT_EQ(shared.formatEx, nullptr);
}

} // namespace
