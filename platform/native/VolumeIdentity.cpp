/*
 * Derives a stable text identity for a volume and turns it into a volume GUID path. The identity
 * is the partition's unique id where there is one, else the file system's uuid, else, for block
 * devices, the device number. Paths that stat cannot find are tried as partition windows of a
 * disk. VolumeGuidPath then uses a GUID-shaped partition id as it stands and hashes any other
 * identity into a uuid.
 */
#include "platform/native/VolumeIdentity.h"

#include "platform/native/DeviceNamespace.h"

#include <blkid/blkid.h>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <uuid/uuid.h>

namespace native {

namespace {

// the name space of the name-based volume uuids of this system
constexpr const char* kVolumeNamespace = "6f1d3a52-9c47-4b8e-a0d5-2e7b91c4f863";

// the value of a tag the probe found; empty when none
std::string Tag(blkid_probe probe, const char* name)
{
    const char* value = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || !value)
        return {};
    std::string s(value, length);
    // The length that libblkid reports can include the terminating zero, which must not become
    // part of the identity.
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

bool IsGuid(const std::string& s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Dashes stand at 8, 13, 18 and 23 of the 36 characters, which gives groups of 8-4-4-4-12
        // hex digits.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

// A partition window "<disk>:<n>": the partition's unique id from the disk's table, else
// the uuid of the file system inside it.
std::string WindowIdentity(const std::string& path)
{
    DeviceTarget target;
    if (!DeviceNamespace::Describe(path, target) || !target.window)
        return {};
    std::string identity;
    if (blkid_probe probe = blkid_new_probe_from_filename(target.path.c_str())) {
        blkid_probe_enable_partitions(probe, 1);
        if (blkid_partlist list = blkid_probe_get_partitions(probe))
            if (blkid_partition p = blkid_partlist_get_partition_by_partno(list, int(target.partition)))
                if (const char* uuid = blkid_partition_get_uuid(p); uuid && *uuid)
                    identity = std::string("PARTUUID=") + uuid;
        // The uuid text belongs to the probe, so it has to be copied into identity before this.
        blkid_free_probe(probe);
    }
    if (!identity.empty())
        return identity;
    const int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return identity;
    if (blkid_probe probe = blkid_new_probe()) {
        // The probe sees only the window's byte range of the disk, so the superblock is looked for
        // relative to the partition's start.
        if (blkid_probe_set_device(probe, fd, blkid_loff_t(target.base), blkid_loff_t(target.length)) == 0) {
            blkid_probe_enable_superblocks(probe, 1);
            blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
            // Safe probing returns 0 only for a clear result; with nothing found or with
            // conflicting signatures the identity stays empty.
            if (blkid_do_safeprobe(probe) == 0)
                if (std::string uuid = Tag(probe, "UUID"); !uuid.empty())
                    identity = "UUID=" + uuid;
        }
        blkid_free_probe(probe);
    }
    close(fd);
    return identity;
}

} // namespace

std::string VolumeIdentityOf(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
        return WindowIdentity(path);
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode))
        return {};
    std::string identity;
    if (blkid_probe probe = blkid_new_probe_from_filename(path.c_str())) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
        blkid_probe_enable_partitions(probe, 1);
        // Asks for the entry that describes this device in its parent disk's table, which is where
        // PART_ENTRY_UUID comes from.
        blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
        if (blkid_do_safeprobe(probe) == 0) {
            // The partition id goes first because it survives formatting, whereas a new file
            // system brings a new uuid.
            if (std::string part = Tag(probe, "PART_ENTRY_UUID"); !part.empty())
                identity = "PARTUUID=" + part;
            else if (std::string uuid = Tag(probe, "UUID"); !uuid.empty())
                identity = "UUID=" + uuid;
        }
        blkid_free_probe(probe);
    }
    // Device 8:17 gives DEV=8:17. A regular file has no device number of its own, so its identity
    // stays empty.
    if (identity.empty() && S_ISBLK(st.st_mode))
        identity = "DEV=" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    return identity;
}

std::u16string VolumeGuidPath(const std::string& identity)
{
    if (identity.empty())
        return {};
    std::string guid;
    const std::string part = "PARTUUID=";
    // A short partition id such as 1a2b3c4d-01 is not GUID-shaped and takes the hashing branch,
    // prefix included.
    if (identity.compare(0, part.size(), part) == 0 && IsGuid(identity.substr(part.size()))) {
        guid = identity.substr(part.size());
        for (char& c : guid)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
        uuid_t space, id;
        // The hash depends on this name space and the identity text alone, so equal identities
        // give equal paths on every run. Changing the constant would change all hashed paths.
        uuid_parse(kVolumeNamespace, space);
        uuid_generate_sha1(id, space, identity.data(), identity.size());
        char text[37];
        uuid_unparse_lower(id, text);
        guid = text;
    }
    std::u16string path = u"\\\\?\\Volume{";
    // The GUID is plain ASCII, so each char widens directly to one UTF-16 unit.
    path.append(guid.begin(), guid.end());
    path += u"}\\";
    return path;
}

} // namespace native
