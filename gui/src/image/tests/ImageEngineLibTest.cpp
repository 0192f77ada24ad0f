/*
 * Exercises the image engine through its public calls and checks both the returned status and the
 * code kept in the process-wide error record. Each test sets up its plug-in folder before an
 * engine exists, because the engine reads that folder while it is being constructed. The folder is
 * announced through environment variables, so two folders can't be in use at once. Because the
 * error record is shared and outlives single calls, the tests read it right after the failure they
 * mean, or reset it first. The image tests write real segment files to disk and then hand the
 * engine only the path of a file, as an application would.
 */
#include "gui/src/image/CImageEngineLib.h"

#include "gui/src/image/testing/ImageBuilder.h"
#include "gui/src/image/tests/ReaderFixture.h"
#include "gui/src/storage/storage/CStorage.h"
#include "testing/TestEnv.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace image;
namespace fs = std::filesystem;

namespace {

// Length counts bytes, so it is halved to get UTF-16 units: "MD5" has Length 6 and gives 3 units.
// A null pointer becomes the text "<null>", so a name that was not found compares like any other
// value and stays distinct from an empty name.
std::u16string Text(const basement::CUString* s)
{
    return s ? std::u16string(
               reinterpret_cast<const char16_t*>(s->AsUnicodeString().Buffer), s->AsUnicodeString().Length / 2)
             : u"<null>";
}

// A plug-in folder with the given libraries copied in, owned by us, mode 0755 or the given one.
class PluginFolder
{
public:
    // Must run before the engine is constructed, since the variables set here decide where it
    // looks. Whatever an earlier run left under the same name is deleted first.
    PluginFolder(const std::string& name, mode_t mode)
        : dir(fs::path(testing_support::TestOutputDir("image-engine")) / name)
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // create_directories applies the process umask, so the mode is set explicitly; the tests
        // depend on the exact group-write bit.
        chmod(dir.c_str(), mode);
        setenv("HALVARD_PLUGIN_DIR", dir.c_str(), 1);
        // The log lies beside the folder, not in it: "plugins" logs to "plugins.log". It therefore
        // survives changes to the folder's mode and is not among the files searched.
        setenv("HALVARD_TEST_PLUGIN_LOG", (dir.string() + ".log").c_str(), 1);
        // Starts the count at zero, as lines of an earlier run would otherwise be counted by
        // Calls.
        fs::remove(dir.string() + ".log");
    }
    // The directory and its log stay on disk; the next constructor with the same name clears them.
    ~PluginFolder() { unsetenv("HALVARD_PLUGIN_DIR"); }
    // Returns the full path of the copy, which IsLoaded needs to find the same library again.
    fs::path Add(const char* library, const char* as)
    {
        fs::copy_file(library, dir / as, fs::copy_options::overwrite_existing);
        // copy_file takes over the mode of the source, so it is set here to one without group
        // write, whatever the build produced.
        chmod((dir / as).c_str(), 0755);
        return dir / as;
    }
    // Counts the lines of the log, which grows over the whole test, so the expected values are
    // running totals. If no log was written, the stream fails to open, the loop ends at once and
    // the result is 0.
    int Calls() const
    {
        std::ifstream in(dir.string() + ".log");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

    fs::path dir;
};

// RTLD_NOLOAD only asks whether the library is already in the process and does not load it. A
// successful query still raises its reference count, so the handle is closed again; otherwise the
// query itself would keep the plug-in resident.
bool IsLoaded(const fs::path& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(ImageEngineLib, BuiltInNamesAndResourceDefinitions)
{
    PluginFolder none("no-plugins", 0755);
    CImageEngineLib engine;
    ASSERT_EQ(engine.IsInitialized(), 1);

    struct Case
    {
        basement::RegistryGuid guid;
        uint16_t key;
        std::u16string builtIn;
        std::u16string afterDefinitions;
    };
    // Keys are unique only within one registry: key 1 occurs under several of them with different
    // names. The two name columns differ in the MD5 row alone.
    const Case cases[] = {
        { basement::kEncryptionRegistryGuid, 0xAE53, u"AES (256 bit)", u"AES (256 bit)" },
        { basement::kCompressionRegistryGuid, 1, u"LZNT1 standard", u"LZNT1 standard" },
        { basement::kCheckSumRegistryGuid, 1, u"MD5", u"MD5-Prüfsumme" },
        { basement::kCheckSumRegistryGuid, 4, u"SHA2-512", u"SHA2-512" },
        { basement::kDeviceRegistryGuid, 1, u"Windows Device", u"Windows Device" },
        { basement::kDeviceRegistryGuid, 2, u"Windows FileSystem", u"Windows FileSystem" },
        { basement::kImageRegistryGuid, 2, u"forensic sector image", u"forensic sector image" },
        { basement::kImageParameterRegistryGuid, 3, u"sectorimage parameter object", u"sectorimage parameter object" },
        { basement::kImageReaderRegistryGuid, 1, u"sectorimage reader object", u"sectorimage reader object" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(engine.FindImplementationName(c.guid, c.key)), c.builtIn) << c.key;

    // the application's names reach the checksums, never the devices registered at construction
    CImageEngineParameter parameter;
    // Both definitions use key 1, in different registries. The device row of the table still
    // expects "Windows Device" afterwards, which proves that the second definition has no effect.
    basement::ResourceDefinitionList definitions { { 1, basement::kCheckSumRegistryGuid, u"MD5-Prüfsumme" },
        { 1, basement::kDeviceRegistryGuid, u"Datenträger" } };
    parameter.SetResourceDefinitions(&definitions);
    ASSERT_EQ(engine.Initialize(&parameter), 0);
    for (const auto& c : cases)
        EXPECT_EQ(Text(engine.FindImplementationName(c.guid, c.key)), c.afterDefinitions) << c.key;

    // a storage parameter has interface type 1 but is no engine parameter
    storage::CStorageParameter storageParameter;
    EXPECT_EQ(engine.Initialize(&storageParameter), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 128);
    EXPECT_EQ(Text(engine.FindImplementationName(basement::kCheckSumRegistryGuid, 1)), u"MD5-Prüfsumme")
        << "registrations stay as they were";
}

TEST(ImageEngineLib, ImageParametersFromTheFactory)
{
    PluginFolder none("no-plugins", 0755);
    CImageEngineLib engine;
    CBaseImageParameter* parameter = nullptr;
    struct Case
    {
        uint16_t kind;
        bool withOut;
        native::NTSTATUS status;
        int32_t code;
    };
    // All three rows return the same status, so only the recorded code tells them apart: 4 for
    // kind 0 or a missing out pointer, 128 for kind 9, which is nonzero but unknown to the
    // factory.
    const Case cases[] = {
        { 0, true, native::STATUS_INVALID_PARAMETER, 4 },
        { 2, false, native::STATUS_INVALID_PARAMETER, 4 },
        { 9, true, native::STATUS_INVALID_PARAMETER, 128 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.CreateImageParameter(c.kind, c.withOut ? &parameter : nullptr), c.status) << c.kind;
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), c.code) << c.kind;
        EXPECT_EQ(parameter, nullptr);
    }
    for (uint16_t kind : { 1, 2, 3 }) {
        ASSERT_EQ(engine.CreateImageParameter(kind, &parameter), 0);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->GetKind(), kind);
        // Release takes the address of the pointer and clears it, so the next pass starts from
        // null again.
        EXPECT_EQ(engine.ReleaseImageParameter(&parameter), 0);
        EXPECT_EQ(parameter, nullptr);
    }
    // The pointer is null since the last pass of the loop, so this is a second release of the same
    // variable. It is refused just like a null address.
    EXPECT_EQ(engine.ReleaseImageParameter(&parameter), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(engine.ReleaseImageParameter(nullptr), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
}

TEST(ImageEngineLib, PluginsLoadedOnlyFromATrustedFolder)
{
    PluginFolder folder("plugins", 0755);
    const std::string countingLib = testing_support::PathFromEnv("IMAGE_TEST_PLUGIN_COUNTING");
    const std::string silentLib = testing_support::PathFromEnv("IMAGE_TEST_PLUGIN_SILENT");
    const fs::path counting = folder.Add(countingLib.c_str(), "halvardcounting.so");
    const fs::path silent = folder.Add(silentLib.c_str(), "halvardsilent.so");
    folder.Add(countingLib.c_str(), "othername.so"); // not a plug-in name

    CImageEngineLib engine;
    // The counting library is in the folder twice. Had othername.so been loaded as well, the log
    // would hold two lines here.
    EXPECT_EQ(folder.Calls(), 1);
    EXPECT_TRUE(IsLoaded(counting));
    EXPECT_FALSE(IsLoaded(silent)) << "no SetFactory: unloaded again";
    EXPECT_EQ(Text(engine.FindImplementationName(basement::kCompressionRegistryGuid, 9)), u"plug-in compression");

    engine.LoadPlugins();
    EXPECT_EQ(folder.Calls(), 2) << "once per LoadPlugins";
    // The reload drops the old registration and makes it anew, so key 9 must be found again and
    // not be left missing or refused as a duplicate.
    EXPECT_EQ(Text(engine.FindImplementationName(basement::kCompressionRegistryGuid, 9)), u"plug-in compression");

    // the plug-in's keys leave with it; a group-writable folder is not searched
    chmod(folder.dir.c_str(), 0775);
    engine.LoadPlugins();
    EXPECT_EQ(folder.Calls(), 2);
    EXPECT_EQ(Text(engine.FindImplementationName(basement::kCompressionRegistryGuid, 9)), u"<null>");
    // Built-in key 1 shares the registry with the plug-in's key 9 and must outlast its removal.
    EXPECT_EQ(Text(engine.FindImplementationName(basement::kCompressionRegistryGuid, 1)), u"LZNT1 standard");

    // nor a group-writable library in a trusted folder
    chmod(folder.dir.c_str(), 0755);
    // The folder is back at 0755 first, so the library's own mode is the only reason left for not
    // loading it. The total stays at 2.
    chmod(counting.c_str(), 0775);
    engine.LoadPlugins();
    EXPECT_EQ(folder.Calls(), 2);
}

TEST(ImageEngineLib, LocalEngineThroughGetInstance)
{
    PluginFolder none("no-plugins", 0755);
    // Drops an instance an earlier test may have left, so that GetInstance below has to create one
    // while this folder is set.
    CImageEngine::ReleaseInstance();
    // Registration lasts for the whole process, so it may already have been done. A false result
    // is accepted as long as the parameter factory knows key 1.
    EXPECT_TRUE(
        RegisterLocalEngine() || CImageEngine::CStaticMember::GetInstance().GetParameterFactory().IsRegistered(1));
    CImageEngine* engine = CImageEngine::GetInstance(basement::InterfaceTypeLocal);
    // Has to be an ASSERT: the static_cast in the next check is valid only once this cast has
    // succeeded.
    ASSERT_NE(dynamic_cast<CImageEngineLib*>(engine), nullptr);
    EXPECT_NE(static_cast<CImageEngineLib*>(engine)->GetStorage(), nullptr);
    basement::CInterfaceParameter* parameter
        = CImageEngine::CStaticMember::GetInstance().GetParameterFactory().Create(basement::InterfaceTypeLocal);
    EXPECT_NE(dynamic_cast<CImageEngineParameter*>(parameter), nullptr);
    // The object goes back to the factory that created it.
    CImageEngine::CStaticMember::GetInstance().GetParameterFactory().Destroy(parameter);
    // Releases the engine while the folder variable is still set, and leaves no instance for the
    // tests that follow.
    CImageEngine::ReleaseInstance();
}

TEST(ImageEngineLib, StorageOperationsReachTheEnginesStorage)
{
    PluginFolder none("no-plugins", 0755);
    CImageEngineLib engine;
    storage::CStorage* own = engine.GetStorage();
    ASSERT_NE(own, nullptr);

    // the scanning operations start from a clean record: the earlier failure is gone (the
    // scan of the machine's own drives may record one of its own when a loop device of
    // another test goes away under it)
    basement::CErrorInformation::GetInstance().SetUnsuccessful(basement::ModuleImage, 1, 1, 99);
    storage::DriveList& drives = engine.GetDrives(false);
    EXPECT_EQ(&drives, &own->GetDrives(false)) << "the storage's own list";
    const basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    // Rejects only the record planted above, recognised by module and code together; any other
    // failure recorded by the scan is tolerated.
    EXPECT_FALSE(record.IsSet() && record.GetModule() == basement::ModuleImage && record.GetCode() == 99);

    storage::CDrive* drive = nullptr;
    EXPECT_FALSE(engine.FindDriveByNumber(&drive, 0xFFFFFF));
    // the machine's own drives: a device that goes away during the scan (loop devices of
    // other tests) may leave a number twice, so the drive found is one with that number
    for (storage::CDrive* listed : drives) {
        // A fresh null in each pass, so a drive found earlier can't satisfy the check. On a
        // machine without drives the loop body does not run at all.
        storage::CDrive* found = nullptr;
        EXPECT_TRUE(engine.FindDriveByNumber(&found, listed->diskNumber));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->diskNumber, listed->diskNumber);
    }
    storage::CVolume* volume = nullptr;
    EXPECT_FALSE(engine.FindVolumeByDeviceName(&volume, u"\\Device\\NoSuchVolume"));
}

namespace {

// A drive with one region of two blocks in two segment files, the second ending the image.
image_test::ImageLayout TwoSegmentImage()
{
    image_test::ImageLayout layout = image_test::RegionImage(2 * image_test::kBlock);
    layout.header.comment = u"Wochensicherung";
    layout.segments = { { image_test::MakeRun(image_test::kRegion, 0,
                            { image_test::Block(image_test::BlockLayout::Plain, image_test::kBlock,
                                image_test::Noise(image_test::kBlock, 1)) }) },
        { image_test::MakeRun(image_test::kRegion, image_test::kBlock,
            { image_test::Block(image_test::BlockLayout::Compressed, image_test::kBlock,
                image_test::Pattern(image_test::kBlock, 3)) }) } };
    return layout;
}

// Widens byte by byte, so each byte becomes one UTF-16 unit. This holds for ASCII paths only; a
// multi-byte UTF-8 character would turn into several units.
basement::CUString PathText(const std::string& path)
{
    return basement::CUString(std::u16string(path.begin(), path.end()).c_str());
}

} // namespace

TEST(ImageEngineLib, ImagesValidatedAndDescribedFromTheirFiles)
{
    PluginFolder none("no-plugins", 0755);
    const std::string folder = testing_support::TestOutputDir("image-engine") + "/read";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto plain = image_test::WriteImageSegments(TwoSegmentImage(), folder, "plain.kzi");
    // Both paths are indexed further down, so the test can't go on with fewer.
    ASSERT_EQ(plain.size(), 2u);

    image_test::ImageLayout secret = TwoSegmentImage();
    basement::CUString check;
    // The header holds a check text derived from the password, not the password itself;
    // CheckImagePassword is tested against it below.
    checksum::MakePasswordCheckText(check, u"Geheim");
    secret.header.encryption = encryption::EncryptionAES256;
    secret.header.passwordCheck.assign(
        reinterpret_cast<const char16_t*>(check.AsUnicodeString().Buffer), check.AsUnicodeString().Length / 2);
    const auto enciphered = image_test::WriteImageSegments(secret, folder, "secret.kzi");

    CImageEngineLib engine;
    // the builder's images hold no digests: sound, the data not verified
    EXPECT_EQ(engine.ValidateImage(2, PathText(plain[0]), 1, {}), StatusDataNotVerified)
        << basement::CErrorInformation::GetInstance().GetCode();

    CImageInformation information;
    ASSERT_EQ(engine.GetImageInformation(2, PathText(plain[0]), &information), native::STATUS_SUCCESS);
    native::WCHAR user[32];
    // The capacity goes in as bytes, not characters. The text is then read up to its terminating
    // zero.
    uint16_t size = sizeof(user);
    ASSERT_TRUE(information.GetUserName(user, &size));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(user)), u"anna");
    EXPECT_EQ(information.GetVolumes().size(), 1u);

    struct Case
    {
        const std::string* path;
        const char16_t* password;
        int32_t encrypted;
        native::NTSTATUS passwordStatus;
    };
    // The last two rows differ only in the case of the first letter: the image is reported as
    // encrypted either way, but the password "geheim" is refused. An image without encryption
    // accepts the empty password.
    const Case cases[] = {
        { &plain[0], u"", 0, native::STATUS_SUCCESS },
        { &enciphered[0], u"Geheim", 1, native::STATUS_SUCCESS },
        { &enciphered[0], u"geheim", 1, native::STATUS_UNSUCCESSFUL },
    };
    for (const auto& c : cases) {
        // Starts at a value that is neither 0 nor 1, so a call that leaves it unwritten fails the
        // comparison.
        int32_t encrypted = -1;
        EXPECT_EQ(engine.IsImageEncrypted(2, PathText(*c.path), &encrypted), native::STATUS_SUCCESS);
        EXPECT_EQ(encrypted, c.encrypted) << *c.path;
        EXPECT_EQ(engine.CheckImagePassword(2, PathText(*c.path), basement::CUString(c.password)), c.passwordStatus)
            << *c.path;
    }
    // Comes from the third row, the only one in the table that fails.
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 115);
    // Without this the code 115 would still be set and the IsSet check below would fail for the
    // wrong reason.
    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(engine.IsImageEncrypted(2, PathText(plain[0]), nullptr), native::STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet()) << "no record for a missing out value";

    // the last byte of the second segment damaged: the image no longer validates
    {
        // Opened for reading and writing so that the content is kept; out alone would truncate the
        // file. The enclosing block closes the stream, which puts the change on disk before the
        // image is validated.
        std::fstream f(plain[1], std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(-1, std::ios::end);
        char last = 0;
        f.get(last);
        // Reading moved the position past the last byte, so it is set back; a file stream also
        // needs a seek between a read and a write.
        f.seekp(-1, std::ios::end);
        // XOR with 0xFF flips every bit, so the byte is sure to change whatever it was: 0x5A
        // becomes 0xA5.
        f.put(static_cast<char>(last ^ 0xFF));
    }
    // Only the first file is named, yet the damage is in the second, so validation has to follow
    // the image through its segments.
    EXPECT_NE(engine.ValidateImage(2, PathText(plain[0]), 1, {}), native::STATUS_SUCCESS);
    EXPECT_NE(engine.ValidateImage(2, PathText(folder + "/missing.kzi"), 1, {}), native::STATUS_SUCCESS);
}

TEST(ImageEngineLib, PasswordsKeyedByTheFirstFileAndSplitSizes)
{
    PluginFolder none("no-plugins", 0755);
    CImageEngineLib engine;
    HeaderRecord header;
    EXPECT_EQ(engine.AcceptImagePassword(header, basement::CUString(u"/backup/a.kzi"), basement::CUString(u"x")),
        native::STATUS_SUCCESS);
    EXPECT_TRUE(engine.GetPasswords().empty()) << "no encryption: the password is ignored";

    basement::CUString check;
    checksum::MakePasswordCheckText(check, u"Geheim");
    header.encryption = encryption::EncryptionAES128;
    header.passwordCheck.assign(
        reinterpret_cast<const char16_t*>(check.AsUnicodeString().Buffer), check.AsUnicodeString().Length / 2);
    // A wrong password must leave nothing behind, so the map is still empty after the refusal.
    EXPECT_EQ(engine.AcceptImagePassword(header, basement::CUString(u"/backup/Disk(2).kzi"), basement::CUString(u"x")),
        native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 115);
    EXPECT_TRUE(engine.GetPasswords().empty());

    // the same image through another of its files: still one entry
    for (const char16_t* path : { u"/backup/Disk(2).kzi", u"/backup/Disk.kzi" }) {
        ASSERT_EQ(engine.AcceptImagePassword(header, basement::CUString(path), basement::CUString(u"Geheim")),
            native::STATUS_SUCCESS);
        ASSERT_EQ(engine.GetPasswords().size(), 1u);
        EXPECT_EQ(engine.GetPasswords().begin()->first, u"Disk.kzi");
        EXPECT_EQ(engine.GetPasswords().begin()->second, u"Geheim");
    }
    EXPECT_EQ(engine.GetPasswordEntry(u"disk.kzi"), u"") << "case matters: a new, empty entry";
    // The map holds two entries by now, "Disk.kzi" and the empty "disk.kzi" made by the lookup
    // above, and both must go.
    engine.ReleaseOperationObjects();
    EXPECT_TRUE(engine.GetPasswords().empty());

    struct Split
    {
        int64_t mebibytes;
        uint64_t bytes;
    };
    // Zero and negative sizes mean no limit and give UINT64_MAX. Otherwise the value is multiplied
    // by 1048576, so 650 gives 681574400. INT64_MAX times that factor does not fit in 64 bits and
    // must end at UINT64_MAX instead of wrapping round to a small size.
    const Split splits[] = {
        { 0, UINT64_MAX },
        { -5, UINT64_MAX },
        { 1, 1048576 },
        { 650, 681574400 },
        { INT64_MAX, UINT64_MAX },
    };
    for (const auto& s : splits)
        EXPECT_EQ(CImageEngineLib::SplitSizeBytes(s.mebibytes), s.bytes) << s.mebibytes;
}
