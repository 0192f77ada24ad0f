#include "platform/fb/RowStore.h"

#include "platform/fb/Error.h"
#include "platform/rtl/Endian.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace fb {

namespace {
constexpr size_t kFirstBlock = 32 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kMinRows = 16;
constexpr size_t kMostBlockBytes = size_t(1) << RowStore::kBlockBits;
constexpr size_t kMostBlocks = size_t(1) << (32 - RowStore::kBlockBits);
constexpr size_t kFirstSlots = 64;

size_t hashOf(const uint8_t* text, unsigned length)
{
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(text), length));
}
} // namespace

// ---------------------------------------------------------------- TextDictionary

int TextDictionary::intern(const uint8_t* text, unsigned length)
{
    if (!finding_)
        return -1;
    if (slots_.empty())
        slots_.assign(kFirstSlots, 0);
    const size_t mask = slots_.size() - 1;
    size_t at = hashOf(text, length) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const unsigned number = slots_[at] - 1;
        unsigned len = 0;
        const uint8_t* held = this->text(number, len);
        if (len == length && std::memcmp(held, text, length) == 0) {
            ++found_;
            return int(number);
        }
    }
    if (!taking_)
        return -1;
    // full, or the first texts all different (a column of numbers: among the texts of a few
    // hundred customers some come back long before): a column whose texts came back less
    // often than it holds them will hardly repeat its further texts either, and stops looking
    // them up
    if (size() == kMostTexts || (size() == kTrialTexts && found_ == 0)) {
        taking_ = false;
        findPrefix();
        if (found_ < size()) {
            finding_ = false;
            std::vector<uint32_t>().swap(slots_);
            bytes_.shrink_to_fit();
            starts_.shrink_to_fit();
        }
        return -1;
    }
    const unsigned number = size();
    bytes_.insert(bytes_.end(), text, text + length);
    starts_.push_back(uint32_t(bytes_.size()));
    slots_[at] = number + 1;
    if (size_t(size()) * 2 > slots_.size())
        grow();
    return int(number);
}

void TextDictionary::grow()
{
    std::vector<uint32_t> table(slots_.size() * 2, 0);
    const size_t mask = table.size() - 1;
    for (unsigned number = 0; number < size(); ++number) {
        unsigned len = 0;
        const uint8_t* t = text(number, len);
        size_t at = hashOf(t, len) & mask;
        while (table[at] != 0)
            at = (at + 1) & mask;
        table[at] = number + 1;
    }
    slots_.swap(table);
}

void TextDictionary::findPrefix()
{
    unsigned common = 0;
    const uint8_t* first = text(0, common);
    for (unsigned number = 1; number < size() && common > 0; ++number) {
        unsigned len = 0;
        const uint8_t* t = text(number, len);
        common = std::min(common, len);
        unsigned same = 0;
        while (same < common && t[same] == first[same])
            ++same;
        common = same;
    }
    // numbers count on: the start their texts share now ends inside a number whose leading
    // digits change later ("RE-1" of "RE-100000" to "RE-165534" before "RE-200000")
    while (common > 0 && first[common - 1] >= '0' && first[common - 1] <= '9')
        --common;
    prefix_.assign(first, first + common);
}

size_t TextDictionary::capacity() const
{
    return starts_.capacity() * sizeof(uint32_t) + bytes_.capacity() + slots_.capacity() * sizeof(uint32_t)
        + prefix_.capacity();
}

// ---------------------------------------------------------------- RowStore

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
    texts_.clear();
    bases_.clear();
    frameFrom_.clear();
    lows_.clear();
    widths_.clear();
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
    texts_.swap(other.texts_);
    bases_.swap(other.bases_);
    frameFrom_.swap(other.frameFrom_);
    lows_.swap(other.lows_);
    widths_.swap(other.widths_);
    std::swap(frameValues_, other.frameValues_);
}

RowStore::Frame RowStore::frame(RowRef row) const
{
    // rows are added at rising references
    const auto it = std::upper_bound(frameFrom_.begin(), frameFrom_.end(), row);
    if (it == frameFrom_.begin())
        return {};
    const size_t at = size_t(it - frameFrom_.begin() - 1) * frameValues_;
    return { lows_.data() + at, widths_.data() + at };
}

size_t RowStore::frameCount() const
{
    return frameFrom_.size();
}

RowStore::Frame RowStore::lastFrame() const
{
    if (frameFrom_.empty())
        return {};
    const size_t at = lows_.size() - frameValues_;
    return { lows_.data() + at, widths_.data() + at };
}

void RowStore::startFrame(RowRef from, const int64_t* lows, const uint8_t* widths, unsigned count)
{
    frameValues_ = count;
    frameFrom_.push_back(from);
    lows_.insert(lows_.end(), lows, lows + count);
    widths_.insert(widths_.end(), widths, widths + count);
}

void RowStore::settle()
{
    if (blocks_.empty() || !blocks_.back().map)
        return;
    const Block& b = blocks_.back();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t from = (used_ + page - 1) / page * page;
    if (from >= b.bytes)
        return;
    // no huge pages there any more, or the system would gather the pages back into one; the
    // pages read as zero again when rows come
    madvise(b.data + from, b.bytes - from, MADV_NOHUGEPAGE);
    madvise(b.data + from, b.bytes - from, MADV_DONTNEED);
}

size_t RowStore::residentBytes() const
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t n = 0;
    for (const Block& b : blocks_) {
        if (!b.map) {
            n += b.bytes;
            continue;
        }
        std::vector<unsigned char> in((b.bytes + page - 1) / page);
        if (mincore(b.data, b.bytes, in.data()) == 0)
            for (const unsigned char c : in)
                n += (c & 1) ? page : 0;
    }
    return n;
}

size_t RowStore::capacity() const
{
    size_t n = 0;
    for (const Block& b : blocks_)
        n += b.bytes;
    return n;
}

TextDictionary& RowStore::texts(unsigned textColumn)
{
    if (textColumn >= texts_.size())
        texts_.resize(textColumn + 1);
    return texts_[textColumn];
}

int64_t RowStore::wholeBase(unsigned wholeColumn, int64_t value)
{
    if (wholeColumn >= bases_.size())
        bases_.resize(wholeColumn + 1);
    if (!bases_[wholeColumn])
        bases_[wholeColumn] = value;
    return *bases_[wholeColumn];
}

RowRef RowStore::add(size_t length)
{
    length = std::max<size_t>(length, 1);
    if (blocks_.empty() || used_ + length > blocks_.back().bytes) {
        // most sets fit the first small block; a larger one goes on to eight times that, then
        // to blocks of huge pages, each twice the last up to a few huge pages
        // (a set of one wide row, a lookup's, takes no more than that row)
        static constexpr size_t kSteps[] = { kFirstBlock, 8 * kFirstBlock, kHugePage, 2 * kHugePage, 4 * kHugePage };
        static_assert(4 * kHugePage <= kMostBlockBytes);
        size_t bytes = kSteps[std::min(blocks_.size(), std::size(kSteps) - 1)];
        bytes = std::max(bytes, (blocks_.empty() ? 1 : kMinRows) * std::max<size_t>(rowLength_, length));
        bytes = std::max(std::min(bytes, kMostBlockBytes), length);
        if (bytes > kMostBlockBytes)
            throw Error(QStringLiteral("a row of %1 bytes is too long to keep").arg(length));
        if (blocks_.size() == kMostBlocks)
            throw Error(
                QStringLiteral("a data set keeps at most %1 MB of rows").arg(kMostBlocks * kMostBlockBytes >> 20));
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
            // zeroed row by row as the rows are taken; the bytes after the last row are read
            // with it (a mapped block has a page and more after its end)
            b.data = new uint8_t[bytes + kReadAhead];
        }
        b.bytes = bytes;
        blocks_.push_back(b);
        used_ = 0;
    }
    const RowRef row = RowRef((blocks_.size() - 1) << kBlockBits) | RowRef(used_);
    if (!blocks_.back().map)
        std::memset(blocks_.back().data + used_, 0, length);
    used_ += length;
    return row;
}

// ---------------------------------------------------------------- RowIndex

RowRef RowIndex::followed(size_t i) const
{
    const size_t stride = i / kStride, n = i % kStride;
    RowRef row = refs_[stride];
    if (n == 0)
        return row;
    if (!isUneven(stride))
        return row + RowRef(n * even_[stride]);
    const uint64_t below = uneven_[stride / 64] & ((uint64_t(1) << (stride % 64)) - 1);
    const size_t rank = unevenBefore_[stride / 64] + size_t(std::popcount(below));
    const uint8_t* step = steps_.data() + rank * kStride + 1;
    if (!std::memchr(step, 0, n)) { // all in one block
        unsigned sum = 0;
        for (size_t k = 0; k < n; ++k)
            sum += step[k];
        return row + sum;
    }
    for (size_t k = 0; k < n; ++k)
        row = step[k] ? row + step[k] : ((row >> RowStore::kBlockBits) + 1) << RowStore::kBlockBits;
    return row;
}

void RowIndex::push_back(RowRef row)
{
    int step = -1; // bytes after the last row; 0: the next block's start
    if (!spread_ && size_ > 0) {
        const RowRef block = row >> RowStore::kBlockBits, lastBlock = last_ >> RowStore::kBlockBits;
        if (block == lastBlock && row > last_ && row - last_ <= UINT8_MAX)
            step = int(row - last_);
        else if (block == lastBlock + 1 && (row & RowStore::kPlaceMask) == 0)
            step = 0;
        else
            spread();
    }
    const size_t stride = size_ / kStride, n = size_ % kStride;
    if (spread_) {
        refs_.push_back(row);
    } else if (n == 0) {
        refs_.push_back(row);
        even_.push_back(0);
        if (stride % 64 == 0) {
            uneven_.push_back(0);
            unevenBefore_.push_back(uint32_t(unevenCount_));
        }
    } else if (isUneven(stride)) {
        steps_.push_back(uint8_t(step));
    } else if (step > 0 && (n == 1 || step == even_[stride])) {
        even_[stride] = uint8_t(step);
    } else { // its steps from here on one by one
        uneven_[stride / 64] |= uint64_t(1) << (stride % 64);
        ++unevenCount_;
        steps_.push_back(0); // the first row's: none
        steps_.insert(steps_.end(), n - 1, even_[stride]);
        steps_.push_back(uint8_t(step));
    }
    last_ = row;
    ++size_;
}

void RowIndex::spread()
{
    if (spread_)
        return;
    std::vector<RowRef> all(size_);
    for (size_t i = 0; i < size_; ++i)
        all[i] = followed(i);
    refs_.swap(all);
    std::vector<uint8_t>().swap(even_);
    std::vector<uint8_t>().swap(steps_);
    std::vector<uint64_t>().swap(uneven_);
    std::vector<uint32_t>().swap(unevenBefore_);
    unevenCount_ = 0;
    spread_ = true;
}

void RowIndex::insert(size_t at, RowRef row)
{
    if (at == size_) {
        push_back(row);
        return;
    }
    spread();
    refs_.insert(refs_.begin() + long(at), row);
    ++size_;
}

void RowIndex::erase(size_t at)
{
    spread();
    refs_.erase(refs_.begin() + long(at));
    --size_;
    if (size_ > 0)
        last_ = refs_.back();
}

void RowIndex::set(size_t at, RowRef row)
{
    spread();
    refs_[at] = row;
    if (at + 1 == size_)
        last_ = row;
}

void RowIndex::clear()
{
    std::vector<RowRef>().swap(refs_);
    std::vector<uint8_t>().swap(even_);
    std::vector<uint8_t>().swap(steps_);
    std::vector<uint64_t>().swap(uneven_);
    std::vector<uint32_t>().swap(unevenBefore_);
    unevenCount_ = 0;
    size_ = 0;
    last_ = 0;
    spread_ = false;
}

void RowIndex::swap(RowIndex& other) noexcept
{
    refs_.swap(other.refs_);
    even_.swap(other.even_);
    steps_.swap(other.steps_);
    uneven_.swap(other.uneven_);
    unevenBefore_.swap(other.unevenBefore_);
    std::swap(unevenCount_, other.unevenCount_);
    std::swap(size_, other.size_);
    std::swap(last_, other.last_);
    std::swap(spread_, other.spread_);
}

// ---------------------------------------------------------------- RowPacking

namespace {

bool nullIn(const uint8_t* message, unsigned nullOffset)
{
    int16_t n;
    std::memcpy(&n, message + nullOffset, 2);
    return n != 0;
}

// the bytes a text's length took in the server's row where its column is no longer than
// 255 bytes, else two: a text longer than a reference is kept once where it repeats
unsigned lengthBytes(unsigned columnLength)
{
    return columnLength > 255 ? 2 : 1;
}

// a reference to a text of the dictionary stood for two bytes
constexpr unsigned kReferenceBytes = 2;
// the bits a whole number, a reference or a number of digits takes at most
constexpr unsigned kMostValueBits = 64;

// whole numbers and dates: small values, positive or negative, in few bits
bool isWhole(const Column& c)
{
    switch (c.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Numeric:
    case FieldType::Date:
        return c.length == 2 || c.length == 4 || c.length == 8;
    default:
        return false;
    }
}

int64_t wholeIn(const uint8_t* p, unsigned length)
{
    switch (length) {
    case 2: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

void putWhole(int64_t v, uint8_t* p, unsigned length)
{
    switch (length) {
    case 2: {
        const auto w = int16_t(v);
        std::memcpy(p, &w, 2);
        break;
    }
    case 4: {
        const auto w = int32_t(v);
        std::memcpy(p, &w, 4);
        break;
    }
    default:
        std::memcpy(p, &v, 8);
    }
}

// a value as its difference from a base and back, wrapping where it overflows
int64_t differenceOf(int64_t value, int64_t base)
{
    return int64_t(uint64_t(value) - uint64_t(base));
}

int64_t valueOf(int64_t difference, int64_t base)
{
    return int64_t(uint64_t(difference) + uint64_t(base));
}

// the number a run of at most kMostDigits digits writes, if the text is one
constexpr unsigned kMostDigits = 18; // below 2^63 whatever they are
std::optional<uint64_t> numberIn(const uint8_t* text, unsigned length)
{
    if (length == 0 || length > kMostDigits)
        return std::nullopt;
    uint64_t n = 0;
    for (unsigned i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// the lowest `width` bits of v into zeroed bytes at bit, which moves past them
void putBits(uint8_t* to, size_t& bit, uint64_t v, unsigned width)
{
    while (width > 0) {
        const unsigned at = unsigned(bit % 8), take = std::min(width, 8 - at);
        to[bit / 8] |= uint8_t((v & ((1u << take) - 1)) << at);
        v >>= take;
        bit += take;
        width -= take;
    }
}

// `width` bits at bit, which moves past them
uint64_t getBits(const uint8_t* from, size_t& bit, unsigned width)
{
    // the eight bytes from the value's first: a row of a store can be read past its end
    if (width <= 64 - 7) {
        const uint64_t v = (rtl::GetLe64(from + bit / 8) >> (bit % 8)) & ((uint64_t(1) << width) - 1);
        bit += width;
        return v;
    }
    uint64_t v = 0;
    for (unsigned got = 0; got < width;) {
        const unsigned at = unsigned(bit % 8), take = std::min(width - got, 8 - at);
        v |= uint64_t((from[bit / 8] >> at) & ((1u << take) - 1)) << got;
        got += take;
        bit += take;
    }
    return v;
}

// the bits above low that a value v needs, in a frame that holds values from low on
unsigned bitsAbove(int64_t low, int64_t v)
{
    return unsigned(std::bit_width(uint64_t(v) - uint64_t(low)));
}

// whether v lies in the frame of its lowest value and width
bool inFrame(int64_t low, unsigned width, int64_t v)
{
    return width >= kMostValueBits || (v >= low && bitsAbove(low, v) <= width);
}

// the highest value of a frame
int64_t highest(int64_t low, unsigned width)
{
    if (width >= kMostValueBits)
        return INT64_MAX;
    const uint64_t above = (uint64_t(1) << width) - 1;
    return uint64_t(INT64_MAX) - uint64_t(low) < above ? INT64_MAX : valueOf(int64_t(above), low);
}

// widens a frame to hold v as well as its values: upwards to the bits v needs, downwards to
// twice the range that needs, so that values that keep falling (a list in descending order)
// start a frame only each time they have fallen as far again
void widenFrame(int64_t& low, uint8_t& width, int64_t v)
{
    const int64_t high = highest(low, width);
    if (v > high) {
        width = uint8_t(bitsAbove(low, v));
        return;
    }
    const unsigned bits = std::min(bitsAbove(v, high) + 1, kMostValueBits);
    width = uint8_t(bits);
    if (bits >= kMostValueBits) {
        low = v;
        return;
    }
    const __int128 lowest = __int128(high) - ((__int128(1) << bits) - 1);
    low = lowest < INT64_MIN ? INT64_MIN : int64_t(lowest);
}

} // namespace

void RowPacking::reset(const std::vector<Column>& columns, unsigned messageLength)
{
    slots_.clear();
    wholes_.clear();
    texts_.clear();
    messageLength_ = messageLength;
    unsigned fixed = 0;
    for (const Column& c : columns) {
        Slot s;
        s.offset = c.offset;
        s.nullOffset = c.nullOffset;
        s.length = c.length;
        if (c.type == FieldType::VarChar) {
            s.kind = Slot::VarChar; // the text's bytes follow its two-byte length
        } else if (c.type == FieldType::Char) {
            s.kind = Slot::Char;
            s.pad = c.charSet == 1 ? 0 : ' '; // OCTETS pads with zeros
        } else if (isWhole(c)) {
            s.kind = Slot::Whole;
        }
        if (s.kind == Slot::Whole) {
            s.packedOffset = unsigned(wholes_.size());
            wholes_.push_back(int(slots_.size()));
        } else if (s.kind == Slot::Fixed) {
            s.packedOffset = fixed;
            fixed += s.length;
        } else {
            s.packedOffset = unsigned(texts_.size());
            texts_.push_back(int(slots_.size()));
            s.lengthBits = uint8_t(std::bit_width(s.length));
        }
        slots_.push_back(s);
    }
    fixedEnd_ = fixed;
    // the fixed values, each value at its widest, and the bytes of each text
    const size_t values = slots_.size() + 3 * texts_.size() + wholes_.size();
    size_t longestBits = values * kMostValueBits, textBytes = 0;
    for (const int t : texts_) {
        longestBits += slots_[size_t(t)].lengthBits + 2u;
        textBytes += slots_[size_t(t)].length;
    }
    packed_.assign(std::max<size_t>(fixedEnd_ + (longestBits + 7) / 8 + textBytes, 1), 0);
    values_.assign(values, 0);
    has_.assign(values, 0);
    lows_.assign(values, 0);
    widths_.assign(values, 0);
    words_.assign(texts_.size(), 0);
    rests_.assign(texts_.size(), nullptr);
    restLengths_.assign(texts_.size(), 0);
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

RowRef RowPacking::pack(const uint8_t* message, RowStore& store)
{
    // the frame the rows before were written in; the first row starts one at its own values
    const RowStore::Frame last = store.lastFrame();
    if (last.lows) {
        std::copy(last.lows, last.lows + lows_.size(), lows_.begin());
        std::copy(last.widths, last.widths + widths_.size(), widths_.begin());
    } else {
        std::fill(lows_.begin(), lows_.end(), 0);
        std::fill(widths_.begin(), widths_.end(), uint8_t(0));
    }
    std::fill(has_.begin(), has_.end(), uint8_t(0));
    const auto take = [&](size_t i, int64_t v) {
        values_[i] = v;
        has_[i] = 1;
    };
    // the bits a value takes in the frame, widened where it lies outside
    const auto bitsFor = [&](size_t i, int64_t v) -> unsigned {
        if (!last.lows)
            return 0;
        int64_t low = lows_[i];
        uint8_t width = widths_[i];
        if (!inFrame(low, width, v))
            widenFrame(low, width, v);
        return width;
    };
    for (size_t i = 0; i < slots_.size(); ++i)
        take(i, nullIn(message, slots_[i].nullOffset) ? 1 : 0);
    for (size_t k = 0; k < wholes_.size(); ++k) {
        const Slot& s = slots_[size_t(wholes_[k])];
        if (!nullIn(message, s.nullOffset)) {
            const int64_t v = wholeIn(message + s.offset, s.length);
            take(wholeValue(k), differenceOf(v, store.wholeBase(unsigned(k), v)));
        }
    }
    size_t tailBytes = 0;
    for (size_t k = 0; k < texts_.size(); ++k) {
        const Slot& s = slots_[size_t(texts_[k])];
        const unsigned len = nullIn(message, s.nullOffset) ? 0 : textLength(s, message);
        const uint8_t* text = message + s.offset + (s.kind == Slot::VarChar ? 2 : 0);
        take(referenceFlag(k), 0);
        rests_[k] = text;
        restLengths_[k] = len;
        words_[k] = len;
        // a text longer than a reference is kept once in the column's dictionary, or in the
        // row without the start its column's texts share
        if (lengthBytes(s.length) + len <= kReferenceBytes) {
            tailBytes += len;
            continue;
        }
        TextDictionary& texts = store.texts(unsigned(k));
        if (const int number = texts.intern(text, len); number >= 0) {
            take(referenceFlag(k), 1);
            take(referenceValue(k), number);
            continue;
        }
        const unsigned start = texts.prefixOf(text, len);
        const unsigned shortened = start ? s.shortened() : 0u;
        // the rest a run of digits (a document's number): their number, where it takes fewer
        // bits than they do
        if (const auto number = numberIn(text + start, len - start)) {
            const int64_t value = int64_t(*number);
            const int64_t difference = differenceOf(value, texts.numberBase(value));
            if (bitsFor(numberValue(k), difference) < 8 * (len - start)) {
                take(numberValue(k), difference);
                words_[k] = (len - start) | shortened | s.numbered();
                restLengths_[k] = 0;
                continue;
            }
        }
        words_[k] = (len - start) | shortened;
        rests_[k] = text + start;
        restLengths_[k] = len - start;
        tailBytes += len - start;
    }
    // the frame: the first row's values, else widened where a value lies outside
    bool newFrame = !last.lows;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (!has_[i])
            continue;
        if (!last.lows) {
            lows_[i] = values_[i];
        } else if (!inFrame(lows_[i], widths_[i], values_[i])) {
            widenFrame(lows_[i], widths_[i], values_[i]);
            newFrame = true;
        }
    }
    size_t bits = 0;
    for (size_t i = 0; i < textValues(); ++i)
        bits += widths_[i];
    for (size_t k = 0; k < texts_.size(); ++k) {
        if (values_[referenceFlag(k)])
            bits += widths_[referenceValue(k)];
        else
            bits += slots_[size_t(texts_[k])].lengthBits + 2u
                + ((words_[k] & slots_[size_t(texts_[k])].numbered()) ? widths_[numberValue(k)] : 0u);
    }
    const size_t headBytes = fixedEnd_ + (bits + 7) / 8;
    uint8_t* out = packed_.data();
    std::memset(out, 0, headBytes);
    for (const Slot& s : slots_)
        if (s.kind == Slot::Fixed && !nullIn(message, s.nullOffset))
            std::memcpy(out + s.packedOffset, message + s.offset, s.length);
    size_t bit = size_t(fixedEnd_) * 8;
    // a value the row has not (a NULL's number) is written as its frame's lowest
    const auto put
        = [&](size_t i) { putBits(out, bit, has_[i] ? uint64_t(values_[i]) - uint64_t(lows_[i]) : 0, widths_[i]); };
    for (size_t i = 0; i < textValues(); ++i)
        put(i);
    uint8_t* tail = out + headBytes;
    for (size_t k = 0; k < texts_.size(); ++k) {
        const Slot& s = slots_[size_t(texts_[k])];
        if (values_[referenceFlag(k)]) {
            put(referenceValue(k));
            continue;
        }
        putBits(out, bit, words_[k], s.lengthBits + 2u);
        if (words_[k] & s.numbered())
            put(numberValue(k));
        if (restLengths_[k]) {
            std::memcpy(tail, rests_[k], restLengths_[k]);
            tail += restLengths_[k];
        }
    }
    const size_t size = headBytes + tailBytes;
    const RowRef row = store.add(size);
    std::memcpy(store.at(row), out, size);
    if (newFrame)
        store.startFrame(row, lows_.data(), widths_.data(), unsigned(values_.size()));
    return row;
}

RowPacking::Packed RowPacking::packedRow(const RowStore& store, RowRef row) const
{
    Packed p;
    p.bytes = store.at(row);
    p.frame = store.frame(row);
    return p;
}

int64_t RowPacking::readValue(const Packed& row, size_t i, size_t& bit) const
{
    return valueOf(int64_t(getBits(row.bytes, bit, row.frame.widths[i])), row.frame.lows[i]);
}

int64_t RowPacking::valueAt(const Packed& row, size_t i) const
{
    size_t bit = size_t(fixedEnd_) * 8;
    for (size_t j = 0; j < i; ++j)
        bit += row.frame.widths[j];
    return readValue(row, i, bit);
}

void RowPacking::Text::copyTo(uint8_t* to) const
{
    if (!start.empty())
        std::memcpy(to, start.data(), start.size());
    if (numbered) {
        uint64_t n = number;
        for (unsigned i = restLength; i-- > 0; n /= 10)
            to[start.size() + i] = uint8_t('0' + n % 10);
    } else if (restLength) {
        std::memcpy(to + start.size(), rest, restLength);
    }
}

size_t RowPacking::textsBit(const Packed& row) const
{
    size_t bit = size_t(fixedEnd_) * 8;
    for (size_t i = 0; i < textValues(); ++i)
        bit += row.frame.widths[i];
    return bit;
}

void RowPacking::skipText(const Packed& row, size_t k, bool reference, size_t& bit) const
{
    if (reference) {
        bit += row.frame.widths[referenceValue(k)];
        return;
    }
    const Slot& s = slots_[size_t(texts_[k])];
    const auto word = unsigned(getBits(row.bytes, bit, s.lengthBits + 2u));
    if (word & s.numbered())
        bit += row.frame.widths[numberValue(k)];
}

const uint8_t* RowPacking::tailOf(const Packed& row) const
{
    size_t bit = textsBit(row);
    for (size_t k = 0; k < texts_.size(); ++k)
        skipText(row, k, isReference(row, k), bit);
    return row.bytes + (bit + 7) / 8;
}

RowPacking::Text RowPacking::readText(
    const RowStore& store, const Packed& row, size_t k, size_t& bit, const uint8_t*& tail) const
{
    Text t;
    if (isReference(row, k)) {
        const auto number = unsigned(readValue(row, referenceValue(k), bit));
        t.rest = store.texts(unsigned(k)).text(number, t.restLength);
        return t;
    }
    const Slot& s = slots_[size_t(texts_[k])];
    const auto word = unsigned(getBits(row.bytes, bit, s.lengthBits + 2u));
    if (word & s.shortened())
        t.start = store.texts(unsigned(k)).prefix();
    t.restLength = word & (s.shortened() - 1);
    if (word & s.numbered()) {
        const int64_t difference = readValue(row, numberValue(k), bit);
        t.numbered = true;
        t.number = uint64_t(valueOf(difference, store.texts(unsigned(k)).numberBase()));
        return t;
    }
    t.rest = tail;
    tail += t.restLength;
    return t;
}

RowPacking::Text RowPacking::textAt(const RowStore& store, const Packed& row, size_t k) const
{
    const uint8_t* tail = tailOf(row);
    size_t bit = textsBit(row);
    for (size_t j = 0;; ++j) {
        const Text t = readText(store, row, j, bit, tail);
        if (j == k)
            return t;
    }
}

int RowPacking::textNumber(const RowStore& store, RowRef ref, int column) const
{
    const Slot& s = slots_[size_t(column)];
    if (s.kind != Slot::VarChar && s.kind != Slot::Char)
        return -1;
    // after the dictionary's texts: NULL, the empty text and the texts of one byte
    const int kept = int(store.textCount(s.packedOffset));
    const Packed row = packedRow(store, ref);
    if (isNull(row, size_t(column)))
        return kept;
    if (isReference(row, s.packedOffset)) {
        size_t bit = textsBit(row);
        for (size_t k = 0; k < s.packedOffset; ++k)
            skipText(row, k, isReference(row, k), bit);
        return int(readValue(row, referenceValue(s.packedOffset), bit));
    }
    const Text t = textAt(store, row, s.packedOffset);
    if (t.length() > 1)
        return -1;
    uint8_t byte = 0;
    t.copyTo(&byte);
    return kept + 1 + int(t.length()) + byte;
}

unsigned RowPacking::textNumbers(const RowStore& store, int column) const
{
    const Slot& s = slots_[size_t(column)];
    return s.kind == Slot::VarChar || s.kind == Slot::Char ? store.textCount(s.packedOffset) + 2 + 256 : 0;
}

void RowPacking::unpackColumn(const RowStore& store, RowRef ref, int column, uint8_t* message) const
{
    const Slot& s = slots_[size_t(column)];
    const Packed row = packedRow(store, ref);
    const bool null = isNull(row, size_t(column));
    const int16_t indicator = null ? -1 : 0;
    std::memcpy(message + s.nullOffset, &indicator, 2);
    switch (s.kind) {
    case Slot::Fixed:
        if (null)
            std::memset(message + s.offset, 0, s.length);
        else
            std::memcpy(message + s.offset, row.bytes + s.packedOffset, s.length);
        break;
    case Slot::Whole: {
        const int64_t v = valueAt(row, wholeValue(s.packedOffset));
        putWhole(null ? 0 : valueOf(v, store.wholeBase(s.packedOffset)), message + s.offset, s.length);
        break;
    }
    case Slot::VarChar: {
        const Text text = textAt(store, row, s.packedOffset);
        const unsigned len = text.length();
        const uint16_t word = uint16_t(len);
        std::memcpy(message + s.offset, &word, 2);
        text.copyTo(message + s.offset + 2);
        std::memset(message + s.offset + 2 + len, 0, s.length - len);
        break;
    }
    case Slot::Char: {
        const Text text = textAt(store, row, s.packedOffset);
        const unsigned len = text.length();
        text.copyTo(message + s.offset);
        std::memset(message + s.offset + len, null ? 0 : s.pad, s.length - len);
        break;
    }
    }
}

void RowPacking::unpack(const RowStore& store, RowRef ref, uint8_t* message) const
{
    const Packed row = packedRow(store, ref);
    std::memset(message, 0, messageLength_);
    size_t bit = size_t(fixedEnd_) * 8;
    // the null indicators first: the values after them read them
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (readValue(row, i, bit) != 0) {
            const int16_t indicator = -1;
            std::memcpy(message + s.nullOffset, &indicator, 2);
        } else if (s.kind == Slot::Fixed) {
            std::memcpy(message + s.offset, row.bytes + s.packedOffset, s.length);
        }
    }
    // the whole numbers and the texts in their packed order
    for (size_t k = 0; k < texts_.size(); ++k)
        readValue(row, referenceFlag(k), bit);
    for (size_t k = 0; k < wholes_.size(); ++k) {
        const size_t column = size_t(wholes_[k]);
        const int64_t v = readValue(row, wholeValue(k), bit);
        if (!nullIn(message, slots_[column].nullOffset))
            putWhole(valueOf(v, store.wholeBase(unsigned(k))), message + slots_[column].offset, slots_[column].length);
    }
    const uint8_t* tail = tailOf(row);
    for (size_t k = 0; k < texts_.size(); ++k) {
        const size_t column = size_t(texts_[k]);
        const Slot& s = slots_[column];
        const Text text = readText(store, row, k, bit, tail);
        const unsigned len = text.length();
        if (s.kind == Slot::VarChar) {
            const uint16_t word = uint16_t(len);
            std::memcpy(message + s.offset, &word, 2);
            text.copyTo(message + s.offset + 2);
        } else {
            text.copyTo(message + s.offset);
            if (!nullIn(message, s.nullOffset))
                std::memset(message + s.offset + len, s.pad, s.length - len);
        }
    }
}

} // namespace fb
