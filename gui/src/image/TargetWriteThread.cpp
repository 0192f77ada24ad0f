// The target write thread: plain blocks onto target volumes and disk regions at their
// positions. One target is open at a time, held under exclusive access while it is
// written.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/TargetWrite.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/storage/windows_system/CNativeDevice.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"

#include <memory>

namespace image {
namespace {

// read and write access with synchronize; sharing read, write and delete; synchronous
// I/O through the cache: the writes gather there and each target is flushed once, before
// it is closed (a write-through open waits for the disk on every write)
constexpr uint32_t kTargetAccess = 0xC0100000;
constexpr uint32_t kTargetShare = 7;
constexpr uint32_t kTargetOptions = 0x60;
constexpr int32_t kMessageUnprotected = 505;
constexpr int32_t kSubMessageWrite = 3;

class CTargetStream
{
public:
    explicit CTargetStream(TargetWriteParameter* p)
        : p(p)
    {
        done = p->done ? *p->done : 0;
    }
    ~CTargetStream() { CloseTarget(); }

    NTSTATUS Run();

private:
    NTSTATUS Fail(NTSTATUS status, int32_t line, int32_t code)
    {
        RecordThreadError(p->thread, status, FileTargetWrite, line, code);
        NameThreadFailure(p->thread, target);
        return status;
    }
    NTSTATUS OpenTarget(const BlockDescriptor* d);
    NTSTATUS FinishTarget();
    void CloseTarget();
    NTSTATUS WriteBlock(BlockDescriptor* d);

    TargetWriteParameter* p;
    std::unique_ptr<windows_system::CBaseDevice> device;
    std::unique_ptr<CTargetWriter> writer;
    const void* current = nullptr;
    std::u16string target; // the device written last, which a failure names
    bool region = false;
    uint64_t objectBytes = 0; // progress size of the current target
    uint64_t done = 0;
    CProgressReporter reporter;
};

NTSTATUS CTargetStream::OpenTarget(const BlockDescriptor* d)
{
    region = (d->options & BlockOptionRegion) != 0;
    const basement::CUString* name = nullptr;
    uint64_t base = 0, limit = 0;
    if (region) {
        auto* r = static_cast<CImageRegion*>(d->object);
        if (!r->GetImageOwner())
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
        name = &r->GetImageOwner()->GetDeviceName();
        base = r->start;
        if (p->placement)
            p->placement->Find(r, &base);
        limit = objectBytes = r->length;
        device = std::make_unique<windows_system::CNativeDevice>();
    } else {
        auto* v = static_cast<CImageVolume*>(d->object);
        name = &v->GetDeviceName();
        limit = objectBytes = v->size;
        if (p->kind == ImageKindUsedSectors && !p->fill)
            objectBytes = v->usedBytes;
        // a volume placed on a drive is written through the drive at its place
        if (p->placement && p->placement->Find(v, &base))
            device = std::make_unique<windows_system::CNativeDevice>();
        else
            device = std::make_unique<windows_system::CNativeFileSystem>();
    }
    target = TextOf(*name);
    if (target.rfind(u"\\??\\", 0) == 0)
        target.erase(0, 4);
    if (NTSTATUS s = device->Open(name->c_str(), kTargetAccess, kTargetShare, kTargetOptions))
        return Fail(s, __LINE__, PipelineSystemCall);
    // exclusive access or nothing: a target in use by a mounted file system is not written
    native::IO_STATUS_BLOCK iosb {};
    const NTSTATUS s
        = native::NtFsControlFile(device->GetHandle(), &iosb, native::FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0);
    if (s != native::STATUS_SUCCESS) {
        basement::CCommuncation::GetInstance().Notify(kMessageUnprotected, -1, -1, -1, nullptr);
        return Fail(s, __LINE__, PipelineSystemCall);
    }
    current = d->object;
    writer = std::make_unique<CTargetWriter>(device->GetHandle(), base, limit, p->thread);
    return 0;
}

NTSTATUS CTargetStream::FinishTarget()
{
    if (!writer)
        return 0;
    const NTSTATUS s = writer->FinishTarget(p->fill);
    done += objectBytes;
    CloseTarget();
    return s;
}

void CTargetStream::CloseTarget()
{
    writer.reset();
    if (device) {
        // closing the handle ends the exclusive access
        device->Close();
        device.reset();
    }
    current = nullptr;
}

NTSTATUS CTargetStream::WriteBlock(BlockDescriptor* d)
{
    if (!(d->options & (BlockOptionRegion | BlockOptionVolume)) || !d->object)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadRecordHeader);
    const bool isRegion = (d->options & BlockOptionRegion) != 0;
    if ((d->options & BlockOptionFirstBlock) || d->object != current || isRegion != region) {
        if (NTSTATUS s = FinishTarget())
            return s;
        if (NTSTATUS s = OpenTarget(d))
            return s;
    }
    const uint64_t at = d->position, end = d->position + d->length;
    if (at > writer->End()) {
        const NTSTATUS s = p->fill ? writer->WriteZeroRange(writer->End(), at) : writer->Skip(at);
        if (s)
            return s;
    }
    const uint8_t flags = d->recordFlags;
    const bool data = flags != BlockRecordGap && flags != BlockRecordAllZero && !(flags & BlockRecordReference);
    if (data) {
        if (flags & (BlockRecordCompressed | BlockRecordEnciphered))
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadRecordHeader);
        // from the block's own buffer, which the writer keeps until the bytes have left
        if (NTSTATUS s = writer->WriteBlockBuffer(reinterpret_cast<BlockEntry*>(d)->buffer, d->length))
            return s;
    } else if (NTSTATUS s = p->fill ? writer->WriteZeroRange(at, end) : writer->Skip(end)) {
        return s;
    }
    if (p->total) {
        const uint64_t inObject = std::min(objectBytes, end);
        if (reporter.Report(ProgressPercent(done + inObject, *p->total), kSubMessageWrite,
                ProgressPercent(inObject, objectBytes), p->thread, FileTargetWrite, __LINE__))
            return native::STATUS_UNSUCCESSFUL;
    }
    return 0;
}

NTSTATUS CTargetStream::Run()
{
    bool ended = false;
    for (;;) {
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileTargetWrite, &st);
        if (!d) {
            if (st)
                return st;
            st = FinishTarget();
            if (p->done)
                *p->done = done;
            // a failure the writer recorded names the target too
            NameThreadFailure(p->thread, target);
            return st;
        }
        if ((st = WriteBlock(d)) != 0) {
            NameThreadFailure(p->thread, target);
            return st;
        }
        p->input->Release();
    }
}

} // namespace

uint32_t TargetWriteThread(void* arg)
{
    auto* p = static_cast<TargetWriteParameter*>(arg);
    if (NTSTATUS st = CheckPipelineParameter(p, true, false, FileTargetWrite))
        return st;
    IgnoreFileSizeSignal();
    CTargetStream stream(p);
    return stream.Run();
}

} // namespace image
