/*
 * Lays the source tree's templates and designer samples into a test's program folder and keeps
 * files that are already there. The client tree is walked once per target root, rebuilding its
 * relative paths below the client's number; the samples follow from one flat folder. The program
 * folder must be in place before the call.
 */
#include "velmaro/output/testing/VorlagenBaum.h"

#include "testing/TempDir.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace output_test {

QString GelieferterBaum()
{
    return QString::fromStdString((testing_support::sourceDir() / "templates" / "0").string());
}

bool VorlagenBaumAnlegen(int mandant)
{
    const QDir quelle(GelieferterBaum());
    bool ok = true;
    for (const QString& wurzel : { output::MasterWurzel(), output::ReportsWurzel() }) {
        const QString ziel = wurzel + QString::number(mandant) + QLatin1Char('/');
        QDirIterator it(quelle.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString datei = it.next();
            const QString neu = ziel + quelle.relativeFilePath(datei);
            if (QFileInfo::exists(neu))
                continue;
            QDir().mkpath(QFileInfo(neu).absolutePath());
            // The copy stands left of `&& ok`, so one failure is remembered while the remaining
            // files are still copied.
            ok = QFile::copy(datei, neu) && ok;
        }
    }
    const QDir muster(QString::fromStdString((testing_support::sourceDir() / "templates" / "Samples").string()));
    const QString ziel = ProgrammOrdner() + QStringLiteral("Samples/");
    QDir().mkpath(ziel);
    for (const QString& name : muster.entryList(QDir::Files))
        if (!QFileInfo::exists(ziel + name))
            ok = QFile::copy(muster.filePath(name), ziel + name) && ok;
    return ok;
}

} // namespace output_test
