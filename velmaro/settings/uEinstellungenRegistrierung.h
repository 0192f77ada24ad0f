#pragma once
// The settings' part of the program's assembly.

// Fills the online update, the workstation and client-firm settings, "Meine Firma" with its
// steps, the user-defined fields of the document, article and purchase-order windows, the
// banking pages of the settings, the tax office of the tax forms, the tax-number check of
// the company data and the internet functions of the ELSTER wizard.
void EinstellungenRegistrieren();
