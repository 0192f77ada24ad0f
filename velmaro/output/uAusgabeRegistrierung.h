#pragma once
// The output's part of the program's assembly.

// Fills the page view of the document windows (and with it the print windows and the
// document editors), e-mail, calls and the contact exchange, the letter paper, the template
// designer with the update's template steps, postage, the special actions of the templates
// and the parcel-label print.
void AusgabeRegistrieren();
