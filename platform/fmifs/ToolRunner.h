#pragma once
// Runs a file-system tool: posix_spawn with an argument vector only (no shell), a fixed
// search path, LC_ALL=C.UTF-8, stdin from /dev/null, stdout and stderr read together as lines.
#include <functional>
#include <string>
#include <vector>

namespace fmifs {

class ToolRunner
{
public:
    static constexpr const char* kSearchPath = "/usr/sbin:/usr/bin:/sbin:/bin";

    // folders searched for argv[0], ':'-separated
    explicit ToolRunner(std::string searchPath = kSearchPath)
        : searchPath_(std::move(searchPath))
    {
    }

    // the tool's exit code; -1 when it was not found or could not be started, 128 + n
    // when signal n ended it. Every output line goes to line (without its end).
    int Run(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& line) const;

    // the full path of a tool in the search path; empty when there is none
    std::string Find(const std::string& tool) const;

private:
    std::string searchPath_;
};

} // namespace fmifs
