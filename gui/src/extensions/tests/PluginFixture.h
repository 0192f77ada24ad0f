#pragma once
// A plug-in folder, registry and recording program of its own for each test: the built
// plug-ins and their resource library copied into a root-owned folder that the host trusts,
// the hives in a temporary folder, and a program under App Paths that writes its arguments
// one per line.
#include "platform/shellext/ShellApi.h"
#include "testing/TempDir.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace shellex_test {

inline constexpr const char16_t* kPropPage = u"{E3DA96C0-D8BB-4F60-9990-15472150492B}";
inline constexpr const char16_t* kUnmount = u"{5B036813-4E35-4421-ADCB-E06925C7A7ED}";
inline constexpr const char16_t* kMount = u"{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}";
inline constexpr const char16_t* kIcon = u"{14A94384-BBED-47ed-86C0-6BF63FD892D0}";

class PluginFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PluginPath(const char* name) const; // "elstow" -> <folder>/libelstow.so
    // DllRegisterServer of the named plug-ins through the host's loader
    void Register(std::initializer_list<const char*> names);
    // the recording program under App Paths
    void InstallRecorder();
    // the arguments the recording program got; nullopt when it did not run in time
    std::optional<std::vector<std::string>> Recorded();
    // the machine hive as text
    std::string HiveText() const;
    // an object of a class, asked for iid (fails the test when it cannot be made)
    template<class T> T* Create(const char16_t* clsid, const shellext::IID& iid)
    {
        void* object = nullptr;
        std::string why;
        const shellext::HRESULT hr = CreateHandlerFor(clsid, iid, &object, &why);
        EXPECT_EQ(hr, shellext::S_OK) << why;
        return static_cast<T*>(object);
    }
    // the output folder of files a person looks at
    static std::string OutputFolder();

    std::optional<testing_support::TempDir> tmp;
    std::string plugins;
    std::string recordFile;

private:
    shellext::HRESULT CreateHandlerFor(
        const char16_t* clsid, const shellext::IID& iid, void** object, std::string* why);
};

// Initialize of an IShellExtInit with a CF_HDROP of the names
shellext::HRESULT InitializeWith(shellext::IUnknown* handler, const std::vector<std::u16string>& names,
    const shellext::DataObjectOptions& options = {});

// The host program's commands run in this process: its exit code, with what it printed
// and what it reported as errors when asked
int RunHost(const QStringList& args, QString* output = nullptr, QString* errors = nullptr);

} // namespace shellex_test
