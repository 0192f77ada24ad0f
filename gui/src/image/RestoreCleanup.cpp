// The files a restored volume must not keep: the volume is mounted in a private folder,
// the files are removed by a walk that cannot leave that folder, and it is unmounted.
#include "gui/src/image/RestoreCleanup.h"

#include "platform/native/DeviceNamespace.h"
#include "platform/native/LoopDevice.h"
#include "platform/rtl/Endian.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <linux/loop.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp, so the mount tools run with this process's own environment.
extern char** environ;

namespace image {
namespace {

// a volume that stays busy is asked again every 20 ms for up to two seconds
constexpr int kUnmountTries = 100;
constexpr useconds_t kUnmountPauseMicroseconds = 20000;

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// a descriptor below root, never through a symbolic link or out of the tree
int OpenBeneath(int root, const std::string& path, uint64_t flags)
{
    // Zeroed first because openat2 refuses a nonzero mode when no file is being created.
    open_how how {};
    how.flags = flags | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // A failure of any kind, a kernel without openat2 included, comes back as -1, and the callers
    // then pass over that path or folder.
    return static_cast<int>(syscall(SYS_openat2, root, path.c_str(), &how, sizeof how));
}

// A stored name as a path inside the volume; empty for an absolute name or one with "..".
std::string InsideName(const std::u16string& stored)
{
    std::string path = Utf8(stored);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A colon anywhere refuses the name, so "C:\a" gives an empty string here; a mask has its
    // drive letter cut off before it gets this far.
    if (path.empty() || path.front() == '/' || path.find(':') != std::string::npos)
        return {};
    // The comparison goes component by component: "a/../b" is refused while "a..b" passes as an
    // ordinary name.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..")
            return {};
    return path;
}

// Holds whatever one mount needs: the loop device, the private folder, the mount itself, a
// descriptor on its root and the fusefat process. Mount comes first, and the removals need the
// root it opened. The destructor undoes whatever was reached, so a Mount that fails half way needs
// no clean-up of its own.
class CMountedVolume
{
public:
    ~CMountedVolume() { Unmount(); }

    bool Mount(const std::u16string& deviceName, uint16_t fileSystem)
    {
        native::DeviceTarget target;
        if (!native::DeviceNamespace::Resolve(deviceName, target))
            return Say("the device cannot be found");
        std::string device = target.path;
        // A target with a window is only a stretch of a larger file or device, and mount takes no
        // such bounds, so a loop device presents the stretch as a device of its own.
        if (target.window && !AttachLoop(target, device))
            return Say("no loop device for its window");
        // mkdtemp writes the final name over the X's, hence a writable array and not a literal.
        char pattern[] = "/tmp/halvard-restore-XXXXXX";
        if (!mkdtemp(pattern))
            return Say("no private folder");
        folder = pattern;
        chmod(folder.c_str(), 0700);
        bool mounted = false;
        // The ext4 driver also serves ext2 and ext3. A file system not named in this chain leaves
        // mounted false and ends in the message below.
        if (fileSystem == storage::FileSystemExt)
            mounted = mount(device.c_str(), folder.c_str(), "ext4", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
        else if (fileSystem == storage::FileSystemNtfs)
            mounted = Run({ "ntfs-3g", "-o", "nosuid,nodev,noexec", device, folder });
        else if (fileSystem == storage::FileSystemFat || fileSystem == storage::FileSystemFat32)
            mounted = MountFat(device);
        if (!mounted)
            return Say("it does not mount");
        // Set before the root is opened, so that a failed open still gets the volume unmounted.
        isMounted = true;
        root = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return root >= 0 || Say("its root cannot be opened");
    }

    // Only the parent folder is resolved; the last component is handled by name inside it.
    // "a/b/c.txt" splits into "a/b" and "c.txt", and a bare "c.txt" gets "." as its parent. A link
    // as last component is removed itself, not what it points to.
    void Remove(const std::string& path)
    {
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
        const int dir = OpenBeneath(root, parent, O_PATH | O_DIRECTORY);
        if (dir < 0)
            return;
        struct stat st
        {
        };
        // A name that does not exist fails the fstatat and is passed over without a message; a
        // directory is left alone.
        if (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)
            && unlinkat(dir, leaf.c_str(), 0) != 0)
            std::fprintf(stderr, "restore: %s not removed: %s\n", path.c_str(), std::strerror(errno));
        close(dir);
    }

    // every file below the root whose name matches the mask, without regard to case
    void RemoveMatching(const std::string& mask) { Walk(".", mask, 0); }

private:
    // Handles one folder, then its subfolders. Each is opened again from the root by its whole
    // relative path, so the rules of OpenBeneath hold at every level.
    void Walk(const std::string& dirPath, const std::string& mask, int depth)
    {
        // The root is depth 0, so folders down to depth 64 are still read and deeper ones are left
        // as they are.
        if (depth > 64)
            return;
        const int dir = OpenBeneath(root, dirPath, O_RDONLY | O_DIRECTORY);
        if (dir < 0)
            return;
        // On success the stream owns the descriptor and closedir closes it; on failure it still
        // belongs to this function.
        DIR* d = fdopendir(dir);
        if (!d) {
            close(dir);
            return;
        }
        // Names are gathered first and acted on after the listing ends, because removing entries
        // during readdir may change what it returns.
        std::vector<std::string> files, folders;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st
            {
            };
            if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // The stat does not follow links, so a link to a folder counts as a file: it can be
            // matched and removed but is never entered.
            if (S_ISDIR(st.st_mode))
                folders.push_back(name);
            else if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                files.push_back(name);
        }
        for (const auto& f : files)
            if (unlinkat(dirfd(d), f.c_str(), 0) != 0)
                std::fprintf(
                    stderr, "restore: %s/%s not removed: %s\n", dirPath.c_str(), f.c_str(), std::strerror(errno));
        // Closed before the descent, so the walk holds one folder open at a time however deep it
        // goes.
        closedir(d);
        for (const auto& f : folders)
            Walk(dirPath + "/" + f, mask, depth + 1);
    }

    bool AttachLoop(const native::DeviceTarget& target, std::string& device)
    {
        const int file = open(target.path.c_str(), O_RDWR | O_CLOEXEC);
        if (file < 0)
            return false;
        loop_config config {};
        config.fd = static_cast<uint32_t>(file);
        config.info.lo_offset = target.base;
        config.info.lo_sizelimit = target.length;
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        loop = native::AttachFreeLoop(config, O_RDWR, device);
        // The loop device keeps its own reference to the backing file, so this descriptor is no
        // longer needed.
        close(file);
        return loop >= 0;
    }

    // Starts a program found through PATH and returns without waiting; -1 means it could not be
    // started. A caller that gets a pid has to reap it.
    static pid_t Spawn(const std::vector<std::string>& argv)
    {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // fusefat writes a line for every request it serves: the tools' output goes nowhere
        // (a failure shows in the exit status)
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // The order counts: standard output is pointed at /dev/null first, then standard error
        // becomes a copy of it.
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        return spawned == 0 ? pid : -1;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return status;
    }

    // Suits ntfs-3g, which goes to the background once the volume is mounted, so its exit status
    // tells the outcome. Death by a signal counts as failure.
    static bool Run(const std::vector<std::string>& argv)
    {
        const pid_t pid = Spawn(argv);
        if (pid < 0)
            return false;
        const int status = Wait(pid);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The first bytes of every FAT copy: the two reserved entries, which no file operation
    // changes. fusefat rewrites the second one when it ends (clearing the "no disk errors"
    // bit and the rest), after which other readers refuse the volume; they are put back.
    void SaveFatHeads(const std::string& device)
    {
        fatHeads.clear();
        const int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        uint8_t boot[512];
        if (pread(fd, boot, sizeof boot, 0) == ssize_t(sizeof boot)) {
            const uint32_t sectorBytes = rtl::GetLe16(boot + 11);
            const uint32_t reserved = rtl::GetLe16(boot + 14);
            const uint32_t copies = boot[16];
            // FAT12 and FAT16 keep the sectors per FAT in this 16-bit field; FAT32 leaves it 0 and
            // uses the 32-bit one at 36.
            uint32_t fatSectors = rtl::GetLe16(boot + 22);
            if (fatSectors == 0)
                fatSectors = rtl::GetLe32(boot + 36);
            // The values come from the disk: implausible ones save nothing, and nothing is written
            // back later.
            const bool sane = (sectorBytes == 512 || sectorBytes == 1024 || sectorBytes == 2048 || sectorBytes == 4096)
                && reserved > 0 && copies > 0 && copies <= 4 && fatSectors > 0;
            for (uint32_t i = 0; sane && i < copies; ++i) {
                FatHead head;
                // With 512-byte sectors, 32 reserved sectors and two copies of 1000 sectors, the
                // offsets are 32 * 512 = 16384 and 1032 * 512 = 528384.
                head.offset = off_t((uint64_t(reserved) + uint64_t(i) * fatSectors) * sectorBytes);
                if (pread(fd, head.bytes.data(), head.bytes.size(), head.offset) == ssize_t(head.bytes.size()))
                    fatHeads.push_back(head);
            }
        }
        close(fd);
        fatDevice = device;
    }

    // Must run after fusefat has ended, or its last writes would replace these bytes again. An
    // empty list means there is nothing to put back.
    void RestoreFatHeads()
    {
        if (fatHeads.empty())
            return;
        const int fd = open(fatDevice.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(
                stderr, "restore: the FAT of %s cannot be reopened: %s\n", fatDevice.c_str(), std::strerror(errno));
            return;
        }
        for (const FatHead& head : fatHeads)
            if (pwrite(fd, head.bytes.data(), head.bytes.size(), head.offset) != ssize_t(head.bytes.size()))
                std::fprintf(
                    stderr, "restore: the FAT of %s not put back: %s\n", fatDevice.c_str(), std::strerror(errno));
        fsync(fd);
        close(fd);
        fatHeads.clear();
    }

    // fusefat in the foreground, so that its end (and its last writes) can be awaited
    bool MountFat(const std::string& device)
    {
        // Has to come before the start of fusefat, while the entries are still as restored.
        SaveFatHeads(device);
        fuse = Spawn({ "fusefat", "-f", "-o", "rw+,nosuid,nodev,noexec", device, folder });
        if (fuse < 0)
            return false;
        // In the foreground fusefat gives no exit status to tell that it has mounted. The sign is
        // the folder's device number: it equals that of the parent folder until a file system lies
        // on top.
        struct stat outside
        {
        };
        stat(std::filesystem::path(folder).parent_path().c_str(), &outside);
        // 500 rounds of 20 ms give the mount about ten seconds.
        for (int i = 0; i < 500; ++i) {
            struct stat inside
            {
            };
            if (stat(folder.c_str(), &inside) == 0 && inside.st_dev != outside.st_dev)
                return true;
            int status = 0;
            // This call already reaps the process, so the pid is dropped at once and Unmount does
            // not wait for it.
            if (waitpid(fuse, &status, WNOHANG) == fuse) {
                fuse = -1; // it ended without mounting
                return false;
            }
            usleep(20000);
        }
        kill(fuse, SIGTERM);
        Wait(fuse);
        fuse = -1;
        return false;
    }

    // Returns false so that Mount can report and fail in one statement.
    bool Say(const char* why)
    {
        std::fprintf(stderr, "restore: files the image does not hold stay on the volume: %s\n", why);
        return false;
    }

    void Unmount()
    {
        if (root >= 0)
            close(root);
        root = -1;
        // Nothing of this process is open on the volume any more: a busy answer now is a
        // short look from elsewhere (a statfs of every mount, a FUSE daemon still answering
        // the release of the files just closed). Left mounted, the removals could stay in
        // the file system's cache, off the device.
        int unmounted = isMounted ? umount2(folder.c_str(), 0) : 0;
        for (int i = 0; unmounted != 0 && errno == EBUSY && i < kUnmountTries; ++i) {
            usleep(kUnmountPauseMicroseconds);
            unmounted = umount2(folder.c_str(), 0);
        }
        if (unmounted != 0) {
            std::fprintf(stderr, "restore: %s not unmounted: %s\n", folder.c_str(), std::strerror(errno));
        } else {
            // fusefat ends once its mount is gone. Only then are its writes complete and the FAT
            // heads put back, all while the loop device is still attached. After a failed unmount
            // this wait could last forever, so it is skipped.
            if (fuse > 0) {
                Wait(fuse);
                fuse = -1;
                RestoreFatHeads();
            }
            // rmdir takes only an empty folder, so it cannot delete content of a volume.
            if (!folder.empty())
                rmdir(folder.c_str());
        }
        isMounted = false;
        if (loop >= 0)
            close(loop); // the loop device detaches itself once unused
        loop = -1;
    }

    struct FatHead
    {
        off_t offset = 0;
        std::array<uint8_t, 8> bytes {};
    };

    std::string folder;
    std::vector<FatHead> fatHeads;
    std::string fatDevice;
    pid_t fuse = -1;
    bool isMounted = false;
    int root = -1;
    // Held open for the whole mount: with LO_FLAGS_AUTOCLEAR the device detaches after its last
    // user closes it.
    int loop = -1;
};

} // namespace

// All names are checked before anything is mounted, and a list with nothing usable leaves the
// volume untouched. The unmount happens when the local volume object goes out of scope.
void RemoveFilesNotInImage(const std::u16string& deviceName, uint16_t fileSystem,
    const std::vector<std::u16string>& paths, const std::vector<std::u16string>& masks)
{
    std::vector<std::string> inside;
    for (const auto& p : paths) {
        const std::string path = InsideName(p);
        if (path.empty())
            std::fprintf(stderr, "restore: %s skipped: not a name inside the volume\n", Utf8(p).c_str());
        else
            inside.push_back(path);
    }
    std::vector<std::string> patterns;
    for (const auto& m : masks) {
        if (m.find(u'\\') == std::u16string::npos && m.find(u'/') == std::u16string::npos) {
            patterns.push_back(Utf8(m));
            continue;
        }
        // A mask with a separator is one literal path, with no wildcard matching: "C:\Temp\a.log"
        // loses "C:", then the leading separator, and becomes "Temp/a.log".
        std::u16string relative = m;
        const auto colon = relative.find(u':');
        if (colon != std::u16string::npos)
            relative = relative.substr(colon + 1);
        while (!relative.empty() && (relative.front() == u'\\' || relative.front() == u'/'))
            relative.erase(relative.begin());
        const std::string path = InsideName(relative);
        if (!path.empty())
            inside.push_back(path);
    }
    if (inside.empty() && patterns.empty())
        return;
    CMountedVolume volume;
    if (!volume.Mount(deviceName, fileSystem))
        return;
    for (const auto& p : inside)
        volume.Remove(p);
    for (const auto& m : patterns)
        volume.RemoveMatching(m);
}

} // namespace image
