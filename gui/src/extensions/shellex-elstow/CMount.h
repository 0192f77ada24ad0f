#pragma once
// Elstow: the "mount" item on image files; starts the program with "/m" and the image.
#include "gui/src/extensions/shellex-common/ContextMenuHandler.h"

namespace shellex {

class CMount final : public ContextMenuHandler
{
public:
    explicit CMount(ModuleCounts& counts);

    HRESULT Initialize(const void* folder, IDataObject* data, HKEY progId) override;
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT lastCommand, UINT flags) override;

    const std::u16string& Path() const { return path_; }

private:
    std::u16string HelpText() override;
    std::vector<std::string> ProgramArguments() const override;

    std::u16string path_; // the first selected file
};

} // namespace shellex
