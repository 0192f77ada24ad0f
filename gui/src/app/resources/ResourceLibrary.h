#pragma once
// The program's texts: the string file "halvardrs.txt" (in place of the resource library)
// with its version rule, the library search order, the checked loading with its English
// failure messages, and the loading of strings by id.
//
// The string file is UTF-8: its first line is the version ("1.0.1.0"), every further
// line "id<TAB>text"; in a text "\n" stands for a line feed, "\t" for a tab and "\\" for
// a backslash. Empty lines and lines starting with "#" are passed over.
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

namespace gui {

// u16 build, u8 minor, u8 major, u32 private number; two records are equal when major,
// minor and build are
struct MODULE_VERSION
{
    uint16_t build = 0;
    uint8_t minor = 0;
    uint8_t major = 0;
    uint32_t privateNumber = 0;
};
bool SameModuleVersion(const MODULE_VERSION& a, const MODULE_VERSION& b);
// "%lu.%lu.%lu.%lu": major, minor, build, private number
QString ModuleVersionText(const MODULE_VERSION& v);
// "a.b.c.d" (four numbers); false when the text is not of that form
bool ParseModuleVersion(const QString& text, MODULE_VERSION* v);

inline constexpr MODULE_VERSION kResourceLibraryVersion { 1, 0, 1, 0 };
inline constexpr const char* kResourceLibraryName = "halvardrs.txt";
inline constexpr const char* kProgramFileName = "halvard";
inline constexpr const char* kProductName = "Kelvo Kastervol";

// A loaded string file: its strings by id, its version and where it was found.
class CResourceModule
{
public:
    const QString& path() const { return path_; }
    const MODULE_VERSION& version() const { return version_; }
    bool find(uint32_t id, QString* text) const;
    const std::map<uint32_t, QString>& strings() const { return strings_; }

    // Reads a string file: 0 read, 2 not readable, 3 no version line.
    static int Read(const QString& path, std::unique_ptr<CResourceModule>* out);

private:
    QString path_;
    MODULE_VERSION version_;
    std::map<uint32_t, QString> strings_;
};

// Tries, in order, the program folder, then the folder the App Paths registration names
// for the executable, then the alternative path when it is absolute; the first existing
// file wins and its full path is returned. A bare name and the working folder are never
// searched. Empty when none is found.
QString FindLibraryBySearchOrder(
    const QString& fileName, const QString& executableName, const QString& alternativePath = QString());

// Checked loading: 0 loaded and version equal, 2 not loaded, 3 version unreadable,
// 4 version differs (the module is not returned). The found version and path are
// handed back when asked.
int LoadCheckedResourceLibrary(const QString& fileName, const QString& executableName, const MODULE_VERSION& required,
    const QString& alternativePath, std::unique_ptr<CResourceModule>* module, MODULE_VERSION* found,
    QString* loadedPath);

// Loads the resource library; on failure shows the English message of its code with the
// caption and the error icon and returns null. A caption longer than 80 characters fails
// at once without a message.
std::unique_ptr<CResourceModule> LoadResourceDll(const QString& fileName, const QString& executableName,
    const MODULE_VERSION& required, const QString& alternativePath, const QString& caption,
    MODULE_VERSION* found = nullptr, QString* loadedPath = nullptr);

// The resource module strings are loaded from (the application's); null before start-up.
// Installing one also registers its table for the engine's message lookup by path.
void SetResourceModule(std::shared_ptr<const CResourceModule> module);
std::shared_ptr<const CResourceModule> ResourceModule();

// Loads string id into text. A missing string shows "MAKECSTRRESOURCE called with wrong
// ID: %lu" and yields a single blank.
void LoadResString(QString& text, uint32_t id);
QString MakeResString(uint32_t id);

// Starts the helper program "halvardbw" of the program folder by its absolute path;
// message 582 when it is not there, 583 when it cannot be started. True when started.
bool StartHelperProgram();
// whether the helper program is in the program folder and can be started; the program offers
// it only then (it is not part of this system and not installed with it)
bool HelperProgramInstalled();

} // namespace gui
