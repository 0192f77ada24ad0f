#pragma once
// Follows the reads of a disk to tell which stretch ahead of them is worth preparing: reads
// that run forward, allowing for the kernel's requests arriving side by side in any order,
// have the stretch up to a fixed distance behind the farthest end prepared, in steps.
#include <cstdint>

namespace image {

class ReadStream
{
public:
    // What to prepare after a read: [from, to), empty when nothing new; restarted when the
    // read began a stream of its own, so that what was left to prepare for the last one is
    // not needed any more.
    struct Ahead
    {
        uint64_t from = 0;
        uint64_t to = 0;
        bool restarted = false;
    };

    ReadStream() = default;
    // size: the disk's; slack: how far from the last reads' end a read still continues their
    // stream; ahead: how far behind the farthest end to prepare; step: the least stretch
    // handed out at once (except at the disk's end)
    ReadStream(uint64_t size, uint64_t slack, uint64_t ahead, uint64_t step);

    // Notes a read of [start, end) and answers what to prepare now.
    Ahead Next(uint64_t start, uint64_t end);

private:
    uint64_t size_ = 0;
    uint64_t slack_ = 0;
    uint64_t ahead_ = 0;
    uint64_t step_ = 0;
    // where the stream's first read began, how far its reads got, and how far it is prepared
    uint64_t start_ = 0;
    uint64_t end_ = 0;
    uint64_t prepared_ = 0;
};

} // namespace image
