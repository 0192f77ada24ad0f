#include "velmaro/documents/engine/uPositionsBetraege.h"

#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using Ganz = __int128;

// an operation whose exact result leaves the 128-bit range (amounts far beyond any real one)
struct TUeberlauf
{
};

Ganz betrag(Ganz a)
{
    return a < 0 ? -a : a;
}

Ganz ggT(Ganz a, Ganz b)
{
    a = betrag(a);
    b = betrag(b);
    while (b != 0) {
        const Ganz r = a % b;
        a = b;
        b = r;
    }
    return a;
}

constexpr Ganz kGroesste = std::numeric_limits<Ganz>::max();

Ganz mal(Ganz a, Ganz b)
{
    if (a != 0 && betrag(b) > kGroesste / betrag(a))
        throw TUeberlauf {};
    return a * b;
}

Ganz plus(Ganz a, Ganz b)
{
    if ((b > 0 && a > kGroesste - b) || (b < 0 && a < -kGroesste - b))
        throw TUeberlauf {};
    return a + b;
}

// an exact rational number, kept reduced with a positive denominator
class Bruch
{
public:
    Bruch(Ganz z = 0, Ganz n = 1)
        : z_(z)
        , n_(n)
    {
        if (n_ < 0) {
            z_ = -z_;
            n_ = -n_;
        }
        if (const Ganz g = ggT(z_, n_); g > 1) {
            z_ /= g;
            n_ /= g;
        }
    }

    // the decimal a typed number stands for: the double to six decimals (1.005, stored as
    // 1.00499999999999989..., is 1.005; 0.1 + 0.2 is 0.3)
    static Bruch ausZahl(double x)
    {
        constexpr double kGrenze = 1e15;
        if (!std::isfinite(x) || std::fabs(x) >= kGrenze)
            throw TUeberlauf {};
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", x);
        Ganz z = 0;
        Ganz n = 1;
        bool nachKomma = false;
        for (const char* c = text; *c; ++c) {
            if (*c == '.')
                nachKomma = true;
            else if (*c >= '0' && *c <= '9') {
                z = z * 10 + (*c - '0');
                if (nachKomma)
                    n *= 10;
            }
        }
        return Bruch(text[0] == '-' ? -z : z, n);
    }

    friend Bruch operator+(const Bruch& a, const Bruch& b)
    {
        const Ganz g = ggT(a.n_, b.n_);
        return Bruch(plus(mal(a.z_, b.n_ / g), mal(b.z_, a.n_ / g)), mal(a.n_, b.n_ / g));
    }
    friend Bruch operator-(const Bruch& a, const Bruch& b) { return a + Bruch(-b.z_, b.n_); }
    friend Bruch operator*(const Bruch& a, const Bruch& b)
    {
        // crosswise reduced first, so the products stay as small as the result
        const Ganz g1 = std::max<Ganz>(ggT(a.z_, b.n_), 1);
        const Ganz g2 = std::max<Ganz>(ggT(b.z_, a.n_), 1);
        return Bruch(mal(a.z_ / g1, b.z_ / g2), mal(a.n_ / g2, b.n_ / g1));
    }
    friend Bruch operator/(const Bruch& a, const Bruch& b) { return a * Bruch(b.n_, b.z_); }

    bool istNull() const { return z_ == 0; }

    double alsZahl() const { return static_cast<double>(static_cast<long double>(z_) / static_cast<long double>(n_)); }

    // to cents, half away from zero, exactly
    double aufCent() const
    {
        constexpr Ganz kCent = 100;
        const Ganz t = mal(z_, kCent);
        Ganz cents = t / n_;
        const Ganz rest = betrag(t % n_);
        if (rest * 2 >= n_)
            cents += t < 0 ? -1 : 1;
        return static_cast<double>(cents) / 100.0;
    }

private:
    Ganz z_;
    Ganz n_;
};

// the same arithmetic in extended binary floating point, for amounts beyond the exact range
struct Gleitend
{
    long double w = 0;

    static Gleitend ausZahl(double x) { return { x }; }
    friend Gleitend operator+(Gleitend a, Gleitend b) { return { a.w + b.w }; }
    friend Gleitend operator-(Gleitend a, Gleitend b) { return { a.w - b.w }; }
    friend Gleitend operator*(Gleitend a, Gleitend b) { return { a.w * b.w }; }
    friend Gleitend operator/(Gleitend a, Gleitend b) { return { a.w / b.w }; }
    bool istNull() const { return w == 0; }
    double alsZahl() const { return static_cast<double>(w); }
    double aufCent() const { return mySimpleRoundTo(static_cast<double>(w), -2); }
};

// what rechnen works out with the number type it is given: in exact decimals, in floating point
// where an exact operation leaves the 128-bit range
template<class Rechnung> auto genauRechnen(const Rechnung& rechnen)
{
    try {
        return rechnen.template operator()<Bruch>();
    } catch (const TUeberlauf&) {
        return rechnen.template operator()<Gleitend>();
    }
}

template<class Zahl> void zeileRechnen(TAuftragsposition& p, TZeilenRundung rundung)
{
    const Zahl hundert = Zahl::ausZahl(100);
    const Zahl q = Zahl::ausZahl(p.AMOUNT);
    // (100 + VAT rate) / 100 and (100 - discount rate) / 100
    const Zahl mwst = (hundert + Zahl::ausZahl(p.VAT_PERC)) / hundert;
    const Zahl rest = (hundert - Zahl::ausZahl(p.DISCPERC)) / hundert;
    const auto gespeichert
        = [rundung](const Zahl& summe) { return rundung == TZeilenRundung::Cent ? summe.aufCent() : summe.alsZahl(); };

    // the totals before the discount and the unit price of the other kind
    Zahl netto, summeNetto, summeBrutto;
    if (p.NETENTRY) {
        netto = Zahl::ausZahl(p.PRICENET);
        summeNetto = netto * q;
        summeBrutto = summeNetto * mwst;
        p.PRICEGROSS = q.istNull() ? 0.0 : (summeBrutto / q).alsZahl();
    } else {
        summeBrutto = Zahl::ausZahl(p.PRICEGROSS) * q;
        summeNetto = summeBrutto / mwst;
        netto = q.istNull() ? Zahl() : summeNetto / q;
        p.PRICENET = netto.alsZahl();
    }

    // the discount per unit, always taken from the net price, and the amounts after it
    const Zahl nettoNachRabatt = netto * rest;
    const Zahl bruttoNachRabatt = nettoNachRabatt * mwst;
    const Zahl nettoSummeNachRabatt = nettoNachRabatt * q;
    p.DISCOUNT = (netto - nettoNachRabatt).alsZahl();
    p.PRICENET_AD = nettoNachRabatt.alsZahl();
    p.PRICEGROSS_AD = bruttoNachRabatt.alsZahl();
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
        einkauf = Zahl::ausZahl(p.PURCHASEPRICE);
    }
    p.TOTALGROSSPROFIT = (nettoSummeNachRabatt - q * einkauf).alsZahl();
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

namespace {

template<class Zahl> TBestellpositionsBetraege bestellzeileRechnen(double preis, double menge, double rabattProzent)
{
    const Zahl voll = Zahl::ausZahl(100);
    const Zahl p = Zahl::ausZahl(preis);
    const Zahl q = Zahl::ausZahl(menge);
    TBestellpositionsBetraege r;
    r.TOTAL = (q * p).aufCent();
    if (rabattProzent == 0) {
        r.PRICE_AD = preis;
        r.TOTAL_AD = r.TOTAL;
        return r;
    }
    const Zahl nachRabatt = p * (voll - Zahl::ausZahl(rabattProzent)) / voll;
    r.DISCOUNT = (p - nachRabatt).alsZahl();
    if (rabattProzent == 100)
        return r; // nothing is left to pay: PRICE_AD and TOTAL_AD 0
    r.PRICE_AD = nachRabatt.alsZahl();
    r.TOTAL_AD = (q * nachRabatt).aufCent();
    return r;
}

} // namespace

double MengeMalPreisAufCent(double menge, double preis)
{
    return genauRechnen([&]<class Zahl> { return (Zahl::ausZahl(menge) * Zahl::ausZahl(preis)).aufCent(); });
}

double RohgewinnErrechnen(double netto, double menge, double einkaufspreis)
{
    return genauRechnen([&]<class Zahl> {
        return (Zahl::ausZahl(netto) - Zahl::ausZahl(menge) * Zahl::ausZahl(einkaufspreis)).alsZahl();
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
