/*
 * Keeps the one engine instance and the tables that a derived engine fills. GetInstance creates
 * the engine through the factory held in CStaticMember, replaces it when another non-zero type is
 * asked for, and ReleaseInstance deletes it. The derived engine lists its factories' names through
 * RebuildDisplayNames and sets initialized; the two Find methods then look names up by group and
 * key.
 */
#include "gui/src/image/CImageEngine.h"

#include "gui/src/storage/storage/CStorage.h"

#include <cstring>

namespace image {

// The order follows the stored bytes, not the numbers: a Data1 of 0x00000100 is stored as 00 01 00
// 00 and so sorts before 0x00000001, stored as 01 00 00 00. Equal GUIDs give false both ways, as
// std::map requires.
bool RegistryGuidLess::operator()(const basement::RegistryGuid& a, const basement::RegistryGuid& b) const
{
    // the fields in memory order, each byte as stored (little-endian numbers)
    std::array<uint8_t, 16> left {};
    std::array<uint8_t, 16> right {};
    auto fill = [](std::array<uint8_t, 16>& out, const basement::RegistryGuid& g) {
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
        for (int i = 0; i < 2; ++i) {
            out[4 + i] = static_cast<uint8_t>(g.Data2 >> (8 * i));
            out[6 + i] = static_cast<uint8_t>(g.Data3 >> (8 * i));
        }
        std::memcpy(out.data() + 8, g.Data4, 8);
    };
    fill(left, a);
    fill(right, b);
    return std::memcmp(left.data(), right.data(), left.size()) < 0;
}

CImageEngine::CImageEngine(basement::_InterfaceType type)
    : interfaceType(type)
{
}

CImageEngine::~CImageEngine()
{
    // The derived engine's destructor has already run here, so it can still use storage while it
    // cleans up.
    delete storage;
    storage = nullptr;
    excludeMasks.clear();
    noCompressMasks.clear();
    displayNames.clear();
}

CImageEngine::CStaticMember& CImageEngine::CStaticMember::GetInstance()
{
    static CStaticMember instance;
    return instance;
}

CImageEngine::CStaticMember::~CStaticMember()
{
    // the engine goes before the factories that made it
    delete engine;
    engine = nullptr;
}

CImageEngine* CImageEngine::GetInstance(basement::_InterfaceType type)
{
    CStaticMember& statics = CStaticMember::GetInstance();
    // The old engine is deleted before its successor exists, so pointers from earlier calls dangle
    // once another type is asked for.
    if (statics.engine && type != 0 && statics.engine->GetInterfaceType() != type) {
        delete statics.engine;
        statics.engine = nullptr;
    }
    if (!statics.engine && type != 0)
        statics.engine = statics.GetEngineFactory().Create(type);
    return statics.engine;
}

void CImageEngine::ReleaseInstance()
{
    CStaticMember& statics = CStaticMember::GetInstance();
    delete statics.engine;
    statics.engine = nullptr;
}

basement::_InterfaceType CImageEngine::GetCurrentInterfaceType()
{
    CImageEngine* engine = CStaticMember::GetInstance().engine;
    return engine ? engine->GetInterfaceType() : static_cast<basement::_InterfaceType>(0);
}

const ImplementationNames* CImageEngine::FindImplementations(const basement::RegistryGuid& guid) const
{
    if (!initialized)
        return nullptr;
    auto it = displayNames.find(guid);
    return it == displayNames.end() ? nullptr : &it->second;
}

const basement::CUString* CImageEngine::FindImplementationName(const basement::RegistryGuid& guid, uint16_t key) const
{
    auto group = displayNames.find(guid);
    if (group == displayNames.end())
        return nullptr;
    auto name = group->second.find(key);
    return name == group->second.end() ? nullptr : &name->second;
}

void CImageEngine::RebuildDisplayNames(const basement::FactoryGroupList& groups)
{
    displayNames.clear();
    for (const auto& group : groups) {
        ImplementationNames names;
        if (group.factory) {
            // Length counts bytes, hence the division. Keys are cut to 16 bits, and of two entries
            // with the same key the later one stays.
            for (auto* entry = group.factory->EnumerateNames(true); entry; entry = group.factory->EnumerateNames(false))
                names[static_cast<uint16_t>(entry->key)]
                    = basement::CUString(entry->name.Buffer, entry->name.Length / sizeof(basement::WCHAR));
        }
        // A group without a factory still gets an entry, an empty map.
        displayNames[group.guid] = std::move(names);
    }
}

void CImageEngineParameter::SetResourceDefinitions(const basement::ResourceDefinitionList* given)
{
    definitions.clear();
    if (given)
        definitions.insert(definitions.end(), given->begin(), given->end());
}

} // namespace image
