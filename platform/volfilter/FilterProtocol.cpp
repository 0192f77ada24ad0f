#include "platform/volfilter/FilterProtocol.h"

#include <cstring>

namespace volfilter {
namespace {

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t Get(const uint8_t* p, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

std::vector<uint8_t> EncodeRange(const RangeRecord& range)
{
    std::vector<uint8_t> record(kRangeRecordSize, 0);
    Put32(record.data(), 1);
    Put64(record.data() + 8, range.first);
    Put64(record.data() + 16, range.second);
    return record;
}

bool DecodeRange(const void* data, size_t length, RangeRecord& range)
{
    if (!data || length != kRangeRecordSize)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (Get(p, 4) != 1)
        return false;
    range.first = Get(p + 8, 8);
    range.second = Get(p + 16, 8);
    return true;
}

NTSTATUS EncodeFileList(const FileList& list, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    if (list.entries.empty())
        return native::STATUS_INVALID_PARAMETER;
    size_t textBytes = 0;
    for (const auto& e : list.entries) {
        if (e.name.size() > kMaxNameUnits)
            return native::STATUS_INVALID_PARAMETER;
        textBytes += 2 * e.name.size();
    }
    const size_t table = kFileListHeaderSize + kFileListEntrySize * list.entries.size();
    if (table + textBytes > UINT32_MAX)
        return native::STATUS_INVALID_PARAMETER;
    try {
        buffer.assign(table + textBytes, 0);
    } catch (const std::bad_alloc&) {
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    Put32(buffer.data(), static_cast<uint32_t>(list.entries.size()));
    buffer[4] = list.option;
    size_t text = table;
    for (size_t k = 0; k < list.entries.size(); ++k) {
        const auto& e = list.entries[k];
        uint8_t* entry = buffer.data() + kFileListHeaderSize + kFileListEntrySize * k;
        Put64(entry, e.value);
        Put32(entry + 8, static_cast<uint32_t>(text));
        const size_t bytes = 2 * e.name.size();
        entry[12] = static_cast<uint8_t>(bytes);
        entry[13] = static_cast<uint8_t>(bytes >> 8);
        for (char16_t c : e.name) {
            buffer[text++] = static_cast<uint8_t>(c);
            buffer[text++] = static_cast<uint8_t>(c >> 8);
        }
    }
    return native::STATUS_SUCCESS;
}

NTSTATUS DecodeFileList(const void* data, size_t length, FileList& list)
{
    list = {};
    if (!data || length < kFileListHeaderSize)
        return native::STATUS_INVALID_PARAMETER;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t count = Get(p, 4);
    if (count == 0 || count > (length - kFileListHeaderSize) / kFileListEntrySize)
        return native::STATUS_INVALID_PARAMETER;
    list.option = p[4];
    const size_t table = kFileListHeaderSize + kFileListEntrySize * count;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* entry = p + kFileListHeaderSize + kFileListEntrySize * k;
        const uint64_t offset = Get(entry + 8, 4);
        const uint64_t bytes = Get(entry + 12, 2);
        if (bytes % 2 || offset < table || offset > length || bytes > length - offset)
            return native::STATUS_INVALID_PARAMETER;
        FileListEntry e;
        e.value = Get(entry, 8);
        e.name.resize(bytes / 2);
        for (size_t i = 0; i < bytes / 2; ++i)
            e.name[i] = static_cast<char16_t>(Get(p + offset + 2 * i, 2));
        list.entries.push_back(std::move(e));
    }
    return native::STATUS_SUCCESS;
}

} // namespace volfilter
