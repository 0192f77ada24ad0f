/*
 * Lists an open folder as FILE_BOTH_DIR_INFORMATION records. The first call, or a restart, reads
 * the whole folder, from the host with readdir or from the reader of a volume, filters the names
 * through the wildcard matcher and keeps a sorted snapshot in the FileObject. Later calls copy
 * records from that snapshot and move listingIndex on, so a pattern passed to them has no effect
 * and files created meanwhile do not show. A caller repeats the call until it gets
 * STATUS_NO_MORE_FILES.
 */
#include "platform/native/NtFileInternal.h"
#include "platform/native/StatusFromErrno.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>

namespace native {

using namespace detail;

// Folds one UTF-16 unit by the rules of the current C locale, so which letters beyond ASCII
// compare equal depends on that locale.
static char16_t Upper(char16_t c)
{
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

// Matches e from p on against n from i on; both must be used up together. A wildcard of variable
// length tries each length, shortest first, and recurses on the rest.
static bool Match(const std::u16string& e, size_t p, const std::u16string& n, size_t i)
{
    while (p < e.size()) {
        char16_t c = e[p];
        switch (c) {
        case u'*':
            // k reaches n.size() itself, so the star can take nothing or the whole rest: "*"
            // matches the empty name too.
            for (size_t k = i; k <= n.size(); ++k)
                if (Match(e, p + 1, n, k))
                    return true;
            return false;
        case u'<': { // any characters up to the last dot of the name
            size_t lastDot = n.rfind(u'.');
            // For "<.txt" and "a.b.txt" the last dot is at 3, so '<' may take up to "a.b", which
            // leaves ".txt" to match. Without a dot at or after i it may run to the end.
            size_t limit = (lastDot != std::u16string::npos && lastDot >= i) ? lastDot : n.size();
            for (size_t k = i; k <= limit; ++k)
                if (Match(e, p + 1, n, k))
                    return true;
            return false;
        }
        case u'?':
            // Unlike '>', this needs a real character: "a?" refuses "a", "a>" accepts it.
            if (i >= n.size())
                return false;
            ++i, ++p;
            break;
        case u'>': // one character, or nothing at a dot or at the end
            if (i < n.size() && n[i] != u'.')
                ++i;
            ++p;
            break;
        case u'"': // a dot, or nothing at the end
            // So a pattern of a, then this wildcard, accepts both "a" and "a.", but not "ab".
            if (i < n.size() && n[i] == u'.')
                ++i;
            else if (i < n.size())
                return false;
            ++p;
            break;
        default:
            if (i >= n.size() || Upper(n[i]) != Upper(c))
                return false;
            ++i, ++p;
        }
    }
    return i == n.size();
}

bool IsNameInExpression(const std::u16string& expression, const std::u16string& name)
{
    return Match(expression, 0, name, 0);
}

NTSTATUS NtQueryDirectoryFile(HANDLE h, IO_STATUS_BLOCK* iosb, void* buffer, uint32_t length, uint32_t cls,
    bool returnSingleEntry, const UNICODE_STRING* pattern, bool restartScan)
{
    FileObject* f = AsFile(h);
    if (!f)
        return STATUS_INVALID_HANDLE;
    if (!f->isDir)
        return STATUS_INVALID_PARAMETER;
    if (cls != FileBothDirectoryInformation || !buffer)
        return STATUS_INVALID_PARAMETER;
    bool first = !f->listingStarted || restartScan;
    if (first) {
        f->listing.clear();
        f->listingIndex = 0;
        f->listingStarted = true;
        std::u16string expr = pattern && pattern->Buffer ? FromCounted(pattern) : u"*";
        if (f->inner) {
            std::vector<fs::InnerEntry> entries;
            NTSTATUS ls = f->inner->List(f->innerPath, entries);
            if (ls != STATUS_SUCCESS)
                return ls;
            for (auto& e : entries) {
                if (!IsNameInExpression(expr, e.name))
                    continue;
                DirEntry de;
                // The reader gives no times or block counts, so these stay zero and the record
                // shows 1970 for each time. The write bit in the made-up mode keeps AttributesOf
                // from reporting read-only.
                std::memset(&de.st, 0, sizeof de.st);
                de.st.st_mode = e.directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
                de.st.st_size = static_cast<off_t>(e.size);
                de.name = e.name;
                f->listing.push_back(std::move(de));
            }
        }
        if (!f->inner) {
            // closedir closes the descriptor it was given, so the stream gets a duplicate and the
            // handle's own stays open.
            int dfd = dup(f->fd);
            DIR* d = dfd >= 0 ? fdopendir(dfd) : nullptr;
            if (!d) {
                if (dfd >= 0)
                    close(dfd);
                return StatusFromErrno(errno);
            }
            // The duplicate shares its read position with f->fd; without the rewind a restart
            // would begin where the last scan ended.
            rewinddir(d);
            while (dirent* e = readdir(d)) {
                std::u16string name = rtl::utf16FromUtf8(e->d_name);
                if (!IsNameInExpression(expr, name))
                    continue;
                DirEntry de;
                de.name = name;
                // An entry deleted since readdir is left out. Symbolic links are described
                // themselves, not their targets.
                if (fstatat(f->fd, e->d_name, &de.st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                f->listing.push_back(std::move(de));
            }
            closedir(d);
        }
        // "." and ".." first, then by name, as a stable order
        std::sort(
            f->listing.begin(), f->listing.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        // Only the scan that builds the snapshot answers this; a further call without restart gets
        // STATUS_NO_MORE_FILES.
        if (f->listing.empty())
            return Complete(iosb, STATUS_NO_SUCH_FILE);
    }
    if (f->listingIndex >= f->listing.size())
        return Complete(iosb, STATUS_NO_MORE_FILES);
    auto* base = static_cast<uint8_t*>(buffer);
    size_t used = 0;
    FILE_BOTH_DIR_INFORMATION* previous = nullptr;
    const size_t fixed = offsetof(FILE_BOTH_DIR_INFORMATION, FileName);
    while (f->listingIndex < f->listing.size()) {
        const DirEntry& e = f->listing[f->listingIndex];
        size_t need = fixed + e.name.size() * 2;
        // Each record starts on a multiple of 8: after 106 used bytes the next one starts at 112.
        size_t aligned = (used + 7) & ~size_t(7);
        if (aligned + need > length) {
            // Not even one record fits: listingIndex has not moved, so a retry with a larger
            // buffer gets the same entry.
            if (!previous)
                return Complete(iosb, STATUS_BUFFER_OVERFLOW);
            break;
        }
        auto* entry = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(base + aligned);
        // Zeroing leaves NextEntryOffset 0 in the last record, which ends the chain, and reports
        // no short name.
        std::memset(entry, 0, fixed);
        if (previous)
            previous->NextEntryOffset
                = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(entry) - reinterpret_cast<uint8_t*>(previous));
        entry->FileIndex = static_cast<uint32_t>(f->listingIndex);
        entry->CreationTime = NtTime(e.st.st_ctim);
        entry->LastAccessTime = NtTime(e.st.st_atim);
        entry->LastWriteTime = NtTime(e.st.st_mtim);
        entry->ChangeTime = NtTime(e.st.st_ctim);
        entry->EndOfFile = S_ISDIR(e.st.st_mode) ? 0 : e.st.st_size;
        entry->AllocationSize = static_cast<int64_t>(e.st.st_blocks) * 512;
        // Without a descriptor the compressed and encrypted bits are not looked up for listed
        // entries.
        entry->FileAttributes = AttributesOf(e.st, -1);
        entry->FileNameLength = static_cast<uint32_t>(e.name.size() * 2);
        std::memcpy(reinterpret_cast<uint8_t*>(entry) + fixed, e.name.data(), e.name.size() * 2);
        previous = entry;
        used = aligned + need;
        ++f->listingIndex;
        if (returnSingleEntry)
            break;
    }
    return Complete(iosb, STATUS_SUCCESS, used);
}

} // namespace native
