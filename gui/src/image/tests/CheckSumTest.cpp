/*
 * Runs five checksum kinds against fixed digests, through the one-shot calls, the running
 * Begin/Update/End sequence and the steps on a caller's own context. Make turns an id into an
 * object and kKinds holds the expected texts, so most tests loop over that table and repeat the
 * same checks per kind. A running digest lives in the object, while one-shot calls on the same
 * object must leave it alone. The last tests cover the password check text, which is an MD5, and
 * the registration of the kinds in a factory found by its GUID.
 */
#include "gui/src/image/checksum/CheckSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace checksum;
using basement::CUString;

namespace {

struct OtherKind
{
    virtual ~OtherKind() = default;
};

std::string Text(const CUString& s)
{
    return basement::ToUtf8(s);
}

// Ids without a case of their own end up as SHA-512. A row added to kKinds without a case here is
// therefore caught by the GetType comparison in TextFormsOfEveryKind.
std::unique_ptr<CBaseCheckSum> Make(uint16_t id)
{
    switch (id) {
    case CheckSumMD5:
        return std::make_unique<CMD5CS>();
    case CheckSumSHA1:
        return std::make_unique<CSHA1CS>();
    case CheckSumSHA256:
        return std::make_unique<CSHA2CS256>();
    case CheckSumXXH3_128:
        return std::make_unique<CXXH3CS128>();
    default:
        return std::make_unique<CSHA2CS512>();
    }
}

struct Kind
{
    uint16_t id;
    uint32_t size;
    const char* empty;
    const char* abc;
};

// ShaStepsOnCallerContext picks rows 1 to 3 by index, so the order of the SHA rows matters; new
// rows belong at the end. The size is in bytes and the texts have two hex digits per byte, so 16
// goes with 32 digits.
const Kind kKinds[] = {
    { CheckSumMD5, 16, "d47674ac2c7e54972b55dccb0338e717", "900150983cd24fb0d6963f7d28e17f72" },
    { CheckSumSHA1, 20, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d" },
    { CheckSumSHA256, 32, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    { CheckSumSHA512, 64,
        "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a"
        "81a538327af927da3e",
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
        "0e2a9ac94fa54ca49f" },
    // as xxhsum -H2 prints them
    { CheckSumXXH3_128, 16, "99aa06d3014798d86001c324468d497f", "06b05ab6733a618578af5f94892f3950" },
};

} // namespace

TEST(CheckSum, TextFormsOfEveryKind)
{
    for (const auto& k : kKinds) {
        auto cs = Make(k.id);
        EXPECT_EQ(cs->GetType(), k.id);
        EXPECT_EQ(cs->GetState(), 0);
        // The string starts with other text to show that a digest replaces the content and is not
        // appended to it.
        CUString out(u"old text");
        EXPECT_EQ(Text(cs->DigestToString(out, "", 0)), k.empty);
        EXPECT_EQ(out.GetLengthInChars(), 2 * k.size);
        EXPECT_EQ(Text(cs->DigestToText(out, "abc", 3)), k.abc);

        native::UNICODE_STRING u;
        ASSERT_EQ(cs->DigestToUnicodeString(&u, "abc", 3), native::STATUS_SUCCESS);
        // Length counts bytes, not characters: a 16-byte MD5 has 32 hex digits of two bytes each,
        // so 64.
        EXPECT_EQ(u.Length, 4 * k.size);
        EXPECT_EQ(basement::ToUtf8(u.Buffer), k.abc);
        // The string's buffer belongs to the caller, who gives it back here; the call also clears
        // the pointer.
        FreeUnicodeString(&u);
        EXPECT_EQ(u.Buffer, nullptr);
    }
}

TEST(CheckSum, DigestIntoBuffer)
{
    for (const auto& k : kKinds) {
        auto cs = Make(k.id);
        // 80 bytes leave room behind the largest digest, 64 bytes, so the zeroed rest can be
        // checked for SHA-512 too.
        uint8_t buf[80];
        std::memset(buf, 0x77, sizeof buf);
        // one byte too small: zeroed, result 0, size set to the digest size
        uint32_t size = k.size - 1;
        EXPECT_EQ(cs->Digest(buf, &size, "abc", 3), 0);
        EXPECT_EQ(size, k.size);
        for (uint32_t i = 0; i < k.size - 1; ++i)
            ASSERT_EQ(buf[i], 0);
        // Zeroing stops at the capacity passed in. For MD5 that is 15, so bytes 0 to 14 are 0 and
        // byte 15 keeps its fill value.
        EXPECT_EQ(buf[k.size - 1], 0x77);
        // a null size writes nothing
        std::memset(buf, 0x77, sizeof buf);
        EXPECT_EQ(cs->DigestToBuffer(buf, nullptr, "abc", 3), 0);
        EXPECT_EQ(buf[0], 0x77);
        // a large buffer: the digest, the rest zeroed, size = digest size
        size = sizeof buf;
        EXPECT_EQ(cs->Digest(buf, &size, "abc", 3), 1);
        EXPECT_EQ(size, k.size);
        // Two digits for each of at most 64 bytes, and the terminator.
        char hex[129];
        detail::ToHex(buf, k.size, hex);
        EXPECT_EQ(std::string(hex), k.abc);
        for (size_t i = k.size; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 0);
    }
}

TEST(CheckSum, RunningDigestEqualsOneShotAndIgnoresIt)
{
    // The text has 70 bytes, more than one 64-byte block of MD5, SHA-1 and SHA-256, so the running
    // digest has to carry its state across a block border.
    const std::string message = "The quick brown fox jumps over the lazy dog, again and again and again";
    for (const auto& k : kKinds) {
        auto cs = Make(k.id);
        CUString whole, running, other;
        cs->DigestToString(whole, message.data(), static_cast<uint32_t>(message.size()));
        cs->Begin();
        // The state goes from 0 in a new object to 1 after Begin, 2 once data was added and 3
        // after End.
        EXPECT_EQ(cs->GetState(), 1);
        cs->Add(message.data(), 1);
        EXPECT_EQ(cs->GetState(), 2);
        // one-shot calls in between leave the running digest alone
        cs->DigestToString(other, "zzz", 3);
        // An empty piece in the middle must not change the digest: the bytes fed are 1, then 0,
        // then the remaining 69.
        cs->Update(message.data() + 1, 0);
        cs->Update(message.data() + 1, static_cast<uint32_t>(message.size() - 1));
        cs->End(running);
        EXPECT_EQ(cs->GetState(), 3);
        EXPECT_EQ(Text(running), Text(whole));
        // a new Begin starts over
        cs->Begin();
        cs->Update("abc", 3);
        // Finish is checked to give the digest like End. The result is that of "abc" alone, so
        // nothing of the long message survived the second Begin.
        EXPECT_EQ(Text(cs->Finish(running)), k.abc);
    }
}

// XXH3 takes long input in stripes, on the widest vector unit the processor has: a digest
// over many stripes, in one piece and in uneven pieces, is the one xxhsum -H2 prints for
// the same bytes (i % 251 for i below 100,000), the block digest too.
TEST(CheckSum, Xxh3OverManyStripes)
{
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    const char* expected = "54182c58bbb1337c42c23aeead96750d";
    CXXH3CS128 cs;
    CUString whole, pieces;
    EXPECT_EQ(Text(cs.DigestToString(whole, bytes.data(), static_cast<uint32_t>(bytes.size()))), expected);
    cs.Begin();
    // The piece sizes run 1, 8, 57, 400, 2801, 1608 and so on, between 1 and 9000, so the cuts
    // fall at uneven places. The position moves on by the old n before n is renewed, and min
    // shortens the last piece to what is left.
    for (size_t at = 0, n = 1; at < bytes.size(); at += n, n = n * 7 % 9000 + 1)
        cs.Update(bytes.data() + at, static_cast<uint32_t>(std::min(n, bytes.size() - at)));
    EXPECT_EQ(Text(cs.End(pieces)), expected);
    uint8_t digest[16];
    char hex[33];
    // BlockDigest takes two ranges and must digest them as if they were joined: the first 9 bytes,
    // then the other 99,991.
    ASSERT_TRUE(BlockDigest(CheckSumXXH3_128, reinterpret_cast<const uint8_t*>(bytes.data()), 9,
        reinterpret_cast<const uint8_t*>(bytes.data()) + 9, static_cast<uint32_t>(bytes.size() - 9), digest));
    detail::ToHex(digest, sizeof digest, hex);
    EXPECT_EQ(std::string(hex), expected);
}

namespace {

// The steps on a caller's context give the one-shot digest, and Transform compresses the
// context's buffered block exactly as Update does when fed that one block.
template<class CS> void ExpectCallerContextSteps(const char* abc)
{
    using Context = typename CS::Context;
    CS cs;
    Context ctx {};
    cs.Init(&ctx);
    cs.Update("ab", 2, &ctx);
    cs.Update("c", 1, &ctx);
    uint8_t digest[CS::kDigestSize];
    cs.Final(digest, &ctx);
    char hex[2 * CS::kDigestSize + 1];
    detail::ToHex(digest, CS::kDigestSize, hex);
    EXPECT_EQ(std::string(hex), abc);

    // Both contexts start from the same initial state. One gets the block through Update, the
    // other has it written straight into its buffer and compressed by Transform.
    Context fed {}, transformed {};
    cs.Init(&fed);
    cs.Init(&transformed);
    for (size_t i = 0; i < sizeof fed.buffer; ++i)
        transformed.buffer[i] = static_cast<uint8_t>(3 * i + 1);
    // Exactly one full buffer is fed, so that Update compresses it at once and the state is ready
    // to compare without Final.
    cs.Update(transformed.buffer, sizeof fed.buffer, &fed);
    cs.Transform(&transformed);
    // Only the chaining state is compared; whatever else a context holds may differ between the
    // two ways.
    EXPECT_EQ(std::memcmp(fed.state, transformed.state, sizeof fed.state), 0);
}

} // namespace

TEST(CheckSum, ShaStepsOnCallerContext)
{
    ExpectCallerContextSteps<CSHA1CS>(kKinds[1].abc);
    ExpectCallerContextSteps<CSHA2CS256>(kKinds[2].abc);
    ExpectCallerContextSteps<CSHA2CS512>(kKinds[3].abc);
}

TEST(CheckSum, PasswordCheckText)
{
    CUString text;
    EXPECT_EQ(Text(MakePasswordCheckText(text, u"Geheim")), "eb672553a8324067497da307f7420b02");
    // An empty password is no special case: its text is the MD5 of no data, the same as the first
    // row of kKinds.
    EXPECT_EQ(Text(MakePasswordCheckText(text, u"")), "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(GetPasswordCheckSum().GetType(), CheckSumMD5);
    EXPECT_EQ(basement::ToUtf8(CMD5CS::GetName().Buffer), "MD5");
}

TEST(CheckSum, Registration)
{
    CheckSumFactory factory(true);
    basement::CFactory<OtherKind, uint16_t> otherKind(true);
    basement::FactoryGroupList list
        = { { basement::kCompressionRegistryGuid, &otherKind }, { basement::kCheckSumRegistryGuid, &factory } };
    // The count is that of newly added entries. The factory is found by GUID, not by position: the
    // other group stands first in the list and must stay empty.
    EXPECT_EQ(RegisterCheckSums(&list, nullptr), 5);
    const char* names[] = { "MD5", "SHA1", "SHA2-256", "SHA2-512", "XXH3-128" };
    int i = 0;
    // EnumerateNames(true) starts at the first entry and EnumerateNames(false) goes on from there
    // until null, so the position is kept in the factory.
    for (auto* e = factory.EnumerateNames(true); e; e = factory.EnumerateNames(false), ++i) {
        // Stops the test before an unexpected sixth entry would read past names.
        ASSERT_LT(i, 5);
        EXPECT_EQ(e->key, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(basement::ToUtf8(std::u16string(e->name.Buffer, e->name.Length / 2).c_str()), names[i]);
    }
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(otherKind.IsEmpty());

    for (uint16_t id = 1; id <= 5; ++id) {
        CBaseCheckSum* cs = factory.Create(id);
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->GetType(), id);
        factory.Destroy(cs);
    }
    EXPECT_EQ(factory.Create(6), nullptr);

    // a second registration keeps the first entries; definitions change nothing then
    basement::ResourceDefinitionList defs;
    defs.emplace_back(3, basement::kCheckSumRegistryGuid, CUString(u"Prüfsumme SHA-256"));
    // Nothing is added because the ids are taken, so the German name has no effect until the
    // entries are removed and registered again.
    EXPECT_EQ(RegisterCheckSums(&list, &defs), 0);
    EXPECT_EQ(factory.GetCount(), 5u);

    UnregisterCheckSums(&list);
    EXPECT_TRUE(factory.IsEmpty());

    // definitions that name (checksum GUID, 3) change only the name of id 3
    EXPECT_EQ(RegisterCheckSums(&list, &defs), 5);
    for (auto* e = factory.EnumerateNames(true); e; e = factory.EnumerateNames(false)) {
        std::string name = basement::ToUtf8(std::u16string(e->name.Buffer, e->name.Length / 2).c_str());
        // The name is looked up by key, not by position: key 3 takes the text from the definition,
        // key 4 is names[3].
        EXPECT_EQ(name, e->key == 3 ? "Prüfsumme SHA-256" : names[e->key - 1]);
    }
    UnregisterCheckSums(&list);

    // no checksum group in the list: nothing happens
    basement::FactoryGroupList none = { { basement::kCompressionRegistryGuid, &otherKind } };
    EXPECT_EQ(RegisterCheckSums(&none, nullptr), 0);
    EXPECT_EQ(RegisterCheckSums(nullptr, nullptr), 0);
    UnregisterCheckSums(&none);
    UnregisterCheckSums(nullptr);
}
