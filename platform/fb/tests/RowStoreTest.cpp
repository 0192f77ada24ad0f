// The memory of a data set's rows: rows keep their place and contents while the store
// grows through small blocks into huge-page blocks, and start at zero; packed rows give back
// the message they were packed from, with repeated texts kept once per column.
#include "platform/fb/RowStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(FbRowStore, RowsKeepTheirPlaceAcrossBlocksAndStartAtZero)
{
    for (const unsigned length : { 8u, 120u, 40000u }) {
        fb::RowStore store;
        store.reset(length);
        const int n = length < 1000 ? 200000 : 400; // well into the blocks of huge pages
        std::vector<fb::RowRef> rows;
        for (int i = 0; i < n; ++i) {
            const fb::RowRef ref = store.add();
            uint8_t* r = store.at(ref);
            ASSERT_TRUE(std::all_of(r, r + length, [](uint8_t b) { return b == 0; })) << length << " row " << i;
            std::memset(r, i & 0xff, length);
            rows.push_back(ref);
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(store.at(rows[size_t(i)])[0], uint8_t(i & 0xff)) << length << " row " << i;
            ASSERT_EQ(store.at(rows[size_t(i)])[length - 1], uint8_t(i & 0xff)) << length << " row " << i;
        }
        EXPECT_GE(store.capacity(), size_t(n) * length);
        // emptied, it starts small again with zeroed rows: a set of one row (a lookup's)
        // takes a small block, or that row alone where it is wider
        store.reset(length);
        EXPECT_EQ(store.capacity(), 0u);
        const uint8_t* again = store.at(store.add());
        EXPECT_TRUE(std::all_of(again, again + length, [](uint8_t b) { return b == 0; }));
        EXPECT_LE(store.capacity(), std::max<size_t>(32 * 1024, length));
    }
}

// A store whose rows are all in holds the pages of its rows, not the rest of its last block
// (a huge page is held whole as soon as a row lies in it); rows added after that start at
// zero and keep their bytes like the others, in a last block filled a little, about half and
// up to its last page.
TEST(FbRowStore, SettledStoreHoldsOnlyThePagesOfItsRows)
{
    struct Case
    {
        const char* name;
        size_t lastBlockBytes; // bytes of rows in the last block (of 4 MB)
    };
    const Case cases[] = { { "a row in the last block", 100 }, { "about half of it", 2 * 1024 * 1024 + 3000 },
        { "all but a page", 4 * 1024 * 1024 - 4096 } };
    constexpr unsigned kLength = 100;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (const Case& k : cases) {
        fb::RowStore store;
        store.reset(kLength);
        // the first blocks: 32 KB, 256 KB, 2 MB; then a block of 4 MB
        const size_t before = 32 * 1024 + 256 * 1024 + 2 * 1024 * 1024;
        std::vector<fb::RowRef> rows;
        for (size_t bytes = 0; bytes < before + k.lastBlockBytes; bytes += kLength) {
            rows.push_back(store.add());
            std::memset(store.at(rows.back()), int(rows.size() & 0xff), kLength);
        }
        ASSERT_EQ(rows.back() >> fb::RowStore::kBlockBits, 3u) << k.name;
        store.settle();
        const size_t used = before + k.lastBlockBytes + kLength;
        EXPECT_LE(store.residentBytes(), used + 2 * page) << k.name;
        for (int i = 0; i < 2000; ++i) { // on into the room given back, and past it
            rows.push_back(store.add());
            uint8_t* r = store.at(rows.back());
            ASSERT_TRUE(std::all_of(r, r + kLength, [](uint8_t b) { return b == 0; })) << k.name << ", row " << i;
            std::memset(r, int(rows.size() & 0xff), kLength);
        }
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(store.at(rows[i])[kLength - 1], uint8_t((i + 1) & 0xff)) << k.name << ", row " << i;
    }
}

// A data set's row index gives back each row's reference in its order: rows that follow each
// other in the store and its blocks take a byte each, rows of one length (the length changing
// now and then) a byte for every 16 and their reference, a row too long for a step, rows that
// come in another order and rows inserted, removed and replaced take a reference each.
TEST(FbRowIndex, GivesBackEachRowsReferenceInItsOrder)
{
    enum Edit { None, Reversed, Edited, Appended };
    struct Case
    {
        const char* name;
        size_t longRow; // the row that takes 256 bytes (none: past the rows)
        Edit edit;
        bool compact; // a byte a row and a reference every few rows
        size_t evenLength = 0; // the rows' length, one more from every 997th row on (0: 1 to 255 bytes)
    };
    constexpr size_t kRows = 40000; // some 5 MB: rows in four blocks
    const std::vector<Case> cases = {
        { "rows of 1 to 255 bytes across blocks", kRows, None, true },
        { "rows of one length across blocks", kRows, None, true, 100 },
        { "rows of one length after the reverse of their order", kRows, Reversed, false, 100 },
        { "rows added at the end after them", kRows, Appended, true },
        { "a row of 256 bytes among them", 5000, None, false },
        { "rows in the reverse of their order in the store", kRows, Reversed, false },
        { "rows inserted, removed and replaced", kRows, Edited, false },
    };
    for (const Case& k : cases) {
        fb::RowStore store;
        store.reset(256);
        std::vector<fb::RowRef> refs;
        for (size_t i = 0; i < kRows; ++i)
            refs.push_back(store.add(i == k.longRow ? 256 : k.evenLength ? k.evenLength + i / 997 : 1 + i * 7 % 255));
        ASSERT_GE(refs.back() >> fb::RowStore::kBlockBits, 3u) << k.name;
        if (k.edit == Reversed)
            std::reverse(refs.begin(), refs.end());
        fb::RowIndex index;
        for (const fb::RowRef r : refs)
            index.push_back(r);
        if (k.edit == Appended)
            for (size_t i = 0; i < 100; ++i) {
                refs.push_back(store.add(10));
                index.insert(index.size(), refs.back());
            }
        if (k.edit == Edited) {
            const auto edit = [&](size_t at, int what) {
                if (what == 0) {
                    refs.insert(refs.begin() + long(at), store.add(10));
                    index.insert(at, refs[at]);
                } else if (what == 1) {
                    refs.erase(refs.begin() + long(at));
                    index.erase(at);
                } else {
                    refs[at] = store.add(20);
                    index.set(at, refs[at]);
                }
            };
            edit(0, 2);
            // a reference a row from here, the steps given back
            EXPECT_LT(index.capacity(), refs.size() * (sizeof(fb::RowRef) + 1)) << k.name;
            edit(100, 0);
            edit(7, 1);
            edit(refs.size() - 1, 2);
            edit(refs.size() - 1, 1);
            edit(refs.size(), 0);
        }
        ASSERT_EQ(index.size(), refs.size()) << k.name;
        for (size_t i = 0; i < refs.size(); ++i)
            ASSERT_EQ(index[i], refs[i]) << k.name << ", row " << i;
        if (k.compact && k.evenLength) { // about a reference and a byte for every 16 rows, twice for room to grow
            EXPECT_LT(index.capacity(), 2 * refs.size() * (sizeof(fb::RowRef) + 2) / fb::RowIndex::kStride) << k.name;
        } else if (k.compact) {
            EXPECT_LT(index.capacity(), refs.size() * sizeof(fb::RowRef)) << k.name;
        } else {
            EXPECT_GE(index.capacity(), refs.size() * sizeof(fb::RowRef)) << k.name;
        }
        index.clear();
        EXPECT_EQ(index.capacity(), 0u) << k.name;
    }
}

// a message as the server lays it out: values and two-byte null indicators
struct Message
{
    std::vector<fb::Column> columns;
    unsigned length = 0;

    void add(fb::FieldType type, unsigned length, unsigned charSet = 0)
    {
        fb::Column c;
        c.type = type;
        c.length = length;
        c.charSet = charSet;
        c.offset = this->length;
        const unsigned bytes = slotBytes(c);
        c.nullOffset = c.offset + bytes + (bytes & 1);
        this->length = c.nullOffset + 2;
        columns.push_back(c);
    }
    // a VARCHAR's text follows its two-byte length
    static unsigned slotBytes(const fb::Column& c) { return c.length + (c.type == fb::FieldType::VarChar ? 2 : 0); }
    std::vector<uint8_t> row() const { return std::vector<uint8_t>((length + 7) & ~7u, 0); }
    static void setNull(std::vector<uint8_t>& row, const fb::Column& c)
    {
        const int16_t n = -1;
        std::memcpy(row.data() + c.nullOffset, &n, 2);
    }
    static void setText(std::vector<uint8_t>& row, const fb::Column& c, const std::string& text)
    {
        if (c.type == fb::FieldType::VarChar) {
            const uint16_t n = uint16_t(text.size());
            std::memcpy(row.data() + c.offset, &n, 2);
            std::memcpy(row.data() + c.offset + 2, text.data(), text.size());
        } else {
            std::memset(row.data() + c.offset, c.charSet == 1 ? 0 : ' ', c.length);
            std::memcpy(row.data() + c.offset, text.data(), text.size());
        }
    }
};

// message rows packed into a store, kept beside their messages
struct PackedRows
{
    const Message& m;
    fb::RowPacking packing;
    fb::RowStore store;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<fb::RowRef> packed;

    explicit PackedRows(const Message& message)
        : m(message)
    {
        packing.reset(m.columns, unsigned(m.row().size()));
        store.reset(unsigned(m.row().size()));
    }
    void add(std::vector<uint8_t> row)
    {
        packed.push_back(packing.pack(row.data(), store));
        messages.push_back(std::move(row));
    }
    // a row with the text in every column ("-": NULL)
    void addText(const std::string& text)
    {
        std::vector<uint8_t> row = m.row();
        for (const fb::Column& col : m.columns) {
            if (text == "-")
                Message::setNull(row, col);
            else
                Message::setText(row, col, text);
        }
        add(std::move(row));
    }
    // unpacks each row whole and column by column and compares it with its message
    template<class NameOf> void expectUnpacked(NameOf nameOf) const
    {
        const auto& c = m.columns;
        std::vector<uint8_t> back(m.row().size());
        for (size_t i = 0; i < packed.size(); ++i) {
            const char* name = nameOf(i);
            std::fill(back.begin(), back.end(), uint8_t(0xAA));
            packing.unpack(store, packed[i], back.data());
            ASSERT_EQ(back, messages[i]) << name << ", row " << i;
            for (int col = 0; col < int(c.size()); ++col) {
                std::vector<uint8_t> one(back.size(), 0xAA);
                packing.unpackColumn(store, packed[i], col, one.data());
                const fb::Column& k = c[size_t(col)];
                const auto from = messages[i].begin();
                ASSERT_TRUE(
                    std::equal(from + k.offset, from + k.offset + Message::slotBytes(k), one.begin() + k.offset))
                    << name << ", row " << i << ", column " << col;
                ASSERT_TRUE(std::equal(from + k.nullOffset, from + k.nullOffset + 2, one.begin() + k.nullOffset))
                    << name << ", row " << i << ", column " << col;
            }
        }
    }
};

TEST(FbRowPacking, PackedRowsGiveBackTheirMessageWholeAndColumnByColumn)
{
    Message m;
    m.add(fb::FieldType::Integer, 4);
    m.add(fb::FieldType::VarChar, 20); // VARCHAR(20)
    m.add(fb::FieldType::Char, 10); // CHAR(10), padded with blanks
    m.add(fb::FieldType::Char, 4, 1); // CHAR(4) CHARACTER SET OCTETS, padded with zeros
    m.add(fb::FieldType::VarChar, 600); // VARCHAR(600): a length of ten bits
    m.add(fb::FieldType::BigInt, 8);
    const auto& c = m.columns;

    struct Case
    {
        const char* name;
        std::vector<std::string> texts; // columns 1 to 4; "-" is NULL
        bool nullNumbers;
    };
    const std::string wide(600, 'x'), longer(300, 'y');
    const std::vector<Case> cases = {
        { "all NULL", { "-", "-", "-", "-" }, true },
        { "empty texts", { "", "", "", "" }, false },
        { "texts at full width", { "ABCDEFGHIJKLMNOPQRST", "0123456789", std::string("\x01\x02\x03\x04"), wide },
            false },
        { "blanks kept inside and at the end of a VARCHAR", { "a b  ", " c", std::string("a \0", 3), longer }, false },
        { "a text of 256 bytes", { "z", "Müller", "-", std::string(256, 'q') }, false },
    };
    PackedRows rows(m);
    for (int round = 0; round < 2000; ++round) // well into the second block of the store
        for (const Case& k : cases) {
            std::vector<uint8_t> row = m.row();
            const int32_t id = round;
            const int64_t big = -int64_t(round) * 1000003;
            if (k.nullNumbers) {
                Message::setNull(row, c[0]);
                Message::setNull(row, c[5]);
            } else {
                std::memcpy(row.data() + c[0].offset, &id, 4);
                std::memcpy(row.data() + c[5].offset, &big, 8);
            }
            for (size_t t = 0; t < k.texts.size(); ++t) {
                if (k.texts[t] == "-")
                    Message::setNull(row, c[t + 1]);
                else
                    Message::setText(row, c[t + 1], k.texts[t]);
            }
            rows.add(std::move(row));
        }
    rows.expectUnpacked([&](size_t i) { return cases[i % cases.size()].name; });
}

// Whole numbers and dates take the bits their values need: the smallest and largest of each
// width, zero, -1 and NULL come back as they went in, and numbers equal to their column's
// first value, like flags that have been the same in every row, take none.
TEST(FbRowPacking, WholeNumbersTakeTheBitsTheirValuesNeed)
{
    Message m;
    m.add(fb::FieldType::SmallInt, 2);
    m.add(fb::FieldType::Integer, 4);
    m.add(fb::FieldType::BigInt, 8);
    m.add(fb::FieldType::Numeric, 8); // NUMERIC(15,2) in cents
    m.add(fb::FieldType::Date, 4);
    m.add(fb::FieldType::Double, 8); // stays as it is
    const auto& c = m.columns;
    struct Case
    {
        const char* name;
        int64_t value; // each column takes what of it fits its width
    };
    const Case cases[]
        = { { "zero", 0 }, { "minus one", -1 }, { "one", 1 }, { "a byte's worth", 63 }, { "just past it", 64 },
              { "a date of 2026", 61040 }, { "the smallest", INT64_MIN }, { "the largest", INT64_MAX }, { "NULL", 0 } };
    PackedRows rows(m);
    for (const Case& k : cases) {
        std::vector<uint8_t> row = m.row();
        const auto i16 = int16_t(k.value == INT64_MIN ? INT16_MIN : k.value == INT64_MAX ? INT16_MAX : k.value);
        const auto i32 = int32_t(k.value == INT64_MIN ? INT32_MIN : k.value == INT64_MAX ? INT32_MAX : k.value);
        const double d = double(k.value);
        std::memcpy(row.data() + c[0].offset, &i16, 2);
        std::memcpy(row.data() + c[1].offset, &i32, 4);
        std::memcpy(row.data() + c[2].offset, &k.value, 8);
        std::memcpy(row.data() + c[3].offset, &k.value, 8);
        std::memcpy(row.data() + c[4].offset, &i32, 4);
        std::memcpy(row.data() + c[5].offset, &d, 8);
        if (std::string(k.name) == "NULL")
            for (const fb::Column& col : c)
                Message::setNull(row, col);
        rows.add(std::move(row));
    }
    rows.expectUnpacked([&](size_t i) { return cases[i].name; });
    // the double alone: the first row's flags and numbers are the lowest of their frames
    fb::RowStore& store = rows.store;
    const uint8_t* small = store.at(rows.packed[0]);
    const uint8_t* next = store.at(rows.packed[1]);
    EXPECT_EQ(next - small, 8);
}

// Whole numbers and dates are kept as their difference from the column's first value, so that
// dates of one year take nine bits where they took three bytes; differences that overflow (the
// largest after the smallest), NULL before the first value and NULL after it come back as
// they went in.
TEST(FbRowPacking, WholeNumbersAreKeptAsTheirDifferenceFromTheFirstValue)
{
    Message m;
    m.add(fb::FieldType::Date, 4);
    m.add(fb::FieldType::Integer, 4);
    m.add(fb::FieldType::BigInt, 8);
    const auto& c = m.columns;
    const int64_t kNull = INT64_MIN + 1; // stands for NULL in the cases
    struct Case
    {
        const char* name;
        std::vector<int64_t> values; // each row's value, in each column as far as it fits
        int mostRowBytes; // at most, from the second row on (0: not checked)
        size_t mostFrames = 0; // rows that start a wider frame, at most (0: not checked)
    };
    std::vector<int64_t> year, falling;
    for (int day = 0; day < 366; ++day)
        year.push_back(61040 + day); // 2026
    for (int i = 0; i < 20000; ++i)
        falling.push_back(5000000 - 7 * i); // a list in descending order
    const std::vector<Case> cases = {
        { "the days of a year", year, 4, 10 }, // three values of nine bits, no NULL
        // each value below all before: the frame doubles downwards, not a frame a row
        { "numbers that keep falling", falling, 8, 40 },
        { "the largest after the smallest", { INT64_MIN, INT64_MAX, 0, -1, INT64_MIN, 1 }, 0 },
        { "NULL before the first value and after it", { kNull, kNull, 61040, kNull, 61041, -5 }, 0 },
    };
    for (const Case& k : cases) {
        PackedRows rows(m);
        for (const int64_t v : k.values) {
            std::vector<uint8_t> row = m.row();
            if (v == kNull) {
                for (const fb::Column& col : c)
                    Message::setNull(row, col);
            } else {
                const auto i32 = int32_t(v == INT64_MIN ? INT32_MIN : v == INT64_MAX ? INT32_MAX : v);
                std::memcpy(row.data() + c[0].offset, &i32, 4);
                std::memcpy(row.data() + c[1].offset, &i32, 4);
                std::memcpy(row.data() + c[2].offset, &v, 8);
            }
            rows.add(std::move(row));
        }
        rows.expectUnpacked([&](size_t) { return k.name; });
        // a row's bytes are the distance to the next row's start; the last row of a block is
        // followed by the first of another allocation, where that distance means nothing
        for (size_t i = 1; k.mostRowBytes && i + 1 < rows.packed.size(); ++i)
            if (rows.packed[i + 1] >> fb::RowStore::kBlockBits == rows.packed[i] >> fb::RowStore::kBlockBits) {
                EXPECT_LE(rows.store.at(rows.packed[i + 1]) - rows.store.at(rows.packed[i]), k.mostRowBytes)
                    << k.name << ", row " << i;
            }
        if (k.mostFrames) {
            EXPECT_LE(rows.store.frameCount(), k.mostFrames) << k.name;
        }
    }
}

// A column whose texts do not repeat keeps them in its rows without the start the texts of
// its full dictionary share up to their number (whose leading digits change as it counts on),
// whatever its length; texts that are that start, shorter than it, begin otherwise, are empty
// or NULL come back as they went in.
TEST(FbRowPacking, TextsThatDoNotRepeatAreKeptWithoutTheStartTheyShare)
{
    Message m;
    m.add(fb::FieldType::VarChar, 20); // VARCHAR(20): a length of five bits
    m.add(fb::FieldType::VarChar, 200); // VARCHAR(200): a length of eight bits
    m.add(fb::FieldType::VarChar, 600); // VARCHAR(600): a length of ten bits
    m.add(fb::FieldType::Char, 12); // CHAR(12)
    PackedRows rows(m);
    for (unsigned i = 0; i < fb::TextDictionary::kMostTexts; ++i)
        rows.addText("RE-" + std::to_string(100000 + i)); // fills the dictionaries: all begin with "RE-1"
    struct Case
    {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        { "a text that begins with the start", "RE-23456x8" },
        { "a text of as many bytes that begins otherwise", "GS-23456x8" },
        { "the start itself", "RE-" },
        { "a text shorter than the start", "RE" },
        { "a text that differs in the start's last byte", "RE/2000000" },
        { "empty", "" },
        { "NULL", "-" },
        { "as wide as the CHAR column", "RE-123456789" },
    };
    const size_t first = rows.packed.size();
    for (const Case& k : cases)
        rows.addText(k.text);
    rows.expectUnpacked([&](size_t i) { return i < first ? "a filling row" : cases[i - first].name; });
    for (const unsigned t : { 0u, 1u, 2u, 3u })
        EXPECT_EQ(rows.store.texts(t).prefix(), "RE-") << "column " << t;
    // the first two are as long: the start is left out of each of the four columns
    const auto bytesOf = [&](size_t i) { return rows.store.at(rows.packed[i + 1]) - rows.store.at(rows.packed[i]); };
    ASSERT_EQ(rows.packed[first] >> fb::RowStore::kBlockBits, rows.packed[first + 2] >> fb::RowStore::kBlockBits);
    EXPECT_EQ(bytesOf(first) + 4 * 3, bytesOf(first + 1));
}

// Where a column's texts are a shared start and a run of digits, the digits are kept as the
// number they write. Leading zeros, zero, numbers below the first one, the longest runs that
// fit a number and longer ones, blanks, signs and other characters around the digits come
// back as they went in, in VARCHAR columns of several lengths and in CHAR columns.
TEST(FbRowPacking, DigitsAfterTheSharedStartAreKeptAsTheirNumber)
{
    Message m;
    m.add(fb::FieldType::VarChar, 20); // VARCHAR(20): a length of five bits
    m.add(fb::FieldType::VarChar, 600); // VARCHAR(600): a length of ten bits
    m.add(fb::FieldType::Char, 20); // CHAR(20), padded with blanks
    m.add(fb::FieldType::Char, 20, 1); // CHAR(20) CHARACTER SET OCTETS, padded with zeros
    m.add(fb::FieldType::VarChar, 100); // VARCHAR(100): a length of seven bits
    PackedRows rows(m);
    // all different: the dictionaries take these and no more
    for (unsigned i = 0; i < fb::TextDictionary::kTrialTexts; ++i)
        rows.addText("RE-" + std::to_string(100000 + i));
    struct Case
    {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        { "the first number after the start", "RE-2345678" },
        { "letters among the digits", "RE-23456x8" },
        { "the next number", "RE-2345679" },
        { "leading zeros", "RE-000123" },
        { "zero", "RE-0" },
        { "zeros only", "RE-00000" },
        { "a number far below the first one", "RE-1" },
        { "17 digits after the start", "RE-99999999999999999" },
        { "18 digits without the start", "999999999999999999" },
        { "19 digits", "1000000000000000000" },
        { "20 zeros", "00000000000000000000" },
        { "a blank at the end", "RE-123 " },
        { "a blank inside", "RE- 123" },
        { "a minus sign", "RE--123" },
        { "a plus sign", "RE-+123" },
        { "digits of another script", "RE-\xef\xbc\x91\xef\xbc\x92" },
        { "the start itself", "RE-" },
        { "empty", "" },
        { "NULL", "-" },
    };
    const size_t first = rows.packed.size();
    for (const Case& k : cases)
        rows.addText(k.text);
    for (int i = 0; i < 3000; ++i) // numbers counting on from the filling ones
        rows.addText("RE-" + std::to_string(100000 + int(fb::TextDictionary::kTrialTexts) + i));
    rows.expectUnpacked([&](size_t i) {
        return i < first ? "a filling row" : i < first + cases.size() ? cases[i - first].name : "a later number";
    });
    for (const unsigned t : { 0u, 1u, 2u, 3u, 4u })
        EXPECT_EQ(rows.store.texts(t).size(), fb::TextDictionary::kTrialTexts) << "column " << t;
    // the first number is the one the others are kept as differences from: it takes no bits
    // in each of the five columns, its seven digits take seven bytes
    const auto bytesOf = [&](size_t i) { return rows.store.at(rows.packed[i + 1]) - rows.store.at(rows.packed[i]); };
    ASSERT_EQ(rows.packed[first] >> fb::RowStore::kBlockBits, rows.packed[first + 2] >> fb::RowStore::kBlockBits);
    EXPECT_EQ(bytesOf(first) + 5 * 7, bytesOf(first + 1));
}

// Texts that repeat are kept once per column; a column whose texts hardly repeat fills its
// dictionary once and keeps its further texts in the rows, a column whose texts repeat goes
// on finding them when its dictionary is full. NULL, empty, short and long texts and texts
// told apart only by their length or their last byte come back as they went in.
TEST(FbRowPacking, RepeatedTextsAreKeptOnceAndComeBackAsTheyWentIn)
{
    Message m;
    m.add(fb::FieldType::VarChar, 20); // an invoice number: a text of its own in each row
    m.add(fb::FieldType::VarChar, 60); // a customer: texts that repeat
    m.add(fb::FieldType::Char, 12); // CHAR(12): blanks at the end are padding
    m.add(fb::FieldType::VarChar, 2000); // VARCHAR(2000): long notes that repeat
    m.add(fb::FieldType::Integer, 4);
    const auto& c = m.columns;
    const int count = int(fb::TextDictionary::kMostTexts) + 5000; // past a full dictionary
    const std::string note(1500, 'n');
    // a customer's text by row: NULL, empty, one byte, texts that differ in their length or
    // their last byte only, one with a zero byte inside
    const auto customer = [&](int i) -> std::string {
        switch (i % 9) {
        case 0:
            return "-";
        case 1:
            return "";
        case 2:
            return "x";
        case 3:
            return "Kunde";
        case 4:
            return "Kunde ";
        case 5:
            return "Kunde 1";
        case 6:
            return "Kunde 2";
        case 7:
            return std::string("Ku\0nde", 6);
        default:
            return "Kunde " + std::to_string(i % 500) + " Müller & Söhne";
        }
    };
    PackedRows rows(m);
    size_t textBytes = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> row = m.row();
        // an invoice number, now and then the first one again: the dictionary fills up
        const std::string number = "RE-" + std::to_string(100000 + (i % 1000 == 999 ? 0 : i)), name = customer(i);
        Message::setText(row, c[0], number);
        if (name == "-")
            Message::setNull(row, c[1]);
        else
            Message::setText(row, c[1], name);
        Message::setText(row, c[2], i % 3 ? "AB" : "AB  C");
        if (i % 4 == 0)
            Message::setNull(row, c[3]);
        else
            Message::setText(row, c[3], i % 4 == 1 ? note : note + std::to_string(i % 4));
        std::memcpy(row.data() + c[4].offset, &i, 4);
        textBytes += number.size() + name.size() + note.size();
        rows.add(std::move(row));
    }
    rows.expectUnpacked([](size_t) { return "a row"; });
    const fb::RowStore& store = rows.store;
    EXPECT_EQ(store.texts(0).size(), fb::TextDictionary::kMostTexts); // filled once, then no more
    // no longer looked up: it holds its texts (of nine bytes) and where they start, no table
    EXPECT_LT(store.texts(0).capacity(), fb::TextDictionary::kMostTexts * (9 + 4) + 1024);
    // 500 names and five other texts; NULL, "" and "x" take no more room in the row
    EXPECT_EQ(store.texts(1).size(), 505u);
    EXPECT_EQ(store.texts(3).size(), 3u);
    // the long notes take their bytes once, not in each row
    EXPECT_LT(store.capacity(), textBytes / 20);

    // the customers' numbers: the rows with the same customer share one, NULL, the empty and
    // the one-letter name included, no other row has it; the invoice numbers past the full
    // dictionary and the whole numbers have none
    std::map<int, std::string> customerOf;
    for (int i = 0; i < count; ++i) {
        const fb::RowRef packed = rows.packed[size_t(i)];
        const int number = rows.packing.textNumber(store, packed, 1);
        ASSERT_GE(number, 0) << "row " << i;
        ASSERT_LT(unsigned(number), rows.packing.textNumbers(store, 1)) << "row " << i;
        const auto [it, isNew] = customerOf.emplace(number, customer(i));
        ASSERT_EQ(it->second, customer(i)) << "row " << i;
        if (i >= count - 4000) { // well past the full dictionary
            ASSERT_EQ(rows.packing.textNumber(store, packed, 0), -1) << "row " << i;
        }
        ASSERT_EQ(rows.packing.textNumber(store, packed, 4), -1) << "row " << i;
    }
    EXPECT_EQ(customerOf.size(), 508u); // 500 names and eight other texts
    EXPECT_EQ(rows.packing.textNumbers(store, 4), 0u);
}

} // namespace
