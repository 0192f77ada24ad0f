/*
 * Carries out the Win32-style key and value calls on top of Store. A handle holds no tree node,
 * just a hive, a path and an access mask, so a call that works on a key walks the path again
 * inside a Store::read or Store::modify callback and answers ERROR_FILE_NOT_FOUND when the key has
 * gone in the meantime. Callbacks that alter the tree set *changed, and Store writes the hive file
 * when they also return 0. Handles from open and create are heap objects that RegCloseKey frees,
 * while the predefined ones are static.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/Hive.h"
#include "platform/registry/Store.h"

#include <cstring>
#include <string>
#include <vector>

namespace registry {

// Names a key by path, not by pointer, because Store may replace the whole tree when the hive file
// changes, which would leave a stored Key* dangling.
struct KeyObject
{
    Root root;
    std::vector<std::u16string> path; // from the hive's root
    // The rights asked for at open or create time, less the two view flags. Later calls on the
    // handle test them.
    REGSAM access;
    bool predefined;
};

namespace {

KeyObject gClassesRoot { Root::LocalMachine, { u"SOFTWARE", u"Classes" }, KEY_ALL_ACCESS, true };
KeyObject gCurrentUser { Root::CurrentUser, {}, KEY_ALL_ACCESS, true };
KeyObject gLocalMachine { Root::LocalMachine, {}, KEY_ALL_ACCESS, true };
KeyObject gUsers { Root::Users, {}, KEY_ALL_ACCESS, true };
KeyObject gCurrentConfig { Root::CurrentConfig, {}, KEY_ALL_ACCESS, true };

std::u16string text(const char16_t* s)
{
    return s ? std::u16string(s) : std::u16string();
}

// splits "A\B\C" (leading, trailing and doubled separators are ignored)
bool splitPath(const char16_t* sub, std::vector<std::u16string>& parts)
{
    std::u16string s = text(sub);
    size_t start = 0;
    // The bound is <= so that the empty part after a trailing separator still gets its pass: for
    // "A\" (size 2) start goes 0, 2, 3 and just A is kept.
    while (start <= s.size()) {
        size_t end = s.find(u'\\', start);
        if (end == std::u16string::npos)
            end = s.size();
        std::u16string part = s.substr(start, end - start);
        if (!part.empty()) {
            for (char16_t c : part) {
                if (c == 0 || c == u'\n' || c == u'\r')
                    return false;
            }
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

// An empty path gives root itself and a missing name gives null. The pointer must not outlive the
// Store callback that supplied root, as a later reload destroys the tree.
const Key* walk(const Key& root, const std::vector<std::u16string>& path)
{
    const Key* k = &root;
    for (const auto& p : path) {
        k = k->find(p);
        if (!k)
            return nullptr;
    }
    return k;
}

Key* walk(Key& root, const std::vector<std::u16string>& path)
{
    return const_cast<Key*>(walk(static_cast<const Key&>(root), path));
}

bool valid(HKEY k)
{
    return k != nullptr;
}

} // namespace

const HKEY HKEY_CLASSES_ROOT = &gClassesRoot;
const HKEY HKEY_CURRENT_USER = &gCurrentUser;
const HKEY HKEY_LOCAL_MACHINE = &gLocalMachine;
const HKEY HKEY_USERS = &gUsers;
const HKEY HKEY_CURRENT_CONFIG = &gCurrentConfig;

LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD, REGSAM access, HKEY* result)
{
    if (!valid(key) || !result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string> parts;
    if (!splitPath(subKey, parts))
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::u16string> full = key->path;
    full.insert(full.end(), parts.begin(), parts.end());
    // Collects the names as the tree stores them, so opening SOFTWARE\tern where the hive has
    // Software\Tern puts the latter in the handle.
    std::vector<std::u16string> actual;
    LONG r = Store::read(key->root, [&](const Key& root) -> long {
        const Key* k = &root;
        for (const auto& p : full) {
            k = k->find(p);
            if (!k)
                return ERROR_FILE_NOT_FOUND;
            actual.push_back(k->name);
        }
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS)
        return r;
    *result = new KeyObject { key->root, std::move(actual), access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), false };
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD, const char16_t*, DWORD, REGSAM access, const void*,
    HKEY* result, DWORD* disposition)
{
    if (!valid(key) || !result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string> parts;
    if (!splitPath(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    // a predefined root's own path (HKEY_CLASSES_ROOT) is created with the first key below it
    std::vector<std::u16string> full = key->predefined ? std::vector<std::u16string> {} : key->path;
    // For HKEY_CLASSES_ROOT and "X" this gives full = {} and parts = {SOFTWARE, Classes, X}, so
    // the loop below makes missing base keys too. The other roots have an empty path and insert
    // nothing.
    if (key->predefined)
        parts.insert(parts.begin(), key->path.begin(), key->path.end());
    std::vector<std::u16string> actual;
    bool created = false;
    // opening the key itself needs no right; creating below it needs KEY_CREATE_SUB_KEY
    LONG r = Store::modify(key->root, [&](Key& root, bool* changed) -> long {
        Key* k = walk(root, full);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        // keep the stored case of the base path
        actual.clear();
        // The walk above has just found this path in the same tree, so find() cannot give null
        // here.
        for (const Key* w = &root; const auto& p : full) {
            w = w->find(p);
            actual.push_back(w->name);
        }
        for (const auto& p : parts) {
            Key* next = k->find(p);
            if (!next) {
                // Every part is judged by the same mask, so a refusal comes at the first missing
                // name, before anything has been added to the tree.
                if (!(key->access & KEY_CREATE_SUB_KEY))
                    return ERROR_ACCESS_DENIED;
                auto nk = std::make_unique<Key>();
                nk->name = p;
                // Taken before the move, since nk is null once the map owns the key.
                next = nk.get();
                k->subkeys.emplace(p, std::move(nk));
                created = true;
                *changed = true;
            }
            actual.push_back(next->name);
            k = next;
        }
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS)
        return r;
    // One new key on the way is enough: with "A\B" where A exists, B is made and the answer is
    // REG_CREATED_NEW_KEY. The same call again changes nothing and writes no file.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new KeyObject { key->root, std::move(actual), access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), false };
    return ERROR_SUCCESS;
}

// With neither data nor dataSize this tests that the value exists, with dataSize alone it reports
// the length in bytes, and with both it copies the bytes exactly as stored, adding no terminator
// to strings.
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::u16string name = text(valueName);
    return Store::read(key->root, [&](const Key& root) -> long {
        const Key* k = walk(root, key->path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        auto it = k->values.find(name);
        if (it == k->values.end())
            return ERROR_FILE_NOT_FOUND;
        const Value& v = it->second;
        if (type)
            *type = v.type;
        if (!dataSize)
            return ERROR_SUCCESS;
        // The buffer size must be saved before *dataSize is overwritten with the needed length.
        // With 5 stored bytes and a 2-byte buffer, have is 2, *dataSize becomes 5 and nothing is
        // copied.
        DWORD have = *dataSize;
        *dataSize = DWORD(v.data.size());
        if (!data)
            return ERROR_SUCCESS;
        if (have < v.data.size())
            return ERROR_MORE_DATA;
        // The data() of an empty vector may be null, which memcpy must not be given even for
        // length 0.
        if (!v.data.empty())
            std::memcpy(data, v.data.data(), v.data.size());
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    Value v;
    v.name = text(valueName);
    v.type = type;
    if (dataSize)
        v.data.assign(data, data + dataSize);
    return Store::modify(key->root, [&](Key& root, bool* changed) -> long {
        Key* k = walk(root, key->path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        auto it = k->values.find(v.name);
        if (it != k->values.end()) {
            // keep the stored case of the name
            v.name = it->second.name;
            // Leaves *changed false, so setting an equal value again does not rewrite the hive
            // file.
            if (it->second.type == v.type && it->second.data == v.data)
                return ERROR_SUCCESS;
            it->second = v;
        } else {
            k->values.emplace(v.name, v);
        }
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, const char16_t* valueName)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::u16string name = text(valueName);
    return Store::modify(key->root, [&](Key& root, bool* changed) -> long {
        Key* k = walk(root, key->path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (k->values.erase(name) == 0)
            return ERROR_FILE_NOT_FOUND;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// The key has to be erased from its parent's map, so the path is split there: "A\B\C" on a handle
// at X removes C from X\A\B.
LONG RegDeleteKeyW(HKEY key, const char16_t* subKey)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> parts;
    // An empty path would mean the handle's own key. Refusing it also keeps parts.end() - 1 and
    // parts.back() valid below.
    if (!splitPath(subKey, parts) || parts.empty())
        return ERROR_INVALID_PARAMETER;
    return Store::modify(key->root, [&](Key& root, bool* changed) -> long {
        std::vector<std::u16string> parent = key->path;
        parent.insert(parent.end(), parts.begin(), parts.end() - 1);
        Key* p = walk(root, parent);
        if (!p)
            return ERROR_FILE_NOT_FOUND;
        Key* k = p->find(parts.back());
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (!k->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        p->subkeys.erase(parts.back());
        *changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {
// copies name with terminator; size in characters without terminator
LONG putName(const std::u16string& n, char16_t* buf, DWORD* size)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    // The terminator needs room but is left out of the size given back: "Alpha" needs *size of at
    // least 6 and returns 5. After ERROR_MORE_DATA a caller must therefore add 1 before trying
    // again.
    if (!buf || *size < n.size() + 1) {
        *size = DWORD(n.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, n.data(), n.size() * sizeof(char16_t));
    buf[n.size()] = 0;
    *size = DWORD(n.size());
    return ERROR_SUCCESS;
}
} // namespace

// index is a position in the map's sorted order at the time of the call. Adding or removing a key
// between calls shifts the ones after it, so deleting while counting upwards skips entries.
LONG RegEnumKeyExW(
    HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD*, char16_t* keyClass, DWORD* classSize, void*)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    return Store::read(key->root, [&](const Key& root) -> long {
        const Key* k = walk(root, key->path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (index >= k->subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = k->subkeys.begin();
        std::advance(it, index);
        // Hives keep no class for a key, so it is given back as an empty string.
        if (keyClass && classSize && *classSize > 0)
            keyClass[0] = 0;
        if (classSize)
            *classSize = 0;
        return putName(it->second->name, name, nameSize);
    });
}

LONG RegEnumValueW(
    HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    return Store::read(key->root, [&](const Key& root) -> long {
        const Key* k = walk(root, key->path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (index >= k->values.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = k->values.begin();
        std::advance(it, index);
        const Value& v = it->second;
        // If the name does not fit, type and data stay untouched. When the data buffer is the one
        // too small, name and type have already been filled in.
        LONG r = putName(v.name, name, nameSize);
        if (r != ERROR_SUCCESS)
            return r;
        if (type)
            *type = v.type;
        if (dataSize) {
            DWORD have = *dataSize;
            *dataSize = DWORD(v.data.size());
            if (data) {
                if (have < v.data.size())
                    return ERROR_MORE_DATA;
                if (!v.data.empty())
                    std::memcpy(data, v.data.data(), v.data.size());
            }
        }
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key)
{
    if (!valid(key))
        return ERROR_INVALID_HANDLE;
    // Closing a predefined root is accepted and does nothing, as those objects are static.
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

} // namespace registry
