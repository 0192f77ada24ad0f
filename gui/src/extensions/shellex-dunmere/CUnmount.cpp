/*
 * Offers a menu item that unmounts a drive: Initialize accepts a drive root, QueryContextMenu adds
 * the item if IsImageDrive agrees, and ProgramArguments passes on the letter.
 */
#include "gui/src/extensions/shellex-dunmere/CUnmount.h"

namespace shellex {

namespace {
constexpr UINT kBitmapUnmount = 160;
constexpr UINT kStrUnmountItem = 600;
constexpr size_t kFormatBuffer = 257;
} // namespace

CUnmount::CUnmount(ModuleCounts& counts)
    : ContextMenuHandler(counts, kBitmapUnmount)
{
}

HRESULT CUnmount::Initialize(const void*, IDataObject* data, HKEY)
{
    std::u16string name;
    if (FAILED(FirstDroppedName(data, &name)))
        return E_INVALIDARG;
    // only a drive root: a letter, a colon and a backslash
    if (name.size() != 3 || name[2] != u'\\')
        return E_INVALIDARG;
    drive_ = name.substr(0, 2);
    return S_OK;
}

HRESULT CUnmount::QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT, UINT flags)
{
    // An early 0 reports that no item was added, as for a drive that holds no image.
    if ((flags & CMF_DEFAULTONLY) || !resources_.Library() || !IsImageDrive(drive_))
        return 0;
    std::vector<WCHAR> format(kFormatBuffer);
    LoadResourceString(resources_.Library(), format.data(), kStrUnmountItem, static_cast<int>(kFormatBuffer));
    return AddItem(menu, index, firstCommand, FormatOne(format.data(), drive_, kMaxPath));
}

std::u16string CUnmount::HelpText()
{
    return u"Unmounten des ausgewählten Laufwerks";
}

std::vector<std::string> CUnmount::ProgramArguments() const
{
    return { "/u", ToUtf8(drive_.substr(0, 1)) };
}

} // namespace shellex
