#pragma once
// The resource library of the plug-ins: the data file "selbrook" with the texts by id
// (first line "HALVARD-RESOURCES 1", then "id<TAB>text", "\n" "\t" "\\" escaped, UTF-8),
// and beside it the bitmaps and the overlay icon as PNG files named by id
// ("selbrook-140.png", "selbrook-icon0.png").
#include "platform/shellext/ShellApi.h"

#include <map>
#include <string>

namespace shellext {

struct ResourceModule
{
    std::string path; // the data file
    std::map<UINT, std::u16string> strings;
};
using HINSTANCE = ResourceModule*;

inline constexpr const char* kResourceLibraryName = "selbrook";
inline constexpr const char* kProgramName = "halvard";
inline constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The file of the module (a plug-in) that holds address; empty when unknown.
std::string ModulePathOf(const void* address);

// Reads a resource data file; null when it cannot be read or has no header line.
HINSTANCE LoadResourceModule(const std::string& path);
void FreeResourceModule(HINSTANCE module);

class ResourceLibrary
{
public:
    // Loads the library beside modulePath, else from the folder the App Paths entry of the
    // program names (its value "Path", else the unnamed value of its subkey "Path");
    // null when neither has it.
    static HINSTANCE Load(const std::string& modulePath, const char* libraryName = kResourceLibraryName,
        const char* programName = kProgramName);
    // frees the bitmap (when given) and the library
    static void Release(HINSTANCE module, HBITMAP bitmap = nullptr);
};

// length of the text copied (cut to size - 1, terminated); 0 when the id is missing
int LoadStringW(HINSTANCE module, UINT id, WCHAR* buffer, int size);
// bitmap id of the library ("<file>-<id>.png"); null when missing
HBITMAP LoadBitmapW(HINSTANCE module, UINT id);
// the library's file name (cut to size - 1, terminated); its length
DWORD GetModuleFileNameW(HINSTANCE module, WCHAR* buffer, DWORD size);
// the PNG of icon index of a library file
std::string IconFileOf(const std::string& libraryPath, int index);

// Empties the buffer, then loads the text; a missing id shows "MAKESTRRESOURCE called with
// wrong ID: %lu (%lx)" in an "INTERNAL ERROR" box and leaves it empty. Null for a null
// buffer or capacity 0.
WCHAR* LoadResourceString(HINSTANCE module, WCHAR* buffer, UINT id, int capacity);

// The full path of the program from the App Paths entry's unnamed value (at most 260
// characters); empty when the key, the value or the path is missing.
std::u16string AppPathsProgram(const char* programName = kProgramName);

// UTF-16 <-> UTF-8 of the frame
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
// a terminated copy into a buffer of size characters; false when it had to be cut
bool CopyText(const std::u16string& text, WCHAR* buffer, size_t size);
// the characters up to the terminator
std::u16string TextOf(const WCHAR* text);

} // namespace shellext
