#pragma once
// Fills the slots of the main menu and of the start-up with the mail merge, the stored data
// exports and the data module of the open-items exchange. Called once by the program's entry.
void ExportDiensteEinrichten();
