#pragma once
// Registers the master-data editors of this subsystem behind the main menu's commands.

// fills MenueDienste().Dialoge with the editors of the reference tables, delivery conditions,
// payment terms, text modules and employees
void StammdatenBefehleEinrichten();
