/*
 * Enciphers single Rijndael blocks and runs cipher feedback on top of them, for blocks of 16, 24
 * or 32 bytes. SetKey expands the key into the context's round keys; the cipher functions take
 * that context as const. Cfb fills the register from the initial value, then either hands the data
 * to the AES instructions or loops over EncryptBlock, which uses lookup tables built at compile
 * time. Both directions need only the forward cipher, since feedback mode XORs the data with an
 * enciphered register.
 */
#include "gui/src/image/encryption/Rijndael.h"
#include "platform/rtl/Endian.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define RIJNDAEL_HAVE_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace encryption::rijndael {

namespace {

constexpr uint8_t XTime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Multiplies in GF(2^8) by XORing in a doubled copy of a for each set bit of b. GfMul(0x57, 3) is
// 0x57 ^ 0xae = 0xf9.
constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

struct Tables
{
    std::array<uint8_t, 256> sbox {};
    std::array<uint32_t, 256> t0 {}, t1 {}, t2 {}, t3 {};
};

constexpr uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr Tables MakeTables()
{
    Tables t;
    // Multiplicative inverse as x^254 (x^255 = 1 in GF(2^8); 0 maps to 0), then the affine
    // map of the S-box.
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 1;
        uint8_t power = static_cast<uint8_t>(x);
        // 254 is 11111110 in binary, so the loop multiplies x^2, x^4 and so on up to x^128, whose
        // exponents add up to 254.
        for (int e = 254; e; e >>= 1) {
            if (e & 1)
                inv = GfMul(inv, power);
            power = GfMul(power, power);
        }
        uint8_t s = inv;
        uint8_t r = inv;
        // XORs the inverse with itself rotated left by 1 to 4 bits. For x = 1 that gives 0x1f, and
        // 0x1f ^ 0x63 makes the entry 0x7c.
        for (int i = 0; i < 4; ++i) {
            r = static_cast<uint8_t>((r << 1) | (r >> 7));
            s ^= r;
        }
        t.sbox[x] = static_cast<uint8_t>(s ^ 0x63);
    }
    for (int x = 0; x < 256; ++x) {
        uint8_t s = t.sbox[x];
        // One entry joins the S-box with the column mix for a byte in row 0, lowest byte first:
        // 2s, s, s, 3s. For x = 0, s is 0x63 and the word is 0xa56363c6; the rotations below serve
        // rows 1 to 3.
        uint32_t w = static_cast<uint32_t>(GfMul(s, 2)) | (static_cast<uint32_t>(s) << 8)
            | (static_cast<uint32_t>(s) << 16) | (static_cast<uint32_t>(GfMul(s, 3)) << 24);
        t.t0[x] = w;
        t.t1[x] = Rotl(w, 8);
        t.t2[x] = Rotl(w, 16);
        t.t3[x] = Rotl(w, 24);
    }
    return t;
}

constexpr Tables kTables = MakeTables();

inline uint32_t SubWord(uint32_t w)
{
    const auto& s = kTables.sbox;
    return static_cast<uint32_t>(s[w & 0xff]) | (static_cast<uint32_t>(s[(w >> 8) & 0xff]) << 8)
        | (static_cast<uint32_t>(s[(w >> 16) & 0xff]) << 16) | (static_cast<uint32_t>(s[w >> 24]) << 24);
}

// The inner rounds on the state: they read only the round keys and the tables, at an index
// of one byte; the block's own bytes are read and written in EncryptBlockN.
template<int NB> void InnerRounds(const uint32_t* rk, int rounds, uint32_t* s)
{
    // Row shifts: column j takes its bytes from columns j, j + c1, j + c2 and j + c3. Blocks of 8
    // columns shift by 1, 3, 4 instead of 1, 2, 3, so for j = 6 the sources are columns 6, 7, 1
    // and 2.
    constexpr int c1 = 1;
    constexpr int c2 = NB == 8 ? 3 : 2;
    constexpr int c3 = NB == 8 ? 4 : 3;
    const uint32_t* t0 = kTables.t0.data();
    const uint32_t* t1 = kTables.t1.data();
    const uint32_t* t2 = kTables.t2.data();
    const uint32_t* t3 = kTables.t3.data();
    uint32_t t[NB];
    // Round key 0 and the last round belong to the caller, so 10 rounds make 9 passes here.
    for (int r = 1; r < rounds; ++r) {
        rk += NB;
#pragma GCC unroll 8
        for (int j = 0; j < NB; ++j) {
            t[j] = t0[s[j] & 0xff] ^ t1[(s[(j + c1) % NB] >> 8) & 0xff] ^ t2[(s[(j + c2) % NB] >> 16) & 0xff]
                ^ t3[s[(j + c3) % NB] >> 24] ^ rk[j];
        }
        std::memcpy(s, t, sizeof t);
    }
}

template<int NB> void EncryptBlockN(const Context& ctx, const uint8_t* in, uint8_t* out)
{
    constexpr int c1 = 1;
    constexpr int c2 = NB == 8 ? 3 : 2;
    constexpr int c3 = NB == 8 ? 4 : 3;
    const uint32_t* rk = ctx.roundKeys;
    uint32_t s[NB];
    for (int j = 0; j < NB; ++j)
        s[j] = rtl::GetLe32(in + 4 * j) ^ rk[j];
    InnerRounds<NB>(rk, ctx.rounds, s);
    // InnerRounds advanced only its own copy of the pointer, so this steps from round key 0 to the
    // last one: 40 words for 4 columns and 10 rounds.
    rk += NB * ctx.rounds;
    const auto& sb = kTables.sbox;
    for (int j = 0; j < NB; ++j) {
        uint32_t w = static_cast<uint32_t>(sb[s[j] & 0xff])
            | (static_cast<uint32_t>(sb[(s[(j + c1) % NB] >> 8) & 0xff]) << 8)
            | (static_cast<uint32_t>(sb[(s[(j + c2) % NB] >> 16) & 0xff]) << 16)
            | (static_cast<uint32_t>(sb[s[(j + c3) % NB] >> 24]) << 24);
        rtl::PutLe32(out + 4 * j, w ^ rk[j]);
    }
}

// ivLength must not be 0, or the loop would never end; Cfb checks that. An 8-byte value is copied
// three times into a 24-byte register, and a 12-byte value fills 16 bytes as 12 + 4.
void FillRegister(uint8_t* reg, size_t blockLength, const uint8_t* iv, size_t ivLength)
{
    size_t filled = 0;
    while (filled < blockLength) {
        size_t take = blockLength - filled < ivLength ? blockLength - filled : ivLength;
        std::memcpy(reg + filled, iv, take);
        filled += take;
    }
}

#ifdef RIJNDAEL_HAVE_X86
bool CpuHasAesInstructions()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 25)) != 0 && (d & (1u << 26)) != 0;
}

// Lets the compiler emit AES instructions in the marked functions alone, so they may run only once
// CpuHasAesInstructions has said yes.
#define RIJNDAEL_AES_TARGET __attribute__((target("aes,sse2")))

RIJNDAEL_AES_TARGET inline __m128i Encipher128(const __m128i k[11], __m128i x)
{
    x = _mm_xor_si128(x, k[0]);
    for (int r = 1; r < 10; ++r)
        x = _mm_aesenc_si128(x, k[r]);
    return _mm_aesenclast_si128(x, k[10]);
}

RIJNDAEL_AES_TARGET inline __m128i Load128(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

RIJNDAEL_AES_TARGET inline void Store128(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Cipher feedback for 128-bit blocks (10 rounds) with the processor's AES instructions.
// The round keys lie in memory in the byte order these instructions expect. Enciphering
// feeds each cipher block into the next, so it goes block by block; deciphering knows
// every register in advance and runs four blocks at once.
template<bool kDecrypt>
RIJNDAEL_AES_TARGET void Cfb128AesInstructions(
    const Context& ctx, const uint8_t* reg0, const uint8_t* in, uint8_t* out, size_t length)
{
    __m128i k[11];
    for (int r = 0; r <= 10; ++r)
        k[r] = Load128(reinterpret_cast<const uint8_t*>(ctx.roundKeys + 4 * r));

    __m128i reg = Load128(reg0);
    size_t pos = 0;
    if (kDecrypt) {
        for (; pos + 64 <= length; pos += 64) {
            // All four cipher blocks are loaded before the first store, so in and out may be the
            // same buffer. A length of 100 takes one pass here, two single blocks below and 4 tail
            // bytes.
            const __m128i c0 = Load128(in + pos), c1 = Load128(in + pos + 16), c2 = Load128(in + pos + 32),
                          c3 = Load128(in + pos + 48);
            __m128i x0 = _mm_xor_si128(reg, k[0]), x1 = _mm_xor_si128(c0, k[0]), x2 = _mm_xor_si128(c1, k[0]),
                    x3 = _mm_xor_si128(c2, k[0]);
            for (int r = 1; r < 10; ++r) {
                x0 = _mm_aesenc_si128(x0, k[r]);
                x1 = _mm_aesenc_si128(x1, k[r]);
                x2 = _mm_aesenc_si128(x2, k[r]);
                x3 = _mm_aesenc_si128(x3, k[r]);
            }
            Store128(out + pos, _mm_xor_si128(c0, _mm_aesenclast_si128(x0, k[10])));
            Store128(out + pos + 16, _mm_xor_si128(c1, _mm_aesenclast_si128(x1, k[10])));
            Store128(out + pos + 32, _mm_xor_si128(c2, _mm_aesenclast_si128(x2, k[10])));
            Store128(out + pos + 48, _mm_xor_si128(c3, _mm_aesenclast_si128(x3, k[10])));
            reg = c3;
        }
    }
    for (; pos + 16 <= length; pos += 16) {
        const __m128i data = Load128(in + pos);
        const __m128i result = _mm_xor_si128(data, Encipher128(k, reg));
        Store128(out + pos, result);
        // The next register is the cipher text in both directions: the input when deciphering, the
        // output when enciphering.
        reg = kDecrypt ? data : result;
    }
    if (pos < length) {
        uint8_t ks[16];
        Store128(ks, Encipher128(k, reg));
        for (size_t i = 0; pos + i < length; ++i)
            out[pos + i] = static_cast<uint8_t>(in[pos + i] ^ ks[i]);
    }
}
#endif

std::atomic<bool> gAesInstructionsAllowed { true };

bool UseAesInstructions(const Context& ctx)
{
#ifdef RIJNDAEL_HAVE_X86
    static const bool kHave = CpuHasAesInstructions();
    // The instruction path is written for 11 round keys of 16 bytes, so larger blocks stay with
    // the tables. A relaxed load is enough because both paths give the same bytes.
    return kHave && ctx.blockLength == 16 && ctx.rounds == 10
        && gAesInstructionsAllowed.load(std::memory_order_relaxed);
#else
    (void)ctx;
    return false;
#endif
}

// out = a ^ b for a block of whole 8-byte words; out may be a
inline void XorBlock(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t length)
{
    for (size_t i = 0; i < length; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
}

template<bool kDecrypt>
bool Cfb(const Context& ctx, const uint8_t* iv, size_t ivLength, const uint8_t* in, uint8_t* out, size_t length)
{
    if (!ctx.keySet || iv == nullptr || ivLength == 0)
        return false;
    const size_t b = static_cast<size_t>(ctx.blockLength);
    uint8_t reg[32], ks[32];
    FillRegister(reg, b, iv, ivLength);
#ifdef RIJNDAEL_HAVE_X86
    if (UseAesInstructions(ctx)) {
        Cfb128AesInstructions<kDecrypt>(ctx, reg, in, out, length);
        return true;
    }
#endif
    size_t pos = 0;
    for (; pos + b <= length; pos += b) {
        EncryptBlock(ctx, reg, ks);
        if (kDecrypt) {
            std::memcpy(reg, in + pos, b); // the register takes the cipher text before out may overwrite it
            XorBlock(out + pos, reg, ks, b);
        } else {
            XorBlock(out + pos, in + pos, ks, b);
            std::memcpy(reg, out + pos, b);
        }
    }
    if (pos < length) {
        EncryptBlock(ctx, reg, ks);
        for (size_t i = 0; pos + i < length; ++i)
            out[pos + i] = static_cast<uint8_t>(in[pos + i] ^ ks[i]);
    }
    return true;
}

} // namespace

bool SetKey(Context& ctx, const uint8_t* key, size_t keyLength)
{
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32))
        return false;
    const int nk = static_cast<int>(keyLength / 4);
    const int nb = nk;
    const int rounds = nk + 6;
    // This is 44, 78 or 120 words; the largest fills roundKeys exactly.
    const int total = nb * (rounds + 1);
    uint32_t* w = ctx.roundKeys;
    for (int i = 0; i < nk; ++i)
        w[i] = rtl::GetLe32(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // Words are little-endian, so rotating right by 8 moves the first key byte to the end,
            // and rcon lands in the first byte.
            temp = SubWord((temp >> 8) | (temp << 24)) ^ rcon;
            // The 32-byte key takes 14 of these steps, so rcon passes 0x80 and goes on with 0x1b.
            rcon = XTime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only the 32-byte key gets here: it needs one more substitution in the middle of each
            // group of 8 words.
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    ctx.rounds = rounds;
    ctx.blockLength = static_cast<int32_t>(keyLength);
    ctx.keySet = 1;
    return true;
}

bool EncryptBlock(const Context& ctx, const uint8_t* in, uint8_t* out)
{
    // CAESCFBBase sets blockLength before a key exists, so keySet, not the length, tells whether
    // the round keys can be used.
    if (!ctx.keySet)
        return false;
    switch (ctx.blockLength) {
    case 16:
        EncryptBlockN<4>(ctx, in, out);
        return true;
    case 24:
        EncryptBlockN<6>(ctx, in, out);
        return true;
    case 32:
        EncryptBlockN<8>(ctx, in, out);
        return true;
    default:
        return false;
    }
}

bool AllowProcessorAesInstructions(bool allowed)
{
    gAesInstructionsAllowed.store(allowed);
#ifdef RIJNDAEL_HAVE_X86
    // The answer tells what the processor can do, whatever was passed in.
    return CpuHasAesInstructions();
#else
    return false;
#endif
}

bool CfbEncrypt(const Context& ctx, const uint8_t* iv, size_t ivLength, const uint8_t* in, uint8_t* out, size_t length)
{
    return Cfb<false>(ctx, iv, ivLength, in, out, length);
}

bool CfbDecrypt(const Context& ctx, const uint8_t* iv, size_t ivLength, const uint8_t* in, uint8_t* out, size_t length)
{
    return Cfb<true>(ctx, iv, ivLength, in, out, length);
}

} // namespace encryption::rijndael
