#pragma once
// What a virtual disk shows: a fixed number of bytes read by offset. The service's factory
// opens one for a register request (the image reader over the chain's split files); tests
// and tools use RawFileSource, a plain file shown as it is.
#include "platform/imgmount/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imgmount {

class IVirtualDiskSource
{
public:
    virtual ~IVirtualDiskSource() = default;
    // the disk's size in bytes
    virtual uint64_t Size() const = 0;
    // Reads length bytes at offset (within Size()) into buffer; called from several threads.
    virtual NTSTATUS Read(uint64_t offset, void* buffer, size_t length) = 0;

    // A stretch of a read: length bytes lying as they are in the open file fd from position
    // on, or (fd -1) bytes only Read gives.
    struct Extent
    {
        int fd = -1;
        uint64_t position = 0;
        uint64_t length = 0;
    };
    // Where the bytes [offset, offset + length) (within Size()) lie, in disk order, so that
    // they can be passed on without being copied here. Returns what keeps the files open
    // while the caller uses the extents; null when the source hands out nothing this way
    // (then Read gives every byte). Called from several threads.
    virtual std::shared_ptr<const void> Map(uint64_t offset, size_t length, std::vector<Extent>& extents);

    // A stretch of a read lying in memory the source keeps.
    struct Slice
    {
        const void* data = nullptr;
        size_t length = 0;
    };
    // The bytes [offset, offset + length) (within Size()) as stretches of memory, in disk
    // order, so that they can be passed on without being copied into a buffer first. Returns
    // what keeps the memory unchanged while the caller (who also holds the source) uses the
    // slices; null when the source hands out nothing this way or the bytes cannot be had
    // (then Read gives every byte, or the error). Called from several threads.
    virtual std::shared_ptr<const void> Slices(uint64_t offset, size_t length, std::vector<Slice>& slices);
};

// Opens the source of one register request: the image files of each image of the chain with
// its password, and the drive or volume object to show (volumeId 0: the whole drive).
class SourceFactory
{
public:
    virtual ~SourceFactory() = default;
    virtual NTSTATUS Open(const std::vector<RegisterEntry>& entries, uint32_t driveId, uint32_t volumeId,
        std::unique_ptr<IVirtualDiskSource>& source)
        = 0;
};

// A file or block device shown as it is, read-only.
class RawFileSource : public IVirtualDiskSource
{
public:
    ~RawFileSource() override;
    RawFileSource(const RawFileSource&) = delete;
    RawFileSource& operator=(const RawFileSource&) = delete;

    static NTSTATUS Open(const std::string& path, std::unique_ptr<RawFileSource>& source);
    uint64_t Size() const override { return size_; }
    NTSTATUS Read(uint64_t offset, void* buffer, size_t length) override;

private:
    RawFileSource() = default;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// The factory of tests and tools: the first file of the first entry is the disk.
class RawFileSourceFactory : public SourceFactory
{
public:
    NTSTATUS Open(const std::vector<RegisterEntry>& entries, uint32_t driveId, uint32_t volumeId,
        std::unique_ptr<IVirtualDiskSource>& source) override;
};

} // namespace imgmount
