/*
 * Drives the NT-style device names, file calls and control codes against two partitioned disk
 * images, one MBR and one GPT. The shared fixture writes a catalog that names both images and
 * points an environment variable at it; after that the tests open partitions by \Device\Harddisk
 * names or by the image path with a colon and a number. Open and Control wrap the raw calls for
 * them. The last tests follow the same partitions on to volume identities, drive letters and the
 * list of present volumes.
 */
#include "platform/native/DeviceNamespace.h"
#include "platform/native/DiskControl.h"
#include "platform/native/MountManager.h"
#include "platform/native/NtFile.h"
#include "platform/native/VolumeIdentity.h"
#include "platform/rtl/Endian.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace native;
using testing_support::TempDir;

namespace {

// The MBR fixture as disk 0 and the GPT fixture as disk 1 of a fixture catalog.
class DeviceNamespaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        mbr = testing_support::MbrFixtureDisk(dir, &why);
        gpt = testing_support::GptFixtureDisk(dir, &why);
        HALVARD_SKIP_UNLESS(!mbr.empty() && !gpt.empty(), why);
        const auto catalog
            = dir.writeFile("catalog.ini", "[disk0]\npath=" + mbr + "\n[disk1]\npath=" + gpt + "\n").string();
        // The device names are resolved through this variable, so it must be set before the first
        // open. TearDown removes it, as it would otherwise reach later tests in the same process.
        setenv("HALVARD_DEVICE_CATALOG", catalog.c_str(), 1);
    }
    void TearDown() override { unsetenv("HALVARD_DEVICE_CATALOG"); }

    static NTSTATUS Open(const std::u16string& name, HANDLE* h, uint32_t access = GENERIC_READ)
    {
        // The lengths count bytes, two for each character, and include no terminator. The buffer
        // is that of name itself, which must therefore outlive the call.
        UNICODE_STRING u { uint16_t(name.size() * 2), uint16_t(name.size() * 2), const_cast<char16_t*>(name.data()) };
        IO_STATUS_BLOCK iosb {};
        return NtOpenFile(h, access | SYNCHRONIZE, &u, &iosb, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    }
    // The size of out on entry is the room offered to the call. On success it shrinks to the bytes
    // reported and on failure to nothing, so a caller has to give it its size again before the
    // next call.
    static NTSTATUS Control(
        HANDLE h, uint32_t code, std::vector<uint8_t>& out, const void* in = nullptr, uint32_t inLength = 0)
    {
        IO_STATUS_BLOCK iosb {};
        NTSTATUS s = NtDeviceIoControlFile(h, &iosb, code, in, inLength, out.data(), uint32_t(out.size()));
        out.resize(s == STATUS_SUCCESS ? iosb.Information : 0);
        return s;
    }
    // Widens byte by byte, which is right for ASCII paths only.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    TempDir dir;
    std::string mbr, gpt;
};

} // namespace

TEST_F(DeviceNamespaceTest, DiskFoldersListWholeDiskAndPartitions)
{
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(DeviceNamespace::ListDirectory(u"\\Device\\Harddisk0", entries), STATUS_SUCCESS);
    // the extended container (3) has no name of its own
    std::vector<std::pair<std::u16string, std::u16string>> expected = {
        { u"Partition0", Wide(mbr) },
        { u"Partition1", Wide(mbr + ":1") },
        { u"Partition2", Wide(mbr + ":2") },
        { u"Partition5", Wide(mbr + ":5") },
        { u"Partition6", Wide(mbr + ":6") },
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].type, u"SymbolicLink");
        EXPECT_EQ(entries[i].target, expected[i].second);
    }
    EXPECT_EQ(DeviceNamespace::ListDirectory(u"\\Device\\Harddisk7", entries), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(DeviceNamespace::ListDirectory(u"\\Device\\Other", entries), STATUS_OBJECT_PATH_NOT_FOUND);

    HANDLE h = nullptr;
    // Each name fails for its own reason: the container, a disk outside the catalog, a CD drive
    // the catalog does not hold, and a number that is not in the table.
    for (const char16_t* name : { u"\\Device\\Harddisk0\\Partition3", u"\\Device\\Harddisk9\\Partition0",
             u"\\Device\\CdRom0", u"\\Device\\Harddisk0\\Partition99" }) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        EXPECT_EQ(Open(name, &h), STATUS_OBJECT_NAME_NOT_FOUND);
    }
}

// A partition window reads and writes only its own bytes.
TEST_F(DeviceNamespaceTest, PartitionWindowStaysInsideItsPartition)
{
    // The list counts from 0, so index 1 is partition 2. The loop reaches it by the device name
    // and by the image path with :2, and both must behave alike.
    const auto& ext = testing_support::MbrFixturePartitions()[1];
    for (const std::u16string& name : { std::u16string(u"\\Device\\Harddisk0\\Partition2"), Wide(mbr + ":2") }) {
        HANDLE h = nullptr;
        ASSERT_EQ(Open(name, &h, GENERIC_READ | GENERIC_WRITE), STATUS_SUCCESS);
        IO_STATUS_BLOCK iosb {};
        uint8_t magic[2] = {};
        uint64_t at = 1024 + 56; // the ext superblock's magic
        ASSERT_EQ(NtReadFile(h, &iosb, magic, 2, &at), STATUS_SUCCESS);
        EXPECT_EQ(rtl::GetLe16(magic), 0xEF53);
        // the last sector reads; a read across the end is cut; a read after it ends
        std::vector<uint8_t> buffer(1024);
        // The offset is the start of the last sector, so of the 1024 bytes asked for only 512
        // remain. A read cut short still succeeds; one that starts at the end returns end of file.
        at = ext.sectors * 512 - 512;
        ASSERT_EQ(NtReadFile(h, &iosb, buffer.data(), 1024, &at), STATUS_SUCCESS);
        EXPECT_EQ(iosb.Information, 512u);
        at = ext.sectors * 512;
        EXPECT_EQ(NtReadFile(h, &iosb, buffer.data(), 512, &at), STATUS_END_OF_FILE);
        // a write across the end is refused whole, so the next partition keeps its bytes
        at = ext.sectors * 512 - 512;
        EXPECT_EQ(NtWriteFile(h, &iosb, buffer.data(), 1024, &at), STATUS_DISK_FULL);
        std::vector<uint8_t> info(64);
        EXPECT_EQ(NtQueryInformationFile(h, &iosb, info.data(), uint32_t(info.size()), FileStandardInformation),
            STATUS_SUCCESS);
        int64_t end = 0;
        // FileStandardInformation begins with the 8-byte allocation size, and the end of file
        // follows at offset 8. For a window that is the partition's length and not the image's.
        std::memcpy(&end, info.data() + 8, 8);
        EXPECT_EQ(uint64_t(end), ext.sectors * 512);
        NtClose(h);
    }
}

TEST_F(DeviceNamespaceTest, FileSystemNamesOfPartitions)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        { u"\\Device\\Harddisk0\\Partition1", u"FAT" },
        { u"\\Device\\Harddisk0\\Partition2", u"ext4" },
        { u"\\Device\\Harddisk0\\Partition5", u"RAW" }, // no file system
        { u"\\Device\\Harddisk1\\Partition1", u"FAT" },
    };
    for (const auto& [name, fs] : cases) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        HANDLE h = nullptr;
        ASSERT_EQ(Open(name, &h), STATUS_SUCCESS);
        std::vector<uint8_t> buffer(512);
        IO_STATUS_BLOCK iosb {};
        ASSERT_EQ(
            NtQueryVolumeInformationFile(h, &iosb, buffer.data(), 512, FileFsAttributeInformation), STATUS_SUCCESS);
        auto* a = reinterpret_cast<FILE_FS_ATTRIBUTE_INFORMATION*>(buffer.data());
        // The name comes with a length in bytes and need not be terminated, so it is cut at length
        // / 2 characters.
        EXPECT_EQ(std::u16string(a->FileSystemName, a->FileSystemNameLength / 2), fs);
        NtClose(h);
    }
}

TEST_F(DeviceNamespaceTest, DiskControlCodes)
{
    HANDLE disk = nullptr, part = nullptr, efi = nullptr;
    ASSERT_EQ(Open(u"\\Device\\Harddisk0\\Partition0", &disk), STATUS_SUCCESS);
    ASSERT_EQ(Open(u"\\Device\\Harddisk0\\Partition6", &part), STATUS_SUCCESS);
    ASSERT_EQ(Open(u"\\Device\\Harddisk1\\Partition1", &efi), STATUS_SUCCESS);
    std::vector<uint8_t> out(4096);

    // the layout: the MBR's four entries, then one group of four per extended boot record
    ASSERT_EQ(Control(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, out), STATUS_SUCCESS);
    DRIVE_LAYOUT_INFORMATION_EX head;
    std::memcpy(&head, out.data(), sizeof head);
    EXPECT_EQ(head.PartitionStyle, PARTITION_STYLE_MBR);
    EXPECT_EQ(head.MbrSignature, testing_support::kFixtureLabelId);
    // The 4 entries of sector 0 and two extended records of 4 each make 12, so entry(4) and
    // entry(8) are the first slots of the two records.
    ASSERT_EQ(head.PartitionCount, 12u);
    // Reads the current content of out at each call, so the checks on entries must come before out
    // is filled anew.
    auto entry = [&](size_t i) {
        PARTITION_INFORMATION_EX e;
        std::memcpy(&e, out.data() + sizeof head + i * sizeof e, sizeof e);
        return e;
    };
    EXPECT_EQ(entry(0).Mbr.PartitionType, 0x0C);
    EXPECT_EQ(entry(0).PartitionNumber, 1u);
    EXPECT_EQ(entry(2).Mbr.PartitionType, 0x05);
    EXPECT_EQ(entry(2).PartitionNumber, 0u);
    EXPECT_EQ(entry(4).PartitionNumber, 5u);
    EXPECT_EQ(entry(5).Mbr.PartitionType, 0x05); // the link to the next record
    EXPECT_EQ(entry(8).PartitionNumber, 6u);
    out.assign(4096, 0);
    EXPECT_EQ(Control(part, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, out), STATUS_INVALID_DEVICE_REQUEST);

    // partition facts of a logical partition and of the EFI system partition
    const auto& logical = testing_support::MbrFixturePartitions()[4];
    out.assign(4096, 0);
    ASSERT_EQ(Control(part, IOCTL_DISK_GET_PARTITION_INFO_EX, out), STATUS_SUCCESS);
    PARTITION_INFORMATION_EX p;
    std::memcpy(&p, out.data(), sizeof p);
    EXPECT_EQ(uint64_t(p.StartingOffset), logical.startSector * 512);
    EXPECT_EQ(uint64_t(p.PartitionLength), logical.sectors * 512);
    EXPECT_EQ(p.PartitionNumber, 6u);
    EXPECT_EQ(p.Mbr.PartitionType, 0x07);
    out.assign(4096, 0);
    ASSERT_EQ(Control(efi, IOCTL_DISK_GET_PARTITION_INFO_EX, out), STATUS_SUCCESS);
    std::memcpy(&p, out.data(), sizeof p);
    EXPECT_EQ(p.PartitionStyle, PARTITION_STYLE_GPT);
    EXPECT_EQ(std::u16string(p.Gpt.Name), u"EFI system");
    layout::Guid esp;
    ASSERT_TRUE(layout::GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B", esp));
    // The raw 16 bytes are compared, so GuidFromText and the control code have to agree on the
    // byte order of the GUID's fields.
    EXPECT_EQ(std::memcmp(p.Gpt.PartitionType.bytes, esp.data(), 16), 0);

    // geometry, numbers, bus and extents
    out.assign(4096, 0);
    ASSERT_EQ(Control(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, out), STATUS_SUCCESS);
    DISK_GEOMETRY_EX_HEAD g;
    std::memcpy(&g, out.data(), sizeof g);
    EXPECT_EQ(uint64_t(g.DiskSize), testing_support::kFixtureDiskBytes);
    // The catalog gives no heads or sectors for this disk, so the defaults 255 and 63 show up
    // here.
    EXPECT_EQ(g.TracksPerCylinder, 255u);
    EXPECT_EQ(g.SectorsPerTrack, 63u);
    EXPECT_EQ(g.BytesPerSector, 512u);
    out.assign(4096, 0);
    ASSERT_EQ(Control(efi, IOCTL_STORAGE_GET_DEVICE_NUMBER, out), STATUS_SUCCESS);
    STORAGE_DEVICE_NUMBER number;
    std::memcpy(&number, out.data(), sizeof number);
    EXPECT_EQ(number.DeviceType, 7u);
    EXPECT_EQ(number.DeviceNumber, 1u);
    EXPECT_EQ(number.PartitionNumber, 1u);
    out.assign(4096, 0);
    const STORAGE_PROPERTY_QUERY query { StorageDeviceProperty, PropertyStandardQuery, {} };
    ASSERT_EQ(Control(disk, IOCTL_STORAGE_QUERY_PROPERTY, out, &query, sizeof query), STATUS_SUCCESS);
    STORAGE_DEVICE_DESCRIPTOR desc;
    std::memcpy(&desc, out.data(), sizeof desc);
    EXPECT_EQ(desc.BusType, uint32_t(BusFileBackedVirtual));
    // The strings lie behind the descriptor and are found by an offset from its start; 0 would
    // mean that there is none. For an image the product is the file name without its folder.
    ASSERT_NE(desc.ProductIdOffset, 0u);
    EXPECT_STREQ(
        reinterpret_cast<const char*>(out.data() + desc.ProductIdOffset), mbr.substr(mbr.rfind('/') + 1).c_str());
    // A count padded to 8 bytes is followed by extents of 24 bytes each. The room of 56 would hold
    // two, and the answer of 8 + 24 = 32 shows that one came back.
    out.assign(56, 0);
    ASSERT_EQ(Control(part, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, out), STATUS_SUCCESS);
    ASSERT_EQ(out.size(), 32u);
    DISK_EXTENT extent;
    std::memcpy(&extent, out.data() + 8, sizeof extent);
    EXPECT_EQ(extent.DiskNumber, 0u);
    EXPECT_EQ(uint64_t(extent.StartingOffset), logical.startSector * 512);
    EXPECT_EQ(uint64_t(extent.ExtentLength), logical.sectors * 512);
    out.assign(56, 0);
    EXPECT_EQ(Control(disk, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, out), STATUS_INVALID_DEVICE_REQUEST);

    NtClose(disk);
    NtClose(part);
    NtClose(efi);
}

// Partition windows are volumes with the identities the letter table keeps.
TEST_F(DeviceNamespaceTest, WindowsHavePartitionIdentities)
{
    // On an MBR disk the identity is the disk signature in hex with the partition number in two
    // digits. On a GPT disk it is the partition's GUID, so the 9 characters of "PARTUUID=" and 36
    // of GUID text make 45.
    EXPECT_EQ(VolumeIdentityOf(mbr + ":2"), "PARTUUID=1234abcd-02");
    EXPECT_EQ(VolumeIdentityOf(mbr + ":6"), "PARTUUID=1234abcd-06");
    const std::string efi = VolumeIdentityOf(gpt + ":1");
    EXPECT_EQ(efi.rfind("PARTUUID=", 0), 0u);
    EXPECT_EQ(efi.size(), 9u + 36u);
    EXPECT_EQ(VolumeIdentityOf(mbr + ":3"), ""); // the extended container is no volume
    EXPECT_EQ(VolumeIdentityOf(mbr + ":9"), "");
}

// A letter given to a partition of an image file opens that partition.
TEST_F(DeviceNamespaceTest, LetterOfAWindowOpensIt)
{
    const auto state = dir.path() / "state";
    std::filesystem::create_directories(state);
    // Set before the sources and the manager are built, so that they start from this test's empty
    // folder.
    setenv("HALVARD_STATE_DIR", state.c_str(), 1);
    VolumeSources sources;
    MountManager manager(sources.Table(), sources.Volumes());
    std::u16string guid;
    ASSERT_EQ(manager.QueryVolumeGuidPath(Wide(mbr + ":2"), 260, guid), STATUS_SUCCESS);
    ASSERT_EQ(manager.CreateDriveLetter(u'E', guid), STATUS_SUCCESS);
    char16_t letter = 0;
    EXPECT_EQ(manager.QueryDriveLetter(Wide(mbr + ":2"), letter), STATUS_SUCCESS);
    EXPECT_EQ(letter, u'E');
    HANDLE h = nullptr;
    // The letter was looked up from the device side above and is now used from the name side; the
    // ext magic read through E: shows that it leads to partition 2.
    ASSERT_EQ(Open(u"\\??\\E:", &h), STATUS_SUCCESS);
    IO_STATUS_BLOCK iosb {};
    uint8_t magic[2] = {};
    const uint64_t at = 1024 + 56;
    ASSERT_EQ(NtReadFile(h, &iosb, magic, 2, &at), STATUS_SUCCESS);
    EXPECT_EQ(rtl::GetLe16(magic), 0xEF53);
    NtClose(h);
    // find returns npos when E is missing from the free letters, so a letter that is taken is not
    // offered again.
    EXPECT_EQ(sources.Table().FreeLetters(sources.Volumes().Present()).find(u'E'), std::u16string::npos);
    unsetenv("HALVARD_STATE_DIR");
}

// With a catalog file the volumes the letters know are the catalog's alone: its disks and
// their partitions, named as their links name them; nothing else of the machine is probed.
TEST_F(DeviceNamespaceTest, TheVolumesOfACatalogAreItsDisksAlone)
{
    const std::vector<std::string> devices = DeviceNamespace::VolumeDevices();
    // The order counts in this comparison: each disk, then its partitions by number. The container
    // :3 is missing, since it has no name of its own.
    const std::vector<std::string> expected = { mbr, mbr + ":1", mbr + ":2", mbr + ":5", mbr + ":6", gpt, gpt + ":1" };
    EXPECT_EQ(devices, expected);

    PresentVolumes wanted;
    for (const auto& d : expected)
        if (std::string identity = VolumeIdentityOf(d); !identity.empty())
            wanted.insert(identity);
    const auto volumes = SystemVolumeDirectory();
    EXPECT_EQ(volumes->Present(), wanted);
    EXPECT_EQ(volumes->DeviceOf("PARTUUID=1234abcd-02"), mbr + ":2");
    EXPECT_EQ(volumes->MountPointOf("PARTUUID=1234abcd-02"), ""); // a window is mounted nowhere
    // a file outside the catalog's volumes lies on none of them
    EXPECT_EQ(DosPath::VolumeOf(mbr), "");
}
