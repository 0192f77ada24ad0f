#pragma once
// Installing a staged update. The wizard stages the update's files in a folder beside the
// program's files ("Update.neu", listed in its "Update.lst") and restarts the program with
// "--apply-update <staging>". That run waits for the old process to end, moves every listed
// file into the program folder by rename and keeps each file it replaced in "Update.alt"
// (with a journal), then starts the program again. Any failure puts everything back. The
// kept files are dropped by the next start that gets going (updateAbschliessen); a new
// program that cannot be started puts them back (updateZuruecknehmen).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace update {

inline constexpr const char* StagingOrdnerName = "Update.neu";
inline constexpr const char* SicherungOrdnerName = "Update.alt";
inline constexpr const char* ListenDateiName = "Update.lst";
inline constexpr const char* AnwendenSchalter = "--apply-update";

// Writes the staging folder's list of files (relative paths). False on a write error.
bool stagingListeSchreiben(const QString& staging, const QStringList& dateien);

// Moves the listed files of staging into programmOrdner, keeping the replaced ones. False
// with the reason when a listed path is unsafe, a staged file is missing or a rename fails;
// the program folder is then as it was. On success the staging folder is removed.
bool installieren(const QString& staging, const QString& programmOrdner, QString& fehler);
// Puts back what the last installieren replaced and removes what it added. False when the
// journal is missing or a file cannot be moved back.
bool updateZuruecknehmen(const QString& programmOrdner);
// Drops the kept files of a successful update (the new start got going).
void updateAbschliessen(const QString& programmOrdner);

// The "--apply-update <staging> [<pid>]" run: nullopt when args do not ask for it;
// otherwise its exit code. warteAuf: the old process (0: none); starten starts the program
// again and returns false when it could not, which puts the old files back.
std::optional<int> updateAnwendenBefehl(
    const QStringList& args, const QString& programmOrdner, const std::function<bool()>& starten);

} // namespace update
