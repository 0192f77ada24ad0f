#pragma once
// Registries of named implementations, created and destroyed by key.
#include "gui/src/basement/CUString.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace basement {

// Interface types of the two top-level interfaces (engine, storage); 1 = local.
enum _InterfaceType : int32_t {
    InterfaceTypeLocal = 1,
};

using RegistryGuid = native::GUID;

// What the factories list for display: the key and its name, never a create routine.
struct FactoryNameEntry
{
    uint32_t key;
    UNICODE_STRING name;
};

// The view through which registered names are listed.
class CBaseFactory
{
public:
    virtual const FactoryNameEntry* EnumerateNames(bool restart) = 0;
    virtual bool IsEmpty() const = 0;
    virtual uint32_t GetCount() const = 0;
    virtual ~CBaseFactory() = default;
};

// Runs the destructor and gives the memory back through the free function; without a
// free function the object is deleted. A null object is ignored.
template<class T> void DestroyCreatedObject(FreeFunction freeFn, T* object)
{
    if (!object)
        return;
    if (freeFn) {
        void* memory = dynamic_cast<void*>(object);
        object->~T();
        freeFn(memory);
    } else {
        delete object;
    }
}

template<class T> using CreateRoutine = T* (*)(AllocateFunction allocateFn);
template<class T> using DestroyRoutine = void (*)(FreeFunction freeFn, T* object);

// The create routine of an implementation class: in memory of the allocate function
// when the factory has one, else by new.
template<class T, class Impl> T* CreateObject(AllocateFunction allocateFn)
{
    if (allocateFn) {
        void* memory = allocateFn(sizeof(Impl));
        if (!memory)
            return nullptr;
        return new (memory) Impl();
    }
    return new (std::nothrow) Impl();
}

// Key kinds: a factory keyed by the interface type orders its keys as signed 32-bit
// numbers; a 16-bit factory orders (and matches) only the low 16 bits.
template<class Key> struct FactoryKeyOrder
{
    static uint32_t Normal(uint32_t k) { return k & 0xFFFFu; }
    bool operator()(uint32_t a, uint32_t b) const { return (a & 0xFFFFu) < (b & 0xFFFFu); }
};
template<> struct FactoryKeyOrder<_InterfaceType>
{
    static uint32_t Normal(uint32_t k) { return k; }
    bool operator()(uint32_t a, uint32_t b) const { return static_cast<int32_t>(a) < static_cast<int32_t>(b); }
};

template<class T, class Key = uint16_t> class CFactory : public CBaseFactory
{
public:
    explicit CFactory(bool withAllocator = false)
    {
        if (withAllocator) {
            allocate_ = &std::malloc;
            free_ = &std::free;
        }
    }

    ~CFactory() override
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        keys_.clear();
        names_.clear();
    }

    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // The name's text is not copied: it must live as long as the registration.
    bool Register(uint32_t key, const UNICODE_STRING& name, CreateRoutine<T> create)
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        try {
            auto [it, inserted] = keys_.try_emplace(key, KeyEntry { key, name, create, &DestroyCreatedObject<T> });
            if (!inserted)
                return false;
            names_.try_emplace(key, FactoryNameEntry { key, name });
            ResetEnumeration();
        } catch (...) {
            return false;
        }
        return true;
    }

    template<class Impl> bool Register(uint32_t key, const UNICODE_STRING& name)
    {
        return Register(key, name, &CreateObject<T, Impl>);
    }

    bool Unregister(uint32_t key)
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        bool had = keys_.erase(key) > 0;
        names_.erase(key);
        ResetEnumeration();
        return had;
    }

    T* Create(uint32_t key)
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        auto it = keys_.find(key);
        if (it == keys_.end() || !it->second.create)
            return nullptr;
        return it->second.create(allocate_);
    }

    void Destroy(T* object)
    {
        if (!object)
            return;
        std::lock_guard<std::recursive_mutex> g(lock_);
        DestroyCreatedObject<T>(free_, object);
    }

    bool IsRegistered(uint32_t key) const
    {
        for (const auto& [k, e] : keys_)
            if (((k ^ key) & KeyMask()) == 0)
                return true;
        return false;
    }

    const FactoryNameEntry* EnumerateNames(bool restart) override
    {
        if (restart || !enumerating_) {
            enumerating_ = true;
            cursor_ = names_.begin();
        } else if (cursor_ != names_.end()) {
            ++cursor_;
        }
        if (cursor_ == names_.end())
            return nullptr;
        return &cursor_->second;
    }

    bool IsEmpty() const override { return keys_.empty(); }
    uint32_t GetCount() const override { return static_cast<uint32_t>(keys_.size()); }

    AllocateFunction GetAllocate() const { return allocate_; }
    FreeFunction GetFree() const { return free_; }

private:
    struct KeyEntry
    {
        uint32_t key;
        UNICODE_STRING name;
        CreateRoutine<T> create;
        DestroyRoutine<T> destroy;
    };
    using Order = FactoryKeyOrder<Key>;
    static constexpr uint32_t KeyMask() { return std::is_same_v<Key, _InterfaceType> ? 0xFFFFFFFFu : 0xFFFFu; }
    void ResetEnumeration()
    {
        enumerating_ = false;
        cursor_ = names_.end();
    }

    std::map<uint32_t, KeyEntry, Order> keys_;
    std::map<uint32_t, FactoryNameEntry, Order> names_;
    typename std::map<uint32_t, FactoryNameEntry, Order>::iterator cursor_ = names_.end();
    bool enumerating_ = false;
    mutable std::recursive_mutex lock_;
    AllocateFunction allocate_ = nullptr;
    FreeFunction free_ = nullptr;
};

// A localized display name for the implementation id of a group.
class CResourceDefinition
{
public:
    CResourceDefinition() = default;
    CResourceDefinition(uint16_t idValue, const RegistryGuid& guidValue, const CUString& nameValue)
        : id(idValue)
        , guid(guidValue)
        , name(nameValue)
    {
    }
    virtual ~CResourceDefinition() = default;
    CResourceDefinition(const CResourceDefinition&) = default;
    CResourceDefinition& operator=(const CResourceDefinition&) = default;

    uint16_t id = 0;
    RegistryGuid guid {};
    CUString name;
};

using ResourceDefinitionList = std::vector<CResourceDefinition>;

// display name of the first definition for (guid, id); null when none
const CUString* FindResourceDefinition(const ResourceDefinitionList* list, const RegistryGuid& guid, uint16_t id);

// One group of the engine's factory list: the registry GUID and its factory.
struct FactoryGroup
{
    RegistryGuid guid;
    CBaseFactory* factory;
};
using FactoryGroupList = std::vector<FactoryGroup>;

// Registry GUIDs of the seven 16-bit factories.
inline constexpr RegistryGuid kEncryptionRegistryGuid { 0x9689cf57, 0x48e8, 0x463f,
    { 0x91, 0x58, 0x60, 0x40, 0x2c, 0x22, 0xb3, 0xbe } };
inline constexpr RegistryGuid kCompressionRegistryGuid { 0xb2b52b12, 0xa874, 0x4f39,
    { 0x87, 0x0c, 0xfa, 0x9f, 0x4c, 0xfb, 0x1e, 0x34 } };
inline constexpr RegistryGuid kCheckSumRegistryGuid { 0x6012ffb6, 0x8502, 0x4b0d,
    { 0x95, 0x42, 0x8b, 0xdf, 0xa9, 0x65, 0x69, 0xf6 } };
inline constexpr RegistryGuid kDeviceRegistryGuid { 0x0c1cb58b, 0x8f7f, 0x41a5,
    { 0x8d, 0x48, 0xb0, 0xbf, 0xc3, 0xdb, 0x6b, 0xb2 } };
inline constexpr RegistryGuid kImageRegistryGuid { 0x9ffac209, 0xf82a, 0x4170,
    { 0x84, 0xc5, 0xd9, 0xad, 0xca, 0xff, 0xc3, 0x5e } };
inline constexpr RegistryGuid kImageParameterRegistryGuid { 0x9fe3ec7f, 0x9268, 0x4c7a,
    { 0xa6, 0x8c, 0x3b, 0xe0, 0xe2, 0xe7, 0x7a, 0x3a } };
inline constexpr RegistryGuid kImageReaderRegistryGuid { 0x5a400426, 0xc2b7, 0x4e33,
    { 0x81, 0x0e, 0x93, 0x78, 0x39, 0xf4, 0xf8, 0xb0 } };

// The built-in name of an implementation: a UTF-16 literal, listed only, never written through.
template<size_t N> UNICODE_STRING StaticName(const native::WCHAR (&text)[N])
{
    UNICODE_STRING s;
    s.Length = static_cast<uint16_t>(2 * (N - 1));
    s.MaximumLength = static_cast<uint16_t>(2 * N);
    s.Buffer = const_cast<native::WCHAR*>(text);
    return s;
}

// The factory of the group `guid` as the class the caller expects; null without a list,
// without that group or when the group holds another factory class.
template<class F> F* FindGroupFactory(FactoryGroupList* factories, const RegistryGuid& guid)
{
    if (factories == nullptr)
        return nullptr;
    for (auto& group : *factories)
        if (group.guid == guid)
            return dynamic_cast<F*>(group.factory);
    return nullptr;
}

// One implementation a module offers to its factory group.
template<class T> struct GroupImplementation
{
    uint16_t id;
    UNICODE_STRING (*name)();
    CreateRoutine<T> create;
};

// Registers the implementations the factory does not know yet, each under the display
// name the resource definitions give for (guid, id) or else its built-in name; returns
// how many were added.
template<class F, class T, size_t N>
int RegisterGroupImplementations(F& factory, const RegistryGuid& guid,
    const GroupImplementation<T> (&implementations)[N], const ResourceDefinitionList* definitions)
{
    int added = 0;
    for (const auto& impl : implementations) {
        if (factory.IsRegistered(impl.id))
            continue;
        UNICODE_STRING name = impl.name();
        if (const CUString* given = FindResourceDefinition(definitions, guid, impl.id))
            name = given->AsUnicodeString();
        if (factory.Register(impl.id, name, impl.create))
            ++added;
    }
    return added;
}

// RegisterGroupImplementations on the factory of the group `guid` in the list; 0 when the
// list holds no such factory.
template<class F, class T, size_t N>
int RegisterInGroup(FactoryGroupList* factories, const RegistryGuid& guid,
    const GroupImplementation<T> (&implementations)[N], const ResourceDefinitionList* definitions)
{
    F* factory = FindGroupFactory<F>(factories, guid);
    return factory ? RegisterGroupImplementations(*factory, guid, implementations, definitions) : 0;
}

// Removes the implementations from the factory of the group `guid`, when the list holds one.
template<class F, class T, size_t N>
void UnregisterFromGroup(
    FactoryGroupList* factories, const RegistryGuid& guid, const GroupImplementation<T> (&implementations)[N])
{
    if (F* factory = FindGroupFactory<F>(factories, guid))
        for (const auto& impl : implementations)
            factory->Unregister(impl.id);
}

// A new random GUID (version 4); 0 on success, 1 when no random source is available.
int CreateGuid(native::GUID* out);

} // namespace basement
