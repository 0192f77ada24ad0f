#pragma once
// The compare thread: the current source blocks against the blocks of a parent image.
// For an incremental image every block goes on marked as changed or as unchanged against
// the parent chain, re-cut to the new image's intervals and grouped per interval; for the
// changed-data measurement only the changed bytes are added up per object.
#include "gui/src/image/Reblock.h"
#include "gui/src/image/checksum/CheckSum.h"

#include <map>

namespace image {

// object id → changed bytes
using ChangedBytesMap = std::map<uint32_t, uint64_t>;

// input: the decoded parent blocks (producer: the decode stage); input2: the plain source
// blocks (producer2: the source reader); output: the encode stage of an incremental
// image, none for a measurement.
struct CompareParameter : PipelineThreadParameter
{
    ChangedBytesMap* changed = nullptr; // measurement
    const ReblockMap* reblock = nullptr; // incremental: the new image's objects
    bool digest = false; // every unchanged block becomes its own reference with its MD5
    uint16_t kind = 0; // of the image being made or measured
};

// Thread routine; the argument is a CompareParameter.
uint32_t CompareThread(void* parameter);

// Adds length to the id's entry, inserting it when absent.
void AddChangedBytes(uint32_t id, ChangedBytesMap& map, uint64_t length);

// One interval's blocks to the output: one reference of the whole interval when every
// block is unchanged and no digests are asked for, else each block, unchanged data as a
// reference (with its digest when asked). The output grows instead of waiting.
NTSTATUS FlushInterval(CImageBlockQueue* interval, CImageBlockQueue* output, windows_system::CThreadObject* thread,
    bool allUnchanged, int8_t deepest, bool digest, checksum::CBaseCheckSum* md5);

} // namespace image
