#pragma once
#include "platform/native/NtTypes.h"

namespace native {
// The one errno -> NT status table of the native layer.
NTSTATUS StatusFromErrno(int err);
} // namespace native
