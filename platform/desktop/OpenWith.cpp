#include "platform/desktop/OpenWith.h"

#include "platform/winsys/Process.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace desktop {

namespace {

QString& openerProgram()
{
    static QString program;
    return program;
}

bool start(const QString& argument)
{
    const QString program = opener();
    if (program.isEmpty())
        return false;
    return winsys::spawnDetached({ QFile::encodeName(program).toStdString(), argument.toStdString() }) > 0;
}

} // namespace

void setOpener(const QString& program)
{
    openerProgram() = program;
}

QString opener()
{
    if (!openerProgram().isEmpty())
        return openerProgram();
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

bool openFile(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return false;
    // an absolute path can never be taken for an option of the opener
    return start(fi.absoluteFilePath());
}

bool openUrl(const QString& url)
{
    const QUrl u(url.trimmed());
    const QString scheme = u.scheme().toLower();
    if (!u.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")
            && scheme != QLatin1String("tel")))
        return false;
    return start(u.toString(QUrl::FullyEncoded));
}

} // namespace desktop
