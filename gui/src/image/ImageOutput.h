#pragma once
// What the operations that write an image share: the coding and image write stages at the
// end of their pipelines, and the index intervals the blocks of the new image are cut to.

#include "gui/src/image/CImageBlockQueue.h"
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/ProcessThread.h"
#include "gui/src/image/Reblock.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/checksum/CheckSum.h"

#include <vector>

namespace image {

// Coding (encryption, compression) and the image write into the target's segment files,
// each behind its own queue.
class CImageOutput
{
public:
    // digestKind: the checksum id of the block digests the image gets, 0: none
    CImageOutput(CSectorImage* writer, windows_system::CBaseDevice* target, encryption::CBaseEncryption* encryption,
        compression::CBaseCompression* compression, uint64_t splitSize, uint32_t queueEntries, uint16_t digestKind = 0);

    // the queue the stage before the coding fills
    CImageBlockQueue* Input() { return &codeQueue; }
    // adds the two stages after the feeder, runs the pipeline and keeps the name of the
    // last segment file written
    NTSTATUS Run(CPipeline& pipeline, int feeder, basement::CUString& lastPart);

private:
    CImageBlockQueue codeQueue, writeQueue;
    ProcessThreadParameter coder;
    ImageWriteParameter write;
};

// The checksum id of the block digests a new image gets from the operation's checksum (0
// without one); false when that checksum has no block digest (then the operation ends
// with code CodeChecksumMissing). An enciphered image never gets the fast XXH3 digests:
// someone who changes its blocks on purpose could keep those, so it gets SHA2-256 ones.
constexpr int32_t CodeChecksumMissing = 118;
bool BlockDigestKindOf(
    const checksum::CBaseCheckSum* checksum, const encryption::CBaseEncryption* encryption, uint16_t* kind);

// The new image's interval and size of every region that holds data and every volume.
ReblockMap ReblockTo(
    const std::vector<CImageDrive*>& drives, const std::vector<CImageVolume*>& volumes, const IntervalMap& intervals);

} // namespace image
