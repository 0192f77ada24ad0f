// The write half of the drive layout: whole tables replaced, created and removed, and the
// kernel's partitions of a block device brought in line with the table.
#include "platform/native/StatusFromErrno.h"
#include "platform/native/layout/DriveLayout.h"
#include "platform/rtl/Endian.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/blkpg.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace native::layout {

namespace {

// The counts hold for 512-byte sectors: 1 for the protective record, 1 for the header and 128 *
// 128 / 512 = 32 for the entries. The backup has no protective record, hence 33.
constexpr uint64_t kGptSectors = 34; // protective MBR, header, 128 entries of 128 bytes
constexpr uint64_t kBackupSectors = 33;

// a disk opened for writing its table sectors: shared with users of its partitions (no
// O_EXCL), so a partition can be added beside a mounted one
class OpenDisk
{
public:
    // A failure is kept in status_ and not thrown, so a caller has to check Status() before it
    // uses anything else. The object counts as built even then, and the destructor closes a
    // descriptor that was opened.
    explicit OpenDisk(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        if (fd_ < 0) {
            status_ = StatusFromErrno(errno);
            return;
        }
        struct stat st
        {
        };
        if (fstat(fd_, &st) != 0) {
            status_ = StatusFromErrno(errno);
            return;
        }
        // An image file has no sector size of its own and keeps 512; a block device is asked for
        // its size too, because st_size does not give it.
        int sector = 512;
        if (S_ISBLK(st.st_mode)) {
            if (ioctl(fd_, BLKGETSIZE64, &bytes_) != 0 || ioctl(fd_, BLKSSZGET, &sector) != 0)
                status_ = StatusFromErrno(errno);
        } else {
            bytes_ = static_cast<uint64_t>(st.st_size);
        }
        sectorSize_ = static_cast<uint32_t>(sector);
    }
    ~OpenDisk()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenDisk(const OpenDisk&) = delete;
    OpenDisk& operator=(const OpenDisk&) = delete;

    NTSTATUS Status() const { return status_; }
    uint64_t Bytes() const { return bytes_; }
    uint32_t SectorSize() const { return sectorSize_; }
    // The returned function holds the bare descriptor number, so it must not be called after this
    // OpenDisk is destroyed. A short read, for example at the end of an image, counts as a
    // failure.
    ReadAt Reader() const
    {
        return [fd = fd_](uint64_t offset, void* buffer, size_t length) {
            return pread(fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
        };
    }
    WriteAt Writer() const
    {
        return [fd = fd_](uint64_t offset, const void* buffer, size_t length) {
            return pwrite(fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
        };
    }
    NTSTATUS Sync() const { return fsync(fd_) == 0 ? STATUS_SUCCESS : StatusFromErrno(errno); }
    NTSTATUS Zero(uint64_t offset, uint64_t length) const
    {
        std::vector<uint8_t> zeros(static_cast<size_t>(length), 0);
        return Writer()(offset, zeros.data(), zeros.size()) ? STATUS_SUCCESS : STATUS_IO_DEVICE_ERROR;
    }

private:
    int fd_ = -1;
    NTSTATUS status_ = STATUS_SUCCESS;
    uint64_t bytes_ = 0;
    uint32_t sectorSize_ = 512;
};

std::string ReadLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// the kernel's partitions of a block device from sysfs: number -> {start, length} in bytes
std::map<uint32_t, std::pair<uint64_t, uint64_t>> SysfsPartitions(dev_t device)
{
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> out;
    const std::string folder
        = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (dirent* d = readdir(dir)) {
        const std::string sub = folder + d->d_name + "/";
        const std::string number = ReadLine(sub + "partition");
        // ReadLine gives an empty string for a missing file, which marks a folder that is no
        // partition. Names with a dot are left out because "." and ".." would list the device
        // itself or its parent when that is a partition.
        if (number.empty() || d->d_name[0] == '.')
            continue;
        try {
            // sysfs counts start and size in units of 512 bytes whatever the sector size of the
            // disk. The right side is evaluated before the subscript, so text that is no number
            // throws before an entry is made.
            out[uint32_t(std::stoul(number))]
                = { std::stoull(ReadLine(sub + "start")) * 512, std::stoull(ReadLine(sub + "size")) * 512 };
        } catch (...) {
            // a partition the kernel is still setting up has no numbers yet; it is not listed
        }
    }
    closedir(dir);
    return out;
}

// Returns 0 or the errno value itself, which a later call cannot change. Start and length are in
// bytes; deleting needs the number alone.
int Blkpg(int fd, int op, uint32_t number, uint64_t start, uint64_t length)
{
    blkpg_partition p {};
    p.start = static_cast<long long>(start);
    p.length = static_cast<long long>(length);
    p.pno = static_cast<int>(number);
    blkpg_ioctl_arg a {};
    a.op = op;
    a.datalen = sizeof p;
    a.data = &p;
    return ioctl(fd, BLKPG, &a) == 0 ? 0 : errno;
}

} // namespace

// For an MBR the number follows from the slot, not from e.number: slots 0 to 3 give 1 to 4 even
// with an empty one between, and logical partitions count from 5. Partitions in slots 0 and 1, a
// container in slot 2 and logical ones in slots 4 and 8 give 1, 2, 3, 5, 6; a link in slot 5 is
// not recognised and takes no number.
std::vector<KernelPartition> KernelPartitions(const DriveLayout& layout)
{
    std::vector<KernelPartition> out;
    if (layout.style == Style::Gpt) {
        for (const auto& e : layout.entries)
            if (e.length && e.number)
                out.push_back({ e.number, e.start, e.length });
        return out;
    }
    // Another style gives an empty list, and UpdateProperties then removes all the partitions the
    // kernel still lists.
    if (layout.style != Style::Mbr)
        return out;
    uint32_t logical = 5;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const auto& e = layout.entries[i];
        if (!e.type || !e.length)
            continue;
        if (i < 4)
            // the kernel gives an extended partition two sectors only, so nothing formats it
            out.push_back(
                { uint32_t(i + 1), e.start, IsContainerType(e.type) ? std::min<uint64_t>(e.length, 1024) : e.length });
        else if (e.recognised)
            out.push_back({ logical++, e.start, e.length });
    }
    return out;
}

NTSTATUS SetDriveLayout(const std::string& path, const DriveLayout& layout)
{
    if (layout.style == Style::Gpt)
        return GptCodec::Write(path, layout);
    if (layout.style != Style::Mbr)
        return STATUS_INVALID_PARAMETER;
    OpenDisk disk(path);
    if (disk.Status() != STATUS_SUCCESS)
        return disk.Status();
    NTSTATUS s = MbrCodec::Write(disk.Reader(), disk.Writer(), disk.Bytes(), disk.SectorSize(), layout);
    return s == STATUS_SUCCESS ? disk.Sync() : s;
}

NTSTATUS DeleteDriveLayout(const std::string& path)
{
    // The style has to be read before sector 0 is cleared, since that sector marks the disk as
    // GPT. A table that cannot be read counts as not GPT, and then only sector 0 is zeroed.
    DriveLayout old;
    const bool gpt = ReadDriveLayout(path, old) == STATUS_SUCCESS && old.style == Style::Gpt;
    OpenDisk disk(path);
    if (disk.Status() != STATUS_SUCCESS)
        return disk.Status();
    const uint64_t sector = disk.SectorSize();
    if (disk.Bytes() < sector)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS s = disk.Zero(0, sector);
    // both copies of a GUID table, so no tool finds the old one again
    if (s == STATUS_SUCCESS && gpt && disk.Bytes() >= (kGptSectors + kBackupSectors) * sector) {
        s = disk.Zero(sector, (kGptSectors - 1) * sector);
        if (s == STATUS_SUCCESS)
            s = disk.Zero(disk.Bytes() - kBackupSectors * sector, kBackupSectors * sector);
    }
    return s == STATUS_SUCCESS ? disk.Sync() : s;
}

NTSTATUS CreateDisk(const std::string& path, const std::variant<MbrDisk, GptDisk>& kind)
{
    NTSTATUS s = DeleteDriveLayout(path);
    if (s != STATUS_SUCCESS)
        return s;
    if (const auto* gpt = std::get_if<GptDisk>(&kind)) {
        DriveLayout layout;
        layout.style = Style::Gpt;
        layout.diskGuid = gpt->diskGuid;
        return GptCodec::Write(path, layout);
    }
    OpenDisk disk(path);
    if (disk.Status() != STATUS_SUCCESS)
        return disk.Status();
    // The record is built from zeros, with no boot code and four empty entries; only the signature
    // at offset 440 and the 55 AA mark are set. MbrCodec::Read then sees an MBR disk without
    // partitions and not a raw one.
    std::vector<uint8_t> sector(disk.SectorSize(), 0);
    const uint32_t signature = std::get<MbrDisk>(kind).signature;
    rtl::PutLe32(sector.data() + 440, signature);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    if (!disk.Writer()(0, sector.data(), sector.size()))
        return STATUS_IO_DEVICE_ERROR;
    return disk.Sync();
}

NTSTATUS UpdateProperties(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
        return StatusFromErrno(errno);
    if (!S_ISBLK(st.st_mode))
        return STATUS_SUCCESS; // an image file has no kernel partitions
    DriveLayout layout;
    if (NTSTATUS s = ReadDriveLayout(path, layout); s != STATUS_SUCCESS)
        return s;
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> wanted;
    for (const auto& p : KernelPartitions(layout))
        wanted[p.number] = { p.start, p.length };
    auto have = SysfsPartitions(st.st_rdev);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return StatusFromErrno(errno);
    int err = 0;
    // The first error is kept and the work goes on, so one busy partition does not stop the others
    // from being updated.
    auto note = [&err](int e) {
        if (!err)
            err = e;
    };
    // gone or moved first, so that added partitions find room
    for (auto it = have.begin(); it != have.end();) {
        const auto w = wanted.find(it->first);
        // A partition that moved is deleted here and erased from have, so the second loop finds it
        // missing and adds it at the new place; a resize changes the length alone.
        if (w == wanted.end() || w->second.first != it->second.first) {
            note(Blkpg(fd, BLKPG_DEL_PARTITION, it->first, 0, 0));
            it = have.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [number, extent] : wanted) {
        // A partition whose start and length both match gets no call, so one that is mounted and
        // unchanged is left alone.
        const auto h = have.find(number);
        if (h == have.end())
            note(Blkpg(fd, BLKPG_ADD_PARTITION, number, extent.first, extent.second));
        else if (h->second.second != extent.second)
            note(Blkpg(fd, BLKPG_RESIZE_PARTITION, number, extent.first, extent.second));
    }
    close(fd);
    return err ? StatusFromErrno(err) : STATUS_SUCCESS;
}

} // namespace native::layout
