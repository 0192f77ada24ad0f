#pragma once
// Small helpers shared by the units of the image file format.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CUString.h"
#include "platform/rtl/Endian.h"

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

} // namespace image
