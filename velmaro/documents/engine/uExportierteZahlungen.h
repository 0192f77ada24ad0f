#pragma once
// Payments whose bookings were handed to the bookkeeping export (a booking record of the payment
// carries the export job number). Such a payment is neither changed nor deleted, not even with its
// invoice: only a reversal corrects it, and its counter-bookings go with the next export. The
// receivables and the deletion of an invoice ask here.
#include <QString>

namespace fb {
class Transaction;
}

// The export job that took bookings of the payment row to the bookkeeping (the highest), 0 when
// none was handed over.
int ExportNummerDerZahlung(fb::Transaction& transaktion, int zahlungID);
// The same for any row of the payment group, or any cash discount, surcharge, commission or fee
// row of its invoices (a deletion would take those along).
int ExportNummerDerGruppe(fb::Transaction& transaktion, int hauptzahlungID);
// The same for any payment row of the invoice.
int ExportNummerDerRechnungszahlungen(fb::Transaction& transaktion, int rechnungID);

// "... wurde bereits mit dem Export Nr. N an die Finanzbuchhaltung übergeben ..." with what
// (e.g. "Dieser Zahlungseingang") and what is refused (e.g. "gelöscht")
QString BereitsExportiertText(const QString& was, int exportNr, const QString& verweigert);
// The same for an invoice whose payments were handed over: the invoice is not deleted.
QString RechnungMitExportiertenZahlungenText(int exportNr);
