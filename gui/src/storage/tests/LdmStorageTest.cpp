// The storage with a disk-management service: the fake one answers and records, this
// system's own refuses. Fixture disk files carry the native fallback.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "platform/ldm/FakeLdmService.h"
#include "platform/ldm/testing/LdmImage.h"
#include "platform/native/layout/DriveLayout.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

using namespace storage;
using native::STATUS_SUCCESS;
using native::STATUS_UNSUCCESSFUL;
using testing_support::RunTool;
using testing_support::TempDir;

namespace {

constexpr uint64_t kMiB = 1 << 20;

// the first bytes of a disk file
std::string Head(const std::string& path, size_t bytes)
{
    std::string head(bytes, '\0');
    std::ifstream(path, std::ios::binary).read(head.data(), std::streamsize(bytes));
    return head;
}

// an MBR layout of one recognised Linux partition of 16 MiB at 1 MiB
native::layout::DriveLayout OneLinuxPartition(uint32_t signature)
{
    native::layout::DriveLayout layout;
    layout.style = native::layout::Style::Mbr;
    layout.signature = signature;
    native::layout::LayoutEntry e;
    e.start = kMiB;
    e.length = 16 * kMiB;
    e.type = 0x83;
    e.recognised = true;
    layout.entries.push_back(e);
    layout.entries.resize(4);
    return layout;
}

class LdmStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        basement::CErrorInformation::GetInstance().Reset();
        disk = (dir.path() / "d.img").string();
        ASSERT_TRUE(test_support::LayoutDisk(disk, 64 * kMiB, OneLinuxPartition(0x1d1d1d1d)));
        catalog.Use(dir, { disk });
    }
    void TearDown() override
    {
        lib.reset();
        ldm::SetService(nullptr);
    }

    // the fake lists the fixture's drive, its partition as a volume and its free space
    void UseFake(bool connect = true, uint32_t kind = volumeclient::DiskBasic)
    {
        fake.connectResult = connect ? ldm::ERROR_SUCCESS : ldm::ERROR_NOT_SUPPORTED;
        {
            CStorageLib probe;
            const CDrive* d = probe.GetDrives(false).front();
            volumeclient::CDisk ld;
            ld.id = 1;
            ld.newForm = !fake.oldMode;
            ld.kind = kind;
            ld.freeSpace = 32 * kMiB;
            ld.bytesPerTrack = d->bytesPerTrack;
            ld.bytesPerCylinder = d->bytesPerCylinder;
            ld.bytesPerSector = d->bytesPerSector;
            ld.number = d->lun;
            ld.secondNumber = d->port;
            ld.stamp = 7;
            // the disk's object directory, as the service names its disks
            ld.name = test_support::Wide("\\Device\\Harddisk" + std::to_string(d->diskNumber));
            fake.disks = { volumeclient::records::Disk(ld) };
            for (const CRegion* r : d->GetRegionList()) {
                volumeclient::CRegion lr;
                lr.newForm = !fake.oldMode;
                lr.id = 10 + r->start / kMiB;
                lr.diskId = 1;
                // the client's free region is a little off the storage's: within a 98th
                lr.start = r->start;
                lr.length = r->length;
                lr.regionType = (r->flags & RegionFree) ? volumeclient::RegionFreeSpace : volumeclient::RegionPrimary;
                lr.volumeId = (r->flags & RegionFree) ? 0 : 5;
                lr.stamp = 3;
                fake.regions.push_back(volumeclient::records::Region(lr));
            }
            volumeclient::CVolume lv;
            lv.id = 5;
            lv.kind = 4;
            lv.layout = 2;
            const CVolume* v = d->GetVolumeList().front();
            lv.size = v->size;
            lv.fileSystemId = 50;
            fake.volumes = { volumeclient::records::Volume(lv) };
            volumeclient::CFileSystem fs;
            fs.id = 50;
            fs.holderId = 5;
            fs.text = u"ext4";
            fake.fileSystems = { volumeclient::records::FileSystem(fs) };
            fake.volumeNames[5] = std::u16string(v->GetDeviceName().Buffer, v->GetDeviceName().Length / 2);
        }
        ldm::SetService(&fake);
        lib = std::make_unique<CStorageLib>();
        lib->GetDrives(true);
        fake.ClearRequests();
    }
    CDrive* Drive() { return lib->GetDrives(false).front(); }
    CRegion* Free()
    {
        for (CRegion* r : Drive()->GetRegionList())
            if ((r->flags & RegionFree) && r->start > kMiB)
                return r;
        return nullptr;
    }
    std::string Dump() { return RunTool({ "sfdisk", "--dump", disk }).output; }
    CRegion* Partition()
    {
        for (CRegion* r : Drive()->GetRegionList())
            if (!(r->flags & RegionFree) && r->start == kMiB)
                return r;
        return nullptr;
    }
    // the client lists the partition without a volume of its own (a basic disk's partition);
    // the file system lies on the partition
    void PartitionWithoutVolume()
    {
        const uint64_t none = 0, fileSystem = 50;
        for (auto& record : fake.regions) {
            std::memcpy(record.data() + 16, &none, 8);
            if (record[48] == volumeclient::RegionPrimary)
                std::memcpy(record.data() + 24, &fileSystem, 8);
        }
        fake.volumes.clear();
        volumeclient::CFileSystem fs;
        fs.id = fileSystem;
        fs.holderId = 11;
        fs.text = u"ext4";
        fake.fileSystems = { volumeclient::records::FileSystem(fs) };
    }
    // the service reports its change at once (a type-4 record of state 3), so no wait runs out
    void NotifyAtOnce()
    {
        std::vector<uint8_t> state(40, 0);
        state[36] = 3;
        fake.notifyAfterChange = volumeclient::records::Change(4, 3, state);
    }

    // a service that carries its requests out and reports them at once: a created volume
    // (id 6, file system 60, named HarddiskVolume77) of the size asked for, with one extent at
    // the start of the free space, which shrinks by it; letter E is free to give
    void ServiceCarriesOut()
    {
        NotifyAtOnce();
        volumeclient::CDriveLetter e;
        e.letter = u'E';
        e.stamp = 9;
        fake.letters = { volumeclient::records::DriveLetter(e) };
        ASSERT_NE(Free(), nullptr);
        const uint64_t freeStart = Free()->start;
        fake.onChange = [this, freeStart](uint32_t method, const std::vector<uint8_t>& args) {
            if (method != 31)
                return;
            uint32_t layout = 0;
            uint64_t size = 0;
            std::memcpy(&layout, args.data(), 4);
            std::memcpy(&size, args.data() + 4, 8);
            for (auto& record : fake.regions) {
                uint64_t start = 0, length = 0;
                std::memcpy(&start, record.data() + 32, 8);
                std::memcpy(&length, record.data() + 40, 8);
                if (start == freeStart) {
                    start += size;
                    length -= size;
                    std::memcpy(record.data() + 32, &start, 8);
                    std::memcpy(record.data() + 40, &length, 8);
                }
            }
            volumeclient::CRegion extent;
            extent.newForm = true;
            extent.id = 40;
            extent.diskId = 1;
            extent.volumeId = 6;
            extent.start = freeStart;
            extent.length = size;
            extent.regionType = volumeclient::RegionDynamicExtent;
            extent.stamp = 3;
            fake.regions.push_back(volumeclient::records::Region(extent));
            volumeclient::CVolume volume;
            volume.id = 6;
            volume.kind = 4;
            volume.layout = layout;
            volume.size = size;
            volume.fileSystemId = 60;
            volume.stamp = 4;
            fake.volumes.push_back(volumeclient::records::Volume(volume));
            fake.volumeNames[6] = u"\\Device\\HarddiskVolume77";
            volumeclient::CFileSystem fs;
            fs.id = 60;
            fs.holderId = 6;
            fs.text = u"RAW";
            fake.fileSystems.push_back(volumeclient::records::FileSystem(fs));
        };
    }
    std::vector<uint32_t> Methods()
    {
        std::vector<uint32_t> methods;
        for (const auto& r : fake.Requests())
            methods.push_back(r.method);
        fake.ClearRequests();
        return methods;
    }

    TempDir dir;
    test_support::FixtureCatalog catalog;
    std::string disk;
    ldm::FakeLdmService fake;
    std::unique_ptr<CStorageLib> lib;
};

TEST_F(LdmStorageTest, CreatePartitionGoesToTheClientAndFallsBack)
{
    UseFake();
    NotifyAtOnce();
    ASSERT_NE(Free(), nullptr);
    const uint64_t start = Free()->start, freeLength = Free()->length;
    // the end moves up to the next cylinder boundary, within the client's free region
    const CDrive* drive = Drive();
    const uint64_t cylinder = uint64_t(drive->bytesPerCylinder / drive->bytesPerTrack)
        * (drive->bytesPerTrack / drive->bytesPerSector) * drive->bytesPerSector;
    const uint64_t length = std::min(8 * kMiB - (start + 8 * kMiB) % cylinder + cylinder, freeLength);
    EXPECT_EQ(lib->CreatePartition(Free(), 8 * kMiB, 0x83, 0, nullptr), STATUS_SUCCESS);
    auto sent = fake.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, 7u);
    uint32_t size = 0;
    std::memcpy(&size, sent[0].arguments.data(), 4);
    ASSERT_EQ(size, 56u);
    // region id, type (primary), disk id, start, length, state stamp; the rest 0
    std::vector<uint8_t> wanted(56, 0);
    const uint64_t id = 10 + start / kMiB, type = volumeclient::RegionPrimary, diskId = 1, stamp = 3;
    std::memcpy(wanted.data(), &id, 8);
    std::memcpy(wanted.data() + 8, &type, 8);
    std::memcpy(wanted.data() + 16, &diskId, 8);
    std::memcpy(wanted.data() + 24, &start, 8);
    std::memcpy(wanted.data() + 32, &length, 8);
    std::memcpy(wanted.data() + 40, &stamp, 8);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].arguments.begin() + 4, sent[0].arguments.begin() + 60), wanted);
    EXPECT_EQ(test_support::SfdiskPartitions(disk).size(), 1u) << "the client's path wrote natively";

    // the whole free region at the end of the disk: alignment takes the end past it, and the
    // client's region caps the length
    fake.ClearRequests();
    ASSERT_EQ(Free()->start + Free()->length, Drive()->size);
    EXPECT_EQ(lib->CreatePartition(Free(), freeLength, 0x83, 0, nullptr), STATUS_SUCCESS);
    sent = fake.Requests();
    ASSERT_EQ(sent.size(), 1u);
    uint64_t capped = 0;
    std::memcpy(&capped, sent[0].arguments.data() + 4 + 32, 8);
    EXPECT_EQ(capped, freeLength);

    // the service fails it: the native path creates the partition
    fake.results[7] = 5;
    fake.ClearRequests();
    ASSERT_NE(Free(), nullptr);
    EXPECT_EQ(lib->CreatePartition(Free(), 8 * kMiB, 0x83, 0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(fake.Requests().size(), 1u);
    const auto listed = test_support::SfdiskPartitions(disk);
    ASSERT_EQ(listed.size(), 2u) << Dump();
    EXPECT_EQ(listed[1].start * 512, start);
}

TEST_F(LdmStorageTest, FormatGoesToTheClientFirst)
{
    UseFake();
    CVolume* volume = Drive()->GetVolumeList().front();
    const std::string before = RunTool({ "blkid", "-p", "-O", "1048576", disk }).output;
    EXPECT_EQ(lib->FormatVolume(volume, true, false, false, FileSystemFat, 4096, u"DATEN"), STATUS_SUCCESS);
    auto sent = fake.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, 26u);
    uint64_t id = 0;
    std::memcpy(&id, sent[0].arguments.data(), 8);
    EXPECT_EQ(id, 5u);
    uint32_t type = 0, unit = 0;
    std::memcpy(&unit, sent[0].arguments.data() + 12 + 32, 4);
    std::memcpy(&type, sent[0].arguments.data() + 12 + 56, 4);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(unit, 4096u);
    EXPECT_EQ(RunTool({ "blkid", "-p", "-O", "1048576", disk }).output, before) << "the format library ran too";

    // the service fails: the format library formats the volume
    fake.results[26] = 31;
    volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(lib->FormatVolume(volume, true, false, false, FileSystemFat, 0, u"DATEN"), STATUS_SUCCESS);
    EXPECT_NE(RunTool({ "blkid", "-p", "-O", "1048576", disk }).output.find("LABEL=\"DATEN\""), std::string::npos);
}

// a client region a 99th off a storage free region is the same; one a 97th below it is
// not (the tolerance is a 98th of the client's own start, so a 97th above sits on its edge)
TEST_F(LdmStorageTest, RegionMatchTolerance)
{
    UseFake();
    CRegion* free = Free();
    ASSERT_NE(free, nullptr);
    // the storage's region as the partition table has it; the client's start moves
    CRegion probe(free->start, free->length, free->flags, free->driveNumber);
    struct Case
    {
        uint64_t clientStart;
        bool matches;
    };
    uint64_t listed = free->start;
    for (const Case c : { Case { probe.start, true }, Case { probe.start - probe.start / 99, true },
             Case { probe.start + probe.start / 99, true }, Case { probe.start - probe.start / 97, false },
             Case { probe.start + probe.start / 96, false } }) {
        SCOPED_TRACE(c.clientStart);
        for (auto& record : fake.regions) {
            uint64_t start = 0;
            std::memcpy(&start, record.data() + 32, 8);
            if (start == listed)
                std::memcpy(record.data() + 32, &c.clientStart, 8);
        }
        listed = c.clientStart;
        lib->GetDrives(true);
        probe.SetOwner(Drive());
        volumeclient::CRegion found;
        EXPECT_EQ(lib->FindLdmRegion(&probe, found), c.matches);
        if (c.matches) {
            EXPECT_EQ(found.start, c.clientStart);
        }
    }
}

TEST_F(LdmStorageTest, DynamicOperations)
{
    UseFake();
    // already dynamic: nothing sent
    Drive()->kind = DriveKindDynamic;
    EXPECT_EQ(lib->ConvertDiskToDynamic(Drive()), STATUS_SUCCESS);
    EXPECT_TRUE(fake.Requests().empty());
    Drive()->kind = DriveKindMbr;

    // a deletion whose notification never comes: the wait ends after 3.75 s; a report of an
    // earlier change (the event already set) does not end it
    CVolume* volume = Drive()->GetVolumeList().front();
    std::vector<uint8_t> state(40, 0);
    state[36] = 3;
    fake.Send(volumeclient::records::Change(4, 3, state));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(lib->DeleteVolume(volume), STATUS_SUCCESS);
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, std::chrono::milliseconds(3700));
    EXPECT_LT(waited, std::chrono::milliseconds(6000));
    auto sent = fake.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, 34u);

    // an object the client does not list is not deleted, extended or asked: 0xC0000001
    fake.volumes.clear();
    fake.ClearRequests();
    volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(lib->DeleteVolume(volume), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(lib->ExtendVolume(volume, kMiB, {}), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(lib->SendLdmVolumeRequest(volume), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(fake.Requests().empty());

    // a basic second drive is refused with the client there
    EXPECT_EQ(lib->CreateStripedVolume(Drive(), Drive(), 8 * kMiB, 0, nullptr), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
}

// The ten dynamic-disk operations through the client: each sends its one request, waits for
// the service's report, rebuilds the lists, and a created volume is found by its size and
// given its letter; a failed request and objects the client does not list answer
// 0xC0000001 (the latter sending nothing).
TEST_F(LdmStorageTest, TheTenDynamicOperationsThroughTheClient)
{
    using Run = std::function<NTSTATUS(CStorageLib&, CDrive*, CVolume*, CVolume**)>;
    struct Case
    {
        const char* name;
        uint32_t diskKind; // the service's kind of the disk
        uint32_t method;
        uint32_t layout; // of a created volume, else 0
        Run run;
    };
    const uint64_t size = 8 * kMiB;
    const Case cases[] = {
        { "convert", volumeclient::DiskBasic, 41, 0,
            [](CStorageLib& l, CDrive* d, CVolume*, CVolume**) { return l.ConvertDiskToDynamic(d); } },
        { "simple", volumeclient::DiskDynamic, 31, 2,
            [=](CStorageLib& l, CDrive* d, CVolume*, CVolume** out) {
                return l.CreateVolumeOnDisk(d, size, u'e', out);
            } },
        { "striped", volumeclient::DiskDynamic, 31, 5,
            [=](CStorageLib& l, CDrive* d, CVolume*, CVolume** out) {
                return l.CreateStripedVolume(d, d, size, u'e', out);
            } },
        { "mirrored", volumeclient::DiskDynamic, 31, 4,
            [=](CStorageLib& l, CDrive* d, CVolume*, CVolume** out) {
                return l.CreateMirroredVolume(d, d, size, u'e', out);
            } },
        { "spanned", volumeclient::DiskDynamic, 31, 3,
            [=](CStorageLib& l, CDrive* d, CVolume*, CVolume** out) {
                return l.CreateSpannedVolume({ { d, size } }, size, u'e', out);
            } },
        { "raid5", volumeclient::DiskDynamic, 31, 6,
            [=](CStorageLib& l, CDrive* d, CVolume*, CVolume** out) {
                return l.CreateRaid5Volume({ d, d, d }, size / 2, size, u'e', out);
            } },
        { "delete", volumeclient::DiskDynamic, 34, 0,
            [](CStorageLib& l, CDrive*, CVolume* v, CVolume**) { return l.DeleteVolume(v); } },
        { "extend", volumeclient::DiskDynamic, 33, 0,
            [](CStorageLib& l, CDrive* d, CVolume* v, CVolume**) {
                return l.ExtendVolume(v, 4 * kMiB, { { d, 4 * kMiB } });
            } },
        { "disk request", volumeclient::DiskDynamic, 43, 0,
            [](CStorageLib& l, CDrive* d, CVolume*, CVolume**) { return l.SendLdmDiskRequest(d); } },
        { "volume request", volumeclient::DiskDynamic, 49, 0,
            [](CStorageLib& l, CDrive*, CVolume* v, CVolume**) { return l.SendLdmVolumeRequest(v); } },
    };
    const auto volume = [this] { return Drive()->GetVolumeList().front(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseFake(true, c.diskKind);
        ServiceCarriesOut();
        lib->GetDrives(true);
        fake.ClearRequests();
        const bool blankBoot = Head(disk, 1)[0] == 0;
        CVolume* created = nullptr;
        EXPECT_EQ(c.run(*lib, Drive(), volume(), &created), STATUS_SUCCESS);
        const auto sent = fake.Requests();
        const std::vector<uint32_t> wanted
            = c.layout ? std::vector<uint32_t> { 31, 22 } : std::vector<uint32_t> { c.method };
        EXPECT_EQ(Methods(), wanted);
        if (c.layout) {
            ASSERT_FALSE(sent.empty());
            uint32_t layout = 0;
            std::memcpy(&layout, sent[0].arguments.data(), 4);
            EXPECT_EQ(layout, c.layout);
            ASSERT_NE(created, nullptr) << "the new volume was not found";
            EXPECT_EQ(created->size, size);
            EXPECT_EQ(created->driveLetter, u'E');
            EXPECT_TRUE(created->flags & VolumeDynamic);
            const VolumeList& onDrive = Drive()->GetVolumeList();
            EXPECT_NE(std::find(onDrive.begin(), onDrive.end(), created), onDrive.end())
                << "the lists were not rebuilt";
        }
        if (c.method == 41) {
            // the disk's new boot code
            EXPECT_TRUE(blankBoot);
            EXPECT_NE(Head(disk, 1)[0], 0);
        }

        // the service fails the request
        fake.onChange = nullptr;
        fake.results[c.method] = 5;
        created = nullptr;
        EXPECT_EQ(c.run(*lib, Drive(), volume(), &created), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Methods(), (std::vector<uint32_t> { c.method }));
        EXPECT_EQ(created, nullptr);

        // the client lists neither the disk nor the volume
        fake.results.clear();
        const uint32_t otherTrack = Drive()->bytesPerTrack + 512;
        std::memcpy(fake.disks[0].data() + 24, &otherTrack, 4);
        fake.volumeNames[5] = u"\\Device\\Elsewhere";
        EXPECT_EQ(c.run(*lib, Drive(), volume(), &created), STATUS_UNSUCCESSFUL);
        EXPECT_TRUE(Methods().empty());
    }
}

// A creation with the letter "1" gives no letter and succeeds; a volume the service does not
// show is no out volume; the drives of an extension are matched in order up to the first
// the client does not list; the argument checks record code 4.
TEST_F(LdmStorageTest, DynamicOperationEdges)
{
    UseFake(true, volumeclient::DiskDynamic);
    ServiceCarriesOut();
    lib->GetDrives(true);
    fake.ClearRequests();
    CVolume* created = nullptr;
    EXPECT_EQ(lib->CreateVolumeOnDisk(Drive(), 8 * kMiB, u'1', &created), STATUS_SUCCESS);
    EXPECT_EQ(Methods(), (std::vector<uint32_t> { 31 }));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->driveLetter, 0);
    fake.onChange = nullptr;
    EXPECT_EQ(lib->CreateVolumeOnDisk(Drive(), 8 * kMiB, u'F', &created), STATUS_SUCCESS);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(Methods(), (std::vector<uint32_t> { 31 })) << "a letter for a volume not found";

    std::unique_ptr<CDrive> other(test_support::MakeDrive(DriveKindDynamic, 64 * kMiB, {}));
    other->bytesPerTrack = 4096;
    CVolume* volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(
        lib->ExtendVolume(volume, 4 * kMiB, { { Drive(), 4 * kMiB }, { other.get(), 4 * kMiB } }), STATUS_SUCCESS);
    auto sent = fake.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, 33u);
    uint64_t newSize = 0;
    uint32_t disks = 0;
    std::memcpy(&newSize, sent[0].arguments.data() + 16, 8);
    std::memcpy(&disks, sent[0].arguments.data() + 24, 4);
    EXPECT_EQ(newSize, Drive()->GetVolumeList().front()->size + 4 * kMiB);
    EXPECT_EQ(disks, 1u) << "the drive after the unmatched one";
    fake.ClearRequests();
    volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(
        lib->ExtendVolume(volume, 4 * kMiB, { { other.get(), 4 * kMiB }, { Drive(), 4 * kMiB } }), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(fake.Requests().empty()) << "the client refuses an extension without disks";

    struct Check
    {
        const char* name;
        std::function<NTSTATUS()> run;
    };
    const Check checks[] = {
        { "below the alignment unit",
            [this] { return lib->CreateVolumeOnDisk(Drive(), Drive()->GetAlignmentUnit() - 1, 0, nullptr); } },
        { "no drive", [this] { return lib->CreateVolumeOnDisk(nullptr, 8 * kMiB, 0, nullptr); } },
        { "a spanned extent on a basic drive",
            [this] {
                Drive()->kind = DriveKindMbr;
                const NTSTATUS s = lib->CreateSpannedVolume({ { Drive(), 8 * kMiB } }, 8 * kMiB, 0, nullptr);
                Drive()->kind = DriveKindDynamic;
                return s;
            } },
        { "a raid-5 drive missing",
            [this] {
                return lib->CreateRaid5Volume({ Drive(), nullptr, Drive() }, 8 * kMiB, 16 * kMiB, 0, nullptr);
            } },
        { "a striped volume extended",
            [this] {
                CVolume* v = Drive()->GetVolumeList().front();
                v->flags |= VolumeStriped;
                const NTSTATUS s = lib->ExtendVolume(v, kMiB, { { Drive(), kMiB } });
                v->flags &= uint16_t(~VolumeStriped);
                return s;
            } },
        { "convert a CD drive",
            [this] {
                const uint8_t kind = Drive()->kind;
                Drive()->kind = 4;
                const NTSTATUS s = lib->ConvertDiskToDynamic(Drive());
                Drive()->kind = kind;
                return s;
            } },
        { "no volume to delete", [this] { return lib->DeleteVolume(nullptr); } },
        { "no disk to ask", [this] { return lib->SendLdmDiskRequest(nullptr); } },
        { "no volume to ask", [this] { return lib->SendLdmVolumeRequest(nullptr); } },
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_EQ(c.run(), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
    }
    EXPECT_TRUE(fake.Requests().empty());
}

// With a client, whether dynamic disks can be used is its version answer: yes for a service
// with the third interface on this system, never in old mode.
TEST_F(LdmStorageTest, CanUseDynamicDisksAsksTheClient)
{
    UseFake();
    EXPECT_TRUE(lib->IsLdmAvailable());
    EXPECT_TRUE(lib->CanUseDynamicDisks());
    lib.reset();
    fake.oldMode = true;
    fake.disks.clear();
    fake.regions.clear();
    UseFake();
    EXPECT_TRUE(lib->IsLdmAvailable());
    EXPECT_EQ(Drive()->GetVolumeList().size(), 1u) << "the old record forms read";
    EXPECT_FALSE(lib->CanUseDynamicDisks());
}

// a striped and a mirrored volume each send the create request with their own layout and
// the share of each disk: half the size for a stripe, the whole size for a mirror
TEST_F(LdmStorageTest, TwoDiskVolumesSendTheirLayout)
{
    struct Case
    {
        const char* name;
        std::function<NTSTATUS(CStorageLib&, CDrive*, uint64_t)> create;
        uint32_t layout;
        uint64_t share;
    };
    const Case cases[] = {
        { "striped", [](CStorageLib& l, CDrive* d, uint64_t n) { return l.CreateStripedVolume(d, d, n, 0, nullptr); },
            5, 4 * kMiB },
        { "mirrored", [](CStorageLib& l, CDrive* d, uint64_t n) { return l.CreateMirroredVolume(d, d, n, 0, nullptr); },
            4, 8 * kMiB },
    };
    UseFake(true, volumeclient::DiskDynamic);
    NotifyAtOnce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRequests();
        Drive()->kind = DriveKindDynamic;
        EXPECT_EQ(c.create(*lib, Drive(), 8 * kMiB), STATUS_SUCCESS);
        const auto sent = fake.Requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, 31u);
        uint32_t layout = 0, disks = 0;
        uint64_t size = 0, first[2] = {}, second[2] = {};
        std::memcpy(&layout, sent[0].arguments.data(), 4);
        std::memcpy(&size, sent[0].arguments.data() + 4, 8);
        std::memcpy(&disks, sent[0].arguments.data() + 12, 4);
        std::memcpy(first, sent[0].arguments.data() + 16, 16);
        std::memcpy(second, sent[0].arguments.data() + 48, 16);
        EXPECT_EQ(layout, c.layout);
        EXPECT_EQ(size, 8 * kMiB);
        EXPECT_EQ(disks, 2u);
        EXPECT_EQ(first[0], 1u);
        EXPECT_EQ(first[1], c.share);
        EXPECT_EQ(second[1], c.share);
    }
}

// With a service that lists every disk the storage's picture is the client's: the drive
// named by its disk's object directory, its regions and volumes from the client's records;
// an extended partition the partition table lacks is dropped; a partition outside the
// service's volumes is a volume named by its disk and partition number.
TEST_F(LdmStorageTest, TheWholePictureComesFromTheClient)
{
    UseFake();
    const std::string directory = "\\Device\\Harddisk" + std::to_string(Drive()->diskNumber);
    EXPECT_EQ(test_support::Narrow(Drive()->GetDeviceName()), disk);
    EXPECT_EQ(test_support::Narrow(Drive()->GetDisplayName()), directory);
    ASSERT_EQ(Drive()->GetVolumeList().size(), 1u);
    const CVolume* volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(std::u16string(volume->GetDeviceName().Buffer, volume->GetDeviceName().Length / 2), fake.volumeNames[5]);
    EXPECT_EQ(volume->fileSystem, FileSystemExt);
    EXPECT_EQ(volume->flags & (VolumeBasic | VolumeDynamic), VolumeBasic);
    EXPECT_EQ(volume->size, 16 * kMiB);

    volumeclient::CRegion extended;
    extended.newForm = true;
    extended.id = 90;
    extended.diskId = 1;
    extended.start = 40 * kMiB;
    extended.length = 8 * kMiB;
    extended.regionType = volumeclient::RegionExtended;
    fake.regions.push_back(volumeclient::records::Region(extended));
    PartitionWithoutVolume();
    lib->GetDrives(true);
    for (const CRegion* r : Drive()->GetRegionList())
        EXPECT_FALSE(r->flags & RegionExtended) << "no extended partition in the table";
    ASSERT_EQ(Drive()->GetVolumeList().size(), 1u);
    volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(test_support::Narrow(volume->GetDeviceName()), directory + "\\Partition1");
}

// The client's regions as storage regions: flags by the region type, the client's extent
// confirmed or corrected by a native entry of a fitting type within a 98th; an NTFS entry
// (type 7) never corrects it.
TEST_F(LdmStorageTest, RegionsFromTheClient)
{
    UseFake();
    constexpr uint64_t kStart = 40 * kMiB, kLength = 10 * kMiB;
    struct Kind
    {
        uint32_t type;
        uint16_t flags, volumeFlags;
    };
    const Kind kinds[] = { { 1, RegionFree, 0 }, { 2, RegionFree, 0 }, { 3, RegionPartition, VolumeBasic },
        { 4, RegionPartition | RegionInExtended, VolumeBasic }, { 5, RegionExtended, 0 },
        { 6, RegionDynamicExtent, VolumeDynamic }, { 9, 0, 0 } };
    for (const Kind& k : kinds) {
        volumeclient::CRegion lr;
        lr.newForm = true;
        lr.id = 100 + k.type;
        lr.diskId = 1;
        lr.start = kStart;
        lr.length = kLength;
        lr.regionType = k.type;
        fake.regions.push_back(volumeclient::records::Region(lr));
    }
    lib->GetDrives(true);
    const CDrive& drive = *Drive();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        uint16_t volumeFlags = 0;
        std::unique_ptr<CRegion> region(CStorageLib::CreateRegionFromLdm(100 + k.type, 3, volumeFlags, {}, drive));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->flags, k.flags);
        EXPECT_EQ(volumeFlags, k.volumeFlags);
        EXPECT_EQ(region->start, kStart);
        EXPECT_EQ(region->length, kLength);
    }
    uint16_t unused = 0;
    EXPECT_EQ(CStorageLib::CreateRegionFromLdm(999, 3, unused, {}, drive), nullptr) << "a region the client lacks";

    using Entry = CStorageLib::PartitionEntry;
    const uint64_t near = kStart + kStart / 99, far = kStart + kStart / 97;
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        uint64_t start;
    };
    const Case cases[] = {
        { "a FAT32 entry a 99th off corrects", { { near, kLength, 0x0C, 1 } }, near },
        { "a 97th off is too far", { { far, kLength, 0x0C, 1 } }, kStart },
        { "an NTFS entry never corrects", { { kStart, kLength, 0x07, 1 }, { near, kLength, 0x07, 2 } }, kStart },
        { "an exact fitting entry ends the search", { { kStart, kLength, 0x06, 1 }, { near, kLength, 0x0C, 2 } },
            kStart },
        { "an exact entry of another kind is passed over", { { kStart, kLength, 0x05, 1 }, { near, kLength, 0x0C, 2 } },
            near },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t volumeFlags = 0;
        std::unique_ptr<CRegion> region(CStorageLib::CreateRegionFromLdm(103, 3, volumeFlags, c.entries, drive));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->start, c.start);
    }
}

// The names of the client's objects, and a volume made from the client's file system with
// its folder mounts named by the objects that hold them
TEST_F(LdmStorageTest, VolumesAndNamesFromTheClient)
{
    UseFake();
    // file system 50 on volume 5; file system 51 on the partition region 11, whose folder
    // leads to volume 5
    volumeclient::CFileSystem fs;
    fs.id = 50;
    fs.holderId = 5;
    fs.text = u"FAT32";
    fake.fileSystems.push_back(volumeclient::records::FileSystem(fs));
    fs.id = 51;
    fs.holderId = 11;
    fs.text = u"NTFS";
    fake.fileSystems.push_back(volumeclient::records::FileSystem(fs));
    std::vector<uint8_t> path(20, 0);
    path[0] = 51;
    path[8] = 50;
    const std::u16string folder = u"\\Daten\\Fotos";
    path[16] = uint8_t(folder.size());
    path.insert(path.end(), reinterpret_cast<const uint8_t*>(folder.data()),
        reinterpret_cast<const uint8_t*>(folder.data() + folder.size()));
    path.resize(std::max<size_t>(path.size(), 24), 0);
    fake.paths.push_back(path);
    lib->GetDrives(true);

    const auto text = [](const basement::CUString& s) { return std::u16string(s.Buffer, s.Length / 2); };
    EXPECT_EQ(text(CStorageLib::GetLdmObjectName(5)), fake.volumeNames[5]);
    const std::u16string partition = text(CStorageLib::GetLdmObjectName(11));
    EXPECT_EQ(partition,
        std::u16string(Drive()->GetDisplayName().Buffer, Drive()->GetDisplayName().Length / 2) + u"\\Partition1");
    EXPECT_TRUE(CStorageLib::GetLdmObjectName(999).IsEmpty());

    CRegion extent(kMiB, 16 * kMiB, RegionPartition, Drive()->diskNumber);
    const basement::CUString device(u"\\Device\\NoSuchVolume");
    std::unique_ptr<CVolume> volume(
        CStorageLib::CreateVolumeFromLdm({ &extent }, 50, VolumeBasic, 16 * kMiB, u'F', device));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->fileSystem, FileSystemFat32);
    EXPECT_EQ(volume->driveLetter, u'F');
    EXPECT_EQ(volume->size, 16 * kMiB);
    EXPECT_EQ(extent.GetVolume(), volume.get());
    EXPECT_TRUE(volume->GetMountPoints().empty());
    ASSERT_EQ(volume->GetSecondMountPoints().size(), 1u) << "the folder that leads here";
    EXPECT_EQ(text(volume->GetSecondMountPoints()[0].GetName()), partition);
    std::unique_ptr<CVolume> holder(CStorageLib::CreateVolumeFromLdm({ &extent }, 51, VolumeBasic, kMiB, 0, device));
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->GetMountPoints().size(), 1u) << "the folder it holds";
    EXPECT_EQ(text(holder->GetMountPoints()[0].GetName()), fake.volumeNames[5]);
    EXPECT_EQ(CStorageLib::CreateVolumeFromLdm({ &extent }, 77, 0, kMiB, 0, device), nullptr)
        << "a file system the client lacks";
    extent.SetVolume(nullptr);
}

// the product's service, its calls counted
class CountedNullService : public ldm::NullLdmService
{
public:
    uint32_t Connect(ldm::INotificationSink* sink, uint32_t* oldMode) override
    {
        ++connects;
        return NullLdmService::Connect(sink, oldMode);
    }
    uint32_t Call(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer) override
    {
        ++calls;
        return NullLdmService::Call(method, arguments, answer);
    }
    int connects = 0, calls = 0;
};

// With the product's NullLdmService (and with a service that refuses the connection) every
// dynamic-disk operation answers 0xC0000001 and no request reaches the service; the native
// path still creates partitions.
TEST_F(LdmStorageTest, WithoutAServiceEveryDynamicOperationFails)
{
    const auto everyOperationFails = [this] {
        CDrive* drive = Drive();
        CVolume* volume = drive->GetVolumeList().front();
        drive->kind = DriveKindDynamic;
        EXPECT_EQ(lib->CreateVolumeOnDisk(drive, 8 * kMiB, 0, nullptr), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->CreateStripedVolume(drive, drive, 8 * kMiB, 0, nullptr), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->CreateMirroredVolume(drive, drive, 8 * kMiB, 0, nullptr), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->CreateSpannedVolume({ { drive, 8 * kMiB } }, 8 * kMiB, 0, nullptr), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(
            lib->CreateRaid5Volume({ drive, drive, drive }, 8 * kMiB, 16 * kMiB, 0, nullptr), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->SendLdmDiskRequest(drive), STATUS_UNSUCCESSFUL);
        drive->kind = DriveKindMbr;
        EXPECT_EQ(lib->ConvertDiskToDynamic(drive), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->DeleteVolume(volume), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->ExtendVolume(volume, kMiB, { { drive, kMiB } }), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(lib->SendLdmVolumeRequest(volume), STATUS_UNSUCCESSFUL);
        EXPECT_FALSE(lib->IsLdmAvailable());
    };
    UseFake(false);
    everyOperationFails();
    EXPECT_TRUE(fake.Requests().empty());

    CountedNullService null;
    lib.reset();
    ldm::SetService(&null);
    lib = std::make_unique<CStorageLib>();
    lib->GetDrives(true);
    everyOperationFails();
    EXPECT_GE(null.connects, 1);
    EXPECT_EQ(null.calls, 0) << "a request reached the service";

    // and the native path still creates partitions
    ASSERT_NE(Free(), nullptr);
    EXPECT_EQ(lib->CreatePartition(Free(), 8 * kMiB, 0x83, 0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(test_support::SfdiskPartitions(disk).size(), 2u);
    lib.reset();
    ldm::SetService(nullptr);
}

// A letter goes to the client first: for a volume it lists, else for the partition that
// holds the volume; a letter the client cannot give leaves it to the mount manager.
TEST_F(LdmStorageTest, SetDriveLetterGoesToTheClientFirst)
{
    UseFake();
    volumeclient::CDriveLetter e;
    e.letter = u'E';
    e.stamp = 9;
    fake.letters = { volumeclient::records::DriveLetter(e) };
    struct Sent
    {
        uint16_t letter;
        uint64_t letterStamp, id;
    };
    auto sent = [&] {
        std::vector<Sent> out;
        for (const auto& r : fake.Requests()) {
            EXPECT_EQ(r.method, 22u);
            Sent s {};
            std::memcpy(&s.letter, r.arguments.data(), 2);
            std::memcpy(&s.letterStamp, r.arguments.data() + 6, 8);
            std::memcpy(&s.id, r.arguments.data() + 14, 8);
            out.push_back(s);
        }
        fake.ClearRequests();
        return out;
    };

    CVolume* volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(lib->SetDriveLetter(volume, u'e'), STATUS_SUCCESS);
    auto v = sent();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].letter, u'E');
    EXPECT_EQ(v[0].letterStamp, 9u);
    EXPECT_EQ(v[0].id, 5u);
    EXPECT_EQ(volume->driveLetter, u'E') << "the letter is kept in the case the client gave it";

    PartitionWithoutVolume();
    lib->GetDrives(true);
    fake.ClearRequests();
    volume = Drive()->GetVolumeList().front();
    EXPECT_EQ(lib->SetDriveLetter(volume, u'E'), STATUS_SUCCESS);
    v = sent();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].id, 11u) << "the partition's region at 1 MiB";

    // the client does not list Q: nothing is sent and the mount manager decides
    volume = Drive()->GetVolumeList().front();
    const NTSTATUS native = lib->SetDriveLetter(volume, u'Q');
    EXPECT_TRUE(sent().empty());
    if (native == STATUS_SUCCESS) {
        EXPECT_EQ(volume->driveLetter, u'Q');
    }
}

// The partition and disk changes ask the client first; when the service fails them the
// native path edits the table. Each case on a fresh disk file.
TEST_F(LdmStorageTest, ClientFirstChangesFallBackToTheNativePath)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> methods; // what the client sends, in order
        std::function<NTSTATUS()> run;
        std::function<bool(const std::string&)> nativeRan; // judged from sfdisk --dump
        bool dynamic = false; // the service lists the disk as dynamic
    };
    const auto gone = [](const std::string& dump) { return dump.find("type=83") == std::string::npos; };
    const Case cases[] = {
        { "delete", { 8 }, [this] { return lib->DeletePartition(Partition(), nullptr); }, gone },
        { "activate", { 10 }, [this] { return lib->SetActivePartition(Partition()); },
            [](const std::string& dump) { return dump.find("bootable") != std::string::npos; } },
        { "initialise", { 9 }, [this] { return lib->InitializeDiskMbr(Drive()); }, gone },
        // a refused reversion initialises the disk, again through the client first
        { "revert", { 42, 9 },
            [this] {
                Drive()->kind = DriveKindDynamic;
                return lib->RevertDiskToBasic(Drive());
            },
            gone, true },
    };
    for (const Case& c : cases) {
        for (const bool serviceFails : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (serviceFails ? " (service fails)" : ""));
            TearDown();
            SetUp();
            UseFake();
            PartitionWithoutVolume();
            if (c.dynamic) {
                const uint32_t dynamic = volumeclient::DiskDynamic;
                std::memcpy(fake.disks[0].data() + 44, &dynamic, 4);
            }
            NotifyAtOnce();
            for (uint32_t m : c.methods)
                if (serviceFails)
                    fake.results[m] = 5;
            lib->GetDrives(true);
            fake.ClearRequests();
            ASSERT_NE(Partition(), nullptr);
            EXPECT_EQ(c.run(), STATUS_SUCCESS);
            std::vector<uint32_t> methods;
            for (const auto& r : fake.Requests())
                methods.push_back(r.method);
            EXPECT_EQ(methods, serviceFails ? c.methods : std::vector<uint32_t> { c.methods.front() });
            EXPECT_EQ(c.nativeRan(Dump()), serviceFails) << Dump();
        }
    }
}

// The two disks of the test group in a temporary folder: dyn1.img with an MBR, dyn2.img
// with a GPT; their databases are read without a service.
struct DynamicGroup
{
    TempDir dir;
    const std::string disk1 = (dir.path() / "dyn1.img").string();
    const std::string disk2 = (dir.path() / "dyn2.img").string();

    DynamicGroup()
    {
        using namespace ldm::testing_images;
        ldm::SetService(nullptr);
        Group(kDisk1Guid).Save(disk1);
        Group(kDisk2Guid, true).Save(disk2);
    }
};

// Dynamic disks read from their own databases become storage objects: the drives of the
// group (one with an MBR, one with a GPT) are dynamic, their extents regions, the group's
// volumes volumes with their layouts and letters; a basic disk beside them keeps its
// native picture.
TEST(LdmStorageDatabase, DynamicDisksAppearAsStorageObjects)
{
    using namespace ldm::testing_images;
    basement::CErrorInformation::GetInstance().Reset();
    const DynamicGroup group;
    const std::string &disk1 = group.disk1, &disk2 = group.disk2;
    const std::string basic = (group.dir.path() / "basic.img").string();
    // the simple volume holds a FAT file system
    ASSERT_EQ(RunTool({ "mkfs.fat", "-F", "16", "-n", "DYN", "--offset", std::to_string(kDataStart), disk1, "16384" })
                  .exitCode,
        0);
    ASSERT_TRUE(test_support::LayoutDisk(basic, 64 * kMiB, OneLinuxPartition(0x2e2e2e2e)));
    test_support::FixtureCatalog catalog;
    catalog.Use(group.dir, { disk1, basic, disk2 });
    {
        CStorageLib lib;
        const DriveList& drives = lib.GetDrives(true);
        EXPECT_TRUE(lib.IsLdmAvailable());
        ASSERT_GE(drives.size(), 3u);
        std::vector<CDrive*> dynamic;
        for (CDrive* d : drives)
            if (d->kind == DriveKindDynamic)
                dynamic.push_back(d);
        ASSERT_EQ(dynamic.size(), 2u);
        CDrive* first = dynamic[0]->GetDeviceName().IsEqual(basement::CUString(test_support::Wide(disk1).c_str()))
            ? dynamic[0]
            : dynamic[1];
        size_t extentCount = 0;
        for (const CRegion* r : first->GetRegionList())
            if (r->flags & RegionDynamicExtent) {
                ++extentCount;
                ASSERT_NE(r->GetVolume(), nullptr);
            }
        EXPECT_EQ(extentCount, 4u);
        EXPECT_EQ(first->GetVolumeList().size(), 4u);
        // the GPT disk's extents lie in its data partition, after the metadata partition
        const CDrive* second = first == dynamic[0] ? dynamic[1] : dynamic[0];
        std::vector<uint64_t> starts;
        for (const CRegion* r : second->GetRegionList())
            if (r->flags & RegionDynamicExtent)
                starts.push_back(r->start / kSector);
        EXPECT_EQ(starts, (std::vector<uint64_t> { kGptDataStart, kGptDataStart + 8192, kGptDataStart + 16384 }));
        EXPECT_EQ(second->GetVolumeList().size(), 3u);

        struct Want
        {
            uint16_t flags;
            uint64_t bytes;
            uint16_t letter;
            uint32_t extents;
            uint16_t fileSystem;
        };
        const Want want[] = { { VolumeDynamic, 32768 * kSector, u'E', 1, FileSystemFat },
            { VolumeDynamic | VolumeSpanned, 24576 * kSector, 0, 2, FileSystemUnknown },
            { VolumeDynamic | VolumeStriped, 16384 * kSector, 0, 2, FileSystemUnknown },
            { VolumeDynamic | VolumeMirrored, 8192 * kSector, 0, 2, FileSystemUnknown } };
        std::vector<const CVolume*> seen;
        for (const CVolume* v : lib.GetVolumes(false))
            if (v->flags & VolumeDynamic)
                seen.push_back(v);
        ASSERT_EQ(seen.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i]->flags, want[i].flags);
            EXPECT_EQ(seen[i]->size, want[i].bytes);
            EXPECT_EQ(seen[i]->driveLetter, want[i].letter);
            EXPECT_EQ(seen[i]->GetRegionCount(), want[i].extents);
            EXPECT_EQ(seen[i]->fileSystem, want[i].fileSystem);
        }
        // the basic disk keeps its partition and volume
        const CDrive* plain = nullptr;
        for (const CDrive* d : drives)
            if (d->GetDeviceName().IsEqual(basement::CUString(test_support::Wide(basic).c_str())))
                plain = d;
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->kind, DriveKindMbr);
        EXPECT_EQ(plain->GetVolumeList().size(), 1u);

        // a refresh keeps the objects
        const CVolume* spanned = seen[1];
        lib.GetDrives(true);
        EXPECT_NE(std::find(lib.GetVolumes(false).begin(), lib.GetVolumes(false).end(), spanned),
            lib.GetVolumes(false).end());
        size_t dynamicVolumes = 0;
        for (const CVolume* v : lib.GetVolumes(false))
            dynamicVolumes += (v->flags & VolumeDynamic) ? 1 : 0;
        EXPECT_EQ(dynamicVolumes, 4u) << "a refresh neither loses nor doubles a volume";
        EXPECT_EQ(spanned->GetRegionCount(), 2u);
    }
    // the dynamic disks gone: the storage is native again, also for a storage that lived on
    CStorageLib lib;
    lib.GetDrives(true);
    EXPECT_TRUE(lib.IsLdmAvailable());
    for (const std::string& path : { disk1, disk2 }) {
        std::vector<uint8_t> zero(512, 0);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.write(reinterpret_cast<const char*>(zero.data()), 512);
    }
    lib.GetDrives(true);
    EXPECT_FALSE(lib.IsLdmAvailable());
    for (const CDrive* d : lib.GetDrives(false))
        EXPECT_NE(d->kind, DriveKindDynamic);
}

} // namespace

namespace {

// The product reads dynamic disks but changes none: with the service that reads their
// databases every dynamic-disk change answers 0xC0000001 and both disks keep every byte.
TEST(LdmStorageDatabase, TheProductChangesNoDynamicDisk)
{
    using namespace ldm::testing_images;
    const DynamicGroup group;
    const std::string &disk1 = group.disk1, &disk2 = group.disk2;
    test_support::FixtureCatalog catalog;
    catalog.Use(group.dir, { disk1, disk2 });
    // the tables and the databases: the first and the last 2 MiB of each disk
    const auto ends = [](const std::string& path) {
        std::string bytes(4 * kMiB, '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(bytes.data(), std::streamsize(2 * kMiB));
        in.seekg(-std::streamoff(2 * kMiB), std::ios::end);
        in.read(bytes.data() + 2 * kMiB, std::streamsize(2 * kMiB));
        return bytes;
    };
    const std::string before1 = ends(disk1), before2 = ends(disk2);
    CStorageLib lib;
    ASSERT_EQ(lib.GetDrives(true).size(), 2u);
    ASSERT_TRUE(lib.IsLdmAvailable());
    CDrive* a = lib.GetDrives(false)[0];
    CDrive* b = lib.GetDrives(false)[1];
    ASSERT_EQ(a->kind, DriveKindDynamic);
    ASSERT_EQ(b->kind, DriveKindDynamic);
    const uint64_t size = 8 * kMiB; // the drives' alignment unit at least
    struct Case
    {
        const char* name;
        std::function<NTSTATUS(CVolume*)> run;
    };
    const Case cases[] = {
        { "simple", [&](CVolume*) { return lib.CreateVolumeOnDisk(a, size, u'e', nullptr); } },
        { "striped", [&](CVolume*) { return lib.CreateStripedVolume(a, b, size, 0, nullptr); } },
        { "mirrored", [&](CVolume*) { return lib.CreateMirroredVolume(a, b, size, 0, nullptr); } },
        { "spanned",
            [&](CVolume*) {
                return lib.CreateSpannedVolume({ { a, size }, { b, size } }, 2 * size, 0, nullptr);
            } },
        { "raid5",
            [&](CVolume*) {
                return lib.CreateRaid5Volume({ a, b, a }, size, 2 * size, 0, nullptr);
            } },
        { "delete", [&](CVolume* v) { return lib.DeleteVolume(v); } },
        { "extend",
            [&](CVolume* v) {
                return lib.ExtendVolume(v, size, { { a, size } });
            } },
        { "disk request", [&](CVolume*) { return lib.SendLdmDiskRequest(a); } },
        { "volume request", [&](CVolume* v) { return lib.SendLdmVolumeRequest(v); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVolume* simple = nullptr;
        for (CVolume* v : lib.GetVolumes(false))
            if (v->flags == VolumeDynamic)
                simple = v;
        ASSERT_NE(simple, nullptr);
        EXPECT_EQ(c.run(simple), STATUS_UNSUCCESSFUL);
    }
    EXPECT_EQ(lib.GetVolumes(false).size(), 4u);
    EXPECT_FALSE(lib.CanUseDynamicDisks());
    EXPECT_TRUE(ends(disk1) == before1) << "the MBR dynamic disk changed";
    EXPECT_TRUE(ends(disk2) == before2) << "the GPT dynamic disk changed";
}

// A dynamic disk's partition table is not its layout: the table edits of the partition
// operations refuse both disk forms and write nothing (the first extent starts where the
// MBR's one dynamic entry does, so a deletion there would hide the whole group).
TEST(LdmStorageDatabase, TableEditsLeaveADynamicDiskAlone)
{
    using namespace ldm::testing_images;
    const DynamicGroup group;
    const std::string &disk1 = group.disk1, &disk2 = group.disk2;
    test_support::FixtureCatalog catalog;
    catalog.Use(group.dir, { disk1, disk2 });
    const auto head = [](const std::string& path) { return Head(path, 34 * 512); };
    const std::string before1 = head(disk1), before2 = head(disk2);
    CStorageLib lib;
    ASSERT_EQ(lib.GetDrives(true).size(), 2u);
    // every extent and free region of both disks, found again after each refresh
    std::vector<std::pair<size_t, uint64_t>> places;
    for (size_t d = 0; d < 2; ++d)
        for (const CRegion* r : lib.GetDrives(false)[d]->GetRegionList())
            if (r->flags & (RegionFree | RegionDynamicExtent))
                places.emplace_back(d, r->start);
    ASSERT_GE(places.size(), 6u);
    const auto at = [&lib](size_t d, uint64_t start) -> CRegion* {
        for (CRegion* r : lib.GetDrives(false)[d]->GetRegionList())
            if (r->start == start)
                return r;
        return nullptr;
    };
    for (const auto& [d, start] : places) {
        SCOPED_TRACE("drive " + std::to_string(d) + " at " + std::to_string(start));
        ASSERT_EQ(lib.GetDrives(false)[d]->kind, DriveKindDynamic);
        const std::vector<std::pair<const char*, std::function<NTSTATUS(CRegion*)>>> edits
            = (at(d, start)->flags & RegionFree)
            ? decltype(edits) { { "create",
                [&lib](CRegion* r) { return lib.CreatePartition(r, 4 * kMiB, 0x07, 0, nullptr); } } }
            : decltype(edits) { { "activate", [&lib](CRegion* r) { return lib.SetActivePartition(r); } },
                  { "delete", [&lib](CRegion* r) { return lib.DeletePartition(r, nullptr); } } };
        for (const auto& [name, edit] : edits) {
            SCOPED_TRACE(name);
            basement::CErrorInformation::GetInstance().Reset();
            ASSERT_NE(at(d, start), nullptr);
            EXPECT_EQ(edit(at(d, start)), native::STATUS_INVALID_PARAMETER);
            EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
        }
    }
    EXPECT_TRUE(head(disk1) == before1) << "the MBR dynamic disk's table changed";
    EXPECT_TRUE(head(disk2) == before2) << "the GPT dynamic disk's table changed";
    EXPECT_EQ(lib.GetVolumes(true).size(), 4u) << "the group's volumes stay";
}

} // namespace
