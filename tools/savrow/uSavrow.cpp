#include "tools/savrow/uSavrow.h"

#include "tools/common/uBackupArchive.h"
#include "tools/common/uDatenbankSicherung.h"

#include <QDir>

namespace savrow {

int UpdateBackupExecute(tools::TToolsCommon& tools, int number)
{
    if (number < 0 || number > 9)
        return 1;
    tools.LadeGrafiken();
    tools.ReadINIEntries(number);
    tools.unattended = true;
    if (tools.entries.isEmpty())
        return 1;
    tools::TINIEntry entry = tools.entries.first();
    const QString folder = tools::UpdateSicherungsOrdner(tools.ProgramFolder());
    const bool created = !QDir(folder).exists();
    if (!QDir().mkpath(folder))
        return 1;
    const bool ok = tools::SichereDatenbank(tools, entry, folder);
    if (!ok && created)
        QDir().rmdir(folder);
    return ok ? 0 : 1;
}

} // namespace savrow
