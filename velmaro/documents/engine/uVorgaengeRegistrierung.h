#pragma once
// The document engine's part of the program's assembly.

// Fills the start-up's creation and release of the sales-document data module, the document
// made from a web-shop record, and the document operations of the shared context menus.
void VorgaengeRegistrieren();
