// libdunmere.so: the module of the unmount command (CShellExUnmountModule).
#include "gui/src/extensions/shellex-dunmere/CUnmount.h"

namespace shellex {
namespace {

std::vector<RegistrarKey> RegistrationKeys()
{
    std::vector<RegistrarKey> keys = ClassKeys(kUnmountClsid, u"HalvardUnmount Class");
    // The call adds the path's keys to the list itself and returns the full path, under which the
    // handler's own key goes.
    const std::u16string handlers = AppendKeptPath(keys, { u"Drive", u"ShellEx", u"ContextMenuHandlers" });
    keys.push_back(Key(handlers + u"\\HalvardUnmount", RegistrarKey::Replaced, kUnmountClsid));
    return keys;
}

} // namespace

const PluginClass& ThisPlugin()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const PluginClass plugin { kUnmountClsid, u"Kelvo Kastervol Unmount", &RegistrationKeys,
        &GetClassObject<CUnmount> };
    return plugin;
}

} // namespace shellex
