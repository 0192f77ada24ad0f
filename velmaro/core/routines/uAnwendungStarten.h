#pragma once
// Starting another program and waiting for it while the window keeps painting.
#include <QString>
#include <QStringList>

// Starts the program with its arguments (never through a shell) in the working folder
// (empty: the program's own folder) and returns when no process of its executable is left:
// first its own process, then every other one of the same executable name, polled every
// 500 ms. Messages are handled all the time. Throws std::runtime_error when the program
// cannot be started. Returns the exit status of the started process; -1 when it crashed.
int StarteAnwendungUndWarte(
    const QString& programm, const QStringList& argumente = {}, const QString& arbeitsordner = {});

// Waits, polling every 500 ms with messages handled, until no process of that executable
// name (a file name, compared without regard to case) runs.
void WarteBisBeendet(const QString& programmName);
