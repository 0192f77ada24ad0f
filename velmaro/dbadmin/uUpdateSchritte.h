#pragma once
// The chain of schema steps: every version the schema update knows, in chain order, each
// with the routine (or script) that brings the database from the version before it to
// this one. A step runs exactly when the current version equals the version of the entry
// before it; there is no other route.
//
// The step ranges register themselves in updateKette() (uUpdateSchritte.cpp): each range
// unit offers a function that fills its entries with schrittRoutine() or skriptSchritt().
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

namespace dbadmin {

class UpdateVerarbeitung;

// runs in the update window; true when its work and its version are committed, false
// after it rolled back and showed its error
using SchrittRoutine = std::function<bool(UpdateVerarbeitung&)>;

enum class SchrittArt {
    Routine, // a step routine (or a script run in the step frame)
    NurVersion, // version-only link: the version is written on the program's transaction
};

struct UpdateSchritt
{
    QString version; // the version the step writes
    SchrittArt art = SchrittArt::Routine;
    SchrittRoutine routine; // empty for a link, or for a step whose routine is missing
};

class UpdateKette
{
public:
    // the chain with its version-only links and no routines yet
    static UpdateKette leer();

    const std::vector<UpdateSchritt>& schritte() const { return schritte_; }
    // fills the routine of the entry of that version; throws std::logic_error for a
    // version that is not in the chain
    void setze(const QString& version, SchrittRoutine routine);
    // a step whose whole work is one script of the SQL folder, run in the step frame with
    // script progress (caption "Skript wird ausgeführt...")
    void setzeSkript(const QString& version, const QString& skriptDatei);
    // a range's routines, one entry a version
    struct Eintrag
    {
        const char* version;
        SchrittRoutine routine;
    };
    void setze(std::initializer_list<Eintrag> eintraege);
    // one routine for several versions; it is handed the version it writes
    void setzeJe(
        std::initializer_list<const char*> versionen, bool (*routine)(UpdateVerarbeitung&, const QString& version));
    const UpdateSchritt* finde(const QString& version) const;

    // a chain of one's own (tests)
    explicit UpdateKette(std::vector<UpdateSchritt> schritte)
        : schritte_(std::move(schritte))
    {
    }

private:
    std::vector<UpdateSchritt> schritte_;
};

// the program's chain with every registered step
const UpdateKette& updateKette();

// all versions of the chain in order, "2.00.000.0" first, "6.00.000" last
const QStringList& kettenVersionen();

// the routine of a step whose whole work is its script of the SQL folder: "5.00.015" runs
// "step_5_00_015.sql" in the step frame
SchrittRoutine skriptRoutine(const QString& version);

// the versions that reach the chain's first entry: any version beginning with "1"
bool istErsteGeneration(const QString& version);

// the middle of the step-failure message for the step of that version
// ("-Version war nicht erfolgreich!" or " - Version war nicht erfolgreich!")
QString schrittFehlerMitte(const QString& version);

// the routine name of a version: "2.00.003" gives "Version_2_00_003"
QString schrittRoutinenName(const QString& version);

} // namespace dbadmin
