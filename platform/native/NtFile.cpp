#include "platform/native/NtFile.h"

#include "platform/native/StatusFromErrno.h"
#include "platform/native/fs/FsReader.h"
#include "platform/native/fs/VolumeFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace native {

namespace {

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Utf16(const std::string& s)
{
    std::u16string u;
    const auto* p = reinterpret_cast<const unsigned char*>(s.c_str());
    while (*p) {
        uint32_t cp;
        int extra;
        if (*p < 0x80)
            cp = *p, extra = 0;
        else if ((*p & 0xE0) == 0xC0)
            cp = *p & 0x1F, extra = 1;
        else if ((*p & 0xF0) == 0xE0)
            cp = *p & 0x0F, extra = 2;
        else if ((*p & 0xF8) == 0xF0)
            cp = *p & 0x07, extra = 3;
        else
            cp = 0xFFFD, extra = 0;
        ++p;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            u.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            u.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            u.push_back(static_cast<char16_t>(cp));
        }
    }
    return u;
}

std::u16string FromCounted(const UNICODE_STRING* name)
{
    if (!name || !name->Buffer)
        return {};
    return std::u16string(name->Buffer, name->Length / 2);
}

int64_t NtTime(const timespec& t)
{
    // 100 ns units since 1601
    return (static_cast<int64_t>(t.tv_sec) + 11644473600LL) * 10000000LL + t.tv_nsec / 100;
}

uint32_t AttributesOf(const struct stat& st, int fd)
{
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        a |= FILE_ATTRIBUTE_READONLY;
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_blocks) * 512 < static_cast<uint64_t>(st.st_size))
        a |= FILE_ATTRIBUTE_SPARSE_FILE;
    if (fd >= 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            if (flags & FS_COMPR_FL)
                a |= FILE_ATTRIBUTE_COMPRESSED;
            if (flags & 0x800) // FS_ENCRYPT_FL
                a |= FILE_ATTRIBUTE_ENCRYPTED;
        }
    }
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

std::string FsNameOfHost(long type)
{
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

struct DirEntry
{
    std::u16string name;
    struct stat st;
};

} // namespace

// An open file, folder, volume or device.
class FileObject : public KernelObject
{
public:
    ~FileObject() override
    {
        ReleaseExclusive();
        if (fd >= 0)
            close(fd);
        if (deleteOnClose && !path.empty() && !inner) {
            if (isDir)
                rmdir(path.c_str());
            else
                unlink(path.c_str());
        }
    }

    int fd = -1;
    std::string path;
    bool isDir = false;
    bool isBlock = false;
    bool writable = false;
    bool deleteOnClose = false;
    uint64_t filePosition = 0;
    int exclusiveFd = -1;
    bool flocked = false;

    // file-system facts, probed once
    bool probed = false;
    bool isFs = false;
    fs::FsFacts facts;
    bool bitmapLoaded = false;
    std::vector<uint8_t> bitmap;
    NTSTATUS bitmapStatus = STATUS_SUCCESS;

    // an object inside an unmounted volume: fd is the volume's
    std::shared_ptr<fs::VolumeFiles> inner;
    std::string innerPath;
    fs::InnerEntry innerEntry;

    // folder listing
    std::vector<DirEntry> listing;
    size_t listingIndex = 0;
    bool listingStarted = false;

    bool HasExclusive() const { return exclusiveFd >= 0 || flocked; }
    void ReleaseExclusive()
    {
        if (exclusiveFd >= 0)
            close(exclusiveFd);
        exclusiveFd = -1;
        if (flocked && fd >= 0)
            flock(fd, LOCK_UN);
        flocked = false;
    }

    uint64_t Size() const
    {
        if (inner)
            return innerEntry.size;
        if (isBlock) {
            uint64_t s = 0;
            if (ioctl(fd, BLKGETSIZE64, &s) == 0)
                return s;
            return 0;
        }
        struct stat st
        {
        };
        if (fstat(fd, &st) != 0)
            return 0;
        return static_cast<uint64_t>(st.st_size);
    }

    uint32_t LogicalSectorSize() const
    {
        int s = 0;
        if (isBlock && ioctl(fd, BLKSSZGET, &s) == 0 && s > 0)
            return static_cast<uint32_t>(s);
        return 512;
    }

    void Probe()
    {
        if (probed)
            return;
        probed = true;
        if (isDir && !inner)
            return;
        uint8_t head[4096];
        ssize_t n = pread(fd, head, sizeof head, 0);
        if (n > 0)
            isFs = fs::ProbeFs(head, static_cast<size_t>(n), Size(), facts);
    }

    NTSTATUS Bitmap()
    {
        if (!bitmapLoaded) {
            bitmapLoaded = true;
            bitmapStatus = fs::LoadBitmap(fd, path, facts, bitmap);
            if (bitmapStatus != STATUS_SUCCESS) {
                // a file system that cannot be read counts as fully used
                bitmap.assign((facts.totalUnits + 7) / 8, 0xFF);
                bitmapStatus = STATUS_SUCCESS;
            }
        }
        return bitmapStatus;
    }
};

static FileObject* AsFile(HANDLE h)
{
    return IsValidHandle(h) ? dynamic_cast<FileObject*>(h) : nullptr;
}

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
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    ntName = u"\\??\\" + Utf16(base) + dosName;
    return true;
}

bool ObjectNameToPath(const std::u16string& name, std::string& path, NTSTATUS* why)
{
    std::u16string rest = name;
    const std::u16string prefix = u"\\??\\";
    if (rest.compare(0, prefix.size(), prefix) == 0)
        rest = rest.substr(prefix.size());
    if (!rest.empty() && rest[0] == u'/') {
        // the system code joins names with '\': on a Linux path that is the separator
        for (auto& c : rest)
            if (c == u'\\')
                c = u'/';
        path = Utf8(rest);
        return true;
    }
    if (why)
        *why = rest.size() >= 2 && rest[1] == u':' ? STATUS_OBJECT_PATH_NOT_FOUND : STATUS_OBJECT_NAME_NOT_FOUND;
    return false;
}

static bool WantsWrite(uint32_t access)
{
    return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}

namespace {

std::mutex g_pinLock;
struct PinEntry
{
    int pins = 0;
    std::shared_ptr<fs::VolumeFiles> files;
};
std::map<std::string, PinEntry> g_pins;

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
    std::string prefix = path;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    for (;;) {
        struct stat st
        {
        };
        if (stat(prefix.c_str(), &st) == 0) {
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

NTSTATUS OpenInner(HANDLE* out, const std::string& fullPath, const std::string& volumePath,
    const std::string& innerPath, uint32_t access, uint32_t options, IO_STATUS_BLOCK* iosb)
{
    auto fail = [&](NTSTATUS s) {
        if (iosb)
            iosb->Status = s, iosb->Information = 0;
        return s;
    };
    if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE))
        return fail(STATUS_MEDIA_WRITE_PROTECTED); // files inside a volume are read here, never written
    int fd = open(volumePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(StatusFromErrno(errno));
    auto f = std::unique_ptr<FileObject>(new (std::nothrow) FileObject());
    if (!f) {
        close(fd);
        return fail(STATUS_INSUFFICIENT_RESOURCES);
    }
    f->fd = fd;
    f->path = fullPath;
    f->inner = std::shared_ptr<fs::VolumeFiles>(); // probed below as the volume
    f->isDir = true;
    f->probed = false;
    uint8_t head[4096];
    ssize_t n = pread(fd, head, sizeof head, 0);
    if (n <= 0 || !fs::ProbeFs(head, static_cast<size_t>(n), 0, f->facts))
        return fail(innerPath.empty() ? STATUS_NOT_A_DIRECTORY : STATUS_OBJECT_PATH_NOT_FOUND);
    f->isFs = true;
    f->probed = true;
    f->inner = FilesOfVolume(fd, volumePath, f->facts);
    if (!f->inner)
        return fail(STATUS_UNRECOGNIZED_VOLUME);
    f->innerPath = innerPath;
    NTSTATUS s = f->inner->Stat(innerPath, f->innerEntry);
    if (s != STATUS_SUCCESS)
        return fail(s);
    f->isDir = f->innerEntry.directory;
    if (f->isDir && (options & FILE_NON_DIRECTORY_FILE))
        return fail(STATUS_FILE_IS_A_DIRECTORY);
    if (!f->isDir && (options & FILE_DIRECTORY_FILE))
        return fail(STATUS_NOT_A_DIRECTORY);
    *out = f.release();
    if (iosb)
        iosb->Status = STATUS_SUCCESS, iosb->Information = FILE_OPENED;
    return STATUS_SUCCESS;
}

} // namespace

VolumePin::VolumePin(const std::string& path)
    : path_(path)
{
    std::lock_guard<std::mutex> g(g_pinLock);
    ++g_pins[path_].pins;
}

VolumePin::~VolumePin()
{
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
struct IoControlEntry
{
    uint32_t mask, value;
    IoControlHandler handler;
};
std::vector<IoControlEntry> g_ioControls;

bool FindDeviceOpener(const std::u16string& name, DeviceOpener& opener)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    auto it = g_deviceNames.find(name);
    if (it == g_deviceNames.end())
        return false;
    opener = it->second;
    return true;
}

bool FindIoControl(uint32_t code, IoControlHandler& handler)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    for (const auto& e : g_ioControls)
        if ((code & e.mask) == e.value) {
            handler = e.handler;
            return true;
        }
    return false;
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

void RegisterIoControl(uint32_t codeMask, uint32_t codeValue, IoControlHandler handler)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    for (auto it = g_ioControls.begin(); it != g_ioControls.end(); ++it)
        if (it->mask == codeMask && it->value == codeValue) {
            g_ioControls.erase(it);
            break;
        }
    if (handler)
        g_ioControls.push_back({ codeMask, codeValue, std::move(handler) });
}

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
    if (objectName.compare(0, 8, u"\\Device\\") == 0 && FindDeviceOpener(objectName, opener)) {
        NTSTATUS s = opener(objectName, access, out);
        if (iosb)
            iosb->Status = s, iosb->Information = s == STATUS_SUCCESS ? FILE_OPENED : 0;
        return s;
    }
    if (!ObjectNameToPath(objectName, path, &why)) {
        if (iosb)
            iosb->Status = why, iosb->Information = 0;
        return why;
    }
    bool write = WantsWrite(access);
    int flags = O_CLOEXEC | (write ? O_RDWR : O_RDONLY);
    uint64_t info = FILE_OPENED;
    struct stat st
    {
    };
    bool exists = stat(path.c_str(), &st) == 0;
    int statError = errno;
    // an image file or block device opened as a folder: the root folder inside it;
    // a path below one: a file or folder inside it
    if (exists && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) && (options & FILE_DIRECTORY_FILE))
        return OpenInner(out, path, path, std::string(), access, options, iosb);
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
            if (exists) {
                if (iosb)
                    iosb->Status = STATUS_OBJECT_NAME_COLLISION;
                return STATUS_OBJECT_NAME_COLLISION;
            }
            flags |= O_CREAT | O_EXCL;
            info = FILE_CREATED;
            break;
        case FILE_OPEN_IF:
            flags |= O_CREAT;
            info = exists ? FILE_OPENED : FILE_CREATED;
            break;
        case FILE_OVERWRITE:
            flags |= O_TRUNC;
            info = FILE_OVERWRITTEN;
            break;
        case FILE_OPEN:
            break;
        default:
            return STATUS_INVALID_PARAMETER;
        }
        if ((options & FILE_DIRECTORY_FILE) && !exists && disposition != FILE_OPEN && disposition != FILE_OVERWRITE) {
            if (mkdir(path.c_str(), 0777) != 0) {
                NTSTATUS s = StatusFromErrno(errno);
                if (iosb)
                    iosb->Status = s;
                return s;
            }
            exists = true;
            stat(path.c_str(), &st);
        }
    }
    if (exists && S_ISDIR(st.st_mode)) {
        if (options & FILE_NON_DIRECTORY_FILE) {
            if (iosb)
                iosb->Status = STATUS_FILE_IS_A_DIRECTORY;
            return STATUS_FILE_IS_A_DIRECTORY;
        }
        flags = O_CLOEXEC | O_RDONLY | O_DIRECTORY;
        write = false;
    } else if (options & FILE_DIRECTORY_FILE) {
        NTSTATUS s = exists ? STATUS_NOT_A_DIRECTORY : STATUS_OBJECT_NAME_NOT_FOUND;
        if (iosb)
            iosb->Status = s;
        return s;
    }
    if (options & FILE_WRITE_THROUGH)
        flags |= O_DSYNC;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        NTSTATUS s = StatusFromErrno(errno);
        if (iosb)
            iosb->Status = s, iosb->Information = 0;
        return s;
    }
    auto* f = new (std::nothrow) FileObject();
    if (!f) {
        close(fd);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    fstat(fd, &st);
    f->fd = fd;
    f->path = path;
    f->isDir = S_ISDIR(st.st_mode);
    f->isBlock = S_ISBLK(st.st_mode);
    f->writable = write;
    f->deleteOnClose = (options & FILE_DELETE_ON_CLOSE) != 0;
    *out = f;
    if (iosb)
        iosb->Status = STATUS_SUCCESS, iosb->Information = info;
    return STATUS_SUCCESS;
}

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

NTSTATUS NtReadFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* buffer, uint32_t length, const uint64_t* offset)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (f->inner)
        return STATUS_NOT_SUPPORTED;
    if (!buffer && length)
        return STATUS_INVALID_PARAMETER;
    uint64_t at = offset ? *offset : f->filePosition;
    size_t done = 0;
    NTSTATUS s = STATUS_SUCCESS;
    while (done < length) {
        ssize_t r = pread(f->fd, static_cast<uint8_t*>(buffer) + done, length - done, static_cast<off_t>(at + done));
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
    if (s == STATUS_SUCCESS && done == 0 && length > 0)
        s = STATUS_END_OF_FILE;
    f->filePosition = at + done;
    if (iosb)
        iosb->Status = s, iosb->Information = done;
    return s;
}

NTSTATUS NtWriteFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void* buffer, uint32_t length, const uint64_t* offset)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!buffer && length)
        return STATUS_INVALID_PARAMETER;
    if (!f->writable || f->inner) {
        if (iosb)
            iosb->Status = STATUS_ACCESS_DENIED, iosb->Information = 0;
        return STATUS_ACCESS_DENIED;
    }
    uint64_t at = offset ? *offset : f->filePosition;
    size_t done = 0;
    NTSTATUS s = STATUS_SUCCESS;
    while (done < length) {
        ssize_t r
            = pwrite(f->fd, static_cast<const uint8_t*>(buffer) + done, length - done, static_cast<off_t>(at + done));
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
    f->filePosition = at + done;
    if (iosb)
        iosb->Status = s, iosb->Information = done;
    return s;
}

NTSTATUS NtFlushBuffersFile(HANDLE h, IO_STATUS_BLOCK* iosb)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    NTSTATUS s = STATUS_SUCCESS;
    if (!f->isDir && fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS && errno != EBADF)
        s = StatusFromErrno(errno);
    if (iosb)
        iosb->Status = s, iosb->Information = 0;
    return s;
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
    if (lstat(path.c_str(), &st) != 0)
        return StatusFromErrno(errno);
    int r = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    return r == 0 ? STATUS_SUCCESS : StatusFromErrno(errno);
}

static void FillBasic(const struct stat& st, int fd, FILE_BASIC_INFORMATION* info)
{
    info->CreationTime = NtTime(st.st_ctim);
    info->LastAccessTime = NtTime(st.st_atim);
    info->LastWriteTime = NtTime(st.st_mtim);
    info->ChangeTime = NtTime(st.st_ctim);
    info->FileAttributes = AttributesOf(st, fd);
    info->Reserved = 0;
}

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
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    FillBasic(st, fd, info);
    if (fd >= 0)
        close(fd);
    return STATUS_SUCCESS;
}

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
        std::memcpy(info, &f->filePosition, 8);
        n = 8;
        break;
    default:
        s = STATUS_INVALID_PARAMETER;
    }
    if (iosb)
        iosb->Status = s, iosb->Information = n;
    return s;
}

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
        else if (f->isBlock || f->isDir)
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
        f->deleteOnClose = *static_cast<const uint8_t*>(info) != 0;
        break;
    default:
        s = STATUS_INVALID_PARAMETER;
    }
    if (iosb)
        iosb->Status = s, iosb->Information = 0;
    return s;
}

namespace {

struct VolumeSizes
{
    uint64_t total, available, actualAvailable;
    uint32_t sectorsPerUnit, bytesPerSector;
};

NTSTATUS SizesOf(FileObject* f, VolumeSizes& v)
{
    f->Probe();
    if (f->isFs) {
        v.total = f->facts.totalUnits;
        v.sectorsPerUnit = f->facts.sectorsPerUnit;
        v.bytesPerSector = f->facts.bytesPerSector;
        if (f->facts.type == fs::FsType::Ext2 || f->facts.type == fs::FsType::Ext3
            || f->facts.type == fs::FsType::Ext4) {
            v.available = f->facts.freeUnitsHint;
        } else {
            f->Bitmap();
            v.available = v.total - fs::CountSetBits(f->bitmap, v.total);
        }
        v.actualAvailable = v.available;
        return STATUS_SUCCESS;
    }
    if (f->isBlock) {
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
    uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    v.bytesPerSector = 512;
    v.sectorsPerUnit = static_cast<uint32_t>(unit >= 512 ? unit / 512 : 1);
    v.total = sv.f_blocks;
    v.available = sv.f_bavail;
    v.actualAvailable = sv.f_bfree;
    return STATUS_SUCCESS;
}

std::string FsNameOf(FileObject* f, uint32_t* serial, std::u16string* label)
{
    f->Probe();
    if (f->isFs) {
        if (serial)
            *serial = f->facts.serial;
        if (label)
            *label = f->facts.label;
        return f->facts.name;
    }
    if (f->isBlock) {
        if (serial)
            *serial = 0;
        return "RAW";
    }
    struct statfs sf
    {
    };
    if (fstatfs(f->fd, &sf) != 0)
        return "UNKNOWN";
    if (serial) {
        uint32_t v;
        std::memcpy(&v, &sf.f_fsid, sizeof v);
        *serial = v;
    }
    return FsNameOfHost(sf.f_type);
}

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
    std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    ssize_t n = readlink(sys.c_str(), link, sizeof link - 1);
    std::string disk;
    if (n > 0) {
        link[n] = 0;
        std::string l = link;
        // a partition's parent folder is its disk
        auto slash = l.rfind('/');
        std::string name = slash == std::string::npos ? l : l.substr(slash + 1);
        disk = name;
        std::string parentRemovable = sys + "/../removable";
        if (access((sys + "/partition").c_str(), F_OK) == 0 && slash != std::string::npos) {
            std::string parent = l.substr(0, slash);
            auto s2 = parent.rfind('/');
            disk = s2 == std::string::npos ? parent : parent.substr(s2 + 1);
        }
    }
    if (disk.rfind("sr", 0) == 0) {
        *deviceType = FILE_DEVICE_CD_ROM;
        return true;
    }
    std::string path = "/sys/block/" + disk + "/removable";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char c = '0';
    bool r = read(fd, &c, 1) == 1 && c == '1';
    close(fd);
    return r;
}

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
    size_t copy = std::min(bytes, room) & ~size_t(1);
    std::memcpy(static_cast<uint8_t*>(out) + fixedSize, text.data(), copy);
    *n = fixedSize + copy;
    return copy < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

} // namespace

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
        d.Characteristics = IsRemovable(f, &d.DeviceType) ? FILE_REMOVABLE_MEDIA : 0;
        if (d.DeviceType == FILE_DEVICE_CD_ROM)
            d.Characteristics = FILE_REMOVABLE_MEDIA;
        s = Put(info, length, d, &n);
        break;
    }
    case FileFsAttributeInformation: {
        std::string name = FsNameOf(f, nullptr, nullptr);
        std::u16string wide(name.begin(), name.end());
        FILE_FS_ATTRIBUTE_INFORMATION a {};
        a.FileSystemAttributes = 0x3; // case-sensitive search, case-preserved names
        a.MaximumComponentNameLength = 255;
        a.FileSystemNameLength = static_cast<uint32_t>(wide.size() * 2);
        s = PutWithText(info, length, &a, offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName), wide, &n);
        break;
    }
    case FileFsVolumeInformation: {
        uint32_t serial = 0;
        std::u16string label;
        FsNameOf(f, &serial, &label);
        FILE_FS_VOLUME_INFORMATION vi {};
        vi.VolumeSerialNumber = serial;
        vi.VolumeLabelLength = static_cast<uint32_t>(label.size() * 2);
        s = PutWithText(info, length, &vi, offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel), label, &n);
        break;
    }
    default:
        s = STATUS_INVALID_PARAMETER;
    }
    if (iosb)
        iosb->Status = s, iosb->Information = n;
    return s;
}

NTSTATUS NtSetVolumeInformationFile(HANDLE h, IO_STATUS_BLOCK* iosb, const void*, uint32_t, uint32_t)
{
    if (!AsFile(h))
        return STATUS_INVALID_HANDLE;
    // labels are written by the label tools of the format layer
    if (iosb)
        iosb->Status = STATUS_NOT_SUPPORTED, iosb->Information = 0;
    return STATUS_NOT_SUPPORTED;
}

namespace {

NTSTATUS LockVolume(FileObject* f)
{
    if (f->HasExclusive())
        return STATUS_ACCESS_DENIED;
    if (f->isBlock) {
        int fd = open(f->path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd < 0)
            return StatusFromErrno(errno);
        f->exclusiveFd = fd;
        return STATUS_SUCCESS;
    }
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
    uint64_t first = static_cast<uint64_t>(start) & ~uint64_t(7);
    if (first >= total && total > 0)
        return STATUS_INVALID_PARAMETER;
    auto* vb = static_cast<VOLUME_BITMAP_BUFFER*>(out);
    vb->StartingLcn = static_cast<int64_t>(first);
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
    clusters = (size + cs - 1) / cs;
    // all extents of the file
    std::vector<fiemap_extent> extents;
    uint64_t from = 0;
    for (;;) {
        constexpr unsigned kBatch = 256;
        std::vector<uint8_t> mem(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
        auto* fm = reinterpret_cast<fiemap*>(mem.data());
        fm->fm_start = from;
        fm->fm_length = ~0ULL - from;
        fm->fm_flags = FIEMAP_FLAG_SYNC;
        fm->fm_extent_count = kBatch;
        if (ioctl(f->fd, FS_IOC_FIEMAP, fm) != 0)
            return StatusFromErrno(errno);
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
    for (const auto& e : extents) {
        if (e.fe_flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_UNKNOWN))
            continue;
        uint64_t first = e.fe_logical / cs;
        uint64_t next = (e.fe_logical + e.fe_length + cs - 1) / cs;
        if (next > clusters)
            next = clusters;
        if (next <= vcn)
            continue;
        if (first > vcn)
            runs.push_back({ static_cast<int64_t>(first), -1 });
        uint64_t lcn = e.fe_physical / cs + (first < vcn ? vcn - first : 0);
        runs.push_back({ static_cast<int64_t>(next), static_cast<int64_t>(lcn) });
        vcn = next;
    }
    if (vcn < clusters)
        runs.push_back({ static_cast<int64_t>(clusters), -1 });
    return STATUS_SUCCESS;
}

// Runs of a file inside an unmounted volume, in the volume's clusters.
NTSTATUS InnerRuns(FileObject* f, std::vector<RETRIEVAL_POINTERS_EXTENT>& runs, uint64_t& clusters)
{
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
        if (e.vcn >= clusters)
            break;
        uint64_t next = std::min(e.vcn + e.count, clusters);
        if (e.vcn > vcn)
            runs.push_back({ static_cast<int64_t>(e.vcn), -1 });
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
    if (startVcn < 0 || static_cast<uint64_t>(startVcn) >= clusters)
        return STATUS_END_OF_FILE;

    // from the starting cluster on
    size_t i = 0;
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
        if (r.Lcn != -1 && count == 0 && static_cast<uint64_t>(startVcn) > prev)
            r.Lcn += startVcn - static_cast<int64_t>(prev); // starts inside this run
        std::memcpy(reinterpret_cast<uint8_t*>(rp->Extents) + count * sizeof r, &r, sizeof r);
    }
    rp->ExtentCount = static_cast<uint32_t>(count);
    *n = offsetof(RETRIEVAL_POINTERS_BUFFER, Extents) + count * sizeof(RETRIEVAL_POINTERS_EXTENT);
    return i < runs.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

} // namespace

NTSTATUS NtFsControlFile(
    HANDLE h, IO_STATUS_BLOCK* iosb, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    NTSTATUS s;
    uint64_t n = 0;
    if (f->inner && code != FSCTL_GET_RETRIEVAL_POINTERS) {
        if (iosb)
            iosb->Status = STATUS_INVALID_PARAMETER, iosb->Information = 0;
        return STATUS_INVALID_PARAMETER;
    }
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
    if (iosb)
        iosb->Status = s, iosb->Information = n;
    return s;
}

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
        if (iosb)
            iosb->Status = s, iosb->Information = n;
        return s;
    }
    IoControlHandler handler;
    if (code != IOCTL_DISK_GET_DRIVE_GEOMETRY && code != IOCTL_DISK_GET_LENGTH_INFO && FindIoControl(code, handler)) {
        s = handler(f->path, f->isBlock, f->fd, code, in, inLength, out, outLength, &n);
        if (iosb)
            iosb->Status = s, iosb->Information = n;
        return s;
    }
    switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
        if (f->isDir) {
            s = STATUS_INVALID_DEVICE_REQUEST;
            break;
        }
        DISK_GEOMETRY g {};
        g.BytesPerSector = f->LogicalSectorSize();
        g.TracksPerCylinder = 255;
        g.SectorsPerTrack = 63;
        hd_geometry hg {};
        if (f->isBlock && ioctl(f->fd, HDIO_GETGEO, &hg) == 0 && hg.heads && hg.sectors) {
            g.TracksPerCylinder = hg.heads;
            g.SectorsPerTrack = hg.sectors;
        }
        uint32_t type = 0;
        g.MediaType = IsRemovable(f, &type) ? 11 : 12;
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
    if (iosb)
        iosb->Status = s, iosb->Information = n;
    return s;
}

static char16_t Upper(char16_t c)
{
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

static bool Match(const std::u16string& e, size_t p, const std::u16string& n, size_t i)
{
    while (p < e.size()) {
        char16_t c = e[p];
        switch (c) {
        case u'*':
            for (size_t k = i; k <= n.size(); ++k)
                if (Match(e, p + 1, n, k))
                    return true;
            return false;
        case u'<': { // any characters up to the last dot of the name
            size_t lastDot = n.rfind(u'.');
            size_t limit = (lastDot != std::u16string::npos && lastDot >= i) ? lastDot : n.size();
            for (size_t k = i; k <= limit; ++k)
                if (Match(e, p + 1, n, k))
                    return true;
            return false;
        }
        case u'?':
            if (i >= n.size())
                return false;
            ++i, ++p;
            break;
        case u'>': // one character, or nothing at a dot or at the end
            if (i < n.size() && n[i] != u'.')
                ++i;
            ++p;
            break;
        case u'"': // a dot, or nothing at the end
            if (i < n.size() && n[i] == u'.')
                ++i;
            else if (i < n.size())
                return false;
            ++p;
            break;
        default:
            if (i >= n.size() || Upper(n[i]) != Upper(c))
                return false;
            ++i, ++p;
        }
    }
    return i == n.size();
}

bool IsNameInExpression(const std::u16string& expression, const std::u16string& name)
{
    return Match(expression, 0, name, 0);
}

NTSTATUS NtQueryDirectoryFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* buffer, uint32_t length, uint32_t cls,
    bool returnSingleEntry, const UNICODE_STRING* pattern, bool restartScan)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!f->isDir)
        return STATUS_INVALID_PARAMETER;
    if (cls != FileBothDirectoryInformation || !buffer)
        return STATUS_INVALID_PARAMETER;
    bool first = !f->listingStarted || restartScan;
    if (first) {
        f->listing.clear();
        f->listingIndex = 0;
        f->listingStarted = true;
        std::u16string expr = pattern && pattern->Buffer ? FromCounted(pattern) : u"*";
        if (f->inner) {
            std::vector<fs::InnerEntry> entries;
            NTSTATUS ls = f->inner->List(f->innerPath, entries);
            if (ls != STATUS_SUCCESS)
                return ls;
            for (auto& e : entries) {
                if (!IsNameInExpression(expr, e.name))
                    continue;
                DirEntry de;
                std::memset(&de.st, 0, sizeof de.st);
                de.st.st_mode = e.directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
                de.st.st_size = static_cast<off_t>(e.size);
                de.name = e.name;
                f->listing.push_back(std::move(de));
            }
        }
        if (!f->inner) {
            int dfd = dup(f->fd);
            DIR* d = dfd >= 0 ? fdopendir(dfd) : nullptr;
            if (!d) {
                if (dfd >= 0)
                    close(dfd);
                return StatusFromErrno(errno);
            }
            rewinddir(d);
            while (dirent* e = readdir(d)) {
                std::u16string name = Utf16(e->d_name);
                if (!IsNameInExpression(expr, name))
                    continue;
                DirEntry de;
                de.name = name;
                if (fstatat(f->fd, e->d_name, &de.st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                f->listing.push_back(std::move(de));
            }
            closedir(d);
        }
        // "." and ".." first, then by name, as a stable order
        std::sort(
            f->listing.begin(), f->listing.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        if (f->listing.empty()) {
            if (iosb)
                iosb->Status = STATUS_NO_SUCH_FILE, iosb->Information = 0;
            return STATUS_NO_SUCH_FILE;
        }
    }
    if (f->listingIndex >= f->listing.size()) {
        if (iosb)
            iosb->Status = STATUS_NO_MORE_FILES, iosb->Information = 0;
        return STATUS_NO_MORE_FILES;
    }
    auto* base = static_cast<uint8_t*>(buffer);
    size_t used = 0;
    FILE_BOTH_DIR_INFORMATION* previous = nullptr;
    const size_t fixed = offsetof(FILE_BOTH_DIR_INFORMATION, FileName);
    while (f->listingIndex < f->listing.size()) {
        const DirEntry& e = f->listing[f->listingIndex];
        size_t need = fixed + e.name.size() * 2;
        size_t aligned = (used + 7) & ~size_t(7);
        if (aligned + need > length) {
            if (!previous) {
                if (iosb)
                    iosb->Status = STATUS_BUFFER_OVERFLOW, iosb->Information = 0;
                return STATUS_BUFFER_OVERFLOW;
            }
            break;
        }
        auto* entry = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(base + aligned);
        std::memset(entry, 0, fixed);
        if (previous)
            previous->NextEntryOffset
                = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(entry) - reinterpret_cast<uint8_t*>(previous));
        entry->FileIndex = static_cast<uint32_t>(f->listingIndex);
        entry->CreationTime = NtTime(e.st.st_ctim);
        entry->LastAccessTime = NtTime(e.st.st_atim);
        entry->LastWriteTime = NtTime(e.st.st_mtim);
        entry->ChangeTime = NtTime(e.st.st_ctim);
        entry->EndOfFile = S_ISDIR(e.st.st_mode) ? 0 : e.st.st_size;
        entry->AllocationSize = static_cast<int64_t>(e.st.st_blocks) * 512;
        entry->FileAttributes = AttributesOf(e.st, -1);
        entry->FileNameLength = static_cast<uint32_t>(e.name.size() * 2);
        std::memcpy(reinterpret_cast<uint8_t*>(entry) + fixed, e.name.data(), e.name.size() * 2);
        previous = entry;
        used = aligned + need;
        ++f->listingIndex;
        if (returnSingleEntry)
            break;
    }
    if (iosb)
        iosb->Status = STATUS_SUCCESS, iosb->Information = used;
    return STATUS_SUCCESS;
}

} // namespace native
