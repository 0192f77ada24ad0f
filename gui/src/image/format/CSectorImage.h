#pragma once
// The sector image writer's side of the object table: the block built from the image
// drives and volumes, the index interval of an object, and the three writer kinds.
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/CBaseImage.h"
#include "gui/src/image/format/CBaseImageReader.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/storage/storage/CStorage.h"
#include "gui/src/storage/windows_system/CThreadObject.h"

#include <map>
#include <vector>

namespace image {

class CSectorImageObject;
class CSectorImageReader;
class CTargetSourceLinkage;

// One source image of a conversion: its reader, the objects asked for (all when empty) and,
// once the new image's objects are built, the objects to read from it and the copy each
// of its regions and volumes became.
struct ConvertSource
{
    CSectorImageReader* reader = nullptr;
    std::vector<uint32_t> readList;
    std::vector<uint32_t> toRead;
    std::map<const void*, void*> copies;
};

// Where a drive copy writes: the live volume a source volume goes onto, and the drive and
// offset a source region goes to.
struct CopyRegionTarget
{
    storage::CDrive* drive = nullptr;
    uint64_t start = 0;
};
using CopyVolumeMap = std::map<storage::CVolume*, storage::CVolume*>;
using CopyRegionMap = std::map<storage::CRegion*, CopyRegionTarget>;

class CSectorImage : public CBaseImage
{
public:
    explicit CSectorImage(uint16_t kind);
    ~CSectorImage() override = default;

    // The operations of the writer; the library image_writer holds them.
    //
    // Images the drives, regions and volumes a sector image parameter selects into the
    // open first segment file target: leaves out the volume that holds the image file
    // (asking request 5 first, unless a used-sector image is written without the
    // live-volume flag), builds the image objects, the change-data files and the object
    // table, and runs source read, coding and image write until the last stage ends. Not
    // a sector image parameter, or nothing left after leaving out the image's volume:
    // 0xC000000D (code 4); request 5 refused or cancel: 0xC0000001 (code 6); a failed
    // stage: its status with its record. Every stage has ended when it returns.
    native::NTSTATUS CreateImage(checksum::CBaseCheckSum* checksum, encryption::CBaseEncryption* encryption,
        compression::CBaseCompression* compression, CBaseImageParameter* parameter, windows_system::CBaseDevice* target,
        compression::CompressionFactory* compressions, storage::CStorage* storage, const basement::CUString& comment,
        uint64_t splitSize, int32_t liveVolume);
    // Writes the image objects the parameter's linkages name back onto their targets:
    // refuses the system volume (message 509) and a second linkage onto one target (510),
    // asks request 6 when the image file lies on a target, checks every linkage against
    // the image, then prepares each target and runs image read, unpacking and target write
    // for it, one linkage after the other. The image file device stays open; its
    // passwords are in the map. Argument faults: 0xC000000D (code 4); request 6 refused
    // or cancel: 0xC0000001 (code 6); a preparation that yields nothing: 0xC0000001
    // (code 142). Every stage has ended when it returns.
    native::NTSTATUS RestoreImage(windows_system::CBaseDevice* image, CBaseImageParameter* parameter,
        const HeaderRecord& header, checksum::CBaseCheckSum* checksum, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, encryption::EncryptionFactory* encryptions,
        storage::CStorage* storage, const PasswordMap& passwords);
    // Writes one new image, with this writer's coders and split size, from the objects the
    // parameter's convert descriptions name in their source images (several sources: a
    // merge). A source is read with its parents, so the new image stands alone. Not a
    // sector image parameter or no description: 0xC000000D (code 4); an object id a source
    // lacks: 0xC000000D (code 136); a source without image object: 0xC0000001 (code 137).
    native::NTSTATUS ConvertImage(CBaseImageParameter* parameter, checksum::CBaseCheckSum* checksum,
        encryption::CBaseEncryption* encryption, compression::CBaseCompression* compression,
        windows_system::CBaseDevice* target, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, encryption::EncryptionFactory* encryptions,
        const PasswordMap& passwords, const basement::CUString& comment, uint64_t splitSize);
    native::NTSTATUS CreateIncrementalImage(windows_system::CBaseDevice* parent, CBaseImageParameter* parameter,
        const HeaderRecord& parentHeader, checksum::CBaseCheckSum* checksum, encryption::CBaseEncryption* encryption,
        compression::CBaseCompression* compression, windows_system::CBaseDevice* target,
        windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
        encryption::EncryptionFactory* encryptions, storage::CStorage* storage, const PasswordMap& passwords,
        const basement::CUString& comment, uint64_t splitSize, int32_t liveVolume);
    // The drives, regions and volumes of the new image from the sources' read lists: a
    // drive with all its regions and volumes, a volume or region with its drive (an equal
    // drive, region or volume already there is used); the object table is built.
    native::NTSTATUS BuildConvertObjects(
        std::vector<ConvertSource>& sources, std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes);
    // Copies the live sources of the parameter's linkages onto their targets, one linkage
    // after the other: a whole drive sector by sector onto a target drive at least as large
    // (after request 12), volumes and regions onto the targets PrepareCopyTarget makes. A
    // linkage whose target is a source of any linkage or holds the running system goes
    // with request 8; linkages sharing a target go with request 9 each; none left:
    // 0xC000000D (code 4).
    native::NTSTATUS CopyDrives(CBaseImageParameter* parameter, storage::CStorage* storage, int32_t liveVolume);
    native::NTSTATUS MountImage(windows_system::CBaseDevice* image, CBaseImageParameter* parameter,
        windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
        encryption::EncryptionFactory* encryptions, const PasswordMap& passwords);
    native::NTSTATUS MeasureChangedData(windows_system::CBaseDevice* image, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, encryption::EncryptionFactory* encryptions,
        storage::CStorage* storage, uint32_t options, int32_t openByName, const PasswordMap& passwords);

    // Makes the target of one restore linkage ready (clears or partitions target drives,
    // reuses or replaces a target volume, places a volume into a free region, sets the
    // active flag and the drive letter), writes the target device names into the image
    // objects of the image contents and lists the object numbers to restore in out. A target
    // smaller than its source: 0xC000000D (code 144); a failed storage call or a missing
    // free region or volume: its status or 0xC0000001 (code 142).
    native::NTSTATUS PrepareRestoreTarget(CTargetSourceLinkage& linkage, const CSectorImageObject* contents,
        storage::CStorage* storage, std::vector<uint32_t>& out);
    // Makes the target of one copy linkage ready, as PrepareRestoreTarget does for a restore,
    // from the live sources: each source volume is mapped to the live volume it is written
    // to, each source region to the drive and offset it is written at (a target region
    // takes it at its start, a cleared drive at its own offset). Without storage:
    // 0xC000000D (code 4); a target smaller than its source: 0xC000000D (code 144); a
    // failed storage call or a missing free region: its status or 0xC0000001 (code 142).
    native::NTSTATUS PrepareCopyTarget(
        CTargetSourceLinkage& linkage, storage::CStorage* storage, CopyVolumeMap& volumes, CopyRegionMap& regions);
    // the letter the linkage asks for the source volume, when it is free
    static native::NTSTATUS AssignCopiedDriveLetter(storage::CVolume* target, storage::CVolume* source,
        const std::map<storage::CVolume*, uint16_t>& letters, storage::CStorage* storage);
    // client request 12 (clear the drive?) and 11 (make the volume active?)
    static bool AskClearDrive(const basement::CUString& driveName);
    static bool AskMakeActive(const basement::CUString& label);
    // makes the drive of the wanted kind: 1 (MBR), 2 (GPT) or 3 (dynamic); others as they are
    static native::NTSTATUS ConvertTargetDiskKind(storage::CDrive* drive, uint8_t kind, storage::CStorage* storage);
    static native::NTSTATUS AssignRestoredDriveLetter(storage::CVolume* target, CImageVolume* image,
        const std::map<uint32_t, uint16_t>& letters, storage::CStorage* storage);

    // the name of the last segment file the last CreateImage wrote or began
    const basement::CUString& GetLastPartName() const { return lastPartName; }
    checksum::CBaseCheckSum* GetCheckSum() const { return checksumObject; }

    // Sorts each drive's regions and the drives, numbers drives, regions and volumes in
    // record order (keepNumbers: the objects keep their numbers) and keeps the block,
    // compressed with the header compression when that shrinks it. With a storage, each
    // volume's file-system name is read again first. Missing lists or both empty:
    // 0xC000000D (code 4); a missing header compression ends the build with its status.
    native::NTSTATUS BuildObjectTable(std::vector<CImageDrive*>* drives, std::vector<CImageVolume*>* volumes,
        storage::CStorage* storage = nullptr, bool keepNumbers = false);
    // a copy of the whole block; 0xC000000D (code 4) when none was built
    virtual native::NTSTATUS GetObjectTableBlock(std::vector<uint8_t>& out) const;

    // Bytes one index entry covers: size / 8 MiB rounded up, at least 1 MiB; with a split
    // size at most (split size - reserved) / 20, not below 256 KiB; rounded down to 64 KiB.
    static uint64_t ComputeIndexInterval(uint64_t splitSize, uint64_t objectSize, uint64_t reserved);
    // The interval of every region of the drives and of every volume, by object number,
    // with this image's split size. Both lists empty or reserved <= 0: 0xC000000D (code 4).
    native::NTSTATUS ComputeIndexIntervals(const std::vector<CImageDrive*>* drives,
        const std::vector<CImageVolume*>* volumes, int64_t reserved, std::map<uint32_t, uint64_t>& out) const;
    // The live volume that holds the image file, looked for among the volumes of the
    // drives, the volumes of the regions and the volumes, in that order; none when the
    // image device is no file system or no volume holds it. Volumes are compared by
    // their identity, not by serial numbers, which clones share.
    storage::CVolume* FindImageFileVolume(const std::vector<storage::CDrive*>* drives,
        const std::vector<storage::CVolume*>* volumes, const std::vector<storage::CRegion*>* regions) const;

    // One step of the wait on the operation's pipeline threads (image::CheckThreadExit of
    // the pipeline); the library image_writer holds it.
    static native::NTSTATUS CheckThreadExit(native::NTSTATUS waitResult,
        const std::vector<windows_system::CThreadObject*>& threads, const native::HANDLE* handles, uint32_t count,
        bool* finished);

    // The image objects of the selected live drives, volumes and regions, each live object
    // copied once and linked (a drive's system areas come with it). All three lists empty:
    // 0xC000000D (code 4); an object that cannot be had: 0xC000009A (code 3), nothing
    // built. With buildTable the object table is built from the result.
    native::NTSTATUS BuildImageObjects(const std::vector<storage::CDrive*>* drives,
        const std::vector<storage::CVolume*>* volumes, const std::vector<storage::CRegion*>* regions, bool buildTable,
        storage::CStorage* storage, std::vector<CImageDrive*>& outDrives, std::vector<CImageVolume*>& outVolumes);
    // A copy of the image drive with its system areas only, and new volumes for those that
    // carry one.
    native::NTSTATUS CloneImageDrive(const CImageDrive* drive, CImageDrive** out);
    // Gives the objects of an existing image, which carry no device names, the names of
    // the live drives and volumes they match (same volume serial, creation time, size and
    // file system; drives alike in name, kind, bus, number and size within 1 %). An object
    // left without a name: 0xC000000D (code 150).
    native::NTSTATUS BindImageObjectsToStorage(
        std::vector<CImageDrive*>* drives, std::vector<CImageVolume*>* volumes, storage::CStorage* storage);
    // Chooses the change-data files of the volume filter: one on each live volume that is
    // not being imaged, has a drive letter, holds NTFS, FAT or FAT32, is used to under 90 %
    // and has room for 2 % of its free space, at least 10 MiB ("X:\Temp<time>", a free
    // name within nine tries). When the image file lies on an imaged volume, file list 2
    // names it. Nothing is reported: a volume that does not qualify gets no file.
    void PrepareChangeDataFiles(std::vector<CFileInImageInfo>& changeData, const std::vector<CImageVolume*>& volumes,
        storage::CStorage* storage, const storage::CVolume* imageFileVolume);
    // Deletes the drives (with their regions) and the volumes; either list may be absent.
    static void DeleteImageObjects(std::vector<CImageDrive*>* drives, std::vector<CImageVolume*>* volumes);

    // file list 1 goes to table B, file list 2 (the image's own file) to table A
    std::vector<CFileInImageInfo>& GetFileList1() { return fileList1; }
    std::vector<CFileInImageInfo>& GetFileList2() { return fileList2; }
    const ObjectTableBlock& GetObjectTable() const { return objectTable; }

protected:
    ObjectTableBlock objectTable;
    checksum::CBaseCheckSum* checksumObject = nullptr; // not owned
    basement::CUString lastPartName;
    std::vector<CFileInImageInfo> fileList1;
    std::vector<CFileInImageInfo> fileList2;
};

using CUsedSectorImage = OfImageKind<CSectorImage, ImageKindUsedSectors>;
using CForensicSectorImage = OfImageKind<CSectorImage, ImageKindForensic>;
using CForensicSectorImageDrive = OfImageKind<CSectorImage, ImageKindForensicDrive>;

} // namespace image
