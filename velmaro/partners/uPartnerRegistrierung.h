#pragma once
// The partners' part of the program's assembly.

// Fills the customer and supplier lists of the main window, the partner search of the
// parameter dialog, the documents folder and master sheet of a partner, the VAT-id query, the
// master-data commands of the main window and the service console's payment-terms repair.
void PartnerRegistrieren();
