/*
 * Implements what context-menu handlers with a single command have in common. An object counts
 * itself in its module from construction to destruction, which keeps the plug-in loaded meanwhile,
 * and deletes itself when the last reference is released. The derived class adds its menu item
 * through AddItem and supplies the help text and the program arguments, which are asked for only
 * once a request has passed the checks here.
 */
#include "gui/src/extensions/shellex-common/ContextMenuHandler.h"

namespace shellex {

ContextMenuHandler::ContextMenuHandler(ModuleCounts& counts, UINT bitmapId)
    : resources_(bitmapId)
    , counts_(counts)
{
    counts_.objects.fetch_add(1);
}

ContextMenuHandler::~ContextMenuHandler()
{
    counts_.objects.fetch_sub(1);
}

HRESULT ContextMenuHandler::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Both bases derive from IUnknown, so the cast must name one. COM also requires the same
    // IUnknown pointer on every query.
    if (iid == IID_IUnknown || iid == IID_IShellExtInit)
        *object = static_cast<IShellExtInit*>(this);
    else if (iid == IID_IContextMenu)
        *object = static_cast<IContextMenu*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ContextMenuHandler::AddRef()
{
    return refs_.AddRef();
}

ULONG ContextMenuHandler::Release()
{
    return refs_.Release([this] { delete this; });
}

HRESULT ContextMenuHandler::GetCommandString(std::uintptr_t command, UINT flags, UINT*, char* name, UINT size)
{
    // The command is an offset from the first id, and only offset 0 exists.
    if (command != 0 || !(flags & (GCS_HELPTEXTA | GCS_UNICODE)))
        return E_INVALIDARG;
    return CopyCommandString(HelpText(), flags, name, size);
}

HRESULT ContextMenuHandler::InvokeCommand(CMINVOKECOMMANDINFO* info)
{
    // a verb given as text, or another command than the one added
    if (!info || !IsVerbOffset(info->lpVerb) || reinterpret_cast<std::uintptr_t>(info->lpVerb) != 0)
        return E_INVALIDARG;
    return StartProgram(ProgramArguments());
}

HRESULT ContextMenuHandler::AddItem(HMENU menu, UINT index, UINT firstCommand, const std::u16string& text)
{
    // The result counts the command ids used, so a failed insertion reports 0 and not an error
    // code.
    if (!InsertMenuW(menu, index, MF_BYPOSITION | MF_STRING, firstCommand, text.c_str()))
        return 0;
    if (resources_.Bitmap())
        SetMenuItemBitmaps(menu, index, MF_BYPOSITION, resources_.Bitmap(), resources_.Bitmap());
    return 1;
}

} // namespace shellex
