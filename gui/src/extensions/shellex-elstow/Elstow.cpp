// libelstow.so: the module of the mount command (CShellExMountModule).
#include "gui/src/extensions/shellex-elstow/CMount.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    const std::u16string clsid = kMountClsid;
    const std::u16string module = FromUtf8(OwnModulePath(reinterpret_cast<const void*>(&MountModule)));
    std::vector<RegistrarKey> keys;
    RegistrarKey classes;
    classes.path = u"CLSID";
    classes.mark = RegistrarKey::Kept;
    keys.push_back(classes);
    keys.push_back(ClassKey(kMountClsid, u"HalvardMount Class"));
    for (RegistrarKey& k : ServerKeys(kMountClsid, module))
        keys.push_back(std::move(k));
    for (RegistrarKey& k : ImageTypeKeys())
        keys.push_back(std::move(k));
    RegistrarKey handlers;
    handlers.path = std::u16string(kImageFileType) + u"\\ShellEx\\ContextMenuHandlers";
    handlers.mark = RegistrarKey::Kept;
    keys.push_back(handlers);
    RegistrarKey handler;
    handler.path = handlers.path + u'\\' + clsid;
    handler.mark = RegistrarKey::Replaced;
    keys.push_back(handler);
    return keys;
}

} // namespace
} // namespace shellex

using namespace shellex;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return RegisterServer(kMountClsid, u"Kelvo Kastervol Mount", RegistrationKeys());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return UnregisterServer(kMountClsid, true, RegistrationKeys());
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return MountModule().counts.CanUnload() ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    return GetClassObject<CMount>(MountModule().counts, ClassId(kMountClsid), clsid, iid, object);
}

} // extern "C"
