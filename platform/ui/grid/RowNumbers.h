#pragma once
// A list of row numbers (a view's rows in their order): three bytes a number while every
// number is below 2^24, four once one is not, so that the order of a million rows takes 3 MB.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ui {

class RowNumbers
{
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int operator[](size_t i) const
    {
        uint32_t v;
        std::memcpy(&v, bytes_.data() + i * width_, 4);
        return int(v & mask_);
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
    // bytes a number takes
    unsigned width() const { return width_; }
    // bytes held (for tests)
    size_t capacity() const { return bytes_.capacity(); }

private:
    void put(size_t i, int row)
    {
        // the byte after the number belongs to the next one (or the last one's slack) and stays
        std::memcpy(bytes_.data() + i * width_, &row, width_);
    }
    void resize(size_t n); // the numbers beyond n dropped, new ones zero
    void widenFor(int row)
    {
        if (width_ == 3 && uint32_t(row) > kThreeBytes)
            widen();
    }
    void widen(); // to four bytes a number
    static constexpr uint32_t kThreeBytes = 0xFFFFFF;
    // width_ bytes a number; with three bytes a number one byte more at the end, so that
    // each number is read as four bytes
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1, 0);
    size_t size_ = 0;
    unsigned width_ = 3;
    uint32_t mask_ = kThreeBytes;
};

} // namespace ui
