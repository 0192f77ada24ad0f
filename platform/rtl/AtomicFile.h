#pragma once
// Replacing a file in one step: a reader sees the old content or the new one, never a part,
// and after a crash the file holds one of the two. Plain C++ over POSIX, so the registry, the
// system layer and the mount service replace their files the way the programs do.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace rtl {

// whether the new content and the folder entry are flushed to the disk before the call returns
enum class Flush { Yes, No };

// the mode to pass for a file that gets what a newly made file gets: 0666 less the umask
inline constexpr mode_t kNewFileMode = static_cast<mode_t>(-1);

// Replaces the content of the file at path (created when missing) with bytes: they go to a new
// file beside it, which gets mode (exactly, whatever the umask), is flushed and renamed over
// path; the folder is flushed after. 0 on success, else the errno of the step that failed: path
// is then unchanged and the new file is gone. A file already at path is replaced only when the
// caller may write it (else EACCES) and keeps its owner (EPERM when the caller cannot give it)
// and, where the caller may give it, its group.
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, Flush flush = Flush::Yes);

// Puts a finished file that other code wrote beside path (a library that writes to a file
// name) in place of path the same way: mode, flush, rename, the folder flushed. 0 on success,
// else the errno; path is then unchanged and the finished file stays for the caller.
int PublishFile(const std::string& finished, const std::string& path, mode_t mode, Flush flush = Flush::Yes);

// Moves a file, link or folder to the name to in the same file system in one rename, replacing
// a file there; with Flush::Yes a file is flushed before and both folders after. 0 on success,
// else the errno; nothing has moved then.
int MoveFile(const std::string& from, const std::string& to, Flush flush = Flush::Yes);

// the permission bits of the file at path, or otherwise when there is none: the mode a
// replacement keeps
mode_t ModeOf(const std::string& path, mode_t otherwise);

} // namespace rtl
