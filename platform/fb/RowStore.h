#pragma once
// The memory the rows of a data set live in: blocks that grow with the set. Large blocks lie
// on huge pages where the system offers them, so that a set of 100,000 rows is not paid for
// page by page. A row's place never moves while the store holds it; all bytes start at zero.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fb {

class RowStore
{
public:
    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // empties the store for rows of this many bytes
    void reset(unsigned rowLength);
    // room for one more row
    uint8_t* add();
    // exchanges the rows (and their places) with another store
    void swap(RowStore& other) noexcept;
    // bytes held in blocks (for tests)
    size_t capacity() const;

private:
    struct Block
    {
        uint8_t* data = nullptr;
        size_t rows = 0;
        void* map = nullptr; // a block of its own mapping, else from the heap
        size_t mapLength = 0;
    };
    void release();
    std::vector<Block> blocks_;
    size_t used_ = 0; // rows used in the last block
    unsigned rowLength_ = 0;
};

} // namespace fb
