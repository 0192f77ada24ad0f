/*
 * Checks the three CFB encryption classes against independent references: sha256sum for the key
 * derivation, the bare block cipher for the first block and OpenSSL for whole 128-bit data. An
 * object takes one password, which fixes its key, and then encrypts or decrypts any number of
 * blocks. Each call starts from its own initial value, so calls do not depend on one another.
 * Further tests pin the result codes, the order of the argument checks and the registration under
 * three ids.
 */
#include "gui/src/image/encryption/Encryption.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace encryption;

namespace {

// Lengths other than 16 and 24 give the 256-bit class.
std::unique_ptr<CAESCFBBase> Make(uint32_t keyLength)
{
    if (keyLength == 16)
        return std::make_unique<CAESCFB128>();
    if (keyLength == 24)
        return std::make_unique<CAESCFB192>();
    return std::make_unique<CAESCFB256>();
}

// sha256sum of the password's UTF-16LE bytes, as raw bytes
std::vector<uint8_t> Sha256SumOf(const testing_support::TempDir& dir, const std::u16string& password)
{
    const auto path = dir / "pw.bin";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before sha256sum reads it. Each call overwrites the same file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(password.data()), static_cast<long>(password.size() * 2));
    std::string out;
    FILE* f = popen(("sha256sum '" + path.string() + "'").c_str(), "r");
    char buf[200];
    while (f && fgets(buf, sizeof buf, f))
        out += buf;
    if (f)
        pclose(f);
    std::vector<uint8_t> v;
    // The 64 hex digits at the start of the output become 32 bytes. If the tool gave no output,
    // stoi or substr throws and the test fails instead of comparing with a wrong key.
    for (size_t i = 0; i < 64; i += 2)
        v.push_back(static_cast<uint8_t>(std::stoi(out.substr(i, 2), nullptr, 16)));
    return v;
}

} // namespace

// The key is the leading bytes of the SHA-256 of every byte of the UTF-16LE password:
// the first cipher block of zero data is then E(key, register) with the register made
// of the initial value repeated.
TEST(Encryption, KeyDerivationEqualsSha256sumOfThePassword)
{
    testing_support::TempDir dir("h6enc");
    const std::u16string passwords[] = { u"Geheim", u"x", u"abcd", u"Passwort mit Ümlaut €", u"" };
    for (uint32_t keyLength : { 16u, 24u, 32u }) {
        for (const auto& pw : passwords) {
            auto enc = Make(keyLength);
            ASSERT_EQ(enc->SetPassword(pw.c_str()), EncryptionOk);
            // The length counts UTF-16 characters, not the bytes that are hashed.
            EXPECT_EQ(enc->GetPasswordLength(), pw.size());
            EXPECT_EQ(std::u16string(enc->GetPassword()), pw);
            const auto digest = Sha256SumOf(dir, pw);
            rijndael::Context ref {};
            // SetKey gets the 32-byte digest with the key length, so 128 and 192 bits use only its
            // first 16 or 24 bytes.
            ASSERT_TRUE(rijndael::SetKey(ref, digest.data(), keyLength));

            const uint64_t value = 0x0123456789abcdefULL;
            // CFB combines the data with the encrypted register by XOR, so zero data shows the
            // cipher output itself. The block is as long as the key here, 16, 24 or 32 bytes, and
            // not fixed at 16 as in AES.
            std::vector<uint8_t> zero(keyLength, 0), out(keyLength), expect(keyLength), reg(keyLength);
            // The 8 bytes of the value are repeated until the register is full: twice for 16
            // bytes, three times for 24 and four times for 32.
            for (uint32_t i = 0; i < keyLength; ++i)
                reg[i] = reinterpret_cast<const uint8_t*>(&value)[i % 8];
            rijndael::EncryptBlock(ref, reg.data(), expect.data());
            uint32_t len = keyLength;
            ASSERT_EQ(enc->EncryptWithValue(zero.data(), keyLength, value, out.data(), &len), EncryptionOk);
            EXPECT_EQ(out, expect) << "key length " << keyLength;
        }
    }
}

// 128-bit: the same bytes as OpenSSL's AES-128-CFB with the disk offset's 8 bytes twice.
TEST(Encryption, Aes128EqualsOpenSslCfb)
{
    testing_support::TempDir dir("h6enc");
    CAESCFB128 enc;
    ASSERT_EQ(enc.SetPassword(u"Geheim"), EncryptionOk);
    const auto key = Sha256SumOf(dir, u"Geheim");
    std::mt19937 rng(3);
    // 65531 bytes are 4095 blocks of 16 and a tail of 11, so the comparison includes an incomplete
    // last block.
    std::vector<uint8_t> plain(65536 - 5);
    for (auto& b : plain)
        b = static_cast<uint8_t>(rng());
    // The value is 80805888, an offset above 16 bits, so several of its bytes are not zero.
    const uint64_t diskOffset = 1048576ULL * 77 + 65536;
    uint8_t iv[16];
    std::memcpy(iv, &diskOffset, 8);
    std::memcpy(iv + 8, &diskOffset, 8);
    std::vector<uint8_t> ours(plain.size()), ref(plain.size());
    uint32_t len = static_cast<uint32_t>(ours.size());
    ASSERT_EQ(enc.EncryptWithValue(plain.data(), len, diskOffset, ours.data(), &len), EncryptionOk);
    EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
    int outl = 0, finl = 0;
    // OpenSSL reads only the first 16 bytes of the 32-byte digest for this cipher. CFB needs no
    // padding, so the output is as long as the input.
    EVP_EncryptInit_ex(e, EVP_aes_128_cfb128(), nullptr, key.data(), iv);
    EVP_EncryptUpdate(e, ref.data(), &outl, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(e, ref.data() + outl, &finl);
    EVP_CIPHER_CTX_free(e);
    EXPECT_EQ(ours, ref);

    // in place, back again
    len = static_cast<uint32_t>(ours.size());
    // Decryption feeds each ciphertext block into the next register, so working in place requires
    // that block to be kept before the plain text overwrites it.
    ASSERT_EQ(enc.DecryptWithValue(ours.data(), len, diskOffset, ours.data(), &len), EncryptionOk);
    EXPECT_EQ(ours, plain);
}

TEST(Encryption, ResultsAndOrderOfChecks)
{
    CAESCFB192 enc;
    uint8_t data[20] = { 1, 2, 3 }, out[64];
    const uint8_t iv[8] = { 9 };
    uint32_t len = sizeof out;
    // no key yet
    EXPECT_EQ(enc.Encrypt(data, 20, iv, 8, out, &len), EncryptionFailed);
    // Null, not an empty string, tells that no password was set; an empty password is a valid one.
    EXPECT_EQ(enc.GetPassword(), nullptr);

    // A refused null leaves the object as it was: the next call can still set the password.
    EXPECT_EQ(enc.SetPassword(nullptr), EncryptionRefused);
    ASSERT_EQ(enc.SetPassword(u"erstes"), EncryptionOk);
    len = sizeof out;
    ASSERT_EQ(enc.Encrypt(data, 20, iv, 8, out, &len), EncryptionOk);
    std::vector<uint8_t> first(out, out + 20);
    // a second password is refused and the key stays
    EXPECT_EQ(enc.SetPassword(u"zweites"), EncryptionRefused);
    EXPECT_EQ(std::u16string(enc.GetPassword()), u"erstes");
    len = sizeof out;
    ASSERT_EQ(enc.Encrypt(data, 20, iv, 8, out, &len), EncryptionOk);
    // The same ciphertext shows that the key itself was kept, not just the password text.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20), first);

    // One call with its arguments; lengthAfter is what the length argument must hold when the call
    // returns.
    struct Case
    {
        const char* what;
        const void* data;
        uint32_t dataLength;
        const void* iv;
        uint32_t ivLength;
        void* output;
        uint32_t capacity;
        int32_t result;
        uint32_t lengthAfter;
    };
    // Empty data succeeds even without an initial value, so it is checked first. A failure leaves
    // the length at the capacity of 64, whereas an output that is missing or too small sets it to
    // the 20 bytes needed, so a caller can ask for the size with a null output.
    const Case cases[] = {
        { "null data", nullptr, 20, iv, 8, out, 64, EncryptionFailed, 64 },
        { "empty data", data, 0, nullptr, 0, out, 64, EncryptionOk, 0 },
        { "no initial value", data, 20, nullptr, 8, out, 64, EncryptionFailed, 64 },
        { "initial value length 0", data, 20, iv, 0, out, 64, EncryptionFailed, 64 },
        { "output too small", data, 20, iv, 8, out, 10, EncryptionOutputTooSmall, 20 },
        { "no output", data, 20, iv, 8, nullptr, 64, EncryptionOutputTooSmall, 20 },
        { "fits exactly", data, 20, iv, 8, out, 20, EncryptionOk, 20 },
    };
    for (const auto& c : cases) {
        // Both directions have to give the same results and lengths.
        for (bool decrypt : { false, true }) {
            uint32_t l = c.capacity;
            const int32_t r = decrypt ? enc.Decrypt(c.data, c.dataLength, c.iv, c.ivLength, c.output, &l)
                                      : enc.Encrypt(c.data, c.dataLength, c.iv, c.ivLength, c.output, &l);
            EXPECT_EQ(r, c.result) << c.what;
            EXPECT_EQ(l, c.lengthAfter) << c.what;
        }
    }
}

TEST(Encryption, BlocksAreIndependentAndTailsUseTheKeyStream)
{
    for (uint32_t keyLength : { 16u, 24u, 32u }) {
        auto enc = Make(keyLength);
        ASSERT_EQ(enc->SetPassword(u"Geheim"), EncryptionOk);
        EXPECT_EQ(enc->GetKeyLength(), keyLength);
        // For a 16-byte key these are 1, 15, 16, 19 and 65536 bytes: below, at and above one
        // block. 65536 is no multiple of 24, so the 192-bit class also ends with a tail of 16
        // bytes there.
        for (uint32_t n : { 1u, keyLength - 1, keyLength, keyLength + 3, 65536u }) {
            std::vector<uint8_t> plain(n), c1(n), c2(n), back(n);
            for (uint32_t i = 0; i < n; ++i)
                plain[i] = static_cast<uint8_t>(i * 7 + 1);
            uint32_t len = n;
            ASSERT_EQ(enc->EncryptWithValue(plain.data(), n, 4096, c1.data(), &len), EncryptionOk);
            // a call between does not change the next one: every call starts from its value
            len = n;
            ASSERT_EQ(enc->EncryptWithValue(plain.data(), n, 8192, c2.data(), &len), EncryptionOk);
            EXPECT_NE(c1, c2);
            len = n;
            ASSERT_EQ(enc->EncryptWithValue(plain.data(), n, 4096, c2.data(), &len), EncryptionOk);
            EXPECT_EQ(c1, c2);
            len = n;
            ASSERT_EQ(enc->DecryptWithValue(c1.data(), n, 4096, back.data(), &len), EncryptionOk);
            EXPECT_EQ(back, plain);
            // A single byte could come out right by chance even with the wrong value, so one-byte
            // data is left out.
            if (n > 1) {
                // In CFB only the first block depends on the initial value when decrypting; the
                // later ones depend on the ciphertext. A wrong value therefore spoils the start,
                // which is enough to make the result differ.
                ASSERT_EQ(enc->DecryptWithValue(c1.data(), n, 4097, back.data(), &len), EncryptionOk);
                EXPECT_NE(back, plain);
            }
        }
    }
}

TEST(Encryption, Registration)
{
    EncryptionFactory factory(true);
    basement::FactoryGroupList list = { { basement::kEncryptionRegistryGuid, &factory } };
    basement::ResourceDefinitionList defs;
    // Names only the 256-bit id, so the other two have to keep their built-in names.
    defs.emplace_back(0xAE53, basement::kEncryptionRegistryGuid, basement::CUString(u"AES 256"));
    EXPECT_EQ(RegisterEncryptions(&list, &defs), 3);
    EXPECT_EQ(RegisterEncryptions(&list, nullptr), 0);
    const std::u16string names[] = { u"AES (128 bit)", u"AES (192 bit)", u"AES 256" };
    int i = 0;
    for (auto* e = factory.EnumerateNames(true); e; e = factory.EnumerateNames(false), ++i) {
        ASSERT_LT(i, 3);
        // The ids follow one another from 0xAE51 and come out in that order.
        EXPECT_EQ(e->key, 0xAE51u + static_cast<uint32_t>(i));
        EXPECT_EQ(std::u16string(e->name.Buffer, e->name.Length / 2), names[i]);
    }
    for (uint16_t id : { 0xAE51, 0xAE52, 0xAE53 }) {
        CBaseEncryption* obj = factory.Create(id);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->GetType(), id);
        // The id determines the key length: 0xAE51 gives 16 bytes, 0xAE52 gives 24 and 0xAE53
        // gives 32.
        EXPECT_EQ(dynamic_cast<CAESCFBBase*>(obj)->GetKeyLength(), 16u + 8u * (id - 0xAE51u));
        // An object with a password would refuse another, so Ok also shows that the factory hands
        // out objects without one.
        EXPECT_EQ(obj->SetPassword(u"x"), EncryptionOk);
        factory.Destroy(obj);
    }
    UnregisterEncryptions(&list);
    EXPECT_TRUE(factory.IsEmpty());
}
