#pragma once
// The start page "Heute" (frame 30 of the main window): key figures of sales, purchasing,
// finance and statistics, the best customers and articles of the year, the revenue per month,
// the user's appointments with three month calendars, and the news and weather pages. Every
// activation reads everything afresh from the client database; nothing is written.
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/Frame.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCalendarWidget;
class QChartView;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QVBoxLayout;
namespace ui {
class CollapsibleSection;
class DataGrid;
class DataSource;
class GradientPanel;
class PageControl;
class Panel;
} // namespace ui
class TFrameRSSNews;
class TFrameRSSWetter;

// one appointment of the list: its begin and label
using TKalenderEintrag = QPair<QDateTime, QString>;
// The lines of the appointment list for the appointments (in order of begin) of today to the
// seventh day from `heute`, with the counts of today, tomorrow and the next days. Lines that
// begin with "//" are group headings.
QStringList KalenderZeilen(
    const QList<TKalenderEintrag>& termine, const std::array<int, 3>& anzahl, const QDate& heute);

class TFrameHeute02 : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameHeute02(QWidget* parent = nullptr);
    ~TFrameHeute02() override;

    // the time the page works with; tests set their own
    static std::function<QDateTime()>& Uhr();

    // ---- components
    ui::GradientPanel* PanelKopf;
    QLabel* LabelTitel;
    QLabel* LabelDatum;
    ui::GradientPanel* PanelFuss;
    ui::PageControl* RzPageControl1;
    QWidget* TabSheetKennzahlen;
    QWidget* TabSheetNews;
    QWidget* TabSheetWetter;
    TFrameRSSNews* FrameRSSNews1;
    TFrameRSSWetter* FrameRSSWetter1;

    ui::Panel* RzPanelKennzahlen;
    QWidget* mxSideBarProHeute;
    QWidget* mxSideBarProHeuteRechts;
    ui::CollapsibleSection *RzPanelVerkauf, *RzPanelEinkauf, *RzPanelFinanzen, *RzPanelStatistik, *RzPanelOnline;
    QLabel *RzLabelOffeneRechnungen, *RzLabelUngedruckteRechnungen, *RzLabelOffeneAngebote, *RzLabelFaelligeAbos;
    QLabel *RzLabelUmsatzHeute, *RzLabeAuftragseingangHeute, *RzLabelRohgewinn;
    QLabel *RzLabelKassenSaldo, *RzLabelFaelligeMahnungen, *RzLabelZahlungseingang, *RzLabelOffenePosten;
    QLabel *RzLabelOffeneBestellungen, *RzLabelBestellvorschlaege;
    QLabel *LabelOnlineHilfe, *LabelOnlineForum, *LabelWiki, *LabelNachrichten;

    ui::Panel* RzPanelKalenderbereich;
    QListWidget* RzListBoxKalenderitems;
    QWidget *RzPanelKalender02, *RzPanelKalender03, *RzPanelKalender04;
    QCalendarWidget *DBPlannerCalendar01, *DBPlannerCalendar02, *DBPlannerCalendar03;

    ui::Panel* RzPanelGrafiken;
    QWidget *RzPanelTopkunden, *RzPanelTopartikel, *RzPanelAbreisen;
    QLabel *LabelTopkunden, *LabelTopartikel, *LabelUmsatzentwicklung;
    ui::DataGrid *GridTopkunden, *GridTopartikel;
    QChartView* ChartUmsatz;

    memtable::Table TOP_CUSTOMERS, TOP_ARTICLES, REVENUE_PER_MONTH;

    // ---- figures (each reads one value)
    int AnzahlTermine(const QDateTime& von, const QDateTime& bis);
    int AnzahlFaelligeAbos();
    int AnzahlUngedruckteRechnungen();
    int AnzahlUngedruckteBestellungen();
    int AnzahlOffeneAngebote();
    int AnzahlOffeneRechnungen();
    double Umsatz(const QDateTime& von, const QDateTime& bis);
    double AuftragsEingang(const QDateTime& von, const QDateTime& bis);
    double Rohgewinn(const QDateTime& von, const QDateTime& bis);
    double Zahlungseingang(const QDateTime& von, const QDateTime& bis);
    double KassenSaldo();
    // the balance of the first active own bank account; false when there is none
    bool BankSaldo(double& betrag);
    double OffenePosten();
    int AnzahlFaelligeMahnungen();
    int AnzahlBestellvorschlaege();
    int AnzahlOffeneBestellungen();
    void TopkundenErmitteln();
    void TopartikelErmitteln();
    void UmsatzentwicklungErmitteln();
    void FuellenListboxMitKalenderitems();

    // fills the whole page (activation steps after the frame exists)
    void Fuellen();
    // a change of page by the user: the internet pages only after the user agreed
    void RzPageControl1Changing(int von, int nach, bool& erlaubt);
    // the link "Nachrichten" of the online group
    void NachrichtenClick();
    bool InternetZugestimmt() const { return internetZugestimmt_; }

    // the resize rules of the calendar area and the right column (from their current sizes)
    void RzPanelKalenderbereichResize();
    void RzPanelGrafikenResize();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // the parts of the page, built in this order by the constructor
    void kopfBauen();
    void kennzahlenBauen(QVBoxLayout* links);
    void kalenderBauen(QVBoxLayout* links);
    void grafikenBauen(QHBoxLayout* seite);

    void kennzahlenFuellen();
    bool internetFragen();
    void aktionAusfuehren(const QString& name);

    ui::DataSource *quelleKunden_, *quelleArtikel_;
    bool internetZugestimmt_ = false;
};

// The frame protocol of frame 30: creates the page on first use in `panel` and fills it;
// hides it again. Both return false.
bool FrameHeute02Activate(QWidget* panel);
bool FrameHeute02Deactivate();
// the page, nullptr before its first activation
TFrameHeute02* FrameHeute02();

// registers frame 30 with the main window's frame switch
void StartseiteRegistrieren();
