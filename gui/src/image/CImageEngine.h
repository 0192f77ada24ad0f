#pragma once
// The engine interface through which the application reaches images: the one engine
// instance, the display names of the registered implementations and the file masks of
// new images. The local engine implements the operations.
#include "gui/src/basement/CInterface.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace storage {
class CStorage;
}

namespace image {

// Registry GUIDs compared bytewise, as the display-name map orders its groups.
struct RegistryGuidLess
{
    bool operator()(const basement::RegistryGuid& a, const basement::RegistryGuid& b) const;
};

using ImplementationNames = std::map<uint16_t, basement::CUString>;
using DisplayNameMap = std::map<basement::RegistryGuid, ImplementationNames, RegistryGuidLess>;
using MaskList = std::vector<basement::CUString>;

class CImageEngine : public basement::CInterface
{
public:
    explicit CImageEngine(basement::_InterfaceType type);
    ~CImageEngine() override;
    CImageEngine(const CImageEngine&) = delete;
    CImageEngine& operator=(const CImageEngine&) = delete;

    virtual int32_t IsInitialized() { return initialized; }
    virtual void LoadPlugins() = 0;

    // A non-zero type other than the current engine's deletes that engine first; a
    // missing engine of a non-zero type is created through the engine factory. Type 0
    // returns the current engine, whatever its type. Null when the type is not registered.
    static CImageEngine* GetInstance(basement::_InterfaceType type);
    static void ReleaseInstance();
    static basement::_InterfaceType GetCurrentInterfaceType();

    // the key-to-name map of a group; null before the first Initialize or without the group
    const ImplementationNames* FindImplementations(const basement::RegistryGuid& guid) const;
    // the display name of one key of a group; null when group or key is absent
    const basement::CUString* FindImplementationName(const basement::RegistryGuid& guid, uint16_t key) const;

    void AddExcludeMask(const basement::CUString& mask) { excludeMasks.push_back(mask); }
    void AddNoCompressMask(const basement::CUString& mask) { noCompressMasks.push_back(mask); }
    void ClearExcludeMasks() { excludeMasks.clear(); }
    void ClearNoCompressMasks() { noCompressMasks.clear(); }
    const MaskList& GetExcludeMasks() const { return excludeMasks; }
    const MaskList& GetNoCompressMasks() const { return noCompressMasks; }

    basement::_InterfaceType GetInterfaceType() const { return interfaceType; }

    // the engine factory and the engine parameter factory, keyed by interface type
    class CStaticMember
    {
    public:
        static CStaticMember& GetInstance();
        ~CStaticMember();
        basement::CFactory<CImageEngine, basement::_InterfaceType>& GetEngineFactory() { return engineFactory; }
        basement::CFactory<basement::CInterfaceParameter, basement::_InterfaceType>& GetParameterFactory()
        {
            return parameterFactory;
        }

        CImageEngine* engine = nullptr;

    private:
        CStaticMember() = default;
        basement::CFactory<CImageEngine, basement::_InterfaceType> engineFactory;
        basement::CFactory<basement::CInterfaceParameter, basement::_InterfaceType> parameterFactory;
    };

protected:
    // Lists the names of every group's factory, in list order, into a fresh display-name map.
    void RebuildDisplayNames(const basement::FactoryGroupList& groups);

    storage::CStorage* storage = nullptr;
    basement::_InterfaceType interfaceType;
    DisplayNameMap displayNames;
    int32_t initialized = 0;
    MaskList excludeMasks;
    MaskList noCompressMasks;
};

// What the application hands to Initialize: the localized display names it knows.
class CImageEngineParameter : public basement::CInterfaceParameter
{
public:
    CImageEngineParameter()
        : CInterfaceParameter(basement::InterfaceTypeLocal)
    {
    }

    // empties the list, then copies every given definition in order
    void SetResourceDefinitions(const basement::ResourceDefinitionList* definitions);
    const basement::ResourceDefinitionList& GetResourceDefinitions() const { return definitions; }

private:
    basement::ResourceDefinitionList definitions;
};

} // namespace image
