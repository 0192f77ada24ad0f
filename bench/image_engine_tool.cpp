// One image engine operation per process, for the engine benchmark:
//   image_engine_tool create --disk FILE [--disk FILE]... [--volume N]... --kind K
//                            --compression C --encryption E [--checksum S] [--split MiB]
//                            [--password-stdin] [--yes] [--comment TEXT] --out PATH
//   image_engine_tool restore IMAGE --disk FILE [--volume N] [--fill] [--password-stdin] [--yes]
//   image_engine_tool validate PATH [--password-stdin]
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
// from the first line of standard input only. create stores the digest of every block
// record with checksum S (1 MD5, 2 SHA1, 3 SHA2-256, 4 SHA2-512, 5 XXH3-128, 0 none; 5
// when not given: an enciphered image gets SHA2-256 digests in its place). restore writes image volume N (its partition
// number; every volume when omitted) onto the volume at the same place of FILE, whose partition table must match the
// source disk's; --fill zeroes what a used-sector image does not hold. When no volume of the image fits (a blank disk),
// restore writes the whole image drive onto FILE: partition table and every volume; a disk that holds volumes is
// cleared for it only with --yes. validate reads every file of the image's chain (an enciphered one with the password
// given, else it is refused as asked for) and exits 0 when every block matched its digest and 3 when the image holds no
// digests, so that only its structure could be checked. mount registers image volume N (its partition number: the
// primary partitions 1 to 4 by their place on the disk, the logical ones from 5), or the whole image drive without
// --volume, with the image mount service of $HALVARD_RUNTIME_DIR and prints the drive letters given (the letter table
// of $HALVARD_STATE_DIR); unmount releases the virtual disk that holds the letter. A failure prints the error record as
// "0xSSSSSSSS code N", followed by a line with the sentence for it that names the file or disk
// with the code after it, and ends with exit status 1; bad arguments end with 2.
// incremental writes the blocks of the disk that differ from the parent image (its
// passwords on standard input: the parent's line, then the new image's); measure prints
// one line "N % LABEL" per object of the image. convert writes the objects of the images
// (all, or those of the given ids in each) into one new image, so several images merge;
// its passwords on standard input: the sources' line, then the new image's. copy writes
// the whole disk onto the other one (which request 12 asks to clear), volume N onto its
// volume M, or volume N into the first free region of the other disk as a new partition
// (kind 2 unless given). The engine's requests are printed as "request N: TEXT" and
// answered no, or yes with --yes; its sentences on a damaged block and on a restored
// disk that got a new identity are printed as they come.
#include "bench/ToolScratch.h"
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/DiskIdentity.h"
#include "gui/src/image/FailureSentences.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "platform/native/LetterTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace image;
using bench_tool::Number;
namespace fs = std::filesystem;

namespace {

constexpr uint16_t kFileSystemDevice = windows_system::DeviceKindNativeFileSystem;
constexpr int kExitNotVerified = 3;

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

// The last request answered no, and its text: a cancel (code 6) is told by what was refused.
int32_t g_refusedRequest = 0;
std::string g_refusedText;

// What a refusal of the tool's own means: a request answered no (code 6), a wrong password,
// an incremental image of another disk; empty for other codes.
std::string Sentence(int32_t code)
{
    constexpr int32_t kCodeCancelled = 6;
    constexpr int32_t kCodeWrongPassword = 115;
    constexpr int32_t kCodeNotTheBaseDisk = 150;
    switch (code) {
    case kCodeWrongPassword:
        return "Das Kennwort ist falsch.";
    case kCodeNotTheBaseDisk:
        return "Ein Laufwerk oder eine Partition des Basis-Images wurde auf diesem System nicht gefunden. "
               "Ein Ergänzungs-Image kann nur von den Laufwerken und Partitionen erstellt werden, von denen das "
               "Basis-Image stammt.";
    case kCodeCancelled:
        switch (g_refusedRequest) {
        case 1:
            return "Die Image-Datei " + g_refusedText + " ist bereits vorhanden; mit --yes wird sie überschrieben.";
        case 2:
            return "Die Datei " + g_refusedText + " des Images wurde nicht gefunden.";
        case 7:
            return "Das Image ist verschlüsselt; das Kennwort wird mit --password-stdin gelesen.";
        default:
            return "Der Vorgang wurde abgebrochen.";
        }
    default:
        return {};
    }
}

// "0xSSSSSSSS code N", and on the next line the sentence: what was refused of the tool's
// own, else the program's sentence for the code naming the file or disk, the code after it
int PrintFailure(uint32_t status, int32_t code)
{
    std::printf("0x%08X code %d\n", status, code);
    const auto& record = basement::CErrorInformation::GetInstance();
    std::string sentence = Sentence(code);
    if (sentence.empty())
        sentence = FailureSentence(status, code, record.GetSubject(), record.GetMissingBytes());
    else
        sentence += " (Code " + std::to_string(code) + ")";
    std::printf("%s\n", sentence.c_str());
    return 1;
}

int Failed()
{
    const auto& record = basement::CErrorInformation::GetInstance();
    return PrintFailure(record.GetStatus(), record.GetCode());
}

// a status the operation returned without filling the record (the driver's own)
int Failed(native::NTSTATUS status)
{
    return PrintFailure(status, basement::CErrorInformation::GetInstance().GetCode());
}

// the exit status of an engine call: 0, or 1 with the error record printed
int Result(native::NTSTATUS status)
{
    return status == native::STATUS_SUCCESS ? 0 : Failed();
}

int Usage()
{
    std::fprintf(stderr,
        "usage: image_engine_tool create --disk FILE [--volume N]... --kind K --compression C --encryption E\n"
        "                         [--checksum S] [--split MiB] [--password-stdin] [--yes] [--comment TEXT]\n"
        "                         --out PATH\n"
        "       image_engine_tool restore IMAGE --disk FILE [--volume N] [--fill] [--password-stdin] [--yes]\n"
        "       image_engine_tool validate PATH [--password-stdin]\n"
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

// The options of one command: those followed by a value (the handler says whether the
// value is good) and the flags; other words go to the word handler, where there is one.
struct Options
{
    std::map<std::string, std::function<bool(const char*)>> values;
    std::map<std::string, bool*> flags;
    std::function<void(const std::string&)> words;
};

// false on an unknown option, a missing or bad value, or a word no one takes
bool Parse(int argc, char** argv, int first, const Options& options)
{
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (auto flag = options.flags.find(a); flag != options.flags.end()) {
            *flag->second = true;
        } else if (auto value = options.values.find(a); value != options.values.end()) {
            if (i + 1 >= argc || !value->second(argv[i + 1]))
                return false;
            ++i;
        } else if (options.words && a.rfind("--", 0) != 0) {
            options.words(a);
        } else {
            return false;
        }
    }
    return true;
}

std::function<bool(const char*)> Into(std::string& to)
{
    return [&to](const char* value) {
        to = value;
        return true;
    };
}

std::function<bool(const char*)> NumberInto(std::optional<int64_t>& to)
{
    return [&to](const char* value) {
        to = Number(value);
        return to.has_value();
    };
}

std::function<bool(const char*)> NumberInto(int64_t& to)
{
    return [&to](const char* value) {
        const std::optional<int64_t> n = Number(value);
        to = n.value_or(0);
        return n.has_value();
    };
}

std::function<bool(const char*)> AppendTo(std::vector<std::string>& to)
{
    return [&to](const char* value) {
        to.emplace_back(value);
        return true;
    };
}

// a number added to the list each time the option is given
template<class T> std::function<bool(const char*)> NumbersInto(std::vector<T>& to)
{
    return [&to](const char* value) {
        const std::optional<int64_t> n = Number(value);
        if (n)
            to.push_back(static_cast<T>(*n));
        return n.has_value();
    };
}

// one letter, kept upper-case
std::function<bool(const char*)> LetterInto(char16_t& to)
{
    return [&to](const char* value) {
        if (std::strlen(value) != 1 || !std::isalpha(value[0]))
            return false;
        to = static_cast<char16_t>(std::toupper(value[0]));
        return true;
    };
}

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

// the passwords from standard input, one line each, when asked to; false when a line is missing
bool ReadPasswords(bool fromStdin, std::initializer_list<Password*> passwords)
{
    if (!fromStdin)
        return true;
    for (Password* p : passwords)
        if (!p->Read())
            return false;
    return true;
}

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
        if ((message == kMessageBlockDigest || message == kMessageNewDiskIdentity) && text)
            std::printf("%s\n", basement::ToUtf8(text).c_str());
        return 0;
    }
    int32_t Request(int32_t type, const native::WCHAR* text, native::WCHAR* buffer, uint32_t* size) override
    {
        std::printf("request %d: %s\n", type, Narrow(text).c_str());
        std::fflush(stdout);
        if (!yes) {
            g_refusedRequest = type;
            g_refusedText = text ? basement::ToUtf8(text) : std::string();
        }
        if (buffer && size && *size > 0) {
            buffer[0] = 0;
            *size = 0;
        }
        return yes ? 1 : 0;
    }

private:
    bool yes;
};

// The local engine of one command and the parameter it hands out; both go back at the
// end. An exit status taken from the error record is taken before that: giving the
// parameter back resets the record.
class Session
{
public:
    Session()
    {
        RegisterLocalEngine();
        engine = dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
    }
    ~Session()
    {
        if (engine && parameter)
            engine->ReleaseImageParameter(&parameter);
        if (engine)
            CImageEngine::ReleaseInstance();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool NewParameter(uint16_t kind) { return engine->CreateImageParameter(kind, &parameter) == 0; }
    // a parameter of the kind the image records
    bool ParameterOfImage(const std::string& image)
    {
        CImageInformation info;
        return engine->GetImageInformation(kFileSystemDevice, Text(image), &info) == native::STATUS_SUCCESS
            && NewParameter(info.kind);
    }
    CSectorImageParameter* Sector() const { return dynamic_cast<CSectorImageParameter*>(parameter); }

    // the volume of partition n of a disk file, or null with a line on standard error
    storage::CVolume* VolumeOfDisk(const std::string& disk, int64_t n) const
    {
        storage::CVolume* volume = nullptr;
        const std::string name = fs::absolute(disk).string() + ":" + std::to_string(n);
        if (!engine->FindVolumeByDeviceName(&volume, Text(name))) {
            std::fprintf(stderr, "%s: no volume\n", name.c_str());
            return nullptr;
        }
        return volume;
    }

    CImageEngineLib* engine = nullptr;
    CBaseImageParameter* parameter = nullptr;
};

// What a command runs in: the scratch catalog that lists its disk files alone, and the
// engine, which has listed them when there are any.
class Run
{
public:
    explicit Run(const std::vector<std::string>& disks)
        : scratch("image-engine-tool", disks)
    {
        if (Ready() && !disks.empty())
            session.engine->GetDrives(true);
    }
    bool Ready() const { return scratch.Ready() && session.engine; }

    bench_tool::Scratch scratch;
    Session session;
};

int Create(int argc, char** argv)
{
    std::vector<std::string> disks;
    std::vector<int64_t> partitions;
    std::optional<int64_t> kind, compression, encryption;
    int64_t split = 0;
    int64_t digests = checksum::CheckSumXXH3_128;
    bool passwordFromStdin = false, yes = false;
    std::string out, comment;
    Options options;
    options.values = { { "--disk", AppendTo(disks) }, { "--volume", NumbersInto(partitions) },
        { "--kind", NumberInto(kind) }, { "--compression", NumberInto(compression) },
        { "--encryption", NumberInto(encryption) }, { "--checksum", NumberInto(digests) },
        { "--split", NumberInto(split) }, { "--comment", Into(comment) }, { "--out", Into(out) } };
    options.flags = { { "--password-stdin", &passwordFromStdin }, { "--yes", &yes } };
    if (!Parse(argc, argv, 2, options) || disks.empty() || out.empty() || !kind || !compression || !encryption)
        return Usage();
    Password password;
    if (!ReadPasswords(passwordFromStdin, { &password }))
        return Usage();

    Run run(disks);
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    std::vector<storage::CDrive*> drives;
    std::vector<storage::CVolume*> volumes;
    if (partitions.empty()) {
        for (uint32_t number = 0; number < disks.size(); ++number) {
            storage::CDrive* drive = nullptr;
            if (!session.engine->FindDriveByNumber(&drive, number)) {
                std::fprintf(stderr, "%s: no such disk\n", disks[number].c_str());
                return 1;
            }
            drives.push_back(drive);
        }
    }
    for (int64_t partition : partitions) {
        storage::CVolume* volume = session.VolumeOfDisk(disks.front(), partition);
        if (!volume)
            return 1;
        volumes.push_back(volume);
    }
    if (!session.NewParameter(static_cast<uint16_t>(*kind)))
        return Failed();
    if (auto* sector = session.Sector())
        sector->SetSourceLists(drives, volumes, {});
    // an existing output file is overwritten only with --yes
    Client client(yes);
    return Result(session.engine->CreateImage(static_cast<uint16_t>(*kind), static_cast<uint16_t>(*compression),
        static_cast<uint16_t>(*encryption), static_cast<uint16_t>(digests), kFileSystemDevice, Text(out),
        session.parameter, password.Text(), Text(comment), split, 0));
}

// the volumes of the image at the places of the disk's volumes, restored onto those
int RestoreOnto(Session& session, const std::string& image, const std::string& disk,
    const std::optional<int64_t>& partition, bool fill, bool yes, const basement::CUString& password)
{
    storage::DriveList& drives = session.engine->GetDrives(true);
    if (drives.empty()) {
        std::fprintf(stderr, "%s: no such disk\n", disk.c_str());
        return 1;
    }
    CImageInformation info;
    if (session.engine->GetImageInformation(kFileSystemDevice, Text(image), &info) != native::STATUS_SUCCESS)
        return Failed();
    // the partition N of the disk gives the place both volumes start at
    std::optional<uint64_t> start;
    if (partition) {
        const storage::CVolume* volume = session.VolumeOfDisk(disk, *partition);
        if (!volume || volume->GetRegionList().empty())
            return 1;
        start = volume->GetRegionList().front()->start;
    }
    if (!session.NewParameter(info.kind))
        return Failed();
    CSectorImageParameter* sector = session.Sector();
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
    if (sector->linkages.empty() && !partition) {
        // no volume fits: the whole image drive goes onto the disk, table and volumes
        std::vector<CImageDrive*> imageDrives;
        info.GetDriveList(imageDrives);
        if (imageDrives.size() == 1) {
            CTargetSourceLinkage linkage;
            linkage.targetDrives = { drives.front() };
            linkage.sourceDrive = imageDrives.front()->GetObjectNumber();
            sector->linkages.push_back(linkage);
        }
    }
    if (sector->linkages.empty()) {
        std::fprintf(stderr, "%s: no volume of the image fits %s\n", image.c_str(), disk.c_str());
        return 1;
    }
    // a disk is cleared for a whole drive only when it holds nothing or when told to
    Client client(yes || drives.front()->GetVolumeList().empty());
    return Result(session.engine->RestoreImage(kFileSystemDevice, Text(image), session.parameter, password));
}

int Restore(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string image = argv[2];
    std::string disk;
    std::optional<int64_t> partition;
    bool fill = false, passwordFromStdin = false, yes = false;
    Options options;
    options.values = { { "--disk", Into(disk) }, { "--volume", NumberInto(partition) } };
    options.flags = { { "--fill", &fill }, { "--password-stdin", &passwordFromStdin }, { "--yes", &yes } };
    if (!Parse(argc, argv, 3, options) || disk.empty())
        return Usage();
    Password password;
    if (!ReadPasswords(passwordFromStdin, { &password }))
        return Usage();

    Run run({ disk });
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    return RestoreOnto(session, image, disk, partition, fill, yes, password.Text());
}

int Validate(int argc, char** argv)
{
    const std::string path = argv[2];
    bool passwordFromStdin = false;
    Options options;
    options.flags = { { "--password-stdin", &passwordFromStdin } };
    if (!Parse(argc, argv, 3, options))
        return Usage();
    Password password;
    if (!ReadPasswords(passwordFromStdin, { &password }))
        return Usage();
    Run run({});
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    Client client(false);
    const native::NTSTATUS status
        = session.engine->ValidateImageWithPassword(kFileSystemDevice, Text(path), 1, {}, password.Text());
    if (status == StatusDataNotVerified) {
        std::printf("structure sound; the data could not be verified: the image holds no block digests\n");
        return kExitNotVerified;
    }
    return Result(status);
}

int Info(const std::string& path)
{
    Run run({});
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    CImageInformation info;
    if (session.engine->GetImageInformation(kFileSystemDevice, Text(path), &info) != native::STATUS_SUCCESS)
        return Failed();
    native::WCHAR comment[512] {};
    uint16_t size = sizeof comment;
    info.GetComment(comment, &size);
    std::printf("kind %u compression %u encryption 0x%X split %llu\n", info.kind, info.compression, info.encryption,
        static_cast<unsigned long long>(info.splitSize));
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
    return 0;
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

// the objects of the image a mount registers: the volume of partition n, or the whole
// image drive; false with a line on standard error when the image has none
bool ChooseMountObjects(CImageInformation& info, const std::string& image, const std::optional<int64_t>& partition,
    char16_t letter, CSectorImageParameter& sector)
{
    if (partition) {
        const CImageVolume* volume = VolumeOfPartition(info, *partition);
        if (!volume) {
            std::fprintf(stderr, "%s: no partition %lld\n", image.c_str(), static_cast<long long>(*partition));
            return false;
        }
        sector.AddObjectWithDriveLetter(*volume, letter);
        sector.objects = { volume->GetObjectNumber() };
        return true;
    }
    std::vector<CImageDrive*> drives;
    info.GetDriveList(drives);
    if (drives.empty()) {
        std::fprintf(stderr, "%s: no drive\n", image.c_str());
        return false;
    }
    sector.objects = { drives.front()->GetObjectNumber() };
    return true;
}

int Mount(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string image = fs::absolute(argv[2]).string();
    std::optional<int64_t> partition;
    char16_t letter = 0;
    bool passwordFromStdin = false;
    Options options;
    options.values = { { "--volume", NumberInto(partition) }, { "--letter", LetterInto(letter) } };
    options.flags = { { "--password-stdin", &passwordFromStdin } };
    if (!Parse(argc, argv, 3, options) || (letter && !partition))
        return Usage(); // a whole drive's volumes get the free letters
    Password password;
    if (!ReadPasswords(passwordFromStdin, { &password }))
        return Usage();

    Session session;
    if (!session.engine)
        return 1;
    const std::map<char16_t, std::string> before = VirtualDiskLetters();
    {
        CImageInformation info;
        if (session.engine->GetImageInformation(kFileSystemDevice, Text(image), &info) != native::STATUS_SUCCESS
            || !session.NewParameter(info.kind))
            return Failed();
        if (!ChooseMountObjects(info, image, partition, letter, *session.Sector()))
            return 1;
    }
    const native::NTSTATUS status
        = session.engine->MountImage(kFileSystemDevice, Text(image), password.Text(), session.parameter);
    if (status != native::STATUS_SUCCESS)
        return Failed(status);
    for (const auto& [given, identity] : VirtualDiskLetters())
        if (!before.count(given))
            std::printf("%c\n", static_cast<char>(given));
    return 0;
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
    Session session;
    if (!session.engine)
        return 1;
    const native::NTSTATUS status = session.engine->UnmountImages({ &disk });
    return status == native::STATUS_SUCCESS ? 0 : Failed(status);
}

// the new image's options of incremental and convert
struct NewImageOptions
{
    std::string out, comment;
    int64_t compression = 0, encryption = 0, split = 0;
    bool passwordFromStdin = false;

    void AddTo(Options& options)
    {
        options.values.insert(
            { { "--out", Into(out) }, { "--comment", Into(comment) }, { "--compression", NumberInto(compression) },
                { "--encryption", NumberInto(encryption) }, { "--split", NumberInto(split) } });
        options.flags.insert({ "--password-stdin", &passwordFromStdin });
    }
};

int Incremental(int argc, char** argv)
{
    std::string parent, disk;
    NewImageOptions image;
    bool yes = false;
    Options options;
    options.values = { { "--parent", Into(parent) }, { "--disk", Into(disk) } };
    options.flags = { { "--yes", &yes } };
    image.AddTo(options);
    if (!Parse(argc, argv, 2, options) || parent.empty() || disk.empty() || image.out.empty())
        return Usage();
    Password parentPassword, password;
    if (!ReadPasswords(image.passwordFromStdin, { &parentPassword, &password }))
        return Usage();

    Client client(yes);
    Run run({ disk });
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    if (!session.ParameterOfImage(parent))
        return Failed();
    return Result(session.engine->CreateIncrementalImage(kFileSystemDevice, Text(parent), parentPassword.Text(),
        static_cast<uint16_t>(image.compression), static_cast<uint16_t>(image.encryption), kFileSystemDevice,
        Text(image.out), session.parameter, password.Text(), Text(image.comment), image.split, yes ? 1 : 0));
}

int Measure(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string image = argv[2];
    std::string disk;
    bool passwordFromStdin = false;
    Options options;
    options.values = { { "--disk", Into(disk) } };
    options.flags = { { "--password-stdin", &passwordFromStdin } };
    if (!Parse(argc, argv, 3, options) || disk.empty())
        return Usage();
    Password password;
    if (!ReadPasswords(passwordFromStdin, { &password }))
        return Usage();
    Client client(false);
    Run run({ disk });
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    return Result(session.engine->MeasureChangedData(kFileSystemDevice, Text(image), password.Text(), 0, 1));
}

int Convert(int argc, char** argv)
{
    std::vector<std::string> images;
    std::vector<uint32_t> objects;
    NewImageOptions image;
    Options options;
    options.values = { { "--object", NumbersInto(objects) } };
    options.words = [&images](const std::string& word) { images.push_back(word); };
    image.AddTo(options);
    if (!Parse(argc, argv, 2, options) || images.empty() || image.out.empty())
        return Usage();
    Password sourcePassword, password;
    if (!ReadPasswords(image.passwordFromStdin, { &sourcePassword, &password }))
        return Usage();
    Client client(false);
    Run run({});
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    if (!session.ParameterOfImage(images.front()))
        return Failed();
    for (const std::string& source : images)
        session.Sector()->AddConvertInfo(
            CConvertInfo(kFileSystemDevice, Text(fs::absolute(source).string()), sourcePassword.Text(), &objects));
    return Result(
        session.engine->ConvertImage(static_cast<uint16_t>(image.compression), static_cast<uint16_t>(image.encryption),
            kFileSystemDevice, Text(image.out), session.parameter, password.Text(), Text(image.comment), image.split));
}

// what a copy of a volume goes onto: its volume M on the other disk, or that disk's
// first free region; false with a line on standard error when there is none
bool CopyTargets(Session& session, const std::string& disk, const std::string& to, int64_t volume,
    const std::optional<int64_t>& toVolume, CTargetSourceLinkage& linkage)
{
    storage::CVolume* source = session.VolumeOfDisk(disk, volume);
    storage::CVolume* target = toVolume ? session.VolumeOfDisk(to, *toVolume) : nullptr;
    storage::CDrive* drive = nullptr;
    storage::CRegion* free = nullptr;
    if (!toVolume && session.engine->FindDriveByNumber(&drive, 1))
        for (storage::CRegion* r : drive->GetRegionList())
            if (!free && (r->flags & storage::RegionFree))
                free = r;
    linkage.liveVolumes = { source };
    linkage.targetVolume = target;
    linkage.targetRegion = free;
    if (!source || (toVolume && !target) || (!toVolume && !free)) {
        std::fprintf(stderr, "%s\n", !toVolume && !free ? "no free region on the target disk" : "no volume");
        return false;
    }
    return true;
}

int Copy(int argc, char** argv)
{
    std::string disk, to;
    std::optional<int64_t> volume, toVolume;
    int64_t kind = ImageKindForensic;
    bool yes = false;
    Options options;
    options.values = { { "--disk", Into(disk) }, { "--to", Into(to) }, { "--volume", NumberInto(volume) },
        { "--to-volume", NumberInto(toVolume) }, { "--kind", NumberInto(kind) } };
    options.flags = { { "--yes", &yes } };
    if (!Parse(argc, argv, 2, options) || disk.empty() || to.empty() || (toVolume && !volume))
        return Usage();
    Client client(yes);
    Run run({ disk, to });
    if (!run.Ready())
        return 1;
    Session& session = run.session;
    CTargetSourceLinkage linkage;
    if (!volume) {
        storage::CDrive* source = nullptr;
        storage::CDrive* target = nullptr;
        if (!session.engine->FindDriveByNumber(&source, 0) || !session.engine->FindDriveByNumber(&target, 1)) {
            std::fprintf(stderr, "no such disk\n");
            return 1;
        }
        linkage.liveDrive = source;
        linkage.targetDrives = { target };
    } else if (!CopyTargets(session, disk, to, *volume, toVolume, linkage)) {
        return 1;
    }
    if (!session.NewParameter(static_cast<uint16_t>(kind)))
        return Failed();
    session.Sector()->linkages = { linkage };
    return Result(session.engine->CopyDrives(static_cast<uint16_t>(kind), session.parameter, 0));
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
    if (command == "validate" && argc >= 3)
        return Validate(argc, argv);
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
