#pragma once
// The article list (frame 2) of the main window: the articles of the archive mode with
// search strip and count title, the stock movements and buying customers of the focused
// article below, and the actions on articles (new, edit, delete, copy, archive, drawings,
// master sheet, price table).
#include "platform/ui/lists/ListFrame.h"

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
struct TArtikelListenSuche;
namespace fb {
class Query;
}
namespace ui {
class DetailsArea;
class PageControl;
class SearchBar;
}

class TFrameArtikel : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameArtikel(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameArtikel() override;

    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES;
    ui::DataSource* DataSourceBAS_ARTICLES = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableViewArtikel = nullptr;
    ui::SearchBar* SearchBarArtikel = nullptr;
    QLabel* LabelTitel = nullptr;
    QPushButton* ButtonAlleAnzeigen = nullptr;
    QPushButton* ButtonWeitereFunktionen = nullptr;
    QAction* ActionKopieren = nullptr;
    QAction* ActionKopierenBearbeiten = nullptr;
    QAction* ActionArtikelArchivieren = nullptr;
    QAction* ActionArtikelArchivierenDatum = nullptr;
    QAction* ActionAktivereAlleArchivierten = nullptr;
    QAction* ActionPreisbearbeitung = nullptr;
    QAction* ActionZeichnung = nullptr;
    QAction* ActionStammblattDrucken = nullptr;
    QAction* ActionDetails = nullptr;
    QAction* ActionEinzeilig = nullptr;
    QMenu* PopupMenuArtikel = nullptr;
    QMenu* PopupMenuWeitere = nullptr;
    // details: the stock movements (filled by the stock subsystem) and the buying customers
    ui::PageControl* PageControlDetails = nullptr;
    ui::DetailsArea* Details = nullptr;
    QWidget* TabSheetLagerbewegungen = nullptr;
    std::unique_ptr<fb::Query> IBOQueryKundenbezug;
    ui::DataSource* DataSourceKundenbezug = nullptr;
    ui::GridView* GridViewKundenbezug = nullptr;

    // the steps of the main window's frame switch
    void FrameArtikelActivate(QWidget* panel);
    void FrameArtikelDeactivate();

    // Enter in the search field; false when the price text was no number (message shown)
    bool Suchen();
    void AlleAnzeigen();
    // the article of the focused row, 0 for none
    int AktuelleID() const;
    // ARCHIV of the focused row is 1
    bool AktuelleArchiviert() const;

    void Neu();
    void Bearbeiten();
    void Loeschen();
    // the copy's id, 0 when nothing was copied
    int Kopieren(bool bearbeiten);
    void ArchivierenUmschalten();
    void InaktiveArchivieren();
    void AlleArchiviertenAktivieren();
    void Preisbearbeitung();
    void Zeichnung();
    void StammblattDrucken();
    // columns of the user-defined fields 6 to 10 in use show under their names
    void IndividuelleFelderPruefen();
    // the actions as the list and the user right allow
    void AktionenAnpassen();

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // the page control of the details: stock movements and the customers who bought the article
    void detailsSeitenBauen();
    bool listeLeer() const;
    void detailsLaden();
    void detailsSeiteVerlassen(int seite);
    void refreshMitSperre();
    TArtikelListenSuche suche();
    bool lagerbewegungenAktiv_ = false;
};

// the frame of the main window (one per process), created on first activation
TFrameArtikel* FrameArtikel();
// host: the main window when null; both return false as the frame switch expects
bool FrameArtikelActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameArtikelDeactivate();
// forgets the frame (tests)
void ArtikelListeFreigeben();
// registers frame 2 with the main window
void ArtikelListeRegistrieren();
