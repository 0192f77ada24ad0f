#pragma once
// FAT12, FAT16 and FAT32 volumes written by the outside tools (mkfs.fat, mtools) for the tests
// of the FAT reader and its mount: long names, umlauts, short names stored with their
// lower-case flags, nested folders, an empty file and a file in two stretches of clusters,
// each with a known write time; the volume is labelled "HALVARD". With clusters of one
// sector, FAT32's root folder needs a second cluster, apart from its first.
#include <ctime>
#include <string>
#include <vector>

namespace fat_images {

inline constexpr char kLabel[] = "HALVARD";

struct File
{
    std::string path; // on the volume, '/' between folders
    std::string content;
    std::string written; // "YYYY-MM-DD HH:MM:SS", the wall time the volume keeps
};

// the files of every volume
const std::vector<File>& Files();
// the file the volume keeps in two stretches of clusters
inline constexpr char kFragmented[] = "fragmentiert.bin";

// the seconds a wall time "YYYY-MM-DD HH:MM:SS" stands for, read as UTC
time_t UtcSeconds(const std::string& wallTime);

// Writes a FAT volume of 12, 16 or 32 bits with one sector per cluster to image, its files'
// sources in scratch; false with the failing tool's output in why.
bool Make(int bits, const std::string& image, const std::string& scratch, std::string& why);

// an mtools command run in UTF-8 (names with umlauts), without its checks of the geometry
std::vector<std::string> Mtools(const std::string& tool, const std::vector<std::string>& args);

} // namespace fat_images
