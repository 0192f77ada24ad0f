#pragma once
// Readers of the file systems a volume may hold: facts from the boot sector or
// superblock, and the allocation bitmap (bit c of byte c/8, least significant first,
// set = allocated). FAT is read here; ext2/3/4 through libext2fs; NTFS through libntfs-3g.
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace native::fs {

enum class FsType { None, Fat12, Fat16, Fat32, Ntfs, Ext2, Ext3, Ext4 };

struct FsFacts
{
    FsType type = FsType::None;
    std::string name; // "FAT", "FAT32", "NTFS", "ext2", "ext3", "ext4"
    uint64_t totalUnits = 0; // clusters the bitmap covers
    uint32_t sectorsPerUnit = 0;
    uint32_t bytesPerSector = 0;
    uint32_t serial = 0;
    std::u16string label;
    // FAT: first data sector (cluster 2 is bitmap bit 0); 0 for the others
    uint32_t firstDataSector = 0;
    uint64_t freeUnitsHint = 0; // from the superblock where one exists (ext)
    int64_t creationTime = 0; // 100 ns units since 1601; ext's s_mkfs_time, 0 for the others
};

// Recognises FAT, NTFS and ext from the first 4 KiB of a volume. false: none of them.
bool ProbeFs(const uint8_t* head, size_t headSize, uint64_t volumeSize, FsFacts& facts);

// Reads the whole allocation bitmap: ceil(totalUnits / 8) bytes. The volume starts base
// bytes into fd; path names the same object as fd (the libraries open a volume at offset
// 0 by name, NTFS elsewhere through fd).
NTSTATUS LoadBitmap(
    int fd, const std::string& path, const FsFacts& facts, std::vector<uint8_t>& bits, uint64_t base = 0);

// The label of an NTFS volume (its $Volume file; the boot sector holds none), read
// as LoadBitmap reads the bitmap.
NTSTATUS ReadNtfsLabel(int fd, const std::string& path, const FsFacts& facts, std::u16string& label, uint64_t base = 0);

// The FAT boot-sector test and the first data sector it gives (0 when the test fails
// or bytesPerSector is below 48).
bool IsFatBootSector(const uint8_t* sector, size_t size);
uint32_t FatFirstDataSector(const uint8_t* sector, size_t size, uint32_t bytesPerSector);

uint64_t CountSetBits(const std::vector<uint8_t>& bits, uint64_t units);

} // namespace native::fs
