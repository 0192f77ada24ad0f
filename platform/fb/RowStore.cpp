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
        n += b.bytes;
    return n;
}

uint8_t* RowStore::add(size_t length)
{
    length = std::max<size_t>(length, 1);
    if (blocks_.empty() || used_ + length > blocks_.back().bytes) {
        // most sets fit the first small block; a larger one goes on to eight times that, then
        // to blocks of huge pages, each twice the last up to a few huge pages
        // (a set of one wide row, a lookup's, takes no more than that row)
        static constexpr size_t kSteps[] = { kFirstBlock, 8 * kFirstBlock, kHugePage, 2 * kHugePage, 4 * kHugePage };
        size_t bytes = kSteps[std::min(blocks_.size(), std::size(kSteps) - 1)];
        bytes = std::max(bytes, (blocks_.empty() ? 1 : kMinRows) * std::max<size_t>(rowLength_, length));
        Block b;
        if (bytes >= kHugePage) {
            bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            // mapped with room to start on a huge-page boundary; the pages are zero
            const size_t mapped = bytes + kHugePage;
            void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED)
                throw std::bad_alloc();
            const auto at = (reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
            b.data = reinterpret_cast<uint8_t*>(at);
            madvise(b.data, bytes, MADV_HUGEPAGE); // a hint: without huge pages it still works
            b.map = map;
            b.mapLength = mapped;
        } else {
            b.data = new uint8_t[bytes]; // zeroed row by row as the rows are taken
        }
        b.bytes = bytes;
        blocks_.push_back(b);
        used_ = 0;
    }
    uint8_t* row = blocks_.back().data + used_;
    used_ += length;
    if (!blocks_.back().map)
        std::memset(row, 0, length);
    return row;
}

// ---------------------------------------------------------------- RowPacking

void RowPacking::reset(const std::vector<Column>& columns, unsigned messageLength)
{
    slots_.clear();
    texts_.clear();
    messageLength_ = messageLength;
    nullBytes_ = unsigned(columns.size() + 7) / 8;
    unsigned at = nullBytes_;
    for (const Column& c : columns) {
        Slot s;
        s.offset = c.offset;
        s.nullOffset = c.nullOffset;
        s.length = c.length;
        if (c.type == FieldType::VarChar) {
            s.kind = Slot::VarChar;
            s.length = c.length >= 2 ? c.length - 2 : 0;
        } else if (c.type == FieldType::Char) {
            s.kind = Slot::Char;
            s.pad = c.charSet == 1 ? 0 : ' '; // OCTETS pads with zeros
        }
        if (s.kind == Slot::Fixed) {
            s.packedOffset = at;
            at += s.length;
        } else {
            s.packedOffset = unsigned(texts_.size());
            texts_.push_back(int(slots_.size()));
        }
        slots_.push_back(s);
    }
    fixedEnd_ = at;
}

unsigned RowPacking::textLength(const Slot& s, const uint8_t* message)
{
    const uint8_t* p = message + s.offset;
    if (s.kind == Slot::VarChar) {
        uint16_t len;
        std::memcpy(&len, p, 2);
        return std::min<unsigned>(len, s.length);
    }
    unsigned len = s.length;
    while (len > 0 && p[len - 1] == s.pad)
        --len;
    return len;
}

namespace {

bool nullIn(const uint8_t* message, unsigned nullOffset)
{
    int16_t n;
    std::memcpy(&n, message + nullOffset, 2);
    return n != 0;
}

// a text's length goes in one byte where its column is no longer, else in two
unsigned lengthBytes(unsigned columnLength)
{
    return columnLength > 255 ? 2 : 1;
}

} // namespace

size_t RowPacking::packedSize(const uint8_t* message) const
{
    size_t n = fixedEnd_;
    for (const int t : texts_) {
        const Slot& s = slots_[size_t(t)];
        n += lengthBytes(s.length);
        if (!nullIn(message, s.nullOffset))
            n += textLength(s, message);
    }
    return n;
}

void RowPacking::pack(const uint8_t* message, uint8_t* out) const
{
    std::memset(out, 0, nullBytes_);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        const bool null = nullIn(message, s.nullOffset);
        if (null)
            out[i / 8] |= uint8_t(1u << (i % 8));
        if (s.kind == Slot::Fixed) {
            if (null)
                std::memset(out + s.packedOffset, 0, s.length);
            else
                std::memcpy(out + s.packedOffset, message + s.offset, s.length);
        }
    }
    uint8_t* p = out + fixedEnd_;
    for (const int t : texts_) {
        const Slot& s = slots_[size_t(t)];
        const unsigned len = nullIn(message, s.nullOffset) ? 0 : textLength(s, message);
        const unsigned width = lengthBytes(s.length);
        p[0] = uint8_t(len & 0xff);
        if (width == 2)
            p[1] = uint8_t(len >> 8);
        p += width;
        std::memcpy(p, message + s.offset + (s.kind == Slot::VarChar ? 2 : 0), len);
        p += len;
    }
}

const uint8_t* RowPacking::textOf(const uint8_t* packed, const Slot& s, unsigned& length) const
{
    const uint8_t* p = packed + fixedEnd_;
    for (unsigned k = 0;; ++k) {
        const Slot& t = slots_[size_t(texts_[k])];
        const unsigned width = lengthBytes(t.length);
        const unsigned len = width == 2 ? unsigned(p[0]) | unsigned(p[1]) << 8 : p[0];
        p += width;
        if (k == s.packedOffset) {
            length = len;
            return p;
        }
        p += len;
    }
}

void RowPacking::unpackColumn(const uint8_t* packed, int column, uint8_t* message) const
{
    const Slot& s = slots_[size_t(column)];
    const bool null = packed[column / 8] & (1u << (column % 8));
    const int16_t indicator = null ? -1 : 0;
    std::memcpy(message + s.nullOffset, &indicator, 2);
    switch (s.kind) {
    case Slot::Fixed:
        std::memcpy(message + s.offset, packed + s.packedOffset, s.length);
        break;
    case Slot::VarChar: {
        unsigned len = 0;
        const uint8_t* text = textOf(packed, s, len);
        const uint16_t word = uint16_t(len);
        std::memcpy(message + s.offset, &word, 2);
        std::memcpy(message + s.offset + 2, text, len);
        std::memset(message + s.offset + 2 + len, 0, s.length - len);
        break;
    }
    case Slot::Char: {
        unsigned len = 0;
        const uint8_t* text = textOf(packed, s, len);
        std::memcpy(message + s.offset, text, len);
        std::memset(message + s.offset + len, null ? 0 : s.pad, s.length - len);
        break;
    }
    }
}

void RowPacking::unpack(const uint8_t* packed, uint8_t* message) const
{
    std::memset(message, 0, messageLength_);
    const uint8_t* p = packed + fixedEnd_;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        const bool null = packed[i / 8] & (1u << (i % 8));
        if (null) {
            const int16_t indicator = -1;
            std::memcpy(message + s.nullOffset, &indicator, 2);
        }
        if (s.kind == Slot::Fixed)
            std::memcpy(message + s.offset, packed + s.packedOffset, s.length);
    }
    // the texts in their packed order
    for (const int t : texts_) {
        const Slot& s = slots_[size_t(t)];
        const unsigned width = lengthBytes(s.length);
        const unsigned len = width == 2 ? unsigned(p[0]) | unsigned(p[1]) << 8 : p[0];
        p += width;
        const bool null = packed[size_t(t) / 8] & (1u << (size_t(t) % 8));
        if (s.kind == Slot::VarChar) {
            const uint16_t word = uint16_t(len);
            std::memcpy(message + s.offset, &word, 2);
            std::memcpy(message + s.offset + 2, p, len);
        } else {
            std::memcpy(message + s.offset, p, len);
            if (!null)
                std::memset(message + s.offset + len, s.pad, s.length - len);
        }
        p += len;
    }
}

} // namespace fb
