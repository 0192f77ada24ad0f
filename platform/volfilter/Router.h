#pragma once
// Routes the filter's control codes sent on a volume handle to a backend. The router
// decodes the records and passes them on; the backend decides what protecting a volume
// means. Without a backend of its own a device gets the default backend, which is
// NullBackend until another is set.

#include "platform/volfilter/FilterProtocol.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace volfilter {

// The device is the Linux path behind the handle, fd its open descriptor.
class Backend
{
public:
    virtual ~Backend() = default;
    virtual NTSTATUS Presence(const std::string& device, int fd) = 0;
    virtual NTSTATUS Start(const std::string& device, int fd, const FileList* files) = 0;
    virtual NTSTATUS Stop(const std::string& device, int fd) = 0;
    virtual NTSTATUS Range(const std::string& device, int fd, const RangeRecord& range) = 0;
};

// No filter on this machine: every request fails as an unknown device request.
class NullBackend : public Backend
{
public:
    NTSTATUS Presence(const std::string&, int) override;
    NTSTATUS Start(const std::string&, int, const FileList*) override;
    NTSTATUS Stop(const std::string&, int) override;
    NTSTATUS Range(const std::string&, int, const RangeRecord&) override;
};

// Keeps every request it receives and answers with the status set for it.
class RecordingBackend : public Backend
{
public:
    struct Request
    {
        uint32_t code = 0;
        std::string device;
        FileList files; // kCodeStartWithList
        RangeRecord range; // kCodeRange
    };

    explicit RecordingBackend(bool present = true);

    void SetPresent(bool present);
    // status answered to start, start with a list and stop (presence follows SetPresent)
    void SetStartStatus(NTSTATUS status);

    NTSTATUS Presence(const std::string& device, int fd) override;
    NTSTATUS Start(const std::string& device, int fd, const FileList* files) override;
    NTSTATUS Stop(const std::string& device, int fd) override;
    NTSTATUS Range(const std::string& device, int fd, const RangeRecord& range) override;

    std::vector<Request> Requests() const;
    void Clear();

private:
    NTSTATUS Record(Request r, NTSTATUS status);

    mutable std::mutex lock_;
    bool present_;
    NTSTATUS startStatus_ = native::STATUS_SUCCESS;
    std::vector<Request> requests_;
};

class Router
{
public:
    // Registers the router for the 0xC0DF codes with the native layer (once per process).
    static void Install();
    // Backend of devices without one of their own; null restores NullBackend.
    static void SetDefaultBackend(std::shared_ptr<Backend> backend);
    // Backend of one device path; null removes it.
    static void SetBackend(const std::string& device, std::shared_ptr<Backend> backend);

    // Decodes one request and calls the device's backend.
    static NTSTATUS Dispatch(const std::string& device, int fd, uint32_t code, const void* in, uint32_t inLength);
};

} // namespace volfilter
