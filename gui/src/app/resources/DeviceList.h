#pragma once
// Flat lists of storage objects: the drives, volumes and unallocated areas of this machine
// (CDeviceList) and of an image (CImageDeviceList), each drive followed by its volumes and
// areas; matching of image objects with live ones and the collation that proposes restore
// targets.
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/storage/storage/CStorage.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

class QIcon;

namespace gui {

// entry kinds of both lists
enum DeviceKind : int {
    kDeviceDisk = 0,
    kDeviceVolume = 1,
    kDeviceCdDvd = 2,
    kDeviceFloppy = 3,
    kDeviceOther = 5,
};

// results of the list operations
inline constexpr int kDeviceOk = 0;
inline constexpr int kDeviceOutOfMemory = 8;
inline constexpr int kDeviceInvalid = 87;

// strings of the names and numbers
inline constexpr uint32_t kStrDiskName = 441;
inline constexpr uint32_t kStrDiskMbr = 269;
inline constexpr uint32_t kStrDiskGpt = 442;
inline constexpr uint32_t kStrDiskDynamic = 270;
inline constexpr uint32_t kStrCdDvdName = 271;
inline constexpr uint32_t kStrFloppyName = 272;
inline constexpr uint32_t kStrOtherDriveName = 438;
inline constexpr uint32_t kStrVolumeNoLabel = 201;
inline constexpr uint32_t kStrVolumeNoLabelLetter = 202;
inline constexpr uint32_t kStrAreaName = 337;
inline constexpr uint32_t kStrMixedFileSystems = 338;
inline constexpr uint32_t kMsgReplaceEntry = 509;
inline constexpr uint32_t kStrFileSystemUnknown = 210;
inline constexpr uint32_t kStrLinuxSwap = 884;

// the name of a file-system kind ("RAW", "NTFS", "FAT", "FAT32", "CDFS", "UDF", "EXT",
// "EXT2", else "UNKNOWN")
QString FileSystemName(uint16_t kind);
// the standard icon of a device kind: CD/DVD, floppy, other area, else a hard disk
QIcon DeviceIcon(int kind);
// the file-system text of a volume on a drive (either may be null): the kind's name, else
// "Linux-Swap" for a swap area (by its partition type or its signature), else string 210
QString FileSystemText(const storage::CVolume* volume, const storage::CDrive* drive);
// the display text: the name alone without number, "name (E:)" for a volume with a letter,
// else "name number"
QString DeviceDisplayText(int kind, const QString& name, const QString& number);
// 32 lowercase hex digits: MD5 of the UTF-16LE text device name, "%d" serial and label
QString VolumeIdentityKey(const QString& deviceName, uint32_t serialNumber, const QString& label);

class CImageDevice;

// One live drive, volume or unallocated area. Exactly one storage pointer is set; none is
// owned.
class CDevice
{
public:
    QString statusText;
    int marked = 0;
    int expanded = 0;
    int disabled = 0;
    std::vector<CDevice*> siblings; // the same volume's entries under other drives
    QString identityKey;
    QString name;
    QString number;
    storage::CDrive* drive = nullptr;
    storage::CVolume* volume = nullptr;
    storage::CRegion* region = nullptr;
    CDevice* parent = nullptr;
    int kind = kDeviceOther;
    bool onVirtualDisk = false;
    bool holdsSystem = false;
    int notSelectable = 0;
    // the date of the last image of the device ("YYYYMMDDhhmmss"), empty when none
    QString lastBackup;
    // a volume whose display text another volume of the list shares: the text of its
    // disk, which names it as a target ("FIXFAT auf Festplatte 2"); empty otherwise
    QString namesakeDisk;

    QString DisplayText() const { return DeviceDisplayText(kind, name, number); }
    // how a target is named: the display text, with its disk when another volume shares it
    QString TargetDisplayText() const;
    // bytes: drive size, the partition's length of a volume on one partition (else the
    // volume size), area length
    uint64_t Size() const;
    // the file-system kind of a volume, else 0
    uint16_t FileSystem() const;
    // the file-system text of a volume (FileSystemText)
    QString FileSystemText() const;
    // the device path and the places where the volume is mounted ("/dev/sdb1 — /media/x")
    QString ToolTip() const;
    // whether this live entry stands for the image entry (never on a virtual disk)
    bool Matches(const CImageDevice& image) const;
    // the key under which the last-backup date is stored: the display text
    QString BackupKey() const { return DisplayText(); }
    // the drive letter of a volume (upper case), else 0
    char16_t DriveLetter() const;
    // the block device of a volume (0 when it has none here) and where it is mounted
    // (empty when it is not)
    dev_t DeviceNumber() const;
    QString MountPoint() const;
};

class CDeviceList
{
public:
    CDeviceList() = default;
    CDeviceList(const CDeviceList& other) { CopyFrom(other); }
    CDeviceList& operator=(const CDeviceList& other);

    // Every drive in storage order, each followed by its volumes and unallocated areas;
    // 0, or 87 for a volume region without its volume (the entries so far stay).
    int Build(const storage::DriveList& drives);
    // deep copy, parents and siblings pointing into the copy
    void CopyFrom(const CDeviceList& other);
    void Clear() { entries_.clear(); }
    // a copy of one entry at the end (parent and siblings left empty)
    CDevice* AppendCopy(const CDevice& device);

    void MarkAll();
    void InvertMarks();
    void ClearMarks();
    int CountMarked() const;
    // unmarks every area (a used-sector image holds none) and sets its disabled field to the
    // argument; every volume stays choosable: the engine reads the used blocks of the file
    // systems it knows and every sector of any other volume, an unformatted one among them
    void RestrictToFileVolumes(int disable);
    // over the marked entries: the common kind or -1, the bytes, the file-system text
    void Summarize(int* kind, uint64_t* total, QString* fileSystems) const;
    // marks the live entries that match the image's entries (incremental images)
    void MarkMatches(const class CImageDeviceList& image);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    CDevice* at(size_t i) const { return entries_[i].get(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // the index of an entry, -1 when it is not in this list
    int IndexOf(const CDevice* device) const;

private:
    std::vector<std::unique_ptr<CDevice>> entries_;
};

// One drive, volume or unallocated area of an image.
class CImageDevice
{
public:
    int marked = 0;
    int expanded = 0;
    QString identityKey; // "V" for volumes
    QString name;
    QString number;
    image::CImageDrive* drive = nullptr;
    image::CImageVolume* volume = nullptr;
    image::CImageRegion* region = nullptr;
    int reserved = 0;
    CImageDevice* parent = nullptr;
    CDeviceList targets; // copies of the live entries assigned to it
    int kind = kDeviceOther;

    QString DisplayText() const { return DeviceDisplayText(kind, name, number); }
    uint64_t Size() const;
    uint16_t FileSystem() const;
    QString FileSystemText() const;
    // the same rules between two image entries (names, kinds and buses of drives)
    bool Matches(const CImageDevice& other) const;
    // copies of the list's entries, or none
    void SetTargets(const CDeviceList* list);
    // " a, b" of the targets' display texts
    QString TargetsText() const;
};

class CImageDeviceList
{
public:
    int Build(const std::vector<image::CImageDrive*>& drives);
    void Clear() { entries_.clear(); }

    CImageDevice* FindMatch(const CImageDevice& entry) const;
    // Without anchor: an existing match, else a copy at the end. With an anchor: a copy in
    // front of the next drive after the anchor; an entry there that matches is replaced
    // when the user agrees (message 509).
    CImageDevice* Insert(const CImageDevice& entry, const CImageDevice* anchor);
    // from the tail: unmarked volumes and areas, and unmarked drives left without children
    void PruneUnmarked();
    // a drive goes with its children; a drive left without children goes too
    void RemoveEntry(const CImageDevice* entry);
    int CountMarked() const;
    int CountWithTargets() const;
    void ClearTargets();
    // proposes a live target for each image entry; 0, or 8
    int Collate(const CDeviceList& live);
    // how well a live entry fits an image entry
    static int Score(const CImageDevice& image, const CDevice& live);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    CImageDevice* at(size_t i) const { return entries_[i].get(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    int IndexOf(const CImageDevice* device) const;

private:
    std::vector<std::unique_ptr<CImageDevice>> entries_;
};

} // namespace gui
