#pragma once
// The document operations in the slots of the shared context menus (a new quote, order,
// invoice, letter or purchase order for the partner of a list) and in the print slots of the
// chain; the program's entry calls this once.
void VorgangsDiensteEinrichten();
