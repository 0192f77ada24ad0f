/*
 * Computes MD5, SHA-1, SHA-256 and SHA-512 digests incrementally. A caller runs Init, then any
 * number of Update calls, then Final on one context; Update passes data through Absorb, which
 * feeds whole blocks to the block function of that algorithm and keeps the tail in the context's
 * buffer. Final appends the padding and the message length, runs the last block or two and writes
 * out the state. SHA-256 picks between portable code and processor instructions on each call,
 * steered by a process-wide flag. Init must come first, and again before a context is reused after
 * Final, because Final leaves the padded state behind.
 */
#include "gui/src/image/checksum/HashAlgorithms.h"
#include "platform/rtl/Endian.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Compiles in the processor-specific SHA-256 path and its CPU check. It is tested with #ifdef, so
// defining it as 0 would still enable that path.
#define HASH_HAVE_X86 1
#endif

namespace checksum::detail {

namespace {

// n must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The callers here pass constants inside that range.
inline uint32_t Rol32(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
inline uint32_t Ror32(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
// The same limit applies with a 64-bit width, so n runs from 1 to 63.
inline uint64_t Ror64(uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}

// Copies through memcpy so that p needs no alignment. The swap is unconditional, so the result is
// the big-endian value on a little-endian host: bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBe32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline uint64_t LoadBe64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
// Mirror of LoadBe32, with the same reliance on a little-endian host; p needs 4 writable bytes and
// no alignment.
inline void StoreBe32(uint8_t* p, uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void StoreBe64(uint8_t* p, uint64_t v)
{
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// ---------------------------------------------------------------- MD5

void Md5Block(uint32_t state[4], const uint8_t* block)
{
    // MD5 reads the block as sixteen little-endian words, unlike the SHA functions below, which
    // read big-endian ones.
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = rtl::GetLe32(block + 4 * i);
    // The steps work on copies because the incoming state has to survive until the end, where it
    // is added to the result.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

// Bitwise choice: where a bit of x is 1 the result takes y, otherwise z. MD5_G makes the same kind
// of choice with z as the selector.
#define MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Changes only its first argument. Callers rotate the argument order (a b c d, then d a b c, and
// so on) instead of moving values between variables. It expands to two statements without braces,
// so it cannot serve as the body of an unbraced if or loop.
#define MD5_STEP(f, a, b, c, d, xk, s, t)                                                                              \
    a += f(b, c, d) + (xk) + (t);                                                                                      \
    a = Rol32(a, s) + b;

    // Sixteen steps per mixing function. Counting i from 0 in each group, the word index is i,
    // then 5i+1, 3i+5 and 7i, all modulo 16; in the second group i = 3 gives 16, hence x[0]. The
    // order is part of the algorithm, since each step reads the result of the one before.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478)
    MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db)
    MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf)
    MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613)
    MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8)
    MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1)
    MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122)
    MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e)
    MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821)

    MD5_STEP(MD5_G, a, b, c, d, x[1], 5, 0xf61e2562)
    MD5_STEP(MD5_G, d, a, b, c, x[6], 9, 0xc040b340)
    MD5_STEP(MD5_G, c, d, a, b, x[11], 14, 0x265e5a51)
    MD5_STEP(MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa)
    MD5_STEP(MD5_G, a, b, c, d, x[5], 5, 0xd62f105d)
    MD5_STEP(MD5_G, d, a, b, c, x[10], 9, 0x02441453)
    MD5_STEP(MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681)
    MD5_STEP(MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8)
    MD5_STEP(MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6)
    MD5_STEP(MD5_G, d, a, b, c, x[14], 9, 0xc33707d6)
    MD5_STEP(MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87)
    MD5_STEP(MD5_G, b, c, d, a, x[8], 20, 0x455a14ed)
    MD5_STEP(MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905)
    MD5_STEP(MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8)
    MD5_STEP(MD5_G, c, d, a, b, x[7], 14, 0x676f02d9)
    MD5_STEP(MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a)

    MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942)
    MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122)
    MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44)
    MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60)
    MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6)
    MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085)
    MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039)
    MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8)
    MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665)

    MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244)
    MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7)
    MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3)
    MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d)
    MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f)
    MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314)
    MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82)
    MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
    MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391)

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

    state[0] += a;
    // Sixty-four steps are a multiple of four, so the rotated names are back in place and b
    // belongs to state[1] again.
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---------------------------------------------------------------- SHA-256 / SHA-512 constants

constexpr uint32_t kK256[64] = {
    0x428a2f98,
    0x71374491,
    0xb5c0fbcf,
    0xe9b5dba5,
    0x3956c25b,
    0x59f111f1,
    0x923f82a4,
    0xab1c5ed5,
    0xd807aa98,
    0x12835b01,
    0x243185be,
    0x550c7dc3,
    0x72be5d74,
    0x80deb1fe,
    0x9bdc06a7,
    0xc19bf174,
    0xe49b69c1,
    0xefbe4786,
    0x0fc19dc6,
    0x240ca1cc,
    0x2de92c6f,
    0x4a7484aa,
    0x5cb0a9dc,
    0x76f988da,
    0x983e5152,
    0xa831c66d,
    0xb00327c8,
    0xbf597fc7,
    0xc6e00bf3,
    0xd5a79147,
    0x06ca6351,
    0x14292967,
    0x27b70a85,
    0x2e1b2138,
    0x4d2c6dfc,
    0x53380d13,
    0x650a7354,
    0x766a0abb,
    0x81c2c92e,
    0x92722c85,
    0xa2bfe8a1,
    0xa81a664b,
    0xc24b8b70,
    0xc76c51a3,
    0xd192e819,
    0xd6990624,
    0xf40e3585,
    0x106aa070,
    0x19a4c116,
    0x1e376c08,
    0x2748774c,
    0x34b0bcb5,
    0x391c0cb3,
    0x4ed8aa4a,
    0x5b9cca4f,
    0x682e6ff3,
    0x748f82ee,
    0x78a5636f,
    0x84c87814,
    0x8cc70208,
    0x90befffa,
    0xa4506ceb,
    0xbef9a3f7,
    0xc67178f2,
};

// Entry i belongs to round i, so the order matters. The upper 32 bits of the first 64 entries
// equal the entries of kK256.
constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22ULL,
    0x7137449123ef65cdULL,
    0xb5c0fbcfec4d3b2fULL,
    0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL,
    0x59f111f1b605d019ULL,
    0x923f82a4af194f9bULL,
    0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL,
    0x12835b0145706fbeULL,
    0x243185be4ee4b28cULL,
    0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL,
    0x80deb1fe3b1696b1ULL,
    0x9bdc06a725c71235ULL,
    0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL,
    0xefbe4786384f25e3ULL,
    0x0fc19dc68b8cd5b5ULL,
    0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL,
    0x4a7484aa6ea6e483ULL,
    0x5cb0a9dcbd41fbd4ULL,
    0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL,
    0xa831c66d2db43210ULL,
    0xb00327c898fb213fULL,
    0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL,
    0xd5a79147930aa725ULL,
    0x06ca6351e003826fULL,
    0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL,
    0x2e1b21385c26c926ULL,
    0x4d2c6dfc5ac42aedULL,
    0x53380d139d95b3dfULL,
    0x650a73548baf63deULL,
    0x766a0abb3c77b2a8ULL,
    0x81c2c92e47edaee6ULL,
    0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL,
    0xa81a664bbc423001ULL,
    0xc24b8b70d0f89791ULL,
    0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL,
    0xd69906245565a910ULL,
    0xf40e35855771202aULL,
    0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL,
    0x1e376c085141ab53ULL,
    0x2748774cdf8eeb99ULL,
    0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL,
    0x4ed8aa4ae3418acbULL,
    0x5b9cca4f7763e373ULL,
    0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL,
    0x78a5636f43172f60ULL,
    0x84c87814a1f0ab72ULL,
    0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL,
    0xa4506cebde82bde9ULL,
    0xbef9a3f7b2c67915ULL,
    0xc67178f2e372532bULL,
    0xca273eceea26619cULL,
    0xd186b8c721c0c207ULL,
    0xeada7dd6cde0eb1eULL,
    0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL,
    0x0a637dc5a2c898a6ULL,
    0x113f9804bef90daeULL,
    0x1b710b35131c471bULL,
    0x28db77f523047d84ULL,
    0x32caab7b40c72493ULL,
    0x3c9ebe0a15c9bebcULL,
    0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL,
    0x597f299cfc657e2aULL,
    0x5fcb6fab3ad6faecULL,
    0x6c44198c4a475817ULL,
};

// Folds blocks * 64 bytes from p into state; with blocks at 0 it reads nothing and leaves state
// alone. Padding and length are the caller's job.
void Sha1Blocks(uint32_t state[5], const uint8_t* p, size_t blocks)
{
    while (blocks--) {
        // A ring of 16 words stands in for the full 80-word schedule, because a new word depends
        // on nothing older than 16 rounds back.
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe32(p + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

// Computes schedule word i and stores it over word i-16. Modulo 16, the offsets +13, +8 and +2
// mean i-3, i-8 and i-14: for i = 16 it reads w[13], w[8], w[2] and w[0], then overwrites w[0]. It
// has a side effect, so it must run exactly once per round, in ascending order.
#define SHA1_W(i) (w[(i)&15] = Rol32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// Rounds 0 to 15 use the loaded words directly. A round changes only z and w_, and the next call
// shifts the argument order by one instead of copying five variables. The parameter is called w_
// because the body also names the array w.
#define SHA1_R0(v, w_, x, y, z, i)                                                                                     \
    z += ((w_ & (x ^ y)) ^ y) + w[i] + 0x5a827999 + Rol32(v, 5);                                                       \
    w_ = Rol32(w_, 30);
// Same mixing as SHA1_R0, but from round 16 on the word has to come from the ring.
#define SHA1_R1(v, w_, x, y, z, i)                                                                                     \
    z += ((w_ & (x ^ y)) ^ y) + SHA1_W(i) + 0x5a827999 + Rol32(v, 5);                                                  \
    w_ = Rol32(w_, 30);
#define SHA1_R2(v, w_, x, y, z, i)                                                                                     \
    z += (w_ ^ x ^ y) + SHA1_W(i) + 0x6ed9eba1 + Rol32(v, 5);                                                          \
    w_ = Rol32(w_, 30);
// The mixing term is a bitwise majority: a result bit is 1 when at least two of w_, x and y have
// it set.
#define SHA1_R3(v, w_, x, y, z, i)                                                                                     \
    z += (((w_ | x) & y) | (w_ & x)) + SHA1_W(i) + 0x8f1bbcdc + Rol32(v, 5);                                           \
    w_ = Rol32(w_, 30);
#define SHA1_R4(v, w_, x, y, z, i)                                                                                     \
    z += (w_ ^ x ^ y) + SHA1_W(i) + 0xca62c1d6 + Rol32(v, 5);                                                          \
    w_ = Rol32(w_, 30);

        // clang-format off
        SHA1_R0(a, b, c, d, e, 0) SHA1_R0(e, a, b, c, d, 1) SHA1_R0(d, e, a, b, c, 2) SHA1_R0(c, d, e, a, b, 3)
        SHA1_R0(b, c, d, e, a, 4) SHA1_R0(a, b, c, d, e, 5) SHA1_R0(e, a, b, c, d, 6) SHA1_R0(d, e, a, b, c, 7)
        SHA1_R0(c, d, e, a, b, 8) SHA1_R0(b, c, d, e, a, 9) SHA1_R0(a, b, c, d, e, 10) SHA1_R0(e, a, b, c, d, 11)
        SHA1_R0(d, e, a, b, c, 12) SHA1_R0(c, d, e, a, b, 13) SHA1_R0(b, c, d, e, a, 14) SHA1_R0(a, b, c, d, e, 15)
        SHA1_R1(e, a, b, c, d, 16) SHA1_R1(d, e, a, b, c, 17) SHA1_R1(c, d, e, a, b, 18) SHA1_R1(b, c, d, e, a, 19)
        SHA1_R2(a, b, c, d, e, 20) SHA1_R2(e, a, b, c, d, 21) SHA1_R2(d, e, a, b, c, 22) SHA1_R2(c, d, e, a, b, 23)
        SHA1_R2(b, c, d, e, a, 24) SHA1_R2(a, b, c, d, e, 25) SHA1_R2(e, a, b, c, d, 26) SHA1_R2(d, e, a, b, c, 27)
        SHA1_R2(c, d, e, a, b, 28) SHA1_R2(b, c, d, e, a, 29) SHA1_R2(a, b, c, d, e, 30) SHA1_R2(e, a, b, c, d, 31)
        SHA1_R2(d, e, a, b, c, 32) SHA1_R2(c, d, e, a, b, 33) SHA1_R2(b, c, d, e, a, 34) SHA1_R2(a, b, c, d, e, 35)
        SHA1_R2(e, a, b, c, d, 36) SHA1_R2(d, e, a, b, c, 37) SHA1_R2(c, d, e, a, b, 38) SHA1_R2(b, c, d, e, a, 39)
        SHA1_R3(a, b, c, d, e, 40) SHA1_R3(e, a, b, c, d, 41) SHA1_R3(d, e, a, b, c, 42) SHA1_R3(c, d, e, a, b, 43)
        SHA1_R3(b, c, d, e, a, 44) SHA1_R3(a, b, c, d, e, 45) SHA1_R3(e, a, b, c, d, 46) SHA1_R3(d, e, a, b, c, 47)
        SHA1_R3(c, d, e, a, b, 48) SHA1_R3(b, c, d, e, a, 49) SHA1_R3(a, b, c, d, e, 50) SHA1_R3(e, a, b, c, d, 51)
        SHA1_R3(d, e, a, b, c, 52) SHA1_R3(c, d, e, a, b, 53) SHA1_R3(b, c, d, e, a, 54) SHA1_R3(a, b, c, d, e, 55)
        SHA1_R3(e, a, b, c, d, 56) SHA1_R3(d, e, a, b, c, 57) SHA1_R3(c, d, e, a, b, 58) SHA1_R3(b, c, d, e, a, 59)
        SHA1_R4(a, b, c, d, e, 60) SHA1_R4(e, a, b, c, d, 61) SHA1_R4(d, e, a, b, c, 62) SHA1_R4(c, d, e, a, b, 63)
        SHA1_R4(b, c, d, e, a, 64) SHA1_R4(a, b, c, d, e, 65) SHA1_R4(e, a, b, c, d, 66) SHA1_R4(d, e, a, b, c, 67)
        SHA1_R4(c, d, e, a, b, 68) SHA1_R4(b, c, d, e, a, 69) SHA1_R4(a, b, c, d, e, 70) SHA1_R4(e, a, b, c, d, 71)
        SHA1_R4(d, e, a, b, c, 72) SHA1_R4(c, d, e, a, b, 73) SHA1_R4(b, c, d, e, a, 74) SHA1_R4(a, b, c, d, e, 75)
        SHA1_R4(e, a, b, c, d, 76) SHA1_R4(d, e, a, b, c, 77) SHA1_R4(c, d, e, a, b, 78) SHA1_R4(b, c, d, e, a, 79)

#undef SHA1_W
#undef SHA1_R0
#undef SHA1_R1
#undef SHA1_R2
#undef SHA1_R3
#undef SHA1_R4

        state[0] += a;
        // Eighty rounds are a multiple of five, so each name again holds the value for its own
        // slot.
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        // clang-format on
        p += 64;
    }
}

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* p, size_t blocks)
{
    while (blocks--) {
        // Holds the latest 16 schedule words; S256_W replaces them in place from round 16 on.
        uint32_t w[16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];

#define S256_S0(x) (Ror32(x, 2) ^ Ror32(x, 13) ^ Ror32(x, 22))
#define S256_S1(x) (Ror32(x, 6) ^ Ror32(x, 11) ^ Ror32(x, 25))
// The last term of this macro and of S256_s1 is a plain shift, not a rotation, so it drops bits.
// Turning it into Ror32 would change every digest.
#define S256_s0(x) (Ror32(x, 7) ^ Ror32(x, 18) ^ ((x) >> 3))
#define S256_s1(x) (Ror32(x, 17) ^ Ror32(x, 19) ^ ((x) >> 10))
// Picks y where x has a 1 bit and z elsewhere, without needing a complement.
#define S256_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define S256_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
// Writes only d and h; the calls below rotate the eight names so that these land where the next
// round expects them. The braces keep t1 and t2 local to one expansion. wv is evaluated once,
// which matters because S256_W modifies the ring.
#define S256_ROUND(a, b, c, d, e, f, g, h, k, wv)                                                                      \
    {                                                                                                                  \
        uint32_t t1 = h + S256_S1(e) + S256_CH(e, f, g) + (k) + (wv);                                                  \
        uint32_t t2 = S256_S0(a) + S256_MAJ(a, b, c);                                                                  \
        d += t1;                                                                                                       \
        h = t1 + t2;                                                                                                   \
    }
// Adds three terms to the old word i-16 in place. Modulo 16, +14, +9 and +1 mean i-2, i-7 and
// i-15: for i = 16 they are w[14], w[9] and w[1], added to w[0]. Rounds must therefore run in
// order, with one use per round.
#define S256_W(i) (w[(i)&15] += S256_s1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + S256_s0(w[((i) + 1) & 15]))

        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe32(p + 4 * i);
#pragma GCC unroll 2
        // A step of 8 suits the eight rotated calls, after which every name is back in its
        // original role and the next pass can start with the same order.
        for (int i = 0; i < 16; i += 8) {
            S256_ROUND(a, b, c, d, e, f, g, h, kK256[i + 0], w[i + 0])
            S256_ROUND(h, a, b, c, d, e, f, g, kK256[i + 1], w[i + 1])
            S256_ROUND(g, h, a, b, c, d, e, f, kK256[i + 2], w[i + 2])
            S256_ROUND(f, g, h, a, b, c, d, e, kK256[i + 3], w[i + 3])
            S256_ROUND(e, f, g, h, a, b, c, d, kK256[i + 4], w[i + 4])
            S256_ROUND(d, e, f, g, h, a, b, c, kK256[i + 5], w[i + 5])
            S256_ROUND(c, d, e, f, g, h, a, b, kK256[i + 6], w[i + 6])
            S256_ROUND(b, c, d, e, f, g, h, a, kK256[i + 7], w[i + 7])
        }
#pragma GCC unroll 8
        // Six passes cover rounds 16 to 63, now with words computed by S256_W.
        for (int i = 16; i < 64; i += 8) {
            S256_ROUND(a, b, c, d, e, f, g, h, kK256[i + 0], S256_W(i + 0))
            S256_ROUND(h, a, b, c, d, e, f, g, kK256[i + 1], S256_W(i + 1))
            S256_ROUND(g, h, a, b, c, d, e, f, kK256[i + 2], S256_W(i + 2))
            S256_ROUND(f, g, h, a, b, c, d, e, kK256[i + 3], S256_W(i + 3))
            S256_ROUND(e, f, g, h, a, b, c, d, kK256[i + 4], S256_W(i + 4))
            S256_ROUND(d, e, f, g, h, a, b, c, kK256[i + 5], S256_W(i + 5))
            S256_ROUND(c, d, e, f, g, h, a, b, kK256[i + 6], S256_W(i + 6))
            S256_ROUND(b, c, d, e, f, g, h, a, kK256[i + 7], S256_W(i + 7))
        }
#undef S256_S0
#undef S256_S1
#undef S256_s0
#undef S256_s1
#undef S256_CH
#undef S256_MAJ
#undef S256_ROUND
#undef S256_W

        // Adding the state from before the block chains this block to the earlier ones; p then
        // moves on to the next 64 bytes.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
        p += 64;
    }
}

// Same structure as Sha256BlocksPortable, with 64-bit words, 128-byte blocks and 80 rounds. The
// rotation amounts differ, so the macros cannot be shared between the two.
void Sha512Blocks(uint64_t state[8], const uint8_t* p, size_t blocks)
{
    while (blocks--) {
        uint64_t w[16];
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];

#define S512_S0(x) (Ror64(x, 28) ^ Ror64(x, 34) ^ Ror64(x, 39))
#define S512_S1(x) (Ror64(x, 14) ^ Ror64(x, 18) ^ Ror64(x, 41))
#define S512_s0(x) (Ror64(x, 1) ^ Ror64(x, 8) ^ ((x) >> 7))
#define S512_s1(x) (Ror64(x, 19) ^ Ror64(x, 61) ^ ((x) >> 6))
#define S512_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define S512_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define S512_ROUND(a, b, c, d, e, f, g, h, k, wv)                                                                      \
    {                                                                                                                  \
        uint64_t t1 = h + S512_S1(e) + S512_CH(e, f, g) + (k) + (wv);                                                  \
        uint64_t t2 = S512_S0(a) + S512_MAJ(a, b, c);                                                                  \
        d += t1;                                                                                                       \
        h = t1 + t2;                                                                                                   \
    }
// Uses the same ring offsets as S256_W: i-2, i-7 and i-15 are added to the word at i-16.
#define S512_W(i) (w[(i)&15] += S512_s1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + S512_s0(w[((i) + 1) & 15]))

        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe64(p + 8 * i);
#pragma GCC unroll 2
        for (int i = 0; i < 16; i += 8) {
            S512_ROUND(a, b, c, d, e, f, g, h, kK512[i + 0], w[i + 0])
            S512_ROUND(h, a, b, c, d, e, f, g, kK512[i + 1], w[i + 1])
            S512_ROUND(g, h, a, b, c, d, e, f, kK512[i + 2], w[i + 2])
            S512_ROUND(f, g, h, a, b, c, d, e, kK512[i + 3], w[i + 3])
            S512_ROUND(e, f, g, h, a, b, c, d, kK512[i + 4], w[i + 4])
            S512_ROUND(d, e, f, g, h, a, b, c, kK512[i + 5], w[i + 5])
            S512_ROUND(c, d, e, f, g, h, a, b, kK512[i + 6], w[i + 6])
            S512_ROUND(b, c, d, e, f, g, h, a, kK512[i + 7], w[i + 7])
        }
#pragma GCC unroll 8
        // Eight passes cover rounds 16 to 79.
        for (int i = 16; i < 80; i += 8) {
            S512_ROUND(a, b, c, d, e, f, g, h, kK512[i + 0], S512_W(i + 0))
            S512_ROUND(h, a, b, c, d, e, f, g, kK512[i + 1], S512_W(i + 1))
            S512_ROUND(g, h, a, b, c, d, e, f, kK512[i + 2], S512_W(i + 2))
            S512_ROUND(f, g, h, a, b, c, d, e, kK512[i + 3], S512_W(i + 3))
            S512_ROUND(e, f, g, h, a, b, c, d, kK512[i + 4], S512_W(i + 4))
            S512_ROUND(d, e, f, g, h, a, b, c, kK512[i + 5], S512_W(i + 5))
            S512_ROUND(c, d, e, f, g, h, a, b, kK512[i + 6], S512_W(i + 6))
            S512_ROUND(b, c, d, e, f, g, h, a, kK512[i + 7], S512_W(i + 7))
        }
#undef S512_S0
#undef S512_S1
#undef S512_s0
#undef S512_s1
#undef S512_CH
#undef S512_MAJ
#undef S512_ROUND
#undef S512_W

        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
        p += 128;
    }
}

#ifdef HASH_HAVE_X86
// SHA-256 with the processor's SHA extensions: two rounds per instruction, the message
// schedule in four registers that rotate through the sixteen groups of four rounds.
__attribute__((target("sha,sse4.1,ssse3"))) void Sha256BlocksShaNi(uint32_t state[8], const uint8_t* p, size_t blocks)
{
    // Shuffle mask that reverses the bytes inside each 32-bit lane: lane 0 takes source bytes 3,
    // 2, 1, 0. This turns big-endian message words into native ones, four at a time.
    const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The round instruction wants a, b, e, f in one register and c, d, g, h in the other, while
    // state holds a to h in sequence. The shuffles regroup them; the lane comments read from the
    // highest lane to the lowest.
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1); // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B); // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0); // CDGH

    // The state stays in the regrouped layout between blocks, so the conversion costs once per
    // call rather than once per block.
    while (blocks--) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        __m128i msg[4];
#pragma GCC unroll 16
        // Pass g performs rounds 4g to 4g+3. msg[g & 3] holds the four words of the current group,
        // and the other three registers hold neighbouring groups at various stages of completion.
        for (int g = 0; g < 16; ++g) {
            if (g < 4)
                msg[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), kByteSwap);
            // Adds the round constants up front, because the round instruction expects word plus
            // constant. For g = 2 these are kK256[8] to kK256[11].
            __m128i m = _mm_add_epi32(msg[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK256 + 4 * g)));
            // Two rounds, using the low two lanes of m. The result is the new a, b, e, f, and the
            // old state0 now serves as c, d, g, h; so the two variables swap roles here and swap
            // back with the second instruction below.
            state1 = _mm_sha256rnds2_epu32(state1, state0, m);
            // Finishes the group for pass g + 1. Pass 3 produces words 16 to 19 and pass 14
            // produces words 60 to 63; later passes need no new words.
            if (g >= 3 && g <= 14) {
                // Extracts the four words seven places before the new ones: at g = 3 these are
                // words 9 to 12. It must happen before the sha256msg1 step at the end of this pass
                // overwrites msg[(g + 3) & 3].
                const __m128i t = _mm_alignr_epi8(msg[g & 3], msg[(g + 3) & 3], 4);
                msg[(g + 1) & 3] = _mm_add_epi32(msg[(g + 1) & 3], t);
                msg[(g + 1) & 3] = _mm_sha256msg2_epu32(msg[(g + 1) & 3], msg[g & 3]);
            }
            // Moves the upper two sums into the low lanes, where the second pair of rounds reads
            // them.
            m = _mm_shuffle_epi32(m, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, m);
            // Begins the group that pass g + 3 will use, by combining the previous group with the
            // current one. At g = 1 it turns words 0 to 3 into the first part of words 16 to 19,
            // which pass 3 completes.
            if (g >= 1 && g <= 12)
                msg[(g + 3) & 3] = _mm_sha256msg1_epu32(msg[(g + 3) & 3], msg[g & 3]);
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
        p += 64;
    }

    // Undoes the regrouping from the start of the function.
    tmp = _mm_shuffle_epi32(state0, 0x1B); // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1); // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8); // ABEF
    // The lowest lane of state0 is now a and that of state1 is e, so the two stores restore the
    // plain a to h order that Sha256BlocksPortable and the Final functions use.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

// Checks the three instruction sets named in the target attribute of Sha256BlocksShaNi. A CPUID
// leaf that the processor does not offer counts as no support.
bool CpuHasShaExtensions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // These bits have to be saved now, because the query for leaf 7 reuses the same four
    // variables.
    const bool sse41 = (c & (1u << 19)) != 0;
    const bool ssse3 = (c & (1u << 9)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return sse41 && ssse3 && (b & (1u << 29)) != 0;
}
#endif

// Shared by all SHA-256 contexts in the process. It can only hold the fast path back; it cannot
// enable it on a processor without the instructions.
std::atomic<bool> gShaExtensionsAllowed { true };

void Sha256Blocks(uint32_t state[8], const uint8_t* p, size_t blocks)
{
#ifdef HASH_HAVE_X86
    // Initialised once, on the first call, and safely so under concurrent first calls; later calls
    // skip the CPUID query.
    static const bool kHave = CpuHasShaExtensions();
    // Relaxed order is enough because no other data depends on the flag. A change may even fall in
    // the middle of a message, since both paths read and leave the state in the same layout.
    if (kHave && gShaExtensionsAllowed.load(std::memory_order_relaxed)) {
        Sha256BlocksShaNi(state, p, blocks);
        return;
    }
#endif
    Sha256BlocksPortable(state, p, blocks);
}

// Buffers data into 'buffer' (block size B) and runs 'blocks' on whole blocks,
// straight from the caller's data where possible.
template<size_t B, typename Fn> void Absorb(uint8_t* buffer, size_t used, const uint8_t* data, size_t length, Fn blocks)
{
    // Tops up a partly filled buffer first, since its bytes precede data. used must be below B.
    // With B = 64, used = 60 and length = 10, four bytes complete the block and six remain for the
    // code below.
    if (used) {
        size_t take = B - used;
        if (take > length)
            take = length;
        std::memcpy(buffer + used, data, take);
        used += take;
        data += take;
        length -= take;
        // Still not a whole block: the bytes wait in the buffer, and the caller's updated length
        // records how many there are.
        if (used < B)
            return;
        blocks(buffer, 1);
    }
    // The buffer holds nothing pending here, so whole blocks are hashed without a copy. For length
    // = 200 and B = 64, three blocks run, data advances by 192 and 8 bytes remain.
    if (length >= B) {
        blocks(data, length / B);
        // Must precede the next line, which reduces length to the remainder.
        data += length - length % B;
        length %= B;
    }
    // The tail goes to the start of the buffer, where the next call finds it through its own count
    // of used bytes.
    if (length)
        std::memcpy(buffer, data, length);
}

} // namespace

// Returns whether the processor has the extensions, not whether they are now in use: passing false
// on a capable processor still returns true. Builds for other architectures return false.
bool AllowProcessorShaExtensions(bool allowed)
{
    gShaExtensionsAllowed.store(allowed);
#ifdef HASH_HAVE_X86
    return CpuHasShaExtensions();
#else
    return false;
#endif
}

// ---------------------------------------------------------------- MD5

void Md5Init(Md5Context& ctx)
{
    // The buffer needs no clearing, because a count of zero marks all of its content as unused.
    ctx.count[0] = ctx.count[1] = 0;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
}

// An empty or null input leaves the context unchanged. The total is kept in bits, as a low and a
// high 32-bit half.
void Md5Update(Md5Context& ctx, const uint8_t* data, uint32_t length)
{
    if (length == 0 || data == nullptr)
        return;
    // Bits to bytes, modulo the block size. This has to be read before the count is advanced.
    size_t used = (ctx.count[0] >> 3) & 63;
    uint32_t bitsLow = ctx.count[0] + (length << 3);
    // A sum smaller than the old value means that the low half wrapped, so one is carried.
    if (bitsLow < ctx.count[0])
        ++ctx.count[1];
    // Recovers the three bits that length << 3 pushed out: a length of 0x20000000 bytes adds 0 to
    // the low half and 1 to the high half.
    ctx.count[1] += length >> 29;
    ctx.count[0] = bitsLow;
    // Md5Block takes a single block, so this loop covers the case where Absorb hands over several
    // at once.
    Absorb<64>(ctx.buffer, used, data, length, [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            Md5Block(ctx.state, p + 64 * i);
    });
}

void Md5Final(uint8_t digest[16], Md5Context& ctx)
{
    uint8_t bits[8];
    // Saved before padding, because the Md5Update calls below also advance the count, and the
    // digest must cover the length of the message alone.
    rtl::PutLe32(bits, ctx.count[0]);
    rtl::PutLe32(bits + 4, ctx.count[1]);
    size_t used = (ctx.count[0] >> 3) & 63;
    static const uint8_t kPad[64] = { 0x80 };
    // Pads up to 56 bytes modulo 64, leaving 8 for the length, and always adds at least one byte.
    // used = 55 gives 1; used = 56 no longer fits and gives 64, which takes an extra block.
    size_t padLen = used < 56 ? 56 - used : 120 - used;
    Md5Update(ctx, kPad, static_cast<uint32_t>(padLen));
    // These 8 bytes complete the block, so Absorb processes it at once and the state is final when
    // it is read below.
    Md5Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        rtl::PutLe32(digest + 4 * i, ctx.state[i]);
}

// ---------------------------------------------------------------- SHA-1

void Sha1Init(Sha1Context& ctx)
{
    // Unlike the MD5 count, this length is in bytes; Sha1Final turns it into bits.
    ctx.length = 0;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.state[4] = 0xc3d2e1f0;
}

// Works on the state alone: length and buffer are untouched, so a direct call does not count
// towards the padding. block must provide 64 bytes.
void Sha1Transform(Sha1Context& ctx, const uint8_t* block)
{
    Sha1Blocks(ctx.state, block, 1);
}

void Sha1Update(Sha1Context& ctx, const uint8_t* data, uint32_t length)
{
    if (length == 0 || data == nullptr)
        return;
    // Taken before the addition, since it describes what the buffer holds from earlier calls.
    size_t used = ctx.length & 63;
    ctx.length += length;
    Absorb<64>(ctx.buffer, used, data, length, [&](const uint8_t* p, size_t n) { Sha1Blocks(ctx.state, p, n); });
}

void Sha1Final(uint8_t digest[20], Sha1Context& ctx)
{
    size_t used = ctx.length & 63;
    uint64_t bits = ctx.length << 3;
    // There is always room for this byte, because Update never leaves a full buffer waiting.
    ctx.buffer[used++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes pending, used becomes 56 and everything
    // fits; with 56 it becomes 57, so this block is zero-filled and hashed, and the length goes
    // into a block of its own.
    if (used > 56) {
        std::memset(ctx.buffer + used, 0, 64 - used);
        Sha1Transform(ctx, ctx.buffer);
        used = 0;
    }
    std::memset(ctx.buffer + used, 0, 56 - used);
    // SHA-1 stores the bit count big-endian, where MD5 stores it little-endian.
    StoreBe64(ctx.buffer + 56, bits);
    Sha1Transform(ctx, ctx.buffer);
    for (int i = 0; i < 5; ++i)
        StoreBe32(digest + 4 * i, ctx.state[i]);
}

// ---------------------------------------------------------------- SHA-256

void Sha256Init(Sha256Context& ctx)
{
    static const uint32_t kInit[8]
        = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    ctx.length = 0;
    std::memcpy(ctx.state, kInit, sizeof kInit);
}

// Runs one 64-byte block through the same dispatch as Sha256Update, without touching length or
// buffer.
void Sha256Transform(Sha256Context& ctx, const uint8_t* block)
{
    Sha256Blocks(ctx.state, block, 1);
}

void Sha256Update(Sha256Context& ctx, const uint8_t* data, uint32_t length)
{
    if (length == 0 || data == nullptr)
        return;
    size_t used = ctx.length & 63;
    ctx.length += length;
    Absorb<64>(ctx.buffer, used, data, length, [&](const uint8_t* p, size_t n) { Sha256Blocks(ctx.state, p, n); });
}

// Pads as Sha1Final does, with the same limit of 55 pending bytes for a single block, and writes
// all eight state words big-endian.
void Sha256Final(uint8_t digest[32], Sha256Context& ctx)
{
    size_t used = ctx.length & 63;
    uint64_t bits = ctx.length << 3;
    ctx.buffer[used++] = 0x80;
    if (used > 56) {
        std::memset(ctx.buffer + used, 0, 64 - used);
        Sha256Transform(ctx, ctx.buffer);
        used = 0;
    }
    std::memset(ctx.buffer + used, 0, 56 - used);
    StoreBe64(ctx.buffer + 56, bits);
    Sha256Transform(ctx, ctx.buffer);
    for (int i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, ctx.state[i]);
}

// ---------------------------------------------------------------- SHA-512

void Sha512Init(Sha512Context& ctx)
{
    static const uint64_t kInit[8]
        = { 0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
              0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL };
    // The byte count spans two 64-bit halves, because the SHA-512 padding carries a 128-bit
    // length.
    ctx.lengthLow = ctx.lengthHigh = 0;
    std::memcpy(ctx.state, kInit, sizeof kInit);
}

void Sha512Transform(Sha512Context& ctx, const uint8_t* block)
{
    Sha512Blocks(ctx.state, block, 1);
}

void Sha512Update(Sha512Context& ctx, const uint8_t* data, uint32_t length)
{
    if (length == 0 || data == nullptr)
        return;
    size_t used = ctx.lengthLow & 127;
    uint64_t low = ctx.lengthLow + length;
    // Wrap-around of the low half shows as a smaller sum. A single carry is enough because length
    // has only 32 bits.
    if (low < ctx.lengthLow)
        ++ctx.lengthHigh;
    ctx.lengthLow = low;
    Absorb<128>(ctx.buffer, used, data, length, [&](const uint8_t* p, size_t n) { Sha512Blocks(ctx.state, p, n); });
}

void Sha512Final(uint8_t digest[64], Sha512Context& ctx)
{
    size_t used = ctx.lengthLow & 127;
    // Multiplies the 128-bit byte count by 8; the top three bits of the low half move into the
    // high half.
    uint64_t bitsHigh = (ctx.lengthHigh << 3) | (ctx.lengthLow >> 61);
    uint64_t bitsLow = ctx.lengthLow << 3;
    ctx.buffer[used++] = 0x80;
    // Here the length takes 16 bytes, so the limit is 112: 111 pending bytes still fit in one
    // block, while 112 need a second.
    if (used > 112) {
        std::memset(ctx.buffer + used, 0, 128 - used);
        Sha512Transform(ctx, ctx.buffer);
        used = 0;
    }
    std::memset(ctx.buffer + used, 0, 112 - used);
    // The high half comes first, which makes the 16 bytes one big-endian number.
    StoreBe64(ctx.buffer + 112, bitsHigh);
    StoreBe64(ctx.buffer + 120, bitsLow);
    Sha512Transform(ctx, ctx.buffer);
    for (int i = 0; i < 8; ++i)
        StoreBe64(digest + 8 * i, ctx.state[i]);
}

// out must hold 2 * n + 1 characters, including the terminator. The high half of a byte comes
// first, so 0xA5 becomes "a5"; n = 0 writes just the terminator.
void ToHex(const uint8_t* digest, size_t n, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[2 * n] = '\0';
}

} // namespace checksum::detail
