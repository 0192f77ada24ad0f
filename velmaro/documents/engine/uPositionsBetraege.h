#pragma once
// The amounts of one document line from its quantity, unit price, discount and VAT rate,
// and the Swiss rounding of gross totals. Sales line amounts stay unrounded; the totals of a
// purchase-order line are rounded to cents.
#include "velmaro/core/uUN_Recordtypen.h"

#include <QString>

// the line amounts when the net unit price was entered
void PositionsBetraegeErrechnen_NettopreisVorhanden(TAuftragsposition& position);
// the line amounts when the gross unit price was entered; the discount applies to the net price
void PositionsBetraegeErrechnen_BruttopreisVorhanden(TAuftragsposition& position);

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
