#pragma once
// The core's part of the program's assembly.

// Fills the main window's own services and its menu's commands, the start page, the
// connection check and the server choice of the start-up, the sample-data refresh of the
// login, and the desktop's file opener and spreadsheet export where this build has them.
void KernRegistrieren();
