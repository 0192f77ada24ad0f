/*
 * Opens disks and volumes by device name and fills a CDrive with what the device answers to a
 * series of control requests. Both constructors store the device name first, open the device
 * through OpenDrive and pass the handle to QueryDevice; whoever opened the handle closes it.
 * QueryDevice works in a fixed order, because later steps depend on the kind found earlier.
 * QueryDriveAddress then uses the bus type from QueryDevice to choose how to ask for LUN and port.
 * Failures are not reported by the constructors: a device that cannot be opened leaves the drive
 * with the values it had.
 */
#include "gui/src/storage/functional/CDriveFunctional.h"

#include "gui/src/storage/windows_system/CSystemObject.h"
#include "platform/native/DiskControl.h"
#include "platform/native/NtFile.h"
#include "platform/rtl/Endian.h"

#include <cstring>
#include <vector>

namespace storage {

namespace {

using namespace native;

constexpr size_t kBufferSize = 4096;
constexpr uint32_t kIdentifyVirtualDisk = 0xC0DE0004;
constexpr uint32_t kVirtualDiskNumber = 0xC0DE0014;
constexpr size_t kIdentifyTextOffset = 12;
constexpr uint8_t kDynamicPartitionType = 0x42;
constexpr uint8_t kBusAta = 3, kBusScsi = 1;
constexpr uint32_t kAtaHeaderSize = 40, kAtaFlagsDataIn = 4;
constexpr size_t kAtaLunOffset = 6;

NTSTATUS OpenNamed(HANDLE* handle, const basement::CUString& name)
{
    if (!handle)
        return STATUS_UNSUCCESSFUL;
    *handle = nullptr;
    if (name.IsEmpty())
        return STATUS_UNSUCCESSFUL;
    UNICODE_STRING u = name.AsUnicodeString();
    IO_STATUS_BLOCK iosb {};
    // FILE_SYNCHRONOUS_IO_NONALERT, which requires SYNCHRONIZE, makes each request on this handle
    // finish before its call returns. Control relies on that: its status block and the callers'
    // buffers are used at once, with no wait for a pending request.
    return NtOpenFile(handle, GENERIC_READ | SYNCHRONIZE, &u, &iosb,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE);
}

NTSTATUS Control(HANDLE h, uint32_t code, std::vector<uint8_t>& buffer, const void* in = nullptr, uint32_t inLength = 0)
{
    IO_STATUS_BLOCK iosb {};
    return NtDeviceIoControlFile(h, &iosb, code, in, inLength, buffer.data(), uint32_t(buffer.size()));
}

// a request whose answer may need more room: the buffer grows by 4096 bytes while the
// answer is STATUS_BUFFER_TOO_SMALL
NTSTATUS GrowingControl(HANDLE h, uint32_t code, std::vector<uint8_t>& buffer)
{
    // Ends on any other status, success or not, or when memory runs out. A layout of 10000 bytes
    // is asked for with 4096, 8192 and then 12288 bytes. The buffer keeps its final size for the
    // caller.
    for (;;) {
        NTSTATUS s = Control(h, code, buffer);
        if (s != STATUS_BUFFER_TOO_SMALL)
            return s;
        try {
            buffer.resize(buffer.size() + kBufferSize);
        } catch (...) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
    }
}

// the zero-terminated UTF-16 text at an offset of an answer
std::u16string TextAt(const std::vector<uint8_t>& buffer, size_t offset)
{
    std::u16string text;
    // Needs two whole bytes for each character, so text without a terminator stops at the buffer's
    // end: with 15 bytes and offset 12 only the pair at 12 and 13 is read. An offset past the end
    // gives an empty text.
    for (size_t i = offset; i + 1 < buffer.size(); i += 2) {
        const char16_t c = char16_t(rtl::GetLe16(buffer.data() + i));
        if (!c)
            break;
        text.push_back(c);
    }
    return text;
}

void VirtualDiskTest(CDrive& drive, HANDLE h, std::vector<uint8_t>& buffer)
{
    std::fill(buffer.begin(), buffer.end(), 0);
    const NTSTATUS s = Control(h, kIdentifyVirtualDisk, buffer);
    // STATUS_BUFFER_TOO_SMALL still counts as an answer, since only the text at the front is
    // needed. The buffer was zeroed before the request, so old bytes cannot pass for that text.
    if (s != STATUS_SUCCESS && s != STATUS_BUFFER_TOO_SMALL) {
        drive.virtualDisk = 0;
        drive.virtualDiskNumber = 0;
        return;
    }
    if (TextAt(buffer, kIdentifyTextOffset).find(u"Kastervol Virtual Disk") == std::u16string::npos)
        return;
    drive.virtualDisk = 1;
    std::vector<uint8_t> number(4, 0);
    // Stays 0 when the number request fails; the drive is then still marked as a virtual disk.
    uint32_t n = 0;
    if (Control(h, kVirtualDiskNumber, number) == STATUS_SUCCESS)
        std::memcpy(&n, number.data(), 4);
    drive.virtualDiskNumber = n;
}

void KindFromLayout(CDrive& drive, HANDLE h, bool xp)
{
    std::vector<uint8_t> layout(kBufferSize, 0);
    if (!xp) {
        // the older request: MBR disks only, dynamic when the first entry says so
        if (GrowingControl(h, IOCTL_DISK_GET_DRIVE_LAYOUT, layout) != STATUS_SUCCESS)
            return;
        DRIVE_LAYOUT_INFORMATION_HEAD head;
        std::memcpy(&head, layout.data(), sizeof head);
        PARTITION_INFORMATION first {};
        if (head.PartitionCount > 0)
            std::memcpy(&first, layout.data() + sizeof head, sizeof first);
        drive.kind = first.PartitionType == kDynamicPartitionType ? DriveKindDynamic : DriveKindMbr;
        return;
    }
    if (GrowingControl(h, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, layout) != STATUS_SUCCESS)
        return;
    DRIVE_LAYOUT_INFORMATION_EX head;
    std::memcpy(&head, layout.data(), sizeof head);
    if (head.PartitionStyle == PARTITION_STYLE_GPT) {
        drive.kind = DriveKindGpt;
    } else if (head.PartitionStyle == PARTITION_STYLE_MBR) {
        // Zeroed so that a disk without partitions, where nothing is copied, has type 0 and comes
        // out as plain MBR. A layout that is neither GPT nor MBR leaves the kind as it was.
        PARTITION_INFORMATION_EX first {};
        if (head.PartitionCount > 0)
            std::memcpy(&first, layout.data() + sizeof head, sizeof first);
        drive.kind = first.Mbr.PartitionType == kDynamicPartitionType ? DriveKindDynamic : DriveKindMbr;
    }
}

} // namespace

NTSTATUS OpenDrive(const CDrive& drive, HANDLE* handle)
{
    if (!handle)
        return STATUS_UNSUCCESSFUL;
    return OpenNamed(handle, drive.GetDeviceName());
}

NTSTATUS OpenVolume(HANDLE* handle, const basement::CUString& deviceName)
{
    return OpenNamed(handle, deviceName);
}

// Borrows the handle and leaves it open. The steps must stay in this order: step 2 can settle the
// kind and so spare step 3 the layout request, and step 7 corrects for floppies what step 6 has
// set.
void QueryDevice(CDrive& drive, HANDLE h)
{
    if (!IsValidHandle(h))
        return;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(kBufferSize, 0);
    } catch (...) {
        return;
    }
    SystemVersion system;
    const bool xp = system->IsXPFamily();

    // 1. a disk of the image mount service
    VirtualDiskTest(drive, h, buffer);

    // 2. removable media, floppies and CD/DVD drives
    IO_STATUS_BLOCK iosb {};
    FILE_FS_DEVICE_INFORMATION device {};
    if (NtQueryVolumeInformationFile(h, &iosb, &device, sizeof device, FileFsDeviceInformation) == STATUS_SUCCESS
        && iosb.Information == sizeof device) {
        // The CD/DVD test comes last and wins if a device reports both. A removable disk that is
        // neither keeps its unknown kind, and the partition layout decides.
        drive.removable = (device.Characteristics & FILE_REMOVABLE_MEDIA) != 0;
        if (device.Characteristics & FILE_FLOPPY_DISKETTE)
            drive.kind = DriveKindFloppy;
        if (device.DeviceType == FILE_DEVICE_CD_ROM || device.DeviceType == 3)
            drive.kind = DriveKindCdDvd;
    }

    // 3. the partition layout decides the kind of a disk
    if (drive.kind == DriveKindUnknown)
        KindFromLayout(drive, h, xp);

    // 4. disk and controller number
    std::fill(buffer.begin(), buffer.end(), 0);
    // One request gives both numbers. Where it is refused, the storage device number stands in and
    // the controller becomes 0; if that fails too, the zeroed structure makes the disk number 0.
    if (Control(h, IOCTL_DISK_CONTROLLER_NUMBER, buffer) == STATUS_SUCCESS) {
        std::memcpy(&drive.diskNumber, buffer.data(), 4);
        std::memcpy(&drive.controllerNumber, buffer.data() + 4, 4);
    } else {
        drive.controllerNumber = 0;
        std::vector<uint8_t> number(sizeof(STORAGE_DEVICE_NUMBER), 0);
        STORAGE_DEVICE_NUMBER n {};
        if (Control(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, number) == STATUS_SUCCESS)
            std::memcpy(&n, number.data(), sizeof n);
        drive.diskNumber = n.DeviceNumber;
    }

    // 5. bus type and product name
    const STORAGE_PROPERTY_QUERY query { StorageDeviceProperty, PropertyStandardQuery, {} };
    std::fill(buffer.begin(), buffer.end(), 0);
    if (Control(h, IOCTL_STORAGE_QUERY_PROPERTY, buffer, &query, sizeof query) == STATUS_SUCCESS) {
        STORAGE_DEVICE_DESCRIPTOR desc;
        std::memcpy(&desc, buffer.data(), sizeof desc);
        drive.busType = static_cast<uint8_t>(desc.BusType);
        // A name that is already there is kept, so the display name given to the second
        // constructor wins over the product name. The offset comes from the device and is checked
        // against the buffer, and strnlen stops at the buffer's end if the text has no terminator.
        if (drive.GetDisplayName().IsEmpty() && desc.ProductIdOffset && desc.ProductIdOffset < buffer.size()) {
            const char* product = reinterpret_cast<const char*>(buffer.data() + desc.ProductIdOffset);
            const size_t length = strnlen(product, buffer.size() - desc.ProductIdOffset);
            drive.GetDisplayName().Append(std::string(product, length).c_str());
        }
    } else {
        // With 0, QueryDriveAddress asks for neither an ATA nor a SCSI address.
        drive.busType = 0;
    }

    // 6. geometry and size
    std::vector<uint8_t> geometry(kBufferSize, 0);
    const uint32_t code = xp ? IOCTL_DISK_GET_DRIVE_GEOMETRY_EX : IOCTL_DISK_GET_DRIVE_GEOMETRY;
    if (GrowingControl(h, code, geometry) == STATUS_SUCCESS) {
        DISK_GEOMETRY_EX_HEAD g;
        std::memcpy(&g, geometry.data(), sizeof g);
        // Only the newer request delivers the size. For the older one it is worked out below: 512
        // bytes by 63 sectors by 255 tracks is 8225280 bytes a cylinder, and 1000 cylinders make
        // 8225280000 bytes. That no longer fits 32 bits, hence the widening before the last
        // multiplication.
        drive.size = xp ? static_cast<uint64_t>(g.DiskSize) : uint64_t(0);
        drive.bytesPerSector = g.BytesPerSector;
        drive.bytesPerTrack = g.BytesPerSector * g.SectorsPerTrack;
        drive.bytesPerCylinder = drive.bytesPerTrack * g.TracksPerCylinder;
        if (!xp)
            drive.size = uint64_t(drive.bytesPerCylinder) * static_cast<uint64_t>(g.Cylinders);
        drive.sectorCount = drive.bytesPerSector ? drive.size / drive.bytesPerSector : 0;
        drive.alignmentUnit = AlignmentUnitOf(drive.bytesPerCylinder);
    }

    // 7. a floppy's size from its file system
    if (drive.kind == DriveKindFloppy) {
        FILE_FS_SIZE_INFORMATION size {};
        if (NtQueryVolumeInformationFile(h, &iosb, &size, sizeof size, FileFsSizeInformation) == STATUS_SUCCESS) {
            // Replaces the values from the geometry with those of the file system: 2847 units of
            // one 512-byte sector give 2847 sectors and 1457664 bytes. Without a readable file
            // system the geometry's values remain.
            drive.bytesPerSector = size.BytesPerSector;
            drive.sectorCount = uint64_t(size.TotalAllocationUnits) * size.SectorsPerAllocationUnit;
            drive.size = drive.sectorCount * size.BytesPerSector;
        }
    }
}

void QueryDriveAddress(CDrive& drive)
{
    HANDLE h = nullptr;
    if (OpenDrive(drive, &h) != STATUS_SUCCESS)
        return;
    QueryDevice(drive, h);
    // A SCSI disk is asked for its address directly. An ATA disk tries the pass-through first and
    // falls back to the SCSI request if refused. With other bus types LUN and port are left alone.
    bool askScsi = drive.busType == kBusScsi;
    if (drive.busType == kBusAta) {
        // an ATA pass-through header without data: accepted, the disk sits on LUN 0 of port 0
        std::vector<uint8_t> header(kAtaHeaderSize, 0);
        const uint16_t length = kAtaHeaderSize;
        std::memcpy(header.data(), &length, 2);
        std::memcpy(header.data() + 2, &kAtaFlagsDataIn, 2);
        IO_STATUS_BLOCK iosb {};
        if (NtDeviceIoControlFile(h, &iosb, IOCTL_ATA_PASS_THROUGH, header.data(), kAtaHeaderSize, nullptr, 0)
            == STATUS_SUCCESS) {
            drive.lun = header[kAtaLunOffset];
            drive.port = 0;
        } else {
            askScsi = true;
        }
    }
    if (askScsi) {
        std::vector<uint8_t> address(kBufferSize, 0);
        IO_STATUS_BLOCK iosb {};
        if (NtDeviceIoControlFile(h, &iosb, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, address.data(), kBufferSize)
                == STATUS_SUCCESS
            && iosb.Information >= 8) {
            drive.lun = address[7];
            drive.port = address[4];
        }
    }
    NtClose(h);
}

CDriveFunctional::CDriveFunctional(const basement::CUString& deviceName)
{
    // Must come before the query, which opens the device by the name stored in the drive.
    deviceNameText = deviceName;
    QueryDriveAddress(*this);
}

CDriveFunctional::CDriveFunctional(uint64_t size_, uint32_t bytesPerTrack_, uint32_t bytesPerCylinder_,
    uint32_t bytesPerSector_, uint32_t lun_, uint32_t port_, const basement::CUString& deviceName,
    const basement::CUString& displayName, const basement::CUString& thirdName)
{
    size = size_;
    bytesPerTrack = bytesPerTrack_;
    bytesPerCylinder = bytesPerCylinder_;
    bytesPerSector = bytesPerSector_;
    // A sector size of 0 gives 0 sectors where a division would fail; 1048576 bytes with 512 give
    // 2048.
    sectorCount = bytesPerSector_ ? size_ / bytesPerSector_ : 0;
    lun = lun_;
    port = port_;
    deviceNameText = deviceName;
    displayNameText = displayName;
    thirdNameText = thirdName;
    HANDLE h = nullptr;
    if (OpenDrive(*this, &h) == STATUS_SUCCESS) {
        // QueryDevice may replace the size and geometry stored above with the device's own
        // answers. LUN and port keep the given values, since only QueryDriveAddress sets them and
        // it is not called here.
        QueryDevice(*this, h);
        NtClose(h);
    }
}

CDriveFunctional::~CDriveFunctional() = default;

} // namespace storage
