/*
 * Formats, checks and labels volumes by running the Linux command line tools for FAT, NTFS, UDF
 * and ext, and hands their output to a callback as text, percentages and a final result. An
 * operation checks its arguments, opens a WorkVolume, runs a tool on the path it gives and then
 * calls Commit. If the volume is a window inside a larger disk or image, the tool works on a
 * temporary copy, and only Commit changes the original. Reading a label needs no tool and no copy:
 * libblkid looks at the volume in place.
 */
#include "platform/fmifs/Library.h"

#include "platform/native/DeviceNamespace.h"
#include "platform/native/MountTable.h"
#include "platform/rtl/Utf.h"

#include <blkid/blkid.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fmifs {

namespace {

using native::NTSTATUS;
using native::STATUS_INVALID_PARAMETER;
using native::STATUS_SUCCESS;
using native::STATUS_UNSUCCESSFUL;

constexpr uint64_t kSectorSize = 512;
constexpr uint64_t kFat12Limit = 4ull << 20; // below it FAT16 cannot be laid out with small clusters

// Ext stands for the names EXT and EXT3. Checking and labelling accept it, but FormatEx refuses
// it, since it formats only as ext2 or ext4.
enum class Fs { None, Fat, Fat32, Ntfs, Udf, Ext4, Ext2, Ext };

// Ignores case for ASCII letters only, and the name must match as a whole: "ntfs" gives Ntfs,
// "NTFS " with a blank gives None.
Fs FsOf(const std::u16string& name)
{
    std::u16string upper;
    for (char16_t c : name)
        upper.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    if (upper == u"FAT")
        return Fs::Fat;
    if (upper == u"FAT32")
        return Fs::Fat32;
    if (upper == u"NTFS")
        return Fs::Ntfs;
    if (upper == u"UDF")
        return Fs::Udf;
    if (upper == u"EXT4")
        return Fs::Ext4;
    if (upper == u"EXT2")
        return Fs::Ext2;
    if (upper == u"EXT" || upper == u"EXT3")
        return Fs::Ext;
    return Fs::None;
}

// The callback gets a pointer into text, valid only during the call, so a receiver that wants to
// keep the line must copy it.
void Say(Callback callback, const std::string& text)
{
    if (!callback)
        return;
    TextOutput output { 1, text.c_str() };
    callback(CommandOutput, 0, &output);
}

void Progress(Callback callback, uint32_t percent)
{
    if (callback)
        callback(CommandProgress, 0, &percent);
}

// The result travels as a pointer to a single byte, 1 or 0, so a receiver must not read a wider
// integer there.
void Done(Callback callback, bool success)
{
    uint8_t byte = success ? 1 : 0;
    if (callback)
        callback(CommandDone, 0, &byte);
}

// the percentage a tool's progress line ends with ("Writing ... 45%", "45.3%"); figures
// inside a line (statistics) are no progress
std::optional<uint32_t> PercentOf(const std::string& line)
{
    size_t end = line.find_last_not_of(" \t");
    if (end == std::string::npos || line[end] != '%')
        return std::nullopt;
    // Walks back from the percent sign over digits and dots. In "Writing ... 45.3%" begin stops at
    // the 4, and strtoul reads 45 and ends at the dot.
    size_t begin = end;
    while (begin > 0 && (isdigit(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '.'))
        --begin;
    // Refuses a percent sign with no figure before it, and a figure that starts with a dot, such
    // as ".5%".
    if (begin == end || !isdigit(static_cast<unsigned char>(line[begin])))
        return std::nullopt;
    const unsigned long value = std::strtoul(line.c_str() + begin, nullptr, 10);
    if (value > 100)
        return std::nullopt;
    return uint32_t(value);
}

// The volume the tools work on: the device or file itself, or a copy of a window.
class WorkVolume
{
public:
    // Removes the temporary copy on every way out of the caller, early error returns included.
    ~WorkVolume()
    {
        if (!copy_.empty())
            unlink(copy_.c_str());
    }

    // Has to succeed before the other methods are of use. A name that leads to no block device or
    // regular file gives STATUS_INVALID_PARAMETER; a device that cannot be claimed, or a copy that
    // fails, gives STATUS_UNSUCCESSFUL. With exclusive set, a whole block device must not be in
    // use.
    NTSTATUS Open(const std::u16string& root, bool exclusive, Callback callback)
    {
        native::DeviceTarget target;
        // The leading slash matters later too: some tools get the path without a "--" before it,
        // and an absolute path cannot be taken for an option.
        if (root.empty() || !native::DeviceNamespace::Resolve(root, target) || target.path.empty()
            || target.path[0] != '/')
            return STATUS_INVALID_PARAMETER;
        target_ = target;
        struct stat st
        {
        };
        if (stat(target.path.c_str(), &st) != 0)
            return STATUS_INVALID_PARAMETER;
        block_ = S_ISBLK(st.st_mode);
        if (!block_ && !S_ISREG(st.st_mode))
            return STATUS_INVALID_PARAMETER;
        // For a block device st_size is 0, so the branches below find the real size by seeking to
        // the end.
        size_ = target.window ? target.length : uint64_t(st.st_size);
        if (block_ && !target.window && exclusive) {
            // On a block device Linux lets O_EXCL without O_CREAT fail while the device is mounted
            // or otherwise claimed. The claim ends with close(fd), before the tool opens the
            // device itself.
            const int fd = open(target.path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
            if (fd < 0) {
                const std::string mountPoint = native::MountPointOfDevice(st.st_rdev);
                if (!mountPoint.empty())
                    Say(callback, target.path + " is mounted on " + mountPoint);
                else
                    Say(callback, target.path + " is in use");
                return STATUS_UNSUCCESSFUL;
            }
            const off_t end = lseek(fd, 0, SEEK_END);
            size_ = end > 0 ? uint64_t(end) : 0;
            close(fd);
        } else if (block_ && !target.window) {
            // Without exclusive a mounted device may be opened as well, which a check without
            // repair needs. If opening fails, the size stays as stat gave it and Open still
            // succeeds, so the tool reports the trouble.
            const int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const off_t end = lseek(fd, 0, SEEK_END);
                size_ = end > 0 ? uint64_t(end) : 0;
                close(fd);
            }
        }
        if (!target.window) {
            path_ = target.path;
            return STATUS_SUCCESS;
        }
        return MakeCopy();
    }

    // writes the copy back into its window (nothing for a device or file)
    NTSTATUS Commit() const
    {
        // Callers commit only after their tool has run. Without this call the window keeps its old
        // content and the work is lost with the copy.
        if (copy_.empty())
            return STATUS_SUCCESS;
        return Transfer(copy_, 0, target_.path, target_.base, false);
    }

    const std::string& Path() const { return path_; }
    // a tool's line with the copy's name replaced by the name the caller knows
    std::string Named(std::string line) const
    {
        if (copy_.empty())
            return line;
        const std::string name = target_.path + ":" + std::to_string(target_.partition);
        // The search goes on behind the inserted name, so a name that itself contained the copy's
        // path could not cause an endless loop. With partition 2 of /data/disk.img the tool's line
        // shows "/data/disk.img:2".
        for (size_t at = line.find(copy_); at != std::string::npos; at = line.find(copy_, at + name.size()))
            line.replace(at, copy_.size(), name);
        return line;
    }
    uint64_t Size() const { return size_; }
    // Also true for a window on a block device, because the tool then sees the copy, a regular
    // file.
    bool IsFile() const { return !block_ || !copy_.empty(); }
    // the first sector of the volume on its disk, when known
    uint64_t StartSector() const { return target_.window ? target_.base / kSectorSize : 0; }

private:
    NTSTATUS MakeCopy()
    {
        std::error_code ec;
        std::string folder = std::filesystem::temp_directory_path(ec).string();
        if (ec)
            folder = "/tmp";
        std::string name = folder + "/fmifs-work-XXXXXX";
        // mkstemp creates the file and writes the final name over the X characters, hence the
        // writable data(). The descriptor is closed because Transfer opens the file by name.
        const int fd = mkstemp(name.data());
        if (fd < 0)
            return STATUS_UNSUCCESSFUL;
        close(fd);
        // Set before the transfer, so that the destructor also removes a copy that was only partly
        // written.
        copy_ = name;
        path_ = name;
        return Transfer(target_.path, target_.base, copy_, 0, true);
    }

    // Copies size_ bytes in pieces of up to 1 MiB; a volume of 2.5 MiB takes pieces of 1, 1 and
    // 0.5 MiB if each read is full.
    NTSTATUS Transfer(const std::string& from, uint64_t fromAt, const std::string& to, uint64_t toAt, bool create) const
    {
        const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        // Only the temporary copy is truncated. On the way back the target is the whole disk or
        // image, and truncating an image would destroy everything outside the window.
        const int out = open(to.c_str(), (create ? O_TRUNC : 0) | O_WRONLY | O_CLOEXEC);
        NTSTATUS result = in >= 0 && out >= 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
        std::vector<char> buffer(1 << 20);
        for (uint64_t done = 0; result == STATUS_SUCCESS && done < size_;) {
            const size_t want = size_t(std::min<uint64_t>(buffer.size(), size_ - done));
            const ssize_t n = pread(in, buffer.data(), want, off_t(fromAt + done));
            // A short read is fine, as done advances by what arrived. The end of the input before
            // size_ bytes, or a short write, is a failure.
            if (n <= 0 || pwrite(out, buffer.data(), size_t(n), off_t(toAt + done)) != n) {
                result = STATUS_UNSUCCESSFUL;
                break;
            }
            done += uint64_t(n);
        }
        // Some write errors appear only when the data is flushed, so success is not reported
        // before fsync agrees.
        if (out >= 0 && result == STATUS_SUCCESS && fsync(out) != 0)
            result = STATUS_UNSUCCESSFUL;
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        return result;
    }

    native::DeviceTarget target_;
    std::string path_;
    // Empty unless the volume is a window; the other methods use this to tell whether a copy
    // exists.
    std::string copy_;
    uint64_t size_ = 0;
    bool block_ = false;
};

} // namespace

bool Library::LabelFits(const std::u16string& fileSystem, const std::u16string& label)
{
    // A NUL would cut the label short in the tool's argument, and line breaks are refused for each
    // file system.
    for (char16_t c : label)
        if (c == 0 || c == u'\n' || c == u'\r')
            return false;
    switch (FsOf(fileSystem)) {
    case Fs::Fat:
    case Fs::Fat32:
        return label.size() <= 11;
    case Fs::Ntfs:
        return label.size() <= 128;
    // One character above 0xFF makes the whole label use two bytes for each character, which
    // halves the limit: 100 plain letters fit, but the same label with a euro sign does not.
    case Fs::Udf: {
        bool wide = false;
        for (char16_t c : label)
            wide = wide || c > 0xFF;
        return label.size() <= (wide ? 63u : 126u);
    }
    case Fs::Ext4:
    case Fs::Ext2:
    case Fs::Ext: {
        // The limit is 16 bytes of UTF-8, not characters: 16 letters "a" fit, but only 8 letters
        // "ä". Text that cannot be converted, such as half a surrogate pair, does not fit.
        const auto bytes = rtl::utf8FromUtf16Strict(label);
        return bytes && bytes->size() <= 16;
    }
    case Fs::None:
        break;
    }
    return false;
}

bool Library::ClusterFits(const std::u16string& fileSystem, uint32_t cluster)
{
    // Zero leaves the choice to the tool; FormatEx then passes no cluster option.
    if (cluster == 0)
        return true;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 6144 & 6143 is
    // 4096. An unknown file system name is not refused here, so callers have to check the name
    // themselves.
    if (cluster < 512 || cluster > 65536 || (cluster & (cluster - 1)) != 0)
        return false;
    const Fs fs = FsOf(fileSystem);
    if ((fs == Fs::Ext4 || fs == Fs::Ext2) && cluster < 1024)
        return false;
    if (fs == Fs::Udf && cluster > 4096)
        return false;
    return true;
}

// Errors found before the tool runs are returned, and Done is not called for them. From then on
// the return value is STATUS_SUCCESS even if the tool fails, and only CommandDone tells the
// outcome. The quick flag matters for NTFS alone.
NTSTATUS Library::FormatEx(const std::u16string& root, uint32_t media, const std::u16string& fileSystem,
    const std::u16string& label, bool quick, uint32_t cluster, Callback callback) const
{
    const Fs fs = FsOf(fileSystem);
    if (fs == Fs::None || fs == Fs::Ext || (media != MediaFixed && media != MediaFloppy))
        return STATUS_INVALID_PARAMETER;
    if (!LabelFits(fileSystem, label) || !ClusterFits(fileSystem, cluster))
        return STATUS_INVALID_PARAMETER;
    const auto text = rtl::utf8FromUtf16Strict(label);
    if (!text)
        return STATUS_INVALID_PARAMETER;

    WorkVolume volume;
    if (const NTSTATUS opened = volume.Open(root, true, callback); opened != STATUS_SUCCESS)
        return opened;

    std::vector<std::string> argv;
    switch (fs) {
    case Fs::Fat:
    case Fs::Fat32: {
        // The name FAT means FAT12 for a floppy or below 4 MiB and FAT16 otherwise: a 1.44 MB
        // image gets 12, a 64 MiB volume 16.
        const char* bits = fs == Fs::Fat32 ? "32" : volume.Size() < kFat12Limit || media == MediaFloppy ? "12" : "16";
        argv = { "mkfs.fat", "-F", bits };
        if (!label.empty())
            argv.insert(argv.end(), { "-n", *text });
        // mkfs.fat counts a cluster in sectors: 4096 / 512 = 8.
        if (cluster)
            argv.insert(argv.end(), { "-s", std::to_string(cluster / kSectorSize) });
        // The number of sectors before the volume goes into the boot sector. mkfs.fat sees only a
        // copy that starts at 0, so it must be told: a window at byte 1048576 gives 2048.
        if (volume.StartSector())
            argv.insert(argv.end(), { "-h", std::to_string(volume.StartSector()) });
        break;
    }
    case Fs::Ntfs:
        argv = { "mkntfs" };
        if (quick)
            argv.push_back("-Q");
        if (!label.empty())
            argv.insert(argv.end(), { "-L", *text });
        if (cluster)
            argv.insert(argv.end(), { "-c", std::to_string(cluster) });
        // mkntfs refuses a regular file without -F. A file also has no disk geometry to ask for,
        // so the start sector, heads and sectors per track are given.
        if (volume.IsFile())
            argv.insert(argv.end(), { "-F", "-p", std::to_string(volume.StartSector()), "-H", "255", "-S", "63" });
        break;
    case Fs::Udf:
        argv = { "mkudffs" };
        if (!label.empty())
            argv.push_back("--label=" + *text);
        if (cluster)
            argv.push_back("--blocksize=" + std::to_string(cluster));
        break;
    case Fs::Ext4:
    case Fs::Ext2:
        argv = { "mke2fs", "-q", "-t", fs == Fs::Ext4 ? "ext4" : "ext2" };
        if (!label.empty())
            argv.insert(argv.end(), { "-L", *text });
        if (cluster)
            argv.insert(argv.end(), { "-b", std::to_string(cluster) });
        // Without -F mke2fs questions a target that is not a block device.
        if (volume.IsFile())
            argv.push_back("-F");
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    // mkntfs takes no "--"; the path is absolute either way
    if (fs != Fs::Ntfs)
        argv.push_back("--");
    argv.push_back(volume.Path());

    Progress(callback, 0);
    const int code = runner_.Run(argv, [&](const std::string& line) {
        Say(callback, volume.Named(line));
        if (const auto percent = PercentOf(line))
            Progress(callback, *percent);
    });
    bool success = code == 0;
    // The copy goes back only after the tool succeeded, so a failed format leaves the window as it
    // was.
    if (success && volume.Commit() != STATUS_SUCCESS) {
        Say(callback, "the formatted volume could not be written back");
        success = false;
    }
    // A negative code means that the tool never ran; a positive one is its own exit code.
    if (code < 0)
        Say(callback, argv[0] + " could not be started");
    Progress(callback, 100);
    Done(callback, success);
    return STATUS_SUCCESS;
}

// With fix set, a repair runs first and a read-only check follows, whose exit code decides the
// result. Return value and CommandDone share the work as in FormatEx.
NTSTATUS Library::Chkdsk(const std::u16string& root, const std::u16string& fileSystem, bool fix, bool verbose,
    bool onlyIfDirty, bool scan, Callback callback) const
{
    const Fs fs = FsOf(fileSystem);
    if (fs == Fs::None || fs == Fs::Udf)
        return STATUS_INVALID_PARAMETER;
    WorkVolume volume;
    // Only a repair needs the device for itself; a plain check may run while it is mounted.
    if (const NTSTATUS opened = volume.Open(root, fix, callback); opened != STATUS_SUCCESS)
        return opened;

    std::vector<std::string> readOnly;
    std::vector<std::string> repair;
    switch (fs) {
    case Fs::Fat:
    case Fs::Fat32:
        readOnly = { "fsck.fat", "-n" };
        repair = { "fsck.fat", "-a", "-w" };
        if (scan)
            repair.push_back("-t");
        if (verbose) {
            readOnly.push_back("-v");
            repair.push_back("-v");
        }
        break;
    case Fs::Ntfs:
        readOnly = { "ntfsfix", "-n" };
        repair = { "ntfsfix" };
        break;
    default: // ext2, ext3, ext4
        // Without -f e2fsck skips a file system that is marked clean, which is just what
        // onlyIfDirty asks for. The FAT and NTFS tools get no such switch.
        readOnly = { "e2fsck", onlyIfDirty ? "-n" : "-fn" };
        repair = { "e2fsck", onlyIfDirty ? "-p" : "-fp" };
        if (verbose) {
            readOnly.push_back("-v");
            repair.push_back("-v");
        }
        break;
    }
    readOnly.insert(readOnly.end(), { "--", volume.Path() });
    repair.insert(repair.end(), { "--", volume.Path() });
    // ntfsfix takes no "--"
    if (fs == Fs::Ntfs) {
        // The second last element is the "--" just added: { ntfsfix, -n, --, path } becomes {
        // ntfsfix, -n, path }.
        readOnly.erase(readOnly.end() - 2);
        repair.erase(repair.end() - 2);
    }

    // Serves both runs, so with fix set the percentage may start again from a low value.
    const auto lines = [&](const std::string& line) {
        Say(callback, volume.Named(line));
        if (const auto percent = PercentOf(line))
            Progress(callback, *percent);
    };
    Progress(callback, 0);
    bool success = true;
    if (fix) {
        const int code = runner_.Run(repair, lines);
        // A positive code is no failure here, since the fsck tools also exit with one after
        // mending errors. The check below finds out what is left.
        if (code < 0) {
            Say(callback, repair[0] + " could not be started");
            success = false;
        } else if (volume.Commit() != STATUS_SUCCESS) {
            Say(callback, "the repaired volume could not be written back");
            success = false;
        }
    }
    if (success) {
        const int code = runner_.Run(readOnly, lines);
        if (code < 0)
            Say(callback, readOnly[0] + " could not be started");
        success = code == 0;
    }
    Progress(callback, 100);
    Done(callback, success);
    return STATUS_SUCCESS;
}

// Does nothing and reports failure for every volume, so callers must get by without compression.
bool Library::EnableVolumeCompression(const std::u16string&, uint16_t) const
{
    return false;
}

// Unlike FormatEx, this returns the tool's failure directly. The callback gets text lines only,
// with no progress and no CommandDone.
NTSTATUS Library::SetLabel(const std::u16string& root, const std::u16string& label, Callback callback) const
{
    WorkVolume volume;
    if (const NTSTATUS opened = volume.Open(root, true, callback); opened != STATUS_SUCCESS)
        return opened;
    // the file system on the volume decides the tool
    std::string type;
    if (blkid_probe probe = blkid_new_probe_from_filename(volume.Path().c_str())) {
        blkid_probe_enable_superblocks(probe, 1);
        const char* value = nullptr;
        // Both an unknown and an ambiguous file system give a code other than 0, leave type empty
        // and end in STATUS_INVALID_PARAMETER below. The value belongs to the probe and is copied
        // before the probe is freed.
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0)
            type = value;
        blkid_free_probe(probe);
    }
    std::u16string fileSystem;
    if (type == "vfat")
        fileSystem = u"FAT";
    else if (type == "ntfs")
        fileSystem = u"NTFS";
    else if (type == "udf")
        fileSystem = u"UDF";
    else if (type == "ext2" || type == "ext3" || type == "ext4")
        fileSystem = u"EXT";
    else
        return STATUS_INVALID_PARAMETER;
    // Can be checked only now, because the limit depends on the file system just found.
    if (!LabelFits(fileSystem, label))
        return STATUS_INVALID_PARAMETER;
    const auto text = rtl::utf8FromUtf16Strict(label);
    if (!text)
        return STATUS_INVALID_PARAMETER;

    std::vector<std::string> argv;
    // Without a label argument fatlabel would only print the current label, so an empty label is
    // turned into the -r option, which removes it.
    if (fileSystem == u"FAT")
        argv = label.empty() ? std::vector<std::string> { "fatlabel", "-r", "--", volume.Path() }
                             : std::vector<std::string> { "fatlabel", "--", volume.Path(), *text };
    else if (fileSystem == u"NTFS") {
        // ntfslabel takes no "--" and reads a label that begins with '-' as an option
        if (!label.empty() && label[0] == u'-')
            return STATUS_INVALID_PARAMETER;
        argv = { "ntfslabel", volume.Path(), *text };
    } else if (fileSystem == u"UDF")
        argv = { "udflabel", "--", volume.Path(), *text };
    else // e2label reads its two arguments by place and takes no options
        argv = { "e2label", volume.Path(), *text };
    const int code = runner_.Run(argv, [&](const std::string& line) { Say(callback, volume.Named(line)); });
    if (code != 0)
        return STATUS_UNSUCCESSFUL;
    return volume.Commit();
}

// Changes label only when a file system was recognised, and then makes it empty if the volume has
// none. On an error the caller's string stays as it was.
NTSTATUS Library::ReadLabel(const std::u16string& root, std::u16string& label) const
{
    native::DeviceTarget target;
    if (root.empty() || !native::DeviceNamespace::Resolve(root, target) || target.path.empty())
        return STATUS_INVALID_PARAMETER;
    const int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return STATUS_UNSUCCESSFUL;
    NTSTATUS result = STATUS_UNSUCCESSFUL;
    if (blkid_probe probe = blkid_new_probe()) {
        // The probe reads the window through its offset, so no copy is needed. A length of 0 means
        // up to the end of the device.
        const blkid_loff_t base = target.window ? blkid_loff_t(target.base) : 0;
        const blkid_loff_t length = target.window ? blkid_loff_t(target.length) : 0;
        if (blkid_probe_set_device(probe, fd, base, length) == 0) {
            blkid_probe_enable_superblocks(probe, 1);
            blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
            if (blkid_do_safeprobe(probe) == 0) {
                const char* value = nullptr;
                label = blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 ? rtl::utf16FromUtf8(value)
                                                                                       : std::u16string();
                result = STATUS_SUCCESS;
            }
        }
        // The probe reads through fd and does not close it, so it is freed first and the
        // descriptor closed after it.
        blkid_free_probe(probe);
    }
    close(fd);
    return result;
}

} // namespace fmifs
