#pragma once
// Devices of the disk-imaging program: a whole disk (CNativeDevice) or a volume or file
// seen through its file system (CNativeFileSystem), both opened by object path and both
// served by the native file calls that CBaseDevice implements.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CUString.h"
#include "gui/src/storage/model/StorageTypes.h"
#include "platform/native/NtFile.h"

#include <cstdint>
#include <vector>

namespace windows_system {

using basement::CUString;
using basement::WCHAR;
using native::HANDLE;
using native::NTSTATUS;
using native::UNICODE_STRING;

// The factory key that creates a device object.
enum DeviceKind : uint32_t {
    DeviceKindNativeDevice = 1,
    DeviceKindNativeFileSystem = 2,
};

// Parameters of the last successful create or open.
struct DeviceOpenParameters
{
    uint32_t access;
    uint32_t attributes;
    uint32_t share;
    uint32_t disposition;
    uint32_t options;
    uint32_t reserved;
    int64_t allocationSize; // -1 when none was given and after an open
};

// File-system kinds of the storage model.
using storage::FileSystemFat;
using storage::FileSystemFat32;
using storage::FileSystemKind;
using storage::FileSystemNtfs;
using storage::FileSystemRaw;
using storage::FileSystemUnknown;

// source units of the error record
constexpr int32_t kUnitBaseDevice = 6;
constexpr int32_t kUnitNativeDevice = 7;
constexpr int32_t kUnitClusterRuns = 18;

class CBaseDevice
{
public:
    explicit CBaseDevice(DeviceKind kind);
    virtual ~CBaseDevice();
    CBaseDevice(const CBaseDevice&) = delete;
    CBaseDevice& operator=(const CBaseDevice&) = delete;

    virtual NTSTATUS GetOpenParameters(DeviceOpenParameters* destination);
    // Create, open and the calls below work through the native handle; the device kinds
    // differ in the path they build and in the layout they read after opening
    virtual NTSTATUS Create(const WCHAR* name, uint32_t access, uint32_t attributes, uint32_t share,
        uint32_t disposition, uint32_t options, const int64_t* allocationSize);
    virtual NTSTATUS Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t options);
    virtual NTSTATUS Close();
    // offset null: the handle's own position; otherwise advanced by the bytes transferred
    virtual NTSTATUS Read(void* buffer, uint32_t length, uint64_t* offset);
    virtual NTSTATUS Write(const void* buffer, uint32_t length, uint64_t* offset);
    virtual NTSTATUS Delete();
    virtual NTSTATUS LockVolume(bool force);
    virtual NTSTATUS UnlockVolume();
    // file-system control codes (device type 9) go to the file system, the rest to the device
    virtual NTSTATUS DeviceIoControl(
        uint32_t code, const void* input, uint32_t inputLength, void* output, uint32_t outputLength);
    virtual uint64_t GetAvailableSpace();
    virtual uint64_t GetSize();
    virtual bool IsRemovableMedia() { return removable != 0; }
    virtual bool IsLocked() { return locked != 0; }
    virtual bool IsOpen() { return native::IsValidHandle(handle); }
    virtual void MaskToNtPattern(CUString& mask, UNICODE_STRING* out);
    virtual NTSTATUS BuildNtPath(const WCHAR* name, CUString& out) = 0;
    virtual uint64_t GetMaxFileSize() { return GetSize(); }

    DeviceKind GetDeviceKind() const { return deviceKind; }
    uint64_t GetPosition() const { return position; }
    const CUString& GetNtPath() const { return ntPath; }
    uint64_t GetAllocationUnits() const { return allocationUnits; }
    uint64_t GetSectorCount() const { return sectorCount; }
    uint32_t GetSectorsPerAllocationUnit() const { return sectorsPerAllocationUnit; }
    uint32_t GetBytesPerSector() const { return bytesPerSector; }
    uint32_t GetTracksPerCylinder() const { return tracksPerCylinder; }
    uint32_t GetSectorsPerTrack() const { return sectorsPerTrack; }
    HANDLE GetHandle() const { return handle; }
    // bytes moved by the last call on the handle
    uint64_t GetLastTransferred() const { return ioStatus.Information; }

protected:
    void ClearOpenParameters();
    NTSTATUS OpenHandle(const WCHAR* name, bool create, uint32_t access, uint32_t attributes, uint32_t share,
        uint32_t disposition, uint32_t options, const int64_t* allocationSize);
    // reads the device's layout after a successful create or open
    virtual NTSTATUS QueryLayout() = 0;
    // sizes and geometry of the open device
    void QuerySizeAndGeometry();
    // whether the open device holds removable media; the status of the query
    NTSTATUS QueryRemovable();
    static void Record(NTSTATUS status, int32_t module, int32_t unit, int32_t line, int32_t code);

    HANDLE handle = nullptr;
    native::IO_STATUS_BLOCK ioStatus {};
    uint64_t position = 0;
    DeviceOpenParameters openParameters {};
    uint64_t allocationUnits = 0;
    uint64_t sectorCount = 0;
    uint32_t sectorsPerAllocationUnit = 0;
    uint32_t bytesPerSector = 0;
    uint32_t tracksPerCylinder = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t removable = 0;
    uint32_t locked = 0;
    CUString ntPath;
    DeviceKind deviceKind;
};

// One group of a file search: name masks, the list that receives the byte runs of the
// files found, and attribute masks. The caller owns the lists.
struct ByteRun
{
    uint64_t start;
    uint64_t length;
    bool operator==(const ByteRun&) const = default;
};
using ByteRunList = std::vector<ByteRun>;
using MaskList = std::vector<CUString>;

class CSearchResult
{
public:
    virtual ~CSearchResult() = default;
    MaskList* masks = nullptr;
    ByteRunList* runs = nullptr;
    std::vector<uint32_t> attributeMasks;
};
using SearchResultList = std::vector<CSearchResult*>;

class CBaseFileSystem : public CBaseDevice
{
public:
    CBaseFileSystem()
        : CBaseDevice(DeviceKindNativeFileSystem)
    {
    }

    uint64_t GetMaxFileSize() override;
    virtual NTSTATUS GetVolumeBitmap(uint64_t clusterCount, uint8_t* destination, uint64_t startCluster) = 0;
    virtual NTSTATUS SetInformation(const void* buffer, uint32_t length, uint32_t informationClass) = 0;
    virtual NTSTATUS QueryInformation(void* buffer, uint32_t length, uint32_t informationClass) = 0;
    virtual void GetNextUsedClusterRun(uint64_t* startCluster, uint64_t* runLength) = 0;
    virtual uint32_t GetFileSystemKind() { return fileSystem; }
    virtual NTSTATUS GetFileClusterRuns(SearchResultList& groups) = 0;
    virtual NTSTATUS FindFiles(CUString& mask, const CUString& folder, bool recursive, std::vector<CUString>& result)
        = 0;
    virtual NTSTATUS AllowExtendedDasdIo() = 0;
    virtual uint32_t GetDataAreaOffset() { return dataAreaOffset; }
    virtual uint32_t GetVolumeSerialNumber() { return serialNumber; }
    virtual bool Exists(const CUString& path, bool busyCounts) = 0;
    virtual bool GetRelativePath(const CUString& path, bool nameOnly, CUString& out) = 0;
    virtual uint64_t NormalizeFileSize(int64_t value);

protected:
    uint32_t dataAreaOffset = 0;
    uint32_t serialNumber = 0;
    uint32_t fileSystem = 0;
};

// Default display names of the two factory entries.
UNICODE_STRING NativeFileSystemName();
UNICODE_STRING NativeDeviceName();

} // namespace windows_system
