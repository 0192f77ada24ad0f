#pragma once
// The reports' part of the program's assembly.

// Fills the report pages and business charts of the main window and the list output of the
// stock lists, the incoming payments and the direct debits through the list preview.
void BerichteRegistrieren();
