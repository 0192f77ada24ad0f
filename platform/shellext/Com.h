#pragma once
// The component model the file-manager plug-ins are written against: result codes, class
// ids, IUnknown and IClassFactory as abstract C++ classes, the module's object and lock
// counts, and the class factory every plug-in hands out.
#include <atomic>
#include <cstdint>
#include <string>

namespace shellext {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;
using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_NOT_ENOUGH_MEMORY = static_cast<HRESULT>(0x80000008);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

inline bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
inline bool FAILED(HRESULT hr)
{
    return hr < 0;
}
// the code part of a result as the program prints it: 0x80070057
std::string ResultText(HRESULT hr);

struct GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] {};
    bool operator==(const GUID& o) const;
};
using IID = GUID;
using CLSID = GUID;

// "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}" in either case; false for any other form
bool GuidFromString(const std::string& text, GUID* out);
// upper-case form with braces
std::string GuidToString(const GUID& guid);

class IUnknown
{
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown
{
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

extern const IID IID_IUnknown; // {00000000-0000-0000-C000-000000000046}
extern const IID IID_IClassFactory; // {00000001-0000-0000-C000-000000000046}

// The counts a plug-in module keeps so that its host knows when it may be unloaded.
struct ModuleCounts
{
    std::atomic<long> objects { 0 };
    std::atomic<long> locks { 0 };
    bool CanUnload() const { return objects.load() == 0 && locks.load() == 0; }
};

// The entry points every plug-in exports (extern "C").
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// The reference count of an object, one at its start. Release answers the count left and
// calls destroy (which deletes the object) when none is.
class RefCount
{
public:
    ULONG AddRef() { return static_cast<ULONG>(++refs_); }
    template<class Destroy> ULONG Release(Destroy destroy)
    {
        const long left = --refs_;
        if (left == 0)
            destroy();
        return static_cast<ULONG>(left);
    }

private:
    std::atomic<long> refs_ { 1 };
};

// QueryInterface of an object with one interface besides IUnknown: self, with a reference
// added, when iid names either.
template<class Interface> HRESULT QuerySingleInterface(Interface* self, const IID& own, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == own))
        return E_NOINTERFACE;
    *object = self;
    self->AddRef();
    return S_OK;
}

// Reference counting and the module's object count for one plug-in object.
template<class Base> class ComObject : public Base
{
public:
    explicit ComObject(ModuleCounts& counts)
        : counts_(counts)
    {
        counts_.objects.fetch_add(1);
    }
    virtual ~ComObject() { counts_.objects.fetch_sub(1); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG AddRef() override { return refs_.AddRef(); }
    ULONG Release() override
    {
        return refs_.Release([this] { delete this; });
    }

private:
    ModuleCounts& counts_;
    RefCount refs_;
};

// The class factory of one plug-in class T (constructed from the module's counts).
template<class T> class ClassFactory final : public IClassFactory
{
public:
    explicit ClassFactory(ModuleCounts& counts)
        : counts_(counts)
    {
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QuerySingleInterface<IClassFactory>(this, IID_IClassFactory, iid, object);
    }
    ULONG AddRef() override { return refs_.AddRef(); }
    ULONG Release() override
    {
        return refs_.Release([this] { delete this; });
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T* instance = new T(counts_);
        const HRESULT hr = instance->QueryInterface(iid, object);
        instance->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            counts_.locks.fetch_add(1);
        else
            counts_.locks.fetch_sub(1);
        return S_OK;
    }

private:
    ModuleCounts& counts_;
    RefCount refs_;
};

// DllGetClassObject of a module with one class: the factory of T when clsid is its class.
template<class T>
HRESULT GetClassObject(ModuleCounts& counts, const CLSID& own, const CLSID& clsid, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == own))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ClassFactory<T>(counts);
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

} // namespace shellext
