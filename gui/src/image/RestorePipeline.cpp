/*
 * Wires the stages of a restore: the reader's output queue is the decoder's input, the decoder's
 * output queue is the writer's input, and each stage is added after its predecessor.
 */
#include "gui/src/image/RestorePipeline.h"

namespace image {

RestorePipeline::RestorePipeline(std::vector<ImageReadEntry>* list, uint16_t kind, bool fill)
{
    read.output = &readQueue;
    read.kind = kind;
    read.list = list;
    decode.input = &readQueue;
    decode.output = &writeQueue;
    decode.encode = false;
    write.input = &writeQueue;
    write.fill = fill;
    write.kind = kind;
    reading = pipeline.Add(&ImageReadThread, &read);
    decoding = pipeline.Add(&ProcessThread, &decode, reading);
    writing = pipeline.Add(&TargetWriteThread, &write, decoding);
}

} // namespace image
