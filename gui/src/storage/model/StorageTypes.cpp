/*
 * Turns file-system names into kinds, frees the buffers of exported records and rounds a cylinder
 * size up to whole MiB. The FreeExport overloads share two small helpers that choose the allocator
 * by the taskMemory flag, so the flag must be the one the record was exported with. The volume
 * overload hands each nested mount point to the mount point overload before it frees the arrays.
 */
#include "gui/src/storage/model/StorageTypes.h"

#include "platform/native/TaskMemory.h"

#include <cstdlib>
#include <cwctype>

namespace storage {

FileSystemKind FileSystemKindFromName(const basement::WCHAR* name, size_t chars)
{
    if (!name)
        return FileSystemUnknown;
    struct Known
    {
        const char16_t* name;
        FileSystemKind kind;
    };
    static const Known known[] = { { u"RAW", FileSystemRaw }, { u"NTFS", FileSystemNtfs }, { u"FAT", FileSystemFat },
        { u"FAT32", FileSystemFat32 }, { u"CDFS", FileSystemCdfs }, { u"UDF", FileSystemUdf },
        { u"EXT", FileSystemExt }, { u"EXT2", FileSystemExt2 } };
    for (const auto& k : known) {
        size_t n = basement::StrLen(k.name);
        // Comparing lengths first keeps "FAT" from matching "FAT32" and means the name needs no
        // terminating null.
        if (n != chars)
            continue;
        size_t i = 0;
        // Only the input is raised to upper case, so "ntfs" matches; a new table entry must itself
        // be in upper case.
        while (i < n && std::towupper(static_cast<wint_t>(name[i])) == static_cast<wint_t>(k.name[i]))
            ++i;
        if (i == n)
            return k.kind;
    }
    return FileSystemUnknown;
}

static void Release(void* p, bool taskMemory)
{
    if (!p)
        return;
    if (taskMemory)
        native::CoTaskMemFree(p);
    else
        std::free(p);
}

static void ReleaseString(UNICODE_STRING& s, bool taskMemory)
{
    Release(s.Buffer, taskMemory);
    // Clearing the string makes a second FreeExport on the same record harmless, because Release
    // skips null.
    s = UNICODE_STRING {};
}

void FreeExport(MountPointData& record, bool taskMemory)
{
    ReleaseString(record.path, taskMemory);
    ReleaseString(record.name, taskMemory);
}

void FreeExport(DriveData& record, bool taskMemory)
{
    ReleaseString(record.deviceName, taskMemory);
    ReleaseString(record.displayName, taskMemory);
    ReleaseString(record.thirdName, taskMemory);
    Release(record.regions, taskMemory);
    record.regions = nullptr;
    record.regionCount = 0;
}

void FreeExport(VolumeData& record, bool taskMemory)
{
    ReleaseString(record.label, taskMemory);
    ReleaseString(record.deviceName, taskMemory);
    // The strings inside the entries must go before the arrays; afterwards nothing would point to
    // them.
    for (uint32_t i = 0; record.mountPoints && i < record.mountPointCount; ++i)
        FreeExport(record.mountPoints[i], taskMemory);
    for (uint32_t i = 0; record.secondMountPoints && i < record.secondMountPointCount; ++i)
        FreeExport(record.secondMountPoints[i], taskMemory);
    Release(record.mountPoints, taskMemory);
    Release(record.secondMountPoints, taskMemory);
    Release(record.extents, taskMemory);
    record.mountPoints = record.secondMountPoints = nullptr;
    record.extents = nullptr;
    record.mountPointCount = record.secondMountPointCount = record.extentCount = 0;
}

uint64_t AlignmentUnitOf(uint64_t bytesPerCylinder)
{
    constexpr uint64_t mib = 0x100000;
    // For 8225280 bytes the sum is 9273855, the division gives 8 and the result is 8388608. An
    // exact multiple stays as it is, and 0 gives 0.
    return (bytesPerCylinder + mib - 1) / mib * mib;
}

} // namespace storage
