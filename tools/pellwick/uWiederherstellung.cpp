/*
 * Sorts an archive's entries by the user's choice, then carries out the restore in three steps:
 * unpack the chosen entries into a temporary folder, restore the databases from there, and copy
 * the other file groups into the installation's folders. Auswaehlen and ZielDerInstallation
 * prepare the input, and Ausfuehren drives the rest. Two sets of settings stay apart: the target
 * supplies the destinations, while the archived one supplies names and carries the log and the
 * error counters. Step 1 must succeed before the others run, because they take their files from
 * the temporary folder.
 */
#include "tools/pellwick/uWiederherstellung.h"

#include "platform/fb/ServerFacts.h"
#include "tools/common/uDateiKopie.h"
#include "tools/common/uDatenbankSicherung.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace pellwick {

using tools::GetLastPath;
using tools::TArchivGruppe;

namespace {

// The expected size of a database against its backup file.
constexpr double kDatenbankVerhaeltnis = 1.5;

// Keeps at least one character, so a root path survives: "/data//" becomes "/data", while "/"
// stays "/".
QString ohneSchluss(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

// Sections count from 0, so number 0 is "Database 0", whereas the fallback file name in
// ZielEintrag counts from 1.
QString abschnitt(int number)
{
    return QStringLiteral("Database ") + QString::number(number);
}

} // namespace

// Goes through the names once, so each list keeps the order of the archive. Templates and
// databases are chosen per client, the other groups as a whole; an entry of an unlisted group is
// dropped.
TSelektion Auswaehlen(const QStringList& names, const tools::TArchivOrdner& folders, const TAuswahl& choice)
{
    TSelektion s;
    for (const QString& name : names) {
        const int client = tools::ArchivMandant(name);
        switch (tools::ArchivGruppe(name, folders)) {
        case TArchivGruppe::Vorlagen:
            // The sign is tested first because a negative client must not be used as an index.
            if (client >= 0 && choice.vorlagen[client])
                s.vorlagen << name;
            break;
        case TArchivGruppe::Einstellungen:
            if (choice.einstellungen)
                s.einstellungen << name;
            break;
        case TArchivGruppe::Dokumente:
            if (choice.dokumente)
                s.dokumente << name;
            break;
        case TArchivGruppe::Rechnungsarchiv:
            if (choice.archiv)
                s.archiv << name;
            break;
        case TArchivGruppe::Datenbank:
            // A name ending in a backslash is a folder entry. Step 2 treats each name in this list
            // as a backup file, so folders must stay out.
            if (client >= 0 && choice.mandant[client] && !name.endsWith(u'\\'))
                s.datenbanken << name;
            break;
        default:
            break;
        }
    }
    return s;
}

TZiel ZielDerInstallation(tools::TToolsCommon& installation)
{
    // Has to come first, since the folders and entries used below are read from the same object
    // afterwards.
    installation.ReadINIEntries();
    const QString p = installation.ProgramFolder();
    // the business program's own defaults for folders its settings file does not name
    auto ordner = [](const QString& named, const QString& standard) { return named.isEmpty() ? standard : named; };
    TZiel z;
    z.PathReports = ordner(installation.PathReports, p + QStringLiteral("Reports"));
    z.PathDocuments = ordner(installation.PathDocuments, p + QStringLiteral("Dokumente"));
    z.PathArchive = ordner(installation.PathArchive, p + QStringLiteral("Archiv"));
    z.SettingsFolder = p + QStringLiteral("Settings");
    z.DataFolder = p + QStringLiteral("Datenbanken");
    z.entries = installation.entries;
    return z;
}

TWiederherstellungsLauf::TWiederherstellungsLauf(tools::TToolsCommon& archived, TZiel ziel, tools::TLaufAnzeige anzeige)
    : tools_(archived)
    , ziel_(std::move(ziel))
    , anzeige_(std::move(anzeige))
{
}

// An entry already set up for the number wins, so the backup goes to that database's existing
// path. Otherwise a local entry with an unused path is built. Nothing is created or registered
// here, so the answer can change between calls as files appear in the data folder.
tools::TINIEntry TWiederherstellungsLauf::ZielEintrag(int number) const
{
    for (const tools::TINIEntry& e : ziel_.entries)
        if (e.number == number)
            return e;
    // a new database in the data folder, under the archived file name when it is a plain one
    QString name;
    for (const tools::TINIEntry& e : tools_.entries)
        if (e.number == number)
            name = tools::DateiNameVon(e.DatabasePath);
    // A name that is empty, starts with a dot or holds control characters gives way to a generated
    // one: number 0 yields "Mandant1.fdb".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(u'.')
        || std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        name = QStringLiteral("Mandant") + QString::number(number + 1) + QStringLiteral(".fdb");
    const QFileInfo info(name);
    // completeBaseName cuts at the last dot only, so "a.b.fdb" splits into "a.b" and ".fdb" and
    // the counter lands before the extension.
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString path = ziel_.DataFolder + u'/' + name;
    // exists() follows links and is false for a dangling one, hence the additional isSymLink. With
    // "Firma.fdb" and "Firma-2.fdb" taken, the result is "Firma-3.fdb".
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = ziel_.DataFolder + u'/' + base + u'-' + QString::number(n) + suffix;
    tools::TINIEntry e;
    e.number = number;
    e.ServerType = QStringLiteral("LOCAL");
    e.ServerIP = fb::WithServerPort(QStringLiteral("127.0.0.1"));
    e.DatabasePath = path;
    e.DatabaseCompletePath = path;
    return e;
}

void TWiederherstellungsLauf::Win32CopyDirectory(const QString& source, const QString& destination)
{
    tools::KopiereVerzeichnis(
        ohneSchluss(source), ohneSchluss(destination),
        [this](const QString& file, int errorCode) {
            tools_.FehlerProtokollSchreibeEintrag(
                QStringLiteral("Das Kopieren der Datei \"") + file + QStringLiteral("\" ist fehlgeschlagen."), true);
            tools_.FehlerProtokollSchreibeEintrag(
                QStringLiteral("(Errorcode: ") + QString::number(errorCode) + u')', false);
        },
        [this](const QString&) { anzeige_.TeilPosition(-1); });
}

// Registers restored databases with the installation. A section that already has a DBName is left
// as it is, so existing connections are not overwritten; one without a DBName in the archived
// settings is skipped.
void TWiederherstellungsLauf::MandantenEintragen(
    const tools::TToolsCommon& tools, const QString& folder, const QList<tools::TINIEntry>& restored)
{
    const QString program = tools.ProgramFolder() + tools.settingsFileName;
    // The parameter named tools does not hide the namespace here, because name lookup before "::"
    // ignores variables.
    const QString archived = tools::AddBackSlash(folder) + tools.settingsFileName;
    for (const tools::TINIEntry& e : restored) {
        const QString section = abschnitt(e.number);
        if (!ReadINI(program, section, QStringLiteral("DBName")).isEmpty())
            continue;
        const QString name = ReadINI(archived, section, QStringLiteral("DBName"));
        if (name.isEmpty())
            continue;
        WriteINI(program, section, QStringLiteral("DBName"), name);
        WriteINI(program, section, QStringLiteral("ServerType"), e.ServerType);
        WriteINI(program, section, QStringLiteral("ServerIP"), QStringLiteral("localhost"));
        WriteINI(program, section, QStringLiteral("DatabasePath"), e.DatabasePath);
        WriteINI(program, section, QStringLiteral("DatabaseCompletePath"), e.DatabaseCompletePath);
    }
}

bool TWiederherstellungsLauf::stelleDatenbankWiederHer(const QString& backupFile, const tools::TINIEntry& entry)
{
    const int number = entry.number;
    // An empty path ends the test before a restore is attempted, and is then logged like a failed
    // one.
    const bool ok = !entry.DatabasePath.isEmpty() && tools::StelleDatenbankWiederHer(tools_, entry, backupFile);
    if (!ok || tools_.gbakFailed) {
        // The flag lives in the shared tools object, so it is cleared to keep it from marking the
        // next database as failed.
        tools_.gbakFailed = false;
        tools_.FehlerProtokollSchreibeEintrag(QStringLiteral("Die Datenbank ") + tools::DateiNameVon(entry.DatabasePath)
                + QStringLiteral(" (MANDANT ") + QString::number(number)
                + QStringLiteral(") konnte nicht erzeugt werden"),
            true);
        tools_.FehlerProtokollSchreibeEintrag(u'(' + tools_.GbakFehlerText() + u')', false);
        tools_.FehlerProtokollSchreibeEintrag(QString(), false);
    }
    return ok;
}

// Returns false only when unpacking fails, before the installation has been changed. Failed
// databases or file copies are logged and the run goes on to true, so true means the run reached
// its end, not that it had no errors.
bool TWiederherstellungsLauf::Ausfuehren(const QString& archive, const QString& temp, const TSelektion& selection)
{
    tools::TToolsCommon& t = tools_;
    t.FehlerProtokollSchreibeEintrag(
        QStringLiteral("Schritt 1: Entpacken der Dateien in temporäres Verzeichnis"), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    anzeige_.TeilBereich(10001);
    anzeige_.GesamtBereich(10001);

    // step 1: the settings file and every selected entry into T
    QSet<QString> wanted;
    // Unpacked whatever the selection, because MandantenEintragen reads the archived DBName from
    // it. Names are lowercased here and in the filter below, so case does not matter.
    wanted.insert(t.settingsFileName.toLower());
    for (const QStringList* list : { &selection.vorlagen, &selection.einstellungen, &selection.dokumente,
             &selection.archiv, &selection.datenbanken })
        for (const QString& n : *list)
            wanted.insert(n.toLower());
    qint64 fileSize = 0, totalSize = 0;
    tools::TArchivFortschritt progress;
    progress.onTotal = [&](qint64 size) {
        totalSize = size;
        anzeige_.GesamtPosition(1);
    };
    progress.onFile = [&](const QString& name, qint64 size) {
        fileSize = size;
        anzeige_.TeilPosition(1);
        anzeige_.TeilText(QStringLiteral("Entpacke Datei \"") + name + QStringLiteral("\"..."));
    };
    progress.onBytes = [&](qint64 fileDone, qint64 totalDone) {
        // Maps bytes to 1 to 10001, matching the range set above: 500 of 2000 bytes gives 2501. An
        // empty file counts as complete at once, which also avoids dividing by zero.
        anzeige_.TeilPosition(fileSize == 0 ? 10001 : fileDone * 10000 / fileSize + 1);
        if (totalSize > 0)
            anzeige_.GesamtPosition(totalDone * 10000 / totalSize + 1);
        return true;
    };
    QString error;
    if (!tools::EntpackeArchiv(
            archive, temp, [&](const QString& name) { return wanted.contains(name.toLower()); }, &error, progress)) {
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("Die Dateien konnten nicht entpackt werden"), true);
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("(Fehler: ") + error + u')', false);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
        t.SchrittZusammenfassung(1, 1);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
        // The section's errors move to the total and are then zeroed, so they are not added twice.
        t.totalErrors += t.sectionErrors;
        t.sectionErrors = 0;
        return false;
    }
    anzeige_.TeilPosition(0);
    anzeige_.GesamtPosition(0);
    t.SchrittZusammenfassung(1, 0);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);

    // step 2: the databases
    QList<tools::TINIEntry> restored;
    if (selection.datenbanken.isEmpty()) {
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("Es waren keine Datenbanken ausgewählt"), false);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
    } else {
        t.sectionErrors = 0;
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("Schritt 2: Wiederherstellen der Datenbanken"), false);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
        anzeige_.GesamtBereich(selection.datenbanken.size());
        for (const QString& name : selection.datenbanken) {
            anzeige_.TeilBereich(0);
            const int number = tools::ArchivMandant(name);
            // Looked up inside the loop, since a database restored in an earlier pass may by now
            // occupy a path that was free.
            const tools::TINIEntry entry = ZielEintrag(number);
            t.gbakOutput.clear();
            anzeige_.TeilText(QStringLiteral("Erstelle Datenbank \"") + tools::DateiNameVon(entry.DatabasePath)
                + QStringLiteral("\"..."));
            // Entry names use backslashes, while the path in the temporary folder is built with
            // forward slashes.
            QString rel = name;
            rel.replace(u'\\', u'/');
            const QString backup = temp + u'/' + rel;
            // Estimates the finished size to scale the progress: a backup of 1001 bytes gives
            // 1501.5, cut to 1501.
            const auto expected
                = static_cast<qint64>(std::trunc(tools::GetFileByNameSize(backup) * kDatenbankVerhaeltnis));
            anzeige_.TeilBereich(expected);
            if (stelleDatenbankWiederHer(backup, entry))
                restored << entry;
            // Set to the full estimate whatever the outcome, so the bar ends full even when the
            // real size differs.
            anzeige_.TeilPosition(expected);
            anzeige_.GesamtPosition(-1);
        }
        const int step2 = t.sectionErrors;
        t.SchrittZusammenfassung(2, step2);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
        t.totalErrors += step2;
        t.sectionErrors = 0;
    }

    // step 3: the file groups
    anzeige_.GesamtBereich(selection.gruppen());
    // Needs the list from step 2 and the settings file still lying in the temporary folder. When
    // no database was restored the list is empty and nothing is written.
    MandantenEintragen(t, temp, restored);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.FehlerProtokollSchreibeEintrag(QStringLiteral("Schritt 3: Wiederherstellen der Dateien"), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    int step3 = 0;
    // Copies the whole top folder of a group, not its single entries, so the entries of one group
    // must share that folder. The selection still holds because step 1 unpacked only chosen
    // entries. An empty group neither logs nor advances the progress.
    auto gruppe = [&](const QStringList& entries, const QString& heading, int dashes, const QString& label,
                      const QString& stored, const QString& destination) {
        if (entries.isEmpty())
            return;
        anzeige_.TeilBereich(entries.size());
        anzeige_.TeilText(label);
        t.AbschnittBeginn(heading, dashes);
        QDir().mkpath(destination);
        Win32CopyDirectory(temp + u'/' + stored, destination);
        step3 += t.sectionErrors;
        t.AbschnittEnde();
        anzeige_.GesamtPosition(-1);
    };
    // The arguments are evaluated before gruppe can return for an empty list; value(0) then yields
    // an empty string, where at(0) would be out of range.
    gruppe(selection.vorlagen, QStringLiteral("Druckvorlagen:"), 14, QStringLiteral("Stelle Vorlagen wiederher..."),
        tools::GetFirstPath(selection.vorlagen.value(0)), ziel_.PathReports);
    gruppe(selection.einstellungen, QStringLiteral("Einstellungen:"), 14,
        QStringLiteral("Stelle Einstellungen wiederher..."), tools::GetFirstPath(selection.einstellungen.value(0)),
        ziel_.SettingsFolder);
    gruppe(selection.dokumente, QStringLiteral("Gespeicherte Dokumente:"), 23,
        QStringLiteral("Stelle Dokumente wiederher..."), tools::GetFirstPath(selection.dokumente.value(0)),
        ziel_.PathDocuments);
    gruppe(selection.archiv, QStringLiteral("Rechnungsarchiv:"), 23,
        QStringLiteral("Stelle Rechnungsarchiv wiederher..."), tools::GetFirstPath(selection.archiv.value(0)),
        ziel_.PathArchive);
    t.SchrittZusammenfassung(3, step3);
    t.FehlerProtokollSchreibeFooter();
    return true;
}

} // namespace pellwick
