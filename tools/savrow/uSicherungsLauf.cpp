/*
 * Runs a backup in steps that share one temporary folder: counting the entries, copying the
 * folders, saving the databases there and packing the result. The counts serve as progress ranges
 * of the copy step and may be missing. Komprimiere may follow only after KopiereUndSichere
 * returned Fertig, because a failed step has already removed the temporary folder. Errors are
 * counted in the tools object, in sectionErrors for the part at work and in totalErrors for the
 * run. A cancel is asked for through anzeige_ between pieces of work and handed up as Abgebrochen.
 */
#include "tools/savrow/uSicherungsLauf.h"

#include "platform/ui/core/Message.h"
#include "tools/common/uBackupArchive.h"
#include "tools/common/uDateiKopie.h"
#include "tools/common/uDatenbankSicherung.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace savrow {

using tools::AddBackSlash;
using tools::GetLastPath;

namespace {

// The expected size of a backup file against its database file.
constexpr double kSicherungsVerhaeltnis = 1.85;
// The bars of the compression step.
constexpr qint64 kBalkenEnde = 10001;

// Stops at one character, so "/" stays a path, while "D:/Archiv//" becomes "D:/Archiv".
QString ohneSchluss(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace

void LoescheAlteArchivDateien(const QString& folder, const QString& applicationName)
{
    // The extension is left open, so an archive in one piece and the volumes of a set go alike, as
    // long as their names begin this way.
    tools::TToolsCommon::DeleteFiles(
        AddBackSlash(folder), QStringLiteral("Datensicherung ") + applicationName + QStringLiteral(".*"), false);
}

TSicherungsLauf::TSicherungsLauf(tools::TToolsCommon& tools, TSicherungsAnzeige anzeige, TSicherungsMedium medium)
    : tools_(tools)
    , anzeige_(std::move(anzeige))
    , medium_(std::move(medium))
{
}

// The old counts are dropped first, so an order used twice keeps none for a section no longer
// chosen. Such a section gets no key and reads as 0 later. The cancel is asked for after each
// folder group, as counting a large folder can take a while.
TLaufEnde TSicherungsLauf::Eintragszahlen(TSicherungsAuftrag& auftrag)
{
    auftrag.anzahl.clear();
    qint64 vorlagen = 0;
    // Templates lie in one folder per client, named by its number, so the section's count is the
    // sum over them: 12 entries for client 0 and 5 for client 1 give 17.
    for (const tools::TINIEntry& e : tools_.entries)
        vorlagen += tools::VerzeichnisEintraege(tools_.PathReports + u'/' + QString::number(e.number)).size();
    auftrag.anzahl[TAbschnitt::Vorlagen] = vorlagen;
    if (anzeige_.Abgebrochen())
        return TLaufEnde::Abgebrochen;
    if (auftrag.dokumente)
        auftrag.anzahl[TAbschnitt::Dokumente] = tools::VerzeichnisEintraege(tools_.PathDocuments).size();
    if (anzeige_.Abgebrochen())
        return TLaufEnde::Abgebrochen;
    if (auftrag.archiv)
        auftrag.anzahl[TAbschnitt::Archiv] = tools::VerzeichnisEintraege(tools_.PathArchive).size();
    if (anzeige_.Abgebrochen())
        return TLaufEnde::Abgebrochen;
    qint64 zeichnungen = 0;
    for (const tools::TINIEntry& e : tools_.entries)
        zeichnungen += tools::VerzeichnisEintraege(tools_.PathImages + u'/' + QString::number(e.number)).size();
    auftrag.anzahl[TAbschnitt::Zeichnungen] = zeichnungen;
    if (anzeige_.Abgebrochen())
        return TLaufEnde::Abgebrochen;
    auftrag.anzahl[TAbschnitt::Einstellungen] = tools::VerzeichnisEintraege(tools_.SettingsFolder).size();
    return anzeige_.Abgebrochen() ? TLaufEnde::Abgebrochen : TLaufEnde::Fertig;
}

// Each failure gives two log lines, the message passed with true and the error code beneath it
// with false. The upper bar moves by -1, which stands for one entry more and not for a position.
void TSicherungsLauf::CopyFiles(const QString& source, const QString& destination)
{
    tools::KopiereVerzeichnis(
        source, destination,
        [this](const QString&, int errorCode) {
            tools_.FehlerProtokollSchreibeEintrag(QStringLiteral("Das Kopieren einer Datei ist fehlgeschlagen."), true);
            tools_.FehlerProtokollSchreibeEintrag(
                QStringLiteral("(Errorcode: ") + QString::number(errorCode) + u')', false);
        },
        [this](const QString&) { anzeige_.TeilPosition(-1); });
}

TLaufEnde TSicherungsLauf::KopiereUndSichere(const TSicherungsAuftrag& auftrag, const QString& temp)
{
    tools::TToolsCommon& t = tools_;
    t.FehlerProtokollSchreibeEintrag(
        QStringLiteral("Schritt 1: Kopieren der Dateien in temporäres Verzeichnis"), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);

    // one section of step 1: heading, the work, the summary and the cancel check
    auto abschnitt = [&](TAbschnitt a, const QString& heading, int dashes, const QString& label,
                         const std::function<void()>& work) {
        // value() gives 0 for a section without a count, as in the automatic run, which does not
        // call Eintragszahlen.
        anzeige_.TeilBereich(auftrag.anzahl.value(a));
        anzeige_.TeilText(label);
        t.AbschnittBeginn(heading, dashes);
        work();
        t.AbschnittEnde();
        // Asked only after the work and the summary, so a section that was begun is copied to its
        // end and stands complete in the run log.
        return !anzeige_.Abgebrochen();
    };

    // templates, one folder per client database
    if (!tools_.PathReports.isEmpty()
        && !abschnitt(
            TAbschnitt::Vorlagen, QStringLiteral("Druckvorlagen:"), 14, QStringLiteral("Sichere Vorlagen..."), [&] {
                for (const tools::TINIEntry& e : t.entries) {
                    QDir().mkpath(temp + QStringLiteral("/Reports"));
                    CopyFiles(t.PathReports + u'/' + QString::number(e.number),
                        temp + QStringLiteral("/Reports/") + QString::number(e.number));
                }
            }))
        return TLaufEnde::Abgebrochen;
    // Counted even when there is no path for templates, whereas documents and archive count only
    // when they are copied. A range set for the overall bar has to be added up the same way.
    anzeige_.GesamtPosition(-1);

    // stored customer documents and the invoice archive, when chosen
    if (!t.PathDocuments.isEmpty() && auftrag.dokumente) {
        // The copy keeps the last part of the source path as its folder name, while the source
        // itself is passed without its closing slash.
        if (!abschnitt(TAbschnitt::Dokumente, QStringLiteral("Gespeicherte Dokumente:"), 23,
                QStringLiteral("Sichere Dokumente..."),
                [&] { CopyFiles(ohneSchluss(t.PathDocuments), temp + u'/' + GetLastPath(t.PathDocuments)); }))
            return TLaufEnde::Abgebrochen;
        anzeige_.GesamtPosition(-1);
    }
    if (!t.PathArchive.isEmpty() && auftrag.archiv) {
        if (!abschnitt(TAbschnitt::Archiv, QStringLiteral("Rechnungsarchiv:"), 23, QStringLiteral("Sichere Archiv..."),
                [&] { CopyFiles(ohneSchluss(t.PathArchive), temp + u'/' + GetLastPath(t.PathArchive)); }))
            return TLaufEnde::Abgebrochen;
        anzeige_.GesamtPosition(-1);
    }

    // drawings
    if (!t.PathImages.isEmpty()
        && !abschnitt(TAbschnitt::Zeichnungen, QStringLiteral("Zeichnungen:"), 12,
            QStringLiteral("Sichere Zeichnungen..."),
            [&] { CopyFiles(ohneSchluss(t.PathImages), temp + QStringLiteral("/Zeichnungen")); }))
        return TLaufEnde::Abgebrochen;
    anzeige_.GesamtPosition(-1);

    // the settings file and the settings folder, always
    anzeige_.TeilBereich(auftrag.anzahl.value(TAbschnitt::Einstellungen) + 1);
    anzeige_.TeilText(QStringLiteral("Sichere Einstellungen..."));
    t.AbschnittBeginn(QStringLiteral("Einstellungen:"), 13);
    const QString settingsCopy = temp + u'/' + t.settingsFileName;
    // QFile::copy does not overwrite, so a file already there would make the copy fail.
    QFile::remove(settingsCopy);
    if (!QFile::copy(t.ProgramFolder() + t.settingsFileName, settingsCopy)) {
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("Das Kopieren einer Datei ist fehlgeschlagen."), true);
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("(Errorcode: ") + QString::number(errno) + u')', false);
    }
    // The step for the settings file itself, for which the range above has its + 1; the entries of
    // the folder follow.
    anzeige_.TeilPosition(-1);
    CopyFiles(t.SettingsFolder, temp + QStringLiteral("/Settings"));
    t.AbschnittEnde();
    if (anzeige_.Abgebrochen())
        return TLaufEnde::Abgebrochen;

    // Step 1 is judged by totalErrors after its sections were closed one by one. Step 2 has no
    // such sections and is judged by sectionErrors, which is therefore set to 0 before it starts.
    t.SchrittZusammenfassung(1, t.totalErrors);
    if (t.totalErrors > 0)
        return laufBeenden();
    for (int i = 0; i < 3; ++i)
        t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.FehlerProtokollSchreibeEintrag(QStringLiteral("Schritt 2: Sichern der Datenbanken"), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.sectionErrors = 0;
    anzeige_.GesamtPosition(-1);

    // step 2: every client database into T/DB/n
    for (tools::TINIEntry& e : t.entries) {
        anzeige_.TeilText(
            QStringLiteral("Sichere Datenbank \"") + tools::DateiNameVon(e.DatabasePath) + QStringLiteral("\"..."));
        // An estimate for the bar only: a database file of 1,000,000 bytes gives 540,540.
        const qint64 expected
            = static_cast<qint64>(std::trunc(tools::GetFileByNameSize(e.DatabasePath) / kSicherungsVerhaeltnis));
        anzeige_.TeilBereich(expected);
        // The result is not needed here: a failed database does not end the loop, so the others
        // are still tried and logged, and sectionErrors decides after the last one.
        SichereEineDatenbank(e, temp + QStringLiteral("/DB/") + QString::number(e.number));
        // Fills the bar whatever size the backup file really got, since the range was only
        // estimated.
        anzeige_.TeilPosition(expected);
        anzeige_.GesamtPosition(-1);
        if (anzeige_.Abgebrochen())
            return TLaufEnde::Abgebrochen;
    }
    const int step2 = t.sectionErrors;
    t.SchrittZusammenfassung(2, step2);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    // Moved into the total before the reset, or the errors of this step would be lost to the check
    // at the end of the run.
    t.totalErrors += step2;
    t.sectionErrors = 0;
    return step2 > 0 ? laufBeenden() : TLaufEnde::Fertig;
}

TLaufEnde TSicherungsLauf::laufBeenden()
{
    // an archive of what could be saved would take the place of the last complete one
    tools_.FehlerProtokollSchreibeEintrag(QString(), false);
    tools_.FehlerProtokollSchreibeEintrag(QStringLiteral("Das Backup wurde nicht ausgeführt."), false);
    tools_.FehlerProtokollSchreibeFooter();
    tools_.DeleteTempDir();
    return TLaufEnde::Fehlgeschlagen;
}

// A failure can show in the result or in gbakFailed, so both are looked at. The flag is cleared
// once it was reported, so that it is not taken for a failure of the next database.
bool TSicherungsLauf::SichereEineDatenbank(tools::TINIEntry& entry, const QString& folder)
{
    QDir().mkpath(folder);
    const bool ok = tools::SichereDatenbank(tools_, entry, folder);
    if (!ok || tools_.gbakFailed) {
        tools_.gbakFailed = false;
        tools_.FehlerProtokollSchreibeEintrag(QStringLiteral("Die Datenbank ") + tools::DateiNameVon(entry.DatabasePath)
                + QStringLiteral(" (MANDANT ") + QString::number(entry.number)
                + QStringLiteral(") konnte nicht gesichert werden"),
            true);
        tools_.FehlerProtokollSchreibeEintrag(u'(' + tools_.GbakFehlerText() + u')', false);
        tools_.FehlerProtokollSchreibeEintrag(QString(), false);
    }
    return ok;
}

// Has three outcomes. Unattended or on a fixed drive it returns true with size 0, and the archive
// is written in one piece. A removable medium that is not ready or has no free space gives false.
// Otherwise it returns true with gespannt set, even if the archive turns out to fit on one medium.
bool TSicherungsLauf::SetZipMasterAddOptions(const QString& folder, qint64* volumeSize)
{
    *volumeSize = 0;
    gespannt = false;
    if (tools_.unattended || !medium_.removable(folder))
        return true;
    if (!medium_.ready(folder))
        return false;
    // Deleted before the space is measured, so that it counts as free: a medium of 1000 MB with an
    // old archive of 600 MB offers 1000 MB and not 400.
    LoescheAlteArchivDateien(folder, tools_.applicationName);
    tools::TDiskDaten facts;
    medium_.facts(folder, facts);
    if (facts.free <= 0)
        return false;
    *volumeSize = facts.free;
    gespannt = true;
    return true;
}

// Copies the finished archive slice by slice, one file per medium. For each medium the order is
// fixed: ask for it, check that it is ready, delete old archive files, check the space, write.
// folder must end with "/", as the volume name is appended directly. On false, *error holds the
// text for the run log.
bool TSicherungsLauf::schreibeVolumes(const QString& archive, const QString& folder, qint64 volumeSize, QString* error)
{
    const QList<tools::TVolumeSchnitt> slices = tools::MarkiereVolumes(archive, volumeSize, error);
    if (slices.isEmpty())
        return false;
    const int count = static_cast<int>(slices.size());
    const QString name = tools::ArchivName(tools_.applicationName);
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // Always returns false, so a cancel can leave the method in one statement with the bars reset
    // and the error text set.
    auto abbruch = [&] {
        anzeige_.GesamtPosition(0);
        anzeige_.TeilPosition(0);
        anzeige_.TeilText(QString());
        anzeige_.GesamtText(QStringLiteral("Gesamtfortschritt"));
        *error = QStringLiteral("Abbruch durch den Benutzer");
        return false;
    };
    anzeige_.GesamtBereich(count);
    for (int n = 1; n <= count; ++n) {
        const tools::TVolumeSchnitt& slice = slices.at(n - 1);
        anzeige_.TeilBereich(slice.size);
        // The overall bar shows the volumes already finished: with three volumes it goes to 1 and
        // 2 in the loop and to 3 after it.
        if (n > 1)
            anzeige_.GesamtPosition(n - 1);
        anzeige_.TeilText(QStringLiteral("Kopiere Datenträger ") + QString::number(n) + QStringLiteral("..."));
        anzeige_.GesamtText(QStringLiteral("Gesamtfortschritt (Datenträger ") + QString::number(n)
            + QStringLiteral(" von ") + QString::number(count) + u')');
        // A single volume goes onto the medium already in the drive, so nothing is asked. With
        // several, the first one is asked for too.
        if (count > 1
            && ui::showMessage({ ui::Icon::Information, QStringLiteral("Datenträger einlegen..."),
                   QStringLiteral("Bitte legen Sie jetzt Datenträger ") + QString::number(n) + QStringLiteral(" von ")
                       + QString::number(count) + QStringLiteral("\r\nin Laufwerk ") + ohneSchluss(folder)
                       + QStringLiteral(": ein."),
                   ui::buttons(ui::Ok, ui::Cancel) })
                != ui::Ok)
            return abbruch();
        if (anzeige_.Abgebrochen() || !medium_.ready(folder))
            return abbruch();
        LoescheAlteArchivDateien(folder, tools_.applicationName);
        tools::TDiskDaten facts;
        medium_.facts(folder, facts);
        // The slices were cut by the free space of the first medium, and a later one may be
        // smaller. The loop repeats until a medium has room or the user cancels; each new medium
        // is cleared of old archive files before it is measured again.
        while (facts.free < slice.size) {
            if (ui::showMessage({ ui::Icon::Error, QStringLiteral("Unzureichende Größe..."),
                    QStringLiteral("Auf diesem Datenträger ist nicht genug Platz.\r\nBitte legen Sie einen anderen "
                                   "Datenträger ein."),
                    ui::buttons(ui::Ok, ui::Cancel) })
                != ui::Ok)
                return abbruch();
            LoescheAlteArchivDateien(folder, tools_.applicationName);
            medium_.facts(folder, facts);
        }
        // the slice of this volume
        QFile out(folder + tools::VolumeName(name, n, count));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !in.seek(slice.offset)) {
            *error = out.errorString();
            return false;
        }
        qint64 left = slice.size;
        while (left > 0) {
            // Read in pieces of at most 1 MiB, so the memory needed does not grow with the volume.
            // A slice of 2,500,000 bytes takes two full pieces and one of 402,848.
            const QByteArray chunk = in.read(std::min<qint64>(left, 1 << 20));
            // An empty piece while bytes are still due means that reading has failed; without this
            // test the loop would not end. A short write counts as a failure too, and the
            // incomplete volume is removed.
            if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
                *error = out.errorString();
                out.remove();
                return false;
            }
            left -= chunk.size();
            anzeige_.TeilPosition(slice.size - left);
        }
        // QFile buffers what is written, so a write error may show only here.
        if (!out.flush()) {
            *error = out.errorString();
            return false;
        }
    }
    anzeige_.GesamtPosition(count);
    return true;
}

// Removes the temporary folder on every way out, so it cannot be called twice for the same copy.
// Fertig says that the step has ended; whether there is an archive is told by erfolg.
TLaufEnde TSicherungsLauf::Komprimiere(const TSicherungsAuftrag& auftrag, const QString& temp)
{
    tools::TToolsCommon& t = tools_;
    const QString folder = AddBackSlash(auftrag.folder);
    qint64 volumeSize = 0;
    if (!SetZipMasterAddOptions(folder, &volumeSize)) {
        t.DeleteTempDir();
        t.FehlerProtokollSchreibeFooter();
        return TLaufEnde::Fertig;
    }
    const QString name = tools::ArchivName(t.applicationName);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.FehlerProtokollSchreibeEintrag(QStringLiteral("Schritt 3: Komprimieren der einzelnen Dateien"), false);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.sectionErrors = 0;

    // the archive's progress: one bar per file, one for the whole
    qint64 fileSize = 0, totalSize = 0;
    bool cancelled = false;
    tools::TArchivFortschritt progress;
    // The total has to be known before the first onBytes, which divides by it.
    progress.onTotal = [&](qint64 size) {
        totalSize = size;
        anzeige_.GesamtPosition(1);
    };
    progress.onFile = [&](const QString& file, qint64 size) {
        fileSize = size;
        anzeige_.TeilPosition(1);
        anzeige_.TeilText(QStringLiteral("Komprimiere Datei \"") + file + QStringLiteral("\"..."));
    };
    progress.onBytes = [&](qint64, qint64 totalDone) {
        // Multiplied first, as the division is in whole numbers: 2000 of 4000 bytes give 5001, and
        // the end gives 10001, the same as kBalkenEnde. A total of 0 is left out because of the
        // division.
        if (totalSize > 0)
            anzeige_.GesamtPosition(totalDone * 10000 / totalSize + 1);
        // The bar of a file knows no exact position: 1 at its start, 5000 while bytes are written,
        // and full at once for an empty file.
        anzeige_.TeilPosition(fileSize == 0 ? kBalkenEnde : kBalkenEnde / 2);
        // Kept in cancelled, which tells a cancel from a write error after SchreibeArchiv has
        // returned.
        if (anzeige_.Abgebrochen())
            cancelled = true;
        return !cancelled;
    };

    QString error;
    bool ok = false;
    if (!gespannt) {
        ok = tools::SchreibeArchiv(temp, folder + name, &error, progress);
    } else {
        // the whole archive beside the copied files first, then one slice per volume
        const QString whole = temp + QStringLiteral(".qvb");
        // No medium is asked for unless the whole archive was written. That file lies beside the
        // temporary folder and not in it, so it is not packed into itself and has to be removed
        // separately.
        ok = tools::SchreibeArchiv(temp, whole, &error, progress) && schreibeVolumes(whole, folder, volumeSize, &error);
        QFile::remove(whole);
        // Some volumes of a set are of no use alone, so the medium in the drive does not keep one.
        if (!ok)
            LoescheAlteArchivDateien(folder, t.applicationName);
        // A cancel between two volumes does not pass through onBytes, so it is asked for again
        // here. It counts only when writing failed: after the last volume the archive is complete
        // and stays.
        cancelled = cancelled || (!ok && anzeige_.Abgebrochen());
    }
    // Comes before the error check, because a cancelled write also leaves ok false and would be
    // logged as a failure.
    if (cancelled) {
        t.DeleteTempDir();
        return TLaufEnde::Abgebrochen;
    }
    if (!ok) {
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("Die Dateien konnten nicht komprimiert werden"), true);
        t.FehlerProtokollSchreibeEintrag(QStringLiteral("(Fehler: ") + error + u')', false);
        t.FehlerProtokollSchreibeEintrag(QString(), false);
    }
    erfolg = ok;
    anzeige_.GesamtPosition(kBalkenEnde);
    anzeige_.TeilPosition(kBalkenEnde);
    t.DeleteTempDir();
    const int step3 = t.sectionErrors;
    t.SchrittZusammenfassung(3, step3);
    t.FehlerProtokollSchreibeEintrag(QString(), false);
    t.totalErrors += step3;
    t.sectionErrors = 0;
    // Narrows the result from an archive that was written to a run without errors, now that the
    // errors of this step are in the total.
    erfolg = erfolg && t.totalErrors == 0;
    t.FehlerProtokollSchreibeFooter();
    return TLaufEnde::Fertig;
}

} // namespace savrow
