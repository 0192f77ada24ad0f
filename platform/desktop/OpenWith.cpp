/*
 * Passes files and addresses to the desktop's opener and asks xdg-mime whether a file type has a
 * program. openFile and openUrl check their input first and then meet in start, which gets the
 * program from opener and launches it detached. The program set through setOpener is shared by the
 * whole process and takes effect with the next call.
 */
#include "platform/desktop/OpenWith.h"

#include "platform/winsys/Process.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace desktop {

namespace {

// Static inside the function, so it is built on first use and is ready even for a caller that runs
// during static initialisation.
QString& openerProgram()
{
    static QString program;
    return program;
}

// True only says that the opener was launched; whether it managed to show anything is not known
// here.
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

// The search path is consulted on each call unless a program is set; setting an empty one returns
// to that search.
QString opener()
{
    if (!openerProgram().isEmpty())
        return openerProgram();
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

bool hasApplicationFor(const QString& fileName)
{
    constexpr int kAnswerMs = 5000;
    // Matches by name alone, so the file need not exist. An unknown suffix gives the default type,
    // which is answered with false before a process is started.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!type.isValid() || type.isDefault() || xdgMime.isEmpty())
        return false;
    QProcess p;
    p.setChildProcessModifier(winsys::closeInheritedDescriptorsOnExec);
    p.start(xdgMime, { QStringLiteral("query"), QStringLiteral("default"), type.name() });
    if (!p.waitForFinished(kAnswerMs)) {
        p.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // child still runs.
        p.waitForFinished();
        return false;
    }
    // A clean exit with empty output means that no program is associated, so both are checked.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
        && !p.readAllStandardOutput().trimmed().isEmpty();
}

bool openFile(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return false;
    // an absolute path can never be taken for an option of the opener
    return start(fi.absoluteFilePath());
}

// An address without a scheme has an empty one and is refused like any scheme outside the four.
// The address is passed on percent-encoded, so a blank in it travels as %20.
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
