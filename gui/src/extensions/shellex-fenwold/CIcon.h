#pragma once
// Fenwold: the overlay icon on the drives of mounted images.
#include "gui/src/extensions/shellex-common/ShellExCommon.h"

namespace shellex {

class CIcon final : public IShellIconOverlayIdentifier
{
public:
    explicit CIcon(ModuleCounts& counts);
    CIcon(const CIcon&) = delete;
    CIcon& operator=(const CIcon&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // S_OK for a drive ("E:", "E:\") of a mounted image, else S_FALSE; other paths are
    // answered without any device access
    HRESULT IsMemberOf(const WCHAR* path, DWORD attributes) override;
    // the resource library's file, icon index 0, ISIOI_ICONFILE | ISIOI_ICONINDEX; S_FALSE
    // without a resource library
    HRESULT GetOverlayInfo(WCHAR* iconFile, int size, int* index, DWORD* flags) override;
    HRESULT GetPriority(int* priority) override;

private:
    ~CIcon();
    ModuleCounts& counts_;
    RefCount refs_;
    ObjectResources resources_;
};

} // namespace shellex
