/*
 * Maps image blocks to and from LZNT1 and turns the routines' status words into the small result
 * codes of the coder classes. The constructor settles the format word and work space size;
 * Compress and Decompress only read them and keep scratch memory per thread, so threads can share
 * one coder if each passes its own failure record. Registration offers the standard engine through
 * the factory group list.
 */
#include "gui/src/image/compression/Compression.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/compression/Lznt1.h"

#include <memory>
#include <new>

namespace compression {

namespace {

// Where the compression unit reports its failures in the error record.
constexpr int32_t kFileId = 15;
// Reported as fixed values, so moving code does not change what an error record says.
constexpr int32_t kCompressLine = 205;
constexpr int32_t kDecompressLine = 257;
constexpr int32_t kCodeCompressFailed = 111;
constexpr int32_t kCodeDecompressFailed = 112;

// The calling thread's work space of at least size bytes, null when there is no memory:
// one coder compresses an image's blocks on several threads at once.
void* ThreadWorkSpace(uint32_t size)
{
    thread_local std::unique_ptr<uint64_t[]> space;
    thread_local uint32_t capacity = 0;
    if (capacity < size) {
        // Rounds up to whole 8-byte elements, which also align the block for the engines' tables:
        // 20500 bytes become 2563 elements, or 20504 bytes.
        space.reset(new (std::nothrow) uint64_t[(size + 7) / 8]);
        // The old block is already gone when the allocation fails; capacity 0 makes the next call
        // try again.
        capacity = space ? size : 0;
    }
    return space.get();
}

void RecordFailure(basement::ErrorInformation* failure, uint32_t status, int32_t line, int32_t code)
{
    if (failure)
        *failure = { status, basement::ModuleCompression, kFileId, line, code };
    else
        basement::CErrorInformation::GetInstance().Set(status, basement::ModuleCompression, kFileId, line, code);
}

constexpr native::WCHAR kNameLZNT1Standard[] = u"LZNT1 standard";

const basement::GroupImplementation<CBaseCompression> kImplementations[] = {
    { CompressionLZNT1Standard, [] { return basement::StaticName(kNameLZNT1Standard); },
        &basement::CreateObject<CBaseCompression, CLZNT1Standard> },
};

} // namespace

// An unknown id does not throw: ready stays false, and both coding calls then answer
// CompressionNotReady.
CNativeCompression::CNativeCompression(uint16_t idValue)
    : CBaseCompression(idValue)
{
    if (idValue == CompressionLZNT1Standard)
        formatWord = lznt1::kFormatLznt1 | lznt1::kEngineStandard;
    else if (idValue == CompressionLZNT1Maximum)
        formatWord = lznt1::kFormatLznt1 | lznt1::kEngineMaximum;
    else
        return;
    if (lznt1::GetCompressionWorkSpaceSize(formatWord, &workSpaceSize, &fragmentWorkSpaceSize) != lznt1::kStatusSuccess)
        return;
    ready = workSpaceSize != 0;
}

CNativeCompression::~CNativeCompression() = default;

int32_t CNativeCompression::Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
    basement::ErrorInformation* failure)
{
    if (source == nullptr || target == nullptr || targetLength == nullptr)
        return CompressionNullPointer;
    if (!ready)
        return CompressionNotReady;
    void* const workSpace = ThreadWorkSpace(workSpaceSize);
    if (workSpace == nullptr)
        return CompressionNotReady;
    const uint32_t capacity = *targetLength;
    uint32_t finalSize = 0;
    const uint32_t status = lznt1::CompressBuffer(formatWord, static_cast<const uint8_t*>(source), sourceLength,
        static_cast<uint8_t*>(target), capacity, 0, &finalSize, workSpace);
    // An empty source counts as all zero too and ends here.
    if (status == lznt1::kStatusBufferAllZeros) {
        *targetLength = 0;
        return CompressionAllZero;
    }
    // Output that does not fit a target at least as large as the input cannot be a
    // gain: the caller keeps the block as it is, as when it fits but is not smaller.
    if (status == lznt1::kStatusBufferTooSmall && capacity >= sourceLength) {
        *targetLength = finalSize;
        // The length handed back is the size needed and may exceed the capacity: 4096
        // incompressible bytes need 4098 with the chunk header. The target is then incomplete.
        return CompressionNoGain;
    }
    if (status != lznt1::kStatusSuccess) {
        // *targetLength keeps the caller's capacity on this path.
        RecordFailure(failure, status, kCompressLine, kCodeCompressFailed);
        return CompressionFailed;
    }
    *targetLength = finalSize;
    return finalSize < sourceLength ? CompressionOk : CompressionNoGain;
}

int32_t CNativeCompression::Decompress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
    uint32_t expectedLength, basement::ErrorInformation* failure)
{
    if (source == nullptr || target == nullptr || targetLength == nullptr)
        return CompressionNullPointer;
    int32_t result = CompressionNotReady;
    if (ready) {
        uint32_t finalSize = 0;
        // Output beyond the capacity is cut and still reported as success.
        const uint32_t status = lznt1::DecompressBuffer(formatWord, static_cast<uint8_t*>(target), *targetLength,
            static_cast<const uint8_t*>(source), sourceLength, &finalSize);
        if (status != lznt1::kStatusSuccess) {
            RecordFailure(failure, status, kDecompressLine, kCodeDecompressFailed);
            result = CompressionFailed;
        } else {
            *targetLength = finalSize;
            result = CompressionOk;
        }
    }
    // Runs after a failure too, when *targetLength still holds the capacity: with 4096 expected, a
    // failed call returns CompressionLengthMismatch for a capacity of 8192, but CompressionFailed
    // for 4096.
    if (expectedLength != 0 && *targetLength != expectedLength)
        return CompressionLengthMismatch;
    return result;
}

bool RegisterCompressions(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions)
{
    // false also when it was registered before
    return basement::RegisterInGroup<CompressionFactory>(
               factories, basement::kCompressionRegistryGuid, kImplementations, definitions)
        == 1;
}

void UnregisterCompressions(basement::FactoryGroupList* factories)
{
    // Takes the same GUID and table as the registration, so both must change together.
    basement::UnregisterFromGroup<CompressionFactory>(factories, basement::kCompressionRegistryGuid, kImplementations);
}

} // namespace compression
