#pragma once
// Dunmere: the "unmount" item on drives of mounted images; starts the program with "/u"
// and the drive letter.
#include "gui/src/extensions/shellex-common/ContextMenuHandler.h"

namespace shellex {

class CUnmount final : public ContextMenuHandler
{
public:
    explicit CUnmount(ModuleCounts& counts);

    HRESULT Initialize(const void* folder, IDataObject* data, HKEY progId) override;
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT lastCommand, UINT flags) override;

    const std::u16string& Drive() const { return drive_; }

private:
    std::u16string HelpText() override;
    std::vector<std::string> ProgramArguments() const override;

    std::u16string drive_; // letter and colon
};

} // namespace shellex
