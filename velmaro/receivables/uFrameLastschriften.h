#pragma once
// Frame 24 of the main window, "Lastschriften": the debits due for collection with their
// ticks and the ticked sum, the collections of the coming days as a day list, and the
// executed jobs, which can be deleted together with the payments they booked. The due list
// lives in memory only: ticks are never written back.
#include "platform/rtl/Money.h"
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/receivables/uLastschriften.h"

#include <QDate>

#include <functional>
#include <memory>

class QLabel;
class QTabWidget;
class QToolButton;
class QTreeWidget;
namespace fb {
class Query;
}
namespace memtable {
class Table;
}

// what the frame calls outside itself; empty: the built-in behaviour
struct TLastschriftenFrameDienste
{
    // the run on the due list: 1 when something was carried out
    std::function<int(const QList<TLastschrift>& faellige)> Verarbeiten;
    // the invoice in the document editor: above 0 when it was saved
    std::function<int(int rechnungID)> RechnungOeffnen;
};
TLastschriftenFrameDienste& LastschriftenFrameDienste();

// One day of the planner: the collections due that day.
struct TPlanerTag
{
    QDate Tag;
    double Summe = 0;
    QString Titel; // "Summe : " and the sum
    QString Text; // one line per debit: amount " : " name
    int Wert = 0; // the sum cut to a whole number
    int Fortschritt = 0; // the day's share of the largest day, in percent
};
// the days from `heute` on whose sum is above 0, from the list in due-date order
QList<TPlanerTag> PlanerTage(const QList<TLastschrift>& liste, const QDate& heute);

class TFrameLastschriften : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameLastschriften(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameLastschriften() override;

    void Aktivieren(QWidget* panel);
    void Deaktivieren();

    // the day the due list counts as today (tests fix it)
    std::function<QDate()> Heute;

    // rebuilds the due list
    void MemDataFuellen_Faellige();
    // ticks or unticks a row (a row that cannot be carried out stays unticked)
    void Umschalten(int rechnungID);
    double AusgewaehlteSumme() const { return summe_.toDouble(); }
    const QList<TLastschrift>& Faellige() const { return faellige_; }
    void TabWechseln(int tab);
    void PlanerAufbauen();
    void JobsOeffnen();
    void JobLoeschenAusfuehren();

    QTabWidget* PageControl1 = nullptr;
    ui::DataGrid *cxGrid1 = nullptr, *cxGridJobs = nullptr, *cxGridJobDetails = nullptr;
    ui::GridView *cxGrid1DBTableViewLastschriften = nullptr, *cxGridJobsView = nullptr, *cxGridJobDetailsView = nullptr;
    QLabel* LabelSumme = nullptr;
    QTreeWidget* Planer = nullptr;
    QToolButton* ButtonAktion = nullptr;
    QAction *ActionAusfuehren = nullptr, *ActionRechnungOeffnen = nullptr, *ActionJobLoeschen = nullptr;
    std::unique_ptr<fb::Query> IBOQueryBANKINGJOBS, IBOQueryBANKINGJOBSSINGLE;

protected:
    void createFrame() override;
    void AfterScroll() override;

private:
    void tabelleFuellen();
    void summeZeigen();
    void aktionBinden(QAction* a);
    void aktionenEinstellen();
    void jobDetailsLaden();

    std::unique_ptr<memtable::Table> dxMemDataLASTSCHRIFTEN;
    ui::DataSource *DataSourceLastschriften = nullptr, *DataSourceJobs = nullptr, *DataSourceJobDetails = nullptr;
    QList<TLastschrift> faellige_;
    rtl::Money summe_;
    bool geoeffnet_ = false;
};

// the holder of the program's frame (none before its first activation; tests free it)
TFrameHalter<TFrameLastschriften>& FrameLastschriftenHalter();
bool FrameLastschriftenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameLastschriftenDeactivate();
// enters frame 24 in the main window's frame register with the run and the invoice editor
void LastschriftenFrameRegistrieren();
