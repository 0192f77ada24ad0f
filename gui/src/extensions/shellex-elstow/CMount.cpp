/*
 * Offers a menu item that mounts an image file: Initialize keeps the first selected path,
 * QueryContextMenu shows its file name in the item text, and ProgramArguments hands the whole path
 * to the program after "/m".
 */
#include "gui/src/extensions/shellex-elstow/CMount.h"

namespace shellex {

namespace {
constexpr UINT kBitmapMount = 140;
constexpr UINT kStrMountItem = 400;
constexpr UINT kStrMountHelp = 401;
constexpr size_t kItemText = 280;
} // namespace

CMount::CMount(ModuleCounts& counts)
    : ContextMenuHandler(counts, kBitmapMount)
{
}

HRESULT CMount::Initialize(const void*, IDataObject* data, HKEY)
{
    return FirstDroppedName(data, &path_);
}

HRESULT CMount::QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT, UINT flags)
{
    if ((flags & CMF_DEFAULTONLY) || !resources_.Library())
        return 0;
    std::vector<WCHAR> format(kMaxPath);
    LoadResourceString(resources_.Library(), format.data(), kStrMountItem, static_cast<int>(kMaxPath));
    // the file name without its folder
    const size_t slash = path_.rfind(u'/');
    // From /data/disk.img this takes disk.img; without a slash the path is used whole. Only the
    // item text is shortened, as path_ has to stay complete for ProgramArguments.
    const std::u16string name = slash == std::u16string::npos ? path_ : path_.substr(slash + 1);
    return AddItem(menu, index, firstCommand, FormatOne(format.data(), name, kItemText));
}

std::u16string CMount::HelpText()
{
    WCHAR text[kMaxPath];
    LoadResourceString(resources_.Library(), text, kStrMountHelp, static_cast<int>(kMaxPath));
    return text;
}

std::vector<std::string> CMount::ProgramArguments() const
{
    // the path stays one argument, whatever it holds
    return { "/m", ToUtf8(path_) };
}

} // namespace shellex
