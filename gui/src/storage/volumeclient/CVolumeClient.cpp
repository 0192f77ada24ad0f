#include "gui/src/storage/volumeclient/CVolumeClient.h"

#include "platform/native/Endian.h"
#include "platform/native/Objects.h"
#include "platform/native/System.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace volumeclient {

namespace {

// method numbers of the service, old mode / new mode
struct Method
{
    uint32_t old, now;
};
constexpr Method kPrepare { 74, 71 }, kRefreshFirst { 75, 72 }, kRefreshSecond { 73, 70 };
constexpr Method kEnumDisks { 3, 3 }, kEnumRegions { 4, 4 }, kEnumVolumes { 13, 13 }, kVolumeName { 33, 32 };
constexpr Method kEnumVolumesAgain { 28, 27 }, kEnumFileSystems { 24, 24 }, kEnumLetters { 21, 21 };
constexpr Method kEnumPaths { 78, 75 }, kSignOff { 72, 69 };
constexpr Method kInitialize { 9, 9 }, kToDynamic { 39, 41 }, kToBasic { 40, 42 }, kDiskOperation { 41, 43 };
constexpr Method kVolumeOperation { 52, 49 }, kDeleteDynamicVolume { 35, 34 }, kDeleteVolume { 15, 15 };
constexpr Method kCreatePartition { 7, 7 }, kCreateExtended { 5, 5 }, kDeletePartition { 8, 8 };
constexpr Method kSetActive { 10, 10 }, kFormat { 26, 26 }, kAssignLetter { 22, 22 };
constexpr Method kCreateVolume { 32, 31 }, kExtendVolume { 34, 33 };

constexpr size_t kDiskOld = 116, kDiskNew = 144, kRegionOld = 88, kRegionNew = 136, kVolume = 64;
constexpr size_t kFileSystem = 72, kLetter = 48, kPath = 24, kPartitionRequest = 56, kFileSystemRequest = 72;
constexpr uint64_t kMiB = 1 << 20;

std::u16string Text(const uint8_t* p, size_t chars)
{
    std::u16string s(chars, u'\0');
    std::memcpy(s.data(), p, chars * 2);
    return s;
}

// an argument list of the service's requests
class Args
{
public:
    Args& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Args& U16(uint16_t v) { return Raw(&v, 2); }
    Args& U32(uint32_t v) { return Raw(&v, 4); }
    Args& U64(uint64_t v) { return Raw(&v, 8); }
    Args& Block(const std::vector<uint8_t>& b)
    {
        U32(uint32_t(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Args& Text(const std::u16string& s)
    {
        U32(uint32_t(s.size()));
        return Raw(s.data(), s.size() * 2);
    }
    Args& Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// the record of a partition request, built from a region
std::vector<uint8_t> PartitionRequest(const CRegion& region, uint32_t type, uint64_t length)
{
    std::vector<uint8_t> r(kPartitionRequest, 0);
    native::PutLe64(r.data(), region.id);
    native::PutLe32(r.data() + 8, type);
    native::PutLe64(r.data() + 16, region.diskId);
    native::PutLe64(r.data() + 24, region.start);
    native::PutLe64(r.data() + 32, length);
    native::PutLe64(r.data() + 40, region.stamp);
    return r;
}

// the file-system request record; the label follows it in the argument list
std::vector<uint8_t> FileSystemRequest(uint32_t type, uint32_t allocationUnit, bool compress, size_t labelChars)
{
    std::vector<uint8_t> r(kFileSystemRequest, 0);
    native::PutLe32(r.data() + 32, allocationUnit);
    native::PutLe32(r.data() + 36, compress ? 1 : 0);
    native::PutLe32(r.data() + 56, type);
    native::PutLe32(r.data() + 60, uint32_t(labelChars + 1));
    return r;
}

// Where the change stamp stands in an object record.
constexpr size_t DiskStampAt(bool newForm)
{
    return newForm ? 104 : 80;
}
constexpr size_t RegionStampAt(bool newForm)
{
    return newForm ? 104 : 64;
}
constexpr size_t kVolumeStampAt = 40, kFileSystemStampAt = 40;

// The frame of every object record: at least `fixed` bytes, the id first and the change
// stamp at `stampAt`; the record is kept as delivered.
bool ParseObject(const uint8_t* d, size_t n, size_t fixed, size_t stampAt, CLDMObject& object)
{
    if (n < fixed)
        return false;
    object.id = native::GetLe64(d);
    object.stamp = native::GetLe64(d + stampAt);
    object.record.assign(d, d + n);
    return true;
}

// The UTF-16 text of `chars` units from `at` (within the record's fixed fields); false when
// it runs past the record's n bytes.
bool ParseText(const uint8_t* d, size_t n, size_t at, size_t chars, std::u16string& out)
{
    if (chars * 2 > n - at)
        return false;
    out = Text(d + at, chars);
    return true;
}

// The frame of a new object record: `fixed` bytes, the id first, the change stamp at `stampAt`.
std::vector<uint8_t> ObjectRecord(size_t fixed, size_t stampAt, const CLDMObject& object)
{
    std::vector<uint8_t> r(fixed, 0);
    native::PutLe64(r.data(), object.id);
    native::PutLe64(r.data() + stampAt, object.stamp);
    return r;
}

// Puts the text's unit count at `countAt` and the text from `at` on; the record keeps at
// least `fixed` bytes.
void PutText(std::vector<uint8_t>& r, size_t countAt, size_t at, const std::u16string& text, size_t fixed)
{
    native::PutLe32(r.data() + countAt, uint32_t(text.size()));
    r.resize(at);
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    r.insert(r.end(), t, t + text.size() * 2);
    r.resize(std::max(r.size(), fixed));
}

bool ParseDisk(const uint8_t* d, size_t n, bool newForm, CDisk& disk)
{
    const size_t fixed = newForm ? kDiskNew : kDiskOld;
    if (!ParseObject(d, n, fixed, DiskStampAt(newForm), disk))
        return false;
    disk.newForm = newForm;
    disk.freeSpace = native::GetLe64(d + 16);
    disk.bytesPerTrack = native::GetLe32(d + 24);
    disk.bytesPerCylinder = native::GetLe32(d + 28);
    disk.bytesPerSector = native::GetLe32(d + 32);
    disk.kind = native::GetLe32(d + 44);
    disk.slots = newForm ? native::GetLe32(d + 60) : 4;
    disk.style = newForm ? native::GetLe32(d + 68) : 1;
    disk.number = native::GetLe32(d + (newForm ? 88 : 64));
    disk.secondNumber = newForm ? native::GetLe32(d + 100) : 0xFFFFFFFF;
    // five counted texts follow the fixed fields (the third counted in bytes); the client keeps the first
    const size_t lengths = newForm ? 120 : 96;
    size_t at = fixed;
    for (int i = 0; i < 5; ++i) {
        const size_t bytes = size_t(native::GetLe32(d + lengths + 4 * i)) * (i == 2 ? 1 : 2);
        if (bytes > n - at)
            return false;
        if (i == 0)
            disk.name = Text(d + at, bytes / 2);
        at += bytes;
    }
    return true;
}

bool ParseRegion(const uint8_t* d, size_t n, bool newForm, CRegion& region)
{
    if (!ParseObject(d, n, newForm ? kRegionNew : kRegionOld, RegionStampAt(newForm), region))
        return false;
    region.newForm = newForm;
    region.diskId = native::GetLe64(d + 8);
    region.volumeId = native::GetLe64(d + 16);
    region.fileSystemId = native::GetLe64(d + 24);
    region.start = native::GetLe64(d + 32);
    region.length = native::GetLe64(d + 40);
    region.regionType = native::GetLe32(d + 48);
    return !newForm || ParseText(d, n, 132, native::GetLe32(d + 128), region.text);
}

bool ParseVolume(const uint8_t* d, size_t n, CVolume& volume)
{
    if (!ParseObject(d, n, kVolume, kVolumeStampAt, volume))
        return false;
    volume.kind = native::GetLe32(d + 8);
    volume.layout = native::GetLe32(d + 12);
    volume.size = native::GetLe64(d + 16);
    volume.fileSystemId = native::GetLe64(d + 24);
    return true;
}

bool ParseFileSystem(const uint8_t* d, size_t n, CFileSystem& fs)
{
    if (!ParseObject(d, n, kFileSystem, kFileSystemStampAt, fs))
        return false;
    fs.holderId = native::GetLe64(d + 8);
    return ParseText(d, n, 64, native::GetLe32(d + 60), fs.text);
}

bool ParseLetter(const uint8_t* d, size_t n, CDriveLetter& letter)
{
    if (n < kLetter)
        return false;
    letter.letter = native::GetLe16(d);
    letter.holderId = native::GetLe64(d + 8);
    letter.inUse = native::GetLe32(d + 16);
    letter.stamp = native::GetLe64(d + 24);
    return true;
}

bool ParsePath(const uint8_t* d, size_t n, CAccessPath& path)
{
    if (n < kPath)
        return false;
    path.folderFileSystem = native::GetLe64(d);
    path.targetFileSystem = native::GetLe64(d + 8);
    return ParseText(d, n, 20, native::GetLe16(d + 16), path.path);
}

void Drop(std::vector<uint64_t>& ids, uint64_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}
void Once(std::vector<uint64_t>& ids, uint64_t id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

} // namespace

namespace records {

std::vector<uint8_t> Disk(const CDisk& disk)
{
    const bool n = disk.newForm;
    const size_t fixed = n ? kDiskNew : kDiskOld;
    std::vector<uint8_t> r = ObjectRecord(fixed, DiskStampAt(n), disk);
    native::PutLe64(r.data() + 16, disk.freeSpace);
    native::PutLe32(r.data() + 24, disk.bytesPerTrack);
    native::PutLe32(r.data() + 28, disk.bytesPerCylinder);
    native::PutLe32(r.data() + 32, disk.bytesPerSector);
    native::PutLe32(r.data() + 44, disk.kind);
    if (n) {
        native::PutLe32(r.data() + 60, disk.slots);
        native::PutLe32(r.data() + 68, disk.style);
        native::PutLe32(r.data() + 100, disk.secondNumber);
    }
    native::PutLe32(r.data() + (n ? 88 : 64), disk.number);
    PutText(r, n ? 120 : 96, fixed, disk.name, fixed);
    return r;
}

std::vector<uint8_t> Region(const CRegion& region)
{
    const bool n = region.newForm;
    std::vector<uint8_t> r = ObjectRecord(n ? kRegionNew : kRegionOld, RegionStampAt(n), region);
    native::PutLe64(r.data() + 8, region.diskId);
    native::PutLe64(r.data() + 16, region.volumeId);
    native::PutLe64(r.data() + 24, region.fileSystemId);
    native::PutLe64(r.data() + 32, region.start);
    native::PutLe64(r.data() + 40, region.length);
    native::PutLe32(r.data() + 48, region.regionType);
    if (n)
        PutText(r, 128, 132, region.text, kRegionNew);
    return r;
}

std::vector<uint8_t> Volume(const CVolume& volume)
{
    std::vector<uint8_t> r = ObjectRecord(kVolume, kVolumeStampAt, volume);
    native::PutLe32(r.data() + 8, volume.kind);
    native::PutLe32(r.data() + 12, volume.layout);
    native::PutLe64(r.data() + 16, volume.size);
    native::PutLe64(r.data() + 24, volume.fileSystemId);
    return r;
}

std::vector<uint8_t> FileSystem(const CFileSystem& fs)
{
    std::vector<uint8_t> r = ObjectRecord(kFileSystem, kFileSystemStampAt, fs);
    native::PutLe64(r.data() + 8, fs.holderId);
    PutText(r, 60, 64, fs.text, kFileSystem);
    return r;
}

std::vector<uint8_t> DriveLetter(const CDriveLetter& letter)
{
    std::vector<uint8_t> r(kLetter, 0);
    native::PutLe16(r.data(), letter.letter);
    native::PutLe64(r.data() + 8, letter.holderId);
    native::PutLe32(r.data() + 16, letter.inUse);
    native::PutLe64(r.data() + 24, letter.stamp);
    return r;
}

std::vector<uint8_t> Change(uint32_t type, uint32_t action, const std::vector<uint8_t>& data)
{
    Args a;
    a.U32(uint32_t(12 + data.size())).U32(type).U32(action).Raw(data.data(), data.size());
    return a.bytes;
}

std::vector<uint8_t> List(const std::vector<std::vector<uint8_t>>& items)
{
    Args a;
    for (const auto& i : items)
        a.Block(i);
    return a.bytes;
}

} // namespace records

SystemVersion SystemVersion::Current()
{
    SystemVersion v;
    native::OSVERSIONINFOEXW info {};
    info.dwOSVersionInfoSize = sizeof info;
    if (native::RtlGetVersion(&info) == native::STATUS_SUCCESS) {
        v.major = info.dwMajorVersion;
        v.minor = info.dwMinorVersion;
        v.servicePackMajor = info.wServicePackMajor;
    }
    // the architecture this process runs as, as a 32-bit process on a 64-bit system sees it
#if defined(__x86_64__)
    v.architecture = 9;
#elif defined(__i386__)
    v.architecture = 0;
#elif defined(__ia64__)
    v.architecture = 6;
#elif defined(__aarch64__)
    v.architecture = 12;
#else
    v.architecture = 0xFFFF;
#endif
    return v;
}

CVolumeClient::CVolumeClient(ldm::ILdmService& service)
    : CVolumeClient(service, SystemVersion::Current())
{
}

CVolumeClient::CVolumeClient(ldm::ILdmService& service, SystemVersion version)
    : service_(service)
    , version_(version)
{
}

CVolumeClient::~CVolumeClient()
{
    ClearLists();
    const bool connected = connection_.load() == ERROR_SUCCESS;
    if (connected) {
        std::vector<uint8_t> answer;
        std::lock_guard<std::recursive_mutex> g(lock_);
        service_.Call(oldMode_ ? kSignOff.old : kSignOff.now, {}, answer);
    }
    {
        std::lock_guard<std::mutex> g(threadLock_);
        stop_ = true;
    }
    threadChanged_.notify_all();
    if (serviceThread_.joinable())
        serviceThread_.join();
    if (connected)
        service_.Disconnect();
}

uint32_t CVolumeClient::Start(native::HANDLE changeEvent)
{
    if (!changeEvent)
        return ERROR_INVALID_PARAMETER;
    if (serviceThread_.joinable())
        return connection_.load(); // started before: the connection stays
    changeEvent_ = changeEvent;
    try {
        serviceThread_ = std::thread(&CVolumeClient::ServiceThread, this);
    } catch (const std::system_error& e) {
        // the system's error in the 0x8007xxxx form, a value that is not positive as it is
        const int code = e.code().value();
        return code > 0 ? 0x80070000u | (uint32_t(code) & 0xFFFF) : uint32_t(code);
    }
    std::unique_lock<std::mutex> g(threadLock_);
    threadChanged_.wait(g, [this] { return threadSignalled_; });
    threadSignalled_ = false;
    return connection_.load();
}

void CVolumeClient::ServiceThread()
{
    uint32_t oldMode = 0;
    const uint32_t result = service_.Connect(this, &oldMode);
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        oldMode_ = oldMode != 0;
    }
    std::unique_lock<std::mutex> g(threadLock_);
    connection_ = result;
    threadSignalled_ = true;
    threadChanged_.notify_all();
    // the connection is held until the client ends
    threadChanged_.wait(g, [this] { return stop_; });
    threadSignalled_ = true;
    threadChanged_.notify_all();
}

int32_t CVolumeClient::QueryInterface(const native::GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDMNotify) {
        *out = static_cast<IDMNotify*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CVolumeClient::AddRef()
{
    return ++references_;
}

uint32_t CVolumeClient::Release()
{
    return --references_;
}

uint32_t CVolumeClient::Call(uint32_t oldMethod, uint32_t newMethod, const std::vector<uint8_t>& args)
{
    std::vector<uint8_t> answer;
    std::lock_guard<std::recursive_mutex> g(lock_);
    return service_.Call(oldMode_ ? oldMethod : newMethod, args, answer);
}

uint32_t CVolumeClient::Prepare()
{
    return Call(kPrepare.old, kPrepare.now, {});
}

uint32_t CVolumeClient::Enumerate(
    uint32_t method, const std::vector<uint8_t>& args, std::vector<std::vector<uint8_t>>& items)
{
    std::vector<uint8_t> answer;
    const uint32_t result = service_.Call(method, args, answer);
    if (result != ERROR_SUCCESS)
        return result;
    for (size_t at = 0; at + 4 <= answer.size();) {
        const size_t n = native::GetLe32(answer.data() + at);
        if (n > answer.size() - at - 4)
            return ERROR_INVALID_PARAMETER;
        items.emplace_back(answer.begin() + long(at + 4), answer.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    return ERROR_SUCCESS;
}

void CVolumeClient::ClearLists()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    objects_.clear();
    disks_.clear();
    regions_.clear();
    volumes_.clear();
    fileSystems_.clear();
    letters_.clear();
    paths_.clear();
}

template<class T> T* CVolumeClient::Find(uint64_t id) const
{
    const auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : dynamic_cast<T*>(found->second);
}

uint32_t CVolumeClient::Refresh()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    ClearLists();
    std::vector<uint8_t> ignored;
    service_.Call(oldMode_ ? kRefreshFirst.old : kRefreshFirst.now, {}, ignored);
    service_.Call(oldMode_ ? kRefreshSecond.old : kRefreshSecond.now, {}, ignored);
    const auto method = [this](Method m) { return oldMode_ ? m.old : m.now; };

    std::vector<std::vector<uint8_t>> items;
    if (uint32_t r = Enumerate(method(kEnumDisks), {}, items); r != ERROR_SUCCESS)
        return r;
    for (const auto& i : items) {
        auto disk = std::make_unique<CDisk>();
        if (!ParseDisk(i.data(), i.size(), !oldMode_, *disk))
            return ERROR_NOT_ENOUGH_MEMORY;
        AddDisk(std::move(disk));
    }
    std::vector<uint64_t> diskIds;
    for (const auto& d : disks_)
        diskIds.push_back(d->id);
    for (uint64_t id : diskIds) {
        items.clear();
        if (uint32_t r = Enumerate(method(kEnumRegions), Args().U64(id).bytes, items); r != ERROR_SUCCESS)
            return r;
        for (const auto& i : items) {
            auto region = std::make_unique<CRegion>();
            if (!ParseRegion(i.data(), i.size(), !oldMode_, *region))
                return ERROR_NOT_ENOUGH_MEMORY;
            AddRegion(std::move(region), false);
        }
    }
    for (Method m : { kEnumVolumes, kEnumVolumesAgain }) {
        items.clear();
        if (uint32_t r = Enumerate(method(m), {}, items); r != ERROR_SUCCESS)
            return r;
        for (const auto& i : items) {
            auto volume = std::make_unique<CVolume>();
            if (!ParseVolume(i.data(), i.size(), *volume))
                return ERROR_NOT_ENOUGH_MEMORY;
            if (volume->id != 0) {
                std::vector<uint8_t> name;
                if (service_.Call(method(kVolumeName), Args().U64(volume->id).bytes, name) == ERROR_SUCCESS)
                    volume->deviceName = Text(name.data(), name.size() / 2);
            }
            AddVolume(std::move(volume));
        }
    }
    items.clear();
    if (uint32_t r = Enumerate(method(kEnumFileSystems), {}, items); r != ERROR_SUCCESS)
        return r;
    for (const auto& i : items) {
        auto fs = std::make_unique<CFileSystem>();
        if (!ParseFileSystem(i.data(), i.size(), *fs))
            return ERROR_NOT_ENOUGH_MEMORY;
        objects_[fs->id] = fs.get();
        fileSystems_.push_back(std::move(fs));
    }
    items.clear();
    if (uint32_t r = Enumerate(method(kEnumLetters), {}, items); r != ERROR_SUCCESS)
        return r;
    for (const auto& i : items) {
        CDriveLetter letter;
        if (!ParseLetter(i.data(), i.size(), letter))
            return ERROR_NOT_ENOUGH_MEMORY;
        letters_.push_back(letter);
    }
    items.clear();
    if (uint32_t r = Enumerate(method(kEnumPaths), {}, items); r != ERROR_SUCCESS)
        return r;
    for (const auto& i : items) {
        CAccessPath path;
        if (!ParsePath(i.data(), i.size(), path))
            return ERROR_NOT_ENOUGH_MEMORY;
        paths_.push_back(path);
    }
    Link();
    return ERROR_SUCCESS;
}

void CVolumeClient::Link()
{
    for (auto it = fileSystems_.begin(); it != fileSystems_.end();) {
        if (auto* holder = Find<CLogicalDisk>((*it)->holderId)) {
            holder->SetFileSystemId((*it)->id);
            ++it;
        } else {
            objects_.erase((*it)->id);
            it = fileSystems_.erase(it);
        }
    }
    for (const auto& region : regions_) {
        CDisk* disk = Find<CDisk>(region->diskId);
        if (disk)
            Once(disk->regionIds, region->id);
        if (CVolume* volume = region->volumeId ? Find<CVolume>(region->volumeId) : nullptr) {
            if (disk) {
                Once(disk->volumeIds, volume->id);
                Once(volume->diskIds, disk->id);
            }
            Once(volume->regionIds, region->id);
        }
    }
    for (const CDriveLetter& letter : letters_)
        if (letter.inUse && letter.holderId)
            if (auto* holder = Find<CLogicalDisk>(letter.holderId))
                holder->SetDriveLetter(letter.letter);
    for (size_t i = 0; i < paths_.size(); ++i) {
        CFileSystem* folder = Find<CFileSystem>(paths_[i].folderFileSystem);
        CFileSystem* target = Find<CFileSystem>(paths_[i].targetFileSystem);
        if (folder && target) {
            folder->pathsHeld.push_back(i);
            target->pathsLeadingHere.push_back(i);
        }
    }
}

void CVolumeClient::AddDisk(std::unique_ptr<CDisk> disk)
{
    objects_[disk->id] = disk.get();
    disks_.push_back(std::move(disk));
}

void CVolumeClient::AddRegion(std::unique_ptr<CRegion> region, bool link)
{
    if (link) {
        if (CDisk* disk = Find<CDisk>(region->diskId))
            Once(disk->regionIds, region->id);
        if (CVolume* volume = region->volumeId ? Find<CVolume>(region->volumeId) : nullptr)
            Once(volume->regionIds, region->id);
    }
    objects_[region->id] = region.get();
    regions_.push_back(std::move(region));
}

void CVolumeClient::AddVolume(std::unique_ptr<CVolume> volume)
{
    objects_[volume->id] = volume.get();
    volumes_.push_back(std::move(volume));
}

void CVolumeClient::RemoveRegion(uint64_t id)
{
    CRegion* region = Find<CRegion>(id);
    if (!region)
        return;
    if (CDisk* disk = Find<CDisk>(region->diskId))
        Drop(disk->regionIds, id);
    if (CVolume* volume = Find<CVolume>(region->volumeId))
        Drop(volume->regionIds, id);
    objects_.erase(id);
    regions_.erase(std::find_if(regions_.begin(), regions_.end(), [id](auto& r) { return r->id == id; }));
}

void CVolumeClient::RemoveVolume(uint64_t id)
{
    CVolume* volume = Find<CVolume>(id);
    if (!volume)
        return;
    for (const auto& disk : disks_)
        Drop(disk->volumeIds, id);
    volume->regionIds.clear();
    objects_.erase(id);
    volumes_.erase(std::find_if(volumes_.begin(), volumes_.end(), [id](auto& v) { return v->id == id; }));
}

void CVolumeClient::RemoveDisk(uint64_t id)
{
    CDisk* disk = Find<CDisk>(id);
    if (!disk)
        return;
    const std::vector<uint64_t> regionIds = disk->regionIds;
    for (uint64_t r : regionIds)
        RemoveRegion(r);
    for (const auto& volume : volumes_)
        Drop(volume->diskIds, id);
    objects_.erase(id);
    disks_.erase(std::find_if(disks_.begin(), disks_.end(), [id](auto& d) { return d->id == id; }));
}

void CVolumeClient::SetChangeEvent()
{
    if (changeEvent_)
        native::NtSetEvent(changeEvent_);
}

int32_t CVolumeClient::ObjectsChanged(uint32_t size, const uint8_t* buffer)
{
    if (!buffer)
        return E_POINTER;
    // the whole buffer first: every record at least its header and within the rest
    for (size_t at = 0; at < size;) {
        if (size - at < 12)
            return E_INVALIDARG;
        const uint32_t length = native::GetLe32(buffer + at);
        if (length < 12 || length > size - at)
            return E_INVALIDARG;
        at += length;
    }
    if (size < 12)
        return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (size_t at = 0; at < size;) {
        const uint32_t length = native::GetLe32(buffer + at);
        Apply(native::GetLe32(buffer + at + 4), native::GetLe32(buffer + at + 8), buffer + at + 12, length - 12);
        at += length;
    }
    return S_OK;
}

void CVolumeClient::Apply(uint32_t type, uint32_t action, const uint8_t* data, size_t size)
{
    if (action < 1 || action > 3)
        return;
    switch (type) {
    case 1: { // disk
        CDisk parsed;
        if (!ParseDisk(data, size, !oldMode_, parsed))
            return;
        CDisk* known = Find<CDisk>(parsed.id);
        if (action == 2) {
            RemoveDisk(parsed.id);
        } else if (known) {
            parsed.regionIds = known->regionIds;
            parsed.volumeIds = known->volumeIds;
            parsed.fileSystemId = known->fileSystemId;
            parsed.driveLetter = known->driveLetter;
            *known = parsed;
        } else {
            AddDisk(std::make_unique<CDisk>(parsed));
        }
        break;
    }
    case 2: { // volume
        CVolume parsed;
        if (!ParseVolume(data, size, parsed))
            return;
        CVolume* known = Find<CVolume>(parsed.id);
        if (action == 2) {
            RemoveVolume(parsed.id);
        } else if (known) {
            parsed.diskIds = known->diskIds;
            parsed.regionIds = known->regionIds;
            parsed.driveLetter = known->driveLetter;
            *known = parsed;
        } else {
            AddVolume(std::make_unique<CVolume>(parsed));
        }
        break;
    }
    case 3: { // region
        CRegion parsed;
        if (!ParseRegion(data, size, !oldMode_, parsed))
            return;
        CRegion* known = Find<CRegion>(parsed.id);
        if (action == 2) {
            RemoveRegion(parsed.id);
        } else if (known) {
            if (known->volumeId != parsed.volumeId) {
                if (CVolume* old = Find<CVolume>(known->volumeId))
                    Drop(old->regionIds, parsed.id);
                if (CVolume* now = Find<CVolume>(parsed.volumeId))
                    Once(now->regionIds, parsed.id);
            }
            parsed.driveLetter = known->driveLetter;
            *known = parsed;
        } else {
            AddRegion(std::make_unique<CRegion>(parsed), true);
        }
        if (const CDisk* disk = Find<CDisk>(parsed.diskId); disk && (disk->style == 1 || disk->style == 2))
            SetChangeEvent();
        break;
    }
    case 4: // the service's state
        if (size >= 40 && native::GetLe32(data + 36) == 3)
            SetChangeEvent();
        break;
    case 5: { // drive letter
        CDriveLetter parsed;
        if (action != 3 || !ParseLetter(data, size, parsed))
            return;
        auto known = std::find_if(letters_.begin(), letters_.end(), [&](auto& l) { return l.letter == parsed.letter; });
        if (known == letters_.end()) {
            letters_.push_back(parsed);
            known = letters_.end() - 1;
            if (auto* holder = Find<CLogicalDisk>(parsed.holderId))
                holder->SetDriveLetter(parsed.letter);
        } else {
            if (known->holderId != parsed.holderId) {
                if (auto* old = Find<CLogicalDisk>(known->holderId))
                    old->SetDriveLetter(0);
                if (auto* now = Find<CLogicalDisk>(parsed.holderId))
                    now->SetDriveLetter(parsed.letter);
            }
            *known = parsed;
        }
        break;
    }
    case 6: { // file system
        CFileSystem parsed;
        if (!ParseFileSystem(data, size, parsed))
            return;
        CFileSystem* known = Find<CFileSystem>(parsed.id);
        if (action == 2) {
            if (!known)
                return;
            if (auto* holder = Find<CLogicalDisk>(known->holderId))
                holder->SetFileSystemId(0);
            objects_.erase(parsed.id);
            fileSystems_.erase(
                std::find_if(fileSystems_.begin(), fileSystems_.end(), [&](auto& f) { return f->id == parsed.id; }));
        } else if (known) {
            if (known->holderId != parsed.holderId) {
                if (auto* old = Find<CLogicalDisk>(known->holderId))
                    old->SetFileSystemId(0);
                if (auto* now = Find<CLogicalDisk>(parsed.holderId))
                    now->SetFileSystemId(parsed.id);
            }
            parsed.pathsHeld = known->pathsHeld;
            parsed.pathsLeadingHere = known->pathsLeadingHere;
            *known = parsed;
        } else if (parsed.id != 0) {
            if (auto* holder = Find<CLogicalDisk>(parsed.holderId)) {
                holder->SetFileSystemId(parsed.id);
                auto fs = std::make_unique<CFileSystem>(parsed);
                objects_[fs->id] = fs.get();
                fileSystems_.push_back(std::move(fs));
            }
        }
        break;
    }
    default:
        break;
    }
}

bool CVolumeClient::GetDisk(uint64_t id, CDisk& out) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const CDisk* d = Find<CDisk>(id);
    if (d)
        out = *d;
    return d != nullptr;
}

bool CVolumeClient::GetRegion(uint64_t id, CRegion& out) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const CRegion* r = Find<CRegion>(id);
    if (r)
        out = *r;
    return r != nullptr;
}

bool CVolumeClient::GetVolume(uint64_t id, CVolume& out) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const CVolume* v = Find<CVolume>(id);
    if (v)
        out = *v;
    return v != nullptr;
}

bool CVolumeClient::GetAccessPath(size_t index, CAccessPath& out) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index >= paths_.size())
        return false;
    out = paths_[index];
    return true;
}

bool CVolumeClient::GetFileSystem(uint64_t id, CFileSystem& out) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const CFileSystem* f = Find<CFileSystem>(id);
    if (f)
        out = *f;
    return f != nullptr;
}

std::vector<CDisk> CVolumeClient::GetDisks() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<CDisk> out;
    for (const auto& d : disks_)
        out.push_back(*d);
    return out;
}

std::vector<CVolume> CVolumeClient::GetVolumes() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<CVolume> out;
    for (const auto& v : volumes_)
        out.push_back(*v);
    return out;
}

std::vector<CRegion> CVolumeClient::GetDiskRegions(const CDisk& disk) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<CRegion> out;
    for (uint64_t id : disk.regionIds)
        if (const CRegion* r = Find<CRegion>(id))
            out.push_back(*r);
    return out;
}

std::vector<CRegion> CVolumeClient::GetLogicalRegions(const CRegion& extended) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<CRegion> out;
    for (const auto& r : regions_)
        if (r->regionType == RegionLogical && r->diskId == extended.diskId && r->start >= extended.start
            && r->start + r->length <= extended.start + extended.length)
            out.push_back(*r);
    return out;
}

uint32_t CVolumeClient::CountPartitions(const CDisk& disk) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    uint32_t n = 0;
    for (const auto& r : regions_)
        if (r->diskId == disk.id && (r->regionType == RegionPrimary || r->regionType == RegionExtended))
            ++n;
    return n;
}

uint64_t CVolumeClient::GetUsableFreeSpace(const CDisk& disk) const
{
    return disk.kind == DiskDynamic ? disk.freeSpace / kMiB * kMiB : 0;
}

bool CVolumeClient::IsVersionSupported() const
{
    if (oldMode_)
        return false;
    if (version_.architecture == 6)
        return true;
    if (version_.major > 5)
        return true;
    if (version_.major == 5 && version_.minor > 2)
        return true;
    return version_.major == 5 && version_.minor == 2 && version_.servicePackMajor == 1;
}

const CDriveLetter* CVolumeClient::FindDriveLetter(uint16_t letter) const
{
    for (const CDriveLetter& l : letters_)
        if (l.letter == letter)
            return &l;
    return nullptr;
}

uint32_t CVolumeClient::InitializeDisk(const CDisk& disk)
{
    return oldMode_ ? Call(kInitialize.old, 0, Args().U64(disk.id).U64(disk.stamp).bytes)
                    : Call(0, kInitialize.now, Args().U64(disk.id).U32(1).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::InitializeDiskGpt(const CDisk& disk)
{
    if (oldMode_ || !IsVersionSupported())
        return ERROR_NOT_SUPPORTED;
    return Call(0, kInitialize.now, Args().U64(disk.id).U32(2).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::ConvertDiskToDynamic(const CDisk& disk)
{
    if (disk.kind != DiskBasic || disk.style == 0)
        return ERROR_INVALID_PARAMETER;
    return oldMode_ ? Call(kToDynamic.old, 0, Args().U64(disk.id).U64(disk.stamp).bytes)
                    : Call(0, kToDynamic.now, Args().U64(disk.id).U32(disk.style).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::ConvertDiskToBasic(const CDisk& disk)
{
    if (disk.kind != DiskDynamic || !disk.volumeIds.empty())
        return ERROR_INVALID_PARAMETER;
    return Call(kToBasic.old, kToBasic.now, Args().U64(disk.id).U64(disk.stamp).bytes);
}

uint32_t CVolumeClient::DiskOperation(const CDisk& disk)
{
    return Call(kDiskOperation.old, kDiskOperation.now, Args().U64(disk.id).bytes);
}

uint32_t CVolumeClient::VolumeOperation(const CVolume& volume)
{
    return Call(kVolumeOperation.old, kVolumeOperation.now, Args().U64(volume.id).U64(volume.stamp).bytes);
}

uint32_t CVolumeClient::DeleteVolume(const CVolume& volume, bool force)
{
    const Method m = volume.kind == 4 ? kDeleteDynamicVolume : kDeleteVolume;
    return Call(m.old, m.now, Args().U64(volume.id).U8(force ? 1 : 0).U64(volume.stamp).bytes);
}

uint32_t CVolumeClient::CreatePartition(const CRegion& free, uint64_t size, uint16_t letter, bool quick, bool compress,
    bool third, uint32_t fileSystemType, uint32_t allocationUnit, const std::u16string& label,
    const std::u16string& volumeName)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if ((free.regionType != RegionFreeSpace && free.regionType != RegionFreeInExtended) || size > free.length)
        return ERROR_INVALID_PARAMETER;
    const CDisk* disk = Find<CDisk>(free.diskId);
    if (!disk || (disk->kind != DiskBasic && disk->kind != DiskPartitionable)
        || !(disk->style == 1 || (disk->style == 2 && free.regionType == RegionFreeSpace)))
        return ERROR_INVALID_PARAMETER;
    if (free.regionType == RegionFreeSpace && CountPartitions(*disk) >= disk->slots)
        return ERROR_HANDLE_DISK_FULL;
    Args a;
    a.Block(PartitionRequest(free, free.regionType == RegionFreeInExtended ? RegionLogical : RegionPrimary, size));
    if (fileSystemType) {
        a.Block(FileSystemRequest(fileSystemType, allocationUnit, compress, label.size()));
        a.Text(label);
    } else {
        a.Block({});
    }
    const CDriveLetter* listed = letter ? FindDriveLetter(letter) : nullptr;
    a.Block(listed ? records::DriveLetter(*listed) : std::vector<uint8_t>(kLetter, 0));
    a.Text(volumeName).U8(quick ? 1 : 0).U8(third ? 1 : 0);
    return Call(kCreatePartition.old, kCreatePartition.now, a.bytes);
}

uint32_t CVolumeClient::CreateExtendedPartition(const CRegion& free, uint64_t size)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (free.regionType != RegionFreeSpace || size > free.length)
        return ERROR_INVALID_PARAMETER;
    const CDisk* disk = Find<CDisk>(free.diskId);
    if (!disk || disk->kind != DiskBasic || disk->style != 1)
        return ERROR_INVALID_PARAMETER;
    if (CountPartitions(*disk) >= disk->slots)
        return ERROR_HANDLE_DISK_FULL;
    return Call(
        kCreateExtended.old, kCreateExtended.now, Args().Block(PartitionRequest(free, RegionExtended, size)).bytes);
}

uint32_t CVolumeClient::DeletePartition(const CRegion& region, bool flag)
{
    if (region.regionType != RegionPrimary && region.regionType != RegionLogical)
        return ERROR_INVALID_PARAMETER;
    return Call(kDeletePartition.old, kDeletePartition.now,
        Args().Block(PartitionRequest(region, region.regionType, region.length)).U8(flag ? 1 : 0).bytes);
}

uint32_t CVolumeClient::DeleteExtendedPartition(const CRegion& region, bool deleteLogicals, bool flag)
{
    if (region.regionType != RegionExtended)
        return ERROR_INVALID_PARAMETER;
    const std::vector<CRegion> logicals = GetLogicalRegions(region);
    if (!logicals.empty() && !deleteLogicals)
        return ERROR_INVALID_PARAMETER;
    for (const CRegion& logical : logicals)
        DeletePartition(logical, flag);
    return Call(kDeletePartition.old, kDeletePartition.now,
        Args().Block(PartitionRequest(region, region.regionType, region.length)).U8(flag ? 1 : 0).bytes);
}

uint32_t CVolumeClient::SetActivePartition(const CRegion& region)
{
    if (region.regionType != RegionPrimary || region.volumeId != 0)
        return ERROR_INVALID_PARAMETER;
    return Call(kSetActive.old, kSetActive.now, Args().U64(region.id).U64(region.stamp).bytes);
}

uint32_t CVolumeClient::FormatPartition(const CRegion& region, bool quick, bool compress, bool third, uint32_t type,
    uint32_t allocationUnit, const std::u16string& label)
{
    if ((region.regionType != RegionPrimary && region.regionType != RegionLogical) || region.volumeId != 0)
        return ERROR_INVALID_PARAMETER;
    return FormatObject(region.id, region.stamp, quick, compress, third, type, allocationUnit, label);
}

uint32_t CVolumeClient::FormatVolume(const CVolume& volume, bool quick, bool compress, bool third, uint32_t type,
    uint32_t allocationUnit, const std::u16string& label)
{
    return FormatObject(volume.id, volume.stamp, quick, compress, third, type, allocationUnit, label);
}

uint32_t CVolumeClient::FormatObject(uint64_t id, uint64_t stamp, bool quick, bool compress, bool third, uint32_t type,
    uint32_t allocationUnit, const std::u16string& label)
{
    if (allocationUnit != 0
        && (allocationUnit < 512 || allocationUnit > 65536 || (allocationUnit & (allocationUnit - 1))))
        return ERROR_INVALID_PARAMETER;
    Args a;
    a.U64(id).Block(FileSystemRequest(type, allocationUnit, compress, label.size())).Text(label);
    a.U8(quick ? 1 : 0).U8(third ? 1 : 0).U64(stamp);
    return Call(kFormat.old, kFormat.now, a.bytes);
}

uint32_t CVolumeClient::AssignDriveLetterToPartition(uint16_t letter, const CRegion& region)
{
    if ((region.regionType != RegionPrimary && region.regionType != RegionLogical) || region.volumeId != 0)
        return ERROR_INVALID_PARAMETER;
    return AssignDriveLetter(letter, region.id, region.stamp);
}

uint32_t CVolumeClient::AssignDriveLetterToVolume(uint16_t letter, const CVolume& volume)
{
    return AssignDriveLetter(letter, volume.id, volume.stamp);
}

uint32_t CVolumeClient::AssignDriveLetter(uint16_t letter, uint64_t id, uint64_t stamp)
{
    if (letter >= u'a' && letter <= u'z')
        letter = uint16_t(letter - 32);
    if (letter < u'A' || letter > u'Z')
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> g(lock_);
    const CDriveLetter* listed = FindDriveLetter(letter);
    if (!listed)
        return ERROR_INVALID_PARAMETER;
    return Call(
        kAssignLetter.old, kAssignLetter.now, Args().U16(letter).U32(0).U64(listed->stamp).U64(id).U64(stamp).bytes);
}

uint32_t CVolumeClient::CreateVolume(uint32_t layout, uint64_t size, const std::vector<CDisk>& disks,
    const std::vector<uint64_t>& sizes, uint16_t letter)
{
    if (disks.size() != sizes.size())
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> g(lock_);
    Args a;
    a.U32(layout).U64(size).U32(uint32_t(disks.size()));
    for (size_t i = 0; i < disks.size(); ++i)
        a.U64(disks[i].id).U64(sizes[i]).U64(0).U64(disks[i].stamp);
    a.Block({}); // no file system
    const CDriveLetter* listed = letter ? FindDriveLetter(letter) : nullptr;
    a.Block(listed ? records::DriveLetter(*listed) : std::vector<uint8_t>(kLetter, 0));
    a.Text({});
    return Call(kCreateVolume.old, kCreateVolume.now, a.bytes);
}

uint32_t CVolumeClient::CreateSimpleVolume(const CDisk& disk, uint64_t size)
{
    if (size > GetUsableFreeSpace(disk))
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(2, size, { disk }, { size });
}

uint32_t CVolumeClient::CreateSpannedVolume(
    const std::vector<CDisk>& disks, const std::vector<uint64_t>& sizes, uint64_t total)
{
    if (disks.empty() || disks.size() != sizes.size())
        return ERROR_INVALID_PARAMETER;
    uint64_t sum = 0;
    for (size_t i = 0; i < disks.size(); ++i) {
        if (sizes[i] > GetUsableFreeSpace(disks[i]))
            return ERROR_INVALID_PARAMETER;
        sum += sizes[i];
    }
    if (sum != total)
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(3, total, disks, sizes);
}

uint32_t CVolumeClient::CreateMirroredVolume(const CDisk& first, const CDisk& second, uint64_t size)
{
    if (first.kind != DiskDynamic || second.kind != DiskDynamic || size > GetUsableFreeSpace(first)
        || size > GetUsableFreeSpace(second))
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(4, size, { first, second }, { size, size });
}

uint32_t CVolumeClient::CreateStripedVolume(const CDisk& first, const CDisk& second, uint64_t size)
{
    const uint64_t half = size >> 1;
    if (first.kind != DiskDynamic || second.kind != DiskDynamic || half > GetUsableFreeSpace(first)
        || half > GetUsableFreeSpace(second))
        return ERROR_INVALID_PARAMETER;
    return CreateVolume(5, size, { first, second }, { half, half });
}

uint32_t CVolumeClient::CreateRaid5Volume(const std::vector<CDisk>& disks, uint64_t sizePerDisk, uint64_t total)
{
    if (disks.size() <= 2 || total != (disks.size() - 1) * sizePerDisk)
        return ERROR_INVALID_PARAMETER;
    for (const CDisk& d : disks)
        if (sizePerDisk > GetUsableFreeSpace(d))
            return ERROR_INVALID_PARAMETER;
    return CreateVolume(6, total, disks, std::vector<uint64_t>(disks.size(), sizePerDisk));
}

uint32_t CVolumeClient::ExtendVolume(const CVolume& volume, uint64_t newSize, const std::vector<CDisk>& disks,
    const std::vector<uint64_t>& sizes, bool flag)
{
    if (volume.kind != 4 || (volume.layout != 2 && volume.layout != 3) || disks.empty() || disks.size() != sizes.size())
        return ERROR_INVALID_PARAMETER;
    uint64_t sum = 0;
    for (size_t i = 0; i < disks.size(); ++i) {
        if (disks[i].kind != DiskDynamic || sizes[i] > GetUsableFreeSpace(disks[i]))
            return ERROR_INVALID_PARAMETER;
        sum += sizes[i];
    }
    if (newSize != volume.size + sum)
        return ERROR_INVALID_PARAMETER;
    Args a;
    a.U64(volume.id).U64(volume.stamp).U64(newSize).U32(uint32_t(disks.size()));
    for (size_t i = 0; i < disks.size(); ++i)
        a.U64(disks[i].id).U64(sizes[i]).U64(0).U64(disks[i].stamp);
    a.U8(flag ? 1 : 0);
    return Call(kExtendVolume.old, kExtendVolume.now, a.bytes);
}

} // namespace volumeclient
