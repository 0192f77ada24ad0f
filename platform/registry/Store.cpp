/*
 * Keeps one in-memory tree per hive file and runs callbacks on it under a process-wide mutex.
 * Store::read reloads the tree when the file's signature differs from the remembered one.
 * Store::modify also holds an exclusive lock on a .lock file from the reload to the write, so
 * processes changing the same hive take turns. Callbacks run with the mutex held and must not call
 * Store or the registry functions themselves, which would lock it a second time.
 */
#include "platform/registry/Store.h"

#include "platform/registry/Hive.h"
#include "platform/rtl/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace registry {

namespace {

constexpr long kAccessDenied = 5;

// Tells one state of a hive file from another without reading it. A missing file equals another
// missing file, so an absent hive is not loaded again on each call.
struct Signature
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const Signature&) const = default;
};

Signature signatureOf(const std::string& path)
{
    Signature s;
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

// One hive's file and its cached tree. root is null until the first refresh(), which must come
// before the tree is used or written.
struct HiveFile
{
    std::string path;
    std::unique_ptr<Key> root;
    Signature sig;
    // Setting this to false makes the next refresh read the file even if its signature is
    // unchanged.
    bool loaded = false;
    // Remembered together with the signature, so a file that failed to load is refused without
    // another read until it changes.
    bool corrupt = false;
    bool readOnly = false;

    // brings the tree up to the file's state; false when the file cannot be read
    bool refresh()
    {
        // Taken before the file is read: if the file is replaced in between, the remembered
        // signature is the older one and the next call loads again.
        Signature now = signatureOf(path);
        if (loaded && now == sig)
            return !corrupt;
        loaded = true;
        sig = now;
        corrupt = false;
        if (!now.exists) {
            // A missing file counts as an empty hive, and the first change creates it.
            root = std::make_unique<Key>();
            return true;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            corrupt = true;
            root = std::make_unique<Key>();
            return false;
        }
        std::string text;
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buf, size_t(n));
        }
        ::close(fd);
        auto parsed = hiveFromText(text);
        if (!parsed) {
            corrupt = true;
            root = std::make_unique<Key>();
            return false;
        }
        root = std::move(*parsed);
        return true;
    }

    // flush: wait until the new file is on the disk before it replaces the old one
    bool write(bool flush)
    {
        std::error_code ec;
        fs::path p(path);
        if (p.has_parent_path())
            fs::create_directories(p.parent_path(), ec);
        if (rtl::ReplaceFile(path, hiveToText(*root), 0644, flush ? rtl::Flush::Yes : rtl::Flush::No) != 0)
            return false;
        // Remembers the file just written, so the next refresh does not parse what the tree
        // already holds.
        sig = signatureOf(path);
        return true;
    }
};

struct State
{
    std::mutex mutex;
    Paths paths;
    bool pathsSet = false;
    bool flushWrites = true;
    // Indexed by the numeric value of Root, so it needs a slot for each enumerator.
    HiveFile hives[4];
};

State& state()
{
    static State s;
    return s;
}

std::string homeFolder()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (struct passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_dir;
    return "/tmp";
}

HiveFile& hive(State& s, Root r)
{
    if (!s.pathsSet) {
        s.paths = Paths::forHalvard();
        s.pathsSet = true;
    }
    HiveFile& h = s.hives[int(r)];
    const std::string* want = nullptr;
    switch (r) {
    case Root::LocalMachine:
        want = &s.paths.localMachine;
        break;
    case Root::CurrentUser:
        want = &s.paths.currentUser;
        break;
    case Root::Users:
        want = &s.paths.users;
        break;
    case Root::CurrentConfig:
        want = &s.paths.currentConfig;
        break;
    }
    // New paths take effect here, not in setPaths: a fresh HiveFile drops the old tree. The
    // read-only mark is carried over because it belongs to the root and not to the path.
    if (h.path != *want) {
        bool ro = h.readOnly;
        h = HiveFile {};
        h.path = *want;
        h.readOnly = ro;
    }
    return h;
}

// A root process takes program paths from the machine hive (plug-ins, App Paths): it
// trusts the hive only when its file and folder belong to root and nobody else may
// write them. A hive file that does not exist yet is judged by its folder alone.
bool TrustedByRoot(Root r, const std::string& path)
{
    if (r != Root::LocalMachine || ::geteuid() != 0)
        return true;
    auto safe = [](const std::string& p, bool mayBeMissing) {
        struct stat st
        {
        };
        // lstat does not follow a link in the last part of the path, so the S_ISLNK test below can
        // see and refuse it. Of the errors, just ENOENT may pass as missing.
        if (::lstat(p.c_str(), &st) != 0)
            return mayBeMissing && errno == ENOENT;
        return st.st_uid == 0 && !(st.st_mode & (S_IWGRP | S_IWOTH)) && !S_ISLNK(st.st_mode);
    };
    const fs::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    return safe(folder, true) && safe(path, true);
}

} // namespace

Paths Paths::inFolder(const std::string& folder)
{
    fs::path f(folder);
    return { (f / "HKLM.reg").string(), (f / "HKCU.reg").string(), (f / "HKU.reg").string(),
        (f / "HKCC.reg").string() };
}

Paths Paths::forHalvard()
{
    if (const char* d = std::getenv("HALVARD_REGISTRY_DIR"); d && *d)
        return inFolder(d);
    const fs::path machine = "/var/lib/halvard/registry";
    Paths p;
    p.localMachine = (machine / "HKLM.reg").string();
    p.users = (machine / "HKU.reg").string();
    p.currentConfig = (machine / "HKCC.reg").string();
    // PKEXEC_UID is taken before SUDO_UID, and with neither set the file is users/0.reg. With
    // SUDO_UID=1000 it is users/1000.reg in the machine folder, not a file in that user's home.
    if (::geteuid() == 0) {
        std::string uid = "0";
        if (const char* u = std::getenv("PKEXEC_UID"); u && *u)
            uid = u;
        else if (const char* u2 = std::getenv("SUDO_UID"); u2 && *u2)
            uid = u2;
        // only digits name a user file; anything else falls back to root's own
        if (uid.find_first_not_of("0123456789") != std::string::npos)
            uid = "0";
        p.currentUser = (machine / "users" / (uid + ".reg")).string();
    } else {
        p.currentUser = (fs::path(homeFolder()) / ".config" / "halvard" / "HKCU.reg").string();
    }
    return p;
}

void Store::setPaths(const Paths& p)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.paths = p;
    s.pathsSet = true;
}

Paths Store::paths()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.pathsSet) {
        s.paths = Paths::forHalvard();
        s.pathsSet = true;
    }
    return s.paths;
}

void Store::setReadOnly(Root r, bool readOnly)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.hives[int(r)].readOnly = readOnly;
}

void Store::setFlushWrites(bool flush)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.flushWrites = flush;
}

long Store::read(Root r, const std::function<long(const Key&)>& fn)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    HiveFile& h = hive(s, r);
    // The signature holds neither owner nor mode, so this check runs on every call, even when the
    // tree is cached.
    if (!TrustedByRoot(r, h.path) || !h.refresh())
        return kAccessDenied;
    return fn(*h.root);
}

long Store::modify(Root r, const std::function<long(Key&, bool*)>& fn)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    HiveFile& h = hive(s, r);
    if (h.readOnly || !TrustedByRoot(r, h.path))
        return kAccessDenied;
    std::error_code ec;
    fs::path p(h.path);
    if (p.has_parent_path() && !fs::exists(p.parent_path(), ec)) {
        // a new hive folder is writable by its owner alone, whatever the umask
        fs::create_directories(p.parent_path(), ec);
        ::chmod(p.parent_path().c_str(), 0755);
    }
    // The lock needs a file of its own because a write replaces the hive file: a lock on the old
    // file would not hold back a process that opens the new one.
    std::string lockPath = h.path + ".lock";
    int lfd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lfd < 0)
        return kAccessDenied;
    while (::flock(lfd, LOCK_EX) != 0 && errno == EINTR) { }
    long result = kAccessDenied;
    // Must follow the lock. Another process may have written while this one waited, and changing
    // the older tree would lose its values.
    if (h.refresh()) {
        bool changed = false;
        result = fn(*h.root, &changed);
        if (result == 0 && changed && !h.write(s.flushWrites))
            result = kAccessDenied;
        // a refused change or a failed write may have left the tree half changed: the next
        // call reads it again as the file has it
        if (result != 0)
            h.loaded = false;
    }
    ::flock(lfd, LOCK_UN);
    ::close(lfd);
    return result;
}

} // namespace registry
