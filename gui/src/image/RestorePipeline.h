#pragma once
// The chain of a restore: image read → decode → target write over two block queues, made
// in one place for the program's restore and for the tests that restore images.
#include "gui/src/image/CImageBlockQueue.h"
#include "gui/src/image/ImageRead.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/ProcessThread.h"
#include "gui/src/image/TargetWrite.h"

#include <cstdint>
#include <vector>

namespace image {

// The three stages chained: the objects of list read from their images (of kind), their
// blocks decoded, written onto the targets (fill: zeros where the image holds nothing).
// The caller sets what else it needs in the parameter records before Run: progress totals,
// passes of the read stage and a watch on it.
struct RestorePipeline
{
    static constexpr uint32_t kQueueEntries = 32;

    RestorePipeline(std::vector<ImageReadEntry>* list, uint16_t kind, bool fill);
    RestorePipeline(const RestorePipeline&) = delete;
    RestorePipeline& operator=(const RestorePipeline&) = delete;

    CImageBlockQueue readQueue { kQueueEntries };
    CImageBlockQueue writeQueue { kQueueEntries };
    ImageReadParameter read;
    ProcessThreadParameter decode;
    TargetWriteParameter write;
    CPipeline pipeline;
    int reading = -1;
    int decoding = -1;
    int writing = -1;
};

} // namespace image
