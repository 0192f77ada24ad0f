// Allocation bitmap and label of NTFS through libntfs-3g (the $Bitmap and $Volume files,
// read-only mount of the library, nothing is mounted in the kernel).
#include "platform/native/fs/FsReader.h"
#include "platform/native/fs/NtfsMount.h"
#include "platform/rtl/Utf.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/volume.h>
}

namespace native::fs {

NTSTATUS LoadNtfsBitmap(int fd, const std::string& path, const FsFacts& f, std::vector<uint8_t>& bits, uint64_t base)
{
    NtfsMount mount(fd, path, base, f.totalUnits * f.sectorsPerUnit * f.bytesPerSector);
    ntfs_volume* vol = mount.Volume();
    if (!vol)
        return STATUS_UNSUCCESSFUL;
    NTSTATUS result = STATUS_SUCCESS;
    try {
        bits.assign((f.totalUnits + 7) / 8, 0);
        uint64_t clusters = static_cast<uint64_t>(vol->nr_clusters);
        uint64_t bytes = (clusters + 7) / 8;
        if (bytes > bits.size())
            bytes = bits.size();
        uint64_t done = 0;
        while (done < bytes) {
            s64 r = ntfs_attr_pread(
                vol->lcnbmp_na, static_cast<s64>(done), static_cast<s64>(bytes - done), bits.data() + done);
            if (r <= 0) {
                result = STATUS_IO_DEVICE_ERROR;
                break;
            }
            done += static_cast<uint64_t>(r);
        }
        // bits past the last cluster are not part of the volume
        if (f.totalUnits % 8 && !bits.empty())
            bits.back() &= static_cast<uint8_t>((1u << (f.totalUnits % 8)) - 1);
    } catch (...) {
        result = STATUS_INSUFFICIENT_RESOURCES;
    }
    return result;
}

NTSTATUS ReadNtfsLabel(int fd, const std::string& path, const FsFacts& f, std::u16string& label, uint64_t base)
{
    label.clear();
    NtfsMount mount(fd, path, base, f.totalUnits * f.sectorsPerUnit * f.bytesPerSector);
    ntfs_volume* vol = mount.Volume();
    if (!vol)
        return STATUS_UNSUCCESSFUL;
    // the library gives the $VOLUME_NAME attribute as UTF-8
    if (vol->vol_name)
        label = rtl::utf16FromUtf8(vol->vol_name);
    return STATUS_SUCCESS;
}

} // namespace native::fs
