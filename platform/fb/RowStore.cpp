#include "platform/fb/RowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace fb {

namespace {
constexpr size_t kFirstBlock = 32 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kMinRows = 16;
} // namespace

RowStore::~RowStore()
{
    release();
}

void RowStore::release()
{
    for (const Block& b : blocks_) {
        if (b.map)
            munmap(b.map, b.mapLength);
        else
            delete[] b.data;
    }
    blocks_.clear();
    used_ = 0;
}

void RowStore::reset(unsigned rowLength)
{
    release();
    rowLength_ = std::max(rowLength, 1u);
}

void RowStore::swap(RowStore& other) noexcept
{
    blocks_.swap(other.blocks_);
    std::swap(used_, other.used_);
    std::swap(rowLength_, other.rowLength_);
}

size_t RowStore::capacity() const
{
    size_t n = 0;
    for (const Block& b : blocks_)
        n += b.rows * rowLength_;
    return n;
}

uint8_t* RowStore::add()
{
    if (blocks_.empty() || used_ == blocks_.back().rows) {
        // most sets fit the first small block; a larger one goes on to eight times that, then
        // to blocks of huge pages, each twice the last up to a few huge pages
        // (a set of one wide row, a lookup's, takes no more than that row)
        static constexpr size_t kSteps[] = { kFirstBlock, 8 * kFirstBlock, kHugePage, 2 * kHugePage, 4 * kHugePage };
        size_t bytes = kSteps[std::min(blocks_.size(), std::size(kSteps) - 1)];
        bytes = std::max(bytes, (blocks_.empty() ? 1 : kMinRows) * rowLength_);
        Block b;
        if (bytes >= kHugePage) {
            bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            // mapped with room to start on a huge-page boundary; the pages are zero
            const size_t length = bytes + kHugePage;
            void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED)
                throw std::bad_alloc();
            const auto at = (reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
            b.data = reinterpret_cast<uint8_t*>(at);
            madvise(b.data, bytes, MADV_HUGEPAGE); // a hint: without huge pages it still works
            b.map = map;
            b.mapLength = length;
        } else {
            b.data = new uint8_t[bytes]; // zeroed row by row as the rows are taken
        }
        b.rows = bytes / rowLength_;
        blocks_.push_back(b);
        used_ = 0;
    }
    uint8_t* row = blocks_.back().data + size_t(rowLength_) * used_++;
    if (!blocks_.back().map)
        std::memset(row, 0, rowLength_);
    return row;
}

} // namespace fb
