#include "gui/src/image/compression/Compression.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/compression/Lznt1.h"

#include <cstdlib>

namespace compression {

namespace {

// Where the compression unit reports its failures in the error record.
constexpr int32_t kFileId = 15;
constexpr int32_t kCompressLine = 205;
constexpr int32_t kDecompressLine = 257;
constexpr int32_t kCodeCompressFailed = 111;
constexpr int32_t kCodeDecompressFailed = 112;

constexpr native::WCHAR kNameLZNT1Standard[] = u"LZNT1 standard";

const basement::GroupImplementation<CBaseCompression> kImplementations[] = {
    { CompressionLZNT1Standard, [] { return basement::StaticName(kNameLZNT1Standard); },
        &basement::CreateObject<CBaseCompression, CLZNT1Standard> },
};

} // namespace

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
    workSpace = std::malloc(workSpaceSize);
    ready = workSpace != nullptr;
}

CNativeCompression::~CNativeCompression()
{
    std::free(workSpace);
}

int32_t CNativeCompression::Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength)
{
    if (source == nullptr || target == nullptr || targetLength == nullptr)
        return CompressionNullPointer;
    if (!ready)
        return CompressionNotReady;
    const uint32_t capacity = *targetLength;
    uint32_t finalSize = 0;
    const uint32_t status = lznt1::CompressBuffer(formatWord, static_cast<const uint8_t*>(source), sourceLength,
        static_cast<uint8_t*>(target), capacity, 0, &finalSize, workSpace);
    if (status == lznt1::kStatusBufferAllZeros) {
        *targetLength = 0;
        return CompressionAllZero;
    }
    // Output that does not fit a target at least as large as the input cannot be a
    // gain: the caller keeps the block as it is, as when it fits but is not smaller.
    if (status == lznt1::kStatusBufferTooSmall && capacity >= sourceLength) {
        *targetLength = finalSize;
        return CompressionNoGain;
    }
    if (status != lznt1::kStatusSuccess) {
        basement::CErrorInformation::GetInstance().Set(
            status, basement::ModuleCompression, kFileId, kCompressLine, kCodeCompressFailed);
        return CompressionFailed;
    }
    *targetLength = finalSize;
    return finalSize < sourceLength ? CompressionOk : CompressionNoGain;
}

int32_t CNativeCompression::Decompress(
    const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength, uint32_t expectedLength)
{
    if (source == nullptr || target == nullptr || targetLength == nullptr)
        return CompressionNullPointer;
    int32_t result = CompressionNotReady;
    if (ready) {
        uint32_t finalSize = 0;
        const uint32_t status = lznt1::DecompressBuffer(formatWord, static_cast<uint8_t*>(target), *targetLength,
            static_cast<const uint8_t*>(source), sourceLength, &finalSize);
        if (status != lznt1::kStatusSuccess) {
            basement::CErrorInformation::GetInstance().Set(
                status, basement::ModuleCompression, kFileId, kDecompressLine, kCodeDecompressFailed);
            result = CompressionFailed;
        } else {
            *targetLength = finalSize;
            result = CompressionOk;
        }
    }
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
    basement::UnregisterFromGroup<CompressionFactory>(factories, basement::kCompressionRegistryGuid, kImplementations);
}

} // namespace compression
