#pragma once
// The order-intake charts (frame 9, "Auftragseingang"): the customer orders (never quotes) per
// month of a year, per year of the last ten and ranked by order category, article, article
// category, customer and customer category, each page with its filters and its preview.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uDiagrammFrameHalter.h"
#include "velmaro/reports/uDiagrammHilfen.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include <QDate>

#include <array>

namespace fb {
class Transaction;
}

class TFR_AuftragseingangsdiagrammeDM
{
public:
    explicit TFR_AuftragseingangsdiagrammeDM(fb::Transaction* transaktion = nullptr, TDiagrammUhr uhr = StandardUhr());

    // computes the data set of chart 1-7; ids -100 and an empty country are all
    void Aktualisieren(int berichtsart, int auftragsart, const QString& beschreibung, const QString& land,
        int kundenkategorie, int artikelkategorie, const QDate& von, const QDate& bis);

    QDate Heute() const { return uhr_(); }
    std::shared_ptr<TListenDaten> Monatsvergleich() const { return monate_; }
    std::shared_ptr<TListenDaten> Jahresvergleich() const { return jahre_; }
    std::shared_ptr<TListenDaten> Auftragseingang() const { return gruppen_; }
    std::shared_ptr<TListenDaten> Daten(int berichtsart) const;

    QString FilterBeschreibung;
    QDate DatumVon, DatumBis;
    QString LetzteAbfrage;
    std::function<void()> FrameAktualisieren;

private:
    void vergleich(bool monate, int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land);
    void rangliste(int berichtsart, const QString& land);

    fb::Transaction* transaktion_;
    TDiagrammUhr uhr_;
    std::shared_ptr<TListenDaten> monate_, jahre_, gruppen_;
};

class TFR_Auftragseingangsdiagramme01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_Auftragseingangsdiagramme01(TFR_AuftragseingangsdiagrammeDM& dm, QWidget* parent);
    void Ausloesen();
    void FrameAktualisieren();
    static QString Vorlage(int berichtsart);
    static QString ListenNummer(int berichtsart);

    TFR_FilterkriterienJahr01* FR_FilterkriterienJahr01Monatsvergleich;
    std::array<TFR_FilterkriterienAuftragsarten01*, 8> Auftragsarten {};
    std::array<TFR_FilterkriterienLaender01*, 8> Laender {};
    std::array<TFR_FilterkriterienArtikelkategorien01*, 8> Artikelkategorien {};
    std::array<TFR_FilterkriterienKundenkategorien01*, 8> Kundenkategorien {};
    std::array<TFR_FilterkriterienDatumVonBis01*, 8> DatumVonBis {};

private:
    TFR_AuftragseingangsdiagrammeDM& dm_;
};

// the page set's entry points: Aktivieren, Deaktivieren, Frame(), DataModule()
using uFR_AuftragseingangsdiagrammeDM
    = TDiagrammEinstieg<TFR_AuftragseingangsdiagrammeDM, TFR_Auftragseingangsdiagramme01>;

// registers frame 9 with the main window
void AuftragseingangsdiagrammeFrameRegistrieren();
