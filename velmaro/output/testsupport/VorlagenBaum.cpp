/*
 * Copies the delivered template tree into one numbered folder under both the master root and the
 * reports root, keeping the subdirectories.
 */
#include "velmaro/output/testsupport/VorlagenBaum.h"

#include "testing/TempDir.h"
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
            // QFile::copy() does not overwrite, so skipping existing files keeps a repeated call
            // from reporting failure.
            if (QFileInfo::exists(neu))
                continue;
            QDir().mkpath(QFileInfo(neu).absolutePath());
            // The copy stands left of && so that it still runs after an earlier failure.
            ok = QFile::copy(datei, neu) && ok;
        }
    }
    return ok;
}

} // namespace output_test
