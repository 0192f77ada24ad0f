/*
 * Turns an ImageLayout into the bytes of its segment files. Each segment grows front to back in
 * one vector: a header block carrying the segment's number, the object table block, then for each
 * run a start record, its block records and an index record, and last the trailer. The vector's
 * size just before an append is the file offset of what comes next; index and trailer store such
 * offsets, so nothing may be inserted ahead of a record once its offset is taken.
 */
#include "gui/src/image/testing/ImageBuilder.h"

#include "gui/src/image/checksum/HashAlgorithms.h"
#include "gui/src/image/compression/Compression.h"

#include <fstream>
#include <stdexcept>

namespace image_test {

namespace {

void AppendBlock(std::vector<uint8_t>& out, const BlockLayout& b, compression::CLZNT1Standard& lznt1)
{
    using image::AppendBlockRecord;
    switch (b.kind) {
    case BlockLayout::Skip:
        return;
    case BlockLayout::Gap:
        AppendBlockRecord(out, image::BlockGap, b.length);
        return;
    case BlockLayout::Zero:
        AppendBlockRecord(out, image::BlockZero, b.length);
        return;
    // No stored size is passed, so b.data has to hold b.length bytes.
    case BlockLayout::Plain:
        AppendBlockRecord(out, image::BlockPlain, b.length, b.data.data());
        return;
    case BlockLayout::Compressed: {
        // The 4096 spare bytes give data that grows under packing some room; len goes in as the
        // capacity and comes back as the packed size.
        std::vector<uint8_t> packed(b.data.size() + 4096);
        uint32_t len = static_cast<uint32_t>(packed.size());
        // A failed Compress takes the plain branch too, and so does an equal size: 4096 bytes
        // packed to 4096 are stored plain.
        if (lznt1.Compress(b.data.data(), static_cast<uint32_t>(b.data.size()), packed.data(), &len)
                == compression::CompressionOk
            && len < b.data.size())
            AppendBlockRecord(out, image::BlockCompressed, b.length, packed.data(), len);
        else
            AppendBlockRecord(out, image::BlockPlain, b.length, b.data.data());
        return;
    }
    case BlockLayout::Enciphered:
        // Nothing is encrypted here: b.data goes out as given, and its size may differ from
        // b.length.
        AppendBlockRecord(out, image::BlockEncrypted, b.length, b.data.data(), static_cast<uint32_t>(b.data.size()));
        return;
    case BlockLayout::ParentReference: {
        // The parent number itself becomes the flags byte: -1 is stored as 0xFF, -2 as 0xFE.
        const uint8_t flags = static_cast<uint8_t>(b.parent);
        if (!b.withDigest) {
            AppendBlockRecord(out, flags, b.length, nullptr, 0);
            return;
        }
        checksum::detail::Md5Context ctx;
        checksum::detail::Md5Init(ctx);
        checksum::detail::Md5Update(ctx, b.data.data(), static_cast<uint32_t>(b.data.size()));
        uint8_t digest[16];
        checksum::detail::Md5Final(digest, ctx);
        AppendBlockRecord(out, flags, b.length, digest, 16);
        return;
    }
    }
}

} // namespace

std::vector<std::vector<uint8_t>> BuildImageSegments(const ImageLayout& layout)
{
    compression::CLZNT1Standard lznt1;
    // Null leaves only the header and table uncompressed; lznt1 still packs Compressed blocks.
    compression::CBaseCompression* headerCompression = layout.compressHeaders ? &lznt1 : nullptr;
    const auto table = image::BuildObjectTableBlock(layout.table, headerCompression);
    std::vector<std::vector<uint8_t>> segments;
    for (size_t k = 0; k < layout.segments.size(); ++k) {
        // A fresh copy for each segment; a partNumber set in the layout is overwritten.
        image::HeaderRecord header = layout.header;
        header.partNumber = k;
        std::vector<uint8_t> part = image::BuildHeaderBlock(header, headerCompression);
        if (part.empty())
            throw std::runtime_error("header does not fit");
        part.insert(part.end(), table.begin(), table.end());
        image::PartTrailer trailer;
        trailer.lastPart = k + 1 == layout.segments.size();
        for (const RunLayout& run : layout.segments[k]) {
            trailer.runStarts.push_back(part.size());
            image::AppendStartRecord(part, { run.type, run.object });
            image::IndexRecord index;
            index.interval = run.interval;
            index.base = run.base;
            uint64_t position = run.base;
            for (const BlockLayout& b : run.blocks) {
                const uint64_t at = part.size();
                // The interval must not be 0. With base 0, interval 65536 and blocks of 32768
                // bytes, positions 0, 32768 and 65536 give slots 0, 0 and 1, and only the first
                // and third lie on a boundary.
                const uint64_t slot = (position - run.base) / run.interval;
                if ((position - run.base) % run.interval == 0 && b.kind != BlockLayout::Skip) {
                    index.entries.resize(slot + 1, 0);
                    index.entries[slot] = at;
                }
                AppendBlock(part, b, lznt1);
                position += b.length;
            }
            index.covered = position - run.base;
            // Rounds up so that a partly covered last interval has an entry: 100000 bytes at
            // interval 65536 need 2. It also adds the zeros for Skip blocks at the end of a run.
            index.entries.resize((index.covered + run.interval - 1) / run.interval, 0);
            image::AppendIndexRecord(part, index);
        }
        image::AppendPartTrailer(part, trailer);
        segments.push_back(std::move(part));
    }
    return segments;
}

std::vector<std::string> WriteImageSegments(
    const ImageLayout& layout, const std::string& folder, const std::string& name)
{
    const auto segments = BuildImageSegments(layout);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    std::vector<std::string> paths;
    for (size_t k = 0; k < segments.size(); ++k) {
        // "a.kzi" gives "a.kzi", "a(1).kzi", "a(2).kzi"; a name without a dot gets the number at
        // its end.
        const std::string path = folder + "/" + (k == 0 ? name : stem + "(" + std::to_string(k) + ")" + ext);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(segments[k].data()), static_cast<std::streamsize>(segments[k].size()));
        // A stream that could not be opened is still in a failed state here, so a missing folder
        // also throws. Segments written before that stay on disk.
        if (!out)
            throw std::runtime_error("cannot write " + path);
        paths.push_back(path);
    }
    return paths;
}

} // namespace image_test
