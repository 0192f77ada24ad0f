#pragma once
// The block records of an image's part files as their digest runs list them, and a byte of
// one of them changed for as long as a test needs it: what the tests of the block digests
// share.
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/image/testing/CreateFixture.h"

#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace image_test {

// A block record of an image: its part file, where it starts and how long it is.
struct StoredRecord
{
    std::filesystem::path part;
    uint64_t offset;
    uint64_t size;
    uint32_t object; // the number of the object whose run holds it
};

// Every block record of the image's part files, as their digest runs list them; empty
// when a part has none.
inline std::vector<StoredRecord> StoredRecords(const std::filesystem::path& first)
{
    using namespace image;
    std::vector<StoredRecord> out;
    for (int k = 0;; ++k) {
        const std::string stem = first.stem().string();
        const std::filesystem::path part = k == 0
            ? first
            : first.parent_path() / (stem + "(" + std::to_string(k) + ")" + first.extension().string());
        if (!std::filesystem::exists(part))
            break;
        const std::string bytes = ReadFile(part);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        const uint64_t n = rtl::GetLe64(data + bytes.size() - kTrailerTailSize + 1);
        const uint64_t offsetsAt = bytes.size() - kTrailerTailSize - 8 * n;
        const uint64_t digestRun = rtl::GetLe64(data + offsetsAt + 8 * (n - 1));
        const uint64_t recordStart = digestRun + kStartRecordSize;
        BlockDigestRecord digests;
        if (rtl::GetLe32(data + digestRun + 6) != kDigestRunObject
            || ParseBlockDigestRecord(data + recordStart, offsetsAt - kIndexTailSize - recordStart, digests) != 0)
            return {};
        // the runs before the digest run: the object each record belongs to
        std::map<uint64_t, uint32_t> runs;
        for (uint64_t i = 0; i + 1 < n; ++i) {
            const uint64_t start = rtl::GetLe64(data + offsetsAt + 8 * i);
            runs[start] = rtl::GetLe32(data + start + 6);
        }
        for (uint64_t offset : digests.offsets) {
            auto run = runs.upper_bound(offset);
            const uint32_t object = run == runs.begin() ? 0 : std::prev(run)->second;
            out.push_back({ part, offset, GetBlockRecordSize(data + offset), object });
        }
    }
    return out;
}

// One byte of a record chosen at random, changed (bit 4 flipped) until the object ends.
class FlippedByte
{
public:
    FlippedByte(const std::vector<StoredRecord>& records, std::mt19937_64& random)
        : record(records[std::uniform_int_distribution<size_t>(0, records.size() - 1)(random)])
        , at(record.offset + std::uniform_int_distribution<uint64_t>(0, record.size - 1)(random))
        , original(ReadRange(record.part, at, 1))
    {
        WriteRange(record.part, at, std::string(1, static_cast<char>(original[0] ^ 0x10)));
    }
    ~FlippedByte() { WriteRange(record.part, at, original); }
    FlippedByte(const FlippedByte&) = delete;
    FlippedByte& operator=(const FlippedByte&) = delete;

    // in the stored data behind the record's 9-byte header, where only the digest tells
    bool InData() const { return at - record.offset >= 9; }
    std::string Where() const { return record.part.filename().string() + " byte " + std::to_string(at); }

    const StoredRecord record;
    const uint64_t at;
    const std::string original;
};

} // namespace image_test
