#pragma once
// What the one-operation tools of the disk benchmarks share: a temporary folder whose
// fixture catalog lists the given disks alone (numbered in their order), with a letter
// table of its own, removed at the end; and numbers in decimal or 0x hex.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench_tool {

// the whole text as a decimal or 0x hex number
inline std::optional<int64_t> Number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const int64_t value = std::strtoll(text.c_str(), &end, 0);
    if (*end)
        return std::nullopt;
    return value;
}

class Scratch
{
public:
    // prefix names the folder under /tmp; with keepState a letter table the caller names in
    // $HALVARD_STATE_DIR stays in use
    Scratch(const std::string& prefix, const std::vector<std::string>& disks, bool keepState = false)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        dir = pattern;
        std::ofstream catalog(dir / "catalog.ini");
        for (size_t i = 0; i < disks.size(); ++i)
            catalog << "[disk" << i << "]\npath=" << std::filesystem::absolute(disks[i]).string() << "\n";
        setenv("HALVARD_DEVICE_CATALOG", (dir / "catalog.ini").c_str(), 1);
        if (!keepState || !getenv("HALVARD_STATE_DIR")) {
            std::filesystem::create_directories(dir / "state");
            setenv("HALVARD_STATE_DIR", (dir / "state").c_str(), 1);
        }
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool Ready() const { return !dir.empty(); }

private:
    std::filesystem::path dir;
};

} // namespace bench_tool
