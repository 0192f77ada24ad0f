/*
 * Builds a 32-bit disk signature from clock fields: NewDiskSignature reads the time as UTC and
 * DiskSignatureAt packs and masks it.
 */
#include "gui/src/storage/functional/DiskSignature.h"

namespace storage {

namespace {
// mixed into every signature
constexpr uint32_t kSignatureMask = 0x004F264F;
} // namespace

uint32_t DiskSignatureAt(const std::tm& utc, unsigned milliseconds)
{
    const uint32_t second = uint32_t(utc.tm_sec) & 0xFF, millis = milliseconds & 0xFF;
    const uint32_t month = uint32_t(utc.tm_mon + 1) & 0xFF, day = uint32_t(utc.tm_mday) & 0xFF;
    const uint32_t hour = uint32_t(utc.tm_hour) & 0xFF, minute = uint32_t(utc.tm_min) & 0xFF;
    const uint32_t year = uint32_t(utc.tm_year + 1900) & 0xFFFF;
    // Second 30, millisecond 500 (low byte 244), month 3 and day 15 give 7924 + 783 = 8707, or
    // 0x2203, before the mask.
    const uint32_t high = ((second * 256 + millis) + (month * 256 + day)) % 65536;
    const uint32_t low = ((hour * 256 + minute) + year) % 65536;
    return (high * 65536 + low) ^ kSignatureMask;
}

uint32_t NewDiskSignature()
{
    timespec now {};
    std::tm utc {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !gmtime_r(&now.tv_sec, &utc))
        return 0;
    return DiskSignatureAt(utc, static_cast<unsigned>(now.tv_nsec / 1000000));
}

} // namespace storage
