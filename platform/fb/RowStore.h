#pragma once
// The memory the rows of a data set live in: blocks that grow with the set. Large blocks lie
// on huge pages where the system offers them, so that a set of 100,000 rows is not paid for
// page by page. A row's place never moves while the store holds it; all bytes start at zero.
// A row is named by a four-byte reference (its block and its place in it), so that a list of a
// million rows does not hold a pointer per row.
//
// A data set keeps its rows packed (RowPacking): the server's message gives every text its
// declared width and every value a two-byte null indicator, so that a list of a million rows
// would hold mostly padding. A packed row has one bit per column for NULL, the fixed-width
// values one after another, the whole numbers and dates as their difference from the column's
// first value in as many bits as the column's values so far needed, and each text at its
// actual length, or, where the column's texts repeat (a customer's name on each of his
// invoices), as a reference to the text kept once in the store's dictionary of that column. A
// column whose texts do not repeat (invoice numbers) keeps them in the rows without the start
// its texts share ("RE-" of "RE-100000" on), and where the rest is a run of digits, as the
// number they write (its difference from the column's first such number) and the count of
// digits, so that leading zeros come back.
#include "platform/fb/Field.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace fb {

// where a row lies in its store
using RowRef = uint32_t;

// The distinct texts of one column, each kept once. It takes texts while they come; when it
// is full, the texts that repeated keep being found, and a column whose texts hardly repeat
// (invoice numbers: the first few thousand all different) keeps its further texts in the rows.
class TextDictionary
{
public:
    // texts it holds at most (a reference takes two bytes)
    static constexpr unsigned kMostTexts = 65535;
    // texts after which it takes no more where it found none of them again
    static constexpr unsigned kTrialTexts = 4096;
    // the text's number, the text taken in when it is new; -1 when it takes no more texts
    int intern(const uint8_t* text, unsigned length);
    // a text by its number: valid until the next intern
    const uint8_t* text(unsigned number, unsigned& length) const
    {
        length = starts_[number + 1] - starts_[number];
        return bytes_.data() + starts_[number];
    }
    unsigned size() const { return unsigned(starts_.size() - 1); }
    // the start all the texts it took share up to the number they may end in, known once it
    // is full (else empty)
    std::string_view prefix() const { return { reinterpret_cast<const char*>(prefix_.data()), prefix_.size() }; }
    // the bytes of the shared start a text begins with: all of them or none
    unsigned prefixOf(const uint8_t* text, unsigned length) const
    {
        return !prefix_.empty() && length >= prefix_.size() && std::memcmp(text, prefix_.data(), prefix_.size()) == 0
            ? unsigned(prefix_.size())
            : 0;
    }
    // the value the numbers of texts written as a shared start and digits are kept as
    // differences from: the first number kept, here given as value
    int64_t numberBase(int64_t value)
    {
        if (!numberBase_)
            numberBase_ = value;
        return *numberBase_;
    }
    int64_t numberBase() const { return numberBase_.value_or(0); }
    // bytes held (for tests)
    size_t capacity() const;

private:
    void grow();
    void findPrefix();
    std::vector<uint32_t> starts_ { 0 }; // where each text starts in bytes_, and the end
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> slots_; // hash table: text number + 1, 0 for a free slot
    std::vector<uint8_t> prefix_;
    std::optional<int64_t> numberBase_;
    size_t found_ = 0; // texts found again
    bool taking_ = true; // new texts come in
    bool finding_ = true; // texts are looked up
};

class RowStore
{
public:
    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // empties the store (rows and texts) for rows of at most this many bytes
    void reset(unsigned rowLength);
    // room for one more row of the longest length
    RowRef add() { return add(rowLength_); }
    // room for one more row of this many bytes (at most the longest length)
    RowRef add(size_t bytes);
    // a row's bytes
    uint8_t* at(RowRef row) { return blocks_[row >> kBlockBits].data + (row & kPlaceMask); }
    const uint8_t* at(RowRef row) const { return blocks_[row >> kBlockBits].data + (row & kPlaceMask); }
    // the texts kept once for the column with this text number (RowPacking's)
    TextDictionary& texts(unsigned textColumn);
    const TextDictionary& texts(unsigned textColumn) const { return texts_[textColumn]; }
    // how many texts the column with this text number keeps once
    unsigned textCount(unsigned textColumn) const { return textColumn < texts_.size() ? texts_[textColumn].size() : 0; }
    // the value the whole numbers of a column (RowPacking's whole number with this number) are
    // kept as differences from: the first value kept, here given as value
    int64_t wholeBase(unsigned wholeColumn, int64_t value);
    int64_t wholeBase(unsigned wholeColumn) const
    {
        return wholeColumn < bases_.size() ? bases_[wholeColumn].value_or(0) : 0;
    }
    // gives back the room of the last block beyond its rows, once no further rows are
    // expected (a fetch at its end): a block on huge pages holds a huge page whole as soon as
    // one row lies in it. Rows added later take that room again, page by page.
    void settle();
    // bytes of the blocks' pages the store holds (for tests)
    size_t residentBytes() const;
    // the range RowPacking writes each of a row's values in: its lowest value and the bits
    // above it, as the last row at or before it that started a frame set them
    struct Frame
    {
        const int64_t* lows = nullptr; // nullptr: no row started one
        const uint8_t* widths = nullptr;
    };
    Frame frame(RowRef row) const;
    // the frame the last rows were written in
    Frame lastFrame() const;
    // how many rows started a frame (for tests)
    size_t frameCount() const;
    // the row from which on the values are written in this frame (count values)
    void startFrame(RowRef from, const int64_t* lows, const uint8_t* widths, unsigned count);
    // exchanges the rows (and their places) and texts with another store
    void swap(RowStore& other) noexcept;
    // bytes held in blocks (for tests)
    size_t capacity() const;

    // bytes after a row that can be read with it (they belong to the next row or the block)
    static constexpr size_t kReadAhead = 8;
    // a block holds at most 8 MB; a store at most 512 blocks
    static constexpr unsigned kBlockBits = 23;
    static constexpr RowRef kPlaceMask = (RowRef(1) << kBlockBits) - 1;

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
    std::vector<TextDictionary> texts_;
    std::vector<std::optional<int64_t>> bases_;
    std::vector<RowRef> frameFrom_; // the rows that started frames
    std::vector<int64_t> lows_; // frameValues_ for each of them
    std::vector<uint8_t> widths_;
    unsigned frameValues_ = 0;
};

// The rows of a data set in their order, each by its reference. Rows fetched one after another
// lie one after another in their store: of those it keeps every 16th reference, and for the
// rows in between the bytes each lies after the row before: one byte for all of them where
// they lie evenly (rows of one length), else a byte a row, so that a list of a million rows
// takes a quarter of a megabyte to a megabyte for them. Once a row is inserted, removed or
// replaced, or a row comes that does not follow the last one in the store, it keeps a
// reference a row.
class RowIndex
{
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RowRef operator[](size_t i) const { return spread_ ? refs_[i] : followed(i); }
    void push_back(RowRef row);
    void insert(size_t at, RowRef row);
    void erase(size_t at);
    void set(size_t at, RowRef row);
    // empties the index and gives back its room
    void clear();
    void swap(RowIndex& other) noexcept;
    // bytes held (for tests)
    size_t capacity() const
    {
        return refs_.capacity() * sizeof(RowRef) + even_.capacity() + steps_.capacity()
            + uneven_.capacity() * sizeof(uint64_t) + unevenBefore_.capacity() * sizeof(uint32_t);
    }

    static constexpr size_t kStride = 16;

private:
    RowRef followed(size_t i) const; // a row's reference from the last kept one before it
    void spread(); // to a reference a row
    bool isUneven(size_t stride) const { return uneven_[stride / 64] & (uint64_t(1) << (stride % 64)); }
    std::vector<RowRef> refs_; // a row's, or every kStride-th row's while the steps are kept
    std::vector<uint8_t> even_; // each stride's step between its rows where they lie evenly
    // for each stride whose rows do not lie evenly, kStride steps: a row's bytes after the row
    // before; 0: the next block's start
    std::vector<uint8_t> steps_;
    std::vector<uint64_t> uneven_; // a bit a stride: its steps are in steps_
    std::vector<uint32_t> unevenBefore_; // uneven strides before each 64 strides
    size_t unevenCount_ = 0;
    size_t size_ = 0;
    RowRef last_ = 0; // the last row's
    bool spread_ = false; // a reference a row
};

// Packs rows of a statement's output message into a store and unpacks them again, byte for
// byte as the message held them (the padding of CHAR texts and the bytes of NULL values
// aside, which read as blanks and zeros).
//
// A packed row: the fixed-width values, then bits: for each column whether it is NULL and for
// each text whether it is a reference to the column's dictionary, the whole numbers, then
// each text's reference, or its length and flags and, where its digits are kept as their
// number, that number; then the bytes of the texts kept in the row. Each of these values is
// written as its difference from the lowest value of its frame, in the bits its frame gives
// it: a value that is the same in every row (a column without NULL) takes none. A row whose
// value lies outside its frame starts a wider one, which holds for the rows after it; rows
// find theirs by their reference.
class RowPacking
{
public:
    // for the columns of a message of messageLength bytes
    void reset(const std::vector<Column>& columns, unsigned messageLength);
    // keeps the packed form of a message row in the store
    RowRef pack(const uint8_t* message, RowStore& store);
    // the whole message row of a packed row of the store
    void unpack(const RowStore& store, RowRef row, uint8_t* message) const;
    // one column of a packed row into a message buffer (its null indicator and its value)
    void unpackColumn(const RowStore& store, RowRef row, int column, uint8_t* message) const;
    unsigned messageLength() const { return messageLength_; }
    // a number that the rows with the same text in a column share, while the store takes no
    // further texts of the column: the text's in the column's dictionary, else one for NULL,
    // the empty text and each text of one byte; -1 for a text kept in the row and for columns
    // that are no text
    int textNumber(const RowStore& store, RowRef row, int column) const;
    // the numbers textNumber gives for a column are below this
    unsigned textNumbers(const RowStore& store, int column) const;

private:
    struct Slot
    {
        unsigned offset = 0; // in the message
        unsigned nullOffset = 0;
        unsigned length = 0; // value bytes in the message (a VARCHAR's without its length word)
        // fixed values: where in the packed row; whole numbers and texts: their number
        unsigned packedOffset = 0;
        enum Kind : uint8_t { Fixed, Whole, VarChar, Char } kind = Fixed;
        uint8_t pad = ' '; // the byte a CHAR is padded with
        // a text kept in the row: its length in this many bits, then a bit for its column's
        // shared start left out, then one for the rest kept as the number its digits write
        uint8_t lengthBits = 0;
        unsigned shortened() const { return 1u << lengthBits; }
        unsigned numbered() const { return 2u << lengthBits; }
    };
    // a packed row's bytes and the frame of its values
    struct Packed
    {
        const uint8_t* bytes = nullptr;
        RowStore::Frame frame;
    };
    Packed packedRow(const RowStore& store, RowRef row) const;
    // the values' places in a frame: each column's NULL, each text's reference flag, each
    // whole number, then each text's reference and number
    size_t referenceFlag(size_t k) const { return slots_.size() + k; }
    size_t wholeValue(size_t k) const { return slots_.size() + texts_.size() + k; }
    size_t textValues() const { return wholeValue(wholes_.size()); } // where the texts' values begin
    size_t referenceValue(size_t k) const { return textValues() + 2 * k; }
    size_t numberValue(size_t k) const { return referenceValue(k) + 1; }
    // value i of a packed row at bit, which moves past it
    int64_t readValue(const Packed& row, size_t i, size_t& bit) const;
    // value i of a packed row, of the values before the texts
    int64_t valueAt(const Packed& row, size_t i) const;
    bool isNull(const Packed& row, size_t column) const { return valueAt(row, column) != 0; }
    // whether text number k of a packed row is a reference to the store's dictionary
    bool isReference(const Packed& row, size_t k) const { return valueAt(row, referenceFlag(k)) != 0; }
    // a text of a packed row: the shared start of its column left out of the row, and the rest
    // as bytes or as the number its restLength digits write
    struct Text
    {
        std::string_view start;
        const uint8_t* rest = nullptr;
        unsigned restLength = 0;
        bool numbered = false;
        uint64_t number = 0;
        unsigned length() const { return unsigned(start.size()) + restLength; }
        void copyTo(uint8_t* to) const;
    };
    // the bit where the texts of a packed row begin
    size_t textsBit(const Packed& row) const;
    // moves bit past text number k of a packed row
    void skipText(const Packed& row, size_t k, bool reference, size_t& bit) const;
    // where the bytes of the texts kept in a packed row begin
    const uint8_t* tailOf(const Packed& row) const;
    // reads text number k of a packed row at bit, its bytes kept in the row at tail, and
    // moves both past it
    Text readText(const RowStore& store, const Packed& row, size_t k, size_t& bit, const uint8_t*& tail) const;
    // text number k of a packed row
    Text textAt(const RowStore& store, const Packed& row, size_t k) const;
    static unsigned textLength(const Slot& s, const uint8_t* message);
    std::vector<Slot> slots_;
    std::vector<int> wholes_; // the whole-number slots in packed order
    std::vector<int> texts_; // the text slots in packed order
    std::vector<uint8_t> packed_; // a row being packed
    // a row being packed: each value and whether the row has it, and the frame it is written in
    std::vector<int64_t> values_;
    std::vector<uint8_t> has_;
    std::vector<int64_t> lows_;
    std::vector<uint8_t> widths_;
    std::vector<unsigned> words_; // each text's length and flags, where it is kept in the row
    std::vector<const uint8_t*> rests_; // each text's bytes kept in the row
    std::vector<unsigned> restLengths_;
    unsigned fixedEnd_ = 0; // where the bits begin in a packed row
    unsigned messageLength_ = 0;
};

} // namespace fb
