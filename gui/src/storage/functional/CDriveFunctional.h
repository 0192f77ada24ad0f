#pragma once
// Drives and volumes as the running system shows them: their facts are asked from the
// device itself when they are made.
#include "gui/src/storage/model/CDrive.h"
#include "platform/native/Objects.h"

#include <memory>

namespace windows_system {
class CSystemObject;
class CNativeSystemObject;
} // namespace windows_system

namespace storage {

using native::HANDLE;

// The system object whose version tests decide which requests the live facts use: the
// one the local storages share while a storage lives (making one looks for the System
// process each time), else one made for this scope.
class SystemVersion
{
public:
    SystemVersion();
    ~SystemVersion();
    SystemVersion(const SystemVersion&) = delete;
    SystemVersion& operator=(const SystemVersion&) = delete;
    windows_system::CSystemObject* operator->() const { return used_; }

private:
    std::unique_ptr<windows_system::CNativeSystemObject> own_;
    windows_system::CSystemObject* used_ = nullptr;
};

// Opens the drive's device for reading (shared read, write and delete); 0xC0000001 for a
// null out.
NTSTATUS OpenDrive(const CDrive& drive, HANDLE* handle);
// The same open for a volume; 0xC0000001 for a null out or an empty name.
NTSTATUS OpenVolume(HANDLE* handle, const basement::CUString& deviceName);

// Fills the device facts of a drive from its open disk handle: virtual disk of the image
// mount service, kind, disk and controller number, bus type, display name, geometry and
// size. A failed request leaves its values as they are.
void QueryDevice(CDrive& drive, HANDLE handle);
// Opens the drive, QueryDevice, then LUN and port from the disk's bus address.
void QueryDriveAddress(CDrive& drive);

class CDriveFunctional : public CDrive
{
public:
    // a drive named by its device, filled by QueryDriveAddress
    explicit CDriveFunctional(const basement::CUString& deviceName);
    // a drive whose geometry the disk-management service gave; kind and bus data are
    // asked from the device
    CDriveFunctional(uint64_t size, uint32_t bytesPerTrack, uint32_t bytesPerCylinder, uint32_t bytesPerSector,
        uint32_t lun, uint32_t port, const basement::CUString& deviceName, const basement::CUString& displayName,
        const basement::CUString& thirdName);
    ~CDriveFunctional() override;
};

} // namespace storage
