#pragma once
// The suppliers of an article: one assignment per supplier with the supplier's article
// number, text and lot size, and the purchase-price scale of each assignment.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <memory>

class QLineEdit;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class DbNumberEdit;
class GradientPanel;
class GridView;
class LookupCombo;
}
class QLabel;

class TFormArtikelLieferanten : public ui::DialogBase
{
    Q_OBJECT
public:
    // works in transaktion (none: a concurrency transaction of its own)
    explicit TFormArtikelLieferanten(fb::Transaction* transaktion, QWidget* parent = nullptr);
    ~TFormArtikelLieferanten() override;

    std::unique_ptr<fb::Transaction> IB_TransactionLieferantenZuordnung;
    std::unique_ptr<fb::Query> IBOQueryZuordnungen;
    std::unique_ptr<fb::Query> IBOQueryPreise;
    std::unique_ptr<fb::Query> IBOQueryLieferantenAuswahl;
    std::unique_ptr<fb::Query> IBOQueryLieferantenNamen;
    ui::DataSource* DataSourceZuordnungen;
    ui::DataSource* DataSourcePreise;
    ui::DataSource* DataSourceLieferantenAuswahl;
    ui::DataSource* DataSourceLieferantenNamen;
    ui::DataGrid* cxGridZuordnungen;
    ui::GridView* cxGridZuordnungenDBTableView1;
    ui::LookupCombo* DBLookupComboBoxLieferant;
    QLineEdit* DBEditArtikelnummer;
    QLineEdit* DBEditBeschreibung;
    ui::DbNumberEdit* DBEditLosgroesse;
    ui::DataGrid* cxGridPreise;
    ui::GridView* cxGridPreiseDBTableView1;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionNeueZuordnung;
    QAction* ActionZuordnungLoeschen;
    QAction* ActionZeileNeu;
    QAction* ActionZeileLoeschen;
    QAction* ActionLieferantNeu;
    QAction* ActionZeilenKopieren;
    QAction* ActionZeilenEinfuegen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // what the call passed in
    int ArtId = 0;
    QString Artikelnummer, Artikeltext;
    double Einkaufspreis = 0;
    int StandardLieferant = 0;
    bool StandardAenderbar = true;
    // the standard supplier's price at quantity 1 as last shown
    double PreisMenge1 = 0;
    bool EigeneTransaktion = false;
    bool Geaendert = false;
    // the dialog ended confirming (OK, or closed otherwise and not cancelled)
    bool Bestaetigt = false;

    fb::Transaction& transaktion() const { return *transaktion_; }
    // opens the assignments (locating the standard supplier's) and starts the first one
    // when the article has none; false when that first assignment was refused (shown)
    bool Oeffnen();
    // false when the check refused it (shown)
    bool NeueZuordnung();
    void ZuordnungLoeschen();
    void ZeileNeu();
    void ZeileLoeschen();
    void LieferantNeu();
    void ZeilenKopieren();
    void ZeilenEinfuegen();
    // saves the assignment and its pending price row; false when a check refused it (shown)
    bool ZuordnungSpeichern();
    // the pending price row: saved when its price is not 0, else discarded
    bool PreiszeileAbschliessen();
    void PreiseLesen();
    void AuswahlLesen(int lieferant);
    // the supplier names of the assignment list
    void LieferantenNamenLesen();
    void AktionenAnpassen();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    // the queries of the assignments and of their prices with their checks and defaults
    void zuordnungsAbfrageAnlegen();
    void preisAbfrageAnlegen();
    void zuordnungPruefen(fb::Query& q);
    void preisPruefen(fb::Query& q);
    int aktuelleZuordnung() const;
    int aktuellerLieferant() const;
    void nachZuordnungsWechsel();

    fb::Transaction* transaktion_;
    bool neueZuordnung_ = false;
    bool wechselt_ = false;
    int alterLieferant_ = 0;
    double alteLosgroesse_ = 0;
};

// Edits the suppliers of article artId. Returns 1 after OK (standardLieferant: the supplier
// of the focused assignment when changeable; preisMenge1: the standard supplier's price at
// quantity 1), 0 after cancelling or an error (standardLieferant 0); nothing the dialog
// wrote stays behind then.
short LieferantenZuordnungBearbeiten(int artId, const QString& artikelnummer, const QString& artikeltext,
    double einkaufspreis, fb::Transaction* transaktion, int& standardLieferant, bool standardAenderbar,
    double& preisMenge1);
