#pragma once
// Installing a staged update. The wizard stages the update's files in a folder beside the
// program's files ("Update.neu", listed in its "Update.lst") and restarts the program with
// "--apply-update <staging> <pid>". That run waits for the old process to end, moves every
// listed file into the program folder by rename and keeps each file it replaced in
// "Update.alt" (with a journal), then starts the new program and waits until that one
// confirms its start (updateAbschliessen drops the kept files). A failure on the way, or a
// new program that cannot be started or ends before confirming, puts the old files back
// (updateZuruecknehmen) and starts the old program again.
#include <QString>
#include <QStringList>

#include <chrono>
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

// How long the apply run waits for the old process to end and for the new one to confirm.
struct AnwendenFristen
{
    std::chrono::milliseconds altesEnde { 30000 };
    std::chrono::milliseconds bestaetigung { 120000 };
};

// The "--apply-update <staging> [<pid>]" run: nullopt when args do not ask for it;
// otherwise its exit code (0 installed and started, 1 the old files are back, 2 refused).
// starten starts the program and returns its process id, 0 when it could not be started.
// A new program still running unconfirmed when the time is up keeps the update.
std::optional<int> updateAnwendenBefehl(const QStringList& args, const QString& programmOrdner,
    const std::function<qint64()>& starten, const AnwendenFristen& fristen = {});

} // namespace update
