/*
 * Gives volumes, folders and files one class behind the CBaseFileSystem interface, so callers can
 * query sizes, cluster runs, names and volume data through base pointers. Operations that can fail
 * hand back an NTSTATUS and deliver their data through reference or pointer parameters. An
 * instance also carries a bitmap buffer from call to call, which makes it stateful.
 */
#pragma once
// A volume, folder or file opened through its file system.
#include "gui/src/storage/windows_system/CBaseDevice.h"

#include <vector>

namespace windows_system {

class CNativeFileSystem : public CBaseFileSystem
{
public:
    CNativeFileSystem();
    ~CNativeFileSystem() override;

    NTSTATUS Close() override;
    uint64_t GetSize() override;
    NTSTATUS BuildNtPath(const WCHAR* name, CUString& out) override;

    NTSTATUS GetVolumeBitmap(uint64_t clusterCount, uint8_t* destination, uint64_t startCluster) override;
    NTSTATUS SetInformation(const void* buffer, uint32_t length, uint32_t informationClass) override;
    NTSTATUS QueryInformation(void* buffer, uint32_t length, uint32_t informationClass) override;
    void GetNextUsedClusterRun(uint64_t* startCluster, uint64_t* runLength) override;
    NTSTATUS GetFileClusterRuns(SearchResultList& groups) override;
    NTSTATUS FindFiles(CUString& mask, const CUString& folder, bool recursive, std::vector<CUString>& result) override;
    NTSTATUS AllowExtendedDasdIo() override;
    bool Exists(const CUString& path, bool busyCounts) override;
    bool GetRelativePath(const CUString& path, bool nameOnly, CUString& out) override;

    virtual NTSTATUS SetVolumeInformation(const void* buffer, uint32_t length, uint32_t informationClass);
    virtual NTSTATUS MatchOpenHandles(const void* handleList, HANDLE* out, uint32_t access, bool sameAccess,
        int compareMode, const UNICODE_STRING* name);
    virtual NTSTATUS QueryOpenHandles(HANDLE* out, const UNICODE_STRING* name, uint32_t access, bool sameAccess);
    virtual bool EqualNoCase(const UNICODE_STRING* a, const UNICODE_STRING* b);
    virtual bool EqualSplitName(const UNICODE_STRING* full, const UNICODE_STRING* pair);
    virtual uint32_t GetFatFirstDataSector();
    virtual NTSTATUS QueryVolumeLayout();

    NTSTATUS QueryVolumeInformation(void* buffer, uint32_t length, uint32_t informationClass);
    // the counted-string form used by Exists: an empty path gives 0xC000000D, out cleared
    NTSTATUS BuildNtPath(const CUString& name, CUString& out);
    // Judges by the pointer alone, not by bitmapBytes, so the pointer has to be null whenever no
    // buffer is held.
    bool HasCachedBitmap() const { return bitmap != nullptr; }

protected:
    // Forwards the base class hook to the public virtual QueryVolumeLayout. A derived class that
    // overrides QueryVolumeLayout therefore also changes what base code gets through QueryLayout.
    NTSTATUS QueryLayout() override { return QueryVolumeLayout(); }

private:
    void FreeBitmap();
    bool BitOf(uint64_t cluster) const;
    // The visitor is a plain function pointer, so a capturing lambda cannot be passed; whatever
    // state it needs has to travel through context. The work buffer and its size come from the
    // caller.
    NTSTATUS ListFolder(const CUString& folder, const WCHAR* pattern, uint8_t* buffer, uint32_t bufferSize,
        bool (*visit)(void* context, const CUString& fullPath, uint32_t attributes), void* context);
    NTSTATUS FileRuns(HANDLE file, uint64_t clusterSize, uint8_t* buffer, uint32_t bufferSize, ByteRunList& runs);

    uint8_t* bitmap = nullptr; // whole answer of the volume bitmap request
    size_t bitmapBytes = 0;
};

// Sorts a run list by start and merges neighbours as the cluster-run search does.
void SortAndMergeRuns(ByteRunList& runs);

} // namespace windows_system
