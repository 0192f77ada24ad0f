#pragma once
#include "gui/src/storage/model/StorageTypes.h"

namespace storage {

// A place where a volume is mounted, with the serial number of the volume that holds it.
class CMountPoint : public MountPointData
{
public:
    // opens the path and takes the serial number of the volume that holds it (0 on failure)
    CMountPoint(const basement::WCHAR* path, const basement::WCHAR* name);
    CMountPoint(uint64_t value, const basement::WCHAR* name, uint32_t nameLengthBytes);
    CMountPoint(const CMountPoint& other);
    CMountPoint& operator=(const CMountPoint& other);
    virtual ~CMountPoint() = default;

    virtual NTSTATUS Export(MountPointData* record, bool taskMemory) const;

    const basement::CUString& GetPath() const { return pathText; }
    const basement::CUString& GetName() const { return nameText; }
    bool IsEqual(const CMountPoint& o) const
    {
        return value == o.value && pathText.IsEqual(o.pathText) && nameText.IsEqual(o.nameText);
    }

private:
    basement::CUString pathText;
    basement::CUString nameText;
};

} // namespace storage
