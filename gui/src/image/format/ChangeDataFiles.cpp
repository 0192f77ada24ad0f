// The change-data files of the volume filter, placed on volumes that are not imaged, and
// the image file's own entry when it is written onto a volume being imaged.
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/native/MountTable.h"

#include <chrono>
#include <string>

namespace image {
namespace {

// The 10 MiB floor together with the divisor of 50 means a volume needs at least 500 MiB free
// before it gets a file.
constexpr uint64_t kLeastChangeDataFile = 0xA00000;
constexpr uint32_t kFreeShareDivisor = 50; // 2 % of the free space
constexpr int kNameTries = 9;
constexpr int64_t kFallbackTimeStamp = 0x01321B01;
// 100-ns units between 1601-01-01 and 1970-01-01
constexpr int64_t kEpochDifference = 116444736000000000;

// Counts 100-ns units since 1601. A clock at or before 1970 gives no positive count, so the fixed
// fallback is returned instead.
int64_t TimeStamp()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t units = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return units > 0 ? units + kEpochDifference : kFallbackTimeStamp;
}

// the planned file size on a live volume, 0 when it gets none
uint64_t PlannedSize(const storage::CVolume* v)
{
    // Rejects sizes that are unknown or contradictory; it also keeps the subtraction of used from
    // total bytes below from wrapping.
    if (v->size == 0 || v->usedBytes == 0 || v->usedBytes >= v->size)
        return 0;
    // used to under 90 %
    if (static_cast<double>(v->usedBytes) / static_cast<double>(v->size) >= 0.9)
        return 0;
    if (v->fileSystem != storage::FileSystemNtfs && v->fileSystem != storage::FileSystemFat
        && v->fileSystem != storage::FileSystemFat32)
        return 0;
    if (v->driveLetter == 0)
        return 0;
    // With 100 GiB in total and 50 GiB used, the plan is 50 GiB / 50 = 1 GiB. With 400 MiB free it
    // would be 8 MiB, which is under the floor, so the result is 0.
    const uint64_t planned = (v->size - v->usedBytes) / kFreeShareDivisor;
    return planned >= kLeastChangeDataFile ? planned : 0;
}

} // namespace

// Only plans: it fills changeData with names and sizes and fileList2 with at most one entry, and
// creates no file. All three lists are emptied first, so a repeated call does not add to old
// results.
void CSectorImage::PrepareChangeDataFiles(std::vector<CFileInImageInfo>& changeData,
    const std::vector<CImageVolume*>& volumes, storage::CStorage* storage, const storage::CVolume* imageFileVolume)
{
    changeData.clear();
    fileList1.clear();
    fileList2.clear();
    auto imaged = [&volumes](const storage::CVolume* live) {
        for (const CImageVolume* v : volumes)
            if (IsSameVolume(*live, *v))
                return true;
        return false;
    };
    if (storage) {
        windows_system::CNativeFileSystem probe;
        for (storage::CVolume* live : storage->GetVolumes(false)) {
            if (LiesOnVirtualDisk(*live) || imaged(live))
                continue;
            const uint64_t planned = PlannedSize(live);
            if (planned == 0)
                continue;
            std::u16string candidate;
            candidate.push_back(static_cast<char16_t>(live->driveLetter));
            candidate += u":\\Temp";
            // The digits follow "Temp" without a separator, so the name denotes a file in the root
            // of the drive, not one inside a folder.
            for (char c : std::to_string(TimeStamp()))
                candidate.push_back(static_cast<char16_t>(c));
            basement::CUString nt;
            if (probe.BuildNtPath(candidate.c_str(), nt) != native::STATUS_SUCCESS)
                continue;
            std::u16string name = TextOf(nt);
            // Here taken means that a free name was found. The first pass tests the name as built,
            // the other eight each move on to the next part name; if all nine exist, the volume
            // gets no entry.
            bool taken = false;
            for (int k = 0; k < kNameTries && !taken; ++k) {
                if (k)
                    name = GetNextPartName(name);
                taken = !probe.Exists(basement::CUString(name.c_str(), name.size()), true);
            }
            if (taken)
                changeData.emplace_back(name, 0u, planned);
        }
    }
    if (!imageFileVolume || !imageDevice)
        return;
    for (CImageVolume* v : volumes) {
        if (!IsSameVolume(*imageFileVolume, *v))
            continue;
        // the image file's path below the root of its volume
        const std::string path = native::PathOfHandle(imageDevice->GetHandle());
        const std::string root = native::MountPointOfPath(path);
        if (path.empty() || root.empty() || path.compare(0, root.size(), root) != 0)
            return;
        // For root "/mnt/a" and path "/mnt/a/b/x.img" this leaves "/b/x.img". A root of "/" is
        // kept, since cutting it would remove the leading slash.
        std::string relative = path.substr(root == "/" ? 0 : root.size());
        if (relative.empty() || relative[0] != '/')
            relative.insert(relative.begin(), '/');
        fileList2.emplace_back(std::u16string(relative.begin(), relative.end()), v, 0);
        return;
    }
}

} // namespace image
