// libfenwold.so: the module of the overlay icon (CShellExIconModule).
#include "gui/src/extensions/shellex-fenwold/CIcon.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    std::vector<RegistrarKey> keys
        = ClassKeys(kIconClsid, u"HalvardIcon Class", reinterpret_cast<const void*>(&IconModule));
    const std::u16string overlays = AppendKeptPath(keys,
        { u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"ShellIconOverlayIdentifiers" },
        registry::HKEY_LOCAL_MACHINE);
    RegistrarKey overlay;
    overlay.root = registry::HKEY_LOCAL_MACHINE;
    overlay.path = overlays + u"\\HalvardIcon";
    overlay.mark = RegistrarKey::Replaced;
    overlay.value = kIconClsid;
    keys.push_back(overlay);
    return keys;
}

} // namespace

// Fenwold writes no Approved value
const PluginClass& ThisPlugin()
{
    static const PluginClass plugin { kIconClsid, nullptr, &IconModule, &RegistrationKeys, &GetClassObject<CIcon> };
    return plugin;
}

} // namespace shellex
