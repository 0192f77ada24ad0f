#pragma once
// What the four plug-ins share: their class ids, the image file type they register, the
// module's resource instance, the drive test of mounted images, and starting the program
// with a command-line switch.
#include "platform/shellext/Registrar.h"
#include "platform/shellext/Resources.h"

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace shellex {

using namespace shellext;

inline constexpr const char16_t* kPropPageClsid = u"{E3DA96C0-D8BB-4F60-9990-15472150492B}";
inline constexpr const char16_t* kUnmountClsid = u"{5B036813-4E35-4421-ADCB-E06925C7A7ED}";
inline constexpr const char16_t* kMountClsid = u"{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}";
inline constexpr const char16_t* kIconClsid = u"{14A94384-BBED-47ed-86C0-6BF63FD892D0}";
inline constexpr const char16_t* kImageExtension = u".kzi";
inline constexpr const char16_t* kImageFileType = u"Kelvo Kastervol Backup Container";
inline constexpr size_t kMaxPath = 260;

GUID ClassId(const char16_t* clsid);

// The module of one plug-in: its object and lock counts and its resource instance (the
// resource library while an object holds it).
struct ShellExModule
{
    ModuleCounts counts;
    std::atomic<HINSTANCE> resourceInstance { nullptr };
    // the instance replaced by an interlocked exchange; the previous one
    HINSTANCE SetResourceInstance(HINSTANCE instance) { return resourceInstance.exchange(instance); }
    HINSTANCE ResourceInstance() const { return resourceInstance.load(); }
};

// the plug-in file that holds address (its own module path)
std::string OwnModulePath(const void* address);

// The module of the plug-in this code is built into: each plug-in links its own copy of
// the common code and exports none of it, so every plug-in file has its own module.
ShellExModule& ThisModule();
// the plug-in file of ThisModule
std::string ThisModulePath();

// One key of a registration: its path below root, its mark and its unnamed value.
RegistrarKey Key(std::u16string path, RegistrarKey::Mark mark = RegistrarKey::Plain,
    std::optional<std::u16string> value = std::nullopt, HKEY root = registry::HKEY_CLASSES_ROOT);

// The registration keys of a class (CLSID\{..} replaced, with InprocServer32 = the module).
RegistrarKey ClassKey(const char16_t* clsid, const char16_t* name);
std::vector<RegistrarKey> ServerKeys(const char16_t* clsid, const std::u16string& modulePath);
// The keys a context-menu or overlay class starts with: "CLSID" kept, then its class key
// and its server key (this plug-in file).
std::vector<RegistrarKey> ClassKeys(const char16_t* clsid, const char16_t* name);
// One kept key for each step down the path of parts below root, appended to keys; the
// full path.
std::u16string AppendKeptPath(std::vector<RegistrarKey>& keys, std::initializer_list<const char16_t*> parts,
    HKEY root = registry::HKEY_CLASSES_ROOT);
// ".kzi" and its file type key, both kept
std::vector<RegistrarKey> ImageTypeKeys();

// DllRegisterServer: the Approved value (when description is given; E_ACCESSDENIED and
// nothing else when it cannot be written), then the keys.
HRESULT RegisterServer(const char16_t* clsid, const char16_t* approved, const std::vector<RegistrarKey>& keys);
// DllUnregisterServer: the Approved value (failures ignored), then the keys.
HRESULT UnregisterServer(const char16_t* clsid, bool approved, const std::vector<RegistrarKey>& keys);

// What the four entry points of a plug-in (shellex-common/EntryPoints.cpp, built into
// each plug-in) answer for its one class. Each plug-in defines ThisPlugin().
struct PluginClass
{
    const char16_t* clsid;
    const char16_t* approved; // the Approved description; nullptr: no Approved value
    std::vector<RegistrarKey> (*keys)(); // what registration writes and unregistration removes
    HRESULT (*classObject)(ModuleCounts& counts, const CLSID& own, const CLSID& clsid, const IID& iid, void** object);
};
const PluginClass& ThisPlugin();

// The names of a CF_HDROP selection in order (at most kMaxPath - 1 characters each; an
// empty one where a name cannot be read); the medium is released. E_INVALIDARG when the
// data object has no drop or it cannot be locked.
HRESULT DroppedNames(IDataObject* data, std::vector<std::u16string>* names);
// The first name of a CF_HDROP selection; E_INVALIDARG as DroppedNames, and when it holds
// no readable first name.
HRESULT FirstDroppedName(IDataObject* data, std::u16string* name);

// A letter drive ("E:" / "E:\") that belongs to a mounted image; any other text is
// answered without touching a device.
bool IsImageDrive(const std::u16string& drive);

// The box shown when the program cannot get administrator rights (no pkexec).
inline constexpr const char16_t* kNoElevationCaption = u"Halvard";
inline constexpr const char16_t* kNoElevationText
    = u"Halvard benötigt Administratorrechte, doch pkexec (polkit) ist nicht installiert.\n"
      u"Bitte installieren Sie das Paket \"pkexec\" oder starten Sie Halvard als Administrator.";

// Starts the program of the App Paths entry with the argument list, with administrator
// rights (through pkexec unless the process has them); E_ABORT when the entry names no
// program (nothing is started). Without pkexec nothing starts and kNoElevationText is
// shown. S_OK whatever the start reports.
HRESULT StartProgram(const std::vector<std::string>& args);

// a text format with one "%s" (and "%%") filled with argument, cut to capacity - 1
std::u16string FormatOne(const std::u16string& format, const std::u16string& argument, size_t capacity);

// The resource library an object of Dunmere, Elstow or Fenwold holds while it lives, with
// its menu bitmap (0: none); it becomes the resource instance of ThisModule.
class ObjectResources
{
public:
    explicit ObjectResources(UINT bitmapId);
    ~ObjectResources();
    ObjectResources(const ObjectResources&) = delete;
    ObjectResources& operator=(const ObjectResources&) = delete;
    HINSTANCE Library() const { return library_; }
    HBITMAP Bitmap() const { return bitmap_; }

private:
    HINSTANCE library_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

// GetCommandString's copy of a help text: UTF-16 with GCS_UNICODE, else 8-bit.
HRESULT CopyCommandString(const std::u16string& text, UINT flags, char* name, UINT size);

} // namespace shellex
