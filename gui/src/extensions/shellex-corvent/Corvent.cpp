// libcorvent.so: the module of the image property page (CShellExPropPageModule).
#include "gui/src/extensions/shellex-corvent/CPropPage.h"

namespace shellex {
namespace {

constexpr const char16_t* kProgId = u"ShellEx.HalvardPropPage.1";
constexpr const char16_t* kVersionIndependentProgId = u"ShellEx.HalvardPropPage";
constexpr const char16_t* kClassName = u"HalvardPropPage Class";
constexpr const char16_t* kLibraryId = u"{71234E79-AFE0-4325-893C-1535B444EE84}";
constexpr const char16_t* kInterfaceId = u"{84ECF479-BB35-4e8a-B376-2F37758D1312}";
// the marshaller of dual interfaces
constexpr const char16_t* kDispatchProxy = u"{00020424-0000-0000-C000-000000000046}";

// the module's own resources: Corvent holds its dialog, not the texts
ResourceModule& OwnResources()
{
    // A function-local static is built on first use, so it exists when the constructor of g_module
    // asks for it during static initialization. It has to last, because ThisModule is given its
    // address.
    static ResourceModule own;
    return own;
}

// The constructor runs when the library is loaded, through g_module below. CPropPage::Initialize
// depends on it and returns E_ABORT without a resource instance; FillImagePage swaps the instance
// for a while and then puts this one back.
class CShellExPropPageModule
{
public:
    CShellExPropPageModule()
    {
        OwnResources().path = ThisModulePath();
        ThisModule().SetResourceInstance(&OwnResources());
    }
};
const CShellExPropPageModule g_module;

// Both program ids point to the same class id, and CurVer leads from the version-independent one
// to the versioned one. Roots that other classes use as well, such as CLSID, are marked Kept,
// while the class's own key is marked Replaced.
std::vector<RegistrarKey> RegistrationKeys()
{
    const std::u16string clsid = kPropPageClsid;
    const std::u16string module = FromUtf8(ThisModulePath());
    const std::u16string classKey = u"CLSID\\" + clsid;
    const std::u16string type = kImageFileType;
    std::vector<RegistrarKey> keys = {
        Key(kProgId, RegistrarKey::Plain, kClassName),
        Key(std::u16string(kProgId) + u"\\CLSID", RegistrarKey::Plain, clsid),
        Key(kVersionIndependentProgId, RegistrarKey::Plain, kClassName),
        Key(std::u16string(kVersionIndependentProgId) + u"\\CLSID", RegistrarKey::Plain, clsid),
        Key(std::u16string(kVersionIndependentProgId) + u"\\CurVer", RegistrarKey::Plain, kProgId),
        Key(u"CLSID", RegistrarKey::Kept),
        Key(classKey, RegistrarKey::Replaced, kClassName),
        Key(classKey + u"\\ProgID", RegistrarKey::Plain, kProgId),
        Key(classKey + u"\\VersionIndependentProgID", RegistrarKey::Plain, kVersionIndependentProgId),
        Key(classKey + u"\\Programmable", RegistrarKey::Replaced),
    };
    for (RegistrarKey& k : ServerKeys(kPropPageClsid, module))
        keys.push_back(std::move(k));
    // Leads to the library that TypeLibraryKeys describes; both take the id from kLibraryId, so
    // they cannot drift apart.
    keys.push_back(Key(classKey + u"\\TypeLib", RegistrarKey::Plain, kLibraryId));
    for (RegistrarKey& k : ImageTypeKeys())
        keys.push_back(std::move(k));
    keys.push_back(Key(type + u"\\ShellEx\\PropertySheetHandlers", RegistrarKey::Kept));
    // The handler key is named by the class id itself, and the shell finds the class by that name,
    // so it needs no value.
    keys.push_back(Key(type + u"\\ShellEx\\PropertySheetHandlers\\" + clsid, RegistrarKey::Replaced));
    return keys;
}

// the type library of the class: library HalvardPropPageLib with the dual interface
// IHalvardPropPage (no methods of its own)
std::vector<RegistrarKey> TypeLibraryKeys()
{
    const std::u16string module = FromUtf8(ThisModulePath());
    // Cuts at the last slash: /opt/x/libcorvent.so gives /opt/x for HELPDIR. Without a slash the
    // whole string stays.
    const std::u16string folder = module.substr(0, module.rfind(u'/'));
    const std::u16string library = std::u16string(u"TypeLib\\") + kLibraryId;
    const std::u16string iface = std::u16string(u"Interface\\") + kInterfaceId;
    RegistrarKey flags = Key(library + u"\\1.0\\FLAGS", RegistrarKey::Plain, u"0");
    RegistrarKey typeLib = Key(iface + u"\\TypeLib", RegistrarKey::Plain, kLibraryId);
    // Has to name the same version as the library keys below, or the interface would refer to a
    // type library that is not registered.
    typeLib.values = { { u"Version", u"1.0" } };
    return {
        Key(u"TypeLib", RegistrarKey::Kept),
        Key(library, RegistrarKey::Replaced),
        Key(library + u"\\1.0", RegistrarKey::Plain, u"HalvardPropPage 1.0 Type Library"),
        Key(library + u"\\1.0\\0", RegistrarKey::Plain),
        Key(library + u"\\1.0\\0\\linux64", RegistrarKey::Plain, module),
        flags,
        Key(library + u"\\1.0\\HELPDIR", RegistrarKey::Plain, folder),
        Key(u"Interface", RegistrarKey::Kept),
        Key(iface, RegistrarKey::Replaced, u"IHalvardPropPage"),
        Key(iface + u"\\ProxyStubClsid", RegistrarKey::Plain, kDispatchProxy),
        Key(iface + u"\\ProxyStubClsid32", RegistrarKey::Plain, kDispatchProxy),
        typeLib,
    };
}

// the class's keys, then its type library
std::vector<RegistrarKey> AllKeys()
{
    std::vector<RegistrarKey> keys = RegistrationKeys();
    for (RegistrarKey& k : TypeLibraryKeys())
        keys.push_back(std::move(k));
    return keys;
}

} // namespace

const PluginClass& ThisPlugin()
{
    // Built on the first call and kept, so the reference stays valid. It holds the address of
    // AllKeys, not a finished list, so the keys are put together when that function is called.
    static const PluginClass plugin { kPropPageClsid, u"Kelvo Kastervol PropertyPage", &AllKeys,
        &GetClassObject<CPropPage> };
    return plugin;
}

} // namespace shellex
