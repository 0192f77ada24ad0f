#pragma once
// The amounts of one document line from its quantity, unit price, discount and VAT rate,
// and the Swiss rounding of gross totals. Line amounts stay unrounded.
#include "velmaro/core/uUN_Recordtypen.h"

#include <QString>

// the line amounts when the net unit price was entered
void PositionsBetraegeErrechnen_NettopreisVorhanden(TAuftragsposition& position);
// the line amounts when the gross unit price was entered; the discount applies to the net price
void PositionsBetraegeErrechnen_BruttopreisVorhanden(TAuftragsposition& position);

// the amount rounded to 0.05 (a value exactly halfway to the even multiple) when the
// switch is on; false and the amount unchanged when it is off
bool SchweizerRundungAnwenden(double& betrag, bool schweizerRundung);
// the client firm's Swiss rounding setting as loaded after the login
bool SchweizerRundungEingeschaltet();
