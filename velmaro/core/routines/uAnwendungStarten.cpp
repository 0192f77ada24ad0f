/*
 * Runs another program to its end while this process goes on handling its events.
 * StarteAnwendungUndWarte waits for the child in a nested event loop and then passes the program
 * path to WarteBisBeendet, which asks the process table for the bare file name. Events delivered
 * meanwhile run inside these calls, so a handler can re-enter them.
 */
#include "velmaro/core/routines/uAnwendungStarten.h"

#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

namespace {

constexpr int kAbfrageAbstandMs = 500;
constexpr int kStartZeitMs = 30000;

} // namespace

void WarteBisBeendet(const QString& programmName)
{
    // The folder is dropped, so /a/tool and /b/tool count as the same program.
    const std::string name = QFile::encodeName(QFileInfo(programmName).fileName()).toStdString();
    if (name.empty())
        return;
    QCoreApplication::processEvents();
    while (winsys::findProcessId(name) != 0) {
        QEventLoop pause;
        QTimer::singleShot(kAbfrageAbstandMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

int StarteAnwendungUndWarte(const QString& programm, const QStringList& argumente, const QString& arbeitsordner)
{
    QProcess p;
    p.setProgram(programm);
    p.setArguments(argumente);
    p.setWorkingDirectory(arbeitsordner.isEmpty() ? QFileInfo(programm).absolutePath() : arbeitsordner);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setChildProcessModifier(winsys::closeInheritedDescriptorsOnExec);
    p.start();
    QCoreApplication::processEvents();
    if (!p.waitForStarted(kStartZeitMs))
        throw std::runtime_error(
            QString("Das Programm %1 konnte nicht gestartet werden: %2").arg(programm, p.errorString()).toStdString());
    // its own process first; messages are handled meanwhile
    QEventLoop warten;
    QObject::connect(&p, &QProcess::finished, &warten, &QEventLoop::quit);
    // The child may already have ended during waitForStarted; finished would then not come again
    // and the loop would not return.
    if (p.state() != QProcess::NotRunning)
        warten.exec();
    // then any other instance of the same program (one that was running before the call
    // keeps the wait going too)
    WarteBisBeendet(programm);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
