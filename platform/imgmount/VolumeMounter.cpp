/*
 * Mounts a device read-only by the file system found on it, and unmounts it again. Mount probes
 * the type, makes the folder, then picks either a kernel type with its options or an outside tool,
 * never both. RunTool starts the tool and turns its exit status into a result. When neither way is
 * chosen or the attempt fails, the folder is removed again, so a failed mount leaves no empty
 * mount point behind.
 */
#include "platform/imgmount/VolumeMounter.h"

#include "platform/native/StatusFromErrno.h"
#include "platform/winsys/SystemFacts.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;

namespace imgmount {

namespace {

// The same four restrictions twice, as flags for mount and as text for the tools; a change to one
// belongs in the other.
constexpr unsigned long kFlags = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
constexpr char kToolOptions[] = "ro,nosuid,nodev,noexec";

} // namespace

VolumeMounter::VolumeMounter(Tools tools)
    : tools_(std::move(tools))
{
}

std::string VolumeMounter::ProbeType(const std::string& device)
{
    std::string type;
    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (!probe)
        return type;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
    const char* value = nullptr;
    // The safe probe returns 0 for one clear result only; a device with signatures of several file
    // systems yields an empty type and so isn't mounted. The value belongs to the probe, so it is
    // copied before the probe is freed.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value)
        type = value;
    blkid_free_probe(probe);
    return type;
}

bool VolumeMounter::KernelHas(const std::string& type) const
{
    const std::vector<std::string> known
        = tools_.kernelTypes.empty() ? winsys::kernelFileSystems() : winsys::kernelFileSystems(tools_.kernelTypes);
    return std::find(known.begin(), known.end(), type) != known.end();
}

NTSTATUS VolumeMounter::RunTool(const std::string& tool, const std::string& device, const std::string& folder) const
{
    // both tools name the device as the mount's source, which lets letters find the mount
    std::vector<std::string> args { tool, "-o", kToolOptions, device, folder };
    // These pointers lead into the strings of args, which must stay unchanged until the tool is
    // spawned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // the tools stay beside the service as daemons; their output goes nowhere (a failure
    // shows in the exit status)
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Has to follow the opening of /dev/null, as it copies whatever standard output is by then.
    posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, tool.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    // A tool that can't be started gives a different status from one that ran and refused the
    // volume.
    if (spawned != 0)
        return native::STATUS_NOT_SUPPORTED;
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again so that the exit status isn't
    // lost.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? native::STATUS_SUCCESS : native::STATUS_UNRECOGNIZED_VOLUME;
}

std::string VolumeMounter::KernelOptions(const std::string& type)
{
    // Replaying the journal would write to the device, which is shown read-only.
    if (type == "ext2" || type == "ext3" || type == "ext4")
        return "norecovery";
    // XFS refuses a second file system with a UUID that is already mounted; nouuid allows it, as
    // for two images of the same disk.
    if (type == "xfs")
        return "norecovery,nouuid";
    if (type == "vfat")
        return "shortname=mixed,utf8=1,tz=UTC";
    if (type == "exfat")
        return "iocharset=utf8";
    return {};
}

NTSTATUS VolumeMounter::Mount(const std::string& device, const std::string& folder, std::string* type) const
{
    // The type is handed out before anything can fail, so the caller learns it even when the mount
    // doesn't succeed.
    const std::string found = ProbeType(device);
    if (type)
        *type = found;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return native::StatusFromErrno(ec.value());

    // the kernel's type and options, or the tool that mounts it
    std::string kernelType;
    std::string data;
    std::string tool;
    if (found == "ext2" || found == "ext3" || found == "ext4") {
        // The ext4 driver also mounts ext2 and ext3, so it stands in where the kernel doesn't list
        // them: "ext3" is then mounted as "ext4".
        kernelType = KernelHas(found) ? found : "ext4";
        data = KernelOptions(found);
    } else if (found == "xfs") {
        kernelType = found;
        data = KernelOptions(found);
    } else if (found == "vfat" || found == "exfat") {
        // Without kernel support, vfat goes to a tool, but exfat has none: both names stay empty
        // and the status below remains STATUS_UNRECOGNIZED_VOLUME.
        if (KernelHas(found)) {
            kernelType = found;
            data = KernelOptions(found);
        } else if (found == "vfat") {
            tool = tools_.fatfs;
        }
    } else if (found == "ntfs") {
        if (KernelHas("ntfs3"))
            kernelType = "ntfs3";
        else
            tool = tools_.ntfs3g;
    }
    NTSTATUS status = native::STATUS_UNRECOGNIZED_VOLUME;
    if (!kernelType.empty()) {
        status
            = ::mount(device.c_str(), folder.c_str(), kernelType.c_str(), kFlags, data.empty() ? nullptr : data.c_str())
                == 0
            ? native::STATUS_SUCCESS
            : native::StatusFromErrno(errno);
    } else if (!tool.empty()) {
        status = RunTool(tool, device, folder);
    }
    // rmdir takes empty folders only, so a folder that already held files stays.
    if (status != native::STATUS_SUCCESS)
        ::rmdir(folder.c_str());
    return status;
}

NTSTATUS VolumeMounter::Unmount(const std::string& folder)
{
    // never forced or lazy: a volume in use stays mounted
    if (::umount2(folder.c_str(), UMOUNT_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == EBUSY)
            return native::STATUS_SHARING_VIOLATION;
        // EINVAL (not a mount point) and ENOENT (no such folder) mean there is nothing left to
        // unmount, so unmounting twice succeeds.
        if (error != EINVAL && error != ENOENT)
            return native::StatusFromErrno(error);
    }
    ::rmdir(folder.c_str());
    return native::STATUS_SUCCESS;
}

} // namespace imgmount
