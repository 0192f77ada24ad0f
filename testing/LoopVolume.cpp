/*
 * Attaches image files to loop devices and keeps track of what is mounted from them. LoopDisk
 * takes a free device, holds its descriptor open and remembers the mount points; MountedExt4Loop
 * makes an ext4 image, hands it to a LoopDisk and reports its mount there. Release undoes this
 * backwards: mounts, partitions, then the device. Steps that can fail return a text, and an empty
 * one means success.
 */
#include "testing/LoopVolume.h"

#include "testing/HostFacilities.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

namespace {
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// another program may take the free device between asking and configuring
constexpr int kAttachTries = 8;

} // namespace

void OwnMounts()
{
    // The static makes this run once, failed or not. A new namespace alone is not enough: mounts
    // under a shared root would still spread to the machine, so the whole tree is made private.
    static const bool done = [] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}

std::string LoopDisk::Attach(const std::string& file, bool partitions, const std::string& last)
{
    Release();
    if (geteuid() != 0)
        return "needs root";
    OwnMounts();
    const int backing = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0)
        return file + ": " + std::strerror(errno);
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        ::close(backing);
        return "no loop devices";
    }
    loop_config config {};
    config.fd = static_cast<__u32>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    std::string why = "no free loop device";
    // A device that cannot be opened or configured costs one turn, and the next asks for a number
    // again. fd_ is set only for a configured device; that ends the loop and tells Release there
    // is something to detach.
    for (int i = 0; i < kAttachTries && fd_ < 0; ++i) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        const std::string device = "/dev/loop" + std::to_string(number);
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0)
            continue;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            why = device + ": " + std::strerror(errno);
            ::close(loop);
            continue;
        }
        fd_ = loop;
        device_ = device;
    }
    ::close(control);
    ::close(backing); // the loop device holds the file now
    if (fd_ < 0)
        return why;
    // Set before partx runs, so that Release drops the partitions even when adding them failed
    // half-way. From here on a failure leaves the disk attached until Release.
    partitions_ = partitions;
    if (!partitions)
        return {};
    // Not every kernel reads the table of a loop device itself; partx adds the partitions.
    // Those a killed test left on this device number go first.
    RunTool({ "partx", "--delete", device_ });
    if (RunTool({ "partx", "--add", device_ }).exitCode != 0)
        return "partx cannot add the partitions";
    if (last.empty())
        return {};
    // The nodes can appear late: for /dev/loop3 and "p6" this looks for /dev/loop3p6 up to 100
    // times, 20 ms apart, about 2 s in all.
    for (int i = 0; i < 100 && !std::filesystem::exists(device_ + last); ++i)
        usleep(20000);
    return std::filesystem::exists(device_ + last) ? std::string() : "no partition devices";
}

void LoopDisk::Mounted(const std::string& mountPoint)
{
    mounts_.push_back(mountPoint);
}

void LoopDisk::Release()
{
    // The last mounted goes first, as it may lie inside an earlier one. A mount still in use is
    // taken out of the tree and ends with its last user.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
        if (umount2(it->c_str(), 0) != 0 && errno == EBUSY)
            umount2(it->c_str(), MNT_DETACH);
    mounts_.clear();
    if (fd_ >= 0 && partitions_)
        RunTool({ "partx", "--delete", device_ });
    if (fd_ >= 0) {
        // detaches once the last opener closes; that is this one unless something still
        // reads the disk
        ::ioctl(fd_, LOOP_CLR_FD, 0);
        ::close(fd_);
    }
    fd_ = -1;
    partitions_ = false;
    device_.clear();
}

std::string MountedExt4Loop::Make(const std::filesystem::path& folder, int mebibytes)
{
    if (geteuid() != 0)
        return "needs root";
    const std::string img = (folder / "vol.img").string();
    if (RunTool({ "truncate", "-s", std::to_string(mebibytes) + "M", img }).exitCode != 0
        || RunTool({ "mkfs.ext4", "-q", img }).exitCode != 0)
        return "mkfs.ext4 missing";
    if (!disk_.Attach(img).empty())
        return "no loop device";
    const std::string mountPoint = (folder / "mnt").string();
    std::filesystem::create_directory(mountPoint);
    if (mount(disk_.Device().c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
        Release();
        return "ext4 cannot be mounted here";
    }
    mountPoint_ = mountPoint;
    disk_.Mounted(mountPoint_);
    return {};
}

void MountedExt4Loop::Release()
{
    disk_.Release();
    mountPoint_.clear();
}

std::string MountedExt4Loop::AccessOption() const
{
    // Options such as "rw,relatime" give "rw".
    const std::string options = FirstLine(RunTool({ "findmnt", "-no", "OPTIONS", mountPoint_ }).output);
    return options.substr(0, options.find(','));
}

} // namespace testing_support
