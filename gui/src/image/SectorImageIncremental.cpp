// Incremental images and the changed-data measurement: the blocks of an existing image
// against the data now on the drives and volumes it was taken from. An incremental image
// stores what changed and refers to its parent for the rest; the measurement only counts.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/Compare.h"
#include "gui/src/image/ImageOutput.h"
#include "gui/src/image/ImageRead.h"
#include "gui/src/image/ProcessThread.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"
#include "platform/native/MountManager.h"
#include "platform/native/NtFile.h"
#include "platform/native/VolumeIdentity.h"

namespace image {

namespace {

constexpr int32_t kWriterFileId = 13;
constexpr uint32_t kQueueEntries = 24;
constexpr int32_t kMessageChanged = 13;
// options of the parameter: bits that turn the stored digests of unchanged blocks off
constexpr uint32_t kOptionNoDigests = 0x20;
constexpr uint32_t kOptionKeepDigests = 0x10;
// option word of the measurement: the parents of the image are not followed
constexpr uint32_t kMeasureNoParents = 0x4;

constexpr uint32_t kRegionNoData = storage::RegionDynamicExtent | storage::RegionPartition | storage::RegionExtended;

// The drives and volumes of an opened image, as the writer's lists; the image owns them.
struct ImageObjects
{
    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
};

ImageObjects ObjectsOf(const CSectorImageObject& image)
{
    ImageObjects out;
    for (const auto& d : image.drives)
        out.drives.push_back(d.get());
    for (const auto& v : image.volumes)
        out.volumes.push_back(v.get());
    return out;
}

// The objects the read stages go through, in the order the source reader reads them:
// the drives' own regions, then the volumes.
std::vector<uint32_t> ReadOrder(const ImageObjects& o)
{
    std::vector<uint32_t> items;
    for (const CImageDrive* d : o.drives)
        for (const CImageRegion* r : d->GetImageRegions())
            if (!(r->flags & kRegionNoData))
                items.push_back(r->GetObjectNumber());
    for (const CImageVolume* v : o.volumes)
        items.push_back(v->GetObjectNumber());
    return items;
}

// The intervals the parent stored its objects with: the source is cut the same way, so
// that each of its blocks meets the parent's block at the same place.
native::NTSTATUS StoredIntervals(CSectorImageReader& reader, const std::vector<uint32_t>& items, IntervalMap& out)
{
    for (uint32_t number : items) {
        uint64_t interval = 0;
        if (native::NTSTATUS st = reader.GetObjectInterval(number, &interval))
            return st;
        out[number] = interval;
    }
    return native::STATUS_SUCCESS;
}

// the bytes the source reader is expected to read
uint64_t TotalToRead(uint16_t kind, const ImageObjects& o)
{
    uint64_t total = 0;
    for (const CImageDrive* d : o.drives)
        for (const CImageRegion* r : d->GetImageRegions())
            if (!(r->flags & kRegionNoData))
                total += r->length;
    for (const CImageVolume* v : o.volumes)
        total += kind == ImageKindUsedSectors && ReadsUsedSectors(v->fileSystem) ? v->usedBytes : v->size;
    return total;
}

// The live volume of an image volume bound to the system.
storage::CVolume* LiveVolumeOf(const CImageVolume* v, storage::CStorage* storage)
{
    for (storage::CVolume* live : storage->GetVolumes(false))
        if (TextOf(live->GetDeviceName()) == TextOf(v->GetDeviceName()))
            return live;
    return nullptr;
}

// The bound image volume that holds the file the device writes; the volumes are compared
// by their identity, not by serial numbers, which clones share.
CImageVolume* ImageFileVolume(windows_system::CBaseDevice* target, const std::vector<CImageVolume*>& volumes)
{
    if (!target || target->GetDeviceKind() != windows_system::DeviceKindNativeFileSystem)
        return nullptr;
    const std::string holder = native::DosPath::VolumeOf(native::PathOfHandle(target->GetHandle()));
    if (holder.empty())
        return nullptr;
    for (CImageVolume* v : volumes) {
        std::string path;
        if (native::ObjectNameToPath(TextOf(v->GetDeviceName()), path) && native::VolumeIdentityOf(path) == holder)
            return v;
    }
    return nullptr;
}

// An image's objects read and unpacked beside the same objects read from the live source,
// both into one compare. The caller says what the compare yields and what else the source
// read needs.
struct ImageBesideSource
{
    ImageBesideSource(CSectorImageReader& reader, const std::vector<uint32_t>& items, uint16_t kind,
        ImageObjects& objects, const IntervalMap& stored, uint64_t& total)
        : list { { &reader, items } }
    {
        imageRead.output = &imageQueue;
        imageRead.kind = kind;
        imageRead.list = &list;
        unpack.input = &imageQueue;
        unpack.output = &plainImage;
        unpack.encode = false;
        source.output = &sourceQueue;
        source.kind = kind;
        source.drives = &objects.drives;
        source.volumes = &objects.volumes;
        source.intervals = &stored;
        source.total = &total;
        compare.input = &plainImage;
        compare.input2 = &sourceQueue;
        compare.kind = kind;
    }
    ImageBesideSource(const ImageBesideSource&) = delete;
    ImageBesideSource& operator=(const ImageBesideSource&) = delete;

    // the four stages; gives back the compare's
    int AddTo(CPipeline& pipeline)
    {
        const int imageReading = pipeline.Add(&ImageReadThread, &imageRead);
        const int unpacking = pipeline.Add(&ProcessThread, &unpack, imageReading);
        const int sourceReading = pipeline.Add(&SourceReadThread, &source);
        return pipeline.Add(&CompareThread, &compare, unpacking, sourceReading);
    }

    std::vector<ImageReadEntry> list;
    CImageBlockQueue imageQueue { kQueueEntries }, plainImage { kQueueEntries }, sourceQueue { kQueueEntries };
    ImageReadParameter imageRead;
    ProcessThreadParameter unpack;
    SourceReadParameter source;
    CompareParameter compare;
};

native::NTSTATUS Fail(native::NTSTATUS status, int line, int32_t code)
{
    return RecordImageError(status, kWriterFileId, line, code);
}

} // namespace

native::NTSTATUS CSectorImage::CreateIncrementalImage(windows_system::CBaseDevice* parent,
    CBaseImageParameter* parameter, const HeaderRecord& parentHeader, checksum::CBaseCheckSum* checksum,
    encryption::CBaseEncryption* encryption, compression::CBaseCompression* compression,
    windows_system::CBaseDevice* target, windows_system::CDeviceFactory* devices,
    compression::CompressionFactory* compressions, encryption::EncryptionFactory* encryptions,
    storage::CStorage* storage, const PasswordMap& passwords, const basement::CUString& comment, uint64_t splitSize,
    int32_t liveVolume)
{
    checksumObject = checksum;
    SetEncryption(encryption);
    SetDataCompression(compression);
    SetImageDevice(target);
    SetCompressionFactory(compressions);
    SetComment(comment);
    SetSplitSize(splitSize);
    fileList1.clear();
    fileList2.clear();
    lastPartName = basement::CUString();

    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    if (!p || !parent || !target || !target->IsOpen() || !storage)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);

    CSectorImageReader reader(kind);
    const std::string parentPath = native::PathOfHandle(parent->GetHandle());
    const std::u16string parentName(parentPath.begin(), parentPath.end());
    parents.clear();
    native::NTSTATUS st = AddParentImage(&parentHeader, basement::CUString(parentName.c_str(), parentName.size()));
    if (st != native::STATUS_SUCCESS)
        return st;
    if ((st = reader.Initialize(
             parent, devices, compressions, ReaderFollowParents | ReaderReturnDigests, true, encryptions, passwords))
        != native::STATUS_SUCCESS)
        return st;
    CSectorImageObject* image = reader.GetCurrentImageObject();
    if (!image)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeImageObjectIncomplete);
    // the new image leaves out the same files as its parent
    excludeMasks.clear();
    for (const std::u16string& m : image->masks)
        excludeMasks.emplace_back(m.c_str(), m.size());

    ImageObjects all = ObjectsOf(*image);
    if ((st = BindImageObjectsToStorage(&all.drives, &all.volumes, storage)) != native::STATUS_SUCCESS)
        return st;

    // The volume that holds the new image file is left out of the new image: its data
    // cannot be read while the image is written there. Every other object keeps the
    // number it has in the parent, which the new image's blocks refer to.
    ImageObjects read = all;
    CImageVolume* holder = nullptr;
    if (!(liveVolume == 0 && kind == ImageKindUsedSectors))
        holder = ImageFileVolume(target, all.volumes);
    if (holder) {
        if (all.volumes.size() == 1)
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        basement::WCHAR answer[2] {};
        uint32_t answerSize = 2;
        if (basement::CCommuncation::GetInstance().Request(
                basement::RequestSkipImageVolume, holder->GetDeviceName().c_str(), answer, &answerSize)
            == 0)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorCancelled);
        std::erase(read.volumes, holder);
    }

    std::vector<CFileInImageInfo> changeData;
    PrepareChangeDataFiles(changeData, read.volumes, storage, holder ? LiveVolumeOf(holder, storage) : nullptr);
    // the drives as the new image records them: without the regions of the volume left out
    std::vector<std::unique_ptr<CImageDrive>> recorded;
    std::vector<CImageDrive*> tableDrives = all.drives;
    if (holder)
        for (CImageDrive*& d : tableDrives) {
            auto copy = std::unique_ptr<CImageDrive>(new (std::nothrow) CImageDrive(*d));
            if (!copy)
                return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
            std::erase_if(copy->GetImageRegions(), [holder](CImageRegion* r) {
                const bool left = r->GetImageVolume() == holder;
                if (left)
                    delete r;
                return left;
            });
            d = copy.get();
            recorded.push_back(std::move(copy));
        }
    if ((st = BuildObjectTable(&tableDrives, &read.volumes, storage, true)) != native::STATUS_SUCCESS)
        return st;
    uint32_t headerLength = 0;
    if ((st = GetHeaderRecordLength(&headerLength)) != native::STATUS_SUCCESS)
        return st;
    IntervalMap intervals;
    const int64_t reserved = int64_t { headerLength } + objectTable.blockLength;
    if ((st = ComputeIndexIntervals(&all.drives, &all.volumes, reserved, intervals)) != native::STATUS_SUCCESS)
        return st;

    const std::vector<uint32_t> items = ReadOrder(read);
    IntervalMap stored;
    if ((st = StoredIntervals(reader, items, stored)) != native::STATUS_SUCCESS)
        return st;
    const ReblockMap reblock = ReblockTo(read.drives, read.volumes, intervals);
    uint64_t total = TotalToRead(kind, read);

    // the parent's blocks against the source's
    ImageBesideSource stages(reader, items, kind, read, stored, total);
    stages.source.preferLock = liveVolume != 0;
    stages.source.excludeMasks = excludeMasks;
    for (const CFileInImageInfo& f : fileList2)
        if (f.volume)
            stages.source.announced.push_back({ f.name, f.volume });
    uint16_t digestKind = 0;
    if (!BlockDigestKindOf(checksum, encryption, &digestKind))
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeChecksumMissing);
    CImageOutput output(this, target, encryption, compression, splitSize, kQueueEntries, digestKind);
    stages.compare.output = output.Input();
    stages.compare.reblock = &reblock;
    stages.compare.digest = !((p->options & kOptionNoDigests) && !(p->options & kOptionKeepDigests));

    CPipeline pipeline;
    const int comparing = stages.AddTo(pipeline);
    return output.Run(pipeline, comparing, lastPartName);
}

native::NTSTATUS CSectorImage::MeasureChangedData(windows_system::CBaseDevice* imageDevice,
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
    encryption::EncryptionFactory* encryptions, storage::CStorage* storage, uint32_t options, int32_t openByName,
    const PasswordMap& passwords)
{
    checksumObject = nullptr;
    SetEncryption(nullptr);
    SetDataCompression(nullptr);
    SetImageDevice(imageDevice);
    SetSplitSize(~uint64_t { 0 });
    SetCompressionFactory(compressions);
    SetComment(basement::CUString());
    fileList1.clear();
    fileList2.clear();
    if (!imageDevice || !storage)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);

    CSectorImageReader reader(kind);
    const uint8_t readerOptions = (options & kMeasureNoParents) ? (ReaderSetUp | ReaderReturnDigests)
                                                                : (ReaderFollowParents | ReaderReturnDigests);
    native::NTSTATUS st
        = reader.Initialize(imageDevice, devices, compressions, readerOptions, openByName != 0, encryptions, passwords);
    if (st != native::STATUS_SUCCESS)
        return st;
    CSectorImageObject* image = reader.GetCurrentImageObject();
    if (!image)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeImageObjectIncomplete);
    ImageObjects all = ObjectsOf(*image);
    if ((st = BindImageObjectsToStorage(&all.drives, &all.volumes, storage)) != native::STATUS_SUCCESS)
        return st;
    std::map<uint32_t, uint64_t> sizes;
    if ((st = CollectObjectSizes(image, sizes)) != native::STATUS_SUCCESS)
        return st;
    const std::vector<uint32_t> items = ReadOrder(all);
    IntervalMap stored;
    if ((st = StoredIntervals(reader, items, stored)) != native::STATUS_SUCCESS)
        return st;
    uint64_t total = TotalToRead(kind, all);

    ImageBesideSource stages(reader, items, kind, all, stored, total);
    ChangedBytesMap changed;
    stages.compare.changed = &changed;

    CPipeline pipeline;
    stages.AddTo(pipeline);
    if ((st = pipeline.Run()) != native::STATUS_SUCCESS)
        return st;

    // every object read gets its line, the unchanged ones with 0 %
    for (uint32_t number : items) {
        CImageVolume* volume = nullptr;
        CImageRegion* region = nullptr;
        if (reader.FindObject(number, &volume, &region, nullptr) != 0)
            continue;
        const uint64_t size = volume ? volume->size : region ? region->length : 0;
        const uint64_t bytes = changed.count(number) ? changed[number] : 0;
        const auto percent = static_cast<int32_t>(size == 0 ? 0 : std::min<uint64_t>(bytes, size) * 100 / size);
        basement::CUString label;
        if (volume)
            label = volume->GetLabel().IsEmpty() ? basement::CUString(u"no name") : volume->GetLabel();
        basement::CCommuncation::GetInstance().Notify(
            kMessageChanged, percent, -1, -1, volume ? label.c_str() : nullptr);
    }
    return native::STATUS_SUCCESS;
}

} // namespace image
