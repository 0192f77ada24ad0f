/*
 * Answers the volume client's enumeration calls from records built out of the databases found on
 * the dynamic disks. Connect and the refresh call run Read, which groups the readable disks by
 * group GUID and turns their contents into finished byte records. The other calls only hand out
 * what the last Read stored, so a change on disk shows up after the next refresh. lock_ guards
 * that state and is held by Connect and Call while Read runs. Disks, regions, volumes and file
 * systems refer to each other by ids that Read makes unique across groups.
 */
#include "gui/src/storage/volumeclient/LdmDatabaseService.h"

#include "gui/src/storage/volumeclient/CVolumeClient.h"
#include "platform/native/fs/FsReader.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace volumeclient {

namespace {

// The databases count in sectors, while the records carry bytes, so starts and sizes are
// multiplied by this on the way.
constexpr uint64_t kSector = 512;
// the geometry the service reports for every disk (255 heads, 63 sectors a track)
constexpr uint32_t kBytesPerTrack = 63 * 512, kBytesPerCylinder = 255 * 63 * 512;
// the enumerations and start-up calls of the new interface
constexpr uint32_t kEnumDisks = 3, kEnumRegions = 4, kEnumVolumes = 13, kEnumVolumesAgain = 27, kVolumeName = 32,
                   kEnumFileSystems = 24, kEnumLetters = 21, kEnumPaths = 75, kPrepare = 71, kRefreshFirst = 72,
                   kRefreshSecond = 70, kSignOff = 69;
// where a file system's id lies above its volume's
constexpr uint64_t kFileSystemIds = 1ull << 31;

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end()); // the names are ASCII
}

uint32_t ServiceLayout(ldm::VolumeLayout layout)
{
    // The enumerator's value goes out unchanged, so renumbering ldm::VolumeLayout would change the
    // layout that clients see.
    return uint32_t(layout);
}

// The name of the file system a volume holds, from the head of its first extent (the
// volume's first bytes on every layout but striping with parity); empty when none is known.
std::u16string FileSystemName(const std::string& disk, uint64_t offset, uint64_t volumeBytes)
{
    constexpr size_t kHead = 4096;
    const int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<uint8_t> head(kHead, 0);
    const ssize_t got = pread(fd, head.data(), kHead, off_t(offset));
    close(fd);
    native::fs::FsFacts facts;
    // A short read counts as unknown, just like a head that the probe does not recognise; the name
    // is then empty.
    if (got != ssize_t(kHead) || !native::fs::ProbeFs(head.data(), kHead, volumeBytes, facts))
        return {};
    return Wide(facts.name);
}

} // namespace

// The fixed list is wrapped in a function so that Read has a single source to ask. Refreshing
// still rereads these disks but finds no additional paths.
LdmDatabaseService::LdmDatabaseService(std::vector<std::string> diskPaths)
    : listDisks_([paths = std::move(diskPaths)] { return paths; })
{
}

LdmDatabaseService::LdmDatabaseService(std::function<std::vector<std::string>()> listDisks)
    : listDisks_(std::move(listDisks))
{
}

uint32_t LdmDatabaseService::Connect(ldm::INotificationSink*, uint32_t* oldMode)
{
    // The mode is reported as 0, the new interface, even when the read below fails. The sink is
    // not used, so this service sends no notifications.
    if (oldMode)
        *oldMode = 0;
    std::lock_guard<std::mutex> g(lock_);
    return Read();
}

// Nothing is held open between calls; the records stay until the next Read.
void LdmDatabaseService::Disconnect() { }

std::vector<std::string> LdmDatabaseService::Skipped() const
{
    std::lock_guard<std::mutex> g(lock_);
    return skipped_;
}

// The caller must already hold lock_. It is a plain std::mutex, so locking it again in here would
// block the thread on itself.
uint32_t LdmDatabaseService::Read()
{
    // Everything is emptied first, so a read that finds no usable disk leaves no stale records,
    // only the reasons in skipped_.
    disks_.clear();
    volumes_.clear();
    fileSystems_.clear();
    letters_.clear();
    regions_.clear();
    deviceNames_.clear();
    skipped_.clear();

    // the disks present, by group; the group's records come from its first disk read
    struct Present
    {
        std::string path;
        ldm::Database db;
    };
    // The map is ordered by GUID, so group numbers do not depend on the order in which the disks
    // are listed.
    std::map<std::string, std::vector<Present>> groups;
    for (const std::string& path : listDisks_()) {
        ldm::Database db;
        std::string why;
        if (!ldm::ReadDatabase(path, db, why)) {
            skipped_.push_back(path + ": " + why);
            continue;
        }
        // Disks that do not find themselves in their group are left out here, which lets the code
        // below dereference ThisDisk() without testing it.
        if (!db.ThisDisk()) {
            skipped_.push_back(path + ": the group does not list this disk");
            continue;
        }
        // The key is read before db is moved away, because the object expression is evaluated
        // before the arguments.
        groups[db.groupGuid].push_back({ path, std::move(db) });
    }
    if (groups.empty())
        return ldm::ERROR_NOT_SUPPORTED;

    // Incremented before use and shifted left by 40 bits to form each group's id base. Object 5
    // becomes 0x10000000005 in the first group and 0x20000000005 in the second. No id is therefore
    // 0, which stays free to mean no volume. Ids within a group must stay below bit 40.
    uint64_t groupNumber = 0;
    uint32_t diskNumber = 0;
    std::vector<uint16_t> lettersTaken;
    for (const auto& [guid, present] : groups) {
        // the group's object ids, made unique across groups
        const uint64_t base = ++groupNumber << 40;
        const ldm::Database& group = present.front().db;
        // An extent names its component, not its volume, so this map supplies the missing step.
        std::map<uint64_t, uint64_t> volumeOfComponent;
        for (const ldm::DbComponent& m : group.components)
            volumeOfComponent[m.id] = m.volumeId;
        // Holds only the disks that are present, so a failed lookup further down means the
        // extent's disk is missing.
        std::map<uint64_t, const Present*> diskById;
        for (const Present& p : present)
            diskById[p.db.ThisDisk()->id] = &p;

        for (const Present& p : present) {
            const ldm::DbDisk& me = *p.db.ThisDisk();
            CDisk disk;
            disk.id = base | me.id;
            disk.newForm = true;
            disk.kind = DiskDynamic;
            disk.bytesPerSector = kSector;
            disk.bytesPerTrack = kBytesPerTrack;
            disk.bytesPerCylinder = kBytesPerCylinder;
            disk.number = diskNumber++;
            disk.name = Wide(p.path);
            // the disk's extents in its data area, and the free space between them
            std::vector<CRegion> extents;
            uint64_t used = 0;
            // The partition list covers the whole group; only the extents on this disk are taken.
            for (const ldm::DbPartition& part : group.partitions) {
                if (part.diskId != me.id)
                    continue;
                CRegion r;
                r.newForm = true;
                r.id = base | part.id;
                r.diskId = disk.id;
                const auto volume = volumeOfComponent.find(part.componentId);
                // An extent whose component is unknown gets volume 0 and file system 0 but still
                // occupies its space.
                r.volumeId = volume == volumeOfComponent.end() ? 0 : base | volume->second;
                r.fileSystemId = r.volumeId ? r.volumeId + kFileSystemIds : 0;
                // Extents count from the start of the disk's data area: with dataStart 63 and
                // start 100 the region begins at 163 * 512 = 83456.
                r.start = (p.db.dataStart + part.start) * kSector;
                r.length = part.size * kSector;
                r.regionType = RegionDynamicExtent;
                r.text = Wide(part.name);
                used += r.length;
                extents.push_back(r);
            }
            // The walk for free space below needs the extents in order of their start.
            std::sort(
                extents.begin(), extents.end(), [](const CRegion& a, const CRegion& b) { return a.start < b.start; });
            auto& list = regions_[disk.id];
            uint64_t at = p.db.dataStart * kSector, freeId = 0;
            const uint64_t end = (p.db.dataStart + p.db.dataSize) * kSector;
            // Adds one free region and ignores an empty range. Bit 39 keeps its id apart from
            // database ids below that bit; the disk number from bit 20 and a running count keep
            // free regions distinct among themselves.
            auto addFree = [&](uint64_t from, uint64_t to) {
                if (to <= from)
                    return;
                CRegion f;
                f.newForm = true;
                f.id = base | (uint64_t(1) << 39) | (uint64_t(diskNumber) << 20) | ++freeId;
                f.diskId = disk.id;
                f.start = from;
                f.length = to - from;
                f.regionType = RegionFreeSpace;
                list.push_back(records::Region(f));
            };
            // Fills each gap before listing the extent behind it. In a data area from 0 to 100
            // with extents 10-30 and 30-50, the free regions are 0-10 and, from the call after the
            // loop, 50-100.
            for (const CRegion& r : extents) {
                addFree(at, r.start);
                list.push_back(records::Region(r));
                // The maximum keeps the position from moving back when an extent ends before an
                // earlier one.
                at = std::max(at, r.start + r.length);
            }
            addFree(at, end);
            // Guards the unsigned subtraction: extents that add up to more than the data area give
            // 0.
            disk.freeSpace = p.db.dataSize * kSector > used ? p.db.dataSize * kSector - used : 0;
            disks_.push_back(records::Disk(disk));
        }

        // Volumes come from the group's database, so one whose disks are absent is still listed.
        for (const ldm::DbVolume& v : group.volumes) {
            CVolume volume;
            volume.id = base | v.id;
            volume.kind = 4; // dynamic volume
            volume.layout = ServiceLayout(group.LayoutOf(v));
            volume.size = v.size * kSector;
            // Must use the same formula as the regions above, or they would point to a file system
            // that does not exist.
            volume.fileSystemId = volume.id + kFileSystemIds;
            volumes_.push_back(records::Volume(volume));
            // the device ldmtool maps the volume to
            deviceNames_[volume.id] = Wide("/dev/mapper/ldm_vol_" + group.groupName + "_" + v.name);
            CFileSystem fs;
            fs.id = volume.fileSystemId;
            fs.holderId = volume.id;
            // any present extent at the volume's start (each mirror has one)
            for (const ldm::DbPartition& part : group.PartitionsOf(v)) {
                const auto holder = diskById.find(part.diskId);
                // Only an extent at volume offset 0 on a present disk can show the head of the
                // file system. Striping with parity is never probed, so its name stays empty.
                if (part.volumeOffset != 0 || holder == diskById.end()
                    || group.LayoutOf(v) == ldm::VolumeLayout::StripedWithParity)
                    continue;
                fs.text = FileSystemName(
                    holder->second->path, (holder->second->db.dataStart + part.start) * kSector, volume.size);
                break;
            }
            fileSystems_.push_back(records::FileSystem(fs));
            // the letter the volume asks for, when no other volume took it first
            if (v.driveHint.size() >= 1 && std::isalpha(static_cast<unsigned char>(v.driveHint[0]))) {
                // Only the first character of the hint counts, so "e:" asks for E.
                const uint16_t letter = uint16_t(std::toupper(static_cast<unsigned char>(v.driveHint[0])));
                // The list of taken letters spans all groups, so a later volume wanting the same
                // letter gets none.
                if (std::find(lettersTaken.begin(), lettersTaken.end(), letter) == lettersTaken.end()) {
                    lettersTaken.push_back(letter);
                    CDriveLetter l;
                    l.letter = letter;
                    l.holderId = volume.id;
                    l.inUse = 1;
                    letters_.push_back(records::DriveLetter(l));
                }
            }
        }
    }
    return ldm::ERROR_SUCCESS;
}

uint32_t LdmDatabaseService::Call(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer)
{
    std::lock_guard<std::mutex> g(lock_);
    // Cleared up front so that a refused call returns no old bytes.
    answer.clear();
    const auto list = [&answer](const std::vector<std::vector<uint8_t>>& items) {
        for (const auto& i : items)
            ldm::AppendRecord(answer, i);
        return ldm::ERROR_SUCCESS;
    };
    uint64_t id = 0;
    // Methods that need an object have its id in the first eight bytes. Shorter arguments leave 0,
    // which matches no disk or volume.
    if (arguments.size() >= 8)
        id = rtl::GetLe64(arguments.data());
    switch (method) {
    case kEnumDisks:
        return list(disks_);
    case kEnumRegions: {
        const auto found = regions_.find(id);
        // An unknown disk is not an error: the call succeeds with an empty list.
        return found == regions_.end() ? ldm::ERROR_SUCCESS : list(found->second);
    }
    case kEnumVolumes:
        return list(volumes_);
    case kEnumVolumesAgain:
    case kEnumPaths:
        return ldm::ERROR_SUCCESS; // no further volumes, no folder mounts
    case kVolumeName: {
        const auto found = deviceNames_.find(id);
        if (found == deviceNames_.end())
            return 1168; // not found
        // The name goes out as bare UTF-16 units, two bytes each, with neither a count nor a
        // terminator.
        const auto* p = reinterpret_cast<const uint8_t*>(found->second.data());
        answer.assign(p, p + found->second.size() * 2);
        return ldm::ERROR_SUCCESS;
    }
    case kEnumFileSystems:
        return list(fileSystems_);
    case kEnumLetters:
        return list(letters_);
    case kPrepare:
    case kRefreshSecond:
    case kSignOff:
        return ldm::ERROR_SUCCESS;
    case kRefreshFirst:
        // lock_ is already held, as Read requires. After a failed refresh the lists are empty.
        return Read() == ldm::ERROR_SUCCESS ? ldm::ERROR_SUCCESS : ldm::ERROR_NOT_SUPPORTED;
    default:
        return ldm::ERROR_NOT_SUPPORTED; // this service changes nothing
    }
}

} // namespace volumeclient
