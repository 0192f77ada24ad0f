#pragma once
// Serves a FAT volume on a FUSE mount, read-only: folders 0555 and files 0444 owned by root,
// long names, times as stored (read as UTC) and "." and ".." as the mount makes them. The
// volume's label is no file; the mount's source is the device.
#include "platform/imgmount/fat/FatVolume.h"

#include <string>

namespace imgmount::fat {

// the program that serves FAT volumes (fat/main.cpp), and the type its mounts have
inline constexpr char kFatProgram[] = "halvard-fatfs";
inline constexpr char kFatMountType[] = "fuse.halvard-fat";

// Mounts the volume at folder and serves it until the mount goes; in the background unless
// foreground, once the mount stands. Returns the exit status of the program: 0 when it was
// served and unmounted, 1 when it could not be mounted. options are mount options
// ("nosuid,noexec"); the mount is read-only whatever they say, its modes are checked by the
// kernel and it is open to all users as the kernel's own FAT mounts are.
int Serve(const Volume& volume, const std::string& device, const std::string& folder, const std::string& options,
    bool foreground);

} // namespace imgmount::fat
