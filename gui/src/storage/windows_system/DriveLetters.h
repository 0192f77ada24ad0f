#pragma once
// Drive letters and volume GUID paths of devices, through the mount manager of the
// native layer and its volume sources (native::SetVolumeSources). Every failure is written to the error record (module
// 4, unit 9) with the code of the mount manager's failure table.
#include "gui/src/basement/CUString.h"
#include "platform/native/MountManager.h"

#include <cstdint>

namespace windows_system {

using basement::WCHAR;
using native::NTSTATUS;
using native::UNICODE_STRING;

// *letter := the device's drive letter, 0 when it has none
NTSTATUS QueryDriveLetter(const UNICODE_STRING* device, uint16_t* letter);
NTSTATUS GetDriveLetter(const WCHAR* device, uint16_t* letter);
// removes the letter; 0xC0000034 when no volume holds it
NTSTATUS DeleteDriveLetter(WCHAR letter);
// gives the letter to the volume of a GUID path; 0xC0000035 when a present volume holds it
NTSTATUS CreateDriveLetter(WCHAR letter, const WCHAR* guidPath);
// writes the volume GUID path with its final '\' and a zero into out (capacity characters)
NTSTATUS QueryVolumeGuidPath(const WCHAR* devicePath, uint32_t capacity, WCHAR* out);
// gives the device's volume the new letter; previous is removed when the letter query fails
NTSTATUS ChangeDriveLetter(const WCHAR* devicePath, WCHAR previous, WCHAR newLetter);

} // namespace windows_system
