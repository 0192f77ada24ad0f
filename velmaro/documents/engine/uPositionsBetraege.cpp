#include "velmaro/documents/engine/uPositionsBetraege.h"

#include "velmaro/core/MyMathRoutines.h"
#include "velmaro/core/uGlobalTeile.h"

#include <cmath>

void PositionsBetraegeErrechnen_NettopreisVorhanden(TAuftragsposition& p)
{
    const double P = p.PRICENET, Q = p.AMOUNT, D = p.DISCPERC, V = p.VAT_PERC;
    p.TOTALNET = P * Q;
    p.TOTALGROSS = (V + 100) * (p.TOTALNET / 100);
    p.PRICEGROSS = Q != 0 ? p.TOTALGROSS / Q : 0;
    if (D == 0) {
        p.DISCOUNT = 0;
        p.PRICENET_AD = P;
        p.TOTALNET_AD = p.TOTALNET;
        p.TOTALGROSS_AD = p.TOTALGROSS;
        p.PRICEGROSS_AD = p.PRICEGROSS;
        return;
    }
    p.DISCOUNT = P - (100 - D) * (P / 100);
    if (D == 100) {
        p.PRICENET_AD = 0;
        p.TOTALNET_AD = 0;
        p.TOTALGROSS_AD = 0;
        p.PRICEGROSS_AD = 0;
        return;
    }
    p.PRICENET_AD = P - p.DISCOUNT;
    p.TOTALNET_AD = Q * (P - p.DISCOUNT);
    p.TOTALGROSS_AD = (V + 100) * (p.TOTALNET_AD / 100);
    p.PRICEGROSS_AD = (V + 100) * (p.PRICENET_AD / 100);
}

TBestellpositionsBetraege BestellpositionsBetraegeErrechnen(double preis, double menge, double rabattProzent)
{
    constexpr double Voll = 100;
    TBestellpositionsBetraege r;
    r.TOTAL = mySimpleRoundTo(menge * preis, -2);
    if (rabattProzent == 0) {
        r.PRICE_AD = preis;
        r.TOTAL_AD = r.TOTAL;
        return r;
    }
    r.DISCOUNT = preis - (Voll - rabattProzent) * (preis / Voll);
    if (rabattProzent == Voll)
        return r; // nothing is left to pay: PRICE_AD and TOTAL_AD 0
    r.PRICE_AD = preis - r.DISCOUNT;
    r.TOTAL_AD = mySimpleRoundTo(menge * r.PRICE_AD, -2);
    return r;
}

void PositionsBetraegeErrechnen_BruttopreisVorhanden(TAuftragsposition& p)
{
    const double G = p.PRICEGROSS, Q = p.AMOUNT, D = p.DISCPERC, V = p.VAT_PERC;
    p.TOTALGROSS = G * Q;
    p.TOTALNET = p.TOTALGROSS / (V + 100) * 100;
    p.PRICENET = Q != 0 ? p.TOTALNET / Q : 0;
    if (D == 0) {
        p.DISCOUNT = 0;
        p.PRICEGROSS_AD = G;
        p.TOTALGROSS_AD = p.TOTALGROSS;
        p.TOTALNET_AD = p.TOTALNET;
        p.PRICENET_AD = p.PRICENET;
        return;
    }
    p.DISCOUNT = p.PRICENET - (100 - D) * (p.PRICENET / 100);
    if (D == 100) {
        p.PRICEGROSS_AD = 0;
        p.TOTALGROSS_AD = 0;
        p.TOTALNET_AD = 0;
        p.PRICENET_AD = 0;
        return;
    }
    p.PRICENET_AD = p.PRICENET - p.DISCOUNT;
    p.TOTALNET_AD = p.PRICENET_AD * Q;
    p.PRICEGROSS_AD = (V + 100) * (p.PRICENET_AD / 100);
    p.TOTALGROSS_AD = Q * p.PRICEGROSS_AD;
}

bool SchweizerRundungAnwenden(double& betrag, bool schweizerRundung)
{
    if (!schweizerRundung)
        return false;
    // nearbyint rounds halfway values to the even neighbour in the default rounding mode
    betrag = std::nearbyint(betrag * 20) / 20;
    return true;
}

bool SchweizerRundungEingeschaltet()
{
    return Global && Global->Anwendungsparameter && Global->Anwendungsparameter->SchweizerRundungVerwenden;
}
