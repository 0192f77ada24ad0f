// The source read thread: opens each source drive and volume, protects a volume while it
// is read, decides which byte ranges carry data and turns each object into block
// entries and gap records.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/storage/windows_system/CNativeDevice.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "gui/src/storage/windows_system/CSystemObject.h"

namespace image {

// A volume whose file system is not listed is read sector by sector even when a used-sector image
// is wanted, as ReadVolume then sets readAll.
bool ReadsUsedSectors(uint32_t fileSystem)
{
    switch (fileSystem) {
    case storage::FileSystemNtfs:
    case storage::FileSystemFat:
    case storage::FileSystemFat32:
    case storage::FileSystemExt:
    case storage::FileSystemExt2:
        return true;
    default:
        return false;
    }
}

namespace {

// read access with synchronize; sharing read and write; synchronous, non-buffered,
// write-through I/O on a non-directory
constexpr uint32_t kSourceAccess = 0x80100000;
constexpr uint32_t kSourceShare = 3;
// The sum of 0x02 write-through, 0x08 no buffering, 0x20 synchronous and 0x40 non-directory.
// Without buffering, offsets and lengths of a read have to be multiples of the sector size.
constexpr uint32_t kSourceOptions = 0x6A;

constexpr int32_t kMessageBitmapFailed = 506;
enum ReadSubMessage : int32_t {
    SubMessageUsedSectors = 1,
    SubMessageAllSectors = 2,
    SubMessageRegion = 5,
};
// attributes of compressed and encrypted NTFS files
constexpr uint32_t kAttributeCompressed = 0x800;
constexpr uint32_t kAttributeEncrypted = 0x4000;

// Returns the status it records, so a failing step can be recorded and left in one statement.
// Failures of ReadObjectRange don't pass through here, since that function sets the record itself.
NTSTATUS Fail(windows_system::CThreadObject* thread, NTSTATUS status, int32_t line, int32_t code)
{
    RecordThreadError(thread, status, FileSourceRead, line, code);
    return status;
}

// A missing entry and an interval of 0 both count as failure and leave *interval untouched. Blocks
// are cut at multiples of the interval, so 0 could not be used.
bool IntervalOf(const SourceReadParameter* p, uint32_t id, uint64_t* interval)
{
    auto it = p->intervals->find(id);
    if (it == p->intervals->end() || it->second == 0)
        return false;
    *interval = it->second;
    return true;
}

// Resets only the counters of the current object; finishedBytes runs on over all objects of the
// pass. The size is what the read is expected to deliver, so a used-sector read passes its used
// bytes and not the volume size.
void StartObject(ReadProgress& progress, uint64_t size, int32_t subMessage)
{
    progress.objectSize = size;
    progress.objectRead = 0;
    progress.subMessage = subMessage;
}

// Keeps order and overlaps as they come; the caller normalises the result before it goes to
// ReadObjectRange.
RangeList ToRanges(const windows_system::ByteRunList& runs)
{
    RangeList out;
    out.reserve(runs.size());
    for (const auto& r : runs)
        out.push_back({ r.start, r.length });
    return out;
}

// the total that progress refers to grows by bytes read beyond the volume's recorded use
void GrowTotal(SourceReadParameter* p, ReadProgress& progress, uint64_t by)
{
    // Without a shared counter the total stays 0 for the whole run and there is nothing to
    // correct.
    if (!p->total)
        return;
    *p->total += by;
    progress.total = *p->total;
}

// one region of a disk, the region as the blocks' object
NTSTATUS ReadRegion(SourceReadParameter* p, native::HANDLE disk, CImageRegion* region, Protection protection,
    int32_t subMessage, ReadProgress& progress)
{
    // skip, noCompression and diskStart keep their defaults: a region is read in full, and its
    // start already is an offset on the disk.
    ObjectRangeRead r;
    if (!IntervalOf(p, region->GetObjectNumber(), &r.interval))
        return Fail(p->thread, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
    StartObject(progress, region->length, subMessage);
    r.base = region->start;
    r.length = region->length;
    r.device = disk;
    r.protection = protection;
    r.output = p->output;
    r.thread = p->thread;
    r.object = region;
    r.region = true;
    r.progress = &progress;
    return ReadObjectRange(r);
}

NTSTATUS ReadDrives(SourceReadParameter* p, ReadProgress& progress)
{
    for (CImageDrive* drive : *p->drives) {
        windows_system::CNativeDevice disk;
        if (NTSTATUS s = disk.Open(drive->GetDeviceName().c_str(), kSourceAccess, kSourceShare, kSourceOptions))
            return Fail(p->thread, s, __LINE__, PipelineSystemCall);
        if (auto* internal = dynamic_cast<CInternalDrive*>(drive))
            internal->ApplyRedirect();
        for (CImageRegion* region : drive->GetImageRegions()) {
            // Space that belongs to partitions, extended partitions or dynamic extents is left out
            // here; volumes have their own list and are read by ReadVolume.
            if (region->flags & (storage::RegionDynamicExtent | storage::RegionPartition | storage::RegionExtended))
                continue;
            if (NTSTATUS s = ReadRegion(p, disk.GetHandle(), region, Protection::None, SubMessageRegion, progress))
                return s;
        }
    }
    return 0;
}

// kind 3: a volume read through its extents on the disk devices
NTSTATUS ReadExtents(SourceReadParameter* p, CImageVolume* volume, Protection protection, ReadProgress& progress)
{
    // Each extent becomes an object of its own with its own interval, and its disk is opened anew,
    // so a volume spread over two disks is read from two devices one after the other.
    for (CImageRegion* region : volume->GetImageRegions()) {
        CImageDrive* drive = region->GetImageOwner();
        if (!drive)
            return Fail(p->thread, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
        windows_system::CNativeDevice disk;
        if (NTSTATUS s = disk.Open(drive->GetDeviceName().c_str(), kSourceAccess, kSourceShare, kSourceOptions))
            return Fail(p->thread, s, __LINE__, PipelineSystemCall);
        ReleaseOutsideExtent(disk.GetHandle(), protection, region->start, region->start + region->length, drive->size);
        if (NTSTATUS s = ReadRegion(p, disk.GetHandle(), region, protection, SubMessageAllSectors, progress))
            return s;
    }
    return 0;
}

// Protection starts before the file search and the bitmap are read, so that the cluster lists and
// the data read later belong to the same state of the volume. The search, the bitmap and the image
// kind then decide between three ways: extents on the disks, the whole volume, or the volume with
// skip ranges.
NTSTATUS ReadVolume(SourceReadParameter* p, CImageVolume* volume, const std::vector<basement::CUString>& exclude,
    bool oldFamily, ReadProgress& progress)
{
    windows_system::CNativeFileSystem device;
    if (NTSTATUS s = device.Open(volume->GetDeviceName().c_str(), kSourceAccess, kSourceShare, kSourceOptions))
        return Fail(p->thread, s, __LINE__, PipelineSystemCall);
    if (auto* internal = dynamic_cast<CInternalVolume*>(volume))
        internal->ApplyRedirect();
    device.AllowExtendedDasdIo();
    // the device names only the system's own kinds; the storage model knows the others
    uint32_t fileSystem = device.GetFileSystemKind();
    if (fileSystem == storage::FileSystemUnknown)
        fileSystem = volume->fileSystem;

    ProtectionRequest request;
    request.volume = device.GetHandle();
    request.preferLock = p->preferLock;
    // The files are matched by the volume object's address, so each request names only the files
    // of its own volume.
    for (const auto& f : p->announced)
        if (f.volume == volume)
            request.files.push_back(f.path);
    request.lockAllowed = oldFamily || fileSystem == storage::FileSystemNtfs;
    native::ReadOnlyHold hold;
    const Protection protection = StartProtection(request, &hold);
    // Ends the protection on every way out, errors included. It is declared after device and hold
    // and therefore destroyed before them, while the handle and the hold still exist.
    struct Stop
    {
        native::HANDLE h;
        Protection protection;
        native::ReadOnlyHold* hold;
        ~Stop() { StopProtection(h, protection, hold); }
    } stop { device.GetHandle(), protection, &hold };

    const uint64_t size = volume->size;
    // Kind 1 on NTFS gives false; kind 1 on a raw volume and kinds 2 and 3 on NTFS give true.
    bool readAll = p->kind != ImageKindUsedSectors || !ReadsUsedSectors(fileSystem);
    ObjectRangeRead r;
    // Checked for kind 3 too, although ReadExtents looks up an interval per region: a volume
    // without an entry fails in either case.
    if (!IntervalOf(p, volume->GetObjectNumber(), &r.interval))
        return Fail(p->thread, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);

    // the files stored uncompressed and the files left out
    windows_system::ByteRunList noCompressionRuns, excludedRuns;
    // The searches hold pointers to these locals, which have to live until GetFileClusterRuns has
    // returned.
    std::vector<basement::CUString> noCompressionMasks = p->noCompressionMasks;
    std::vector<basement::CUString> excludeMasks = exclude;
    windows_system::CSearchResult noCompression, excluded;
    windows_system::SearchResultList searches;
    if (!noCompressionMasks.empty()) {
        noCompression.masks = &noCompressionMasks;
        noCompression.runs = &noCompressionRuns;
        if (fileSystem == storage::FileSystemNtfs)
            noCompression.attributeMasks = { kAttributeCompressed, kAttributeEncrypted };
        searches.push_back(&noCompression);
    }
    // Exclusion applies to used-sector images alone. If such a volume ends up being read in full
    // after all, the runs found here stay unused.
    if (p->kind == ImageKindUsedSectors && !excludeMasks.empty()) {
        excluded.masks = &excludeMasks;
        excluded.runs = &excludedRuns;
        searches.push_back(&excluded);
    }
    if (!searches.empty()) {
        // Both searches go into one call. An invalid parameter status is accepted only where there
        // is no known file system to search; any other failure ends the read.
        const NTSTATUS s = device.GetFileClusterRuns(searches);
        const bool noFileSystem = fileSystem == storage::FileSystemUnknown || fileSystem == storage::FileSystemRaw;
        if (s != native::STATUS_SUCCESS && !(s == native::STATUS_INVALID_PARAMETER && noFileSystem))
            return Fail(p->thread, s, __LINE__, PipelineSystemCall);
    }

    if (!readAll) {
        uint8_t first[1024];
        // A trial read of the first 8 * 1024 = 8192 bits of the bitmap. If it fails, the volume is
        // read in full and the total grows by the difference: 100 GiB with 30 GiB recorded as used
        // adds 70 GiB.
        if (device.GetVolumeBitmap(8 * sizeof first, first, 0) != native::STATUS_SUCCESS) {
            basement::CCommuncation::GetInstance().Notify(kMessageBitmapFailed, -1, -1, -1, nullptr);
            readAll = true;
            if (size > volume->usedBytes)
                GrowTotal(p, progress, size - volume->usedBytes);
        }
    }
    RangeList noCompressionRanges = ToRanges(noCompressionRuns);
    NormalizeRanges(noCompressionRanges);
    ClipRanges(noCompressionRanges, size);

    // readAll is always true for kind 3, so the volume device serves only for the protection and
    // the searches then.
    if (readAll && p->kind == ImageKindForensicDrive)
        return ReadExtents(p, volume, protection, progress);

    r.base = 0;
    r.length = size;
    r.device = device.GetHandle();
    r.protection = protection;
    r.output = p->output;
    r.thread = p->thread;
    r.object = volume;
    r.region = false;
    r.diskStart = volume->GetPartitionOffset();
    // The read gets pointers to this list and to skip below; both are locals that outlive the
    // call.
    r.noCompression = &noCompressionRanges;
    r.progress = &progress;
    RangeList skip;
    if (readAll) {
        StartObject(progress, size, SubMessageAllSectors);
        return ReadObjectRange(r);
    }
    // used sectors: the free clusters and the excluded files are skipped
    const uint64_t clusterSize = uint64_t(device.GetSectorsPerAllocationUnit()) * device.GetBytesPerSector();
    // Walks the bitmap from the device, apart from the trial read above. With 8 sectors of 512
    // bytes a cluster is 4096 bytes. The result covers used clusters before any excluded file is
    // taken off.
    const uint64_t used = SkipRangesFromBitmap(
        [&device](uint64_t* cluster, uint64_t* run) { device.GetNextUsedClusterRun(cluster, run); }, clusterSize,
        device.GetAllocationUnits(), size, device.GetDataAreaOffset(), skip);
    for (const auto& run : excludedRuns)
        skip.push_back({ run.start, run.length });
    // Free clusters and excluded files can touch or overlap: free bytes 4096 to 8192 and a file
    // from 8192 to 12288 become one range of 8192 bytes at 4096.
    NormalizeRanges(skip);
    ClipRanges(skip, size);
    // The total is only ever raised; a bitmap with fewer used bytes than recorded leaves it as it
    // is.
    if (used > volume->usedBytes)
        GrowTotal(p, progress, used - volume->usedBytes);
    StartObject(progress, used, SubMessageUsedSectors);
    r.skip = &skip;
    return ReadObjectRange(r);
}

} // namespace

NTSTATUS ReadSourceObjects(SourceReadParameter* p, ReadProgress& progress)
{
    // The exclusion list is common to all volumes: the caller's masks plus the path of each
    // announced file, whichever volume holds it.
    std::vector<basement::CUString> exclude = p->excludeMasks;
    for (const auto& f : p->announced)
        exclude.emplace_back(f.path.c_str(), f.path.size());
    if (p->drives)
        if (NTSTATUS s = ReadDrives(p, progress))
            return s;
    if (!p->volumes)
        return 0;
    windows_system::CNativeSystemObject system;
    const bool oldFamily = system.IsXPFamily();
    for (CImageVolume* volume : *p->volumes)
        if (NTSTATUS s = ReadVolume(p, volume, exclude, oldFamily, progress))
            return s;
    return 0;
}

// Runs one pass, or pass after pass when both event handles are given. The exit status is 0 or the
// status of the first failure, which ends the thread at once.
uint32_t SourceReadThread(void* arg)
{
    auto* p = static_cast<SourceReadParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, false, true, FileSourceRead);
    if (st)
        return st;
    if ((!p->drives && !p->volumes) || !p->intervals)
        return Fail(p->thread, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
    if (p->kind < ImageKindUsedSectors || p->kind > ImageKindForensicDrive)
        return Fail(p->thread, native::STATUS_UNSUCCESSFUL, __LINE__, PipelineUnknownImageKind);
    ReadProgress progress;
    progress.total = p->total ? *p->total : 0;
    for (;;) {
        if ((st = ReadSourceObjects(p, progress)) != 0)
            return st;
        // No further entry of this pass follows, so the consumer is woken before this thread waits
        // or ends.
        p->output->WakeConsumer();
        // Stored ahead of the wait below, so the count is in place before the pass is reported as
        // done.
        if (p->bytesRead)
            *p->bytesRead = progress.threadRead;
        if (!p->passDone || !p->nextPass)
            return 0;
        if ((st = WaitForNextPass(p->passDone, p->nextPass, p->thread, FileSourceRead)) != 0)
            return st;
        // The lists are looked at again after the wait because their owner can change them between
        // passes; two empty or absent lists end the thread with 0.
        if ((!p->drives || p->drives->empty()) && (!p->volumes || p->volumes->empty()))
            return 0;
        // Total and counters start afresh for the next pass; the object counters are reset by
        // StartObject.
        progress.total = p->total ? *p->total : 0;
        progress.finishedBytes = progress.threadRead = 0;
    }
}

} // namespace image
