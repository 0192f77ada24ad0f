/*
 * Checks the MD5, SHA-1, SHA-256 and SHA-512 code against references that do not share it:
 * published digests, OpenSSL and the coreutils programs. Each side is brought to a lowercase hex
 * string, so a test compares plain text. Ours can feed a message in pieces, which exercises the
 * partial block a context carries from one update to the next. The choice between portable and
 * processor SHA code is a switch for the whole program, so the test that turns it off turns it on
 * again.
 */
#include "gui/src/image/checksum/HashAlgorithms.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace checksum::detail;

namespace {

enum class Algo { Md5, Sha1, Sha256, Sha512 };

size_t DigestSize(Algo a)
{
    switch (a) {
    case Algo::Md5:
        return 16;
    case Algo::Sha1:
        return 20;
    case Algo::Sha256:
        return 32;
    case Algo::Sha512:
        return 64;
    }
    // Reached just for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new algorithm is missing from it.
    return 0;
}

// One algorithm's digest of data, fed in pieces of 'step' bytes (0: all at once).
template<class Context>
void Digest(void (*init)(Context&), void (*update)(Context&, const uint8_t*, uint32_t),
    void (*finish)(uint8_t*, Context&), const std::vector<uint8_t>& data, size_t step, uint8_t* digest)
{
    Context ctx;
    init(ctx);
    // Step 0 needs its own branch because the loop would not advance. It also makes one update of
    // length 0 for empty data, whereas a step above 0 makes no update at all for it.
    if (step == 0)
        update(ctx, data.data(), static_cast<uint32_t>(data.size()));
    else
        for (size_t pos = 0; pos < data.size(); pos += step)
            update(ctx, data.data() + pos, static_cast<uint32_t>(std::min(step, data.size() - pos)));
    finish(digest, ctx);
}

// Our digest of data, fed in pieces of 'step' bytes (0: all at once).
std::string Ours(Algo a, const std::vector<uint8_t>& data, size_t step = 0)
{
    // 64 bytes hold the longest digest, SHA-512; the shorter ones fill the front, and DigestSize
    // tells ToHex how much is valid.
    uint8_t d[64];
    switch (a) {
    case Algo::Md5:
        Digest(Md5Init, Md5Update, Md5Final, data, step, d);
        break;
    case Algo::Sha1:
        Digest(Sha1Init, Sha1Update, Sha1Final, data, step, d);
        break;
    case Algo::Sha256:
        Digest(Sha256Init, Sha256Update, Sha256Final, data, step, d);
        break;
    case Algo::Sha512:
        Digest(Sha512Init, Sha512Update, Sha512Final, data, step, d);
        break;
    }
    // Two characters a byte for 64 bytes, plus the terminating zero that the conversion to
    // std::string relies on.
    char hex[129];
    ToHex(d, DigestSize(a), hex);
    return hex;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return { s.begin(), s.end() };
}

// The reference digest, computed in one call. OpenSSL reports the digest's length in n, so
// DigestSize is not needed and cannot spoil both sides alike.
std::string OpenSsl(Algo a, const std::vector<uint8_t>& data)
{
    const EVP_MD* md = a == Algo::Md5 ? EVP_md5()
        : a == Algo::Sha1             ? EVP_sha1()
        : a == Algo::Sha256           ? EVP_sha256()
                                      : EVP_sha512();
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
    char hex[129];
    ToHex(d, n, hex);
    return hex;
}

// Returns the first word a command prints; the sum programs print the digest, blanks and then the
// file name. If the command cannot be started the result is empty, and the comparison in the test
// fails.
std::string RunTool(const std::string& cmd)
{
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[256];
    while (fgets(buf, sizeof buf, f))
        out += buf;
    pclose(f);
    return out.substr(0, out.find(' '));
}

} // namespace

TEST(HashAlgorithms, PublishedVectors)
{
    struct Case
    {
        Algo algo;
        std::string message;
        const char* digest;
    };
    // Lengths chosen for the padding, which adds one byte and the message length. 56 bytes + 1 + 8
    // = 65 overflow a 64-byte block, and 112 + 1 + 16 = 129 overflow SHA-512's 128-byte block, so
    // both need an extra block.
    const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string m896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
                             "mnopqrsmnopqrstnopqrstu";
    const Case cases[] = {
        // RFC 1321, appendix A.5
        { Algo::Md5, "", "d41d8cd98f00b204e9800998ecf8427e" },
        { Algo::Md5, "a", "0cc175b9c0f1b6a831c399e269772661" },
        { Algo::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { Algo::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { Algo::Md5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { Algo::Md5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f" },
        { Algo::Md5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
        // FIPS 180-2 examples
        { Algo::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { Algo::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { Algo::Sha1, m448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { Algo::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { Algo::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { Algo::Sha256, m448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { Algo::Sha512, "",
            "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47"
            "417a81a538327af927da3e" },
        { Algo::Sha512, "abc",
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442364"
            "3ce80e2a9ac94fa54ca49f" },
        { Algo::Sha512, m896,
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6"
            "dd26545e96e55b874be909" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ours(c.algo, Bytes(c.message)), c.digest) << c.message;

    // One million 'a', fed in uneven pieces.
    std::vector<uint8_t> million(1000000, 'a');
    // 997 is no multiple of a block size, so the pieces begin at shifting places within a block:
    // 1003 full pieces make 999991 bytes, and a last one of 9 follows.
    EXPECT_EQ(Ours(Algo::Sha1, million, 997), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Ours(Algo::Sha256, million, 997), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(Ours(Algo::Sha512, million, 997),
        "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa"
        "2e4eadb217ad8cc09b");
}

// Lengths 0 to 300 pass every padding case of 64-byte and 128-byte blocks more than once. The
// fixed seed gives the same bytes on each run, so a reported length can be repeated.
TEST(HashAlgorithms, EveryLengthAndSplitMatchesOpenSsl)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> data(600);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    for (Algo a : { Algo::Md5, Algo::Sha1, Algo::Sha256, Algo::Sha512 }) {
        for (size_t len = 0; len <= 300; ++len) {
            std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(len));
            const std::string ref = OpenSsl(a, part);
            ASSERT_EQ(Ours(a, part), ref) << "length " << len;
            // The step runs from 1 to 67, so pieces are shorter than, equal to and longer than a
            // 64-byte block. Length 130 gives 1 + 63 = 64, fed as 64, 64 and 2 bytes.
            ASSERT_EQ(Ours(a, part, 1 + len % 67), ref) << "length " << len << " in pieces";
        }
    }
}

// SHA-256 with and without the processor's SHA extensions gives the same digests.
TEST(HashAlgorithms, Sha256PortableAndProcessorPathsAgree)
{
    std::mt19937 rng(99);
    std::vector<uint8_t> data(100000);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    // The result tells whether the processor has the extensions; it is kept for the note at the
    // end.
    const bool have = AllowProcessorShaExtensions(true);
    std::vector<std::string> withExt;
    for (size_t len : { 0u, 3u, 55u, 64u, 65u, 1000u, 100000u })
        withExt.push_back(
            Ours(Algo::Sha256, std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(len))));
    // From here the portable code runs. The list of lengths must stay the same as above, in the
    // same order, because i picks the matching digest from withExt.
    AllowProcessorShaExtensions(false);
    size_t i = 0;
    for (size_t len : { 0u, 3u, 55u, 64u, 65u, 1000u, 100000u }) {
        std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(len));
        EXPECT_EQ(Ours(Algo::Sha256, part), withExt[i++]) << len;
        EXPECT_EQ(Ours(Algo::Sha256, part), OpenSsl(Algo::Sha256, part)) << len;
    }
    // The switch outlives this test. The checks above are EXPECT, not ASSERT, so a mismatch does
    // not skip this line.
    AllowProcessorShaExtensions(true);
    if (!have)
        GTEST_LOG_(INFO) << "no SHA extensions on this processor: only the portable code ran";
}

TEST(HashAlgorithms, RandomFilesMatchCoreutils)
{
    testing_support::TempDir dir("h6sum");
    std::mt19937_64 rng(20261214);
    // 55 and 56 lie on either side of the padding limit of 64-byte blocks, 111 and 112 on that of
    // 128-byte blocks. The larger sizes run over many blocks, some ending inside one.
    const size_t sizes[] = { 1, 55, 56, 64, 111, 112, 128, 4095, 65536, 1000003, 3 * 1024 * 1024 + 17 };
    for (size_t size : sizes) {
        std::vector<uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng() >> 13);
        const auto path = dir / ("f" + std::to_string(size));
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before a tool reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(size));
        const std::string quoted = "'" + path.string() + "'";
        EXPECT_EQ(Ours(Algo::Md5, data, 4099), RunTool("md5sum " + quoted)) << size;
        EXPECT_EQ(Ours(Algo::Sha1, data), RunTool("sha1sum " + quoted)) << size;
        EXPECT_EQ(Ours(Algo::Sha256, data, 65536), RunTool("sha256sum " + quoted)) << size;
        EXPECT_EQ(Ours(Algo::Sha512, data, 333), RunTool("sha512sum " + quoted)) << size;
    }
}
