/*
 * Opens, reads, writes, queries and deletes files in the shape of the native calls over POSIX
 * descriptors. An object name becomes a Linux path or a device target, and OpenObject turns that
 * into a FileObject, whose descriptor, position and partition window the later calls use. Paths
 * that lead into an image file or block device go to OpenInner instead, which attaches a read-only
 * volume reader. Pinned readers and registered device names live in two global maps, each under
 * its own mutex. Several argument checks return without going through Complete, so callers should
 * go by the returned status.
 */
#include "platform/native/DeviceNamespace.h"
#include "platform/native/MountManager.h"
#include "platform/native/NtFileInternal.h"
#include "platform/native/StatusFromErrno.h"
#include "platform/rtl/Utf.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/uio.h>

namespace native {

namespace detail {

// Length counts bytes, hence the division by 2, and the text needs no terminator. A null name or
// buffer gives an empty string, which the name lookups then refuse.
std::u16string FromCounted(const UNICODE_STRING* name)
{
    if (!name || !name->Buffer)
        return {};
    return std::u16string(name->Buffer, name->Length / 2);
}

// 11644473600 is the number of seconds from 1601 to 1970. One second and 500 ns after the Unix
// epoch becomes 11644473601 * 10000000 + 5 = 116444736010000005.
int64_t NtTime(const timespec& t)
{
    // 100 ns units since 1601
    return (static_cast<int64_t>(t.tv_sec) + 11644473600LL) * 10000000LL + t.tv_nsec / 100;
}

// Derives the attribute bits from the stat data; a negative fd skips the flags that need an open
// file.
uint32_t AttributesOf(const struct stat& st, int fd)
{
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that nobody has a write bit, not that this process lacks the right to write.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        a |= FILE_ATTRIBUTE_READONLY;
    // Fewer bytes allocated than the size implies holes: 8 blocks hold 4096 bytes, so a file of 1
    // MiB with 8 blocks counts as sparse.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_blocks) * 512 < static_cast<uint64_t>(st.st_size))
        a |= FILE_ATTRIBUTE_SPARSE_FILE;
    // On other file types the request would go to a device driver, so only regular files and
    // folders are asked. A file system that refuses it just leaves the bits out.
    if (fd >= 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            if (flags & FS_COMPR_FL)
                a |= FILE_ATTRIBUTE_COMPRESSED;
            if (flags & 0x800) // FS_ENCRYPT_FL
                a |= FILE_ATTRIBUTE_ENCRYPTED;
        }
    }
    // FILE_ATTRIBUTE_NORMAL stands alone: it is given only when no other bit is set.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

} // namespace detail

using namespace detail;

// For a partition window this is the disk's path with ":" and the partition number, not the path
// that was opened.
std::string PathOfHandle(HANDLE h)
{
    FileObject* f = AsFile(h);
    return f ? f->path : std::string();
}

bool DosPathNameToNtPathName(const std::u16string& dosName, std::u16string& ntName)
{
    if (dosName.empty())
        return false;
    if (dosName.compare(0, 4, u"\\??\\") == 0) {
        ntName = dosName;
        return true;
    }
    // drive paths ("C:\x") and UNC paths keep their form behind the prefix
    if (dosName.size() >= 2 && dosName[1] == u':') {
        ntName = u"\\??\\" + dosName;
        return true;
    }
    if (dosName[0] == u'\\')
        return false;
    if (dosName[0] == u'/') {
        ntName = u"\\??\\" + dosName;
        return true;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    std::string base = cwd;
    // getcwd ends in a slash only for the root; the check avoids "//x" there.
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    ntName = u"\\??\\" + rtl::utf16FromUtf8(base) + dosName;
    return true;
}

// Tries three forms in turn: an absolute Linux path, a bare drive letter, a path behind a drive
// letter. No file has to exist for the first form, since it is only rewritten. why is written on
// failure only and may be null.
bool ObjectNameToPath(const std::u16string& name, std::string& path, NTSTATUS* why)
{
    std::u16string rest = name;
    for (const char16_t* prefix : { u"\\??\\", u"\\\\.\\" }) {
        const std::u16string p(prefix);
        if (rest.compare(0, p.size(), p) == 0) {
            rest = rest.substr(p.size());
            // At most one prefix is removed.
            break;
        }
    }
    if (!rest.empty() && rest[0] == u'/') {
        // the system code joins names with '\': on a Linux path that is the separator
        for (auto& c : rest)
            if (c == u'\\')
                c = u'/';
        path = rtl::utf8FromUtf16(rest);
        return true;
    }
    const bool letter = rest.size() >= 2 && rest[1] == u':'
        && ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z'));
    // "E:" and "E:\" both give the device, not the mount point. An open of it with
    // FILE_DIRECTORY_FILE then reaches the root folder through OpenInner.
    if (letter && (rest.size() == 2 || (rest.size() == 3 && rest[2] == u'\\'))) {
        // "E:": the block device of the volume the letter names
        VolumeSources sources;
        const std::string identity = sources.Table().IdentityOf(rest[0]);
        // A letter without a volume and a volume without a device both end as an empty path, and
        // so as the same status.
        path = identity.empty() ? std::string() : sources.Volumes().DeviceOf(identity);
        if (!path.empty())
            return true;
        if (why)
            *why = STATUS_OBJECT_NAME_NOT_FOUND;
        return false;
    }
    if (letter) {
        // "E:\x": the path below the mount point of the volume the letter names
        VolumeSources sources;
        // Whatever status the conversion fails with, the caller sees STATUS_OBJECT_PATH_NOT_FOUND.
        if (DosPath::ToLinux(rest, sources.Table(), sources.Volumes(), path) == STATUS_SUCCESS)
            return true;
        if (why)
            *why = STATUS_OBJECT_PATH_NOT_FOUND;
        return false;
    }
    if (why)
        *why = STATUS_OBJECT_NAME_NOT_FOUND;
    return false;
}

// Decides between O_RDWR and O_RDONLY. DELETE or FILE_WRITE_ATTRIBUTES alone leaves the descriptor
// read-only.
static bool WantsWrite(uint32_t access)
{
    return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}

namespace {

// Guards g_pins with its counts and readers. It stays held while a pinned reader is opened, so two
// threads cannot both open one for the same volume.
std::mutex g_pinLock;
// files stays null until the first open under the pin, so a pin that is never used costs no
// reader.
struct PinEntry
{
    int pins = 0;
    std::shared_ptr<fs::VolumeFiles> files;
};
std::map<std::string, PinEntry> g_pins;

// Under a pin, opens of one volume path share a reader; without one, each gets its own, which
// lives as long as its users hold it. A failed open leaves the entry null, so the next call tries
// again.
std::shared_ptr<fs::VolumeFiles> FilesOfVolume(int fd, const std::string& volumePath, const fs::FsFacts& facts)
{
    std::lock_guard<std::mutex> g(g_pinLock);
    auto it = g_pins.find(volumePath);
    if (it != g_pins.end() && it->second.pins > 0) {
        if (!it->second.files)
            it->second.files = fs::VolumeFiles::Open(fd, volumePath, facts);
        return it->second.files;
    }
    return fs::VolumeFiles::Open(fd, volumePath, facts);
}

// The volume that holds a path below an image file or block device: the longest prefix
// that is one; inner gets the rest.
bool SplitVolumePath(const std::string& path, std::string& volume, std::string& inner)
{
    // Trailing slashes would make stat fail on a regular file, so they go first.
    std::string prefix = path;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    // For "/data/vol.img/dir/file" stat fails on the full path and on "/data/vol.img/dir", then
    // finds the regular file "/data/vol.img"; inner becomes "dir/file".
    for (;;) {
        struct stat st
        {
        };
        if (stat(prefix.c_str(), &st) == 0) {
            // The nearest existing prefix is a plain folder, so the rest is simply missing and no
            // volume is involved.
            if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
                return false;
            volume = prefix;
            inner = path.size() > prefix.size() ? path.substr(prefix.size() + 1) : std::string();
            return true;
        }
        auto slash = prefix.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        prefix.resize(slash);
    }
}

// Opens the volume read-only, probes its file system, attaches a reader and looks up innerPath in
// it. An empty innerPath means the root folder. *out is set only on success.
NTSTATUS OpenInner(HANDLE* out, const std::string& fullPath, const std::string& volumePath,
    const std::string& innerPath, uint32_t access, uint32_t options, IO_STATUS_BLOCK* iosb)
{
    // Refused before anything is opened. DELETE counts here too, unlike in WantsWrite.
    if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE))
        return Complete(iosb, STATUS_MEDIA_WRITE_PROTECTED); // files inside a volume are read here, never written
    int fd = open(volumePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Complete(iosb, StatusFromErrno(errno));
    // The unique_ptr drops the object on every failure below; release() hands it to the caller
    // only at the end.
    auto f = std::unique_ptr<FileObject>(new (std::nothrow) FileObject());
    if (!f) {
        close(fd);
        return Complete(iosb, STATUS_INSUFFICIENT_RESOURCES);
    }
    f->fd = fd;
    f->path = fullPath;
    f->inner = std::shared_ptr<fs::VolumeFiles>(); // probed below as the volume
    f->isDir = true;
    f->probed = false;
    uint8_t head[4096];
    ssize_t n = pread(fd, head, sizeof head, 0);
    // No known file system: with an empty innerPath the file itself was asked for as a folder,
    // otherwise something below it was, hence the two statuses.
    if (n <= 0 || !fs::ProbeFs(head, static_cast<size_t>(n), 0, f->facts))
        return Complete(iosb, innerPath.empty() ? STATUS_NOT_A_DIRECTORY : STATUS_OBJECT_PATH_NOT_FOUND);
    f->isFs = true;
    f->probed = true;
    f->inner = FilesOfVolume(fd, volumePath, f->facts);
    if (!f->inner)
        return Complete(iosb, STATUS_UNRECOGNIZED_VOLUME);
    f->innerPath = innerPath;
    NTSTATUS s = f->inner->Stat(innerPath, f->innerEntry);
    if (s != STATUS_SUCCESS)
        return Complete(iosb, s);
    // Replaces the provisional true from above; only now can the caller's folder or file option be
    // checked.
    f->isDir = f->innerEntry.directory;
    if (f->isDir && (options & FILE_NON_DIRECTORY_FILE))
        return Complete(iosb, STATUS_FILE_IS_A_DIRECTORY);
    if (!f->isDir && (options & FILE_DIRECTORY_FILE))
        return Complete(iosb, STATUS_NOT_A_DIRECTORY);
    *out = f.release();
    return Complete(iosb, STATUS_SUCCESS, FILE_OPENED);
}

} // namespace

// Only counts; the reader is opened by the first FilesOfVolume call for the path. Pins on one path
// add up. The text of the path is the map key, so it must be spelled as the opens spell the
// volume.
VolumePin::VolumePin(const std::string& path)
    : path_(path)
{
    std::lock_guard<std::mutex> g(g_pinLock);
    ++g_pins[path_].pins;
}

VolumePin::~VolumePin()
{
    // Declared outside the locked block so that the reader, if this was its last owner, is
    // destroyed after g_pinLock is released. Handles still open keep their own reference.
    std::shared_ptr<fs::VolumeFiles> last;
    {
        std::lock_guard<std::mutex> g(g_pinLock);
        auto it = g_pins.find(path_);
        if (it != g_pins.end() && --it->second.pins <= 0) {
            last = std::move(it->second.files);
            g_pins.erase(it);
        }
    }
}

namespace {

std::mutex g_hookLock;
std::map<std::u16string, DeviceOpener> g_deviceNames;

// Copies the opener out under the lock. It then runs unlocked, so it may register or remove names
// itself without a deadlock.
bool FindDeviceOpener(const std::u16string& name, DeviceOpener& opener)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    auto it = g_deviceNames.find(name);
    if (it == g_deviceNames.end())
        return false;
    opener = it->second;
    return true;
}

} // namespace

void RegisterDeviceName(const std::u16string& name, DeviceOpener opener)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    if (opener)
        g_deviceNames[name] = std::move(opener);
    else
        g_deviceNames.erase(name);
}

// Shared body of NtCreateFile and NtOpenFile. It resolves the name, redirects paths into volumes
// to OpenInner, turns the disposition into open flags, settles the folder cases, and only then
// opens. info is worked out from the stat taken before the open, and tells the caller whether the
// file was opened, created or replaced.
static NTSTATUS OpenObject(HANDLE* out, uint32_t access, const UNICODE_STRING* name, IO_STATUS_BLOCK* iosb,
    uint32_t disposition, uint32_t options, bool create)
{
    if (!out || !name)
        return STATUS_INVALID_PARAMETER;
    *out = nullptr;
    std::string path;
    NTSTATUS why = STATUS_OBJECT_NAME_NOT_FOUND;
    std::u16string objectName = FromCounted(name);
    DeviceOpener opener;
    // Registered names are tried before the disks and partitions, so a layer above can take over
    // such a name. The full name must match exactly, case included.
    if (objectName.compare(0, 8, u"\\Device\\") == 0 && FindDeviceOpener(objectName, opener)) {
        NTSTATUS s = opener(objectName, access, out);
        return Complete(iosb, s, s == STATUS_SUCCESS ? FILE_OPENED : 0);
    }
    // device names of the disks and partitions, and partition windows of disk images
    DeviceTarget target;
    const bool deviceName = objectName.compare(0, 8, u"\\Device\\") == 0;
    if (deviceName) {
        if (!DeviceNamespace::Resolve(objectName, target, &why))
            return Complete(iosb, why);
        path = target.path;
    } else if (!ObjectNameToPath(objectName, path, &why)) {
        return Complete(iosb, why);
    }
    // a window is opened, never created: a new file keeps its name even when it looks like one
    const bool opening = !create || disposition == FILE_OPEN || disposition == FILE_OPEN_IF;
    // An existing file wins over a window name of the same spelling, because the lookup runs only
    // when the path is not there.
    if (!deviceName && opening && !path.empty() && path[0] == '/' && ::access(path.c_str(), F_OK) != 0
        && DeviceNamespace::Resolve(rtl::utf16FromUtf8(path), target) && target.window)
        path = target.path;
    bool write = WantsWrite(access);
    int flags = O_CLOEXEC | (write ? O_RDWR : O_RDONLY);
    uint64_t info = FILE_OPENED;
    struct stat st
    {
    };
    bool exists = stat(path.c_str(), &st) == 0;
    // Saved at once, since later calls may overwrite errno.
    int statError = errno;
    // an image file or block device opened as a folder: the root folder inside it;
    // a path below one: a file or folder inside it
    if (exists && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) && (options & FILE_DIRECTORY_FILE))
        return OpenInner(out, path, path, std::string(), access, options, iosb);
    // ENOTDIR is what stat gives when a path goes on below something that is not a folder; a name
    // that is merely missing gives ENOENT and is not split.
    if (!exists && statError == ENOTDIR) {
        std::string volume, inner;
        if (SplitVolumePath(path, volume, inner))
            return OpenInner(out, path, volume, inner, access, options, iosb);
    }
    if (create) {
        switch (disposition) {
        case FILE_SUPERSEDE:
        case FILE_OVERWRITE_IF:
            if (!(options & FILE_DIRECTORY_FILE))
                flags |= O_CREAT | (exists ? O_TRUNC : 0);
            info = exists ? (disposition == FILE_SUPERSEDE ? FILE_SUPERSEDED : FILE_OVERWRITTEN) : FILE_CREATED;
            break;
        case FILE_CREATE:
            if (exists)
                return Complete(iosb, STATUS_OBJECT_NAME_COLLISION);
            // O_EXCL covers the gap after the stat above: a file that appears in between makes
            // open fail instead of being opened as new.
            flags |= O_CREAT | O_EXCL;
            info = FILE_CREATED;
            break;
        case FILE_OPEN_IF:
            flags |= O_CREAT;
            info = exists ? FILE_OPENED : FILE_CREATED;
            break;
        case FILE_OVERWRITE:
            // Without O_CREAT a missing file makes the open itself fail, so the info value is used
            // only for a file that was there.
            flags |= O_TRUNC;
            info = FILE_OVERWRITTEN;
            break;
        case FILE_OPEN:
            break;
        default:
            return STATUS_INVALID_PARAMETER;
        }
        // open cannot create folders, so mkdir does it first. The new stat sends the folder
        // through the branch below, while info keeps FILE_CREATED.
        if ((options & FILE_DIRECTORY_FILE) && !exists && disposition != FILE_OPEN && disposition != FILE_OVERWRITE) {
            if (mkdir(path.c_str(), 0777) != 0)
                return Complete(iosb, StatusFromErrno(errno));
            exists = true;
            stat(path.c_str(), &st);
        }
    }
    if (exists && S_ISDIR(st.st_mode)) {
        if (options & FILE_NON_DIRECTORY_FILE)
            return Complete(iosb, STATUS_FILE_IS_A_DIRECTORY);
        // Assigned, not added to: O_CREAT, O_EXCL or a write mode collected above would make the
        // open of a folder fail.
        flags = O_CLOEXEC | O_RDONLY | O_DIRECTORY;
        write = false;
    } else if (options & FILE_DIRECTORY_FILE) {
        NTSTATUS s = exists ? STATUS_NOT_A_DIRECTORY : STATUS_OBJECT_NAME_NOT_FOUND;
        return Complete(iosb, s);
    }
    if (options & FILE_WRITE_THROUGH)
        flags |= O_DSYNC;
    // an unbuffered open of a block device goes past the cache; write-through opens keep
    // the cached, synchronous form (their callers' buffers need not be aligned), and image
    // files may lie where direct I/O is refused
    if ((options & FILE_NO_INTERMEDIATE_BUFFERING) && !(options & FILE_WRITE_THROUGH) && exists && S_ISBLK(st.st_mode))
        flags |= O_DIRECT;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0)
        return Complete(iosb, StatusFromErrno(errno));
    auto* f = new (std::nothrow) FileObject();
    if (!f) {
        close(fd);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Taken from the descriptor, because the file may be new or the path may by now lead
    // elsewhere.
    fstat(fd, &st);
    f->fd = fd;
    f->path = path;
    f->isDir = S_ISDIR(st.st_mode);
    f->isBlock = S_ISBLK(st.st_mode);
    if (target.window) {
        // a partition of a disk image: reads and writes stay inside it
        f->window = true;
        // Offsets on the handle count from the start of the partition. With disk path
        // "/data/disk.img" and partition 2, the handle's path becomes "/data/disk.img:2", while
        // backing keeps the path really opened.
        f->base = target.base;
        f->windowLength = target.length;
        f->backing = path;
        f->path = target.disk.path + ":" + std::to_string(target.partition);
        f->isBlock = false;
    }
    // False for folders whatever access was asked for, so writes to them get STATUS_ACCESS_DENIED.
    f->writable = write;
    f->deleteOnClose = (options & FILE_DELETE_ON_CLOSE) != 0;
    *out = f;
    return Complete(iosb, STATUS_SUCCESS, info);
}

// The allocation size, attributes and share mode are accepted but have no effect.
NTSTATUS NtCreateFile(HANDLE* out, uint32_t access, const UNICODE_STRING* name, IO_STATUS_BLOCK* iosb, const int64_t*,
    uint32_t, uint32_t, uint32_t disposition, uint32_t options)
{
    return OpenObject(out, access, name, iosb, disposition, options, true);
}

NTSTATUS NtOpenFile(
    HANDLE* out, uint32_t access, const UNICODE_STRING* name, IO_STATUS_BLOCK* iosb, uint32_t, uint32_t options)
{
    return OpenObject(out, access, name, iosb, FILE_OPEN, options, false);
}

// Repeats pread until the length is filled, the file ends or an error comes. On an error the bytes
// read so far are still counted in the status block.
NTSTATUS NtReadFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* buffer, uint32_t length, const uint64_t* offset)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (f->inner)
        return STATUS_NOT_SUPPORTED;
    if (!buffer && length)
        return STATUS_INVALID_PARAMETER;
    const uint64_t at = offset ? *offset : f->filePosition;
    uint64_t physical = at;
    // Place turns the handle's offset into one in the opened file and may shorten length at the
    // end of a window, so the loop below must use the changed values.
    if (!f->Place(at, length, physical))
        return Complete(iosb, STATUS_END_OF_FILE);
    size_t done = 0;
    NTSTATUS s = STATUS_SUCCESS;
    while (done < length) {
        ssize_t r
            = pread(f->fd, static_cast<uint8_t*>(buffer) + done, length - done, static_cast<off_t>(physical + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            s = StatusFromErrno(errno);
            break;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    // A read that stops early after some bytes is a success with a smaller count; only one that
    // gets nothing reports the end. A read of length 0 succeeds.
    if (s == STATUS_SUCCESS && done == 0 && length > 0)
        s = STATUS_END_OF_FILE;
    // The position moves even when the caller gave an offset: 100 bytes read at 4096 leave it at
    // 4196.
    f->filePosition = at + done;
    return Complete(iosb, s, done);
}

NTSTATUS NtWriteFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void* buffer, uint32_t length, const uint64_t* offset)
{
    const WritePiece piece { buffer, length };
    return NtWriteFileGather(h, iosb, &piece, 1, offset);
}

// Checks all pieces before writing any, then writes them as one run of bytes from a single offset.
NTSTATUS NtWriteFileGather(
    HANDLE h, IO_STATUS_BLOCK* iosb, const WritePiece* pieces, uint32_t count, const uint64_t* offset)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!pieces && count)
        return STATUS_INVALID_PARAMETER;
    if (!f->writable || f->inner)
        return Complete(iosb, STATUS_ACCESS_DENIED);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!pieces[i].data && pieces[i].length)
            return STATUS_INVALID_PARAMETER;
        total += pieces[i].length;
    }
    // Place takes a 32-bit length, so the sum must fit in one; the 64-bit total keeps it from
    // wrapping before this test.
    if (total > 0xFFFFFFFFu)
        return STATUS_INVALID_PARAMETER;
    const uint64_t at = offset ? *offset : f->filePosition;
    uint64_t physical = at;
    uint32_t length = static_cast<uint32_t>(total);
    // A read is cut short at the end of a window, but a write that would be cut is refused whole.
    if (!f->Place(at, length, physical) || length < total)
        return Complete(iosb, STATUS_DISK_FULL); // never past the end of a partition window
    // (the thread's own list: a write allocates nothing once it has grown)
    thread_local std::vector<iovec> vector;
    vector.clear();
    // Empty pieces are left out, so a write made only of them succeeds with no system call.
    for (uint32_t i = 0; i < count; ++i)
        if (pieces[i].length)
            vector.push_back({ const_cast<void*>(pieces[i].data), pieces[i].length });
    size_t done = 0, first = 0;
    NTSTATUS s = STATUS_SUCCESS;
    while (first < vector.size()) {
        // pwritev refuses more than IOV_MAX pieces in one call; the outer loop takes the rest.
        const int n = static_cast<int>(std::min<size_t>(vector.size() - first, IOV_MAX));
        ssize_t r = pwritev(f->fd, vector.data() + first, n, static_cast<off_t>(physical + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            s = StatusFromErrno(errno);
            break;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
        // past the pieces written whole, into the one written in part
        for (size_t left = static_cast<size_t>(r); left;) {
            const size_t piece = std::min(left, vector[first].iov_len);
            vector[first].iov_base = static_cast<uint8_t*>(vector[first].iov_base) + piece;
            vector[first].iov_len -= piece;
            left -= piece;
            if (vector[first].iov_len == 0)
                ++first;
        }
    }
    f->filePosition = at + done;
    return Complete(iosb, s, done);
}

NTSTATUS NtFlushBuffersFile(HANDLE h, IO_STATUS_BLOCK* iosb)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    NTSTATUS s = STATUS_SUCCESS;
    // EINVAL and EROFS come from files that do not support syncing, so there is nothing to report.
    // Folders are not synced at all.
    if (!f->isDir && fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS && errno != EBADF)
        s = StatusFromErrno(errno);
    return Complete(iosb, s);
}

NTSTATUS StartWriteBack(HANDLE h, uint64_t offset, uint64_t length)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (f->isDir || f->inner)
        return STATUS_SUCCESS;
    uint64_t physical = offset;
    if (f->window) {
        if (offset >= f->windowLength)
            return STATUS_SUCCESS;
        physical = f->base + offset;
        // To sync_file_range, length 0 means up to the end of the whole file, which would run past
        // the partition. In a window of 1000 bytes, offset 200 turns both length 0 and length 900
        // into 800.
        length = length == 0 ? f->windowLength - offset : std::min(length, f->windowLength - offset);
    }
    if (sync_file_range(f->fd, static_cast<off_t>(physical), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE) != 0
        && errno != EINVAL && errno != ESPIPE)
        return StatusFromErrno(errno);
    return STATUS_SUCCESS;
}

NTSTATUS NtDeleteFile(const UNICODE_STRING* name)
{
    std::string path;
    NTSTATUS why = STATUS_OBJECT_NAME_NOT_FOUND;
    if (!ObjectNameToPath(FromCounted(name), path, &why))
        return why;
    struct stat st
    {
    };
    // lstat, so a symbolic link to a folder is unlinked itself rather than handed to rmdir. rmdir
    // takes only empty folders.
    if (lstat(path.c_str(), &st) != 0)
        return StatusFromErrno(errno);
    int r = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    return r == 0 ? STATUS_SUCCESS : StatusFromErrno(errno);
}

// struct stat has no creation time, so the time of the last status change serves for both
// CreationTime and ChangeTime.
static void FillBasic(const struct stat& st, int fd, FILE_BASIC_INFORMATION* info)
{
    info->CreationTime = NtTime(st.st_ctim);
    info->LastAccessTime = NtTime(st.st_atim);
    info->LastWriteTime = NtTime(st.st_mtim);
    info->ChangeTime = NtTime(st.st_ctim);
    info->FileAttributes = AttributesOf(st, fd);
    info->Reserved = 0;
}

// Queries by name. Names under "\Device\" are not resolved here, as only ObjectNameToPath is used.
NTSTATUS NtQueryAttributesFile(const UNICODE_STRING* name, FILE_BASIC_INFORMATION* info)
{
    if (!info)
        return STATUS_INVALID_PARAMETER;
    std::string path;
    NTSTATUS why = STATUS_OBJECT_NAME_NOT_FOUND;
    if (!ObjectNameToPath(FromCounted(name), path, &why))
        return why;
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) {
        int err = errno;
        std::string volume, inner;
        if (err == ENOTDIR && SplitVolumePath(path, volume, inner)) {
            // A short-lived handle serves just to look the entry up. Its times are reported as 0,
            // and NtClose must follow the last use of f.
            HANDLE h = nullptr;
            NTSTATUS s = OpenInner(&h, path, volume, inner, FILE_READ_ATTRIBUTES, 0, nullptr);
            if (s != STATUS_SUCCESS)
                return s;
            auto* f = static_cast<FileObject*>(h);
            std::memset(info, 0, sizeof *info);
            info->FileAttributes = f->innerEntry.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
            NtClose(h);
            return STATUS_SUCCESS;
        }
        return StatusFromErrno(err);
    }
    // The descriptor is only for the flags lookup, so a failed open is no error: FillBasic then
    // gets -1. O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    FillBasic(st, fd, info);
    if (fd >= 0)
        close(fd);
    return STATUS_SUCCESS;
}

// Each class checks length first and writes nothing when it is too small; n, the count of bytes
// filled in, then stays 0.
NTSTATUS NtQueryInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* info, uint32_t length, uint32_t cls)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!info)
        return STATUS_INVALID_PARAMETER;
    struct stat st
    {
    };
    if (fstat(f->fd, &st) != 0)
        return StatusFromErrno(errno);
    NTSTATUS s = STATUS_SUCCESS;
    uint64_t n = 0;
    switch (cls) {
    case FileBasicInformation:
        if (length < sizeof(FILE_BASIC_INFORMATION)) {
            s = STATUS_INFO_LENGTH_MISMATCH;
            break;
        }
        FillBasic(st, f->fd, static_cast<FILE_BASIC_INFORMATION*>(info));
        n = sizeof(FILE_BASIC_INFORMATION);
        break;
    case FileStandardInformation: {
        if (length < sizeof(FILE_STANDARD_INFORMATION)) {
            s = STATUS_INFO_LENGTH_MISMATCH;
            break;
        }
        auto* si = static_cast<FILE_STANDARD_INFORMATION*>(info);
        std::memset(si, 0, sizeof *si);
        uint64_t size = f->isDir ? 0 : f->Size();
        si->EndOfFile = static_cast<int64_t>(size);
        // st_blocks says nothing useful for a block device, and for a file inside a volume it
        // belongs to the volume, so the size stands in for the allocation.
        si->AllocationSize
            = f->isBlock || f->inner ? static_cast<int64_t>(size) : static_cast<int64_t>(st.st_blocks) * 512;
        si->NumberOfLinks = static_cast<uint32_t>(st.st_nlink);
        si->DeletePending = f->deleteOnClose;
        si->Directory = f->isDir;
        n = sizeof *si;
        break;
    }
    case FilePositionInformation:
        if (length < 8) {
            s = STATUS_INFO_LENGTH_MISMATCH;
            break;
        }
        // Copied bytewise, since the caller's buffer need not be aligned for a 64-bit value.
        std::memcpy(info, &f->filePosition, 8);
        n = 8;
        break;
    default:
        s = STATUS_INVALID_PARAMETER;
    }
    return Complete(iosb, s, n);
}

// Changes the size, the position or the delete mark of an open handle. The position is only
// stored, with no check against the size.
NTSTATUS NtSetInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void* info, uint32_t length, uint32_t cls)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!info)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS s = STATUS_SUCCESS;
    switch (cls) {
    case FileEndOfFileInformation: {
        if (length < 8) {
            s = STATUS_INFO_LENGTH_MISMATCH;
            break;
        }
        int64_t end;
        std::memcpy(&end, info, 8);
        if (end < 0)
            s = STATUS_INVALID_PARAMETER;
        else if (f->isBlock || f->isDir || f->window)
            s = STATUS_INVALID_DEVICE_REQUEST;
        else if (ftruncate(f->fd, end) != 0)
            s = StatusFromErrno(errno);
        break;
    }
    case FilePositionInformation:
        if (length < 8) {
            s = STATUS_INFO_LENGTH_MISMATCH;
            break;
        }
        std::memcpy(&f->filePosition, info, 8);
        break;
    case FileDispositionInformation:
        if (length < 1) {
            s = STATUS_INFO_LENGTH_MISMATCH;
            break;
        }
        // Zero takes the mark back, even one that came from FILE_DELETE_ON_CLOSE at the open.
        f->deleteOnClose = *static_cast<const uint8_t*>(info) != 0;
        break;
    default:
        s = STATUS_INVALID_PARAMETER;
    }
    return Complete(iosb, s);
}

} // namespace native
