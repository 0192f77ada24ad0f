#pragma once
// The purchasing windows' part of the program's assembly.

// Fills the purchase-order window, the supplier dialog of its address frame, the stock
// movements of the goods receipt and of the article form, the counted stock, and the frames
// of purchase orders, proposals, stock levels and the production list with the supplier
// list's purchasing tabs.
void EinkaufFensterRegistrieren();
