#pragma once
// A FAT12, FAT16 or FAT32 volume on a device or in an image file, for reading: its boot
// sector, the cluster chains of its FAT, its folders and the bytes of its files. Nothing read
// is trusted: a cluster outside the volume, a chain that comes back to a cluster or ends
// before its file does, and a read past the device's end give EIO.
#include "platform/imgmount/fat/FatEntries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imgmount::fat {

enum class FatType { Fat12, Fat16, Fat32 };

// a stretch of a file's data: count clusters one after the other from first, holding the
// file's clusters from number index on (0: its first)
struct Run
{
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t index = 0;
};

class Volume
{
public:
    // Opens the volume at path for reading: 0, EINVAL when its boot sector describes no FAT
    // volume, or the errno of opening or reading it.
    static int Open(const std::string& path, std::unique_ptr<Volume>& volume);
    ~Volume();
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // FAT12, FAT16 or FAT32, as its boot sector and its count of clusters tell
    FatType Type() const { return type_; }
    // the bytes of a cluster
    uint32_t ClusterSize() const { return clusterSize_; }
    // the clusters that hold data
    uint32_t ClusterCount() const { return clusterCount_; }
    // the root folder's label entry, else the boot sector's label; empty when there is none
    const std::string& Label() const { return label_; }
    // the root folder, to list
    const Entry& Root() const { return root_; }

    // the files and folders of a folder in the order stored; 0 or EIO
    int List(const Entry& folder, std::vector<Entry>& entries) const;
    // the clusters of a file's data; 0 or EIO
    int DataOf(const Entry& file, std::vector<Run>& runs) const;
    // reads up to length bytes of a file from offset (fewer at its end) through its runs into
    // buffer; 0 or EIO; read gets the bytes read
    int Read(const Entry& file, const std::vector<Run>& runs, uint64_t offset, size_t length, char* buffer,
        size_t& read) const;
    // counts the free clusters of the FAT; 0 or EIO
    int FreeClusters(uint32_t& count) const;

private:
    // a volume on the open file descriptor, which it closes
    explicit Volume(int fd);

    // a block of the FAT kept while a chain is followed
    struct FatBlock
    {
        uint64_t start = UINT64_MAX;
        std::vector<uint8_t> bytes;
    };
    // the FAT's value for a cluster; false when it cannot be read
    bool FatValue(uint32_t cluster, FatBlock& block, uint32_t& value) const;
    // the value is the number of a cluster of the volume's data
    bool IsCluster(uint32_t value) const { return value >= kFirstCluster && value - kFirstCluster < clusterCount_; }
    // the value is an end-of-chain mark of the volume's type
    bool EndsChain(uint32_t value) const;
    // Follows the chain from first for most clusters, or up to its end mark when toEnd, which
    // must come within most clusters; EIO for a step outside the volume or back to a cluster.
    int Chain(uint32_t first, uint64_t most, bool toEnd, std::vector<Run>& runs) const;
    // the bytes of a folder's slots
    int FolderBytes(const Entry& folder, std::vector<uint8_t>& bytes) const;
    // the entries of a folder and, of the root, the first label (either may be null); 0 or EIO
    int Decode(const Entry& folder, std::vector<Entry>* entries, std::string* label) const;
    // reads exactly length bytes at offset; 0 or EIO
    int ReadAt(uint64_t offset, size_t length, void* buffer) const;
    // where a cluster lies on the device
    uint64_t OffsetOf(uint32_t cluster) const { return dataOffset_ + uint64_t(cluster - kFirstCluster) * clusterSize_; }

    static constexpr uint32_t kFirstCluster = 2;

    int fd_ = -1;
    FatType type_ = FatType::Fat12;
    uint32_t clusterSize_ = 0;
    uint32_t clusterCount_ = 0;
    uint64_t fatOffset_ = 0; // the FAT in use
    uint64_t fatBytes_ = 0;
    uint64_t rootOffset_ = 0; // FAT12/16: the root folder's fixed place and size
    uint32_t rootBytes_ = 0;
    uint64_t dataOffset_ = 0; // cluster 2
    Entry root_;
    std::string label_;
};

} // namespace imgmount::fat
