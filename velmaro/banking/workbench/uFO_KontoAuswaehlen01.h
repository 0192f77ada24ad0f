#pragma once
// The booking-category picker "Kategorie wählen...": the chart of accounts of the current
// booking year grouped by kind, filtered by account number or text, and the special choices
// "Keine", "Splittbuchung" and "Zahlung vom Kunden".
#include "platform/ui/core/DialogBase.h"
#include "velmaro/banking/online/uKontoUmsatzDaten.h"

#include <memory>

class QLineEdit;

namespace fb {
class Query;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

namespace banking {

class TFO_KontoAuswaehlen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    // the closing codes of the special buttons
    enum { mrKeine = 20, mrSplitt = 21, mrKunde = 22, mrUebernehmen = 1, mrAbbrechen = 3 };

    // ausgelassen is never listed; the two flags show and enable the special buttons
    TFO_KontoAuswaehlen01(int ausgelassen, bool splittErlaubt, bool kundeErlaubt, QWidget* parent = nullptr);
    ~TFO_KontoAuswaehlen01() override;

    // moves to the account (when it is listed), else to the first data row
    void KontoAnsteuern(int konto);
    // "Gehe zu Konto:" and "Suche im Text:" as typed
    void FilterAnwenden();
    // the focused data row's account and text; false on a group row or none
    bool GewaehlteZeile(int& konto, QString& text) const;
    void AktionenAnpassen();

    std::unique_ptr<fb::Query> IBOQueryKonten;
    ui::DataSource* DataSourceKonten = nullptr;
    ui::DataGrid* cxGridKonten = nullptr;
    ui::GridView* cxGridKontenDBTableView1 = nullptr;
    QLineEdit *EditGeheZuKonto = nullptr, *EditSucheImText = nullptr;
    QAction *ActionUebernehmen = nullptr, *ActionAbbrechen = nullptr, *ActionKeine = nullptr,
            *ActionSplittbuchung = nullptr, *ActionZahlungVomKunden = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ersteDatenzeile();
};

// Lets the user pick a booking category: 1 chosen (konto and text set), 0 cancelled, 255
// failed (with a message); on cancel and failure konto and text keep their values.
int KontoAuswaehlenAnzeigen(int& konto, QString& text, int ausgelassen, bool splittErlaubt, bool kundeErlaubt);

} // namespace banking
