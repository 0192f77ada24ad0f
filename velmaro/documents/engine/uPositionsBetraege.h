#pragma once
// The amounts of one sales line from what was entered (the one place where a sales line is
// computed: the line editor, documents from outside records and web-shop orders, the gross
// profit), the amounts of a purchase-order line, and the Swiss rounding of gross totals.
#include "velmaro/documents/engine/uAuftragsRecord.h"

#include <QString>

#include <stdexcept>

namespace fb {
class Query;
}

// how the four totals of a sales line (net and gross, before and after the discount) are
// brought to a stored amount; unit prices, the discount and the gross profit stay unrounded
enum class TZeilenRundung {
    Keine, // the exact totals
    Cent, // commercial rounding: to cents, half away from zero
};

// a VAT rate of -100 % or below, from which no net price can be derived
class TUngueltigerSteuersatz : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// the amounts of a sales line from what was entered in it: AMOUNT (the quantity in price
// units, decimals allowed), the unit price of the entry kind (PRICENET when NETENTRY is 1,
// else PRICEGROSS), DISCPERC, VAT_PERC, ARTID and PURCHASEPRICE. Fills the other unit price
// (0 for quantity 0), DISCOUNT (per unit, from the net price), PRICENET_AD, PRICEGROSS_AD, the
// four totals rounded as asked, and TOTALGROSSPROFIT (net total after discount less quantity x
// purchase price). A line without article whose purchase price is not given takes the net
// price after discount as its purchase price, so it shows no profit. Worked out in exact
// decimals: 0.3 x 0.95 = 0.285 gives 0.29. Throws TUngueltigerSteuersatz for a rate of -100 % or below.
void PositionsBetraegeErrechnen(TAuftragsposition& position, TZeilenRundung rundung);

// writes what PositionsBetraegeErrechnen derived into the current row of a line query in edit
// or insert state (MOV_ORDERS_POSITIONS and the lines of the other documents): the unit price
// of the other kind, DISCOUNT, the prices after discount, the four totals, PURCHASEPRICE when it
// differs from the row's (a line without article) and TOTALGROSSPROFIT. The entered price is not
// written again: the field being typed keeps its text. Each field's change event runs.
void PositionsBetraegeSchreiben(fb::Query& zeile, const TAuftragsposition& position);

// quantity x unit price brought to cents, in exact decimals and half away from zero (a line
// total from a quantity and a stored unit price, e.g. an invoice line from a delivery note)
double MengeMalPreisAufCent(double menge, double preis);
// the gross profit net - quantity x purchase price, in exact decimals and unrounded (a line's
// profit from its stored net total, e.g. when a purchase price is given afterwards)
double RohgewinnErrechnen(double netto, double menge, double einkaufspreis);

// the amounts of a purchase-order line (purchase prices are net, VAT is not part of the line),
// fields of the same names
struct TBestellpositionsBetraege
{
    double DISCOUNT = 0; // discount per unit
    double PRICE_AD = 0; // unit price after the discount
    double TOTAL = 0; // quantity x price, rounded to cents
    double TOTAL_AD = 0; // quantity x price after the discount, rounded to cents
};
// price, quantity and discount in percent of a purchase-order line; the one place where a
// purchase line's totals are computed (the line editor and the orders from proposals)
TBestellpositionsBetraege BestellpositionsBetraegeErrechnen(double preis, double menge, double rabattProzent);

// the amount rounded to 0.05 (a value exactly halfway to the even multiple) when the
// switch is on; false and the amount unchanged when it is off
bool SchweizerRundungAnwenden(double& betrag, bool schweizerRundung);
// the client firm's Swiss rounding setting as loaded after the login
bool SchweizerRundungEingeschaltet();
