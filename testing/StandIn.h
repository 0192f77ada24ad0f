#pragma once
// Stand-ins for outside programs in tests: an environment variable set for one scope, and a
// program that writes down the arguments it is started with.
#include "testing/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// sets an environment variable while the instance lives; the earlier state comes back
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// a stand-in program `name` in `dir` that appends each of its arguments to `log`, one a line,
// and ends with `status`; its path
inline std::string argumentRecorder(const TempDir& dir, const std::string& name, const std::string& log, int status = 0)
{
    const std::filesystem::path p = dir.writeFile(name,
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\nexit " + std::to_string(status)
            + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::replace);
    return p.string();
}

} // namespace testing_support
