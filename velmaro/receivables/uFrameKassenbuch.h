#pragma once
// Frame 17 of the main window, "Kassenbuch": the entries of the till in one month with the
// balance at its start and end and a running balance; new income and expense, change and
// deletion of the cash book's own entries, and the printed list 28.
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/receivables/uFormKassenbuch.h"

#include <QHash>
#include <QVector>

#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
namespace fb {
class Query;
}

class TFrameKassenbuch : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameKassenbuch(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameKassenbuch() override;

    void Aktivieren(QWidget* panel);
    void Deaktivieren();
    // "&Ansicht einzeilig" on the grid
    void ZeilenhoeheEinstellen();

    // shows month (1 to 12) of year (2000 to 2030): balances and list
    void MonatSetzen(int monat, int jahr);
    int Monat() const { return monat_; }
    int Jahr() const { return jahr_; }
    const TKassenbuchSalden& Salden() const { return salden_; }
    void AktionenEinstellen();

    void Neu(TKassenbuchArt art);
    void Bearbeiten();
    void Loeschen();
    void Drucken(bool vorschau);

    std::unique_ptr<fb::Query> IBOQueryKassenbuch;
    ui::DataSource* DataSourceKassenbuch = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableViewKassenbuch = nullptr;
    QComboBox* ComboBoxMonat = nullptr;
    QComboBox* ComboBoxJahr = nullptr;
    QLabel* LabelSaldoAnfang = nullptr;
    QLabel* LabelSaldoEnde = nullptr;
    QToolButton* ButtonWeitereFunktionen = nullptr;
    QMenu* PopupMenuWeitereFunktionen = nullptr;

    QAction *ActionNeueEinnahme, *ActionNeueAusgabe, *ActionSeitenansicht, *ActionDrucken, *ActionEinzeilig;

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void listeOeffnen(const QVariant& id = {});
    void saldenBerechnen();
    QVariant aktuell(const char* feld) const;

    int monat_ = 1, jahr_ = 2000;
    TKassenbuchSalden salden_;
    // the running balance of each row, the account texts of the year
    QVector<double> laufend_;
    QHash<int, QString> konten_;
};

// the holder of the program's frame (none before its first activation; tests free it)
TFrameHalter<TFrameKassenbuch>& FrameKassenbuchHalter();
bool FrameKassenbuchActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameKassenbuchDeactivate();
// enters frame 17 in the main window's frame register
void KassenbuchFrameRegistrieren();
