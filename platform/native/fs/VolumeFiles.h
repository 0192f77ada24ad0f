#pragma once
// Files inside an unmounted volume (an image file or a block device nobody mounted),
// read through the file system's own structures: folder listings and the clusters a
// file occupies. Cluster numbers are those of the volume's allocation bitmap (FAT:
// cluster 2 is number 0).
#include "platform/native/fs/FsReader.h"

#include <memory>
#include <string>
#include <vector>

namespace native::fs {

struct InnerEntry
{
    std::u16string name;
    bool directory = false;
    uint64_t size = 0;
};

struct InnerExtent
{
    uint64_t vcn; // first cluster of the run within the file
    int64_t lcn; // first cluster on the volume; -1 for a hole
    uint64_t count; // clusters
};

class VolumeFiles
{
public:
    // null when the file system cannot be read
    static std::shared_ptr<VolumeFiles> Open(int fd, const std::string& volumePath, const FsFacts& facts);
    virtual ~VolumeFiles() = default;
    // inner paths use '/' and are relative to the root ("" is the root)
    virtual NTSTATUS Stat(const std::string& inner, InnerEntry& entry) = 0;
    virtual NTSTATUS List(const std::string& inner, std::vector<InnerEntry>& entries) = 0;
    virtual NTSTATUS Extents(const std::string& inner, std::vector<InnerExtent>& extents) = 0;
};

std::shared_ptr<VolumeFiles> OpenFatFiles(int fd, const FsFacts& facts);
std::shared_ptr<VolumeFiles> OpenExtFiles(const std::string& path);
// the NTFS volume that starts base bytes into fd (path names the same object as fd)
std::shared_ptr<VolumeFiles> OpenNtfsFiles(int fd, const std::string& path, const FsFacts& facts, uint64_t base = 0);

// appends a cluster run, joining it to the previous one when they touch
void AddExtent(std::vector<InnerExtent>& extents, uint64_t vcn, int64_t lcn, uint64_t count);

} // namespace native::fs
