#pragma once
// What the mount and unmount handlers share: reference counting, the interfaces of a
// context-menu handler, the resource library the object holds, and the checks of
// GetCommandString and InvokeCommand.
#include "gui/src/extensions/shellex-common/ShellExCommon.h"

namespace shellex {

class ContextMenuHandler : public IShellExtInit, public IContextMenu
{
public:
    ContextMenuHandler(ModuleCounts& counts, UINT bitmapId);
    ContextMenuHandler(const ContextMenuHandler&) = delete;
    ContextMenuHandler& operator=(const ContextMenuHandler&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCommandString(std::uintptr_t command, UINT flags, UINT* reserved, char* name, UINT size) override;
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;

protected:
    virtual ~ContextMenuHandler();
    // the help text of the one command
    virtual std::u16string HelpText() = 0;
    // the program's arguments for the one command
    virtual std::vector<std::string> ProgramArguments() const = 0;
    // inserts the item of text at index with the object's bitmap; 1 (one command id used)
    HRESULT AddItem(HMENU menu, UINT index, UINT firstCommand, const std::u16string& text);

    ObjectResources resources_;

private:
    ModuleCounts& counts_;
    RefCount refs_;
};

} // namespace shellex
