#pragma once
// Identities of volumes, as the drive-letter table names them, and their volume GUID
// paths. A partition is "PARTUUID=<id>" (the GPT unique id, or "<disk signature>-<nn>" on
// an MBR disk), an unpartitioned volume "UUID=<file-system uuid>", a block device with
// neither "DEV=<major>:<minor>". Volumes of the image mount service ("VDISK=<n>") are
// named by that service.
#include <string>

namespace native {

// The identity of the volume on a block device or in an image file; empty when it has
// none (a file without a file-system uuid, or one that cannot be read).
std::string VolumeIdentityOf(const std::string& path);

// "\\?\Volume{G}\": G is the GPT unique id of a GPT partition, else a name-based uuid of
// the identity, so the same volume always gets the same path. Empty for an empty identity.
std::u16string VolumeGuidPath(const std::string& identity);

} // namespace native
