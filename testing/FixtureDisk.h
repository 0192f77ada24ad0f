#pragma once
// Fixture disks for the disk-imaging tests: sparse image files made by the standard tools
// (sfdisk, sgdisk, mkfs.fat, mcopy, mke2fs), built once per test program and copied into
// the folder of each test that asks for one.
//
// The MBR disk (64 MiB, label id 0x1234abcd): 1 FAT16 "FIXFAT" holding HELLO.TXT, bootable;
// 2 ext4 "FIXEXT" holding hello.txt; 3 an extended partition with 5 and 6, two logical
// partitions without a file system (types 0x83 and 0x07).
// The GPT disk (64 MiB): 1 an unlabelled FAT partition of type ef00 named "EFI system".
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir;

struct FixturePartition
{
    uint32_t number; // as the kernel and sfdisk number it
    uint64_t startSector, sectors; // 512-byte sectors
    uint8_t type;
    std::string fileSystem; // "vfat", "ext4" or empty
    std::string label;
};

constexpr uint32_t kFixtureLabelId = 0x1234abcd;
constexpr uint64_t kFixtureDiskBytes = 64ull << 20;

// The MBR fixture's partitions, the extended container included.
const std::vector<FixturePartition>& MbrFixturePartitions();

// Copies the disk into dir and gives its path; empty when a tool it needs is missing or
// failed (the reason in why).
std::string MbrFixtureDisk(const TempDir& dir, std::string* why = nullptr);
std::string GptFixtureDisk(const TempDir& dir, std::string* why = nullptr);

// Copies a file with only its data ranges written, its holes left holes (a fixture disk
// of 64 MiB holds far less than 1 MiB of data); false when the system cannot tell data
// from holes or a step fails.
bool CopySparseFile(const std::string& from, const std::string& to);

// A file as its size, its data ranges and their bytes, holes left out: a sparse disk of
// 64 MiB is not read (nor hashed) as 64 MiB of zeros. Two pictures are equal when the files
// hold the same bytes and no hole of the one was written in the other, not even with
// zeros; where the file system cannot tell holes, the whole file is one data range.
std::string FileDataPicture(const std::string& path);

} // namespace testing_support
