#pragma once
// A whole disk, CD/DVD or floppy as a sequence of sectors.
#include "gui/src/storage/windows_system/CBaseDevice.h"

namespace windows_system {

class CNativeDevice : public CBaseDevice
{
public:
    CNativeDevice();
    ~CNativeDevice() override;

    NTSTATUS BuildNtPath(const WCHAR* name, CUString& out) override;
    virtual NTSTATUS QueryDeviceLayout();

protected:
    NTSTATUS QueryLayout() override { return QueryDeviceLayout(); }
};

} // namespace windows_system
