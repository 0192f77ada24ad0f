// Registration data of the plug-ins written into and taken out of the registry.
#include "platform/shellext/Registrar.h"

#include <algorithm>

namespace shellext {

namespace {

using registry::ERROR_SUCCESS;

// The size is in bytes: "abc" is written as 8 bytes, four characters of two bytes each. A null
// name writes the unnamed value of the key.
long SetString(HKEY key, const char16_t* name, const std::u16string& text)
{
    // with its terminator, as the registrar has always written strings
    return registry::RegSetValueExW(key, name, 0, registry::REG_SZ,
        reinterpret_cast<const registry::BYTE*>(text.c_str()),
        static_cast<registry::DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Splits at the last backslash: "A\B\C" gives the parent "A\B" and the leaf "C". A path of one
// part has an empty parent, which DeleteKeyTree takes to mean root itself.
std::u16string ParentOf(const std::u16string& path, std::u16string* leaf)
{
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) {
        *leaf = path;
        return {};
    }
    *leaf = path.substr(slash + 1);
    return path.substr(0, slash);
}

bool HasSubKeys(HKEY root, const std::u16string& path)
{
    HKEY key = nullptr;
    if (registry::RegOpenKeyExW(root, path.c_str(), 0, registry::KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // A key name has at most 255 characters, so 256 holds it with its terminator. Asking for index
    // 0 is enough to learn whether there is a subkey.
    char16_t name[256];
    registry::DWORD size = 256;
    const bool any = registry::RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    registry::RegCloseKey(key);
    return any;
}

} // namespace

long DeleteKeyTree(HKEY root, const std::u16string& path)
{
    HKEY key = nullptr;
    long rc = registry::RegOpenKeyExW(root, path.c_str(), 0, registry::KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The names are gathered before anything is deleted, because deleting during the enumeration
    // would shift the indexes and skip keys.
    std::vector<std::u16string> children;
    for (registry::DWORD i = 0;; ++i) {
        char16_t name[256];
        registry::DWORD size = 256;
        if (registry::RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(name, size);
    }
    registry::RegCloseKey(key);
    // RegDeleteKeyW refuses a key that has subkeys, so the children go first. The first failure
    // ends the work; siblings deleted before it stay deleted.
    for (const std::u16string& child : children) {
        rc = DeleteKeyTree(root, path + u'\\' + child);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    std::u16string leaf;
    const std::u16string parent = ParentOf(path, &leaf);
    HKEY parentKey = root;
    if (!parent.empty()
        && registry::RegOpenKeyExW(root, parent.c_str(), 0, registry::KEY_ALL_ACCESS, &parentKey) != ERROR_SUCCESS)
        return registry::ERROR_FILE_NOT_FOUND;
    rc = registry::RegDeleteKeyW(parentKey, leaf.c_str());
    // root belongs to the caller and must stay open; only a parent opened here is closed.
    if (parentKey != root)
        registry::RegCloseKey(parentKey);
    return rc;
}

HRESULT RegistrarRegister(const std::vector<RegistrarKey>& keys)
{
    for (const RegistrarKey& k : keys) {
        // The result is ignored because on a first registration there is no such key yet. The tree
        // must go before the key is created, or old values and subkeys would survive beside the
        // new ones.
        if (k.mark == RegistrarKey::Replaced)
            DeleteKeyTree(k.root, k.path);
        HKEY key = nullptr;
        // Opens the key when it exists and creates it otherwise, so kept keys take the same way
        // and have their values written too. A failure returns at once, with the keys before it
        // left in the registry.
        if (registry::RegCreateKeyExW(
                k.root, k.path.c_str(), 0, nullptr, 0, registry::KEY_ALL_ACCESS, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            return SELFREG_E_CLASS;
        long rc = ERROR_SUCCESS;
        if (k.value)
            rc = SetString(key, nullptr, *k.value);
        // After the first failure the remaining values are passed over, but the loop still ends at
        // RegCloseKey, so the handle is closed before the error is returned.
        for (const auto& [name, text] : k.values)
            if (rc == ERROR_SUCCESS)
                rc = SetString(key, name.c_str(), text);
        registry::RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT RegistrarUnregister(const std::vector<RegistrarKey>& keys)
{
    // children first; a plain key that still holds keys of others stays
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        // Going backwards, a plain subkey from the list is already gone when its parent is asked
        // for subkeys. Kept keys match neither branch and stay untouched.
        const RegistrarKey& k = *it;
        if (k.mark == RegistrarKey::Replaced) {
            DeleteKeyTree(k.root, k.path);
        } else if (k.mark == RegistrarKey::Plain) {
            HKEY key = nullptr;
            if (registry::RegOpenKeyExW(k.root, k.path.c_str(), 0, registry::KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
                continue;
            // The values are taken out one by one first, so that a key which stays for the sake of
            // its subkeys no longer carries what registration wrote.
            if (k.value)
                registry::RegDeleteValueW(key, nullptr);
            for (const auto& value : k.values)
                registry::RegDeleteValueW(key, value.first.c_str());
            registry::RegCloseKey(key);
            if (!HasSubKeys(k.root, k.path))
                DeleteKeyTree(k.root, k.path);
        }
    }
    // Keys that are missing or cannot be opened do not count as failure, so unregistering twice
    // succeeds as well.
    return S_OK;
}

HRESULT WriteApprovedValue(const std::u16string& clsid, const std::u16string& description)
{
    HKEY key = nullptr;
    // Asks for the right to set values and no more. HKEY_LOCAL_MACHINE is commonly writable for
    // administrators only, and each failure here is reported as E_ACCESSDENIED.
    if (registry::RegCreateKeyExW(
            registry::HKEY_LOCAL_MACHINE, kApprovedKey, 0, nullptr, 0, registry::KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return E_ACCESSDENIED;
    const long rc = SetString(key, clsid.c_str(), description);
    registry::RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : E_ACCESSDENIED;
}

void DeleteApprovedValue(const std::u16string& clsid)
{
    HKEY key = nullptr;
    // Opens without creating: when the Approved key is missing there is nothing to remove.
    if (registry::RegOpenKeyExW(registry::HKEY_LOCAL_MACHINE, kApprovedKey, 0, registry::KEY_SET_VALUE, &key)
        != ERROR_SUCCESS)
        return;
    registry::RegDeleteValueW(key, clsid.c_str());
    registry::RegCloseKey(key);
}

} // namespace shellext
