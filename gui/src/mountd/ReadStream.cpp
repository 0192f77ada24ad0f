#include "gui/src/mountd/ReadStream.h"

#include <algorithm>

namespace image {

ReadStream::ReadStream(uint64_t size, uint64_t slack, uint64_t ahead, uint64_t step)
    : size_(size)
    , slack_(slack)
    , ahead_(ahead)
    , step_(step)
{
}

ReadStream::Ahead ReadStream::Next(uint64_t start, uint64_t end)
{
    Ahead a;
    // A read far from where the last ones ended starts a stream of its own, and so does one
    // that lies wholly before the stream's first read: a file system that looks at a block of
    // a file further on before it reads the file from its start would otherwise find nothing
    // prepared from there up to that block.
    if (start > end_ + slack_ || start + slack_ < end_ || end <= start_) {
        start_ = start;
        end_ = end;
        prepared_ = end;
        a.restarted = true;
        return a;
    }
    end_ = std::max(end_, end);
    const uint64_t from = std::max(prepared_, end_);
    const uint64_t to = std::min(size_, end_ + ahead_);
    if (from >= to || (to - from < step_ && to < size_))
        return a;
    a.from = from;
    a.to = to;
    prepared_ = to;
    return a;
}

} // namespace image
