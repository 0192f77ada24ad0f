#pragma once
// The expense charts (frame 36, "Ausgaben"): the payments booked to expense accounts per
// month of a year, per year of the last ten, per expense category and as a hit list, each row
// with the number of bank-statement lines of the period not yet (fully) assigned.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uDiagrammFrameHalter.h"
#include "velmaro/reports/uDiagrammHilfen.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include <QDate>

namespace fb {
class Transaction;
}

class TFR_KostendiagrammeDM
{
public:
    explicit TFR_KostendiagrammeDM(fb::Transaction* transaktion = nullptr, TDiagrammUhr uhr = StandardUhr());
    ~TFR_KostendiagrammeDM();

    // kind 1-4; konto -100 for every expense account
    void Aktualisieren(int berichtsart, int konto, const QDate& von, const QDate& bis, const QString& beschreibung);
    void FuellenMemTableAusgabenJeZeitraum(int berichtsart, int jahr);
    void FuellenMemTableAusgabenJeKategorie(int berichtsart, const QDate& von, const QDate& bis);
    // bank-statement lines of the range that are not or only partly assigned
    int ErmittleNichtKategorisierteBuchungen(const QDate& von, const QDate& bis);

    QDate Heute() const { return uhr_(); }
    std::shared_ptr<TListenDaten> AusgabenJeZeitraum() const { return zeitraum_; }
    std::shared_ptr<TListenDaten> AusgabenJeKategorie() const { return kategorie_; }
    std::shared_ptr<TListenDaten> Daten(int berichtsart) const { return berichtsart <= 2 ? zeitraum_ : kategorie_; }

    QString FilterBeschreibung;
    QDate DatumVon, DatumBis;
    QString LetzteAbfrage;
    std::function<void()> FrameAktualisieren;

private:
    fb::Transaction& transaktion();
    double ausgabe(fb::Cursor& c, const QDate& von, const QDate& bis);

    fb::Transaction* transaktion_;
    std::unique_ptr<fb::Transaction> eigene_;
    TDiagrammUhr uhr_;
    int konto_ = -100;
    std::shared_ptr<TListenDaten> zeitraum_, kategorie_;
};

class TFR_Kostendiagramme01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_Kostendiagramme01(TFR_KostendiagrammeDM& dm, QWidget* parent);
    void Ausloesen();
    void FrameAktualisieren();
    static QString Vorlage(int berichtsart);
    static QString ListenNummer(int berichtsart);

    TFR_FilterkriterienJahr01* FR_FilterkriterienJahr01Monatsvergleich;
    TFR_FilterkriterienAusgabenkategorien01* FR_FilterkriterienAusgabenkategorien01Monatsvergleich;
    TFR_FilterkriterienAusgabenkategorien01* FR_FilterkriterienAusgabenkategorien01Jahresvergleich;
    TFR_FilterkriterienDatumVonBis01* FR_FilterkriterienDatumVonBis01Ausgabenverteilung;
    TFR_FilterkriterienDatumVonBis01* FR_FilterkriterienDatumVonBis01Ausgabenhitliste;

private:
    TFR_KostendiagrammeDM& dm_;
};

// the page set's entry points: Aktivieren, Deaktivieren, Frame(), DataModule()
using uFR_KostendiagrammeDM = TDiagrammEinstieg<TFR_KostendiagrammeDM, TFR_Kostendiagramme01>;

// registers frame 36 with the main window
void KostendiagrammeFrameRegistrieren();
