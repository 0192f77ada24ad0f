#pragma once
// The partition layout of a disk as the storage reads and edits it: style, MBR signature
// or GPT disk id, and the entries. MBR entries come in groups of four: the four of the
// master boot record, then one group per extended boot record (the logical partition,
// the link to the next record, two empty entries), link entries exactly as stored.
#include "platform/native/NtTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace native::layout {

enum class Style { Raw = 0, Mbr = 1, Gpt = 2 };

using Guid = std::array<uint8_t, 16>;

// GPT partition type ids in the byte order the layout records keep (the first three groups
// little-endian)
namespace GptType {
// 0FC63DAF-8483-4772-8E79-3D69D8477DE4
inline constexpr Guid kLinuxData
    = { 0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47, 0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4 };
// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
inline constexpr Guid kBasicData
    = { 0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44, 0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7 };
// C12A7328-F81F-11D2-BA4B-00A0C93EC93B
inline constexpr Guid kEfiSystem
    = { 0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B };
// E3C9E316-0B5C-4DB8-817D-F92DF00215AE
inline constexpr Guid kMicrosoftReserved
    = { 0x16, 0xE3, 0xC9, 0xE3, 0x5C, 0x0B, 0xB8, 0x4D, 0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE };
} // namespace GptType

struct LayoutEntry
{
    uint64_t start = 0; // bytes from the start of the disk
    uint64_t length = 0; // bytes
    uint32_t number = 0; // 1, 2, ... for partitions with a file system; 0 for empty and container entries
    bool rewrite = false;
    uint8_t type = 0; // MBR partition type
    bool boot = false;
    bool recognised = false; // a partition that holds a volume (not empty, not a container)
    uint32_t hiddenSectors = 0; // the start as the table stores it, in sectors from its own record
    Guid typeGuid {}, uniqueGuid {}; // GPT
    std::u16string name; // GPT
};

struct DriveLayout
{
    Style style = Style::Raw;
    uint32_t signature = 0; // MBR disk signature
    Guid diskGuid {}; // GPT
    std::vector<LayoutEntry> entries;
};

// reads length bytes at offset; false when they cannot be read in full
using ReadAt = std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// writes length bytes at offset; false when they cannot be written in full
using WriteAt = std::function<bool(uint64_t offset, const void* buffer, size_t length)>;

// MBR partition types that hold further boot records
bool IsContainerType(uint8_t type);

namespace MbrCodec {

// Reads the master boot record and the chain of extended boot records. A disk without the
// boot-record mark is Raw; one with a protective GPT entry is Gpt (its entries are the
// GPT reader's). Partition tables are outside input: the chain stops at a record already
// seen, at a record outside the extended partition or after 128 records, and entries
// that do not lie inside the disk are read as empty ones.
NTSTATUS Read(const ReadAt& read, uint64_t diskBytes, uint32_t sectorSize, DriveLayout& layout);

// Writes an MBR layout: the four entries of the master boot record (its boot code and
// disk signature kept, the signature the layout's), then one extended boot record per
// further group of four. The first record lies at the start of the extended partition,
// every further one where the link entry of the record before it points. Container
// entries are stored relative to the extended partition, all others relative to their
// own record. A layout that does not describe such a chain inside the disk is refused
// (STATUS_INVALID_PARAMETER) before anything is written; the records are written first,
// the master boot record last.
NTSTATUS Write(
    const ReadAt& read, const WriteAt& write, uint64_t diskBytes, uint32_t sectorSize, const DriveLayout& layout);

// The master boot record of a layout of four entries made in memory, for a disk that
// exists only as a view: no boot code, the layout's signature. Refused as by Write.
NTSTATUS Encode(const DriveLayout& layout, uint64_t diskBytes, uint32_t sectorSize, std::vector<uint8_t>& sector);

} // namespace MbrCodec

namespace GptCodec {

// the CRC-32 of a table header and of an entry array (reflected, polynomial 0x04C11DB7)
uint32_t Crc32(const uint8_t* data, size_t length);

// Reads the GUID partition table of a disk (device or image file) through libfdisk: the
// disk id, and per partition its start, length, type and unique ids and name, numbered
// from 1 in table order.
NTSTATUS Read(const std::string& path, DriveLayout& layout);

// Writes a new GUID partition table (both copies, the protective MBR) with the layout's
// disk id and its non-empty entries; an entry keeps its slot (number - 1, or its index
// when it has no number). An all-zero type id becomes Linux data.
NTSTATUS Write(const std::string& path, const DriveLayout& layout);

// The sectors of such a table made in memory, for a disk that exists only as a view: head
// holds the protective MBR, the header and the entries (the disk's first sectors), tail the
// entries and the backup header (its last sectors). Entries as Write takes them, names cut
// to 36 characters. STATUS_INVALID_PARAMETER for a disk too small for both tables or an
// entry outside the usable sectors.
NTSTATUS Encode(const DriveLayout& layout, uint64_t diskBytes, uint32_t sectorSize, std::vector<uint8_t>& head,
    std::vector<uint8_t>& tail);

} // namespace GptCodec

struct MbrDisk
{
    uint32_t signature = 0;
};
struct GptDisk
{
    Guid diskGuid {};
};

// The layout of a disk is replaced (SetDriveLayout), created empty (CreateDisk) or removed
// (DeleteDriveLayout: the first 34 and the last 33 sectors zeroed, so neither an MBR nor
// either GPT copy is left). Only table sectors are written. MBR boot code is kept by
// SetDriveLayout and zeroed by CreateDisk.
NTSTATUS SetDriveLayout(const std::string& path, const DriveLayout& layout);
NTSTATUS CreateDisk(const std::string& path, const std::variant<MbrDisk, GptDisk>& disk);
NTSTATUS DeleteDriveLayout(const std::string& path);

// The kernel's partitions of a block device brought in line with its layout (sysfs
// compared, BLKPG_DEL/ADD/RESIZE_PARTITION issued; the whole disk is never re-read).
// Regular files need nothing. The first failed call's status is the result.
NTSTATUS UpdateProperties(const std::string& path);

// The partition numbers the kernel gives a layout's partitions: MBR primaries by slot,
// logical ones from 5 in chain order; GPT partitions by their number.
struct KernelPartition
{
    uint32_t number;
    uint64_t start, length;
};
std::vector<KernelPartition> KernelPartitions(const DriveLayout& layout);

// 440 bytes of MBR boot code: finds the active partition, loads its boot sector and
// starts it; "INVALID PARTITION TABLE", "ERROR LOADING OPERATING SYSTEM" or "MISSING
// OPERATING SYSTEM" when that fails
const std::array<uint8_t, 440>& BootCode();

// The layout of a disk (block device or image file): MBR, GPT or raw.
NTSTATUS ReadDriveLayout(const std::string& path, DriveLayout& layout);

// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B" in the byte order the layout records keep (the
// first three groups little-endian); false for any other text
bool GuidFromText(const std::string& text, Guid& guid);
// the text form of a GUID kept in that byte order
std::string GuidText(const Guid& guid);

} // namespace native::layout
