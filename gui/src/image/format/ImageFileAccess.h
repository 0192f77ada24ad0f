#pragma once
// Image files on disk through device objects: reading and checking the header block of a
// segment, creating the first file of a new image, deleting the segments of a failed write and
// reopening a further segment (asking the client for a new place when it is missing).
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"
#include "gui/src/storage/windows_system/DeviceRegistration.h"

#include <vector>

namespace image {

// access, share and options of the image file calls
inline constexpr uint32_t kImageReadAccess = 0x80100000;
inline constexpr uint32_t kImageReadShare = 3;
inline constexpr uint32_t kImageReadOptions = 0x60;
inline constexpr uint32_t kImageWriteAccess = 0xC0100000;
inline constexpr uint32_t kImageWriteShare = 7;
// synchronous I/O through the cache on a non-directory: the image writer sends its data on
// to the disk as it goes and flushes every segment file before it closes it
inline constexpr uint32_t kImageWriteOptions = 0x60;
inline constexpr uint32_t kImageFileAttributes = 0x80;
inline constexpr uint32_t kCreateNew = 2;
inline constexpr uint32_t kHeaderReadStep = 4096;

// Checks the items and the parent table of a header record (code 122).
native::NTSTATUS ValidateHeaderRecord(const uint8_t* record, size_t length, HeaderRecord* out = nullptr);

// Reads the header block from offset 0 in 4 KiB steps until it is whole (stopping at the
// file's end or the 16 MiB cap), decompresses and validates the record. buffer holds the
// bytes read. A product field that is not accepted gives 0xC000000D without a record.
native::NTSTATUS ReadHeaderBlock(windows_system::CBaseDevice* device, compression::CompressionFactory* factory,
    std::vector<uint8_t>* buffer, HeaderRecord* out);
native::NTSTATUS ReadImageHeader(
    windows_system::CBaseDevice* device, compression::CompressionFactory* factory, HeaderRecord* out);

// Opens a segment file with the first segment's parameters. A missing segment makes the client
// choose another place (request 2): an empty answer skips the segment (status 0, device
// closed), a refusal ends with code 6; a folder as answer gets the segment's file name.
// name receives the name that was opened.
native::NTSTATUS OpenImagePart(windows_system::CBaseDevice* device, basement::CUString& name,
    const windows_system::DeviceOpenParameters& parameters);

// The image file operations of the engine: open, create and delete the files of an image.
class CImageFileAccess
{
public:
    CImageFileAccess(windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions);
    virtual ~CImageFileAccess();
    CImageFileAccess(const CImageFileAccess&) = delete;
    CImageFileAccess& operator=(const CImageFileAccess&) = delete;

    // opens the image for reading and reads its header; the device stays in the engine
    native::NTSTATUS OpenImageHeader(uint16_t deviceKind, const basement::CUString& path, HeaderRecord* out);
    // creates the first file of a new image; a taken name makes the client answer with
    // another name or an empty text for overwrite (request 1)
    native::NTSTATUS CreateImageFile(
        uint16_t deviceKind, basement::CUString& path, windows_system::CBaseDevice** device);
    // deletes the segments from the last one written down to the first, stopping at a missing one
    native::NTSTATUS DeleteImageParts(const basement::CUString& lastPart, uint16_t deviceKind);

    windows_system::CBaseDevice* GetImageFileDevice() const { return imageFileDevice; }
    // closes the image file device and gives it back to the factory
    void ReleaseImageFileDevice();

protected:
    windows_system::CDeviceFactory* deviceFactory;
    compression::CompressionFactory* compressionFactory;
    windows_system::CBaseDevice* imageFileDevice = nullptr;
};

} // namespace image
