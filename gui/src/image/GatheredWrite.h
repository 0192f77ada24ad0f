#pragma once
// The pieces of one gathered write, in order: bytes of a writer's own buffer and block
// buffers it keeps until the write is done. A kept block buffer (BlockEntryBufferSize bytes
// from malloc) is exchanged for a spare one of the same kind, so that the caller's queue
// entry always has a buffer; the spares are the buffers of earlier writes.
#include "gui/src/image/CImageBlockQueue.h"
#include "platform/native/NtFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace image {

class CGatheredWrite
{
public:
    CGatheredWrite() = default;
    ~CGatheredWrite()
    {
        for (uint8_t* b : kept_)
            std::free(b);
        for (uint8_t* b : spare_)
            std::free(b);
    }
    CGatheredWrite(const CGatheredWrite&) = delete;
    CGatheredWrite& operator=(const CGatheredWrite&) = delete;

    // length bytes at data, which stay as they are until Done
    void Add(const uint8_t* data, uint32_t length)
    {
        if (!pieces_.empty()) {
            native::WritePiece& last = pieces_.back();
            if (static_cast<const uint8_t*>(last.data) + last.length == data) {
                last.length += length;
                return;
            }
        }
        pieces_.push_back({ data, length });
    }
    // the first length bytes of the block buffer, which is kept and exchanged for a spare
    // one; false (nothing added) when no spare can be had
    bool Keep(uint8_t*& buffer, uint32_t length)
    {
        if (spare_.empty()) {
            auto* spare = static_cast<uint8_t*>(std::malloc(BlockEntryBufferSize));
            if (!spare)
                return false;
            spare_.push_back(spare);
        }
        Add(buffer, length);
        kept_.push_back(buffer);
        buffer = spare_.back();
        spare_.pop_back();
        return true;
    }
    const native::WritePiece* Pieces() const { return pieces_.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(pieces_.size()); }
    // the write is done (or given up): the kept buffers become spares
    void Done()
    {
        pieces_.clear();
        spare_.insert(spare_.end(), kept_.begin(), kept_.end());
        kept_.clear();
    }

private:
    std::vector<native::WritePiece> pieces_;
    std::vector<uint8_t*> kept_; // block buffers whose bytes have not left yet
    std::vector<uint8_t*> spare_; // block buffers to give in their place
};

} // namespace image
