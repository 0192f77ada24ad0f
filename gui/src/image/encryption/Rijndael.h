// Rijndael (Daemen and Rijmen) with block length equal to key length: 128, 192 or
// 256 bits (10, 12, 14 rounds), forward direction only, and the cipher feedback
// mode with a segment of one whole block that image data blocks are enciphered with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace encryption::rijndael {

// Round keys for up to 14 rounds of 256-bit blocks, the round count, the block
// length in bytes and whether a key is set.
struct Context
{
    uint32_t roundKeys[8 * 15];
    int32_t rounds;
    int32_t blockLength;
    int32_t keySet;
    uint8_t reserved[28];
};
static_assert(sizeof(Context) == 520);

// Builds the round keys; keyLength must be 16, 24 or 32 (the block length follows it).
// Returns false for any other length.
bool SetKey(Context& ctx, const uint8_t* key, size_t keyLength);

// Enciphers one block of ctx.blockLength bytes; false when no key is set.
bool EncryptBlock(const Context& ctx, const uint8_t* in, uint8_t* out);

// Cipher feedback, segment = one block. The register starts as the initial value
// repeated (whole copies, then the leading bytes of a last copy). A final partial
// block uses the leading bytes of the key stream. in and out may be the same buffer.
// Returns false when no key is set.
bool CfbEncrypt(const Context& ctx, const uint8_t* iv, size_t ivLength, const uint8_t* in, uint8_t* out, size_t length);
bool CfbDecrypt(const Context& ctx, const uint8_t* iv, size_t ivLength, const uint8_t* in, uint8_t* out, size_t length);

// Cipher feedback with 128-bit blocks uses the processor's AES instructions where it has
// them, portable table rounds otherwise. Tests switch them off to check the portable code
// too. Returns whether the processor has them.
bool AllowProcessorAesInstructions(bool allowed);

} // namespace encryption::rijndael
