#pragma once
// Wires the statement screens into the program: the statement-line dialog into the engine's
// slot and the direct assignment into the category menus of the lists.
namespace banking {

void BankingWorkbenchEinrichten();

} // namespace banking
