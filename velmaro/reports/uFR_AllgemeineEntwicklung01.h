#pragma once
// The general business development (frame 11, "Allgemeine Geschäftsentwicklung"): order intake
// and turnover of one year against the year before, today, in the month and year so far, per
// month and for the whole year, each as last year's value, this year's value, the change in
// percent and a trend symbol. The overview compares the whole firm; four detailed pages compare
// each order category, country, article category and customer category, with the number of
// invoices as a third measure.
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uDiagrammFrameHalter.h"
#include "velmaro/reports/uDiagrammHilfen.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include <QByteArray>
#include <QDate>

namespace fb {
class Cursor;
class Transaction;
} // namespace fb

// change, text and symbol of one comparison; symbol -1 and an empty text: nothing to show
struct TTrend
{
    double prozent = 0;
    QString text;
    int symbol = -1;
};

class TFR_AllgemeineEntwicklungDM
{
public:
    // the pages: 1 overview, 2 order categories, 3 article categories, 4 customer categories,
    // 5 countries
    explicit TFR_AllgemeineEntwicklungDM(fb::Transaction* transaktion = nullptr, TDiagrammUhr uhr = StandardUhr());
    ~TFR_AllgemeineEntwicklungDM();

    void Aktualisieren(int seite, int jahr, const QString& beschreibung, const QString& land, int kundenkategorie,
        int artikelkategorie, int auftragsart);
    void FuellenMemTableUebersicht(int jahr, int auftragsart, const QString& beschreibung, const QString& land,
        int kundenkategorie, int artikelkategorie);
    void FuellenMemTableDetailliert(int jahr, int auftragsart, const QString& gruppe, const QString& beschreibung,
        const QString& land, int kundenkategorie, int artikelkategorie);

    // the values of one period, over the statements of the last refresh
    double BerechneAuftragseingang(int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie,
        const QDate& von, const QDate& bis);
    double BerechneUmsatz(int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie,
        const QDate& von, const QDate& bis);
    int BerechneAnzahlAuftraege(int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie,
        const QDate& von, const QDate& bis);

    // the change of cy against ly: cy / ly * 100 - 100 when ly is above 0, otherwise 100
    static double BerechneTrendInProzent(double ly, double cy);
    // the rule of one comparison: the change while cy is above 0, otherwise -100 when ly is
    // above 0 and 0 when not
    static double TrendNachRegel(double ly, double cy);
    // "+12,50%", "-3,00%"
    static QString FormatiereTrendInProzent(double aenderung);
    // 0 strong rise (50 and more) ... 4 strong fall (-50 and less)
    static int ErmittleGrafikZuTrendInProzent(double aenderung);
    static TTrend Trend(double aenderung);
    // the picture of a trend symbol (SVG), empty outside 0-4
    static QByteArray Trendsymbol(int index);

    QDate Heute() const { return uhr_(); }
    std::shared_ptr<TListenDaten> Uebersicht() const { return uebersicht_; }
    std::shared_ptr<TListenDaten> Detailliert() const { return detailliert_; }
    std::shared_ptr<TListenDaten> Daten(int seite) const { return seite == 1 ? uebersicht_ : detailliert_; }

    std::function<void()> FrameAktualisieren;
    QString LetzteAbfrage;

private:
    void abfragenBauen(int seite, int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land);
    double berechnen(fb::Cursor& c, int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie,
        const QDate& von, const QDate& bis);
    fb::Cursor* cursor(const QString& sql);

    fb::Transaction* transaktion_;
    TDiagrammUhr uhr_;
    int seite_ = 1;
    std::unique_ptr<fb::Cursor> auftragseingang_, umsatz_, anzahl_;
    std::shared_ptr<TListenDaten> uebersicht_, detailliert_;
};

class TFR_AllgemeineEntwicklung01 : public TBerichtsFrame
{
    Q_OBJECT
public:
    TFR_AllgemeineEntwicklung01(TFR_AllgemeineEntwicklungDM& dm, QWidget* parent);
    void Ausloesen();
    void FrameAktualisieren();
    // the page of the tab shown (1 overview, 2 order categories, 5 countries, 3, 4)
    int Seite() const;
    static QString Vorlage(int seite);
    static QString ListenNummer(int seite);

    TFR_FilterkriterienJahr01* FR_FilterkriterienJahr01Uebersicht;
    TFR_FilterkriterienAuftragsarten01* FR_FilterkriterienAuftragsarten01Uebersicht;
    TFR_FilterkriterienArtikelkategorien01* FR_FilterkriterienArtikelkategorien01Uebersicht;
    TFR_FilterkriterienKundenkategorien01* FR_FilterkriterienKundenkategorien01Uebersicht;
    TFR_FilterkriterienLaender01* FR_FilterkriterienLaender01Uebersicht;
    // the year of each detailed tab (index 1-4)
    std::array<TFR_FilterkriterienJahr01*, 5> Jahre {};

private:
    TFR_AllgemeineEntwicklungDM& dm_;
};

// the page set's entry points: Aktivieren, Deaktivieren, Frame(), DataModule()
using uFR_AllgemeineEntwicklungDM = TDiagrammEinstieg<TFR_AllgemeineEntwicklungDM, TFR_AllgemeineEntwicklung01>;

// registers frame 11 with the main window
void AllgemeineEntwicklungFrameRegistrieren();
