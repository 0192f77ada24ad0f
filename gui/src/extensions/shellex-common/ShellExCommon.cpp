/*
 * Holds the shared work of the shell plug-ins: building and writing their registration keys,
 * reading dropped file names, testing whether a drive belongs to a mounted image, starting the
 * main program with administrator rights, and holding the resource library while an object lives.
 * The key builders only fill lists; nothing is written until RegisterServer passes such a list on.
 * Module state sits in one object reached through ThisModule, which the resource holders update as
 * they come and go.
 */
#include "gui/src/extensions/shellex-common/ShellExCommon.h"

#include "gui/src/image/CMountDriver.h"
#include "platform/imgmount/Identify.h"
#include "platform/imgmount/VirtualDiskVolumes.h"
#include "platform/shellext/ImageDrive.h"
#include "platform/shellext/Spawn.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace shellex {

GUID ClassId(const char16_t* clsid)
{
    GUID id;
    GuidFromString(ToUtf8(clsid), &id);
    return id;
}

std::string OwnModulePath(const void* address)
{
    return ModulePathOf(address);
}

ShellExModule& ThisModule()
{
    // Built on the first call, which the language makes safe against concurrent callers, and
    // shared by all later ones.
    static ShellExModule module;
    return module;
}

std::string ThisModulePath()
{
    // The address of a function compiled into this plug-in leads to the plug-in's own file, not to
    // the file manager that loaded it.
    return OwnModulePath(reinterpret_cast<const void*>(&ThisModule));
}

RegistrarKey Key(std::u16string path, RegistrarKey::Mark mark, std::optional<std::u16string> value, HKEY root)
{
    RegistrarKey k;
    k.root = root;
    k.path = std::move(path);
    k.mark = mark;
    k.value = std::move(value);
    return k;
}

RegistrarKey ClassKey(const char16_t* clsid, const char16_t* name)
{
    return Key(std::u16string(u"CLSID\\") + clsid, RegistrarKey::Replaced, name);
}

std::vector<RegistrarKey> ServerKeys(const char16_t* clsid, const std::u16string& modulePath)
{
    // Built by hand because Key has no parameter for named values such as ThreadingModel.
    RegistrarKey server;
    server.path = std::u16string(u"CLSID\\") + clsid + u"\\InprocServer32";
    server.value = modulePath;
    server.values = { { u"ThreadingModel", u"Apartment" } };
    return { server };
}

std::vector<RegistrarKey> ClassKeys(const char16_t* clsid, const char16_t* name)
{
    // Parents come before children: "CLSID", then the class key, then its InprocServer32. "CLSID"
    // is marked kept because other registered classes live below it too.
    std::vector<RegistrarKey> keys = { Key(u"CLSID", RegistrarKey::Kept), ClassKey(clsid, name) };
    for (RegistrarKey& k : ServerKeys(clsid, FromUtf8(ThisModulePath())))
        keys.push_back(std::move(k));
    return keys;
}

// The parts "a" and "b" add the keys "a" and "a\b" and return "a\b". An empty list adds nothing
// and returns an empty path.
std::u16string AppendKeptPath(std::vector<RegistrarKey>& keys, std::initializer_list<const char16_t*> parts, HKEY root)
{
    std::u16string path;
    for (const char16_t* part : parts) {
        path += path.empty() ? std::u16string(part) : u'\\' + std::u16string(part);
        keys.push_back(Key(path, RegistrarKey::Kept, std::nullopt, root));
    }
    return path;
}

std::vector<RegistrarKey> ImageTypeKeys()
{
    return { Key(kImageExtension, RegistrarKey::Kept, kImageFileType), Key(kImageFileType, RegistrarKey::Kept),
        Key(std::u16string(kImageFileType) + u"\\ShellEx", RegistrarKey::Kept) };
}

HRESULT RegisterServer(const char16_t* clsid, const char16_t* approved, const std::vector<RegistrarKey>& keys)
{
    // The Approved value goes first, so a failure here returns before any key is written.
    if (approved) {
        const HRESULT hr = WriteApprovedValue(clsid, approved);
        if (FAILED(hr))
            return hr;
    }
    return RegistrarRegister(keys);
}

HRESULT UnregisterServer(const char16_t* clsid, bool approved, const std::vector<RegistrarKey>& keys)
{
    // The result is dropped on purpose, so that the keys are removed even when this value cannot
    // be.
    if (approved)
        DeleteApprovedValue(clsid);
    return RegistrarUnregister(keys);
}

HRESULT DroppedNames(IDataObject* data, std::vector<std::u16string>* names)
{
    if (!data)
        return E_INVALIDARG;
    FORMATETC format;
    format.cfFormat = CF_HDROP;
    STGMEDIUM medium;
    // Once GetData has succeeded the medium belongs to this function, so each later way out has to
    // release it. The caller's list stays untouched on failure, as it is cleared only after the
    // lock succeeds.
    if (FAILED(data->GetData(&format, &medium)))
        return E_INVALIDARG;
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (!drop) {
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    names->clear();
    for (UINT i = 0; i < count; ++i) {
        WCHAR buffer[kMaxPath];
        // A name that cannot be read still takes its place as an empty entry, so positions keep
        // matching the selection.
        names->emplace_back(DragQueryFileW(drop, i, buffer, kMaxPath) > 0 ? buffer : u"");
    }
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return S_OK;
}

HRESULT FirstDroppedName(IDataObject* data, std::u16string* name)
{
    std::vector<std::u16string> names;
    if (FAILED(DroppedNames(data, &names)) || names.empty() || names.front().empty())
        return E_INVALIDARG;
    *name = names.front();
    return S_OK;
}

bool IsImageDrive(const std::u16string& drive)
{
    // The text is checked first, so anything but a drive letter is turned down before a probe or a
    // device is involved.
    if (!IsDriveText(drive))
        return false;
    // A probe that has been set replaces the real test entirely, and the volume support below is
    // then not installed.
    if (const ImageDriveProbe probe = CurrentImageDriveProbe())
        return probe(drive);
    // drive letters reach the volumes of the mount service's virtual disks, and their
    // handles answer the driver's query, as in the program
    static std::once_flag installed;
    // Installed on the first real query only; concurrent callers wait here until both
    // installations are done.
    std::call_once(installed, [] {
        imgmount::InstallVirtualDiskVolumes();
        imgmount::InstallIdentify();
    });
    return image::CMountDriver::IsImageDrive(drive);
}

HRESULT StartProgram(const std::vector<std::string>& args)
{
    const std::u16string program = AppPathsProgram();
    if (program.empty())
        return E_ABORT;
    // the program reads and writes drives: it runs with administrator rights, asked for
    // through polkit when the file manager runs as a desktop user
    const int rc = SpawnAsAdministrator(ToUtf8(program), args);
    // ENOEXEC is taken to mean that pkexec is missing and is the one failure shown in a box. Other
    // failures go to stderr only, and the caller gets S_OK in either case.
    if (rc == ENOEXEC) {
        std::fprintf(
            stderr, "halvard plug-in: %s needs administrator rights and pkexec is missing\n", ToUtf8(program).c_str());
        MessageBoxW(nullptr, kNoElevationText, kNoElevationCaption, MB_OK | MB_ICONERROR);
    } else if (rc != 0) {
        std::fprintf(stderr, "halvard plug-in: %s cannot be started (errno %d)\n", ToUtf8(program).c_str(), rc);
    }
    return S_OK;
}

// Only the first "%s" is filled: "50%% of %s and %s" with "E:" gives "50% of E: and %s". The
// argument is not scanned itself, so a percent sign in it stays, as does a lone one at the end of
// the format.
std::u16string FormatOne(const std::u16string& format, const std::u16string& argument, size_t capacity)
{
    std::u16string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (format[i + 1] == u's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    // The capacity includes the terminator, so 4 cuts "abcdef" to "abc". Zero means no limit, and
    // testing for it first keeps the subtraction from wrapping around.
    if (capacity > 0 && out.size() > capacity - 1)
        out.resize(capacity - 1);
    return out;
}

ObjectResources::ObjectResources(UINT bitmapId)
{
    library_ = ResourceLibrary::Load(ThisModulePath());
    // Without the library the object still works, only with no bitmap and no texts from it.
    if (!library_)
        return;
    ThisModule().SetResourceInstance(library_);
    if (bitmapId)
        bitmap_ = LoadBitmapW(library_, bitmapId);
}

ObjectResources::~ObjectResources()
{
    if (!library_)
        return;
    // the module keeps no instance that is gone
    HINSTANCE expected = library_;
    // Clears the module's instance only if it is still this object's, since a later object may
    // have put its own there. The local copy is needed because a failed exchange overwrites it.
    // This happens before the release, so the module does not go on offering a library that this
    // object has given up.
    ThisModule().resourceInstance.compare_exchange_strong(expected, nullptr);
    ResourceLibrary::Release(library_, bitmap_);
}

HRESULT CopyCommandString(const std::u16string& text, UINT flags, char* name, UINT size)
{
    if (!name || size == 0)
        return E_INVALIDARG;
    if (flags & GCS_UNICODE) {
        CopyText(text, reinterpret_cast<WCHAR*>(name), size);
        return S_OK;
    }
    // the 8-bit form in Latin-1, the code page of the program's texts
    const QByteArray bytes = QString::fromStdU16String(text).toLatin1();
    // One byte is reserved for the terminator, so a size of 4 turns "Hallo" into "Hal". Size 0 was
    // refused above, which keeps the subtraction from wrapping.
    const size_t n = std::min<size_t>(static_cast<size_t>(bytes.size()), size - 1);
    std::copy_n(bytes.constData(), n, name);
    name[n] = 0;
    return S_OK;
}

} // namespace shellex
