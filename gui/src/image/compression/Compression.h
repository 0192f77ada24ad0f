#pragma once
// Compression of image data blocks: the abstract compression, the compression over the
// system's buffer routines (here our own LZNT1 routines) and LZNT1 standard, id 1, the
// only id that images store. Results are small negative codes, never exceptions.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CFactory.h"

#include <cstdint>

namespace compression {

enum CompressionType : uint16_t {
    CompressionNone = 0,
    CompressionLZNT1Standard = 1,
    CompressionLZNT1Maximum = 2, // format word only; not registered
};

// Results of Compress and Decompress.
enum CompressionResult : int32_t {
    CompressionOk = 0,
    CompressionFailed = -1, // the routine failed; its error record set (111 / 112)
    CompressionNoGain = -3, // output not smaller than the input
    CompressionNotReady = -9, // no implementation for the id, or no work space
    CompressionLengthMismatch = -10,
    CompressionAllZero = -11, // input all zero; output length 0
    CompressionNullPointer = -12,
};

class CBaseCompression
{
public:
    explicit CBaseCompression(uint16_t id)
        : id(id)
    {
    }
    virtual ~CBaseCompression() = default;
    // targetLength: capacity in, compressed length out. failure: where the record of a failed
    // routine goes; null: the process-wide error record. A thread that codes blocks beside
    // others keeps it to itself and leaves the process-wide record to the thread that
    // reports the blocks in their order.
    virtual int32_t Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
        basement::ErrorInformation* failure)
        = 0;
    // targetLength: capacity in, decompressed length out; expectedLength 0 = not compared;
    // failure as for Compress
    virtual int32_t Decompress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
        uint32_t expectedLength, basement::ErrorInformation* failure)
        = 0;
    // the same with a failure in the process-wide error record
    int32_t Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength)
    {
        return Compress(source, sourceLength, target, targetLength, nullptr);
    }
    int32_t Decompress(
        const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength, uint32_t expectedLength)
    {
        return Decompress(source, sourceLength, target, targetLength, expectedLength, nullptr);
    }
    virtual uint16_t GetType() const { return id; }

protected:
    uint16_t id;
};

class CNativeCompression : public CBaseCompression
{
public:
    explicit CNativeCompression(uint16_t id);
    ~CNativeCompression() override;
    CNativeCompression(const CNativeCompression&) = delete;
    CNativeCompression& operator=(const CNativeCompression&) = delete;

    using CBaseCompression::Compress;
    using CBaseCompression::Decompress;
    int32_t Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
        basement::ErrorInformation* failure) override;
    int32_t Decompress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
        uint32_t expectedLength, basement::ErrorInformation* failure) override;
    uint16_t GetType() const override { return id; }

    bool IsReady() const { return ready; }
    uint16_t GetFormatWord() const { return formatWord; }

protected:
    uint16_t formatWord = 0;
    bool ready = false;
    uint32_t workSpaceSize = 0;
    uint32_t fragmentWorkSpaceSize = 0; // the work space itself belongs to each calling thread
};

class CLZNT1Standard : public CNativeCompression
{
public:
    CLZNT1Standard()
        : CNativeCompression(CompressionLZNT1Standard)
    {
    }
};

using CompressionFactory = basement::CFactory<CBaseCompression, uint16_t>;

// Registers id 1 "LZNT1 standard" (or the name the resource definitions give for it)
// in the compression factory of the list. Returns true when it was newly registered.
bool RegisterCompressions(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions);
void UnregisterCompressions(basement::FactoryGroupList* factories);

} // namespace compression
