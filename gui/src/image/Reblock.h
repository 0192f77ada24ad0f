#pragma once
// Re-cuts a block stream to the intervals of the image being written: no block crosses
// a multiple of the target interval, small data blocks join up to 64 KiB and gaps join
// without limit.

#include "gui/src/image/PipelineProtocol.h"

#include <map>
#include <vector>

namespace image {

struct ReblockTarget
{
    uint64_t interval = 0; // the target image's interval of the object
    uint64_t size = 0; // region length or volume size
};
// object of the block descriptors → its target interval and size
using ReblockMap = std::map<const void*, ReblockTarget>;

class CConvertImageBlocksDependOnFooterBlock
{
public:
    CConvertImageBlocksDependOnFooterBlock() = default;
    virtual ~CConvertImageBlocksDependOnFooterBlock() = default;

    NTSTATUS Init(const ReblockMap* map, CImageBlockQueue* output, windows_system::CThreadObject* thread);
    // Moves blocks from the input to the output until the input is empty or the output
    // full. An object missing from the map: code 136.
    NTSTATUS ReblockQueue(CImageBlockQueue* input);
    // End of the stream: a held block leaves.
    NTSTATUS Flush();
    void Reset();

private:
    NTSTATUS Take(BlockDescriptor* b);
    NTSTATUS Emit(const BlockDescriptor& d, const uint8_t* data);
    NTSTATUS EmitFront(uint64_t length);

    const ReblockMap* map = nullptr;
    CImageBlockQueue* output = nullptr;
    windows_system::CThreadObject* thread = nullptr;
    BlockDescriptor held {};
    std::vector<uint8_t> heldData;
    bool holding = false;
    const void* current = nullptr;
    ReblockTarget target;
};

struct ReblockParameter : PipelineThreadParameter
{
    const ReblockMap* map = nullptr;
};

// Thread routine of convert and merge; the argument is a ReblockParameter.
uint32_t ReblockThread(void* parameter);

} // namespace image
