/*
 * Builds small images for tests from a description, in memory or as files. Each part is laid out
 * as header block, object table, runs and trailer, and a run as start record, blocks and index
 * record. The index and the trailer hold byte offsets within their own part, taken from the part's
 * size just before a record is appended, so the order of the appends must not change. The writer
 * puts the finished parts on disk under numbered names.
 */
#include "gui/src/image/tests/ImageBuilder.h"

#include "gui/src/image/checksum/HashAlgorithms.h"
#include "gui/src/image/compression/Compression.h"

#include <fstream>
#include <stdexcept>

namespace image_test {

namespace {

void AppendBlock(std::vector<uint8_t>& out, const BlockSpec& b, compression::CLZNT1Standard& lznt1)
{
    using image::AppendBlockRecord;
    switch (b.kind) {
    // Writes nothing, yet the caller still moves its position on by the block's length, which
    // leaves a hole in the run.
    case BlockSpec::Skip:
        return;
    case BlockSpec::Gap:
        AppendBlockRecord(out, image::BlockGap, b.length);
        return;
    case BlockSpec::Zero:
        AppendBlockRecord(out, image::BlockZero, b.length);
        return;
    case BlockSpec::Plain:
        AppendBlockRecord(out, image::BlockPlain, b.length, b.data.data());
        return;
    case BlockSpec::Compressed: {
        // The extra 4096 bytes leave room for data that grows under compression. The packed form
        // is used when it is really smaller; otherwise the block is stored plain, so a Compressed
        // block in the description may come out as BlockPlain.
        std::vector<uint8_t> packed(b.data.size() + 4096);
        uint32_t len = static_cast<uint32_t>(packed.size());
        if (lznt1.Compress(b.data.data(), static_cast<uint32_t>(b.data.size()), packed.data(), &len)
                == compression::CompressionOk
            && len < b.data.size())
            AppendBlockRecord(out, image::BlockCompressed, b.length, packed.data(), len);
        else
            AppendBlockRecord(out, image::BlockPlain, b.length, b.data.data());
        return;
    }
    case BlockSpec::Enciphered:
        // The data is stored as given, so the test must supply it already enciphered.
        AppendBlockRecord(out, image::BlockEncrypted, b.length, b.data.data(), static_cast<uint32_t>(b.data.size()));
        return;
    case BlockSpec::ParentReference: {
        // The value of parent serves directly as the flags of the record.
        const uint8_t flags = static_cast<uint8_t>(b.parent);
        if (!b.withDigest) {
            AppendBlockRecord(out, flags, b.length, nullptr, 0);
            return;
        }
        // The record carries the MD5 of the data, not the data itself.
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

std::vector<std::vector<uint8_t>> BuildImageParts(const ImageSpec& spec)
{
    compression::CLZNT1Standard lznt1;
    compression::CBaseCompression* headerCompression = spec.compressHeaders ? &lznt1 : nullptr;
    // Built once, since each part repeats the same table.
    const auto table = image::BuildObjectTableBlock(spec.table, headerCompression);
    std::vector<std::vector<uint8_t>> parts;
    for (size_t k = 0; k < spec.parts.size(); ++k) {
        image::HeaderRecord header = spec.header;
        header.partNumber = k;
        std::vector<uint8_t> part = image::BuildHeaderBlock(header, headerCompression);
        if (part.empty())
            throw std::runtime_error("header does not fit");
        part.insert(part.end(), table.begin(), table.end());
        image::PartTrailer trailer;
        trailer.lastPart = k + 1 == spec.parts.size();
        for (const RunSpec& run : spec.parts[k]) {
            // Taken before the start record is appended, so the trailer points at that record and
            // not at the first block.
            trailer.runStarts.push_back(part.size());
            image::AppendStartRecord(part, { run.type, run.object });
            image::IndexRecord index;
            index.interval = run.interval;
            index.base = run.base;
            uint64_t position = run.base;
            for (const BlockSpec& b : run.blocks) {
                const uint64_t at = part.size();
                // The index has one slot for each interval. With interval 65536 and base 0, a
                // block at position 131072 goes to slot 2, while one at 98304 starts inside slot 1
                // and gets no entry.
                const uint64_t slot = (position - run.base) / run.interval;
                if ((position - run.base) % run.interval == 0 && b.kind != BlockSpec::Skip) {
                    // Slots passed over are filled with 0, meaning no block starts there. No real
                    // block has offset 0, because the header comes first.
                    index.entries.resize(slot + 1, 0);
                    index.entries[slot] = at;
                }
                AppendBlock(part, b, lznt1);
                position += b.length;
            }
            index.covered = position - run.base;
            // Rounds up, so a begun interval has a slot too: 100000 covered bytes at interval
            // 65536 make 2 entries.
            index.entries.resize((index.covered + run.interval - 1) / run.interval, 0);
            image::AppendIndexRecord(part, index);
        }
        image::AppendPartTrailer(part, trailer);
        parts.push_back(std::move(part));
    }
    return parts;
}

std::vector<std::string> WriteImageParts(const ImageSpec& spec, const std::string& folder, const std::string& name)
{
    const auto parts = BuildImageParts(spec);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    std::vector<std::string> paths;
    for (size_t k = 0; k < parts.size(); ++k) {
        // Part 0 keeps the plain name and later ones get their number before the extension:
        // sp.kzi, sp(1).kzi, sp(2).kzi.
        const std::string path = folder + "/" + (k == 0 ? name : stem + "(" + std::to_string(k) + ")" + ext);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(parts[k].data()), static_cast<std::streamsize>(parts[k].size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
        paths.push_back(path);
    }
    return paths;
}

} // namespace image_test
