#pragma once
// Creation of a new client database file of the program's schema version on the
// embedded engine: an empty database (SQL dialect 1, character set ISO8859_1), the base
// schema of version 2.00.000.0 and the whole chain of schema steps up to "6.00.000", run
// by the schema-update driver without questions. Optionally the sample data.
#include <QString>

#include <functional>

namespace fb {
class Connection;
}

namespace dbadmin {

class UpdateKette;

// the rows of the installation's base database, in the folder "sql" beside the base script
inline constexpr const char* GrunddatenSkript = "base_2_00_000_0_rows.sql";

struct AnlegenOptionen
{
    QString pfad; // the new database file; must not exist
    QString programmOrdner; // folder holding "sql/" and "SKR/" (empty: the program folder)
    const UpdateKette* kette = nullptr; // empty: the program's chain
    // the finished database syncs each page write; false for databases that may be lost
    // (tests), which then are faster to use
    bool forcedWrites = true;
    bool muster = false; // also the sample data (default user, customers, articles, documents)
    // the rows an installation's base database brings before the first step (none entries,
    // countries, payment states, user groups, dunning texts; sql/base_2_00_000_0_rows.sql)
    bool grunddaten = true;
    QString musterKennwort; // first password of the sample user (empty: the default)
    bool benutzer = false; // without sample data: only the default user
    bool behaltenBeiFehler = false; // keep the file of a failed run (to look into it)
    QString bis; // create: stop after this version of the chain (empty: the program's)
    // the status line of each step ("Updates durchführen für Version: ..."); empty: none
    std::function<void(const QString&)> statusMeldung;
    // update: a backup through the server's services before the first step, restored
    // when a step fails; it goes into sicherungsOrdner (empty: beside the database)
    bool sicherung = true;
    QString sicherungsOrdner;
};

struct AnlegenErgebnis
{
    bool ok = false;
    QString version; // option 17 after the run
    QString fehler; // what went wrong (empty when ok)
    bool bereitsAktuell = false; // update: the database had the program's version already
    QString sicherungsDatei; // update: the backup taken (empty: none)
    bool wiederhergestellt = false; // update: the backup was restored after a failure
};

// Never overwrites an existing file. On failure the half-made file is removed.
AnlegenErgebnis KundenDatenbankAnlegen(const AnlegenOptionen& o);

// Brings an existing database file (embedded) through the chain of schema steps to the
// program's version, without questions. Unless o.sicherung is off it backs the database
// up first and, when a step fails, restores the backup into a new file, opens it and
// only then puts it in the place of the failed one. A step that was cut off (a killed
// process, a full disk) goes on where it stopped on the next run. o.pfad names the
// file; the sample option is not used.
AnlegenErgebnis KundenDatenbankAktualisieren(const AnlegenOptionen& o);

// Rebuilds the database file by a backup and a restore into a new file, which takes its
// place once it opens with the same version: the engine writes all its structures anew
// (pages of a table whose creation was cut off are gone). sicherung: a backup of the
// database as it is now, or empty to take one beside it for the rebuild only. Throws
// when it fails; the database is then as it was.
void DatenbankNeuAufbauen(const QString& pfad, const QString& sicherung = {});

// The calendar tables the start page and the charts read: SYS_MONTHS with the twelve
// months (German long and short names) and SYS_YEARS with the calendar years from
// ErstesKalenderJahr to LetztesKalenderJahr. Only missing rows are added; rows that are
// there (names a firm changed) stay as they are. Commits.
inline constexpr int ErstesKalenderJahr = 1990;
inline constexpr int LetztesKalenderJahr = 2099;
void KalenderTabellenFuellen(fb::Connection& c);

// the schema version stored in a database file (option 17), empty when none
QString DatenbankVersion(const QString& pfad);

} // namespace dbadmin
