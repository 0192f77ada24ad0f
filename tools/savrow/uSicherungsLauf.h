#pragma once
// One backup of the whole installation: copying the folders into the temporary folder,
// backing up every client database there and packing it all into the archive. The window
// and the automatic mode share it; what the run shows goes through TSicherungsAnzeige.
#include "tools/common/Disktools.h"
#include "tools/common/uLaufAnzeige.h"
#include "tools/common/uToolsCommon.h"

#include <QMap>
#include <QString>
#include <functional>

namespace savrow {

using TSicherungsAnzeige = tools::TLaufAnzeige;

using TSicherungsMedium = tools::TLaufwerk;

// The sections of step 1, in their order.
enum class TAbschnitt { Vorlagen, Dokumente, Archiv, Zeichnungen, Einstellungen };

struct TSicherungsAuftrag
{
    QString folder; // where the archive goes (ending with "/")
    bool dokumente = false;
    bool archiv = false;
    QMap<TAbschnitt, qint64> anzahl; // entries per section (upper bar), from Eintragszahlen
};

// Fertig: the step went through; Abgebrochen: the user cancelled; Fehlgeschlagen: a copy or
// a database failed, the run log says which, and the run ends before any archive is touched.
enum class TLaufEnde { Fertig, Abgebrochen, Fehlgeschlagen };

class TSicherungsLauf
{
public:
    TSicherungsLauf(tools::TToolsCommon& tools, TSicherungsAnzeige anzeige = {}, TSicherungsMedium medium = {});

    // Entries below each folder of step 1 (VerzGroesse); Abgebrochen when a cancel came between
    // two sections.
    TLaufEnde Eintragszahlen(TSicherungsAuftrag& auftrag);
    // Step 1 (folders into the temporary folder T) and step 2 (the databases into T/DB/n).
    // The run log's header is written before. A step with an error ends the run after its
    // summary: Fehlgeschlagen, the temporary folder removed and the run log's footer written.
    TLaufEnde KopiereUndSichere(const TSicherungsAuftrag& auftrag, const QString& temp);
    // Step 3: the archive "Datensicherung " + application name + ".qvb" in the folder, across
    // volumes on a removable medium. Writes the step's summary and the footer.
    TLaufEnde Komprimiere(const TSicherungsAuftrag& auftrag, const QString& temp);

    // Copies a folder as the run's copy step does; a failure is logged.
    void CopyFiles(const QString& source, const QString& destination);
    // Plain or spanned writing. Returns whether the archive step may run; *volumeSize gets the
    // size of one volume when spanned, else 0.
    bool SetZipMasterAddOptions(const QString& folder, qint64* volumeSize);
    // Backs up one database into folder; a failure is logged.
    bool SichereEineDatenbank(tools::TINIEntry& entry, const QString& folder);

    bool erfolg = false; // the archive was written
    bool gespannt = false; // written across removable volumes

private:
    // Ends a run after a failed step: run-log lines and footer, temporary folders removed.
    TLaufEnde laufBeenden();
    bool schreibeVolumes(const QString& archive, const QString& folder, qint64 volumeSize, QString* error);

    tools::TToolsCommon& tools_;
    TSicherungsAnzeige anzeige_;
    TSicherungsMedium medium_;
};

// "Datensicherung " + application name + ".*" files in folder are the archive files of the
// medium; they are deleted before a volume is written.
void LoescheAlteArchivDateien(const QString& folder, const QString& applicationName);

} // namespace savrow
