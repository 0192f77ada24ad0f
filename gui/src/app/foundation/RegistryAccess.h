#pragma once
// The functions through which the program reads and writes every registry value it keeps,
// the program folder of the App Paths registration, and a text replacement helper.
// Every registry function takes a root, a subkey path ("SOFTWARE\Kelvo\..."), a value name
// (empty for the unnamed value) and a registry view (0 default, 1 32-bit, 2 64-bit); it
// answers 1 for success and 0 for failure unless said otherwise.
#include "platform/registry/Registry.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace gui {

using registry::HKEY;
using registry::REGSAM;

enum RegistryView : int { ViewDefault = 0, View32 = 1, View64 = 2 };

// the mask with the flag of the view added (on a 64-bit system only)
REGSAM AddRegistryViewFlag(REGSAM mask, int view);

// Reads any value into a buffer of twice its byte size in characters, zero-filled past
// the data (so a text stored without its terminator still ends).
int RegReadString(
    HKEY root, const QString& subKey, const QString& valueName, std::vector<char16_t>* buffer, int view = ViewDefault);
// The characters of a value up to its first zero or the end of its data; the text is
// emptied first.
int RegReadText(HKEY root, const QString& subKey, const QString& valueName, QString* text, int view = ViewDefault);
// The value's bytes; the value type when asked.
int RegReadData(HKEY root, const QString& subKey, const QString& valueName, std::vector<uint8_t>* data,
    int view = ViewDefault, registry::DWORD* type = nullptr);
// The value's bytes; returns their count (0 on failure).
uint32_t RegReadBinary(
    HKEY root, const QString& subKey, const QString& valueName, std::vector<uint8_t>* data, int view = ViewDefault);
// Empties the list, then appends each zero-terminated string of the value.
int RegReadStringList(
    HKEY root, const QString& subKey, const QString& valueName, QStringList* list, int view = ViewDefault);

// An empty text removes the value; otherwise REG_SZ of the characters without terminator.
int RegWriteString(
    HKEY root, const QString& subKey, const QString& valueName, const QString& text, int view = ViewDefault);
// No data or no bytes removes the value; otherwise REG_BINARY.
int RegWriteBinary(HKEY root, const QString& subKey, const QString& valueName, const void* data, uint32_t bytes,
    int view = ViewDefault);
int RegWriteDword(HKEY root, const QString& subKey, const QString& valueName, uint32_t value, int view = ViewDefault);
// No data or no characters removes the value; otherwise REG_MULTI_SZ of count characters.
int RegWriteMultiString(HKEY root, const QString& subKey, const QString& valueName, const char16_t* data,
    uint32_t count, int view = ViewDefault);
// Each string with its terminator and one final zero (an empty list writes one zero).
int RegWriteStringList(
    HKEY root, const QString& subKey, const QString& valueName, const QStringList& list, int view = ViewDefault);
// Deletes the value; 1 also when the key cannot be opened (the key is created on the way).
int RegRemoveValue(HKEY root, const QString& subKey, const QString& valueName, int view = ViewDefault);
// Deletes the key with all its subkeys; the registry error code, 0 for success.
long RegDeleteKeyTree(HKEY root, const QString& subKey, int view = ViewDefault);

// the key under which programs register their path ("%s": the executable name)
inline constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s";
// The folder registered for an executable (the unnamed value of App Paths\<name>\Path);
// 1 with the folder, 0 when the name is empty or no folder is registered.
int GetAppPathsFolder(const QString& executableName, QString* folder);

// Copies source into target, each occurrence of find (case-sensitive, never empty) replaced.
void ReplaceAll(QString* target, const QString& source, const QString& find, const QString& replacement);

} // namespace gui
