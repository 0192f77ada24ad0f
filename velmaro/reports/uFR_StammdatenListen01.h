#pragma once
// The master-data lists (frame 8, "Stammdaten"): customer, article and supplier lists,
// filtered and sorted by the user, each shown in its own page's list preview.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uBerichtsFrameHalter.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

namespace fb {
class Transaction;
}

class TFR_StammdatenListenDM
{
public:
    explicit TFR_StammdatenListenDM(fb::Transaction* transaktion = nullptr);

    // the fields each list (1 customers, 2 articles, 3 suppliers) sorts by
    static const QList<TSortFeld>& SortFelder(int liste);

    // Rebuilds and reads the list: land empty for all countries, categories -100 for all.
    // A sort field outside the list's fields throws std::invalid_argument.
    void Aktualisieren(int liste, const QString& land, const QString& beschreibung, const QString& richtung,
        const QString& feld, int artikelkategorie, int kundenkategorie);

    std::shared_ptr<TListenDaten> Daten(int liste) const;
    QString FilterBeschreibung;
    // the SQL of the last calculation (its ordering included)
    QString LetzteAbfrage;

private:
    fb::Transaction* transaktion_;
    std::shared_ptr<TListenDaten> kunden_, artikel_, lieferanten_;
};

class TFR_StammdatenListen01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_StammdatenListen01(TFR_StammdatenListenDM& dm, QWidget* parent);

    // reads the criteria of the list shown and calculates it
    void AusloesenAktualisierung();
    void FrameAktualisieren();

    TFR_Sortierung01* FR_Sortierung01Kunden;
    TFR_FilterkriterienLaender01* FR_FilterkriterienLaender01Kunden;
    TFR_FilterkriterienKundenkategorien01* FR_FilterkriterienKundenkategorien01;
    TFR_Sortierung01* FR_Sortierung01Artikel;
    TFR_FilterkriterienArtikelkategorien01* FR_FilterkriterienArtikelkategorien01;
    TFR_Sortierung01* FR_Sortierung01Lieferanten;
    TFR_FilterkriterienLaender01* FR_FilterkriterienLaender01Lieferanten;

private:
    TFR_StammdatenListenDM& dm_;
};

// the page set's entry points: Aktivieren, Deaktivieren, Frame(), DataModule()
using uFR_StammdatenListenDM = TListenEinstieg<TFR_StammdatenListenDM, TFR_StammdatenListen01>;
