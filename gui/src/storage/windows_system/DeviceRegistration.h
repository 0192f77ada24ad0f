#pragma once
// The device factory and the registration of the two native device kinds.
#include "gui/src/basement/CFactory.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"

namespace windows_system {

using CDeviceFactory = basement::CFactory<CBaseDevice, uint16_t>;

CBaseDevice* CreateNativeDevice(basement::AllocateFunction allocateFn);
CBaseDevice* CreateNativeFileSystem(basement::AllocateFunction allocateFn);
// Register key (1 device, 2 file system) unless it is registered; the display name from
// the resource definitions when they hold one, else the built-in name.
void RegisterNativeDevice(CDeviceFactory* factory, uint16_t key, const basement::ResourceDefinitionList* definitions);
void RegisterNativeFileSystem(
    CDeviceFactory* factory, uint16_t key, const basement::ResourceDefinitionList* definitions);
// For every group of the device registry GUID: both kinds.
void RegisterDevices(const basement::FactoryGroupList* groups, const basement::ResourceDefinitionList* definitions);
void UnregisterDevices(const basement::FactoryGroupList* groups);

} // namespace windows_system
