/*
 * Exercises the parts of CImageEngine that can be checked without a disk: the life of the current
 * engine, the display names found by registry GUID and key, the byte order of GUIDs, the mask
 * lists and the resource definitions of a parameter. A derived engine with two factories of its
 * own answers the abstract operations with fixed values and counts its constructions and
 * destructions in globals. The lifetime test registers it by type and then works through the
 * static GetInstance and ReleaseInstance. Two other tests build it on the stack, which moves the
 * same counters.
 */
#include "gui/src/image/CImageEngine.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace image;

namespace {

// a type of its own, so that the local engine's registration stays untouched
constexpr auto kTestType = static_cast<basement::_InterfaceType>(7);

// Shared by all CTestEngine objects, whether the factory or a test's stack holds them, so a test
// that compares these counts has to zero them first.
int gCreated = 0;
int gDeleted = 0;

// An engine whose Initialize lists the names of two small factories.
class CTestEngine : public CImageEngine
{
public:
    CTestEngine()
        : CImageEngine(kTestType)
    {
        ++gCreated;
        // Key 2 goes in before key 1, so the ascending order that the display name test expects
        // cannot simply be the order of registration.
        checksums.Register(2, basement::StaticName(u"SHA1"), nullptr);
        checksums.Register(1, basement::StaticName(u"MD5"), nullptr);
        devices.Register(1, basement::StaticName(u"Windows Device"), nullptr);
    }
    ~CTestEngine() override { ++gDeleted; }

    // Builds the name lists before it sets initialized. The constructor does not do this, so a
    // lookup between construction and this call finds no group and gets null.
    native::NTSTATUS Initialize(basement::CInterfaceParameter*) override
    {
        LoadPlugins();
        initialized = 1;
        return 0;
    }
    // Pairs each factory with the GUID its names are looked up under. It may run again: the new
    // listing replaces the old one, which is how a change in a factory reaches the lookups. The
    // image GUID is left out, and the lookup test relies on that group being absent.
    void LoadPlugins() override
    {
        RebuildDisplayNames(
            { { basement::kCheckSumRegistryGuid, &checksums }, { basement::kDeviceRegistryGuid, &devices } });
    }

    // the image and storage operations are not what these tests are about
    using Status = native::NTSTATUS;
    using Text = basement::CUString;
    // An error status rather than 0, so a test that reached one of these overrides by mistake
    // would not take it for success.
    static constexpr Status kNone = native::STATUS_NOT_SUPPORTED;
    Status CreateImage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, Text, CBaseImageParameter*, Text, Text,
        int64_t, int32_t) override
    {
        return kNone;
    }
    Status RestoreImage(uint16_t, Text, CBaseImageParameter*, Text) override { return kNone; }
    Status ValidateImage(uint16_t, Text, int32_t, std::vector<uint32_t>) override { return kNone; }
    Status MeasureChangedData(uint16_t, Text, Text, uint32_t, int32_t) override { return kNone; }
    Status ConvertImage(uint16_t, uint16_t, uint16_t, Text, CBaseImageParameter*, Text, Text, int64_t) override
    {
        return kNone;
    }
    Status CreateIncrementalImage(uint16_t, Text, Text, uint16_t, uint16_t, uint16_t, Text, CBaseImageParameter*, Text,
        Text, int64_t, int32_t) override
    {
        return kNone;
    }
    Status GetImageInformation(uint16_t, Text, CImageInformation*) override { return kNone; }
    Status IsImageEncrypted(uint16_t, Text, int32_t*) override { return kNone; }
    Status CheckImagePassword(uint16_t, Text, Text) override { return kNone; }
    Status MountImage(uint16_t, Text, Text, CBaseImageParameter*) override { return kNone; }
    Status UnmountImages(std::vector<storage::CDrive*>) override { return kNone; }
    Status CopyDrives(uint16_t, CBaseImageParameter*, int32_t) override { return kNone; }
    Status WipeArea(storage::CDrive*, storage::CVolume*, storage::CRegion*, uint8_t) override { return kNone; }
    storage::CStorage* GetStorage() override { return nullptr; }
    // Returns a reference, so the list has to be a member that outlives the call. Nothing here
    // fills it, and the flag has no effect.
    storage::DriveList& GetDrives(bool) override { return drives; }
    void GetFreeDriveLetters(storage::LetterList&) override { }
    bool FindVolumeByDeviceName(storage::CVolume**, Text) override { return false; }
    bool FindVolumeByDriveLetter(storage::CVolume**, uint16_t) override { return false; }
    bool FindDriveByNumber(storage::CDrive**, uint32_t) override { return false; }
    bool FindDriveByName(storage::CDrive**, Text) override { return false; }
    bool FindRegionOnDrive(storage::CRegion**, uint32_t, uint64_t) override { return false; }
    bool FindRegionOnDriveByName(storage::CRegion**, Text, uint64_t) override { return false; }
    Status CheckVolume(storage::CVolume*, bool, bool, bool, bool) override { return kNone; }
    Status CreateImageParameter(uint16_t, CBaseImageParameter**) override { return kNone; }
    Status ReleaseImageParameter(CBaseImageParameter**) override { return kNone; }

    // Public so that a test can unregister a key and list again. Members are constructed after the
    // base class, so CImageEngine's constructor cannot list them; that has to wait for
    // LoadPlugins.
    basement::CFactory<basement::CInterfaceParameter> checksums;
    basement::CFactory<basement::CInterfaceParameter> devices;
    storage::DriveList drives;
};

// The factory is reached through a singleton and outlives a single test, so the check lets the
// function be called repeatedly in one process.
void RegisterTestEngine()
{
    auto& factory = CImageEngine::CStaticMember::GetInstance().GetEngineFactory();
    if (!factory.IsRegistered(kTestType))
        factory.Register<CTestEngine>(kTestType, basement::StaticName(u"test engine"));
}

// Length counts bytes, hence the division: "MD5" has Length 6 and gives 3 characters. A null
// pointer becomes the text "<null>", so that a missing name can stand in a table of expected
// strings like any other.
std::u16string Text(const basement::CUString* s)
{
    return s ? std::u16string(
               reinterpret_cast<const char16_t*>(s->AsUnicodeString().Buffer), s->AsUnicodeString().Length / 2)
             : u"<null>";
}

} // namespace

TEST(ImageEngine, GetInstanceCreatesReplacesAndReleases)
{
    RegisterTestEngine();
    // Releases an engine that may be left from earlier before the counters are zeroed; the other
    // way round its destruction would be counted in gDeleted here.
    CImageEngine::ReleaseInstance();
    gCreated = gDeleted = 0;

    // type 0 with no engine creates nothing
    EXPECT_EQ(CImageEngine::GetInstance(static_cast<basement::_InterfaceType>(0)), nullptr);
    EXPECT_EQ(gCreated, 0);
    EXPECT_EQ(CImageEngine::GetCurrentInterfaceType(), 0);

    // the same engine for type 1 twice, and for type 0 afterwards
    CImageEngine* first = CImageEngine::GetInstance(kTestType);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CImageEngine::GetInstance(kTestType), first);
    // Type 0 asks for whichever engine is current and never replaces it, so gCreated stays at 1
    // after four calls.
    EXPECT_EQ(CImageEngine::GetInstance(static_cast<basement::_InterfaceType>(0)), first);
    EXPECT_EQ(gCreated, 1);
    EXPECT_EQ(CImageEngine::GetCurrentInterfaceType(), kTestType);

    // an unregistered type deletes the current engine and yields none
    EXPECT_EQ(CImageEngine::GetInstance(static_cast<basement::_InterfaceType>(2)), nullptr);
    // The old engine is not kept when the switch fails: from here on first points to a deleted
    // object and must not be used.
    EXPECT_EQ(gDeleted, 1);
    EXPECT_EQ(CImageEngine::GetCurrentInterfaceType(), 0);

    // A second engine, so that its release takes gDeleted from 1 to 2. The repeated release has to
    // leave it at 2, which shows that the first one also cleared the current instance.
    ASSERT_NE(CImageEngine::GetInstance(kTestType), nullptr);
    CImageEngine::ReleaseInstance();
    EXPECT_EQ(gDeleted, 2);
    CImageEngine::ReleaseInstance(); // nothing to release
    EXPECT_EQ(gDeleted, 2);
}

TEST(ImageEngine, DisplayNamesByGroupAndKey)
{
    // Built directly, so the test decides when Initialize runs and can look at the state before
    // it.
    CTestEngine engine;
    EXPECT_EQ(engine.FindImplementations(basement::kCheckSumRegistryGuid), nullptr) << "not initialized yet";
    ASSERT_EQ(engine.Initialize(nullptr), 0);

    const ImplementationNames* checksums = engine.FindImplementations(basement::kCheckSumRegistryGuid);
    ASSERT_NE(checksums, nullptr);
    // Asserted rather than expected, because the next check dereferences begin(), which an empty
    // container does not allow.
    ASSERT_EQ(checksums->size(), 2u);
    EXPECT_EQ(checksums->begin()->first, 1) << "ascending keys";

    struct Case
    {
        basement::RegistryGuid guid;
        uint16_t key;
        std::u16string name;
    };
    // Key 1 is in two groups under different names, so a lookup that ignored the GUID would fail.
    // Key 3 is a missing key in a listed group and the image GUID a missing group; both give null.
    const Case cases[] = {
        { basement::kCheckSumRegistryGuid, 1, u"MD5" },
        { basement::kCheckSumRegistryGuid, 2, u"SHA1" },
        { basement::kCheckSumRegistryGuid, 3, u"<null>" },
        { basement::kDeviceRegistryGuid, 1, u"Windows Device" },
        { basement::kImageRegistryGuid, 1, u"<null>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(engine.FindImplementationName(c.guid, c.key)), c.name) << c.key;
    EXPECT_EQ(engine.FindImplementations(basement::kImageRegistryGuid), nullptr);

    // a second listing replaces the first: an unregistered key disappears
    engine.checksums.Unregister(2);
    // The pointer checksums taken above is not used after this call, since the lists it came from
    // are rebuilt.
    engine.LoadPlugins();
    EXPECT_EQ(Text(engine.FindImplementationName(basement::kCheckSumRegistryGuid, 2)), u"<null>");
}

TEST(ImageEngine, RegistryGuidsOrderedByStoredBytes)
{
    // Data1 is stored little-endian: 0x01000000 begins with byte 00, 0x00000002 with 02
    basement::RegistryGuid low {};
    // As a number low is the larger one, 16,777,216 against 2, so comparing Data1 as an integer
    // would give the opposite result.
    low.Data1 = 0x01000000;
    basement::RegistryGuid high {};
    high.Data1 = 0x00000002;
    RegistryGuidLess less;
    EXPECT_TRUE(less(low, high));
    EXPECT_FALSE(less(high, low));
    // A comparator for an ordered container has to return false for equal values, or equal keys
    // would not be recognised as the same.
    EXPECT_FALSE(less(low, low));
}

TEST(ImageEngine, MaskListsAndResourceDefinitions)
{
    CTestEngine engine;
    engine.AddExcludeMask(u"*.swp");
    engine.AddExcludeMask(u"pagefile.sys");
    engine.AddNoCompressMask(u"*.zip");
    EXPECT_EQ(engine.GetExcludeMasks().size(), 2u);
    engine.ClearExcludeMasks();
    EXPECT_TRUE(engine.GetExcludeMasks().empty());
    EXPECT_EQ(engine.GetNoCompressMasks().size(), 1u) << "the other list stays";
    engine.ClearNoCompressMasks();
    EXPECT_TRUE(engine.GetNoCompressMasks().empty());

    CImageEngineParameter parameter;
    EXPECT_EQ(parameter.GetInterfaceType(), basement::InterfaceTypeLocal);
    basement::ResourceDefinitionList given { { 1, basement::kCheckSumRegistryGuid, u"MD5 (128 bit)" },
        { 1, basement::kDeviceRegistryGuid, u"Disk" } };
    parameter.SetResourceDefinitions(&given);
    // The same two entries a second time: appending would make four.
    parameter.SetResourceDefinitions(&given);
    ASSERT_EQ(parameter.GetResourceDefinitions().size(), 2u) << "replaced, not appended";
    EXPECT_EQ(parameter.GetResourceDefinitions()[1].guid, basement::kDeviceRegistryGuid);
    // Null is a valid argument and empties the list instead of leaving the two entries in place.
    parameter.SetResourceDefinitions(nullptr);
    EXPECT_TRUE(parameter.GetResourceDefinitions().empty());
}
