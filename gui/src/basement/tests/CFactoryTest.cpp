/*
 * Checks the factory that maps numeric keys to creator functions and names: how the key type
 * narrows or signs a key, the order of enumeration, and the creation and destruction of objects
 * with and without an allocator. Two small implementations of one base tell by their kind which
 * creator ran. The last test covers the lookup of resource definitions by id and GUID, and the
 * making of new GUIDs.
 */
#include "gui/src/basement/CFactory.h"
#include "gui/src/basement/CErrorInformation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace basement;

namespace {

struct Base
{
    virtual ~Base() = default;
    virtual int Kind() const = 0;
};
// Only ImplA counts its destruction, so destroying one object of each kind raises this by one.
int g_destroyed = 0;
struct ImplA : Base
{
    int Kind() const override { return 1; }
    ~ImplA() override { ++g_destroyed; }
};
struct ImplB : Base
{
    int Kind() const override { return 2; }
};

// The result borrows the text and owns nothing, so the text must outlive it and must not be
// written through Buffer. Lengths are in bytes: "two" gives Length 6 and MaximumLength 8.
UNICODE_STRING Name(const char16_t* text)
{
    UNICODE_STRING u;
    u.Buffer = const_cast<char16_t*>(text);
    u.Length = static_cast<uint16_t>(StrLen(text) * 2);
    u.MaximumLength = static_cast<uint16_t>(u.Length + 2);
    return u;
}

std::u16string Text(const UNICODE_STRING& u)
{
    return std::u16string(u.Buffer, u.Length / 2);
}

TEST(CFactory, RegistrationTable)
{
    struct Step
    {
        uint32_t key;
        const char16_t* name;
        bool result;
    };
    // a second registration of a key keeps the first name; 16-bit keys compare low bits
    const Step steps[] = {
        { 1, u"first", true },
        { 1, u"second", false },
        { 0x10001, u"wide", false },
        { 3, u"three", true },
        { 2, u"two", true },
    };
    // With 16-bit keys 0x10001 is cut to 1, so the "wide" row collides with "first" and is
    // refused.
    CFactory<Base, uint16_t> f(true);
    for (const auto& s : steps)
        EXPECT_EQ(f.Register<ImplA>(s.key, Name(s.name)), s.result) << s.key;
    EXPECT_EQ(f.GetCount(), 3u);
    EXPECT_TRUE(f.IsRegistered(0x10003));
    std::vector<std::pair<uint32_t, std::u16string>> listed;
    // Passing true starts over and false goes on from the last entry. The entries come sorted by
    // key, so "two" is listed before "three" although it was registered later.
    for (auto* e = f.EnumerateNames(true); e; e = f.EnumerateNames(false))
        listed.emplace_back(e->key, Text(e->name));
    const std::vector<std::pair<uint32_t, std::u16string>> expected
        = { { 1, u"first" }, { 2, u"two" }, { 3, u"three" } };
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(f.EnumerateNames(false), nullptr);
    // 0x10002 is cut to 2 and removes that entry, so the second call finds nothing left to remove.
    EXPECT_TRUE(f.Unregister(0x10002));
    EXPECT_FALSE(f.Unregister(2));
    EXPECT_EQ(f.GetCount(), 2u);
}

TEST(CFactory, InterfaceTypeKeysAreSigned)
{
    // Here the keys compare as signed 32-bit values: 0xFFFFFFFF counts as -1 and is listed before
    // 1, yet the entry shows it as the unsigned pattern again.
    CFactory<Base, _InterfaceType> f;
    EXPECT_TRUE(f.Register<ImplB>(1, Name(u"one")));
    EXPECT_TRUE(f.Register<ImplB>(0xFFFFFFFFu, Name(u"minus one")));
    EXPECT_TRUE(f.Register<ImplB>(0x10001, Name(u"wide"))); // not the same key as 1 here
    auto* e = f.EnumerateNames(true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, 0xFFFFFFFFu);
}

TEST(CFactory, CreateAndDestroy)
{
    for (bool withAllocator : { false, true }) {
        CFactory<Base, uint16_t> f(withAllocator);
        EXPECT_EQ(f.EnumerateNames(true), nullptr);
        EXPECT_TRUE(f.IsEmpty());
        f.Register<ImplA>(1, Name(u"a"));
        f.Register<ImplB>(2, Name(u"b"));
        CErrorInformation::GetInstance().Reset();
        // An unknown key is an ordinary null answer and leaves the process-wide error record
        // unset.
        EXPECT_EQ(f.Create(5), nullptr);
        EXPECT_FALSE(CErrorInformation::GetInstance().IsSet());
        Base* a = f.Create(0x10001);
        Base* b = f.Create(2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->Kind(), 1);
        EXPECT_EQ(b->Kind(), 2);
        // The counter is global and the loop runs twice, so it starts from zero in each round.
        g_destroyed = 0;
        f.Destroy(a);
        f.Destroy(b);
        f.Destroy(nullptr);
        EXPECT_EQ(g_destroyed, 1);
    }
    // an allocator that refuses makes Create answer null
    CFactory<Base, uint16_t> f(true);
    // The creator ignores the allocator it is handed and passes CreateObject one that returns
    // null. The unary plus turns each lambda into the plain function pointer that is expected.
    f.Register(
        7, Name(u"x"),
        +[](AllocateFunction) -> Base* { return CreateObject<Base, ImplA>(+[](size_t) -> void* { return nullptr; }); });
    EXPECT_EQ(f.Create(7), nullptr);
}

TEST(CFactory, ResourceDefinitionsAndGuids)
{
    ResourceDefinitionList defs;
    // Both definitions have id 1, so only the GUID tells them apart and a lookup has to match both
    // values.
    defs.emplace_back(1, kDeviceRegistryGuid, CUString(u"Gerät"));
    defs.emplace_back(1, kCompressionRegistryGuid, CUString(u"Kompression"));
    const CUString* n = FindResourceDefinition(&defs, kDeviceRegistryGuid, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::u16string(n->Buffer), u"Gerät");
    EXPECT_EQ(FindResourceDefinition(&defs, kDeviceRegistryGuid, 2), nullptr);
    EXPECT_EQ(FindResourceDefinition(nullptr, kDeviceRegistryGuid, 1), nullptr);
    // A copied definition owns its own name buffer; a shared one would be released twice.
    CResourceDefinition copy = defs[0];
    EXPECT_NE(copy.name.Buffer, defs[0].name.Buffer);

    native::GUID g1, g2;
    ASSERT_EQ(CreateGuid(&g1), 0);
    ASSERT_EQ(CreateGuid(&g2), 0);
    EXPECT_FALSE(g1 == g2);
    // The top four bits of Data3 hold the GUID version, and 4 marks a random one.
    EXPECT_EQ(g1.Data3 >> 12, 4);
}

} // namespace
