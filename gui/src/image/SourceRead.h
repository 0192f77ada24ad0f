#pragma once
// The source reader's pieces: byte range lists of a volume and the reading of one
// contiguous device range into block entries and gap records.

#include "gui/src/image/CImageBlockQueue.h"
#include "gui/src/image/CVolumeFilter.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/format/ImageObjects.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace image {

struct ByteRange
{
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t End() const { return start + length; }
    bool operator==(const ByteRange&) const = default;
};
using RangeList = std::vector<ByteRange>;

// Sorts by start and merges overlapping or touching ranges; empty ranges are dropped.
void NormalizeRanges(RangeList& ranges);
// Drops ranges that start at or past the limit and shortens those that run past it.
void ClipRanges(RangeList& ranges, uint64_t limit);

// Skip ranges of a used-sector read: the free clusters of the allocation bitmap, walked
// run by run through nextRun (which moves the cluster to the next used one and gives
// the run's length, 0 past the last). Clusters count from the data area at dataOffset;
// whatever lies before it is always read. Returns the bytes counted as used.
using NextUsedRun = std::function<void(uint64_t* cluster, uint64_t* runLength)>;
uint64_t SkipRangesFromBitmap(const NextUsedRun& nextRun, uint64_t clusterSize, uint64_t clusterCount,
    uint64_t volumeSize, uint64_t dataOffset, RangeList& skip);

// Progress of one source reader over all its objects.
struct ReadProgress
{
    CProgressReporter reporter;
    uint64_t total = 0; // bytes the percentages refer to
    uint64_t finishedBytes = 0; // bytes of finished objects
    uint64_t objectSize = 0;
    uint64_t objectRead = 0;
    uint64_t threadRead = 0; // bytes read by the thread
    int32_t subMessage = 2;
};

// One contiguous range of a device, read as blocks of at most 64 KiB that never cross a
// multiple of the interval; skipped ranges (relative to the range) become gap records.
struct ObjectRangeRead
{
    uint64_t base = 0; // device offset of the range
    uint64_t length = 0; // bytes in the range
    native::HANDLE device = nullptr;
    Protection protection = Protection::None; // releases go to the device while Filter
    uint64_t interval = 0;
    CImageBlockQueue* output = nullptr;
    windows_system::CThreadObject* thread = nullptr;
    void* object = nullptr;
    bool region = false; // options 0x0002, else 0x0004 (a volume)
    uint64_t diskStart = 0; // added to the disk offset: a volume's start on its disk
    const RangeList* skip = nullptr; // normalised, clipped to the length
    const RangeList* noCompression = nullptr; // normalised, clipped to the length
    ReadProgress* progress = nullptr;
};

// Returns 0, or the thread's exit status with its record set: 2 a read failed, 6
// cancelled, 153 a skip range that does not start at a block boundary, 4 bad
// parameters.
NTSTATUS ReadObjectRange(const ObjectRangeRead& r);

// object id → index interval in bytes, one entry per region and volume
using IntervalMap = std::map<uint32_t, uint64_t>;

// A file left out of the image and named to the volume filter.
struct AnnouncedFile
{
    std::u16string path;
    const CImageVolume* volume = nullptr; // the volume holding it
};

// The file systems whose used-sector images read only the used clusters.
bool ReadsUsedSectors(uint32_t fileSystem);

struct SourceReadParameter : PipelineThreadParameter
{
    bool preferLock = false; // lock first, the filter only when locking fails
    uint16_t kind = 0; // 1 used sectors, 2 every sector, 3 every sector through the disk
    std::vector<CImageDrive*>* drives = nullptr; // their unallocated regions are read
    std::vector<CImageVolume*>* volumes = nullptr;
    const IntervalMap* intervals = nullptr;
    std::vector<AnnouncedFile> announced;
    uint64_t* total = nullptr; // the bytes progress refers to; corrected while reading
    uint64_t* bytesRead = nullptr;
    native::HANDLE passDone = nullptr; // with nextPass: the thread runs passes
    native::HANDLE nextPass = nullptr;
    std::vector<basement::CUString> excludeMasks; // files left out of used-sector images
    std::vector<basement::CUString> noCompressionMasks; // files stored uncompressed
};

// Thread routine of the first stage of every chain that reads live disks; the argument
// is a SourceReadParameter.
uint32_t SourceReadThread(void* parameter);
// One pass over the drives and volumes.
NTSTATUS ReadSourceObjects(SourceReadParameter* p, ReadProgress& progress);

} // namespace image
