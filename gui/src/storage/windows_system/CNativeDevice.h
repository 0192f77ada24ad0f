#pragma once
// A whole disk, CD/DVD or floppy as a sequence of sectors.
#include "gui/src/storage/windows_system/CBaseDevice.h"

namespace windows_system {

class CNativeDevice : public CBaseDevice
{
public:
    CNativeDevice();
    ~CNativeDevice() override;

    NTSTATUS Create(const WCHAR* name, uint32_t access, uint32_t attributes, uint32_t share, uint32_t disposition,
        uint32_t options, const int64_t* allocationSize) override;
    NTSTATUS Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t options) override;
    NTSTATUS Close() override;
    NTSTATUS Read(void* buffer, uint32_t length, uint64_t* offset) override;
    NTSTATUS Write(const void* buffer, uint32_t length, uint64_t* offset) override;
    NTSTATUS Delete() override;
    NTSTATUS LockVolume(bool force) override;
    NTSTATUS UnlockVolume() override;
    NTSTATUS DeviceIoControl(
        uint32_t code, const void* input, uint32_t inputLength, void* output, uint32_t outputLength) override;
    uint64_t GetAvailableSpace() override;
    void MaskToNtPattern(CUString& mask, UNICODE_STRING* out) override;
    NTSTATUS BuildNtPath(const WCHAR* name, CUString& out) override;
    virtual NTSTATUS QueryDeviceLayout();

    uint64_t GetLastTransferred() const { return ioStatus.Information; }

private:
    NTSTATUS OpenCommon(const WCHAR* name, bool create, uint32_t access, uint32_t attributes, uint32_t share,
        uint32_t disposition, uint32_t options, const int64_t* allocationSize);
    native::IO_STATUS_BLOCK ioStatus {};
};

} // namespace windows_system
