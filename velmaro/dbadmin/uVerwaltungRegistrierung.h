#pragma once
// The schema administration's part of the program's assembly.

// Fills the login's version check (the schema update of an older client database), the
// client-database registration of the main window and the repairs of the service console.
void VerwaltungRegistrieren();
