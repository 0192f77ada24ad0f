#pragma once
// The engine's client of the image mount driver: its control device, the register requests
// that mount an image's drive or volume as a virtual disk, the release of a virtual disk, and
// the test whether a drive letter names one of its disks.
#include "platform/imgmount/Protocol.h"
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image {

// One set of image files (an image of a chain) with that image's password.
using MountEntry = imgmount::RegisterEntry;

class CMountDriver
{
public:
    CMountDriver() = default;
    ~CMountDriver(); // closes an open handle
    CMountDriver(const CMountDriver&) = delete;
    CMountDriver& operator=(const CMountDriver&) = delete;

    // the control device's name
    static const char16_t* DeviceName();
    // the value the driver and its clients share in requests and answers
    static uint32_t Signature() { return imgmount::kDriverSignature; }

    // Opens the control device (read, write, synchronize; share read and write); the open
    // status, 0xC0000034 while no mount service runs.
    native::NTSTATUS Open();
    // closes the handle and clears it
    native::NTSTATUS Close();
    bool IsOpen() const { return handle != nullptr; }

    // Releases the virtual disk of the driver's number: asks for its record, then ends it
    // (also when the first answer reports a full buffer).
    native::NTSTATUS ReleaseDisk(uint32_t diskNumber);

    // Lays out a register request with the header words at 8 to 19 left zero; entries without
    // files are left out. 0xC000000D when no entry remains or a text is longer than 32,767
    // units.
    static native::NTSTATUS BuildRegisterRequest(
        uint32_t signature, const std::vector<MountEntry>& entries, std::vector<uint8_t>& request);

    // A whole drive of the image; letter 0xFFFF unless the caller asks for 0.
    native::NTSTATUS RegisterImage(const std::vector<MountEntry>& entries, uint32_t driveId, uint32_t* diskNumber,
        uint32_t* answer2, uint16_t letter = imgmount::kWholeDriveLetter);
    native::NTSTATUS RegisterImage(const std::vector<std::u16string>& files, const std::u16string* password,
        uint32_t driveId, uint32_t* diskNumber, uint32_t* answer2, uint16_t letter = imgmount::kWholeDriveLetter);
    // A volume on a partition of an image drive, with its drive letter (0 none).
    native::NTSTATUS RegisterDriveVolume(const std::vector<MountEntry>& entries, uint32_t driveId, uint32_t volumeId,
        uint16_t letter, uint32_t* diskNumber, uint32_t* answer2);
    native::NTSTATUS RegisterDriveVolume(const std::vector<std::u16string>& files, const std::u16string* password,
        uint32_t driveId, uint32_t volumeId, uint16_t letter, uint32_t* diskNumber, uint32_t* answer2);
    // A volume without its drive (one spread over dynamic disks), with its drive letter.
    native::NTSTATUS RegisterVolume(const std::vector<MountEntry>& entries, uint32_t volumeId, uint16_t letter,
        uint32_t* diskNumber, uint32_t* answer2);
    native::NTSTATUS RegisterVolume(const std::vector<std::u16string>& files, const std::u16string* password,
        uint32_t volumeId, uint16_t letter, uint32_t* diskNumber, uint32_t* answer2);

    // Whether a drive text ("E:" or "E:\") names a volume of one of the driver's virtual
    // disks: its device answers the identification with the driver's signature.
    static bool IsImageDrive(const std::u16string& drive);

private:
    native::NTSTATUS Register(const std::vector<MountEntry>& entries, uint32_t driveId, uint32_t volumeId,
        uint16_t letter, uint32_t* diskNumber, uint32_t* answer2);

    native::HANDLE handle = nullptr;
};

} // namespace image
