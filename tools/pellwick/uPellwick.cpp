/*
 * Restores one database without a window: the number picks the settings entry, whose path gives
 * the backup's file name in the update folder.
 */
#include "tools/pellwick/uPellwick.h"

#include "tools/common/uBackupArchive.h"
#include "tools/common/uDatenbankSicherung.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellwick {

int UpdateRestoreExecute(tools::TToolsCommon& tools, int number)
{
    if (number < 0 || number > 9)
        return 1;
    tools.LadeGrafiken();
    tools.ReadINIEntries(number);
    tools.unattended = true;
    const QString folder = tools::UpdateSicherungsOrdner(tools.ProgramFolder());
    if (!QDir(folder).exists() || tools.entries.isEmpty())
        return 1;
    const tools::TINIEntry entry = tools.entries.first();
    const QString backup = folder + tools::SicherungsDateiName(entry.DatabaseCompletePath);
    // rmdir succeeds only on an empty directory, so other backups lying in the folder survive,
    // here as well as after a successful restore.
    if (entry.DatabaseCompletePath.isEmpty() || !QFileInfo(backup).isFile()) {
        QDir().rmdir(folder);
        return 1;
    }
    if (!tools::StelleDatenbankWiederHer(tools, entry, backup))
        return 1;
    QFile::remove(backup);
    QDir().rmdir(folder);
    return 0;
}

} // namespace pellwick
