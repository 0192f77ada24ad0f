#include "velmaro/documents/engine/uPositionsBetraege.h"

#include "platform/fb/Query.h"
#include "platform/rtl/Money.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"

#include <cmath>

namespace {

using rtl::Money;

// the same arithmetic in extended binary floating point, for amounts beyond the exact range
// (the one exception to the money type, named in the conventions check)
struct Gleitend
{
    long double w = 0;

    static Gleitend fromDouble(double x) { return { x }; }
    friend Gleitend operator+(Gleitend a, Gleitend b) { return { a.w + b.w }; }
    friend Gleitend operator-(Gleitend a, Gleitend b) { return { a.w - b.w }; }
    friend Gleitend operator*(Gleitend a, Gleitend b) { return { a.w * b.w }; }
    friend Gleitend operator/(Gleitend a, Gleitend b) { return { a.w / b.w }; }
    bool isZero() const { return w == 0; }
    double toDouble() const { return static_cast<double>(w); }
    Gleitend rounded() const { return { mySimpleRoundTo(static_cast<double>(w), -2) }; }
};

// what rechnen works out with the number type it is given: exactly with the money type, in
// floating point where an exact operation leaves its range
template<class Rechnung> auto genauRechnen(const Rechnung& rechnen)
{
    try {
        return rechnen.template operator()<Money>();
    } catch (const rtl::MoneyRangeError&) {
        return rechnen.template operator()<Gleitend>();
    }
}

// a sum as it is stored: rounded to cents or exact
template<class Zahl> double aufCent(const Zahl& summe)
{
    return summe.rounded().toDouble();
}

template<class Zahl> void zeileRechnen(TAuftragsposition& p, TZeilenRundung rundung)
{
    const Zahl hundert = Zahl::fromDouble(100);
    const Zahl q = Zahl::fromDouble(p.AMOUNT);
    // (100 + VAT rate) / 100 and (100 - discount rate) / 100
    const Zahl mwst = (hundert + Zahl::fromDouble(p.VAT_PERC)) / hundert;
    const Zahl rest = (hundert - Zahl::fromDouble(p.DISCPERC)) / hundert;
    const auto gespeichert
        = [rundung](const Zahl& summe) { return rundung == TZeilenRundung::Cent ? aufCent(summe) : summe.toDouble(); };

    // the totals before the discount and the unit price of the other kind
    Zahl netto, summeNetto, summeBrutto;
    if (p.NETENTRY) {
        netto = Zahl::fromDouble(p.PRICENET);
        summeNetto = netto * q;
        summeBrutto = summeNetto * mwst;
        p.PRICEGROSS = q.isZero() ? 0.0 : (summeBrutto / q).toDouble();
    } else {
        summeBrutto = Zahl::fromDouble(p.PRICEGROSS) * q;
        summeNetto = summeBrutto / mwst;
        netto = q.isZero() ? Zahl() : summeNetto / q;
        p.PRICENET = netto.toDouble();
    }

    // the discount per unit, always taken from the net price, and the amounts after it
    const Zahl nettoNachRabatt = netto * rest;
    const Zahl bruttoNachRabatt = nettoNachRabatt * mwst;
    const Zahl nettoSummeNachRabatt = nettoNachRabatt * q;
    p.DISCOUNT = (netto - nettoNachRabatt).toDouble();
    p.PRICENET_AD = nettoNachRabatt.toDouble();
    p.PRICEGROSS_AD = bruttoNachRabatt.toDouble();
    p.TOTALNET = gespeichert(summeNetto);
    p.TOTALGROSS = gespeichert(summeBrutto);
    p.TOTALNET_AD = gespeichert(nettoSummeNachRabatt);
    p.TOTALGROSS_AD = gespeichert(bruttoNachRabatt * q);

    // the gross profit; a line without article and without cost earns nothing
    Zahl einkauf;
    if (p.ARTID <= 0 && p.PURCHASEPRICE == kNichtAngegebenFloat) {
        einkauf = nettoNachRabatt;
        p.PURCHASEPRICE = p.PRICENET_AD;
    } else {
        einkauf = Zahl::fromDouble(p.PURCHASEPRICE);
    }
    p.TOTALGROSSPROFIT = (nettoSummeNachRabatt - q * einkauf).toDouble();
}

} // namespace

void PositionsBetraegeErrechnen(TAuftragsposition& p, TZeilenRundung rundung)
{
    // a rate of -100 % would divide by zero when the net price is derived from the gross one
    if (!(p.VAT_PERC > -100.0))
        throw TUngueltigerSteuersatz("Der Mehrwertsteuersatz muss größer als -100 % sein.");
    p = genauRechnen([&]<class Zahl> {
        TAuftragsposition ergebnis = p;
        zeileRechnen<Zahl>(ergebnis, rundung);
        return ergebnis;
    });
}

void PositionsBetraegeSchreiben(fb::Query& zeile, const TAuftragsposition& p)
{
    const auto setzen
        = [&zeile](const char* feld, double wert) { zeile.fieldByName(QString::fromLatin1(feld)).setValue(wert); };
    if (p.NETENTRY)
        setzen("PRICEGROSS", p.PRICEGROSS);
    else
        setzen("PRICENET", p.PRICENET);
    setzen("DISCOUNT", p.DISCOUNT);
    setzen("PRICENET_AD", p.PRICENET_AD);
    setzen("PRICEGROSS_AD", p.PRICEGROSS_AD);
    setzen("TOTALNET", p.TOTALNET);
    setzen("TOTALNET_AD", p.TOTALNET_AD);
    setzen("TOTALGROSS", p.TOTALGROSS);
    setzen("TOTALGROSS_AD", p.TOTALGROSS_AD);
    const fb::Field einkauf = zeile.fieldByName(QStringLiteral("PURCHASEPRICE"));
    if (p.PURCHASEPRICE != (einkauf.isNull() ? 0.0 : einkauf.asDouble()))
        setzen("PURCHASEPRICE", p.PURCHASEPRICE);
    setzen("TOTALGROSSPROFIT", p.TOTALGROSSPROFIT);
}

namespace {

template<class Zahl> TBestellpositionsBetraege bestellzeileRechnen(double preis, double menge, double rabattProzent)
{
    const Zahl voll = Zahl::fromDouble(100);
    const Zahl p = Zahl::fromDouble(preis);
    const Zahl q = Zahl::fromDouble(menge);
    TBestellpositionsBetraege r;
    r.TOTAL = aufCent(q * p);
    if (rabattProzent == 0) {
        r.PRICE_AD = preis;
        r.TOTAL_AD = r.TOTAL;
        return r;
    }
    const Zahl nachRabatt = p * (voll - Zahl::fromDouble(rabattProzent)) / voll;
    r.DISCOUNT = (p - nachRabatt).toDouble();
    if (rabattProzent == 100)
        return r; // nothing is left to pay: PRICE_AD and TOTAL_AD 0
    r.PRICE_AD = nachRabatt.toDouble();
    r.TOTAL_AD = aufCent(q * nachRabatt);
    return r;
}

} // namespace

double MengeMalPreisAufCent(double menge, double preis)
{
    return genauRechnen([&]<class Zahl> { return aufCent(Zahl::fromDouble(menge) * Zahl::fromDouble(preis)); });
}

double RohgewinnErrechnen(double netto, double menge, double einkaufspreis)
{
    return genauRechnen([&]<class Zahl> {
        return (Zahl::fromDouble(netto) - Zahl::fromDouble(menge) * Zahl::fromDouble(einkaufspreis)).toDouble();
    });
}

TBestellpositionsBetraege BestellpositionsBetraegeErrechnen(double preis, double menge, double rabattProzent)
{
    // exactly in decimals as a sales line: 0,51 x 0,4607 = 0,234957 is 0,23
    return genauRechnen([&]<class Zahl> { return bestellzeileRechnen<Zahl>(preis, menge, rabattProzent); });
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
