#pragma once
// The disk-management service the volume client talks to. This system has no dynamic
// disks: NullLdmService refuses the connection (ERROR_NOT_SUPPORTED), so the storage takes
// its native path for every enumeration and change.
#include <cstdint>
#include <vector>

namespace ldm {

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;

// Receives the service's change notifications.
class INotificationSink
{
public:
    virtual ~INotificationSink() = default;
    virtual void Notify(const std::vector<uint8_t>& buffer) = 0;
};

class ILdmService
{
public:
    virtual ~ILdmService() = default;
    // connects and registers the sink; oldMode becomes non-zero when the service offers only
    // its old interface (old record forms and method numbers)
    virtual uint32_t Connect(INotificationSink* sink, uint32_t* oldMode) = 0;
    virtual uint32_t Prepare() = 0;
    // one method of the service with its argument and answer records
    virtual uint32_t Call(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer) = 0;
    virtual void Disconnect() = 0;
};

// Appends one record to an enumeration answer: its length (32 bits, little-endian), then
// its bytes.
void AppendRecord(std::vector<uint8_t>& answer, const std::vector<uint8_t>& record);

class NullLdmService : public ILdmService
{
public:
    uint32_t Connect(INotificationSink*, uint32_t* oldMode) override
    {
        if (oldMode)
            *oldMode = 0;
        return ERROR_NOT_SUPPORTED;
    }
    uint32_t Prepare() override { return ERROR_NOT_SUPPORTED; }
    uint32_t Call(uint32_t, const std::vector<uint8_t>&, std::vector<uint8_t>& answer) override
    {
        answer.clear();
        return ERROR_NOT_SUPPORTED;
    }
    void Disconnect() override { }
};

// The service in use: a NullLdmService unless SetService named another (tests: a fake).
ILdmService& Service();
// null restores the NullLdmService; the service must outlive its use
void SetService(ILdmService* service);
// whether SetService named a service (else the storage picks its own)
bool HaveService();

} // namespace ldm
