#define FUSE_USE_VERSION 31
#include "platform/imgmount/FuseExport.h"

#include "platform/native/StatusFromErrno.h"

#include <fuse.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace imgmount {

namespace {

constexpr char kMountOptions[] = "fsname=halvard-vdisk,subtype=halvard,ro,default_permissions";

const VirtualDiskHost& HostOfCall()
{
    return static_cast<FuseExport*>(fuse_get_context()->private_data)->Host();
}

// the disk a path names: "/disk<N>"
std::shared_ptr<IVirtualDiskSource> DiskOf(const char* path)
{
    if (!path || path[0] != '/')
        return nullptr;
    const uint32_t number = VirtualDiskHost::NumberOfName(path + 1);
    return number ? HostOfCall().Find(number) : nullptr;
}

// Numbers are used again after a release: the kernel keeps no names or sizes.
// requests the kernel may have under way at once (reads ahead among them)
constexpr unsigned kBackgroundRequests = 64;
// Every request is a round trip through this process: a loop reading the disk files in
// large steps ahead needs fewer of them (up to 1 MiB each).
constexpr char kReadAheadKiB[] = "4096";

void* Init(fuse_conn_info* connection, fuse_config* config)
{
    connection->max_background = kBackgroundRequests;
    // A disk does not change while it is open, and each open starts with an empty page
    // cache: without this every read of the loop asks for the file's attributes first.
    connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
    // bytes that lie as they are in an image file go from its page cache to the reader
    // without passing through this process
    if (connection->capable & FUSE_CAP_SPLICE_WRITE)
        connection->want |= FUSE_CAP_SPLICE_WRITE;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*)
{
    std::memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0500;
        st->st_nlink = 2;
        return 0;
    }
    auto disk = DiskOf(path);
    if (!disk)
        return -ENOENT;
    st->st_mode = S_IFREG | 0400;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(disk->Size());
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (uint32_t number : HostOfCall().Numbers())
        fill(buffer, VirtualDiskHost::FileName(number).c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* fi)
{
    if (!DiskOf(path))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    return 0;
}

void FreeReply(fuse_bufvec* v)
{
    for (size_t i = 0; i < v->count; ++i)
        if (!(v->buf[i].flags & FUSE_BUF_IS_FD))
            std::free(v->buf[i].mem);
    std::free(v);
}

int Read(const char* path, char* buffer, size_t length, off_t offset, fuse_file_info*)
{
    auto disk = DiskOf(path);
    if (!disk)
        return -ENOENT;
    if (offset < 0)
        return -EINVAL;
    const uint64_t size = disk->Size();
    const uint64_t at = static_cast<uint64_t>(offset);
    if (at >= size)
        return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(length, size - at));
    if (disk->Read(at, buffer, count) != native::STATUS_SUCCESS)
        return -EIO;
    return static_cast<int>(count);
}

// A reply of the extents a disk maps: file stretches are passed on by descriptor, the rest
// is read into buffers of its own (freed by the library with the reply).
int ReadBuf(const char* path, fuse_bufvec** reply, size_t length, off_t offset, fuse_file_info*)
{
    auto disk = DiskOf(path);
    if (!disk)
        return -ENOENT;
    if (offset < 0)
        return -EINVAL;
    const uint64_t size = disk->Size();
    const uint64_t at = static_cast<uint64_t>(offset);
    const size_t count = at >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(length, size - at));
    // The reply is sent after this returns, on this thread: the files a map names stay open
    // until the thread's next read, even when the disk is released meanwhile.
    thread_local std::shared_ptr<const void> held;
    thread_local std::vector<IVirtualDiskSource::Extent> extents;
    held = count ? disk->Map(at, count, extents) : nullptr;
    if (!held) {
        extents.clear();
        if (count)
            extents.push_back({ -1, 0, count });
    }
    const size_t n = extents.size();
    auto* v = static_cast<fuse_bufvec*>(std::calloc(1, sizeof(fuse_bufvec) + n * sizeof(fuse_buf)));
    if (!v)
        return -ENOMEM;
    v->count = n;
    uint64_t position = at;
    for (size_t i = 0; i < n; ++i) {
        const IVirtualDiskSource::Extent& e = extents[i];
        fuse_buf& b = v->buf[i];
        b.size = e.length;
        if (e.fd >= 0) {
            b.flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK | FUSE_BUF_FD_RETRY);
            b.fd = e.fd;
            b.pos = static_cast<off_t>(e.position);
        } else {
            b.mem = std::malloc(e.length);
            if (!b.mem || disk->Read(position, b.mem, e.length) != native::STATUS_SUCCESS) {
                // decided before the reply (and the buffer with it) is freed
                const int error = b.mem ? -EIO : -ENOMEM;
                v->count = i + 1;
                FreeReply(v);
                return error;
            }
        }
        position += e.length;
    }
    *reply = v;
    return 0;
}

// Stop ends a connection through the FUSE control file system; mount it where it is missing.
void MountConnectionControl()
{
    constexpr char folder[] = "/sys/fs/fuse/connections";
    struct stat here
    {
    }, parent {};
    if (::stat(folder, &here) != 0 || ::stat("/sys/fs/fuse", &parent) != 0 || here.st_dev != parent.st_dev)
        return; // missing, or mounted already
    // without it Stop cannot end a connection that a loop still holds; nothing else needs it
    ::mount("fusectl", folder, "fusectl", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
}

} // namespace

FuseExport::FuseExport(const VirtualDiskHost& host)
    : host_(host)
{
}

FuseExport::~FuseExport()
{
    Stop();
}

std::string FuseExport::PathOf(uint32_t number) const
{
    return folder_ + "/" + VirtualDiskHost::FileName(number);
}

NTSTATUS FuseExport::Start(const std::string& folder)
{
    if (fuse_)
        return native::STATUS_INVALID_PARAMETER;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || ::chmod(folder.c_str(), 0700) != 0)
        return native::StatusFromErrno(ec ? ec.value() : errno);

    static const fuse_operations operations = [] {
        fuse_operations ops {};
        ops.init = Init;
        ops.getattr = GetAttr;
        ops.readdir = ReadDir;
        ops.open = Open;
        ops.read = Read;
        ops.read_buf = ReadBuf;
        return ops;
    }();
    char program[] = "halvard-mountd";
    char option[] = "-o";
    std::string options = kMountOptions;
    char* argv[] = { program, option, options.data(), nullptr };
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse* f = fuse_new(&args, &operations, sizeof operations, this);
    fuse_opt_free_args(&args);
    if (!f)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    if (fuse_mount(f, folder.c_str()) != 0) {
        fuse_destroy(f);
        return native::STATUS_ACCESS_DENIED;
    }
    fuse_ = f;
    folder_ = folder;
    loop_ = std::thread([f] { fuse_loop_mt(f, 0); });
    // the connection's number; asked only now, as the mount answers once served
    struct stat st
    {
    };
    connection_ = ::stat(folder.c_str(), &st) == 0 ? minor(st.st_dev) : 0;
    if (connection_) {
        // the mount's read-ahead; the kernel offers only its default to the FUSE session
        std::ofstream readAhead("/sys/class/bdi/" + std::to_string(major(st.st_dev)) + ":"
            + std::to_string(minor(st.st_dev)) + "/read_ahead_kb");
        readAhead << kReadAheadKiB;
    }
    MountConnectionControl();
    return native::STATUS_SUCCESS;
}

void FuseExport::Stop()
{
    if (!fuse_)
        return;
    fuse_exit(fuse_);
    fuse_unmount(fuse_);
    // a file still held open keeps the connection alive after the unmount: end it
    if (connection_) {
        std::ofstream abort("/sys/fs/fuse/connections/" + std::to_string(connection_) + "/abort");
        abort << "1";
    }
    if (loop_.joinable())
        loop_.join();
    fuse_destroy(fuse_);
    fuse_ = nullptr;
}

} // namespace imgmount
