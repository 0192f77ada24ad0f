#pragma once
// The block coder between two queues: towards an image file it compresses and then
// enciphers each block and computes its digest, out of one it checks the digest and then
// deciphers and decompresses. Blocks are coded on several threads at once and leave in
// the order they came in.

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/PipelineProtocol.h"

namespace image {

struct ProcessThreadParameter : PipelineThreadParameter
{
    // encode direction: the coders of the new image; decode takes each block's own
    encryption::CBaseEncryption* encryption = nullptr;
    compression::CBaseCompression* compression = nullptr;
    bool encode = true;
    // encode direction: the checksum id whose digest each coded record gets, 0: none
    uint16_t digestKind = 0;
};

// Computes the digest of the entry's block record (header and stored data) into d->digest
// (encode) or checks the record against the digest the reader handed over, which is then
// cleared (decode). Returns 0 or code 140; *status then holds the status to end with. The
// caller tells the client about a mismatch.
int32_t DigestBlock(BlockDescriptor* d, uint16_t kind, NTSTATUS* status);
int32_t CheckBlockDigest(BlockDescriptor* d, NTSTATUS* status);

// Codes one entry in place through the work buffer (BlockEntryBufferSize bytes). last:
// the coder set of the last decoded block that had one. Returns 0 or the error code
// (111, 113, 114); *status then holds the status to end with. failure: where the error
// record of a failed compression routine goes; null: the process-wide error record.
int32_t EncodeBlock(BlockDescriptor* d, const ProcessThreadParameter& p, uint8_t* work, NTSTATUS* status,
    basement::ErrorInformation* failure);
int32_t DecodeBlock(
    BlockDescriptor* d, CoderSet& last, uint8_t* work, NTSTATUS* status, basement::ErrorInformation* failure);
// The same decoding between two buffers of BlockEntryBufferSize bytes: data holds the stored
// bytes; each step writes into work and the two change places, so that data points at the
// decoded bytes in the end without their being copied back.
int32_t DecodeBlockData(BlockDescriptor* d, CoderSet& last, uint8_t*& data, uint8_t*& work, NTSTATUS* status,
    basement::ErrorInformation* failure);

// Thread routine; the argument is a ProcessThreadParameter.
uint32_t ProcessThread(void* parameter);

} // namespace image
