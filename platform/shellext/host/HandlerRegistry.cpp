/*
 * Finds the handler classes the registry names for an item and turns a class id into a live
 * object. An item leads to a base key, Drive or the file type of its extension, and the handler
 * subkeys below it yield class ids. CreateHandler follows a class id to its library path, has the
 * file's place, owner and mode checked, loads it and asks its class factory for the wanted
 * interface. When a step of that second path fails, the result code comes with a readable reason
 * in why.
 */
#include "platform/shellext/host/HandlerRegistry.h"

#include "platform/registry/Registry.h"
#include "platform/shellext/ImageDrive.h"
#include "platform/shellext/Registrar.h"
#include "platform/shellext/Resources.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

#ifndef HALVARD_LIBDIR
#define HALVARD_LIBDIR "/usr/lib"
#endif

namespace shellhost {

using namespace shellext;

namespace {

constexpr const char16_t* kOverlayKey
    = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

// Reads a text value, the unnamed one when name is null, in two calls: the first gives type and
// size, the second the data. A missing key or value, a type other than REG_SZ and an empty text
// all give an empty string, so callers cannot tell them apart.
std::u16string ReadDefault(HKEY root, const std::u16string& path, const char16_t* name = nullptr)
{
    HKEY key = nullptr;
    if (registry::RegOpenKeyExW(root, path.c_str(), 0, registry::KEY_QUERY_VALUE, &key) != registry::ERROR_SUCCESS)
        return {};
    registry::DWORD type = 0;
    registry::DWORD size = 0;
    std::u16string text;
    if (registry::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == registry::ERROR_SUCCESS
        && type == registry::REG_SZ) {
        // The size is in bytes: 10 bytes are 5 characters, and the buffer gets 6. The extra zero
        // ends the text even when it was stored without a terminator.
        std::u16string buffer(size / 2 + 1, u'\0');
        if (registry::RegQueryValueExW(
                key, name, nullptr, &type, reinterpret_cast<registry::BYTE*>(buffer.data()), &size)
            == registry::ERROR_SUCCESS)
            text = buffer.c_str();
    }
    registry::RegCloseKey(key);
    return text;
}

std::vector<std::u16string> SubKeys(HKEY root, const std::u16string& path)
{
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (registry::RegOpenKeyExW(root, path.c_str(), 0, registry::KEY_READ, &key) != registry::ERROR_SUCCESS)
        return names;
    for (registry::DWORD i = 0;; ++i) {
        char16_t name[256];
        // The size goes in as the capacity and is then used as the length of the name, so it must
        // be set anew in each round.
        registry::DWORD size = 256;
        // Any failure ends the loop, not just the end of the list; the names read so far are kept.
        if (registry::RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != registry::ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    registry::RegCloseKey(key);
    return names;
}

// a handler key is named by its class id, or holds it as its unnamed value
std::u16string ClsidOfHandlerKey(HKEY root, const std::u16string& parent, const std::u16string& name)
{
    if (GuidFromString(ToUtf8(name), nullptr))
        return name;
    const std::u16string value = ReadDefault(root, parent + u'\\' + name);
    return GuidFromString(ToUtf8(value), nullptr) ? value : std::u16string();
}

// Resolves links and ".." parts. realpath fails for a path that does not exist, which shows here
// as an empty string.
std::string Canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Callers pass a path already resolved by Canonical, so the file examined is the one a link led
// to. The first failing test writes the reason.
bool SafeOwner(const std::string& path, bool wantDirectory, std::string* why)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        *why = path + " is not there";
        return false;
    }
    if (wantDirectory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        *why = path + (wantDirectory ? " is no folder" : " is no regular file");
        return false;
    }
    if (st.st_uid != 0) {
        *why = path + " is not owned by root";
        return false;
    }
    // Mode 0755 passes, while 0775 has the group's write bit and is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = path + " is writable by group or others";
        return false;
    }
    return true;
}

} // namespace

std::string PluginFolder()
{
    const char* moved = std::getenv("HALVARD_SHELLEXT_DIR");
    // A variable that is set but empty counts as not set.
    if (moved && *moved)
        return moved;
    return std::string(HALVARD_LIBDIR) + "/halvard/shellext";
}

std::u16string FileTypeOf(const std::u16string& extension)
{
    return ReadDefault(registry::HKEY_CLASSES_ROOT, extension);
}

bool IsApproved(const std::u16string& clsid)
{
    HKEY key = nullptr;
    if (registry::RegOpenKeyExW(registry::HKEY_LOCAL_MACHINE, kApprovedKey, 0, registry::KEY_QUERY_VALUE, &key)
        != registry::ERROR_SUCCESS)
        return false;
    registry::DWORD type = 0;
    // The class id is the name of the value; its type and data play no part, so an empty value
    // approves a class too.
    const bool found
        = registry::RegQueryValueExW(key, clsid.c_str(), nullptr, &type, nullptr, nullptr) == registry::ERROR_SUCCESS;
    registry::RegCloseKey(key);
    return found;
}

std::vector<std::u16string> HandlersOf(const std::u16string& item, HandlerKind kind)
{
    std::u16string base;
    if (IsDriveText(item)) {
        base = u"Drive";
    } else {
        const size_t slash = item.rfind(u'/');
        const size_t dot = item.rfind(u'.');
        // The last dot must come after the last slash. "/a.d/file" has its dot in a folder name
        // and gets no handlers, while "/a/b.kzi" goes on with ".kzi", dot included, as the key
        // name.
        if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
            return {};
        base = FileTypeOf(item.substr(dot));
        if (base.empty())
            return {};
    }
    const std::u16string parent = base + u"\\ShellEx\\"
        + (kind == HandlerKind::ContextMenu ? u"ContextMenuHandlers" : u"PropertySheetHandlers");
    std::vector<std::u16string> clsids;
    for (const std::u16string& name : SubKeys(registry::HKEY_CLASSES_ROOT, parent)) {
        const std::u16string clsid = ClsidOfHandlerKey(registry::HKEY_CLASSES_ROOT, parent, name);
        if (!clsid.empty() && IsApproved(clsid))
            clsids.push_back(clsid);
    }
    return clsids;
}

// The identifiers belong to the machine and not to a file type, so no item is needed; the approved
// list is not consulted here.
std::vector<std::u16string> OverlayHandlers()
{
    std::vector<std::u16string> clsids;
    for (const std::u16string& name : SubKeys(registry::HKEY_LOCAL_MACHINE, kOverlayKey)) {
        const std::u16string clsid = ClsidOfHandlerKey(registry::HKEY_LOCAL_MACHINE, kOverlayKey, name);
        if (!clsid.empty())
            clsids.push_back(clsid);
    }
    return clsids;
}

std::string LibraryOf(const std::u16string& clsid)
{
    return ToUtf8(ReadDefault(registry::HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32"));
}

bool IsTrustedLibrary(const std::string& path, std::string* why)
{
    std::string reason;
    // With a place of its own for the reason, the code below can write through why even when the
    // caller passed null.
    if (!why)
        why = &reason;
    const std::string folder = Canonical(PluginFolder());
    if (folder.empty()) {
        *why = "the plug-in folder " + PluginFolder() + " is not there";
        return false;
    }
    const std::string file = Canonical(path);
    if (file.empty()) {
        *why = path + " is not there";
        return false;
    }
    // The added slash keeps a neighbour such as "<folder>2/x.so" from matching, and the second
    // test refuses files in subfolders. Both sides are resolved, so a link inside the folder that
    // points elsewhere is judged by its target.
    if (file.rfind(folder + '/', 0) != 0 || file.find('/', folder.size() + 1) != std::string::npos) {
        *why = path + " does not lie in the plug-in folder " + folder;
        return false;
    }
    // The folder is checked as well, because whoever can write to it could replace the library in
    // it.
    return SafeOwner(folder, true, why) && SafeOwner(file, false, why);
}

bool LoadLibrary(const std::string& path, Library* out, std::string* why)
{
    if (!IsTrustedLibrary(path, why))
        return false;
    // RTLD_NOW makes unresolved symbols fail here instead of in a later call, and RTLD_LOCAL keeps
    // the plug-in's symbols from serving libraries loaded after it.
    void* handle = ::dlopen(Canonical(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        *why = error ? error : "cannot be loaded";
        return false;
    }
    out->handle = handle;
    out->path = path;
    return true;
}

void* Symbol(const Library& library, const char* name)
{
    return library.handle ? ::dlsym(library.handle, name) : nullptr;
}

HRESULT CreateHandler(const std::u16string& clsid, const IID& iid, void** object, std::string* why)
{
    *object = nullptr;
    GUID id;
    if (!GuidFromString(ToUtf8(clsid), &id)) {
        *why = "no class id: " + ToUtf8(clsid);
        return E_INVALIDARG;
    }
    const std::string path = LibraryOf(clsid);
    if (path.empty()) {
        *why = "class " + ToUtf8(clsid) + " names no library";
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    Library library;
    // This one code stands for a refused file and for a failed dlopen; why tells them apart.
    if (!LoadLibrary(path, &library, why))
        return E_ACCESSDENIED;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(Symbol(library, "DllGetClassObject"));
    if (!getClassObject) {
        *why = path + " exports no DllGetClassObject";
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(id, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A success code without a factory becomes E_FAIL, so the caller does not take it for a
    // created object.
    if (FAILED(hr) || !factory) {
        *why = "no class factory for " + ToUtf8(clsid) + ": " + ResultText(hr);
        return FAILED(hr) ? hr : E_FAIL;
    }
    hr = factory->CreateInstance(nullptr, iid, object);
    // The factory is needed for this one object only and is released whether or not the creation
    // worked. The library is not closed, so the object's code stays mapped.
    factory->Release();
    if (FAILED(hr))
        *why = "the class " + ToUtf8(clsid) + " does not answer: " + ResultText(hr);
    return hr;
}

} // namespace shellhost
