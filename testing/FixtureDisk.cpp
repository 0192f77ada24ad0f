/*
 * Builds two partitioned disk images with outside tools and gives each caller a copy of its own. A
 * request goes through Cached, which runs the builder on the first call and keeps its path or its
 * failure, and then through CopyInto, which puts a copy into the caller's folder.
 * MbrFixturePartitions is the one source of the MBR layout: the sfdisk script and the offsets for
 * the file-system tools are both worked out from it. The sparse-file functions walk a file by its
 * data ranges.
 */
#include "testing/FixtureDisk.h"

#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace {

// runs the steps; the first failure gives its tool's output
bool Steps(const std::vector<std::vector<std::string>>& steps, std::string& why, const std::string& input = {})
{
    for (const auto& step : steps) {
        ToolResult r = RunTool(step, step.front() == "sfdisk" ? input : std::string());
        if (r.exitCode != 0) {
            why = step.front() + ": " + r.output;
            return false;
        }
    }
    return true;
}

std::string BuildMbr(const TempDir& home, std::string& why)
{
    for (const char* tool : { "truncate", "sfdisk", "mkfs.fat", "mcopy", "mke2fs" })
        if (!HaveTool(tool)) {
            why = std::string(tool) + " missing";
            return {};
        }
    const std::string img = (home / "mbr.img").string();
    const auto hello = home.writeFile("tree/hello.txt", "hello from the fixture disk\n");
    std::string script = "label: dos\nlabel-id: 0x1234abcd\n";
    // Partition 1 becomes "start=2048, size=30720, type=c, bootable". The lines carry no partition
    // number, so the order of the list matters.
    for (const auto& p : MbrFixturePartitions()) {
        char line[96];
        std::snprintf(line, sizeof line, "start=%llu, size=%llu, type=%x%s\n",
            static_cast<unsigned long long>(p.startSector), static_cast<unsigned long long>(p.sectors), p.type,
            p.number == 1 ? ", bootable" : "");
        script += line;
    }
    const auto& fat = MbrFixturePartitions()[0];
    const auto& ext = MbrFixturePartitions()[1];
    // The table has to be there before the file systems, and the FAT before mcopy uses it. The
    // tools count differently: for partition 1 mkfs.fat takes sector 2048 and 30720 / 2 = 15360
    // blocks of 1 KiB, while mcopy takes the byte offset 2048 * 512 = 1048576, and mke2fs wants
    // bytes too.
    const bool made = Steps(
        {
            { "truncate", "-s", "64M", img },
            { "sfdisk", "-q", img },
            { "mkfs.fat", "-F", "16", "-n", "FIXFAT", "--offset=" + std::to_string(fat.startSector), "-h",
                std::to_string(fat.startSector), img, std::to_string(fat.sectors / 2) },
            { "mcopy", "-i", img + "@@" + std::to_string(fat.startSector * 512), hello.string(), "::/HELLO.TXT" },
            { "mke2fs", "-q", "-F", "-t", "ext4", "-L", "FIXEXT", "-E",
                "offset=" + std::to_string(ext.startSector * 512), "-d", (home / "tree").string(), img,
                std::to_string(ext.sectors / 2) + "k" },
        },
        why, script);
    return made ? img : std::string();
}

std::string BuildGpt(const TempDir& home, std::string& why)
{
    for (const char* tool : { "truncate", "sgdisk", "mkfs.fat" })
        if (!HaveTool(tool)) {
            why = std::string(tool) + " missing";
            return {};
        }
    const std::string img = (home / "gpt.img").string();
    // The partition starts at sector 2048 and has 16 MiB, which mkfs.fat gets as 16384 blocks of 1
    // KiB; these figures have to change together.
    const bool made = Steps(
        {
            { "truncate", "-s", "64M", img },
            { "sgdisk", "-o", "-n", "1:2048:+16M", "-t", "1:ef00", "-c", "1:EFI system", img },
            { "mkfs.fat", "-F", "16", "--offset=2048", "-h", "2048", img, "16384" },
        },
        why);
    return made ? img : std::string();
}

// one build per test program, kept in a folder of its own
std::string Cached(std::string (*build)(const TempDir&, std::string&), std::string& cachedPath, std::string& cachedWhy)
{
    static std::mutex lock;
    static std::unique_ptr<TempDir> home;
    std::lock_guard<std::mutex> g(lock);
    // Both texts are empty only before the first try. A failure is kept like a path, so later
    // calls do not run the tools again; hence a builder that gives no reason gets one below.
    if (cachedPath.empty() && cachedWhy.empty()) {
        if (!home)
            home = std::make_unique<TempDir>("halvard-test-fixture");
        cachedPath = build(*home, cachedWhy);
        if (cachedPath.empty() && cachedWhy.empty())
            cachedWhy = "the fixture disk could not be made";
    }
    return cachedPath;
}

std::string CopyInto(const std::string& built, const TempDir& dir, const char* name)
{
    const auto target = dir / name;
    if (CopySparseFile(built, target.string()))
        return target.string();
    // The plain copy replaces whatever the failed sparse copy left at the target.
    std::error_code ec;
    std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? std::string() : target.string();
}

// Hands each data range [start, end) of the open file of size bytes to take, in order, while
// take gives true; false when take gave false or the file system could not name the ranges.
template<class Take> bool EachDataRange(int fd, off_t size, Take take)
{
    // With 8192 bytes of data at 1048576 in a 64 MiB file, the first turn hands over [1048576,
    // 1056768); the next finds no more data and ends with true. lseek moves the file position, so
    // take has to work with explicit offsets.
    for (off_t pos = 0; pos < size;) {
        const off_t data = lseek(fd, pos, SEEK_DATA);
        if (data < 0)
            return errno == ENXIO; // nothing but a hole up to the end
        const off_t hole = lseek(fd, data, SEEK_HOLE);
        const off_t end = hole < 0 ? size : hole;
        if (!take(data, end))
            return false;
        pos = end;
    }
    return true;
}

} // namespace

bool CopySparseFile(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st
    {
    };
    const int out = fstat(in, &st) == 0 ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    // Setting the full length first makes the target one hole, so only data ranges need writing
    // and a hole at the end is kept.
    const bool ok
        = out >= 0 && ftruncate(out, st.st_size) == 0 && EachDataRange(in, st.st_size, [&](off_t data, off_t end) {
              // copy_file_range moves both offsets on and may copy less than asked, hence the
              // loop. A result of 0 means the source ended early and counts as a failure.
              off_t target = data;
              while (data < end)
                  if (copy_file_range(in, &data, out, &target, static_cast<size_t>(end - data), 0) <= 0)
                      return false;
              return true;
          });
    if (out >= 0)
        close(out);
    close(in);
    return ok;
}

std::string FileDataPicture(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return "unreadable\n";
    }
    std::string out = "size " + std::to_string(st.st_size) + "\n";
    bool readable = true;
    // the picture ends with the last data range; a read that fails marks it unreadable
    EachDataRange(fd, st.st_size, [&](off_t data, off_t end) {
        out += "data " + std::to_string(data) + " " + std::to_string(end - data) + "\n";
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(end - data));
        for (off_t got = 0; got < end - data;) {
            const ssize_t n = pread(fd, out.data() + at + got, static_cast<size_t>(end - data - got), data + got);
            // Zero bytes before the end of the range, as when the file shrank meanwhile, count as
            // a failed read; the assignment sets the flag and stops the walk.
            if (n <= 0)
                return readable = false;
            got += n;
        }
        return true;
    });
    close(fd);
    return readable ? out : out + "unreadable\n";
}

const std::vector<FixturePartition>& MbrFixturePartitions()
{
    // Partitions 1 to 3 follow each other without a gap (2048 + 30720 = 32768). 5 and 6 lie inside
    // 3, which ends at 124928, each with 2048 sectors left free before it for its own table.
    // BuildMbr takes the first two entries as FAT and ext4.
    static const std::vector<FixturePartition> partitions = {
        { 1, 2048, 30720, 0x0C, "vfat", "FIXFAT" },
        { 2, 32768, 61440, 0x83, "ext4", "FIXEXT" },
        { 3, 94208, 30720, 0x05, "", "" },
        { 5, 96256, 8192, 0x83, "", "" },
        { 6, 106496, 8192, 0x07, "", "" },
    };
    return partitions;
}

std::string MbrFixtureDisk(const TempDir& dir, std::string* why)
{
    static std::string path, failure;
    const std::string built = Cached(BuildMbr, path, failure);
    if (why)
        *why = failure;
    return built.empty() ? built : CopyInto(built, dir, "mbr.img");
}

std::string GptFixtureDisk(const TempDir& dir, std::string* why)
{
    static std::string path, failure;
    const std::string built = Cached(BuildGpt, path, failure);
    if (why)
        *why = failure;
    return built.empty() ? built : CopyInto(built, dir, "gpt.img");
}

} // namespace testing_support
