// Image conversion and merge: the objects of one or more images read back (with their
// parents), given the objects of the new image and written with its coders and split size.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/ImageOutput.h"
#include "gui/src/image/ImageRead.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/format/SegmentNames.h"

#include <cstring>
#include <memory>
#include <set>

namespace image {

namespace {

// Builds a new image out of the chosen objects of one or more opened images. ConvertImage opens
// the sources, and BuildConvertObjects has CConvertBuilder clone their drives, regions and volumes
// into one merged set. For each source this fills two things that must agree: the object numbers
// to read, and a map from source object to new object. A pipeline then reads, unpacks, renames and
// re-cuts the blocks and passes them to the output. Blocks and map refer to objects by address, so
// sources and new objects must live until the pipeline has ended.
constexpr int32_t kWriterFileId = 13;
constexpr uint32_t kQueueEntries = 24;
constexpr int32_t kCodeUnknownObject = 136;
// A region with one of these flags is listed on the new drive but not queued for reading. A
// partition's data comes through its volume, so reading the region as well would store it twice.
constexpr uint32_t kRegionNoData = storage::RegionDynamicExtent | storage::RegionPartition | storage::RegionExtended;
// Regions with one of these flags come along as soon as their drive is created, even if only a
// single volume of it was asked for.
constexpr uint16_t kSystemArea = storage::RegionTableTrack | storage::RegionSystemArea | storage::RegionGptReserved;

native::NTSTATUS Fail(native::NTSTATUS status, int line, int32_t code)
{
    return RecordImageError(status, kWriterFileId, line, code);
}

// Decides whether drives from two images merge into one. All four values must agree: the same disk
// number with another size gives a second drive.
bool SameDrive(const CImageDrive& a, const CImageDrive& b)
{
    return a.kind == b.kind && a.diskNumber == b.diskNumber && a.size == b.size
        && a.GetDisplayName().IsEqual(b.GetDisplayName());
}

// Only meaningful for regions of drives that already matched, as the drive itself is not compared.
// The volume is left out too.
bool SameRegion(const CImageRegion& a, const CImageRegion& b)
{
    return a.start == b.start && a.length == b.length && a.flags == b.flags;
}

// The new image's objects as they are built; they go with it unless handed on.
class CConvertBuilder
{
public:
    // Both lists stay the caller's. New objects are appended as they are made, so after a failure
    // halfway the caller still finds them there to delete.
    CConvertBuilder(std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes)
        : drives(drives)
        , volumes(volumes)
    {
    }

    // the new drive equal to the source's, made with its system areas when there is none
    native::NTSTATUS DriveFor(const CImageDrive* source, ConvertSource& from, CImageDrive** out);
    native::NTSTATUS AddRegion(CImageDrive* drive, const CImageRegion* source, ConvertSource& from, CImageRegion** out);
    native::NTSTATUS AddVolume(
        CImageDrive* drive, const CImageVolume* source, CImageRegion* region, ConvertSource& from);
    native::NTSTATUS AddDrive(const CImageDrive* source, ConvertSource& from);

private:
    std::vector<CImageDrive*>& drives;
    std::vector<CImageVolume*>& volumes;
    std::set<const void*> fed; // the new regions a source is read for
};

native::NTSTATUS CConvertBuilder::DriveFor(const CImageDrive* source, ConvertSource& from, CImageDrive** out)
{
    for (CImageDrive* d : drives)
        if (SameDrive(*d, *source)) {
            *out = d;
            // A drive found here is returned as it stands; the system areas of this further source
            // are not gone through.
            return native::STATUS_SUCCESS;
        }
    auto* copy = new (std::nothrow) CImageDrive(*source);
    if (!copy)
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    // The clone starts empty, so that it ends up with the selected regions and volumes only.
    // Clearing the volume list drops pointers and deletes no volume.
    copy->DeleteImageRegions();
    copy->GetImageVolumes().clear();
    // Listed before its regions are added: if AddRegion fails, the drive is already where the
    // caller cleans up.
    drives.push_back(copy);
    *out = copy;
    for (const CImageRegion* r : source->GetImageRegions())
        if (r->flags & kSystemArea) {
            CImageRegion* added = nullptr;
            if (native::NTSTATUS st = AddRegion(copy, r, from, &added))
                return st;
        }
    return native::STATUS_SUCCESS;
}

// Returns the drive's equal region or clones the source's. Each number put into toRead gets its
// entry in copies at the same time; ConvertBlocksThread stops with an error on a block whose
// object has none.
native::NTSTATUS CConvertBuilder::AddRegion(
    CImageDrive* drive, const CImageRegion* source, ConvertSource& from, CImageRegion** out)
{
    for (CImageRegion* r : drive->GetImageRegions())
        if (SameRegion(*r, *source)) {
            *out = r;
            // one source feeds it: the same system area of a drive in two images is read once
            if (!(r->flags & kRegionNoData) && fed.insert(r).second) {
                from.copies[source] = r;
                from.toRead.push_back(source->GetObjectNumber());
            }
            return native::STATUS_SUCCESS;
        }
    auto* region = new (std::nothrow) CImageRegion(*source);
    if (!region)
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    // The clone must not point to the source's volume: AddVolume takes a region with a volume set
    // as one whose volume has already been added.
    region->SetImageVolume(nullptr);
    drive->AddImageRegion(region);
    if (!(region->flags & kRegionNoData) && fed.insert(region).second) {
        from.copies[source] = region;
        from.toRead.push_back(source->GetObjectNumber());
    }
    *out = region;
    return native::STATUS_SUCCESS;
}

// Clones a volume and links it with its new region and drive. Both may be null, for a volume that
// has no region or whose region has no drive; it then stands in the volume list alone.
native::NTSTATUS CConvertBuilder::AddVolume(
    CImageDrive* drive, const CImageVolume* source, CImageRegion* region, ConvertSource& from)
{
    // If the read list names a drive and then a volume on it, AddDrive has already linked the
    // region, so the second request ends here and the volume is read once.
    if (region && region->GetImageVolume())
        return native::STATUS_SUCCESS; // that volume is there already
    auto volume = std::unique_ptr<CImageVolume>(new (std::nothrow) CImageVolume(*source));
    if (!volume)
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    // From here on the list holds at most the new image's own region.
    volume->GetImageRegions().clear();
    if (region) {
        region->SetImageVolume(volume.get());
        volume->AddImageRegion(region);
    }
    if (drive) {
        auto& list = drive->GetImageVolumes();
        if (std::find(list.begin(), list.end(), volume.get()) == list.end())
            list.push_back(volume.get());
    }
    from.copies[source] = volume.get();
    from.toRead.push_back(source->GetObjectNumber());
    // The caller's list takes ownership here; the drive and the region only hold plain pointers to
    // the volume.
    volumes.push_back(volume.release());
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CConvertBuilder::AddDrive(const CImageDrive* source, ConvertSource& from)
{
    CImageDrive* drive = nullptr;
    if (native::NTSTATUS st = DriveFor(source, from, &drive))
        return st;
    // The system areas of a new drive turn up a second time in this loop. AddRegion finds them by
    // SameRegion and does not queue them again. The same happens to areas that an earlier source
    // has supplied, so the first source wins.
    for (const CImageRegion* r : source->GetImageRegions()) {
        CImageRegion* region = nullptr;
        if (native::NTSTATUS st = AddRegion(drive, r, from, &region))
            return st;
        if (CImageVolume* v = r->GetImageVolume())
            if (native::NTSTATUS st = AddVolume(drive, v, region, from))
                return st;
    }
    return native::STATUS_SUCCESS;
}

// The conversion stage: each plain block of a source is given the new image's object,
// then cut to the new image's intervals.
struct ConvertBlocksParameter : PipelineThreadParameter
{
    // From the address of a source's object to that of its new object, over all sources.
    const std::map<const void*, void*>* copies = nullptr;
    // Made from the new drives and volumes, which is why a block is renamed before it is re-cut.
    const ReblockMap* reblock = nullptr;
};

// Alternates between two steps: move what input is ready into the private queue under its new
// object, then re-cut from there into the output. It waits only when neither step can go on.
uint32_t ConvertBlocksThread(void* arg)
{
    auto* p = static_cast<ConvertBlocksParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, true, FileReblockThread);
    if (st)
        return st;
    CImageBlockQueue renamed(kQueueEntries);
    CConvertImageBlocksDependOnFooterBlock reblock;
    if ((st = reblock.Init(p->reblock, p->output, p->thread)) != 0)
        return st;
    bool ended = false;
    for (;;) {
        if (IsPipelineCancelled(p->thread, FileReblockThread, __LINE__))
            return native::STATUS_UNSUCCESSFUL;
        // the source's blocks move into the private queue under their new object
        while (!renamed.IsFull()) {
            // Null means that nothing is ready now, not that the input has ended; blocks already
            // renamed are worked on before waiting.
            BlockDescriptor* d = p->input->GetReadEntry();
            if (!d)
                break;
            auto it = p->copies->find(d->object);
            if (it == p->copies->end()) {
                RecordThreadError(
                    p->thread, native::STATUS_INVALID_PARAMETER, FileReblockThread, __LINE__, kCodeUnknownObject);
                return native::STATUS_INVALID_PARAMETER;
            }
            BlockDescriptor* e = renamed.GetWriteEntry();
            // Descriptor and buffered bytes are both copied, because Release below gives the input
            // slot back for reuse.
            std::memcpy(e, d, sizeof *d);
            if (const uint32_t n = BufferedBytes(d))
                std::memcpy(EntryBuffer(e), EntryBuffer(d), n);
            // Must follow the memcpy of the descriptor, which would put the source's object back.
            e->object = it->second;
            renamed.Commit();
            p->input->Release();
        }
        if (!renamed.IsEmpty() && !p->output->IsFull()) {
            if ((st = reblock.ReblockQueue(&renamed)) != 0)
                return st;
            continue;
        }
        // The ended flag alone is not enough: the producer's last blocks may still lie in the
        // input or the private queue. Flush comes once both are empty and before the consumer is
        // woken.
        if (ended && p->input->IsEmpty() && renamed.IsEmpty()) {
            if ((st = reblock.Flush()) != 0)
                return st;
            p->output->WakeConsumer();
            return 0;
        }
        // Reaching this point means the private queue is empty or the output is full. With a full
        // output only room there helps; otherwise new input is needed. A failed wait for input
        // with st still 0 is no error: the loop turns once more and checks for the end.
        if (p->output->IsFull()) {
            if (!WaitForWriteEntry(p->output, p->thread, FileReblockThread, &st))
                return st;
        } else if (!WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileReblockThread, &st) && st) {
            return st;
        }
    }
}

// one opened source of a conversion; the device goes back to its factory
struct OpenedSource
{
    windows_system::CDeviceFactory* factory = nullptr;
    windows_system::CBaseDevice* device = nullptr;
    std::unique_ptr<CSectorImageReader> reader;
    ~OpenedSource()
    {
        // The reader was set up on the device, so it goes first. Left to the member's own
        // destructor, it would go after this body, when the device is already destroyed.
        reader.reset();
        if (device) {
            device->Close();
            factory->Destroy(device);
        }
    }
};

} // namespace

// Needs sources with an initialized reader. Numbers in readList and toRead are those of the source
// image. On failure the lists may be partly filled and remain the caller's to delete.
native::NTSTATUS CSectorImage::BuildConvertObjects(
    std::vector<ConvertSource>& sources, std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes)
{
    fileList1.clear();
    fileList2.clear();
    if (sources.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    CConvertBuilder builder(drives, volumes);
    for (ConvertSource& source : sources) {
        if (!source.reader || !source.reader->GetCurrentImageObject())
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        for (uint32_t id : source.readList) {
            CImageVolume* volume = nullptr;
            CImageRegion* region = nullptr;
            CImageDrive* drive = nullptr;
            if (source.reader->GetCurrentImageObject()->FindObject(id, &volume, &region, &drive) != 0
                || (!volume && !region && !drive)) {
                // Drops what the failed lookup may have recorded, so that the unknown-object code
                // is the one reported.
                basement::CErrorInformation::GetInstance().Reset();
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeUnknownObject);
            }
            native::NTSTATUS st = native::STATUS_SUCCESS;
            if (volume) {
                // A volume brings its drive, with the system areas, and its first region. Without
                // a region or an owner, target and copy stay null and the volume is added without
                // a drive.
                CImageRegion* first = volume->GetImageRegions().empty() ? nullptr : volume->GetImageRegions().front();
                CImageDrive* target = nullptr;
                CImageRegion* copy = nullptr;
                if (first && first->GetImageOwner()) {
                    st = builder.DriveFor(first->GetImageOwner(), source, &target);
                    if (st == native::STATUS_SUCCESS)
                        st = builder.AddRegion(target, first, source, &copy);
                }
                if (st == native::STATUS_SUCCESS)
                    st = builder.AddVolume(target, volume, copy, source);
            } else if (region) {
                CImageDrive* target = nullptr;
                CImageRegion* copy = nullptr;
                st = builder.DriveFor(region->GetImageOwner(), source, &target);
                if (st == native::STATUS_SUCCESS)
                    st = builder.AddRegion(target, region, source, &copy);
            } else {
                st = builder.AddDrive(drive, source);
            }
            if (st != native::STATUS_SUCCESS)
                return st;
        }
    }
    // the files each source names on its volumes follow the volumes into the new image
    for (ConvertSource& source : sources) {
        // Runs after the loop over all sources, when the maps are complete. A file whose volume
        // was not taken over finds no entry and is left out. The cast from void* holds because
        // AddVolume stores a CImageVolume under a volume's address.
        const CSectorImageObject* image = source.reader->GetCurrentImageObject();
        const std::pair<const std::vector<CFileInImageInfo>*, std::vector<CFileInImageInfo>*> lists[]
            = { { &image->fileList1, &fileList1 }, { &image->fileList2, &fileList2 } };
        for (const auto& [from, to] : lists)
            for (const CFileInImageInfo& f : *from)
                if (const auto copy = source.copies.find(f.volume); f.volume && copy != source.copies.end())
                    to->emplace_back(f.name, static_cast<const CImageVolume*>(copy->second), f.size);
    }
    // Comes last, as the table has to cover the merged lists in full.
    return BuildObjectTable(&drives, &volumes);
}

// The steps depend on each other: the object table needs the built objects, the intervals need the
// table's length, and the re-cutting and the total need the intervals. Only then can the stages be
// set up.
native::NTSTATUS CSectorImage::ConvertImage(CBaseImageParameter* parameter, checksum::CBaseCheckSum* checksum,
    encryption::CBaseEncryption* encryption, compression::CBaseCompression* compression,
    windows_system::CBaseDevice* target, windows_system::CDeviceFactory* devices,
    compression::CompressionFactory* compressions, encryption::EncryptionFactory* encryptions,
    const PasswordMap& passwords, const basement::CUString& comment, uint64_t splitSize)
{
    checksumObject = checksum;
    SetEncryption(encryption);
    SetDataCompression(compression);
    SetImageDevice(target);
    SetCompressionFactory(compressions);
    SetComment(comment);
    SetSplitSize(splitSize);
    excludeMasks.clear();
    fileList1.clear();
    fileList2.clear();
    // The sources are opened with ReaderFollowParents, so the new image takes in what their
    // parents hold and names no parents itself.
    parents.clear();
    lastPartName = basement::CUString();

    // The cast gives null for a null parameter and for one of another type, so the test below
    // covers both.
    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    if (!p || p->convertInfos.empty() || !target || !target->IsOpen() || !devices)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);

    // A copy, since passwords of the sources are added to it; the caller's map stays unchanged. A
    // name that already has a password keeps it.
    PasswordMap known = passwords;
    // Declared ahead of all that points into the readers, and therefore destroyed after it, on
    // early returns too.
    std::vector<std::unique_ptr<OpenedSource>> opened;
    std::vector<ConvertSource> sources;
    for (const CConvertInfo& info : p->convertInfos) {
        auto source = std::make_unique<OpenedSource>();
        source->factory = devices;
        source->device = devices->Create(info.deviceKind);
        if (!source->device)
            return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorInvalidParameter);
        if (native::NTSTATUS st
            = source->device->Open(info.sourcePath.c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions))
            return st;
        if (!info.sourcePassword.IsEmpty()) {
            const std::u16string key = GetFileNamePart(GetBaseImageName(TextOf(info.sourcePath)));
            if (!known.count(key))
                known[key] = TextOf(info.sourcePassword);
        }
        source->reader = std::make_unique<CSectorImageReader>(kind);
        if (native::NTSTATUS st = source->reader->Initialize(
                source->device, devices, compressions, ReaderFollowParents, true, encryptions, known))
            return st;
        CSectorImageObject* image = source->reader->GetCurrentImageObject();
        if (!image)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeImageObjectIncomplete);
        // The masks of all sources are strung together in source order; equal ones are not
        // removed.
        for (const std::u16string& m : image->masks)
            excludeMasks.emplace_back(m.c_str(), m.size());
        ConvertSource entry;
        entry.reader = source->reader.get();
        entry.readList = info.objects;
        // An empty selection means the whole image. Volumes with a region come with their drive
        // through AddDrive, so only those without one are named. A drive with two partition
        // volumes plus one volume without regions gives two numbers here, yet three volumes in the
        // new image.
        if (entry.readList.empty()) {
            for (const auto& d : image->drives)
                entry.readList.push_back(d->GetObjectNumber());
            for (const auto& v : image->volumes)
                if (v->GetImageRegions().empty())
                    entry.readList.push_back(v->GetObjectNumber());
        }
        sources.push_back(std::move(entry));
        // Moving the pointer leaves the reader where it is, so the plain pointer stored in the
        // entry stays valid.
        opened.push_back(std::move(source));
    }

    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
    struct Objects
    {
        std::vector<CImageDrive*>* d;
        std::vector<CImageVolume*>* v;
        // Deletes the new objects on every way out. The stages are declared further down and so
        // are gone before this runs.
        ~Objects() { DeleteImageObjects(d, v); }
    } objects { &drives, &volumes };
    native::NTSTATUS st = BuildConvertObjects(sources, drives, volumes);
    if (st != native::STATUS_SUCCESS)
        return st;
    uint32_t headerLength = 0;
    if ((st = GetHeaderRecordLength(&headerLength)) != native::STATUS_SUCCESS)
        return st;
    std::map<uint32_t, uint64_t> intervals;
    // Widened to 64 bits before adding, so the sum does not wrap at 32 bits.
    const int64_t reserved = int64_t { headerLength } + objectTable.blockLength;
    if ((st = ComputeIndexIntervals(&drives, &volumes, reserved, intervals)) != native::STATUS_SUCCESS)
        return st;

    uint64_t total = 0;
    std::map<const void*, void*> copies;
    std::vector<ImageReadEntry> list;
    for (ConvertSource& source : sources) {
        // Keys of different sources cannot collide, as each reader has objects at addresses of its
        // own.
        for (const auto& [from, to] : source.copies)
            copies[from] = to;
        list.push_back({ source.reader, source.toRead });
    }
    const ReblockMap reblock = ReblockTo(drives, volumes, intervals);
    // Summed over the new objects, not the sources, so a system area that two images share counts
    // once.
    for (const auto& [object, to] : reblock)
        total += to.size;

    // Queues and parameters are handed to the stages by address and must outlive the pipeline, so
    // they are declared before it.
    CImageBlockQueue readQueue(kQueueEntries), plainQueue(kQueueEntries);
    ImageReadParameter read;
    read.output = &readQueue;
    read.kind = kind;
    read.list = &list;
    read.total = &total;
    ProcessThreadParameter unpack;
    unpack.input = &readQueue;
    unpack.output = &plainQueue;
    unpack.encode = false;
    // the new image's records get digests of their own: those of the sources were checked
    // when their blocks were read
    uint16_t digestKind = 0;
    if (!BlockDigestKindOf(checksum, encryption, &digestKind))
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeChecksumMissing);
    CImageOutput output(this, target, encryption, compression, splitSize, kQueueEntries, digestKind);
    ConvertBlocksParameter convert;
    convert.input = &plainQueue;
    // The last queue belongs to the output; this stage fills it directly.
    convert.output = output.Input();
    convert.copies = &copies;
    convert.reblock = &reblock;

    CPipeline pipeline;
    // Add returns the stage's index, which the next stage names as its producer, so the stages are
    // added in the direction of the data. Run is given the converting stage as the one that feeds
    // the output.
    const int reading = pipeline.Add(&ImageReadThread, &read);
    const int unpacking = pipeline.Add(&ProcessThread, &unpack, reading);
    const int converting = pipeline.Add(&ConvertBlocksThread, &convert, unpacking);
    return output.Run(pipeline, converting, lastPartName);
}

} // namespace image
