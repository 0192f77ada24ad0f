#define FUSE_USE_VERSION 312
#include "platform/imgmount/FuseExport.h"

#include "platform/native/StatusFromErrno.h"

#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace imgmount {

namespace {

constexpr char kMountOptions[] = "fsname=halvard-vdisk,subtype=halvard,ro,default_permissions";

// requests the kernel may have under way at once (reads ahead among them)
constexpr unsigned kBackgroundRequests = 64;
// Every request is a round trip through this process: a loop reading the disk files in
// large steps ahead needs fewer of them (up to 1 MiB each).
constexpr char kReadAheadKiB[] = "4096";
// The largest read the kernel asks for at once. The loop joins the reads of a file system
// into requests of up to 256 KiB; halved, the halves are answered side by side by two of
// this process's threads. A volume of 1 GiB stored without compression was read in 0.28 s
// instead of 0.40 s that way, close to the 0.25 s of a loop over the same bytes in a file.
constexpr unsigned kMaxRead = 128 * 1024;

// a reply in more pieces than a write takes is copied into one buffer instead
constexpr size_t kMaxSlices = 1000;

FuseExport& ExportOf(fuse_req_t req)
{
    return *static_cast<FuseExport*>(fuse_req_userdata(req));
}

void Init(void*, fuse_conn_info* connection)
{
    connection->max_background = kBackgroundRequests;
    // the same as the mount option, which the session checks against it
    connection->max_read = kMaxRead;
    // A disk does not change while it is open, and each open starts with an empty page
    // cache: without this every read of the loop asks for the file's attributes first.
    connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
    // bytes that lie as they are in an image file go from its page cache to the reader
    // without passing through this process
    if (connection->capable & FUSE_CAP_SPLICE_WRITE)
        connection->want |= FUSE_CAP_SPLICE_WRITE;
    // Not asked for: passthrough, where the kernel hands an open file over to one backing
    // file whole, while a disk here is stretches of several files between their record
    // headers (and the library of this system does not offer it); and moving pages, as the
    // loop reads directly and the kernel moves no pages into a direct read.
}

// the attributes of the root folder (ino 1) or of a disk's file; false when there is none
bool AttributesOf(FuseExport& e, fuse_ino_t ino, struct stat& st)
{
    std::memset(&st, 0, sizeof st);
    st.st_ino = ino;
    st.st_uid = getuid();
    st.st_gid = getgid();
    if (ino == FUSE_ROOT_ID) {
        st.st_mode = S_IFDIR | 0500;
        st.st_nlink = 2;
        return true;
    }
    auto disk = e.DiskOf(ino);
    if (!disk)
        return false;
    st.st_mode = S_IFREG | 0400;
    st.st_nlink = 1;
    st.st_size = static_cast<off_t>(disk->Size());
    return true;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    FuseExport& e = ExportOf(req);
    const uint32_t number = parent == FUSE_ROOT_ID ? VirtualDiskHost::NumberOfName(name) : 0;
    fuse_entry_param entry {};
    if (!number || !e.EntryOf(number, entry.ino, entry.generation) || !AttributesOf(e, entry.ino, entry.attr)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // sizes and numbers change with every disk: nothing is kept by the kernel
    entry.attr_timeout = 0;
    entry.entry_timeout = 0;
    fuse_reply_entry(req, &entry);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    struct stat st;
    if (!AttributesOf(ExportOf(req), ino, st))
        fuse_reply_err(req, ENOENT);
    else
        fuse_reply_attr(req, &st, 0);
}

void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*)
{
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    FuseExport& e = ExportOf(req);
    // the whole listing; the reply holds what lies from offset on
    std::vector<char> listing;
    const auto add = [&](const std::string& name, fuse_ino_t entryIno, mode_t mode) {
        struct stat st
        {
        };
        st.st_ino = entryIno;
        st.st_mode = mode;
        const size_t at = listing.size();
        listing.insert(listing.end(), fuse_add_direntry(req, nullptr, 0, name.c_str(), nullptr, 0), '\0');
        fuse_add_direntry(
            req, listing.data() + at, listing.size() - at, name.c_str(), &st, static_cast<off_t>(listing.size()));
    };
    add(".", FUSE_ROOT_ID, S_IFDIR);
    add("..", FUSE_ROOT_ID, S_IFDIR);
    for (uint32_t number : e.Host().Numbers())
        add(VirtualDiskHost::FileName(number), FuseExport::InoOf(number), S_IFREG);
    const size_t from = std::min(listing.size(), static_cast<size_t>(std::max<off_t>(offset, 0)));
    fuse_reply_buf(req, listing.data() + from, std::min(size, listing.size() - from));
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (ino == FUSE_ROOT_ID || !ExportOf(req).DiskOf(ino))
        fuse_reply_err(req, ENOENT);
    else if ((fi->flags & O_ACCMODE) != O_RDONLY)
        fuse_reply_err(req, EROFS);
    else
        fuse_reply_open(req, fi);
}

// Answers a read: stretches lying as they are in image files are passed on by descriptor
// (spliced from their page cache); what the source keeps in memory (decoded blocks) is
// written from there; anything else is read into this thread's buffers and written.
void Read(fuse_req_t req, fuse_ino_t ino, size_t length, off_t offset, fuse_file_info*)
{
    auto disk = ExportOf(req).DiskOf(ino);
    if (!disk) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (offset < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    const uint64_t size = disk->Size();
    const uint64_t at = static_cast<uint64_t>(offset);
    const size_t count = at >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(length, size - at));
    thread_local std::vector<IVirtualDiskSource::Extent> extents;
    // the files a map names stay open until the reply is sent
    const std::shared_ptr<const void> held = count ? disk->Map(at, count, extents) : nullptr;
    thread_local std::vector<std::vector<char>> buffers;
    if (!held && count) {
        // the source's own memory, written as it is
        thread_local std::vector<IVirtualDiskSource::Slice> slices;
        const std::shared_ptr<const void> kept = disk->Slices(at, count, slices);
        if (kept && slices.size() < kMaxSlices) {
            // Written to the device as they lie, the kernel copying them straight into the
            // pages the loop reads into. Through the splice pipe they were copied twice, into
            // the pipe's pages first: the service's system time per GiB read was 0.5-0.6 s
            // that way, 0.4 s written, and read times were 3-6 % longer.
            thread_local std::vector<iovec> pieces;
            pieces.resize(slices.size());
            for (size_t i = 0; i < slices.size(); ++i)
                pieces[i] = { const_cast<void*>(slices[i].data), slices[i].length };
            fuse_reply_iov(req, pieces.data(), static_cast<int>(pieces.size()));
            return;
        }
    }
    if (!held) {
        if (buffers.empty())
            buffers.emplace_back();
        std::vector<char>& b = buffers.front();
        if (b.size() < count)
            b.resize(count);
        if (count && disk->Read(at, b.data(), count) != native::STATUS_SUCCESS)
            fuse_reply_err(req, EIO);
        else
            fuse_reply_buf(req, b.data(), count);
        return;
    }
    const size_t n = extents.size();
    thread_local std::vector<char> vectorSpace;
    vectorSpace.assign(sizeof(fuse_bufvec) + n * sizeof(fuse_buf), 0);
    auto* v = reinterpret_cast<fuse_bufvec*>(vectorSpace.data());
    v->count = n;
    if (buffers.size() < n)
        buffers.resize(n);
    uint64_t position = at;
    for (size_t i = 0; i < n; ++i) {
        const IVirtualDiskSource::Extent& x = extents[i];
        fuse_buf& b = v->buf[i];
        b.size = x.length;
        if (x.fd >= 0) {
            b.flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK | FUSE_BUF_FD_RETRY);
            b.fd = x.fd;
            b.pos = static_cast<off_t>(x.position);
        } else {
            std::vector<char>& mem = buffers[i];
            if (mem.size() < x.length)
                mem.resize(x.length);
            if (disk->Read(position, mem.data(), x.length) != native::STATUS_SUCCESS) {
                fuse_reply_err(req, EIO);
                return;
            }
            b.mem = mem.data();
        }
        position += x.length;
    }
    fuse_reply_data(req, v, FUSE_BUF_SPLICE_MOVE);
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
    if (session_)
        return native::STATUS_INVALID_PARAMETER;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || ::chmod(folder.c_str(), 0700) != 0)
        return native::StatusFromErrno(ec ? ec.value() : errno);

    static const fuse_lowlevel_ops operations = [] {
        fuse_lowlevel_ops ops {};
        ops.init = Init;
        ops.lookup = Lookup;
        ops.getattr = GetAttr;
        ops.readdir = ReadDir;
        ops.open = Open;
        ops.read = Read;
        return ops;
    }();
    char program[] = "halvard-mountd";
    char option[] = "-o";
    std::string options = std::string(kMountOptions) + ",max_read=" + std::to_string(kMaxRead);
    char* argv[] = { program, option, options.data(), nullptr };
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse_session* f = fuse_session_new(&args, &operations, sizeof operations, this);
    fuse_opt_free_args(&args);
    if (!f)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    fuse_loop_config* config = fuse_loop_cfg_create();
    if (!config) {
        fuse_session_destroy(f);
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    if (fuse_session_mount(f, folder.c_str()) != 0) {
        fuse_loop_cfg_destroy(config);
        fuse_session_destroy(f);
        return native::STATUS_ACCESS_DENIED;
    }
    session_ = f;
    folder_ = folder;
    loop_ = std::thread([f, config] {
        fuse_session_loop_mt(f, config);
        fuse_loop_cfg_destroy(config);
    });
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
    if (!session_)
        return;
    fuse_session_exit(session_);
    fuse_session_unmount(session_);
    // a file still held open keeps the connection alive after the unmount: end it
    if (connection_) {
        std::ofstream abort("/sys/fs/fuse/connections/" + std::to_string(connection_) + "/abort");
        abort << "1";
    }
    if (loop_.joinable())
        loop_.join();
    fuse_session_destroy(session_);
    session_ = nullptr;
}

fuse_ino_t FuseExport::InoOf(uint32_t number)
{
    return static_cast<fuse_ino_t>(number) + 1;
}

std::shared_ptr<IVirtualDiskSource> FuseExport::DiskOf(fuse_ino_t ino) const
{
    if (ino <= FUSE_ROOT_ID || ino - 1 > UINT32_MAX)
        return nullptr;
    return host_.Find(static_cast<uint32_t>(ino - 1));
}

bool FuseExport::EntryOf(uint32_t number, fuse_ino_t& ino, uint64_t& generation)
{
    auto disk = host_.Find(number);
    if (!disk)
        return false;
    // a number shown again for another disk is another file to the kernel
    std::lock_guard<std::mutex> g(generationLock_);
    Generation& known = generations_[number];
    if (known.disk.lock() != disk) {
        known.disk = disk;
        ++known.generation;
    }
    ino = InoOf(number);
    generation = known.generation;
    return true;
}

} // namespace imgmount
