#pragma once
// A mount service in the test process: while it lives, the control device name opens it
// instead of the socket. It checks and answers the control requests as the service does
// (register, the two release steps), keeps its virtual disks as records instead of loops and
// mounts, and remembers every request. Tests set the status of opening and of each code.
#include "platform/imgmount/Protocol.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace imgmount {

class FakeMountDriver
{
public:
    struct Request
    {
        uint32_t code = 0;
        std::vector<uint8_t> input;
        uint32_t answerCapacity = 0;
    };
    struct Disk
    {
        uint32_t number = 0;
        uint32_t driveId = 0;
        uint32_t volumeId = 0;
        char16_t letter = 0; // the letter given, 0 none
        std::vector<RegisterEntry> entries; // as received, passwords included
        uint32_t token = 0; // of the last 0xC0DE0008
    };

    // Takes the control device name over until destroyed.
    FakeMountDriver();
    ~FakeMountDriver();
    FakeMountDriver(const FakeMountDriver&) = delete;
    FakeMountDriver& operator=(const FakeMountDriver&) = delete;

    // Opening the control device gives status (success: a handle).
    void SetOpenStatus(NTSTATUS status);
    // A code answers with status: an error changes nothing; a warning (0x8...) still does the
    // work and gives the answer, as a service that reports a full buffer would.
    void SetStatus(uint32_t code, NTSTATUS status);
    // Takes a letter as if another volume held it.
    void TakeLetter(char16_t letter);

    std::vector<Request> Requests() const;
    std::vector<Disk> Disks() const;
    uint32_t Opens() const; // successful opens so far
    uint32_t OpenHandles() const; // handles not closed yet

    // What the service answers to one control request.
    NTSTATUS Answer(
        uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information);

private:
    struct State;
    class Handle;

    NTSTATUS Register(std::vector<uint8_t> request, RegisterAnswer& answer);
    NTSTATUS QueryRelease(const void* in, uint32_t inLength, QueryReleaseAnswer& answer);
    NTSTATUS Release(const void* in, uint32_t inLength);

    mutable std::mutex lock_;
    NTSTATUS openStatus_ = native::STATUS_SUCCESS;
    std::map<uint32_t, NTSTATUS> statuses_;
    std::vector<char16_t> takenLetters_;
    std::vector<Request> requests_;
    std::map<uint32_t, Disk> disks_;
    uint32_t nextToken_ = 0x7A11;
    uint32_t opens_ = 0;
    std::shared_ptr<State> state_; // shared with open handles, which may outlive the driver
};

} // namespace imgmount
