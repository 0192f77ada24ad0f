/*
 * Turns a writable mount read-only for as long as a hold object lives, and back again afterwards.
 * Place finds the mount by device number, writes a record file and remounts; Release remounts
 * read-write and removes the record. A non-empty mountPoint_ is the sign that something is held,
 * and moves hand it over so that one object alone undoes the hold. Sweep does the same work from
 * the record files, for processes that have ended.
 */
#include "platform/native/ReadOnlyHold.h"

#include "platform/native/MountTable.h"
#include "platform/native/StatusFromErrno.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace native {
namespace {

// the per-mount flags a remount must repeat, or it clears them
unsigned long KeptFlags(const std::string& mountPoint)
{
    struct statvfs v
    {
    };
    if (statvfs(mountPoint.c_str(), &v) != 0)
        return 0;
    unsigned long flags = 0;
    // statvfs reports its own ST_ flags while mount takes MS_ flags, so each one is translated by
    // pair rather than passed on.
    const std::pair<unsigned long, unsigned long> map[] = { { ST_NOSUID, MS_NOSUID }, { ST_NODEV, MS_NODEV },
        { ST_NOEXEC, MS_NOEXEC }, { ST_SYNCHRONOUS, MS_SYNCHRONOUS }, { ST_NOATIME, MS_NOATIME },
        { ST_NODIRATIME, MS_NODIRATIME }, { ST_RELATIME, MS_RELATIME } };
    for (const auto& [st, ms] : map)
        if (v.f_flag & st)
            flags |= ms;
    return flags;
}

int Remount(const std::string& mountPoint, bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | KeptFlags(mountPoint) | (readOnly ? MS_RDONLY : 0);
    // Returns 0 or the errno value, which Place turns into a status.
    return mount(nullptr, mountPoint.c_str(), nullptr, readOnly ? flags : flags & ~MS_RDONLY, nullptr) == 0 ? 0 : errno;
}

} // namespace

ReadOnlyHold::~ReadOnlyHold()
{
    Release();
}

ReadOnlyHold::ReadOnlyHold(ReadOnlyHold&& other) noexcept
    : mountPoint_(std::move(other.mountPoint_))
    , record_(std::move(other.record_))
{
    // A moved-from string has an unspecified value. Were it not empty, the destructor of the
    // source would undo the hold that has just been handed over.
    other.mountPoint_.clear();
    other.record_.clear();
}

ReadOnlyHold& ReadOnlyHold::operator=(ReadOnlyHold&& other) noexcept
{
    if (this != &other) {
        // The hold this object already has is undone first; overwriting its strings would leave
        // that volume read-only until a sweep.
        Release();
        mountPoint_ = std::move(other.mountPoint_);
        record_ = std::move(other.record_);
        other.mountPoint_.clear();
        other.record_.clear();
    }
    return *this;
}

std::string ReadOnlyHold::RecordFolder()
{
    const char* dir = std::getenv("HALVARD_HOLD_DIR");
    return dir && *dir ? dir : "/run/halvard/holds";
}

NTSTATUS ReadOnlyHold::Place(const std::string& device)
{
    // One object keeps one hold at most, so an earlier one ends here even if the new one then
    // fails.
    Release();
    struct stat st
    {
    };
    if (stat(device.c_str(), &st) != 0)
        return StatusFromErrno(errno);
    if (!S_ISBLK(st.st_mode))
        return STATUS_INVALID_DEVICE_REQUEST;
    MountEntry mount;
    bool mounted = false, writable = false;
    // A device can be mounted in several places. The search ends at the first writable mount;
    // read-only ones only show that the device is mounted.
    for (const auto& m : ReadMountTable())
        if (m.major == major(st.st_rdev) && m.minor == minor(st.st_rdev)) {
            mounted = true;
            if (!m.ReadOnly()) {
                mount = m;
                writable = true;
                break;
            }
        }
    if (!mounted)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (!writable)
        return STATUS_SUCCESS;

    // the record comes first, so that a run killed right after the remount is swept
    std::error_code ec;
    std::filesystem::create_directories(RecordFolder(), ec);
    // Process 1234 holding device 8:17 writes the record 1234-8-17. Sweep reads the process id
    // back from the front of that name.
    const std::string record = RecordFolder() + "/" + std::to_string(getpid()) + "-" + std::to_string(major(st.st_rdev))
        + "-" + std::to_string(minor(st.st_rdev));
    {
        std::ofstream out(record, std::ios::trunc);
        out << mount.mountPoint << '\n';
        // Flushing here brings out a write error while the volume is still untouched.
        if (!out.flush())
            return STATUS_ACCESS_DENIED;
    }
    if (const int e = Remount(mount.mountPoint, true)) {
        std::filesystem::remove(record, ec);
        return StatusFromErrno(e);
    }
    mountPoint_ = mount.mountPoint;
    record_ = record;
    return STATUS_SUCCESS;
}

void ReadOnlyHold::Release()
{
    if (mountPoint_.empty())
        return;
    if (Remount(mountPoint_, false) == 0) {
        std::error_code ec;
        std::filesystem::remove(record_, ec);
    }
    // a failed remount keeps its record for the next sweep
    mountPoint_.clear();
    record_.clear();
}

int ReadOnlyHold::Sweep()
{
    int undone = 0;
    std::error_code ec;
    // When the folder cannot be opened, the error code form yields an empty range and the result
    // is 0.
    for (const auto& entry : std::filesystem::directory_iterator(RecordFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        // Only names of the form number, dash, rest are records. Ids of 0 or below are skipped
        // because kill would take them for process groups.
        if (end == name.c_str() || *end != '-' || pid <= 0)
            continue;
        // Signal 0 sends nothing and only tests for the process; EPERM means that it exists but
        // belongs to someone else.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
            continue; // its process still runs
        std::ifstream in(entry.path());
        std::string mountPoint;
        std::getline(in, mountPoint);
        MountEntry mount;
        // The path must still be a mount point of its own and read-only. If not, there is nothing
        // to undo, and the record is removed without being counted.
        bool stillHeld = !mountPoint.empty() && MountOfPath(mountPoint, mount) && mount.mountPoint == mountPoint
            && mount.ReadOnly();
        // The record stays, so that a later sweep can try again.
        if (stillHeld && Remount(mountPoint, false) != 0)
            continue;
        std::error_code removeError;
        std::filesystem::remove(entry.path(), removeError);
        if (stillHeld)
            ++undone;
    }
    return undone;
}

} // namespace native
