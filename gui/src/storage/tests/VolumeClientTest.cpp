// The disk-management client against the fake service: the picture from the enumerations,
// the notification walk, the checks of the change requests and what reaches the service.
#include "gui/src/storage/volumeclient/CVolumeClient.h"
#include "platform/ldm/FakeLdmService.h"
#include "platform/native/Objects.h"
#include "platform/native/System.h"
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace volumeclient;

namespace {

constexpr uint64_t kGiB = 1ull << 30;

// Builds a disk whose other fields follow from its id: id 2 gives stamp 20 and the name "Disk 2".
// The tests later look for that stamp in the arguments of the requests.
CDisk Disk(uint64_t id, bool newForm, uint32_t kind = DiskBasic, uint64_t free = 0)
{
    CDisk d;
    d.id = id;
    d.newForm = newForm;
    d.kind = kind;
    d.freeSpace = free;
    d.bytesPerSector = 512;
    d.stamp = id * 10;
    // One character holds the digit, so the name is a number only for ids 0 to 9; id 10 would give
    // a colon.
    d.name = u"Disk " + std::u16string(1, char16_t(u'0' + id));
    return d;
}

// The stamp is ten times the id, as for disks, so region 12 must show up with stamp 120 in a
// request made from it. A volume of 0 means that the region belongs to none.
CRegion Region(uint64_t id, uint64_t disk, uint32_t type, uint64_t start, uint64_t length, uint64_t volume = 0,
    bool newForm = true)
{
    CRegion r;
    r.id = id;
    r.diskId = disk;
    r.regionType = type;
    r.start = start;
    r.length = length;
    r.volumeId = volume;
    r.newForm = newForm;
    r.stamp = id * 10;
    return r;
}

// A letter is in use exactly when it has a holder. Without one it stays listed but free, which is
// the state AssignDriveLetter needs.
CDriveLetter Letter(char16_t c, uint64_t holder = 0)
{
    CDriveLetter l;
    l.letter = c;
    l.holderId = holder;
    l.inUse = holder ? 1 : 0;
    l.stamp = c;
    return l;
}

// The first buffer is taken by value, so the caller's copy stays as it was and can start several
// joined buffers.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test runs twice, with the parameter telling whether the fake service plays the old mode.
// The mode also picks the form of the disk and region records, so the two must be set together.
class VolumeClientTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        old = GetParam();
        fake.oldMode = old;
        // Disk 2 has 5 bytes beyond 3 GiB free, so that the usable space, expected to be 3 GiB,
        // differs from the raw figure.
        fake.disks = { records::Disk(Disk(1, !old)), records::Disk(Disk(2, !old, DiskDynamic, 3 * kGiB + 5)) };
        // Region 11 covers 1 to 101 MiB of disk 1 and belongs to volume 21; free region 12 follows
        // without a gap and ends at 501 MiB. Tests that add regions to disk 1 start at 501 MiB or
        // later. Region 13 ties dynamic disk 2 to volume 22.
        fake.regions = { records::Region(Region(11, 1, RegionPrimary, 1 << 20, 100 << 20, 21, !old)),
            records::Region(Region(12, 1, RegionFreeSpace, 101 << 20, 400 << 20, 0, !old)),
            records::Region(Region(13, 2, RegionDynamicExtent, 1 << 20, kGiB, 22, !old)) };
        // Neither volume is given regions, disks or a letter here. The client has to find those
        // links itself from the other records. The extension checks later take volume 22 and
        // refuse volume 21.
        CVolume v1;
        v1.id = 21;
        v1.kind = 1;
        v1.layout = 2;
        v1.size = 100 << 20;
        v1.stamp = 210;
        CVolume v2;
        v2.id = 22;
        v2.kind = 4;
        v2.layout = 2;
        v2.size = kGiB;
        v2.stamp = 220;
        fake.volumes = { records::Volume(v1), records::Volume(v2) };
        fake.volumeNames[21] = u"\\Device\\HarddiskVolume1";
        CFileSystem fs;
        fs.id = 31;
        fs.holderId = 21;
        fs.text = u"NTFS";
        // Nothing in the fixture has id 99, so this file system has no holder to hang on and the
        // refresh is expected to drop it.
        CFileSystem orphan;
        orphan.id = 32;
        orphan.holderId = 99;
        fake.fileSystems = { records::FileSystem(fs), records::FileSystem(orphan) };
        // C is held by volume 21 and E is free. F is absent, so a request for F fails because it
        // is not listed, not because it is taken.
        fake.letters = { records::DriveLetter(Letter(u'C', 21)), records::DriveLetter(Letter(u'E')) };
        ASSERT_EQ(native::NtCreateEvent(&event, false), native::STATUS_SUCCESS);
        // The event has to exist before this call, because Start refuses a null handle. Refresh
        // comes after it, once the service is connected.
        ASSERT_EQ(client.Start(event), ERROR_SUCCESS);
        ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);
        // Forgets what starting and refreshing sent, so a test counts its own requests from zero.
        fake.ClearRequests();
    }
    void TearDown() override { native::NtClose(event); }

    CDisk GetDisk(uint64_t id)
    {
        // A missing id fails the test but still returns a default disk, because the fatal ASSERT
        // macros cannot be used in a function that returns a value.
        CDisk d;
        EXPECT_TRUE(client.GetDisk(id, d));
        return d;
    }
    CRegion GetRegion(uint64_t id)
    {
        CRegion r;
        EXPECT_TRUE(client.GetRegion(id, r));
        return r;
    }

    // everything the client holds of its disks, regions and volumes
    std::string Picture()
    {
        // The text lets a test compare the state before and after a call in one step. Ids are
        // written in list order, so a mere reordering shows as a difference too. Names are left
        // out.
        std::string out;
        const auto ids = [](const std::vector<uint64_t>& list) {
            std::string s;
            for (uint64_t id : list)
                s += std::to_string(id) + ",";
            return s;
        };
        for (const CDisk& d : client.GetDisks()) {
            out += "disk " + std::to_string(d.id) + " stamp " + std::to_string(d.stamp) + " regions " + ids(d.regionIds)
                + " volumes " + ids(d.volumeIds) + " fs " + std::to_string(d.GetFileSystemId()) + "\n";
            // Goes through the client's lookup from disk to regions instead of the id list alone,
            // so a listed id whose region is gone shows up as well.
            for (const CRegion& r : client.GetDiskRegions(d))
                out += " region " + std::to_string(r.id) + " " + std::to_string(r.start) + "+"
                    + std::to_string(r.length) + " type " + std::to_string(r.regionType) + " volume "
                    + std::to_string(r.volumeId) + "\n";
        }
        for (const CVolume& v : client.GetVolumes())
            out += "volume " + std::to_string(v.id) + " regions " + ids(v.regionIds) + " disks " + ids(v.diskIds)
                + " letter " + std::to_string(v.GetDriveLetter()) + "\n";
        return out;
    }

    bool old = false;
    // Declared before the client so that it is built first and destroyed last: the client still
    // sends its sign-off to the service while it is being destroyed.
    ldm::FakeLdmService fake;
    CVolumeClient client { fake, SystemVersion {} };
    native::HANDLE event = nullptr;
};

TEST_P(VolumeClientTest, RefreshBuildsThePictureAndItsLinks)
{
    EXPECT_EQ(client.OldMode(), old);
    const CDisk d1 = GetDisk(1);
    EXPECT_EQ(d1.name, u"Disk 1");
    // Free space is a region like the others and is linked to its disk as well.
    EXPECT_EQ(d1.regionIds, (std::vector<uint64_t> { 11, 12 }));
    // Follows from region 11, which names both disk 1 and volume 21. Region 12 names volume 0 and
    // adds nothing.
    EXPECT_EQ(d1.volumeIds, (std::vector<uint64_t> { 21 }));
    CVolume v;
    ASSERT_TRUE(client.GetVolume(21, v));
    EXPECT_EQ(v.deviceName, u"\\Device\\HarddiskVolume1");
    EXPECT_EQ(v.regionIds, (std::vector<uint64_t> { 11 }));
    // The volume record was built without a disk, so this link can only come through region 11.
    EXPECT_EQ(v.diskIds, (std::vector<uint64_t> { 1 }));
    EXPECT_EQ(v.GetFileSystemId(), 31u);
    EXPECT_EQ(v.GetDriveLetter(), u'C');
    CFileSystem fs;
    EXPECT_TRUE(client.GetFileSystem(31, fs));
    EXPECT_EQ(fs.text, u"NTFS");
    EXPECT_FALSE(client.GetFileSystem(32, fs)) << "a file system without a holder stays";
    // Id 21 exists, but as a volume. A lookup has to match the type as well as the id. The
    // temporary region lives until the end of the statement, long enough to serve as the output.
    EXPECT_FALSE(client.GetRegion(21, *std::make_unique<CRegion>())) << "an id of another type";
    EXPECT_EQ(client.GetDisks().size(), 2u);
    // Only region 11 counts; the free region 12 takes no slot of the partition table.
    EXPECT_EQ(client.CountPartitions(d1), 1u);
    // The 5 odd bytes of the disk's 3 GiB + 5 are not usable.
    EXPECT_EQ(client.GetUsableFreeSpace(GetDisk(2)), 3 * kGiB);
    // The figure comes from the disk's own free space, which is 0 here, and not from the 400 MiB
    // gap of region 12.
    EXPECT_EQ(client.GetUsableFreeSpace(d1), 0u);
}

// A record the client cannot make an object of ends the refresh with 8: the lists keep what
// was read before it and no links are made.
TEST_P(VolumeClientTest, ARecordThatMakesNoObjectEndsTheRefresh)
{
    std::vector<uint8_t> cut(40, 0); // a region record of disk 1 that stops short
    cut[8] = 1;
    // Goes between regions 11 and 12, so one good region is read before the failure and two are
    // left unread after it.
    fake.regions.insert(fake.regions.begin() + 1, cut);
    EXPECT_EQ(client.Refresh(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(client.GetDisks().size(), 2u);
    CRegion r;
    EXPECT_TRUE(client.GetRegion(11, r)) << "the region read before it";
    // The refresh in SetUp had already read region 12. Its absence shows that a refresh empties
    // the lists first, so a failed one does not leave the old picture behind.
    EXPECT_FALSE(client.GetRegion(12, r));
    // Disk 1 and region 11 are both held, yet not joined: linking is a later step that the failure
    // skips.
    EXPECT_TRUE(GetDisk(1).regionIds.empty()) << "linked";
    // Volumes are read after regions, so the refresh ends before it gets to them.
    EXPECT_TRUE(client.GetVolumes().empty());
}

// Every record that carries a counted text: the text that fits to its last byte is read, a
// count that runs past the record's end makes no object and ends the refresh with 8.
TEST_P(VolumeClientTest, ACountedTextPastTheRecordEndMakesNoObject)
{
    using List = std::vector<std::vector<uint8_t>> ldm::FakeLdmService::*;
    // The record comes in by value and the patched copy goes back, so one built record can give
    // both the fitting and the failing variant.
    const auto put32 = [](std::vector<uint8_t> r, size_t at, uint32_t v) {
        rtl::PutLe32(r.data() + at, v);
        return r;
    };
    CDisk disk = Disk(3, !old);
    // Starts at 501 MiB, where free region 12 ends, so it overlaps nothing on disk 1.
    CRegion region = Region(14, 1, RegionPrimary, 501 << 20, 10 << 20, 0, !old);
    region.text = u"Data";
    CFileSystem fs;
    fs.id = 33;
    fs.holderId = 22;
    fs.text = u"FAT32";
    // The size is exact: 20 bytes ahead of the text plus 3 UTF-16 units of 2 bytes make 26, with
    // nothing to spare.
    std::vector<uint8_t> path(26, 0); // folder and target file system, a 16-bit count at 16, the text at 20
    path[16] = 3;
    std::memcpy(path.data() + 20, u"C:\\", 6);
    std::vector<uint8_t> shortPath = path;
    // Four units would need 28 bytes and the record has 26, so the count runs one unit past the
    // end.
    shortPath[16] = 4;
    struct Case
    {
        const char* what;
        List list;
        std::vector<uint8_t> fits, past;
    };
    // Each failing record only has its count raised by one, with the bytes unchanged. "Disk 3"
    // goes from 6 units to 7 and "FAT32" from 5 to 6. The disk's count lies at byte 96 in the old
    // form and at 120 in the new one.
    std::vector<Case> cases = {
        { "disk name", &ldm::FakeLdmService::disks, records::Disk(disk),
            put32(records::Disk(disk), old ? 96 : 120, uint32_t(disk.name.size() + 1)) },
        { "file system text", &ldm::FakeLdmService::fileSystems, records::FileSystem(fs),
            put32(records::FileSystem(fs), 60, 6) },
        { "access path", &ldm::FakeLdmService::paths, path, shortPath },
    };
    if (!old) // the old form has no region text
        cases.push_back({ "region text", &ldm::FakeLdmService::regions, records::Region(region),
            put32(records::Region(region), 128, 5) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is put back at the end of the round. Otherwise the bad record would stay and
        // make the next case's first refresh fail as well.
        const auto kept = fake.*c.list;
        (fake.*c.list).push_back(c.fits);
        // The fitting record must pass first. That proves the failure below comes from the raised
        // count and not from the rest of the record.
        EXPECT_EQ(client.Refresh(), ERROR_SUCCESS);
        (fake.*c.list).back() = c.past;
        EXPECT_EQ(client.Refresh(), ERROR_NOT_ENOUGH_MEMORY);
        fake.*c.list = kept;
    }
    // The last round ended in a failed refresh, so the picture has to be read again. Success here
    // also shows that the lists were restored.
    ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);

    // what the fitting texts gave
    fake.disks.push_back(records::Disk(disk));
    // Its holder is volume 22, which exists; without a holder the refresh would drop it and the
    // text could not be read back.
    fake.fileSystems.push_back(records::FileSystem(fs));
    if (!old)
        fake.regions.push_back(records::Region(region));
    ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);
    EXPECT_EQ(GetDisk(3).name, u"Disk 3");
    CFileSystem readFs;
    ASSERT_TRUE(client.GetFileSystem(33, readFs));
    EXPECT_EQ(readFs.text, u"FAT32");
    if (!old) {
        EXPECT_EQ(GetRegion(14).text, u"Data");
    }
}

// A change buffer is a row of records, each with a 12-byte header that starts with a 32-bit
// length. In the calls of records::Change here, the first number is the type (1 disk, 3 region, 5
// letter) and the second the action (1 added, 2 deleted, 3 modified).
TEST_P(VolumeClientTest, NotificationWalk)
{
    const CDisk before = GetDisk(1);
    const std::string picture = Picture();
    // too short, a record of length 0, a record longer than the rest, a tail too short
    CRegion added = Region(14, 1, RegionPrimary, 501 << 20, 10 << 20, 0, !old);
    const auto good = records::Change(3, 1, records::Region(added));
    // The first input has 11 bytes, one short of a header. The second and fourth begin with a
    // complete, valid record, so they show whether the walk checks the whole buffer before it
    // changes anything.
    for (const auto& bad : { std::vector<uint8_t>(11, 0), Cat(good, records::Change(3, 1, {})),
             std::vector<uint8_t>(good.begin(), good.end() - 1), Cat(good, std::vector<uint8_t>(5, 0)) }) {
        std::vector<uint8_t> b = bad;
        // Picks out the second input by its size, as a record without contents is just the 12-byte
        // header. Its length is then overwritten with 0, which would keep a walk that steps by the
        // length on the same spot for ever.
        if (b.size() > good.size() && b.size() == good.size() + 12)
            std::memset(b.data() + good.size(), 0, 4); // length 0
        EXPECT_EQ(client.ObjectsChanged(uint32_t(b.size()), b.data()), E_INVALIDARG);
        CRegion r;
        // Region 14 is the valid record in front. Finding it would mean that records were applied
        // while the rest was still unchecked.
        EXPECT_FALSE(client.GetRegion(14, r)) << "the first record was applied";
        EXPECT_EQ(Picture(), picture);
    }
    // The size is that of a full header, so the answer can only be about the null pointer and not
    // about a short buffer.
    EXPECT_EQ(client.ObjectsChanged(12, nullptr), E_POINTER);

    // two records, the second filling the rest exactly: both handled; the region sets the event
    native::NtResetEvent(event);
    // The free region 12 becomes a primary partition of volume 22 but stays on disk 1, so one
    // record tests both a change of type and a new volume link.
    CRegion moved = Region(12, 1, RegionPrimary, 101 << 20, 400 << 20, 22, !old);
    const auto two = Cat(good, records::Change(3, 3, records::Region(moved)));
    ASSERT_EQ(client.ObjectsChanged(uint32_t(two.size()), two.data()), S_OK);
    EXPECT_EQ(GetDisk(1).regionIds, (std::vector<uint64_t> { 11, 12, 14 }));
    CVolume v;
    ASSERT_TRUE(client.GetVolume(22, v));
    // Region 12 is appended behind 13: a new link goes to the end of the list, which is not sorted
    // by id.
    EXPECT_EQ(v.regionIds, (std::vector<uint64_t> { 13, 12 }));
    // A timeout of zero makes the wait a mere look at the event, so the test fails at once instead
    // of hanging when the event was not set.
    const int64_t now = 0;
    EXPECT_EQ(native::WaitForSingleObject(event, &now), native::STATUS_SUCCESS);

    // a modified disk keeps its id lists, file system and letter
    CDisk changed = Disk(1, !old);
    changed.stamp = 999;
    changed.name = u"renamed";
    const auto modified = records::Change(1, 3, records::Disk(changed));
    ASSERT_EQ(client.ObjectsChanged(uint32_t(modified.size()), modified.data()), S_OK);
    const CDisk after = GetDisk(1);
    EXPECT_EQ(after.stamp, 999u);
    EXPECT_EQ(after.name, u"renamed");
    EXPECT_EQ(after.regionIds, (std::vector<uint64_t> { 11, 12, 14 }));
    // The earlier copy dates from before region 12 went to volume 22, so this also shows that the
    // move left the disk's volume list at 21 alone.
    EXPECT_EQ(after.volumeIds, before.volumeIds);

    // a letter moves; a deleted region leaves its lists
    const auto letter = records::Change(5, 3, records::DriveLetter(Letter(u'C', 22)));
    ASSERT_EQ(client.ObjectsChanged(uint32_t(letter.size()), letter.data()), S_OK);
    ASSERT_TRUE(client.GetVolume(21, v));
    // 0 stands for no letter.
    EXPECT_EQ(v.GetDriveLetter(), 0);
    ASSERT_TRUE(client.GetVolume(22, v));
    EXPECT_EQ(v.GetDriveLetter(), u'C');
    // The record is the one that added region 14. Both the region and its entry in the disk's list
    // have to go.
    const auto gone = records::Change(3, 2, records::Region(added));
    ASSERT_EQ(client.ObjectsChanged(uint32_t(gone.size()), gone.data()), S_OK);
    EXPECT_EQ(GetDisk(1).regionIds, (std::vector<uint64_t> { 11, 12 }));
}

TEST_P(VolumeClientTest, ChecksOfTheRequests)
{
    const CDisk basic = GetDisk(1), dynamic = GetDisk(2);
    // Copies of disk 2 under ids the service does not list. The volume requests below still pass
    // with them, so their checks work on the disk objects handed in. The copies keep disk 2's
    // stamp of 20.
    CDisk d3 = dynamic, d4 = dynamic;
    d3.id = 3;
    d4.id = 4;
    struct Case
    {
        const char* what;
        uint32_t result;
        size_t requests;
    };
    // The calls run while this list is built, in the order written, so the requests are already
    // recorded when the loop starts. RAID-5 gives up one disk's share: three disks with 1 GiB each
    // hold (3 - 1) x 1 GiB = 2 GiB, and one byte more or less is refused. The striped case fails
    // because half of 7 GiB is 3.5 GiB, above the 3 GiB usable.
    const std::vector<std::pair<Case, uint32_t>> cases = {
        { { "raid5 on two disks", ERROR_INVALID_PARAMETER, 0 }, client.CreateRaid5Volume({ dynamic, d3 }, kGiB, kGiB) },
        { { "raid5 of three, total one too big", ERROR_INVALID_PARAMETER, 0 },
            client.CreateRaid5Volume({ dynamic, d3, d4 }, kGiB, 2 * kGiB + 1) },
        { { "raid5 of three, total one too small", ERROR_INVALID_PARAMETER, 0 },
            client.CreateRaid5Volume({ dynamic, d3, d4 }, kGiB, 2 * kGiB - 1) },
        { { "raid5 of three, 2 GiB", ERROR_SUCCESS, 1 },
            client.CreateRaid5Volume({ dynamic, d3, d4 }, kGiB, 2 * kGiB) },
        { { "letter 1", ERROR_INVALID_PARAMETER, 1 }, client.AssignDriveLetterToVolume(u'1', CVolume()) },
        { { "letter F not listed", ERROR_INVALID_PARAMETER, 1 }, client.AssignDriveLetter(u'F', 21, 210) },
        { { "letter e", ERROR_SUCCESS, 2 }, client.AssignDriveLetter(u'e', 21, 210) },
        { { "to dynamic: a dynamic disk", ERROR_INVALID_PARAMETER, 2 }, client.ConvertDiskToDynamic(dynamic) },
        { { "to basic: a basic disk", ERROR_INVALID_PARAMETER, 2 }, client.ConvertDiskToBasic(basic) },
        { { "striped, half too big", ERROR_INVALID_PARAMETER, 2 }, client.CreateStripedVolume(dynamic, d3, 7 * kGiB) },
        { { "format, unit 3000", ERROR_INVALID_PARAMETER, 2 },
            client.FormatObject(21, 210, true, false, false, 1, 3000, u"") },
        { { "set active: a free region", ERROR_INVALID_PARAMETER, 2 }, client.SetActivePartition(GetRegion(12)) },
        { { "partition bigger than the gap", ERROR_INVALID_PARAMETER, 2 },
            client.CreatePartition(GetRegion(12), (400 << 20) + 1) },
    };
    size_t index = 0;
    for (const auto& [c, result] : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result, c.result);
        ++index;
    }
    const auto requests = fake.Requests();
    // Only the fitting RAID-5 volume and the letter e pass their checks. The count is asserted
    // because the lines below index into the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, old ? 32u : 31u);
    // layout 6, 2 GiB in all, each of the three disks with 1 GiB
    struct Entry
    {
        // Four 64-bit fields leave no padding, so the struct matches the 32 bytes per disk in the
        // request and can be filled by a plain copy.
        uint64_t disk, bytes, zero, stamp;
    };
    uint32_t layout = 0, count = 0;
    uint64_t total = 0;
    // 16 bytes of layout, total and count plus three entries of 32 bytes make 112. The check keeps
    // the copies below inside the buffer.
    ASSERT_GE(requests[0].arguments.size(), 16u + 3 * sizeof(Entry));
    std::memcpy(&layout, requests[0].arguments.data(), 4);
    // The total lies at byte 4, which is not aligned for a 64-bit value, so it is copied out and
    // not read through a cast pointer.
    std::memcpy(&total, requests[0].arguments.data() + 4, 8);
    std::memcpy(&count, requests[0].arguments.data() + 12, 4);
    EXPECT_EQ(layout, 6u);
    EXPECT_EQ(total, 2 * kGiB);
    ASSERT_EQ(count, 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        Entry e {};
        std::memcpy(&e, requests[0].arguments.data() + 16 + i * sizeof(Entry), sizeof e);
        // The entries keep the order in which the disks were passed: 2, 3, 4.
        EXPECT_EQ(e.disk, i + 2);
        EXPECT_EQ(e.bytes, kGiB);
        EXPECT_EQ(e.zero, 0u);
        EXPECT_EQ(e.stamp, 20u) << "the disk's own stamp";
    }
    EXPECT_EQ(requests[1].method, 22u);
    uint16_t letter = 0;
    std::memcpy(&letter, requests[1].arguments.data(), 2);
    // The call passed a small e; the client turns it into the capital before it is sent.
    EXPECT_EQ(letter, u'E');

    // GPT initialisation: 50 without a request in old mode
    fake.ClearRequests();
    EXPECT_EQ(client.InitializeDiskGpt(basic), old ? ERROR_NOT_SUPPORTED : ERROR_SUCCESS);
    EXPECT_EQ(fake.Requests().size(), old ? 0u : 1u);

    // a partition in the gap: method 7 with the 56-byte partition record first
    fake.ClearRequests();
    // Takes 200 MiB of the 400 MiB gap, so the length in the record can be told apart from the
    // region's own.
    ASSERT_EQ(client.CreatePartition(GetRegion(12), 200 << 20), ERROR_SUCCESS);
    const auto sent = fake.Requests();
    ASSERT_EQ(sent.size(), 1u);
    const auto& args = sent[0].arguments;
    EXPECT_EQ(sent[0].method, 7u);
    uint32_t length = 0;
    std::memcpy(&length, args.data(), 4);
    ASSERT_EQ(length, 56u);
    // Holds the first 48 of the 56 bytes; the last 8 are not looked at here.
    uint64_t field[6];
    std::memcpy(field, args.data() + 4, 48);
    EXPECT_EQ(field[0], 12u); // region id
    // The type is a 32-bit field followed by a 32-bit zero, so the cast keeps the low half, where
    // a little-endian host finds the type.
    EXPECT_EQ(uint32_t(field[1]), RegionPrimary);
    EXPECT_EQ(field[2], 1u); // disk id
    EXPECT_EQ(field[3], uint64_t(101) << 20);
    // The requested length is sent, while the start above is that of the gap: the new partition
    // begins where the free region begins.
    EXPECT_EQ(field[4], uint64_t(200) << 20);
    EXPECT_EQ(field[5], 120u); // state stamp

    // the service's own answer comes back unchanged
    fake.results[7] = 5;
    EXPECT_EQ(client.CreatePartition(GetRegion(12), 200 << 20), 5u);
}

// the argument bytes of a request, as the client lays them out
struct Bytes
{
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& U16(uint16_t v) { return Field(v, rtl::PutLe16); }
    Bytes& U32(uint32_t v) { return Field(v, rtl::PutLe32); }
    Bytes& U64(uint64_t v) { return Field(v, rtl::PutLe64); }
    // Puts a 32-bit byte count in front of the contents, so an empty block still adds four zero
    // bytes.
    Bytes& Block(const std::vector<uint8_t>& block)
    {
        U32(uint32_t(block.size()));
        b.insert(b.end(), block.begin(), block.end());
        return *this;
    }
    // The value and the writer must agree on T, so a value cannot be paired with a writer of
    // another width. The bytes come out little-endian whatever the host's order.
    template<typename T> Bytes& Field(T v, void (*put)(uint8_t*, T))
    {
        uint8_t f[sizeof(T)];
        put(f, v);
        return Raw(f, sizeof f);
    }
    // Adds the bytes as they are, without a count; a caller that needs one writes it first, as the
    // label of the format request does.
    Bytes& Raw(const void* p, size_t n)
    {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return *this;
    }
    std::vector<uint8_t> b;
};

// the 56-byte record of a partition request
std::vector<uint8_t> PartitionRecord(const CRegion& r, uint32_t type, uint64_t length)
{
    // Adds up to 8 + 4 + 4 + 5 x 8 = 56 bytes. Type and length are parameters because a create
    // request replaces those of the free region, while a delete request repeats the region's own.
    Bytes record;
    record.U64(r.id).U32(type).U32(0).U64(r.diskId).U64(r.start).U64(length).U64(r.stamp).U64(0);
    return record.b;
}

// Every change request in both modes: its method number and arguments when its checks pass,
// 87 (or 39 for a full partition table, 50 for GPT in old mode) and no request when not.
TEST_P(VolumeClientTest, EveryRequestWithItsMethodAndChecks)
{
    const CDisk basic = GetDisk(1), dynamic = GetDisk(2);
    CDisk d3 = dynamic;
    d3.id = 3;
    CDisk noStyle = basic;
    noStyle.style = 0;
    CDisk emptyDynamic = dynamic;
    // Disk 2 is refused for basic as long as it lists volume 22. Emptying the list in the copy is
    // enough to pass, so the check reads the object it is given.
    emptyDynamic.volumeIds.clear();
    CVolume v21, v22;
    ASSERT_TRUE(client.GetVolume(21, v21));
    ASSERT_TRUE(client.GetVolume(22, v22));
    const CRegion withVolume = GetRegion(11), free = GetRegion(12);
    CRegion bare = withVolume;
    // Region 11 without its volume, since a partition that has one is refused for activation and
    // must be handled through the volume.
    bare.volumeId = 0;
    CRegion inExtended = free;
    // The same gap, but marked as lying inside an extended partition, which makes the client
    // create a logical partition there.
    inExtended.regionType = RegionFreeInExtended;
    const std::u16string label = u"DATEN";
    std::vector<uint8_t> fileSystem(72, 0);
    // The character count in the block is 6 for the 5 letters of the label, one more than the
    // count sent in front of the text itself.
    const uint32_t unit = 4096, compress = 1, ntfs = 1, labelChars = uint32_t(label.size() + 1);
    std::memcpy(fileSystem.data() + 32, &unit, 4);
    std::memcpy(fileSystem.data() + 36, &compress, 4);
    std::memcpy(fileSystem.data() + 56, &ntfs, 4);
    std::memcpy(fileSystem.data() + 60, &labelChars, 4);
    Bytes formatArgs;
    // The label's count is in characters, 5, while the bytes that follow are twice as many, 10.
    formatArgs.U64(21).Block(fileSystem).U32(uint32_t(label.size())).Raw(label.data(), label.size() * 2);
    formatArgs.U8(1).U8(0).U64(210);

    struct Case
    {
        const char* what;
        // Held as a function so that the call runs inside the loop, after the earlier requests
        // were cleared and with only its own request to look at.
        std::function<uint32_t()> call;
        uint32_t result;
        uint32_t oldMethod, newMethod; // 0: no request
        std::vector<uint8_t> oldArgs, newArgs; // empty: not compared
    };
    const uint32_t no = 0;
    // In the odd stripe 2 GiB + 1 is halved to 1 GiB per disk with the odd byte dropped, yet the
    // total is sent unchanged. The extension must add up exactly: the 1 GiB volume plus 1 GiB more
    // gives 2 GiB, and one byte beyond that is refused.
    const std::vector<Case> cases = {
        { "initialise", [&] { return client.InitializeDisk(basic); }, ERROR_SUCCESS, 9, 9, Bytes().U64(1).U64(10).b,
            Bytes().U64(1).U32(1).U64(10).b },
        { "to dynamic", [&] { return client.ConvertDiskToDynamic(basic); }, ERROR_SUCCESS, 39, 41,
            Bytes().U64(1).U64(10).b, Bytes().U64(1).U32(1).U64(10).b },
        { "to dynamic without a style", [&] { return client.ConvertDiskToDynamic(noStyle); }, ERROR_INVALID_PARAMETER,
            no, no },
        { "to basic with a volume", [&] { return client.ConvertDiskToBasic(dynamic); }, ERROR_INVALID_PARAMETER, no,
            no },
        { "to basic", [&] { return client.ConvertDiskToBasic(emptyDynamic); }, ERROR_SUCCESS, 40, 42,
            Bytes().U64(2).U64(20).b, Bytes().U64(2).U64(20).b },
        { "disk request", [&] { return client.DiskOperation(dynamic); }, ERROR_SUCCESS, 41, 43, Bytes().U64(2).b,
            Bytes().U64(2).b },
        { "volume request", [&] { return client.VolumeOperation(v22); }, ERROR_SUCCESS, 52, 49,
            Bytes().U64(22).U64(220).b, Bytes().U64(22).U64(220).b },
        { "delete a dynamic volume", [&] { return client.DeleteVolume(v22, true); }, ERROR_SUCCESS, 35, 34,
            Bytes().U64(22).U8(1).U64(220).b, Bytes().U64(22).U8(1).U64(220).b },
        { "delete another volume", [&] { return client.DeleteVolume(v21, false); }, ERROR_SUCCESS, 15, 15,
            Bytes().U64(21).U8(0).U64(210).b, Bytes().U64(21).U8(0).U64(210).b },
        { "extended partition", [&] { return client.CreateExtendedPartition(free, 100 << 20); }, ERROR_SUCCESS, 5, 5,
            Bytes().Block(PartitionRecord(free, RegionExtended, 100 << 20)).b,
            Bytes().Block(PartitionRecord(free, RegionExtended, 100 << 20)).b },
        { "extended partition beyond the gap", [&] { return client.CreateExtendedPartition(free, (400 << 20) + 1); },
            ERROR_INVALID_PARAMETER, no, no },
        { "a logical partition's record", [&] { return client.CreatePartition(inExtended, 10 << 20); }, ERROR_SUCCESS,
            7, 7, {}, {} },
        { "delete a partition", [&] { return client.DeletePartition(withVolume, true); }, ERROR_SUCCESS, 8, 8,
            Bytes().Block(PartitionRecord(withVolume, RegionPrimary, 100 << 20)).U8(1).b,
            Bytes().Block(PartitionRecord(withVolume, RegionPrimary, 100 << 20)).U8(1).b },
        { "delete free space", [&] { return client.DeletePartition(free, true); }, ERROR_INVALID_PARAMETER, no, no },
        { "activate a partition with a volume", [&] { return client.SetActivePartition(withVolume); },
            ERROR_INVALID_PARAMETER, no, no },
        { "activate", [&] { return client.SetActivePartition(bare); }, ERROR_SUCCESS, 10, 10,
            Bytes().U64(11).U64(110).b, Bytes().U64(11).U64(110).b },
        { "format a partition with a volume",
            [&] { return client.FormatPartition(withVolume, true, false, false, 1, 0, u""); }, ERROR_INVALID_PARAMETER,
            no, no },
        { "format a volume", [&] { return client.FormatVolume(v21, true, true, false, ntfs, unit, label); },
            ERROR_SUCCESS, 26, 26, formatArgs.b, formatArgs.b },
        { "letter for a partition with a volume", [&] { return client.AssignDriveLetterToPartition(u'E', withVolume); },
            ERROR_INVALID_PARAMETER, no, no },
        { "simple volume above the usable space",
            [&] { return client.CreateSimpleVolume(dynamic, 3 * kGiB + (1 << 20)); }, ERROR_INVALID_PARAMETER, no, no },
        { "spanned, sizes not adding up",
            [&] {
                // The shares add up to 2 GiB, not to the 3 GiB asked for in all.
                return client.CreateSpannedVolume({ dynamic, d3 }, { kGiB, kGiB }, 3 * kGiB);
            },
            ERROR_INVALID_PARAMETER, no, no },
        { "spanned without disks", [&] { return client.CreateSpannedVolume({}, {}, 0); }, ERROR_INVALID_PARAMETER, no,
            no },
        { "mirrored on a basic disk", [&] { return client.CreateMirroredVolume(basic, dynamic, kGiB); },
            ERROR_INVALID_PARAMETER, no, no },
        { "striped, odd size", [&] { return client.CreateStripedVolume(dynamic, d3, 2 * kGiB + 1); }, ERROR_SUCCESS, 32,
            31,
            Bytes()
                .U32(5)
                .U64(2 * kGiB + 1)
                .U32(2)
                .U64(2)
                .U64(kGiB)
                .U64(0)
                .U64(20)
                .U64(3)
                .U64(kGiB)
                .U64(0)
                .U64(20)
                .Block({})
                .Block(std::vector<uint8_t>(48, 0))
                .U32(0)
                .b,
            {} },
        { "extend", [&] { return client.ExtendVolume(v22, 2 * kGiB, { dynamic }, { kGiB }, true); }, ERROR_SUCCESS, 34,
            33, Bytes().U64(22).U64(220).U64(2 * kGiB).U32(1).U64(2).U64(kGiB).U64(0).U64(20).U8(1).b, {} },
        { "extend to another size", [&] { return client.ExtendVolume(v22, 2 * kGiB + 1, { dynamic }, { kGiB }, true); },
            ERROR_INVALID_PARAMETER, no, no },
        { "extend a basic volume", [&] { return client.ExtendVolume(v21, 2 * kGiB, { dynamic }, { kGiB }, true); },
            ERROR_INVALID_PARAMETER, no, no },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.ClearRequests();
        EXPECT_EQ(c.call(), c.result);
        const uint32_t method = old ? c.oldMethod : c.newMethod;
        const auto sent = fake.Requests();
        // A refused request must stop in the client: the right error code alone would not show
        // that the service was left out.
        if (method == 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, method);
        // When a case leaves its new-mode bytes empty, the old-mode bytes are compared in both
        // modes. When the old ones are empty too, nothing is compared.
        const std::vector<uint8_t>& args
            = c.oldArgs.empty() || c.newArgs.empty() ? c.oldArgs : (old ? c.oldArgs : c.newArgs);
        if (!args.empty()) {
            EXPECT_EQ(sent[0].arguments, args);
        }
    }
    // the logical partition's record carries type 4
    fake.ClearRequests();
    ASSERT_EQ(client.CreatePartition(inExtended, 10 << 20), ERROR_SUCCESS);
    ASSERT_EQ(fake.Requests().size(), 1u);
    // Skips the block's 4-byte count and the 8-byte region id to reach the lowest byte of the
    // type.
    EXPECT_EQ(fake.Requests()[0].arguments[4 + 8], RegionLogical);

    // an extended partition with a logical one: refused unless the logicals go first
    CRegion extended = Region(15, 1, RegionExtended, 600 << 20, 100 << 20, 0, !old);
    // Covers 601 to 651 MiB and so lies within the extended partition's 600 to 700 MiB.
    CRegion logical = Region(16, 1, RegionLogical, 601 << 20, 50 << 20, 0, !old);
    // Both go into the client's picture first, because the deletion gets only the extended
    // partition and has to look up the logical one itself.
    for (const CRegion& r : { extended, logical }) {
        const auto added = records::Change(3, 1, records::Region(r));
        ASSERT_EQ(client.ObjectsChanged(uint32_t(added.size()), added.data()), S_OK);
    }
    fake.ClearRequests();
    EXPECT_EQ(client.DeleteExtendedPartition(extended, false, true), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(fake.Requests().empty());
    EXPECT_EQ(client.DeleteExtendedPartition(extended, true, true), ERROR_SUCCESS);
    auto sent = fake.Requests();
    // The order matters: the logical partition is deleted before the extended one that contains
    // it. Each request ends with the byte for the last argument, true.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].arguments, Bytes().Block(PartitionRecord(logical, RegionLogical, 50 << 20)).U8(1).b);
    EXPECT_EQ(sent[1].arguments, Bytes().Block(PartitionRecord(extended, RegionExtended, 100 << 20)).U8(1).b);

    // four partitions fill the table: a primary or extended partition more is 39
    for (uint64_t id : { 17, 18 }) {
        const auto added = records::Change(
            3, 1, records::Region(Region(id, 1, RegionPrimary, (700 + 10 * id) << 20, 10 << 20, 0, !old)));
        ASSERT_EQ(client.ObjectsChanged(uint32_t(added.size()), added.data()), S_OK);
    }
    // The four are 11, 15, 17 and 18. Logical partition 16 and free region 12 do not count.
    // Partition 15 is still there because the accepted deletions brought no notification.
    ASSERT_EQ(client.CountPartitions(GetDisk(1)), 4u);
    fake.ClearRequests();
    EXPECT_EQ(client.CreatePartition(free, 10 << 20), ERROR_HANDLE_DISK_FULL);
    EXPECT_EQ(client.CreateExtendedPartition(free, 10 << 20), ERROR_HANDLE_DISK_FULL);
    EXPECT_EQ(client.CreatePartition(inExtended, 10 << 20), ERROR_SUCCESS) << "a logical partition needs no slot";
    // Just the logical partition's request arrived; the two refusals for the full table never
    // reached the service.
    EXPECT_EQ(fake.Requests().size(), 1u);
}

// The names make a failure show its mode; false is the new mode.
INSTANTIATE_TEST_SUITE_P(Forms, VolumeClientTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "OldMode" : "NewMode"; });

TEST(VolumeClientVersion, IsVersionSupported)
{
    struct Case
    {
        bool oldMode;
        SystemVersion version;
        bool supported;
    };
    // The versions are major, minor, service pack and architecture. At 5.2 the service pack alone
    // changes the answer, and 5.0 passes with architecture 6 while 5.1 with architecture 0 does
    // not.
    const std::vector<Case> cases = {
        { false, { 5, 2, 2, 0 }, false },
        { false, { 5, 2, 1, 0 }, true },
        { false, { 5, 1, 3, 0 }, false },
        { false, { 5, 3, 0, 0 }, true },
        { false, { 6, 0, 0, 0 }, true },
        { false, { 5, 0, 0, 6 }, true },
        { true, { 6, 0, 0, 0 }, false },
    };
    for (const Case& c : cases) {
        // without the third interface (old mode) never supported
        for (const bool oldMode : { c.oldMode, true }) {
            // Each pass gets its own service and client, with the mode set before Start connects.
            // The version is handed to the client, so the result does not depend on the machine.
            ldm::FakeLdmService fake;
            fake.oldMode = oldMode;
            CVolumeClient client(fake, c.version);
            native::HANDLE event = nullptr;
            ASSERT_EQ(native::NtCreateEvent(&event, false), native::STATUS_SUCCESS);
            ASSERT_EQ(client.Start(event), ERROR_SUCCESS);
            EXPECT_EQ(client.IsVersionSupported(), c.supported && !oldMode)
                << c.version.major << "." << c.version.minor << " sp " << c.version.servicePackMajor << " arch "
                << c.version.architecture << (oldMode ? " old mode" : "");
            native::NtClose(event);
        }
    }
    ldm::NullLdmService null;
    CVolumeClient client(null);
    // The missing event is reported before the service is tried: the same client with a proper
    // event gets the service's refusal below.
    EXPECT_EQ(client.Start(nullptr), ERROR_INVALID_PARAMETER);
    native::HANDLE event = nullptr;
    ASSERT_EQ(native::NtCreateEvent(&event, false), native::STATUS_SUCCESS);
    EXPECT_EQ(client.Start(event), ERROR_NOT_SUPPORTED);
    native::NtClose(event);
}

// The service thread connects and holds the connection for the client's whole life; the
// client answers only as the base and the notification interface, and its count never
// deletes it.
TEST(VolumeClientService, ConnectsOnItsOwnThreadAndSignsOffAtTheEnd)
{
    // Lives outside the block so that it outlasts the client and can still be asked what the
    // client sent while ending.
    ldm::FakeLdmService fake;
    native::HANDLE event = nullptr;
    ASSERT_EQ(native::NtCreateEvent(&event, false), native::STATUS_SUCCESS);
    {
        CVolumeClient client(fake);
        ASSERT_EQ(client.Start(event), ERROR_SUCCESS);
        EXPECT_TRUE(fake.Connected());
        // The connection is made on another thread, yet it stands as soon as Start returns, so
        // Start waits for that thread's result.
        EXPECT_NE(fake.ConnectThread(), std::this_thread::get_id());
        EXPECT_EQ(client.Start(event), ERROR_SUCCESS);
        EXPECT_EQ(fake.Connects(), 1) << "a second start connects again";

        // a notification from another thread reaches the picture
        CDisk disk;
        disk.id = 7;
        disk.newForm = true;
        // The join ends the sending thread before the lookup, so no wait is needed. No refresh has
        // run, so disk 7 can only come from the notification.
        std::thread([&] { fake.Send(records::Change(1, 1, records::Disk(disk))); }).join();
        CDisk copy;
        EXPECT_TRUE(client.GetDisk(7, copy));

        void* out = nullptr;
        EXPECT_EQ(client.QueryInterface(IID_IDMNotify, &out), S_OK);
        // The pointer must be that of the notification base, which need not be the address of the
        // client object itself.
        EXPECT_EQ(out, static_cast<IDMNotify*>(&client));
        EXPECT_EQ(client.QueryInterface(IID_IUnknown, &out), S_OK);
        const native::GUID thirdClient { 0x135698d2, 0x3a37, 0x4d26,
            { 0x99, 0xdf, 0xe2, 0xbb, 0x6a, 0xe3, 0xac, 0x61 } };
        // Filled with a non-null value first, so the null found afterwards proves that a refused
        // query clears the output.
        out = &client;
        EXPECT_EQ(client.QueryInterface(thirdClient, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(client.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        // The count stands at 2 here and falls to 0. The client is a local object, so deleting
        // itself at 0 would be fatal; AddRef working afterwards shows that it lives on.
        EXPECT_EQ(client.Release(), 1u);
        EXPECT_EQ(client.Release(), 0u);
        EXPECT_EQ(client.AddRef(), 1u);
    }
    // the end signs the sink off (method 69) and disconnects
    const auto sent = fake.Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, 69u);
    EXPECT_FALSE(fake.Connected());

    // a refused connection is what Start answers; the thread still ends with the client
    fake.connectResult = ldm::ERROR_NOT_SUPPORTED;
    // Removes the first client's requests, or its sign-off would be mistaken for one from the
    // client below.
    fake.ClearRequests();
    {
        CVolumeClient client(fake);
        EXPECT_EQ(client.Start(event), ERROR_NOT_SUPPORTED);
    }
    EXPECT_TRUE(fake.Requests().empty()) << "no sign-off without a connection";
    native::NtClose(event);
}

// The system's own record: the version this layer reports and the build's architecture.
TEST(VolumeClientVersion, CurrentSystem)
{
    native::SetReportedVersion(5, 2);
    const SystemVersion v = SystemVersion::Current();
    // The reported version is shared state, so it is reset before the checks. The record is a copy
    // and keeps 5.2.
    native::ResetReportedVersion();
    EXPECT_EQ(v.major, 5u);
    EXPECT_EQ(v.minor, 2u);
    EXPECT_EQ(v.servicePackMajor, 0u);
#if defined(__x86_64__)
    EXPECT_EQ(v.architecture, 9);
#endif
    // Reading it anew after the reset gives the default again, so the version is not remembered
    // from the first call.
    EXPECT_EQ(SystemVersion::Current().major, 6u);
}

} // namespace
