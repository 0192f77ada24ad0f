/*
 * Exercises the file system and disk devices, mainly on ordinary files in temporary directories,
 * so nothing here mounts a volume or attaches a loop device. A test opens or creates a file
 * through a device object, calls it and compares the returned status, the moved offsets and the
 * getters with known values. For FAT images the expected values come from the output of fsck.fat.
 * Failure details land in the single CErrorInformation record that the whole process shares, so it
 * is reset before a call whose code is checked and again once a test has filled it.
 */
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/tests/Tools.h"
#include "gui/src/storage/windows_system/CNativeDevice.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "gui/src/storage/windows_system/DeviceRegistration.h"
#include "platform/native/fs/FsReader.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace windows_system;
using namespace storage_test;
using basement::CErrorInformation;
using basement::CUString;

namespace {

// Synchronous handles need SYNCHRONIZE in the access mask under the NT rules, so both masks carry
// it to go with kSyncFile.
constexpr uint32_t kRead = native::GENERIC_READ | native::SYNCHRONIZE;
constexpr uint32_t kReadWrite = native::GENERIC_READ | native::GENERIC_WRITE | native::SYNCHRONIZE;
constexpr uint32_t kSyncFile = native::FILE_SYNCHRONOUS_IO_NONALERT | native::FILE_NON_DIRECTORY_FILE;

std::u16string W(const std::filesystem::path& p)
{
    // The result is a temporary: in calls such as Open(W(file).c_str(), ...) the pointer is good
    // only until the end of that full expression, so it must not be stored.
    return Wide(p.string());
}

// the number at the start of the line that holds label
bool LineNumber(const std::string& text, const std::string& label, unsigned long long& value)
{
    auto at = text.find(label);
    if (at == std::string::npos)
        return false;
    // Steps back from the label to the line break before it; with none, the label is on the first
    // line and parsing starts at 0. For a line "  2048 bytes per cluster", strtoull skips the
    // blanks and yields 2048.
    auto start = text.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    char* end = nullptr;
    value = std::strtoull(text.c_str() + start, &end, 10);
    // When no digits were read, strtoull leaves end at the start, which tells a missing number
    // from a real 0.
    return end != text.c_str() + start;
}

TEST(CNativeFileSystem, ReadPastEndKeepsPosition)
{
    testing_support::TempDir dir("h4dev");
    auto file = dir.writeFile("fixture.bin", std::string(1000, 'x'));
    CNativeFileSystem fsys;
    ASSERT_EQ(fsys.Open(W(file).c_str(), kRead, 7, kSyncFile), 0u);
    uint8_t buf[600];
    uint64_t offset = 500;
    // 600 bytes are asked for but only 1000 - 500 = 500 exist; that still counts as success, and
    // the offset moves by what was read, not by the buffer size.
    ASSERT_EQ(fsys.Read(buf, sizeof buf, &offset), 0u); // short read at the end
    EXPECT_EQ(offset, 1000u);
    EXPECT_EQ(fsys.GetPosition(), 1000u);
    auto& record = CErrorInformation::GetInstance();
    record.Reset();
    uint64_t atEnd = 1000;
    // Starting exactly at the end there is nothing to return, so the call fails, and neither the
    // caller's offset nor the device's position may move.
    EXPECT_EQ(fsys.Read(buf, sizeof buf, &atEnd), native::STATUS_END_OF_FILE);
    EXPECT_EQ(atEnd, 1000u);
    EXPECT_EQ(fsys.GetPosition(), 1000u);
    EXPECT_EQ(record.GetStatus(), native::STATUS_END_OF_FILE);
    EXPECT_EQ(record.GetModule(), 4);
    EXPECT_EQ(record.GetFile(), 7);
    EXPECT_EQ(record.GetCode(), 2);
    uint64_t beyond = 5000;
    EXPECT_EQ(fsys.Read(buf, sizeof buf, &beyond), native::STATUS_END_OF_FILE);
    // The failed read must not carry its offset of 5000 over into the position.
    EXPECT_EQ(fsys.GetPosition(), 1000u);
    // reads without an offset move along the handle's own position
    int64_t start = 0;
    ASSERT_EQ(fsys.SetInformation(&start, 8, native::FilePositionInformation), 0u);
    EXPECT_EQ(fsys.Read(buf, 400, nullptr), 0u);
    // GetPosition does not follow the rewind made through SetInformation: the 1000 left by the
    // earlier reads plus the 400 bytes just read give 1400, although the file holds only 1000.
    EXPECT_EQ(fsys.GetPosition(), 1400u);
    EXPECT_EQ(fsys.GetSize(), 1000u);
    record.Reset();
}

TEST(CNativeFileSystem, CreateOpenCloseDelete)
{
    testing_support::TempDir dir("h4dev");
    auto path = dir / "image.part";
    CNativeFileSystem f;
    int64_t allocation = 4096;
    ASSERT_EQ(f.Create(W(path).c_str(), kReadWrite, 0x80, 0, native::FILE_CREATE, kSyncFile, &allocation), 0u);
    EXPECT_EQ(f.GetDeviceKind(), DeviceKindNativeFileSystem);
    EXPECT_EQ(f.Open(W(path).c_str(), kRead, 7, kSyncFile), native::STATUS_UNSUCCESSFUL); // while open
    DeviceOpenParameters p {};
    // These values must still be those of Create, so the Open refused just above may not overwrite
    // them.
    ASSERT_EQ(f.GetOpenParameters(&p), 0u);
    EXPECT_EQ(p.access, kReadWrite);
    EXPECT_EQ(p.attributes, 0x80u);
    EXPECT_EQ(p.disposition, native::FILE_CREATE);
    EXPECT_EQ(p.allocationSize, 4096);
    // Clears what the refused Open may have recorded, so that the code and file number below
    // belong to the null argument.
    CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(f.GetOpenParameters(nullptr), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(CErrorInformation::GetInstance().GetCode(), 105);
    EXPECT_EQ(CErrorInformation::GetInstance().GetFile(), 6);
    const char data[] = "0123456789";
    uint64_t at = 100;
    ASSERT_EQ(f.Write(data, 10, &at), 0u);
    EXPECT_EQ(at, 110u);
    // cut to length as the image writer does
    int64_t end = 105;
    // The write covered bytes 100 to 109, so an end of 105 drops the last five of them. The 8 is
    // the size of the int64_t passed in.
    EXPECT_EQ(f.SetInformation(&end, 8, native::FileEndOfFileInformation), 0u);
    EXPECT_EQ(f.GetSize(), 105u);
    EXPECT_TRUE(f.Exists(CUString(W(path).c_str()), false));
    EXPECT_EQ(f.Close(), 0u);
    // Closing twice is allowed and reports success both times.
    EXPECT_EQ(f.Close(), 0u);
    f.GetOpenParameters(&p);
    // p still held 4096 from the earlier query, so -1 shows that the query after Close really
    // writes the field.
    EXPECT_EQ(p.allocationSize, -1);
    EXPECT_FALSE(f.GetNtPath().IsEmpty()); // kept after Close
    // a second create of the same name is refused, the NT path cleared
    CNativeFileSystem g;
    EXPECT_EQ(g.Create(W(path).c_str(), kReadWrite, 0, 0, native::FILE_CREATE, kSyncFile, nullptr),
        native::STATUS_OBJECT_NAME_COLLISION);
    EXPECT_TRUE(g.GetNtPath().IsEmpty());
    // Delete takes no path and f is already closed, so it relies on the name that outlives Close.
    EXPECT_EQ(f.Delete(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(f.Exists(CUString(W(path).c_str()), true));
    CNativeFileSystem missing;
    EXPECT_EQ(missing.Open(W(dir / "nope").c_str(), kRead, 7, kSyncFile), native::STATUS_OBJECT_NAME_NOT_FOUND);
    CErrorInformation::GetInstance().Reset();
}

TEST(CNativeFileSystem, PathsTable)
{
    // The object is never opened: both path functions are expected to work from the text alone.
    CNativeFileSystem f;
    struct Case
    {
        const char16_t* path;
        bool nameOnly;
        bool result;
        const char16_t* out;
    };
    // Device, partition and drive prefixes are cut off, and a path without one stays as it is. A
    // name with two leading backslashes loses one of them, and a path starting with a slash loses
    // its first component. With nameOnly set, just the last component remains.
    const Case cases[] = {
        { u"\\Device\\HarddiskVolume1\\x\\y.sys", false, true, u"x\\y.sys" },
        { u"\\??\\C:\\x", false, true, u"x" },
        { u"x\\y", false, true, u"x\\y" },
        { u"C:\\x\\y.sys", true, true, u"y.sys" },
        { u"\\Device\\Harddisk0\\Partition1\\Data\\a.txt", false, true, u"Data\\a.txt" },
        { u"\\Device\\HarddiskDmVolumes\\PhysicalDmVolumes\\BlockVolume3\\a", false, true, u"a" },
        { u"\\\\server\\share", false, true, u"\\server\\share" },
        { u"/proc/self/status", false, true, u"self/status" },
        { u"", false, false, u"" },
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a call leaving the output untouched is noticed, also for the
        // empty path, where the result is false and the output must be empty.
        CUString out(u"stale");
        EXPECT_EQ(f.GetRelativePath(CUString(c.path), c.nameOnly, out), c.result);
        // An empty string may have a null Buffer, which std::u16string must not be built from.
        EXPECT_EQ(std::u16string(out.Buffer ? out.Buffer : u""), std::u16string(c.out));
    }
    struct NtCase
    {
        const char16_t* name;
        const char16_t* nt;
    };
    const NtCase nts[] = {
        { u"\\Device\\Harddisk0\\Partition1", u"\\Device\\Harddisk0\\Partition1" },
        { u"\\??\\Volume{x}", u"\\??\\Volume{x}" },
        { u"C:\\x", u"\\??\\C:\\x" },
        { u"/tmp/a.img", u"\\??\\/tmp/a.img" },
        { u"\\\\?\\odd", u"\\Device\\LanmanRedirector\\\\?\\odd" },
    };
    for (const auto& c : nts) {
        CUString out;
        EXPECT_EQ(f.BuildNtPath(c.name, out), 0u);
        EXPECT_EQ(std::u16string(out.Buffer), std::u16string(c.nt));
    }
    CUString out;
    EXPECT_EQ(f.BuildNtPath(static_cast<const char16_t*>(nullptr), out), native::STATUS_INVALID_PARAMETER);
    CNativeDevice d;
    EXPECT_EQ(d.BuildNtPath(u"\\??\\Volume{x}", out), 0u); // the device form keeps only \Device\ names
    EXPECT_EQ(std::u16string(out.Buffer), u"\\??\\Volume{x}");
}

TEST(CNativeFileSystem, BootSectorTestAndSizes)
{
    // Only the boot sector fields the checks need are filled in. They are little-endian: bytes 11
    // and 12 give 0x0200 = 512, and bytes 36 and 37 give 0x0400 = 1024.
    uint8_t s[512] = {};
    s[0] = 0xEB;
    s[11] = 0x00, s[12] = 0x02; // 512 bytes per sector
    s[13] = 8;
    s[14] = 32; // reserved
    s[16] = 2;
    s[21] = 0xF8;
    s[32] = 0x00, s[33] = 0x00, s[34] = 0x10; // total sectors (u32)
    s[36] = 0x00, s[37] = 0x04; // FAT32 FAT size 1024
    // FAT32: FAT size 16 = 0, root entries 0
    EXPECT_TRUE(native::fs::IsFatBootSector(s, sizeof s));
    // The data area follows the 32 reserved sectors and two FATs of 1024 sectors each, so it
    // starts at sector 2080.
    EXPECT_EQ(native::fs::FatFirstDataSector(s, sizeof s, 512), 2u * 1024 + 32);
    EXPECT_EQ(native::fs::FatFirstDataSector(s, sizeof s, 32), 0u);
    // FAT16 (FAT size 16 set) with no root entries fails
    s[22] = 0x20;
    EXPECT_FALSE(native::fs::IsFatBootSector(s, sizeof s));
    // 0x0200 = 512 root entries. A non-zero 16-bit FAT size marks FAT12 or FAT16, whose root
    // directory has a fixed size and so cannot have zero entries.
    s[17] = 0x00, s[18] = 0x02;
    EXPECT_TRUE(native::fs::IsFatBootSector(s, sizeof s));
    s[13] = 3; // not a power of two
    EXPECT_FALSE(native::fs::IsFatBootSector(s, sizeof s));

    struct NormCase
    {
        uint32_t kind;
        int64_t value;
        uint64_t result;
    };
    // On the FAT kinds 0 and -1 both stand for 4 GiB, one more than 32 bits can hold, while 5
    // stays 5. On NTFS 0 stays 0 and -1 becomes the largest 64-bit value.
    const NormCase norms[] = { { FileSystemFat, 0, 0x100000000ULL }, { FileSystemFat32, -1, 0x100000000ULL },
        { FileSystemFat, 5, 5 }, { FileSystemNtfs, 0, 0 }, { FileSystemNtfs, -1, ~0ULL } };
    // Deriving gives access to the fileSystem member, so a kind can be set without a volume of
    // that kind.
    struct Probe : CNativeFileSystem
    {
        void SetKind(uint32_t k) { fileSystem = k; }
    };
    for (const auto& c : norms) {
        Probe p;
        p.SetKind(c.kind);
        EXPECT_EQ(p.NormalizeFileSize(c.value), c.result);
    }
    Probe p;
    p.SetKind(FileSystemNtfs);
    // This is 16 TiB less 64 KiB; the FAT32 limit below is 4 GiB less one byte, and kind 0 has a
    // limit of 0.
    EXPECT_EQ(p.GetMaxFileSize(), 0x00000FFFFFFF0000ULL);
    p.SetKind(FileSystemFat32);
    EXPECT_EQ(p.GetMaxFileSize(), 0xFFFFFFFFULL);
    p.SetKind(0);
    EXPECT_EQ(p.GetMaxFileSize(), 0u);
}

// The first three fields are strings because they go straight onto the mkfs.fat command line; kind
// is what the opened image must report, and FAT12 and FAT16 share one value.
struct FatCase
{
    const char* fatBits;
    const char* sizeKiB;
    const char* clusterSectors;
    uint32_t kind;
};

TEST(CNativeFileSystem, FatFactsEqualFsckFat)
{
    if (!HaveTool("mkfs.fat") || !HaveTool("fsck.fat"))
        GTEST_SKIP() << "dosfstools missing";
    // The cluster count decides the FAT type, so size and cluster size must fit together. With
    // 512-byte sectors, 2048 KiB in 2 KiB clusters gives about 1000, 32768 KiB about 16000, and
    // 98304 KiB in single sectors nearly 200000, which fall in the FAT12, FAT16 and FAT32 ranges.
    const FatCase cases[] = {
        { "12", "2048", "4", FileSystemFat },
        { "16", "32768", "4", FileSystemFat },
        { "32", "98304", "1", FileSystemFat32 },
    };
    testing_support::TempDir dir("h4fat");
    for (const auto& c : cases) {
        std::string img = (dir / (std::string("fat") + c.fatBits + ".img")).string();
        ASSERT_EQ(
            RunTool({ "mkfs.fat", "-C", "-F", c.fatBits, "-s", c.clusterSectors, "-i", "1234abcd", img, c.sizeKiB })
                .exitCode,
            0);
        // -v prints the layout figures parsed below, and -n keeps fsck from changing the image
        // before it is opened.
        ToolResult fsck = RunTool({ "fsck.fat", "-v", "-n", img });
        ASSERT_EQ(fsck.exitCode, 0) << fsck.output;
        unsigned long long bps = 0, bpc = 0, dataStart = 0, clusters = 0;
        ASSERT_TRUE(LineNumber(fsck.output, "bytes per logical sector", bps));
        ASSERT_TRUE(LineNumber(fsck.output, "bytes per cluster", bpc));
        ASSERT_TRUE(NumberAfter(fsck.output, "Data area starts at byte", dataStart));
        ASSERT_TRUE(LineNumber(fsck.output, "data clusters", clusters));

        CNativeFileSystem f;
        ASSERT_EQ(f.Open(Wide(img).c_str(), kRead, 7, kSyncFile), 0u) << c.fatBits;
        EXPECT_EQ(f.GetFileSystemKind(), c.kind) << c.fatBits;
        EXPECT_EQ(f.GetBytesPerSector(), bps);
        EXPECT_EQ(uint64_t(f.GetSectorsPerAllocationUnit()) * f.GetBytesPerSector(), bpc);
        EXPECT_EQ(f.GetDataAreaOffset(), dataStart) << c.fatBits;
        EXPECT_EQ(uint64_t(f.GetFatFirstDataSector()) * bps, dataStart);
        EXPECT_EQ(f.GetAllocationUnits(), clusters) << c.fatBits;
        EXPECT_EQ(f.GetVolumeSerialNumber(), 0x1234abcdu);
        EXPECT_EQ(f.GetMaxFileSize(), 0xFFFFFFFFULL);
        EXPECT_FALSE(f.IsRemovableMedia());
        EXPECT_EQ(f.GetTracksPerCylinder(), 255u);
        EXPECT_EQ(f.GetSectorsPerTrack(), 63u);
        // the free space follows the clusters fsck counts as used
        unsigned long long used = 0;
        // The fsck summary ends in used/total clusters, so the last slash divides the two and the
        // blank before it marks where the used count begins. For "3/1000 clusters" strtoull stops
        // at the slash with 3; with 2048-byte clusters the free space is then 997 * 2048 =
        // 2041856.
        auto slash = fsck.output.rfind('/');
        auto line = fsck.output.rfind(' ', slash);
        used = std::strtoull(fsck.output.c_str() + line + 1, nullptr, 10);
        EXPECT_EQ(f.GetAvailableSpace(), (clusters - used) * bpc) << c.fatBits;
        f.Close();
        // Close resets the data area offset but not the file system kind, so a kind alone does not
        // show that a volume is open.
        EXPECT_EQ(f.GetDataAreaOffset(), 0u);
        EXPECT_EQ(f.GetFileSystemKind(), c.kind); // kept after Close
    }
}

TEST(CNativeFileSystem, LockOnFilesAndStates)
{
    testing_support::TempDir dir("h4lock");
    auto file = dir.writeFile("vol.img", std::string(4096, '\0'));
    // Two objects on the same file stand for two competing users of a volume.
    CNativeFileSystem a, b;
    auto& record = CErrorInformation::GetInstance();
    record.Reset();
    EXPECT_EQ(a.LockVolume(false), native::STATUS_INVALID_PARAMETER); // not open
    EXPECT_EQ(record.GetCode(), 106);
    EXPECT_EQ(a.UnlockVolume(), native::STATUS_INVALID_PARAMETER);
    ASSERT_EQ(a.Open(W(file).c_str(), kReadWrite, 7, kSyncFile), 0u);
    ASSERT_EQ(b.Open(W(file).c_str(), kReadWrite, 7, kSyncFile), 0u);
    EXPECT_EQ(a.LockVolume(false), 0u);
    EXPECT_TRUE(a.IsLocked());
    EXPECT_EQ(a.LockVolume(false), native::STATUS_INVALID_PARAMETER); // already locked
    record.Reset();
    EXPECT_NE(b.LockVolume(false), 0u); // held by the other handle
    EXPECT_EQ(record.GetCode(), 107);
    EXPECT_FALSE(b.IsLocked());
    // Reset again because the same refusal is recorded under another code when force is set: 2
    // instead of 107.
    record.Reset();
    EXPECT_NE(b.LockVolume(true), 0u); // force never takes it away
    EXPECT_EQ(record.GetCode(), 2);
    EXPECT_FALSE(b.IsLocked());
    EXPECT_EQ(a.UnlockVolume(), 0u);
    EXPECT_FALSE(a.IsLocked());
    // Unlocking an open volume that is not locked succeeds, unlike the call on an unopened object
    // above.
    EXPECT_EQ(a.UnlockVolume(), 0u); // not locked
    EXPECT_EQ(b.LockVolume(false), 0u);
    b.Close(); // Close unlocks
    EXPECT_FALSE(b.IsLocked());
    // This lock can succeed only if closing b let go of its own.
    EXPECT_EQ(a.LockVolume(false), 0u);
    record.Reset();
}

TEST(DeviceRegistration, NamesFromDefinitionsOrBuiltIn)
{
    CDeviceFactory factory(true);
    // The compression entry has no factory and comes first, so registration has to get past it to
    // reach the device entry.
    basement::FactoryGroupList groups
        = { { basement::kCompressionRegistryGuid, nullptr }, { basement::kDeviceRegistryGuid, &factory } };
    auto list = [&]() {
        std::vector<std::u16string> names;
        // Passing true restarts the enumeration, false continues it and null ends it. The place is
        // kept by the factory, so two walks must not be interleaved. Length counts bytes, hence
        // the division by 2.
        for (auto* e = factory.EnumerateNames(true); e; e = factory.EnumerateNames(false))
            names.emplace_back(e->name.Buffer, e->name.Length / 2);
        return names;
    };
    RegisterDevices(&groups, nullptr);
    EXPECT_EQ(list(), (std::vector<std::u16string> { u"Windows Device", u"Windows FileSystem" }));
    // Emptied before registering again, so that the next list holds only the names of the second
    // registration.
    UnregisterDevices(&groups);
    EXPECT_TRUE(factory.IsEmpty());
    basement::ResourceDefinitionList defs;
    // Only id 1 gets a definition, so the second device must fall back to its built-in name.
    defs.emplace_back(1, basement::kDeviceRegistryGuid, CUString(u"Datenträger"));
    RegisterDevices(&groups, &defs);
    EXPECT_EQ(list(), (std::vector<std::u16string> { u"Datenträger", u"Windows FileSystem" }));
    CBaseDevice* d = factory.Create(1);
    CBaseDevice* f = factory.Create(2);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(d->GetDeviceKind(), DeviceKindNativeDevice);
    EXPECT_NE(dynamic_cast<CNativeFileSystem*>(f), nullptr);
    // Both objects go back to the factory that made them before its registrations are removed.
    factory.Destroy(d);
    factory.Destroy(f);
    UnregisterDevices(&groups);
}

TEST(CNativeDevice, DiskSizesFromAFile)
{
    testing_support::TempDir dir("h4disk");
    auto disk = dir / "d0.img";
    {
        std::ofstream o(disk, std::ios::binary);
        // Writing one byte at the last offset makes the file exactly 64 MiB without writing the
        // rest. The enclosing block closes the stream, so the full size is there before the device
        // opens the file.
        o.seekp(64 * 1024 * 1024 - 1);
        o.put('\0');
    }
    CNativeDevice d;
    ASSERT_EQ(d.Open(W(disk).c_str(), kRead, 3, 0x20), 0u);
    uint8_t sector[512];
    // Offset of the last whole sector. The first read moves it on by 512 to the end of the file,
    // which is why the same call then reports the end.
    uint64_t last = 64 * 1024 * 1024 - 512;
    EXPECT_EQ(d.Read(sector, 512, &last), 0u);
    EXPECT_EQ(d.Read(sector, 512, &last), native::STATUS_END_OF_FILE);
    native::DISK_GEOMETRY g {};
    EXPECT_EQ(d.DeviceIoControl(native::IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g), 0u);
    EXPECT_EQ(g.BytesPerSector, 512u);
    // For a control request the transferred count is the size of the answer, here the whole
    // geometry structure.
    EXPECT_EQ(d.GetLastTransferred(), sizeof g);
    int64_t length = 0;
    EXPECT_EQ(d.DeviceIoControl(native::IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, 8), 0u);
    EXPECT_EQ(length, 64 * 1024 * 1024);
    EXPECT_EQ(d.DeviceIoControl(0x12345678, nullptr, 0, nullptr, 0), native::STATUS_INVALID_DEVICE_REQUEST);
    CErrorInformation::GetInstance().Reset();
}

} // namespace
