#pragma once
// The purchase proposals that the proposal list hands to the engine to be turned into
// purchase-order lines, in the order of the list.
#include <QDateTime>

#include <vector>

struct TBestellvorschlagsposition
{
    int ID = 0; // MOV_PURCHASE_ADVICES.ID
    int ARTID = 0;
    QDateTime LASTPURCHASEDATE; // the latest order date: the line's planned delivery date
    double AMOUNT = 0;
    int ORDERNO = 0; // number of the customer order, 0 = none
};
using TBestellvorschlagspositionen = std::vector<TBestellvorschlagsposition>;
