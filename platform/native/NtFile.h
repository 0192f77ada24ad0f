#pragma once
// File, volume and device calls in the shape of the native interface, over POSIX.
//
// Names: an object path "\??\<path>" or a plain absolute Linux path names a file, a
// folder, a block device (/dev/...) or a regular file standing in for a disk or a volume.
// A drive letter ("\??\E:", "\\.\E:") names the block device of the volume the letter
// table gives it, "\??\E:\x" the path x below that volume's mount point.
// A regular file or block device that holds FAT, NTFS or ext is a volume of that file
// system; opened as a folder it is the root folder of that file system, and paths below
// it ("/data/vol.img/dir/file") name the files inside it, read-only; any other block device is a RAW volume; any other
// regular file or folder is a file on the host file system that holds it.
//
// Locking a volume means exclusive access: O_EXCL on a block device (refused while it is
// mounted or held), an exclusive flock on a regular file. A dismount never unmounts
// anything: it succeeds only on a handle that holds exclusive access.
#include "platform/native/NtTypes.h"
#include "platform/native/Objects.h"

#include <functional>
#include <string>

namespace native {

// access rights
constexpr uint32_t FILE_READ_DATA = 0x0001;
constexpr uint32_t FILE_LIST_DIRECTORY = 0x0001;
constexpr uint32_t FILE_WRITE_DATA = 0x0002;
constexpr uint32_t FILE_APPEND_DATA = 0x0004;
constexpr uint32_t FILE_READ_ATTRIBUTES = 0x0080;
constexpr uint32_t FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr uint32_t DELETE = 0x00010000;
constexpr uint32_t SYNCHRONIZE = 0x00100000;
constexpr uint32_t GENERIC_ALL = 0x10000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t GENERIC_READ = 0x80000000;
// share access
constexpr uint32_t FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
// dispositions
constexpr uint32_t FILE_SUPERSEDE = 0, FILE_OPEN = 1, FILE_CREATE = 2, FILE_OPEN_IF = 3, FILE_OVERWRITE = 4,
                   FILE_OVERWRITE_IF = 5;
// options
constexpr uint32_t FILE_DIRECTORY_FILE = 0x1;
constexpr uint32_t FILE_WRITE_THROUGH = 0x2;
constexpr uint32_t FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
constexpr uint32_t FILE_NO_INTERMEDIATE_BUFFERING = 0x8;
constexpr uint32_t FILE_NON_DIRECTORY_FILE = 0x40;
constexpr uint32_t FILE_DELETE_ON_CLOSE = 0x1000;
constexpr uint32_t FILE_OPEN_FOR_BACKUP_INTENT = 0x4000;
// results in the information field of a create
constexpr uint64_t FILE_SUPERSEDED = 0, FILE_OPENED = 1, FILE_CREATED = 2, FILE_OVERWRITTEN = 3;
// attributes
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;
constexpr uint32_t FILE_ATTRIBUTE_ENCRYPTED = 0x4000;

// information classes
constexpr uint32_t FileBothDirectoryInformation = 3;
constexpr uint32_t FileBasicInformation = 4;
constexpr uint32_t FileStandardInformation = 5;
constexpr uint32_t FileNameInformation = 9;
constexpr uint32_t FileDispositionInformation = 13;
constexpr uint32_t FilePositionInformation = 14;
constexpr uint32_t FileEndOfFileInformation = 20;
constexpr uint32_t FileFsVolumeInformation = 1;
constexpr uint32_t FileFsLabelInformation = 2;
constexpr uint32_t FileFsSizeInformation = 3;
constexpr uint32_t FileFsDeviceInformation = 4;
constexpr uint32_t FileFsAttributeInformation = 5;
constexpr uint32_t FileFsFullSizeInformation = 7;

// control codes
constexpr uint32_t FSCTL_LOCK_VOLUME = 0x90018;
constexpr uint32_t FSCTL_UNLOCK_VOLUME = 0x9001C;
constexpr uint32_t FSCTL_DISMOUNT_VOLUME = 0x90020;
constexpr uint32_t FSCTL_GET_VOLUME_BITMAP = 0x9006F;
constexpr uint32_t FSCTL_GET_RETRIEVAL_POINTERS = 0x90073;
constexpr uint32_t FSCTL_ALLOW_EXTENDED_DASD_IO = 0x90083;
constexpr uint32_t IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x70000;
constexpr uint32_t IOCTL_DISK_GET_LENGTH_INFO = 0x7405C;

// device types and characteristics of FileFsDeviceInformation
constexpr uint32_t FILE_DEVICE_CD_ROM = 2;
constexpr uint32_t FILE_DEVICE_DISK = 7;
constexpr uint32_t FILE_REMOVABLE_MEDIA = 1;
constexpr uint32_t FILE_FLOPPY_DISKETTE = 4;

#pragma pack(push, 1)
struct FILE_BASIC_INFORMATION
{
    int64_t CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
    uint32_t FileAttributes;
    uint32_t Reserved;
};
struct FILE_STANDARD_INFORMATION
{
    int64_t AllocationSize;
    int64_t EndOfFile;
    uint32_t NumberOfLinks;
    uint8_t DeletePending;
    uint8_t Directory;
    uint16_t Reserved;
};
struct FILE_FS_SIZE_INFORMATION
{
    int64_t TotalAllocationUnits;
    int64_t AvailableAllocationUnits;
    uint32_t SectorsPerAllocationUnit;
    uint32_t BytesPerSector;
};
struct FILE_FS_FULL_SIZE_INFORMATION
{
    int64_t TotalAllocationUnits;
    int64_t CallerAvailableAllocationUnits;
    int64_t ActualAvailableAllocationUnits;
    uint32_t SectorsPerAllocationUnit;
    uint32_t BytesPerSector;
};
struct FILE_FS_DEVICE_INFORMATION
{
    uint32_t DeviceType;
    uint32_t Characteristics;
};
struct FILE_FS_ATTRIBUTE_INFORMATION
{
    uint32_t FileSystemAttributes;
    int32_t MaximumComponentNameLength;
    uint32_t FileSystemNameLength; // bytes
    WCHAR FileSystemName[1];
};
struct FILE_FS_VOLUME_INFORMATION
{
    int64_t VolumeCreationTime;
    uint32_t VolumeSerialNumber;
    uint32_t VolumeLabelLength; // bytes
    uint8_t SupportsObjects;
    uint8_t Reserved;
    WCHAR VolumeLabel[1];
};
struct FILE_BOTH_DIR_INFORMATION
{
    uint32_t NextEntryOffset;
    uint32_t FileIndex;
    int64_t CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
    int64_t EndOfFile;
    int64_t AllocationSize;
    uint32_t FileAttributes;
    uint32_t FileNameLength; // bytes
    uint32_t EaSize;
    int8_t ShortNameLength;
    int8_t Reserved;
    WCHAR ShortName[12];
    WCHAR FileName[1];
};
struct DISK_GEOMETRY
{
    int64_t Cylinders;
    uint32_t MediaType; // 11 removable, 12 fixed
    uint32_t TracksPerCylinder;
    uint32_t SectorsPerTrack;
    uint32_t BytesPerSector;
};
struct VOLUME_BITMAP_BUFFER
{
    int64_t StartingLcn;
    int64_t BitmapSize; // clusters from StartingLcn to the end
    uint8_t Buffer[1];
};
struct RETRIEVAL_POINTERS_EXTENT
{
    int64_t NextVcn;
    int64_t Lcn;
};
struct RETRIEVAL_POINTERS_BUFFER
{
    uint32_t ExtentCount;
    uint32_t Reserved;
    int64_t StartingVcn;
    RETRIEVAL_POINTERS_EXTENT Extents[1];
};
#pragma pack(pop)

// Linux path of an object name; false for names this layer cannot reach.
bool ObjectNameToPath(const std::u16string& name, std::string& path, NTSTATUS* why = nullptr);
// "\??\" + absolute path, the converted form of a path name. false for an empty name.
bool DosPathNameToNtPathName(const std::u16string& dosName, std::u16string& ntName);

NTSTATUS NtCreateFile(HANDLE* out, uint32_t access, const UNICODE_STRING* name, IO_STATUS_BLOCK* iosb,
    const int64_t* allocationSize, uint32_t attributes, uint32_t share, uint32_t disposition, uint32_t options);
NTSTATUS NtOpenFile(
    HANDLE* out, uint32_t access, const UNICODE_STRING* name, IO_STATUS_BLOCK* iosb, uint32_t share, uint32_t options);
// offset null: the handle's own file position
NTSTATUS NtReadFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* buffer, uint32_t length, const uint64_t* offset);
NTSTATUS NtWriteFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void* buffer, uint32_t length, const uint64_t* offset);
NTSTATUS NtFlushBuffersFile(HANDLE h, IO_STATUS_BLOCK* iosb);
// One piece of a gathered write.
struct WritePiece
{
    const void* data;
    uint32_t length;
};
// NtWriteFile of the pieces one after the other, in as few system calls as the system
// allows; the status block's Information counts the bytes of all.
NTSTATUS NtWriteFileGather(
    HANDLE h, IO_STATUS_BLOCK* iosb, const WritePiece* pieces, uint32_t count, const uint64_t* offset);
// Starts writing the cached data of a range of the file (length 0: to its end) to the
// device and returns at once: a later NtFlushBuffersFile has less to wait for. Files
// that cannot take the hint answer success.
NTSTATUS StartWriteBack(HANDLE h, uint64_t offset, uint64_t length);
NTSTATUS NtDeleteFile(const UNICODE_STRING* name);
NTSTATUS NtQueryAttributesFile(const UNICODE_STRING* name, FILE_BASIC_INFORMATION* info);
NTSTATUS NtQueryInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* info, uint32_t length, uint32_t cls);
NTSTATUS NtSetInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void* info, uint32_t length, uint32_t cls);
NTSTATUS NtQueryVolumeInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* info, uint32_t length, uint32_t cls);
NTSTATUS NtSetVolumeInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void* info, uint32_t length, uint32_t cls);
NTSTATUS NtFsControlFile(
    HANDLE h, IO_STATUS_BLOCK* iosb, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength);
NTSTATUS NtDeviceIoControlFile(
    HANDLE h, IO_STATUS_BLOCK* iosb, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength);
// Folder listing with FileBothDirectoryInformation; the pattern takes the DOS wildcards
// '<' '>' '"' besides '*' and '?'. The first call (or restart) takes the pattern.
NTSTATUS NtQueryDirectoryFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* buffer, uint32_t length, uint32_t cls,
    bool returnSingleEntry, const UNICODE_STRING* pattern, bool restartScan);
// Linux path behind a handle (empty when not a file handle)
std::string PathOfHandle(HANDLE h);

// Hooks for the layers above: objects under "\Device\<name>" that another layer
// provides (the opener returns a handle of its own KernelObject, whose IoControl answers
// the requests), and control codes on file and device handles that this layer does not
// answer itself. Registering a prefix or code again replaces the handler; an empty
// handler removes it.
using DeviceOpener = std::function<NTSTATUS(const std::u16string& name, uint32_t access, HANDLE* out)>;
void RegisterDeviceName(const std::u16string& name, DeviceOpener opener);
using IoControlHandler = std::function<NTSTATUS(const std::string& path, bool blockDevice, int fd, uint32_t code,
    const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information)>;
void RegisterIoControl(uint32_t codeMask, uint32_t codeValue, IoControlHandler handler);

// While a pin lives, the reader of the unmounted volume at path (an image file or a
// block device) stays open, so that a walk through its folders reads it once.
class VolumePin
{
public:
    explicit VolumePin(const std::string& path);
    ~VolumePin();
    VolumePin(const VolumePin&) = delete;
    VolumePin& operator=(const VolumePin&) = delete;

private:
    std::string path_;
};

// case-insensitive match of a name against an expression with DOS wildcards
bool IsNameInExpression(const std::u16string& expression, const std::u16string& name);

} // namespace native
