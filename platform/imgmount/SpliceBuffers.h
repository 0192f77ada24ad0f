#pragma once
// Buffers of one size whose pages the kernel can take by descriptor: slices of one memory
// file (memfd), each mapped into this process as well. A reply that names its bytes by the
// file and a position in it is spliced from these pages into the FUSE device, without being
// copied into a pipe from this process's memory first. Where no memory file can be had the
// buffers come from the heap and have no descriptor (Fd() -1).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace imgmount {

class SpliceBuffers
{
public:
    // A buffer of the pool, given back when it is let go (or reset).
    class Buffer
    {
    public:
        Buffer() = default;
        Buffer(Buffer&& other) noexcept;
        Buffer& operator=(Buffer&& other) noexcept;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { reset(); }

        uint8_t* get() const { return data_; }
        explicit operator bool() const { return data_ != nullptr; }
        // the memory file the bytes lie in (-1: none) and where in it get() begins
        int Fd() const;
        uint64_t Position() const { return position_; }
        void reset();
        friend void swap(Buffer& a, Buffer& b) noexcept;

    private:
        friend class SpliceBuffers;
        SpliceBuffers* pool_ = nullptr;
        uint8_t* data_ = nullptr;
        uint64_t position_ = 0;
        bool mapped_ = false; // in the memory file, not on the heap
    };

    // bufferSize: the size of each buffer; rounded up to whole pages in the file
    explicit SpliceBuffers(size_t bufferSize);
    // every buffer has to be back
    ~SpliceBuffers();
    SpliceBuffers(const SpliceBuffers&) = delete;
    SpliceBuffers& operator=(const SpliceBuffers&) = delete;

    // A free buffer; an empty one when no memory is left.
    Buffer Take();
    size_t BufferSize() const { return bufferSize_; }
    int Fd() const { return fd_; }

    // Buffers freed beyond this many have their pages given back to the system (the memory
    // of a peak of use is not held for good); they are filled again on their next use.
    static constexpr size_t kWarmBuffers = 64;
    // buffers mapped at a time when more are needed
    static constexpr size_t kChunkBuffers = 32;

private:
    void Give(Buffer& b);
    bool Grow(); // under lock_

    size_t bufferSize_ = 0;
    size_t stride_ = 0; // bufferSize_ rounded up to pages
    int fd_ = -1;
    std::mutex lock_;
    uint64_t fileSize_ = 0;
    struct Chunk
    {
        uint8_t* base = nullptr;
        uint64_t position = 0;
    };
    std::vector<Chunk> chunks_;
    // free buffers of the file (address, position): with their pages in place, and without
    std::vector<std::pair<uint8_t*, uint64_t>> warm_;
    std::vector<std::pair<uint8_t*, uint64_t>> cold_;
};

} // namespace imgmount
