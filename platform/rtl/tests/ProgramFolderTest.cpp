/*
 * Checks how the program folder is found: the folder of the running executable by default, or the
 * one named by an environment variable. The expected default comes from /proc/self/exe, so these
 * tests need Linux. Variables are set through a scope guard, so a block's setting is gone before
 * the next block starts.
 */
#include "platform/rtl/ProgramFolder.h"

#include "testing/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {
// sets or clears an environment variable for one scope
class EnvGuard
{
public:
    EnvGuard(const char* name, const char* value)
        : name_(name)
    {
        if (const char* v = std::getenv(name))
            old_ = v;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The pointer is kept and used again in the destructor, so the name must outlive the guard; a
    // string literal does.
    const char* name_;
    // Empty means the variable was unset before, which the destructor restores as unset and not as
    // an empty value.
    std::optional<std::string> old_;
};
} // namespace

TEST(ProgramFolder, ExecutableFolderUnlessTheVariableNamesOne)
{
    const auto exe = std::filesystem::canonical("/proc/self/exe");
    const QString exeFolder = QString::fromStdString(exe.parent_path().string()) + "/";
    EXPECT_EQ(rtl::executableFolder(), exeFolder);
    EXPECT_EQ(rtl::executableName(), QString::fromStdString(exe.stem().string()));

    testing_support::TempDir t;
    const QString home = QString::fromStdString(t.str());
    {
        EnvGuard v("VELMARO_HOME", nullptr);
        EnvGuard h("HALVARD_HOME", t.str().c_str());
        EXPECT_EQ(rtl::programFolder(), exeFolder);
        EXPECT_EQ(rtl::programFolder(rtl::HalvardHomeVariable), home + "/");
        EXPECT_EQ(rtl::programFile("Halvard.ini", "HALVARD_HOME"), home + "/Halvard.ini");
    }
    {
        // A variable set to empty text counts as not set.
        EnvGuard v("VELMARO_HOME", "");
        EXPECT_EQ(rtl::programFolder(), exeFolder);
    }
    {
        EnvGuard v("VELMARO_HOME", (t.str() + "/").c_str());
        EXPECT_EQ(rtl::programFolder(), home + "/");
        EXPECT_EQ(rtl::programFile("Logs"), home + "/Logs");
    }
    {
        // A relative value is resolved against the current directory.
        EnvGuard v("VELMARO_HOME", "relative/folder");
        const QString cwd = QString::fromStdString(std::filesystem::current_path().string());
        EXPECT_EQ(rtl::programFolder(), cwd + "/relative/folder/");
    }
}
