#pragma once
// The image read thread: walks the objects of one or more image readers and puts their
// block records, still coded, into its output queue.
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/PipelineProtocol.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace image {

// The objects (by their number in the image) to read from one image.
struct ImageReadEntry
{
    CSectorImageReader* reader = nullptr;
    std::vector<uint32_t> items;
};

struct ImageReadParameter : PipelineThreadParameter
{
    uint16_t kind = 0; // of the image being read
    std::vector<ImageReadEntry>* list = nullptr;
    // set: a volume is read region by region even where the image holds it as one object
    bool wholeObject = false;
    uint64_t* total = nullptr; // the bytes progress refers to, or none
    uint64_t* passBytes = nullptr; // set to 0 at the end of each pass, or none
    native::HANDLE passDone = nullptr; // with nextPass: the thread runs passes
    native::HANDLE nextPass = nullptr;
    // the volumes that stand for volumes read region by region; the blocks name them, so
    // they live until the operation has ended
    std::vector<std::unique_ptr<CInternalVolume>> temporaries;
    // the coders of each image read, which the blocks point to
    std::map<const CSectorImageObject*, CoderSet> coderSets;
    // the names of each image's files (without folder), which its coders point to
    std::map<const CSectorImageObject*, std::vector<std::u16string>> fileNames;
};

// Thread routine; the argument is an ImageReadParameter.
uint32_t ImageReadThread(void* parameter);

} // namespace image
