#pragma once
// The document screens' part of the program's assembly.

// Fills the list frames of quotes, orders, delivery notes, letters, recurring and ordinary
// invoices, the document lists of the customer list, the series dialog, the delivery
// question and the partial delivery of the engine, the routing sheets of an order, the intro
// and closing texts of a document, and the condition editor of the text modules.
void VorgangsmaskenRegistrieren();
