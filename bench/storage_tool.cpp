// One storage operation per process on one disk (an image file or a block device):
//   storage_tool list --disk PATH
//   storage_tool create-partition --disk PATH --start B --length B --type T [--letter L]
//   storage_tool delete-partition N --disk PATH
//   storage_tool grow-partition N --disk PATH --bytes B
//   storage_tool set-active N --disk PATH
//   storage_tool set-letter N L --disk PATH
//   storage_tool init-mbr|init-gpt|revert-basic|clear --disk PATH
//   storage_tool wipe --disk PATH [--partition N] --fill X
//   storage_tool format N --disk PATH --fs NTFS|FAT|FAT32|UDF|EXT4|EXT2 [--label L] [--cluster n]
//                [--quick] [--compress]
//   storage_tool check N --disk PATH [--fix]
//   storage_tool label N L --disk PATH
// The disk is listed alone in a fixture catalog of a temporary folder; letters go to the
// letter table of $HALVARD_STATE_DIR (a temporary one when unset). N is the partition
// number the system gives the volume; --start names the free region that starts there.
// Numbers are decimal or 0x hex. A failure prints the error record as "0xSSSSSSSS code N"
// and ends with exit status 1; bad arguments end with 2. Format and check print the
// tools' lines ("text ...") and progress ("progress P").
#include "bench/ToolScratch.h"
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "platform/rtl/Utf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace storage;

namespace {

// a number without a sign
std::optional<uint64_t> Number(const std::string& text)
{
    const std::optional<int64_t> n = bench_tool::Number(text);
    return n && *n >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(*n)) : std::nullopt;
}

int Result(native::NTSTATUS status)
{
    if (status == native::STATUS_SUCCESS)
        return 0;
    std::printf("0x%08X code %d\n", status, basement::CErrorInformation::GetInstance().GetCode());
    return 1;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: storage_tool list|init-mbr|init-gpt|revert-basic|clear --disk PATH\n"
        "       storage_tool create-partition --disk PATH --start B --length B --type T [--letter L]\n"
        "       storage_tool delete-partition N | set-active N --disk PATH\n"
        "       storage_tool grow-partition N --disk PATH --bytes B\n"
        "       storage_tool set-letter N L --disk PATH\n"
        "       storage_tool wipe --disk PATH [--partition N] --fill X\n"
        "       storage_tool format N --disk PATH --fs NTFS|FAT|FAT32|UDF|EXT4|EXT2 [--label L] [--cluster n]\n"
        "                    [--quick] [--compress]\n"
        "       storage_tool check N --disk PATH [--fix]\n"
        "       storage_tool label N L --disk PATH\n");
    return 2;
}

CVolume* VolumeNumber(CDrive& drive, uint64_t number)
{
    for (CVolume* v : drive.GetVolumeList())
        if (v->partitionNumber == number)
            return v;
    return nullptr;
}

// prints what the format library reports
class Printer : public basement::CCommunicate
{
public:
    int32_t Notify(int32_t id, int32_t percent, int32_t, int32_t, const basement::WCHAR* text) override
    {
        if (id == 11)
            std::printf("progress %d\n", percent);
        else if (text)
            std::printf("text %s\n", rtl::utf8FromUtf16(text).c_str());
        return 0;
    }
    int32_t Request(int32_t, const basement::WCHAR*, basement::WCHAR*, uint32_t*) override { return 0; }
};

std::optional<uint16_t> FileSystemKindOf(const std::string& name)
{
    static const std::map<std::string, uint16_t> kinds = { { "NTFS", FileSystemNtfs }, { "FAT", FileSystemFat },
        { "FAT32", FileSystemFat32 }, { "UDF", FileSystemUdf }, { "EXT4", FileSystemExt }, { "EXT2", FileSystemExt2 } };
    const auto found = kinds.find(name);
    return found == kinds.end() ? std::nullopt : std::optional<uint16_t>(found->second);
}

int NotFound()
{
    basement::CErrorInformation::GetInstance().Set(
        native::STATUS_INVALID_PARAMETER, basement::ModuleStorage, 1, __LINE__, basement::ErrorInvalidParameter);
    return Result(native::STATUS_INVALID_PARAMETER);
}

void List(CDrive& d)
{
    std::printf("disk kind %u size %llu sector %u track %u cylinder %u\n", d.kind, (unsigned long long)d.size,
        d.bytesPerSector, d.bytesPerTrack, d.bytesPerCylinder);
    for (const CRegion* r : d.GetRegionList())
        std::printf("region start %llu length %llu flags 0x%04x\n", (unsigned long long)r->start,
            (unsigned long long)r->length, r->flags);
    for (const CVolume* v : d.GetVolumeList()) {
        const CRegion* r = v->GetRegionList().empty() ? nullptr : v->GetRegionList().front();
        std::printf("volume %u start %llu size %llu type 0x%02x boot %u letter %c\n", v->partitionNumber,
            r ? (unsigned long long)r->start : 0ull, (unsigned long long)v->size, v->partitionType, v->bootIndicator,
            v->driveLetter ? char(v->driveLetter) : '-');
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick" || a == "--compress" || a == "--fix") {
            options[a] = "1";
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return Usage();
            options[a] = argv[++i];
        } else {
            positional.push_back(a);
        }
    }
    if (!options.count("--disk"))
        return Usage();
    bench_tool::Scratch scratch("storage-tool", { options["--disk"] }, true);
    if (!scratch.Ready())
        return Usage();
    CStorageLib lib;
    DriveList& drives = lib.GetDrives(false);
    if (drives.empty())
        return NotFound();
    CDrive& drive = *drives.front();
    auto numberAt = [&positional](size_t i) { return i < positional.size() ? Number(positional[i]) : std::nullopt; };

    if (command == "list") {
        List(drive);
        return 0;
    }
    if (command == "init-mbr")
        return Result(lib.InitializeDiskMbr(&drive));
    if (command == "init-gpt")
        return Result(lib.InitializeDiskGpt(&drive));
    if (command == "revert-basic")
        return Result(lib.RevertDiskToBasic(&drive));
    if (command == "clear")
        return Result(lib.ClearDrive(&drive));
    if (command == "create-partition") {
        const auto start = Number(options["--start"]), length = Number(options["--length"]),
                   type = Number(options["--type"]);
        if (!start || !length || !type || *type > 0xFF)
            return Usage();
        const std::string letter = options["--letter"];
        CRegion* region = nullptr;
        if (!lib.FindRegionOnDrive(&region, drive.diskNumber, *start))
            return NotFound();
        CVolume* created = nullptr;
        const int r = Result(lib.CreatePartition(
            region, *length, uint8_t(*type), letter.size() == 1 ? uint16_t(uint8_t(letter[0])) : 0, &created));
        if (r == 0 && created)
            std::printf("volume %u\n", created->partitionNumber);
        return r;
    }
    if (command == "wipe") {
        const auto fill = Number(options["--fill"]);
        if (!fill || *fill > 0xFF)
            return Usage();
        if (!options.count("--partition"))
            return Result(lib.WipeArea(&drive, nullptr, nullptr, uint8_t(*fill)));
        const auto n = Number(options["--partition"]);
        CVolume* v = n ? VolumeNumber(drive, *n) : nullptr;
        if (!v)
            return NotFound();
        return Result(lib.WipeArea(nullptr, v, nullptr, uint8_t(*fill)));
    }
    const auto n = numberAt(0);
    CVolume* v = n ? VolumeNumber(drive, *n) : nullptr;
    if (command == "delete-partition" || command == "set-active") {
        if (!n)
            return Usage();
        if (!v || v->GetRegionList().empty())
            return NotFound();
        CRegion* r = v->GetRegionList().front();
        return Result(command == "set-active" ? lib.SetActivePartition(r) : lib.DeletePartition(r, nullptr));
    }
    if (command == "grow-partition") {
        const auto bytes = Number(options["--bytes"]);
        if (!n || !bytes)
            return Usage();
        return v ? Result(lib.GrowPartition(v, *bytes)) : NotFound();
    }
    if (command == "format" || command == "check" || command == "label") {
        if (!n || (command == "label" && positional.size() < 2))
            return Usage();
        if (!v)
            return NotFound();
        Printer printer;
        basement::CCommuncation::GetInstance().SetClient(&printer, false);
        native::NTSTATUS status = native::STATUS_SUCCESS;
        if (command == "format") {
            const auto kind = FileSystemKindOf(options["--fs"]);
            const auto cluster = options.count("--cluster") ? Number(options["--cluster"]) : std::optional<uint64_t>(0);
            if (!kind || !cluster || *cluster > UINT32_MAX)
                return Usage();
            const std::u16string label = rtl::utf16FromUtf8(options["--label"]);
            status = lib.FormatVolume(v, options.count("--quick") != 0, options.count("--compress") != 0, false, *kind,
                uint32_t(*cluster), label.c_str());
        } else if (command == "check") {
            status = lib.CheckVolume(v, options.count("--fix") != 0, false, false, false);
        } else {
            const std::u16string label = rtl::utf16FromUtf8(positional[1]);
            status = lib.SetVolumeLabel(v, basement::CUString(label.c_str()));
            if (status == native::STATUS_SUCCESS)
                std::printf("label %s\n",
                    rtl::utf8FromUtf16(
                        std::u16string(v->GetLabel().Buffer ? v->GetLabel().Buffer : u"", v->GetLabel().Length / 2))
                        .c_str());
        }
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        return Result(status);
    }
    if (command == "set-letter") {
        if (!n || positional.size() < 2 || positional[1].size() != 1)
            return Usage();
        return v ? Result(lib.SetDriveLetter(v, uint16_t(uint8_t(positional[1][0])))) : NotFound();
    }
    return Usage();
}
