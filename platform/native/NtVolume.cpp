/*
 * Answers volume queries, file-system controls and device controls on a handle by turning them
 * into Linux calls or into facts parsed from the disk. An entry point resolves the handle with
 * AsFile, lets a helper produce a status and a byte count, and hands both to Complete for the
 * caller's status block. The size and name helpers try the facts found by FileObject::Probe first,
 * then the raw device or window, then the host file system that holds the open file. Probe
 * results, the bitmap and the exclusive lock stay on the FileObject, so later calls on the same
 * handle build on them. Device controls pass through a process-wide handler table under a mutex,
 * then AnswerDiskControl, then the built-in answers.
 */
#include "platform/native/BlockDevice.h"
#include "platform/native/DeviceNamespace.h"
#include "platform/native/NtFileInternal.h"
#include "platform/native/StatusFromErrno.h"

#include <algorithm>
#include <blkid/blkid.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/hdreg.h>
#include <mutex>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace native {

using namespace detail;

namespace {

// Maps the f_type magic of statfs to a name. ext2, ext3 and ext4 share the magic 0xEF53, so all
// three come back as EXT4.
std::string FsNameOfHost(long type)
{
    // The unsigned cast keeps magics with the top bit set, such as 0x9123683E, comparable where
    // long has 32 bits.
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53:
        return "EXT4";
    case 0x58465342:
        return "XFS";
    case 0x9123683E:
        return "BTRFS";
    case 0x01021994:
        return "TMPFS";
    case 0x4d44:
        return "FAT";
    case 0x5346544e:
        return "NTFS";
    case 0x65735546:
        return "FUSEBLK";
    case 0x794c7630:
        return "OVERLAY";
    default:
        return "UNKNOWN";
    }
}

// Guards g_ioControls; hold it for every read or change of the table.
std::mutex g_ioControlLock;
// An entry takes a code when (code & mask) == value, so one entry can cover a range: mask
// 0xFFFF0000 with value 0x00070000 takes 0x00070000 to 0x0007FFFF. A value with bits outside its
// mask matches nothing.
struct IoControlEntry
{
    uint32_t mask, value;
    IoControlHandler handler;
};
std::vector<IoControlEntry> g_ioControls;

// The first match in table order wins. The handler is copied out, so the caller runs it after the
// lock is released and the table may change meanwhile.
bool FindIoControl(uint32_t code, IoControlHandler& handler)
{
    std::lock_guard<std::mutex> g(g_ioControlLock);
    for (const auto& e : g_ioControls)
        if ((code & e.mask) == e.value) {
            handler = e.handler;
            return true;
        }
    return false;
}

} // namespace

// Installs a handler for a mask and value pair, replacing an earlier one for the same pair. The
// new entry goes to the end, so where masks overlap, older entries are matched first. An empty
// handler only removes the pair.
void RegisterIoControl(uint32_t codeMask, uint32_t codeValue, IoControlHandler handler)
{
    std::lock_guard<std::mutex> g(g_ioControlLock);
    for (auto it = g_ioControls.begin(); it != g_ioControls.end(); ++it)
        if (it->mask == codeMask && it->value == codeValue) {
            // The erase invalidates the iterator, so the loop must stop here. One removal is
            // enough because a pair is never stored twice.
            g_ioControls.erase(it);
            break;
        }
    if (handler)
        g_ioControls.push_back({ codeMask, codeValue, std::move(handler) });
}

namespace {

// Counts are in allocation units; bytes are units * sectorsPerUnit * bytesPerSector. available is
// what an ordinary caller may use, actualAvailable is all free space.
struct VolumeSizes
{
    uint64_t total, available, actualAvailable;
    uint32_t sectorsPerUnit, bytesPerSector;
};

// Fills v from the first source that applies; on failure v is not filled and the errno is returned
// as a status.
NTSTATUS SizesOf(FileObject* f, VolumeSizes& v)
{
    f->Probe();
    if (f->isFs) {
        v.total = f->facts.totalUnits;
        v.sectorsPerUnit = f->facts.sectorsPerUnit;
        v.bytesPerSector = f->facts.bytesPerSector;
        if (f->facts.type == fs::FsType::Ext2 || f->facts.type == fs::FsType::Ext3
            || f->facts.type == fs::FsType::Ext4) {
            // The ext types use the free count already held in the facts, which spares loading a
            // bitmap.
            v.available = f->facts.freeUnitsHint;
        } else {
            // Set bits are used units, so 1000 units with 600 bits set leave 400 free. The
            // returned status needs no check: when loading fails, Bitmap fills the map with ones,
            // and the volume reports no free space.
            f->Bitmap();
            v.available = v.total - fs::CountSetBits(f->bitmap, v.total);
        }
        v.actualAvailable = v.available;
        return STATUS_SUCCESS;
    }
    if (f->isBlock || f->window) {
        // Without a readable file system a unit is one logical sector and nothing counts as free.
        // A 1 GiB device with 512-byte sectors gives 2097152 units.
        uint32_t bps = f->LogicalSectorSize();
        v.total = f->Size() / bps;
        v.available = v.actualAvailable = 0;
        v.sectorsPerUnit = 1;
        v.bytesPerSector = bps;
        return STATUS_SUCCESS;
    }
    struct statvfs sv
    {
    };
    if (fstatvfs(f->fd, &sv) != 0)
        return StatusFromErrno(errno);
    // statvfs counts blocks in f_frsize units; f_bsize stands in only when that field is zero.
    uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    v.bytesPerSector = 512;
    // Sectors are always stated as 512 bytes here, so a 4096-byte block becomes 8 sectors per
    // unit.
    v.sectorsPerUnit = static_cast<uint32_t>(unit >= 512 ? unit / 512 : 1);
    v.total = sv.f_blocks;
    // f_bavail leaves out the blocks reserved for privileged users, while f_bfree includes them.
    v.available = sv.f_bavail;
    v.actualAvailable = sv.f_bfree;
    return STATUS_SUCCESS;
}

// The name of a file system the readers do not know, from libblkid: "CDFS" for ISO 9660,
// "UDF", the probe's own name for others, "RAW" when the device holds no signature.
std::string OtherFileSystemName(FileObject* f)
{
    // This stays the answer when the probe cannot be created, cannot be set up or finds nothing
    // definite.
    std::string name = "RAW";
    blkid_probe probe = blkid_new_probe();
    if (!probe)
        return name;
    // The probe is limited to the object's own range, so a partition window is examined from its
    // base and not from the start of the disk.
    if (blkid_probe_set_device(probe, f->fd, static_cast<blkid_loff_t>(f->base), static_cast<blkid_loff_t>(f->Size()))
        == 0) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
        const char* type = nullptr;
        // blkid_do_safeprobe returns 0 only for a single clear result; no signature and
        // conflicting signatures both leave the name at RAW.
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "TYPE", &type, nullptr) == 0 && type) {
            // The looked-up value belongs to the probe, so it is copied before blkid_free_probe.
            const std::string t = type;
            name = t == "iso9660" ? "CDFS" : t == "udf" ? "UDF" : t;
        }
    }
    blkid_free_probe(probe);
    return name;
}

// Returns the file system name and, through the optional pointers, its serial and label. The label
// is written only when the file system was parsed, and the serial is left alone if fstatfs fails,
// so callers must initialize both.
std::string FsNameOf(FileObject* f, uint32_t* serial, std::u16string* label)
{
    f->Probe();
    if (f->isFs) {
        if (serial)
            *serial = f->facts.serial;
        if (label)
            *label = f->Label();
        return f->facts.name;
    }
    if (f->isBlock || f->window) {
        if (serial)
            *serial = 0;
        return OtherFileSystemName(f);
    }
    struct statfs sf
    {
    };
    if (fstatfs(f->fd, &sf) != 0)
        return "UNKNOWN";
    if (serial) {
        uint32_t v;
        // f_fsid is an opaque structure; copying its first four bytes gives a 32-bit serial
        // without depending on its member names.
        std::memcpy(&v, &sf.f_fsid, sizeof v);
        *serial = v;
    }
    return FsNameOfHost(sf.f_type);
}

// Sets the device type and returns whether the medium is removable. Only block devices are looked
// up; other objects are reported as fixed disks.
bool IsRemovable(FileObject* f, uint32_t* deviceType)
{
    *deviceType = FILE_DEVICE_DISK;
    if (!f->isBlock)
        return false;
    struct stat st
    {
    };
    fstat(f->fd, &st);
    char link[512];
    // This sysfs entry is a link to the device's folder, found by number, so the path used to open
    // the device does not matter.
    std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    ssize_t n = readlink(sys.c_str(), link, sizeof link - 1);
    std::string disk;
    if (n > 0) {
        // readlink does not terminate its result; the byte held back from the buffer size leaves
        // room for this zero.
        link[n] = 0;
        std::string l = link;
        // a partition's parent folder is its disk
        auto slash = l.rfind('/');
        std::string name = slash == std::string::npos ? l : l.substr(slash + 1);
        disk = name;
        // The kernel provides the "partition" attribute only for partitions. For a link ending in
        // "block/sda/sda1" the name is "sda1", the attribute exists and the disk becomes "sda";
        // for "block/sr0" it stays "sr0".
        if (access((sys + "/partition").c_str(), F_OK) == 0 && slash != std::string::npos) {
            std::string parent = l.substr(0, slash);
            auto s2 = parent.rfind('/');
            disk = s2 == std::string::npos ? parent : parent.substr(s2 + 1);
        }
    }
    // A prefix test for optical drives. If the link could not be read, disk is empty and the
    // decision falls to DeviceRemovable.
    if (disk.rfind("sr", 0) == 0) {
        *deviceType = FILE_DEVICE_CD_ROM;
        return true;
    }
    return DeviceRemovable(st.st_rdev);
}

// Copies a fixed-size answer whole or not at all. When the buffer is too short, *n keeps the
// caller's value, which is 0 in the query function.
template<class T> NTSTATUS Put(void* out, uint32_t length, const T& value, uint64_t* n)
{
    if (length < sizeof(T))
        return STATUS_INFO_LENGTH_MISMATCH;
    std::memcpy(out, &value, sizeof(T));
    *n = sizeof(T);
    return STATUS_SUCCESS;
}

// a fixed part followed by a UTF-16 text; too small for the text: its start and
// STATUS_BUFFER_OVERFLOW
NTSTATUS PutWithText(
    void* out, uint32_t length, const void* fixed, size_t fixedSize, const std::u16string& text, uint64_t* n)
{
    if (length < fixedSize)
        return STATUS_INFO_LENGTH_MISMATCH;
    std::memcpy(out, fixed, fixedSize);
    size_t bytes = text.size() * 2;
    size_t room = length - fixedSize;
    // Rounds down to whole UTF-16 units. With a 12-byte fixed part, a 17-byte buffer and the text
    // "NTFS", room is 5, copy is 4, "NT" is stored and *n becomes 16 with an overflow status.
    size_t copy = std::min(bytes, room) & ~size_t(1);
    std::memcpy(static_cast<uint8_t*>(out) + fixedSize, text.data(), copy);
    *n = fixedSize + copy;
    return copy < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

} // namespace

// Answers one information class. A bad handle or a null buffer returns before the status block is
// touched; all later results, errors included, pass through Complete.
NTSTATUS NtQueryVolumeInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* info, uint32_t length, uint32_t cls)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!info)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS s = STATUS_SUCCESS;
    uint64_t n = 0;
    switch (cls) {
    case FileFsSizeInformation:
    case FileFsFullSizeInformation: {
        VolumeSizes v {};
        s = SizesOf(f, v);
        if (s != STATUS_SUCCESS)
            break;
        // The two classes share one calculation; the full form adds the free count that ignores
        // the caller's limit.
        if (cls == FileFsSizeInformation)
            s = Put(info, length,
                FILE_FS_SIZE_INFORMATION { int64_t(v.total), int64_t(v.available), v.sectorsPerUnit, v.bytesPerSector },
                &n);
        else
            s = Put(info, length,
                FILE_FS_FULL_SIZE_INFORMATION { int64_t(v.total), int64_t(v.available), int64_t(v.actualAvailable),
                    v.sectorsPerUnit, v.bytesPerSector },
                &n);
        break;
    }
    case FileFsDeviceInformation: {
        FILE_FS_DEVICE_INFORMATION d {};
        // IsRemovable also fills d.DeviceType, which the next test reads, so this call must come
        // first.
        d.Characteristics = IsRemovable(f, &d.DeviceType) ? FILE_REMOVABLE_MEDIA : 0;
        if (d.DeviceType == FILE_DEVICE_CD_ROM)
            d.Characteristics = FILE_REMOVABLE_MEDIA;
        // floppies and CD/DVD drives of the catalog; plain files are disks only in a fixture catalog
        const bool candidate
            = !f->window && !f->isDir && !f->inner && (f->isBlock || std::getenv("HALVARD_DEVICE_CATALOG") != nullptr);
        // A catalog entry for a whole disk (partition 0) overrides the answer above. A floppy
        // keeps its device type and gains the diskette flag, while a CD-ROM changes the type as
        // well.
        if (DeviceTarget t; candidate && DeviceNamespace::Describe(f->path, t) && t.partition == 0) {
            if (t.disk.isFloppy)
                d.Characteristics = FILE_REMOVABLE_MEDIA | FILE_FLOPPY_DISKETTE;
            else if (t.disk.isCdRom)
                d.DeviceType = FILE_DEVICE_CD_ROM, d.Characteristics = FILE_REMOVABLE_MEDIA;
        }
        s = Put(info, length, d, &n);
        break;
    }
    case FileFsAttributeInformation: {
        std::string name = FsNameOf(f, nullptr, nullptr);
        // Widens byte by byte, which is correct for ASCII names only.
        std::u16string wide(name.begin(), name.end());
        FILE_FS_ATTRIBUTE_INFORMATION a {};
        a.FileSystemAttributes = 0x3; // case-sensitive search, case-preserved names
        a.MaximumComponentNameLength = 255;
        // The full length in bytes, even when PutWithText cuts the name, so the caller can work
        // out the buffer size it needs.
        a.FileSystemNameLength = static_cast<uint32_t>(wide.size() * 2);
        s = PutWithText(info, length, &a, offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName), wide, &n);
        break;
    }
    case FileFsVolumeInformation: {
        uint32_t serial = 0;
        std::u16string label;
        // Called for the serial and label; the name is dropped. It also runs Probe, which settles
        // the isFs test below.
        FsNameOf(f, &serial, &label);
        FILE_FS_VOLUME_INFORMATION vi {};
        vi.VolumeSerialNumber = serial;
        vi.VolumeCreationTime = f->isFs ? f->facts.creationTime : 0;
        vi.VolumeLabelLength = static_cast<uint32_t>(label.size() * 2);
        s = PutWithText(info, length, &vi, offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel), label, &n);
        break;
    }
    default:
        s = STATUS_INVALID_PARAMETER;
    }
    return Complete(iosb, s, n);
}

// Refuses every information class on a file handle, without looking at the data.
NTSTATUS NtSetVolumeInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void*, uint32_t, uint32_t)
{
    if (!AsFile(h))
        return STATUS_INVALID_HANDLE;
    // labels are written by the label tools of the format layer
    return Complete(iosb, STATUS_NOT_SUPPORTED);
}

namespace {

// Takes exclusive use of the volume, once per file object: a second request on the same handle is
// denied until ReleaseExclusive runs.
NTSTATUS LockVolume(FileObject* f)
{
    if (f->HasExclusive())
        return STATUS_ACCESS_DENIED;
    if (f->isBlock) {
        // On a block device, O_EXCL without O_CREAT makes the open fail while the device is
        // mounted or held exclusively elsewhere. The descriptor itself is the lock, so it stays
        // open in exclusiveFd.
        int fd = open(f->path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd < 0)
            return StatusFromErrno(errno);
        f->exclusiveFd = fd;
        return STATUS_SUCCESS;
    }
    // Anything else gets an advisory flock, which only holds off others that use flock. LOCK_NB
    // reports a conflict at once instead of waiting.
    if (flock(f->fd, LOCK_EX | LOCK_NB) != 0)
        return StatusFromErrno(errno);
    f->flocked = true;
    return STATUS_SUCCESS;
}

NTSTATUS VolumeBitmap(FileObject* f, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* n)
{
    f->Probe();
    if (!f->isFs && !f->isBlock)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (!in || inLength < 8 || !out || outLength < offsetof(VOLUME_BITMAP_BUFFER, Buffer))
        return STATUS_INVALID_PARAMETER;
    if (!f->isFs && f->isBlock && !f->bitmapLoaded) {
        // a volume whose file system we cannot read: every cluster counts as used
        f->facts.totalUnits = f->Size() / f->LogicalSectorSize();
        // Marks the map as present so that Bitmap() below returns it and does not ask the
        // file-system reader for a volume it has no facts about.
        f->bitmapLoaded = true;
        try {
            f->bitmap.assign((f->facts.totalUnits + 7) / 8, 0xFF);
        } catch (...) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    NTSTATUS s = f->Bitmap();
    if (s != STATUS_SUCCESS)
        return s;
    int64_t start;
    std::memcpy(&start, in, 8);
    if (start < 0)
        return STATUS_INVALID_PARAMETER;
    uint64_t total = f->facts.totalUnits;
    // Rounds the start down to a byte boundary so the map can be copied without shifting bits.
    // With 1000 clusters and start 21, first is 16, BitmapSize is 984 and 123 bytes are copied
    // from byte 2.
    uint64_t first = static_cast<uint64_t>(start) & ~uint64_t(7);
    if (first >= total && total > 0)
        return STATUS_INVALID_PARAMETER;
    auto* vb = static_cast<VOLUME_BITMAP_BUFFER*>(out);
    vb->StartingLcn = static_cast<int64_t>(first);
    // Counts all clusters from first to the end, not just those that fit. After an overflow the
    // caller continues at StartingLcn plus 8 times the bytes received.
    vb->BitmapSize = static_cast<int64_t>(total - first);
    uint64_t bytes = (total - first + 7) / 8;
    uint64_t room = outLength - offsetof(VOLUME_BITMAP_BUFFER, Buffer);
    uint64_t copy = std::min(bytes, room);
    std::memcpy(vb->Buffer, f->bitmap.data() + first / 8, copy);
    *n = offsetof(VOLUME_BITMAP_BUFFER, Buffer) + copy;
    return copy < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

// Runs of a regular file from FIEMAP: clusters are the host file system's blocks,
// logical cluster numbers count from the start of its device.
NTSTATUS FiemapRuns(FileObject* f, std::vector<RETRIEVAL_POINTERS_EXTENT>& runs, uint64_t& clusters)
{
    struct statvfs sv
    {
    };
    if (fstatvfs(f->fd, &sv) != 0)
        return StatusFromErrno(errno);
    uint64_t cs = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    uint64_t size = f->Size();
    // Rounds up, so 10000 bytes in 4096-byte clusters make 3.
    clusters = (size + cs - 1) / cs;
    // all extents of the file
    std::vector<fiemap_extent> extents;
    uint64_t from = 0;
    // Reads the extent map in batches of 256, each starting where the last extent of the previous
    // batch ended.
    for (;;) {
        constexpr unsigned kBatch = 256;
        // The request is a header followed directly by its extent array, so both live in one
        // zeroed block.
        std::vector<uint8_t> mem(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
        auto* fm = reinterpret_cast<fiemap*>(mem.data());
        fm->fm_start = from;
        fm->fm_length = ~0ULL - from;
        // Flushes the file first, so data still waiting for allocation has its place on disk when
        // the map is read.
        fm->fm_flags = FIEMAP_FLAG_SYNC;
        fm->fm_extent_count = kBatch;
        if (ioctl(f->fd, FS_IOC_FIEMAP, fm) != 0)
            return StatusFromErrno(errno);
        // An empty file, or nothing but a hole after from, yields no extents and no LAST flag, so
        // this ends the loop.
        if (fm->fm_mapped_extents == 0)
            break;
        bool last = false;
        for (unsigned i = 0; i < fm->fm_mapped_extents; ++i) {
            extents.push_back(fm->fm_extents[i]);
            if (fm->fm_extents[i].fe_flags & FIEMAP_EXTENT_LAST)
                last = true;
        }
        if (last)
            break;
        const auto& e = fm->fm_extents[fm->fm_mapped_extents - 1];
        from = e.fe_logical + e.fe_length;
    }
    // runs in clusters: holes get logical cluster -1
    uint64_t vcn = 0;
    // vcn is the first cluster not yet described. With 4096-byte clusters and a 5-cluster file,
    // extents of 2 clusters at physical cluster 100 and of 1 cluster at offset 16384, physical
    // cluster 200, give the runs {2, 100}, {4, -1}, {5, 200}. The first number is the cluster
    // after the run.
    for (const auto& e : extents) {
        // These extents have no whole clusters to point at. The gap they leave is later reported
        // as a run with cluster -1.
        if (e.fe_flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_UNKNOWN))
            continue;
        uint64_t first = e.fe_logical / cs;
        uint64_t next = (e.fe_logical + e.fe_length + cs - 1) / cs;
        if (next > clusters)
            next = clusters;
        // Skips an extent that is already covered or lies wholly past the end of the file; runs
        // must keep growing.
        if (next <= vcn)
            continue;
        if (first > vcn)
            runs.push_back({ static_cast<int64_t>(first), -1 });
        // If rounding makes this extent overlap the previous run, the physical start moves forward
        // by the clusters already covered.
        uint64_t lcn = e.fe_physical / cs + (first < vcn ? vcn - first : 0);
        runs.push_back({ static_cast<int64_t>(next), static_cast<int64_t>(lcn) });
        vcn = next;
    }
    // Covers a hole at the end, so the last run always reaches the file's cluster count.
    if (vcn < clusters)
        runs.push_back({ static_cast<int64_t>(clusters), -1 });
    return STATUS_SUCCESS;
}

// Runs of a file inside an unmounted volume, in the volume's clusters.
NTSTATUS InnerRuns(FileObject* f, std::vector<RETRIEVAL_POINTERS_EXTENT>& runs, uint64_t& clusters)
{
    // A cluster size of zero means the facts give no geometry, and the division below depends on
    // it.
    uint64_t cs = uint64_t(f->facts.sectorsPerUnit) * f->facts.bytesPerSector;
    if (cs == 0)
        return STATUS_INVALID_PARAMETER;
    std::vector<fs::InnerExtent> extents;
    NTSTATUS s = f->inner->Extents(f->innerPath, extents);
    if (s != STATUS_SUCCESS)
        return s;
    clusters = (f->innerEntry.size + cs - 1) / cs;
    uint64_t vcn = 0;
    for (const auto& e : extents) {
        // Extents may reach past the file's size; those are dropped or cut so the runs end at
        // clusters. The loop relies on extents in ascending order.
        if (e.vcn >= clusters)
            break;
        uint64_t next = std::min(e.vcn + e.count, clusters);
        if (e.vcn > vcn)
            runs.push_back({ static_cast<int64_t>(e.vcn), -1 });
        // Any negative cluster number from the reader becomes -1, the one mark used for holes.
        runs.push_back({ static_cast<int64_t>(next), e.lcn < 0 ? -1 : e.lcn });
        vcn = next;
    }
    if (vcn < clusters)
        runs.push_back({ static_cast<int64_t>(clusters), -1 });
    return STATUS_SUCCESS;
}

// Retrieval pointers of a file: from FIEMAP on a mounted file system, from the file
// system's own structures inside an unmounted volume.
NTSTATUS RetrievalPointers(FileObject* f, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* n)
{
    if (f->isDir || (f->isBlock && !f->inner))
        return STATUS_INVALID_PARAMETER;
    if (!in || inLength < 8 || !out || outLength < offsetof(RETRIEVAL_POINTERS_BUFFER, Extents))
        return STATUS_INVALID_PARAMETER;
    int64_t startVcn;
    std::memcpy(&startVcn, in, 8);
    std::vector<RETRIEVAL_POINTERS_EXTENT> runs;
    uint64_t clusters = 0;
    NTSTATUS s = f->inner ? InnerRuns(f, runs, clusters) : FiemapRuns(f, runs, clusters);
    if (s != STATUS_SUCCESS)
        return s;
    // An empty file has no clusters, so even start 0 ends here.
    if (startVcn < 0 || static_cast<uint64_t>(startVcn) >= clusters)
        return STATUS_END_OF_FILE;

    // from the starting cluster on
    size_t i = 0;
    // Once the loop stops, prev is the first cluster of run i, the run that holds startVcn.
    uint64_t prev = 0;
    while (i < runs.size() && static_cast<uint64_t>(runs[i].NextVcn) <= static_cast<uint64_t>(startVcn)) {
        prev = static_cast<uint64_t>(runs[i].NextVcn);
        ++i;
    }
    auto* rp = static_cast<RETRIEVAL_POINTERS_BUFFER*>(out);
    rp->StartingVcn = startVcn;
    rp->Reserved = 0;
    size_t room = (outLength - offsetof(RETRIEVAL_POINTERS_BUFFER, Extents)) / sizeof(RETRIEVAL_POINTERS_EXTENT);
    size_t count = 0;
    for (; i < runs.size() && count < room; ++i, ++count) {
        RETRIEVAL_POINTERS_EXTENT r = runs[i];
        // Only the first run returned can begin before startVcn. For the run {2, 100} and start 1,
        // prev is 0 and the reported cluster is 101. Holes keep -1.
        if (r.Lcn != -1 && count == 0 && static_cast<uint64_t>(startVcn) > prev)
            r.Lcn += startVcn - static_cast<int64_t>(prev); // starts inside this run
        std::memcpy(reinterpret_cast<uint8_t*>(rp->Extents) + count * sizeof r, &r, sizeof r);
    }
    rp->ExtentCount = static_cast<uint32_t>(count);
    *n = offsetof(RETRIEVAL_POINTERS_BUFFER, Extents) + count * sizeof(RETRIEVAL_POINTERS_EXTENT);
    // Overflow means runs are left; the caller asks again with the last NextVcn as its start.
    return i < runs.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

} // namespace

// Handles the volume lock, the bitmap and the file layout. Locking comes first in the sequence,
// because dismount succeeds only while this handle holds the lock.
NTSTATUS NtFsControlFile(
    HANDLE h, IO_STATUS_BLOCK* iosb, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    NTSTATUS s;
    uint64_t n = 0;
    // An object inside an unmounted volume shares the volume's descriptor, so a lock or bitmap
    // request here would act on the whole volume.
    if (f->inner && code != FSCTL_GET_RETRIEVAL_POINTERS)
        return Complete(iosb, STATUS_INVALID_PARAMETER);
    switch (code) {
    case FSCTL_LOCK_VOLUME:
        s = LockVolume(f);
        break;
    case FSCTL_UNLOCK_VOLUME:
        if (!f->HasExclusive()) {
            s = STATUS_NOT_LOCKED;
        } else {
            f->ReleaseExclusive();
            s = STATUS_SUCCESS;
        }
        break;
    case FSCTL_DISMOUNT_VOLUME:
        // nothing is unmounted here: only a volume held exclusively (so not mounted)
        // counts as dismounted
        s = f->HasExclusive() ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
        break;
    case FSCTL_ALLOW_EXTENDED_DASD_IO:
        // Accepted without any effect on the object.
        s = STATUS_SUCCESS;
        break;
    case FSCTL_GET_VOLUME_BITMAP:
        s = VolumeBitmap(f, in, inLength, out, outLength, &n);
        break;
    case FSCTL_GET_RETRIEVAL_POINTERS:
        s = RetrievalPointers(f, in, inLength, out, outLength, &n);
        break;
    default:
        s = STATUS_INVALID_DEVICE_REQUEST;
    }
    return Complete(iosb, s, n);
}

// Offers a control code to each layer in turn; the first that takes it decides the status and byte
// count. Handles that are not files answer through their own IoControl.
NTSTATUS NtDeviceIoControlFile(
    HANDLE h, IO_STATUS_BLOCK* iosb, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength)
{
    if (!IsValidHandle(h))
        return STATUS_INVALID_HANDLE;
    NTSTATUS s;
    uint64_t n = 0;
    FileObject* f = AsFile(h);
    if (!f) {
        // an object another layer provides
        s = h->IoControl(code, in, inLength, out, outLength, &n);
        return Complete(iosb, s, n);
    }
    IoControlHandler handler;
    // Geometry and length requests bypass the registered handlers, so a broad mask cannot capture
    // them.
    if (code != IOCTL_DISK_GET_DRIVE_GEOMETRY && code != IOCTL_DISK_GET_LENGTH_INFO && FindIoControl(code, handler)) {
        s = handler(f->path, f->isBlock, f->fd, code, in, inLength, out, outLength, &n);
        return Complete(iosb, s, n);
    }
    // A true result means s has been set; codes it declines reach the switch below.
    if (AnswerDiskControl(f, code, in, inLength, out, outLength, &n, s))
        return Complete(iosb, s, n);
    switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
        if (f->isDir) {
            s = STATUS_INVALID_DEVICE_REQUEST;
            break;
        }
        DISK_GEOMETRY g {};
        g.BytesPerSector = f->LogicalSectorSize();
        // Conventional geometry, kept when the driver reports none or reports zeros, which would
        // also break the division below.
        g.TracksPerCylinder = 255;
        g.SectorsPerTrack = 63;
        hd_geometry hg {};
        if (f->isBlock && ioctl(f->fd, HDIO_GETGEO, &hg) == 0 && hg.heads && hg.sectors) {
            g.TracksPerCylinder = hg.heads;
            g.SectorsPerTrack = hg.sectors;
        }
        uint32_t type = 0;
        // 11 stands for removable and 12 for fixed media; the device type is not needed here.
        g.MediaType = IsRemovable(f, &type) ? 11 : 12;
        // Drops a partial last cylinder: 1 GiB at 255 * 63 * 512 = 8225280 bytes per cylinder
        // gives 130. Use the length request for the exact size.
        g.Cylinders
            = static_cast<int64_t>(f->Size() / (uint64_t(g.TracksPerCylinder) * g.SectorsPerTrack * g.BytesPerSector));
        if (!out || outLength < sizeof g) {
            s = STATUS_BUFFER_TOO_SMALL;
            break;
        }
        std::memcpy(out, &g, sizeof g);
        n = sizeof g;
        s = STATUS_SUCCESS;
        break;
    }
    case IOCTL_DISK_GET_LENGTH_INFO: {
        if (f->isDir) {
            s = STATUS_INVALID_DEVICE_REQUEST;
            break;
        }
        if (!out || outLength < 8) {
            s = STATUS_BUFFER_TOO_SMALL;
            break;
        }
        // For a partition window this is the window's length, not that of the disk behind it.
        int64_t len = static_cast<int64_t>(f->Size());
        std::memcpy(out, &len, 8);
        n = 8;
        s = STATUS_SUCCESS;
        break;
    }
    default:
        (void)in;
        (void)inLength;
        s = STATUS_INVALID_DEVICE_REQUEST;
    }
    return Complete(iosb, s, n);
}

} // namespace native
