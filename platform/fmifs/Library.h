#pragma once
// Formatting, checking and labelling volumes with the Linux file-system tools, behind the
// three entry points and the progress callback of a Windows-style format library.
//
//   file system   format                         check (read-only / fix)      label
//   FAT, FAT32    mkfs.fat -F 12|16|32 -n -s     fsck.fat -n / -a -w          fatlabel
//   NTFS          mkntfs [-Q] -L -c [-F]         ntfsfix -n / ntfsfix         ntfslabel
//   UDF           mkudffs --label --blocksize    refused                      udflabel
//   EXT4, EXT2    mke2fs -q -t ext4|ext2 -L -b   e2fsck -fn / e2fsck -fp      e2label
//
// A fix run is followed by the read-only run, which decides. The root is a device name of
// the device namespace, a Linux path or a "<disk>:<K>" window of a disk; a window is worked
// on as a copy that is written back after a format, fix or label. Formatting, fixing and
// labelling open a block device with O_EXCL first: a mounted or held device is refused.
#include "platform/fmifs/ToolRunner.h"
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <string>

namespace fmifs {

// callback commands
constexpr uint32_t CommandProgress = 0; // argument: uint32_t* percentage
constexpr uint32_t CommandDone = 11; // argument: uint8_t* success byte (1 = success)
constexpr uint32_t CommandOutput = 14; // argument: TextOutput*

struct TextOutput
{
    uint32_t lineCount;
    const char* text;
};

// true: go on (the tools cannot be stopped, the answer is not used)
using Callback = bool (*)(uint32_t command, uint32_t subAction, void* argument);

// media codes of FormatEx
constexpr uint32_t MediaFixed = 12;
constexpr uint32_t MediaFloppy = 8;

class Library
{
public:
    explicit Library(ToolRunner runner = ToolRunner())
        : runner_(std::move(runner))
    {
    }

    // The results below: STATUS_SUCCESS when the tools ran (their verdict came through the
    // callback's command 11), STATUS_INVALID_PARAMETER for a root, file system, label or
    // cluster size that cannot be used (nothing run), STATUS_UNSUCCESSFUL when the volume is
    // mounted or held, or its copy could not be made or written back.

    // fileSystem: "FAT", "FAT32", "NTFS", "UDF" (refused), "EXT", "EXT2", "EXT3", "EXT4".
    // fix repairs; verbose asks the tool for more lines; onlyIfDirty leaves a clean ext
    // volume unchecked; scan has fsck.fat test the clusters for read errors.
    native::NTSTATUS Chkdsk(const std::u16string& root, const std::u16string& fileSystem, bool fix, bool verbose,
        bool onlyIfDirty, bool scan, Callback callback) const;
    // fileSystem: "FAT", "FAT32", "NTFS", "UDF", "EXT4", "EXT2"; cluster 0 = the tool's choice
    native::NTSTATUS FormatEx(const std::u16string& root, uint32_t media, const std::u16string& fileSystem,
        const std::u16string& label, bool quick, uint32_t cluster, Callback callback) const;
    // No Linux file system compresses on request: always false.
    bool EnableVolumeCompression(const std::u16string& root, uint16_t format) const;
    // the label tool of the file system found on the volume
    native::NTSTATUS SetLabel(const std::u16string& root, const std::u16string& label, Callback callback) const;
    // the label of the file system on the volume as libblkid reads it
    native::NTSTATUS ReadLabel(const std::u16string& root, std::u16string& label) const;

    // the longest label of a file system in UTF-16 units (ext: checked in UTF-8 bytes too)
    static bool LabelFits(const std::u16string& fileSystem, const std::u16string& label);
    static bool ClusterFits(const std::u16string& fileSystem, uint32_t cluster);

private:
    ToolRunner runner_;
};

} // namespace fmifs
