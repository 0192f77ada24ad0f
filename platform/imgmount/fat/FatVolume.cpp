/*
 * Opens a FAT12, FAT16 or FAT32 volume read-only and turns its on-disk structures into folder
 * entries and file bytes. Open checks the boot sector and works out the positions and sizes that
 * the other methods rely on and leave unchanged. File data takes two steps: DataOf follows the
 * file's chain in the FAT into runs of adjacent clusters, which the caller keeps and hands to
 * Read. Folders are read whole and then decoded slot by slot. Methods that can fail return 0 or an
 * errno value, with EIO for a failed read as well as for a damaged chain.
 */
#include "platform/imgmount/fat/FatVolume.h"

#include "platform/rtl/Endian.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace imgmount::fat {

namespace {

constexpr size_t kBootSectorSize = 512;
// where the boot sector's parameters lie
constexpr size_t kBytesPerSectorAt = 11;
constexpr size_t kSectorsPerClusterAt = 13;
constexpr size_t kReservedSectorsAt = 14;
constexpr size_t kFatCountAt = 16;
constexpr size_t kRootEntriesAt = 17;
constexpr size_t kSectors16At = 19;
constexpr size_t kMediaAt = 21;
constexpr size_t kFatSectors16At = 22;
constexpr size_t kSectors32At = 32;
constexpr size_t kFatSectors32At = 36;
// FAT12/16: the extended boot signature and the label
constexpr size_t kSignatureAt = 38;
constexpr size_t kLabelAt = 43;
// FAT32: the flags of its FATs, the root folder's first cluster, the extended boot signature
// and the label
constexpr size_t kFat32FlagsAt = 40;
constexpr size_t kFat32RootClusterAt = 44;
constexpr size_t kFat32SignatureAt = 66;
constexpr size_t kFat32LabelAt = 71;
// the sizes of a sector the kernel accepts
constexpr uint32_t kSmallestSector = 512;
constexpr uint32_t kLargestSector = 4096;
// the most clusters each type can number, as the kernel takes them
constexpr uint32_t kMostFat12Clusters = 0xFF4;
constexpr uint32_t kMostFat16Clusters = 0xFFF4;
constexpr uint32_t kMostFat32Clusters = 0x0FFFFFF6;
constexpr uint32_t kFat12ValueMask = 0x0FFF;
constexpr uint32_t kFat32ValueMask = 0x0FFFFFFF;
// the values from which on each type ends a chain
constexpr uint32_t kFat12EndOfChain = 0x0FF8;
constexpr uint32_t kFat16EndOfChain = 0xFFF8;
constexpr uint32_t kFat32EndOfChain = 0x0FFFFFF8;
// a folder holds at most 65536 entries
constexpr uint64_t kMostFolderBytes = 65536 * kEntrySize;
// the FAT is read in blocks of this size while a chain is followed
constexpr size_t kFatBlockSize = 64 * 1024;
// FAT32's flags: the FATs are not mirrored, the one in use is numbered in the low bits
constexpr uint16_t kFatNotMirrored = 0x80;
constexpr uint16_t kActiveFatMask = 0x0F;
constexpr uint8_t kExtendedBootSignature = 0x29;

// Clearing the lowest set bit leaves nothing only for a power of two: 512 & 511 is 0, but 768 &
// 767 is 512. Zero would pass that test, so it is ruled out first.
bool PowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// a media byte of a FAT volume, as the kernel accepts them
bool ValidMedia(uint8_t media)
{
    return media >= 0xF8 || media == 0xF0;
}

// The label is a fixed 11 bytes with no terminator. The padding goes before the comparison, so
// that a blank-padded "NO NAME", which stands for no label, matches and gives an empty string.
std::string TrimmedLabel(const uint8_t* bytes)
{
    std::string label = Utf8FromCodePage437(bytes, kShortNameLength);
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label == "NO NAME" ? std::string() : label;
}

} // namespace

Volume::Volume(int fd)
    : fd_(fd)
{
}

Volume::~Volume()
{
    ::close(fd_);
}

// Sets volume only on success; on failure the caller's pointer stays as it was.
int Volume::Open(const std::string& path, std::unique_ptr<Volume>& volume)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // From here the object owns the descriptor, so each early return below closes it.
    std::unique_ptr<Volume> v(new Volume(fd));
    uint8_t boot[kBootSectorSize];
    if (v->ReadAt(0, sizeof boot, boot) != 0)
        return EIO;

    // the boot sector's parameters, checked as the kernel checks them
    const uint32_t bytesPerSector = rtl::GetLe16(boot + kBytesPerSectorAt);
    const uint32_t sectorsPerCluster = boot[kSectorsPerClusterAt];
    const uint32_t reservedSectors = rtl::GetLe16(boot + kReservedSectorsAt);
    const uint32_t fats = boot[kFatCountAt];
    const uint32_t rootEntries = rtl::GetLe16(boot + kRootEntriesAt);
    const uint32_t sectors16 = rtl::GetLe16(boot + kSectors16At);
    const uint8_t media = boot[kMediaAt];
    const uint32_t fatSectors16 = rtl::GetLe16(boot + kFatSectors16At);
    const uint32_t sectors32 = rtl::GetLe32(boot + kSectors32At);
    const uint32_t fatSectors32 = rtl::GetLe32(boot + kFatSectors32At);
    // The 16-bit counts win when they are set; a zero there means that the 32-bit field holds the
    // number.
    const uint64_t fatSectors = fatSectors16 ? fatSectors16 : fatSectors32;
    const uint64_t sectors = sectors16 ? sectors16 : sectors32;
    if (!PowerOfTwo(bytesPerSector) || bytesPerSector < kSmallestSector || bytesPerSector > kLargestSector
        || !PowerOfTwo(sectorsPerCluster) || reservedSectors == 0 || fats == 0 || fatSectors == 0 || sectors == 0
        || !ValidMedia(media))
        return EINVAL;
    // A missing 16-bit FAT size alone marks FAT32; the cluster count only tells FAT12 from FAT16
    // further down.
    const bool fat32 = fatSectors16 == 0;
    // FAT32 keeps its root folder in a cluster chain and must give no fixed root entries; FAT12/16
    // must give some.
    if (fat32 != (rootEntries == 0))
        return EINVAL;
    // Rounded up to whole sectors: 512 entries of 32 bytes fill 16384 bytes, or 32 sectors of 512.
    const uint64_t rootSectors = (uint64_t(rootEntries) * kEntrySize + bytesPerSector - 1) / bytesPerSector;
    const uint64_t rootSector = reservedSectors + fats * fatSectors;
    const uint64_t firstDataSector = rootSector + rootSectors;
    // Also keeps the subtraction below from wrapping around.
    if (firstDataSector >= sectors)
        return EINVAL;
    // Rounded down: sectors at the end that do not fill a cluster belong to none.
    const uint64_t clusters = (sectors - firstDataSector) / sectorsPerCluster;
    // 4084 clusters (0xFF4) still make a FAT12 volume, 4085 a FAT16 one.
    v->type_ = fat32 ? FatType::Fat32 : clusters > kMostFat12Clusters ? FatType::Fat16 : FatType::Fat12;
    const uint32_t most = fat32      ? kMostFat32Clusters
        : v->type_ == FatType::Fat16 ? kMostFat16Clusters
                                     : kMostFat12Clusters;
    const uint32_t bitsPerValue = fat32 ? 32 : v->type_ == FatType::Fat16 ? 16 : 12;
    // every cluster has its value in the FAT
    const uint64_t fatBytes = fatSectors * bytesPerSector;
    // Cluster numbers start at kFirstCluster, so the FAT needs that many values more than there
    // are clusters. A FAT12 table of 512 bytes holds 512 * 8 / 12 = 341 values.
    if (clusters == 0 || clusters > most || clusters + kFirstCluster > fatBytes * 8 / bitsPerValue)
        return EINVAL;
    // At most 4096 * 128 = 524288 bytes, as both factors are checked above.
    v->clusterSize_ = bytesPerSector * sectorsPerCluster;
    v->clusterCount_ = static_cast<uint32_t>(clusters);
    v->fatBytes_ = fatBytes;
    v->fatOffset_ = uint64_t(reservedSectors) * bytesPerSector;
    v->dataOffset_ = firstDataSector * bytesPerSector;
    v->root_.directory = true;
    v->root_.root = true;
    // No entry describes the root folder, so it gets the earliest FAT time, 1980-01-01.
    v->root_.modified = v->root_.accessed = FatTime(0, 0);

    uint8_t labelSignature = boot[kSignatureAt];
    const uint8_t* label = boot + kLabelAt;
    if (fat32) {
        const uint16_t flags = rtl::GetLe16(boot + kFat32FlagsAt);
        // Without the flag the first FAT is used. With it the low bits pick the copy, and the
        // offset moves on by that many whole FATs.
        if (flags & kFatNotMirrored) {
            const uint32_t active = flags & kActiveFatMask;
            if (active >= fats)
                return EINVAL;
            v->fatOffset_ += active * fatBytes;
        }
        v->root_.firstCluster = rtl::GetLe32(boot + kFat32RootClusterAt);
        if (!v->IsCluster(v->root_.firstCluster))
            return EINVAL;
        labelSignature = boot[kFat32SignatureAt];
        label = boot + kFat32LabelAt;
    } else {
        // The fixed root folder lies between the last FAT and the first data cluster.
        v->rootOffset_ = rootSector * bytesPerSector;
        v->rootBytes_ = rootEntries * kEntrySize;
    }
    // The label bytes count only when the extended signature says that they are there.
    if (labelSignature == kExtendedBootSignature)
        v->label_ = TrimmedLabel(label);
    // the root folder's label entry is the one that counts; a root that cannot be read shows
    // its error when it is listed
    std::string rootLabel;
    // Comes last because decoding the root needs the type, offsets and cluster size set above.
    if (v->Decode(v->root_, nullptr, &rootLabel) == 0 && !rootLabel.empty())
        v->label_ = rootLabel;
    volume = std::move(v);
    return 0;
}

// Reads exactly length bytes or fails: pread may return fewer than asked, so the loop goes on from
// where it stopped. Reaching the end of the device early is EIO too, so callers never see a partly
// filled buffer as success.
int Volume::ReadAt(uint64_t offset, size_t length, void* buffer) const
{
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return EIO;
        out += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// Looks up what the FAT holds for a cluster. The caller owns the block and passes it again for the
// next lookup, so neighbouring values cost no further read. False means that the value lies
// outside the FAT or could not be read.
bool Volume::FatValue(uint32_t cluster, FatBlock& block, uint32_t& value) const
{
    // A FAT12 value takes one and a half bytes: cluster 4 starts at byte 6, cluster 5 in the
    // middle of byte 7.
    const uint64_t at
        = type_ == FatType::Fat12 ? cluster + cluster / 2 : uint64_t(cluster) * (type_ == FatType::Fat16 ? 2 : 4);
    const size_t width = type_ == FatType::Fat32 ? 4 : 2;
    if (at + width > fatBytes_)
        return false;
    if (at < block.start || at + width > block.start + block.bytes.size()) {
        // a block reaches a few bytes past its end for a FAT12 value that straddles it
        block.start = at / kFatBlockSize * kFatBlockSize;
        block.bytes.resize(static_cast<size_t>(std::min<uint64_t>(kFatBlockSize + width, fatBytes_ - block.start)));
        if (ReadAt(fatOffset_ + block.start, block.bytes.size(), block.bytes.data()) != 0) {
            // No offset reaches this start, so the next lookup reads again instead of using the
            // failed block's bytes.
            block.start = UINT64_MAX;
            return false;
        }
    }
    const uint8_t* p = block.bytes.data() + (at - block.start);
    switch (type_) {
    case FatType::Fat12:
        // Two FAT12 values share three bytes. If the 16 bits read are 0x1234, an odd cluster takes
        // the upper 12 bits, 0x123, and an even one the lower, 0x234.
        value = cluster & 1 ? rtl::GetLe16(p) >> 4 : rtl::GetLe16(p) & kFat12ValueMask;
        break;
    case FatType::Fat16:
        value = rtl::GetLe16(p);
        break;
    case FatType::Fat32:
        // The top four bits are reserved and not part of the cluster number.
        value = rtl::GetLe32(p) & kFat32ValueMask;
        break;
    }
    return true;
}

bool Volume::EndsChain(uint32_t value) const
{
    switch (type_) {
    case FatType::Fat12:
        return value >= kFat12EndOfChain;
    case FatType::Fat16:
        return value >= kFat16EndOfChain;
    case FatType::Fat32:
        break;
    }
    return value >= kFat32EndOfChain;
}

// Follows a chain from first and joins adjacent clusters into runs: 5, 6, 7, 20 becomes a run of 3
// from 5 at index 0 and a run of 1 from 20 at index 3. With toEnd the chain must reach its end
// mark within most clusters, as for a folder, whose size is not stored; without it exactly most
// clusters are taken.
int Volume::Chain(uint32_t first, uint64_t most, bool toEnd, std::vector<Run>& runs) const
{
    runs.clear();
    // An empty file has no first cluster, so this comes before the check of first.
    if (most == 0)
        return 0;
    if (!IsCluster(first))
        return EIO;
    FatBlock block;
    uint32_t cluster = first;
    for (uint32_t taken = 0;;) {
        if (!runs.empty() && runs.back().first + runs.back().count == cluster)
            ++runs.back().count;
        else
            runs.push_back(Run { cluster, 1, taken });
        // A file's last needed cluster ends the walk without a look at its FAT value.
        if (++taken == most && !toEnd)
            break;
        uint32_t next = 0;
        if (!FatValue(cluster, block, next))
            return EIO;
        // Only a folder may stop here; a file whose chain ends before its size is covered fails
        // below.
        if (toEnd && EndsChain(next))
            break;
        // a free, reserved or bad cluster, one past the volume, or a folder that never ends
        if (!IsCluster(next) || taken == most)
            return EIO;
        cluster = next;
    }
    // a chain that comes back to a cluster loops
    std::vector<Run> sorted = runs;
    // Sorted in a copy, since Read needs the runs in file order. Once sorted by first cluster, any
    // repeated cluster shows as an overlap of two neighbours: a run of 3 from 5 reaches up to 8,
    // past a run starting at 6.
    std::sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (uint64_t(sorted[i - 1].first) + sorted[i - 1].count > sorted[i].first)
            return EIO;
    return 0;
}

// Rounds the size up to clusters: 4097 bytes in clusters of 4096 need 2. A size beyond the whole
// volume is refused before any chain is followed.
int Volume::DataOf(const Entry& file, std::vector<Run>& runs) const
{
    const uint64_t clusters = (uint64_t(file.size) + clusterSize_ - 1) / clusterSize_;
    if (file.directory || clusters > clusterCount_)
        return EIO;
    return Chain(file.firstCluster, clusters, false, runs);
}

// The runs must come from DataOf for the same file. An offset at or past the end succeeds with
// read at 0, and a request that crosses the end is cut short.
int Volume::Read(
    const Entry& file, const std::vector<Run>& runs, uint64_t offset, size_t length, char* buffer, size_t& read) const
{
    read = 0;
    if (offset >= file.size)
        return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, file.size - offset));
    while (read < length) {
        const uint64_t at = offset + read;
        const uint64_t index = at / clusterSize_;
        // the run that holds the cluster
        auto run
            = std::upper_bound(runs.begin(), runs.end(), index, [](uint64_t i, const Run& r) { return i < r.index; });
        // The search gives the first run that starts after index, so the one before it is the
        // candidate. With runs at index 0 and 3, index 2 finds the second and steps back to the
        // first.
        if (run == runs.begin())
            return EIO;
        --run;
        if (index >= uint64_t(run->index) + run->count)
            return EIO;
        // A run is contiguous on the volume, so one read may cross cluster borders up to the run's
        // end.
        const uint64_t runEnd = (uint64_t(run->index) + run->count) * clusterSize_;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(length - read, runEnd - at));
        const uint32_t cluster = run->first + static_cast<uint32_t>(index - run->index);
        if (ReadAt(OffsetOf(cluster) + at % clusterSize_, step, buffer + read) != 0)
            return EIO;
        read += step;
    }
    return 0;
}

int Volume::FolderBytes(const Entry& folder, std::vector<uint8_t>& bytes) const
{
    if (!folder.directory)
        return EIO;
    // The FAT12/16 root has no chain, only its fixed area.
    if (folder.root && type_ != FatType::Fat32) {
        bytes.resize(rootBytes_);
        return ReadAt(rootOffset_, bytes.size(), bytes.data());
    }
    std::vector<Run> runs;
    // The limit is 2 MiB rounded up to clusters, 512 of them at 4096 bytes, or the whole volume if
    // that is smaller. A longer chain gives EIO.
    const uint64_t most = std::min<uint64_t>(clusterCount_, (kMostFolderBytes + clusterSize_ - 1) / clusterSize_);
    if (const int error = Chain(folder.firstCluster, most, true, runs))
        return error;
    bytes.clear();
    for (const Run& run : runs) {
        const size_t at = bytes.size();
        bytes.resize(at + size_t(run.count) * clusterSize_);
        if (ReadAt(OffsetOf(run.first), size_t(run.count) * clusterSize_, bytes.data() + at) != 0)
            return EIO;
    }
    return 0;
}

// Either output may be null when the caller does not want it. The folder is read in full before
// the first slot is decoded, so an error adds nothing to entries.
int Volume::Decode(const Entry& folder, std::vector<Entry>* entries, std::string* label) const
{
    std::vector<uint8_t> bytes;
    if (const int error = FolderBytes(folder, bytes))
        return error;
    // One decoder serves the whole folder, as it gathers a long name over several slots before the
    // short entry it belongs to.
    EntryDecoder decoder(type_ == FatType::Fat32);
    Entry entry;
    std::string found;
    for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const EntryDecoder::Slot slot = decoder.Take(bytes.data() + at, entry, found);
        if (slot == EntryDecoder::Slot::End)
            break;
        // Moving is fine here: Take resets the entry before it fills it again.
        if (slot == EntryDecoder::Slot::Entry && entries)
            entries->push_back(std::move(entry));
        // the first label of the root folder names the volume
        else if (slot == EntryDecoder::Slot::Label && label && label->empty() && folder.root)
            *label = found;
    }
    return 0;
}

int Volume::List(const Entry& folder, std::vector<Entry>& entries) const
{
    entries.clear();
    return Decode(folder, &entries, nullptr);
}

// Walks the FAT value by value, a block at a time, which takes a while on a large volume. After an
// error count holds only what was counted so far.
int Volume::FreeClusters(uint32_t& count) const
{
    count = 0;
    FatBlock block;
    for (uint32_t cluster = kFirstCluster; cluster - kFirstCluster < clusterCount_; ++cluster) {
        uint32_t value = 0;
        if (!FatValue(cluster, block, value))
            return EIO;
        if (value == 0)
            ++count;
    }
    return 0;
}

} // namespace imgmount::fat
