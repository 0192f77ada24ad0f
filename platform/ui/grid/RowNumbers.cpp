#include "platform/ui/grid/RowNumbers.h"

#include <algorithm>

namespace ui {

namespace {
// bytes beyond the numbers, so that the last one is read as four bytes too
size_t slackOf(unsigned width)
{
    return 4 - width;
}
} // namespace

void RowNumbers::resize(size_t n)
{
    bytes_.resize(n * width_ + slackOf(width_), 0);
    if (n > size_) // the slack byte of the old end is a number's byte now: zero
        std::fill(bytes_.begin() + long(size_ * width_), bytes_.end(), uint8_t(0));
    size_ = n;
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
    widenFor(largest);
    bytes_.assign(n * width_ + slackOf(width_), 0);
    size_ = n;
}

void RowNumbers::insert(size_t at, const int* first, const int* last)
{
    for (const int* p = first; p != last; ++p)
        widenFor(*p);
    const size_t count = size_t(last - first), end = size_;
    resize(size_ + count);
    std::memmove(bytes_.data() + (at + count) * width_, bytes_.data() + at * width_, (end - at) * width_);
    for (size_t i = 0; i < count; ++i)
        put(at + i, first[i]);
}

void RowNumbers::erase(size_t from, size_t to)
{
    std::memmove(bytes_.data() + from * width_, bytes_.data() + to * width_, (size_ - to) * width_);
    resize(size_ - (to - from));
}

void RowNumbers::clear()
{
    std::vector<uint8_t>(slackOf(3), 0).swap(bytes_);
    size_ = 0;
    width_ = 3;
    mask_ = kThreeBytes;
}

void RowNumbers::widen()
{
    std::vector<uint8_t> wide(size_ * 4, 0);
    for (size_t i = 0; i < size_; ++i) {
        const int row = (*this)[i];
        std::memcpy(wide.data() + i * 4, &row, 4);
    }
    bytes_.swap(wide);
    width_ = 4;
    mask_ = 0xFFFFFFFF;
}

} // namespace ui
