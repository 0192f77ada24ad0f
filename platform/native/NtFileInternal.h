#pragma once
// Internal to the native file calls: the object behind a file handle and the helpers the
// open, volume and directory units share.
#include "platform/native/NtFile.h"
#include "platform/native/fs/FsReader.h"
#include "platform/native/fs/VolumeFiles.h"

#include <algorithm>
#include <cstdint>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace native {

namespace detail {

std::u16string FromCounted(const UNICODE_STRING* name);
// 100 ns units since 1601
int64_t NtTime(const timespec& t);
// the attribute bits of a stat result; fd (or -1) adds the compression and encryption flags
uint32_t AttributesOf(const struct stat& st, int fd);

// Completes a call: fills the caller's status block (when given) and returns the status.
inline NTSTATUS Complete(IO_STATUS_BLOCK* iosb, NTSTATUS status, uint64_t information = 0)
{
    if (iosb)
        iosb->Status = status, iosb->Information = information;
    return status;
}

struct DirEntry
{
    std::u16string name;
    struct stat st;
};

} // namespace detail

// An open file, folder, volume or device.
class FileObject : public KernelObject
{
public:
    ~FileObject() override
    {
        ReleaseExclusive();
        if (fd >= 0)
            close(fd);
        if (deleteOnClose && !path.empty() && !inner) {
            if (isDir)
                rmdir(path.c_str());
            else
                unlink(path.c_str());
        }
    }

    int fd = -1;
    std::string path;
    bool isDir = false;
    bool isBlock = false;
    bool writable = false;
    bool deleteOnClose = false;
    uint64_t filePosition = 0;
    int exclusiveFd = -1;
    bool flocked = false;

    // a partition window: the bytes [base, base + windowLength) of the disk at backing
    bool window = false;
    uint64_t base = 0;
    uint64_t windowLength = 0;
    std::string backing;
    // the disk facts the control codes answer from, read at the first of them
    std::shared_ptr<const void> diskFacts;

    // file-system facts, probed once
    bool probed = false;
    bool isFs = false;
    fs::FsFacts facts;
    bool labelRead = false;
    bool bitmapLoaded = false;
    std::vector<uint8_t> bitmap;
    NTSTATUS bitmapStatus = STATUS_SUCCESS;

    // an object inside an unmounted volume: fd is the volume's
    std::shared_ptr<fs::VolumeFiles> inner;
    std::string innerPath;
    fs::InnerEntry innerEntry;

    // folder listing
    std::vector<detail::DirEntry> listing;
    size_t listingIndex = 0;
    bool listingStarted = false;

    bool HasExclusive() const { return exclusiveFd >= 0 || flocked; }
    void ReleaseExclusive()
    {
        if (exclusiveFd >= 0)
            close(exclusiveFd);
        exclusiveFd = -1;
        if (flocked && fd >= 0)
            flock(fd, LOCK_UN);
        flocked = false;
    }

    uint64_t Size() const
    {
        if (inner)
            return innerEntry.size;
        if (window)
            return windowLength;
        if (isBlock) {
            uint64_t s = 0;
            if (ioctl(fd, BLKGETSIZE64, &s) == 0)
                return s;
            return 0;
        }
        struct stat st
        {
        };
        if (fstat(fd, &st) != 0)
            return 0;
        return static_cast<uint64_t>(st.st_size);
    }

    // the device offset of a file position and the bytes that may go there (cut at the
    // end of a window); false past the end of a window
    bool Place(uint64_t at, uint32_t& length, uint64_t& physical) const
    {
        physical = at;
        if (!window)
            return true;
        if (at >= windowLength)
            return length == 0;
        length = static_cast<uint32_t>(std::min<uint64_t>(length, windowLength - at));
        physical = base + at;
        return true;
    }

    uint32_t LogicalSectorSize() const
    {
        int s = 0;
        if (isBlock && ioctl(fd, BLKSSZGET, &s) == 0 && s > 0)
            return static_cast<uint32_t>(s);
        return 512;
    }

    void Probe()
    {
        if (probed)
            return;
        probed = true;
        if (isDir && !inner)
            return;
        uint8_t head[4096];
        ssize_t n = pread(fd, head, std::min<uint64_t>(sizeof head, Size()), static_cast<off_t>(base));
        if (n > 0)
            isFs = fs::ProbeFs(head, static_cast<size_t>(n), Size(), facts);
    }

    // the label of the file system: FAT and ext keep it where Probe reads, NTFS in a
    // file of its own that is read at the first call
    const std::u16string& Label()
    {
        Probe();
        if (isFs && facts.type == fs::FsType::Ntfs && !labelRead) {
            labelRead = true;
            fs::ReadNtfsLabel(fd, window ? backing : path, facts, facts.label, base);
        }
        return facts.label;
    }

    NTSTATUS Bitmap()
    {
        if (!bitmapLoaded) {
            bitmapLoaded = true;
            bitmapStatus = fs::LoadBitmap(fd, window ? backing : path, facts, bitmap, base);
            if (bitmapStatus != STATUS_SUCCESS) {
                // a file system that cannot be read counts as fully used
                bitmap.assign((facts.totalUnits + 7) / 8, 0xFF);
                bitmapStatus = STATUS_SUCCESS;
            }
        }
        return bitmapStatus;
    }
};

// Answers the disk, storage and volume control codes on a disk, partition or window; false
// for other codes.
bool AnswerDiskControl(FileObject* f, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
    uint64_t* n, NTSTATUS& status);

// the file object behind a handle; null for another kind of object or an invalid handle
inline FileObject* AsFile(HANDLE h)
{
    return IsValidHandle(h) ? dynamic_cast<FileObject*>(h) : nullptr;
}

} // namespace native
