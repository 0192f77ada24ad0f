#define FUSE_USE_VERSION 312
#include "platform/imgmount/fat/FatMount.h"

#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace imgmount::fat {

namespace {

// The volume does not change while it is mounted: the kernel may keep names and attributes.
constexpr double kKeepSeconds = 3600;
constexpr unsigned kFolderMode = S_IFDIR | 0555;
constexpr unsigned kFileMode = S_IFREG | 0444;
constexpr unsigned long kLongestName = 255;
constexpr blkcnt_t kStatBlockSize = 512;

// a file or folder the kernel has been told of; its number (ino) is its place + 1
struct Node
{
    Entry entry;
    fuse_ino_t parent = FUSE_ROOT_ID;
    bool listed = false;
    std::vector<fuse_ino_t> children;
};

// an open file and where its data lies
struct OpenFile
{
    const Entry* entry = nullptr;
    std::vector<Run> runs;
};

// Everything the requests share. The session is served by one thread: no locks.
class MountedVolume
{
public:
    explicit MountedVolume(const Volume& volume)
        : volume_(volume)
    {
        nodes_.push_back(Node { volume.Root(), FUSE_ROOT_ID, false, {} });
    }

    const Volume& volume() const { return volume_; }

    // the node of a number the kernel was told of; null for none
    const Node* NodeOf(fuse_ino_t ino) const
    {
        return ino >= FUSE_ROOT_ID && ino - FUSE_ROOT_ID < nodes_.size() ? &nodes_[ino - FUSE_ROOT_ID] : nullptr;
    }
    Node* NodeOf(fuse_ino_t ino) { return const_cast<Node*>(std::as_const(*this).NodeOf(ino)); }

    // lists a folder once; 0 or EIO
    int List(fuse_ino_t ino)
    {
        Node* node = NodeOf(ino);
        if (!node || !node->entry.directory)
            return ENOTDIR;
        if (node->listed)
            return 0;
        std::vector<Entry> entries;
        if (const int error = volume_.List(node->entry, entries))
            return error;
        for (Entry& e : entries) {
            nodes_.push_back(Node { std::move(e), ino, false, {} });
            node->children.push_back(nodes_.size() - 1 + FUSE_ROOT_ID);
        }
        node->listed = true;
        return 0;
    }

    // The entry of a folder a name stands for: the name as shown, else, as the kernel's FAT
    // mounts find them, the name in another case or the 8.3 name. 0 (none: ENOENT) or EIO.
    fuse_ino_t Find(fuse_ino_t parent, const char* name, int& error)
    {
        error = List(parent);
        if (error)
            return 0;
        const auto& children = NodeOf(parent)->children;
        for (fuse_ino_t child : children)
            if (NodeOf(child)->entry.name == name)
                return child;
        for (fuse_ino_t child : children) {
            const Entry& e = NodeOf(child)->entry;
            if (strcasecmp(e.name.c_str(), name) == 0 || strcasecmp(e.shortName.c_str(), name) == 0)
                return child;
        }
        error = ENOENT;
        return 0;
    }

    // the attributes of a node as stat gives them
    void Attributes(fuse_ino_t ino, struct stat& st) const
    {
        const Entry& e = NodeOf(ino)->entry;
        std::memset(&st, 0, sizeof st);
        st.st_ino = ino;
        st.st_mode = e.directory ? kFolderMode : kFileMode;
        st.st_nlink = e.directory ? 2 : 1;
        st.st_size = e.size;
        st.st_blksize = volume_.ClusterSize();
        const blkcnt_t clusters = (blkcnt_t(e.size) + volume_.ClusterSize() - 1) / volume_.ClusterSize();
        st.st_blocks = clusters * volume_.ClusterSize() / kStatBlockSize;
        st.st_mtim = e.modified;
        st.st_ctim = e.modified;
        st.st_atim = e.accessed;
    }

    // keeps an open file until the kernel releases it; the handle the kernel names it by
    uint64_t Keep(std::unique_ptr<OpenFile> file)
    {
        const uint64_t handle = ++lastHandle_;
        open_.emplace(handle, std::move(file));
        return handle;
    }
    // the open file of a handle; null for none
    const OpenFile* Opened(uint64_t handle) const
    {
        const auto it = open_.find(handle);
        return it == open_.end() ? nullptr : it->second.get();
    }
    void Release(uint64_t handle) { open_.erase(handle); }

    // the free clusters, counted once
    int FreeClusters(uint32_t& count)
    {
        if (!free_) {
            uint32_t counted = 0;
            if (const int error = volume_.FreeClusters(counted))
                return error;
            free_ = counted;
        }
        count = *free_;
        return 0;
    }

private:
    const Volume& volume_;
    std::deque<Node> nodes_; // places stay as nodes are added
    std::optional<uint32_t> free_;
    std::map<uint64_t, std::unique_ptr<OpenFile>> open_;
    uint64_t lastHandle_ = 0;
};

// a FUSE session, destroyed with its holder
struct SessionDestroy
{
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};
using Session = std::unique_ptr<fuse_session, SessionDestroy>;

MountedVolume& MountedOf(fuse_req_t req)
{
    return *static_cast<MountedVolume*>(fuse_req_userdata(req));
}

void ReplyEntry(fuse_req_t req, MountedVolume& m, fuse_ino_t ino)
{
    fuse_entry_param entry {};
    entry.ino = ino;
    entry.attr_timeout = kKeepSeconds;
    entry.entry_timeout = kKeepSeconds;
    m.Attributes(ino, entry.attr);
    fuse_reply_entry(req, &entry);
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    MountedVolume& m = MountedOf(req);
    int error = 0;
    const fuse_ino_t ino = m.Find(parent, name, error);
    if (error == ENOENT) {
        // the kernel may remember that the name is missing
        fuse_entry_param none {};
        none.entry_timeout = kKeepSeconds;
        fuse_reply_entry(req, &none);
    } else if (error) {
        fuse_reply_err(req, error);
    } else {
        ReplyEntry(req, m, ino);
    }
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    MountedVolume& m = MountedOf(req);
    if (!m.NodeOf(ino)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st;
    m.Attributes(ino, st);
    fuse_reply_attr(req, &st, kKeepSeconds);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    MountedVolume& m = MountedOf(req);
    const Node* node = m.NodeOf(ino);
    if (!node) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (node->entry.directory) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    auto file = std::make_unique<OpenFile>();
    file->entry = &node->entry;
    if (const int error = m.volume().DataOf(node->entry, file->runs)) {
        fuse_reply_err(req, error);
        return;
    }
    fi->fh = m.Keep(std::move(file));
    fi->keep_cache = 1;
    if (fuse_reply_open(req, fi) != 0)
        m.Release(fi->fh); // the open was interrupted: no release comes
}

void Read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi)
{
    MountedVolume& m = MountedOf(req);
    const OpenFile* file = m.Opened(fi->fh);
    if (!file) {
        fuse_reply_err(req, EBADF);
        return;
    }
    std::vector<char> buffer(size);
    size_t read = 0;
    if (offset < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    const int error = m.volume().Read(*file->entry, file->runs, uint64_t(offset), size, buffer.data(), read);
    if (error)
        fuse_reply_err(req, error);
    else
        fuse_reply_buf(req, buffer.data(), read);
}

void Release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    MountedOf(req).Release(fi->fh);
    fuse_reply_err(req, 0);
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (const int error = MountedOf(req).List(ino))
        fuse_reply_err(req, error);
    else
        fuse_reply_open(req, fi);
}

void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*)
{
    MountedVolume& m = MountedOf(req);
    if (const int error = m.List(ino)) {
        fuse_reply_err(req, error);
        return;
    }
    const Node& node = *m.NodeOf(ino);
    // ".", ".." and the entries; an entry's offset is the place of the one after it
    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = offset < 0 ? 0 : size_t(offset); i < node.children.size() + 2; ++i) {
        const fuse_ino_t entryIno = i == 0 ? ino : i == 1 ? node.parent : node.children[i - 2];
        const char* name = i == 0 ? "." : i == 1 ? ".." : m.NodeOf(entryIno)->entry.name.c_str();
        struct stat st;
        m.Attributes(entryIno, st);
        const size_t needed = fuse_add_direntry(req, buffer.data() + used, size - used, name, &st, off_t(i + 1));
        if (needed > size - used)
            break;
        used += needed;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void StatFs(fuse_req_t req, fuse_ino_t)
{
    MountedVolume& m = MountedOf(req);
    uint32_t free = 0;
    if (const int error = m.FreeClusters(free)) {
        fuse_reply_err(req, error);
        return;
    }
    struct statvfs st
    {
    };
    st.f_bsize = m.volume().ClusterSize();
    st.f_frsize = m.volume().ClusterSize();
    st.f_blocks = m.volume().ClusterCount();
    st.f_bfree = free;
    st.f_bavail = free;
    st.f_namemax = kLongestName;
    fuse_reply_statfs(req, &st);
}

// a value of an option list, with its commas and backslashes escaped
std::string Escaped(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        if (c == ',' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// the given mount options, then read-only, checked by the kernel, open to all, the device as
// the mount's source
std::string MountOptions(const std::string& given, const std::string& device)
{
    std::string options = given.empty() ? std::string() : given + ",";
    // last, so that nothing given before makes the mount writable
    options += "ro,default_permissions,allow_other,fsname=" + Escaped(device)
        + ",subtype=" + std::string(kFatMountType).substr(std::strlen("fuse."));
    return options;
}

} // namespace

int Serve(const Volume& volume, const std::string& device, const std::string& folder, const std::string& options,
    bool foreground)
{
    fuse_lowlevel_ops ops {};
    ops.lookup = Lookup;
    ops.getattr = GetAttr;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.statfs = StatFs;

    MountedVolume mounted(volume);
    std::string program = kFatProgram;
    std::string dashO = "-o";
    std::string all = MountOptions(options, device);
    char* argv[] = { program.data(), dashO.data(), all.data(), nullptr };
    fuse_args args = FUSE_ARGS_INIT(int(std::size(argv)) - 1, argv);
    const Session session(fuse_session_new(&args, &ops, sizeof ops, &mounted));
    if (!session)
        return 1;
    int status = 1;
    if (fuse_session_mount(session.get(), folder.c_str()) == 0) {
        if (fuse_set_signal_handlers(session.get()) == 0) {
            // the parent ends with 0 once the mount stands; the child serves it
            if (fuse_daemonize(foreground ? 1 : 0) == 0)
                status = fuse_session_loop(session.get()) == 0 ? 0 : 1;
            fuse_remove_signal_handlers(session.get());
        }
        fuse_session_unmount(session.get());
    }
    return status;
}

} // namespace imgmount::fat
