#pragma once
// The document tabs of the customer list: an embedded quote, order, delivery-note, invoice and
// letter list in client mode on the customer the list has focused, activated when their tab is entered,
// following the customer while the tab is shown and deactivated when it is left.
class TFramePartnerListe;

// fills the document tabs of the customer list once (again: nothing)
void KundenVorgangslistenEinbauen(TFramePartnerListe& kunden);
// the customer list (frame 1, registered before) gets its tabs on its first activation
void KundenVorgangslistenRegistrieren();
