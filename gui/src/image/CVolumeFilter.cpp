/*
 * Sends the volume filter its control requests over handles the caller owns, and decides how a
 * volume is protected while it is read. StartProtection tries the filter and a lock in the order
 * the request prefers, and reports which one took hold. The caller must pass that result on to the
 * release functions and to StopProtection, since they act on it alone. Nothing is remembered here
 * between calls, and a read-only hold belongs to the caller.
 */
#include "gui/src/image/CVolumeFilter.h"

#include "gui/src/basement/CCommuncation.h"
#include "platform/native/NtFile.h"
#include "platform/volfilter/FilterProtocol.h"

namespace image {
namespace {

native::NTSTATUS Send(native::HANDLE h, uint32_t code, const void* in, uint32_t inLength)
{
    native::IO_STATUS_BLOCK iosb {};
    return native::NtDeviceIoControlFile(h, &iosb, code, in, inLength, nullptr, 0);
}

// Every announced name goes out with the value 0 and the list with option 1; a request without
// files never reaches the list encoder.
native::NTSTATUS StartFilter(const ProtectionRequest& request)
{
    if (request.files.empty())
        return CVolumeFilter::Start(request.volume);
    std::vector<std::pair<std::u16string, uint64_t>> files;
    files.reserve(request.files.size());
    for (const auto& name : request.files)
        files.emplace_back(name, 0);
    return CVolumeFilter::SetFileList(request.volume, files, 1);
}

// A lock routine in the request replaces both default steps: its status is final, and the
// read-only hold is not tried after it fails.
native::NTSTATUS LockWithForce(const ProtectionRequest& request, native::ReadOnlyHold* hold)
{
    if (request.lock)
        return request.lock(request.volume);
    native::IO_STATUS_BLOCK iosb {};
    const native::NTSTATUS s
        = native::NtFsControlFile(request.volume, &iosb, native::FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0);
    if (s == native::STATUS_SUCCESS || !hold)
        return s;
    // a mounted volume is never unmounted: it is held read-only instead
    const std::string device = native::PathOfHandle(request.volume);
    // With no path for the handle there is nothing to hold, so the status of the failed lock is
    // returned and the caller does not take the volume for locked.
    return device.empty() ? s : hold->Place(device);
}

} // namespace

bool CVolumeFilter::IsPresent(native::HANDLE volume)
{
    return Send(volume, volfilter::kCodePresence, nullptr, 0) == native::STATUS_SUCCESS;
}

native::NTSTATUS CVolumeFilter::Start(native::HANDLE volume)
{
    return Send(volume, volfilter::kCodeStart, nullptr, 0);
}

native::NTSTATUS CVolumeFilter::SetFileList(
    native::HANDLE volume, const std::vector<std::pair<std::u16string, uint64_t>>& files, uint8_t option)
{
    volfilter::FileList list;
    list.option = option;
    list.entries.reserve(files.size());
    for (const auto& [name, value] : files)
        list.entries.push_back({ name, value });
    std::vector<uint8_t> buffer;
    const native::NTSTATUS s = volfilter::EncodeFileList(list, buffer);
    if (s != native::STATUS_SUCCESS)
        return s;
    return Send(volume, volfilter::kCodeStartWithList, buffer.data(), static_cast<uint32_t>(buffer.size()));
}

native::NTSTATUS CVolumeFilter::Stop(native::HANDLE volume)
{
    return Send(volume, volfilter::kCodeStop, nullptr, 0);
}

native::NTSTATUS CVolumeFilter::SetRange(native::HANDLE device, uint64_t first, uint64_t second)
{
    const auto record = volfilter::EncodeRange({ first, second });
    return Send(device, volfilter::kCodeRange, record.data(), static_cast<uint32_t>(record.size()));
}

Protection StartProtection(const ProtectionRequest& request, native::ReadOnlyHold* hold)
{
    // A filter that is present but refuses to start does not end the attempt; control falls
    // through to the lock.
    if (!request.preferLock && CVolumeFilter::IsPresent(request.volume)
        && StartFilter(request) == native::STATUS_SUCCESS)
        return Protection::Filter;
    if (request.lockAllowed && LockWithForce(request, hold) == native::STATUS_SUCCESS)
        return Protection::Locked;
    // Excludes the first filter attempt through preferLock, so the filter is tried at most once
    // per call.
    if (request.preferLock && CVolumeFilter::IsPresent(request.volume)
        && StartFilter(request) == native::STATUS_SUCCESS)
        return Protection::Filter;
    if (request.notifyUnprotected)
        request.notifyUnprotected();
    else
        basement::CCommuncation::GetInstance().Notify(505, -1, -1, -1, nullptr);
    return Protection::None;
}

void ReleaseBefore(native::HANDLE device, Protection protection, uint64_t offset)
{
    if (protection == Protection::Filter)
        CVolumeFilter::SetRange(device, 0, offset);
}

void ReleaseOutsideExtent(
    native::HANDLE disk, Protection protection, uint64_t extentStart, uint64_t extentEnd, uint64_t diskSize)
{
    if (protection != Protection::Filter)
        return;
    CVolumeFilter::SetRange(disk, 0, extentStart);
    // A range is a start and a length. For an extent from 100 to 300 on a disk of 1000 the two
    // calls send (0, 100) and (300, 700). A disk size not above extentEnd gives length 0 instead
    // of an unsigned wrap.
    CVolumeFilter::SetRange(disk, extentEnd, diskSize > extentEnd ? diskSize - extentEnd : 0);
}

void StopProtection(native::HANDLE volume, Protection protection, native::ReadOnlyHold* hold)
{
    if (protection == Protection::Filter)
        CVolumeFilter::Stop(volume);
    else if (protection == Protection::Locked && hold)
        hold->Release();
}

} // namespace image
