// libelstow.so: the module of the mount command (CShellExMountModule).
#include "gui/src/extensions/shellex-elstow/CMount.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    std::vector<RegistrarKey> keys
        = ClassKeys(kMountClsid, u"HalvardMount Class", reinterpret_cast<const void*>(&MountModule));
    for (RegistrarKey& k : ImageTypeKeys())
        keys.push_back(std::move(k));
    RegistrarKey handlers;
    handlers.path = std::u16string(kImageFileType) + u"\\ShellEx\\ContextMenuHandlers";
    handlers.mark = RegistrarKey::Kept;
    keys.push_back(handlers);
    RegistrarKey handler;
    handler.path = handlers.path + u'\\' + kMountClsid;
    handler.mark = RegistrarKey::Replaced;
    keys.push_back(handler);
    return keys;
}

} // namespace

const PluginClass& ThisPlugin()
{
    static const PluginClass plugin { kMountClsid, u"Kelvo Kastervol Mount", &MountModule, &RegistrationKeys,
        &GetClassObject<CMount> };
    return plugin;
}

} // namespace shellex
