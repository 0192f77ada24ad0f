#pragma once
// The totals of a document and its header: the one place where the totals computed from a
// document's stored lines (SummenBerechnen_AngebotAuftrag, _Rechnung, _Bestellung) reach the
// header columns TOTALNET, VAT1, VAT2, TOTALGROSS, GROSSPROFIT and the two VAT rates.
#include <optional>

namespace fb {
class Query;
class Transaction;
} // namespace fb

// the totals of one document; the VAT rates are written into the header only when set
struct TVorgangsSummen
{
    double netto = 0;
    double mwst1 = 0;
    double mwst2 = 0;
    double brutto = 0;
    double rohgewinn = 0; // quotes, orders and invoices only
    std::optional<double> satz1, satz2;
};

enum class TSummenBeleg {
    AngebotAuftrag,
    Rechnung,
    Bestellung,
};

// the totals of document id from its lines in transaktion (a purchase order's VAT from the
// rates s.satz1 and s.satz2, 0 when unset); 1 done, 255 after showing the error (s unchanged)
int VorgangsSummenBerechnen(
    TSummenBeleg beleg, fb::Transaction& transaktion, int id, bool mwstFrei, TVorgangsSummen& s);

// writes the totals into the header kopf, which is put into edit mode when it browses;
// mitNetto false leaves TOTALNET as it is (a changed partner changes VAT, gross and gross
// profit only); GROSSPROFIT only where the header has that column
void SummenInKopfSchreiben(fb::Query& kopf, const TVorgangsSummen& s, bool mitNetto = true);

// both: the totals of the document computed and written into its header; 1 or 255 as above
int SummenInKopfBerechnen(fb::Query& kopf, TSummenBeleg beleg, fb::Transaction& transaktion, int id, bool mwstFrei,
    TVorgangsSummen& s, bool mitNetto = true);
