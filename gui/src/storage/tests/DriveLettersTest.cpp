// Drive letters through the windows_system calls: results, written letters and the
// error record of each failure.
#include "gui/src/storage/windows_system/DriveLetters.h"
#include "gui/src/basement/CErrorInformation.h"
#include "platform/native/VolumeIdentity.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

using namespace windows_system;
using basement::CErrorInformation;

namespace {

// one present volume, /dev/fake1, mounted at /data
class OneVolume : public native::VolumeDirectory
{
public:
    // The same identity string is the key in all four answers; for anything else the lookups
    // return an empty string.
    native::PresentVolumes Present() override { return { "PARTUUID=aa-01" }; }
    std::string IdentityOfDevice(const std::string& path) override
    {
        return path == "/dev/fake1" ? "PARTUUID=aa-01" : "";
    }
    std::string MountPointOf(const std::string& identity) override
    {
        return identity == "PARTUUID=aa-01" ? "/data" : "";
    }
    std::string DeviceOf(const std::string& identity) override
    {
        return identity == "PARTUUID=aa-01" ? "/dev/fake1" : "";
    }
};

} // namespace

TEST(DriveLetters, CallsAndTheirErrorRecord)
{
    testing_support::TempDir dir;
    native::LetterTable table(dir.str());
    OneVolume volumes;
    // Installs pointers to two local objects, so the last line of the test must remove them before
    // they are destroyed.
    native::SetVolumeSources(&table, &volumes);
    auto& record = CErrorInformation::GetInstance();
    record.Reset();

    // Starts at 77 so that the 0 is known to be written by the call: a volume without a letter is
    // a success, not an error.
    uint16_t letter = 77;
    EXPECT_EQ(GetDriveLetter(u"/dev/fake1", &letter), 0u);
    EXPECT_EQ(letter, 0); // no letter yet
    const std::u16string guid = native::VolumeGuidPath("PARTUUID=aa-01");
    EXPECT_EQ(CreateDriveLetter(u'E', guid.c_str()), 0u);
    EXPECT_EQ(GetDriveLetter(u"/dev/fake1", &letter), 0u);
    EXPECT_EQ(letter, u'E');
    EXPECT_FALSE(record.IsSet());

    WCHAR out[64] = {};
    struct Failure
    {
        NTSTATUS status;
        int32_t code;
    };
    // The returned status must also be the recorded one. The reset at the end lets each failure be
    // checked alone.
    auto failed = [&](NTSTATUS got, Failure want) {
        EXPECT_EQ(got, want.status);
        EXPECT_EQ(record.GetStatus(), want.status);
        EXPECT_EQ(record.GetModule(), basement::ModuleWindowsSystem);
        EXPECT_EQ(record.GetFile(), 9);
        EXPECT_EQ(record.GetCode(), want.code);
        record.Reset();
    };
    // A volume GUID path has 49 characters: 4 for the prefix, 6 for "Volume", 36 for the GUID, 2
    // braces and a backslash. With the terminator it needs 50, so 49 is just too small.
    failed(QueryVolumeGuidPath(u"e:", 49, out), { native::STATUS_UNSUCCESSFUL, 5 });
    EXPECT_EQ(QueryVolumeGuidPath(u"e:", 50, out), 0u);
    EXPECT_EQ(std::u16string(out), guid);
    failed(DeleteDriveLetter(u'Q'), { native::STATUS_OBJECT_NAME_NOT_FOUND, 2 });
    failed(CreateDriveLetter(u'F', u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"),
        { native::STATUS_OBJECT_NAME_NOT_FOUND, 2 });
    // An unknown device is reported with a code of its own, while the status is the same as above.
    failed(ChangeDriveLetter(u"/dev/none", 0, u'H'), { native::STATUS_OBJECT_NAME_NOT_FOUND, 101 });

    // Here the volume is named by its current letter. The change must also release E, which the
    // table lookup below confirms.
    EXPECT_EQ(ChangeDriveLetter(u"\\??\\E:", 0, u'G'), 0u);
    EXPECT_EQ(GetDriveLetter(u"/dev/fake1", &letter), 0u);
    EXPECT_EQ(letter, u'G');
    EXPECT_EQ(table.IdentityOf(u'E'), "");
    native::SetVolumeSources(nullptr, nullptr);
}
