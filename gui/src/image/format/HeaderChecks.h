#pragma once
// Checks against a parsed header record: the offered password, and whether a segment file
// continues the image of the segment before it.
#include "gui/src/basement/CUString.h"
#include "gui/src/image/format/ImageRecords.h"

namespace image {

// 0 when the MD5 text of the password equals the header's password check; 0xC0000001
// with code 115 when not (also for an image that is not encrypted); 0xC000000D with
// code 4 for an empty password or no header. The comparison takes the same time for
// every text and the computed text is wiped.
native::NTSTATUS CheckPasswordAgainstHeader(const basement::CUString& password, const HeaderRecord* header);

// next must carry the GUID, kind and format of previous and segment number previous + 1;
// 0xC0000001 with code 110 otherwise.
native::NTSTATUS CheckNextPart(const HeaderRecord& previous, const HeaderRecord& next);

} // namespace image
