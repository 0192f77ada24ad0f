#pragma once
// The clean-up at the end of a restore: files the image does not hold leave the restored
// volume.
#include "gui/src/storage/model/StorageTypes.h"

#include <string>
#include <vector>

namespace image {

// Mounts the restored volume (kernel ext2/3/4, ntfs-3g, fusefat) in a private folder
// without set-user-id, device or program rights, removes each listed path (a name inside
// the volume with "\" or "/" as separator; absolute names and ".." are skipped) and each
// file below the root whose name matches a mask without separator (a mask with one is a
// path, a drive letter before it is dropped), walking only below the folder and never
// through a symbolic link, then unmounts it (never lazily or by force). A volume that does
// not mount keeps its files; every failure is written to the log (standard error).
void RemoveFilesNotInImage(const std::u16string& deviceName, uint16_t fileSystem,
    const std::vector<std::u16string>& paths, const std::vector<std::u16string>& masks);

} // namespace image
