/*
 * Checks the binary formats of the image mount service without a running service. A register
 * request is built by EncodeRegisterRequest, completed by FillRegisterHeader and read back through
 * RegisterRequestView; calls and replies are framed by EncodeCall and EncodeReply and taken apart
 * by their decoders. Some tests pin the exact bytes, so a change of layout fails even when both
 * sides change together. The others damage one thing in a good message at a time and expect the
 * reader to refuse it.
 */
#include "platform/imgmount/Protocol.h"
#include "platform/imgmount/RegisterRequestView.h"
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace imgmount;

namespace {

// Two lower-case digits for each byte in memory order, so the expected strings show little-endian
// numbers reversed: 64 reads 40000000. The buffer holds two digits and the closing NUL.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// Builds a complete request in two steps: the encoder lays out the entries, then the header fields
// for drive, volume and letter are written into the finished bytes. It uses EXPECT because ASSERT
// can't be used in a function that returns a value.
std::vector<uint8_t> Request(
    const std::vector<RegisterEntry>& entries, uint32_t drive = 3, uint32_t volume = 5, uint16_t letter = u'E')
{
    std::vector<uint8_t> out;
    EXPECT_EQ(EncodeRegisterRequest(kDriverSignature, entries, out), native::STATUS_SUCCESS);
    FillRegisterHeader(out, drive, volume, letter);
    return out;
}

// an incremental image (two parts, a password) over its base (one part, another password)
std::vector<RegisterEntry> Chain()
{
    return { { { u"/img/inc.kzi", u"/img/inc.k01" }, u"geheim" }, { { u"E:\\base.kzi" }, u"alt" } };
}

} // namespace

TEST(RegisterRequest, OneEntryGoldenBytes)
{
    // one name of N = 2 units, no password: 60 + 2N bytes, the entry at 32
    const std::vector<uint8_t> request = Request({ { { u"/a" }, std::nullopt } });
    // 24 header bytes, 8 for the table, 12 for the fixed part of the entry, 8 for the name slot, 8
    // zero bytes and 4 for the name make 64.
    ASSERT_EQ(request.size(), 64u);
    EXPECT_EQ(Hex(request),
        "40000000"
        "4b5a5644"
        "03000000"
        "05000000"
        "0100"
        "4500"
        "01000000" // header
        "20000000"
        "00000000" // offset table and its closing zero
        "00000000"
        "0000"
        "0000"
        "01000000" // entry: no password, one name
        "3c000000"
        "0400"
        "0000"
        "0000000000000000" // name slot, 8 zero bytes
        "2f006100"); // "/a"
}

TEST(RegisterRequest, TwoEntriesFollowEachOther)
{
    const std::vector<uint8_t> request = Request(Chain());
    ASSERT_EQ(rtl::GetLe32(&request[0]), request.size());
    ASSERT_EQ(rtl::GetLe32(&request[kRegisterCountOffset]), 2u);
    const uint32_t first = rtl::GetLe32(&request[24]);
    const uint32_t second = rtl::GetLe32(&request[28]);
    // The table starts at 24 and holds one offset of 4 bytes for each entry plus a closing zero:
    // 24 + 3 * 4 = 36.
    EXPECT_EQ(first, 36u);
    EXPECT_EQ(rtl::GetLe32(&request[32]), 0u);
    // the second entry starts right after the first's last name
    const uint8_t* lastSlot = &request[first + 12 + 8];
    EXPECT_EQ(second, rtl::GetLe32(lastSlot) + rtl::GetLe16(lastSlot + 4));
    // the password comes first among the texts, in the entry's own fields
    EXPECT_EQ(rtl::GetLe32(&request[first]), first + 20 + 16);
    EXPECT_EQ(rtl::GetLe16(&request[first + 4]), 12u);
    EXPECT_EQ(rtl::GetLe32(&request[first + 12]), first + 20 + 16 + 12);
}

TEST(RegisterRequest, RefusedInput)
{
    // Three marker bytes: a refused request must leave the caller's buffer as it was.
    std::vector<uint8_t> out { 1, 2, 3 };
    const std::u16string tooLong(kMaxTextUnits + 1, u'x');
    const std::vector<std::vector<RegisterEntry>> cases = {
        {},
        { { {}, u"pw" }, { {}, std::nullopt } }, // all entries without files
        { { { u"/" + tooLong }, std::nullopt } },
        { { { u"/a" }, tooLong } },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(EncodeRegisterRequest(kDriverSignature, cases[i], out), native::STATUS_INVALID_PARAMETER) << i;
        EXPECT_EQ(out.size(), 3u) << i;
    }
    // an entry without files is left out, an empty password is none
    const std::vector<uint8_t> request = Request({ { {}, u"x" }, { { u"/a" }, u"" } });
    // The same 64 bytes as a request with the one name "/a" and no password, so the entry without
    // files takes up no room.
    EXPECT_EQ(request.size(), 64u);
    EXPECT_EQ(rtl::GetLe32(&request[32]), 0u);
}

TEST(RegisterRequestView, ReadsAChainAndWipesItsPasswords)
{
    std::vector<uint8_t> request = Request(Chain());
    RegisterRequestView view;
    ASSERT_EQ(view.Check(request.data(), request.size()), native::STATUS_SUCCESS);
    EXPECT_EQ(view.DriveId(), 3u);
    EXPECT_EQ(view.VolumeId(), 5u);
    EXPECT_FALSE(view.WholeDrive());
    EXPECT_EQ(view.Letter(), u'E');
    ASSERT_EQ(view.Entries().size(), 2u);
    EXPECT_EQ(view.Files(0), (std::vector<std::u16string> { u"/img/inc.kzi", u"/img/inc.k01" }));
    EXPECT_EQ(view.Files(1), (std::vector<std::u16string> { u"E:\\base.kzi" }));
    EXPECT_EQ(view.Password(0), u"geheim");
    EXPECT_EQ(view.Password(1), u"alt");

    view.WipePasswords();
    // Wiping overwrites the text but keeps its length, so 6 and 3 NUL units remain. The file names
    // beside it stay readable.
    EXPECT_EQ(view.Password(0), std::u16string(6, u'\0'));
    EXPECT_EQ(view.Password(1), std::u16string(3, u'\0'));
    EXPECT_EQ(view.Files(0)[1], u"/img/inc.k01");

    // a whole drive: 0xFFFF is no letter; a lower-case letter is taken in upper case
    std::vector<uint8_t> drive = Request(Chain(), 3, 0, kWholeDriveLetter);
    // The same view is used again: a new Check replaces what the earlier request left in it.
    ASSERT_EQ(view.Check(drive.data(), drive.size()), native::STATUS_SUCCESS);
    EXPECT_TRUE(view.WholeDrive());
    EXPECT_EQ(view.Letter(), 0);
    // Drive 0 with volume 5 is accepted; only both being 0 is refused, as the next test shows.
    std::vector<uint8_t> lower = Request(Chain(), 0, 5, u'f');
    ASSERT_EQ(view.Check(lower.data(), lower.size()), native::STATUS_SUCCESS);
    EXPECT_EQ(view.Letter(), u'F');
}

TEST(RegisterRequestView, RefusesHostileRequests)
{
    // offsets in the one-entry request of "/ab": entry at 32, name slot at 44, name at 60
    using Change = std::function<void(std::vector<uint8_t>&)>;
    // Makes a change that overwrites one little-endian field at a byte offset and leaves the rest
    // of the request valid.
    const auto put32 = [](size_t at, uint32_t v) { return Change([=](auto& r) { rtl::PutLe32(&r[at], v); }); };
    const auto put16 = [](size_t at, uint16_t v) { return Change([=](auto& r) { rtl::PutLe16(&r[at], v); }); };
    const struct
    {
        // Names the case in the failure message. Several values are chosen to pass a careless
        // check: 0x40000000 entries of 4 bytes wrap to 0 in 32 bits, and a name of 8 bytes at 60
        // ends at 68, just past the 66 bytes there are.
        const char* what;
        Change change;
    } cases[] = {
        { "total above the bytes", put32(0, 67) },
        { "total below the bytes", put32(0, 65) },
        { "bytes cut off", [](auto& r) { r.resize(60); } },
        { "bytes added", [](auto& r) { r.push_back(0); } },
        { "wrong signature", put32(4, 0x12345678) },
        { "wrong version", [](auto& r) { r[16] = 2; } },
        { "neither drive nor volume", [](auto& r) { rtl::PutLe32(&r[8], 0), rtl::PutLe32(&r[12], 0); } },
        { "letter no letter", put16(18, u'1') },
        { "letter for a whole drive", [](auto& r) { rtl::PutLe32(&r[12], 0), rtl::PutLe16(&r[18], u'E'); } },
        { "no entries", put32(20, 0) },
        { "entry table past the end", put32(20, 0x40000000) },
        { "table not closed by zero", put32(28, 32) },
        { "entry inside the header", put32(24, 4) },
        { "entry past the end", put32(24, 60) },
        { "no file names", put32(40, 0) },
        { "name slots past the end", put32(40, 3) },
        { "name of odd length", put16(48, 3) },
        { "name of no length", put16(48, 0) },
        { "name past the end", put16(48, 8) },
        { "name far past the end", put32(44, 0xFFFFFFF0) },
        { "name in the header", put32(44, 0) },
        { "NUL in the name", put16(62, 0) },
        { "relative name", put16(60, u'a') },
        { "drive without backslash", [](auto& r) { rtl::PutLe16(&r[60], u'E'), rtl::PutLe16(&r[62], u':'); } },
        { "password of odd length", [](auto& r) { rtl::PutLe32(&r[32], 60), rtl::PutLe16(&r[36], 1); } },
        { "password past the end", [](auto& r) { rtl::PutLe32(&r[32], 62), rtl::PutLe16(&r[36], 6); } },
        { "password offset without length", put32(32, 60) },
    };
    for (const auto& c : cases) {
        // A fresh request for each case, so that a refusal comes from that case's change alone.
        std::vector<uint8_t> request = Request({ { { u"/ab" }, std::nullopt } });
        // The offsets in the table hold only for this size: 60 + 2 * 3 = 66.
        ASSERT_EQ(request.size(), 66u);
        c.change(request);
        RegisterRequestView view;
        EXPECT_EQ(view.Check(request.data(), request.size()), native::STATUS_INVALID_PARAMETER) << c.what;
        // A refused request must leave no entries behind that a caller could go on to read.
        EXPECT_TRUE(view.Entries().empty()) << c.what;
    }
}

TEST(RegisterRequestView, RefusesOversizedRequests)
{
    std::vector<RegisterEntry> entries(1);
    // Each name has 30001 units, 60002 bytes, and fits its 16-bit length field. Five of them come
    // to 300010 bytes, so only the sum breaks the limit.
    for (int i = 0; i < 5; ++i)
        entries[0].files.push_back(u"/" + std::u16string(30000, u'x'));
    std::vector<uint8_t> request = Request(entries);
    // The encoder lets the long request through; the limit on the whole is kept by the view.
    ASSERT_GT(request.size(), kMaxMessage);
    RegisterRequestView view;
    EXPECT_EQ(view.Check(request.data(), request.size()), native::STATUS_INVALID_PARAMETER);
}

TEST(Wire, CallsAndRepliesRoundTrip)
{
    const std::vector<uint8_t> input = EncodeReleaseInput({ 2, 0xABCD1234 });
    std::vector<uint8_t> message;
    // A header of 16 bytes comes before the 8 bytes of input. The 0 is the answer size, seen as
    // the fourth group of four bytes in the expected text.
    ASSERT_EQ(EncodeCall(kReleaseCode, input.data(), input.size(), 0, message), native::STATUS_SUCCESS);
    EXPECT_EQ(Hex(message),
        "48564d44"
        "0100"
        "0000"
        "1000dec0"
        "00000000"
        "02000000"
        "3412cdab");
    Call call;
    ASSERT_EQ(DecodeCall(message.data(), message.size(), call), native::STATUS_SUCCESS);
    EXPECT_EQ(call.code, kReleaseCode);
    ReleaseInput release;
    ASSERT_TRUE(DecodeReleaseInput(call.input.data(), call.input.size(), release));
    EXPECT_EQ(release.token, 0xABCD1234u);

    const std::vector<uint8_t> answer = EncodeQueryReleaseAnswer({ 2, 1, 77, 0 });
    ASSERT_EQ(
        EncodeReply(native::STATUS_BUFFER_OVERFLOW, answer.data(), answer.size(), message), native::STATUS_SUCCESS);
    Reply reply;
    ASSERT_EQ(DecodeReply(message.data(), message.size(), reply), native::STATUS_SUCCESS);
    // A status other than success still carries its answer across.
    EXPECT_EQ(reply.status, native::STATUS_BUFFER_OVERFLOW);
    QueryReleaseAnswer query;
    ASSERT_TRUE(DecodeQueryReleaseAnswer(reply.answer.data(), reply.answer.size(), query));
    EXPECT_EQ(query.token, 77u);
    // A cut answer must be refused, not filled up with defaults.
    EXPECT_FALSE(DecodeQueryReleaseAnswer(reply.answer.data(), 12, query));
}

TEST(Wire, RefusesBrokenFrames)
{
    std::vector<uint8_t> message;
    // No input, so the frame is the bare header of 16 bytes; cutting it to 15 below leaves it one
    // byte short.
    ASSERT_EQ(EncodeCall(kRegisterCode, nullptr, 0, 12, message), native::STATUS_SUCCESS);
    const std::vector<uint8_t> good = message;
    Call call;
    const std::function<void(std::vector<uint8_t>&)> breaks[] = {
        [](auto& m) { m[0] ^= 1; }, // mark
        [](auto& m) { m[4] = 2; }, // version
        [](auto& m) { m[6] = 1; }, // reserved
        [](auto& m) { m.resize(15); }, // short
        [](auto& m) { m.resize(kMaxMessage + 1); }, // oversized
    };
    for (const auto& change : breaks) {
        // Restores the good frame first, since each change edits the message in place.
        message = good;
        change(message);
        EXPECT_EQ(DecodeCall(message.data(), message.size(), call), native::STATUS_INVALID_PARAMETER);
    }
    std::vector<uint8_t> big(kMaxMessage);
    // The input alone fills the limit, so the header pushes the message over it.
    EXPECT_EQ(EncodeCall(kRegisterCode, big.data(), big.size(), 12, message), native::STATUS_INVALID_PARAMETER);

    // a reply whose length field disagrees with the bytes
    ASSERT_EQ(EncodeReply(0, big.data(), 8, message), native::STATUS_SUCCESS);
    // The length field still says 8 while 7 bytes of answer remain.
    message.pop_back();
    Reply reply;
    EXPECT_EQ(DecodeReply(message.data(), message.size(), reply), native::STATUS_INVALID_PARAMETER);
}
