#pragma once
// The desktop's view of the registered plug-ins: the MIME type of the image files, the
// application entries that start the host's commands, and a Dolphin service menu.
#include <string>
#include <vector>

namespace shellhost {

inline constexpr const char* kImageMimeType = "application/x-halvard-image";

struct XdgFiles
{
    std::vector<std::string> written; // paths below the prefix
};

// Writes, from what the registry holds, below prefix (e.g. /usr/share or
// $XDG_DATA_HOME): mime/packages/halvard.xml, applications/halvard-image-mount.desktop,
// applications/halvard-image-properties.desktop, kio/servicemenus/halvard-image.desktop and
// kio/servicemenus/halvard-drive.desktop. False with the reason when the image extension
// or its mount handler is not registered or a file cannot be written.
bool ExportDesktop(const std::string& prefix, XdgFiles* files, std::string* why);

} // namespace shellhost
