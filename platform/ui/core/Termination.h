#pragma once
// Ending the program on a termination request (SIGTERM, SIGINT: a logout, a service stop,
// Ctrl+C) at any moment, also while modal dialogs and message boxes are open.

namespace ui {

// Installs the handlers of SIGTERM and SIGINT; may be called before the application object
// exists and takes effect with it. The handler only writes to a pipe. On the application's
// thread the request then hides every open modal window, leaves every running event loop
// (each modal dialog returns as cancelled), closes the top-level windows as their close
// buttons do and ends the application's loop with exit code 0, also when that loop starts
// only later. A library that installs its own handlers afterwards (the database engine does
// with its first connection) is overridden again whenever a window is shown.
void endOnTerminationRequest();

// Whether a termination request has come in.
bool terminationRequested();

} // namespace ui
