// libfenwold.so: the module of the overlay icon (CShellExIconModule).
#include "gui/src/extensions/shellex-fenwold/CIcon.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    std::vector<RegistrarKey> keys = ClassKeys(kIconClsid, u"HalvardIcon Class");
    const std::u16string overlays = AppendKeptPath(keys,
        { u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"ShellIconOverlayIdentifiers" },
        registry::HKEY_LOCAL_MACHINE);
    keys.push_back(Key(overlays + u"\\HalvardIcon", RegistrarKey::Replaced, kIconClsid, registry::HKEY_LOCAL_MACHINE));
    return keys;
}

} // namespace

// Fenwold writes no Approved value
const PluginClass& ThisPlugin()
{
    static const PluginClass plugin { kIconClsid, nullptr, &RegistrationKeys, &GetClassObject<CIcon> };
    return plugin;
}

} // namespace shellex
