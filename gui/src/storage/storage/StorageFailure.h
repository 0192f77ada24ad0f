#pragma once
// The local storage's entry in the error record: its operations all report as the
// storage library's file of the storage module.
#include "platform/native/NtTypes.h"

#include <cstdint>

namespace storage {

// Sets the error record to the failure at the line, with the code, and gives back the status.
native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code);

} // namespace storage
