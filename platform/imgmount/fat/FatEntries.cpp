#include "platform/imgmount/fat/FatEntries.h"

#include "platform/rtl/Endian.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <array>

namespace imgmount::fat {

namespace {

// the bytes 0x80..0xFF of code page 437
// clang-format off
constexpr std::array<char16_t, 128> kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0
};
// clang-format on

// the upper-case letters of code page 437 and their lower-case forms
constexpr std::array<std::pair<uint8_t, uint8_t>, 8> kLowerCase437 = { {
    { 0x80, 0x87 }, // Ç ç
    { 0x8E, 0x84 }, // Ä ä
    { 0x8F, 0x86 }, // Å å
    { 0x90, 0x82 }, // É é
    { 0x92, 0x91 }, // Æ æ
    { 0x99, 0x94 }, // Ö ö
    { 0x9A, 0x81 }, // Ü ü
    { 0xA5, 0xA4 }, // Ñ ñ
} };

// where the fields of a 32-byte slot lie: of a short entry, its name at 0, then the rest
constexpr size_t kAttributesAt = 11;
constexpr size_t kCaseFlagsAt = 12;
constexpr size_t kAccessDateAt = 18;
constexpr size_t kClusterHighAt = 20; // FAT32 only
constexpr size_t kWriteTimeAt = 22;
constexpr size_t kWriteDateAt = 24;
constexpr size_t kClusterLowAt = 26;
constexpr size_t kSizeAt = 28;
// of a long name's slot: its number at 0, the checksum of the short name it belongs to
constexpr size_t kLongChecksumAt = 13;
// the name of a short entry before its extension
constexpr size_t kBaseLength = 8;

// a short entry's case flags for a name and an extension stored upper case but meant lower
constexpr uint8_t kLowerCaseBase = 0x08;
constexpr uint8_t kLowerCaseExtension = 0x10;

constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeLabel = 0x08;
constexpr uint8_t kAttributesLongName = 0x0F; // read-only, hidden, system and label at once
constexpr uint8_t kAttributeMask = 0x3F;

constexpr uint8_t kEndOfFolder = 0x00;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kStandsForE5 = 0x05; // a first byte 0xE5 is stored as 0x05
constexpr uint8_t kLastLongSlot = 0x40;
constexpr uint8_t kLongSlotNumber = 0x1F;
constexpr unsigned kMostLongSlots = 20; // 255 characters
constexpr size_t kUnitsPerSlot = 13;
// where the 13 UTF-16 units of a long name's slot lie
constexpr std::array<size_t, kUnitsPerSlot> kUnitOffsets = { 1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30 };

uint8_t LowerCase437(uint8_t c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A' + 'a');
    for (const auto& [upper, lower] : kLowerCase437)
        if (c == upper)
            return lower;
    return c;
}

// a part of an 8.3 name without its padding, lower-cased when asked
std::string NamePart(const uint8_t* bytes, size_t length, bool lower)
{
    while (length > 0 && bytes[length - 1] == ' ')
        --length;
    std::string part;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = lower ? LowerCase437(bytes[i]) : bytes[i];
        part += Utf8FromCodePage437(&c, 1);
    }
    return part;
}

bool ShowableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

timespec FatTime(uint16_t date, uint16_t time, uint8_t hundredths)
{
    constexpr int kFirstYear = 1980 - 1900;
    std::tm fields {};
    fields.tm_year = kFirstYear + (date >> 9);
    fields.tm_mon = std::max(1, (date >> 5) & 0x0F) - 1;
    fields.tm_mday = std::max(1, date & 0x1F);
    fields.tm_hour = time >> 11;
    fields.tm_min = (time >> 5) & 0x3F;
    fields.tm_sec = (time & 0x1F) * 2 + hundredths / 100;
    constexpr long kNanosecondsPerHundredth = 10'000'000;
    return timespec { timegm(&fields), (hundredths % 100) * kNanosecondsPerHundredth };
}

std::string Utf8FromCodePage437(const uint8_t* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        rtl::appendUtf8(text, bytes[i] < 0x80 ? char32_t(bytes[i]) : char32_t(kCodePage437[bytes[i] - 0x80]));
    return text;
}

uint8_t ShortNameChecksum(const uint8_t* name11)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < kShortNameLength; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

EntryDecoder::EntryDecoder(bool fat32)
    : fat32_(fat32)
{
}

void EntryDecoder::Forget()
{
    units_.clear();
    next_ = 0;
    complete_ = false;
}

EntryDecoder::Slot EntryDecoder::Take(const uint8_t* slot, Entry& entry, std::string& label)
{
    if (slot[0] == kEndOfFolder)
        return Slot::End;
    if (slot[0] == kDeleted) {
        Forget();
        return Slot::Skipped;
    }
    const uint8_t attributes = slot[kAttributesAt];

    // a part of a long name: the parts come last first, numbered down to 1
    if ((attributes & kAttributeMask) == kAttributesLongName) {
        const unsigned number = slot[0] & kLongSlotNumber;
        if (slot[0] & kLastLongSlot) {
            Forget();
            if (number == 0 || number > kMostLongSlots)
                return Slot::Skipped;
            units_.assign(number * kUnitsPerSlot, u'\uFFFF');
            next_ = number;
            checksum_ = slot[kLongChecksumAt];
        }
        if (next_ == 0 || number != next_ || slot[kLongChecksumAt] != checksum_) {
            Forget();
            return Slot::Skipped;
        }
        for (size_t i = 0; i < kUnitsPerSlot; ++i)
            units_[(number - 1) * kUnitsPerSlot + i] = static_cast<char16_t>(rtl::GetLe16(slot + kUnitOffsets[i]));
        complete_ = --next_ == 0;
        return Slot::Skipped;
    }

    // the long name gathered before belongs to this entry only when its checksum says so
    std::string longName;
    if (complete_ && checksum_ == ShortNameChecksum(slot)) {
        const size_t end = units_.find(u'\0');
        longName = rtl::utf8FromUtf16(std::u16string_view(units_).substr(0, end));
    }
    Forget();

    uint8_t name[kShortNameLength];
    std::copy(slot, slot + kShortNameLength, name);
    if (name[0] == kStandsForE5)
        name[0] = kDeleted;
    if (attributes & kAttributeLabel) {
        if (attributes & kAttributeDirectory)
            return Slot::Skipped;
        label = NamePart(name, sizeof name, false);
        return Slot::Label;
    }
    if (name[0] == '.' || name[0] == ' '
        || std::any_of(name, name + kShortNameLength, [](uint8_t c) { return c < 0x20; }))
        return Slot::Skipped;

    constexpr size_t kExtensionLength = kShortNameLength - kBaseLength;
    const std::string base = NamePart(name, kBaseLength, false);
    const std::string extension = NamePart(name + kBaseLength, kExtensionLength, false);
    entry = Entry();
    entry.shortName = extension.empty() ? base : base + "." + extension;
    const std::string shown = NamePart(name, kBaseLength, slot[kCaseFlagsAt] & kLowerCaseBase);
    const std::string shownExtension
        = NamePart(name + kBaseLength, kExtensionLength, slot[kCaseFlagsAt] & kLowerCaseExtension);
    entry.name = ShowableName(longName) ? longName : shownExtension.empty() ? shown : shown + "." + shownExtension;
    if (!ShowableName(entry.name))
        return Slot::Skipped;
    entry.attributes = attributes;
    entry.directory = attributes & kAttributeDirectory;
    // FAT12/16 may keep other data where FAT32 keeps the high half of the cluster number
    entry.firstCluster = static_cast<uint32_t>(rtl::GetLe16(slot + kClusterLowAt))
        | (fat32_ ? static_cast<uint32_t>(rtl::GetLe16(slot + kClusterHighAt)) << 16 : 0);
    entry.size = entry.directory ? 0 : rtl::GetLe32(slot + kSizeAt);
    entry.modified = FatTime(rtl::GetLe16(slot + kWriteDateAt), rtl::GetLe16(slot + kWriteTimeAt));
    entry.accessed = FatTime(rtl::GetLe16(slot + kAccessDateAt), 0);
    return Slot::Entry;
}

} // namespace imgmount::fat
