/*
 * Runs the mount manager and the DOS path translation against a letter table in a temporary folder
 * and an in-memory set of volumes, so no real device is touched. Tests seed letters straight into
 * the table, call the code under test, then compare the status and, where it matters, the last
 * failure or the table's new state. The manager and the path functions read the same table and
 * volumes, so a letter set in one place shows in the other. Object names are resolved without a
 * table argument, so that test installs the sources globally and takes them out again.
 */
#include "platform/native/MountManager.h"

#include "platform/native/NtFile.h"
#include "platform/native/VolumeIdentity.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace native;

namespace {

// three volumes: two mounted, one not
class FakeVolumes : public VolumeDirectory
{
public:
    std::map<std::string, std::string> devices = {
        { "/dev/fake1", "PARTUUID=aa-01" },
        { "/dev/fake2", "PARTUUID=aa-02" },
        { "/dev/fake3", "UUID=1111" },
    };
    // Keyed by identity, not by device path. PARTUUID=aa-02 has no entry, which makes /dev/fake2
    // the volume that is present but not mounted.
    std::map<std::string, std::string> mounts = { { "PARTUUID=aa-01", "/data" }, { "UUID=1111", "/" } };

    // Lists unmounted volumes too, so a letter held by /dev/fake2 still counts as taken by a
    // present volume.
    PresentVolumes Present() override
    {
        PresentVolumes p;
        for (const auto& [path, identity] : devices)
            p.insert(identity);
        return p;
    }
    // An unknown device gives an empty string, which is how the tests reach the "not found"
    // results for /dev/other and /dev/none.
    std::string IdentityOfDevice(const std::string& path) override
    {
        auto it = devices.find(path);
        return it == devices.end() ? std::string() : it->second;
    }
    std::string MountPointOf(const std::string& identity) override
    {
        auto it = mounts.find(identity);
        return it == mounts.end() ? std::string() : it->second;
    }
    std::string DeviceOf(const std::string& identity) override
    {
        // A reverse search through the map; the identities are unique here, so at most one device
        // matches.
        for (const auto& [path, id] : devices)
            if (id == identity)
                return path;
        return {};
    }
};

// The order of the members matters: the table is built from the folder's path and the manager from
// the table and the volumes, so each must be declared after what it uses.
struct Fixture
{
    testing_support::TempDir dir;
    LetterTable table { dir.str() };
    FakeVolumes volumes;
    MountManager manager { table, volumes };
};

} // namespace

TEST(MountManager, LettersOfDevicesAndTheirFailures)
{
    Fixture f;
    // With an empty set of present volumes no other volume can hold the letter against this call,
    // so seeding cannot collide.
    ASSERT_EQ(f.table.Assign(u'E', "PARTUUID=aa-01", {}), STATUS_SUCCESS);
    char16_t letter = u'?';
    EXPECT_EQ(f.manager.QueryDriveLetter(u"/dev/fake1", letter), STATUS_SUCCESS);
    EXPECT_EQ(letter, u'E');
    EXPECT_EQ(f.manager.GetDriveLetter(u"\\??\\e:", letter), STATUS_SUCCESS);
    EXPECT_EQ(letter, u'E');
    EXPECT_EQ(f.manager.QueryDriveLetter(u"/dev/fake2", letter), STATUS_SUCCESS); // none: 0 and success
    EXPECT_EQ(letter, 0);
    // A device that is not listed is an error, unlike the listed /dev/fake2 above that merely has
    // no letter.
    EXPECT_EQ(f.manager.QueryDriveLetter(u"/dev/other", letter), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(f.manager.LastFailure(), 2);

    EXPECT_EQ(f.manager.DeleteDriveLetter(u'Q'), STATUS_OBJECT_NAME_NOT_FOUND);
    // The missing letter here and the collision below leave the same failure number, so only the
    // status tells them apart.
    EXPECT_EQ(f.manager.LastFailure(), 2);
    const std::u16string guid2 = VolumeGuidPath("PARTUUID=aa-02");
    EXPECT_EQ(f.manager.CreateDriveLetter(u'E', guid2), STATUS_OBJECT_NAME_COLLISION); // fake1 holds E
    EXPECT_EQ(f.manager.LastFailure(), 2);
    EXPECT_EQ(f.manager.CreateDriveLetter(u'F', u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"),
        STATUS_OBJECT_NAME_NOT_FOUND);
    // the device form of the name ("\??\" and no final backslash) names the same volume
    std::u16string deviceForm = u"\\??\\" + guid2.substr(4, 44);
    // The 44 characters kept are "Volume{" (7), the GUID (36) and "}" (1); the 4 before them and
    // the final backslash are dropped.
    EXPECT_EQ(f.manager.CreateDriveLetter(u'F', deviceForm), STATUS_SUCCESS);
    EXPECT_EQ(f.table.LetterOf("PARTUUID=aa-02"), u'F');
    EXPECT_EQ(f.manager.DeleteDriveLetter(u'F'), STATUS_SUCCESS);
    EXPECT_EQ(f.table.LetterOf("PARTUUID=aa-02"), 0);
}

// The path itself has 4 + 44 + 1 = 49 characters, so a capacity of 50 is one more than its length,
// and 49 is already refused.
TEST(MountManager, VolumeGuidPathNeedsFiftyCharacters)
{
    Fixture f;
    ASSERT_EQ(f.table.Assign(u'E', "PARTUUID=aa-01", {}), STATUS_SUCCESS);
    struct Case
    {
        const char16_t* device;
        uint32_t capacity;
        NTSTATUS status;
        int failure;
    };
    const Case cases[] = {
        { u"/dev/fake1", 50, STATUS_SUCCESS, 0 },
        { u"/dev/fake1", 49, STATUS_UNSUCCESSFUL, 5 },
        { u"e:\\", 50, STATUS_SUCCESS, 0 }, // lower-case letter with a final backslash
        { u"\\\\.\\E:", 260, STATUS_SUCCESS, 0 },
        { u"G:", 260, STATUS_OBJECT_NAME_NOT_FOUND, 101 },
        { u"/dev/none", 260, STATUS_OBJECT_NAME_NOT_FOUND, 101 },
    };
    for (const auto& c : cases) {
        std::u16string out;
        EXPECT_EQ(f.manager.QueryVolumeGuidPath(c.device, c.capacity, out), c.status);
        // One manager serves all the rows, so the 0 expected right after the row that leaves 5
        // shows that a success resets the last failure.
        EXPECT_EQ(f.manager.LastFailure(), c.failure);
        if (c.status == STATUS_SUCCESS) {
            EXPECT_EQ(out, VolumeGuidPath("PARTUUID=aa-01"));
        }
    }
}

TEST(MountManager, ChangeDriveLetter)
{
    Fixture f;
    // a volume without a letter: the new one is created, nothing deleted
    ASSERT_EQ(f.table.Assign(u'H', "PARTUUID=aa-01", {}), STATUS_SUCCESS);
    // H is passed as the old letter but belongs to /dev/fake1. As /dev/fake2 has no letter to give
    // up, H must stay where it is.
    EXPECT_EQ(f.manager.ChangeDriveLetter(u"/dev/fake2", u'H', u'K'), STATUS_SUCCESS);
    EXPECT_EQ(f.table.LetterOf("PARTUUID=aa-02"), u'K');
    EXPECT_EQ(f.table.LetterOf("PARTUUID=aa-01"), u'H');
    // a volume with a letter: it gives it up for the new one
    EXPECT_EQ(f.manager.ChangeDriveLetter(u"/dev/fake1", 0, u'M'), STATUS_SUCCESS);
    // The old letter was passed as 0, yet H is freed: the letter given up is the one the table
    // holds for the volume.
    EXPECT_EQ(f.table.LetterOf("PARTUUID=aa-01"), u'M');
    EXPECT_EQ(f.table.IdentityOf(u'H'), "");
    // a letter another present volume holds is refused
    EXPECT_EQ(f.manager.ChangeDriveLetter(u"/dev/fake1", 0, u'K'), STATUS_OBJECT_NAME_COLLISION);
    // K went to /dev/fake2 in the first step, which is what makes the call above collide; this one
    // fails earlier, for want of a volume.
    EXPECT_EQ(f.manager.ChangeDriveLetter(u"/dev/none", 0, u'N'), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST(DosPath, DriveLetterPathsBecomeLinuxPaths)
{
    Fixture f;
    ASSERT_EQ(f.table.Assign(u'E', "PARTUUID=aa-01", {}), STATUS_SUCCESS);
    ASSERT_EQ(f.table.Assign(u'C', "UUID=1111", {}), STATUS_SUCCESS);
    ASSERT_EQ(f.table.Assign(u'F', "PARTUUID=aa-02", {}), STATUS_SUCCESS);
    struct Case
    {
        const char16_t* path;
        NTSTATUS status;
        const char* linux;
    };
    // The letter is replaced by the mount point and backslashes become slashes. A volume mounted
    // at "/" must not yield a double slash, so "C:\Temp" is "/Temp", and a bare "E:" gives the
    // mount point with nothing added. A path without a letter passes unchanged.
    const Case cases[] = {
        { u"E:\\Temp1321", STATUS_SUCCESS, "/data/Temp1321" },
        { u"e:\\a\\b.kzi", STATUS_SUCCESS, "/data/a/b.kzi" },
        { u"E:", STATUS_SUCCESS, "/data" },
        { u"C:\\Temp", STATUS_SUCCESS, "/Temp" },
        { u"F:\\x", STATUS_OBJECT_PATH_NOT_FOUND, "" }, // not mounted
        { u"Q:\\x", STATUS_OBJECT_PATH_NOT_FOUND, "" }, // no such letter
        { u"/srv/x", STATUS_SUCCESS, "/srv/x" },
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(DosPath::ToLinux(c.path, f.table, f.volumes, out), c.status);
        if (c.status == STATUS_SUCCESS) {
            EXPECT_EQ(out, c.linux);
        }
    }
    EXPECT_EQ(DosPath::VolumeOf("/no/such/path"), "");
}

TEST(DosPath, DriveLetterObjectNames)
{
    Fixture f;
    ASSERT_EQ(f.table.Assign(u'E', "PARTUUID=aa-01", {}), STATUS_SUCCESS);
    ASSERT_EQ(f.table.Assign(u'F', "PARTUUID=aa-02", {}), STATUS_SUCCESS); // not mounted
    // ObjectNameToPath takes neither table nor volumes, so it finds them through these
    // process-wide pointers to the fixture's members.
    SetVolumeSources(&f.table, &f.volumes);
    struct Case
    {
        const char16_t* name;
        bool found;
        const char* path;
        NTSTATUS why;
    };
    // A bare letter names the volume's device, so F: resolves although it is not mounted. Anything
    // below the letter needs a mount point, so F:\x fails. An unknown letter fails as a missing
    // name when bare and as a missing path when more follows.
    const Case cases[] = {
        { u"\\??\\E:", true, "/dev/fake1", 0 },
        { u"\\\\.\\e:\\", true, "/dev/fake1", 0 },
        { u"\\??\\E:\\Temp1321\\a.kzi", true, "/data/Temp1321/a.kzi", 0 },
        { u"\\??\\F:", true, "/dev/fake2", 0 },
        { u"\\??\\F:\\x", false, "", STATUS_OBJECT_PATH_NOT_FOUND },
        { u"\\??\\Q:", false, "", STATUS_OBJECT_NAME_NOT_FOUND },
        { u"\\??\\Q:\\x", false, "", STATUS_OBJECT_PATH_NOT_FOUND },
    };
    for (const auto& c : cases) {
        std::string path;
        NTSTATUS why = 0;
        // The checks in this loop do not end the test on failure, so the reset below it is
        // reached.
        EXPECT_EQ(ObjectNameToPath(c.name, path, &why), c.found);
        if (c.found) {
            EXPECT_EQ(path, c.path);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
    // The fixture dies at the end of this test; without the reset later lookups would follow
    // dangling pointers.
    SetVolumeSources(nullptr, nullptr);
}
