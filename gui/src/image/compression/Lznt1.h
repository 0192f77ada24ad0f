// LZNT1: the LZ77 variant in independent 4096-byte chunks that Windows uses for NTFS
// compression and its buffer compression routines. These routines take the place of
// the system's buffer compression routines and answer with the same status values.
//
// Format word: low byte 2 = LZNT1; high byte 0x00 = standard engine (fast, one probe
// per position), 0x01 = maximum engine (hash chains, longest match). Both write the
// same format; the decoder reads either.
#pragma once

#include "platform/native/NtTypes.h"

#include <cstdint>

namespace compression::lznt1 {

constexpr uint16_t kFormatLznt1 = 0x0002;
constexpr uint16_t kEngineStandard = 0x0000;
constexpr uint16_t kEngineMaximum = 0x0100;

constexpr uint32_t kStatusSuccess = native::STATUS_SUCCESS;
constexpr uint32_t kStatusBufferAllZeros = native::STATUS_BUFFER_ALL_ZEROS;
constexpr uint32_t kStatusInvalidParameter = native::STATUS_INVALID_PARAMETER;
constexpr uint32_t kStatusBufferTooSmall = native::STATUS_BUFFER_TOO_SMALL;
constexpr uint32_t kStatusBadCompressionBuffer = native::STATUS_BAD_COMPRESSION_BUFFER;
constexpr uint32_t kStatusUnsupportedCompression = native::STATUS_UNSUPPORTED_COMPRESSION;

constexpr uint32_t kChunkSize = 4096;

// Sizes of the work space that CompressBuffer needs for the format word, and of the
// (unused) fragment work space.
uint32_t GetCompressionWorkSpaceSize(
    uint16_t formatEngine, uint32_t* compressWorkSpaceSize, uint32_t* fragmentWorkSpaceSize);

// Compresses source into target. On success finalSize is the compressed length.
// kStatusBufferAllZeros when the source holds only zero bytes (nothing is written).
// kStatusBufferTooSmall when the output does not fit; finalSize then holds the
// length the whole output needs and target holds only what fitted.
// chunkSize is accepted for the shape of the call; LZNT1 always uses 4096.
uint32_t CompressBuffer(uint16_t formatEngine, const uint8_t* source, uint32_t sourceLength, uint8_t* target,
    uint32_t targetCapacity, uint32_t chunkSize, uint32_t* finalSize, void* workSpace);

// Decompresses source into target. finalSize receives the decompressed length. Output
// that would run past the capacity is cut there (as the system routine does); a
// malformed stream gives kStatusBadCompressionBuffer.
uint32_t DecompressBuffer(uint16_t format, uint8_t* target, uint32_t targetCapacity, const uint8_t* source,
    uint32_t sourceLength, uint32_t* finalSize);

} // namespace compression::lznt1
