#pragma once
// Temporary folders for tests. Each instance owns a fresh folder that is removed
// when the instance goes away (unless VELMARO_KEEP_TMP is set, for debugging).
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "vtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // path of a file or folder inside the temporary folder
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // writes a file (creates parent folders) and returns its path
    std::filesystem::path writeFile(const std::string& name, const std::string& content) const;
    static std::string readFile(const std::filesystem::path& p);

private:
    std::filesystem::path path_;
};

// A temporary program folder: VELMARO_HOME and HALVARD_HOME point at it while the
// instance lives; the previous values come back afterwards.
class ProgramFolder : public TempDir
{
public:
    ProgramFolder();
    ~ProgramFolder();

private:
    std::optional<std::string> oldVelmaro_, oldHalvard_;
};

// Root of the source tree (for fixtures and the real schema scripts).
std::filesystem::path sourceDir();

} // namespace testing_support
