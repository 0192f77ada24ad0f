/*
 * Keeps a local copy of what the disk-management service reports and answers queries from it. One
 * thread connects and holds the connection; Refresh then loads the lists kind by kind and Link
 * ties them together by id, after which ObjectsChanged feeds each change record to Apply, which
 * edits the same lists. The lists own the disks, regions, volumes and file systems, while objects_
 * maps ids to raw pointers into them, so the two must change together. The recursive lock_ guards
 * this picture, and threadLock_ guards only the start and stop signals. Start has to come before
 * the calls that reach the service, since it also settles whether the old or new method numbers
 * apply.
 */
#include "gui/src/storage/volumeclient/CVolumeClient.h"
#include "gui/src/storage/volumeclient/VolumeRecords.h"

#include "platform/native/Objects.h"
#include "platform/native/System.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace volumeclient {

using namespace wire;

namespace {

// Removes every occurrence of the id; an id that is not in the list leaves it as it was.
void Drop(std::vector<uint64_t>& ids, uint64_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}
// Appends the id only when it is absent, so linking the same pair again, as several regions of one
// volume on one disk do, leaves a single entry.
void Once(std::vector<uint64_t>& ids, uint64_t id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

} // namespace

SystemVersion SystemVersion::Current()
{
    SystemVersion v;
    native::OSVERSIONINFOEXW info {};
    // RtlGetVersion reads this size to tell which form of the structure it is given, so it has to
    // be set before the call. If the call fails, the version keeps the defaults of the structure,
    // 6.0 without a service pack.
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

// The order matters: the sign-off call needs a live connection, the thread has to be joined before
// the members it waits on are destroyed, and Disconnect comes last. A client that was never
// started, or whose connect failed, has a connection_ other than ERROR_SUCCESS and skips both
// service calls.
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
        // Setting stop_ under threadLock_ keeps the service thread from missing it between testing
        // its condition and going to sleep.
        std::lock_guard<std::mutex> g(threadLock_);
        stop_ = true;
    }
    threadChanged_.notify_all();
    // Not joinable when Start was never called or could not create the thread.
    if (serviceThread_.joinable())
        serviceThread_.join();
    if (connected)
        service_.Disconnect();
}

uint32_t CVolumeClient::Start(native::HANDLE changeEvent)
{
    if (!changeEvent)
        return ERROR_INVALID_PARAMETER;
    // The thread stays joinable until the destructor joins it, so a second call returns the first
    // result, even a failed one, and ignores the event passed to it.
    if (serviceThread_.joinable())
        return connection_.load(); // started before: the connection stays
    // Stored before the thread exists, so that a notification arriving as soon as the connection
    // is made already finds the event.
    changeEvent_ = changeEvent;
    try {
        serviceThread_ = std::thread(&CVolumeClient::ServiceThread, this);
    } catch (const std::system_error& e) {
        // the system's error in the 0x8007xxxx form, a value that is not positive as it is
        const int code = e.code().value();
        // For example, code 11 becomes 0x8007000B.
        return code > 0 ? 0x80070000u | (uint32_t(code) & 0xFFFF) : uint32_t(code);
    }
    std::unique_lock<std::mutex> g(threadLock_);
    // The condition also covers a thread that has signalled before this wait begins; the flag is
    // then already true and the wait returns at once.
    threadChanged_.wait(g, [this] { return threadSignalled_; });
    threadSignalled_ = false;
    return connection_.load();
}

// The thread stays in its wait even when Connect fails, so the destructor has one way to end it in
// both cases.
void CVolumeClient::ServiceThread()
{
    uint32_t oldMode = 0;
    const uint32_t result = service_.Connect(this, &oldMode);
    {
        // The mode is stored before the result is published below, so once Start returns, the
        // method numbers are chosen by the right mode.
        std::lock_guard<std::recursive_mutex> g(lock_);
        oldMode_ = oldMode != 0;
    }
    // Held from here to the end, except while the wait below releases it. Start can therefore see
    // threadSignalled_ only once connection_ has its value.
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
    // Both identities get the same pointer, since IDMNotify derives from IUnknown. The cast picks
    // that base explicitly because the class has a second one, and a void pointer to the whole
    // object need not be the interface's address.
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

// Sends a request whose answer is not needed and returns the service's result. The caller passes
// both method numbers and the mode picks one. lock_ is held during the call; being recursive, it
// can be taken again by a notification delivered on this same thread.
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

// Splits an answer of {u32 length, data} entries into items. The method number must already fit
// the mode, and the caller holds lock_. Entries are appended, so a caller reusing the vector
// clears it first; after an error it may hold the entries split so far.
uint32_t CVolumeClient::Enumerate(
    uint32_t method, const std::vector<uint8_t>& args, std::vector<std::vector<uint8_t>>& items)
{
    std::vector<uint8_t> answer;
    const uint32_t result = service_.Call(method, args, answer);
    if (result != ERROR_SUCCESS)
        return result;
    // A 9-byte answer with length 5 yields one item: 5 is not above 9 - 0 - 4, and the position
    // moves to 9, which ends the loop. One to three bytes left at the end are ignored, and a
    // length of 0 gives an empty item.
    for (size_t at = 0; at + 4 <= answer.size();) {
        const size_t n = rtl::GetLe32(answer.data() + at);
        // Compared by subtraction because the loop condition guarantees that at + 4 is within the
        // answer; adding a huge n to the position could wrap on a 32-bit build.
        if (n > answer.size() - at - 4)
            return ERROR_INVALID_PARAMETER;
        items.emplace_back(answer.begin() + long(at + 4), answer.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    return ERROR_SUCCESS;
}

// The index has to be emptied along with the owning lists, as its raw pointers would otherwise
// outlive their objects. Refresh calls this with lock_ already held, which the recursive mutex
// allows.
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

// Rebuilds the picture from nothing under one lock, so readers on other threads wait until it is
// finished. An error returns at once: the lists keep what was loaded up to then, and Link has not
// run.
uint32_t CVolumeClient::Refresh()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    ClearLists();
    std::vector<uint8_t> ignored;
    // The results of these two calls are not looked at; only the enumerations that follow decide
    // whether the refresh succeeds.
    service_.Call(oldMode_ ? kRefreshFirst.old : kRefreshFirst.now, {}, ignored);
    service_.Call(oldMode_ ? kRefreshSecond.old : kRefreshSecond.now, {}, ignored);
    const auto method = [this](Method m) { return oldMode_ ? m.old : m.now; };

    std::vector<std::vector<uint8_t>> items;
    if (uint32_t r = Enumerate(method(kEnumDisks), {}, items); r != ERROR_SUCCESS)
        return r;
    for (const auto& i : items) {
        auto disk = std::make_unique<CDisk>();
        // A record that cannot be parsed ends the whole refresh, unlike in Apply, where it is
        // merely skipped.
        if (!ParseDisk(i.data(), i.size(), !oldMode_, *disk))
            return ERROR_NOT_ENOUGH_MEMORY;
        AddDisk(std::move(disk));
    }
    // Regions are asked for disk by disk. Copying the ids first means no iterator into disks_ is
    // held while the service is being called.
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
            // Not linked yet because the volumes are loaded only afterwards; Link makes the
            // connections at the end.
            AddRegion(std::move(region), false);
        }
    }
    // Both enumerations deliver volume records and feed the same list.
    for (Method m : { kEnumVolumes, kEnumVolumesAgain }) {
        items.clear();
        if (uint32_t r = Enumerate(method(m), {}, items); r != ERROR_SUCCESS)
            return r;
        for (const auto& i : items) {
            auto volume = std::make_unique<CVolume>();
            if (!ParseVolume(i.data(), i.size(), *volume))
                return ERROR_NOT_ENOUGH_MEMORY;
            // The device name takes a separate call per volume. A failure there is not fatal and
            // leaves the name as the parser left it. The answer is counted in bytes, so 20 bytes
            // make 10 UTF-16 units.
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
    // Has to come last, because file systems, letters and paths refer by id to objects of the
    // other lists.
    Link();
    return ERROR_SUCCESS;
}

// Turns the ids in the loaded records into links in both directions. It expects freshly filled
// lists, since the path indexes at the end are appended without a check for duplicates.
void CVolumeClient::Link()
{
    // File systems go first: one whose holder is not a known disk, region or volume is dropped
    // here, so the path loop below can no longer find it.
    for (auto it = fileSystems_.begin(); it != fileSystems_.end();) {
        if (auto* holder = Find<CLogicalDisk>((*it)->holderId)) {
            holder->SetFileSystemId((*it)->id);
            ++it;
        } else {
            // The index entry goes first because its key is read from the object that the next
            // line destroys.
            objects_.erase((*it)->id);
            it = fileSystems_.erase(it);
        }
    }
    // Which volumes lie on which disks is worked out from the regions. Two regions of volume 9 on
    // disk 7 give disk 7 two region ids but volume 9 just once, and volume 9 lists disk 7 once.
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
    // Paths are linked by their position in paths_, which GetAccessPath takes as its index. A path
    // counts only when the file systems at both ends are known.
    for (size_t i = 0; i < paths_.size(); ++i) {
        CFileSystem* folder = Find<CFileSystem>(paths_[i].folderFileSystem);
        CFileSystem* target = Find<CFileSystem>(paths_[i].targetFileSystem);
        if (folder && target) {
            folder->pathsHeld.push_back(i);
            target->pathsLeadingHere.push_back(i);
        }
    }
}

// The index may keep the raw pointer because the disk itself stays in place when the vector of
// owning pointers grows. The pointer is taken before the move, which empties the parameter.
void CVolumeClient::AddDisk(std::unique_ptr<CDisk> disk)
{
    objects_[disk->id] = disk.get();
    disks_.push_back(std::move(disk));
}

// Notifications pass link as true, since the disk and volume may already be in the lists; Refresh
// passes false and leaves this to Link.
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

// Takes the id out of its disk and volume while the region can still tell which they are, then
// clears the index entry before the object is destroyed. An unknown id changes nothing.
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

// Goes through all disks instead of the volume's own diskIds, so no disk keeps the id even if that
// list is incomplete. The regions stay and keep their volumeId, which then finds nothing.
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
    // A copy, because RemoveRegion drops each id from disk->regionIds and would change the list
    // under the loop.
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

// Works in two passes so that a malformed buffer is refused before anything is changed. S_OK means
// the buffer was well formed; Apply may still have skipped single records.
int32_t CVolumeClient::ObjectsChanged(uint32_t size, const uint8_t* buffer)
{
    if (!buffer)
        return E_POINTER;
    // the whole buffer first: every record at least its header and within the rest
    for (size_t at = 0; at < size;) {
        if (size - at < 12)
            return E_INVALIDARG;
        const uint32_t length = rtl::GetLe32(buffer + at);
        // The length counts its own 12-byte header. The lower bound also keeps the loop moving,
        // since a length of 0 would never advance it.
        if (length < 12 || length > size - at)
            return E_INVALIDARG;
        at += length;
    }
    // Only a size of 0 gets this far, because the loop above does not run for it.
    if (size < 12)
        return E_INVALIDARG;
    // Held across the whole buffer, so a reader on another thread sees the picture either before
    // or after the complete set of changes. A 52-byte record, for instance, hands Apply 40 bytes
    // of data.
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (size_t at = 0; at < size;) {
        const uint32_t length = rtl::GetLe32(buffer + at);
        Apply(rtl::GetLe32(buffer + at + 4), rtl::GetLe32(buffer + at + 8), buffer + at + 12, length - 12);
        at += length;
    }
    return S_OK;
}

// Applies one change record, with lock_ held by the caller. Action 2 removes; for disks, volumes,
// regions and file systems, 1 and 3 are treated alike: a known id is updated, an unknown one
// added. Updates assign into the existing object so that the pointer in objects_ stays valid.
// Records that do not parse are ignored.
void CVolumeClient::Apply(uint32_t type, uint32_t action, const uint8_t* data, size_t size)
{
    if (action < 1 || action > 3)
        return;
    switch (type) {
    case 1: { // disk
        CDisk parsed;
        // Parsed even for a removal, because the id comes from the record.
        if (!ParseDisk(data, size, !oldMode_, parsed))
            return;
        CDisk* known = Find<CDisk>(parsed.id);
        if (action == 2) {
            RemoveDisk(parsed.id);
        } else if (known) {
            // The assignment replaces the whole object, so links gathered from other records are
            // carried over first.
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
            // Done before the assignment below, as the stored region is what still names the old
            // volume. When it moves from volume 5 to volume 9, its id leaves the list of 5 and
            // joins that of 9.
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
        // Looks the disk up through the parsed record, so this also works after a removal, when
        // the stored region is gone.
        if (const CDisk* disk = Find<CDisk>(parsed.diskId); disk && (disk->style == 1 || disk->style == 2))
            SetChangeEvent();
        break;
    }
    case 4: // the service's state
        // The size test makes sure the four bytes at offset 36 are there to be read.
        if (size >= 40 && rtl::GetLe32(data + 36) == 3)
            SetChangeEvent();
        break;
    // Letters have no entry in objects_ and are matched by the letter itself. Only action 3 is
    // acted on.
    case 5: { // drive letter
        CDriveLetter parsed;
        if (action != 3 || !ParseLetter(data, size, parsed))
            return;
        auto known = std::find_if(letters_.begin(), letters_.end(), [&](auto& l) { return l.letter == parsed.letter; });
        if (known == letters_.end()) {
            letters_.push_back(parsed);
            // push_back may move the elements, so the iterator is taken afresh.
            known = letters_.end() - 1;
            if (auto* holder = Find<CLogicalDisk>(parsed.holderId))
                holder->SetDriveLetter(parsed.letter);
        } else {
            // When a letter passes from holder 5 to holder 9, 5 is set to 0 and 9 gets the letter.
            // If the holder is unchanged, only the stored record is replaced.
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
            // The holder must let go of the id before the file system is destroyed, or it would go
            // on naming one that no longer exists.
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
            // The path lists are built by Link and not by this record, so the update must bring
            // them along.
            parsed.pathsHeld = known->pathsHeld;
            parsed.pathsLeadingHere = known->pathsLeadingHere;
            *known = parsed;
        } else if (parsed.id != 0) {
            // Same rule as in Link: a file system is kept only when its holder is known.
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

// Copies the disk out under the lock, so the caller's copy is not affected by later notifications.
// When the id is unknown or belongs to another kind of object, out is left untouched; the region,
// volume and file system getters work the same way.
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

// Follows the region ids in the caller's copy of the disk but returns the current regions. Ids
// removed since the copy was made are skipped, and regions added since are not included.
std::vector<CRegion> CVolumeClient::GetDiskRegions(const CDisk& disk) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<CRegion> out;
    for (uint64_t id : disk.regionIds)
        if (const CRegion* r = Find<CRegion>(id))
            out.push_back(*r);
    return out;
}

// Picks the logical regions lying wholly inside the extended one, both ends included. With an
// extended region at 100 of length 50, a region at 120 of length 30 ends at 150 and counts, while
// one of length 31 does not.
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

// Counts from the current regions, not from the lists in the caller's copy. An extended partition
// counts as one, and the logical regions inside it are left out.
uint32_t CVolumeClient::CountPartitions(const CDisk& disk) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    uint32_t n = 0;
    for (const auto& r : regions_)
        if (r->diskId == disk.id && (r->regionType == RegionPrimary || r->regionType == RegionExtended))
            ++n;
    return n;
}

// Integer division before the multiplication rounds down to whole MiB, so ten and a half MiB give
// ten. Disks that are not dynamic yield 0.
uint64_t CVolumeClient::GetUsableFreeSpace(const CDisk& disk) const
{
    return disk.kind == DiskDynamic ? disk.freeSpace / kMiB * kMiB : 0;
}

// Old mode is tested first and rules out every system. Otherwise architecture 6 passes whatever
// its version, and the rest are judged by version number: 6.0 passes and 5.1 does not.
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

// The result points into letters_, so it is good only until that list next grows or is cleared;
// null means no record for the letter.
const CDriveLetter* CVolumeClient::FindDriveLetter(uint16_t letter) const
{
    for (const CDriveLetter& l : letters_)
        if (l.letter == letter)
            return &l;
    return nullptr;
}

} // namespace volumeclient
