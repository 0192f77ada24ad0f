// One image engine operation per process, for the engine benchmark:
//   image_engine_tool create --disk FILE [--disk FILE]... [--volume N]... --kind K
//                            --compression C --encryption E [--split MiB]
//                            [--password-stdin] [--comment TEXT] --out PATH
//   image_engine_tool restore IMAGE --disk FILE [--volume N] [--fill] [--password-stdin]
//   image_engine_tool validate PATH
//   image_engine_tool info PATH
//   image_engine_tool mount IMAGE [--volume N] [--letter E] [--password-stdin]
//   image_engine_tool unmount E
//   image_engine_tool incremental --parent IMAGE --disk FILE [--compression C] [--encryption E]
//                            [--split MiB] [--password-stdin] [--yes] [--comment TEXT] --out PATH
//   image_engine_tool measure IMAGE --disk FILE [--password-stdin]
//   image_engine_tool convert IMAGE... [--object ID]... [--compression C] [--encryption E]
//                            [--split MiB] [--password-stdin] [--comment TEXT] --out PATH
//   image_engine_tool copy --disk FILE [--volume N] --to FILE [--to-volume M] [--kind K] [--yes]
// The disk files are listed in a fixture catalog of a temporary folder, so the engine sees
// them alone, numbered in the given order. --volume N names partition N of the first disk;
// without it the whole disks are imaged. Numbers are decimal or 0x hex. A password is read
// from the first line of standard input only. restore writes image volume N (its partition
// number; every volume when omitted) onto the volume at the same place of FILE, whose
// partition table must match the source disk's; --fill zeroes what a used-sector image
// does not hold. mount registers image volume N (its partition number: the primary partitions
// 1 to 4 by their place on the disk, the logical ones from 5), or the whole image drive
// without --volume, with the image mount service of $HALVARD_RUNTIME_DIR and prints the
// drive letters given (the letter table of $HALVARD_STATE_DIR); unmount releases the
// virtual disk that holds the letter. A failure prints the error record as
// "0xSSSSSSSS code N" and ends with exit status 1; bad arguments end with 2.
// incremental writes the blocks of the disk that differ from the parent image (its
// passwords on standard input: the parent's line, then the new image's); measure prints
// one line "N % LABEL" per object of the image. convert writes the objects of the images
// (all, or those of the given ids in each) into one new image, so several images merge;
// its passwords on standard input: the sources' line, then the new image's. copy writes
// the whole disk onto the other one (which request 12 asks to clear), volume N onto its
// volume M, or volume N into the first free region of the other disk as a new partition
// (kind 2 unless given). The engine's requests are printed as "request N: TEXT" and
// answered no, or yes with --yes.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/native/LetterTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace image;
namespace fs = std::filesystem;

namespace {

constexpr uint16_t kFileSystemDevice = windows_system::DeviceKindNativeFileSystem;

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string Narrow(const native::WCHAR* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

basement::CUString Text(const std::string& s)
{
    return basement::CUString(Wide(s).c_str());
}

// decimal or 0x hex, the whole text
std::optional<int64_t> Number(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const int64_t value = std::strtoll(text, &end, 0);
    if (*end)
        return std::nullopt;
    return value;
}

int Failed()
{
    const auto& record = basement::CErrorInformation::GetInstance();
    std::printf("0x%08X code %d\n", record.GetStatus(), record.GetCode());
    return 1;
}

// a status the operation returned without filling the record (the driver's own)
int Failed(native::NTSTATUS status)
{
    std::printf("0x%08X code %d\n", status, basement::CErrorInformation::GetInstance().GetCode());
    return 1;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: image_engine_tool create --disk FILE [--volume N]... --kind K --compression C --encryption E\n"
        "                         [--split MiB] [--password-stdin] [--comment TEXT] --out PATH\n"
        "       image_engine_tool restore IMAGE --disk FILE [--volume N] [--fill] [--password-stdin]\n"
        "       image_engine_tool validate PATH\n"
        "       image_engine_tool info PATH\n"
        "       image_engine_tool mount IMAGE [--volume N] [--letter E] [--password-stdin]\n"
        "       image_engine_tool unmount E\n"
        "       image_engine_tool incremental --parent IMAGE --disk FILE [--compression C] [--encryption E]\n"
        "                         [--split MiB] [--password-stdin] [--yes] [--comment TEXT] --out PATH\n"
        "       image_engine_tool measure IMAGE --disk FILE [--password-stdin]\n"
        "       image_engine_tool convert IMAGE... [--object ID]... [--compression C] [--encryption E]\n"
        "                         [--split MiB] [--password-stdin] [--comment TEXT] --out PATH\n"
        "       image_engine_tool copy --disk FILE [--volume N] --to FILE [--to-volume M] [--kind K] [--yes]\n");
    return 2;
}

// a folder of our own for the catalog and the letter table; removed at the end
class Scratch
{
public:
    explicit Scratch(const std::vector<std::string>& disks)
    {
        char pattern[] = "/tmp/image-engine-tool-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir = pattern;
        std::ofstream catalog(dir / "catalog.ini");
        for (size_t i = 0; i < disks.size(); ++i)
            catalog << "[disk" << i << "]\npath=" << fs::absolute(disks[i]).string() << "\n";
        fs::create_directories(dir / "state");
        setenv("HALVARD_DEVICE_CATALOG", (dir / "catalog.ini").c_str(), 1);
        setenv("HALVARD_STATE_DIR", (dir / "state").c_str(), 1);
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
    bool Ready() const { return !dir.empty(); }

private:
    fs::path dir;
};

// the first line of standard input, kept out of swap and wiped after use
class Password
{
public:
    Password() { mlock(this, sizeof *this); }
    ~Password()
    {
        explicit_bzero(text.data(), text.size() * sizeof(char16_t));
        munlock(this, sizeof *this);
    }
    bool Read()
    {
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text.assign(line.begin(), line.end());
        explicit_bzero(line.data(), line.size());
        return true;
    }
    basement::CUString Text() const { return basement::CUString(text.c_str()); }

private:
    std::u16string text;
};

// Prints the engine's requests and the measurement lines; answers every request the same.
class Client : public basement::CCommunicate
{
public:
    explicit Client(bool yes)
        : yes(yes)
    {
        basement::CCommuncation::GetInstance().SetClient(this, false);
    }
    ~Client() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }
    int32_t Notify(int32_t message, int32_t percent, int32_t, int32_t, const native::WCHAR* text) override
    {
        constexpr int32_t kMessageChanged = 13;
        if (message == kMessageChanged)
            std::printf("%d %%%s%s\n", percent, text ? " " : "", text ? Narrow(text).c_str() : "");
        return 0;
    }
    int32_t Request(int32_t type, const native::WCHAR* text, native::WCHAR* buffer, uint32_t* size) override
    {
        std::printf("request %d: %s\n", type, Narrow(text).c_str());
        std::fflush(stdout);
        if (buffer && size && *size > 0) {
            buffer[0] = 0;
            *size = 0;
        }
        return yes ? 1 : 0;
    }

private:
    bool yes;
};

CImageEngineLib* Engine()
{
    RegisterLocalEngine();
    return dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
}

int Create(int argc, char** argv)
{
    std::vector<std::string> disks;
    std::vector<int64_t> partitions;
    std::optional<int64_t> kind, compression, encryption;
    int64_t split = 0;
    bool passwordFromStdin = false;
    std::string out, comment;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](std::optional<int64_t>& to) {
            to = Number(value);
            ++i;
            return to.has_value();
        };
        std::optional<int64_t> n;
        if (a == "--disk" && value) {
            disks.emplace_back(value);
            ++i;
        } else if (a == "--volume" && number(n)) {
            partitions.push_back(*n);
        } else if (a == "--kind" && number(kind)) {
        } else if (a == "--compression" && number(compression)) {
        } else if (a == "--encryption" && number(encryption)) {
        } else if (a == "--split" && number(n)) {
            split = *n;
        } else if (a == "--password-stdin") {
            passwordFromStdin = true;
        } else if (a == "--comment" && value) {
            comment = value;
            ++i;
        } else if (a == "--out" && value) {
            out = value;
            ++i;
        } else {
            return Usage();
        }
    }
    if (disks.empty() || out.empty() || !kind || !compression || !encryption)
        return Usage();
    Password password;
    if (passwordFromStdin && !password.Read())
        return Usage();

    Scratch scratch(disks);
    if (!scratch.Ready())
        return 1;
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    engine->GetDrives(true);
    std::vector<storage::CDrive*> drives;
    std::vector<storage::CVolume*> volumes;
    if (partitions.empty()) {
        for (uint32_t number = 0; number < disks.size(); ++number) {
            storage::CDrive* drive = nullptr;
            if (!engine->FindDriveByNumber(&drive, number)) {
                std::fprintf(stderr, "%s: no such disk\n", disks[number].c_str());
                return 1;
            }
            drives.push_back(drive);
        }
    }
    for (int64_t partition : partitions) {
        storage::CVolume* volume = nullptr;
        const std::string name = fs::absolute(disks.front()).string() + ":" + std::to_string(partition);
        if (!engine->FindVolumeByDeviceName(&volume, Text(name))) {
            std::fprintf(stderr, "%s: no volume\n", name.c_str());
            return 1;
        }
        volumes.push_back(volume);
    }

    CBaseImageParameter* parameter = nullptr;
    if (engine->CreateImageParameter(static_cast<uint16_t>(*kind), &parameter) != 0)
        return Failed();
    if (auto* sector = dynamic_cast<CSectorImageParameter*>(parameter))
        sector->SetSourceLists(drives, volumes, {});
    const native::NTSTATUS status = engine->CreateImage(static_cast<uint16_t>(*kind),
        static_cast<uint16_t>(*compression), static_cast<uint16_t>(*encryption), 0, kFileSystemDevice, Text(out),
        parameter, password.Text(), Text(comment), split, 0);
    // before the parameter goes back: that resets the record
    const int result = status == native::STATUS_SUCCESS ? 0 : Failed();
    engine->ReleaseImageParameter(&parameter);
    CImageEngine::ReleaseInstance();
    return result;
}

// the volumes of the image at the places of the disk's volumes, restored onto those
int RestoreOnto(CImageEngineLib* engine, const std::string& image, const std::string& disk,
    const std::optional<int64_t>& partition, bool fill, const basement::CUString& password)
{
    storage::DriveList& drives = engine->GetDrives(true);
    if (drives.empty()) {
        std::fprintf(stderr, "%s: no such disk\n", disk.c_str());
        return 1;
    }
    CBaseImageParameter* parameter = nullptr;
    {
        CImageInformation info;
        if (engine->GetImageInformation(kFileSystemDevice, Text(image), &info) != native::STATUS_SUCCESS)
            return Failed();
        // the partition N of the disk gives the place both volumes start at
        std::optional<uint64_t> start;
        if (partition) {
            storage::CVolume* volume = nullptr;
            const std::string name = fs::absolute(disk).string() + ":" + std::to_string(*partition);
            if (!engine->FindVolumeByDeviceName(&volume, Text(name)) || volume->GetRegionList().empty()) {
                std::fprintf(stderr, "%s: no volume\n", name.c_str());
                return 1;
            }
            start = volume->GetRegionList().front()->start;
        }
        if (engine->CreateImageParameter(info.kind, &parameter) != 0)
            return Failed();
        auto* sector = dynamic_cast<CSectorImageParameter*>(parameter);
        sector->options = fill ? 0x2 : 0;
        for (const auto& v : info.GetVolumes()) {
            const uint64_t at = v->GetPartitionOffset();
            if (!at || (start && at != *start))
                continue;
            for (storage::CVolume* target : drives.front()->GetVolumeList())
                if (!target->GetRegionList().empty() && target->GetRegionList().front()->start == at) {
                    CTargetSourceLinkage linkage;
                    linkage.targetVolume = target;
                    linkage.sourceVolumes.push_back(v->GetObjectNumber());
                    sector->linkages.push_back(linkage);
                }
        }
        if (sector->linkages.empty()) {
            std::fprintf(stderr, "%s: no volume of the image fits %s\n", image.c_str(), disk.c_str());
            engine->ReleaseImageParameter(&parameter);
            return 1;
        }
    }
    const native::NTSTATUS status = engine->RestoreImage(kFileSystemDevice, Text(image), parameter, password);
    // before the parameter goes back: that resets the record
    const int result = status == native::STATUS_SUCCESS ? 0 : Failed();
    engine->ReleaseImageParameter(&parameter);
    return result;
}

int Restore(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string image = argv[2];
    std::string disk;
    std::optional<int64_t> partition;
    bool fill = false, passwordFromStdin = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--disk" && value) {
            disk = value;
            ++i;
        } else if (a == "--volume" && Number(value)) {
            partition = Number(value);
            ++i;
        } else if (a == "--fill") {
            fill = true;
        } else if (a == "--password-stdin") {
            passwordFromStdin = true;
        } else {
            return Usage();
        }
    }
    if (disk.empty())
        return Usage();
    Password password;
    if (passwordFromStdin && !password.Read())
        return Usage();

    Scratch scratch({ disk });
    if (!scratch.Ready())
        return 1;
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    const int result = RestoreOnto(engine, image, disk, partition, fill, password.Text());
    CImageEngine::ReleaseInstance();
    return result;
}

int Validate(const std::string& path)
{
    Scratch scratch({});
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    const native::NTSTATUS status = engine->ValidateImage(kFileSystemDevice, Text(path), 1, {});
    const int result = status == native::STATUS_SUCCESS ? 0 : Failed();
    CImageEngine::ReleaseInstance();
    return result;
}

int Info(const std::string& path)
{
    Scratch scratch({});
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    int result = 0;
    {
        CImageInformation info;
        if (engine->GetImageInformation(kFileSystemDevice, Text(path), &info) != native::STATUS_SUCCESS) {
            result = Failed();
        } else {
            native::WCHAR comment[512] {};
            uint16_t size = sizeof comment;
            info.GetComment(comment, &size);
            std::printf("kind %u compression %u encryption 0x%X split %llu\n", info.kind, info.compression,
                info.encryption, static_cast<unsigned long long>(info.splitSize));
            std::printf("comment %s\n", Narrow(comment).c_str());
            for (const basement::CUString& parent : info.GetParentNames())
                std::printf("parent %s\n", Narrow(parent.c_str()).c_str());
            std::vector<CImageDrive*> drives;
            info.GetDriveList(drives);
            for (const CImageDrive* d : drives)
                std::printf("drive %u size %llu\n", d->diskNumber, static_cast<unsigned long long>(d->size));
            for (const auto& v : info.GetVolumes())
                std::printf("volume %u size %llu used %llu label %s\n", v->GetObjectNumber(),
                    static_cast<unsigned long long>(v->size), static_cast<unsigned long long>(v->usedBytes),
                    Narrow(v->GetLabel().c_str()).c_str());
        }
    }
    CImageEngine::ReleaseInstance();
    return result;
}

// the letters of the mount service's volumes in the letter table
std::map<char16_t, std::string> VirtualDiskLetters()
{
    std::map<char16_t, std::string> letters;
    std::vector<native::LetterEntry> entries;
    native::LetterTable().Read(entries);
    for (const native::LetterEntry& e : entries)
        if (e.identity.compare(0, 6, "VDISK=") == 0)
            letters[e.letter] = e.identity;
    return letters;
}

// The image volume of partition number n: primary partitions by place from 1, logical
// partitions (in the extended one) by place from 5.
const CImageVolume* VolumeOfPartition(CImageInformation& info, int64_t n)
{
    std::vector<const CImageVolume*> primary, logical;
    for (const auto& v : info.GetVolumes()) {
        if (!v->GetPartitionOffset())
            continue;
        auto& regions = const_cast<CImageVolume&>(*v).GetImageRegions();
        const bool inExtended = !regions.empty() && (regions.front()->flags & storage::RegionInExtended);
        (inExtended ? logical : primary).push_back(v.get());
    }
    auto byPlace = [](const CImageVolume* a, const CImageVolume* b) {
        return a->GetPartitionOffset() < b->GetPartitionOffset();
    };
    std::sort(primary.begin(), primary.end(), byPlace);
    std::sort(logical.begin(), logical.end(), byPlace);
    if (n >= 1 && n <= static_cast<int64_t>(primary.size()))
        return primary[static_cast<size_t>(n - 1)];
    if (n >= 5 && n - 5 < static_cast<int64_t>(logical.size()))
        return logical[static_cast<size_t>(n - 5)];
    return nullptr;
}

int Mount(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string image = fs::absolute(argv[2]).string();
    std::optional<int64_t> partition;
    char16_t letter = 0;
    bool passwordFromStdin = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--volume" && Number(value)) {
            partition = Number(value);
            ++i;
        } else if (a == "--letter" && value && std::strlen(value) == 1 && std::isalpha(value[0])) {
            letter = static_cast<char16_t>(std::toupper(value[0]));
            ++i;
        } else if (a == "--password-stdin") {
            passwordFromStdin = true;
        } else {
            return Usage();
        }
    }
    if (letter && !partition)
        return Usage(); // a whole drive's volumes get the free letters
    Password password;
    if (passwordFromStdin && !password.Read())
        return Usage();

    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    const std::map<char16_t, std::string> before = VirtualDiskLetters();
    int result = 0;
    CBaseImageParameter* parameter = nullptr;
    {
        CImageInformation info;
        if (engine->GetImageInformation(kFileSystemDevice, Text(image), &info) != native::STATUS_SUCCESS) {
            result = Failed();
        } else if (engine->CreateImageParameter(info.kind, &parameter) != 0) {
            result = Failed();
        } else {
            auto* sector = dynamic_cast<CSectorImageParameter*>(parameter);
            if (partition) {
                const CImageVolume* volume = VolumeOfPartition(info, *partition);
                if (!volume) {
                    std::fprintf(stderr, "%s: no partition %lld\n", image.c_str(), static_cast<long long>(*partition));
                    result = 1;
                } else {
                    sector->AddObjectWithDriveLetter(*volume, letter);
                    sector->objects = { volume->GetObjectNumber() };
                }
            } else {
                std::vector<CImageDrive*> drives;
                info.GetDriveList(drives);
                if (drives.empty()) {
                    std::fprintf(stderr, "%s: no drive\n", image.c_str());
                    result = 1;
                } else {
                    sector->objects = { drives.front()->GetObjectNumber() };
                }
            }
        }
    }
    if (result == 0) {
        const native::NTSTATUS status = engine->MountImage(kFileSystemDevice, Text(image), password.Text(), parameter);
        if (status != native::STATUS_SUCCESS) {
            result = Failed(status);
        } else {
            for (const auto& [given, identity] : VirtualDiskLetters())
                if (!before.count(given))
                    std::printf("%c\n", static_cast<char>(given));
        }
    }
    if (parameter)
        engine->ReleaseImageParameter(&parameter);
    CImageEngine::ReleaseInstance();
    return result;
}

int Unmount(const std::string& drive)
{
    if (drive.empty() || drive.size() > 3 || !std::isalpha(drive[0]) || (drive.size() > 1 && drive[1] != ':'))
        return Usage();
    const char16_t letter = static_cast<char16_t>(std::toupper(drive[0]));
    const std::map<char16_t, std::string> letters = VirtualDiskLetters();
    auto it = letters.find(letter);
    if (it == letters.end()) {
        std::fprintf(stderr, "%c: is no volume of a mounted image\n", static_cast<char>(letter));
        return 1;
    }
    // "VDISK=<n>" or "VDISK=<n>/<k>"
    storage::CDrive disk;
    disk.virtualDiskNumber = static_cast<uint32_t>(std::strtoul(it->second.c_str() + 6, nullptr, 10));
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    const native::NTSTATUS status = engine->UnmountImages({ &disk });
    const int result = status == native::STATUS_SUCCESS ? 0 : Failed(status);
    CImageEngine::ReleaseInstance();
    return result;
}

int Incremental(int argc, char** argv)
{
    std::string parent, disk, out, comment;
    int64_t compression = 0, encryption = 0, split = 0;
    bool passwordFromStdin = false, yes = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](int64_t& to) {
            const std::optional<int64_t> n = Number(value);
            ++i;
            to = n.value_or(0);
            return n.has_value();
        };
        if (a == "--parent" && value) {
            parent = value;
            ++i;
        } else if (a == "--disk" && value) {
            disk = value;
            ++i;
        } else if (a == "--out" && value) {
            out = value;
            ++i;
        } else if (a == "--comment" && value) {
            comment = value;
            ++i;
        } else if (a == "--compression" && number(compression)) {
        } else if (a == "--encryption" && number(encryption)) {
        } else if (a == "--split" && number(split)) {
        } else if (a == "--password-stdin") {
            passwordFromStdin = true;
        } else if (a == "--yes") {
            yes = true;
        } else {
            return Usage();
        }
    }
    if (parent.empty() || disk.empty() || out.empty())
        return Usage();
    Password parentPassword, password;
    if (passwordFromStdin && (!parentPassword.Read() || !password.Read()))
        return Usage();

    Scratch scratch({ disk });
    if (!scratch.Ready())
        return 1;
    Client client(yes);
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    engine->GetDrives(true);
    int result = 0;
    CBaseImageParameter* parameter = nullptr;
    {
        CImageInformation info;
        if (engine->GetImageInformation(kFileSystemDevice, Text(parent), &info) != native::STATUS_SUCCESS
            || engine->CreateImageParameter(info.kind, &parameter) != 0)
            result = Failed();
    }
    if (result == 0) {
        const native::NTSTATUS status = engine->CreateIncrementalImage(kFileSystemDevice, Text(parent),
            parentPassword.Text(), static_cast<uint16_t>(compression), static_cast<uint16_t>(encryption),
            kFileSystemDevice, Text(out), parameter, password.Text(), Text(comment), split, yes ? 1 : 0);
        result = status == native::STATUS_SUCCESS ? 0 : Failed();
    }
    if (parameter)
        engine->ReleaseImageParameter(&parameter);
    CImageEngine::ReleaseInstance();
    return result;
}

int Measure(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string image = argv[2];
    std::string disk;
    bool passwordFromStdin = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--disk" && value) {
            disk = value;
            ++i;
        } else if (a == "--password-stdin") {
            passwordFromStdin = true;
        } else {
            return Usage();
        }
    }
    if (disk.empty())
        return Usage();
    Password password;
    if (passwordFromStdin && !password.Read())
        return Usage();
    Scratch scratch({ disk });
    if (!scratch.Ready())
        return 1;
    Client client(false);
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    engine->GetDrives(true);
    const native::NTSTATUS status = engine->MeasureChangedData(kFileSystemDevice, Text(image), password.Text(), 0, 1);
    const int result = status == native::STATUS_SUCCESS ? 0 : Failed();
    CImageEngine::ReleaseInstance();
    return result;
}

int Convert(int argc, char** argv)
{
    std::vector<std::string> images;
    std::vector<uint32_t> objects;
    std::string out, comment;
    int64_t compression = 0, encryption = 0, split = 0;
    bool passwordFromStdin = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](int64_t& to) {
            const std::optional<int64_t> n = Number(value);
            ++i;
            to = n.value_or(0);
            return n.has_value();
        };
        int64_t id = 0;
        if (a == "--out" && value) {
            out = value;
            ++i;
        } else if (a == "--comment" && value) {
            comment = value;
            ++i;
        } else if (a == "--object" && number(id)) {
            objects.push_back(static_cast<uint32_t>(id));
        } else if (a == "--compression" && number(compression)) {
        } else if (a == "--encryption" && number(encryption)) {
        } else if (a == "--split" && number(split)) {
        } else if (a == "--password-stdin") {
            passwordFromStdin = true;
        } else if (a.rfind("--", 0) != 0) {
            images.push_back(a);
        } else {
            return Usage();
        }
    }
    if (images.empty() || out.empty())
        return Usage();
    Password sourcePassword, password;
    if (passwordFromStdin && (!sourcePassword.Read() || !password.Read()))
        return Usage();
    Scratch scratch({});
    Client client(false);
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    int result = 0;
    CBaseImageParameter* parameter = nullptr;
    {
        CImageInformation info;
        if (engine->GetImageInformation(kFileSystemDevice, Text(images.front()), &info) != native::STATUS_SUCCESS
            || engine->CreateImageParameter(info.kind, &parameter) != 0)
            result = Failed();
    }
    if (result == 0) {
        auto* sector = dynamic_cast<CSectorImageParameter*>(parameter);
        for (const std::string& image : images)
            sector->AddConvertInfo(
                CConvertInfo(kFileSystemDevice, Text(fs::absolute(image).string()), sourcePassword.Text(), &objects));
        const native::NTSTATUS status
            = engine->ConvertImage(static_cast<uint16_t>(compression), static_cast<uint16_t>(encryption),
                kFileSystemDevice, Text(out), parameter, password.Text(), Text(comment), split);
        result = status == native::STATUS_SUCCESS ? 0 : Failed();
    }
    if (parameter)
        engine->ReleaseImageParameter(&parameter);
    CImageEngine::ReleaseInstance();
    return result;
}

int Copy(int argc, char** argv)
{
    std::string disk, to;
    std::optional<int64_t> volume, toVolume;
    int64_t kind = ImageKindForensic;
    bool yes = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--disk" && value) {
            disk = value;
            ++i;
        } else if (a == "--to" && value) {
            to = value;
            ++i;
        } else if (a == "--volume" && Number(value)) {
            volume = Number(value);
            ++i;
        } else if (a == "--to-volume" && Number(value)) {
            toVolume = Number(value);
            ++i;
        } else if (a == "--kind" && Number(value)) {
            kind = *Number(value);
            ++i;
        } else if (a == "--yes") {
            yes = true;
        } else {
            return Usage();
        }
    }
    if (disk.empty() || to.empty() || (toVolume && !volume))
        return Usage();
    Scratch scratch({ disk, to });
    if (!scratch.Ready())
        return 1;
    Client client(yes);
    CImageEngineLib* engine = Engine();
    if (!engine)
        return 1;
    engine->GetDrives(true);
    auto volumeOf = [&](const std::string& file, int64_t n) {
        storage::CVolume* v = nullptr;
        const std::string name = fs::absolute(file).string() + ":" + std::to_string(n);
        if (!engine->FindVolumeByDeviceName(&v, Text(name)))
            std::fprintf(stderr, "%s: no volume\n", name.c_str());
        return v;
    };
    CTargetSourceLinkage linkage;
    int result = 0;
    if (!volume) {
        storage::CDrive* source = nullptr;
        storage::CDrive* target = nullptr;
        if (!engine->FindDriveByNumber(&source, 0) || !engine->FindDriveByNumber(&target, 1)) {
            std::fprintf(stderr, "no such disk\n");
            result = 1;
        }
        linkage.liveDrive = source;
        linkage.targetDrives = { target };
    } else {
        storage::CVolume* source = volumeOf(disk, *volume);
        storage::CVolume* target = toVolume ? volumeOf(to, *toVolume) : nullptr;
        // without a target volume: the first free region of the other disk
        storage::CDrive* drive = nullptr;
        storage::CRegion* free = nullptr;
        if (!toVolume && engine->FindDriveByNumber(&drive, 1))
            for (storage::CRegion* r : drive->GetRegionList())
                if (!free && (r->flags & storage::RegionFree))
                    free = r;
        if (!source || (toVolume && !target) || (!toVolume && !free)) {
            std::fprintf(stderr, "%s\n", !toVolume && !free ? "no free region on the target disk" : "no volume");
            result = 1;
        }
        linkage.liveVolumes = { source };
        linkage.targetVolume = target;
        linkage.targetRegion = free;
    }
    CBaseImageParameter* parameter = nullptr;
    if (result == 0 && engine->CreateImageParameter(static_cast<uint16_t>(kind), &parameter) != 0)
        result = Failed();
    if (result == 0) {
        dynamic_cast<CSectorImageParameter*>(parameter)->linkages = { linkage };
        const native::NTSTATUS status = engine->CopyDrives(static_cast<uint16_t>(kind), parameter, 0);
        result = status == native::STATUS_SUCCESS ? 0 : Failed();
    }
    if (parameter)
        engine->ReleaseImageParameter(&parameter);
    CImageEngine::ReleaseInstance();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "create")
        return Create(argc, argv);
    if (command == "restore")
        return Restore(argc, argv);
    if (command == "validate" && argc == 3)
        return Validate(argv[2]);
    if (command == "info" && argc == 3)
        return Info(argv[2]);
    if (command == "mount")
        return Mount(argc, argv);
    if (command == "unmount" && argc == 3)
        return Unmount(argv[2]);
    if (command == "incremental")
        return Incremental(argc, argv);
    if (command == "measure")
        return Measure(argc, argv);
    if (command == "convert")
        return Convert(argc, argv);
    if (command == "copy")
        return Copy(argc, argv);
    return Usage();
}
