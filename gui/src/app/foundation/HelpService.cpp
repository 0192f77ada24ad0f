/*
 * Turns a context id into a local HTML page and opens it with the desktop's handler, unless a
 * viewer function is set, which then takes every request.
 */
#include "gui/src/app/foundation/HelpService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

namespace gui {

namespace {

HelpService::Viewer& viewer()
{
    static HelpService::Viewer v;
    return v;
}

QString ProgramFolder()
{
    // An empty variable counts as unset. With /opt/app, context 12 gives /opt/app/help/12.html.
    if (const char* home = std::getenv("HALVARD_HOME"); home && *home)
        return QString::fromLocal8Bit(home);
    return QCoreApplication::applicationDirPath();
}

} // namespace

QString HelpService::PagePath(uint32_t contextId)
{
    if (contextId == kContents)
        return QDir(ProgramFolder()).filePath(QStringLiteral("help/index.html"));
    return QDir(ProgramFolder()).filePath(QStringLiteral("help/%1.html").arg(contextId));
}

bool HelpService::Open(uint32_t contextId)
{
    // A set viewer gets the id alone; whether the page exists is not checked on this path.
    if (viewer())
        return viewer()(contextId);
    const QString page = PagePath(contextId);
    if (!QFileInfo(page).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

HelpService::Viewer HelpService::SetViewer(Viewer v)
{
    Viewer old = std::move(viewer());
    viewer() = std::move(v);
    return old;
}

} // namespace gui
