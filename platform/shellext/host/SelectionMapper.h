#pragma once
// What a plug-in is handed for a selected path: a folder that is the mount root of a
// lettered volume becomes its drive ("E:\"), as does <media>/<letter> where the mount
// service shows image volumes (/media/halvard, or HALVARD_MEDIA_DIR); anything else its
// absolute path.
#include <string>

namespace shellhost {

// the letter whose volume is mounted at folder; 0 when none
char16_t LetterOfMountRoot(const std::string& folder);
std::u16string MapSelection(const std::string& path);

} // namespace shellhost
