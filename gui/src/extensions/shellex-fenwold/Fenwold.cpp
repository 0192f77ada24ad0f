// libfenwold.so: the module of the overlay icon (CShellExIconModule).
#include "gui/src/extensions/shellex-fenwold/CIcon.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    const std::u16string module = FromUtf8(OwnModulePath(reinterpret_cast<const void*>(&IconModule)));
    std::vector<RegistrarKey> keys;
    RegistrarKey classes;
    classes.path = u"CLSID";
    classes.mark = RegistrarKey::Kept;
    keys.push_back(classes);
    keys.push_back(ClassKey(kIconClsid, u"HalvardIcon Class"));
    for (RegistrarKey& k : ServerKeys(kIconClsid, module))
        keys.push_back(std::move(k));
    std::u16string path;
    for (const char16_t* part :
        { u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"ShellIconOverlayIdentifiers" }) {
        path += path.empty() ? std::u16string(part) : u'\\' + std::u16string(part);
        RegistrarKey kept;
        kept.root = registry::HKEY_LOCAL_MACHINE;
        kept.path = path;
        kept.mark = RegistrarKey::Kept;
        keys.push_back(kept);
    }
    RegistrarKey overlay;
    overlay.root = registry::HKEY_LOCAL_MACHINE;
    overlay.path = path + u"\\HalvardIcon";
    overlay.mark = RegistrarKey::Replaced;
    overlay.value = kIconClsid;
    keys.push_back(overlay);
    return keys;
}

} // namespace
} // namespace shellex

using namespace shellex;

extern "C" {

// Fenwold writes no Approved value
__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return RegisterServer(kIconClsid, nullptr, RegistrationKeys());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return UnregisterServer(kIconClsid, false, RegistrationKeys());
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return IconModule().counts.CanUnload() ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    return GetClassObject<CIcon>(IconModule().counts, ClassId(kIconClsid), clsid, iid, object);
}

} // extern "C"
