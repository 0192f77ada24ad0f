#pragma once
// The stock movements of one article (in the article list and form) or the goods received for
// one purchase order (in the purchase-order list), with new, edit and delete through the
// movement dialog. Movements that stem from a delivery note or a purchase-order line are
// changed through their documents, not from an article.
#include "platform/ui/core/Frame.h"

#include <functional>
#include <memory>

class QAction;
class QPushButton;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class ActionList;
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFrameLagerbewegungen : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameLagerbewegungen(QWidget* parent = nullptr);
    ~TFrameLagerbewegungen() override;

    // article mode (artikelID above 0; the list works in transaktion) or purchase-order mode
    // (bestellungID above 0; the list and its dialogs work in the main transaction)
    void Aktivieren(int artikelID, int bestellungID, fb::Transaction* transaktion);
    // another article or purchase order while the list is shown
    void SetzeFilter(int artikelID, int bestellungID);
    void Deaktivieren();
    bool Bestellmodus() const { return bestellungID_ > 0 && artikelID_ <= 0; }

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void ActionsEnablen();

    std::unique_ptr<fb::Query> IBOQueryArtikel;
    std::unique_ptr<fb::Query> IBOQueryBestellung;
    ui::DataSource* DataSourceArtikel = nullptr;
    ui::DataSource* DataSourceBestellung = nullptr;
    ui::DataGrid* cxGridLagerbewegungen = nullptr;
    ui::GridView* cxGridLagerbewegungenArtikel = nullptr;
    ui::GridView* cxGridLagerbewegungenBestellung = nullptr;
    QAction* ActionNeu = nullptr;
    QAction* ActionBearbeiten = nullptr;
    QAction* ActionLoeschen = nullptr;
    QPushButton* ButtonNeu = nullptr;

    // after an edit or delete in purchase-order mode: the purchase-order list refreshes
    static std::function<void()>& BestellungenAktualisieren();

private:
    fb::Query& liste() const;
    fb::Transaction& transaktion() const;
    int aktuelleID() const;
    void aktualisieren();

    ui::ActionList* actions_;
    fb::Transaction* transaktion_ = nullptr;
    int artikelID_ = 0;
    int bestellungID_ = 0;
};

// The movements of an article (or a purchase order) in a window of their own: 1 only when it
// ended with OK, otherwise 0; 255 after an error (shown).
int LagerbewegungenZeigen(int artikelID, int bestellungID, fb::Transaction* transaktion);

// The movement list of a host's "Lagerbewegungen" tab: made once in seite, then moved to the
// article (or purchase order) and activated; and its end when the tab is left.
void LagerbewegungenSeiteAktivieren(QWidget* seite, int artikelID, int bestellungID, fb::Transaction* transaktion);
void LagerbewegungenSeiteDeaktivieren(QWidget* seite);
