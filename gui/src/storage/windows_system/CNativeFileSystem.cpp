/*
 * Reads a volume or file through its file system and finds which bytes of the volume are in use.
 * An open reads the layout, kind and serial number; GetVolumeBitmap then loads the cluster bitmap
 * that GetNextUsedClusterRun walks. FindFiles and GetFileClusterRuns both work through a queue of
 * folders with ListFolder, the first collecting paths, the second turning each matching file into
 * byte runs through FileRuns. A file held by another process is reached through the owner's
 * descriptor. The bitmap, data area offset and serial number are shared state and are valid only
 * for the volume opened last.
 */
#include "gui/src/storage/windows_system/CNativeFileSystem.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/storage/windows_system/CSystemObject.h"
#include "gui/src/storage/windows_system/NativeCommon.h"
#include "platform/native/MountTable.h"
#include "platform/native/fs/FsReader.h"
#include "platform/winsys/ProcessTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

namespace windows_system {

using namespace native;
using basement::ModuleStorage;
using basement::ModuleWindowsSystem;

namespace {
// Size of the directory listing buffers and of the extent buffer. Longer answers are fetched in
// several rounds.
constexpr uint32_t kListBufferSize = 64 * 1024;
constexpr uint32_t kInfoStart = 4096;

std::u16string Wide(const std::string& s)
{
    // An empty CUString can have no buffer, and a string must not be built from a null pointer.
    basement::CUString u = basement::FromUtf8(s.c_str());
    return u.Buffer ? std::u16string(u.Buffer) : std::u16string();
}
} // namespace

CNativeFileSystem::CNativeFileSystem()
{
    ClearOpenParameters();
    openParameters.allocationSize = 0;
}

// Close frees the bitmap only when a handle is open, so it is freed here as well; a second
// FreeBitmap finds null and does nothing.
CNativeFileSystem::~CNativeFileSystem()
{
    if (IsLocked())
        UnlockVolume();
    if (IsOpen())
        Close();
    FreeBitmap();
    ntPath.Release();
}

// A null bitmap is the sign that none has been read. GetVolumeBitmap then loads it and
// GetNextUsedClusterRun reports no run.
void CNativeFileSystem::FreeBitmap()
{
    std::free(bitmap);
    bitmap = nullptr;
    bitmapBytes = 0;
}

// A name that already is an object path is taken unchanged, because converting it again would
// alter it. Everything else is treated as an ordinary path and converted.
NTSTATUS CNativeFileSystem::BuildNtPath(const WCHAR* name, CUString& out)
{
    if (!name)
        return STATUS_INVALID_PARAMETER;
    if (detail::StartsWith(name, u"\\Device\\") || detail::StartsWith(name, u"\\??\\Volume")
        || detail::StartsWith(name, u"\\??\\")) {
        out.Assign(name);
        return STATUS_SUCCESS;
    }
    detail::ConvertPath(name, out);
    return STATUS_SUCCESS;
}

// An empty name also clears out, so that a path from an earlier call does not remain in it.
NTSTATUS CNativeFileSystem::BuildNtPath(const CUString& name, CUString& out)
{
    if (name.IsEmpty()) {
        out.Release();
        return STATUS_INVALID_PARAMETER;
    }
    return BuildNtPath(name.Buffer, out);
}

// The bitmap describes the volume being closed. If it stayed, GetVolumeBitmap would serve it for
// the next volume without asking the file system.
NTSTATUS CNativeFileSystem::Close()
{
    if (!IsOpen())
        return STATUS_SUCCESS;
    NTSTATUS s = CBaseDevice::Close();
    FreeBitmap();
    dataAreaOffset = 0;
    return s;
}

// An open file, or a volume that reports an end of file, gives that length. Only when the query
// fails does the size come from the sector layout.
uint64_t CNativeFileSystem::GetSize()
{
    FILE_STANDARD_INFORMATION si {};
    IO_STATUS_BLOCK iosb {};
    if (NtQueryInformationFile(handle, &iosb, &si, sizeof si, FileStandardInformation) == STATUS_SUCCESS)
        return static_cast<uint64_t>(si.EndOfFile);
    return static_cast<uint64_t>(bytesPerSector) * sectorCount;
}

// This and the next three calls keep their result in ioStatus, so GetLastTransferred gives the
// byte count of the last one. They return the native status and leave the error record alone.
NTSTATUS CNativeFileSystem::SetInformation(const void* buffer, uint32_t length, uint32_t informationClass)
{
    ioStatus = IO_STATUS_BLOCK {};
    return NtSetInformationFile(handle, &ioStatus, buffer, length, informationClass);
}

NTSTATUS CNativeFileSystem::QueryInformation(void* buffer, uint32_t length, uint32_t informationClass)
{
    ioStatus = IO_STATUS_BLOCK {};
    return NtQueryInformationFile(handle, &ioStatus, buffer, length, informationClass);
}

NTSTATUS CNativeFileSystem::SetVolumeInformation(const void* buffer, uint32_t length, uint32_t informationClass)
{
    ioStatus = IO_STATUS_BLOCK {};
    return NtSetVolumeInformationFile(handle, &ioStatus, buffer, length, informationClass);
}

NTSTATUS CNativeFileSystem::QueryVolumeInformation(void* buffer, uint32_t length, uint32_t informationClass)
{
    ioStatus = IO_STATUS_BLOCK {};
    return NtQueryVolumeInformationFile(handle, &ioStatus, buffer, length, informationClass);
}

// Lets reads and writes on the volume handle go past the end that the file system has set for
// itself, so the last sectors of the partition can be reached.
NTSTATUS CNativeFileSystem::AllowExtendedDasdIo()
{
    IO_STATUS_BLOCK iosb {};
    return NtFsControlFile(handle, &iosb, FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0);
}

// Result in sectors from the start of the volume, with 0 for every failure. QuerySizeAndGeometry
// must have run before, as its sector size sets the length of the read.
uint32_t CNativeFileSystem::GetFatFirstDataSector()
{
    // This also catches the sector size 0 that remains when the size query failed.
    if (bytesPerSector < 48)
        return 0;
    auto* sector = static_cast<uint8_t*>(std::calloc(1, bytesPerSector));
    if (!sector) {
        Record(STATUS_INSUFFICIENT_RESOURCES, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
        return 0;
    }
    IO_STATUS_BLOCK iosb {};
    uint64_t zero = 0;
    uint32_t result = 0;
    // The offset is passed explicitly, and the local status block keeps ioStatus and position
    // untouched. A short read is not parsed.
    if (NtReadFile(handle, &iosb, sector, bytesPerSector, &zero) == STATUS_SUCCESS
        && iosb.Information == bytesPerSector)
        result = fs::FatFirstDataSector(sector, bytesPerSector, bytesPerSector);
    std::free(sector);
    return result;
}

// Runs once for each open. Only a lack of memory makes it fail; a volume that does not answer one
// of the queries is still opened, with less known about it.
NTSTATUS CNativeFileSystem::QueryVolumeLayout()
{
    QuerySizeAndGeometry();
    QueryRemovable();
    // Sectors turned into bytes: a first data sector of 8192 with 512-byte sectors gives 4194304.
    // FileRuns adds this to each cluster address, so it has to be set before runs are computed.
    dataAreaOffset = GetFatFirstDataSector() * bytesPerSector;

    // variable-length answers: the buffer doubles while it is too small
    IO_STATUS_BLOCK iosb {};
    uint32_t capacity = kInfoStart;
    // Returns false only when memory runs out; the result of the query itself is in status. The
    // capacity is shared, so a buffer grown from 4096 to 8192 bytes by the first query serves the
    // second at that size.
    auto query = [&](uint32_t cls, uint8_t*& buffer, NTSTATUS& status) -> bool {
        for (;;) {
            status = NtQueryVolumeInformationFile(handle, &iosb, buffer, capacity, cls);
            if (status != STATUS_BUFFER_OVERFLOW && status != STATUS_INFO_LENGTH_MISMATCH)
                return true;
            capacity *= 2;
            auto* bigger = static_cast<uint8_t*>(std::realloc(buffer, capacity));
            // A failed realloc leaves the old block alive and buffer still pointing to it, so the
            // caller can free it.
            if (!bigger)
                return false;
            buffer = bigger;
        }
    };
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (!buffer) {
        Record(STATUS_UNSUCCESSFUL, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS s;
    if (!query(FileFsAttributeInformation, buffer, s)) {
        std::free(buffer);
        Record(STATUS_UNSUCCESSFUL, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
        return STATUS_UNSUCCESSFUL;
    }
    if (s == STATUS_SUCCESS) {
        auto* a = reinterpret_cast<FILE_FS_ATTRIBUTE_INFORMATION*>(buffer);
        // The length is in bytes and the name need not be terminated, so the count is halved and
        // passed along.
        std::u16string name(a->FileSystemName, a->FileSystemNameLength / 2);
        struct Known
        {
            const char16_t* name;
            uint32_t kind;
        };
        const Known known[] = { { u"NTFS", FileSystemNtfs }, { u"FAT", FileSystemFat }, { u"FAT32", FileSystemFat32 },
            { u"RAW", FileSystemRaw } };
        // Whole names are compared, with case, so "FAT32" cannot be taken for "FAT".
        for (const auto& k : known)
            if (name == k.name) {
                fileSystem = k.kind;
                break;
            }
    }
    if (!query(FileFsVolumeInformation, buffer, s)) {
        std::free(buffer);
        Record(STATUS_UNSUCCESSFUL, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
        return STATUS_UNSUCCESSFUL;
    }
    // 0 stands for an unknown serial number. GetFileClusterRuns then accepts no file that a mask
    // names directly, since it cannot tell whether the file is on this volume.
    serialNumber = s == STATUS_SUCCESS ? reinterpret_cast<FILE_FS_VOLUME_INFORMATION*>(buffer)->VolumeSerialNumber : 0;
    std::free(buffer);
    return STATUS_SUCCESS;
}

// Copies part of the cluster bitmap, one bit for each cluster. The whole bitmap is read at the
// first call and kept until Close, so later changes on the volume do not show. The start must be a
// multiple of 8 because whole bytes are copied without shifting.
NTSTATUS CNativeFileSystem::GetVolumeBitmap(uint64_t clusterCount, uint8_t* destination, uint64_t startCluster)
{
    if (!IsOpen() || !destination || allocationUnits == 0 || clusterCount == 0 || startCluster >= allocationUnits
        || startCluster % 8 != 0) {
        Record(STATUS_INVALID_PARAMETER, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorInvalidParameter);
        return STATUS_INVALID_PARAMETER;
    }
    if (!bitmap) {
        // The 25 extra bytes hold the header before the bits and a partly used last byte: 1001
        // clusters need 126 bytes of bits and get 150 in all.
        size_t bytes = static_cast<size_t>(allocationUnits / 8 + 25);
        bitmap = static_cast<uint8_t*>(std::calloc(1, bytes));
        if (!bitmap) {
            Record(STATUS_INSUFFICIENT_RESOURCES, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        int64_t start = 0;
        IO_STATUS_BLOCK iosb {};
        NTSTATUS s
            = NtFsControlFile(handle, &iosb, FSCTL_GET_VOLUME_BITMAP, &start, 8, bitmap, static_cast<uint32_t>(bytes));
        if (s != STATUS_SUCCESS) {
            // A buffer left in place here would count as a loaded bitmap at the next call; freed,
            // it makes that call try again.
            FreeBitmap();
            Record(s, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
            return s;
        }
        bitmapBytes = bytes;
    }
    // A request past the end is cut. For 20 clusters from 16 on a volume of 30, count is 14 and
    // two bytes are copied, beginning with byte 2. The destination must hold that many bytes.
    uint64_t count = std::min(clusterCount, allocationUnits - startCluster);
    std::memcpy(destination, bitmap + offsetof(VOLUME_BITMAP_BUFFER, Buffer) + startCluster / 8, (count + 7) / 8);
    return STATUS_SUCCESS;
}

// The lowest bit of a byte is its first cluster, so cluster 10 is bit 2 of byte 1; a set bit means
// in use. The bitmap must be loaded and the cluster below allocationUnits, as neither is tested
// here.
bool CNativeFileSystem::BitOf(uint64_t cluster) const
{
    const uint8_t* bits = bitmap + offsetof(VOLUME_BITMAP_BUFFER, Buffer);
    return (bits[cluster / 8] >> (cluster % 8)) & 1;
}

// Finds the first used run at or after *startCluster and writes its start and length back. To go
// on, a caller passes start plus length. Length 0 ends the search, with the start at
// allocationUnits, or at 0 if no bitmap is loaded. For the bytes 00 FC 01 and 24 clusters, a
// search from 0 gives start 10 and length 7.
void CNativeFileSystem::GetNextUsedClusterRun(uint64_t* startCluster, uint64_t* runLength)
{
    if (runLength)
        *runLength = 0;
    if (!bitmap) {
        if (startCluster)
            *startCluster = 0;
        return;
    }
    if (!startCluster || !runLength)
        return;
    const uint8_t* bits = bitmap + offsetof(VOLUME_BITMAP_BUFFER, Buffer);
    uint64_t start = *startCluster;
    // free clusters: whole free bytes at once
    while (start < allocationUnits && !BitOf(start)) {
        // Bytes can be skipped only from a byte boundary, and only if all 8 clusters exist; a
        // partial last byte is tested bit by bit.
        if (start % 8 == 0) {
            while (start + 8 <= allocationUnits && bits[start / 8] == 0)
                start += 8;
            // The skip may have stopped on a used cluster or at the end. Without this test the
            // increment below would step over it.
            if (start >= allocationUnits || BitOf(start))
                break;
        }
        ++start;
    }
    *startCluster = start;
    if (start >= allocationUnits)
        return;
    uint64_t length = 1;
    while (start + length < allocationUnits) {
        uint64_t c = start + length;
        // The same shortcut for full bytes. Requiring 8 real clusters keeps the length from
        // running past the volume's end.
        if (c % 8 == 0 && c + 8 <= allocationUnits && bits[c / 8] == 0xFF) {
            length += 8;
            continue;
        }
        if (!BitOf(c))
            break;
        ++length;
    }
    *runLength = length;
}

// Tells whether the path names an object. One that is there but denied or held by someone else
// counts only when busyCounts is set; a path that cannot be built counts as absent.
bool CNativeFileSystem::Exists(const CUString& path, bool busyCounts)
{
    CUString nt;
    if (BuildNtPath(path, nt) != STATUS_SUCCESS)
        return false;
    UNICODE_STRING name = detail::View(nt);
    FILE_BASIC_INFORMATION info {};
    NTSTATUS s = NtQueryAttributesFile(&name, &info);
    if (s == STATUS_SUCCESS)
        return true;
    if (s == STATUS_ACCESS_DENIED || s == STATUS_SHARING_VIOLATION)
        return busyCounts;
    return false;
}

namespace {

// path types of the DOS path forms
int DosPathType(const std::u16string& p)
{
    // The order of the tests matters: two leading separators are checked before one, as a path
    // with two would also pass for a rooted one.
    if (p.size() >= 2 && (p[0] == u'\\' || p[0] == u'/') && (p[1] == u'\\' || p[1] == u'/')) {
        if (p.size() >= 3 && (p[2] == u'.' || p[2] == u'?')) {
            if (p.size() == 3)
                return 7; // root local device
            if (p[3] == u'\\' || p[3] == u'/')
                return 6; // local device
        }
        return 1; // UNC absolute
    }
    if (!p.empty() && (p[0] == u'\\' || p[0] == u'/'))
        return 4; // rooted
    // With a separator after the colon the path is absolute on the drive, so "C:\x" gives 2; "C:x"
    // depends on the drive's current folder and gives 3.
    if (p.size() >= 2 && p[1] == u':')
        return p.size() >= 3 && (p[2] == u'\\' || p[2] == u'/') ? 2 : 3;
    return p.empty() ? 0 : 5;
}

// Gives an empty string when no backslash follows, also when from lies past the end of the text.
std::u16string AfterFirstBackslashFrom(const std::u16string& p, size_t from)
{
    size_t b = p.find(u'\\', from);
    return b == std::u16string::npos ? std::u16string() : p.substr(b + 1);
}

} // namespace

// Cuts the device, drive or mount point off a path, or everything but the last name when nameOnly
// is set. The result is false only if no path is left to work on, and out is then empty.
bool CNativeFileSystem::GetRelativePath(const CUString& path, bool nameOnly, CUString& out)
{
    out.Release();
    std::u16string p = path.Buffer ? std::u16string(path.Buffer, path.GetLengthInChars()) : std::u16string();
    if (nameOnly) {
        // The slash counts only when there is no backslash at all, so in a mixed path the last
        // backslash decides.
        size_t b = p.rfind(u'\\');
        if (b == std::u16string::npos)
            b = p.rfind(u'/');
        std::u16string name = b == std::u16string::npos ? p : p.substr(b + 1);
        out.Assign(name.c_str());
        return true;
    }
    // The prefix has to go first, because the tests for a Linux path and for the DOS forms look at
    // the first characters.
    if (p.compare(0, 4, u"\\??\\") == 0)
        p = p.substr(4);
    const std::u16string dm = u"\\Device\\HarddiskDmVolumes\\PhysicalDmVolumes\\BlockVolume";
    const std::u16string hv = u"\\Device\\HarddiskVolume";
    const std::u16string hd = u"\\Device\\Harddisk";
    size_t at;
    std::u16string result;
    // The plain Harddisk prefix also begins the two volume forms, so it has to be tried last.
    // "\Device\HarddiskVolume3\a\b.txt" matches the second form and gives "a\b.txt": the search
    // starts behind "Volume" and passes the number.
    if ((at = p.find(dm)) != std::u16string::npos) {
        result = AfterFirstBackslashFrom(p, at + dm.size());
    } else if ((at = p.find(hv)) != std::u16string::npos) {
        result = AfterFirstBackslashFrom(p, at + hv.size());
    } else if ((at = p.find(hd)) != std::u16string::npos) {
        // disk number, its '\' and "Partition": the text after the next '\'
        size_t b = p.find(u'\\', at + hd.size());
        // The 9 is the length of "Partition". For "\Device\Harddisk0\Partition1\a.txt" the search
        // goes on at the "1" and leaves "a.txt".
        if (b != std::u16string::npos)
            result = AfterFirstBackslashFrom(p, b + 1 + 9);
    } else if (!p.empty() && p[0] == u'/') {
        // a Linux path: below the mount point that holds it
        std::string utf8 = basement::ToUtf8(p.c_str());
        std::string mount = MountPointOfPath(utf8);
        // For the mount "/mnt/d" the path "/mnt/d/a/b" leaves "/a/b" and then "a/b". The root
        // mount is itself the slash, so one character is dropped.
        std::string rest = utf8.substr(mount == "/" ? 1 : mount.size());
        while (!rest.empty() && rest[0] == '/')
            rest.erase(0, 1);
        result = Wide(rest);
    } else {
        int type = DosPathType(p);
        switch (type) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
            // Everything up to the first backslash goes, so "C:\dir\f" becomes "dir\f".
            result = AfterFirstBackslashFrom(p, 0);
            break;
        case 4:
        case 5:
            // These forms name neither a drive nor a device, so they stay as they are, including a
            // leading backslash.
            result = p;
            break;
        default:
            return false;
        }
    }
    out.Assign(result.c_str());
    return true;
}

// Compares one UTF-16 unit at a time in upper case. Lengths are in bytes, which is why the loop
// runs to half of them. A null name equals nothing.
bool CNativeFileSystem::EqualNoCase(const UNICODE_STRING* a, const UNICODE_STRING* b)
{
    if (!a || !b || a->Length != b->Length)
        return false;
    for (uint16_t i = 0; i < a->Length / 2; ++i)
        if (std::towupper(static_cast<wint_t>(a->Buffer[i])) != std::towupper(static_cast<wint_t>(b->Buffer[i])))
            return false;
    return true;
}

// Compares a full name with a folder and a file name held apart; pair must point to two strings in
// a row. For "ab" and "c" the full name must have 4 + 2 + 2 = 8 bytes, and the second part starts
// at unit 3. Testing the length first keeps both views inside the buffer.
bool CNativeFileSystem::EqualSplitName(const UNICODE_STRING* full, const UNICODE_STRING* pair)
{
    if (!full || !pair)
        return false;
    const UNICODE_STRING& first = pair[0];
    const UNICODE_STRING& second = pair[1];
    if (full->Length != first.Length + second.Length + 2)
        return false;
    UNICODE_STRING a { first.Length, first.Length, full->Buffer };
    UNICODE_STRING b { second.Length, second.Length, full->Buffer + first.Length / 2 + 1 };
    return EqualNoCase(&a, &first) && EqualNoCase(&b, &second);
}

// Looks for the named file among the handles of the process that GetSystemProcessId gives, and
// opens the object again through the owner's descriptor. The handle in out then belongs to the
// caller, who must close it. A compareMode other than 0 makes name the first of two strings, as
// EqualSplitName expects.
NTSTATUS CNativeFileSystem::MatchOpenHandles(
    const void* handleList, HANDLE* out, uint32_t access, bool sameAccess, int compareMode, const UNICODE_STRING* name)
{
    if (!handleList || !out || !name)
        return STATUS_INVALID_PARAMETER;
    uint32_t count;
    // The list is a 32-bit count with the entries directly behind it. They need not be aligned at
    // offset 4, so count and entries are copied out before use.
    std::memcpy(&count, handleList, 4);
    const auto* entries = reinterpret_cast<const SystemHandleEntry*>(static_cast<const uint8_t*>(handleList) + 4);
    uint32_t system = CNativeSystemObject::GetSystemProcessId();
    for (uint32_t i = 0; i < count; ++i) {
        SystemHandleEntry e;
        std::memcpy(&e, entries + i, sizeof e);
        if (system == 0 || e.processId != system)
            continue;
        if (e.objectType != 23 && e.objectType != 26 && e.objectType != 28)
            continue;
        // the duplicate: the same open object through the owner's descriptor
        const auto pid = static_cast<pid_t>(e.processId);
        const std::string fdPath = winsys::descriptorPath(pid, e.handleValue);
        CUString dupName(u"\\??\\");
        dupName.Append(basement::FromUtf8(fdPath.c_str()));
        UNICODE_STRING dn = detail::View(dupName);
        HANDLE dup = nullptr;
        IO_STATUS_BLOCK iosb {};
        NTSTATUS s
            = NtOpenFile(&dup, sameAccess ? FILE_READ_ATTRIBUTES : access, &dn, &iosb, 7, FILE_NON_DIRECTORY_FILE);
        if (s != STATUS_SUCCESS)
            return s;
        // Only entries of type 28 get a name to compare; for the other types the target stays
        // empty and the match stays false.
        const std::string target = e.objectType == 28 ? winsys::descriptorTarget(pid, e.handleValue) : std::string();
        bool match = false;
        if (!target.empty()) {
            CUString objectName(u"\\??\\");
            objectName.Append(basement::FromUtf8(target.c_str()));
            UNICODE_STRING on = detail::View(objectName);
            match = compareMode == 0 ? EqualNoCase(&on, name) : EqualSplitName(&on, name);
        }
        if (match) {
            *out = dup;
            return STATUS_SUCCESS;
        }
        // A handle that did not match is closed at once, so that a long list does not pile up open
        // descriptors.
        NtClose(dup);
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

// Takes a list of the open handles, searches it for the whole name and frees the list whatever the
// outcome. A file that nobody in the list holds returns a status but leaves no error record.
NTSTATUS CNativeFileSystem::QueryOpenHandles(HANDLE* out, const UNICODE_STRING* name, uint32_t access, bool sameAccess)
{
    if (!out || !name) {
        Record(
            STATUS_INVALID_PARAMETER, ModuleWindowsSystem, kUnitClusterRuns, __LINE__, basement::ErrorInvalidParameter);
        return STATUS_INVALID_PARAMETER;
    }
    CNativeSystemObject system;
    void* list = nullptr;
    NTSTATUS s = system.QuerySystemHandles(&list);
    if (s != STATUS_SUCCESS) {
        Record(s, ModuleWindowsSystem, kUnitClusterRuns, __LINE__, basement::ErrorSystemCall);
        return s;
    }
    s = MatchOpenHandles(list, out, access, sameAccess, 0, name);
    CNativeSystemObject::FreeSystemHandles(list);
    return s;
}

// Calls visit for each entry of a folder that fits the pattern. Names are appended directly to
// folder, so it must end with a backslash. A failure is returned only when the folder cannot be
// opened; a visitor that stops, or a listing that breaks off, still gives success. Callers that
// must know need a flag in their context.
NTSTATUS CNativeFileSystem::ListFolder(const CUString& folder, const WCHAR* pattern, uint8_t* buffer,
    uint32_t bufferSize, bool (*visit)(void*, const CUString&, uint32_t), void* context)
{
    UNICODE_STRING folderName = detail::View(folder);
    HANDLE dir = nullptr;
    IO_STATUS_BLOCK iosb {};
    NTSTATUS s = NtOpenFile(&dir, SYNCHRONIZE | FILE_LIST_DIRECTORY, &folderName, &iosb, 7,
        FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (s != STATUS_SUCCESS)
        return s;
    CUString patternText(pattern);
    UNICODE_STRING nativePattern = detail::View(patternText);
    // A pattern that names an existing object is used as it is; only a real mask is translated to
    // the native wildcards.
    if (!Exists(patternText, true))
        MaskToNtPattern(patternText, &nativePattern);
    bool first = true;
    bool goOn = true;
    while (goOn) {
        // The pattern and the restart flag go with the first call only. Later calls continue the
        // same scan, and a restart there would return the same entries forever.
        s = NtQueryDirectoryFile(dir, &iosb, buffer, bufferSize, FileBothDirectoryInformation, false,
            first ? &nativePattern : nullptr, first);
        first = false;
        if (s == STATUS_BUFFER_OVERFLOW)
            s = STATUS_SUCCESS;
        if (s != STATUS_SUCCESS)
            break;
        size_t offset = 0;
        for (;;) {
            auto* e = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(buffer + offset);
            CUString full(folder);
            // FileNameLength is in bytes and the name is not terminated, so the count has to be
            // passed.
            full.Append(e->FileName, e->FileNameLength / 2);
            if (!visit(context, full, e->FileAttributes)) {
                // The break leaves only the walk through this buffer; goOn keeps the outer loop
                // from fetching another.
                goOn = false;
                break;
            }
            // Each offset counts from its own entry, and 0 marks the last one in the buffer.
            if (e->NextEntryOffset == 0)
                break;
            offset += e->NextEntryOffset;
        }
    }
    NtClose(dir);
    return STATUS_SUCCESS;
}

// Appends the full paths of everything that fits the mask, taking folders in the order they were
// found. A folder that cannot be listed is skipped, so success does not mean that each one was
// read. Earlier content of result is kept.
NTSTATUS CNativeFileSystem::FindFiles(
    CUString& mask, const CUString& folder, bool recursive, std::vector<CUString>& result)
{
    basement::CCommuncation::GetInstance().Notify(15, -1, -1, -1, nullptr);
    std::vector<CUString> pending;
    CUString start;
    BuildNtPath(folder.Buffer ? folder.Buffer : u"", start);
    // An empty folder name puts an empty entry into the queue, which the loop skips; the search
    // then succeeds without results.
    if (folder.IsEmpty())
        start.Release();
    pending.push_back(start);
    auto* buffer = static_cast<uint8_t*>(std::malloc(kListBufferSize));
    auto* buffer2 = static_cast<uint8_t*>(std::malloc(kListBufferSize));
    if (!buffer || !buffer2) {
        std::free(buffer);
        std::free(buffer2);
        Record(STATUS_INSUFFICIENT_RESOURCES, ModuleStorage, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    struct Context
    {
        std::vector<CUString>* list;
        std::vector<CUString>* pending;
    };
    while (!pending.empty()) {
        CUString current = pending.front();
        pending.erase(pending.begin());
        // Tested before the last character is read, as an empty path has none.
        if (current.IsEmpty())
            continue;
        if (current.Buffer[current.GetLengthInChars() - 1] != u'\\')
            current.Append(u"\\");
        if (recursive) {
            // Subfolders are gathered in a pass of their own over all entries, since a mask such
            // as "*.txt" would hide them.
            Context c { nullptr, &pending };
            ListFolder(
                current, u"*.*", buffer, kListBufferSize,
                [](void* ctx, const CUString& full, uint32_t attributes) {
                    auto* c = static_cast<Context*>(ctx);
                    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                        int slash = full.ReverseFind(u"\\");
                        if (slash >= 0 && full.Buffer[slash] != u'.')
                            c->pending->push_back(full);
                    }
                    return true;
                },
                &c);
        }
        // This visitor does not look at the attributes, so folders whose names fit the mask are
        // returned too.
        Context c { &result, nullptr };
        ListFolder(
            current, mask.Buffer ? mask.Buffer : u"", buffer2, kListBufferSize,
            [](void* ctx, const CUString& full, uint32_t) {
                static_cast<Context*>(ctx)->list->push_back(full);
                return true;
            },
            &c);
    }
    std::free(buffer);
    std::free(buffer2);
    basement::CErrorInformation::GetInstance().Reset();
    return STATUS_SUCCESS;
}

// Adds the byte runs of an open file on the volume. Each extent reaches from the end of the one
// before to its NextVcn. With 4096-byte clusters, no data area offset and the extents up to 4 at
// cluster 100, up to 6 as a hole and up to 9 at 200, it adds 16384 bytes at 409600 and 12288 at
// 819200.
NTSTATUS CNativeFileSystem::FileRuns(
    HANDLE file, uint64_t clusterSize, uint8_t* buffer, uint32_t bufferSize, ByteRunList& runs)
{
    int64_t vcn = 0;
    for (;;) {
        IO_STATUS_BLOCK iosb {};
        NTSTATUS s = NtFsControlFile(file, &iosb, FSCTL_GET_RETRIEVAL_POINTERS, &vcn, 8, buffer, bufferSize);
        // The regular way out: the start lies behind the last extent, or the file has no clusters
        // at all.
        if (s == STATUS_END_OF_FILE)
            return STATUS_SUCCESS;
        // An overflow means that the buffer is full and more extents follow. Those received are
        // used, and the next round asks for the rest.
        if (s != STATUS_SUCCESS && s != STATUS_BUFFER_OVERFLOW)
            return s;
        auto* rp = reinterpret_cast<RETRIEVAL_POINTERS_BUFFER*>(buffer);
        if (rp->ExtentCount == 0)
            return STATUS_SUCCESS;
        uint64_t previous = static_cast<uint64_t>(vcn);
        RETRIEVAL_POINTERS_EXTENT last;
        std::memcpy(&last, reinterpret_cast<uint8_t*>(rp->Extents) + (rp->ExtentCount - 1) * sizeof last, sizeof last);
        for (uint32_t i = 0; i < rp->ExtentCount; ++i) {
            RETRIEVAL_POINTERS_EXTENT e;
            std::memcpy(&e, reinterpret_cast<uint8_t*>(rp->Extents) + i * sizeof e, sizeof e);
            uint64_t next = NormalizeFileSize(e.NextVcn);
            // Cluster address -1 marks a hole that takes no room on the volume. It adds no run,
            // but previous still has to move past it.
            if (e.Lcn != -1)
                runs.push_back(
                    { dataAreaOffset + static_cast<uint64_t>(e.Lcn) * clusterSize, (next - previous) * clusterSize });
            previous = next;
        }
        vcn = static_cast<int64_t>(NormalizeFileSize(last.NextVcn));
    }
}

// Sorts the runs by start and joins those that touch: 0+10, 10+5 and 20+5 become 0+15 and 20+5. A
// file found through two masks has added its runs twice, and runs with equal starts are reduced to
// the one added last.
void SortAndMergeRuns(ByteRunList& runs)
{
    std::stable_sort(runs.begin(), runs.end(), [](const ByteRun& a, const ByteRun& b) { return a.start < b.start; });
    size_t i = 0;
    // Written as i + 1 because size() - 1 would wrap for an empty list. After an erase i stays, so
    // a joined run is compared with its new neighbour as well.
    while (i + 1 < runs.size()) {
        ByteRun& a = runs[i];
        const ByteRun& b = runs[i + 1];
        if (a.start == b.start || a.length == 0) {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (a.start + a.length == b.start) {
            a.length += b.length;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i + 1));
            continue;
        }
        ++i;
    }
}

// Fills the run list of each group with the byte ranges of the files its masks find, walking the
// volume from its root. The caller's lists are added to and sorted only at the end; after a cancel
// they hold what was gathered so far, unsorted.
NTSTATUS CNativeFileSystem::GetFileClusterRuns(SearchResultList& groups)
{
    uint64_t clusterSize = static_cast<uint64_t>(sectorsPerAllocationUnit) * bytesPerSector;
    // Objects that a mask names directly are worked once for the whole walk, although the masks
    // are gone through again in each folder.
    std::set<std::u16string> visited;
    // Each folder turns up in several listings, one for each mask that fits it, and must be queued
    // only once.
    std::set<std::u16string> seenFolders;
    std::vector<CUString> pending;

    // the walk starts at the volume's root folder: a folder opened as the volume, the
    // mount point of a mounted block device, or the root inside an unmounted volume
    // (an image file or a block device nobody mounted), read through its file system
    std::string path;
    std::optional<VolumePin> pin;
    if (ObjectNameToPath(ntPath.Buffer ? std::u16string(ntPath.Buffer) : std::u16string(), path)) {
        struct stat st
        {
        };
        if (stat(path.c_str(), &st) == 0) {
            std::string root;
            if (S_ISDIR(st.st_mode))
                root = path;
            else if (S_ISBLK(st.st_mode))
                root = MountPointOfDevice(st.st_rdev);
            if (root.empty() && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
                root = path;
                // The pin is declared outside this block so that it lasts until the method returns
                // and covers the entire walk.
                pin.emplace(path);
            }
            // Without a root the queue stays empty and the method succeeds without adding runs.
            if (!root.empty()) {
                CUString r(u"\\??\\");
                r.Append(basement::FromUtf8(root.c_str()));
                pending.push_back(r);
            }
        }
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(kListBufferSize));
    auto* runBuffer = static_cast<uint8_t*>(std::malloc(kListBufferSize));
    if (!buffer || !runBuffer) {
        std::free(buffer);
        std::free(runBuffer);
        Record(STATUS_INSUFFICIENT_RESOURCES, ModuleWindowsSystem, kUnitClusterRuns, __LINE__, basement::ErrorNoMemory);
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    // The state that the listing callback needs. ListFolder takes a plain function pointer, so
    // nothing can be captured and everything travels through its context pointer. A new one is
    // made for each folder and group, so failed starts out false.
    struct Walk
    {
        CNativeFileSystem* self;
        CSearchResult* group;
        std::vector<CUString>* pending;
        std::set<std::u16string>* seenFolders;
        bool firstPass;
        uint64_t clusterSize;
        uint8_t* runBuffer;
        bool failed;
    };
    // works one file: opens it (borrowing the owner's handle when it is held) and adds its runs
    auto workFile = [](Walk& w, const CUString& full, uint32_t attributes) -> bool {
        UNICODE_STRING name = detail::View(full);
        uint32_t access = (attributes & FILE_ATTRIBUTE_ENCRYPTED) ? (SYNCHRONIZE | FILE_READ_DATA)
                                                                  : (SYNCHRONIZE | FILE_READ_ATTRIBUTES);
        HANDLE file = nullptr;
        IO_STATUS_BLOCK iosb {};
        NTSTATUS s = NtOpenFile(&file, access, &name, &iosb, 0, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE);
        // Someone holds the file, so its extents are read through a second handle to the same open
        // object. That handle is closed below like one opened here.
        if (s == STATUS_SHARING_VIOLATION)
            s = w.self->QueryOpenHandles(&file, &name, FILE_READ_ATTRIBUTES, true);
        if (s != STATUS_SUCCESS)
            return false;
        s = w.self->FileRuns(file, w.clusterSize, w.runBuffer, kListBufferSize, *w.group->runs);
        NtClose(file);
        return s == STATUS_SUCCESS;
    };

    NTSTATUS result = STATUS_SUCCESS;
    auto& relay = basement::CCommuncation::GetInstance();
    while (!pending.empty() && result == STATUS_SUCCESS) {
        CUString folder = pending.front();
        pending.erase(pending.begin());
        if (folder.IsEmpty())
            continue;
        if (folder.Buffer[folder.GetLengthInChars() - 1] != u'\\')
            folder.Append(u"\\");
        bool firstGroupWithMasks = true;
        for (CSearchResult* group : groups) {
            // Asked once for each group in each folder, so a cancel takes effect between listings.
            // Any answer but 0 sets result, which also ends the outer loop.
            if (relay.Notify(7, -1, -1, -1, nullptr) != 0) {
                Record(
                    STATUS_UNSUCCESSFUL, basement::ModuleImage, kUnitClusterRuns, __LINE__, basement::ErrorCancelled);
                result = STATUS_UNSUCCESSFUL;
                break;
            }
            if (!group || !group->masks || group->masks->empty() || !group->runs)
                continue;
            Walk w { this, group, &pending, &seenFolders, false, clusterSize, runBuffer, false };
            auto listWith = [&](const WCHAR* pattern, bool firstPass) -> bool {
                w.firstPass = firstPass;
                struct Thunk
                {
                    Walk* w;
                    decltype(workFile)* work;
                } t { &w, &workFile };
                auto cb = [](void* ctx, const CUString& full, uint32_t attributes) -> bool {
                    auto* t = static_cast<Thunk*>(ctx);
                    Walk& w = *t->w;
                    int slash = full.ReverseFind(u"\\");
                    bool dotName = slash >= 0 && static_cast<uint32_t>(slash) < full.GetLengthInChars()
                        && full.Buffer[slash] == u'.';
                    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                        // insert reports whether the folder is new, so the test and the marking
                        // are one step.
                        if (!dotName
                            && w.seenFolders->insert(std::u16string(full.Buffer, full.GetLengthInChars())).second)
                            w.pending->push_back(full);
                        return true;
                    }
                    // The full listing takes only files with at least one bit of one attribute
                    // mask; a group without such masks takes none here. In the listings by name
                    // the pattern has already chosen.
                    if (w.firstPass) {
                        bool member = false;
                        for (uint32_t m : w.group->attributeMasks)
                            if (attributes & m)
                                member = true;
                        if (!member)
                            return true;
                    }
                    if (!(*t->work)(w, full, attributes)) {
                        // ListFolder returns success for a visitor that stopped, so the failure
                        // has to be kept here for the mask loop to see.
                        w.failed = true;
                        return false; // a file that cannot be opened ends the pass
                    }
                    return true;
                };
                return ListFolder(folder, pattern, buffer, kListBufferSize, cb, &t) == STATUS_SUCCESS;
            };
            // One listing of all entries is enough to queue the subfolders, so only the first
            // usable group in each folder makes it.
            if (firstGroupWithMasks) {
                firstGroupWithMasks = false;
                if (!listWith(u"*.*", true))
                    continue; // the folder cannot be opened
            }
            for (CUString& mask : *group->masks) {
                // An empty mask ends the list; masks behind it are not used.
                if (mask.IsEmpty())
                    break;
                if (Exists(mask, true)) {
                    // the mask names one object
                    std::u16string key(mask.Buffer, mask.GetLengthInChars());
                    if (!visited.insert(key).second)
                        continue;
                    CUString nt;
                    BuildNtPath(mask, nt);
                    UNICODE_STRING name = detail::View(nt);
                    FILE_BASIC_INFORMATION info {};
                    NtQueryAttributesFile(&name, &info);
                    HANDLE file = nullptr;
                    IO_STATUS_BLOCK iosb {};
                    uint32_t access = (info.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED)
                        ? (SYNCHRONIZE | FILE_READ_DATA)
                        : (SYNCHRONIZE | FILE_READ_ATTRIBUTES);
                    NTSTATUS s = NtOpenFile(
                        &file, access, &name, &iosb, 0, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE);
                    if (s == STATUS_SHARING_VIOLATION)
                        s = QueryOpenHandles(&file, &name, FILE_READ_ATTRIBUTES, true);
                    // A named object that cannot be opened is left out and the walk goes on,
                    // whereas a failing file in a listing ends its pass.
                    if (s != STATUS_SUCCESS)
                        continue;
                    // only a file on this volume
                    uint32_t serial = 0;
                    {
                        uint32_t capacity = kInfoStart;
                        std::vector<uint8_t> vi(capacity);
                        NTSTATUS q;
                        // The buffer address is taken anew in each round, because the resize may
                        // have moved it.
                        while ((q = NtQueryVolumeInformationFile(
                                    file, &iosb, vi.data(), capacity, FileFsVolumeInformation))
                            == STATUS_BUFFER_OVERFLOW) {
                            capacity *= 2;
                            vi.resize(capacity);
                        }
                        if (q == STATUS_SUCCESS)
                            serial = reinterpret_cast<FILE_FS_VOLUME_INFORMATION*>(vi.data())->VolumeSerialNumber;
                    }
                    // A mask can name a path on another volume, whose cluster numbers would mean
                    // nothing here. The serial number 0 is unknown and matches nothing.
                    bool onThisVolume = serialNumber != 0 && serial == serialNumber;
                    if (onThisVolume)
                        FileRuns(file, clusterSize, runBuffer, kListBufferSize, *group->runs);
                    NtClose(file);
                    continue;
                }
                if (!listWith(mask.Buffer, false) || w.failed)
                    break;
            }
        }
    }
    std::free(buffer);
    std::free(runBuffer);
    if (result != STATUS_SUCCESS)
        return result;
    // Runs of all folders must be in before sorting, since files from different folders can lie
    // next to each other on the volume.
    for (CSearchResult* group : groups)
        if (group && group->runs)
            SortAndMergeRuns(*group->runs);
    // Files and folders that were passed over may have left an error record, which does not belong
    // to a walk that succeeded.
    basement::CErrorInformation::GetInstance().Reset();
    return STATUS_SUCCESS;
}

} // namespace windows_system
