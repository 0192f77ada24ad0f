#pragma once
// What a plug-in writes into the registry when it is registered, and takes away again: a
// list of keys, each kept (created when missing, never removed), replaced (deleted with
// everything below before it is written, removed on unregistration) or plain (written,
// removed on unregistration), with its unnamed value and named string values.
#include "platform/shellext/ShellApi.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shellext {

struct RegistrarKey
{
    enum Mark { Plain, Kept, Replaced };
    HKEY root = registry::HKEY_CLASSES_ROOT;
    std::u16string path; // below root; its parents come earlier in the list
    Mark mark = Plain;
    std::optional<std::u16string> value; // the unnamed value
    std::vector<std::pair<std::u16string, std::u16string>> values;
};

// Writes the keys in order; S_OK, or SELFREG_E_CLASS when one cannot be written.
HRESULT RegistrarRegister(const std::vector<RegistrarKey>& keys);
// Removes what registration wrote, last key first (kept keys and their values stay).
HRESULT RegistrarUnregister(const std::vector<RegistrarKey>& keys);

// The Approved value of a class: HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell
// Extensions\Approved, name the class id in braces. E_ACCESSDENIED when the key cannot be
// opened for setting values (it is created when missing) or the value cannot be written.
inline constexpr const char16_t* kApprovedKey
    = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
HRESULT WriteApprovedValue(const std::u16string& clsid, const std::u16string& description);
void DeleteApprovedValue(const std::u16string& clsid);

// deletes a key with everything below it; the registry result
long DeleteKeyTree(HKEY root, const std::u16string& path);

} // namespace shellext
