#pragma once
// Paths that a test's registration passes in its environment (programs of the build,
// folders of the source tree). No absolute path is compiled into a test program, so the
// compiler cache serves the same objects to a checkout in any folder.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {

// the value of the environment variable `name`; throws when it is unset or empty
inline std::string PathFromEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set; run the test through ctest");
    return value;
}

// the folder for files a test leaves for a person to look at (screenshots, written files):
// $VELMARO_TEST_OUTPUT, which the registration points at build/<build>/test-output/<area>,
// else <temp>/velmaro-test-output/<area>; made when missing
inline std::string TestOutputDir(const char* area)
{
    const char* value = std::getenv("VELMARO_TEST_OUTPUT");
    const std::filesystem::path dir = value && *value
        ? std::filesystem::path(value)
        : std::filesystem::temp_directory_path() / "velmaro-test-output" / area;
    std::filesystem::create_directories(dir);
    return dir.string();
}

// a file of that folder
inline std::string TestOutputFile(const char* area, const std::string& name)
{
    return (std::filesystem::path(TestOutputDir(area)) / name).string();
}

} // namespace testing_support
