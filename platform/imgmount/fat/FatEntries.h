#pragma once
// The 32-byte entries of a FAT folder: long (VFAT) names gathered over their slots and
// checked against the short name they belong to, short 8.3 names in the case their flags
// give, and the stored dates and times. Pure decoding, no reading.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace imgmount::fat {

inline constexpr size_t kEntrySize = 32;
// the bytes of an 8.3 name (name and extension padded with blanks) and of a volume label
inline constexpr size_t kShortNameLength = 11;

// one file or folder as a folder lists it
struct Entry
{
    std::string name; // the long name in UTF-8, else the 8.3 name in the case its flags give
    std::string shortName; // the 8.3 name as stored, upper case ("README.TXT")
    bool directory = false;
    bool root = false; // the volume's root folder
    uint32_t firstCluster = 0; // 0: no data (an empty file; the root of FAT12/16)
    uint32_t size = 0; // bytes of a file; 0 for a folder
    // The stored wall times, taken as UTC as the kernel's mounts with tz=UTC do. FAT keeps no
    // change time: "changed" is the write time, as the kernel shows it.
    timespec modified {};
    timespec accessed {}; // the access date at midnight
    uint8_t attributes = 0;
};

// the time a FAT date, time and hundredths of a second stand for, read as UTC (a date of 0
// as 1980-01-01, as the kernel reads it)
timespec FatTime(uint16_t date, uint16_t time, uint8_t hundredths = 0);
// the UTF-8 form of text in code page 437, the kernel's default for short names
std::string Utf8FromCodePage437(const uint8_t* bytes, size_t length);
// the checksum of an 8.3 name that its long name's slots carry
uint8_t ShortNameChecksum(const uint8_t* name11);

// Decodes the entries of one folder, slot by slot, in the order stored.
class EntryDecoder
{
public:
    // fat32: the high half of an entry's first cluster is stored (FAT12/16 keep other data there)
    explicit EntryDecoder(bool fat32);

    // What one 32-byte slot was: part of a long name or a deleted or otherwise skipped slot
    // (nothing to show), an entry, the volume label or the end of the folder.
    enum class Slot { Skipped, Entry, Label, End };
    // Takes the next slot. For Entry, entry holds the file or folder; for Label, label holds
    // the volume's label. "." and ".." are skipped: the mount shows them itself.
    Slot Take(const uint8_t* slot, Entry& entry, std::string& label);

private:
    // drops the long name gathered so far
    void Forget();

    bool fat32_;

    // the long name being gathered: its UTF-16 units by slot, the slot expected next
    // (counting down to 1) and the checksum of the short name it belongs to
    std::u16string units_;
    unsigned next_ = 0;
    uint8_t checksum_ = 0;
    bool complete_ = false;
};

} // namespace imgmount::fat
