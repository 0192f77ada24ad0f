#pragma once
// Drive texts the plug-ins are handed ("E:" or "E:\"), and the question whether a drive
// belongs to a mounted image, which a host or a test may answer in place of the mount
// service.
#include <functional>
#include <string>

namespace shellext {

// a letter, a colon and optionally a backslash
bool IsDriveText(const std::u16string& text);

// Answers "is this drive a mounted image" for every plug-in of the process instead of the
// mount service; an empty function gives the question back to the service.
using ImageDriveProbe = std::function<bool(const std::u16string& drive)>;
void SetImageDriveProbe(ImageDriveProbe probe);
// the probe set; empty when none
ImageDriveProbe CurrentImageDriveProbe();

} // namespace shellext
