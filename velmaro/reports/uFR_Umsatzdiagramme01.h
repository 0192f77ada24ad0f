#pragma once
// The turnover charts (frame 10, "Umsatz") and the gross-profit charts (frame 26,
// "Rohgewinn"): eight charts on pages of their own, each with its filters and the preview of
// its list template. Both frames share one implementation; the gross-profit one sums the
// stored gross profit where the turnover one sums net amounts.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uDiagrammHilfen.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include <QDate>

#include <array>

class TFR_UmsatzdiagrammeDM
{
public:
    explicit TFR_UmsatzdiagrammeDM(
        bool rohgewinn = false, fb::Transaction* transaktion = nullptr, TDiagrammUhr uhr = StandardUhr());
    virtual ~TFR_UmsatzdiagrammeDM() = default;

    // computes the data set of the kind (1-8); ids -100 and an empty country are all
    void Aktualisieren(int berichtsart, int auftragsart, const QDate& von, const QDate& bis, int artikelkategorie,
        int kundenkategorie, const QString& land, const QString& beschreibung);

    bool Rohgewinn() const { return rohgewinn_; }
    QDate Heute() const { return uhr_(); }
    std::shared_ptr<TListenDaten> Monatsvergleich() const { return monate_; }
    std::shared_ptr<TListenDaten> Jahresvergleich() const { return jahre_; }
    std::shared_ptr<TListenDaten> Umsatz() const { return umsatz_; }
    std::shared_ptr<TListenDaten> Umsatzvorschau() const { return vorschau_; }
    std::shared_ptr<TListenDaten> Daten(int berichtsart) const;

    QString FilterBeschreibung;
    QDate DatumVon, DatumBis;
    QString LetzteAbfrage;
    // the frame shown by the refresh (none in a bare data module)
    std::function<void()> FrameAktualisieren;

private:
    void monatsvergleich(int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land);
    void jahresvergleich(int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land);
    void rangliste(int berichtsart, const QString& land);
    void vorschau(int auftragsart, const QString& land);
    QString betrag(bool zeilen) const;

    bool rohgewinn_;
    fb::Transaction* transaktion_;
    TDiagrammUhr uhr_;
    std::shared_ptr<TListenDaten> monate_, jahre_, umsatz_, vorschau_;
};

class TFR_RohgewinndiagrammeDM : public TFR_UmsatzdiagrammeDM
{
public:
    explicit TFR_RohgewinndiagrammeDM(fb::Transaction* transaktion = nullptr, TDiagrammUhr uhr = StandardUhr())
        : TFR_UmsatzdiagrammeDM(true, transaktion, std::move(uhr))
    {
    }
};

class TFR_Umsatzdiagramme01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_Umsatzdiagramme01(TFR_UmsatzdiagrammeDM& dm, QWidget* parent);
    void Ausloesen();
    void FrameAktualisieren();
    // template and list number of a kind (empty outside 1-8)
    static QString Vorlage(bool rohgewinn, int berichtsart);
    static QString ListenNummer(bool rohgewinn, int berichtsart);

    TFR_FilterkriterienJahr01* FR_FilterkriterienJahr01Monatsvergleich;
    std::array<TFR_FilterkriterienAuftragsarten01*, 9> Auftragsarten {};
    std::array<TFR_FilterkriterienLaender01*, 9> Laender {};
    std::array<TFR_FilterkriterienArtikelkategorien01*, 9> Artikelkategorien {};
    std::array<TFR_FilterkriterienKundenkategorien01*, 9> Kundenkategorien {};
    std::array<TFR_FilterkriterienDatumVonBis01*, 9> DatumVonBis {};

private:
    TFR_UmsatzdiagrammeDM& dm_;
};

class TFR_Rohgewinndiagramme01 : public TFR_Umsatzdiagramme01
{
    Q_OBJECT
public:
    using TFR_Umsatzdiagramme01::TFR_Umsatzdiagramme01;
};

namespace uFR_UmsatzdiagrammeDM {
void Aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr = StandardUhr());
void Deaktivieren();
TFR_Umsatzdiagramme01* Frame();
TFR_UmsatzdiagrammeDM* DataModule();
} // namespace uFR_UmsatzdiagrammeDM

namespace uFR_RohgewinndiagrammeDM {
void Aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr = StandardUhr());
void Deaktivieren();
TFR_Umsatzdiagramme01* Frame();
TFR_UmsatzdiagrammeDM* DataModule();
} // namespace uFR_RohgewinndiagrammeDM

// registers frames 10 and 26 with the main window
void DiagrammFramesEinrichten();
