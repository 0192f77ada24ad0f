#pragma once
// The memory the rows of a data set live in: blocks that grow with the set. Large blocks lie
// on huge pages where the system offers them, so that a set of 100,000 rows is not paid for
// page by page. A row's place never moves while the store holds it; all bytes start at zero.
//
// A data set keeps its rows packed (RowPacking): the server's message gives every text its
// declared width and every value a two-byte null indicator, so that a list of a million rows
// would hold mostly padding. A packed row has one bit per column for NULL, the fixed-width
// values one after another, and each text at its actual length.
#include "platform/fb/Field.h"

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

    // empties the store for rows of at most this many bytes
    void reset(unsigned rowLength);
    // room for one more row of the longest length
    uint8_t* add() { return add(rowLength_); }
    // room for one more row of this many bytes (at most the longest length)
    uint8_t* add(size_t bytes);
    // exchanges the rows (and their places) with another store
    void swap(RowStore& other) noexcept;
    // bytes held in blocks (for tests)
    size_t capacity() const;

private:
    struct Block
    {
        uint8_t* data = nullptr;
        size_t bytes = 0;
        void* map = nullptr; // a block of its own mapping, else from the heap
        size_t mapLength = 0;
    };
    void release();
    std::vector<Block> blocks_;
    size_t used_ = 0; // bytes used in the last block
    unsigned rowLength_ = 0;
};

// Packs rows of a statement's output message and unpacks them again, byte for byte as the
// message held them (the padding of CHAR texts and the bytes of NULL values aside, which read
// as blanks and zeros).
class RowPacking
{
public:
    // for the columns of a message of messageLength bytes
    void reset(const std::vector<Column>& columns, unsigned messageLength);
    // the bytes the packed form of a message row takes
    size_t packedSize(const uint8_t* message) const;
    // writes the packed form (packedSize bytes) of a message row to out
    void pack(const uint8_t* message, uint8_t* out) const;
    // the whole message row of a packed row
    void unpack(const uint8_t* packed, uint8_t* message) const;
    // one column of a packed row into a message buffer (its null indicator and its value)
    void unpackColumn(const uint8_t* packed, int column, uint8_t* message) const;
    unsigned messageLength() const { return messageLength_; }

private:
    struct Slot
    {
        unsigned offset = 0; // in the message
        unsigned nullOffset = 0;
        unsigned length = 0; // value bytes in the message (a VARCHAR's without its length word)
        unsigned packedOffset = 0; // fixed values: where in the packed row; texts: their rank
        enum Kind : uint8_t { Fixed, VarChar, Char } kind = Fixed;
        uint8_t pad = ' '; // the byte a CHAR is padded with
    };
    // where the text of a text slot starts in the packed row, with its length
    const uint8_t* textOf(const uint8_t* packed, const Slot& s, unsigned& length) const;
    static unsigned textLength(const Slot& s, const uint8_t* message);
    std::vector<Slot> slots_;
    std::vector<int> texts_; // the text slots in packed order
    unsigned nullBytes_ = 0;
    unsigned fixedEnd_ = 0; // where the texts begin in a packed row
    unsigned messageLength_ = 0;
};

} // namespace fb
