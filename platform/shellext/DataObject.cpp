// CF_HDROP data objects and the global memory blocks they hand out.
#include "platform/shellext/ShellApi.h"

#include <algorithm>
#include <atomic>

namespace shellext {

struct DropFiles
{
    std::vector<std::u16string> names;
};

// The block behind an HGLOBAL. Its drop member is what GlobalLock hands out, so the pointer a
// caller gets from locking serves as the HDROP for DragQueryFileW and stays valid only as long as
// the block.
struct GlobalBlock
{
    DropFiles drop;
    bool lockFails = false;
    int locks = 0;
};

namespace {

// Goes up in GetData and down in ReleaseStgMedium, so it returns to zero once each medium handed
// out has been released.
std::atomic<long> g_openMediums { 0 };

class DropDataObject final : public IDataObject
{
public:
    DropDataObject(std::vector<std::u16string> names, const DataObjectOptions& options)
        : names_(std::move(names))
        , options_(options)
    {
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QuerySingleInterface<IDataObject>(this, IID_IDataObject, iid, object);
    }
    ULONG AddRef() override { return refs_.AddRef(); }
    ULONG Release() override
    {
        // The object frees itself on the last release; the private destructor keeps others from
        // deleting it directly.
        return refs_.Release([this] { delete this; });
    }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        // tymed is a set of bits, so a caller that accepts several media is served as long as
        // TYMED_HGLOBAL is among them.
        if (!options_.offerDrop || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        auto* block = new GlobalBlock;
        // The names are copied into a fresh block on each call, so a medium can outlive the data
        // object.
        block->drop.names = names_;
        block->lockFails = options_.lockFails;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        ++g_openMediums;
        return S_OK;
    }

private:
    ~DropDataObject() = default;
    std::vector<std::u16string> names_;
    DataObjectOptions options_;
    RefCount refs_;
};

} // namespace

void* GlobalLock(HGLOBAL block)
{
    if (!block || block->lockFails)
        return nullptr;
    ++block->locks;
    return &block->drop;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    if (!block || block->locks == 0)
        return 0;
    // Nonzero while locks remain: after two GlobalLock calls the first unlock returns 1 and the
    // second 0.
    return --block->locks > 0;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    // The lock count is not consulted, so pointers from GlobalLock end here. Clearing the medium
    // afterwards makes a second release of it do nothing.
    if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        delete medium->hGlobal;
        --g_openMediums;
    }
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    *medium = STGMEDIUM {};
}

UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* buffer, UINT size)
{
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->names.size());
    if (index >= drop->names.size())
        return 0;
    const std::u16string& name = drop->names[index];
    if (!buffer)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    // size counts the terminator: "abcdef" with size 4 gives "abc" and returns 3.
    const size_t n = std::min<size_t>(name.size(), size - 1);
    std::copy_n(name.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

IDataObject* CreateDropDataObject(const std::vector<std::u16string>& names, const DataObjectOptions& options)
{
    return new DropDataObject(names, options);
}

long OpenMediums()
{
    return g_openMediums.load();
}

} // namespace shellext
