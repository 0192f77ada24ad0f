/*
 * Turns an ordered list of versions into a chain of steps and attaches to each step the routine
 * that carries it out. UpdateKette::leer() makes one entry per version, the step ranges then fill
 * the entries through setze() and its variants, and updateKette() does all this once and hands out
 * the same constant chain afterwards. An entry's place in the list decides when it runs, so a new
 * version has to be added to kettenVersionen() at its proper place before a routine can be
 * registered for it. The small text functions derive messages, routine names and script names from
 * the version.
 */
#include "velmaro/dbadmin/uUpdateSchritte.h"

#include "velmaro/dbadmin/uFormUpdateMemoDurchRTFErsetzen.h"
#include "velmaro/dbadmin/uUpdateSchritte_2.h"
#include "velmaro/dbadmin/uUpdateSchritte_3.h"
#include "velmaro/dbadmin/uUpdateSchritte_4.h"
#include "velmaro/dbadmin/uUpdateSchritte_5.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include <stdexcept>

namespace dbadmin {

// The versions stand in ascending text order and are matched character by character, so "2.00.2"
// would not find "2.00.002". Gaps in the numbering do no harm, because a step depends on its
// neighbour in the list and not on arithmetic.
const QStringList& kettenVersionen()
{
    static const QStringList versionen = {
        "2.00.000.0",
        "2.00.000.1",
        "2.00.002",
        "2.00.003",
        "2.00.004",
        "2.00.005",
        "2.00.006",
        "2.00.007",
        "2.00.008",
        "2.00.009",
        "2.00.010",
        "2.00.011",
        "2.00.012",
        "2.00.013",
        "3.00.001",
        "3.00.002",
        "3.00.003",
        "3.00.004",
        "3.00.005",
        "3.00.006",
        "3.00.007",
        "3.01.000",
        "3.01.001",
        "3.01.002",
        "3.01.003",
        "3.01.004",
        "3.01.005",
        "3.01.006",
        "3.01.007",
        "3.01.008",
        "3.01.009",
        "3.01.010",
        "3.01.011",
        "3.01.012",
        "3.01.013",
        "3.01.014",
        "3.01.015",
        "3.01.016",
        "3.01.017",
        "3.01.018",
        "3.01.019",
        "4.00.000",
        "4.00.001",
        "4.00.002",
        "4.00.003",
        "4.00.004",
        "4.00.005",
        "4.00.006",
        "4.00.007",
        "4.00.008",
        "4.00.009",
        "4.00.010",
        "4.00.011",
        "4.00.012",
        "4.00.013",
        "4.00.014",
        "4.01.001",
        "4.01.002",
        "4.01.003",
        "4.01.004",
        "4.01.005",
        "4.01.006",
        "4.01.007",
        "4.01.008",
        "4.01.009",
        "4.01.010",
        "4.01.011",
        "4.01.012",
        "5.00.000",
        "5.00.001",
        "5.00.002",
        "5.00.003",
        "5.00.004",
        "5.00.005",
        "5.00.006",
        "5.00.007",
        "5.00.008",
        "5.00.009",
        "5.00.010",
        "5.00.011",
        "5.00.012",
        "5.00.013",
        "5.00.014",
        "5.00.015",
        "5.00.016",
        "5.00.017",
        "5.00.018",
        "5.00.019",
        "5.00.020",
        "5.00.021",
        "5.00.022",
        "5.00.023",
        "5.00.024",
        "5.00.025",
        "5.00.026",
        "5.00.027",
        "5.00.028",
        "5.00.029",
        "5.00.030",
        "5.00.031",
        "5.00.032",
        "5.00.033",
        "5.00.034",
        "5.00.035",
        "5.00.036",
        "5.00.037",
        "5.00.038",
        "5.00.039",
        "5.00.040",
        "5.00.041",
        "5.00.042",
        "5.00.043",
        "5.00.044",
        "6.00.000",
    };
    return versionen;
}

bool istErsteGeneration(const QString& version)
{
    return version.startsWith('1');
}

// Picks the form with blanks around the dash for 4.00.000 and later and for the two versions
// listed. So "3.01.012" gives "-Version...", while "3.01.018" and "5.00.001" give " - Version...".
QString schrittFehlerMitte(const QString& version)
{
    static const QStringList alteForm = { "3.01.011", "3.01.018" };
    // versions of the chain compare as text: all parts have fixed widths
    const bool neu = alteForm.contains(version) || version >= QStringLiteral("4.00.000");
    return neu ? QStringLiteral(" - Version war nicht erfolgreich!")
               : QStringLiteral("-Version war nicht erfolgreich!");
}

QString schrittRoutinenName(const QString& version)
{
    QString n = version;
    return "Version_" + n.replace('.', '_');
}

UpdateKette UpdateKette::leer()
{
    std::vector<UpdateSchritt> s;
    for (const QString& v : kettenVersionen()) {
        UpdateSchritt e;
        e.version = v;
        // These two entries are links without work of their own. The others are marked as routines
        // while their function is still empty, and calling an empty std::function throws, so it
        // has to be tested before a call.
        if (v == "2.00.000.1" || v == "2.00.002")
            e.art = SchrittArt::NurVersion;
        s.push_back(std::move(e));
    }
    return UpdateKette(std::move(s));
}

// Overwrites what the entry held: a second registration for the same version replaces the first,
// and a version-only link becomes a routine step.
void UpdateKette::setze(const QString& version, SchrittRoutine routine)
{
    for (UpdateSchritt& s : schritte_) {
        if (s.version == version) {
            s.art = SchrittArt::Routine;
            s.routine = std::move(routine);
            return;
        }
    }
    throw std::logic_error("no schema step " + version.toStdString());
}

void UpdateKette::setzeSkript(const QString& version, const QString& skriptDatei)
{
    // Both strings are captured by value, because the stored routine runs long after this call has
    // returned.
    setze(version, [version, skriptDatei](UpdateVerarbeitung& f) { return f.SkriptSchritt(version, skriptDatei); });
}

void UpdateKette::setze(std::initializer_list<Eintrag> eintraege)
{
    for (const Eintrag& e : eintraege)
        setze(QString::fromLatin1(e.version), e.routine);
}

void UpdateKette::setzeJe(
    std::initializer_list<const char*> versionen, bool (*routine)(UpdateVerarbeitung&, const QString& version))
{
    for (const char* v : versionen) {
        const QString version = QString::fromLatin1(v);
        // Each routine keeps its own copy of the version, so one function can serve several
        // entries and still write the right version for each.
        setze(version, [version, routine](UpdateVerarbeitung& f) { return routine(f, version); });
    }
}

SchrittRoutine skriptRoutine(const QString& version)
{
    const QString skript = "step_" + QString(version).replace('.', '_') + ".sql";
    return [version, skript](UpdateVerarbeitung& f) { return f.SkriptSchritt(version, skript); };
}

// The pointer leads into the chain's own vector and is valid only as long as the chain lives. An
// unknown version gives nullptr.
const UpdateSchritt* UpdateKette::finde(const QString& version) const
{
    for (const UpdateSchritt& s : schritte_)
        if (s.version == version)
            return &s;
    return nullptr;
}

// The chain is built on the first call. That call also fills the hook BriefTexteDurchRTFErsetzen,
// but only if it is still empty, so a function set beforehand stays in place. If a range registers
// an unknown version, the exception leaves this function and the next call builds the chain again.
const UpdateKette& updateKette()
{
    static const UpdateKette kette = [] {
        UpdateKette k = UpdateKette::leer();
        // The step ranges add their routines here, one call per range unit.
        schritte2Eintragen(k);
        schritte3Eintragen(k);
        schritte4Eintragen(k);
        schritte5Eintragen(k);
        // the letter texts of the later steps go through the memo conversion of the update
        if (!BriefTexteDurchRTFErsetzen)
            BriefTexteDurchRTFErsetzen = [](UpdateVerarbeitung& f) {
                return int(MemoDurchRTFErsetzen(f.IB_TransactionUpdate(), f.mitFenster()));
            };
        return k;
    }();
    return kette;
}

} // namespace dbadmin
