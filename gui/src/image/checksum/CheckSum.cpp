#include "gui/src/image/checksum/CheckSum.h"

#include <cstdlib>

namespace checksum {

namespace {

constexpr native::WCHAR kNameMD5[] = u"MD5";
constexpr native::WCHAR kNameSHA1[] = u"SHA1";
constexpr native::WCHAR kNameSHA256[] = u"SHA2-256";
constexpr native::WCHAR kNameSHA512[] = u"SHA2-512";

template<size_t N> UNICODE_STRING StaticName(const native::WCHAR (&text)[N])
{
    UNICODE_STRING s;
    s.Length = static_cast<uint16_t>(2 * (N - 1));
    s.MaximumLength = static_cast<uint16_t>(2 * N);
    s.Buffer = const_cast<native::WCHAR*>(text); // never written through: factories only list names
    return s;
}

struct Implementation
{
    uint16_t id;
    UNICODE_STRING (*name)();
    basement::CreateRoutine<CBaseCheckSum> create;
};

const Implementation kImplementations[] = {
    { CheckSumMD5, [] { return StaticName(kNameMD5); }, &basement::CreateObject<CBaseCheckSum, CMD5CS> },
    { CheckSumSHA1, [] { return StaticName(kNameSHA1); }, &basement::CreateObject<CBaseCheckSum, CSHA1CS> },
    { CheckSumSHA256, [] { return StaticName(kNameSHA256); }, &basement::CreateObject<CBaseCheckSum, CSHA2CS256> },
    { CheckSumSHA512, [] { return StaticName(kNameSHA512); }, &basement::CreateObject<CBaseCheckSum, CSHA2CS512> },
};

CheckSumFactory* FindFactory(basement::FactoryGroupList* factories)
{
    if (factories == nullptr)
        return nullptr;
    for (auto& group : *factories)
        if (group.guid == basement::kCheckSumRegistryGuid)
            return dynamic_cast<CheckSumFactory*>(group.factory);
    return nullptr;
}

} // namespace

void FreeUnicodeString(UNICODE_STRING* s)
{
    if (s == nullptr)
        return;
    std::free(s->Buffer);
    *s = UNICODE_STRING {};
}

UNICODE_STRING CMD5CS::GetName()
{
    return StaticName(kNameMD5);
}

int RegisterCheckSums(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions)
{
    CheckSumFactory* factory = FindFactory(factories);
    if (factory == nullptr)
        return 0;
    int added = 0;
    for (const auto& impl : kImplementations) {
        if (factory->IsRegistered(impl.id))
            continue;
        UNICODE_STRING name = impl.name();
        if (const basement::CUString* given
            = basement::FindResourceDefinition(definitions, basement::kCheckSumRegistryGuid, impl.id))
            name = given->AsUnicodeString();
        if (factory->Register(impl.id, name, impl.create))
            ++added;
    }
    return added;
}

void UnregisterCheckSums(basement::FactoryGroupList* factories)
{
    CheckSumFactory* factory = FindFactory(factories);
    if (factory == nullptr)
        return;
    for (const auto& impl : kImplementations)
        if (!factory->IsEmpty())
            factory->Unregister(impl.id);
}

CMD5CS& GetPasswordCheckSum()
{
    static CMD5CS instance;
    return instance;
}

CUString& MakePasswordCheckText(CUString& out, const native::WCHAR* password)
{
    const size_t chars = password ? basement::StrLen(password) : 0;
    // the text lies in memory as UTF-16LE: its bytes are hashed as they are
    return GetPasswordCheckSum().DigestToString(
        out, password ? static_cast<const void*>(password) : "", static_cast<uint32_t>(2 * chars));
}

} // namespace checksum
