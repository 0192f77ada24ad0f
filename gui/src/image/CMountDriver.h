#pragma once
// The engine's client of the image mount driver: its control device and the release of a
// virtual disk it presents.
#include "platform/native/NtTypes.h"

#include <cstdint>

namespace image {

class CMountDriver
{
public:
    // the control device's name
    static const char16_t* DeviceName();
    // Opens the control device (read, write, synchronize; share read and write); the open
    // status, 0xC0000034 while no mount service runs.
    static native::NTSTATUS Open(native::HANDLE* handle);
    // closes the handle and clears it
    static void Close(native::HANDLE* handle);
    // Releases the virtual disk of the driver's number: asks for its record, then ends it.
    static native::NTSTATUS ReleaseDisk(native::HANDLE handle, uint32_t diskNumber);
};

} // namespace image
