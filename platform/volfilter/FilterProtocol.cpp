/*
 * Converts range records and file lists to little-endian byte buffers and back, writing field by
 * field through the rtl helpers so that neither host byte order nor struct padding shows in the
 * result. The functions share no state. What binds each encoder to its decoder is the set of byte
 * offsets, so a layout change has to be made on both sides.
 */
#include "platform/volfilter/FilterProtocol.h"

#include "platform/rtl/Endian.h"

#include <cstring>

namespace volfilter {
std::vector<uint8_t> EncodeRange(const RangeRecord& range)
{
    // The zero fill supplies bytes 4 to 7, which nothing below writes.
    std::vector<uint8_t> record(kRangeRecordSize, 0);
    rtl::PutLe32(record.data(), 1);
    rtl::PutLe64(record.data() + 8, range.first);
    rtl::PutLe64(record.data() + 16, range.second);
    return record;
}

bool DecodeRange(const void* data, size_t length, RangeRecord& range)
{
    if (!data || length != kRangeRecordSize)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (rtl::GetLe32(p) != 1)
        return false;
    range.first = rtl::GetLe64(p + 8);
    range.second = rtl::GetLe64(p + 16);
    return true;
}

NTSTATUS EncodeFileList(const FileList& list, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    if (list.entries.empty())
        return native::STATUS_INVALID_PARAMETER;
    size_t textBytes = 0;
    for (const auto& e : list.entries) {
        // 32767 units take 65534 bytes, which fits the 16-bit length field; one unit more would be
        // 65536 and become 0 in the cast below.
        if (e.name.size() > kMaxNameUnits)
            return native::STATUS_INVALID_PARAMETER;
        textBytes += 2 * e.name.size();
    }
    const size_t table = kFileListHeaderSize + kFileListEntrySize * list.entries.size();
    // Text offsets are stored in 32 bits, so the whole buffer has to stay within that range.
    if (table + textBytes > UINT32_MAX)
        return native::STATUS_INVALID_PARAMETER;
    try {
        buffer.assign(table + textBytes, 0);
    } catch (const std::bad_alloc&) {
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    rtl::PutLe32(buffer.data(), static_cast<uint32_t>(list.entries.size()));
    buffer[4] = list.option;
    // Names "ab" and "c" give a table of 8 + 2 * 16 = 40 bytes, texts at offsets 40 and 44, and 46
    // bytes in total.
    size_t text = table;
    for (size_t k = 0; k < list.entries.size(); ++k) {
        const auto& e = list.entries[k];
        uint8_t* entry = buffer.data() + kFileListHeaderSize + kFileListEntrySize * k;
        rtl::PutLe64(entry, e.value);
        rtl::PutLe32(entry + 8, static_cast<uint32_t>(text));
        const size_t bytes = 2 * e.name.size();
        rtl::PutLe16(entry + 12, static_cast<uint16_t>(bytes));
        for (char16_t c : e.name) {
            rtl::PutLe16(&buffer[text], c);
            text += 2;
        }
    }
    return native::STATUS_SUCCESS;
}

NTSTATUS DecodeFileList(const void* data, size_t length, FileList& list)
{
    // A failure further down can leave the option and some entries filled in, so the list counts
    // only with STATUS_SUCCESS.
    list = {};
    if (!data || length < kFileListHeaderSize)
        return native::STATUS_INVALID_PARAMETER;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t count = rtl::GetLe32(p);
    // Dividing the space that is left avoids multiplying an unchecked count: 40 bytes leave 32, so
    // at most two entries.
    if (count == 0 || count > (length - kFileListHeaderSize) / kFileListEntrySize)
        return native::STATUS_INVALID_PARAMETER;
    list.option = p[4];
    const size_t table = kFileListHeaderSize + kFileListEntrySize * count;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* entry = p + kFileListHeaderSize + kFileListEntrySize * k;
        const uint64_t offset = rtl::GetLe32(entry + 8);
        const uint64_t bytes = rtl::GetLe16(entry + 12);
        // The offset is compared with length before the subtraction, which would otherwise wrap
        // around.
        if (bytes % 2 || offset < table || offset > length || bytes > length - offset)
            return native::STATUS_INVALID_PARAMETER;
        FileListEntry e;
        e.value = rtl::GetLe64(entry);
        e.name.resize(bytes / 2);
        for (size_t i = 0; i < bytes / 2; ++i)
            e.name[i] = static_cast<char16_t>(rtl::GetLe16(p + offset + 2 * i));
        list.entries.push_back(std::move(e));
    }
    return native::STATUS_SUCCESS;
}

} // namespace volfilter
