/*
 * Checks the byte layout of file lists and range records, then the routing of request codes to a
 * device's backend. The protocol tests encode a value, compare bytes or sizes, and decode the
 * result again, so both directions are held to one layout. The refusal tests start from valid data
 * and change one thing at a time. The router test feeds encoded buffers through Router::Dispatch
 * and reads back what a recording backend received. Backends are registered by static call, so
 * that test removes its own at the end.
 */
#include "platform/volfilter/FilterProtocol.h"
#include "platform/volfilter/Router.h"

#include <gtest/gtest.h>

#include <memory>

using namespace volfilter;

namespace {

// Turns pairs of hex digits into bytes. Spaces may stand between pairs but not inside one, so
// expected data can be grouped by field: "01 000000" gives the four bytes 1, 0, 0, 0.
std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // Takes exactly two characters, so the text needs an even number of digits in each group.
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

TEST(FilterProtocol, FileListOfOneNameIsLaidOutAsTheFilterReadsIt)
{
    FileList list;
    list.option = 1;
    // The value has eight different bytes, so a wrong byte order or a shortened value shows up in
    // the comparison.
    list.entries.push_back({ u"pagefile.s", 0x1122334455667788ull });
    std::vector<uint8_t> buffer;
    ASSERT_EQ(EncodeFileList(list, buffer), native::STATUS_SUCCESS);
    // The name starts at 24 because an 8-byte header and one 16-byte table entry come before it.
    // Ten UTF-16 units make 20 bytes, 0x14, and 24 + 20 gives the 44 bytes checked below.
    EXPECT_EQ(buffer,
        Hex("01000000 01 000000" // count, option
            "8877665544332211 18000000 1400 0000" // value, offset 24, 20 bytes
            "7000 6100 6700 6500 6600 6900 6c00 6500 2e00 7300")); // the name, UTF-16LE
    ASSERT_EQ(buffer.size(), 44u);

    FileList back;
    ASSERT_EQ(DecodeFileList(buffer.data(), buffer.size(), back), native::STATUS_SUCCESS);
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.option, 1);
    EXPECT_EQ(back.entries[0].name, u"pagefile.s");
    EXPECT_EQ(back.entries[0].value, 0x1122334455667788ull);
}

TEST(FilterProtocol, FileListNamesFollowTheTableInListOrder)
{
    FileList list;
    list.option = 1;
    // The empty name in the middle takes a table entry but no name bytes. It must come back as an
    // entry of its own without shifting the name after it.
    list.entries = { { u"a", 1 }, { u"", 2 }, { u"bc", 3 } };
    std::vector<uint8_t> buffer;
    ASSERT_EQ(EncodeFileList(list, buffer), native::STATUS_SUCCESS);
    // The header is 8 bytes and the three entries 48; the names add 2 + 0 + 4 bytes, 62 in all.
    ASSERT_EQ(buffer.size(), 8u + 3 * 16 + 6);
    FileList back;
    ASSERT_EQ(DecodeFileList(buffer.data(), buffer.size(), back), native::STATUS_SUCCESS);
    ASSERT_EQ(back.entries.size(), 3u);
    EXPECT_EQ(back.entries[0].name, u"a");
    EXPECT_EQ(back.entries[1].name, u"");
    EXPECT_EQ(back.entries[2].name, u"bc");
    EXPECT_EQ(back.entries[2].value, 3u);
}

TEST(FilterProtocol, FileListsTheFilterCannotTakeAreRefused)
{
    // Filled beforehand so that the check for an empty buffer proves the refusal cleared it.
    std::vector<uint8_t> buffer { 1, 2, 3 };
    EXPECT_EQ(EncodeFileList({}, buffer), native::STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(buffer.empty());
    FileList tooLong;
    tooLong.entries.push_back({ std::u16string(kMaxNameUnits + 1, u'x'), 0 });
    EXPECT_EQ(EncodeFileList(tooLong, buffer), native::STATUS_INVALID_PARAMETER);
    FileList longest;
    // One unit shorter than the refused name: kMaxNameUnits itself is still accepted, so the limit
    // is inclusive.
    longest.entries.push_back({ std::u16string(kMaxNameUnits, u'x'), 0 });
    EXPECT_EQ(EncodeFileList(longest, buffer), native::STATUS_SUCCESS);
}

TEST(FilterProtocol, MalformedFileListsDoNotDecode)
{
    FileList list;
    list.entries.push_back({ u"abc", 0 });
    std::vector<uint8_t> good;
    ASSERT_EQ(EncodeFileList(list, good), native::STATUS_SUCCESS);
    // Each case overwrites one byte at an offset and passes a length to the decoder. The valid
    // buffer has 30 bytes: header 0 to 7, table entry 8 to 23, name 24 to 29. Byte 16 is the low
    // byte of the name offset and byte 20 that of the name length. A count of 9 would need 8 + 9 *
    // 16 = 152 bytes. The cut-off case writes the count it already had, so the shorter length is
    // the sole change.
    struct Case
    {
        const char* what;
        size_t at;
        uint8_t value;
        size_t length;
    } cases[] = {
        { "count 0", 0, 0, good.size() },
        { "count past the buffer", 0, 9, good.size() },
        { "name cut off", 0, 1, good.size() - 1 },
        { "name offset inside the table", 16, 8, good.size() },
        { "odd byte length", 20, 5, good.size() },
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        auto bad = good;
        bad[c.at] = c.value;
        FileList out;
        EXPECT_EQ(DecodeFileList(bad.data(), c.length, out), native::STATUS_INVALID_PARAMETER) << c.what;
    }
}

TEST(FilterProtocol, RangeRecordCarriesOneAndZeroPadding)
{
    const auto record = EncodeRange({ 0x0102030405060708ull, 0x10000 });
    // The record is 24 bytes: a leading 1, zero bytes up to offset 8, then both numbers as 8-byte
    // little-endian values. 0x10000 therefore appears as 00 00 01 followed by five zeros.
    EXPECT_EQ(record, Hex("01000000 00000000 0807060504030201 0000010000000000"));
    RangeRecord back;
    ASSERT_TRUE(DecodeRange(record.data(), record.size(), back));
    EXPECT_EQ(back.first, 0x0102030405060708ull);
    EXPECT_EQ(back.second, 0x10000u);
    auto bad = record;
    // A leading value other than 1 must be refused even though the size is right.
    bad[0] = 2;
    EXPECT_FALSE(DecodeRange(bad.data(), bad.size(), back));
    // One byte short of a full record.
    EXPECT_FALSE(DecodeRange(record.data(), 23, back));
}

TEST(FilterRouter, DecodesRequestsForTheDevicesBackend)
{
    auto recording = std::make_shared<RecordingBackend>();
    Router::SetBackend("/dev/test0", recording);
    FileList list;
    list.option = 1;
    list.entries.push_back({ u"x", 7 });
    std::vector<uint8_t> buffer;
    ASSERT_EQ(EncodeFileList(list, buffer), native::STATUS_SUCCESS);
    const auto range = EncodeRange({ 0, 4096 });

    EXPECT_EQ(Router::Dispatch("/dev/test0", -1, kCodePresence, nullptr, 0), native::STATUS_SUCCESS);
    EXPECT_EQ(
        Router::Dispatch("/dev/test0", -1, kCodeStartWithList, buffer.data(), buffer.size()), native::STATUS_SUCCESS);
    EXPECT_EQ(Router::Dispatch("/dev/test0", -1, kCodeRange, range.data(), range.size()), native::STATUS_SUCCESS);
    // Eight bytes cannot hold a 24-byte range record, so the request fails while decoding and must
    // not reach the backend.
    EXPECT_EQ(Router::Dispatch("/dev/test0", -1, kCodeRange, range.data(), 8), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Router::Dispatch("/dev/test0", -1, kCodeStop, nullptr, 0), native::STATUS_SUCCESS);
    EXPECT_EQ(Router::Dispatch("/dev/test0", -1, 0xC0DF0004, nullptr, 0), native::STATUS_INVALID_DEVICE_REQUEST);

    const auto requests = recording->Requests();
    // Six requests were sent, but the short range and the unknown code are absent from the record.
    // This is an ASSERT because the lines below index the four that remain.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].code, kCodePresence);
    EXPECT_EQ(requests[1].code, kCodeStartWithList);
    ASSERT_EQ(requests[1].files.entries.size(), 1u);
    EXPECT_EQ(requests[1].files.entries[0].value, 7u);
    EXPECT_EQ(requests[2].code, kCodeRange);
    EXPECT_EQ(requests[2].range.second, 4096u);
    EXPECT_EQ(requests[3].code, kCodeStop);

    // another device gets the default backend, which has no filter
    EXPECT_EQ(Router::Dispatch("/dev/test1", -1, kCodePresence, nullptr, 0), native::STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(Router::Dispatch("/dev/test1", -1, kCodeStart, nullptr, 0), native::STATUS_INVALID_DEVICE_REQUEST);
    // A null backend takes the recording one away again; the device then answers like one that was
    // never registered.
    Router::SetBackend("/dev/test0", nullptr);
    EXPECT_EQ(Router::Dispatch("/dev/test0", -1, kCodePresence, nullptr, 0), native::STATUS_INVALID_DEVICE_REQUEST);
}

} // namespace
