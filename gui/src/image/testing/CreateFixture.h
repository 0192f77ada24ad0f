#pragma once
// The disk the creation tests image: the MBR fixture disk with its FAT16 "FIXFAT" and ext4
// "FIXEXT" volumes holding a marker text a thousand times, a "*.swp" file and some data,
// and an NTFS "FIXNTFS" volume (mkntfs, ntfscp) copied into its sixth partition. Also the
// restore of an image's objects into files, for comparing them with the source.
#include "gui/src/image/testing/FileIo.h"
#include "gui/src/image/testing/RestoreChain.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace image_test {

namespace fs = std::filesystem;

// what the fixture's files hold a thousand times, and what its swap file is filled with
inline const std::string kMarkerText = "Halvard marker line 7f3a9c\n";
inline const std::string kSwapText = "swap page 5e1d ";

inline std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// bytes in a string: it is filled with one memset, where a vector would fill byte by byte
// in an unoptimised test build
inline std::string Narrow(const basement::CUString& text)
{
    std::string out;
    for (const basement::WCHAR* p = text.c_str(); p && *p; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

inline std::string ReadRange(const fs::path& file, uint64_t offset, uint64_t length)
{
    std::string out(length, '\0');
    const OpenFd f(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    out.resize(ReadAt(f.fd, out.data(), out.size(), offset));
    return out;
}

// the bytes at offset of an existing file
inline void WriteRange(const fs::path& file, uint64_t offset, const std::string& bytes)
{
    const OpenFd f(open(file.c_str(), O_WRONLY | O_CLOEXEC));
    WriteAt(f.fd, offset, bytes.data(), bytes.size());
}

// A file holding just the bytes. An existing file is written over in place and then cut to
// size: the pages it has in the cache are reused, where new ones cost a lot more.
inline void WriteFile(const fs::path& file, const std::string& bytes)
{
    const OpenFd f(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    WriteAt(f.fd, 0, bytes.data(), bytes.size());
    if (f.fd >= 0 && ftruncate(f.fd, static_cast<off_t>(bytes.size())) != 0)
        perror("ftruncate");
}

// Copies length bytes (or up to the end of from when length is -1) from fromAt in from to
// toAt in to, inside the kernel where it can; to is written over in place. Gives the bytes
// copied.
inline uint64_t CopyBytes(
    const fs::path& from, uint64_t fromAt, const fs::path& to, uint64_t toAt, uint64_t length = ~uint64_t(0))
{
    const OpenFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    const OpenFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    uint64_t done = 0;
    while (in.fd >= 0 && out.fd >= 0 && done < length) {
        off_t inAt = static_cast<off_t>(fromAt + done), outAt = static_cast<off_t>(toAt + done);
        const ssize_t n = copy_file_range(in.fd, &inAt, out.fd, &outAt, std::min<uint64_t>(length - done, 64 << 20), 0);
        if (n < 0) { // no copy inside the kernel here: through a buffer
            std::string chunk(1 << 20, '\0');
            for (size_t got; done < length
                 && (got = ReadAt(in.fd, chunk.data(), std::min<uint64_t>(chunk.size(), length - done), fromAt + done))
                     > 0;
                 done += got)
                if (WriteAt(out.fd, toAt + done, chunk.data(), got) != got)
                    break;
        }
        if (n <= 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return done;
}

// to holding just the length bytes at fromAt of from (all of from by default), written over in
// place like WriteFile; gives the bytes copied
inline uint64_t CopyOver(const fs::path& from, const fs::path& to, uint64_t fromAt = 0, uint64_t length = ~uint64_t(0))
{
    const uint64_t copied = CopyBytes(from, fromAt, to, 0, length);
    std::error_code error;
    fs::resize_file(to, copied, error);
    return copied;
}

// A file of size bytes, all zero: a new one sparse; an existing one zeroed in place and cut to
// size, so that what is written into it later reuses its pages.
inline void ZeroFile(const fs::path& file, uint64_t size)
{
    if (!fs::exists(file)) {
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, size);
        return;
    }
    static const std::string zeros(1 << 20, '\0');
    const OpenFd f(open(file.c_str(), O_WRONLY | O_CLOEXEC));
    for (uint64_t at = 0; f.fd >= 0 && at < size; at += zeros.size())
        WriteAt(f.fd, at, zeros.data(), static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - at)));
    if (f.fd >= 0 && ftruncate(f.fd, static_cast<off_t>(size)) != 0)
        perror("ftruncate");
}

inline std::string ReadFile(const fs::path& file)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    return error ? std::string() : ReadRange(file, 0, size);
}

// Whether length bytes at atA of a equal those at atB of b; both read a piece at a time
// into the same two buffers, where whole strings would take fresh memory for every call.
inline bool SameRange(const fs::path& a, uint64_t atA, const fs::path& b, uint64_t atB, uint64_t length)
{
    const OpenFd fa(open(a.c_str(), O_RDONLY | O_CLOEXEC)), fb(open(b.c_str(), O_RDONLY | O_CLOEXEC));
    std::string x(std::min<uint64_t>(length, 1 << 20), '\0'), y(x.size(), '\0');
    bool same = fa.fd >= 0 && fb.fd >= 0;
    for (uint64_t done = 0; same && done < length; done += x.size()) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(x.size(), length - done));
        same = ReadAt(fa.fd, x.data(), size, atA + done) == size && ReadAt(fb.fd, y.data(), size, atB + done) == size
            && std::memcmp(x.data(), y.data(), size) == 0;
    }
    return same;
}

inline bool Contains(const std::string& bytes, const std::string& text)
{
    return memmem(bytes.data(), bytes.size(), text.data(), text.size()) != nullptr;
}

inline const testing_support::FixturePartition& FixturePartition(uint32_t number)
{
    for (const auto& p : testing_support::MbrFixturePartitions())
        if (p.number == number)
            return p;
    return testing_support::MbrFixturePartitions().front();
}

// Only disk is seen (dir/catalog.ini names it alone), the letters are dir's own (dir/state),
// and no mount service of the machine answers the test (dir/runtime).
inline void SeeOnlyThisDisk(const fs::path& dir, const std::string& disk)
{
    const fs::path catalog = dir / "catalog.ini";
    std::ofstream(catalog) << "[disk0]\npath=" << disk << "\n";
    setenv("HALVARD_DEVICE_CATALOG", catalog.c_str(), 1);
    fs::create_directories(dir / "state");
    setenv("HALVARD_STATE_DIR", (dir / "state").c_str(), 1);
    setenv("HALVARD_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
}

// The disk in dir, its tree and the catalog naming it; empty with the reason in why when a
// tool is missing.
inline std::string MakeCreateFixture(const testing_support::TempDir& dir, std::string& why)
{
    using testing_support::RunTool;
    for (const char* tool : { "mcopy", "mke2fs", "mkntfs", "ntfscp" })
        if (!testing_support::HaveTool(tool)) {
            why = std::string(tool) + " missing";
            return {};
        }
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    if (disk.empty())
        return {};
    const fs::path tree = dir / "tree";
    fs::create_directories(tree);
    std::string marker, swap, data(1 << 20, '\0');
    for (int i = 0; i < 1000; ++i)
        marker += kMarkerText;
    while (swap.size() < 96 * 1024)
        swap += kSwapText;
    uint32_t x = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<char>(i % 8192 < 4096 ? (x >> 16) : 'd');
    }
    std::ofstream(tree / "hello.txt") << "hello from the fixture disk\n";
    std::ofstream(tree / "marker.txt") << marker;
    std::ofstream(tree / "page.swp") << swap;
    WriteFile(tree / "data.bin", data);

    const auto& fat = FixturePartition(1);
    const auto& ext = FixturePartition(2);
    const auto& ntfs = FixturePartition(6);
    const std::string fatAt = disk + "@@" + std::to_string(fat.startSector * 512);
    for (const char* name : { "marker.txt", "page.swp", "data.bin" }) {
        auto r = RunTool({ "mcopy", "-i", fatAt, (tree / name).string(), std::string("::/") + name });
        if (r.exitCode != 0) {
            why = "mcopy: " + r.output;
            return {};
        }
    }
    auto r = RunTool(
        { "mke2fs", "-q", "-F", "-t", "ext4", "-L", "FIXEXT", "-E", "offset=" + std::to_string(ext.startSector * 512),
            "-d", tree.string(), disk, std::to_string(ext.sectors / 2) + "k" });
    if (r.exitCode != 0) {
        why = "mke2fs: " + r.output;
        return {};
    }
    const fs::path volume = dir / "ntfs.img";
    std::ofstream(volume, std::ios::binary).close();
    fs::resize_file(volume, ntfs.sectors * 512);
    r = RunTool({ "mkntfs", "-q", "-F", "-Q", "-L", "FIXNTFS", "-p", std::to_string(ntfs.startSector), "-H", "255",
        "-S", "63", volume.string() });
    for (const char* name : { "marker.txt", "page.swp", "data.bin" })
        if (r.exitCode == 0)
            r = RunTool({ "ntfscp", "-q", volume.string(), (tree / name).string(), name });
    if (r.exitCode != 0) {
        why = "mkntfs or ntfscp: " + r.output;
        return {};
    }
    WriteRange(disk, ntfs.startSector * 512, ReadRange(volume, 0, ntfs.sectors * 512));
    fs::remove(volume);

    SeeOnlyThisDisk(dir.path(), disk);
    return disk;
}

// Restores every object of the image that holds data: the regions onto an empty file of
// the disk's size (disk.out), each volume onto an empty file of its own
// (volume-<number>.out); stored gaps stay zero. Files of an earlier restore into outDir
// are zeroed and reused.
struct RestoredObject
{
    bool region = false;
    uint32_t number = 0;
    uint64_t start = 0, length = 0; // the place on the disk
    fs::path file;
};

inline image::NTSTATUS RestoreObjects(const fs::path& imagePath, uint16_t kind, const std::u16string& password,
    const fs::path& outDir, uint64_t diskSize, std::vector<RestoredObject>& restored)
{
    using namespace image;
    ImageToRestore image;
    if (NTSTATUS s = image.Open(imagePath, kind, password))
        return s;
    CSectorImageReader& reader = image.Reader();
    const fs::path diskOut = outDir / "disk.out";
    ZeroFile(diskOut, diskSize);
    std::vector<uint32_t> items;
    for (uint32_t number = 1; number < 64; ++number) {
        CImageVolume* volume = nullptr;
        CImageRegion* region = nullptr;
        CImageDrive* drive = nullptr;
        if (reader.FindObject(number, &volume, &region, &drive) != 0)
            continue;
        if (region) {
            // the data of a partition lies in its volume, except in images read through the disk
            const bool holdsData = !(region->flags & storage::RegionExtended)
                && (kind == ImageKindForensicDrive
                    || !(region->flags & (storage::RegionPartition | storage::RegionDynamicExtent)));
            if (!holdsData || !region->GetImageOwner())
                continue;
            region->GetImageOwner()->GetDeviceName() = basement::CUString(Wide(diskOut.string()).c_str());
            restored.push_back({ true, number, region->start, region->length, diskOut });
            items.push_back(number);
        } else if (volume && kind != ImageKindForensicDrive) {
            const fs::path out = outDir / ("volume-" + std::to_string(number) + ".out");
            ZeroFile(out, volume->size);
            volume->GetDeviceName() = basement::CUString(Wide(out.string()).c_str());
            restored.push_back({ false, number, volume->GetPartitionOffset(), volume->size, out });
            items.push_back(number);
        }
    }
    return image.Restore(items, false);
}

} // namespace image_test
