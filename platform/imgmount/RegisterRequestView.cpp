/*
 * Validates a received register request in place and then gives access to its fields and texts.
 * Check has to succeed first: it walks the header, the offset table, the entries and at last the
 * texts, and stores offsets into the caller's buffer instead of copies. TextOf, Password and Files
 * decode from that buffer on demand, so it must outlive the view, and passwords have to be read
 * before WipePasswords zeroes them.
 */
#include "platform/imgmount/RegisterRequestView.h"

#include "platform/rtl/Endian.h"

#include <cstring>

namespace imgmount {

namespace {

bool Inside(size_t offset, size_t bytes, size_t first, size_t end)
{
    // offset <= end is tested before the subtraction, so end - offset cannot wrap and no sum can
    // overflow. With end 64, offset 60 takes up to 4 bytes.
    return offset >= first && offset <= end && bytes <= end - offset;
}

bool IsLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

bool RegisterRequestView::CheckText(const Text& text, bool path) const
{
    if (text.bytes % 2 != 0)
        return false;
    // Texts may not reach back into the header or the offset table, so tableEnd_ must be set
    // before this runs.
    if (!Inside(text.offset, text.bytes, tableEnd_, length_))
        return false;
    const std::u16string value = TextOf(text);
    if (value.find(u'\0') != std::u16string::npos)
        return false;
    if (!path)
        return true;
    if (!value.empty() && value[0] == u'/')
        return true;
    return value.size() >= 3 && IsLetter(value[0]) && value[1] == u':' && (value[2] == u'\\' || value[2] == u'/');
}

NTSTATUS RegisterRequestView::Check(uint8_t* data, size_t length)
{
    // Old results are dropped first, so after a failed check the view has no entries and no ids.
    data_ = data;
    length_ = length;
    entries_.clear();
    tableEnd_ = 0;
    driveId_ = volumeId_ = 0;
    letter_ = 0;
    constexpr NTSTATUS bad = native::STATUS_INVALID_PARAMETER;
    // The least is 32 bytes: the 28 fixed ones and one table slot.
    if (!data || length < kRegisterFixedSize + 4 || length > kMaxMessage)
        return bad;

    // the header
    if (rtl::GetLe32(data + kRegisterTotalOffset) != length
        || rtl::GetLe32(data + kRegisterSignatureOffset) != kDriverSignature
        || data[kRegisterVersionOffset] != kRegisterVersion || data[kRegisterVersionOffset + 1] != 0)
        return bad;
    const uint32_t driveId = rtl::GetLe32(data + kRegisterDriveOffset);
    const uint32_t volumeId = rtl::GetLe32(data + kRegisterVolumeOffset);
    const uint16_t letter = rtl::GetLe16(data + kRegisterLetterOffset);
    if (driveId == 0 && volumeId == 0)
        return bad;
    // A whole drive takes no letter or kWholeDriveLetter; a volume takes none or a real letter in
    // either case.
    if (volumeId == 0 ? letter != 0 && letter != kWholeDriveLetter : letter != 0 && !IsLetter(letter))
        return bad;
    const uint32_t count = rtl::GetLe32(data + kRegisterCountOffset);
    const size_t tableEnd = kRegisterFixedSize + 4 * static_cast<size_t>(count);
    // The order matters: the closing zero is read only once the table is known to fit.
    if (count == 0 || tableEnd > length || rtl::GetLe32(data + kRegisterTableOffset + 4 * count) != 0)
        return bad;
    tableEnd_ = tableEnd;

    // the entries: fixed part and name slots inside, then every text
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t base = rtl::GetLe32(data + kRegisterTableOffset + 4 * i);
        if (!Inside(base, kEntryFixedSize, tableEnd, length))
            return bad;
        const size_t names = rtl::GetLe32(data + base + 8);
        // Dividing the room left bounds names before reserve uses it: length 64 and base 32 leave
        // 12 bytes, so one slot at most.
        if (names == 0 || names > (length - base - kEntryFixedSize) / kEntryNameSlotSize)
            return bad;
        Entry entry;
        entry.password = { rtl::GetLe32(data + base), rtl::GetLe16(data + base + 4) };
        if (entry.password.bytes == 0 && entry.password.offset != 0)
            return bad;
        entry.files.reserve(names);
        for (size_t k = 0; k < names; ++k) {
            const uint8_t* slot = data + base + 12 + kEntryNameSlotSize * k;
            entry.files.push_back({ rtl::GetLe32(slot), rtl::GetLe16(slot + 4) });
        }
        entries.push_back(std::move(entry));
    }
    for (const Entry& entry : entries) {
        if (entry.password.bytes && !CheckText(entry.password, false))
            return bad;
        for (const Text& file : entry.files) {
            if (file.bytes == 0 || !CheckText(file, true))
                return bad;
        }
    }
    // Results are published only here, once every entry and text has passed.
    entries_ = std::move(entries);
    driveId_ = driveId;
    volumeId_ = volumeId;
    // Clearing bit 0x20 makes the letter upper case: 0x64 'd' becomes 0x44 'D', and 0 stays 0.
    letter_ = letter == kWholeDriveLetter ? 0 : static_cast<char16_t>(letter & ~0x20u);
    return native::STATUS_SUCCESS;
}

std::u16string RegisterRequestView::TextOf(const Text& text) const
{
    std::u16string out;
    // Checked again because a caller can pass a Text of its own; one outside the buffer gives an
    // empty string.
    if (!data_ || !Inside(text.offset, text.bytes, 0, length_))
        return out;
    out.reserve(text.bytes / 2);
    for (size_t i = 0; i + 1 < text.bytes; i += 2)
        out.push_back(static_cast<char16_t>(rtl::GetLe16(data_ + text.offset + i)));
    return out;
}

std::vector<std::u16string> RegisterRequestView::Files(size_t entry) const
{
    std::vector<std::u16string> out;
    for (const Text& file : entries_.at(entry).files)
        out.push_back(TextOf(file));
    return out;
}

void RegisterRequestView::WipePasswords()
{
    for (const Entry& entry : entries_) {
        // Writes into the caller's buffer, after which Password returns only NUL units for this
        // entry.
        if (entry.password.bytes)
            Wipe(data_ + entry.password.offset, entry.password.bytes);
    }
}

} // namespace imgmount
