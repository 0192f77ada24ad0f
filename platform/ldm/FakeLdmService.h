#pragma once
// A disk-management service for tests: it holds disk, region, volume, file-system, letter
// and access-path records in either record form, answers the enumerations from them,
// records every call with its method number and arguments, and feeds notification buffers
// to the connected sink.
#include "platform/ldm/LdmService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ldm {

class FakeLdmService : public ILdmService
{
public:
    struct Request
    {
        uint32_t method;
        std::vector<uint8_t> arguments;
    };

    // true: the third client interface is missing (old record forms and method numbers)
    bool oldMode = false;
    uint32_t connectResult = ERROR_SUCCESS;
    std::vector<std::vector<uint8_t>> disks, regions, volumes, fileSystems, letters, paths;
    std::map<uint64_t, std::u16string> volumeNames;
    // the answer of a method that is not an enumeration (0 when not set)
    std::map<uint32_t, uint32_t> results;
    // sent to the sink after every successful change request, as the service reports its work
    std::vector<uint8_t> notifyAfterChange;
    // the service's work on a successful change request (it may change the records above),
    // done before the notification is sent
    std::function<void(uint32_t method, const std::vector<uint8_t>& arguments)> onChange;

    uint32_t Connect(INotificationSink* sink, uint32_t* old) override;
    uint32_t Prepare() override { return ERROR_SUCCESS; }
    uint32_t Call(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer) override;
    void Disconnect() override;

    // hands a buffer to the sink as the service's change notification
    void Send(const std::vector<uint8_t>& buffer);
    // the calls of the change requests (enumerations and the start-up calls left out)
    std::vector<Request> Requests() const;
    void ClearRequests();
    // whether a sink is connected, the thread that connected it and how often one was
    bool Connected() const;
    std::thread::id ConnectThread() const;
    int Connects() const;

private:
    uint32_t Answer(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer);

    mutable std::mutex lock_;
    INotificationSink* sink_ = nullptr;
    std::thread::id connectThread_;
    int connects_ = 0;
    std::vector<Request> calls_;
};

} // namespace ldm
