#pragma once
// Wires the statement screens into the program: the statement-line dialog into the engine's
// slot, frame 34 into the main window's frame register and the direct assignment into the
// category menus of the lists.
namespace banking {

void BankingWorkbenchEinrichten();

} // namespace banking
