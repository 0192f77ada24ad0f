#pragma once
// The drive-letter table: which volume identity each letter names. A letter does not
// decide where a volume is mounted; it follows the volume wherever it appears.
//
// The table is the file letters.tab in the state folder (HALVARD_STATE_DIR, else
// /var/lib/halvard), one line per letter: "E:<TAB>PARTUUID=1234abcd-02", optionally
// followed by "<TAB>transient" for letters that end with the service that made them.
// Every change reads, edits and replaces the file under an exclusive lock on a lock file
// beside it, so two processes never lose each other's changes and a reader never sees a
// half-written table.
#include "platform/native/NtTypes.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace native {

struct LetterEntry
{
    char16_t letter = 0; // 'A'..'Z'
    std::string identity; // "PARTUUID=...", "UUID=...", "VDISK=3", "DEV=8:1"
    bool transient = false;
    bool operator==(const LetterEntry&) const = default;
};

// The volume identities present now (enumerated); a letter of an absent volume stays in
// the table and returns with its volume unless a present volume takes the letter.
using PresentVolumes = std::set<std::string>;

class LetterTable
{
public:
    // folder empty: the state folder of the environment
    explicit LetterTable(std::string folder = {});

    // HALVARD_STATE_DIR, else /var/lib/halvard
    static std::string DefaultFolder();
    const std::string& Folder() const { return folder_; }
    std::string FilePath() const;

    // The lines of the table in letter order; an absent file is an empty table, lines
    // that are not "<letter>:<TAB><identity>[<TAB>transient]" are passed over.
    NTSTATUS Read(std::vector<LetterEntry>& entries) const;

    // The letter an identity holds; 0 when none (or the table cannot be read).
    char16_t LetterOf(const std::string& identity) const;
    // The identity a letter names; empty when none.
    std::string IdentityOf(char16_t letter) const;

    // The letters A..Z that no present volume holds, in order. A transient letter counts as
    // held whether its volume is listed as present or not: the mount service gave it.
    std::u16string FreeLetters(const PresentVolumes& present) const;

    // Gives the letter to the identity: STATUS_OBJECT_NAME_COLLISION when another present
    // volume or the mount service (a transient line) holds it, STATUS_INVALID_PARAMETER for a letter outside A..Z or an
    // empty identity. The identity's earlier letter and an absent volume's line for this letter are dropped.
    NTSTATUS Assign(
        char16_t letter, const std::string& identity, const PresentVolumes& present, bool transient = false);

    // Removes the letter; STATUS_OBJECT_NAME_NOT_FOUND when no line holds it.
    NTSTATUS Remove(char16_t letter);

    // A volume an enumeration sees: its letter when it has one; otherwise the volume
    // mounted at "/" gets C and any other mounted volume the lowest free letter from D
    // (free: held by no present volume and not by the mount service, so it may take an
    // absent volume's letter). An
    // unmounted volume gets none (0). The letter given is written to the table.
    char16_t LetterOnFirstSight(
        const std::string& identity, bool mounted, bool mountedAtRoot, const PresentVolumes& present);

    // Drops the transient lines (the service released its disks or started again).
    NTSTATUS DropTransient();

private:
    // Reads, lets change edit the lines, and replaces the file, all under the lock.
    NTSTATUS Update(const std::function<NTSTATUS(std::vector<LetterEntry>&)>& change);

    std::string folder_;
};

} // namespace native
