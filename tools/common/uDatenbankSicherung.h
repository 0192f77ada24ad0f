#pragma once
// Backing up and restoring one client database through the database backup utility, the same
// in every run of both tools.
#include "tools/common/uToolsCommon.h"

namespace tools {

// Asks the server under which file name it holds the entry's database, stores it as the entry's
// DatabaseCompletePath and in the program's settings file. A database held open elsewhere
// (fb::isc::io_error) counts as reachable and changes nothing. false when it cannot be reached;
// the utility's failure flag and output text then say so.
bool DatenbankPfadErmitteln(TToolsCommon& tools, TINIEntry& entry);

// Backs the database up into folder + its backup file name, which backupFile receives (an
// older file of that name is deleted first). On failure no file is left behind. Returns
// whether it succeeded.
bool SichereDatenbank(TToolsCommon& tools, TINIEntry& entry, const QString& folder, QString* backupFile = nullptr);

// Restores the database from backupFile. A database on this machine is first restored into a
// new file beside it and replaces the old file only once it is complete; the old database stays
// as it was when the restore fails. Returns whether it succeeded.
bool StelleDatenbankWiederHer(TToolsCommon& tools, const TINIEntry& entry, const QString& backupFile);

} // namespace tools
