/*
 * Stands in for the mount service inside the process by answering control requests from records in
 * memory. Opening the device name creates a Handle, whose IoControl reaches Answer through a
 * shared State; Answer logs the request, applies a status set for its code, and dispatches to
 * Register, QueryRelease or Release. Removing a disk takes two steps, as Release needs the token
 * that QueryRelease last gave out. Two locks are in use: the State's guards the driver pointer and
 * handle count, lock_ guards the rest. Where both are held, the State's is taken first.
 */
#include "platform/imgmount/FakeMountDriver.h"

#include "platform/imgmount/RegisterRequestView.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"

#include <algorithm>
#include <cstring>

namespace imgmount {

// Kept alive by the driver and its handles together, so a handle closed late still finds a valid
// lock and counter.
struct FakeMountDriver::State
{
    std::mutex lock;
    FakeMountDriver* driver = nullptr; // null once the driver is gone
    uint32_t handles = 0;
};

class FakeMountDriver::Handle : public native::KernelObject
{
public:
    explicit Handle(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
        // Takes no lock itself: the opener that constructs the handle already holds the State's
        // lock, and std::mutex must not be locked twice by one thread.
        ++state_->handles;
    }
    ~Handle() override
    {
        // The guard ends with this body, before the state_ member is destroyed, so the mutex is
        // unlocked before the last reference to it can go.
        std::lock_guard<std::mutex> g(state_->lock);
        --state_->handles;
    }
    NTSTATUS IoControl(
        uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information) override
    {
        // Held for the whole answer, which keeps the driver from being destroyed in the middle of
        // a request.
        std::lock_guard<std::mutex> g(state_->lock);
        if (!state_->driver)
            return native::STATUS_NO_SUCH_DEVICE;
        return state_->driver->Answer(code, in, inLength, out, outLength, information);
    }

private:
    std::shared_ptr<State> state_;
};

FakeMountDriver::FakeMountDriver()
    : state_(std::make_shared<State>())
{
    state_->driver = this;
    native::RegisterDeviceName(kControlDeviceName, [this](const std::u16string&, uint32_t, native::HANDLE* out) {
        NTSTATUS status;
        {
            // Released before the State's lock is taken below. IoControl locks in the order State,
            // then lock_, so nesting them the other way round here could deadlock.
            std::lock_guard<std::mutex> g(lock_);
            status = openStatus_;
            if (status == native::STATUS_SUCCESS)
                ++opens_;
        }
        if (status != native::STATUS_SUCCESS)
            return status;
        std::lock_guard<std::mutex> g(state_->lock);
        *out = new Handle(state_);
        return native::STATUS_SUCCESS;
    });
}

FakeMountDriver::~FakeMountDriver()
{
    native::RegisterDeviceName(kControlDeviceName, {});
    // Waits for a request under way to finish; later ones on handles still open get
    // STATUS_NO_SUCH_DEVICE.
    std::lock_guard<std::mutex> g(state_->lock);
    state_->driver = nullptr;
}

void FakeMountDriver::SetOpenStatus(NTSTATUS status)
{
    std::lock_guard<std::mutex> g(lock_);
    openStatus_ = status;
}

void FakeMountDriver::SetStatus(uint32_t code, NTSTATUS status)
{
    std::lock_guard<std::mutex> g(lock_);
    // Stays in force until set again; STATUS_SUCCESS brings back the normal answers for the code.
    statuses_[code] = status;
}

void FakeMountDriver::TakeLetter(char16_t letter)
{
    std::lock_guard<std::mutex> g(lock_);
    takenLetters_.push_back(letter);
}

std::vector<FakeMountDriver::Request> FakeMountDriver::Requests() const
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

std::vector<FakeMountDriver::Disk> FakeMountDriver::Disks() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Disk> out;
    for (const auto& [number, disk] : disks_)
        out.push_back(disk);
    return out;
}

uint32_t FakeMountDriver::Opens() const
{
    std::lock_guard<std::mutex> g(lock_);
    return opens_;
}

uint32_t FakeMountDriver::OpenHandles() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->handles;
}

// Runs under lock_, held by Answer. The request comes by value, so wiping its passwords leaves the
// copy logged in requests_ as it was received.
NTSTATUS FakeMountDriver::Register(std::vector<uint8_t> request, RegisterAnswer& answer)
{
    RegisterRequestView view;
    const NTSTATUS checked = view.Check(request.data(), request.size());
    if (checked != native::STATUS_SUCCESS)
        return checked;
    Disk disk;
    disk.driveId = view.DriveId();
    disk.volumeId = view.VolumeId();
    disk.letter = view.Letter();
    for (size_t i = 0; i < view.Entries().size(); ++i) {
        RegisterEntry entry { view.Files(i), std::nullopt };
        // No password stays nullopt, which keeps it distinct from a password that was sent.
        if (view.Entries()[i].password.bytes)
            entry.password = view.Password(i);
        disk.entries.push_back(std::move(entry));
    }
    view.WipePasswords();

    // the letter asked for must be free
    if (disk.letter) {
        const bool taken = std::count(takenLetters_.begin(), takenLetters_.end(), disk.letter) > 0
            || std::any_of(disks_.begin(), disks_.end(), [&](const auto& d) { return d.second.letter == disk.letter; });
        if (taken)
            return native::STATUS_OBJECT_NAME_COLLISION;
    }
    // the lowest free number from 1
    uint32_t number = 1;
    // With disks 1 and 3 present the new one gets 2; a released number is thus given out again.
    while (disks_.count(number))
        ++number;
    disk.number = number;
    answer = { number, 0, disk.letter };
    disks_[number] = std::move(disk);
    return native::STATUS_SUCCESS;
}

NTSTATUS FakeMountDriver::QueryRelease(const void* in, uint32_t inLength, QueryReleaseAnswer& answer)
{
    uint32_t number = 0;
    if (!DecodeDiskNumber(in, inLength, number))
        return native::STATUS_INVALID_PARAMETER;
    auto it = disks_.find(number);
    if (it == disks_.end())
        return native::STATUS_INVALID_PARAMETER;
    // Replaces the disk's earlier token, so after two queries only the second one's token releases
    // it.
    it->second.token = nextToken_;
    // Wraps modulo 2^32, which is well defined for unsigned values: the first token is 31249, the
    // next 4054675138.
    nextToken_ = nextToken_ * 2654435761u + 1;
    answer = { number, it->second.letter ? 1u : 0u, it->second.token, 0 };
    return native::STATUS_SUCCESS;
}

NTSTATUS FakeMountDriver::Release(const void* in, uint32_t inLength)
{
    ReleaseInput input;
    if (!DecodeReleaseInput(in, inLength, input))
        return native::STATUS_INVALID_PARAMETER;
    auto it = disks_.find(input.diskNumber);
    // Token 0 marks a disk that was never queried, so an input token of 0 cannot release it.
    if (it == disks_.end() || it->second.token == 0 || it->second.token != input.token)
        return native::STATUS_INVALID_PARAMETER;
    // Dropping the record also frees the disk's number and letter for the next registration.
    disks_.erase(it);
    return native::STATUS_SUCCESS;
}

NTSTATUS FakeMountDriver::Answer(
    uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information)
{
    std::lock_guard<std::mutex> g(lock_);
    if (information)
        *information = 0;
    const auto* bytes = static_cast<const uint8_t*>(in);
    // A null input is logged as empty whatever its length. Logging comes before all checks, so
    // refused requests show up in Requests too.
    std::vector<uint8_t> input(bytes, bytes + (bytes ? inLength : 0));
    requests_.push_back({ code, input, outLength });

    NTSTATUS forced = native::STATUS_SUCCESS;
    if (auto it = statuses_.find(code); it != statuses_.end())
        forced = it->second;
    // an error set for the code: the request does nothing
    if (forced >= 0xC0000000u)
        return forced;

    std::vector<uint8_t> answer;
    NTSTATUS status = native::STATUS_INVALID_DEVICE_REQUEST;
    switch (code) {
    case kRegisterCode: {
        // Checked before the work: a buffer too small leaves no disk registered.
        if (outLength < kRegisterAnswerSize)
            return native::STATUS_BUFFER_TOO_SMALL;
        RegisterAnswer a;
        status = Register(std::move(input), a);
        if (status == native::STATUS_SUCCESS)
            answer = EncodeRegisterAnswer(a);
        break;
    }
    case kQueryReleaseCode: {
        if (outLength < kQueryReleaseAnswerSize)
            return native::STATUS_BUFFER_TOO_SMALL;
        QueryReleaseAnswer a;
        status = QueryRelease(in, inLength, a);
        if (status == native::STATUS_SUCCESS)
            answer = EncodeQueryReleaseAnswer(a);
        break;
    }
    case kReleaseCode:
        status = Release(in, inLength);
        break;
    default:
        break;
    }
    if (status != native::STATUS_SUCCESS)
        return status;
    // A release has no answer bytes, so out is not touched and may be null.
    if (!answer.empty())
        std::memcpy(out, answer.data(), answer.size());
    if (information)
        *information = answer.size();
    // Success or a status below 0xC0000000: with 0x80000005 set for kRegisterCode, the disk is
    // created and the answer copied, yet the caller sees 0x80000005. If the work itself failed,
    // its own status was returned above instead.
    return forced;
}

} // namespace imgmount
