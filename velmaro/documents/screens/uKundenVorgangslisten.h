#pragma once
// The quotes and invoices tabs of the customer list: an embedded quote list and invoice list
// in client mode on the customer the list has focused, activated when their tab is entered,
// following the customer while the tab is shown and deactivated when it is left.
class TFramePartnerListe;

// fills the "Angebote" and "Rechnungen" tabs of the customer list once (again: nothing)
void KundenVorgangslistenEinbauen(TFramePartnerListe& kunden);
// the customer list (frame 1, registered before) gets its tabs on its first activation
void KundenVorgangslistenRegistrieren();
