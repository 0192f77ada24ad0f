// The four entry points a plug-in exports, built into each plug-in for the class that
// its ThisPlugin() describes.
#include "gui/src/extensions/shellex-common/ShellExCommon.h"

using namespace shellex;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const PluginClass& plugin = ThisPlugin();
    return RegisterServer(plugin.clsid, plugin.approved, plugin.keys());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    const PluginClass& plugin = ThisPlugin();
    return UnregisterServer(plugin.clsid, plugin.approved != nullptr, plugin.keys());
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return ThisModule().counts.CanUnload() ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    const PluginClass& plugin = ThisPlugin();
    return plugin.classObject(ThisModule().counts, ClassId(plugin.clsid), clsid, iid, object);
}

} // extern "C"
