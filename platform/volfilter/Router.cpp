/*
 * Matches control codes arriving from the native layer to a backend by device path, decodes those
 * that carry a record and returns the backend's status. Install hooks Dispatch into that layer,
 * and Dispatch finds the backend through BackendOf. The device table and the default are
 * process-wide under g_lock, while a RecordingBackend guards its own log with its own mutex.
 * Backends can be exchanged while requests run; a request keeps the one it looked up.
 */
#include "platform/volfilter/Router.h"

#include "platform/native/NtFile.h"

#include <map>

namespace volfilter {

NTSTATUS NullBackend::Presence(const std::string&, int)
{
    return native::STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS NullBackend::Start(const std::string&, int, const FileList*)
{
    return native::STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS NullBackend::Stop(const std::string&, int)
{
    return native::STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS NullBackend::Range(const std::string&, int, const RangeRecord&)
{
    return native::STATUS_INVALID_DEVICE_REQUEST;
}

RecordingBackend::RecordingBackend(bool present)
    : present_(present)
{
}

void RecordingBackend::SetPresent(bool present)
{
    std::lock_guard<std::mutex> g(lock_);
    present_ = present;
}

void RecordingBackend::SetStartStatus(NTSTATUS status)
{
    std::lock_guard<std::mutex> g(lock_);
    startStatus_ = status;
}

// Takes no lock itself: the callers already hold lock_, and std::mutex must not be locked twice by
// the same thread.
NTSTATUS RecordingBackend::Record(Request r, NTSTATUS status)
{
    requests_.push_back(std::move(r));
    return status;
}

NTSTATUS RecordingBackend::Presence(const std::string& device, int)
{
    std::lock_guard<std::mutex> g(lock_);
    // present_ is read under the same lock that adds the entry, so the log order agrees with the
    // answers given. A refused request is logged too.
    return Record(
        { kCodePresence, device, {}, {} }, present_ ? native::STATUS_SUCCESS : native::STATUS_INVALID_DEVICE_REQUEST);
}

NTSTATUS RecordingBackend::Start(const std::string& device, int, const FileList* files)
{
    std::lock_guard<std::mutex> g(lock_);
    // The list is copied because Dispatch passes a pointer to its own local variable, which is
    // gone once the request returns.
    return Record({ files ? kCodeStartWithList : kCodeStart, device, files ? *files : FileList {}, {} }, startStatus_);
}

NTSTATUS RecordingBackend::Stop(const std::string& device, int)
{
    std::lock_guard<std::mutex> g(lock_);
    return Record({ kCodeStop, device, {}, {} }, startStatus_);
}

NTSTATUS RecordingBackend::Range(const std::string& device, int, const RangeRecord& range)
{
    std::lock_guard<std::mutex> g(lock_);
    return Record({ kCodeRange, device, {}, range }, native::STATUS_SUCCESS);
}

std::vector<RecordingBackend::Request> RecordingBackend::Requests() const
{
    // The caller gets a copy, which later requests or Clear leave untouched.
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void RecordingBackend::Clear()
{
    std::lock_guard<std::mutex> g(lock_);
    requests_.clear();
}

namespace {

std::mutex g_lock;
std::shared_ptr<Backend> g_default;
std::map<std::string, std::shared_ptr<Backend>> g_devices;

// Returning a shared_ptr by value keeps the backend alive for the caller even if SetBackend
// removes it meanwhile.
std::shared_ptr<Backend> BackendOf(const std::string& device)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_devices.find(device);
    if (it != g_devices.end())
        return it->second;
    // Creating the NullBackend on demand also covers a default reset to null, so the result is
    // never null and Dispatch can use it unchecked.
    if (!g_default)
        g_default = std::make_shared<NullBackend>();
    return g_default;
}

} // namespace

void Router::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // With the low 16 bits masked off, 0xC0DF01C0 becomes 0xC0DF0000, so one registration
        // covers all the codes.
        native::RegisterIoControl(kCodeDeviceMask, kCodeDevice,
            [](const std::string& path, bool, int fd, uint32_t code, const void* in, uint32_t inLength, void*, uint32_t,
                uint64_t* information) {
                // No request here produces output data, so the byte count is zero whatever the
                // status.
                if (information)
                    *information = 0;
                return Dispatch(path, fd, code, in, inLength);
            });
    });
}

void Router::SetDefaultBackend(std::shared_ptr<Backend> backend)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_default = std::move(backend);
}

void Router::SetBackend(const std::string& device, std::shared_ptr<Backend> backend)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (backend)
        g_devices[device] = std::move(backend);
    else
        g_devices.erase(device);
}

NTSTATUS Router::Dispatch(const std::string& device, int fd, uint32_t code, const void* in, uint32_t inLength)
{
    // g_lock is released again before the backend is called, so a slow backend does not hold up
    // lookups for other devices.
    const auto backend = BackendOf(device);
    switch (code) {
    case kCodePresence:
        return backend->Presence(device, fd);
    case kCodeStart:
        return backend->Start(device, fd, nullptr);
    case kCodeStartWithList: {
        FileList files;
        const NTSTATUS s = DecodeFileList(in, inLength, files);
        // A malformed list ends here with the decoder's status and does not reach the backend.
        if (s != native::STATUS_SUCCESS)
            return s;
        return backend->Start(device, fd, &files);
    }
    case kCodeStop:
        return backend->Stop(device, fd);
    case kCodeRange: {
        RangeRecord range;
        if (!DecodeRange(in, inLength, range))
            return native::STATUS_INVALID_PARAMETER;
        return backend->Range(device, fd, range);
    }
    // The handler is registered by the upper 16 bits alone, so an unlisted code such as 0xC0DF0004
    // ends up here.
    default:
        return native::STATUS_INVALID_DEVICE_REQUEST;
    }
}

} // namespace volfilter
