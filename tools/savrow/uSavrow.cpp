/*
 * Runs backups without a window, in two forms: one numbered database into the update folder, or
 * the folders and databases together packed into an archive. Both switch the tools object to
 * unattended before saving anything and answer 0 for success, 1 otherwise. CheckParams has to come
 * before AutomaticBackupExecute, which uses both folders as it gets them.
 */
#include "tools/savrow/uSavrow.h"

#include "tools/common/uBackupArchive.h"
#include "tools/common/uDatenbankSicherung.h"
#include "tools/common/uFO_FehlerProtokoll.h"
#include "tools/savrow/uSicherungsLauf.h"

#include <QDir>
#include <QFileInfo>

namespace savrow {

int UpdateBackupExecute(tools::TToolsCommon& tools, int number)
{
    if (number < 0 || number > 9)
        return 1;
    tools.LadeGrafiken();
    tools.ReadINIEntries(number);
    tools.unattended = true;
    // Without an entry there is nothing to save, and first() below needs a list that is not empty.
    if (tools.entries.isEmpty())
        return 1;
    tools::TINIEntry entry = tools.entries.first();
    const QString folder = tools::UpdateSicherungsOrdner(tools.ProgramFolder());
    // Noted before mkpath creates the folder, so that a failed backup takes away only a folder
    // made by this run.
    const bool created = !QDir(folder).exists();
    if (!QDir().mkpath(folder))
        return 1;
    const bool ok = tools::SichereDatenbank(tools, entry, folder);
    if (!ok && created)
        QDir().rmdir(folder);
    return ok ? 0 : 1;
}

namespace {

// an existing folder, or one that could be created
bool ordnerBereit(const QString& folder)
{
    return !folder.isEmpty() && (QFileInfo(folder).isDir() || QDir().mkpath(folder));
}

} // namespace

// *out is written only when the arguments pass, so a rejected run leaves it as it was. With "A",
// "D:/Sich", "true", "FALSE", "x" the switches become true, false and false, and the run log goes
// to "Logs" below the program folder.
bool CheckParams(const QStringList& arguments, const QString& programFolder, TAutomatikParameter* out)
{
    if (arguments.size() < 5 || !ordnerBereit(arguments.at(1)))
        return false;
    TAutomatikParameter p;
    p.folder = tools::AddBackSlash(arguments.at(1));
    auto schalter = [](const QString& s) { return s.toUpper() == QLatin1String("TRUE"); };
    p.dokumente = schalter(arguments.at(2));
    p.archiv = schalter(arguments.at(3));
    p.saveLog = schalter(arguments.at(4));
    const QString logs
        = arguments.size() > 5 ? arguments.at(5) : tools::AddBackSlash(programFolder) + QStringLiteral("Logs");
    if (!ordnerBereit(logs))
        return false;
    p.logFolder = tools::AddBackSlash(logs);
    *out = p;
    return true;
}

int AutomaticBackupExecute(tools::TToolsCommon& tools, const TAutomatikParameter& params)
{
    tools.unattended = true;
    tools.FehlerProtokollNeu();
    const QString temp = tools.CreateTempDir();
    tools.FehlerProtokollSchreibeHeader(tools.applicationName + QStringLiteral(" Backup"));
    bool erfolg = false;
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        tools.FehlerProtokollSchreibeEintrag(
            QStringLiteral("Das temporäre Verzeichnis konnte nicht erstellt werden."), true);
        tools.FehlerProtokollSchreibeEintrag(QStringLiteral("Das Backup wurde nicht ausgeführt."), false);
        // Set by hand, since no step runs here that would add to it, and the log is saved below
        // only when it is above 0.
        tools.totalErrors = 1;
    } else {
        TSicherungsAuftrag auftrag;
        auftrag.folder = params.folder;
        auftrag.dokumente = params.dokumente;
        auftrag.archiv = params.archiv;
        TSicherungsLauf lauf(tools);
        // a failed copy or database leaves the archive of the last run as it is
        if (lauf.KopiereUndSichere(auftrag, temp) == TLaufEnde::Fertig)
            lauf.Komprimiere(auftrag, temp);
        erfolg = lauf.erfolg;
    }
    if (tools.totalErrors > 0 && params.saveLog)
        tools::uFO_FehlerProtokoll::Speichern(tools.runLog, params.logFolder);
    // erfolg is still false when the copy step failed, because the archive step was then left out.
    return erfolg && tools.totalErrors == 0 ? 0 : 1;
}

} // namespace savrow
