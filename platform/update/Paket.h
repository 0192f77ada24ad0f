#pragma once
// Update packages: tar or zip archives whose entries are paths relative to the program
// folder. A package is unpacked only after its size and SHA-256 match the signed control
// file, and only into the staging folder: entries with an absolute path, a ".." step, or a
// link that leads out of the staging folder (also by way of another link) refuse the whole
// package.
#include "platform/update/Download.h"
#include "platform/update/Steuerdatei.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace update {

// The relative path made of pfad's steps, or empty when it is absolute, holds a ".." step
// or a backslash, or names nothing.
QString sichererPfad(const QString& pfad);

// True when a folder on the way from ordner to rel (rel itself not counted) is a link.
bool linkAufDemWeg(const QString& ordner, const QString& rel);

// Unpacks archive into ordner (created when missing). dateien receives the relative paths
// of the regular files and links written. False with the reason when any entry is refused
// or cannot be written; the caller then removes ordner.
bool entpacken(const QByteArray& archiv, const QString& ordner, QStringList& dateien, QString& fehler);

// True when daten has the size and SHA-256 the control file gives for datei.
bool pruefsummeStimmt(const UpdateDatei& datei, const QByteArray& daten);

enum class PaketErgebnis { Ok, Abgebrochen, KeineVerbindung, Fehler };

// Downloads datei (progress as for herunterladen), checks it and unpacks it into staging.
// dateien receives its files relative to staging. On any failure nothing of it stays in
// staging.
PaketErgebnis paketBereitstellen(const UpdateDatei& datei, const QString& staging, QStringList& dateien,
    QString& fehler, const Fortschritt& fortschritt = {}, const DownloadOptionen& o = {});

} // namespace update
