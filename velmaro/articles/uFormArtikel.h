#pragma once
// The article form "Artikel erfassen/bearbeiten...": one article with its sales prices, in
// its own transaction or in the caller's behind the savepoint "Artikel".
#include "platform/ui/core/DialogBase.h"

#include "platform/ui/data/ValueListCombo.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace fb {
class Query;
class Transaction;
}
namespace memtable {
class Table;
}
namespace ui {
class DataGrid;
class DataSource;
class GradientPanel;
class GridView;
class PageControl;
}

class TFormArtikel : public ui::DialogBase
{
    Q_OBJECT
public:
    // transaktion: the caller's (nothing is committed or rolled back then), else the own one
    explicit TFormArtikel(fb::Transaction* transaktion = nullptr, QWidget* parent = nullptr);
    ~TFormArtikel() override;

    std::unique_ptr<fb::Transaction> IB_TransactionArtikel;
    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES;
    std::unique_ptr<fb::Query> IBOQuerySUP_ARTICLES_UNITS;
    std::unique_ptr<fb::Query> IBOQuerySUP_RATELISTS;
    std::unique_ptr<fb::Query> IBOQueryKunden;
    ui::DataSource* DataSourceBAS_ARTICLES;
    ui::DataSource* DataSourceBAS_ARTICLES_PRICES;
    ui::DataSource* DataSourceKunden;

    ui::PageControl* PageControlArtikel;
    // Artikel
    QLineEdit* DBEditArtikelnummer;
    QLabel* LabelArtikelart;
    QComboBox* DBComboBoxArtikelart;
    QComboBox* DBComboBoxMwSt;
    QComboBox* DBLookupEinheit;
    QPlainTextEdit* DBMemoBeschreibung;
    QPlainTextEdit* DBMemoAnmerkungen;
    QPushButton* ButtonFeldVariablen;
    // Preise
    QWidget* PanelPreisliste;
    QComboBox* ComboBoxPreisliste;
    QPushButton* ButtonNeuePreisliste;
    ui::DataGrid* wwDBGridVerkaufspreise;
    ui::GridView* GridViewVerkaufspreise;
    QAction* ActionZeileNeu;
    QAction* ActionZeileLoeschen;
    QAction* ActionKalkulation;
    QAction* ActionNeuePreisliste;
    // footer
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QAction* ActionArtikelstammblatt;

    // the article id after a save, -1000 when not saved
    int Ergebnis = -1000;
    // the number proposed for a new article (0 without one)
    int Vorschlag = 0;

    // opens article id (0: a new one) in the form's transaction
    void Oeffnen(int id);
    int ArtikelId() const;

    // writes the form's entries; false when a check refused (the message was shown)
    bool ArtikelSpeichern();
    // no two price rows of the list shown for one customer and quantity; false after the
    // message (the row stays as it is)
    bool CheckRecordBAS_ARTICLES_PRICES();
    // writes the rows shown so far and shows the prices of price list rid; a list without
    // prices gets one new row for all customers from quantity 1
    void PreislisteWaehlen(int rid);
    void ZeileNeu();
    // deletes the marked rows, or the current one, after asking
    void ZeileLoeschen();
    // saves the article, then lets the user edit the price lists
    void NeuePreisliste();
    // the gross price of net for the VAT code chosen (empty for an unknown code), and back
    QVariant Brutto(const QVariant& netto) const;
    QVariant Netto(double brutto) const;
    // the in-memory price rows of the list shown (ID, CUSTID, AMOUNT, PRICE, BRUTTO)
    memtable::Table& Preise() const { return *preise_; }

    fb::Transaction& transaktion() const { return *transaktion_; }

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void verwerfen();
    double mwstSatz(bool& bekannt) const;
    void preisSpaltenAnlegen(const std::vector<ui::ValueListItem>& kunden);
    void preislistenLesen();
    void bruttoNeuBerechnen();
    bool preisePosten();
    // the rows shown into the form's transaction: changed rows updated, new ones inserted,
    // deleted ones and rows without a net price removed (this article's only)
    bool preiseSchreiben();

    std::unique_ptr<memtable::Table> preise_;
    std::vector<int> geloeschtePreise_;
    std::map<int, QString> orte_;
    fb::Transaction* transaktion_ = nullptr;
    bool eigeneTransaktion_ = false;
    bool ok_ = false;
    bool abbrechen_ = false;
    bool umrechnen_ = false;
    int id_ = 0;
    int rid_ = 0;
    int dispositionsArt_ = 0;
    double mindestbestand_ = 0;
    double kritischerBestand_ = 0;
    QString ordner_;
};

namespace uFormArtikel {

// Edits article id in transaktion (none: the form's own): the id when the form ended
// confirmed, -1000 when the changes were discarded or the user may not edit articles.
int Bearbeiten(fb::Transaction* transaktion, int id);
// Creates an article (artikelnummer "-1": the form proposes one) and edits it: the new id
// when saved, -1000 otherwise.
int Neu(fb::Transaction* transaktion, const QString& artikelnummer);

} // namespace uFormArtikel

// the user may change article master data (user right 5); otherwise shows why not
bool ArtikelRechtPruefen(bool meldungZeigen = true);
