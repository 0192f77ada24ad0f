// Restore onto a disk on a loop device: a copy of the fixture disk whose partitions hold
// other bytes, attached with its partitions. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/DiskIdentity.h"
#include "gui/src/image/FailureSentences.h"
#include "gui/src/image/TargetPlacement.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <regex>
#include <sstream>

#include <sys/mount.h>
#include <unistd.h>

using namespace image;
using image_test::ReadRange;
using image_test::SameRange;
using image_test::Wide;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

// the target disk on a loop device with its partitions; a file system a test mounts from
// it is unmounted before the device goes
struct LoopedDisk
{
    std::string device, mountPoint;
    testing_support::LoopDisk loop;
    ~LoopedDisk()
    {
        if (!mountPoint.empty())
            loop.Mounted(mountPoint);
    }
    // ready when the partition last names appears; a blank disk (no last) has none to add
    std::string Attach(const std::string& disk, const std::string& last = "p6")
    {
        const std::string why = loop.Attach(disk, !last.empty(), last);
        device = loop.Device();
        return why;
    }
};

// the partition table as sfdisk dumps it
struct Row
{
    uint32_t number = 0;
    uint64_t start = 0, size = 0; // sectors
    std::string type;
    bool boot = false;
};
std::vector<Row> TableOf(const std::string& device)
{
    const auto dump = RunTool({ "sfdisk", "-d", device });
    std::vector<Row> rows;
    const std::regex row(R"((\d+) : start=\s*(\d+), size=\s*(\d+), type=(\w+)(, bootable)?)");
    std::istringstream in(dump.output);
    for (std::string line; std::getline(in, line);)
        if (std::smatch m; std::regex_search(line, m, row))
            rows.push_back({ static_cast<uint32_t>(std::stoul(m[1].str())), std::stoull(m[2].str()),
                std::stoull(m[3].str()), m[4].str(), m[5].matched });
    return rows;
}

class ImageRestoreLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(geteuid() == 0, "needs root");
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs loop devices");
        std::string why;
        disk = SourceDisk(why);
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        why = looped.Attach(TargetDisk(), LastPartition());
        HALVARD_SKIP_UNLESS(why.empty(), why);
        std::ofstream(dir / "catalog.ini") << "[disk0]\npath=" << disk << "\n[disk1]\npath=" << looped.device << "\n";
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        RegisterLocalEngine();
        engine = dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        ASSERT_NE(engine, nullptr);
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 2u);
        // the source by its name: a blank disk may be listed first
        const bool swapped = basement::ToUtf8(drives[1]->GetDeviceName()) == disk;
        source = drives[swapped ? 1 : 0];
        second = drives[swapped ? 0 : 1];
        image = dir / "disk.kzi";
        CBaseImageParameter* p = nullptr;
        ASSERT_EQ(engine->CreateImageParameter(ImageKindForensic, &p), 0u);
        dynamic_cast<CSectorImageParameter*>(p)->SetSourceLists({ source }, {}, {});
        ASSERT_EQ(engine->CreateImage(ImageKindForensic, 1, 0, 1, windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), p, {}, {}, 0, 0),
            0u);
        engine->ReleaseImageParameter(&p);
    }
    virtual std::string SourceDisk(std::string& why) { return image_test::MakeCreateFixture(dir, why); }
    // the partition whose node the attach of the target waits for; none for a blank disk
    virtual std::string LastPartition() const { return "p6"; }
    // a copy of the source disk whose partitions hold other bytes
    virtual std::string TargetDisk()
    {
        const std::string copy = (dir / "other.img").string();
        fs::copy_file(disk, copy);
        for (const auto& p : testing_support::MbrFixturePartitions())
            if (p.type != 0x05)
                image_test::WriteRange(copy, p.startSector * 512, std::string(p.sectors * 512, '\xA5'));
        return copy;
    }

    void TearDown() override
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        CImageEngine::ReleaseInstance();
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
    }

    // the image volumes of the partitions onto the looped disk's volumes at the same places
    native::NTSTATUS Restore(const std::vector<uint32_t>& numbers)
    {
        CImageInformation info;
        EXPECT_EQ(engine->GetImageInformation(windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), &info),
            0u);
        EXPECT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
        auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
        for (uint32_t n : numbers) {
            const uint64_t at = image_test::FixturePartition(n).startSector * 512;
            for (const auto& v : info.GetVolumes())
                for (storage::CVolume* target : second->GetVolumeList())
                    if (v->GetPartitionOffset() == at && !target->GetRegionList().empty()
                        && target->GetRegionList().front()->start == at) {
                        CTargetSourceLinkage l;
                        l.targetVolume = target;
                        l.sourceVolumes.push_back(v->GetObjectNumber());
                        p->linkages.push_back(l);
                    }
        }
        EXPECT_EQ(p->linkages.size(), numbers.size());
        return engine->RestoreImage(windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(image.string()).c_str()), parameter, {});
    }

    // The whole image drive onto the looped disk, the client answering as given.
    void RestoreWholeDrive(std::deque<image_test::ScriptedClient::Answer> answers)
    {
        CImageInformation info;
        ASSERT_EQ(engine->GetImageInformation(windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), &info),
            0u);
        std::vector<CImageDrive*> drives;
        ASSERT_EQ(info.GetDriveList(drives), 0u);
        ASSERT_EQ(drives.size(), 1u);
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        ASSERT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
        CTargetSourceLinkage l;
        l.AddTargetDrive(second);
        l.sourceDrive = drives.front()->GetObjectNumber();
        dynamic_cast<CSectorImageParameter*>(parameter)->linkages.push_back(l);
        client.asked.clear();
        client.answers = std::move(answers);
        ASSERT_EQ(engine->RestoreImage(windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), parameter, {}),
            0u)
            << basement::CErrorInformation::GetInstance().GetCode() << " at "
            << basement::CErrorInformation::GetInstance().GetLine();
    }

    std::string PartitionNode(uint32_t number) const { return looped.device + "p" + std::to_string(number); }
    std::string Partition(uint32_t number) const
    {
        return ReadRange(PartitionNode(number), 0, image_test::FixturePartition(number).sectors * 512);
    }

    testing_support::TempDir dir { "halvard-test-restore-loop" };
    LoopedDisk looped;
    std::string disk;
    fs::path image;
    image_test::ScriptedClient client;
    CImageEngineLib* engine = nullptr;
    CBaseImageParameter* parameter = nullptr;
    storage::CDrive* source = nullptr;
    storage::CDrive* second = nullptr;
};

// Every file-system volume comes back byte for byte onto the partitions of the loop device.
TEST_F(ImageRestoreLoop, RestoresOntoTheLoopedPartitions)
{
    ASSERT_EQ(Restore({ 1, 2, 6 }), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    for (uint32_t number : { 1u, 2u, 6u }) {
        SCOPED_TRACE("partition " + std::to_string(number));
        const auto& p = image_test::FixturePartition(number);
        EXPECT_TRUE(SameRange(PartitionNode(number), 0, disk, p.startSector * 512, p.sectors * 512));
    }
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
}

// A mounted target volume is not written: message 505, and its bytes stay as they were.
TEST_F(ImageRestoreLoop, AMountedTargetIsRefused)
{
    // a file system the kernel mounts, on the target partition first
    ASSERT_EQ(RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", looped.device + "p2" }).exitCode, 0);
    engine->GetDrives(true);
    const fs::path at = dir / "mnt";
    fs::create_directories(at);
    // read-only, so that the kernel itself writes nothing there
    ASSERT_EQ(mount((looped.device + "p2").c_str(), at.c_str(), "ext4", MS_RDONLY, nullptr), 0);
    looped.mountPoint = at.string();
    const std::string before = Partition(2);
    EXPECT_NE(Restore({ 2 }), 0u);
    EXPECT_TRUE(
        std::any_of(client.notified.begin(), client.notified.end(), [](const auto& n) { return n.message == 505; }));
    // read while still mounted: unmounting writes on its own
    EXPECT_TRUE(Partition(2) == before);
}

// The image file on one of the targets: request 6, and "yes" restores the other one.
TEST_F(ImageRestoreLoop, TheImagesOwnVolumeIsLeftOut)
{
    ASSERT_EQ(RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", looped.device + "p2" }).exitCode, 0);
    const fs::path at = dir / "mnt";
    fs::create_directories(at);
    ASSERT_EQ(mount((looped.device + "p2").c_str(), at.c_str(), "ext4", 0, nullptr), 0);
    looped.mountPoint = at.string();
    fs::copy_file(image, at / "disk.kzi");
    image = at / "disk.kzi";
    engine->GetDrives(true);
    client.answers.push_back({ 1, u"" });
    ASSERT_EQ(Restore({ 1, 2 }), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    EXPECT_TRUE(std::any_of(client.asked.begin(), client.asked.end(),
        [](const auto& a) { return a.first == basement::RequestRestoreOnlyOthers; }));
    const auto& fat = image_test::FixturePartition(1);
    EXPECT_TRUE(SameRange(PartitionNode(1), 0, disk, fat.startSector * 512, fat.sectors * 512));
    EXPECT_TRUE(fs::exists(image)); // its volume was not written
}

// A source disk whose partitions the storage can make again: none smaller than the
// alignment unit of a drive with the usual geometry (8 MiB); the target a copy of the
// fixture disk with room to spare, whose partitions the restore has to clear away.
class WholeDriveRestoreLoop : public ImageRestoreLoop
{
protected:
    static constexpr uint64_t kMiB = 1 << 20;

    void RestoreWholeDriveAndCompare();

    std::string SourceDisk(std::string& why) override
    {
        for (const char* tool : { "sfdisk", "mkfs.fat", "mke2fs", "fsck.fat", "e2fsck" })
            if (!testing_support::HaveTool(tool)) {
                why = std::string(tool) + " missing";
                return {};
            }
        const std::string img = (dir / "whole.img").string();
        const std::string table = "label: dos\n"
                                  "label-id: 0x5eed1234\n"
                                  "start=2048, size=32768, type=c, bootable\n"
                                  "start=34816, size=32768, type=83\n"
                                  "start=67584, size=49152, type=5\n"
                                  "start=69632, size=24576, type=83\n";
        const auto sized = RunTool({ "truncate", "-s", "64M", img });
        const auto parted = RunTool({ "sfdisk", "-q", img }, table);
        const auto vfat = RunTool({ "mkfs.fat", "-F", "16", "-n", "WHOLEFAT", "--offset=2048", img, "16384" });
        const auto ext = RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", "-L", "WHOLEEXT", "-E",
            "offset=" + std::to_string(34816 * 512), img, "16M" });
        const auto logical = RunTool(
            { "mke2fs", "-q", "-F", "-t", "ext2", "-E", "offset=" + std::to_string(69632 * 512), img, "12M" });
        for (const auto* r : { &sized, &parted, &vfat, &ext, &logical })
            if (r->exitCode != 0) {
                why = "cannot build the source disk: " + r->output;
                return {};
            }
        // the catalog the set-up writes, and the test's own state, as for the fixture disk
        setenv("HALVARD_DEVICE_CATALOG", (dir / "catalog.ini").c_str(), 1);
        fs::create_directories(dir / "state");
        setenv("HALVARD_STATE_DIR", (dir / "state").c_str(), 1);
        setenv("HALVARD_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        return img;
    }
    std::string TargetDisk() override
    {
        const std::string copy = (dir / "other.img").string();
        fs::copy_file(testing_support::MbrFixtureDisk(dir), copy);
        fs::resize_file(copy, 128 * kMiB);
        return copy;
    }

    // A GPT disk with a FAT and an ext4 partition, named, the second with an attribute
    // bit, boot code in the protective MBR.
    std::string GptSourceDisk(std::string& why)
    {
        for (const char* tool : { "sgdisk", "mkfs.fat", "mke2fs", "fsck.fat", "e2fsck" })
            if (!testing_support::HaveTool(tool)) {
                why = std::string(tool) + " missing";
                return {};
            }
        const std::string img = (dir / "gpt.img").string();
        const auto sized = RunTool({ "truncate", "-s", "64M", img });
        const auto parted = RunTool(
            { "sgdisk", "-o", "-U", "5EED1234-0000-4000-8000-00000000BEEF", "-n", "1:2048:+16M", "-t", "1:0700", "-c",
                "1:daten", "-n", "2:34816:+16M", "-t", "2:8300", "-c", "2:linux", "-A", "2:set:60", img });
        const auto vfat = RunTool({ "mkfs.fat", "-F", "16", "-n", "GPTFAT", "--offset=2048", img, "16384" });
        const auto ext = RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", "-L", "GPTEXT", "-E",
            "offset=" + std::to_string(34816 * 512), img, "16M" });
        for (const auto* r : { &sized, &parted, &vfat, &ext })
            if (r->exitCode != 0) {
                why = "cannot build the source disk: " + r->output;
                return {};
            }
        std::string code(440, '\0');
        for (size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<char>(0x90 ^ i);
        image_test::WriteRange(img, 0, code);
        setenv("HALVARD_DEVICE_CATALOG", (dir / "catalog.ini").c_str(), 1);
        fs::create_directories(dir / "state");
        setenv("HALVARD_STATE_DIR", (dir / "state").c_str(), 1);
        setenv("HALVARD_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        return img;
    }
};

// The whole image drive onto the looped disk: the disk is cleared, its partitions are made
// through the storage with the source's types and at least its sizes, the boot partition
// becomes active on request, and each file system comes back byte for byte.
TEST_F(WholeDriveRestoreLoop, AWholeDriveIsLaidOutAnew)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RestoreWholeDriveAndCompare();
        if (HasFatalFailure())
            return;
    }
}

// A restore of one volume onto the looped disk first, through the same engine: the
// target's ext4 partition, larger than the image's, is deleted and one of the image
// volume's size made in the free space it leaves. The whole drive restored after it lays
// the disk out anew all the same.
TEST_F(WholeDriveRestoreLoop, AWholeDriveAfterAVolumeRestore)
{
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(
                  windows_system::DeviceKindNativeFileSystem, basement::CUString(Wide(image.string()).c_str()), &info),
        0u);
    const auto& ext = image_test::FixturePartition(2);
    storage::CVolume* target = nullptr;
    for (storage::CVolume* v : second->GetVolumeList())
        if (!v->GetRegionList().empty() && v->GetRegionList().front()->start == ext.startSector * 512)
            target = v;
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    for (const auto& v : info.GetVolumes())
        if (v->GetPartitionOffset() == 34816ull * 512) {
            CTargetSourceLinkage l;
            l.targetVolume = target;
            l.sourceVolumes.push_back(v->GetObjectNumber());
            p->linkages.push_back(l);
        }
    ASSERT_EQ(p->linkages.size(), 1u);
    ASSERT_EQ(engine->RestoreImage(windows_system::DeviceKindNativeFileSystem,
                  basement::CUString(Wide(image.string()).c_str()), parameter, {}),
        0u)
        << basement::CErrorInformation::GetInstance().GetCode() << " at "
        << basement::CErrorInformation::GetInstance().GetLine();
    const uint64_t bytes = 32768ull * 512;
    EXPECT_TRUE(SameRange(looped.device + "p2", 0, disk, 34816ull * 512, bytes));
    ASSERT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
    RestoreWholeDriveAndCompare();
}

void WholeDriveRestoreLoop::RestoreWholeDriveAndCompare()
{
    // clear the drive; make the boot partition active
    RestoreWholeDrive({ { 1, u"" }, { 1, u"" } });
    if (HasFatalFailure())
        return;
    std::vector<int32_t> asked;
    for (const auto& a : client.asked)
        asked.push_back(a.first);
    EXPECT_EQ(asked, (std::vector<int32_t> { basement::RequestClearDrive, basement::RequestMakeActive }));

    // the table made through the storage: the source's partitions, in their order, with
    // their types, none shorter, the first one active; the fixture's p6 is gone
    const std::vector<Row> source = TableOf(disk), made = TableOf(looped.device);
    ASSERT_EQ(made.size(), source.size()) << RunTool({ "sfdisk", "-d", looped.device }).output;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(made[i].type, source[i].type);
        EXPECT_EQ(made[i].boot, source[i].boot);
        EXPECT_GE(made[i].size, source[i].size);
    }
    ASSERT_EQ(RunTool({ "partx", "--update", looped.device }).exitCode, 0);
    EXPECT_FALSE(fs::exists(looped.device + "p6"));
    for (size_t i : { 0u, 1u, 3u }) {
        const std::string node = looped.device + "p" + std::to_string(made[i].number);
        SCOPED_TRACE(node);
        const uint64_t bytes = source[i].size * 512;
        EXPECT_TRUE(SameRange(node, 0, disk, source[i].start * 512, bytes));
    }
    EXPECT_EQ(RunTool({ "fsck.fat", "-n", looped.device + "p1" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p5" }).exitCode, 0);
}

// A whole GPT drive onto the looped MBR disk: the disk is cleared and made GPT, its
// partitions made through the storage with the source's types and at least its sizes,
// and each file system comes back byte for byte.
class GptWholeDriveRestoreLoop : public WholeDriveRestoreLoop
{
protected:
    std::string SourceDisk(std::string& why) override { return GptSourceDisk(why); }
};

TEST_F(GptWholeDriveRestoreLoop, AGptDriveIsLaidOutAnew)
{
    // clear the drive
    RestoreWholeDrive({ { 1, u"" } });
    if (HasFatalFailure())
        return;

    const std::string dump = RunTool({ "sfdisk", "-d", looped.device }).output;
    EXPECT_NE(dump.find("label: gpt"), std::string::npos) << dump;
    const std::vector<Row> source = TableOf(disk), made = TableOf(looped.device);
    ASSERT_EQ(made.size(), source.size()) << dump;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_GE(made[i].size, source[i].size);
    }
    // the Linux partition keeps its type; the storage gives a GPT partition no MBR type
    // byte, which is all the image keeps, so the data partition is not compared
    EXPECT_EQ(made[1].type, source[1].type);
    ASSERT_EQ(RunTool({ "partx", "--update", looped.device }).exitCode, 0);
    for (size_t i : { 0u, 1u }) {
        const std::string node = looped.device + "p" + std::to_string(made[i].number);
        SCOPED_TRACE(node);
        const uint64_t bytes = source[i].size * 512;
        EXPECT_TRUE(SameRange(node, 0, disk, source[i].start * 512, bytes));
    }
    EXPECT_EQ(RunTool({ "fsck.fat", "-n", looped.device + "p1" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
}

// A blank disk as the target, of the source's size unless given: nothing on it, no
// partition table.
std::string BlankDisk(const testing_support::TempDir& dir, uint64_t size = 64 << 20)
{
    const std::string blank = (dir / "blank.img").string();
    std::ofstream(blank).close();
    fs::resize_file(blank, size);
    return blank;
}

// The rows of two tables side by side: the same partitions at the same places with the
// same sizes, types and boot flags.
void ExpectSameLayout(const std::vector<Row>& made, const std::vector<Row>& source, const std::string& dump)
{
    ASSERT_EQ(made.size(), source.size()) << dump;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(made[i].number, source[i].number);
        EXPECT_EQ(made[i].start, source[i].start);
        EXPECT_EQ(made[i].size, source[i].size);
        EXPECT_EQ(made[i].type, source[i].type);
        EXPECT_EQ(made[i].boot, source[i].boot);
    }
}

// The partition nodes of the table the restore wrote onto a disk attached without any
// (as the program's helpers do: partx adds them), up to the one named last.
void AddPartitionNodes(const std::string& device, const std::string& last)
{
    if (!fs::exists(device + last))
        RunTool({ "partx", "-a", device });
    for (int i = 0; i < 50 && !fs::exists(device + last); ++i)
        usleep(100000);
    ASSERT_TRUE(fs::exists(device + last)) << device + last;
}

// Every file of a partition, by path, with its SHA-256: the FAT partition through mcopy,
// the ext ones through debugfs.
std::map<std::string, std::string> FileDigests(bool fat, const std::string& volume, const fs::path& scratch)
{
    return image_test::FixtureFileDigests(fat ? 1 : 2, volume, scratch);
}

// The whole image drive onto a blank disk of the same size, MBR with a logical partition:
// the restore writes the partition table and every volume; the table is the source's row
// for row, the file systems are clean and every file has the source's SHA-256.
class BlankWholeDriveRestoreLoop : public WholeDriveRestoreLoop
{
protected:
    std::string SourceDisk(std::string& why) override
    {
        const std::string img = WholeDriveRestoreLoop::SourceDisk(why);
        if (img.empty())
            return img;
        const fs::path text = dir / "note.txt", data = dir / "data.bin";
        std::ofstream(text) << "restored onto a blank disk\n";
        std::ofstream(data, std::ios::binary) << std::string(300000, 'x') << "end";
        const auto fat
            = RunTool({ "mcopy", "-i", img + "@@" + std::to_string(2048 * 512), text.string(), data.string(), "::/" });
        const auto ext = RunTool({ "debugfs", "-w", "-R", "write " + data.string() + " data.bin",
            img + "?offset=" + std::to_string(34816 * 512) });
        if (fat.exitCode != 0 || ext.exitCode != 0) {
            why = "cannot fill the source disk: " + fat.output + ext.output;
            return {};
        }
        return img;
    }
    std::string TargetDisk() override { return BlankDisk(dir); }
    std::string LastPartition() const override { return {}; }
};

TEST_F(BlankWholeDriveRestoreLoop, ABlankDiskGetsTheTableAndEveryVolume)
{
    // clear the drive; make the boot partition active
    RestoreWholeDrive({ { 1, u"" }, { 1, u"" } });
    if (HasFatalFailure())
        return;

    ExpectSameLayout(TableOf(looped.device), TableOf(disk), RunTool({ "sfdisk", "-d", looped.device }).output);
    AddPartitionNodes(looped.device, "p5");
    EXPECT_EQ(RunTool({ "fsck.fat", "-n", looped.device + "p1" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p5" }).exitCode, 0);
    for (const auto& [number, start, sectors] : { std::tuple { 1, 2048, 32768 }, std::tuple { 2, 34816, 32768 } }) {
        SCOPED_TRACE("partition " + std::to_string(number));
        const fs::path copy = dir / ("source-" + std::to_string(number) + ".volume");
        image_test::WriteFile(copy, ReadRange(disk, uint64_t(start) * 512, uint64_t(sectors) * 512));
        const auto expected = FileDigests(number == 1, copy.string(), dir / "files-source");
        EXPECT_GE(expected.size(), 1u);
        EXPECT_EQ(
            FileDigests(number == 1, looped.device + "p" + std::to_string(number), dir / "files-restored"), expected);
    }
}

// The same for a GPT disk: the restore makes the blank disk GPT with the source's
// partitions at their places, of their sizes and types.
class BlankGptWholeDriveRestoreLoop : public GptWholeDriveRestoreLoop
{
protected:
    std::string TargetDisk() override { return BlankDisk(dir); }
    std::string LastPartition() const override { return {}; }
};

TEST_F(BlankGptWholeDriveRestoreLoop, ABlankDiskGetsTheGptAndEveryVolume)
{
    // clear the drive
    RestoreWholeDrive({ { 1, u"" } });
    if (HasFatalFailure())
        return;
    const std::string dump = RunTool({ "sfdisk", "-d", looped.device }).output;
    EXPECT_NE(dump.find("label: gpt"), std::string::npos) << dump;
    ExpectSameLayout(TableOf(looped.device), TableOf(disk), dump);
    AddPartitionNodes(looped.device, "p2");
    EXPECT_EQ(RunTool({ "fsck.fat", "-n", looped.device + "p1" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
    for (size_t i : { 1u, 2u })
        EXPECT_TRUE(SameRange(
            looped.device + "p" + std::to_string(i), 0, disk, (i == 1 ? 2048 : 34816) * 512ull, 32768ull * 512));
}

// A replacement disk smaller than the source takes the whole drive when the source's last
// partition fits: the MBR disk's extended partition ends at 57 MiB of its 64, the GPT disk's
// second partition at 33 MiB (its backup table behind it). A disk a few MiB short of that is
// refused before anything is written, and the failure says how much is missing.
class SmallerBlankWholeDriveRestoreLoop : public BlankWholeDriveRestoreLoop
{
protected:
    std::string TargetDisk() override { return BlankDisk(dir, 60 << 20); }
};

TEST_F(SmallerBlankWholeDriveRestoreLoop, ASmallerDiskTakesTheWholeDrive)
{
    RestoreWholeDrive({ { 1, u"" }, { 1, u"" } });
    if (HasFatalFailure())
        return;
    ExpectSameLayout(TableOf(looped.device), TableOf(disk), RunTool({ "sfdisk", "-d", looped.device }).output);
    AddPartitionNodes(looped.device, "p5");
    EXPECT_EQ(RunTool({ "fsck.fat", "-n", looped.device + "p1" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p5" }).exitCode, 0);
}

class SmallerBlankGptWholeDriveRestoreLoop : public BlankGptWholeDriveRestoreLoop
{
protected:
    std::string TargetDisk() override { return BlankDisk(dir, 40 << 20); }
};

TEST_F(SmallerBlankGptWholeDriveRestoreLoop, ASmallerDiskTakesTheWholeGptDrive)
{
    RestoreWholeDrive({ { 1, u"" } });
    if (HasFatalFailure())
        return;
    const std::string dump = RunTool({ "sfdisk", "-d", looped.device }).output;
    EXPECT_NE(dump.find("label: gpt"), std::string::npos) << dump;
    ExpectSameLayout(TableOf(looped.device), TableOf(disk), dump);
    const std::string verified = RunTool({ "sgdisk", "-v", looped.device }).output;
    EXPECT_NE(verified.find("No problems found"), std::string::npos) << verified;
    AddPartitionNodes(looped.device, "p2");
    EXPECT_EQ(RunTool({ "fsck.fat", "-n", looped.device + "p1" }).exitCode, 0);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
}

class TooSmallBlankWholeDriveRestoreLoop : public BlankWholeDriveRestoreLoop
{
protected:
    std::string TargetDisk() override { return BlankDisk(dir, 56 << 20); }
};

TEST_F(TooSmallBlankWholeDriveRestoreLoop, ADiskShortOfTheLastPartitionIsRefusedWithWhatIsMissing)
{
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(
                  windows_system::DeviceKindNativeFileSystem, basement::CUString(Wide(image.string()).c_str()), &info),
        0u);
    std::vector<CImageDrive*> drives;
    ASSERT_EQ(info.GetDriveList(drives), 0u);
    ASSERT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
    CTargetSourceLinkage l;
    l.AddTargetDrive(second);
    l.sourceDrive = drives.front()->GetObjectNumber();
    dynamic_cast<CSectorImageParameter*>(parameter)->linkages.push_back(l);
    client.answers = { { 1, u"" }, { 1, u"" } };
    const std::string before = ReadRange(looped.device, 0, 56 << 20);
    EXPECT_EQ(engine->RestoreImage(windows_system::DeviceKindNativeFileSystem,
                  basement::CUString(Wide(image.string()).c_str()), parameter, {}),
        native::STATUS_INVALID_PARAMETER);
    const auto& record = basement::CErrorInformation::GetInstance();
    EXPECT_EQ(record.GetCode(), kCodeTargetTooSmall);
    // the extended partition ends at 116736 sectors: 1 MiB more than the disk has
    EXPECT_EQ(record.GetMissingBytes(), 116736ull * 512 - (56ull << 20));
    const std::string sentence = FailureSentenceOfRecord();
    EXPECT_NE(sentence.find("ist zu klein: es fehlen 1 MiB. (Code 144)"), std::string::npos) << sentence;
    // the disk by its number, device and size
    EXPECT_NE(sentence.find("Das Ziel Festplatte "), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(fs::path(looped.device).filename().string() + ", 56 MiB)"), std::string::npos) << sentence;
    EXPECT_TRUE(ReadRange(looped.device, 0, 56 << 20) == before);
}

// The table as sfdisk dumps it, without what names the device: the "device:" line and the
// node name in front of each partition line; without the "last-lba:" line when lastLba is
// false.
std::string IdentityDump(const std::string& device, bool lastLba)
{
    const auto dump = RunTool({ "sfdisk", "-d", device });
    std::istringstream in(dump.output);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("device:", 0) == 0 || (!lastLba && line.rfind("last-lba:", 0) == 0))
            continue;
        const size_t colon = line.find(" : ");
        out += (colon == std::string::npos ? line : line.substr(colon)) + "\n";
    }
    return out;
}

// the value of every "key=" or "key: " field of a dump, in order
std::vector<std::string> Fields(const std::string& dump, const std::string& key)
{
    std::vector<std::string> values;
    const std::regex field(key + R"([=:]\s*"?([0-9A-Fa-fx-]+))");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), field); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1].str());
    return values;
}

struct IdentityCase
{
    const char* name;
    bool gpt;
    uint64_t targetMiB; // the source disk has 64
};

// The whole image drive onto a blank disk of the source's size or a larger one: the
// restored disk has the source's identity (MBR signature and boot code; GPT disk and
// partition ids, names, attributes), unless the source disk is attached as well.
class DiskIdentityLoop : public WholeDriveRestoreLoop, public ::testing::WithParamInterface<IdentityCase>
{
protected:
    static constexpr uint64_t kSourceMiB = 64;

    std::string SourceDisk(std::string& why) override
    {
        return GetParam().gpt ? GptSourceDisk(why) : WholeDriveRestoreLoop::SourceDisk(why);
    }
    std::string TargetDisk() override
    {
        const std::string blank = (dir / "blank.img").string();
        std::ofstream(blank).close();
        fs::resize_file(blank, GetParam().targetMiB * kMiB);
        return blank;
    }
    std::string LastPartition() const override { return {}; }

    // the engine sees the target alone, as the machine a disk is restored onto does
    void DetachSource()
    {
        std::ofstream(dir / "catalog.ini") << "[disk0]\npath=" << looped.device << "\n";
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 1u);
        second = drives.front();
    }
    // clear the drive; make the boot partition active (asked for the MBR disk only)
    void Restore() { RestoreWholeDrive({ { 1, u"" }, { 1, u"" } }); }
    std::vector<std::u16string> IdentityNotes() const
    {
        std::vector<std::u16string> texts;
        for (const auto& n : client.notified)
            if (n.message == kMessageNewDiskIdentity)
                texts.push_back(n.text);
        return texts;
    }
    // the backup GPT where it belongs and both copies sound
    void ExpectSoundGpt()
    {
        if (!GetParam().gpt)
            return;
        const auto verified = RunTool({ "sgdisk", "-v", looped.device });
        EXPECT_NE(verified.output.find("No problems found"), std::string::npos) << verified.output;
    }
};

TEST_P(DiskIdentityLoop, TheRestoredDiskHasTheSourcesIdentity)
{
    DetachSource();
    if (HasFatalFailure())
        return;
    Restore();
    if (HasFatalFailure())
        return;
    const bool sameSize = GetParam().targetMiB == kSourceMiB;
    EXPECT_EQ(IdentityDump(looped.device, sameSize), IdentityDump(disk, sameSize));
    EXPECT_TRUE(SameRange(looped.device, 0, disk, 0, 440));
    EXPECT_TRUE(IdentityNotes().empty());
    ExpectSoundGpt();
}

TEST_P(DiskIdentityLoop, WithTheSourceAttachedTheRestoredDiskGetsANewIdentity)
{
    Restore();
    if (HasFatalFailure())
        return;
    const std::string made = IdentityDump(looped.device, true), source = IdentityDump(disk, true);
    ASSERT_EQ(Fields(made, "label-id").size(), 1u) << made;
    EXPECT_NE(Fields(made, "label-id"), Fields(source, "label-id"));
    const auto madeIds = Fields(made, "uuid"), sourceIds = Fields(source, "uuid");
    ASSERT_EQ(madeIds.size(), sourceIds.size());
    for (size_t i = 0; i < madeIds.size(); ++i)
        EXPECT_NE(madeIds[i], sourceIds[i]) << i;
    EXPECT_EQ(Fields(made, "type"), Fields(source, "type"));
    EXPECT_EQ(Fields(made, "start"), Fields(source, "start"));
    EXPECT_TRUE(SameRange(looped.device, 0, disk, 0, 440));
    const auto notes = IdentityNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(basement::ToUtf8(basement::CUString(notes.front().c_str())).find("neue Kennung"), std::string::npos);
    ExpectSoundGpt();
}

const IdentityCase kIdentityCases[] = {
    { "mbr_same_size", false, 64 },
    { "mbr_larger", false, 96 },
    { "gpt_same_size", true, 64 },
    { "gpt_larger", true, 96 },
};

INSTANTIATE_TEST_SUITE_P(BlankTargets, DiskIdentityLoop, ::testing::ValuesIn(kIdentityCases),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

} // namespace
