// libelstow.so: the module of the mount command (CShellExMountModule).
#include "gui/src/extensions/shellex-elstow/CMount.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    std::vector<RegistrarKey> keys = ClassKeys(kMountClsid, u"HalvardMount Class");
    for (RegistrarKey& k : ImageTypeKeys())
        keys.push_back(std::move(k));
    const std::u16string handlers = std::u16string(kImageFileType) + u"\\ShellEx\\ContextMenuHandlers";
    // Other handlers of the file type hang their subkeys under ContextMenuHandlers, so that key is
    // entered as Kept; the subkey named by this class id belongs to this plug-in and is Replaced.
    keys.push_back(Key(handlers, RegistrarKey::Kept));
    keys.push_back(Key(handlers + u'\\' + kMountClsid, RegistrarKey::Replaced));
    return keys;
}

} // namespace

const PluginClass& ThisPlugin()
{
    // Function-local static, so the returned reference stays valid after the call.
    static const PluginClass plugin { kMountClsid, u"Kelvo Kastervol Mount", &RegistrationKeys,
        &GetClassObject<CMount> };
    return plugin;
}

} // namespace shellex
