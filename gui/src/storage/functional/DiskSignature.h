#pragma once
// New MBR disk signatures, made from the system time.
#include <cstdint>
#include <ctime>

namespace storage {

// A new disk signature from the current system time; 0 when the time cannot be read.
uint32_t NewDiskSignature();

// The signature of a moment (UTC): seconds and milliseconds, month and day, hour and
// minute (each its field's low byte) and the year folded into two 16-bit halves.
uint32_t DiskSignatureAt(const std::tm& utc, unsigned milliseconds);

} // namespace storage
