#pragma once
// Frame 33 of the main window: the imported web-shop orders not yet turned into documents,
// with the lines of the current order below, and the actions of the web-shop interchange:
// fetching orders by every road, processing an order into an order, a delivery note or an
// invoice, mapping a customer, deleting imported orders and the web-shop settings.
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/interchange/webshop/uWebshopBestellungVerarbeiten.h"

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace fb {
class Query;
}

// The roads of fetching orders that are not the shop connection; each answers like the shop
// connection (orders written, 0, -1, -2). Empty: the entry stays hidden.
struct TWebshopImportWege
{
    std::function<int(bool alleBestellungen)> Plugin; // the web-shop plug-in
    std::function<int()> Assistent; // the file-import wizard
    std::function<int(const QString& vorlage)> Vorlage; // the file import by a stored template
};
TWebshopImportWege& WebshopImportWege();

class TFrameWebShopBestellungen : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameWebShopBestellungen(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameWebShopBestellungen() override;

    void Aktivieren(QWidget* panel);
    void Deaktivieren();

    // the rules of the import menu (plug-in, shop connection, wizard and templates)
    void ImportMenueEinstellen();
    void VorlagenMenuesAufbauen();
    // the actions after a move, a refresh or a change of the selection
    void AktionenEinstellen();
    // Enter in the search box; false when the text does not fit the column
    bool Suchen();
    void AlleAnzeigen();
    void Verarbeiten(TWebshopBeleg art);
    void KundenZuordnen();
    void Loeschen();
    // the number of rows the list shows
    int Zeilen() const;

    std::unique_ptr<fb::Query> IBOQueryEXT_ORDERS;
    std::unique_ptr<fb::Query> IBOQueryEXT_ORDERS_POSITIONS;
    ui::DataSource* DataSourceEXT_ORDERS = nullptr;
    ui::DataSource* DataSourceEXT_ORDERS_POSITIONS = nullptr;
    ui::DataGrid* cxGridWebShop = nullptr;
    ui::GridView* cxGridWebShopDBTableViewWebShopBestellungen = nullptr;
    ui::DataGrid* cxGridPositionen = nullptr;
    ui::GridView* cxGridPositionenDBTableView1 = nullptr;
    ui::DetailsArea* Details = nullptr;
    QWidget* PanelSuche = nullptr;
    QComboBox* RzComboBoxSuchfeld = nullptr;
    QLineEdit* RzEditSucheingabe = nullptr;
    QPushButton* ButtonAlleAnzeigen = nullptr;
    QToolButton* ButtonImport = nullptr;
    QToolButton* ButtonVerarbeiten = nullptr;
    QToolButton* ButtonDetails = nullptr;
    QMenu* PopupMenuImport = nullptr;
    QMenu* MenuImportvorlagen = nullptr;
    QMenu* PopupMenuVerarbeiten = nullptr;
    QMenu* PopupMenuGrid = nullptr;
    QMenu* MenuKontextImportvorlagen = nullptr;

    QAction *ActionImport, *ActionImportShopanbindung, *ActionImportMySQL, *ActionImportMySQLAlle, *ActionImportWizard,
        *ActionWeitereFunktionen, *ActionZuAuftrag, *ActionZuLieferschein, *ActionZuRechnung, *ActionKundenZuordnen,
        *ActionLoeschen, *ActionDetails, *ActionEinstellungenWebshop, *ActionSucheEinblenden, *ActionAlleAnzeigen;

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void positionenLaden();
    void titel(); // "Webshop-Bestellungen (N Einträge)"
    void listeAuffrischen();
    void suchfelderFuellen();
    void importieren(const std::function<int()>& weg);
    bool getippt_ = false;
    bool aktualisiert_ = false; // the list is being refreshed: no line reloads
};

// the holder of the program's frame (none before its first activation; tests free it)
TFrameHalter<TFrameWebShopBestellungen>& FrameWebShopBestellungenHalter();
// the main window's frame switch: creates the frame on first use; false
bool FrameWebShopBestellungenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameWebShopBestellungenDeactivate();
// enters frame 33 in the main window's frame register
void WebshopFrameRegistrieren();
