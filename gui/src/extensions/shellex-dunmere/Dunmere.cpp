// libdunmere.so: the module of the unmount command (CShellExUnmountModule).
#include "gui/src/extensions/shellex-dunmere/CUnmount.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    const std::u16string module = FromUtf8(OwnModulePath(reinterpret_cast<const void*>(&UnmountModule)));
    std::vector<RegistrarKey> keys;
    RegistrarKey classes;
    classes.path = u"CLSID";
    classes.mark = RegistrarKey::Kept;
    keys.push_back(classes);
    keys.push_back(ClassKey(kUnmountClsid, u"HalvardUnmount Class"));
    for (RegistrarKey& k : ServerKeys(kUnmountClsid, module))
        keys.push_back(std::move(k));
    std::u16string path;
    for (const char16_t* part : { u"Drive", u"ShellEx", u"ContextMenuHandlers" }) {
        path += path.empty() ? std::u16string(part) : u'\\' + std::u16string(part);
        RegistrarKey kept;
        kept.path = path;
        kept.mark = RegistrarKey::Kept;
        keys.push_back(kept);
    }
    RegistrarKey handler;
    handler.path = path + u"\\HalvardUnmount";
    handler.mark = RegistrarKey::Replaced;
    handler.value = kUnmountClsid;
    keys.push_back(handler);
    return keys;
}

} // namespace
} // namespace shellex

using namespace shellex;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return RegisterServer(kUnmountClsid, u"Kelvo Kastervol Unmount", RegistrationKeys());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return UnregisterServer(kUnmountClsid, true, RegistrationKeys());
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return UnmountModule().counts.CanUnload() ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    return GetClassObject<CUnmount>(UnmountModule().counts, ClassId(kUnmountClsid), clsid, iid, object);
}

} // extern "C"
