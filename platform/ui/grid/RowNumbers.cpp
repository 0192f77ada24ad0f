/*
 * Packs the numbers bit by bit into a byte vector, all with one common width. That width grows
 * when a larger number arrives and shrinks only through clear() or assignZeros().
 */
#include "platform/ui/grid/RowNumbers.h"

#include <algorithm>
#include <bit>

namespace ui {

void RowNumbers::resize(size_t n)
{
    const size_t old = size_;
    size_ = n;
    bytes_.resize(bytesFor(n, bits_), 0);
    for (size_t i = old; i < n; ++i) // the bits of the old end may hold a number taken out
        put(i, 0);
}

void RowNumbers::assignInOrder(size_t n)
{
    assignZeros(n, n > 0 ? int(n - 1) : 0);
    for (size_t i = 0; i < n; ++i)
        put(i, int(i));
}

void RowNumbers::assignZeros(size_t n, int largest)
{
    clear();
    // The largest number 4 takes 3 bits; 0 would take none, hence the minimum of one.
    setBits(std::max(1u, unsigned(std::bit_width(uint32_t(largest)))));
    bytes_.assign(bytesFor(n, bits_), 0);
    size_ = n;
}

void RowNumbers::insert(size_t at, const int* first, const int* last)
{
    // Widened before anything moves, because put() does not check the width and a larger number
    // would spill into its neighbour.
    for (const int* p = first; p != last; ++p)
        widenFor(*p);
    const size_t count = size_t(last - first), end = size_;
    resize(size_ + count);
    // From the back, so that no number is overwritten before it has moved.
    for (size_t i = end; i-- > at;)
        put(i + count, (*this)[i]);
    for (size_t i = 0; i < count; ++i)
        put(at + i, first[i]);
}

void RowNumbers::erase(size_t from, size_t to)
{
    for (size_t i = to; i < size_; ++i)
        put(from + i - to, (*this)[i]);
    resize(size_ - (to - from));
}

void RowNumbers::clear()
{
    // The swap frees the old memory, which a plain clear of the vector would keep.
    std::vector<uint8_t>(8, 0).swap(bytes_);
    size_ = 0;
    setBits(1);
}

void RowNumbers::widen(int row)
{
    RowNumbers wide;
    wide.setBits(unsigned(std::bit_width(uint32_t(row))));
    wide.bytes_.assign(bytesFor(size_, wide.bits_), 0);
    wide.size_ = size_;
    for (size_t i = 0; i < size_; ++i)
        wide.put(i, (*this)[i]);
    bytes_.swap(wide.bytes_);
    // Set only now, as reading the old numbers above needs the old width.
    setBits(wide.bits_);
}

} // namespace ui
