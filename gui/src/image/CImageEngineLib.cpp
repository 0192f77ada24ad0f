/*
 * Implements the image operations on this machine by wiring factories, devices and coders together
 * and handing the work to a sector image or an image reader. Initialize fills the factories with
 * the built-in implementations and then with those of plugins. An image operation starts with
 * Prologue, opens or creates its files, makes the objects it needs as members, runs, and ends with
 * ReleaseOperationObjects, which also wipes the collected passwords. Because these objects are
 * shared members, one engine can run only one such operation at a time. Drive and volume queries
 * go straight to storage.
 */
#include "gui/src/image/CImageEngineLib.h"

#include "gui/src/image/CMountDriver.h"
#include "platform/imgmount/ControlChannel.h"
#include "platform/imgmount/VirtualDiskVolumes.h"

#include "gui/src/image/format/HeaderChecks.h"
#include "gui/src/image/format/SegmentNames.h"
#include "gui/src/storage/storage/CStorageLib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HALVARD_ENGINE_PLUGIN_DIR
#define HALVARD_ENGINE_PLUGIN_DIR "/usr/local/lib/halvard/engine"
#endif

namespace image {

namespace {

// Stored by Fail in each error record, next to the line number, as this unit's mark.
constexpr int32_t kEngineUnit = 34;
// the block digests of the images that incremental creation, conversion and merging write
// (SHA2-256 instead when the new image is enciphered)
constexpr uint16_t kBlockDigestChecksum = checksum::CheckSumXXH3_128;

// Records the error and gives the same status back, so that a caller can record and return in one
// statement. Callers that also clean up do so first, which leaves this record as the last one
// written.
native::NTSTATUS Fail(native::NTSTATUS status, int line, int32_t code)
{
    basement::CErrorInformation::GetInstance().Set(status, basement::ModuleImage, kEngineUnit, line, code);
    return status;
}

// A folder or library may be loaded from only when it belongs to root or to us and
// nobody else may write it.
bool IsTrusted(const struct stat& st)
{
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    // A mode of 0755 passes, since 0755 & 0022 is 0; 0775 is refused, since the group's write bit
    // 0020 remains.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The length is tested first because the suffix position is computed by subtraction, which would
// wrap for a shorter name. The shortest name accepted is "halvard.so", 7 + 3 characters;
// "libhalvard.so" fails on the prefix.
bool IsPluginName(const std::string& name)
{
    static constexpr std::string_view prefix = "halvard";
    static constexpr std::string_view suffix = ".so";
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0
        && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// the keys a factory lists now
std::set<uint32_t> ListedKeys(basement::CBaseFactory* factory)
{
    // A set, because LoadPlugins compares the keys from before and after a plugin's registration.
    std::set<uint32_t> keys;
    for (auto* entry = factory->EnumerateNames(true); entry; entry = factory->EnumerateNames(false))
        keys.insert(entry->key);
    return keys;
}

// True means that the factory is of type F, not that the key was registered in it. The cast is
// needed because a group holds its factory only as a CBaseFactory pointer.
template<class F> bool UnregisterIn(basement::CBaseFactory* factory, uint32_t key)
{
    if (auto* typed = dynamic_cast<F*>(factory)) {
        typed->Unregister(key);
        return true;
    }
    return false;
}

// Tries the factory types in turn, and the || chain stops at the first that fits. A new kind of
// factory has to be added here, or the keys that plugins put into it stay registered after the
// plugin is unloaded.
void UnregisterKey(basement::CBaseFactory* factory, uint32_t key)
{
    UnregisterIn<encryption::EncryptionFactory>(factory, key)
        || UnregisterIn<compression::CompressionFactory>(factory, key)
        || UnregisterIn<checksum::CheckSumFactory>(factory, key)
        || UnregisterIn<windows_system::CDeviceFactory>(factory, key) || UnregisterIn<ImageFactory>(factory, key)
        || UnregisterIn<ImageReaderFactory>(factory, key) || UnregisterIn<ImageParameterFactory>(factory, key);
}

// Takes the pointer by reference and sets it to null, so a second call does nothing. The volume is
// unlocked while the device is still open, then the device is closed and returned to the factory.
void ReleaseDevice(windows_system::CDeviceFactory& factory, windows_system::CBaseDevice*& device)
{
    if (!device)
        return;
    if (device->IsOpen()) {
        if (device->IsLocked())
            device->UnlockVolume();
        device->Close();
    }
    factory.Destroy(device);
    device = nullptr;
}

// The writes go through a volatile pointer so that the compiler can't drop them as stores to
// memory nobody reads again. Only the characters change: Length stays, so a wiped text still has
// its old length.
void WipeText(basement::CUString& text)
{
    if (text.Buffer)
        std::fill_n(reinterpret_cast<volatile basement::WCHAR*>(text.Buffer), text.Length / sizeof(basement::WCHAR),
            basement::WCHAR(0));
}

} // namespace

CImageEngineLib::CImageEngineLib()
    : CImageEngine(basement::InterfaceTypeLocal)
{
    // Made before anything else because the operations and the drive queries use it without a null
    // test. The base class destructor deletes it.
    storage = new storage::CStorageLib();
    // the mount service's socket stands for the control device of the image mount driver
    imgmount::ControlChannel::Install();
    // and drive letters of its volumes name its virtual disks
    imgmount::InstallVirtualDiskVolumes();
    // The engine is usable as soon as it is constructed, though without localized names; a later
    // Initialize with a parameter registers everything again with them.
    Initialize(nullptr);
}

CImageEngineLib::~CImageEngineLib()
{
    // The order matters: objects made from plugin classes need the plugin's code to be destroyed,
    // so they go before the modules, and both unregistering steps find their factories through
    // groups, so the list is cleared after them.
    ReleaseOperationObjects();
    UnloadPlugins();
    UnregisterBuiltIns();
    groups.clear();
    resourceDefinitions.clear();
}

// Clearing the map alone would free the strings with the passwords still in memory, so each one is
// overwritten first, through a volatile pointer that keeps the writes from being dropped.
void CImageEngineLib::WipePasswords()
{
    for (auto& [name, password] : passwords)
        std::fill_n(reinterpret_cast<volatile char16_t*>(password.data()), password.size(), char16_t(0));
    passwords.clear();
}

// Returns the engine to its idle state. It runs before an operation, after it and on most failure
// paths, so it must work when some or all of the objects were never made. Writer and reader go
// first because they have been handed the coders and devices that are released after them.
void CImageEngineLib::ReleaseOperationObjects()
{
    imageFactory.Destroy(writer);
    writer = nullptr;
    imageReaderFactory.Destroy(reader);
    reader = nullptr;
    compressionFactory.Destroy(compressionObject);
    compressionObject = nullptr;
    encryptionFactory.Destroy(encryptionObject);
    encryptionObject = nullptr;
    checksumFactory.Destroy(checksumObject);
    checksumObject = nullptr;
    // This device belongs to fileAccess, so it is only unlocked here and then released by its
    // owner. The target device is the engine's own and goes back to deviceFactory.
    if (auto* device = fileAccess.GetImageFileDevice(); device && device->IsOpen() && device->IsLocked())
        device->UnlockVolume();
    fileAccess.ReleaseImageFileDevice();
    ReleaseDevice(deviceFactory, targetFileDevice);
    // From here on the kind and encryption of the image are gone; a caller that needs them has to
    // read them before the release.
    header = HeaderRecord {};
    WipePasswords();
}

// Works through the group list, so it has to run before groups is cleared.
void CImageEngineLib::UnregisterBuiltIns()
{
    encryption::UnregisterEncryptions(&groups);
    compression::UnregisterCompressions(&groups);
    checksum::UnregisterCheckSums(&groups);
    UnregisterSectorImageKinds(&groups);
}

// Builds all registrations from scratch: built-in implementations group by group, then plugins,
// then the display names. It can be called again at any time between operations, for example to
// change the localized names. A null parameter is valid and means no localized names.
native::NTSTATUS CImageEngineLib::Initialize(basement::CInterfaceParameter* parameter)
{
    basement::CErrorInformation::GetInstance().Reset();
    basement::CCommuncation::GetInstance().ResetCancel();

    const CImageEngineParameter* engineParameter = nullptr;
    if (parameter) {
        // Both tests of the parameter come before any registration is touched, so a refused call
        // keeps the factories, plugins and definitions of the previous one.
        if (parameter->GetInterfaceType() != basement::InterfaceTypeLocal) {
            ReleaseOperationObjects();
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
        }
        engineParameter = dynamic_cast<const CImageEngineParameter*>(parameter);
        // The type number alone does not prove the class, so a parameter that claims the local
        // type but is of another class is refused too.
        if (!engineParameter)
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    }

    // The definitions do not carry over: a call without a parameter drops those of the call
    // before.
    resourceDefinitions.clear();
    if (engineParameter)
        resourceDefinitions = engineParameter->GetResourceDefinitions();

    if (initialized) {
        // Plugins are unloaded while the old list still leads to the factories that hold their
        // keys.
        UnloadPlugins();
        UnregisterBuiltIns(); // the device keys stay
        groups.clear();
    }

    const basement::ResourceDefinitionList* definitions = resourceDefinitions.empty() ? nullptr : &resourceDefinitions;
    auto add = [this](const basement::RegistryGuid& guid, basement::CBaseFactory* factory) {
        // Every group goes to the front, so the list ends up in the reverse order of the calls
        // below, with the image readers first and encryption last.
        groups.insert(groups.begin(), basement::FactoryGroup { guid, factory });
    };
    add(basement::kEncryptionRegistryGuid, &encryptionFactory);
    encryption::RegisterEncryptions(&groups, definitions);
    add(basement::kCompressionRegistryGuid, &compressionFactory);
    compression::RegisterCompressions(&groups, definitions);
    add(basement::kCheckSumRegistryGuid, &checksumFactory);
    checksum::RegisterCheckSums(&groups, definitions);
    add(basement::kDeviceRegistryGuid, &deviceFactory);
    windows_system::RegisterDevices(&groups, definitions);
    add(basement::kImageRegistryGuid, &imageFactory);
    RegisterSectorImageKinds(&groups, definitions);
    add(basement::kImageParameterRegistryGuid, &imageParameterFactory);
    // The routine runs once after each of the three image groups is added; only the call for the
    // image group gets the definitions.
    RegisterSectorImageKinds(&groups, nullptr);
    add(basement::kImageReaderRegistryGuid, &imageReaderFactory);
    RegisterSectorImageKinds(&groups, nullptr);

    // Has to follow the built-in registrations: LoadPlugins credits a plugin with the keys that
    // appear during its call, and it lists the display names of all groups at its end.
    LoadPlugins();
    initialized = 1;
    return native::STATUS_SUCCESS;
}

// The environment variable wins over the folder set at build time; one that is set but empty
// counts as not set.
std::string CImageEngineLib::PluginFolder()
{
    const char* given = std::getenv("HALVARD_PLUGIN_DIR");
    return given && *given ? std::string(given) : std::string(HALVARD_ENGINE_PLUGIN_DIR);
}

// Takes each plugin's keys out of the factories before closing its module, because a registered
// entry refers to code inside that module. Objects made from a plugin's classes must be destroyed
// before this is called.
void CImageEngineLib::UnloadPlugins()
{
    for (auto& plugin : plugins) {
        for (const auto& [guid, key] : plugin.keys)
            if (auto* factory = basement::FindGroupFactory<basement::CBaseFactory>(&groups, guid))
                UnregisterKey(factory, key);
        dlclose(plugin.module);
    }
    plugins.clear();
}

// Loads the plugin libraries of the folder anew and notes which keys each one added, so that
// UnloadPlugins can remove exactly those. A missing or refused folder is no error: the engine then
// has only its built-in implementations, and the display names are still rebuilt.
void CImageEngineLib::LoadPlugins()
{
    UnloadPlugins();

    const std::string folder = PluginFolder();
    struct stat folderStat
    {
    };
    DIR* dir = nullptr;
    if (stat(folder.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode) && IsTrusted(folderStat))
        dir = opendir(folder.c_str());
    std::vector<std::string> paths;
    if (dir) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (!IsPluginName(name))
                continue;
            const std::string path = folder + "/" + name;
            struct stat st
            {
            };
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IsTrusted(st))
                paths.push_back(path);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting makes the load order, and with it the order of
    // registration, the same on every start.
    std::sort(paths.begin(), paths.end());

    for (const auto& path : paths) {
        // RTLD_NOW makes a library with unresolved functions fail here, where it is skipped, and
        // not in the middle of an operation. RTLD_LOCAL keeps its symbols out of the lookup for
        // libraries loaded later.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            continue;
        auto setFactory = reinterpret_cast<SetFactoryRoutine>(dlsym(module, "SetFactory"));
        if (!setFactory) {
            dlclose(module);
            continue;
        }
        // Taken again for every library, since the keys of plugins loaded earlier must count as
        // already present.
        std::vector<std::set<uint32_t>> before;
        for (const auto& group : groups)
            before.push_back(ListedKeys(group.factory));
        setFactory(&groups);
        Plugin plugin { module, {} };
        // Compares group by group: with keys 1 and 2 before the call and 1, 2 and 7 after it, key
        // 7 is noted for this plugin. Both sizes bound the loop because the plugin is given the
        // list itself and could change its length.
        for (size_t i = 0; i < groups.size() && i < before.size(); ++i)
            for (uint32_t key : ListedKeys(groups[i].factory))
                if (!before[i].count(key))
                    plugin.keys.emplace_back(groups[i].guid, key);
        // The newest plugin stands first, so UnloadPlugins closes the modules in the reverse of
        // their load order.
        plugins.insert(plugins.begin(), std::move(plugin));
    }

    RebuildDisplayNames(groups);
}

// Asking for an unknown name creates an empty entry. The entry lasts until WipePasswords empties
// the map, at the latest when the operation ends.
std::u16string& CImageEngineLib::GetPasswordEntry(const std::u16string& fileName)
{
    return passwords[fileName];
}

// Checks the password against the header and, when it fits, files it under the image's name for
// the writer or reader that gets the map. A password that fails the check is not stored, and
// releasing the opened objects is left to the caller.
native::NTSTATUS CImageEngineLib::AcceptImagePassword(
    const HeaderRecord& header, const basement::CUString& path, const basement::CUString& password)
{
    // An image without encryption accepts whatever password is given and adds no entry.
    if (header.encryption == 0)
        return native::STATUS_SUCCESS;
    const native::NTSTATUS status = CheckPasswordAgainstHeader(password, &header);
    if (status != native::STATUS_SUCCESS)
        return status;
    // The key is built from the name that GetBaseImageName returns for the path, without its
    // folder. Length is in bytes and is divided to count characters.
    const basement::CUString first = GetBaseImageName(path);
    const native::UNICODE_STRING firstText = first.AsUnicodeString();
    const std::u16string name = GetFileNamePart(
        std::u16string(reinterpret_cast<const char16_t*>(firstText.Buffer), firstText.Length / sizeof(char16_t)));
    const native::UNICODE_STRING text = password.AsUnicodeString();
    GetPasswordEntry(name).assign(
        reinterpret_cast<const char16_t*>(text.Buffer), text.Buffer ? text.Length / sizeof(char16_t) : 0);
    return native::STATUS_SUCCESS;
}

uint64_t CImageEngineLib::SplitSizeBytes(int64_t mebibytes)
{
    constexpr uint64_t kMiB = 1048576;
    // UINT64_MAX stands for one unsplit file. The second test avoids a wrapping product: 2^44 MiB
    // would be 2^64 bytes and come out as 0. The largest size that is multiplied is 2^44 - 1 MiB;
    // a split size of 700 gives 734003200 bytes.
    if (mebibytes <= 0 || static_cast<uint64_t>(mebibytes) > UINT64_MAX / kMiB)
        return UINT64_MAX;
    return static_cast<uint64_t>(mebibytes) * kMiB;
}

// Gives an operation a fresh error record, a cleared cancel request and no objects or passwords of
// an earlier operation. As it empties the password map, passwords can be stored only after it.
void CImageEngineLib::Prologue()
{
    basement::CErrorInformation::GetInstance().Reset();
    basement::CCommuncation::GetInstance().ResetCancel();
    ReleaseOperationObjects();
    if (!initialized)
        Initialize(nullptr);
}

// On success the header, the open image file device and the reader are left in the members for the
// caller to use. On failure everything has been released already, so the caller just returns the
// status.
native::NTSTATUS CImageEngineLib::OpenReader(uint16_t deviceKind, const basement::CUString& path)
{
    const native::NTSTATUS status = fileAccess.OpenImageHeader(deviceKind, path, &header);
    if (status != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return status;
    }
    // ReaderOfKind has already released the objects and recorded the error when it returns null.
    return ReaderOfKind(header.kind) ? native::STATUS_SUCCESS : native::STATUS_UNSUCCESSFUL;
}

CBaseImageReader* CImageEngineLib::ReaderOfKind(uint16_t kind)
{
    // The kind arrives by value, so the release below, which resets header, does not change it.
    reader = imageReaderFactory.Create(kind);
    if (!reader) {
        ReleaseOperationObjects();
        Fail(native::STATUS_UNSUCCESSFUL, __LINE__, 109);
    }
    return reader;
}

// The cast also yields null when Create does, so an unknown kind and a kind that is no sector
// image fail in the same way. The result is the same object as writer, which owns it: it must not
// be used after ReleaseOperationObjects.
CSectorImage* CImageEngineLib::WriterOfKind(uint16_t kind)
{
    writer = imageFactory.Create(kind);
    auto* sector = dynamic_cast<CSectorImage*>(writer);
    if (!sector) {
        ReleaseOperationObjects();
        Fail(native::STATUS_UNSUCCESSFUL, __LINE__, 109);
    }
    return sector;
}

// Shared opening step for operations on an existing image that need its password. Afterwards
// header tells the kind and passwords holds the checked password; on failure nothing stays open.
native::NTSTATUS CImageEngineLib::OpenWithPassword(
    uint16_t deviceKind, const basement::CUString& path, const basement::CUString& password)
{
    native::NTSTATUS status = fileAccess.OpenImageHeader(deviceKind, path, &header);
    if (status == native::STATUS_SUCCESS)
        status = AcceptImagePassword(header, path, password);
    if (status != native::STATUS_SUCCESS)
        ReleaseOperationObjects();
    return status;
}

// Key 0 means that the coder is not wanted: its member stays null and is passed on as null. If a
// later coder can't be made, the release also destroys those made before it, and the error code
// tells which failed: 116 encryption, 117 compression, 118 checksum.
native::NTSTATUS CImageEngineLib::MakeCoders(
    uint16_t encryption, uint16_t compression, const basement::CUString& password, uint16_t checksum)
{
    if (encryption != 0) {
        encryptionObject = encryptionFactory.Create(encryption);
        if (!encryptionObject) {
            ReleaseOperationObjects();
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, 116);
        }
        encryptionObject->SetPassword(password.c_str() ? password.c_str() : u"");
    }
    if (compression != 0) {
        compressionObject = compressionFactory.Create(compression);
        if (!compressionObject) {
            ReleaseOperationObjects();
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, 117);
        }
    }
    if (checksum != 0) {
        checksumObject = checksumFactory.Create(checksum);
        if (!checksumObject) {
            ReleaseOperationObjects();
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, 118);
        }
    }
    return native::STATUS_SUCCESS;
}

// Removes the files of an image whose writing failed. Lock comes first, so that the error record
// is held while the parts are deleted.
void CImageEngineLib::DeleteFailedWrite(const basement::CUString& lastPart, uint16_t deviceKind)
{
    basement::CErrorInformation::GetInstance().Lock();
    fileAccess.DeleteImageParts(lastPart, deviceKind);
}

namespace {

// wipes a password argument when the operation returns
struct WipeOnReturn
{
    // Refers to the operation's own parameter, which outlives the function's local objects, so the
    // destructor still finds the text on every return path.
    basement::CUString& text;
    ~WipeOnReturn() { WipeText(text); }
};

} // namespace

// Checks the arguments, then makes the writer and the coders, and creates the file last, so an
// unknown kind or coder key is refused before there is a file to remove. From then on a failed
// write deletes what it has written.
native::NTSTATUS CImageEngineLib::CreateImage(uint16_t kind, uint16_t compression, uint16_t encryption,
    uint16_t checksum, uint16_t deviceKind, basement::CUString path, CBaseImageParameter* parameter,
    basement::CUString password, basement::CUString comment, int64_t splitMiB, int32_t liveVolume)
{
    WipeOnReturn wipe { password };
    Prologue();
    if (!parameter || parameter->GetKind() != kind) {
        ReleaseOperationObjects();
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    }
    // Returns without a release because Prologue has just run and nothing has been made yet.
    if (encryption != 0 && password.IsEmpty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 115);
    CSectorImage* sector = WriterOfKind(kind);
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    native::NTSTATUS status = MakeCoders(encryption, compression, password, checksum);
    if (status != native::STATUS_SUCCESS)
        return status;
    status = fileAccess.CreateImageFile(deviceKind, path, &targetFileDevice);
    if (status != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return status;
    }
    sector->SetNoCompressMasks(noCompressMasks);
    sector->SetExcludeMasks(excludeMasks);
    status = sector->CreateImage(checksumObject, encryptionObject, compressionObject, parameter, targetFileDevice,
        &compressionFactory, storage, comment, SplitSizeBytes(splitMiB), liveVolume);
    // The writer knows the name of the last part it reached; if it has none, the path given by the
    // caller is used. This must come before the release, which destroys the writer.
    if (status != native::STATUS_SUCCESS)
        DeleteFailedWrite(sector->GetLastPartName().IsEmpty() ? path : sector->GetLastPartName(), deviceKind);
    ReleaseOperationObjects();
    return status;
}

// The image decides the kind, so unlike in CreateImage the parameter can be checked only after the
// header has been read. The writer class also does the restoring; no coders are made here, the
// factories are handed over instead.
native::NTSTATUS CImageEngineLib::RestoreImage(
    uint16_t deviceKind, basement::CUString path, CBaseImageParameter* parameter, basement::CUString password)
{
    WipeOnReturn wipe { password };
    Prologue();
    native::NTSTATUS status = OpenWithPassword(deviceKind, path, password);
    if (status != native::STATUS_SUCCESS)
        return status;
    if (!parameter || parameter->GetKind() != header.kind) {
        ReleaseOperationObjects();
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    }
    CSectorImage* sector = WriterOfKind(header.kind);
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    status = sector->RestoreImage(fileAccess.GetImageFileDevice(), parameter, header, nullptr, &deviceFactory,
        &compressionFactory, &encryptionFactory, storage, passwords);
    ReleaseOperationObjects();
    return status;
}

// Follows the path of RestoreImage but takes no parameter object, so the kind comes from the
// header alone.
native::NTSTATUS CImageEngineLib::MeasureChangedData(
    uint16_t deviceKind, basement::CUString path, basement::CUString password, uint32_t options, int32_t openByName)
{
    WipeOnReturn wipe { password };
    Prologue();
    native::NTSTATUS status = OpenWithPassword(deviceKind, path, password);
    if (status != native::STATUS_SUCCESS)
        return status;
    CSectorImage* sector = WriterOfKind(header.kind);
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    status = sector->MeasureChangedData(fileAccess.GetImageFileDevice(), &deviceFactory, &compressionFactory,
        &encryptionFactory, storage, options, openByName, passwords);
    ReleaseOperationObjects();
    return status;
}

// Opens no source image itself: the parameter, which supplies the kind, goes to the writer
// together with the factories. The password map is still empty here, since Prologue cleared it and
// the given password is for the new image only.
native::NTSTATUS CImageEngineLib::ConvertImage(uint16_t compression, uint16_t encryption, uint16_t deviceKind,
    basement::CUString path, CBaseImageParameter* parameter, basement::CUString password, basement::CUString comment,
    int64_t splitMiB)
{
    WipeOnReturn wipe { password };
    Prologue();
    if (encryption != 0 && password.IsEmpty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 115);
    // the parameter and its writer are checked before the new file is created, so that a
    // refused call leaves no empty file behind
    if (!parameter)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    CSectorImage* sector = WriterOfKind(parameter->GetKind());
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    // a converted or merged image carries block digests as a new one does
    native::NTSTATUS status = MakeCoders(encryption, compression, password, kBlockDigestChecksum);
    if (status != native::STATUS_SUCCESS)
        return status;
    status = fileAccess.CreateImageFile(deviceKind, path, &targetFileDevice);
    if (status != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return status;
    }
    sector->SetNoCompressMasks(noCompressMasks);
    status = sector->ConvertImage(parameter, checksumObject, encryptionObject, compressionObject, targetFileDevice,
        &deviceFactory, &compressionFactory, &encryptionFactory, passwords, comment, SplitSizeBytes(splitMiB));
    if (status != native::STATUS_SUCCESS)
        DeleteFailedWrite(path, deviceKind);
    ReleaseOperationObjects();
    return status;
}

// Works with two images at once: the parent is open in fileAccess under its own device kind and
// password, while the new file is held by targetFileDevice. The kind is the parent's, so its
// header has to be read before the writer is made.
native::NTSTATUS CImageEngineLib::CreateIncrementalImage(uint16_t parentDeviceKind, basement::CUString parentPath,
    basement::CUString parentPassword, uint16_t compression, uint16_t encryption, uint16_t deviceKind,
    basement::CUString path, CBaseImageParameter* parameter, basement::CUString password, basement::CUString comment,
    int64_t splitMiB, int32_t liveVolume)
{
    WipeOnReturn wipeParent { parentPassword };
    WipeOnReturn wipe { password };
    Prologue();
    native::NTSTATUS status = OpenWithPassword(parentDeviceKind, parentPath, parentPassword);
    if (status != native::STATUS_SUCCESS)
        return status;
    // a new encrypted image needs a password of its own, as a full image does
    if (encryption != 0 && password.IsEmpty()) {
        // The parent is already open here, so this refusal has to release it; the same test in
        // CreateImage comes before anything is open.
        ReleaseOperationObjects();
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 115);
    }
    CSectorImage* sector = WriterOfKind(header.kind);
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    // the incremental image's blocks get digests whether or not its parent has them
    if ((status = MakeCoders(encryption, compression, password, kBlockDigestChecksum)) != native::STATUS_SUCCESS)
        return status;
    status = fileAccess.CreateImageFile(deviceKind, path, &targetFileDevice);
    if (status != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return status;
    }
    status = sector->CreateIncrementalImage(fileAccess.GetImageFileDevice(), parameter, header, checksumObject,
        encryptionObject, compressionObject, targetFileDevice, &deviceFactory, &compressionFactory, &encryptionFactory,
        storage, passwords, comment, SplitSizeBytes(splitMiB), liveVolume);
    if (status != native::STATUS_SUCCESS)
        DeleteFailedWrite(path, deviceKind);
    ReleaseOperationObjects();
    return status;
}

// Reports any rejected password as STATUS_UNSUCCESSFUL, where OpenWithPassword would pass on the
// status of the check.
native::NTSTATUS CImageEngineLib::MountImage(
    uint16_t deviceKind, basement::CUString path, basement::CUString password, CBaseImageParameter* parameter)
{
    WipeOnReturn wipe { password };
    Prologue();
    native::NTSTATUS status = fileAccess.OpenImageHeader(deviceKind, path, &header);
    if (status != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return status;
    }
    if (AcceptImagePassword(header, path, password) != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return native::STATUS_UNSUCCESSFUL;
    }
    if (!parameter || parameter->GetKind() != header.kind) {
        ReleaseOperationObjects();
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    }
    CSectorImage* sector = WriterOfKind(header.kind);
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    status = sector->MountImage(
        fileAccess.GetImageFileDevice(), parameter, &deviceFactory, &compressionFactory, &encryptionFactory, passwords);
    ReleaseOperationObjects();
    return status;
}

// Needs no image file, writer or coder, only the mount driver, which finds each disk by the number
// kept in its CDrive.
native::NTSTATUS CImageEngineLib::UnmountImages(std::vector<storage::CDrive*> drives)
{
    Prologue();
    CMountDriver driver;
    native::NTSTATUS status = driver.Open();
    if (status != native::STATUS_SUCCESS) {
        ReleaseOperationObjects();
        return status;
    }
    // Null entries are skipped; with an empty list the driver is only opened and closed.
    for (storage::CDrive* drive : drives)
        if (drive)
            status = driver.ReleaseDisk(drive->virtualDiskNumber);
    driver.Close();
    ReleaseOperationObjects();
    return status;
}

// Copies without an image file: there is no header to read, so the caller names the kind and the
// parameter has to match it, and neither coders nor devices are made here.
native::NTSTATUS CImageEngineLib::CopyDrives(uint16_t kind, CBaseImageParameter* parameter, int32_t liveVolume)
{
    Prologue();
    if (!parameter || parameter->GetKind() != kind) {
        ReleaseOperationObjects();
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    }
    CSectorImage* sector = WriterOfKind(kind);
    if (!sector)
        return native::STATUS_UNSUCCESSFUL;
    const native::NTSTATUS status = sector->CopyDrives(parameter, storage, liveVolume);
    ReleaseOperationObjects();
    return status;
}

// Takes no password itself but uses offeredPassword if one is set. An offered password that does
// not fit is no failure of the validation: the error record is reset and the reader goes on
// without it.
native::NTSTATUS CImageEngineLib::ValidateImage(
    uint16_t deviceKind, basement::CUString path, int32_t openByName, std::vector<uint32_t> objects)
{
    Prologue();
    native::NTSTATUS status = OpenReader(deviceKind, path);
    if (status != native::STATUS_SUCCESS)
        return status;
    // a password the caller holds for the image stands for the first answer to its request
    if (!offeredPassword.IsEmpty() && AcceptImagePassword(header, path, offeredPassword) != native::STATUS_SUCCESS)
        basement::CErrorInformation::GetInstance().Reset();
    // Has to come before Validate, so that the reader has the factory and the passwords when it
    // meets encrypted data.
    reader->OfferKeys(&encryptionFactory, passwords);
    status = reader->Validate(
        fileAccess.GetImageFileDevice(), &deviceFactory, &compressionFactory, openByName != 0, objects);
    ReleaseOperationObjects();
    return status;
}

// Carries the password to ValidateImage in a member of its own, because the Prologue run there
// empties the password map.
native::NTSTATUS CImageEngineLib::ValidateImageWithPassword(uint16_t deviceKind, basement::CUString path,
    int32_t openByName, std::vector<uint32_t> objects, basement::CUString password)
{
    WipeOnReturn wipe { password };
    offeredPassword = password;
    const native::NTSTATUS status = ValidateImage(deviceKind, path, openByName, std::move(objects));
    WipeText(offeredPassword);
    // Wiping leaves the length unchanged, so the text is also replaced by an empty one; otherwise
    // the next plain ValidateImage would offer a string of zeros.
    offeredPassword = basement::CUString();
    return status;
}

// The information is cleared before the image is opened, so after a failed opening the caller
// finds it empty and not filled from an earlier image.
native::NTSTATUS CImageEngineLib::GetImageInformation(
    uint16_t deviceKind, basement::CUString path, CImageInformation* information)
{
    Prologue();
    if (information)
        information->Clear();
    native::NTSTATUS status = OpenReader(deviceKind, path);
    if (status != native::STATUS_SUCCESS)
        return status;
    status = reader->FillImageInformation(
        fileAccess.GetImageFileDevice(), &deviceFactory, &compressionFactory, information);
    ReleaseOperationObjects();
    return status;
}

// Reads just the header and needs no password. The result is written only on success; after a
// failure the caller's variable keeps its old value.
native::NTSTATUS CImageEngineLib::IsImageEncrypted(uint16_t deviceKind, basement::CUString path, int32_t* encrypted)
{
    Prologue();
    if (!encrypted) {
        ReleaseOperationObjects();
        return native::STATUS_INVALID_PARAMETER;
    }
    const native::NTSTATUS status = fileAccess.OpenImageHeader(deviceKind, path, &header);
    if (status == native::STATUS_SUCCESS)
        *encrypted = header.encryption != 0 ? 1 : 0;
    ReleaseOperationObjects();
    return status;
}

// Only tests the password and stores nothing, so it calls the header check directly. An image
// without encryption gives success for any password.
native::NTSTATUS CImageEngineLib::CheckImagePassword(
    uint16_t deviceKind, basement::CUString path, basement::CUString password)
{
    Prologue();
    native::NTSTATUS status = fileAccess.OpenImageHeader(deviceKind, path, &header);
    if (status == native::STATUS_SUCCESS && header.encryption != 0)
        status = CheckPasswordAgainstHeader(password, &header);
    WipeText(password);
    ReleaseOperationObjects();
    return status;
}

// Does not run Prologue, so the objects and the cancel state of the engine stay as they are. The
// caller gets the object and gives it back through ReleaseImageParameter; on failure the out
// pointer is not written.
native::NTSTATUS CImageEngineLib::CreateImageParameter(uint16_t kind, CBaseImageParameter** out)
{
    basement::CErrorInformation::GetInstance().Reset();
    if (!initialized)
        Initialize(nullptr);
    if (!out || kind == 0)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 4);
    CBaseImageParameter* parameter = imageParameterFactory.Create(kind);
    if (!parameter)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 128);
    *out = parameter;
    return native::STATUS_SUCCESS;
}

// Sets the caller's pointer to null after destroying the object, so a repeated call with the same
// variable is refused with code 4 and destroys nothing twice.
native::NTSTATUS CImageEngineLib::ReleaseImageParameter(CBaseImageParameter** parameter)
{
    basement::CErrorInformation::GetInstance().Reset();
    if (!initialized)
        Initialize(nullptr);
    if (!parameter || !*parameter)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, 4);
    imageParameterFactory.Destroy(*parameter);
    *parameter = nullptr;
    return native::STATUS_SUCCESS;
}

namespace {

// The short form of Prologue for calls that only use storage: it releases no operation objects and
// registers nothing.
void ResetRecordAndCancel()
{
    basement::CErrorInformation::GetInstance().Reset();
    basement::CCommuncation::GetInstance().ResetCancel();
}

} // namespace

native::NTSTATUS CImageEngineLib::WipeArea(
    storage::CDrive* drive, storage::CVolume* volume, storage::CRegion* region, uint8_t fill)
{
    ResetRecordAndCancel();
    return storage->WipeArea(drive, volume, region, fill);
}

// The reference comes from storage, which is deleted with the engine, so it must not be kept
// beyond the engine's life.
storage::DriveList& CImageEngineLib::GetDrives(bool refresh)
{
    ResetRecordAndCancel();
    return storage->GetDrives(refresh);
}

void CImageEngineLib::GetFreeDriveLetters(storage::LetterList& letters)
{
    ResetRecordAndCancel();
    storage->GetFreeDriveLetters(letters);
}

// This lookup and the four after it leave the error record and the cancel state alone, so they can
// be used between a failed operation and the reading of its error.
bool CImageEngineLib::FindVolumeByDeviceName(storage::CVolume** out, basement::CUString deviceName)
{
    return storage->FindVolumeByDeviceName(out, deviceName);
}

bool CImageEngineLib::FindVolumeByDriveLetter(storage::CVolume** out, uint16_t letter)
{
    return storage->FindVolumeByDriveLetter(out, letter);
}

bool CImageEngineLib::FindDriveByNumber(storage::CDrive** out, uint32_t diskNumber)
{
    return storage->FindDriveByNumber(out, diskNumber);
}

bool CImageEngineLib::FindDriveByName(storage::CDrive** out, basement::CUString name)
{
    return storage->FindDriveByName(out, name);
}

bool CImageEngineLib::FindRegionOnDrive(storage::CRegion** out, uint32_t diskNumber, uint64_t start)
{
    return storage->FindRegionOnDrive(out, diskNumber, start);
}

bool CImageEngineLib::FindRegionOnDriveByName(storage::CRegion** out, basement::CUString driveName, uint64_t start)
{
    return storage->FindRegionOnDriveByName(out, driveName, start);
}

native::NTSTATUS CImageEngineLib::CheckVolume(storage::CVolume* volume, bool a, bool b, bool c, bool d)
{
    ResetRecordAndCancel();
    return storage->CheckVolume(volume, a, b, c, d);
}

namespace {

// Built on first use, so the name is ready even if RegisterLocalEngine runs while other static
// objects are still being initialized.
const basement::CUString& LocalEngineName()
{
    static const basement::CUString name(u"local engine");
    return name;
}

CImageEngine* CreateLocalEngine(basement::AllocateFunction allocateFn)
{
    return basement::CreateObject<CImageEngine, CImageEngineLib>(allocateFn);
}

basement::CInterfaceParameter* CreateLocalEngineParameter(basement::AllocateFunction allocateFn)
{
    return basement::CreateObject<basement::CInterfaceParameter, CImageEngineParameter>(allocateFn);
}

} // namespace

// Has to run before CImageEngine::GetInstance is asked for the local type, because that call
// creates the engine through the entry made here. Registering stores only the two create
// functions; no engine is constructed yet.
bool RegisterLocalEngine()
{
    auto& statics = CImageEngine::CStaticMember::GetInstance();
    const native::UNICODE_STRING name = LocalEngineName().AsUnicodeString();
    statics.GetEngineFactory().Register(basement::InterfaceTypeLocal, name, &CreateLocalEngine);
    return statics.GetParameterFactory().Register(basement::InterfaceTypeLocal, name, &CreateLocalEngineParameter);
}

} // namespace image
