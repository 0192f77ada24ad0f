#include "platform/ldm/FakeLdmService.h"

#include "platform/rtl/Endian.h"

namespace ldm {

namespace {

uint64_t U64(const std::vector<uint8_t>& b, size_t at)
{
    return b.size() >= at + 8 ? rtl::GetLe64(b.data() + at) : 0;
}

// the enumeration and start-up methods of either mode
bool IsReading(uint32_t method, bool oldMode)
{
    if (method == 3 || method == 4 || method == 13 || method == 21 || method == 24)
        return true;
    return oldMode ? (method == 28 || method == 33 || method == 78 || method == 73 || method == 74 || method == 75)
                   : (method == 27 || method == 32 || method == 75 || method == 70 || method == 71 || method == 72);
}

} // namespace

uint32_t FakeLdmService::Connect(INotificationSink* sink, uint32_t* old)
{
    std::lock_guard<std::mutex> g(lock_);
    if (old)
        *old = oldMode ? 1 : 0;
    connectThread_ = std::this_thread::get_id();
    ++connects_;
    if (connectResult == ERROR_SUCCESS)
        sink_ = sink;
    return connectResult;
}

bool FakeLdmService::Connected() const
{
    std::lock_guard<std::mutex> g(lock_);
    return sink_ != nullptr;
}

std::thread::id FakeLdmService::ConnectThread() const
{
    std::lock_guard<std::mutex> g(lock_);
    return connectThread_;
}

int FakeLdmService::Connects() const
{
    std::lock_guard<std::mutex> g(lock_);
    return connects_;
}

void FakeLdmService::Disconnect()
{
    std::lock_guard<std::mutex> g(lock_);
    sink_ = nullptr;
}

uint32_t FakeLdmService::Call(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer)
{
    const uint32_t result = Answer(method, arguments, answer);
    if (result != ERROR_SUCCESS || IsReading(method, oldMode))
        return result;
    if (onChange)
        onChange(method, arguments);
    if (!notifyAfterChange.empty())
        Send(notifyAfterChange);
    return result;
}

uint32_t FakeLdmService::Answer(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer)
{
    std::lock_guard<std::mutex> g(lock_);
    answer.clear();
    calls_.push_back({ method, arguments });
    const auto list = [&answer](const std::vector<std::vector<uint8_t>>& items) {
        for (const auto& i : items)
            AppendRecord(answer, i);
        return ERROR_SUCCESS;
    };
    switch (method) {
    case 3:
        return list(disks);
    case 4:
        for (const auto& r : regions)
            if (U64(r, 8) == U64(arguments, 0))
                AppendRecord(answer, r);
        return ERROR_SUCCESS;
    case 13:
        return list(volumes);
    case 21:
        return list(letters);
    case 24:
        return list(fileSystems);
    default:
        break;
    }
    if ((oldMode && method == 33) || (!oldMode && method == 32)) {
        const auto found = volumeNames.find(U64(arguments, 0));
        if (found == volumeNames.end())
            return 1168; // not found
        const auto* p = reinterpret_cast<const uint8_t*>(found->second.data());
        answer.assign(p, p + found->second.size() * 2);
        return ERROR_SUCCESS;
    }
    if ((oldMode && method == 78) || (!oldMode && method == 75))
        return list(paths);
    const auto result = results.find(method);
    return result == results.end() ? ERROR_SUCCESS : result->second;
}

void FakeLdmService::Send(const std::vector<uint8_t>& buffer)
{
    INotificationSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        sink = sink_;
    }
    if (sink)
        sink->Notify(buffer);
}

std::vector<FakeLdmService::Request> FakeLdmService::Requests() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Request> out;
    for (const Request& r : calls_)
        if (!IsReading(r.method, oldMode))
            out.push_back(r);
    return out;
}

void FakeLdmService::ClearRequests()
{
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
}

} // namespace ldm
