#pragma once
// The little-endian field helpers of platform/rtl/Endian.h under the names the imaging code
// calls them by.
#include "platform/rtl/Endian.h"

namespace native {

using rtl::GetLe16;
using rtl::GetLe24;
using rtl::GetLe32;
using rtl::GetLe64;
using rtl::PutLe16;
using rtl::PutLe32;
using rtl::PutLe64;

} // namespace native
