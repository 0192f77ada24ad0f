// Drive copy through the engine between two disk files: the whole fixture disk onto a blank
// one, a volume onto the volume at the same place of a second disk, and the linkages the
// copy refuses.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/EngineSuite.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

class ImageCopyTest : public image_test::EngineSuite<ImageCopyTest>
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<testing_support::TempDir>("halvard-test-copy");
        disk = image_test::MakeCreateFixture(*home, why);
        if (!disk.empty() && !testing_support::HaveTool("e2fsck")) {
            why = "e2fsck missing";
            disk.clear();
        }
        if (disk.empty())
            return;
        target = (*home / "target.img").string();
        ListDisks();
    }

    // a blank target of the fixture's size, with the fixture's partition table or none
    void MakeTarget(bool withTable)
    {
        image_test::ZeroFile(target, testing_support::kFixtureDiskBytes);
        if (withTable) {
            const auto dump = RunTool({ "sfdisk", "-d", disk });
            ASSERT_EQ(dump.exitCode, 0);
            std::string table;
            for (size_t at = 0; at < dump.output.size();) {
                const size_t end = dump.output.find('\n', at);
                std::string line = dump.output.substr(at, end - at);
                at = end == std::string::npos ? dump.output.size() : end + 1;
                // the device names are the source's; sfdisk takes the places without them
                if (line.rfind("label-id", 0) == 0 || line.rfind("device", 0) == 0)
                    continue;
                if (const size_t colon = line.find(" : "); colon != std::string::npos)
                    line = line.substr(colon + 3);
                table += line + "\n";
            }
            ASSERT_EQ(RunTool({ "sfdisk", "-q", target }, table).exitCode, 0);
        }
        engine->GetDrives(true);
    }
    storage::CDrive* Drive(uint32_t number)
    {
        storage::CDrive* d = nullptr;
        EXPECT_TRUE(engine->FindDriveByNumber(&d, number));
        return d;
    }
    storage::CVolume* Volume(const std::string& file, uint32_t partition)
    {
        storage::CVolume* v = nullptr;
        const std::string name = file + ":" + std::to_string(partition);
        EXPECT_TRUE(engine->FindVolumeByDeviceName(&v, basement::CUString(Wide(name).c_str()))) << name;
        return v;
    }
    native::NTSTATUS Copy(const std::vector<CTargetSourceLinkage>& linkages, uint16_t kind = ImageKindForensic)
    {
        CBaseImageParameter* p = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(kind, &p), 0u);
        dynamic_cast<CSectorImageParameter*>(p)->linkages = linkages;
        const native::NTSTATUS st = engine->CopyDrives(kind, p, 0);
        code = basement::CErrorInformation::GetInstance().GetCode();
        engine->ReleaseImageParameter(&p);
        return st;
    }
    static CTargetSourceLinkage VolumeLinkage(storage::CVolume* source, storage::CVolume* to)
    {
        CTargetSourceLinkage l;
        l.liveVolumes = { source };
        l.targetVolume = to;
        return l;
    }
    // the starts, sizes and types of the partition table
    static std::string Places(const std::string& file)
    {
        const std::string out = RunTool({ "sfdisk", "-d", file }).output;
        std::string places;
        for (size_t at = out.find(": start="); at != std::string::npos; at = out.find(": start=", at + 1))
            places += out.substr(at, out.find('\n', at) - at) + "\n";
        return places;
    }
    static std::string Partition(const std::string& file, uint32_t number)
    {
        const auto& p = image_test::FixturePartition(number);
        return ReadRange(file, p.startSector * 512, p.sectors * 512);
    }

    int32_t code = 0;
};

// The whole disk onto a blank one, once request 12 agrees to clear it: the same partition
// table and every byte. Declined, the blank disk keeps its zeros.
TEST_F(ImageCopyTest, AWholeDiskBecomesTheSameDisk)
{
    MakeTarget(false);
    CTargetSourceLinkage l;
    l.liveDrive = Drive(0);
    l.targetDrives = { Drive(1) };
    EXPECT_NE(Copy({ l }), 0u);
    EXPECT_TRUE(ReadRange(target, 0, 1 << 20) == std::string(1 << 20, '\0'));
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.asked[0].first, basement::RequestClearDrive);
    client.answers.push_back({ 1, u"" });
    l.targetDrives = { Drive(1) };
    ASSERT_EQ(Copy({ l }), 0u) << code;
    EXPECT_EQ(Places(target), Places(disk));
    EXPECT_FALSE(Places(disk).empty());
    for (uint32_t n : { 1u, 2u, 5u, 6u })
        EXPECT_TRUE(Partition(target, n) == Partition(disk, n)) << n;
}

// Kind 1, the whole disk onto a disk full of other bytes: the same partition table, and of
// each file system the used units (checked clean by the outside checker); its free units
// keep the target's bytes, as only the used ones are copied.
TEST_F(ImageCopyTest, AWholeDiskOfKindOneCopiesTheUsedSectorsOfItsVolumes)
{
    MakeTarget(false);
    image_test::WriteRange(target, 0, std::string(testing_support::kFixtureDiskBytes, '\xEE'));
    engine->GetDrives(true);
    client.answers.push_back({ 1, u"" });
    CTargetSourceLinkage l;
    l.liveDrive = Drive(0);
    l.targetDrives = { Drive(1) };
    ASSERT_EQ(Copy({ l }, ImageKindUsedSectors), 0u) << code;
    EXPECT_EQ(Places(target), Places(disk));
    EXPECT_FALSE(Places(disk).empty());
    for (uint32_t number : { 1u, 2u, 6u }) {
        SCOPED_TRACE("partition " + std::to_string(number));
        const std::string source = Partition(disk, number), copied = Partition(target, number);
        const fs::path sourceFile = *home / ("whole-source-" + std::to_string(number) + ".volume");
        const fs::path copiedFile = *home / ("whole-copy-" + std::to_string(number) + ".volume");
        image_test::WriteFile(sourceFile, source);
        image_test::WriteFile(copiedFile, copied);
        uint64_t unit = 512;
        const std::vector<bool> used = image_test::FixtureUsedUnits(number, sourceFile.string(), source, unit);
        ASSERT_FALSE(used.empty());
        size_t differing = 0, untouched = 0;
        const std::string targetBytes(unit, '\xEE');
        for (size_t k = 0; k < used.size() && (k + 1) * unit <= copied.size(); ++k) {
            const char* at = copied.data() + k * unit;
            if (used[k] && std::memcmp(source.data() + k * unit, at, unit) != 0)
                ++differing;
            if (!used[k] && std::memcmp(at, targetBytes.data(), unit) == 0)
                ++untouched;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(untouched, 0u);
        const auto check = image_test::CheckFixtureFileSystem(number, copiedFile.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

// A volume onto the volume at the same place of another disk: equal bytes and a clean
// file system. A linkage onto its own source, onto the source of another linkage or onto
// the running system's volume goes with request 8 and its target keeps its bytes; the
// other linkage is copied.
TEST_F(ImageCopyTest, AVolumeIsCopiedAndOneOntoASourceIsDropped)
{
    struct Case
    {
        const char* what;
        uint32_t from; // partition of the fixture disk
        bool ontoSource; // onto that partition of the fixture disk, else of the target
        uint32_t onto;
        bool runningSystem; // the target volume holds the running system
    } cases[] = {
        { "onto its own source", 2, true, 2, false },
        { "onto the source of the other linkage", 1, true, 2, false },
        { "onto the running system", 1, false, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTarget(true);
        client.asked.clear();
        storage::CVolume* ext = Volume(disk, 2);
        storage::CVolume* to = Volume(target, 2);
        storage::CVolume* dropped = Volume(c.ontoSource ? disk : target, c.onto);
        ASSERT_TRUE(ext && to && dropped);
        const std::string untouched = Partition(c.ontoSource ? disk : target, c.onto);
        if (c.runningSystem)
            dropped->flags |= storage::VolumeSystem;
        const native::NTSTATUS st = Copy({ VolumeLinkage(Volume(disk, c.from), dropped), VolumeLinkage(ext, to) });
        dropped->flags &= static_cast<uint16_t>(~storage::VolumeSystem);
        ASSERT_EQ(st, 0u) << code;
        ASSERT_EQ(client.asked.size(), 1u);
        EXPECT_EQ(client.asked[0].first, basement::RequestLinkageDropped);
        EXPECT_TRUE(Partition(c.ontoSource ? disk : target, c.onto) == untouched);
        EXPECT_TRUE(Partition(target, 2) == Partition(disk, 2));
        const fs::path copy = *home / "ext.copy";
        image_test::WriteFile(copy, Partition(target, 2));
        EXPECT_EQ(RunTool({ "e2fsck", "-fn", copy.string() }).exitCode, 0);
    }
}

// Two linkages onto one target both go (request 9 each); with none left: code 4.
TEST_F(ImageCopyTest, TwoLinkagesOntoOneTargetAreBothDropped)
{
    MakeTarget(true);
    storage::CVolume* to = Volume(target, 2);
    ASSERT_NE(to, nullptr);
    const std::string before = Partition(target, 2);
    EXPECT_EQ(Copy({ VolumeLinkage(Volume(disk, 1), to), VolumeLinkage(Volume(disk, 2), to) }),
        native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(code, 4);
    ASSERT_EQ(client.asked.size(), 2u);
    EXPECT_EQ(client.asked[0].first, basement::RequestLinkageDropped2);
    EXPECT_EQ(client.asked[1].first, basement::RequestLinkageDropped2);
    EXPECT_TRUE(Partition(target, 2) == before);
}

// The ext4 volume into the free space of a blank disk: a new partition of its length and
// type, whose used blocks are the source's, and a clean file system.
TEST_F(ImageCopyTest, AVolumeGoesIntoFreeSpaceAsANewPartition)
{
    MakeTarget(false);
    ASSERT_EQ(RunTool({ "sfdisk", "-q", target }, "label: dos\n").exitCode, 0);
    engine->GetDrives(true);
    storage::CDrive* to = Drive(1);
    ASSERT_NE(to, nullptr);
    storage::CRegion* free = nullptr;
    for (storage::CRegion* r : to->GetRegionList())
        if (!free && (r->flags & storage::RegionFree))
            free = r;
    ASSERT_NE(free, nullptr);
    CTargetSourceLinkage l;
    l.liveVolumes = { Volume(disk, 2) };
    l.targetRegion = free;
    ASSERT_EQ(Copy({ l }), 0u) << code;

    // one partition of the source's type, at least as long (the storage rounds it to
    // whole cylinders)
    const auto dump = RunTool({ "sfdisk", "-J", target });
    ASSERT_EQ(dump.exitCode, 0);
    const auto& source = image_test::FixturePartition(2);
    auto field = [&dump](const std::string& name) {
        const size_t at = dump.output.find("\"" + name + "\": ");
        return at == std::string::npos ? 0 : std::stoull(dump.output.substr(at + name.size() + 4));
    };
    const uint64_t start = field("start");
    EXPECT_GT(start, 0u) << dump.output;
    EXPECT_GE(field("size"), source.sectors) << dump.output;
    EXPECT_NE(dump.output.find("\"type\": \"83\""), std::string::npos) << dump.output;
    EXPECT_EQ(dump.output.find("\"node\"", dump.output.find("\"node\"") + 1), std::string::npos) << dump.output;
    const std::string copied = ReadRange(target, start * 512, source.sectors * 512);
    const fs::path file = *home / "free.copy";
    image_test::WriteFile(file, copied);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", file.string() }).exitCode, 0);
    EXPECT_TRUE(copied == Partition(disk, 2));
}

// A raw region of the disk (the space before the first partition) written at the start of
// a free region of another disk; one longer than the free region: code 144, nothing written.
TEST_F(ImageCopyTest, ARegionIsWrittenAtTheStartOfAFreeRegion)
{
    MakeTarget(false);
    ASSERT_EQ(RunTool({ "sfdisk", "-q", target }, "label: dos\nstart=2048, size=2048, type=83\n").exitCode, 0);
    engine->GetDrives(true);
    storage::CRegion* source = nullptr;
    for (storage::CRegion* r : Drive(0)->GetRegionList())
        if (!source && (r->flags & storage::RegionFree))
            source = r;
    storage::CRegion* free = nullptr;
    for (storage::CRegion* r : Drive(1)->GetRegionList())
        if (!free && (r->flags & storage::RegionFree))
            free = r;
    ASSERT_TRUE(source && free);
    // the free space of the source disk gets contents of its own
    {
        std::fstream f(disk, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(source->start));
        for (uint64_t i = 0; i < source->length / 64; ++i)
            f << "free space of the fixture disk, copied as a region: " << std::setw(10) << i << "\n";
    }
    std::string before = ReadRange(target, 0, testing_support::kFixtureDiskBytes);
    CTargetSourceLinkage l;
    l.liveRegions = { source };
    l.targetRegion = free;
    ASSERT_EQ(Copy({ l }), 0u) << code;
    const std::string after = ReadRange(target, 0, testing_support::kFixtureDiskBytes);
    EXPECT_TRUE(after.substr(free->start, source->length) == ReadRange(disk, source->start, source->length));
    EXPECT_TRUE(after.substr(0, free->start) == before.substr(0, free->start)) << "nothing before the free region";
    const uint64_t end = free->start + source->length;
    EXPECT_TRUE(after.substr(end) == before.substr(end)) << "nothing after the region";

    // a free region one sector short
    storage::CRegion small(free->start, source->length - 512, free->flags, free->driveNumber);
    small.SetOwner(free->GetOwner());
    l.targetRegion = &small;
    before = after;
    EXPECT_EQ(Copy({ l }), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(code, 144);
    EXPECT_TRUE(ReadRange(target, 0, testing_support::kFixtureDiskBytes) == before);
}

// Several linkages run through one read and one write stage: each target is made ready
// when the read stage has read the linkage before. A preparation that fails on the way
// ends the copy with its code and the stages joined.
TEST_F(ImageCopyTest, LinkagesAreHandedToOneReadStage)
{
    MakeTarget(true);
    ASSERT_EQ(
        Copy({ VolumeLinkage(Volume(disk, 1), Volume(target, 1)), VolumeLinkage(Volume(disk, 2), Volume(target, 2)),
            VolumeLinkage(Volume(disk, 6), Volume(target, 6)) }),
        0u)
        << code;
    // NTFS names its size without the partition's last sector, which holds the copy of its
    // boot sector: that comes along too
    for (uint32_t n : { 1u, 2u, 6u })
        EXPECT_TRUE(Partition(target, n) == Partition(disk, n)) << n;

    MakeTarget(true);
    const std::string before = Partition(target, 2);
    CTargetSourceLinkage tooSmall;
    tooSmall.liveVolumes = { Volume(disk, 2) };
    tooSmall.targetVolume = Volume(target, 1); // the FAT partition is half as long
    EXPECT_EQ(Copy({ VolumeLinkage(Volume(disk, 6), Volume(target, 6)), tooSmall }), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(code, 144);
    EXPECT_TRUE(Partition(target, 2) == before);
}

} // namespace
