#pragma once
// The restore of an archive without its window: which entries a choice selects, unpacking
// them, restoring the databases and copying the file groups back into the installation.
#include "tools/common/uBackupArchive.h"
#include "tools/common/uLaufAnzeige.h"
#include "tools/common/uToolsCommon.h"

#include <QString>
#include <QStringList>

namespace pellwick {

// What the user ticked. Client database 0 is "Mandant1", 1 is "Mandant2".
struct TAuswahl
{
    bool mandant[2] = { false, false };
    bool vorlagen[2] = { false, false };
    bool einstellungen = false;
    bool dokumente = false;
    bool archiv = false;
};

// The entries a choice selects, per group.
struct TSelektion
{
    QStringList vorlagen, einstellungen, dokumente, archiv, datenbanken;

    qsizetype summe() const
    {
        return vorlagen.size() + einstellungen.size() + dokumente.size() + archiv.size() + datenbanken.size();
    }
    // the file groups to restore (databases not counted)
    int gruppen() const
    {
        return int(!vorlagen.isEmpty()) + int(!einstellungen.isEmpty()) + int(!dokumente.isEmpty())
            + int(!archiv.isEmpty());
    }
};

// Assigns the archive's entries (named with "\") to the groups the choice selects.
TSelektion Auswaehlen(const QStringList& names, const tools::TArchivOrdner& folders, const TAuswahl& choice);

// The installation that receives a restore: the program's own settings file with its folders
// and client databases. Every target of a restore lies in the installation: a folder the
// settings file does not name is the business program's default folder in the program
// folder, and a client database the installation lacks becomes a new database in its data
// folder. Nothing the archived settings file names is ever written to.
struct TZiel
{
    QString PathReports, PathDocuments, PathArchive;
    QString SettingsFolder;
    QString DataFolder; // where new client databases go: P + "Datenbanken"
    QList<tools::TINIEntry> entries; // the installation's client databases
};
TZiel ZielDerInstallation(tools::TToolsCommon& installation);

class TWiederherstellungsLauf
{
public:
    // archived: the tool state read from the archived settings file (folders and the entries
    // of clients 0 and 1); ziel: the installation that receives the files.
    TWiederherstellungsLauf(tools::TToolsCommon& archived, TZiel ziel, tools::TLaufAnzeige anzeige = {});

    // Steps 1 to 3 into the run log of archived; false when unpacking failed.
    bool Ausfuehren(const QString& archive, const QString& temp, const TSelektion& selection);

    // Copies source below destination; each file that cannot be copied is logged and counted.
    void Win32CopyDirectory(const QString& source, const QString& destination);

    // Registers the restored databases the installation did not know (new ones in its data
    // folder) in the program's settings file: DBName from the settings file unpacked into
    // folder, the database as a local one at its new place. Sections that have a DBName stay
    // as they are.
    static void MandantenEintragen(
        const tools::TToolsCommon& tools, const QString& folder, const QList<tools::TINIEntry>& restored);

    // The entry a database of client number is restored to: the installation's own one, else
    // a new local database in the installation's data folder, named like the archived one
    // where that name is free (FIRMA.FDB, FIRMA-2.FDB, ...).
    tools::TINIEntry ZielEintrag(int number) const;

private:
    bool stelleDatenbankWiederHer(const QString& backupFile, const tools::TINIEntry& entry);

    tools::TToolsCommon& tools_;
    TZiel ziel_;
    tools::TLaufAnzeige anzeige_;
};

} // namespace pellwick
