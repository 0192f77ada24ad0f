#pragma once
// Written data sent on to the device while the next writes go in, so that the flush at the
// end of a file or target finds little left. Only a hint: a failure shows at that flush.

#include "platform/native/NtFile.h"

#include <cstdint>

namespace image {

class CWriteBack
{
public:
    // notes a write of length bytes at offset on device and sends on what has gathered; a
    // write that does not follow the last one sends the earlier run on first
    void Wrote(native::HANDLE device, uint64_t offset, uint64_t length)
    {
        if (offset != end_) {
            Send(device);
            start_ = offset;
        }
        end_ = offset + length;
        if (end_ - start_ >= kStep)
            Send(device);
    }
    void Send(native::HANDLE device)
    {
        if (end_ > start_)
            native::StartWriteBack(device, start_, end_ - start_);
        start_ = end_;
    }
    // a new file: nothing written yet
    void Reset() { start_ = end_ = 0; }

private:
    static constexpr uint64_t kStep = 8u << 20;
    uint64_t start_ = 0, end_ = 0; // written, not yet sent on
};

} // namespace image
