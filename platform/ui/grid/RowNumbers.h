#pragma once
// A list of row numbers (a view's rows in their order), each in as many bits as the largest
// number it held needs, so that the order of a million rows takes 2.5 MB.
#include "platform/rtl/Endian.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

class RowNumbers
{
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int operator[](size_t i) const
    {
        const size_t bit = i * bits_;
        return int((load(bit / 8) >> (bit % 8)) & mask_);
    }
    // the number at i (not negative)
    void set(size_t i, int row)
    {
        widenFor(row);
        put(i, row);
    }
    // n numbers, each its place: 0, 1, 2 ...
    void assignInOrder(size_t n);
    // n numbers of zero, with room for numbers up to largest
    void assignZeros(size_t n, int largest);
    void insert(size_t at, int row) { insert(at, &row, &row + 1); }
    void insert(size_t at, const int* first, const int* last);
    // takes out the numbers from `from` up to `to` (not included)
    void erase(size_t from, size_t to);
    // keeps only the numbers keep(number) is true for, in their order
    template<class Keep> void keepIf(Keep keep)
    {
        size_t kept = 0;
        for (size_t i = 0; i < size_; ++i)
            if (const int row = (*this)[i]; keep(row))
                put(kept++, row);
        resize(kept);
    }
    // the first place whose number before(number) is false for, where it is true for all
    // numbers up to some place and false from there on (a binary search)
    template<class Before> size_t partitionPoint(Before before) const
    {
        size_t lo = 0, hi = size_;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (before((*this)[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // empties the list and gives back its room
    void clear();
    // gives back the room beyond the numbers
    void shrinkToFit() { bytes_.shrink_to_fit(); }
    // bits a number takes
    unsigned bits() const { return bits_; }
    // bytes held (for tests)
    size_t capacity() const { return bytes_.capacity(); }

private:
    // the eight bytes from byte at (the list keeps eight bytes beyond its numbers)
    uint64_t load(size_t at) const { return rtl::GetLe64(bytes_.data() + at); }
    void put(size_t i, int row)
    {
        const size_t bit = i * bits_;
        uint64_t v = load(bit / 8);
        v = (v & ~(mask_ << (bit % 8))) | (uint64_t(uint32_t(row)) << (bit % 8));
        rtl::PutLe64(bytes_.data() + bit / 8, v);
    }
    void resize(size_t n); // the numbers beyond n dropped, new ones zero
    void widenFor(int row)
    {
        if (uint64_t(uint32_t(row)) > mask_)
            widen(row);
    }
    void widen(int row); // to the bits row needs
    void setBits(unsigned bits)
    {
        bits_ = bits;
        mask_ = (uint64_t(1) << bits) - 1;
    }
    static size_t bytesFor(size_t n, unsigned bits) { return (n * bits + 7) / 8 + 8; }
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(8, 0);
    size_t size_ = 0;
    unsigned bits_ = 1;
    uint64_t mask_ = 1;
};

} // namespace ui
