#pragma once
// The client of the disk-management service (ldm::ILdmService): a local picture of the
// service's disks, regions, volumes, file systems, drive letters and access paths, kept
// current from its change notifications, and the change requests passed on after checks.
// Results are Windows error values: 87 invalid parameter, 8 no memory, 39 no free
// partition slot, 50 not supported, else the service's own value.
#include "platform/ldm/LdmService.h"
#include "platform/native/NtTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace volumeclient {

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_HANDLE_DISK_FULL = 39;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t S_OK = 0;
constexpr int32_t E_POINTER = int32_t(0x80004003);
constexpr int32_t E_INVALIDARG = int32_t(0x80070057);
constexpr int32_t E_NOINTERFACE = int32_t(0x80004002);

// the identities the client answers to
constexpr native::GUID IID_IUnknown { 0x00000000, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
constexpr native::GUID IID_IDMNotify { 0xd2d79df7, 0x3400, 0x11d0, { 0xb4, 0x0b, 0x00, 0xaa, 0x00, 0x5f, 0xf5, 0x86 } };

class IUnknown
{
public:
    virtual ~IUnknown() = default;
    // the object as the interface iid names (counted) or E_NOINTERFACE and null
    virtual int32_t QueryInterface(const native::GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

// What the service calls with its change notifications.
class IDMNotify : public IUnknown
{
public:
    virtual int32_t ObjectsChanged(uint32_t size, const uint8_t* buffer) = 0;
};

// region types
constexpr uint32_t RegionFreeSpace = 1, RegionFreeInExtended = 2, RegionPrimary = 3, RegionLogical = 4,
                   RegionExtended = 5, RegionDynamicExtent = 6;
// disk kinds
constexpr uint32_t DiskDynamic = 1, DiskPartitionable = 2, DiskBasic = 4;

class CLDMObject
{
public:
    virtual ~CLDMObject() = default;
    virtual uint32_t GetType() const = 0; // 0 disk, 1 region, 2 volume, 3 file system
    uint64_t GetId() const { return id; }
    uint64_t GetStateStamp() const { return stamp; }

    uint64_t id = 0;
    uint64_t stamp = 0;
    std::vector<uint8_t> record; // the record as delivered, texts left out
};

class CLogicalDisk : public CLDMObject
{
public:
    uint64_t GetFileSystemId() const { return fileSystemId; }
    uint16_t GetDriveLetter() const { return driveLetter; }
    void SetDriveLetter(uint16_t letter) { driveLetter = letter; }
    void SetFileSystemId(uint64_t fs) { fileSystemId = fs; }

    uint64_t fileSystemId = 0;
    uint16_t driveLetter = 0;
};

class CDisk : public CLogicalDisk
{
public:
    uint32_t GetType() const override { return 0; }
    bool newForm = false;
    uint64_t freeSpace = 0;
    uint32_t bytesPerTrack = 0, bytesPerCylinder = 0, bytesPerSector = 0;
    uint32_t kind = 0, slots = 4, style = 1, number = 0, secondNumber = 0xFFFFFFFF;
    std::u16string name;
    std::vector<uint64_t> volumeIds, regionIds;
};

class CRegion : public CLogicalDisk
{
public:
    uint32_t GetType() const override { return 1; }
    bool newForm = false;
    uint64_t diskId = 0, volumeId = 0, start = 0, length = 0;
    uint32_t regionType = 0;
    std::u16string text;
};

class CVolume : public CLogicalDisk
{
public:
    uint32_t GetType() const override { return 2; }
    uint32_t kind = 0, layout = 0;
    uint64_t size = 0;
    std::u16string deviceName;
    std::vector<uint64_t> diskIds, regionIds;
};

class CFileSystem : public CLDMObject
{
public:
    uint32_t GetType() const override { return 3; }
    uint64_t holderId = 0;
    std::u16string text;
    std::vector<uint64_t> pathsHeld, pathsLeadingHere; // indexes into the client's access paths
};

struct CDriveLetter
{
    uint16_t letter = 0;
    uint64_t holderId = 0;
    uint32_t inUse = 0;
    uint64_t stamp = 0;
};

struct CAccessPath
{
    uint64_t folderFileSystem = 0, targetFileSystem = 0;
    std::u16string path;
};

// the operating-system facts IsVersionSupported weighs
struct SystemVersion
{
    uint32_t major = 6, minor = 0, servicePackMajor = 0;
    uint16_t architecture = 9; // 0 x86, 6 IA-64, 9 x64, 12 ARM64, 0xFFFF unknown

    // the version record of the system and the processor architecture of this process
    static SystemVersion Current();
};

class CVolumeClient : public IDMNotify, public ldm::INotificationSink
{
public:
    explicit CVolumeClient(ldm::ILdmService& service);
    CVolumeClient(ldm::ILdmService& service, SystemVersion version);
    ~CVolumeClient() override;
    CVolumeClient(const CVolumeClient&) = delete;
    CVolumeClient& operator=(const CVolumeClient&) = delete;

    // Starts the service thread, which connects and then holds the connection until the
    // client ends; waits for the connection and returns its result (87 without an event).
    uint32_t Start(native::HANDLE changeEvent);
    uint32_t Prepare();
    uint32_t Refresh();
    void ClearLists();
    bool OldMode() const { return oldMode_; }

    // the base interface and the notification interface only; the storage owns the client,
    // so the count never deletes it
    int32_t QueryInterface(const native::GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // the service's change notification: S_OK, E_POINTER or E_INVALIDARG (then nothing changed)
    int32_t ObjectsChanged(uint32_t size, const uint8_t* buffer) override;
    void Notify(const std::vector<uint8_t>& buffer) override { ObjectsChanged(uint32_t(buffer.size()), buffer.data()); }

    bool GetDisk(uint64_t id, CDisk& out) const;
    bool GetRegion(uint64_t id, CRegion& out) const;
    bool GetVolume(uint64_t id, CVolume& out) const;
    bool GetFileSystem(uint64_t id, CFileSystem& out) const;
    // an access path by its index in a file system's lists; false when there is none
    bool GetAccessPath(size_t index, CAccessPath& out) const;
    std::vector<CDisk> GetDisks() const;
    std::vector<CVolume> GetVolumes() const;
    std::vector<CRegion> GetDiskRegions(const CDisk& disk) const;
    std::vector<CRegion> GetLogicalRegions(const CRegion& extended) const;
    uint32_t CountPartitions(const CDisk& disk) const;
    uint64_t GetUsableFreeSpace(const CDisk& disk) const;
    bool IsVersionSupported() const;
    const CDriveLetter* FindDriveLetter(uint16_t letter) const;

    uint32_t InitializeDisk(const CDisk& disk);
    uint32_t InitializeDiskGpt(const CDisk& disk);
    uint32_t ConvertDiskToDynamic(const CDisk& disk);
    uint32_t ConvertDiskToBasic(const CDisk& disk);
    uint32_t DiskOperation(const CDisk& disk);
    uint32_t VolumeOperation(const CVolume& volume);
    uint32_t DeleteVolume(const CVolume& volume, bool force);
    uint32_t CreatePartition(const CRegion& free, uint64_t size, uint16_t letter = 0, bool quick = false,
        bool compress = false, bool third = false, uint32_t fileSystemType = 0, uint32_t allocationUnit = 0,
        const std::u16string& label = {}, const std::u16string& volumeName = {});
    uint32_t CreateExtendedPartition(const CRegion& free, uint64_t size);
    uint32_t DeletePartition(const CRegion& region, bool flag);
    uint32_t DeleteExtendedPartition(const CRegion& region, bool deleteLogicals, bool flag);
    uint32_t SetActivePartition(const CRegion& region);
    uint32_t FormatPartition(const CRegion& region, bool quick, bool compress, bool third, uint32_t type,
        uint32_t allocationUnit, const std::u16string& label);
    uint32_t FormatVolume(const CVolume& volume, bool quick, bool compress, bool third, uint32_t type,
        uint32_t allocationUnit, const std::u16string& label);
    uint32_t FormatObject(uint64_t id, uint64_t stamp, bool quick, bool compress, bool third, uint32_t type,
        uint32_t allocationUnit, const std::u16string& label);
    uint32_t AssignDriveLetterToPartition(uint16_t letter, const CRegion& region);
    uint32_t AssignDriveLetterToVolume(uint16_t letter, const CVolume& volume);
    uint32_t AssignDriveLetter(uint16_t letter, uint64_t id, uint64_t stamp);
    uint32_t CreateVolume(uint32_t layout, uint64_t size, const std::vector<CDisk>& disks,
        const std::vector<uint64_t>& sizes, uint16_t letter = 0);
    uint32_t CreateSimpleVolume(const CDisk& disk, uint64_t size);
    uint32_t CreateSpannedVolume(const std::vector<CDisk>& disks, const std::vector<uint64_t>& sizes, uint64_t total);
    uint32_t CreateMirroredVolume(const CDisk& first, const CDisk& second, uint64_t size);
    uint32_t CreateStripedVolume(const CDisk& first, const CDisk& second, uint64_t size);
    uint32_t CreateRaid5Volume(const std::vector<CDisk>& disks, uint64_t sizePerDisk, uint64_t total);
    uint32_t ExtendVolume(const CVolume& volume, uint64_t newSize, const std::vector<CDisk>& disks,
        const std::vector<uint64_t>& sizes, bool flag);

private:
    // the object of that id when it is a T (in the header: both the client's files use it)
    template<class T> T* Find(uint64_t id) const
    {
        const auto found = objects_.find(id);
        return found == objects_.end() ? nullptr : dynamic_cast<T*>(found->second);
    }
    uint32_t Call(uint32_t oldMethod, uint32_t newMethod, const std::vector<uint8_t>& args);
    uint32_t Enumerate(uint32_t method, const std::vector<uint8_t>& args, std::vector<std::vector<uint8_t>>& records);
    void Apply(uint32_t type, uint32_t action, const uint8_t* data, size_t size);
    void Link();
    void AddDisk(std::unique_ptr<CDisk> disk);
    void AddRegion(std::unique_ptr<CRegion> region, bool link);
    void AddVolume(std::unique_ptr<CVolume> volume);
    void RemoveRegion(uint64_t id);
    void RemoveVolume(uint64_t id);
    void RemoveDisk(uint64_t id);
    void SetChangeEvent();
    // connects, reports it, then waits for the stop
    void ServiceThread();

    ldm::ILdmService& service_;
    SystemVersion version_;
    mutable std::recursive_mutex lock_;
    native::HANDLE changeEvent_ = nullptr;
    std::atomic<uint32_t> connection_ { 0xFFFFFFFF }; // not yet connected
    bool oldMode_ = false;
    std::atomic<uint32_t> references_ { 0 };
    // the service thread and its two signals: stop (manual) and connected-or-ended (auto)
    std::thread serviceThread_;
    std::mutex threadLock_;
    std::condition_variable threadChanged_;
    bool stop_ = false;
    bool threadSignalled_ = false;
    std::vector<std::unique_ptr<CDisk>> disks_;
    std::vector<std::unique_ptr<CRegion>> regions_;
    std::vector<std::unique_ptr<CVolume>> volumes_;
    std::vector<std::unique_ptr<CFileSystem>> fileSystems_;
    std::vector<CDriveLetter> letters_;
    std::vector<CAccessPath> paths_;
    std::map<uint64_t, CLDMObject*> objects_;
};

// Record codecs, shared with the fake service of the tests: each record as the service
// delivers it (texts inline behind the fixed part).
namespace records {
std::vector<uint8_t> Disk(const CDisk& disk); // old or new form by disk.newForm
std::vector<uint8_t> Region(const CRegion& region);
std::vector<uint8_t> Volume(const CVolume& volume);
std::vector<uint8_t> FileSystem(const CFileSystem& fs);
std::vector<uint8_t> DriveLetter(const CDriveLetter& letter);
// {u32 length, u32 type, u32 action, data}
std::vector<uint8_t> Change(uint32_t type, uint32_t action, const std::vector<uint8_t>& data);
// an enumeration answer: {u32 length, data} per record
std::vector<uint8_t> List(const std::vector<std::vector<uint8_t>>& items);
} // namespace records

} // namespace volumeclient
