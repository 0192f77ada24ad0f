/*
 * Supplies both ends of a pipeline so that a stage can be tested between them. DataBlock and
 * GapBlock prepare descriptors with their bytes, FeedBlocks copies them into queue entries, and
 * CollectBlocks copies entries back out for comparison. Both thread functions receive their
 * parameter struct as a void pointer and return a status, 0 when the feed has gone through.
 */
#pragma once
// Ends of a test chain: a thread that feeds prepared blocks into a queue and one that
// collects every block it receives, with the data its flags call for.
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/testing/FileIo.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace image_test {

using image::BlockDescriptor;

// the whole file in one read
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::vector<uint8_t> out(std::filesystem::file_size(p));
    std::ifstream(p, std::ios::binary)
        .read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return out;
}

// the bytes as the whole file
inline void WriteBytes(const std::filesystem::path& p, const void* data, size_t length)
{
    // O_TRUNC drops the tail of a longer old file.
    const OpenFd f(open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    WriteAt(f.fd, 0, data, length);
}

struct TestBlock
{
    BlockDescriptor d {};
    std::vector<uint8_t> data;
};

// A data block (flags 1) of an object at position; its data fills length bytes.
inline TestBlock DataBlock(void* object, bool region, uint64_t position, uint64_t interval,
    const std::vector<uint8_t>& data, uint64_t diskStart = 0)
{
    TestBlock b;
    b.d.position = position;
    // A volume starting at 1048576 with position 65536 gives disk offset 1114112.
    b.d.diskOffset = diskStart + position;
    b.d.interval = interval;
    b.d.object = object;
    b.d.options = static_cast<uint16_t>((region ? image::BlockOptionRegion : image::BlockOptionVolume)
        | (position == 0 ? image::BlockOptionFirstBlock : 0));
    b.d.recordFlags = image::BlockRecordPlain;
    b.d.length = b.d.storedLength = static_cast<uint32_t>(data.size());
    b.data = data;
    return b;
}

inline TestBlock GapBlock(void* object, bool region, uint64_t position, uint64_t interval, uint32_t length)
{
    // Empty data leaves both lengths 0; length is then set to the bytes the gap stands for, while
    // the stored length stays 0.
    TestBlock b = DataBlock(object, region, position, interval, {});
    b.d.diskOffset = 0;
    b.d.recordFlags = image::BlockRecordGap;
    b.d.length = length;
    b.d.storedLength = 0;
    return b;
}

struct BlockFeed : image::PipelineThreadParameter
{
    std::vector<TestBlock> blocks;
};

inline uint32_t FeedBlocks(void* arg)
{
    auto* p = static_cast<BlockFeed*>(arg);
    for (const TestBlock& b : p->blocks) {
        image::NTSTATUS st = 0;
        BlockDescriptor* d = image::WaitForWriteEntry(p->output, p->thread, image::FileSourceRead, &st);
        if (!d)
            return st;
        *d = b.d;
        // The data must fit the entry's buffer; its size is not checked here.
        if (!b.data.empty())
            std::memcpy(image::EntryBuffer(d), b.data.data(), b.data.size());
        // Only after descriptor and data are in place, since the consumer may take the entry at
        // once.
        p->output->Commit();
    }
    // A short feed can end below the queue's low mark, 8 entries of 32, where commits alone do not
    // wake a waiting consumer.
    p->output->WakeConsumer();
    return 0;
}

struct BlockSink : image::PipelineThreadParameter
{
    std::vector<TestBlock> got;
};

inline uint32_t CollectBlocks(void* arg)
{
    auto* p = static_cast<BlockSink*>(arg);
    bool ended = false;
    image::NTSTATUS st = 0;
    while (BlockDescriptor* d
        = image::WaitForReadEntry(p->input, p->producer, &ended, p->thread, image::FileTargetWrite, &st)) {
        TestBlock b;
        b.d = *d;
        const uint8_t* data = image::EntryBuffer(d);
        // The size follows the flags: a gap of 500 yields no bytes, a compressed block stored in
        // 100 yields 100.
        b.data.assign(data, data + image::BufferedBytes(d));
        p->got.push_back(std::move(b));
        // Must come after the copy, because the producer may refill a released entry.
        p->input->Release();
    }
    return st;
}

} // namespace image_test
