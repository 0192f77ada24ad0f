#pragma once
// The invoice list for the tax advisor (frame 13, "Rechnungsliste Steuerberater"): every
// invoice of one month with its address, amounts, VAT and the payments received on it.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uBerichtsFrameHalter.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include <QDate>

class TFR_RechnungslistenDM
{
public:
    explicit TFR_RechnungslistenDM(fb::Transaction* transaktion = nullptr);

    static const QList<TSortFeld>& SortFelder();

    // recalculates the list of the invoices dated von to bis; a sort field outside the
    // list's fields throws std::invalid_argument
    void Aktualisieren(int berichtsart, const QString& feld, const QDate& von, const QDate& bis,
        const QString& richtung, const QString& beschreibung);
    std::shared_ptr<TListenDaten> Daten() const { return liste_; }
    QString LetzteAbfrage;

private:
    void MemTableRechnungslisteFuellen(fb::Cursor& rechnungen);
    fb::Transaction* transaktion_;
    std::shared_ptr<TListenDaten> liste_;
};

class TFR_Rechnungslisten01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_Rechnungslisten01(TFR_RechnungslistenDM& dm, QWidget* parent);
    void AusloesenAktualisierung();
    void FrameAktualisieren();

    TFR_FilterkriterienMonatJahr01* FR_FilterkriterienMonatJahr01Rechnungslisten;
    TFR_Sortierung01* FR_Sortierung01Rechnungslisten;

private:
    TFR_RechnungslistenDM& dm_;
};

// the payments text of an invoice: "Zahlung:"/"Zahlungen:", then per payment a line break,
// "Datum: dd.mm.yy", a tab and "Betrag: " with the amount in the money format
QString ZahlungenText(const QList<QPair<QDate, double>>& zahlungen);

// the page set's entry points: Aktivieren, Deaktivieren, Frame(), DataModule()
using uFR_RechnungslistenDM = TListenEinstieg<TFR_RechnungslistenDM, TFR_Rechnungslisten01>;
