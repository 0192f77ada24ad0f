#include "platform/imgmount/tests/FatImages.h"

#include "testing/HostFacilities.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fat_images {

namespace {

// bytes that do not repeat within a cluster
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 256) & 0xFF);
    return bytes;
}

// the fragmented file goes into the gap of two clusters a deleted file leaves, and on after
// the file behind it
constexpr char kGap[] = "luecke.bin";
constexpr size_t kGapBytes = 1024;
constexpr char kBehindGap[] = "dahinter.bin";

const File& FileAt(const std::string& path)
{
    for (const File& f : Files())
        if (f.path == path)
            return f;
    throw std::logic_error("no file " + path);
}

bool Run(const std::vector<std::string>& argv, std::string& why)
{
    const testing_support::ToolResult r = testing_support::RunTool(argv);
    if (r.exitCode == 0)
        return true;
    why = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + ": " + r.output;
    return false;
}

} // namespace

const std::vector<File>& Files()
{
    static const std::vector<File> files = {
        { "readme.txt", "Rechnung 4711\n", "2026-12-17 18:29:58" },
        { "NOTES.txt", "Notizen\n", "2025-02-28 23:59:58" },
        { "Ein langer Dateiname mit Leerzeichen.txt", "lang\n", "2024-02-29 12:00:00" },
        { "Größe Übersicht.txt", "Umlaute: äöüß\n", "2026-01-01 00:00:00" },
        { "Ordner/Unterordner/tief.txt", "tief unten\n", "2026-06-15 08:30:10" },
        { "leer.dat", "", "2026-12-17 18:29:58" },
        { "davor.bin", Pattern(1000), "2026-12-17 18:29:58" },
        { "dahinter.bin", Pattern(700), "2026-12-17 18:29:58" },
        { kFragmented, Pattern(5000), "2026-12-17 18:29:58" },
    };
    return files;
}

time_t UtcSeconds(const std::string& wallTime)
{
    std::tm fields {};
    if (!strptime(wallTime.c_str(), "%Y-%m-%d %H:%M:%S", &fields))
        return -1;
    return timegm(&fields);
}

std::vector<std::string> Mtools(const std::string& tool, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { "env", "LC_ALL=C.UTF-8", "TZ=UTC", "MTOOLS_SKIP_CHECK=1", tool };
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool Make(int bits, const std::string& image, const std::string& scratch, std::string& why)
{
    // enough clusters of one sector for each type
    const std::string kib = bits == 12 ? "2048" : bits == 16 ? "8192" : "40000";
    std::filesystem::remove(image);
    if (!Run({ "mkfs.fat", "-C", "-F", std::to_string(bits), "-s", "1", image, kib }, why)
        || !Run(Mtools("mlabel", { "-i", image, std::string("::") + kLabel }), why)
        || !Run(Mtools("mmd", { "-i", image, "::Ordner", "::Ordner/Unterordner" }), why))
        return false;

    // each file from a source with its write time; mtools keeps it (-m), read in UTC
    std::filesystem::create_directories(scratch);
    int n = 0;
    const auto copy = [&](const std::string& path, const std::string& content, const std::string& written) {
        const std::string source = scratch + "/source" + std::to_string(n++);
        std::ofstream(source, std::ios::binary) << content;
        const timespec times[2] = { { UtcSeconds(written), 0 }, { UtcSeconds(written), 0 } };
        if (::utimensat(AT_FDCWD, source.c_str(), times, 0) != 0) {
            why = "utimensat " + source;
            return false;
        }
        return Run(Mtools("mcopy", { "-m", "-i", image, source, "::" + path }), why);
    };
    // the other files, then a gap of two clusters between davor.bin and dahinter.bin
    for (const File& f : Files())
        if (f.path != kFragmented && f.path != kBehindGap && !copy(f.path, f.content, f.written))
            return false;
    const File& behind = FileAt(kBehindGap);
    if (!copy(kGap, std::string(kGapBytes, 'x'), behind.written) || !copy(behind.path, behind.content, behind.written)
        || !Run(Mtools("mdel", { "-i", image, std::string("::") + kGap }), why))
        return false;
    if (bits == 32) {
        // FAT32 keeps a hint where the next free cluster lies; without it mtools fills the gap
        constexpr std::streamoff kFsInfoNextFree = 512 + 492;
        std::fstream volume(image, std::ios::in | std::ios::out | std::ios::binary);
        volume.seekp(kFsInfoNextFree);
        volume.write("\xFF\xFF\xFF\xFF", 4);
    }
    const File& fragmented = FileAt(kFragmented);
    return copy(fragmented.path, fragmented.content, fragmented.written);
}

} // namespace fat_images
