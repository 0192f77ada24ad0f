#pragma once
// Fills the slots that the sales-document engine keeps for the purchasing and stock engine:
// the stock withdrawal of a delivery note, the purchase proposals of an order and the complete
// goods receipt of a purchase order. Called once by the program's entry before the first
// document is opened.
void EinkaufLagerDiensteEinrichten();
