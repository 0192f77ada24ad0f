#pragma once
// The customer (or supplier) an imported web-shop order is to go to: a list with a search box
// over a chosen column and a letter bar. Searches filter the loaded list; no search text ever
// becomes part of a statement.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class GradientPanel;
class DataSource;
class GridView;
class LetterBar;
} // namespace ui

class TFormKundenZuordnung : public ui::DialogBase
{
    Q_OBJECT
public:
    static constexpr int kAbgebrochen = -1000;
    static constexpr int kNichtsGefunden = -1001;

    explicit TFormKundenZuordnung(QWidget* parent = nullptr);
    ~TFormKundenZuordnung() override;

    // customers or suppliers, in the given transaction (nullptr: the dialog's own)
    void Vorbereiten(bool lieferanten, fb::Transaction* transaktion);
    // opens the list of active (or, by the archive display, also archived) partners
    void Oeffnen();
    // the search of Enter in the search box; false when the text does not fit the column
    bool Suchen();
    // "Alle anzeigen": no filter, search box emptied, "Alle" pressed
    void AlleAnzeigen();
    // the rows the list shows now
    int Zeilen() const;
    // the current row's ID (kAbgebrochen without a row)
    int AktuelleId() const;
    int Ergebnis = kAbgebrochen;

    std::unique_ptr<fb::Transaction> IB_TransactionZuordnung;
    std::unique_ptr<fb::Query> IBOQueryKunden;
    std::unique_ptr<fb::Query> IBOQueryLieferanten;
    ui::DataSource* DataSourceKunden;
    ui::DataSource* DataSourceLieferanten;
    QComboBox* ComboBoxSuchfeld;
    QLineEdit* EditSuche;
    QPushButton* ButtonAlleAnzeigen;
    ui::LetterBar* LetterBar;
    ui::DataGrid* cxGrid1;
    ui::GridView* cxGrid1DBTableView1; // customers
    ui::GridView* cxGrid1DBTableView2; // suppliers
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose(int result) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    fb::Query& liste() const;
    ui::GridView* ansicht() const;
    void zeilenGeaendert();
    void suchfelderFuellen();
    void speichern();

    bool lieferanten_ = false;
    bool getippt_ = false;
    bool filterWechsel_ = false;
};

// KundenLieferantenSuche: the chosen customer's (or supplier's) ID; -1000 cancelled or closed;
// -1001 when a search by the given text or number found nothing
int KundenLieferantenSuche(const QString& suchtext, int nummer, bool lieferant, fb::Transaction* transaktion);
