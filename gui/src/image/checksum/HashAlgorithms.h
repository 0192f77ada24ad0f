// MD5 (RFC 1321), SHA-1, SHA-256 and SHA-512 (FIPS 180-2), and the 128-bit XXH3 of the
// xxHash library (Xxh3Digest.cpp), as plain routines over a caller-owned context. The
// checksum classes run them on their own context for a running digest and on a context on
// the stack for a one-shot digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace checksum::detail {

struct Md5Context
{
    uint32_t count[2]; // bit count, low word first
    uint32_t state[4]; // A, B, C, D
    uint8_t buffer[64];
};
static_assert(sizeof(Md5Context) == 88);

struct Sha1Context
{
    uint64_t length; // bytes hashed so far
    uint32_t state[5];
    uint8_t buffer[64];
};

struct Sha256Context
{
    uint64_t length;
    uint32_t state[8];
    uint8_t buffer[64];
};

struct Sha512Context
{
    uint64_t lengthLow; // 128-bit byte count
    uint64_t lengthHigh;
    uint64_t state[8];
    uint8_t buffer[128];
};

// The state of the xxHash library's streaming XXH3, kept opaque here (its size is checked
// where the library's header is seen).
struct alignas(64) Xxh3Context
{
    static constexpr size_t kStateSize = 640;
    unsigned char state[kStateSize];
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const uint8_t* data, uint32_t length);
void Md5Final(uint8_t digest[16], Md5Context& ctx);

void Sha1Init(Sha1Context& ctx);
void Sha1Update(Sha1Context& ctx, const uint8_t* data, uint32_t length);
void Sha1Final(uint8_t digest[20], Sha1Context& ctx);
void Sha1Transform(Sha1Context& ctx, const uint8_t* block);

void Sha256Init(Sha256Context& ctx);
void Sha256Update(Sha256Context& ctx, const uint8_t* data, uint32_t length);
void Sha256Final(uint8_t digest[32], Sha256Context& ctx);
void Sha256Transform(Sha256Context& ctx, const uint8_t* block);

void Sha512Init(Sha512Context& ctx);
void Sha512Update(Sha512Context& ctx, const uint8_t* data, uint32_t length);
void Sha512Final(uint8_t digest[64], Sha512Context& ctx);
void Sha512Transform(Sha512Context& ctx, const uint8_t* block);

// XXH3 with 128 bits and no seed; the digest in the library's canonical byte order (the
// high half first, each half big-endian), as its command-line tool prints it.
void Xxh3Init(Xxh3Context& ctx);
void Xxh3Update(Xxh3Context& ctx, const uint8_t* data, uint32_t length);
void Xxh3Final(uint8_t digest[16], Xxh3Context& ctx);

// SHA-256 uses the processor's SHA extensions where it has them. Tests switch them off
// to check the portable code too. Returns whether the processor has them.
bool AllowProcessorShaExtensions(bool allowed);

// Lower-case hexadecimal text of a digest, two digits per byte; out holds 2*n+1 chars.
void ToHex(const uint8_t* digest, size_t n, char* out);

} // namespace checksum::detail
