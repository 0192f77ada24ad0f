#pragma once
// Drive letters and volume GUID paths of volumes, over the letter table: the routines
// the storage calls to read, remove and give letters. Devices are named by a Linux path
// (a block device or an image file, "\??\" in front allowed) or by a drive letter ("E:",
// "\??\E:", "\\.\E:"). Every routine returns an NT status; on failure LastFailure() gives
// the code of the failure table (2 request failed, 4 no volume GUID name, 5 buffer too
// small, 101 the device cannot be opened) for the caller's error record.
#include "platform/native/LetterTable.h"

#include <memory>
#include <string>

namespace native {

// What the mount manager knows of the machine's volumes.
class VolumeDirectory
{
public:
    virtual ~VolumeDirectory() = default;
    // the identities of the volumes present now
    virtual PresentVolumes Present() = 0;
    // the identity of the volume on a device (block device or image file); empty when none
    virtual std::string IdentityOfDevice(const std::string& path) = 0;
    // the first mount point of the volume; empty when it is not mounted
    virtual std::string MountPointOf(const std::string& identity) = 0;
    // the block device that holds the volume; empty when it is not present
    virtual std::string DeviceOf(const std::string& identity) = 0;
};

// The volumes of this machine: block devices of sysfs, identities from libblkid, mount
// points from the mount table.
std::unique_ptr<VolumeDirectory> SystemVolumeDirectory();

// Sets the letter table and volume directory that drive-letter names use (the state
// folder's table and this machine's volumes unless set; null restores those). The
// objects must outlive their use.
void SetVolumeSources(LetterTable* table, VolumeDirectory* volumes);

// The sources set, or the defaults for the lifetime of this object.
class VolumeSources
{
public:
    VolumeSources();
    LetterTable& Table() const { return *table_; }
    VolumeDirectory& Volumes() const { return *volumes_; }

private:
    std::unique_ptr<LetterTable> ownTable_;
    std::unique_ptr<VolumeDirectory> ownVolumes_;
    LetterTable* table_;
    VolumeDirectory* volumes_;
};

class MountManager
{
public:
    MountManager(LetterTable& table, VolumeDirectory& volumes);

    // letter := the device's drive letter, 0 when it has none
    NTSTATUS QueryDriveLetter(const std::u16string& device, char16_t& letter);
    NTSTATUS GetDriveLetter(const std::u16string& device, char16_t& letter) { return QueryDriveLetter(device, letter); }
    // STATUS_OBJECT_NAME_NOT_FOUND when no volume holds the letter
    NTSTATUS DeleteDriveLetter(char16_t letter);
    // gives the letter to the volume of a GUID path ("\\?\Volume{G}\"); STATUS_OBJECT_NAME_COLLISION
    // when a present volume holds it
    NTSTATUS CreateDriveLetter(char16_t letter, const std::u16string& guidPath);
    // out := the volume GUID path of the device with a final '\' (50 characters with the
    // terminating zero); capacity in characters
    NTSTATUS QueryVolumeGuidPath(const std::u16string& device, uint32_t capacity, std::u16string& out);
    // gives the device's volume the new letter; previous is removed when the letter query
    // fails
    NTSTATUS ChangeDriveLetter(const std::u16string& device, char16_t previous, char16_t newLetter);

    int LastFailure() const { return failure_; }

private:
    // the identity behind a device name; empty when there is none
    std::string IdentityOf(const std::u16string& device);
    NTSTATUS Fail(NTSTATUS status, int code);

    LetterTable& table_;
    VolumeDirectory& volumes_;
    int failure_ = 0;
};

// Drive-letter paths and Linux paths.
namespace DosPath {
// "E:\Temp1321" -> "<first mount point of E>/Temp1321"; STATUS_OBJECT_PATH_NOT_FOUND when E
// names no mounted volume. A path without a drive letter is returned as it is.
NTSTATUS ToLinux(const std::u16string& path, const LetterTable& table, VolumeDirectory& volumes, std::string& out);
// the identity of the volume that holds a path (by its device number); empty when unknown
std::string VolumeOf(const std::string& path);
} // namespace DosPath

} // namespace native
