// halvard-shellhost: loads the file-manager plug-ins the registry names and runs their
// commands for the desktop (see HostCommands.h).
#include "platform/registry/Store.h"
#include "platform/shellext/Spawn.h"
#include "platform/shellext/host/HostCommands.h"

#include <QApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // started by a file manager, the host's output often goes to a pipe nobody reads any
    // more: a closed pipe must not end it before its command ran
    std::signal(SIGPIPE, SIG_IGN);
    registry::Store::setPaths(registry::Paths::forHalvard());
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = shellhost::RunHost(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    // a program started through pkexec needs its caller alive until it has started
    shellext::WaitForElevatedPrograms();
    return rc;
}
