#pragma once
// The manufacturing-cost calculation: material single cost (MEK) from purchase prices along
// the bill of materials, production single cost (FEK) from the steps' durations and the
// machines' hourly rates, a tree of every cost component, and the overheads that the cost
// window adds on top (MGK, MK, FGK, FK, HK).
#include <QString>

#include <memory>
#include <vector>

namespace fb {
class Transaction;
}

// One node of the cost tree. Images: 0 contained article, 1 production step, 2 purchase
// price of an article without bill of materials.
struct TKalkulationsKnoten
{
    QString Text;
    int Bild = -1;
    std::vector<std::unique_ptr<TKalkulationsKnoten>> Kinder;

    TKalkulationsKnoten* Hinzufuegen(const QString& text, int bild = -1);
};

inline constexpr int KnotenBildMaterial = 0;
inline constexpr int KnotenBildProduktion = 1;
inline constexpr int KnotenBildEinkaufspreis = 2;

class TDataModuleKalkulation
{
public:
    // Costs of one unit of article artId, read in transaktion (none: the main transaction);
    // the components are added below eltern (none: no tree). 1 done; -1 failed after the
    // message (the three results then stay untouched). A bill of materials that contains
    // its own article, or nests deeper than the limit, fails with a text naming it.
    short Artikelkosten(
        fb::Transaction* transaktion, int artId, double& mek, double& fek, double& summe, TKalkulationsKnoten* eltern);

    // hourly rate of the machine stored as text in a production step; 0 when there is none
    double HoleStundenSatz(fb::Transaction* transaktion, const QString& maschine);
    // name of a production step; "unbekannt" when there is none
    void HoleProduktionsvorgang(fb::Transaction* transaktion, int schritt, QString& name);
    // number of an article; "unbekannt" when there is none
    void HoleArtikelNummer(fb::Transaction* transaktion, int artId, QString& nummer);
    // PURCHASEPRICE of an article; 0 when there is none
    double HoleArtikelEinkaufspreis(fb::Transaction* transaktion, int artId);

    // deepest bill of materials followed before the calculation gives up
    static constexpr int MaxStuecklistenTiefe = 64;

private:
    struct Kosten
    {
        double mek = 0, fek = 0, summe = 0;
    };
    Kosten berechnen(fb::Transaction* transaktion, int artId, TKalkulationsKnoten* eltern, std::vector<int>& pfad);
};

// the module, created on first use; nullptr after a failure to create it (shown)
TDataModuleKalkulation* DataModuleKalkulation();

// The figures of the cost window from MEK and FEK and the two overhead percentages.
struct THerstellkosten
{
    double MEK = 0, MGK = 0, MK = 0;
    double FEK = 0, FGK = 0, FK = 0;
    double HK = 0;
};
THerstellkosten HerstellkostenRechnen(double mek, double fek, double mgkz, double fgkz);
