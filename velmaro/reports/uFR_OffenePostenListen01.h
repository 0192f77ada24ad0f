#pragma once
// The open-items lists (frame 14): every open invoice, the open amount per customer account
// and the open invoices of one customer; the title shows the open total of the page shown.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uBerichtsFrameHalter.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include <QDate>

class TFR_OffenePostenListenDM
{
public:
    explicit TFR_OffenePostenListenDM(fb::Transaction* transaktion = nullptr);

    // the sort fields of page 1 (open invoices) and page 2 (customer accounts)
    static const QList<TSortFeld>& SortFelder(int seite);

    // Rebuilds page 1 to 3 and returns its open total; kunde -100 for all customers. A sort
    // field outside the page's fields throws std::invalid_argument.
    double Aktualisieren(
        int seite, int kunde, const QString& beschreibung, const QString& richtung, const QString& feld);
    // the invoices (pages 1 and 3) or the customer accounts (page 2)
    std::shared_ptr<TListenDaten> Daten(int seite) const { return seite == 2 ? konten_ : posten_; }
    QString FilterBeschreibung;

private:
    fb::Transaction* transaktion_;
    std::shared_ptr<TListenDaten> posten_, konten_;
};

// "Zahlungserinnerung", "1. Mahnung", "2. Mahnung" or "Letzte Mahnung" for the highest
// reminder date set, with that date; empty without one
QString MahnstufeText(const QDate& d1, const QDate& d2, const QDate& d3, const QDate& d4, QDate& letzte);

class TFR_OffenePostenListen01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_OffenePostenListen01(TFR_OffenePostenListenDM& dm, QWidget* parent);
    void AusloesenAktualisierung();
    void FrameAktualisieren();

    TFR_Sortierung01* FR_Sortierung01OffenePosten;
    TFR_Sortierung01* FR_Sortierung01OffeneKundenkonten;
    TFR_FilterkriterienKunde01* FR_FilterkriterienKunde01;

private:
    TFR_OffenePostenListenDM& dm_;
};

// the page set's entry points: Aktivieren, Deaktivieren, Frame(), DataModule()
using uFR_OffenePostenListenDM = TListenEinstieg<TFR_OffenePostenListenDM, TFR_OffenePostenListen01>;
