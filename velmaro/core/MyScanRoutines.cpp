/*
 * Works out the path of a scanned page by asking the file system; nothing is created here, so two
 * calls without a write in between give the same name.
 */
#include "velmaro/core/MyScanRoutines.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kGrundname = QStringLiteral("Neue Scannerdatei");

// the first "Neue Scannerdatei (n).png" of the folder that does not exist, n from 2
QString ersteFreieNummer(const QString& ordner)
{
    for (int n = 2;; ++n) {
        const QString datei = QDir(ordner).filePath(QStringLiteral("%1 (%2).png").arg(kGrundname).arg(n));
        if (!QFileInfo::exists(datei))
            return datei;
    }
}

} // namespace

TScanZiel ScanZielDatei(const QString& name, const QString& ordner)
{
    TScanZiel ziel;
    if (!name.isEmpty()) {
        ziel.Datei = name;
        // "Seite.PNG" stays as it is, "Seite.jpg" becomes "Seite.jpg.png".
        if (QFileInfo(name).suffix().toLower() != QLatin1String("png"))
            ziel.Datei += QStringLiteral(".png");
    } else {
        ziel.NachNameFragen = true;
        ziel.Datei = QDir(ordner).filePath(kGrundname + QStringLiteral(".png"));
        if (QFileInfo::exists(ziel.Datei))
            ziel.Datei = ersteFreieNummer(ordner);
    }
    // The proposed name is already a free one, so this is for given names: a taken "Seite.png"
    // becomes "Neue Scannerdatei (2).png", not "Seite (2).png".
    if (QFileInfo::exists(ziel.Datei)) {
        const QString ordnerDerDatei = QFileInfo(ziel.Datei).absolutePath();
        if (QDir(ordnerDerDatei).exists())
            ziel.Datei = ersteFreieNummer(ordnerDerDatei);
        else
            ziel.NachNameFragen = true;
    }
    return ziel;
}
