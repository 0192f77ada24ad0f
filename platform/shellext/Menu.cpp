// Menus the plug-ins fill, with their item bitmaps.
#include "platform/shellext/ShellApi.h"

#include <sys/stat.h>

namespace shellext {

// The bitmap is no more than the path of an existing regular file; the image itself is not read
// here, so a damaged picture still yields a handle.
HBITMAP LoadBitmapFile(const std::string& path)
{
    struct stat st
    {
    };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return new Bitmap { path };
}

BOOL DeleteObject(HBITMAP bitmap)
{
    delete bitmap;
    return bitmap != nullptr;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t id, const WCHAR* text)
{
    if (!menu || !(flags & MF_BYPOSITION) || !text)
        return 0;
    MenuItem item;
    item.id = static_cast<UINT>(id);
    item.text = text;
    // A position past the end appends: with three items, position 7 becomes 3.
    const size_t at = position > menu->items.size() ? menu->items.size() : position;
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return 1;
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked)
{
    if (!menu || !(flags & MF_BYPOSITION) || position >= menu->items.size())
        return 0;
    MenuItem& item = menu->items[position];
    // The item takes over the paths, not the handles, so the caller still owns both bitmaps and
    // may delete them after this call. A null handle clears the path.
    item.uncheckedBitmap = unchecked ? unchecked->path : std::string();
    item.checkedBitmap = checked ? checked->path : std::string();
    return 1;
}

} // namespace shellext
