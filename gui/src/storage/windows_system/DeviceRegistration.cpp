/*
 * Enters the native device and the native file system in the device factories, each with a key, a
 * display name and a create routine. RegisterDevices picks the groups that carry the device
 * registry GUID and passes their factory down to RegisterKind, which chooses the name and
 * registers. UnregisterDevices walks the same groups and takes both keys out again.
 */
#include "gui/src/storage/windows_system/DeviceRegistration.h"

#include "gui/src/storage/windows_system/CNativeDevice.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"

namespace windows_system {

CBaseDevice* CreateNativeDevice(basement::AllocateFunction allocateFn)
{
    return basement::CreateObject<CBaseDevice, CNativeDevice>(allocateFn);
}

CBaseDevice* CreateNativeFileSystem(basement::AllocateFunction allocateFn)
{
    return basement::CreateObject<CBaseDevice, CNativeFileSystem>(allocateFn);
}

static void RegisterKind(CDeviceFactory* factory, uint16_t key, const basement::ResourceDefinitionList* definitions,
    UNICODE_STRING builtIn, basement::CreateRoutine<CBaseDevice> create)
{
    // The first registration of a key wins, so running RegisterDevices twice changes nothing; a
    // new display name takes effect only after the key was unregistered.
    if (!factory || factory->IsRegistered(key))
        return;
    // The key serves twice, in the factory and in the definitions: for key 2, a definition under
    // the device registry GUID and 2 replaces the built-in file system name.
    UNICODE_STRING name = builtIn;
    if (definitions) {
        if (const basement::CUString* d
            = basement::FindResourceDefinition(definitions, basement::kDeviceRegistryGuid, key))
            name = d->AsUnicodeString();
    }
    factory->Register(key, name, create);
}

void RegisterNativeDevice(CDeviceFactory* factory, uint16_t key, const basement::ResourceDefinitionList* definitions)
{
    RegisterKind(factory, key, definitions, NativeDeviceName(), &CreateNativeDevice);
}

void RegisterNativeFileSystem(
    CDeviceFactory* factory, uint16_t key, const basement::ResourceDefinitionList* definitions)
{
    RegisterKind(factory, key, definitions, NativeFileSystemName(), &CreateNativeFileSystem);
}

void RegisterDevices(const basement::FactoryGroupList* groups, const basement::ResourceDefinitionList* definitions)
{
    if (!groups)
        return;
    for (const auto& g : *groups) {
        // The loop goes on after a match, so several groups with this GUID are all served.
        if (!(g.guid == basement::kDeviceRegistryGuid))
            continue;
        // A factory of another type becomes nullptr here, which RegisterKind ignores.
        auto* factory = dynamic_cast<CDeviceFactory*>(g.factory);
        RegisterNativeDevice(factory, DeviceKindNativeDevice, definitions);
        RegisterNativeFileSystem(factory, DeviceKindNativeFileSystem, definitions);
    }
}

void UnregisterDevices(const basement::FactoryGroupList* groups)
{
    if (!groups)
        return;
    for (const auto& g : *groups) {
        if (!(g.guid == basement::kDeviceRegistryGuid))
            continue;
        if (auto* factory = dynamic_cast<CDeviceFactory*>(g.factory)) {
            factory->Unregister(DeviceKindNativeDevice);
            factory->Unregister(DeviceKindNativeFileSystem);
        }
    }
}

} // namespace windows_system
