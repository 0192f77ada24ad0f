#pragma once
// The amounts of one document line from its quantity, unit price, discount and VAT rate,
// and the Swiss rounding of gross totals. Line amounts stay unrounded.
#include <QString>

#include <cstdint>

// One document line as it is handed between the engine and outside records (written to
// MOV_ORDERS_POSITIONS). Fields not given hold -32768 (numbers) or "<|>" (texts).
struct TAuftragsposition
{
    std::int32_t ARTID = 0;
    QString ARTDESCR;
    double AMOUNT = 0; // quantity
    double PRICENET = 0; // net unit price
    double DISCPERC = 0; // discount in percent
    double DISCOUNT = 0; // discount per unit, net
    double PRICENET_AD = 0; // net unit price after discount
    double VAT_PERC = 0; // VAT rate in percent
    double VAT_VALUE = 0; // VAT of one unit as the source delivers it (carried)
    double PRICEGROSS = 0;
    double PRICEGROSS_AD = 0;
    double TOTALNET = 0;
    double TOTALNET_AD = 0;
    double TOTALGROSS = 0;
    double TOTALGROSS_AD = 0;
    QString INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5;
    std::uint8_t NETENTRY = 1; // 1 the net unit price was entered, 0 the gross one
    double PURCHASEPRICE = 0;
    double TOTALGROSSPROFIT = 0;
};

// the line amounts when the net unit price was entered
void PositionsBetraegeErrechnen_NettopreisVorhanden(TAuftragsposition& position);
// the line amounts when the gross unit price was entered; the discount applies to the net price
void PositionsBetraegeErrechnen_BruttopreisVorhanden(TAuftragsposition& position);

// the amount rounded to 0.05 (a value exactly halfway to the even multiple) when the
// switch is on; false and the amount unchanged when it is off
bool SchweizerRundungAnwenden(double& betrag, bool schweizerRundung);
// the client firm's Swiss rounding setting as loaded after the login
bool SchweizerRundungEingeschaltet();
