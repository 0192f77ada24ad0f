/*
 * Checks the Rijndael code against fixed answers, against OpenSSL and against its own single-block
 * function. The tests start from a zeroed Context, give it a key with SetKey, and then call
 * EncryptBlock or the CFB functions. The key length also sets the block length, so 16, 24 and 32
 * key bytes mean blocks of the same size. The two 128-bit CFB tests run under WithEachEngine,
 * which flips a switch outside the Context; the other tests run with whatever engine is allowed at
 * that moment.
 */
#include "gui/src/image/encryption/Rijndael.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace encryption::rijndael;

namespace {

// Takes two digits per byte, so "2b7e" gives { 0x2b, 0x7e }. A last odd digit is dropped without
// notice, and std::stoi throws where a pair does not begin with a hex digit.
std::vector<uint8_t> Hex(const std::string& s)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

// Writes the high half of each byte first and in lower case, because the expected strings are
// compared as text: 0x3a becomes "3a".
std::string ToHex(const std::vector<uint8_t>& v)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : v) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// Runs body once with the processor's AES instructions (where present) and once with the
// portable rounds, and leaves the instructions allowed.
template<typename Body> void WithEachEngine(Body body)
{
    // The result only selects the trace label below. If it is false, both passes are labelled
    // portable rounds.
    const bool present = AllowProcessorAesInstructions(true);
    for (bool allowed : { true, false }) {
        AllowProcessorAesInstructions(allowed);
        SCOPED_TRACE(allowed && present ? "AES instructions" : "portable rounds");
        // A failing ASSERT inside body returns from body alone, so the other engine still gets its
        // pass and the switch is still set back at the end.
        body();
    }
    AllowProcessorAesInstructions(true);
}

} // namespace

// FIPS-197 appendix B and C.1 (128-bit block and key), and the designers' reference
// vectors for equal block and key lengths of 192 and 256 bits.
TEST(Rijndael, KnownAnswers)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        { "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32" },
        { "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a" },
        { "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5", "3243f6a8885a308d313198a2e03707344a4093822299f31d",
            "725ae43b5f3161de806a7c93e0bca93c967ec1ae1b71e1cf" },
        { "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
            "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
            "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a" },
    };
    for (const auto& c : cases) {
        Context ctx {};
        const auto key = Hex(c.key);
        ASSERT_TRUE(SetKey(ctx, key.data(), key.size()));
        // Rounds follow from the key length in 32-bit words plus 6: 16 bytes give 4 + 6 = 10, 24
        // give 12 and 32 give 14.
        EXPECT_EQ(ctx.rounds, static_cast<int>(key.size() / 4 + 6));
        auto block = Hex(c.plain);
        // EncryptBlock is not told a length, so both buffers must hold a full block of the
        // context's size. In each row the plain text is as long as the key.
        std::vector<uint8_t> out(block.size());
        ASSERT_TRUE(EncryptBlock(ctx, block.data(), out.data()));
        EXPECT_EQ(ToHex(out), c.cipher) << c.key;
    }
}

TEST(Rijndael, RefusesOtherKeyLengthsAndMissingKey)
{
    Context ctx {};
    // The array has 32 bytes while 33 is among the lengths tried, so the loop relies on SetKey
    // refusing by length before it reads any key byte.
    uint8_t key[32] = {}, in[32] = {}, out[32];
    for (size_t len : { 0u, 8u, 20u, 28u, 33u })
        EXPECT_FALSE(SetKey(ctx, key, len)) << len;
    // After the refusals the context must still count as having no key: both the block function
    // and the feedback mode have to report failure.
    EXPECT_FALSE(EncryptBlock(ctx, in, out));
    const uint8_t iv[8] = { 1 };
    EXPECT_FALSE(CfbEncrypt(ctx, iv, 8, in, out, 32));
}

// NIST SP 800-38A, F.3.13 and F.3.14 (CFB128-AES128), and lengths that are not whole
// blocks of four, on both engines.
TEST(Rijndael, Cfb128PublishedVectors)
{
    const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const auto cipher = Hex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                            "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    Context ctx {};
    // The key is set once, before the engines are switched, so the same Context must serve both
    // the AES instructions and the portable rounds.
    ASSERT_TRUE(SetKey(ctx, key.data(), key.size()));
    WithEachEngine([&] {
        // In CFB a cipher byte depends on nothing that follows it, so a prefix of the published
        // text is the right answer for a shorter input. 5 is a tail alone, 33 is two blocks and
        // one byte, 63 is three blocks and 15 bytes, and 0 must succeed without output.
        for (size_t len : { 0u, 5u, 16u, 33u, 48u, 63u, 64u }) {
            std::vector<uint8_t> out(len);
            ASSERT_TRUE(CfbEncrypt(ctx, iv.data(), iv.size(), plain.data(), out.data(), len));
            EXPECT_EQ(out, std::vector<uint8_t>(cipher.begin(), cipher.begin() + len)) << "length " << len;
            // Starts from the published cipher text and not from out, so a fault in enciphering
            // cannot cancel out one in deciphering.
            ASSERT_TRUE(CfbDecrypt(ctx, iv.data(), iv.size(), cipher.data(), out.data(), len));
            EXPECT_EQ(out, std::vector<uint8_t>(plain.begin(), plain.begin() + len)) << "length " << len;
        }
    });
}

// 128-bit blocks: our feedback mode equals OpenSSL's AES-128-CFB with the initial value
// made of the 8-byte block value twice, for lengths with and without a tail.
TEST(Rijndael, Cfb128EqualsOpenSsl)
{
    WithEachEngine([] {
        // Seeded inside the body, so both engines see the same key, texts and initial values.
        std::mt19937 rng(11);
        uint8_t key[16];
        for (auto& b : key)
            b = static_cast<uint8_t>(rng());
        Context ctx {};
        ASSERT_TRUE(SetKey(ctx, key, 16));
        // Covers less than a block (1, 15), one block and its neighbours (16, 17), six blocks and
        // 4 bytes (100), and long runs with and without a tail (65536, 65535 = 4095 blocks and 15
        // bytes).
        for (size_t len : { 1u, 15u, 16u, 17u, 100u, 4096u, 65536u, 65535u }) {
            std::vector<uint8_t> plain(len);
            for (auto& b : plain)
                b = static_cast<uint8_t>(rng());
            uint64_t blockValue = (static_cast<uint64_t>(rng()) << 32) | rng();
            uint8_t iv8[8];
            // The byte order of the machine does not matter here, since our call and OpenSSL both
            // start from these same eight bytes.
            std::memcpy(iv8, &blockValue, 8);
            uint8_t iv16[16];
            std::memcpy(iv16, iv8, 8);
            std::memcpy(iv16 + 8, iv8, 8);

            std::vector<uint8_t> ours(len), ref(len);
            ASSERT_TRUE(CfbEncrypt(ctx, iv8, 8, plain.data(), ours.data(), len));
            EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
            int outl = 0, finl = 0;
            EVP_EncryptInit_ex(e, EVP_aes_128_cfb128(), nullptr, key, iv16);
            // CFB needs no padding, so this call already yields all len bytes and the final call
            // adds none.
            EVP_EncryptUpdate(e, ref.data(), &outl, plain.data(), static_cast<int>(len));
            EVP_EncryptFinal_ex(e, ref.data() + outl, &finl);
            EVP_CIPHER_CTX_free(e);
            ASSERT_EQ(ours, ref) << "length " << len;

            // Deciphering in place restores the plain text.
            ASSERT_TRUE(CfbDecrypt(ctx, iv8, 8, ours.data(), ours.data(), len));
            // In place, each output block overwrites cipher text that the following block needs as
            // its register. Equality shows that the feedback was taken before it was lost.
            ASSERT_EQ(ours, plain) << "length " << len;
        }
    });
}

// 192- and 256-bit blocks: the register is the value repeated (3 or 4 copies), each
// block feeds back its cipher text and a tail uses the leading key-stream bytes.
TEST(Rijndael, CfbWideBlocksFollowTheFeedbackRule)
{
    std::mt19937 rng(5);
    for (size_t b : { 24u, 32u }) {
        uint8_t key[32];
        for (auto& k : key)
            k = static_cast<uint8_t>(rng());
        Context ctx {};
        // Only the first b of the 32 random key bytes are used, and b then is the block length
        // too.
        ASSERT_TRUE(SetKey(ctx, key, b));
        const size_t len = 65536; // with b = 24: 2730 whole blocks and a 16-byte tail
        std::vector<uint8_t> plain(len), cipher(len);
        for (auto& x : plain)
            x = static_cast<uint8_t>(rng());
        const uint8_t iv[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
        ASSERT_TRUE(CfbEncrypt(ctx, iv, 8, plain.data(), cipher.data(), len));

        uint8_t reg[32], ks[32];
        // For b = 24 this lays down 1..8 three times, for b = 32 four times.
        for (size_t i = 0; i < b; ++i)
            reg[i] = iv[i % 8];
        size_t pos = 0;
        // Recomputes the mode by hand: encipher the register, XOR the key stream with the plain
        // text, then load the cipher block as the next register. It leans on EncryptBlock, which
        // KnownAnswers checks for these block sizes.
        for (; pos + b <= len; pos += b) {
            EncryptBlock(ctx, reg, ks);
            for (size_t i = 0; i < b; ++i)
                ASSERT_EQ(cipher[pos + i], plain[pos + i] ^ ks[i]) << pos;
            std::memcpy(reg, cipher.data() + pos, b);
        }
        // 2730 * 24 = 65520 leaves 16 bytes, while 2048 * 32 = 65536 leaves none. With b = 32 the
        // tail loop below therefore compares nothing.
        EXPECT_EQ(len - pos, b == 24 ? 16u : 0u);
        EncryptBlock(ctx, reg, ks);
        for (size_t i = 0; pos + i < len; ++i)
            ASSERT_EQ(cipher[pos + i], plain[pos + i] ^ ks[i]);

        std::vector<uint8_t> back(len);
        ASSERT_TRUE(CfbDecrypt(ctx, iv, 8, cipher.data(), back.data(), len));
        EXPECT_EQ(back, plain);
        // Differs in the last byte alone. When deciphering, the initial value affects just the
        // first block, as later registers are cipher text, so the inequality has to come from the
        // first b bytes.
        const uint8_t other[8] = { 1, 2, 3, 4, 5, 6, 7, 9 };
        ASSERT_TRUE(CfbDecrypt(ctx, other, 8, cipher.data(), back.data(), len));
        EXPECT_NE(back, plain);
    }
}
