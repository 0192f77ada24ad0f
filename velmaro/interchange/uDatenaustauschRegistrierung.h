#pragma once
// The data interchange's part of the program's assembly.

// Fills the customer renumbering, the web-shop import, the import wizard for customers and
// articles, the data exports and the open-items exchange, and the writers of customers,
// contacts and suppliers from records that the document and purchase-order addresses use.
void DatenaustauschRegistrieren();
