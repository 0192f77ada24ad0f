/*
 * Gives each test plug-ins, registry hives and a recording program of its own, and cleans up
 * process-wide settings afterwards. SetUp copies the built plug-ins and points both this process
 * and its children at the temporary folders. Register then fills the registry through the
 * plug-ins' own entry points, and InstallRecorder puts a script where the program is looked up.
 * What a command starts runs as a separate process, so its arguments come back through a file that
 * Recorded waits for.
 */
#include "gui/src/extensions/tests/PluginFixture.h"

#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "platform/shellext/ImageDrive.h"
#include "platform/shellext/Resources.h"
#include "platform/shellext/Spawn.h"
#include "platform/shellext/host/HandlerRegistry.h"
#include "platform/shellext/host/HostCommands.h"

#include <QTextStream>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace shellex_test {

namespace fs = std::filesystem;
using namespace shellext;

void PluginFixture::SetUp()
{
    // Leaves tmp empty, which is why TearDown looks at it before using it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the host loads plug-ins only from a root-owned folder";
    tmp.emplace("shellext");
    plugins = (tmp->path() / "shellext").string();
    fs::create_directories(plugins);
    // Set explicitly because the mode of a new folder depends on the umask, and the host refuses a
    // folder that group or others may write.
    fs::permissions(plugins, fs::perms(0755));
    const char* built = std::getenv("SHELLEXT_TEST_PLUGINS");
    ASSERT_TRUE(built && *built);
    for (const auto& entry : fs::directory_iterator(built)) {
        const fs::path target = fs::path(plugins) / entry.path().filename();
        // Tests work on copies, so they can change modes and owners without touching the built
        // files. The copy takes over the source's mode, hence the fixed mode after it.
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms(0755));
    }
    ::setenv("HALVARD_SHELLEXT_DIR", plugins.c_str(), 1);
    const std::string registryFolder = (tmp->path() / "registry").string();
    fs::create_directories(registryFolder);
    ::setenv("HALVARD_REGISTRY_DIR", registryFolder.c_str(), 1);
    // The variable above serves processes started later; this call moves the registry of the
    // running process to the same folder, so both work on the same hives.
    registry::Store::setPaths(registry::Paths::inFolder(registryFolder));
    registry::Store::setReadOnly(registry::Root::LocalMachine, false);
    SetImageDriveProbe({});
}

void PluginFixture::TearDown()
{
    SetImageDriveProbe({});
    SetElevation(std::nullopt);
    // Programs still running may use files in the temporary folder, which goes with the fixture
    // after TearDown.
    WaitForElevatedPrograms();
    if (tmp)
        registry::Store::setReadOnly(registry::Root::LocalMachine, false);
}

std::string PluginFixture::PluginPath(const char* name) const
{
    return plugins + "/lib" + name + ".so";
}

// A failed ASSERT leaves this function only, so the remaining names stay unregistered while the
// calling test goes on.
void PluginFixture::Register(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        shellhost::Library library;
        std::string why;
        ASSERT_TRUE(shellhost::LoadLibrary(PluginPath(name), &library, &why)) << why;
        auto fn = reinterpret_cast<DllRegisterServerFn>(shellhost::Symbol(library, "DllRegisterServer"));
        ASSERT_NE(fn, nullptr);
        ASSERT_EQ(fn(), S_OK) << name;
    }
}

void PluginFixture::InstallRecorder()
{
    recordFile = (tmp->path() / "record.txt").string();
    // The blank in the folder name checks that a program path with blanks is started correctly.
    const std::string script = (tmp->path() / "bin dir" / "halvard").string();
    // writes each argument on a line, then renames, so a reader never sees half a record
    tmp->writeFile("bin dir/halvard",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + recordFile + ".tmp'\nmv '" + recordFile
            + ".tmp' '" + recordFile + "'\n");
    fs::permissions(script, fs::perms(0755));
    registry::HKEY key = nullptr;
    // The script is entered as the default value of the App Paths key, hence the null value name
    // below.
    ASSERT_EQ(registry::RegCreateKeyExW(registry::HKEY_LOCAL_MACHINE,
                  u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\halvard", 0, nullptr, 0,
                  registry::KEY_ALL_ACCESS, nullptr, &key, nullptr),
        0);
    const std::u16string value = FromUtf8(script);
    // The size is in bytes and includes the closing zero: a path of 20 characters gives (20 + 1) *
    // 2 = 42.
    ASSERT_EQ(registry::RegSetValueExW(key, nullptr, 0, registry::REG_SZ,
                  reinterpret_cast<const registry::BYTE*>(value.c_str()),
                  static_cast<registry::DWORD>((value.size() + 1) * 2)),
        0);
    registry::RegCloseKey(key);
}

std::optional<std::vector<std::string>> PluginFixture::Recorded()
{
    // the program runs on its own; it is given a few seconds at most
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script renames its finished file into place, so once the file exists it is complete.
    while (!fs::exists(recordFile)) {
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(recordFile);
    std::vector<std::string> args;
    std::string line;
    // An empty argument comes back as an empty string, but one with a line break would come back
    // as two. A program started without arguments gives an empty list, not nullopt.
    while (std::getline(in, line))
        args.push_back(line);
    return args;
}

std::string PluginFixture::HiveText() const
{
    return testing_support::TempDir::readFile(tmp->path() / "registry" / "HKLM.reg");
}

std::string PluginFixture::OutputFolder()
{
    const char* out = std::getenv("SHELLEXT_TEST_OUTPUT");
    // An unset or empty variable falls back to a folder below the working directory.
    const std::string folder = out && *out ? out : "test-output/shellext";
    fs::create_directories(folder);
    return folder;
}

HRESULT PluginFixture::CreateHandlerFor(const char16_t* clsid, const IID& iid, void** object, std::string* why)
{
    return shellhost::CreateHandler(clsid, iid, object, why);
}

HRESULT InitializeWith(IUnknown* handler, const std::vector<std::u16string>& names, const DataObjectOptions& options)
{
    IShellExtInit* init = nullptr;
    // QueryInterface adds a reference of its own, released below; the caller's reference to the
    // handler is untouched.
    if (handler->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)) != S_OK)
        return E_NOINTERFACE;
    IDataObject* data = CreateDropDataObject(names, options);
    const HRESULT hr = init->Initialize(nullptr, data, nullptr);
    // The test gives up its data object right after Initialize, so a handler must by then have
    // taken what it needs.
    data->Release();
    init->Release();
    return hr;
}

int RunHost(const QStringList& args, QString* output, QString* errors)
{
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    const int rc = shellhost::RunHost(args, o, e);
    // The streams buffer, so the text must be flushed into the strings before they are copied out.
    o.flush();
    e.flush();
    if (output)
        *output = out;
    if (errors)
        *errors = err;
    return rc;
}

} // namespace shellex_test
