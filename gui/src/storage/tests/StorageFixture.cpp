/*
 * Builds the data the storage tests run on and reads it back by independent means. Disk images are
 * laid out through the layout writer or byte by byte, then looked at with sfdisk, blkid, fsck.fat
 * and dumpe2fs, so the library's answers can be held against those of other tools. FixtureCatalog
 * points the code under test at such images through two environment variables, and Rows and
 * Picture turn drives into values or text that a test can compare. Files go below the caller's
 * TempDir, except where a caller passes its own disk path.
 */
#include "gui/src/storage/tests/StorageFixture.h"

#include "testing/HostFacilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace test_support {

using testing_support::RunTool;
using testing_support::TempDir;
namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const RegionRow& r)
{
    // Hex mode stays on in a stream once set, so it is switched back, or the next row's start and
    // length would print in hex.
    return out << "{" << r.start << ", " << r.length << ", 0x" << std::hex << r.flags << std::dec << "}";
}

std::vector<RegionRow> Rows(const storage::CDrive& drive)
{
    std::vector<RegionRow> rows;
    for (const storage::CRegion* r : drive.GetRegionList())
        rows.push_back({ r->start, r->length, r->flags });
    // The order comes from RegionRow's defaulted comparison: start, then length, then flags.
    // Comparing sorted rows keeps a test independent of the order in the drive's list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

storage::CDrive* MakeDrive(uint8_t kind, uint64_t size, const std::vector<RegionRow>& regions, uint32_t number)
{
    // The drive is handed back as a raw pointer that nothing here deletes, so the caller must pass
    // it on or free it.
    auto* d = new storage::CDrive();
    d->kind = kind;
    d->size = size;
    d->bytesPerSector = 512;
    // A track is 63 * 512 = 32256 bytes and a cylinder 255 of those, 8225280 bytes. The alignment
    // unit is derived from the cylinder size, so these fields must be set in this order.
    d->bytesPerTrack = 63 * 512;
    d->bytesPerCylinder = d->bytesPerTrack * 255;
    d->alignmentUnit = storage::AlignmentUnitOf(d->bytesPerCylinder);
    d->sectorCount = size / 512;
    d->diskNumber = number;
    for (const auto& r : regions)
        d->AddRegion(new storage::CRegion(r.start, r.length, r.flags, number));
    return d;
}

std::u16string Wide(const std::string& s)
{
    // Each byte becomes one UTF-16 unit without any decoding, so this fits ASCII text only.
    return std::u16string(s.begin(), s.end());
}

std::string Narrow(const basement::CUString& s)
{
    std::string out;
    // The cast keeps the low byte of each unit, so only ASCII comes through unchanged.
    for (uint32_t i = 0; i < s.GetLengthInChars(); ++i)
        out.push_back(static_cast<char>(s.c_str()[i]));
    return out;
}

std::string Picture(storage::CStorageLib& lib)
{
    std::ostringstream out;
    storage::DriveList& drives = lib.GetDrives(false);
    // An empty list gives a fixed text, because front() on it would be undefined.
    if (drives.empty())
        return "no drive";
    const storage::CDrive& d = *drives.front();
    out << "kind " << int(d.kind) << " size " << d.size << " sector " << d.bytesPerSector << " track "
        << d.bytesPerTrack << " unit " << d.alignmentUnit << " bus " << int(d.busType) << "\n";
    for (const auto& r : Rows(d))
        out << r << "\n";
    // Needs at least one region in each volume, since the volume's position is taken from its
    // first one.
    for (const storage::CVolume* v : d.GetVolumeList())
        out << "volume at " << v->GetRegionList().front()->start << " flags " << v->flags << " fs " << v->fileSystem
            << " label " << Narrow(v->GetLabel()) << " clusters " << v->totalClusters << "x" << v->clusterSize
            << " used " << v->usedBytes << " number " << v->partitionNumber << " type " << int(v->partitionType)
            << " serial " << v->serialNumber << " boot " << int(v->bootIndicator) << " letter " << v->driveLetter
            << "\n";
    return out.str();
}

FixtureCatalog::~FixtureCatalog()
{
    // The variables are removed, not set back to earlier values, so the lifetimes of two fixtures
    // in one process must not overlap.
    unsetenv("HALVARD_DEVICE_CATALOG");
    unsetenv("HALVARD_STATE_DIR");
}

bool LayoutDisk(const std::string& path, uint64_t bytes, const native::layout::DriveLayout& layout)
{
    // Creates the file, or empties an old one, because truncate needs an existing path. Growing it
    // from zero length makes every byte read as zero before the layout is written.
    std::ofstream(path).close();
    return truncate(path.c_str(), static_cast<off_t>(bytes)) == 0
        && native::layout::SetDriveLayout(path, layout) == native::STATUS_SUCCESS;
}

void FixtureCatalog::Use(const TempDir& dir, const std::vector<std::string>& disks)
{
    std::string text;
    // The position in the list becomes the disk number: paths a and b give [disk0] with path=a and
    // [disk1] with path=b.
    for (size_t i = 0; i < disks.size(); ++i)
        text += "[disk" + std::to_string(i) + "]\npath=" + disks[i] + "\n";
    UseText(dir, text);
}

void FixtureCatalog::UseText(const TempDir& dir, const std::string& text)
{
    const auto file = dir.writeFile("catalog.ini", text);
    // setenv copies the string, so the local path may go out of scope. The 1 lets a second call
    // replace an earlier catalog.
    setenv("HALVARD_DEVICE_CATALOG", file.c_str(), 1);
    // the test's own letter table
    std::filesystem::create_directories(dir.path() / "state");
    setenv("HALVARD_STATE_DIR", (dir.path() / "state").c_str(), 1);
}

std::vector<ListedPartition> SfdiskPartitions(const std::string& disk)
{
    std::vector<ListedPartition> out;
    const std::string json = RunTool({ "sfdisk", "--json", disk }).output;
    // Built once and reused. It relies on sfdisk writing node, start, size and type next to each
    // other in this order.
    static const std::regex entry(
        R"rx("node":\s*"([^"]*)",\s*"start":\s*(\d+),\s*"size":\s*(\d+),\s*"type":\s*"([^"]*)")rx");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string node = (*it)[1];
        // The partition number is what follows the disk path in the node name: a.img5 on disk
        // a.img gives 5. The path must not end in a digit, because sfdisk then puts a "p" before
        // the number and stoul would throw.
        out.push_back(
            { uint32_t(std::stoul(node.substr(disk.size()))), std::stoull((*it)[2]), std::stoull((*it)[3]), (*it)[4] });
    }
    return out;
}

Probe BlkidProbe(const std::string& disk, uint64_t offset, uint64_t size)
{
    Probe p;
    const std::string text
        = RunTool({ "blkid", "-p", "-O", std::to_string(offset), "-S", std::to_string(size), "-o", "export", disk })
              .output;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 tests the start of the line only, so SEC_TYPE= is not taken for
        // TYPE=. Where blkid reports nothing, the field stays empty.
        if (line.rfind("TYPE=", 0) == 0)
            p.type = line.substr(5);
        else if (line.rfind("LABEL=", 0) == 0)
            p.label = line.substr(6);
    }
    return p;
}

namespace {

std::string Extract(const TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors)
{
    // The file system tools used here expect the volume at offset 0, so its sectors are copied
    // into a file of their own. The start sector in the name keeps pieces of different volumes
    // apart; the same start overwrites the earlier piece.
    const std::string piece = (dir.path() / ("piece-" + std::to_string(start) + ".img")).string();
    RunTool({ "dd", "if=" + disk, "of=" + piece, "bs=512", "skip=" + std::to_string(start),
        "count=" + std::to_string(sectors), "status=none" });
    return piece;
}

} // namespace

FatFacts FatCheck(const TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors)
{
    FatFacts f;
    const std::string text = RunTool({ "fsck.fat", "-n", "-v", Extract(dir, disk, start, sectors) }).output;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("bytes per cluster") != std::string::npos)
            f.clusterSize = uint32_t(std::strtoul(line.c_str(), nullptr, 10));
        const auto files = line.find(" files, ");
        if (files != std::string::npos) {
            // The 8 skips " files, ". From "3 files, 5/1000 clusters" the first number read is 5
            // used clusters, end stops at the slash, and the number behind it gives 1000 in total.
            const char* p = line.c_str() + files + 8;
            char* end = nullptr;
            f.usedClusters = std::strtoull(p, &end, 10);
            if (*end == '/')
                f.totalClusters = std::strtoull(end + 1, nullptr, 10);
        }
    }
    return f;
}

ExtFacts ExtHeader(const TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors)
{
    ExtFacts e;
    const std::string text = RunTool({ "dumpe2fs", "-h", Extract(dir, disk, start, sectors) }).output;
    // v is used only after a successful match, so a missing line leaves its field at 0.
    unsigned long long v = 0;
    if (testing_support::NumberAfter(text, "Block size:", v))
        e.blockSize = uint32_t(v);
    if (testing_support::NumberAfter(text, "Block count:", v))
        e.blockCount = v;
    if (testing_support::NumberAfter(text, "Free blocks:", v))
        e.freeBlocks = v;
    return e;
}

bool RelabelExt(const TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors, const std::string& label)
{
    const std::string piece = Extract(dir, disk, start, sectors);
    if (RunTool({ "e2label", piece, label }).exitCode != 0)
        return false;
    // notrunc is vital: without it dd would cut the disk image off at the seek position and lose
    // everything behind the volume. When e2label fails, the disk is not touched.
    return RunTool({ "dd", "if=" + piece, "of=" + disk, "bs=512", "seek=" + std::to_string(start), "conv=notrunc",
                       "status=none" })
               .exitCode
        == 0;
}

namespace {

void PutEntry(std::vector<uint8_t>& disk, uint64_t sector, int slot, uint8_t type, uint32_t first, uint32_t count)
{
    // MBR entries are 16 bytes each from offset 446, so slot 1 begins at 462. The first sector and
    // the count sit at unaligned addresses, hence memcpy, which stores them in host byte order.
    // The boot flag and CHS fields stay as they were.
    uint8_t* e = disk.data() + sector * 512 + 446 + 16 * slot;
    e[4] = type;
    std::memcpy(e + 8, &first, 4);
    std::memcpy(e + 12, &count, 4);
    disk[sector * 512 + 510] = 0x55;
    disk[sector * 512 + 511] = 0xAA;
}

} // namespace

std::string HostileDisk(const TempDir& dir, Chain chain)
{
    constexpr uint32_t kExtendedStart = 2048, kExtendedSectors = 4096;
    std::vector<uint8_t> disk(4u << 20, 0);
    PutEntry(disk, 0, 0, 0x0F, kExtendedStart, kExtendedSectors);
    switch (chain) {
    case Chain::Loop:
        PutEntry(disk, kExtendedStart, 0, 0x83, 63, 100);
        PutEntry(disk, kExtendedStart, 1, 0x05, 0, 200); // links back to the same record
        break;
    case Chain::Long:
        // Record k sits at sector 2048 + 8k and links to offset 8(k + 1), counted from the start
        // of the extended partition. The last one, k = 199, is at 3640 and links to 3648, a zeroed
        // sector without a signature. The whole chain stays inside the extended partition, which
        // ends before sector 6144.
        for (uint32_t k = 0; k < 200; ++k) {
            const uint64_t record = kExtendedStart + uint64_t(k) * 8;
            PutEntry(disk, record, 0, 0x83, 1, 4);
            PutEntry(disk, record, 1, 0x05, (k + 1) * 8, 8);
        }
        break;
    case Chain::PastEnd:
        PutEntry(disk, kExtendedStart, 0, 0x83, 63, 0x7FFFFFFF); // far past the disk's end
        break;
    }
    // Indexed by the enum value, so the names must keep the order in which Chain declares Loop,
    // Long and PastEnd.
    const char* names[] = { "loop.img", "long.img", "pastend.img" };
    const auto path = dir.path() / names[int(chain)];
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
    return path.string();
}

imgmount::IdentifySources FakeServiceSysfs(const TempDir& dir)
{
    const fs::path sys = dir.path() / "sys";
    const std::string vdisk = (dir.path() / "run/halvard/vdisk").string();
    fs::create_directories(sys / "class/block");
    const std::pair<std::string, std::string> loops[] = { { "loop7", vdisk + "/disk3" }, { "loop2", "/srv/disk4" } };
    for (const auto& [name, backing] : loops) {
        fs::create_directories(sys / "block" / name / "loop");
        dir.writeFile("sys/block/" + name + "/loop/backing_file", backing + "\n");
        // The link target is relative to class/block, so two steps up lead to the fake sys
        // directory, not to the machine's own.
        fs::create_symlink("../../block/" + name, sys / "class/block" / name);
    }
    const auto table = dir.writeFile("mountinfo",
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n36 22 0:45 / " + vdisk + " ro - fuse.halvard halvard-vdisk ro\n");
    imgmount::IdentifySources sources;
    sources.sysRoot = sys.string();
    sources.mountTable = table.string();
    // The loop devices exist only as directories in the fake tree, without device nodes behind
    // them.
    sources.requireBlockDevice = false;
    return sources;
}

} // namespace test_support
