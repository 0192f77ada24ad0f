/*
 * Keeps the letters in a small text file and parses it afresh for every query, so nothing is
 * cached between calls. Queries go through Read to ReadFile and ParseLine without taking the lock.
 * Changes pass a callback to Update, which locks, reads, runs the callback and writes the lines
 * back if they differ. HeldByOther is the shared test of whether a letter may be handed out.
 */
#include "platform/native/LetterTable.h"

#include "platform/native/StatusFromErrno.h"
#include "platform/rtl/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace native {

namespace {

constexpr const char* kFileName = "letters.tab";
constexpr const char* kLockName = "letters.lock";
constexpr const char* kTransient = "transient";

// Accepts capitals only, so callers pass a letter through Upper first; a table line that starts
// with a small letter is rejected.
bool IsLetter(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// For the line "E:", tab, "VDISK=3", tab, "transient", rest starts at VDISK, its tab is at index
// 7, and the identity is the 7 characters before it. The minimum of 4 is letter, colon, tab and
// one character of identity.
bool ParseLine(const std::string& line, LetterEntry& e)
{
    if (line.size() < 4 || !IsLetter(static_cast<unsigned char>(line[0])) || line[1] != ':' || line[2] != '\t')
        return false;
    std::string rest = line.substr(3);
    e = LetterEntry {};
    e.letter = static_cast<char16_t>(line[0]);
    auto tab = rest.find('\t');
    // Without a second tab, tab is npos and substr takes the whole rest as the identity.
    e.identity = rest.substr(0, tab);
    if (tab != std::string::npos) {
        if (rest.substr(tab + 1) != kTransient)
            return false;
        e.transient = true;
    }
    return !e.identity.empty() && e.identity.find_first_of(" \r\n") == std::string::npos;
}

NTSTATUS ReadFile(const std::string& path, std::vector<LetterEntry>& entries)
{
    entries.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file counts as success with no entries, so the first change can start from an
    // empty table.
    if (fd < 0)
        return errno == ENOENT ? STATUS_SUCCESS : StatusFromErrno(errno);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may overwrite errno, so it is kept first.
            int err = errno;
            close(fd);
            return StatusFromErrno(err);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        LetterEntry e;
        // A skipped line is not kept in entries, so the next change that rewrites the file drops
        // it.
        if (!ParseLine(line, e))
            continue;
        // one line per letter: a later line for the same letter replaces an earlier one
        auto same
            = std::find_if(entries.begin(), entries.end(), [&](const LetterEntry& x) { return x.letter == e.letter; });
        if (same != entries.end())
            *same = e;
        else
            entries.push_back(e);
    }
    std::sort(
        entries.begin(), entries.end(), [](const LetterEntry& a, const LetterEntry& b) { return a.letter < b.letter; });
    return STATUS_SUCCESS;
}

// Writes the lines to a new file beside the table and renames it over the table.
NTSTATUS WriteFile(const std::string& folder, const std::vector<LetterEntry>& entries)
{
    std::ostringstream text;
    for (const auto& e : entries) {
        text << static_cast<char>(e.letter) << ":\t" << e.identity;
        if (e.transient)
            text << '\t' << kTransient;
        text << '\n';
    }
    const std::string data = text.str();
    if (const int err = rtl::ReplaceFile(folder + "/" + kFileName, data, 0644))
        return StatusFromErrno(err);
    return STATUS_SUCCESS;
}

// A present volume other than identity that holds the letter, or a letter the mount service
// holds now (a transient line): that one is given once and stays its until it is released.
bool HeldByOther(const std::vector<LetterEntry>& entries, char16_t letter, const std::string& identity,
    const PresentVolumes& present)
{
    // If E names UUID=a and another identity asks for it, the answer is true when UUID=a is
    // present or the line is transient, and false when UUID=a is absent and the line is permanent.
    // A line of the asking identity itself does not block it.
    for (const auto& e : entries)
        if (e.letter == letter && e.identity != identity && (e.transient || present.count(e.identity)))
            return true;
    return false;
}

} // namespace

LetterTable::LetterTable(std::string folder)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder))
{
}

std::string LetterTable::DefaultFolder()
{
    const char* dir = std::getenv("HALVARD_STATE_DIR");
    // A variable that is set but empty counts as unset.
    return dir && *dir ? std::string(dir) : std::string("/var/lib/halvard");
}

std::string LetterTable::FilePath() const
{
    return folder_ + "/" + kFileName;
}

NTSTATUS LetterTable::Read(std::vector<LetterEntry>& entries) const
{
    return ReadFile(FilePath(), entries);
}

char16_t LetterTable::LetterOf(const std::string& identity) const
{
    std::vector<LetterEntry> entries;
    if (Read(entries) != STATUS_SUCCESS)
        return 0;
    // Entries are in letter order, so if several lines name the identity, the lowest letter is
    // returned.
    for (const auto& e : entries)
        if (e.identity == identity)
            return e.letter;
    return 0;
}

std::string LetterTable::IdentityOf(char16_t letter) const
{
    std::vector<LetterEntry> entries;
    letter = Upper(letter);
    if (Read(entries) != STATUS_SUCCESS)
        return {};
    for (const auto& e : entries)
        if (e.letter == letter)
            return e.identity;
    return {};
}

std::u16string LetterTable::FreeLetters(const PresentVolumes& present) const
{
    std::vector<LetterEntry> entries;
    Read(entries);
    std::u16string free;
    // ParseLine lets no empty identity through, so passing an empty one means no line counts as
    // the asker's own.
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        if (!HeldByOther(entries, c, std::string(), present))
            free.push_back(c);
    return free;
}

// The lock sits on its own file because the table is replaced by a rename: a lock on the table
// would stay with the old file while another process opened and locked the new one.
NTSTATUS LetterTable::Update(const std::function<NTSTATUS(std::vector<LetterEntry>&)>& change)
{
    std::error_code ec;
    // The error is not examined here; if the folder is still missing, opening the lock file fails
    // and that status is returned.
    std::filesystem::create_directories(folder_, ec);
    const std::string lockPath = folder_ + "/" + kLockName;
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return StatusFromErrno(errno);
    // flock waits until the other holder is done; a signal can interrupt the wait, which is then
    // resumed.
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int err = errno;
            close(lock);
            return StatusFromErrno(err);
        }
    }
    std::vector<LetterEntry> entries;
    NTSTATUS s = ReadFile(FilePath(), entries);
    const std::vector<LetterEntry> before = entries;
    if (s == STATUS_SUCCESS)
        s = change(entries);
    // A callback that fails, or leaves the lines as they were, causes no write. The comparison
    // depends on order and runs before the sort, so erasing a line and appending it again can
    // count as a change.
    if (s == STATUS_SUCCESS && entries != before) {
        std::sort(entries.begin(), entries.end(),
            [](const LetterEntry& a, const LetterEntry& b) { return a.letter < b.letter; });
        s = WriteFile(folder_, entries);
    }
    close(lock); // releases the lock
    return s;
}

NTSTATUS LetterTable::Assign(
    char16_t letter, const std::string& identity, const PresentVolumes& present, bool transient)
{
    letter = Upper(letter);
    // Tabs and line ends separate fields and lines in the file, so an identity containing one
    // could not be read back.
    if (!IsLetter(letter) || identity.empty() || identity.find_first_of("\t\r\n") != std::string::npos)
        return STATUS_INVALID_PARAMETER;
    return Update([&](std::vector<LetterEntry>& entries) {
        if (HeldByOther(entries, letter, identity, present))
            return STATUS_OBJECT_NAME_COLLISION;
        // Keeps one letter per identity and one identity per letter. With E for VDISK=3 and F for
        // an absent UUID=a, giving F to VDISK=3 erases both lines and leaves only F for VDISK=3.
        std::erase_if(entries, [&](const LetterEntry& e) { return e.letter == letter || e.identity == identity; });
        entries.push_back({ letter, identity, transient });
        return STATUS_SUCCESS;
    });
}

NTSTATUS LetterTable::Remove(char16_t letter)
{
    letter = Upper(letter);
    return Update([&](std::vector<LetterEntry>& entries) {
        // Erasing nothing returns a failure, so Update skips the write. A character outside A..Z
        // also ends here, since no line matches it.
        return std::erase_if(entries, [&](const LetterEntry& e) { return e.letter == letter; }) != 0
            ? STATUS_SUCCESS
            : STATUS_OBJECT_NAME_NOT_FOUND;
    });
}

// Looking up and choosing happen in one Update call, under the lock, so two processes meeting new
// volumes at once cannot pick the same letter.
char16_t LetterTable::LetterOnFirstSight(
    const std::string& identity, bool mounted, bool mountedAtRoot, const PresentVolumes& present)
{
    char16_t given = 0;
    NTSTATUS s = Update([&](std::vector<LetterEntry>& entries) {
        // A known identity keeps its letter whether mounted or not, and the file is not rewritten.
        for (const auto& e : entries)
            if (e.identity == identity) {
                given = e.letter;
                return STATUS_SUCCESS;
            }
        if (!mounted && !mountedAtRoot)
            return STATUS_SUCCESS;
        // the root volume gets C; another mounted volume (or the root one when a present
        // volume holds C) the lowest letter from D that no present volume holds
        if (mountedAtRoot && !HeldByOther(entries, u'C', identity, present))
            given = u'C';
        // Does not run when C was given. If D is transient and E belongs to an absent volume, E is
        // chosen.
        for (char16_t c = u'D'; c <= u'Z' && !given; ++c)
            if (!HeldByOther(entries, c, identity, present))
                given = c;
        // With D to Z all held the result is 0; A and B are not handed out here.
        if (!given)
            return STATUS_SUCCESS;
        // Only an absent volume's line can still hold this letter, and that volume loses it.
        std::erase_if(entries, [&](const LetterEntry& e) { return e.letter == given; });
        entries.push_back({ given, identity, false });
        return STATUS_SUCCESS;
    });
    // given is set before the file is written, so a failed write must return 0 rather than a
    // letter the table lacks.
    return s == STATUS_SUCCESS ? given : 0;
}

NTSTATUS LetterTable::DropTransient()
{
    return Update([](std::vector<LetterEntry>& entries) {
        std::erase_if(entries, [](const LetterEntry& e) { return e.transient; });
        return STATUS_SUCCESS;
    });
}

} // namespace native
