#pragma once
// Small helpers shared by the units of the image file format.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CUString.h"

#include <string>

namespace image {

// the text of a counted string (empty when it has none)
inline std::u16string TextOf(const basement::CUString& s)
{
    return s.Buffer && s.Length ? std::u16string(s.Buffer, s.GetLengthInChars()) : std::u16string();
}

inline basement::CUString ToCountedString(const std::u16string& s)
{
    return basement::CUString(s.c_str(), s.size());
}

// sets the error record (module image) and gives the status back
inline native::NTSTATUS RecordImageError(native::NTSTATUS status, int32_t unit, int32_t line, int32_t code)
{
    basement::CErrorInformation::GetInstance().Set(status, basement::ModuleImage, unit, line, code);
    return status;
}

// little-endian fields of the segment files
inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p)
{
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

} // namespace image
