// The resource library of the plug-ins and the program lookup of App Paths.
#include "platform/shellext/Resources.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <sys/stat.h>

namespace shellext {

namespace {

constexpr const char* kHeaderLine = "HALVARD-RESOURCES 1";
constexpr size_t kMaxPath = 260;

// Undoes the escapes of a resource text: \n and \t become line feed and tab, and a backslash
// before another character yields that character. One pass from left to right matters: in "\\n"
// the first backslash uses up the second, so the result is a backslash and an n, not a line feed.
// A single backslash at the very end stays.
std::string Unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// a registry string value up to its first zero; empty when missing
std::u16string ReadString(HKEY root, const std::u16string& subKey, const char16_t* valueName)
{
    HKEY key = nullptr;
    if (registry::RegOpenKeyExW(root, subKey.c_str(), 0, registry::KEY_QUERY_VALUE, &key) != registry::ERROR_SUCCESS)
        return {};
    registry::DWORD type = 0;
    registry::DWORD size = 0;
    std::u16string text;
    // The first query asks for type and size only. Strings of type REG_EXPAND_SZ are accepted, but
    // their variables are not expanded.
    if (registry::RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == registry::ERROR_SUCCESS
        && (type == registry::REG_SZ || type == registry::REG_EXPAND_SZ) && size > 0) {
        // size is in bytes, and the extra character keeps the buffer terminated even if the value
        // was stored without its zero: 10 bytes give 6 characters.
        std::u16string buffer(size / 2 + 1, u'\0');
        if (registry::RegQueryValueExW(
                key, valueName, nullptr, &type, reinterpret_cast<registry::BYTE*>(buffer.data()), &size)
            == registry::ERROR_SUCCESS)
            text = buffer.c_str();
    }
    registry::RegCloseKey(key);
    return text;
}

} // namespace

std::string ToUtf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

std::u16string FromUtf8(const std::string& text)
{
    return QString::fromStdString(text).toStdU16String();
}

// Copies as much as fits, terminator included, and tells whether that was all: "abcdef" into a
// buffer of 4 leaves "abc" and returns false. With a null buffer or size 0 nothing is written.
bool CopyText(const std::u16string& text, WCHAR* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    const size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n == text.size();
}

std::u16string TextOf(const WCHAR* text)
{
    // Constructing a string from a null pointer is undefined, so null becomes the empty text here.
    return text ? std::u16string(text) : std::u16string();
}

// Finds the library that contains the address. Links are resolved so that ResourceLibrary::Load,
// given this path, looks beside the real file; when that fails, the name known to the loader is
// returned.
std::string ModulePathOf(const void* address)
{
    Dl_info info {};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    char resolved[4096];
    if (!::realpath(info.dli_fname, resolved))
        return info.dli_fname;
    return resolved;
}

// Reads a text file with the header line first, then one string per line as decimal id, tab and
// escaped text. Lines may end in CR LF; empty lines, lines starting with # and malformed ones are
// skipped. The caller owns the module and frees it with FreeResourceModule.
HINSTANCE LoadResourceModule(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::string line;
    if (!std::getline(in, line))
        return nullptr;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != kHeaderLine)
        return nullptr;
    auto* module = new ResourceModule;
    module->path = path;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        char* end = nullptr;
        const unsigned long id = std::strtoul(line.c_str(), &end, 10);
        // The number must reach right up to the first tab, so "12x" before the tab is skipped.
        // Later tabs belong to the text, and when an id occurs twice the last line wins.
        if (end != line.c_str() + tab)
            continue;
        module->strings[static_cast<UINT>(id)] = FromUtf8(Unescape(line.substr(tab + 1)));
    }
    return module;
}

void FreeResourceModule(HINSTANCE module)
{
    delete module;
}

HINSTANCE ResourceLibrary::Load(const std::string& modulePath, const char* libraryName, const char* programName)
{
    // 1. the plug-in's own folder
    const std::string own = FolderOf(modulePath);
    // A file in the plug-in's own folder decides the matter: if it turns out not to be a resource
    // library, the result is null and App Paths is not tried.
    if (!own.empty() && IsFile(own + '/' + libraryName))
        return LoadResourceModule(own + '/' + libraryName);
    // 2. the program folder of the App Paths registration
    const std::u16string key = FromUtf8(std::string(kAppPathsKey) + programName);
    std::u16string folder = ReadString(registry::HKEY_LOCAL_MACHINE, key, u"Path");
    // The folder may stand in the value "Path" of the program's key or, failing that, in the
    // unnamed value of a subkey "Path".
    if (folder.empty())
        folder = ReadString(registry::HKEY_LOCAL_MACHINE, key + u"\\Path", nullptr);
    if (folder.empty())
        return nullptr;
    std::string path = ToUtf8(folder);
    if (path.back() != '/')
        path += '/';
    path += libraryName;
    return IsFile(path) ? LoadResourceModule(path) : nullptr;
}

// Either handle may be null, so this also cleans up after a load that only partly succeeded.
void ResourceLibrary::Release(HINSTANCE module, HBITMAP bitmap)
{
    DeleteObject(bitmap);
    FreeResourceModule(module);
}

int LoadStringW(HINSTANCE module, UINT id, WCHAR* buffer, int size)
{
    if (!module || !buffer || size <= 0)
        return 0;
    const auto it = module->strings.find(id);
    if (it == module->strings.end()) {
        buffer[0] = 0;
        return 0;
    }
    CopyText(it->second, buffer, static_cast<size_t>(size));
    // Counts what arrived in the buffer, not the stored text, so a cut string returns its cut
    // length. For an unknown id the buffer is emptied and 0 returned.
    return static_cast<int>(std::char_traits<char16_t>::length(buffer));
}

HBITMAP LoadBitmapW(HINSTANCE module, UINT id)
{
    if (!module)
        return nullptr;
    // Bitmaps lie beside the library: id 5 of "/opt/app/lib.res" is "/opt/app/lib.res-5.png".
    // Without such a file the result is null.
    return LoadBitmapFile(module->path + '-' + std::to_string(id) + ".png");
}

DWORD GetModuleFileNameW(HINSTANCE module, WCHAR* buffer, DWORD size)
{
    if (!module || !buffer || size == 0)
        return 0;
    CopyText(FromUtf8(module->path), buffer, size);
    return static_cast<DWORD>(std::char_traits<char16_t>::length(buffer));
}

// Only builds the name and does not check for the file: index 2 appends "-icon2.png".
std::string IconFileOf(const std::string& libraryPath, int index)
{
    return libraryPath + "-icon" + std::to_string(index) + ".png";
}

WCHAR* LoadResourceString(HINSTANCE module, WCHAR* buffer, UINT id, int capacity)
{
    if (!buffer || capacity <= 0)
        return nullptr;
    // LoadStringW leaves the buffer alone when the module is null, so it is emptied first and the
    // caller gets a terminated text in any case.
    buffer[0] = 0;
    if (LoadStringW(module, id, buffer, capacity) == 0) {
        // the last system error of the failed load: no such resource
        constexpr unsigned long kResourceNotFound = 1814;
        char text[128];
        // The id is printed in decimal and the error code in hexadecimal: id 101 ends the message
        // with "101 (716)".
        std::snprintf(text, sizeof text, "MAKESTRRESOURCE called with wrong ID: %lu (%lx)",
            static_cast<unsigned long>(id), kResourceNotFound);
        MessageBoxW(nullptr, FromUtf8(text).c_str(), u"INTERNAL ERROR", MB_OK | MB_ICONERROR);
        buffer[0] = 0;
    }
    return buffer;
}

std::u16string AppPathsProgram(const char* programName)
{
    const std::u16string key = FromUtf8(std::string(kAppPathsKey) + programName);
    std::u16string path = ReadString(registry::HKEY_LOCAL_MACHINE, key, nullptr);
    // Cut to 259 characters, so that the path and its terminator fit a buffer of kMaxPath. A
    // missing registration gives an empty text.
    if (path.size() > kMaxPath - 1)
        path.resize(kMaxPath - 1);
    return path;
}

} // namespace shellext
