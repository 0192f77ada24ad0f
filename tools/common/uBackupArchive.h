#pragma once
// The backup archive: one ZIP file that holds the temporary folder T of a backup run, and the
// update backup files both tools exchange through the folder "UPDBCK".
#include "tools/common/uToolsCommon.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tools {

// "Datensicherung " + application name + ".qvb".
QString ArchivName(const QString& applicationName);
// Whether the file is stored without compression (already compressed formats).
bool OhneKompression(const QString& name);
// P + "UPDBCK/" (with trailing "/").
QString UpdateSicherungsOrdner(const QString& programFolder);
// P + "UPDBCK/" + backup file name of the entry's database.
QString UpdateSicherungsDatei(const QString& programFolder, const TINIEntry& entry);

// The database number of mode "U" (second argument): 0 to 9, else -1.
int UpdateNummer(const QStringList& arguments);

// Progress of writing or unpacking. onFile: a new file with its size; onBytes: bytes of the
// current file done, total bytes done. Returning false from onBytes cancels the run.
struct TArchivFortschritt
{
    std::function<void(const QString& name, qint64 size)> onFile;
    std::function<bool(qint64 fileDone, qint64 totalDone)> onBytes;
    std::function<void(qint64 totalSize)> onTotal;
};

// Writes every file and folder under root into archive. Entry names are relative to root with
// "/" as separator. Level 9 deflate, stored for the already compressed formats. The archive is
// written under a name of its own in the same folder, read back and checked, and only then
// takes the place of an existing archive of that name. On failure or cancel nothing new is
// left and an existing archive stays as it was; returns false and the error text.
bool SchreibeArchiv(
    const QString& root, const QString& archive, QString* error, const TArchivFortschritt& progress = {});

// All entry names of the archive, written with "\" as separator as the tools see them.
bool LeseArchivEintraege(const QString& archive, QStringList* names, QString* error);

enum class TArchivPruefung { Gueltig, KeineEintraege, KeineEinstellungsdatei };
// At least one entry, and one named like the settings file (ignoring case).
TArchivPruefung PruefeArchiv(const QStringList& names, const QString& settingsFileName);

enum class TArchivGruppe {
    Einstellungsdatei,
    Vorlagen,
    Einstellungen,
    Dokumente,
    Rechnungsarchiv,
    Zeichnungen,
    Datenbank,
    Andere
};
// The folders of the archived settings file that classify the entries.
struct TArchivOrdner
{
    QString settingsFileName;
    QString PathReports, PathImages, PathDocuments, PathArchive;
    QString SettingsFolder = QStringLiteral("Settings");
};
// The group of an entry by its first path component (ignoring case). The backup stores the
// templates under "Reports" and the drawings under "Zeichnungen" whatever their folders are
// called, so these names count too.
TArchivGruppe ArchivGruppe(const QString& name, const TArchivOrdner& folders);
// The client database of a templates or database entry: 0 for "\0\", 1 for "\1\", else -1.
int ArchivMandant(const QString& name);

// Why an entry name may not be unpacked into a folder: empty when it is safe. Absolute names,
// drive letters, ".." components ("\" counts as separator too) are refused.
QString UnsichererEintrag(const QString& name);

// Unpacks the entries select accepts (all when empty) into target, with folder names and
// overwriting existing files. The archive is checked first (every entry, or with checkAll
// false only those select accepts): an entry that is not safe (see UnsichererEintrag) or a
// symbolic link refuses the run before anything is written.
bool EntpackeArchiv(const QString& archive, const QString& target, const std::function<bool(const QString&)>& select,
    QString* error, const TArchivFortschritt& progress = {}, bool checkAll = true);

// ---- archives across removable volumes
// The archive is written whole, then cut into byte slices, one per volume: the volumes
// 1 to count-1 are named like the archive with ".z01", ".z02", ... in place of ".qvb", the last
// one keeps the archive's name. The last volume carries the volume count in the archive
// comment, so the restore, which starts with the last volume, knows how many to ask for.

// The file name of volume number (1-based) of count.
QString VolumeName(const QString& archiveName, int number, int count);

struct TVolumeSchnitt
{
    qint64 offset;
    qint64 size;
};
// Marks the archive with its volume count for volumes of volumeSize bytes and gives the
// slices. The last slice always holds the whole end record. Empty on failure.
QList<TVolumeSchnitt> MarkiereVolumes(const QString& archive, qint64 volumeSize, QString* error);
// The volume count the last volume names; 1 for an archive written in one piece, 0 when the
// file is no archive's end.
int VolumeAnzahl(const QString& lastVolume);

} // namespace tools
