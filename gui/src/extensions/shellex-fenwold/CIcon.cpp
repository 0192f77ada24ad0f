/*
 * Answers the shell's overlay queries: whether a path is the drive of a mounted image, and which
 * icon file and index to draw on it. An object counts toward the module's objects from
 * construction to destruction and deletes itself through the callback it hands to its reference
 * count. The icon is taken from the resource library held by the object.
 */
#include "gui/src/extensions/shellex-fenwold/CIcon.h"

namespace shellex {

CIcon::CIcon(ModuleCounts& counts)
    : counts_(counts)
    , resources_(0)
{
    counts_.objects.fetch_add(1);
}

CIcon::~CIcon()
{
    counts_.objects.fetch_sub(1);
}

HRESULT CIcon::QueryInterface(const IID& iid, void** object)
{
    return QuerySingleInterface<IShellIconOverlayIdentifier>(this, IID_IShellIconOverlayIdentifier, iid, object);
}

ULONG CIcon::AddRef()
{
    return refs_.AddRef();
}

ULONG CIcon::Release()
{
    return refs_.Release([this] { delete this; });
}

HRESULT CIcon::IsMemberOf(const WCHAR* path, DWORD)
{
    // A null path gives S_FALSE without reaching IsImageDrive.
    return path && IsImageDrive(path) ? S_OK : S_FALSE;
}

HRESULT CIcon::GetOverlayInfo(WCHAR* iconFile, int size, int* index, DWORD* flags)
{
    // Checked before the arguments, so without a library even null pointers get S_FALSE, not
    // E_INVALIDARG.
    if (!resources_.Library())
        return S_FALSE;
    if (!iconFile || size <= 0 || !index || !flags)
        return E_INVALIDARG;
    GetModuleFileNameW(resources_.Library(), iconFile, static_cast<DWORD>(size));
    *index = 0;
    *flags = ISIOI_ICONFILE | ISIOI_ICONINDEX;
    return S_OK;
}

HRESULT CIcon::GetPriority(int* priority)
{
    if (!priority)
        return E_INVALIDARG;
    *priority = 0;
    return S_OK;
}

} // namespace shellex
