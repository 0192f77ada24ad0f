#pragma once
// Compression of image data blocks: the abstract compression, the compression over the
// system's buffer routines (here our own LZNT1 routines) and LZNT1 standard, id 1, the
// only id that images store. Results are small negative codes, never exceptions.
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
    CompressionFailed = -1, // the routine failed; error record set (111 / 112)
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
    // targetLength: capacity in, compressed length out
    virtual int32_t Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength) = 0;
    // targetLength: capacity in, decompressed length out; expectedLength 0 = not compared
    virtual int32_t Decompress(
        const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength, uint32_t expectedLength)
        = 0;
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

    int32_t Compress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength) override;
    int32_t Decompress(const void* source, uint32_t sourceLength, void* target, uint32_t* targetLength,
        uint32_t expectedLength) override;
    uint16_t GetType() const override { return id; }

    bool IsReady() const { return ready; }
    uint16_t GetFormatWord() const { return formatWord; }

protected:
    uint16_t formatWord = 0;
    bool ready = false;
    uint32_t workSpaceSize = 0;
    uint32_t fragmentWorkSpaceSize = 0;
    void* workSpace = nullptr;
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
