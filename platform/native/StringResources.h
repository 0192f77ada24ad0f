#pragma once
// String tables of modules, in place of the resource sections that message texts are
// loaded from. A module is named by its file name; the empty name is the program itself.
#include "platform/native/NtTypes.h"

#include <map>
#include <string>

namespace native {

// Registers (or replaces) the string table of a module.
void RegisterStringTable(const std::u16string& moduleName, std::map<uint32_t, std::u16string> table);
void UnregisterStringTable(const std::u16string& moduleName);
// true when a module of that name has a string table
bool HasModule(const std::u16string& moduleName);
// Loads string id of the module into buffer (at most capacity-1 characters and a terminator).
// Result: characters copied; 0 with *found false when the module or id does not exist.
int LoadStringW(const std::u16string& moduleName, uint32_t id, WCHAR* buffer, int capacity, bool* found);

} // namespace native
