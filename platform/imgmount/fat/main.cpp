// halvard-fatfs: shows a FAT12/16/32 volume read-only on a FUSE mount, with its long names
// and its times as stored, for a kernel that mounts no FAT itself. Goes to the background
// once the volume is mounted; unmounting the folder ends it.
//
//   halvard-fatfs [-f] [-o OPTIONS] DEVICE FOLDER
//
// -f stays in the foreground; OPTIONS are mount options ("nosuid,nodev,noexec").
#include "platform/imgmount/fat/FatMount.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    bool foreground = false;
    std::string options;
    std::vector<std::string> paths;
    bool understood = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-f")
            foreground = true;
        else if (a == "-o" && i + 1 < argc)
            options += (options.empty() ? "" : ",") + std::string(argv[++i]);
        else if (!a.empty() && a[0] != '-')
            paths.emplace_back(a);
        else
            understood = false;
    }
    if (!understood || paths.size() != 2) {
        std::fprintf(stderr, "usage: %s [-f] [-o OPTIONS] DEVICE FOLDER\n", imgmount::fat::kFatProgram);
        return 2;
    }
    std::unique_ptr<imgmount::fat::Volume> volume;
    if (const int error = imgmount::fat::Volume::Open(paths[0], volume)) {
        std::fprintf(stderr, "%s: %s: %s\n", imgmount::fat::kFatProgram, paths[0].c_str(),
            error == EINVAL ? "no FAT volume" : std::strerror(error));
        return 1;
    }
    return imgmount::fat::Serve(*volume, paths[0], paths[1], options, foreground);
}
