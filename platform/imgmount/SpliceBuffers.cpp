/*
 * Lends out equal-sized buffers cut from one memory file and collects them again. Take pops a free
 * buffer from warm_, then from cold_, then lets Grow map another chunk, and turns to the heap when
 * that fails. A Buffer returns through reset, run by its destructor too, which hands it to Give.
 * Since a Buffer holds a plain pointer to its pool, the pool must outlive it; lock_ covers the
 * free lists and the growth of the file.
 */
#include "platform/imgmount/SpliceBuffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace imgmount {

SpliceBuffers::Buffer::Buffer(Buffer&& other) noexcept
{
    // The fresh object's empty fields go to other, so its destructor gives nothing back.
    swap(*this, other);
}

SpliceBuffers::Buffer& SpliceBuffers::Buffer::operator=(Buffer&& other) noexcept
{
    if (this != &other) {
        reset();
        swap(*this, other);
    }
    return *this;
}

int SpliceBuffers::Buffer::Fd() const
{
    return mapped_ && pool_ ? pool_->fd_ : -1;
}

void SpliceBuffers::Buffer::reset()
{
    // Give reads the fields, so they are cleared after it; a second reset then finds no data and
    // does nothing.
    if (data_ && pool_)
        pool_->Give(*this);
    pool_ = nullptr;
    data_ = nullptr;
    position_ = 0;
    mapped_ = false;
}

void swap(SpliceBuffers::Buffer& a, SpliceBuffers::Buffer& b) noexcept
{
    std::swap(a.pool_, b.pool_);
    std::swap(a.data_, b.data_);
    std::swap(a.position_, b.position_);
    std::swap(a.mapped_, b.mapped_);
}

SpliceBuffers::SpliceBuffers(size_t bufferSize)
    : bufferSize_(bufferSize)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    // Whole pages keep neighbours apart, so punching out one buffer never touches the next: with
    // 4096-byte pages, a size of 5000 gives (5000 + 4095) / 4096 = 2 pages, a stride of 8192.
    stride_ = (bufferSize + pageSize - 1) / pageSize * pageSize;
    fd_ = ::memfd_create("halvard-blocks", MFD_CLOEXEC);
}

SpliceBuffers::~SpliceBuffers()
{
    for (const Chunk& c : chunks_)
        ::munmap(c.base, stride_ * kChunkBuffers);
    if (fd_ >= 0)
        ::close(fd_);
}

bool SpliceBuffers::Grow()
{
    if (fd_ < 0 || stride_ == 0)
        return false;
    const uint64_t bytes = stride_ * kChunkBuffers;
    if (::ftruncate(fd_, static_cast<off_t>(fileSize_ + bytes)) != 0)
        return false;
    // the pages are made now rather than by a fault each while a block is decoded into them
    void* base
        = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, static_cast<off_t>(fileSize_));
    if (base == MAP_FAILED) {
        // the file keeps its size: a later chunk maps beyond it
        fileSize_ += bytes;
        return false;
    }
    chunks_.push_back({ static_cast<uint8_t*>(base), fileSize_ });
    // Pushed from last to first because Take pops from the back: the chunk's lowest position goes
    // out first.
    for (size_t i = kChunkBuffers; i-- > 0;)
        warm_.emplace_back(static_cast<uint8_t*>(base) + i * stride_, fileSize_ + i * stride_);
    fileSize_ += bytes;
    return true;
}

SpliceBuffers::Buffer SpliceBuffers::Take()
{
    Buffer b;
    {
        const std::lock_guard<std::mutex> g(lock_);
        // Warm buffers go first, as a cold one has to get its pages anew when it is written.
        auto* from = !warm_.empty() ? &warm_ : !cold_.empty() ? &cold_ : nullptr;
        if (!from && Grow())
            from = &warm_;
        if (from) {
            b.pool_ = this;
            b.data_ = from->back().first;
            b.position_ = from->back().second;
            b.mapped_ = true;
            from->pop_back();
            return b;
        }
    }
    // without a memory file: the heap's, passed on by copying
    b.data_ = new (std::nothrow) uint8_t[bufferSize_];
    if (b.data_)
        b.pool_ = this;
    return b;
}

void SpliceBuffers::Give(Buffer& b)
{
    if (!b.mapped_) {
        delete[] b.data_;
        return;
    }
    const std::lock_guard<std::mutex> g(lock_);
    // With 64 buffers already warm, the next one returned goes cold. The hole keeps the file's
    // size and the mapping, so its address and position stay valid for reuse.
    if (warm_.size() < kWarmBuffers) {
        warm_.emplace_back(b.data_, b.position_);
        return;
    }
    // the pages go back to the system; the buffer reads as zeros until it is written again
    ::fallocate(
        fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(b.position_), static_cast<off_t>(stride_));
    cold_.emplace_back(b.data_, b.position_);
}

} // namespace imgmount
